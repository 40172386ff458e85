// The real terminal backend (POSIX): the console functions of console/win_console.h for an
// xterm-compatible terminal in the locale's character set (UTF-8 or a single-byte set).
// Internal to the backend's files; nothing above the seam includes it.
//
// The terminal's screen is both the screen buffer and the window, at the size the terminal had
// when the backend started (up to the grid's capacity), in its top-left corner. A terminal made
// smaller later shows the part of the window that holds the cursor, and follows it; the cells
// of a larger one outside the window are blanked. The backend keeps every cell and the
// cursor in the console's cell grid (console/cell_grid.h) and is the only writer to the
// terminal: console calls change the grid, and what changed goes out at the batch points, the
// moments the terminal must be up to date (a pause of the key wait, a blocking wait for input,
// the end), each time as one write() of escape sequences; nothing is seen between two of them.
// A teletype (TERM=dumb) is brought up to date at every cursor set as well, since its output
// is its history. A cell the program has not written since the start is not known and never
// drawn, so a colour given to such a cell alone does not show.
//
// Standard output that is not a terminal: every output call fails and nothing is written.
// Standard input that is not a terminal: its bytes are the typed keys (see the input file).
//
// What goes over the wire. Sent:
//   CSI 6n, CSI ? u, CSI c     once at start, ahead of the first batch, when the replies can be
//                              read from standard output's terminal (not when standard input
//                              is another terminal): cursor position, kitty keyboard flags,
//                              primary device attributes. Nothing waits for
//                              the answers: they are taken whenever they come, until the
//                              device attributes answer or POSIX_QUERY_TIMEOUT_MS; at the end
//                              the ones still owed are read and dropped (up to that limit)
//   ESC =                      application keypad, so that keypad keys have their own codes;
//                              with the first batch, and again after a resume
//   CSI > 27 u                 when the terminal answers CSI ? u: push kitty flags
//                              1+2+8+16 (disambiguate, event types, all keys, associated text);
//                              once, and again only after a pop
//   cursor moves, the cheapest of: CSI row ; col H (CSI row H in the first column, CSI H
//                              home), CR, CR LF to rows below, BS (up to three), CSI n C / D /
//                              G / A / B (n left out when 1), or the cells passed over written
//                              again
//   CSI 0 m, CSI 0 ; fg ; bg m the colours: 0x07 is the terminal's default colours, any other
//                              attribute the 16 ANSI colours (30-37/90-97, 40-47/100-107)
//   text                       in the locale's character set, one character per cell, never a
//                              control character: bytes 0-31 and 127 are the PC glyphs,
//                              bytes without a one-cell character in the code page U+FFFD;
//                              outside UTF-8 no byte 0x80-0x9F, and '?' for a character the
//                              set lacks
//   CSI 2 J, CSI K, CSI J      erase the screen, the rest of a row, the rows below one: only
//                              for blanks in the default colours, sent after CSI 0 m
//   LF                         on the bottom row, for a scroll of the whole terminal (after
//                              CSI 0 m: the row scrolled in is blank in the default colours),
//                              also when a smaller terminal's part of the window moves down
//   CSI t ; b r, CSI n S, CSI r  any other scroll of whole rows inside the window (region,
//                              scroll up, region reset), after CSI 0 m as well
//   Under TERM=dumb none of the above: characters, BS and LF only (see the teletype file).
//   at the end, with the last batch: CSI 0 m (only where other colours are set), CSI < u and
//   then CSI c (only when pushed: its answer shows that all sent under our flags has come),
//   ESC >; on suspend and on a fatal signal CSI 0 m, CSI < u (only when pushed), ESC > in a
//   write of their own (on suspend CSI c follows the pop, as at the end). Then the saved termios
//   (unread input discarded only under the kitty protocol). On a fatal signal these bytes wait at
//   most 100 ms for a terminal that does not read, then what it has not read of ours is dropped to
//   make room for them, and the termios does not wait for output
// Accepted, only through console/key_decoder.h, from standard input (from standard output's
// terminal while replies are owed, when standard input is piped):
//   CSI row ; col R (only while replies are owed, and only before the program has drawn),
//   CSI ? flags u, CSI ? ... c, also split by a slow link and also after the limit (a cursor
//   report beyond row 1 then is dropped, a row-1 one is Shift/Ctrl/Alt+F3), and the keys: text
//   in the locale's character set, C0 bytes, ESC-prefixed Alt keys, CSI / SS3 cursor, editing,
//   function and keypad keys with modifiers, and kitty CSI ... u / ~ / letter forms with event
//   types.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

#include "console/cell_grid.h"
#include "console/charset_tables.h"
#include "console/key_decoder.h"
#include "console/terminal_charset.h"
#include "console/win_console.h"

