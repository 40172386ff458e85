// Comparisons of extended values.
#include "numtext/extended_internal.h"

namespace {

inline constexpr int UNORDERED = 2;

// With the integer bit, is_normal(x): an exponent field between 1 and the top field less one,
// which the field doubled (without the sign bit) less two tells in one unsigned test, where a
// zero field wraps round to the top.
[[gnu::always_inline]] inline bool normal_exponent(extended x) {
    return static_cast<uint16_t>(x.sign_exponent * 2 - 2) < 2 * EXTENDED_EXPONENT_ALL_ONES - 2;
}

// x is a normal value, or a zero or a subnormal: an operand whose encodings order as their values
// do, but for the zeros of two signs. A pseudo-subnormal, a NaN, an infinity and an unsupported
// operand are none.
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

// Out of line with the calling convention of any function: GCC would otherwise give its own
// clone of compare_slowly the operands in other registers, and every comparison would move its
// operands round for that call. Clang keeps the convention anyway.
#if defined(__GNUC__) && !defined(__clang__)
#define OUT_OF_LINE_AS_CALLED [[gnu::noipa]]
#else
#define OUT_OF_LINE_AS_CALLED [[gnu::noinline]]
#endif

// A NaN, an infinity, an unsupported operand or a pseudo-subnormal: the order and the flags.
// Ordered comparisons (quiet_nan_is_invalid) raise the invalid operation for any NaN; the
// equality tests only for a signalling one.
int compare_unusual(extended a, extended b, bool quiet_nan_is_invalid, uint16_t& flags) {
    if (is_unsupported(a) || is_unsupported(b)) {
        flags = FP_INVALID;
        return UNORDERED;
    }
    if (is_nan(a) || is_nan(b)) {
        const bool invalid = quiet_nan_is_invalid || is_signalling_nan(a) || is_signalling_nan(b);
        flags = invalid ? FP_INVALID : 0;
        return UNORDERED;
    }
    // A pseudo-subnormal is a denormal operand like a subnormal.
    flags = is_denormal(a) || is_denormal(b) ? FP_DENORMAL : 0;
    return finite_less(a, b) ? -1 : finite_less(b, a) ? 1 : 0;
}

// What the comparisons' own paths leave: a fault left pending, a denormal operand while its
// flag may still raise or fault, and the operands of compare_unusual. `place` and `frame` are
// the comparison's return address and its caller's frame, as a fault in the comparison itself
// shows them. Returns the order: -1, 0, 1 or UNORDERED.
OUT_OF_LINE_AS_CALLED int compare_slowly(extended a, extended b, bool quiet_nan_is_invalid,
                                         const void* place, const void* frame) {
    if (fp_env.pending != 0) fp_fault_pending(place, frame);
    uint16_t flags = 0;
    int order;
    if (is_canonical_finite(a) && is_canonical_finite(b)) {
        if (either_subnormal(a, b)) flags = FP_DENORMAL;
        order = canonical_less(a, b) ? -1 : canonical_less(b, a) ? 1 : 0;
    } else {
        order = compare_unusual(a, b, quiet_nan_is_invalid, flags);
    }
    if (flags != 0) {
        fp_note_flags(flags);
        if (fp_unmasked(flags) != 0) fp_fault_unmasked(fp_unmasked(flags), place, frame);
    }
    return order;
}

// The denormal flag is up and masked, as it stays for the rest of a run that met a denormal
// operand once: then one more raises nothing new and cannot fault. A byte test of each word
// in memory, without loading either.
[[gnu::always_inline]] inline bool denormal_flag_settled() {
    return (static_cast<uint8_t>(fp_env.status_word) & FP_DENORMAL) != 0 &&
           (static_cast<uint8_t>(fp_env.control_word) & FP_DENORMAL) != 0;
}

}  // namespace

// Each comparison answers by itself two normal operands, which raise nothing, and a zero or a
// subnormal beside a normal operand or another of its kind while a subnormal raises nothing new:
// the one beside a normal operand is nearer to zero, so that the normal operand's sign alone
// orders the two. All else goes to compare_slowly, in one call: the only path that needs the
// comparison's frame record, which the compiler then builds on that path alone, and the common
// paths are left with no frame to build and no register to save. Each path has its branches
// fall through for the operands it takes, as a taken branch costs about a cycle more.
#define COMPARISON_BODY(quiet_nan_is_invalid, normal_holds, canonical_holds, holds)               \
    if (fp_env.pending == 0) [[likely]] {                                                         \
        if ((a.significand & INTEGER_BIT) != 0) [[likely]] {                                      \
            if ((b.significand & INTEGER_BIT) != 0) [[likely]] {                                  \
                if (normal_exponent(a) && normal_exponent(b)) [[likely]]                          \
                    return normal_holds;                                                          \
            } else if (normal_exponent(a) && exponent_field(b) == 0) {                            \
                const int order = sign_bit(a) ? -1 : 1;                                           \
                const bool result = holds;                                                        \
                if (!denormal_flag_settled() && b.significand != 0) goto slowly;                  \
                return result;                                                                    \
            }                                                                                     \
        } else if (exponent_field(a) == 0) [[likely]] {                                           \
            if ((b.significand & INTEGER_BIT) != 0) [[likely]] {                                  \
                if (normal_exponent(b)) [[likely]] {                                              \
                    const int order = sign_bit(b) ? 1 : -1;                                       \
                    const bool result = holds;                                                    \
                    /* a zero a, too, while the flag is not settled */                            \
                    if (!denormal_flag_settled()) [[unlikely]]                                    \
                        goto slowly;                                                              \
                    return result;                                                                \
                }                                                                                 \
            } else if (exponent_field(b) == 0) {                                                  \
                if (denormal_flag_settled() || !either_subnormal(a, b)) return canonical_holds;   \
            }                                                                                     \
        }                                                                                         \
    }                                                                                             \
    slowly:                                                                                       \
    const int order =                                                                             \
        compare_slowly(a, b, quiet_nan_is_invalid, __builtin_return_address(0), FP_CALLER_FRAME); \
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
