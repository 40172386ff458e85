// Number entry: which typed text is a length and which extended value it yields.
//
// read_number and drop_line_rest (declared in numtext/numtext.h) take the token from the
// input line of the console terminal; parse_real is the conversion itself, free of any state
// but the floating-point environment, so that it can be tested and fuzzed on its own.
#pragma once

#include <bit>
#include <cstdint>

#include "numtext/extended.h"

// The net exponent beyond which the power of ten is built in two parts, 10^4930 first.
inline constexpr int32_t SPLIT_EXPONENT = 4930;

// The longest token the input line can hold, and the longest text parse_real is given.
inline constexpr int32_t MAX_TOKEN_LENGTH = 255;

// position is 0 when the whole token is a number. Otherwise it is the 1-based position of the
// first character that does not fit, or length + 1 when the token ends where a further
// character is required, and value is +0.
struct parse_result {
    extended value;
    int32_t position;
};

// REQUIRES: 0 <= length <= MAX_TOKEN_LENGTH. Every operation is one rounded step of the
// extended model; an overflow while scaling faults there (fp_fault_hook) and does not return.
parse_result parse_real(const uint8_t* token, int32_t length);

// The exact extended value of a non-negative integer.
constexpr extended exact_integer(uint64_t value) {
    if (value == 0) return {0, 0};
    const int shift = std::countl_zero(value);
    return {value << shift, static_cast<uint16_t>(EXTENDED_EXPONENT_BIAS + 63 - shift)};
}

// Blanks end a token: every byte of code 32 or less, control characters included.
constexpr bool is_blank(uint8_t c) {
    return c <= 32;
}
