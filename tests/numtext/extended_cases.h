// Random extended operands that favour the hard cases of the arithmetic: significands with
// long runs of ones or zeros (ties at the rounding bit, carries that renormalise), exponents at
// the edges of the range and in the subnormal range, operand pairs close in exponent
// (cancellation) or just far enough apart to shift everything into the sticky bit, the
// special values, and the encodings the x87 unit refuses.
#pragma once

#include <cstdint>

#include "numtext/extended.h"

// splitmix64: small, fast and the same everywhere, so a failing seed reproduces.
struct case_random {
    uint64_t state;

    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // REQUIRES: bound > 0. Nearly uniform in [0, bound).
    uint32_t below(uint32_t bound) { return static_cast<uint32_t>(next() % bound); }
};

// 64 bits built of a few runs of ones and zeros, or plain random bits.
inline uint64_t random_significand_bits(case_random& random) {
    switch (random.below(4)) {
        case 0:
            return random.next();
        case 1: {
            // One run of ones anywhere, on a background of zeros or of ones.
            const uint32_t start = random.below(64), length = 1 + random.below(64);
            const uint64_t run = length >= 64 ? UINT64_MAX : ((uint64_t{1} << length) - 1);
            const uint64_t bits = run << start;
            return random.below(2) ? bits : ~bits;
        }
        case 2: {
            // A few single bits: exact products and ties.
            uint64_t bits = 0;
            for (uint32_t n = 1 + random.below(4); n > 0; --n)
                bits |= uint64_t{1} << random.below(64);
            return bits;
        }
        default: {
            // Random bits with the low or high part forced to ones or zeros.
            const uint64_t bits = random.next();
            const uint64_t mask = UINT64_MAX << random.below(64);
            switch (random.below(4)) {
                case 0:
                    return bits | ~mask;
                case 1:
                    return bits & mask;
                case 2:
                    return bits | mask;
                default:
                    return bits & ~mask;
            }
        }
    }
}

inline uint16_t random_exponent(case_random& random) {
    switch (random.below(8)) {
        case 0:
            return static_cast<uint16_t>(random.below(0x7FFF));
        case 1:
            return static_cast<uint16_t>(random.below(3));  // subnormal edge
        case 2:
            return static_cast<uint16_t>(0x7FFE - random.below(3));  // top of the range
        case 3:
            return static_cast<uint16_t>(0x3FFF - 70 + random.below(140));  // around one
        case 4:
            return static_cast<uint16_t>(0x3C01 - 70 + random.below(140));  // smallest doubles
        case 5:
            return static_cast<uint16_t>(0x43FE - 3 + random.below(6));  // largest doubles
        default:
            return static_cast<uint16_t>(0x3FFF - 0x2000 + random.below(0x4000));
    }
}

// Mostly finite normal values; now and then a zero, a subnormal, an infinity, a NaN, or an
// encoding that the x87 unit treats as invalid.
inline extended random_extended(case_random& random) {
    const uint16_t sign = random.below(2) ? 0x8000 : 0;
    const uint32_t kind = random.below(64);
    uint64_t significand = random_significand_bits(random);
    uint16_t exponent = random_exponent(random);
    if (kind == 0) {
        significand = 0;
        exponent = 0;
    } else if (kind == 1) {
        significand = 0x8000000000000000u;
        exponent = 0x7FFF;
    } else if (kind == 2) {
        significand |= 0x8000000000000000u;
        if ((significand << 1) == 0) significand |= 1;
        exponent = 0x7FFF;
    } else if (kind == 3) {
        exponent = 0;
        significand &= 0x7FFFFFFFFFFFFFFFu;
        if (significand == 0) significand = 1;
    } else if (kind == 4) {
        // unnormal, pseudo-infinity, pseudo-NaN or pseudo-subnormal
        significand ^= 0x8000000000000000u;
        if (random.below(2)) exponent = static_cast<uint16_t>(random.below(2) ? 0x7FFF : 0);
    } else {
        significand |= 0x8000000000000000u;
        if (exponent == 0) exponent = 1;
    }
    return {significand, static_cast<uint16_t>(sign | exponent)};
}

// A second operand related to the first: an exponent within 70 of it, sometimes the same
// significand or one next to it, so that sums cancel and ties occur.
inline extended related_operand(case_random& random, extended a) {
    if (random.below(4) == 0) return random_extended(random);
    extended b = random_extended(random);
    if ((b.sign_exponent & 0x7FFF) == 0x7FFF || (a.sign_exponent & 0x7FFF) == 0x7FFF) return b;
    const int32_t exponent_a = a.sign_exponent & 0x7FFF;
    int32_t exponent = exponent_a + static_cast<int32_t>(random.below(141)) - 70;
    if (exponent < 0) exponent = 0;
    if (exponent > 0x7FFE) exponent = 0x7FFE;
    if (random.below(3) == 0) {
        b.significand = a.significand + random.below(5) - 2;
        if (random.below(2)) exponent = exponent_a;
    }
    if (exponent != 0) b.significand |= 0x8000000000000000u;
    b.sign_exponent = static_cast<uint16_t>((b.sign_exponent & 0x8000) | exponent);
    return b;
}

// A double: random patterns, with subnormals, zeros, infinities and NaNs among them.
inline uint64_t random_double_bits(case_random& random) {
    const uint64_t sign = random.below(2) ? 0x8000000000000000u : 0;
    const uint64_t fraction = random_significand_bits(random) & 0x000FFFFFFFFFFFFFu;
    uint64_t exponent;
    switch (random.below(8)) {
        case 0:
            exponent = 0;
            break;
        case 1:
            exponent = 0x7FF;
            break;
        case 2:
            exponent = 1 + random.below(2);
            break;
        default:
            exponent = random.below(0x7FF);
            break;
    }
    return sign | exponent << 52 | fraction;
}
