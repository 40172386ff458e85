// Addition and subtraction of extended values.
#include <utility>

#include "numtext/extended_internal.h"

namespace {

// REQUIRES: a and b finite and supported. The rounded |a| + |b| with the sign `negative`.
[[gnu::always_inline]] inline extended add_magnitudes(extended a, extended b, bool negative,
                                                      uint16_t& flags) {
    int32_t exponent_a = effective_exponent(a), exponent_b = effective_exponent(b);
    uint64_t significand_a = a.significand, significand_b = b.significand;
    if (exponent_a < exponent_b) {
        std::swap(exponent_a, exponent_b);
        std::swap(significand_a, significand_b);
    }
    const uint128_parts aligned =
        shift_right_jam_64_into_128(significand_b, static_cast<uint32_t>(exponent_a - exponent_b));
    uint64_t significand = significand_a + aligned.high;
    uint64_t extra = aligned.low;
    int32_t exponent = exponent_a;
    if (significand < significand_a) {
        // The carry out of bit 63 becomes the new integer bit.
        extra = significand << 63 | extra >> 1 | (extra & 1);
        significand = significand >> 1 | INTEGER_BIT;
        ++exponent;
    } else if ((significand & INTEGER_BIT) == 0) {
        // Only two subnormals (or zeros) give no integer bit: their sum is exact.
        return make_extended(negative, static_cast<uint16_t>(significand >> 63), significand);
    }
    return round_and_pack(negative, exponent, significand, extra, flags);
}

// REQUIRES: a and b finite and supported. The rounded |a| - |b|, whose sign is `negative`
// when |a| > |b| and the other one when |a| < |b|; an exact zero is +0.
[[gnu::always_inline]] inline extended subtract_magnitudes(extended a, extended b, bool negative,
                                                           uint16_t& flags) {
    int32_t exponent_a = effective_exponent(a), exponent_b = effective_exponent(b);
    uint64_t significand_a = a.significand, significand_b = b.significand;
    if (exponent_a < exponent_b || (exponent_a == exponent_b && significand_a < significand_b)) {
        std::swap(exponent_a, exponent_b);
        std::swap(significand_a, significand_b);
        negative = !negative;
    }
    const uint128_parts aligned =
        shift_right_jam_64_into_128(significand_b, static_cast<uint32_t>(exponent_a - exponent_b));
    // {significand_a, 0} - aligned, which is not negative.
    uint64_t extra = 0 - aligned.low;
    uint64_t significand = significand_a - aligned.high - (aligned.low != 0);
    if (significand == 0 && extra == 0) return signed_zero(false);
    int32_t exponent = exponent_a;
    if ((significand & INTEGER_BIT) == 0) {
        // Cancellation: bring the leading one up to bit 63, but not below the exponent 1 of
        // the smallest normal values; what is left there is a subnormal. Bits are left in
        // extra only when the operands were at least two apart, and then the shift is one bit.
        const int leading =
            significand != 0 ? count_leading_zeros(significand) : 64 + count_leading_zeros(extra);
        const int32_t shift = leading < exponent - 1 ? leading : exponent - 1;
        if (shift > 0) {
            const uint128_parts normalised =
                shift_left_128({significand, extra}, static_cast<uint32_t>(shift));
            significand = normalised.high;
            extra = normalised.low;
            exponent -= shift;
        }
        if ((significand & INTEGER_BIT) == 0) return make_extended(negative, 0, significand);
    }
    return round_and_pack(negative, exponent, significand, extra, flags);
}

// REQUIRES: a or b is special: a NaN, an infinity or unsupported. Out of line, with its
// exceptions in the result.
[[gnu::noinline]] flagged_extended add_special(extended a, extended b, bool negative_b) {
    uint16_t flags = 0;
    if (is_nan(a) || is_nan(b) || is_unsupported(a) || is_unsupported(b)) {
        const extended nan = propagate_nan(a, b, flags);
        return with_flags(nan, flags);
    }
    if (is_denormal(a) || is_denormal(b)) flags |= FP_DENORMAL;
    if (is_infinity(a) && is_infinity(b) && sign_bit(a) != negative_b)
        return with_flags(DEFAULT_NAN, flags | FP_INVALID);
    return with_flags(is_infinity(a) ? a : signed_infinity(negative_b), flags);
}

// Zeros and subnormals take the way of normal operands: the magnitudes are formed from the
// effective exponents, a zero sum of one sign keeps it and of two signs is +0.
[[gnu::always_inline]] inline extended add_or_subtract(extended a, extended b, bool subtract,
                                                       uint16_t& flags) {
    const bool negative_b = sign_bit(b) != subtract;
    if (is_special(a) || is_special(b)) [[unlikely]]
        return take_flags(add_special(a, b, negative_b), flags);
    if (is_denormal(a) || is_denormal(b)) flags |= FP_DENORMAL;
    if (sign_bit(a) == negative_b) return add_magnitudes(a, b, negative_b, flags);
    return subtract_magnitudes(a, b, sign_bit(a), flags);
}

}  // namespace

extended add_extended(extended a, extended b, bool subtract, uint16_t& flags) {
    return add_or_subtract(a, b, subtract, flags);
}

[[gnu::noinline]] extended operator+(extended a, extended b) {
    FP_OPERATION_BEGIN();
    uint16_t flags = 0;
    const extended sum = add_or_subtract(a, b, false, flags);
    FP_OPERATION_END(flags);
    return sum;
}

[[gnu::noinline]] extended operator-(extended a, extended b) {
    FP_OPERATION_BEGIN();
    uint16_t flags = 0;
    const extended difference = add_or_subtract(a, b, true, flags);
    FP_OPERATION_END(flags);
    return difference;
}
