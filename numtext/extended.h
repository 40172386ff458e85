// The 80-bit extended value and its arithmetic, in software, rounding exactly as the x87 unit
// does with 64-bit precision and round-to-nearest-even. The floating-point environment that
// decides which exceptions fault is in numtext/fp_environment.h.
#pragma once

#include <cstdint>

struct extended {
    uint64_t significand;    // bit 63 is the explicit integer bit
    uint16_t sign_exponent;  // bit 15 the sign, bits 14..0 the exponent biased by 16383
};

inline constexpr int32_t EXTENDED_EXPONENT_BIAS = 16383;
// The two parts of sign_exponent; an exponent field of all ones is an infinity or a NaN.
inline constexpr uint16_t EXTENDED_SIGN_BIT = 0x8000;
inline constexpr uint16_t EXTENDED_EXPONENT_ALL_ONES = 0x7FFF;

// The ten bytes of the in-memory format, lowest first: significand, then sign and exponent.
constexpr extended extended_from_bytes(const uint8_t (&bytes)[10]) {
    uint64_t significand = 0;
    for (int i = 7; i >= 0; --i)
        significand = significand << 8 | bytes[i];
    return {significand, static_cast<uint16_t>(bytes[8] | bytes[9] << 8)};
}
constexpr void extended_to_bytes(extended value, uint8_t (&bytes)[10]) {
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(value.significand >> (8 * i));
    bytes[8] = static_cast<uint8_t>(value.sign_exponent);
    bytes[9] = static_cast<uint8_t>(value.sign_exponent >> 8);
}

constexpr bool sign_bit(extended x) {
    return (x.sign_exponent & EXTENDED_SIGN_BIT) != 0;
}
constexpr uint16_t exponent_field(extended x) {
    return x.sign_exponent & EXTENDED_EXPONENT_ALL_ONES;
}
constexpr bool is_infinity(extended x) {
    return exponent_field(x) == EXTENDED_EXPONENT_ALL_ONES && (x.significand << 1) == 0;
}
constexpr bool is_nan(extended x) {
    return exponent_field(x) == EXTENDED_EXPONENT_ALL_ONES && (x.significand << 1) != 0;
}
// Exact: only the sign bit changes.
constexpr extended operator-(extended x) {
    return {x.significand, static_cast<uint16_t>(x.sign_exponent ^ EXTENDED_SIGN_BIT)};
}
constexpr extended magnitude(extended x) {
    return {x.significand, static_cast<uint16_t>(x.sign_exponent & EXTENDED_EXPONENT_ALL_ONES)};
}

// Every function below is an operation of the model (numtext/fp_environment.h): it first
// signals an exception left pending by an earlier store_double, then does its own work, adds
// its exceptions to the status word and faults at once, with the caller's place as the
// address, for one that the control word leaves unmasked. Operands and results are as on the
// x87 unit, NaNs, infinities, subnormals and the encodings it refuses (which are invalid)
// included.

// Each rounds once to the 64-bit significand.
extended operator+(extended a, extended b);
extended operator-(extended a, extended b);
extended operator*(extended a, extended b);
extended operator/(extended a, extended b);
// x / 10 with an exact ten: the same result, flags and faults, by a division of the
// significand by five that costs a fraction of the general division.
extended divide_by_ten(extended x);
// The quotients x, x / 10, (x / 10) / 10, ... for as long as they are above `limit`: each
// division as divide_by_ten and each test as operator> with their exceptions, in one
// operation. Returns how many quotients are above the limit; the k-th of them (from 0) is
// left in kept[k % kept_count], so the last kept_count are there.
// REQUIRES: x is finite and supported; limit is positive and normal with an exponent field
// above 1, so that no subnormal value is above it; kept_count >= 1.
int32_t divide_by_ten_while_above(extended x, extended limit, extended* kept, int32_t kept_count);

// Ordered comparisons raise the invalid operation for any NaN operand; == and != only for a
// signalling NaN.
bool operator==(extended a, extended b);
bool operator!=(extended a, extended b);
bool operator<(extended a, extended b);
bool operator<=(extended a, extended b);
bool operator>(extended a, extended b);
bool operator>=(extended a, extended b);

// Exact, toward zero: int_part(x) is x without its fraction, frac_part(x) = x - int_part(x).
extended int_part(extended x);
extended frac_part(extended x);
// REQUIRES: |x| < 2^31. The integer value of x toward zero. Beyond that range, and for a NaN
// or an infinity, the invalid operation (and INT32_MIN where it is masked).
int32_t trunc_to_int(extended x);

// Exact conversions in; the load of a double is a floating-point operation like any other.
extended extended_from_int(int32_t value);
extended extended_from_double(double value);

// Rounded once, to nearest, ties to even; subnormals and signed zeros as the hardware gives
// them. A result beyond the largest double with overflow trapped leaves `destination`
// unchanged and the overflow pending until the next operation of the model, which then
// faults at its own place (any unmasked exception of the store waits in the same way).
void store_double(extended value, double& destination);
