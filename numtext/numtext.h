// The face of numtext/: what the other folders may use. The extended value and its arithmetic
// (numtext/extended.h); the floating-point environment that arithmetic runs in, with its control
// words, its fault hook and connect_model_faults, which joins the model to the run-time errors
// at the program's entry (numtext/fp_environment.h); and the three terminal operations of
// numeric text that the dialogue calls (dialogue/terminal_ops.h). Every other header here is
// numtext/' own.
#pragma once

#include <cstdint>

#include "numtext/extended.h"
#include "numtext/fp_environment.h"

// Takes the first token of the input line, waiting for as many typed lines as it takes, and
// converts it. A token that is not a number yields +0 and leaves the pending I/O result
// NOT_A_NUMBER (106).
extended read_number();

// Discards the rest of the current input line, its line end included.
void drop_line_rest();

// Appends the value laid out in a field of `width` with `decimals` to the screen output.
void write_fixed(extended value, int32_t width, int32_t decimals);
