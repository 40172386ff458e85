// Comparisons of extended values.
#include "numtext/extended_internal.h"

namespace {

inline constexpr int UNORDERED = 2;

// REQUIRES: neither a nor b is a NaN or unsupported. -1, 0 or 1 as a is below, equal to or
// above b. Zeros are equal whatever their signs; of two signs the negative operand is below;
// of one sign the magnitudes order as the pairs (effective exponent, significand), which puts
// a subnormal, with exponent 1 and no integer bit, below every normal value and an infinity
// above every finite one.
[[gnu::always_inline]] inline int order_of(extended a, extended b) {
    const bool negative_a = sign_bit(a);
    if (negative_a != sign_bit(b)) {
        // Neither is unsupported, so a zero significand is a zero.
        if ((a.significand | b.significand) == 0) return 0;
        return negative_a ? -1 : 1;
    }
    const uint128_parts magnitude_a = {static_cast<uint64_t>(effective_exponent(a)), a.significand};
    const uint128_parts magnitude_b = {static_cast<uint64_t>(effective_exponent(b)), b.significand};
    const int magnitude_order =
        static_cast<int>(less_128(magnitude_b, magnitude_a)) - less_128(magnitude_a, magnitude_b);
    return negative_a ? -magnitude_order : magnitude_order;
}

// REQUIRES: a and b are normal. a < b, where no zero takes part and, of one sign, the
// encodings order as the magnitudes do; the negative sign turns that order round.
[[gnu::always_inline]] inline bool normal_less(extended a, extended b) {
    const bool negative_a = sign_bit(a);
    if (negative_a != sign_bit(b)) return negative_a;
    const uint128_parts encoding_a = {a.sign_exponent, a.significand};
    const uint128_parts encoding_b = {b.sign_exponent, b.significand};
    return negative_a ? less_128(encoding_b, encoding_a) : less_128(encoding_a, encoding_b);
}

// REQUIRES: a and b are normal. a == b: a normal value has one encoding.
[[gnu::always_inline]] inline bool normal_equal(extended a, extended b) {
    return a.sign_exponent == b.sign_exponent && a.significand == b.significand;
}

// is_normal(a) && is_normal(b) in one branch: both integer bits set, and both exponent fields
// less one below the top field less one (a zero field wraps round to the top).
[[gnu::always_inline]] inline bool both_normal(extended a, extended b) {
    const uint16_t lowered_a = static_cast<uint16_t>(exponent_field(a) - 1);
    const uint16_t lowered_b = static_cast<uint16_t>(exponent_field(b) - 1);
    const uint16_t highest = lowered_a > lowered_b ? lowered_a : lowered_b;
    return (((a.significand & b.significand) & INTEGER_BIT) != 0) &
           (highest < EXTENDED_EXPONENT_ALL_ONES - 1);
}

// An order (-1, 0, 1 or UNORDERED) and the exceptions raised on the way to it in one word,
// which comes back in a register: the exceptions in the low 16 bits, the order above them.
using order_and_flags = int32_t;

constexpr order_and_flags order_with_flags(int order, uint16_t flags) {
    return order * 65536 + flags;
}
constexpr int order_part(order_and_flags result) {
    return result >> 16;
}
constexpr uint16_t flags_part(order_and_flags result) {
    return static_cast<uint16_t>(result);
}

// Everything but two normal operands. Ordered comparisons (quiet_nan_is_invalid) raise the
// invalid operation for any NaN; the equality tests only for a signalling one.
[[gnu::noinline]] order_and_flags compare_unusual(extended a, extended b,
                                                  bool quiet_nan_is_invalid) {
    if (is_unsupported(a) || is_unsupported(b)) return order_with_flags(UNORDERED, FP_INVALID);
    if (is_nan(a) || is_nan(b)) {
        const bool invalid = quiet_nan_is_invalid || is_signalling_nan(a) || is_signalling_nan(b);
        return order_with_flags(UNORDERED, invalid ? FP_INVALID : 0);
    }
    return order_with_flags(order_of(a, b), is_denormal(a) || is_denormal(b) ? FP_DENORMAL : 0);
}

}  // namespace

// Each comparison answers two normal operands at once, which raise nothing and are always
// ordered; the others go the way of compare_unusual and the accounting of their exceptions.
#define COMPARISON_BODY(quiet_nan_is_invalid, normal_holds, holds)              \
    FP_OPERATION_BEGIN();                                                       \
    if (both_normal(a, b)) [[likely]]                                           \
        return normal_holds;                                                    \
    const order_and_flags result = compare_unusual(a, b, quiet_nan_is_invalid); \
    FP_OPERATION_END(flags_part(result));                                       \
    const int order = order_part(result);                                       \
    return holds

[[gnu::noinline]] bool operator==(extended a, extended b) {
    COMPARISON_BODY(false, normal_equal(a, b), order == 0);
}

[[gnu::noinline]] bool operator!=(extended a, extended b) {
    COMPARISON_BODY(false, !normal_equal(a, b), order != 0);
}

[[gnu::noinline]] bool operator<(extended a, extended b) {
    COMPARISON_BODY(true, normal_less(a, b), order == -1);
}

[[gnu::noinline]] bool operator<=(extended a, extended b) {
    COMPARISON_BODY(true, !normal_less(b, a), order == -1 || order == 0);
}

[[gnu::noinline]] bool operator>(extended a, extended b) {
    COMPARISON_BODY(true, normal_less(b, a), order == 1);
}

[[gnu::noinline]] bool operator>=(extended a, extended b) {
    COMPARISON_BODY(true, !normal_less(a, b), order == 1 || order == 0);
}
