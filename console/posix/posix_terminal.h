// The real terminal backend (POSIX): the console functions of console/win_console.h for an
// xterm-compatible UTF-8 terminal. Internal to the backend's files; nothing above the seam
// includes it.
//
// The terminal's screen is both the screen buffer and the window, at the size the terminal had
// when the backend started (up to the record's capacity). The backend keeps its own record of
// every cell and of the cursor and is the only writer to the terminal: console calls change
// the record, and what changed goes out at the batch points (SetConsoleCursorPosition, every
// input poll or read, Sleep), each time as one write() of escape sequences. A cell the program
// has not written since the start is not known and never drawn, so a colour given to such a
// cell alone does not show.
//
// Standard output that is not a terminal: every output call fails and nothing is written.
// Standard input that is not a terminal: its bytes are the typed keys (see the input file).
//
// What goes over the wire. Sent:
//   CSI 6n, CSI ? u, CSI c     once at start, together: cursor position, kitty keyboard flags,
//                              primary device attributes (its answer ends the replies; with no
//                              answer in POSIX_QUERY_TIMEOUT_MS the cursor counts as top-left)
//   ESC =                      application keypad, so that keypad keys have their own codes;
//                              again after a resume
//   CSI > 27 u                 when the terminal answered CSI ? u: push kitty flags
//                              1+2+8+16 (disambiguate, event types, all keys, associated text);
//                              once, and again only after a pop
//   CSI row ; col H            cursor moves (1-based)
//   CSI 0 m, CSI 0 ; fg ; bg m the colours: 0x07 is the terminal's default colours, any other
//                              attribute the 16 ANSI colours (30-37/90-97, 40-47/100-107)
//   UTF-8 text                 one character per cell, never a control character: bytes 0-31
//                              and 127 are the PC glyphs, bytes without a one-cell character
//                              in the code page U+FFFD
//   CSI t ; b r, CSI n S, CSI r  a scroll of whole rows inside the window (region, scroll up,
//                              region reset)
//   at every way out (and on suspend): CSI 0 m, CSI < u (only when pushed), ESC >; then the
//   saved termios (unread input discarded only under the kitty protocol)
// Accepted, only through console/key_decoder.h, from standard input (from standard output's
// terminal while the start-up query waits, when standard input is piped):
//   CSI row ; col R (only while the start-up query waits), CSI ? flags u, CSI ? ... c, and the
//   keys: UTF-8 text, C0 bytes, ESC-prefixed Alt keys, CSI / SS3 cursor, editing, function and
//   keypad keys with modifiers, and kitty CSI ... u / ~ / letter forms with event types.
#pragma once

#include <csignal>
#include <cstdint>

#include "console/cell_grid.h"
#include "console/key_decoder.h"
#include "console/win_console.h"

// The cell record's fixed capacity; a larger terminal is used up to this size.
inline constexpr int32_t POSIX_MAX_COLUMNS = CELL_GRID_MAX_COLUMNS;
inline constexpr int32_t POSIX_MAX_ROWS = CELL_GRID_MAX_ROWS;
// A cell whose content is not known: never drawn (the program has not written it since start).
inline constexpr uint32_t POSIX_GLYPH_UNKNOWN = 0xFFFFFFFF;
inline constexpr uint32_t POSIX_REPLACEMENT_GLYPH = 0xFFFD;
// Attribute of the terminal's default colours.
inline constexpr uint8_t POSIX_DEFAULT_ATTRIBUTE = 0x07;

inline constexpr int32_t POSIX_INPUT_QUEUE_SIZE = 256;
inline constexpr int32_t POSIX_CODE_PAGE_SLOTS = 4;
// Worst case of one full redraw: a cursor move, a colour change and a 4-byte character for
// every cell. A batch that outgrows it (many scrolls between two batch points) goes out in
// more than one write.
inline constexpr int32_t POSIX_WIRE_CAPACITY = POSIX_MAX_ROWS * POSIX_MAX_COLUMNS * 28 + 4096;
// How long the start-up query waits for the terminal's answers.
inline constexpr int32_t POSIX_QUERY_TIMEOUT_MS = 300;

struct posix_cell {
    uint32_t glyph;  // the code point shown, or POSIX_GLYPH_UNKNOWN
    uint8_t attribute;
};

inline bool operator==(const posix_cell& a, const posix_cell& b) {
    return a.glyph == b.glyph && a.attribute == b.attribute;
}

