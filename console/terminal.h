// The console terminal: the window as a fixed screen with one attribute and a cursor, the
// buffered output channel, the key state and the edited input line.
//
// All of it is program-wide state, set up once by console_init, in three named records.
#pragma once

#include <cstdint>
#include <string_view>

#include "dialogue/terminal_ops.h"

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
extern screen_state screen;

struct key_state {
    uint8_t pending_key;
    bool special_pending;
    bool alt_compose_active;
    uint8_t alt_compose_code;
};
extern key_state keys;

// While read_line edits: 0 <= input_pos <= input_end <= 254. When it returns: the line's
// characters, then CR LF, input_end = length + 2, input_pos = 0.
struct input_line_state {
    uint8_t input_buffer[INPUT_BUFFER_SIZE];
    int32_t input_pos;
    int32_t input_end;
};
extern input_line_state input_line;

// Screen and output channel.
void console_init();
void flush_output();
void put_char(uint8_t c);
void scroll_window_up();
void read_cursor();
void set_cursor();
// Adds bytes to the output channel, flushing whenever the buffer is full; does nothing while
// an I/O result is pending. write_text and write_fixed end with flush_output after it.
void append_output(std::string_view bytes);

// Keyboard and line input.
bool key_pressed();
uint8_t read_key();
uint8_t translate_special_key(uint8_t scan_code, uint8_t modifier_flags);
void read_line();
void erase_last_char();
