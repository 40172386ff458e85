// What the operations of the extended arithmetic share: operand classes, the propagation of
// NaNs, the one round-and-pack path and the accounting of exceptions against fp_env.
// Internal to numtext/extended_*.cpp.
#pragma once

#include <cstdint>

#include "errors/frame_layout.h"
#include "numtext/extended.h"
#include "numtext/fp_environment.h"
#include "numtext/primitives.h"

inline constexpr uint64_t INTEGER_BIT = 0x8000000000000000u;
inline constexpr uint64_t QUIET_BIT = 0x4000000000000000u;
inline constexpr uint16_t FP_EXCEPTIONS = 0x003F;

// The x87 unit's answer to an invalid operation: the negative quiet NaN with no payload.
inline constexpr extended DEFAULT_NAN = {0xC000000000000000u, 0xFFFF};

inline constexpr extended make_extended(bool negative, uint16_t exponent, uint64_t significand) {
    return {significand, static_cast<uint16_t>((negative ? EXTENDED_SIGN_BIT : 0) | exponent)};
}
inline constexpr extended signed_zero(bool negative) {
    return make_extended(negative, 0, 0);
}
inline constexpr extended signed_infinity(bool negative) {
    return make_extended(negative, EXTENDED_EXPONENT_ALL_ONES, INTEGER_BIT);
}

// A nonzero exponent field with a clear integer bit is no value at all for the x87 unit
// (unnormals, pseudo-infinities, pseudo-NaNs): every operation on one is invalid.
inline constexpr bool is_unsupported(extended x) {
    return exponent_field(x) != 0 && (x.significand & INTEGER_BIT) == 0;
}
inline constexpr bool is_signalling_nan(extended x) {
    return is_nan(x) && (x.significand & QUIET_BIT) == 0;
}
// Exponent field 0 with a nonzero significand: a subnormal, or a pseudo-subnormal whose
// integer bit is set. Both take part as the value significand * 2^(1 - bias - 63).
inline constexpr bool is_denormal(extended x) {
    return exponent_field(x) == 0 && x.significand != 0;
}
// The common case that the operations take first: a normal value, neither zero, subnormal,
// infinite, NaN nor unsupported.
inline constexpr bool is_normal(extended x) {
    return (x.significand & INTEGER_BIT) != 0 &&
           static_cast<uint16_t>(exponent_field(x) - 1) < EXTENDED_EXPONENT_ALL_ONES - 1;
}
inline constexpr bool is_zero(extended x) {
    return exponent_field(x) == 0 && x.significand == 0;
}

// An operand outside the finite values: a NaN, an infinity, or an unsupported encoding.
inline constexpr bool is_special(extended x) {
    return exponent_field(x) == EXTENDED_EXPONENT_ALL_ONES || is_unsupported(x);
}

// The exponent an operand takes part with: a subnormal counts as exponent 1.
inline constexpr int32_t effective_exponent(extended x) {
    return exponent_field(x) == 0 ? 1 : exponent_field(x);
}

// A finite nonzero operand as multiplication and division take it: the leading one moved up to
// bit 63, the exponent lowered to match, so a subnormal takes part like a normal value.
struct normalized_operand {
    int32_t exponent;
    uint64_t significand;
};
// REQUIRES: x is finite and not zero.
inline normalized_operand normalize(extended x) {
    const int shift = count_leading_zeros(x.significand);
    return {effective_exponent(x) - shift, x.significand << shift};
}

// REQUIRES: a or b is a NaN or unsupported. The result the x87 unit gives for the operation,
// with FP_INVALID for an unsupported or signalling operand: an unsupported operand gives the
// default NaN; otherwise a quiet NaN wins over a signalling one, and of two NaNs of the same
// kind the one with the larger significand, the positive one when the significands are equal.
inline extended propagate_nan(extended a, extended b, uint16_t& flags) {
    if (is_unsupported(a) || is_unsupported(b)) {
        flags |= FP_INVALID;
        return DEFAULT_NAN;
    }
    const bool a_nan = is_nan(a), b_nan = is_nan(b);
    const bool a_signalling = a_nan && (a.significand & QUIET_BIT) == 0;
    const bool b_signalling = b_nan && (b.significand & QUIET_BIT) == 0;
    if (a_signalling || b_signalling) flags |= FP_INVALID;
    extended chosen;
    if (a_nan && b_nan) {
        if (a_signalling != b_signalling) {
            chosen = a_signalling ? b : a;
        } else if (a.significand != b.significand) {
            chosen = a.significand > b.significand ? a : b;
        } else {
            chosen = sign_bit(a) ? b : a;
        }
    } else {
        chosen = a_nan ? a : b;
    }
    chosen.significand |= QUIET_BIT;
    return chosen;
}

