// The bit-level helpers, in whichever form this build uses (the portable one in the
// test_extended_portable build), against plain 128-bit arithmetic where the compiler has it.
#include <gtest/gtest.h>

#include <cstdint>

#include "numtext/primitives.h"
#include "tests/numtext/extended_cases.h"

namespace {

// Checks the word-level shift, multiply, divide, compare and leading-zero helpers in two ways:
// against small tables of worked results, and against the compiler's own 128-bit type on 200,000
// random operand pairs. The wide-shift table serves twice, once in a static_assert that stops the
// build and once in a run-time test that names the failing shift. The multiply and divide test
// exists only where the compiler defines __SIZEOF_INT128__. The tests share nothing but constant
// data, so they can run in any order.
TEST(Primitives, ShiftsKeepEveryLostBitInTheStickyBit) {
    struct shift_case {
        uint64_t x;
        uint32_t count;
        uint64_t expected;
    };
    // A lost bit is ORed into bit 0, not rounded: 0x18 by 4 leaves 1 and loses 8, and the answer
    // stays 1, not 2. A count of 64 or more reduces any nonzero word to 1, while zero stays 0.
    const shift_case cases[] = {
        {0x8000000000000000u, 63, 1},
        {0x8000000000000001u, 63, 1},
        {0xC000000000000000u, 63, 1},
        {0x8000000000000000u, 64, 1},
        {0, 70, 0},
        {0x10, 4, 1},
        {0x11, 4, 1},
        {0x18, 4, 1},
        {0x30, 4, 3},
    };
    for (const shift_case& c : cases)
        EXPECT_EQ(shift_right_jam(c.x, c.count), c.expected);

    // The high half becomes the low half, and the lone 1 shifted out returns as its bit 0.
    const uint128_parts one_low = shift_right_jam_128({0x8000000000000000u, 1}, 64);
    EXPECT_EQ(one_low.high, 0u);
    EXPECT_EQ(one_low.low, 0x8000000000000001u);
    const uint128_parts far = shift_right_jam_128({0, 1}, 127);
    EXPECT_EQ(far.low, 1u);
    // Nothing is lost here: bit 0 of the high half crosses to bit 63 of the low half, beside the
    // old top bit now at 62, so bit 0 must stay clear.
    const uint128_parts exact = shift_right_jam_128({0x1, 0x8000000000000000u}, 1);
    EXPECT_EQ(exact.high, 0u);
    EXPECT_EQ(exact.low, 0xC000000000000000u);
}

// The wide shifts, on both sides of 64. The table is checked at compile time as well, where a
// shift by the word's width or more is an error on every processor, not only where the
// processor does not mask the count.
struct wide_shift_case {
    bool left;  // shift_left_128 of {high, low}; else shift_right_jam_64_into_128 of high
    uint128_parts x;
    uint32_t count;
    uint128_parts expected;
};
// Right shifts jam, so a count of 200 still gives 1; left shifts drop what passes the top, so {7,
// 1} by 64 loses the 7 and gives {1, 0}.
constexpr wide_shift_case WIDE_SHIFT_CASES[] = {
    {false, {0x8000000000000001u, 0}, 0, {0x8000000000000001u, 0}},
    {false, {0x8000000000000001u, 0}, 1, {0x4000000000000000u, 0x8000000000000000u}},
    {false, {0x8000000000000001u, 0}, 64, {0, 0x8000000000000001u}},
    {false, {0x8000000000000001u, 0}, 65, {0, 0x4000000000000001u}},
    {false, {0x8000000000000000u, 0}, 100, {0, 0x8000000}},
    {false, {0x8000000000000000u, 0}, 127, {0, 1}},
    {false, {0x8000000000000000u, 0}, 200, {0, 1}},
    {true, {0, 0x8000000000000001u}, 1, {1, 2}},
    {true, {5, 0xF000000000000000u}, 4, {0x5F, 0}},
    {true, {7, 1}, 64, {1, 0}},
    {true, {0, 1}, 100, {0x1000000000, 0}},
    {true, {0, 3}, 127, {0x8000000000000000u, 0}},
};
// Right-shift rows use only x.high, so their x.low is written as 0.
constexpr uint128_parts wide_shift(const wide_shift_case& c) {
    return c.left ? shift_left_128(c.x, c.count) : shift_right_jam_64_into_128(c.x.high, c.count);
}
constexpr bool every_wide_shift_holds() {
    for (const wide_shift_case& c : WIDE_SHIFT_CASES) {
        const uint128_parts got = wide_shift(c);
        if (got.high != c.expected.high || got.low != c.expected.low) return false;
    }
    return true;
}
static_assert(every_wide_shift_holds());

TEST(Primitives, WideShiftsBy64AndMore) {
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
    for (const wide_shift_case& c : WIDE_SHIFT_CASES) {
        const uint128_parts got = wide_shift(c);
        EXPECT_EQ(got.high, c.expected.high) << (c.left ? "left " : "right ") << c.count;
        EXPECT_EQ(got.low, c.expected.low) << (c.left ? "left " : "right ") << c.count;
    }
}

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 reference_uint128;

TEST(Primitives, WideMultiplyAndDivideAgreeWith128BitArithmetic) {
    case_random random{77};
    for (int i = 0; i < 200000; ++i) {
        const uint64_t a = random_significand_bits(random), b = random_significand_bits(random);
        const reference_uint128 product = static_cast<reference_uint128>(a) * b;
        const uint128_parts mine = multiply_64x64(a, b);
        ASSERT_EQ(mine.high, static_cast<uint64_t>(product >> 64)) << a << " * " << b;
        ASSERT_EQ(mine.low, static_cast<uint64_t>(product)) << a << " * " << b;

        // Setting the top bit keeps the divisor normalized and nonzero.
        const uint64_t divisor = b | 0x8000000000000000u;
        // The remainder keeps high below the divisor, so the quotient fits in 64 bits; with high
        // equal to the divisor it would reach 2^64 and the comparison below would truncate it.
        const uint64_t high = a % divisor, low = random_significand_bits(random);
        const reference_uint128 dividend = static_cast<reference_uint128>(high) << 64 | low;
        const division_64 quotient = divide_128_by_64(high, low, divisor);
        ASSERT_EQ(quotient.quotient, static_cast<uint64_t>(dividend / divisor))
            << high << ":" << low << " / " << divisor;
        ASSERT_EQ(quotient.remainder, static_cast<uint64_t>(dividend % divisor))
            << high << ":" << low << " / " << divisor;
    }
}
#endif

TEST(Primitives, TheHighHalfOrdersBeforeTheLowHalf) {
    struct order_case {
        uint128_parts a, b;
        bool less;
    };
    // Differing high halves decide alone, even when the low halves order the other way, and equal
    // pairs give false because the order is strict.
    const order_case cases[] = {
        {{1, 0}, {0, UINT64_MAX}, false},
        {{0, UINT64_MAX}, {1, 0}, true},
        {{5, 7}, {5, 8}, true},
        {{5, 8}, {5, 7}, false},
        {{5, 7}, {5, 7}, false},
        {{0x7FFF, 0x8000000000000000u}, {0x7FFE, UINT64_MAX}, false},
    };
    for (const order_case& c : cases)
        EXPECT_EQ(less_128(c.a, c.b), c.less)
            << c.a.high << ":" << c.a.low << " < " << c.b.high << ":" << c.b.low;
}

TEST(Primitives, LeadingZeros) {
    EXPECT_EQ(count_leading_zeros(1), 63);
    EXPECT_EQ(count_leading_zeros(0x8000000000000000u), 0);
    // The F sits in the second byte from the top, so exactly the eight bits of the first byte are
    // zero.
    EXPECT_EQ(count_leading_zeros(0x00F0000000000000u), 8);
}

}  // namespace
