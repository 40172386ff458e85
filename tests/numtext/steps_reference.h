// The conversion and the layout with their shortcuts taken step by step: the program's own
// steps (numtext/number_entry_steps.h, numtext/number_display_steps.h), with every power of ten
// built by rounded multiplications instead of the table, and the display's quotient chain and
// scaling one rounded operation after the other. The program's shortcuts must give the same
// bits, the same text, the same status word and the same faults at the same places.
#pragma once

#include <cstdint>

#include "numtext/extended.h"
#include "numtext/number_display.h"
#include "numtext/number_entry.h"

parse_result parse_real_by_steps(const uint8_t* token, int32_t length);
fixed_text format_fixed_by_steps(extended value, int32_t width, int32_t decimals);
