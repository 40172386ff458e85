// Multiplication of extended values.
#include "numtext/extended_internal.h"

namespace {

// Everything but two normal operands: NaNs, infinities, zeros, subnormals, unsupported ones.
[[gnu::always_inline]] inline extended multiply_unusual_cases(extended a, extended b,
                                                              uint16_t& flags) {
    const bool negative = sign_bit(a) != sign_bit(b);
    if (exponent_field(a) == EXTENDED_EXPONENT_ALL_ONES ||
        exponent_field(b) == EXTENDED_EXPONENT_ALL_ONES || is_unsupported(a) || is_unsupported(b)) {
        // NaNs and unsupported operands leave first, so below this point at least one operand is
        // an infinity and the other is an infinity or finite.
        if (is_nan(a) || is_nan(b) || is_unsupported(a) || is_unsupported(b))
            return propagate_nan(a, b, flags);
        // Infinity times zero has no meaningful value, so this must come before the infinite
        // result; infinity times -2 passes on and gives minus infinity.
        if (is_zero(a) || is_zero(b)) {
            flags |= FP_INVALID;
            return DEFAULT_NAN;
        }
        if (is_denormal(a) || is_denormal(b)) flags |= FP_DENORMAL;
        return signed_infinity(negative);
    }
    // Raised before the zero return, so zero times a subnormal still reports the subnormal
    // operand.
    if (is_denormal(a) || is_denormal(b)) flags |= FP_DENORMAL;
    if (is_zero(a) || is_zero(b)) return signed_zero(negative);
    // Zeros have returned by now, so normalize gets only nonzero finite values.
    const normalized_operand na = normalize(a), nb = normalize(b);
    return multiply_significands(negative, na.exponent, na.significand, nb.exponent, nb.significand,
                                 flags);
}

// Out of line, with its exceptions in the result.
[[gnu::noinline]] flagged_extended multiply_unusual(extended a, extended b) {
    uint16_t flags = 0;
    const extended result = multiply_unusual_cases(a, b, flags);
    return with_flags(result, flags);
}

[[gnu::always_inline]] inline extended multiply_core(extended a, extended b, uint16_t& flags) {
    // One operand that is not normal is enough to leave the short path, whose raw exponent and
    // significand fields need no normalizing.
    if (!is_normal(a) || !is_normal(b)) [[unlikely]]
        return take_flags(multiply_unusual(a, b), flags);
    return multiply_significands(sign_bit(a) != sign_bit(b), exponent_field(a), a.significand,
                                 exponent_field(b), b.significand, flags);
}

}  // namespace

// Stays a real call because a fault reports this operator's return address and its caller's frame.
[[gnu::noinline]] extended operator*(extended a, extended b) {
    FP_OPERATION_BEGIN();
    uint16_t flags = 0;
    const extended product = multiply_core(a, b, flags);
    FP_OPERATION_END(flags);
    return product;
}
