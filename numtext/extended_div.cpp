// Division of extended values.
#include "numtext/extended_internal.h"

namespace {

// REQUIRES: both significands have their bit 63 set. The rounded quotient of
// significand_a * 2^(exponent_a - bias - 63) by the same for b.
[[gnu::always_inline]] inline extended divide_significands(bool negative, int32_t exponent_a,
                                                           uint64_t significand_a,
                                                           int32_t exponent_b,
                                                           uint64_t significand_b,
                                                           uint16_t& flags) {
    int32_t exponent = exponent_a - exponent_b + EXTENDED_EXPONENT_BIAS;
    // The quotient lies in [1, 2) when a >= b, else in (1/2, 1), where the dividend is taken
    // twice. Its integer bit is then 1 and r = dividend - b < b is what remains to divide: the
    // 64 bits of r * 2^64 / b are the 63 bits below the integer bit and the rounding bit.
    uint64_t remainder = significand_a - significand_b;
    if (significand_a < significand_b) {
        --exponent;
        remainder = (significand_a << 1) - significand_b;
    }
    const division_64 step = divide_128_by_64(remainder, 0, significand_b);
    const uint64_t significand = INTEGER_BIT | step.quotient >> 1;
    const uint64_t extra = step.quotient << 63 | (step.remainder != 0);
    return round_and_pack(negative, exponent, significand, extra, flags);
}

// Everything but two normal operands: NaNs, infinities, zeros, subnormals, unsupported ones.
[[gnu::noinline]] extended divide_unusual(extended a, extended b, uint16_t& flags) {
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
    const normalized_operand na = normalize(a), nb = normalize(b);
    return divide_significands(negative, na.exponent, na.significand, nb.exponent, nb.significand,
                               flags);
}

[[gnu::always_inline]] inline extended divide_core(extended a, extended b, uint16_t& flags) {
    if (!is_normal(a) || !is_normal(b)) [[unlikely]]
        return divide_unusual(a, b, flags);
    return divide_significands(sign_bit(a) != sign_bit(b), exponent_field(a), a.significand,
                               exponent_field(b), b.significand, flags);
}

}  // namespace

[[gnu::noinline]] extended operator/(extended a, extended b) {
    FP_OPERATION_BEGIN();
    uint16_t flags = 0;
    const extended quotient = divide_core(a, b, flags);
    FP_OPERATION_END(flags);
    return quotient;
}
