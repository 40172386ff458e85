// Comparisons of extended values.
#include "numtext/extended_internal.h"

namespace {

enum class ordering { less, equal, greater, unordered };

// Ordered comparisons (quiet_nan_is_invalid) raise the invalid operation for any NaN; the
// equality tests only for a signalling one. Zeros are equal whatever their signs.
ordering compare_extended(extended a, extended b, bool quiet_nan_is_invalid, uint16_t& flags) {
    if (is_unsupported(a) || is_unsupported(b)) {
        flags |= FP_INVALID;
        return ordering::unordered;
    }
    if (is_nan(a) || is_nan(b)) {
        if (quiet_nan_is_invalid || is_signalling_nan(a) || is_signalling_nan(b))
            flags |= FP_INVALID;
        return ordering::unordered;
    }
    if (is_denormal(a) || is_denormal(b)) flags |= FP_DENORMAL;
    if (is_zero(a) && is_zero(b)) return ordering::equal;
    if (sign_bit(a) != sign_bit(b)) return sign_bit(a) ? ordering::less : ordering::greater;
    const int32_t exponent_a = effective_exponent(a), exponent_b = effective_exponent(b);
    if (exponent_a == exponent_b && a.significand == b.significand) return ordering::equal;
    const bool magnitude_less =
        exponent_a != exponent_b ? exponent_a < exponent_b : a.significand < b.significand;
    return magnitude_less != sign_bit(a) ? ordering::less : ordering::greater;
}

}  // namespace

[[gnu::noinline]] bool operator==(extended a, extended b) {
    FP_OPERATION_BEGIN();
    uint16_t flags = 0;
    const bool result = compare_extended(a, b, false, flags) == ordering::equal;
    FP_OPERATION_END(flags);
    return result;
}

[[gnu::noinline]] bool operator!=(extended a, extended b) {
    FP_OPERATION_BEGIN();
    uint16_t flags = 0;
    const bool result = compare_extended(a, b, false, flags) != ordering::equal;
    FP_OPERATION_END(flags);
    return result;
}

[[gnu::noinline]] bool operator<(extended a, extended b) {
    FP_OPERATION_BEGIN();
    uint16_t flags = 0;
    const bool result = compare_extended(a, b, true, flags) == ordering::less;
    FP_OPERATION_END(flags);
    return result;
}

[[gnu::noinline]] bool operator<=(extended a, extended b) {
    FP_OPERATION_BEGIN();
    uint16_t flags = 0;
    const ordering order = compare_extended(a, b, true, flags);
    FP_OPERATION_END(flags);
    return order == ordering::less || order == ordering::equal;
}

[[gnu::noinline]] bool operator>(extended a, extended b) {
    FP_OPERATION_BEGIN();
    uint16_t flags = 0;
    const bool result = compare_extended(a, b, true, flags) == ordering::greater;
    FP_OPERATION_END(flags);
    return result;
}

[[gnu::noinline]] bool operator>=(extended a, extended b) {
    FP_OPERATION_BEGIN();
    uint16_t flags = 0;
    const ordering order = compare_extended(a, b, true, flags);
    FP_OPERATION_END(flags);
    return order == ordering::greater || order == ordering::equal;
}
