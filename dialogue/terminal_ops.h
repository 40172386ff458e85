// The seven terminal operations through which the dialogue does all its input and output.
// The console and the numeric text subsystems define them; after each one that can leave a
// pending I/O result the dialogue runs check_io.
#pragma once

#include <cstdint>
#include <string_view>

#include "numtext/extended.h"

// Every cell of the window becomes a blank in text_attribute; the cursor goes to its top-left.
void clear_screen();

// The text (0 to 255 bytes) appears at the cursor, which ends behind it; shown on return.
void write_text(std::string_view text);

// CR LF: the cursor moves to the first column of the next row, scrolling the window from the
// bottom row; shown on return.
void end_line();

// Takes the first token of the input line, waiting for as many typed lines as it takes, and
// converts it. A token that is not a number yields +0 and leaves the pending I/O result 106.
extended read_number();

// Discards the rest of the current input line, its line end included.
void drop_line_rest();

// Appends the value laid out in a field of `width` with `decimals` to the screen output.
void write_fixed(extended value, int32_t width, int32_t decimals);

// Returns once the user has pressed one key; the key is dropped.
void wait_key();