struct posix_code_page {
    UINT code_page;
    // The code page's character of each byte; 0xFFFD where it has none (and for C1 positions).
    uint32_t unicode_of_byte[256];
    // What a cell holding the byte shows: the PC glyphs for 0-31 and 127 (0 a blank), one
    // replacement glyph for a byte without a single-cell character.
    uint32_t glyph_of_byte[256];
};

struct posix_terminal_state {
    bool started;
    bool output_is_terminal;  // fd 1 is a terminal: the console output calls work
    bool input_is_terminal;   // fd 0 is a terminal: keys come from the decoder
    int mode_fd;              // the terminal whose modes we change, or -1
    bool kitty_supported;

    // The screen buffer, which is also the window: the terminal's size at start, within the
    // capacity. What the program has drawn, with its cursor and change marks.
    cell_grid grid;

    // The renderer's knowledge of the terminal: its size now, what it shows, where its cursor
    // is (-1: not known) and which attribute its colours are set to (-1: not known).
    int32_t terminal_columns;
    int32_t terminal_rows;
    posix_cell shown[POSIX_MAX_ROWS][POSIX_MAX_COLUMNS];
    int32_t terminal_x;
    int32_t terminal_y;
    int32_t terminal_attribute;
    uint8_t wire[POSIX_WIRE_CAPACITY];
    int32_t wire_count;

    // Code pages: tables are built once, the first time a code page is used.
    UINT ansi_code_page;
    posix_code_page code_pages[POSIX_CODE_PAGE_SLOTS];
    int32_t code_page_count;
    int32_t output_code_page_slot;

    // Input.
    decoder_state decoder;
    INPUT_RECORD queue[POSIX_INPUT_QUEUE_SIZE];
    int32_t queue_head;
    int32_t queue_count;
    bool input_ended;      // standard input that is not a terminal has reached its end
    bool stream_after_cr;  // the last stream byte was CR (an LF right after it is the same Enter)
};
extern posix_terminal_state posix_terminal;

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
// Takes the resize and redraw requests of the signal handlers.
void posix_terminal_service();
uint64_t posix_monotonic_ms();

// --- code pages (posix_terminal_code_page.cpp) ---
// The Windows ANSI code page of a locale name such as "hu_HU.UTF-8"; 1252 when unknown.
UINT posix_ansi_code_page_of_locale(const char* locale_name);
// Builds the tables of a code page; a double-byte code page gets its single-byte characters.
// False when the C library does not know the code page.
bool posix_build_code_page(UINT code_page, posix_code_page& table);
// The slot of a code page's tables, building them on first use (the ANSI code page's at start;
// the C library's converter allocates while it builds); -1 when it cannot be built or all
// POSIX_CODE_PAGE_SLOTS are taken.
int32_t posix_code_page_slot(UINT code_page);
const posix_code_page& posix_output_code_page();
// What a cell of the grid shows: its byte's glyph in the code page it was written in;
// POSIX_GLYPH_UNKNOWN for a cell whose character nothing has written.
uint32_t posix_glyph_of_cell(const grid_cell& cell);

// --- renderer (posix_terminal_render.cpp) ---
// Appends the changed cells to the wire.
void posix_render_changes();
// Batch point: changed cells, then the cursor move, out in one write.
void posix_render_present();
// Scrolls terminal rows top..bottom (0-based) up by n, after the changes so far: used when the
// record's rows move the same way. REQUIRES: the rows span the terminal's whole width.
void posix_render_scroll_up(int32_t top, int32_t bottom, int32_t n);
// The terminal's content is no longer known (resize, resume): everything is drawn again.
void posix_render_forget_terminal();
// Writes the SGR sequence of an attribute into out (at least 16 bytes); returns its length.
int32_t posix_sgr_of_attribute(uint8_t attribute, char* out);

// --- input (posix_terminal_input.cpp) ---
// Reads what is waiting on standard input without blocking and queues its key events.
void posix_input_pump();
// Reads what `fd` has ready, without waiting and no more than the key queue can take once
// decoded, into the key decoder, handing the decoded events to `take_events` as they come.
// Returns the number of bytes read; -1 when the key queue has no room for what a byte may give.
int32_t posix_input_decode_from(int fd, void (*take_events)());
// Queues a key event for the program (used by the start-up query for typed-ahead keys).
void posix_input_push_key(const KEY_EVENT_RECORD& key);
