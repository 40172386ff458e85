// The console terminal inside: the window as a fixed screen with one attribute and a cursor,
// the buffered output channel, the key state and the edited input line. The console's own
// files (and its tests) use this; the rest of the program uses console/console.h.
//
// All of it is program-wide state, set up once by console_init, in three named records.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"

inline constexpr int32_t OUTPUT_BUFFER_SIZE = 256;
inline constexpr int32_t INPUT_BUFFER_SIZE = 256;

// The window is the rectangle of the screen buffer visible at start, in 1-based absolute
// column and row numbers, fixed for the whole run. cursor_column and cursor_row are valid only
// during one flush_output or one read_line; between operations the console's cursor is the
// only record of the position.
struct screen_state {
    int32_t window_left;
    int32_t window_top;
    int32_t window_right;
    int32_t window_bottom;
    uint8_t text_attribute;
    int32_t cursor_column;
    int32_t cursor_row;
    uint8_t output_buffer[OUTPUT_BUFFER_SIZE];
    int32_t output_count;
};
extern screen_state terminal_screen;

// pending_key 0 means no key is ready, unless second_code_pending says that the second code of
// a special key waits there: a key that no key of the keyboard types (a character reported
// with Alt and without a scan code) has 0 as its second code, and that 0 must not leave room
// for the next key to be taken as it. input_ended is set once the input is found to be no
// console queue any more (GetNumberOfConsoleInputEvents failed: piped input used up, or input
// that is not a console); from then on no read waits.
struct key_state {
    uint8_t pending_key;
    bool special_pending;
    bool second_code_pending;
    bool alt_compose_active;
    uint8_t alt_compose_code;
    bool input_ended;
};
extern key_state keyboard;

// While read_line edits: 0 <= input_pos <= input_end <= 254. When it returns: the line's
// characters, then CR LF, input_end = length + 2, input_pos = 0.
// input_handle is the standard input handle taken when console_init connected the input
// channel; every key read names it.
struct input_line_state {
    uint8_t input_buffer[INPUT_BUFFER_SIZE];
    int32_t input_pos;
    int32_t input_end;
    void* input_handle;
};
extern input_line_state input_line;

// Screen and output channel. Every console call names the console by
// GetStdHandle(STD_OUTPUT_HANDLE), asked afresh; failures of console calls are ignored, and
// none of these operations sets an I/O result.
//
// Of those in console/console.h: console_init takes the window and the attribute from the
// console (a failed query leaves the window (1,1) and attribute 0), clears the Alt composition
// state, connects the output and the input channel, each followed by check_io, and sets
// screen_flush_hook to flush_output; it moves no cursor and changes no console setting.
// flush_output shows the waiting bytes at the console cursor in the ANSI code page, leaves the
// console cursor behind them and restores the output code page; output_count becomes 0.
// write_text, end_line and write_fixed end with flush_output after append_output.

// One byte at (cursor_column, cursor_row): BEL nothing, BS left within the window, LF down,
// CR to the left column, anything else into the cell. Wraps and scrolls right after the byte.
// REQUIRES: cursor_column and cursor_row valid (within a flush or a line input).
void put_char(uint8_t c);
// The window's rows move up by one inside the window; its bottom row becomes blank (the only
// row of a one-row window too).
void scroll_window_up();
// cursor_column/cursor_row := the console cursor + 1; (1,1) when the query fails.
void read_cursor();
void set_cursor();
// The console shows the terminal's bytes in the ANSI code page: each flush and each line input
// switches the output code page to it and back. Returns the code page to give back.
uint32_t use_ansi_code_page();
void restore_code_page(uint32_t code_page);

// Keyboard and line input. Every key read names input_line.input_handle.

// Takes input events without waiting until a key is ready in pending_key (true) or none is
// left (false). When GetNumberOfConsoleInputEvents fails, the input has ended: false, and
// keyboard.input_ended is set.
bool key_pressed();
// Waits on the console input for a key and delivers its code; a special key gives 0, then its
// second code on the next call. Once the input has ended and no key is ready it returns 0 at
// once.
uint8_t read_key();
// As read_key, but -1 instead of waiting when the input has ended and no key is ready.
int32_t read_key_or_end();
// The second code of a special key by the scan code and the Alt/Ctrl/Shift column; for
// Enter (scan code 28, without Alt) an ordinary character, and special_pending is cleared.
uint8_t translate_special_key(uint8_t scan_code, uint8_t modifier_flags);
// One edited line at the console cursor into input_buffer, ended by CR LF. When the input
// ends before Enter, the line so far is taken as if Enter had been pressed. When it has ended
// before the first key of the line, the line is empty and the pending I/O result becomes 106
// (unless one is pending already): there is no further line, so the reader stops there.
void read_line();
// Removes the last character from the line and the screen, only when the edit position is
// at the end of a non-empty line.
void erase_last_char();
