// The console terminal's face: what the rest of the program may use of it. Everything else of
// the console (the screen step, the cursor, the key state, the edited line) is its own, in
// console/portable/console_state.h; the Windows console functions under it are in
// console/win_console.h. The folders under console/ are its layers: portable/ (the console
// itself), terminal/ (the cell grid, the character sets, the key decoder and the US key
// layout, which every console of a terminal needs), engine/ (a real terminal without the
// operating system), hosts/ (what the engine's hosts share: the screen functions, the locale,
// the clock), posix/ and web/ (the engine's hosts on a POSIX terminal and in the web page) and
// memory/ (the test console).
#pragma once

#include <cstdint>
#include <string_view>

// Sets up the terminal, once, before the dialogue: takes the window and the attribute from the
// console and connects the output and the input channel, each followed by check_io.
void console_init();

// Four of the dialogue's terminal operations (dialogue/terminal_ops.h).

// Every cell of the window becomes a blank in text_attribute; the cursor goes to its top-left.
void clear_screen();

// The text (0 to 255 bytes) appears at the cursor, which ends behind it; shown on return.
void write_text(std::string_view text);

// CR LF: the cursor moves to the first column of the next row, scrolling the window from the
// bottom row; shown on return.
void end_line();

// Returns once the user has pressed one key; the key is dropped.
void wait_key();

// The output channel, for the number display: append_output adds bytes (flushing whenever the
// buffer is full; nothing while an I/O result is pending), flush_output shows them.
void append_output(std::string_view bytes);
void flush_output();

// The typed input, for the number entry. A token's bytes stay valid until the next line is
// read.
struct input_token {
    const uint8_t* bytes;
    int32_t length;
};
// Skips the blanks that `is_blank` names, reading a typed line whenever the line is used up,
// and takes the bytes up to the next blank or the line's end. False, with no token, when a
// line input left an I/O result: the input had ended and no line came, and no further line is
// asked for.
bool take_input_token(bool (*is_blank)(uint8_t), input_token* token);
// Discards the rest of the current input line, its line end included.
void drop_input_line_rest();
