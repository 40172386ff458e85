// Division of extended values.
#include "numtext/extended_internal.h"

extended divide_extended(extended a, extended b, uint16_t& flags) {
    const bool negative = sign_bit(a) != sign_bit(b);
    if (exponent_field(a) == EXTENDED_EXPONENT_ALL_ONES ||
        exponent_field(b) == EXTENDED_EXPONENT_ALL_ONES || is_unsupported(a) || is_unsupported(b)) {
        if (is_nan(a) || is_nan(b) || is_unsupported(a) || is_unsupported(b))
            return propagate_nan(a, b, flags);
        if (is_infinity(a) && is_infinity(b)) {
            flags |= FP_INVALID;
            return DEFAULT_NAN;
        }
        if (is_denormal(a) || is_denormal(b)) flags |= FP_DENORMAL;
        return is_infinity(a) ? signed_infinity(negative) : signed_zero(negative);
    }
    if (is_zero(b)) {
        if (is_zero(a)) {
            flags |= FP_INVALID;
            return DEFAULT_NAN;
        }
        // The division by zero outranks a denormal dividend: only it is flagged.
        flags |= FP_ZERO_DIVIDE;
        return signed_infinity(negative);
    }
    if (is_denormal(a) || is_denormal(b)) flags |= FP_DENORMAL;
    if (is_zero(a)) return signed_zero(negative);

    int32_t exponent = effective_exponent(a) - effective_exponent(b) + EXTENDED_EXPONENT_BIAS;
    uint64_t significand_a = a.significand, significand_b = b.significand;
    if ((significand_a & INTEGER_BIT) == 0) {
        const int shift = count_leading_zeros(significand_a);
        significand_a <<= shift;
        exponent -= shift;
    }
    if ((significand_b & INTEGER_BIT) == 0) {
        const int shift = count_leading_zeros(significand_b);
        significand_b <<= shift;
        exponent += shift;
    }
    // The quotient lies in [1, 2) when a >= b, else in (1/2, 1), where the dividend is taken
    // twice. Its integer bit is then 1 and r = dividend - b < b is what remains to divide: the
    // 64 bits of r * 2^64 / b are the 63 bits below the integer bit and the rounding bit.
    if (significand_a < significand_b) --exponent;
    const uint64_t remainder = significand_a < significand_b ? (significand_a << 1) - significand_b
                                                             : significand_a - significand_b;
    const division_64 step = divide_128_by_64(remainder, 0, significand_b);
    const uint64_t significand = INTEGER_BIT | step.quotient >> 1;
    const uint64_t extra = step.quotient << 63 | (step.remainder != 0);
    return round_and_pack(negative, exponent, significand, extra, flags);
}

[[gnu::noinline]] extended operator/(extended a, extended b) {
    FP_OPERATION_BEGIN();
    uint16_t flags = 0;
    const extended quotient = divide_extended(a, b, flags);
    FP_OPERATION_END(flags);
    return quotient;
}
