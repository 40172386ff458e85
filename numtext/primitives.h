// Bit-level helpers of the extended arithmetic: shifts that keep a sticky bit, the 64x64->128
// product, leading zeros and the 128/64 division. Where the compiler has no 128-bit integer
// (or HAROMSZOG_PORTABLE_WIDE is defined, so that the tests can check that path here too) the
// wide helpers work on 32-bit halves.
#pragma once

#include <cstdint>

#if defined(__SIZEOF_INT128__) && !defined(HAROMSZOG_PORTABLE_WIDE)
#define EXTENDED_HAS_INT128 1
#else
#define EXTENDED_HAS_INT128 0
#endif

#if EXTENDED_HAS_INT128
// A compiler extension; __extension__ keeps -Wpedantic quiet about it.
__extension__ typedef unsigned __int128 native_uint128;
#endif

// A 128-bit unsigned number as two halves.
struct uint128_parts {
    uint64_t high;
    uint64_t low;
};

// REQUIRES: x != 0. The number of zero bits above the highest set bit.
constexpr int count_leading_zeros(uint64_t x) {
#if defined(__GNUC__)
    return __builtin_clzll(x);
#else
    int count = 0;
    while ((x & 0x8000000000000000u) == 0) {
        x <<= 1;
        ++count;
    }
    return count;
#endif
}

// x >> count, where the lowest bit of the result is ORed with every bit shifted out, so that a
// nonzero remainder is never lost. Any count >= 0; from 64 on the result is (x != 0).
inline uint64_t shift_right_jam(uint64_t x, uint32_t count) {
    if (count == 0) return x;
    if (count >= 64) return x != 0;
    return x >> count | ((x << (64 - count)) != 0);
}

// The 128-bit number x >> count, where the lowest bit of the result is ORed with every bit
// shifted out. Any count >= 0.
constexpr uint128_parts shift_right_jam_128(uint128_parts x, uint32_t count) {
    if (count == 0) return x;
    if (count < 64) {
        return {x.high >> count,
                x.high << (64 - count) | x.low >> count | ((x.low << (64 - count)) != 0)};
    }
    if (count == 64) return {0, x.high | (x.low != 0)};
    if (count < 128) {
        const uint32_t rest = count - 64;
        return {0, x.high >> rest | ((x.high << (64 - rest) | x.low) != 0)};
    }
    return {0, (x.high | x.low) != 0};
}

// The 128-bit number (x * 2^64) >> count, where the lowest bit of the result is ORed with
// every bit shifted out: a significand aligned below another one. Any count >= 0.
constexpr uint128_parts shift_right_jam_64_into_128(uint64_t x, uint32_t count) {
    // From 127 on only the sticky bit is left, so larger counts give the same as 127.
    if (count > 127) count = 127;
#if EXTENDED_HAS_INT128
    // Without branches: the counts of random operands would defeat the branch predictor.
    const native_uint128 wide = static_cast<native_uint128>(x) << 64;
    const native_uint128 lost = wide & ((static_cast<native_uint128>(1) << count) - 1);
    const native_uint128 shifted = wide >> count | (lost != 0);
    return {static_cast<uint64_t>(shifted >> 64), static_cast<uint64_t>(shifted)};
#else
    if (count == 0) return {x, 0};
    if (count < 64) return {x >> count, x << (64 - count)};
    if (count == 64) return {0, x};
    return {0, x >> (count - 64) | ((x << (128 - count)) != 0)};
#endif
}

// a < b for 128-bit numbers: one compare and a borrow where the compiler has 128-bit integers.
constexpr bool less_128(uint128_parts a, uint128_parts b) {
#if EXTENDED_HAS_INT128
    return (static_cast<native_uint128>(a.high) << 64 | a.low) <
           (static_cast<native_uint128>(b.high) << 64 | b.low);
#else
    return a.high != b.high ? a.high < b.high : a.low < b.low;
#endif
}

// REQUIRES: count < 128. The 128-bit number x << count; bits above bit 127 are dropped.
constexpr uint128_parts shift_left_128(uint128_parts x, uint32_t count) {
    if (count == 0) return x;
    if (count < 64) return {x.high << count | x.low >> (64 - count), x.low << count};
    return {x.low << (count - 64), 0};
}

// The exact 128-bit product.
constexpr uint128_parts multiply_64x64(uint64_t a, uint64_t b) {
#if EXTENDED_HAS_INT128
    const native_uint128 product = static_cast<native_uint128>(a) * b;
    return {static_cast<uint64_t>(product >> 64), static_cast<uint64_t>(product)};
#else
    const uint64_t a_low = a & 0xFFFFFFFFu, a_high = a >> 32;
    const uint64_t b_low = b & 0xFFFFFFFFu, b_high = b >> 32;
    const uint64_t low_low = a_low * b_low;
    const uint64_t low_high = a_low * b_high;
    const uint64_t high_low = a_high * b_low;
    const uint64_t high_high = a_high * b_high;
    // The middle column can carry into bit 64 of itself; keep that carry for the high half.
    const uint64_t middle = (low_low >> 32) + (low_high & 0xFFFFFFFFu) + (high_low & 0xFFFFFFFFu);
    return {high_high + (low_high >> 32) + (high_low >> 32) + (middle >> 32),
            middle << 32 | (low_low & 0xFFFFFFFFu)};
#endif
}

// The quotient and remainder of a 128/64 division whose quotient fits in 64 bits.
struct division_64 {
    uint64_t quotient;
    uint64_t remainder;
};

// REQUIRES: high < divisor (so the quotient fits in 64 bits); divisor has its bit 63 set.
// floor((high * 2^64 + low) / divisor) and the remainder, exactly.
inline division_64 divide_128_by_64(uint64_t high, uint64_t low, uint64_t divisor) {
#if EXTENDED_HAS_INT128 && defined(__x86_64__) && defined(__GNUC__)
    // The compiler's generic 128-bit division is a library call that cannot know the quotient
    // fits; the processor's own divide does exactly this step.
    uint64_t quotient, remainder;
    __asm__("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), "rm"(divisor));
    return {quotient, remainder};
#elif EXTENDED_HAS_INT128
    const native_uint128 dividend = static_cast<native_uint128>(high) << 64 | low;
    return {static_cast<uint64_t>(dividend / divisor), static_cast<uint64_t>(dividend % divisor)};
#else
    // Long division in 32-bit digits; the divisor is normalised, so each estimate of a digit
    // from the top two digits of the partial remainder is at most two too large.
    const uint64_t divisor_high = divisor >> 32, divisor_low = divisor & 0xFFFFFFFFu;
    const uint64_t low_high = low >> 32, low_low = low & 0xFFFFFFFFu;
    uint64_t digits[2];
    uint64_t remainder_high = high;  // the partial remainder, < divisor
    const uint64_t next_digits[2] = {low_high, low_low};
    for (int i = 0; i < 2; ++i) {
        uint64_t estimate = remainder_high / divisor_high;
        uint64_t rest = remainder_high % divisor_high;
        while (estimate > 0xFFFFFFFFu || estimate * divisor_low > (rest << 32 | next_digits[i])) {
            --estimate;
            rest += divisor_high;
            if (rest > 0xFFFFFFFFu) break;
        }
        // (remainder_high * 2^32 + next digit) - estimate * divisor, which is below divisor;
        // computed modulo 2^64, where it is exact because the true value fits.
        remainder_high = (remainder_high << 32 | next_digits[i]) - estimate * divisor;
        digits[i] = estimate;
    }
    return {digits[0] << 32 | digits[1], remainder_high};
#endif
}
