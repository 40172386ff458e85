// parse_real's steps, once for the program and its test reference: the sign, the digits and
// the exponent of the token, and the scaling by a power of ten. How the power is had is the
// caller's choice (`TenPowers::power(count)`, 1 multiplied by ten `count` times with the
// rounding and the exceptions of those multiplications): the program takes the table's, the
// test reference multiplies step by step. Internal to numtext and its tests.
#pragma once

#include <cstdint>

#include "numtext/number_entry.h"

namespace number_entry_steps {

// The largest integer n for which n * 10 + 9 is still below 2^64. Up to it, a step V * 10 + d
// of the extended model rounds nothing, and a product of ones and tens neither: those steps
// are taken on the integer, which gives the same bits and leaves no exception behind.
inline constexpr uint64_t EXACT_LIMIT = (UINT64_MAX - 9) / 10;

inline constexpr extended TEN = exact_integer(10);
inline constexpr extended DIGIT_VALUES[10] = {
    exact_integer(0), exact_integer(1), exact_integer(2), exact_integer(3), exact_integer(4),
    exact_integer(5), exact_integer(6), exact_integer(7), exact_integer(8), exact_integer(9)};

// An exponent of this size or more overflows the power of ten whatever the fraction digits
// (the net exponent is at least this minus the longest token, far above 2 * SPLIT_EXPONENT +
// 2), so the count of its digits can stop growing here without changing any outcome.
inline constexpr int32_t EXPONENT_CEILING = 4 * SPLIT_EXPONENT;
static_assert(EXPONENT_CEILING - MAX_TOKEN_LENGTH > 2 * SPLIT_EXPONENT + 2);

constexpr bool is_digit(uint8_t c) {
    return c >= '0' && c <= '9';
}

inline parse_result failure(int32_t index) {
    return {{0, 0}, index + 1};
}

// The back-trace of an overflow while scaling shows one line for each routine between the
// faulting multiplication and the dialogue, so none of them may depend on the compiler's
// inlining: scale and parse_real are always frames of their own, the helpers never.
template <typename TenPowers>
[[gnu::noinline]] extended scale(extended value, int32_t count, bool up) {
    const extended power = TenPowers::power(count);
    return up ? value * power : value / power;
}

// The mantissa digits: V := V * 10 + d, two roundings per digit, on the integer while they are
// exact.
struct mantissa {
    uint64_t exact = 0;
    bool rounding = false;
    extended value = DIGIT_VALUES[0];

    [[gnu::always_inline]] inline void take(uint8_t digit_character) {
        const uint8_t digit = digit_character - '0';
        if (!rounding) {
            if (exact <= EXACT_LIMIT) {
                exact = exact * 10 + digit;
                return;
            }
            value = exact_integer(exact);
            rounding = true;
        }
        value = value * TEN + DIGIT_VALUES[digit];
    }
    extended result() const { return rounding ? value : exact_integer(exact); }
};

// The whole conversion; parse_real is its frame.
template <typename TenPowers>
[[gnu::always_inline]] inline parse_result parse_real_with(const uint8_t* token, int32_t length) {
    mantissa digits;
    int32_t i = 0;  // the index of the next character; positions are i + 1
    bool negative = false;
    bool digit_seen = false;
    int32_t fraction_digits = 0;

    if (i < length && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    while (i < length && is_digit(token[i])) {
        digits.take(token[i]);
        digit_seen = true;
        ++i;
    }
    if (i < length && token[i] == '.') {
        ++i;
        while (i < length && is_digit(token[i])) {
            digits.take(token[i]);
            ++fraction_digits;
            digit_seen = true;
            ++i;
        }
    }
    if (!digit_seen) return failure(i);

    int32_t exponent = 0;
    bool up = true;
    if (i < length && (token[i] == 'E' || token[i] == 'e')) {
        ++i;
        if (i < length && (token[i] == '+' || token[i] == '-')) {
            up = token[i] == '+';
            ++i;
        }
        if (i == length || !is_digit(token[i])) return failure(i);
        while (i < length && is_digit(token[i])) {
            if (exponent < EXPONENT_CEILING) exponent = exponent * 10 + (token[i] - '0');
            ++i;
        }
    }

    int32_t net = up ? exponent - fraction_digits : exponent + fraction_digits;
    if (net < 0) {
        up = false;
        net = -net;
    }
    extended value = digits.result();
    // Exact: a typed "-0" keeps its sign.
    if (negative) value = -value;
    if (net > SPLIT_EXPONENT) {
        value = scale<TenPowers>(value, SPLIT_EXPONENT, up);
        net -= SPLIT_EXPONENT;
    }
    value = scale<TenPowers>(value, net, up);

    // Scaling comes first, so that its overflow wins over characters left behind the number.
    if (i < length) return failure(i);
    return {value, 0};
}

}  // namespace number_entry_steps
