// Comparisons of extended values.
#include "numtext/extended_internal.h"

namespace {

inline constexpr int UNORDERED = 2;

// With both_integer_bits, is_normal(x) for each: an exponent field between 1 and the top field
// less one, which the field doubled (without the sign bit) less two tells in one unsigned test,
// where a zero field wraps round to the top.
[[gnu::always_inline]] inline bool both_integer_bits(extended a, extended b) {
    return ((a.significand & b.significand) & INTEGER_BIT) != 0;
}
[[gnu::always_inline]] inline bool normal_exponent(extended x) {
    return static_cast<uint16_t>(x.sign_exponent * 2 - 2) < 2 * EXTENDED_EXPONENT_ALL_ONES - 2;
}

// x is a normal value, or a zero or a subnormal: an operand whose encodings order as their values
// do, but for the zeros of two signs. By branches that keep no value, which the operands of one
// kind predict. A pseudo-subnormal, a NaN, an infinity and an unsupported operand are none.
[[gnu::always_inline]] inline bool is_canonical_finite(extended x) {
    if ((x.significand & INTEGER_BIT) != 0) return normal_exponent(x);
    return exponent_field(x) == 0;
}

// REQUIRES: is_canonical_finite(a) and is_canonical_finite(b). is_denormal(a) ||
// is_denormal(b) in one branch: a significand from 1 to the integer bit less one, where the
// significand less one of a zero wraps round to the top.
[[gnu::always_inline]] inline bool either_subnormal(extended a, extended b) {
    const uint64_t lowered_a = a.significand - 1, lowered_b = b.significand - 1;
    return (lowered_a < lowered_b ? lowered_a : lowered_b) < INTEGER_BIT - 1;
}

// REQUIRES: a and b are normal. a < b: no zero takes part and, of one sign, the encodings
// order as the magnitudes do; the negative sign turns that order round.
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

// REQUIRES: neither a nor b is a NaN or unsupported; then a zero significand is a zero.
[[gnu::always_inline]] inline bool both_zero(extended a, extended b) {
    return (a.significand | b.significand) == 0;
}

// REQUIRES: is_canonical_finite(a) and is_canonical_finite(b). a < b and a == b as for normal
// operands, where the zeros of two signs are equal.
[[gnu::always_inline]] inline bool canonical_less(extended a, extended b) {
    const bool negative_a = sign_bit(a);
    if (negative_a != sign_bit(b)) return negative_a && !both_zero(a, b);
    const uint128_parts encoding_a = {a.sign_exponent, a.significand};
    const uint128_parts encoding_b = {b.sign_exponent, b.significand};
    return negative_a ? less_128(encoding_b, encoding_a) : less_128(encoding_a, encoding_b);
}
[[gnu::always_inline]] inline bool canonical_equal(extended a, extended b) {
    return normal_equal(a, b) || both_zero(a, b);
}

// REQUIRES: x is neither a NaN nor unsupported. |x| as the pair (effective exponent,
// significand), which orders as the magnitudes do: a subnormal below every normal value, a
// pseudo-subnormal beside the normal encoding of its value, an infinity above every finite one.
[[gnu::always_inline]] inline uint128_parts magnitude_order(extended x) {
    return {static_cast<uint64_t>(effective_exponent(x)), x.significand};
}

// REQUIRES: neither a nor b is a NaN or unsupported. a < b: zeros are equal whatever their
// signs, and otherwise of two signs the negative operand is below.
[[gnu::always_inline]] inline bool finite_less(extended a, extended b) {
    const bool negative_a = sign_bit(a);
    if (negative_a != sign_bit(b)) return negative_a && !both_zero(a, b);
    const uint128_parts magnitude_a = magnitude_order(a), magnitude_b = magnitude_order(b);
    return negative_a ? less_128(magnitude_b, magnitude_a) : less_128(magnitude_a, magnitude_b);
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

// Out of line with the calling convention of any function: GCC would otherwise give its own
// clone of compare_unusual the operands in other registers, and every comparison would move its
// operands round for that call on its common paths too. Clang keeps the convention anyway.
#if defined(__GNUC__) && !defined(__clang__)
#define OUT_OF_LINE_AS_CALLED [[gnu::noipa]]
#else
#define OUT_OF_LINE_AS_CALLED [[gnu::noinline]]
#endif

// A NaN, an infinity, an unsupported operand or a pseudo-subnormal. Ordered comparisons
// (quiet_nan_is_invalid) raise the invalid operation for any NaN; the equality tests only for a
// signalling one.
OUT_OF_LINE_AS_CALLED order_and_flags compare_unusual(extended a, extended b,
                                                      bool quiet_nan_is_invalid) {
    if (is_unsupported(a) || is_unsupported(b)) return order_with_flags(UNORDERED, FP_INVALID);
    if (is_nan(a) || is_nan(b)) {
        const bool invalid = quiet_nan_is_invalid || is_signalling_nan(a) || is_signalling_nan(b);
        return order_with_flags(UNORDERED, invalid ? FP_INVALID : 0);
    }
    const int order = finite_less(a, b) ? -1 : finite_less(b, a) ? 1 : 0;
    // A pseudo-subnormal is a denormal operand like a subnormal.
    return order_with_flags(order, is_denormal(a) || is_denormal(b) ? FP_DENORMAL : 0);
}

// The denormal flag is up and masked, as it stays for the rest of a run that met a denormal
// operand once: then one more raises nothing new and cannot fault.
[[gnu::always_inline]] inline bool denormal_flag_settled() {
    return (fp_env.status_word & fp_env.control_word & FP_DENORMAL) != 0;
}

}  // namespace

// Each comparison answers two normal operands, which raise nothing, and zeros and subnormals
// among them by their encodings in its own body, a subnormal with the denormal flag; the test
// of the environment for that flag is all a subnormal costs once the flag is settled.
// Pseudo-subnormals, NaNs, infinities and unsupported operands go the way of compare_unusual.
#define COMPARISON_BODY(quiet_nan_is_invalid, normal_holds, canonical_holds, holds) \
    FP_OPERATION_BEGIN();                                                           \
    if (both_integer_bits(a, b)) [[likely]] {                                       \
        if (normal_exponent(a)) [[likely]] {                                        \
            if (normal_exponent(b)) [[likely]]                                      \
                return normal_holds;                                                \
        }                                                                           \
    }                                                                               \
    if (is_canonical_finite(a) && is_canonical_finite(b)) [[likely]] {              \
        if (either_subnormal(a, b) && !denormal_flag_settled()) [[unlikely]]        \
            FP_OPERATION_END(FP_DENORMAL);                                          \
        return canonical_holds;                                                     \
    }                                                                               \
    const order_and_flags result = compare_unusual(a, b, quiet_nan_is_invalid);     \
    FP_OPERATION_END(flags_part(result));                                           \
    const int order = order_part(result);                                           \
    return holds

[[gnu::noinline]] bool operator==(extended a, extended b) {
    COMPARISON_BODY(false, normal_equal(a, b), canonical_equal(a, b), order == 0);
}

[[gnu::noinline]] bool operator!=(extended a, extended b) {
    COMPARISON_BODY(false, !normal_equal(a, b), !canonical_equal(a, b), order != 0);
}

[[gnu::noinline]] bool operator<(extended a, extended b) {
    COMPARISON_BODY(true, normal_less(a, b), canonical_less(a, b), order == -1);
}

[[gnu::noinline]] bool operator<=(extended a, extended b) {
    COMPARISON_BODY(true, !normal_less(b, a), !canonical_less(b, a), order == -1 || order == 0);
}

[[gnu::noinline]] bool operator>(extended a, extended b) {
    COMPARISON_BODY(true, normal_less(b, a), canonical_less(b, a), order == 1);
}

[[gnu::noinline]] bool operator>=(extended a, extended b) {
    COMPARISON_BODY(true, !normal_less(a, b), !canonical_less(a, b), order == 1 || order == 0);
}
