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
[[gnu::always_inline]] inline extended divide_unusual_cases(extended a, extended b,
                                                            uint16_t& flags) {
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

// Out of line, with its exceptions in the result.
[[gnu::noinline]] flagged_extended divide_unusual(extended a, extended b) {
    uint16_t flags = 0;
    const extended result = divide_unusual_cases(a, b, flags);
    return with_flags(result, flags);
}

[[gnu::always_inline]] inline extended divide_core(extended a, extended b, uint16_t& flags) {
    if (!is_normal(a) || !is_normal(b)) [[unlikely]]
        return take_flags(divide_unusual(a, b), flags);
    return divide_significands(sign_bit(a) != sign_bit(b), exponent_field(a), a.significand,
                               exponent_field(b), b.significand, flags);
}

constexpr extended TEN = {0xA000000000000000u, EXTENDED_EXPONENT_BIAS + 3};

// (2^66 + 1) / 5, an integer: the high half of s * FOUR_FIFTHS is floor(4s / 5) for every
// 64-bit s, since s * FOUR_FIFTHS / 2^64 = 4s / 5 + s / (5 * 2^64) and, with 4s = 5a + j,
// that is a + (j + s / 2^64) / 5, whose second part stays below 1.
constexpr uint64_t FOUR_FIFTHS = 0xCCCCCCCCCCCCCCCDu;

// REQUIRES: x is normal. The rounded x / 10, for the significand s and the exponent field e
// of x: 4s / 5 = a + j / 5 with j = 4s mod 5 is never a tie. When a has 64 bits, it is the
// significand of the quotient with exponent field e - 3, rounded up for j / 5 > 1/2; otherwise
// 8s / 5 = 2a + 2j / 5 is, with e - 4, and rounds to 2a + floor(j / 2). Either is inexact
// unless j is 0. Only a subnormal quotient goes the way of the general division.
[[gnu::always_inline]] inline extended divide_normal_by_ten(extended x, uint16_t& flags) {
    const uint64_t s = x.significand;
    const uint64_t a = multiply_64x64(s, FOUR_FIFTHS).high;
    const uint64_t j = (s << 2) - a * 5;  // modulo 2^64, where 4s - 5a is exact
    const bool full = (a & INTEGER_BIT) != 0;
    const int32_t exponent = exponent_field(x) - (full ? 3 : 4);
    if (exponent <= 0) [[unlikely]]
        return divide_significands(sign_bit(x), exponent_field(x), s, exponent_field(TEN),
                                   TEN.significand, flags);
    flags |= j != 0 ? FP_PRECISION : 0;
    const uint64_t significand = full ? a + ((j + 5) >> 3) : (a << 1) + (j >> 1);
    return make_extended(sign_bit(x), static_cast<uint16_t>(exponent), significand);
}

}  // namespace

[[gnu::noinline]] extended divide_by_ten(extended x) {
    FP_OPERATION_BEGIN();
    uint16_t flags = 0;
    const extended quotient =
        is_normal(x) ? divide_normal_by_ten(x, flags) : take_flags(divide_unusual(x, TEN), flags);
    FP_OPERATION_END(flags);
    return quotient;
}

[[gnu::noinline]] int32_t divide_by_ten_while_above(extended x, extended limit, extended* kept,
                                                    int32_t kept_count) {
    FP_OPERATION_BEGIN();
    uint16_t flags = 0;
    int32_t count = 0;
    int32_t slot = 0;
    // Both normal and positive, q > limit is the order of their exponents, then significands.
    const auto above_limit = [&](extended q) {
        return is_normal(q) && !sign_bit(q) &&
               (q.sign_exponent > limit.sign_exponent ||
                (q.sign_exponent == limit.sign_exponent && q.significand > limit.significand));
    };
    extended q = x;
    while (above_limit(q)) {
        kept[slot] = q;
        ++count;
        if (++slot == kept_count) slot = 0;
        q = divide_normal_by_ten(q, flags);
        // An unmasked exception faults at the division that raised it.
        if (fp_unmasked(flags) != 0) [[unlikely]]
            FP_OPERATION_END(flags);
    }
    // The test of a subnormal quotient (below the limit) raises the denormal flag.
    if (is_denormal(q)) flags |= FP_DENORMAL;
    FP_OPERATION_END(flags);
    return count;
}

[[gnu::noinline]] extended operator/(extended a, extended b) {
    FP_OPERATION_BEGIN();
    uint16_t flags = 0;
    const extended quotient = divide_core(a, b, flags);
    FP_OPERATION_END(flags);
    return quotient;
}