// The cell grid's fixed capacity; a larger terminal is used up to this size, in its top-left
// corner, and blank around it. (No capacity holds every terminal, so a part is needed anyway;
// a larger one would grow the wire, the shown copy and the scroll's source with it.)
inline constexpr int32_t POSIX_MAX_COLUMNS = CELL_GRID_MAX_COLUMNS;
inline constexpr int32_t POSIX_MAX_ROWS = CELL_GRID_MAX_ROWS;
// A cell whose content is not known: never drawn (the program has not written it since start).
inline constexpr uint32_t POSIX_GLYPH_UNKNOWN = 0xFFFFFFFF;
// Attribute of the terminal's default colours.
inline constexpr uint8_t POSIX_DEFAULT_ATTRIBUTE = 0x07;

inline constexpr int32_t POSIX_INPUT_QUEUE_SIZE = 256;
// Worst case of one full redraw: a cursor move, a colour change and a 4-byte character for
// every cell. A batch that outgrows it (many scrolls between two batch points) goes out in
// more than one write.
inline constexpr int32_t POSIX_WIRE_CAPACITY = POSIX_MAX_ROWS * POSIX_MAX_COLUMNS * 28 + 4096;
// A Sleep up to this long is a wait on the input that a key ends early (the key poll's pause).
inline constexpr DWORD POSIX_INPUT_WAIT_LIMIT_MS = 10;
// How long the replies to the start-up query are expected (nothing waits for them).
inline constexpr int32_t POSIX_QUERY_TIMEOUT_MS = 300;

struct posix_cell {
    uint32_t glyph;  // the code point shown, or POSIX_GLYPH_UNKNOWN
    uint8_t attribute;
};

inline bool operator==(const posix_cell& a, const posix_cell& b) {
    return a.glyph == b.glyph && a.attribute == b.attribute;
}

// A blank in the terminal's default colours: what the erase sequences and a scroll leave, and
// a teletype's blank paper.
inline constexpr posix_cell POSIX_DEFAULT_BLANK = {' ', POSIX_DEFAULT_ATTRIBUTE};

struct posix_terminal_state {
    bool started;
    bool output_is_terminal;  // fd 1 is a terminal: the console output calls work
    bool input_is_terminal;   // fd 0 is a terminal: keys come from the decoder
    int mode_fd;              // the terminal whose modes we change, or -1
    int reply_fd;             // where the query's replies come from (mode_fd), or -1: no query
    bool kitty_supported;
    // The program has set the cursor or drawn: a cursor report that comes later is dropped.
    bool program_has_drawn;
    // TERM=dumb: the terminal knows no control sequences. Nothing is asked or set, the output
    // is drawn as a teletype prints (posix_terminal_teletype.cpp), and ESC is always the Esc key.
    bool teletype;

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
    posix_cell shown[POSIX_MAX_ROWS * POSIX_MAX_COLUMNS];
    int32_t terminal_x;
    int32_t terminal_y;
    int32_t terminal_attribute;
    uint8_t wire[POSIX_WIRE_CAPACITY];
    int32_t wire_count;
    // The record or the cursor may have changed since the last batch point.
    bool present_needed;

    // Code pages, built in: the ANSI code page's is the output code page at start.
    UINT ansi_code_page;
    const charset_table* output_code_page;
    // The code page of the cell whose glyph was asked for last: the cells of one run nearly
    // always share theirs, so it is tried first.
    const charset_table* glyph_code_page;
    // The terminal's character set, the locale's: typed bytes and drawn cells are in it.
    terminal_charset charset;

    // Input.
    decoder_state decoder;
    INPUT_RECORD queue[POSIX_INPUT_QUEUE_SIZE];
    int32_t queue_head;
    int32_t queue_count;
    int input_wait_fd;       // an epoll instance watching standard input, or -1
    bool input_known_empty;  // nothing to read since the last wait or the last short read
    bool input_ended;        // standard input has reached its end, or its terminal hung up
    bool stream_after_cr;    // the last stream byte was CR (an LF right after it is the same Enter)
};
extern posix_terminal_state posix_terminal;

// The window's cells that the terminal's row y shows, from its first column on.
inline const grid_cell* posix_view_row(const posix_terminal_state& t, int32_t y) {
    return grid_row(t.grid, y + t.view_top) + t.view_left;
}

inline posix_cell* posix_shown_row(posix_terminal_state& t, int32_t y) {
    return t.shown + y * t.grid.columns;
}
inline const posix_cell* posix_shown_row(const posix_terminal_state& t, int32_t y) {
    return t.shown + y * t.grid.columns;
}

// Set by signal handlers, taken by the main flow at the next batch point.
extern volatile sig_atomic_t posix_resize_pending;
extern volatile sig_atomic_t posix_redraw_pending;