// The one way every rounded result is formed. The exact value is
//   (significand + extra / 2^64) * 2^(exponent - EXTENDED_EXPONENT_BIAS - 63)
// with the sticky rule that extra's lowest bit stands for every nonzero bit below it.
// REQUIRES: significand has its bit 63 set. Any exponent: a result below the normal range is
// denormalised before it is rounded; one beyond it overflows to infinity.
// Rounds to nearest, ties to even, and adds FP_PRECISION, FP_UNDERFLOW (tiny after rounding
// and inexact, as the x87 unit detects it with underflow masked) and FP_OVERFLOW to flags.
constexpr extended round_and_pack(bool negative, int32_t exponent, uint64_t significand,
                                  uint64_t extra, uint16_t& flags) {
    if (exponent <= 0) {
        // Tiny unless rounding with an unbounded exponent would carry it up to the smallest
        // normal value.
        const bool tiny = exponent < 0 || significand != UINT64_MAX || extra < INTEGER_BIT;
        const uint128_parts shifted =
            shift_right_jam_128({significand, extra}, static_cast<uint32_t>(1 - exponent));
        significand = shifted.high;
        extra = shifted.low;
        if (extra == 0) return make_extended(negative, 0, significand);
        flags |= FP_PRECISION;
        if (tiny) flags |= FP_UNDERFLOW;
        if (extra > INTEGER_BIT || (extra == INTEGER_BIT && (significand & 1) != 0)) ++significand;
        // A carry into bit 63 makes the smallest normal value, whose exponent field is 1.
        return make_extended(negative, static_cast<uint16_t>(significand >> 63), significand);
    }
    // Without branches on the rounding bits, which are random for random operands.
    flags |= extra != 0 ? FP_PRECISION : 0;
    const uint64_t round_up = static_cast<uint64_t>(extra > INTEGER_BIT) |
                              (static_cast<uint64_t>(extra == INTEGER_BIT) & significand);
    significand += round_up & 1;
    if (significand == 0) [[unlikely]] {
        significand = INTEGER_BIT;
        ++exponent;
    }
    if (exponent >= EXTENDED_EXPONENT_ALL_ONES) {
        flags |= FP_OVERFLOW | FP_PRECISION;
        return signed_infinity(negative);
    }
    return make_extended(negative, static_cast<uint16_t>(exponent), significand);
}

// REQUIRES: both significands have their bit 63 set. The rounded product of
// significand_a * 2^(exponent_a - bias - 63) and the same for b: the multiplication of two
// normal values, which the table of powers of ten (numtext/ten_powers.cpp) also takes at
// compile time.
[[gnu::always_inline]] constexpr extended multiply_significands(bool negative, int32_t exponent_a,
                                                                uint64_t significand_a,
                                                                int32_t exponent_b,
                                                                uint64_t significand_b,
                                                                uint16_t& flags) {
    int32_t exponent = exponent_a + exponent_b - EXTENDED_EXPONENT_BIAS + 1;
    uint128_parts product = multiply_64x64(significand_a, significand_b);
    if ((product.high & INTEGER_BIT) == 0) {
        product = shift_left_128(product, 1);
        --exponent;
    }
    return round_and_pack(negative, exponent, product.high, product.low, flags);
}

// A result and the exceptions raised on the way to it, in 16 bytes, which the usual calling
// conventions return in two registers: what the out-of-line paths of the operations give back,
// so that the operation's own flags need not live in memory for them.
struct flagged_extended {
    uint64_t significand;
    uint16_t sign_exponent;
    uint16_t flags;
};
constexpr flagged_extended with_flags(extended value, uint16_t flags) {
    return {value.significand, value.sign_exponent, flags};
}
// The value, with its exceptions added to flags.
constexpr extended take_flags(flagged_extended result, uint16_t& flags) {
    flags |= result.flags;
    return {result.significand, result.sign_exponent};
}

// The exception of highest priority among `unmasked` and its system code.
uint32_t fault_code_of(uint16_t unmasked);

// Does not return: hands the fault to fp_fault_hook (see numtext/fp_environment.h).
[[noreturn]] void fp_fault(uint32_t code, const void* address, const void* frame);

// The frame of the code that called the operation in which this is written: the link of that
// operation's own frame record, which every frame of ours keeps.
#define FP_CALLER_FRAME CALLER_FRAME()

// The fault of the exceptions `unmasked` that an operation raised: the one of highest
// priority. Out of line, so that an operation keeps no register across its own fault path.
[[noreturn]] void fp_fault_unmasked(uint16_t unmasked, const void* address, const void* frame);

// The fault of an exception left pending by a store to a double, signalled at the start of the
// next operation of the model, at that operation's place.
[[noreturn]] void fp_fault_pending(const void* address, const void* frame);

// The flags become sticky status. Written only when one is new: most operations raise only the
// precision flag, which is up already, and a store on every operation would chain each
// operation to the one before through memory.
inline void fp_note_flags(uint16_t flags) {
    if ((fp_env.status_word & flags) != flags) fp_env.status_word |= flags;
}

// The exceptions of `flags` that the control word leaves unmasked, which fault at once.
inline uint16_t fp_unmasked(uint16_t flags) {
    return flags & ~fp_env.control_word & FP_EXCEPTIONS;
}

// The prologue and epilogue of a public operation. They must be expanded in the operation's
// own body: the address is the operation's return address, the place in the caller. Both are
// only taken on the way to a fault, so the common path does not keep them.
#define FP_OPERATION_BEGIN()                                                \
    do {                                                                    \
        if (fp_env.pending != 0) [[unlikely]]                               \
            fp_fault_pending(__builtin_return_address(0), FP_CALLER_FRAME); \
    } while (0)
// The flags become sticky status, and an exception whose mask bit is clear faults at once.
#define FP_OPERATION_END(flags)                                                              \
    do {                                                                                     \
        const uint16_t operation_flags = (flags);                                            \
        if (operation_flags != 0) {                                                          \
            fp_note_flags(operation_flags);                                                  \
            if (fp_unmasked(operation_flags) != 0) [[unlikely]]                              \
                fp_fault_unmasked(fp_unmasked(operation_flags), __builtin_return_address(0), \
                                  FP_CALLER_FRAME);                                          \
        }                                                                                    \
    } while (0)

// The arithmetic itself, without the environment, for operations built of others (frac_part):
// each adds its exceptions to flags.
extended add_extended(extended a, extended b, bool subtract, uint16_t& flags);
extended int_part_extended(extended x, uint16_t& flags);
