// The conversion and the layout exactly as their steps read: one rounded operation of the model
// after the other, with no table and no shortcut. The faster code in numtext/ must give the
// same bits, the same text, the same status word and the same faults at the same places.
#pragma once

#include <cstdint>

#include "numtext/extended.h"
#include "numtext/number_display.h"
#include "numtext/number_entry.h"

parse_result parse_real_by_steps(const uint8_t* token, int32_t length);
fixed_text format_fixed_by_steps(extended value, int32_t width, int32_t decimals);
