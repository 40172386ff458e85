// Internal to the terminal engine (and its tests): its one record and what its files share.
// Hosts use console/engine/terminal_engine.h.
#pragma once

#include <cstdint>

#include "console/engine/terminal_engine.h"
#include "console/terminal/cell_grid.h"

// A cell whose content is not known: never drawn (the program has not written it since start).
inline constexpr uint32_t GLYPH_UNKNOWN = 0xFFFFFFFF;
// The replacement character, for a byte that has no one-cell character in its code page.
inline constexpr uint32_t GLYPH_REPLACEMENT = 0xFFFD;
// Attribute of the terminal's default colours.
inline constexpr uint8_t DEFAULT_ATTRIBUTE = 0x07;
inline constexpr char COLOURS_DEFAULT[] = "\x1b[0m";

inline constexpr int32_t ENGINE_INPUT_QUEUE_SIZE = 256;
// Worst case of one full redraw: a cursor move, a colour change and a 4-byte character for
// every cell.
inline constexpr int32_t ENGINE_FULL_REDRAW = CELL_GRID_MAX_ROWS * CELL_GRID_MAX_COLUMNS * 28;
// A scroll draws the changes before it only while the batch is below this; past it (many
// scrolls between two batch points) the terminal is not scrolled and the rows are drawn again
// at the batch. So a batch is at most the limit, one redraw before a scroll, the scroll, and
// the batch's own redraw; the slack takes the scroll and the session's own bytes. Only the
// part of the wire a batch uses is ever touched.
inline constexpr int32_t ENGINE_WIRE_SLACK = 4096;
inline constexpr int32_t ENGINE_SCROLL_LIMIT = ENGINE_WIRE_SLACK / 2;
inline constexpr int32_t ENGINE_WIRE_CAPACITY = 2 * ENGINE_FULL_REDRAW + ENGINE_WIRE_SLACK;

struct shown_cell {
    uint32_t glyph;  // the code point shown, or GLYPH_UNKNOWN
    uint8_t attribute;
};

inline bool operator==(const shown_cell& a, const shown_cell& b) {
    return a.glyph == b.glyph && a.attribute == b.attribute;
}

// A blank in the terminal's default colours: what the erase sequences and a scroll leave, and
// a teletype's blank paper.
inline constexpr shown_cell DEFAULT_BLANK = {' ', DEFAULT_ATTRIBUTE};

struct engine_state {
    // A terminal without control sequences: drawn as a teletype prints (teletype.cpp), and ESC
    // is always the Esc key.
    bool teletype;
    // The program has set the cursor or drawn: a cursor report that comes later is dropped.
    bool program_has_drawn;

    // The screen buffer, which is also the window: the terminal's size at start, within the
    // capacity. What the program has drawn, with its cursor and change marks.
    cell_grid grid;

    // The renderer's knowledge of the terminal: its size now, what it shows, where its cursor
    // is (-1: not known) and which attribute its colours are set to (-1: not known).
    int32_t terminal_columns;
    int32_t terminal_rows;
    // The cell of the window in the terminal's top-left corner: 0, 0 unless the terminal has
    // become smaller than the window, which it then shows the part of that holds the cursor.
    int32_t view_left;
    int32_t view_top;
    // The terminal's cells beside and below the window (a terminal larger than it) are to be
    // blanked with the next batch: what they showed is not the program's.
    bool outside_blank_owed;
    // What the terminal shows of the window, by the terminal's rows and columns: rows of the
    // grid's width, one after the other. The grid is sized once, before anything is drawn; a
    // new size would have to forget what is shown.
    shown_cell shown[CELL_GRID_MAX_ROWS * CELL_GRID_MAX_COLUMNS];
    int32_t terminal_x;
    int32_t terminal_y;
    int32_t terminal_attribute;
    uint8_t wire[ENGINE_WIRE_CAPACITY];
    int32_t wire_count;
    // The record or the cursor may have changed, or bytes wait, since the last batch.
    bool present_needed;

