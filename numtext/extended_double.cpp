// The exact load of a double and the rounded store to one.
#include <cstring>

#include "numtext/extended_internal.h"

namespace {

inline constexpr uint64_t DOUBLE_SIGN = 0x8000000000000000u;
inline constexpr uint64_t DOUBLE_FRACTION = 0x000FFFFFFFFFFFFFu;
inline constexpr uint64_t DOUBLE_QUIET_BIT = 0x0008000000000000u;
inline constexpr uint64_t DOUBLE_INFINITY = 0x7FF0000000000000u;
inline constexpr uint64_t DOUBLE_DEFAULT_NAN = 0xFFF8000000000000u;
inline constexpr int32_t DOUBLE_EXPONENT_BIAS = 1023;

uint64_t bits_of(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double double_of(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

extended load_double(uint64_t bits, uint16_t& flags) {
    const bool negative = (bits & DOUBLE_SIGN) != 0;
    const int32_t exponent = static_cast<int32_t>(bits >> 52 & 0x7FF);
    const uint64_t fraction = bits & DOUBLE_FRACTION;
    if (exponent == 0x7FF) {
        if (fraction == 0) return signed_infinity(negative);
        if ((fraction & DOUBLE_QUIET_BIT) == 0) flags |= FP_INVALID;
        return make_extended(negative, EXTENDED_EXPONENT_ALL_ONES,
                             INTEGER_BIT | QUIET_BIT | fraction << 11);
    }
    if (exponent == 0) {
        if (fraction == 0) return signed_zero(negative);
        flags |= FP_DENORMAL;
        const int shift = count_leading_zeros(fraction);
        // fraction * 2^-1074 with the leading one moved up to bit 63.
        return make_extended(negative, static_cast<uint16_t>(EXTENDED_EXPONENT_BIAS - 1011 - shift),
                             fraction << shift);
    }
    return make_extended(
        negative, static_cast<uint16_t>(exponent - DOUBLE_EXPONENT_BIAS + EXTENDED_EXPONENT_BIAS),
        INTEGER_BIT | fraction << 11);
}

// Rounded once to 53 bits, to nearest, ties to even.
uint64_t round_to_double(extended x, uint16_t& flags) {
    const uint64_t sign = sign_bit(x) ? DOUBLE_SIGN : 0;
    if (is_unsupported(x)) {
        flags |= FP_INVALID;
        return DOUBLE_DEFAULT_NAN;
    }
    if (exponent_field(x) == EXTENDED_EXPONENT_ALL_ONES) {
        if (is_infinity(x)) return sign | DOUBLE_INFINITY;
        if ((x.significand & QUIET_BIT) == 0) flags |= FP_INVALID;
        return sign | DOUBLE_INFINITY | DOUBLE_QUIET_BIT | (x.significand >> 11 & DOUBLE_FRACTION);
    }
    if (x.significand == 0) return sign;
    // A subnormal extended value is far below the range of a double; it takes part with its
    // leading one moved up (no denormal operand is flagged for a store).
    int32_t exponent = effective_exponent(x) - EXTENDED_EXPONENT_BIAS + DOUBLE_EXPONENT_BIAS;
    uint64_t significand = x.significand;
    if ((significand & INTEGER_BIT) == 0) {
        const int shift = count_leading_zeros(significand);
        significand <<= shift;
        exponent -= shift;
    }
    if (exponent <= 0) {
        // Tiny unless rounding to 53 bits with an unbounded exponent carries it up to the
        // smallest normal double.
        const bool tiny = exponent < 0 || significand < 0xFFFFFFFFFFFFFC00u;
        const uint128_parts units =
            shift_right_jam_128({significand, 0}, static_cast<uint32_t>(12 - exponent));
        uint64_t result = units.high;
        if (units.low != 0) {
            flags |= FP_PRECISION;
            if (tiny) flags |= FP_UNDERFLOW;
            if (units.low > INTEGER_BIT || (units.low == INTEGER_BIT && (result & 1) != 0))
                ++result;
        }
        // A carry into bit 52 is the exponent field 1 of the smallest normal double.
        return sign | result;
    }
    uint64_t result = significand >> 11;
    const uint64_t rest = significand << 53;
    if (rest != 0) {
        flags |= FP_PRECISION;
        if (rest > INTEGER_BIT || (rest == INTEGER_BIT && (result & 1) != 0)) {
            if (++result == uint64_t{1} << 53) {
                result >>= 1;
                ++exponent;
            }
        }
    }
    if (exponent >= 0x7FF) {
        flags |= FP_OVERFLOW | FP_PRECISION;
        return sign | DOUBLE_INFINITY;
    }
    return sign | static_cast<uint64_t>(exponent) << 52 | (result & DOUBLE_FRACTION);
}

// The store of every value and in every environment, out of the way of store_double's common
// case, which then needs no saved registers.
[[gnu::noinline]] void store_rounded(extended value, double& destination) {
    uint16_t flags = 0;
    const uint64_t bits = round_to_double(value, flags);
    const uint16_t unmasked = fp_unmasked(flags);
    if (unmasked != 0) {
        // The store does not take place, so it is not inexact either.
        fp_env.status_word |= unmasked;
        fp_env.pending |= unmasked;
        return;
    }
    fp_note_flags(flags);
    destination = double_of(bits);
}

}  // namespace

[[gnu::noinline]] extended extended_from_double(double value) {
    FP_OPERATION_BEGIN();
    const uint64_t bits = bits_of(value);
    // The common case, a normal double, which raises nothing: its fraction below the integer
    // bit (the exponent's lowest bit, shifted up with it, is overwritten), and the exponent
    // biased anew beside the sign.
    const uint32_t sign_and_exponent = static_cast<uint32_t>(bits >> 52);
    const uint32_t exponent = sign_and_exponent & 0x7FF;
    if (exponent - 1 < 0x7FE) [[likely]] {
        const uint32_t sign = (sign_and_exponent & 0x800) << 4;
        return {bits << 11 | INTEGER_BIT,
                static_cast<uint16_t>(sign |
                                      (exponent - DOUBLE_EXPONENT_BIAS + EXTENDED_EXPONENT_BIAS))};
    }
    uint16_t flags = 0;
    const extended result = load_double(bits, flags);
    FP_OPERATION_END(flags);
    return result;
}

// An unmasked exception of the store does not fault here: like the x87 unit, which reports
// it at its next floating-point instruction, the model keeps it pending until its next
// operation, and the destination keeps its old value.
[[gnu::noinline]] void store_double(extended value, double& destination) {
    FP_OPERATION_BEGIN();
    // The common case the way round_to_double takes it, without the call: a normal value whose
    // double is normal and stays below the top exponent even when it rounds up, exact or with
    // the precision flag already up and masked, so that nothing is left to note or signal.
    const uint64_t significand = value.significand;
    const uint32_t exponent_less_one = static_cast<uint32_t>(exponent_field(value)) -
                                       (EXTENDED_EXPONENT_BIAS - DOUBLE_EXPONENT_BIAS + 1);
    const uint64_t dropped = significand & 0x7FF;
    // One branch for the whole test: its parts are taken without short cuts.
    const bool normal_double = (exponent_less_one < 0x7FD) & ((significand >> 63) != 0);
    const bool nothing_to_note =
        (dropped == 0) | ((fp_env.status_word & fp_env.control_word & FP_PRECISION) != 0);
    if (normal_double & nothing_to_note) [[likely]] {
        // To nearest, ties to even: the dropped bits carry one into bit 11 when they pass half
        // of it, or reach half of it under an odd bit 11.
        const uint64_t kept = significand >> 11;
        const uint64_t rounded = kept + ((dropped + 0x3FF + (kept & 1)) >> 11);
        // The integer bit adds one to the exponent field, and so does a carry out of the
        // rounding, which leaves the fraction zero.
        destination = double_of((static_cast<uint64_t>(value.sign_exponent >> 15) << 63) +
                                (static_cast<uint64_t>(exponent_less_one) << 52) + rounded);
        return;
    }
    store_rounded(value, destination);
}
