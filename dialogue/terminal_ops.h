// The seven terminal operations through which the dialogue does all its input and output.
// The console subsystem defines clear_screen, write_text, end_line and wait_key, declared here;
// the numeric text subsystem defines read_number, drop_line_rest and write_fixed, declared in
// its face. After each one that can leave a pending I/O result the dialogue runs check_io.
#pragma once

#include <string_view>

#include "numtext/numtext.h"

// Every cell of the window becomes a blank in text_attribute; the cursor goes to its top-left.
void clear_screen();

// The text (0 to 255 bytes) appears at the cursor, which ends behind it; shown on return.
void write_text(std::string_view text);

// CR LF: the cursor moves to the first column of the next row, scrolling the window from the
// bottom row; shown on return.
void end_line();

// Returns once the user has pressed one key; the key is dropped.
void wait_key();
