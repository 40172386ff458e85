// Comparisons of extended values.
#include "numtext/extended_internal.h"

namespace {

// The outcome of a comparison in one word: the exceptions it raises in the low 16 bits and,
// above them, at most one of the three relations, none for unordered operands. A word rather
// than a record of flags, so that it stays in a register.
using order = uint32_t;
inline constexpr order ORDER_LESS = 1u << 16;
inline constexpr order ORDER_EQUAL = 1u << 17;
inline constexpr order ORDER_GREATER = 1u << 18;

constexpr uint16_t flags_of(order result) {
    return static_cast<uint16_t>(result);
}

// REQUIRES: a and b are normal. The common case, which raises nothing: of two signs the
// negative operand is the less, and of one sign the encodings order as the magnitudes do.
[[gnu::always_inline]] inline order compare_normal(extended a, extended b) {
    const bool negative_a = sign_bit(a);
    if (negative_a != sign_bit(b)) return negative_a ? ORDER_LESS : ORDER_GREATER;
    if (a.sign_exponent == b.sign_exponent && a.significand == b.significand) return ORDER_EQUAL;
    const bool below = less_128({a.sign_exponent, a.significand}, {b.sign_exponent, b.significand});
    return below != negative_a ? ORDER_LESS : ORDER_GREATER;
}

// REQUIRES: a and b are neither NaNs nor unsupported. As for two normal operands, but zeros are
// equal whatever their signs, and magnitudes order as the pairs (effective exponent,
// significand), which puts a subnormal, with exponent 1 and no integer bit, below every normal
// value.
[[gnu::always_inline]] inline order compare_ordered(extended a, extended b) {
    const order flags = (is_denormal(a) | is_denormal(b)) ? FP_DENORMAL : 0;
    // Neither is unsupported, so a zero significand is a zero.
    if ((a.significand | b.significand) == 0) return flags | ORDER_EQUAL;
    const bool negative_a = sign_bit(a);
    if (negative_a != sign_bit(b)) return flags | (negative_a ? ORDER_LESS : ORDER_GREATER);
    const uint128_parts magnitude_a = {static_cast<uint64_t>(effective_exponent(a)), a.significand};
    const uint128_parts magnitude_b = {static_cast<uint64_t>(effective_exponent(b)), b.significand};
    if (magnitude_a.high == magnitude_b.high && magnitude_a.low == magnitude_b.low)
        return flags | ORDER_EQUAL;
    const bool below = less_128(magnitude_a, magnitude_b);
    return flags | (below != negative_a ? ORDER_LESS : ORDER_GREATER);
}

// An operand that does not take part as it is: a NaN, an unsupported encoding, or an infinity,
// which is ordered but shares its exponent field with the NaNs.
constexpr bool is_special(extended x) {
    return (exponent_field(x) == EXTENDED_EXPONENT_ALL_ONES) | is_unsupported(x);
}

// REQUIRES: a or b is special. Ordered comparisons (quiet_nan_is_invalid) raise the invalid
// operation for any NaN; the equality tests only for a signalling one.
[[gnu::noinline]] order compare_special(extended a, extended b, bool quiet_nan_is_invalid) {
    if (is_unsupported(a) || is_unsupported(b)) return FP_INVALID;
    if (is_nan(a) || is_nan(b)) {
        const bool invalid = quiet_nan_is_invalid || is_signalling_nan(a) || is_signalling_nan(b);
        return invalid ? FP_INVALID : 0;
    }
    return compare_ordered(a, b);
}

[[gnu::always_inline]] inline order compare_extended(extended a, extended b,
                                                     bool quiet_nan_is_invalid) {
    if (is_normal(a) & is_normal(b)) [[likely]]
        return compare_normal(a, b);
    if (is_special(a) | is_special(b)) [[unlikely]]
        return compare_special(a, b, quiet_nan_is_invalid);
    return compare_ordered(a, b);
}

}  // namespace

[[gnu::noinline]] bool operator==(extended a, extended b) {
    FP_OPERATION_BEGIN();
    const order result = compare_extended(a, b, false);
    FP_OPERATION_END(flags_of(result));
    return (result & ORDER_EQUAL) != 0;
}

[[gnu::noinline]] bool operator!=(extended a, extended b) {
    FP_OPERATION_BEGIN();
    const order result = compare_extended(a, b, false);
    FP_OPERATION_END(flags_of(result));
    return (result & ORDER_EQUAL) == 0;
}

[[gnu::noinline]] bool operator<(extended a, extended b) {
    FP_OPERATION_BEGIN();
    const order result = compare_extended(a, b, true);
    FP_OPERATION_END(flags_of(result));
    return (result & ORDER_LESS) != 0;
}

[[gnu::noinline]] bool operator<=(extended a, extended b) {
    FP_OPERATION_BEGIN();
    const order result = compare_extended(a, b, true);
    FP_OPERATION_END(flags_of(result));
    return (result & (ORDER_LESS | ORDER_EQUAL)) != 0;
}

[[gnu::noinline]] bool operator>(extended a, extended b) {
    FP_OPERATION_BEGIN();
    const order result = compare_extended(a, b, true);
    FP_OPERATION_END(flags_of(result));
    return (result & ORDER_GREATER) != 0;
}

[[gnu::noinline]] bool operator>=(extended a, extended b) {
    FP_OPERATION_BEGIN();
    const order result = compare_extended(a, b, true);
    FP_OPERATION_END(flags_of(result));
    return (result & (ORDER_GREATER | ORDER_EQUAL)) != 0;
}
