// The exact integer and fractional parts, the truncation to int and the load of an int.
#include "numtext/extended_internal.h"

extended int_part_extended(extended x, uint16_t& flags) {
    if (is_unsupported(x) || is_nan(x)) return propagate_nan(x, x, flags);
    if (is_infinity(x) || is_zero(x)) return x;
    if (is_denormal(x)) {
        flags |= FP_DENORMAL | FP_PRECISION;
        return signed_zero(sign_bit(x));
    }
    const int32_t power = exponent_field(x) - EXTENDED_EXPONENT_BIAS;
    if (power >= 63) return x;
    if (power < 0) {
        flags |= FP_PRECISION;
        return signed_zero(sign_bit(x));
    }
    const uint64_t fraction_bits = UINT64_MAX >> (power + 1);
    if ((x.significand & fraction_bits) != 0) flags |= FP_PRECISION;
    return {x.significand & ~fraction_bits, x.sign_exponent};
}

[[gnu::noinline]] extended int_part(extended x) {
    FP_OPERATION_BEGIN();
    uint16_t flags = 0;
    const extended result = int_part_extended(x, flags);
    FP_OPERATION_END(flags);
    return result;
}

// x - int(x): the subtraction is exact for every finite x; an infinity gives inf - inf.
[[gnu::noinline]] extended frac_part(extended x) {
    FP_OPERATION_BEGIN();
    uint16_t flags = 0;
    const extended whole = int_part_extended(x, flags);
    const extended result = add_extended(x, whole, true, flags);
    FP_OPERATION_END(flags);
    return result;
}

// Beyond the range of int32_t, and for NaNs and infinities, the invalid operation and the
// x87 unit's integer indefinite, INT32_MIN.
[[gnu::noinline]] int32_t trunc_to_int(extended x) {
    FP_OPERATION_BEGIN();
    uint16_t flags = 0;
    int32_t result = INT32_MIN;
    if (exponent_field(x) == EXTENDED_EXPONENT_ALL_ONES || is_unsupported(x)) {
        flags |= FP_INVALID;
    } else {
        // The conversion to an integer flags no denormal operand.
        const extended whole = int_part_extended(x, flags);
        flags &= static_cast<uint16_t>(~FP_DENORMAL);
        const int32_t power = exponent_field(whole) - EXTENDED_EXPONENT_BIAS;
        if (is_zero(whole)) {
            result = 0;
        } else if (power < 31) {
            const int64_t magnitude = static_cast<int64_t>(whole.significand >> (63 - power));
            result = static_cast<int32_t>(sign_bit(x) ? -magnitude : magnitude);
        } else if (!(power == 31 && sign_bit(x) && whole.significand == INTEGER_BIT)) {
            flags = static_cast<uint16_t>((flags & ~FP_PRECISION) | FP_INVALID);
        }
    }
    FP_OPERATION_END(flags);
    return result;
}

// Exact; like every load it is an operation of the model, at which a pending fault is signalled.
[[gnu::noinline]] extended extended_from_int(int32_t value) {
    FP_OPERATION_BEGIN();
    if (value == 0) return signed_zero(false);
    const uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(value)) : value;
    const int shift = count_leading_zeros(magnitude);
    return make_extended(value < 0, static_cast<uint16_t>(EXTENDED_EXPONENT_BIAS + 63 - shift),
                         magnitude << shift);
}
