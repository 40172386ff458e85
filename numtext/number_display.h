// Number display: an extended value laid out, character for character, in a field.
//
// format_fixed is pure and works in fixed storage; write_fixed (numtext/numtext.h) hands
// its text to the screen output channel.
#pragma once

#include <cstdint>

#include "numtext/extended.h"

// Most decimal digits taken from a value, and the most decimals shown.
inline constexpr int32_t SIGNIFICANT_DIGITS = 15;
// The 80-bit value nearest to 2.2204460493e-16: the relative tolerance with which digit
// places are counted and the last decimal is rounded.
inline constexpr extended DIGIT_TOLERANCE =
    extended_from_bytes({0x5B, 0x48, 0x4D, 0x0C, 0x00, 0x00, 0x00, 0x80, 0xCB, 0x3F});
// The 80-bit value nearest to 0.1, below which a magnitude is scaled up before its digits.
inline constexpr extended ONE_TENTH =
    extended_from_bytes({0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F});
// The thresholds 1 - DIGIT_TOLERANCE and ONE_TENTH - DIGIT_TOLERANCE, each formed by one
// rounded subtraction (about 0.99999999999999977796 and 0.09999999999999977796). Kept as the
// bits that subtraction gives, which a test checks, so no layout has to repeat it.
inline constexpr extended ONE_LESS_TOLERANCE =
    extended_from_bytes({0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x3F});
inline constexpr extended TENTH_LESS_TOLERANCE =
    extended_from_bytes({0xCD, 0x4C, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F});
// Least number of digits of the exponent in exponent notation.
inline constexpr int32_t EXPONENT_DIGITS = 3;
// Largest decimal exponent of the leading digit still shown in fixed notation.
inline constexpr int32_t FIXED_EXPONENT_LIMIT = 35;
// Quotients of the integer part that are kept; the digits need the 16 highest at most.
inline constexpr int32_t QUOTIENT_RING_SIZE = 18;
// Every zero filled into a text comes from here; one insertion takes at most all of it.
inline constexpr char ZERO_RUN[] = "0000000000000000000000000000000000000000";
inline constexpr int32_t ZERO_RUN_LENGTH = sizeof(ZERO_RUN) - 1;
// Most characters of the working text and of the field; any beyond are dropped from the end.
inline constexpr int32_t MAX_TEXT_LENGTH = 255;

// A text of at most MAX_TEXT_LENGTH characters. Positions in the operations below count from 1
// (chars[position - 1]), as the digit text does: 1 is the sign place, 2 the spare zero.
struct fixed_text {
    uint8_t length;
    char chars[MAX_TEXT_LENGTH];
};

// Adds one to the digit at `position`, carrying into the positions before it while a digit
// passes "9". REQUIRES: 2 <= position <= text.length, and text[2] is a digit below "9" when the
// carry can reach it (the spare zero of the digit text, which can only become "1").
void carry_up(fixed_text& text, int32_t position);

// The field text of `value` with `decimals` (0 to 15; more counts as 15, fewer as 0) in a field of
// `width` (blanks in front up to the width; none when the text is as long or longer).
// Infinities and NaNs are told by their bits; no value makes a floating-point fault here.
// REQUIRES: value is no unnormal (a nonzero exponent field below all ones with the integer
// bit clear), which no arithmetic produces and on which every operation is invalid.
fixed_text format_fixed(extended value, int32_t width, int32_t decimals);