    // The output code page (the ANSI code page's at start), and the code page of the cell
    // whose glyph was asked for last: the cells of one run nearly always share theirs, so it is
    // tried first.
    const charset_table* output_code_page;
    const charset_table* glyph_code_page;
    // The terminal's character set: typed bytes and drawn cells are in it.
    terminal_charset charset;

    // Keyboard modes: ours are in force (the start, a resume) or given back (the end, a
    // suspend); the terminal answered for the kitty flags. Whether they are pushed is a flag of
    // its own (terminal_engine.cpp), which the signal handlers read.
    bool modes_entered;
    bool kitty_supported;

    // Input.
    decoder_state decoder;
    INPUT_RECORD queue[ENGINE_INPUT_QUEUE_SIZE];
    int32_t queue_head;
    int32_t queue_count;
    bool stream_after_cr;  // the last stream byte was CR (an LF right after it is the same Enter)
    // The stream's characters beyond ASCII, in the terminal's set as typed text is: a decoder of
    // their own, fed on a clock of its own that moves only to settle a cut character.
    decoder_state stream_text;
    uint64_t stream_text_clock_ms;
};
extern engine_state terminal_engine;

// The window's cells that the terminal's row y shows, from its first column on.
inline const grid_cell* view_row(const engine_state& e, int32_t y) {
    return grid_row(e.grid, y + e.view_top) + e.view_left;
}

inline shown_cell* shown_row(engine_state& e, int32_t y) {
    return e.shown + y * e.grid.columns;
}
inline const shown_cell* shown_row(const engine_state& e, int32_t y) {
    return e.shown + y * e.grid.columns;
}

// --- code pages (code_page_glyphs.cpp) ---
// What a cell of the grid shows: its byte's glyph in the code page it was written in;
// GLYPH_UNKNOWN for a cell whose character nothing has written. Inline, since the renderer
// asks for every cell it compares.
uint32_t glyph_in_other_code_page(const grid_cell& cell);
inline uint32_t glyph_of_cell(const grid_cell& cell) {
    const charset_table* table = terminal_engine.glyph_code_page;
    if (table != nullptr && table->code_page == cell.code_page) {
        return table->glyph_of_byte[cell.character];
    }
    return glyph_in_other_code_page(cell);
}

// --- replies (terminal_engine.cpp) ---
// A reply to our queries, taken whenever it comes: the cursor report (the start cursor, unless
// the program has drawn already), the kitty flags (pushed now).
void engine_take_reply(const decoder_event& event);

// --- renderer (renderer.cpp) ---
// Appends the changed cells to the wire.
void render_changes();
// The changed cells, then the cursor move, into the wire.
void render_batch();
// Scrolls the terminal's rows that show the window's rows top..bottom (0-based) up by n, after
// the changes so far: used when the record's rows move the same way. REQUIRES: the rows span
// the terminal's whole width.
void render_scroll_up(int32_t top, int32_t bottom, int32_t n);
// The terminal's content is no longer known (start, resize, resume): everything is drawn again,
// and what lies outside the window is blanked.
void render_forget_terminal();
// The terminal's colours set to its defaults, where they are not known to be.
void render_default_colours();
// What the terminal shows after its rows top..bottom (0-based) scrolled up by n: the copy's
// rows move with them, and the rows scrolled in are blank.
void shown_scroll_up(int32_t top, int32_t bottom, int32_t n);
// Writes the SGR sequence of an attribute into out (at least 16 bytes); returns its length.
int32_t sgr_of_attribute(uint8_t attribute, char* out);
// Appends bytes, or the terminal's encoding of one code point, to the wire.
void wire_bytes(const char* bytes, int32_t count);
void wire_glyph(uint32_t code_point);

// --- teletype renderer (teletype.cpp), for a terminal without sequences ---
// Blank paper, the head at the top-left cell.
void teletype_start();
void teletype_render_changes();
// REQUIRES: 0 <= x < columns, 0 <= y < rows.
void teletype_move_head(int32_t x, int32_t y);
void teletype_scroll_up(int32_t top, int32_t bottom, int32_t n);
// After a stop the shell has printed its own lines: the row being edited is printed again on a
// line of its own.
void teletype_resume();
