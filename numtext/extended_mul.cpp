// Multiplication of extended values.
#include "numtext/extended_internal.h"

extended multiply_extended(extended a, extended b, uint16_t& flags) {
    const bool negative = sign_bit(a) != sign_bit(b);
    if (exponent_field(a) == EXTENDED_EXPONENT_ALL_ONES ||
        exponent_field(b) == EXTENDED_EXPONENT_ALL_ONES || is_unsupported(a) || is_unsupported(b)) {
        if (is_nan(a) || is_nan(b) || is_unsupported(a) || is_unsupported(b))
            return propagate_nan(a, b, flags);
        if (is_zero(a) || is_zero(b)) {
            flags |= FP_INVALID;
            return DEFAULT_NAN;
        }
        if (is_denormal(a) || is_denormal(b)) flags |= FP_DENORMAL;
        return signed_infinity(negative);
    }
    if (is_denormal(a) || is_denormal(b)) flags |= FP_DENORMAL;
    if (is_zero(a) || is_zero(b)) return signed_zero(negative);

    int32_t exponent = effective_exponent(a) + effective_exponent(b) - EXTENDED_EXPONENT_BIAS + 1;
    uint64_t significand_a = a.significand, significand_b = b.significand;
    if ((significand_a & INTEGER_BIT) == 0) {
        const int shift = count_leading_zeros(significand_a);
        significand_a <<= shift;
        exponent -= shift;
    }
    if ((significand_b & INTEGER_BIT) == 0) {
        const int shift = count_leading_zeros(significand_b);
        significand_b <<= shift;
        exponent -= shift;
    }
    uint128_parts product = multiply_64x64(significand_a, significand_b);
    if ((product.high & INTEGER_BIT) == 0) {
        product = shift_left_128(product, 1);
        --exponent;
    }
    return round_and_pack(negative, exponent, product.high, product.low, flags);
}

[[gnu::noinline]] extended operator*(extended a, extended b) {
    FP_OPERATION_BEGIN();
    uint16_t flags = 0;
    const extended product = multiply_extended(a, b, flags);
    FP_OPERATION_END(flags);
    return product;
}