// --- session (posix_terminal_session.cpp) ---
// Starts the backend once: terminal modes, signal handlers, the start-up query, the size.
// Every console function calls it first.
void posix_terminal_start();
// Async-signal-safe: puts back the terminal's modes as they were found. Runs at every way out.
void posix_terminal_restore();
// The same, for good: at the end of the program and on a fatal signal. A resume that comes
// after it (a stop while the report is written) leaves the terminal as found.
void posix_terminal_finish();
// A reply to the start-up query, taken from the decoder whenever it comes: the cursor report
// (the start cursor, unless the program has drawn already), the kitty flags (pushed now).
void posix_terminal_take_reply(const decoder_event& event);
// Takes the resize and redraw requests of the signal handlers.
void posix_terminal_service();
uint64_t posix_monotonic_ms();

// --- code pages (posix_terminal_code_page.cpp) ---
// The Windows ANSI code page of a locale name such as "hu_HU.UTF-8"; 1252 when unknown.
UINT posix_ansi_code_page_of_locale(const char* locale_name);
// The codeset that a locale's name gives, cut to fit `size`: the part after the dot
// ("ISO-8859-2" of "hu_HU.ISO-8859-2@euro"), ASCII's for the C locale (no name, "C", "POSIX").
// False, with nothing written, for a name without one ("hu_HU").
bool posix_codeset_of_locale_name(const char* name, char* codeset, size_t size);
// The character set of the user's locale (LC_CTYPE): the codeset its name gives, else the C
// library's codeset of it; ASCII when neither tells.
terminal_charset posix_terminal_charset_of_locale();
// The tables of the output code page (a double-byte code page's single-byte characters).
const charset_table& posix_output_code_page();
// What a cell of the grid shows: its byte's glyph in the code page it was written in;
// POSIX_GLYPH_UNKNOWN for a cell whose character nothing has written. Inline, since the renderer
// asks for every cell it compares.
uint32_t posix_glyph_in_other_code_page(const grid_cell& cell);
inline uint32_t posix_glyph_of_cell(const grid_cell& cell) {
    const charset_table* table = posix_terminal.glyph_code_page;
    if (table != nullptr && table->code_page == cell.code_page) {
        return table->glyph_of_byte[cell.character];
    }
    return posix_glyph_in_other_code_page(cell);
}

// --- renderer (posix_terminal_render.cpp) ---
// Appends the changed cells to the wire.
void posix_render_changes();
// Batch point: changed cells, then the cursor move, out in one write (none when nothing has
// changed since the last one).
void posix_render_present();
// The same without the write: it stays in the wire for what follows.
void posix_render_present_unflushed();
// Bytes of the session's own (the start-up query, keypad mode) ahead of the next batch.
void posix_render_queue_bytes(const char* bytes, int32_t count);
// The end: the changes, the terminal's default colours where they are not set, then `tail`
// (the session's restore), all in one write.
void posix_render_finish(const char* tail, int32_t count);
// Scrolls the terminal's rows that show the window's rows top..bottom (0-based) up by n, after
// the changes so far: used when the record's rows move the same way. REQUIRES: the rows span
// the terminal's whole width.
void posix_render_scroll_up(int32_t top, int32_t bottom, int32_t n);
// The terminal's content is no longer known (start, resize, resume): everything is drawn again,
// and what lies outside the window is blanked.
void posix_render_forget_terminal();
// What the terminal shows after its rows top..bottom (0-based) scrolled up by n: the copy's
// rows move with them, and the rows scrolled in are blank.
void posix_shown_scroll_up(int32_t top, int32_t bottom, int32_t n);
// Writes the SGR sequence of an attribute into out (at least 16 bytes); returns its length.
int32_t posix_sgr_of_attribute(uint8_t attribute, char* out);
// Appends bytes, or the terminal's encoding of one code point, to the wire.
void posix_wire_bytes(const char* bytes, int32_t count);
void posix_wire_glyph(uint32_t code_point);

// --- teletype renderer (posix_terminal_teletype.cpp), for a terminal without sequences ---
// Blank paper, the head at the top-left cell.
void posix_teletype_start();
void posix_teletype_render_changes();
// REQUIRES: 0 <= x < columns, 0 <= y < rows.
void posix_teletype_move_head(int32_t x, int32_t y);
void posix_teletype_scroll_up(int32_t top, int32_t bottom, int32_t n);
// After a stop the shell has printed its own lines: the row being edited is printed again on a
// line of its own.
void posix_teletype_resume();

// --- input (posix_terminal_input.cpp) ---
// Reads what is waiting on standard input without blocking and queues its key events; from a
// terminal, only into an empty queue and no further than the next key.
void posix_input_pump();
// Queues a key event for the program.
void posix_input_push_key(const KEY_EVENT_RECORD& key);
