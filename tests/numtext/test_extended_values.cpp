// Exact values of the extended arithmetic that the number entry and display depend on; these
// run on every host, with or without an x87 unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "numtext/extended.h"
#include "numtext/fp_environment.h"
#include "tests/numtext/x87_oracle.h"

namespace {

const extended ONE = {0x8000000000000000u, 0x3FFF};
const extended TEN = {0xA000000000000000u, 0x4002};

constexpr uint8_t DIGIT_TOLERANCE_BYTES[10] = {0x5B, 0x48, 0x4D, 0x0C, 0x00,
                                               0x00, 0x00, 0x80, 0xCB, 0x3F};

testing::AssertionResult bits_are(extended value, uint16_t sign_exponent, uint64_t significand) {
    if (value.sign_exponent == sign_exponent && value.significand == significand)
        return testing::AssertionSuccess();
    char text[96];
    std::snprintf(text, sizeof text, "%04X:%016llX, expected %04X:%016llX", value.sign_exponent,
                  static_cast<unsigned long long>(value.significand), sign_exponent,
                  static_cast<unsigned long long>(significand));
    return testing::AssertionFailure() << text;
}

uint64_t bits_of(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The digits taken one by one, each step rounded twice, then divided by ten to the power of
// the fraction digits, that power built by repeated multiplication: how a typed length is read.
extended from_digits(const char* digits, int fraction_digits, bool divide = true) {
    extended value = extended_from_int(0);
    for (const char* digit = digits; *digit != 0; ++digit)
        value = value * TEN + extended_from_int(*digit - '0');
    extended power = ONE;
    for (int i = 0; i < fraction_digits; ++i)
        power = power * TEN;
    return divide ? value / power : value * power;
}

double stored(extended value) {
    double destination = 0;
    store_double(value, destination);
    return destination;
}

class ExtendedValues : public testing::Test {
protected:
    void SetUp() override { fp_reset(); }
    void TearDown() override { fp_reset(); }
};

TEST_F(ExtendedValues, TenBytesLowestFirst) {
    const extended tolerance = extended_from_bytes(DIGIT_TOLERANCE_BYTES);
    EXPECT_TRUE(bits_are(tolerance, 0x3FCB, 0x800000000C4D485Bu));
    uint8_t bytes[10];
    extended_to_bytes(tolerance, bytes);
    EXPECT_EQ(0, std::memcmp(bytes, DIGIT_TOLERANCE_BYTES, sizeof bytes));
}

TEST_F(ExtendedValues, ConstantsOfTheDisplayRoundOnce) {
    const extended tolerance = extended_from_bytes(DIGIT_TOLERANCE_BYTES);
    const extended tenth = ONE / TEN;
    EXPECT_TRUE(bits_are(tenth, 0x3FFB, 0xCCCCCCCCCCCCCCCDu));
    EXPECT_TRUE(bits_are(ONE - tolerance, 0x3FFE, 0xFFFFFFFFFFFFF000u));
    EXPECT_TRUE(bits_are(tenth - tolerance, 0x3FFB, 0xCCCCCCCCCCCC4CCDu));
}

TEST_F(ExtendedValues, IntegersLoadExactlyWithTheirSign) {
    struct integer_case {
        int32_t value;
        uint16_t sign_exponent;
        uint64_t significand;
    };
    const integer_case cases[] = {
        {0, 0x0000, 0},
        {1, 0x3FFF, 0x8000000000000000u},
        {-1, 0xBFFF, 0x8000000000000000u},
        {-5, 0xC001, 0xA000000000000000u},
        {INT32_MAX, 0x401D, 0xFFFFFFFE00000000u},
        {INT32_MIN, 0xC01E, 0x8000000000000000u},
    };
    for (const integer_case& c : cases) {
        EXPECT_TRUE(bits_are(extended_from_int(c.value), c.sign_exponent, c.significand))
            << c.value;
    }
}

// A product just below the smallest normal value that rounding carries up to it is not tiny:
// inexact, but no underflow (error 206 where underflow is unmasked). Its exact value is
// (2^65 - 1) * 2^-16447 = 31 * 2^-8000 * ((2^65 - 1) / 31) * 2^-8447: the significand all
// ones with exactly half left over, at exponent 0.
TEST_F(ExtendedValues, AResultThatRoundsUpToTheSmallestNormalDoesNotUnderflow) {
    const extended thirty_one = {0xF800000000000000u, 0x20C3};
    const extended rest = {0x8421084210842108u, 0x1F3C};
    const extended product = thirty_one * rest;
    EXPECT_TRUE(bits_are(product, 0x0001, 0x8000000000000000u));
    EXPECT_EQ(fp_env.status_word, FP_PRECISION);
    if (x87_oracle_available()) {
        const x87_value hardware = x87_multiply(thirty_one, rest);
        EXPECT_TRUE(bits_are(product, hardware.value.sign_exponent, hardware.value.significand));
        EXPECT_EQ(fp_env.status_word, hardware.flags);
    }
}

TEST_F(ExtendedValues, IntegerAndFractionalPartsAreExact) {
    struct parts {
        double value;
        double whole;
        double fraction;
        int32_t truncated;
    };
    const parts cases[] = {
        {2.5, 2, 0.5, 2},
        {-2.5, -2, -0.5, -2},
        {0.75, 0, 0.75, 0},
        {10.999, 10, 10.999 - 10, 10},
        {-0.5, -0.0, -0.5, 0},
        {1e18, 1e18, 0, INT32_MIN},
        {4294967296.5, 4294967296, 0.5, INT32_MIN},
    };
    fp_env.control_word = 0x137F;  // trunc_to_int beyond its range gives the indefinite
    for (const parts& c : cases) {
        SCOPED_TRACE(c.value);
        const extended x = extended_from_double(c.value);
        EXPECT_EQ(bits_of(stored(int_part(x))), bits_of(c.whole));
        EXPECT_EQ(stored(frac_part(x)), c.fraction);
        EXPECT_EQ(trunc_to_int(x), c.truncated);
    }
}

// Typed 38814889.8481532: the quotient lies exactly halfway between two doubles and the store
// rounds it to the even one, just above the double nearest to the decimal.
TEST_F(ExtendedValues, DoubleRoundingOfATypedLength) {
    const double value = stored(from_digits("388148898481532", 7));
    EXPECT_EQ(value, std::nextafter(38814889.8481532, INFINITY));
}

TEST_F(ExtendedValues, StoresAtTheEdgesOfTheDoubleRange) {
    EXPECT_EQ(stored(from_digits("1", 308, false)), 1e308);
    EXPECT_EQ(stored(from_digits("1", 320)), 1e-320);
    const double tiny = stored(from_digits("1", 400));
    EXPECT_EQ(tiny, 0);
    EXPECT_FALSE(std::signbit(tiny));
    EXPECT_TRUE(std::signbit(stored(-from_digits("1", 400))));
    EXPECT_EQ(stored(extended_from_double(4.9406564584124654e-324)), 4.9406564584124654e-324);
    EXPECT_EQ(stored(extended_from_double(-1.7976931348623157e308)), -1.7976931348623157e308);
    EXPECT_EQ(fp_env.pending, 0);
}

// Three sides of 1e308 sum without overflow in the extended format; only the store overflows.
TEST_F(ExtendedValues, ASumBeyondTheDoublesOverflowsOnlyWhenStored) {
    const extended side = extended_from_double(1e308);
    const extended perimeter = (side + side) + side;
    EXPECT_TRUE(bits_are(perimeter, 0x43FF, 0xD59B6A470D678000u));
    EXPECT_EQ(fp_env.status_word & FP_OVERFLOW, 0);
    double destination = 5;
    store_double(perimeter, destination);
    EXPECT_EQ(destination, 5);
    EXPECT_EQ(fp_env.pending, FP_OVERFLOW);
}

TEST_F(ExtendedValues, ExponentAllOnesIsInfinityOrNanByTheBitsBelowTheIntegerBit) {
    EXPECT_TRUE(is_infinity({0x8000000000000000u, 0x7FFF}));
    EXPECT_TRUE(is_infinity({0x0000000000000000u, 0xFFFF}));
    EXPECT_TRUE(is_nan({0x0000000000000001u, 0x7FFF}));
    EXPECT_TRUE(is_nan({0xC000000000000000u, 0xFFFF}));
    EXPECT_FALSE(is_nan({UINT64_MAX, 0x7FFE}));
}

TEST_F(ExtendedValues, NegationAndMagnitudeChangeOnlyTheSign) {
    const extended x = from_digits("25", 1);
    EXPECT_TRUE(bits_are(-x, 0xC000, 0xA000000000000000u));
    EXPECT_TRUE(bits_are(magnitude(-x), 0x4000, 0xA000000000000000u));
    EXPECT_TRUE(bits_are(-extended_from_int(0), 0x8000, 0));
    EXPECT_EQ(fp_env.status_word, 0);
}

}  // namespace

namespace {

// The division by ten of its own against the general division, on the significands where its
// steps change (the quotient's highest bit moves at 5 * 2^61; multiples of five are exact) and
// on exponents whose quotient is subnormal, the smallest normal, or the top of the range.
TEST_F(ExtendedValues, DivideByTenIsTheDivisionByAnExactTen) {
    const uint64_t boundary = 0xA000000000000000u;  // 5 * 2^61
    const uint64_t significands[] = {0x8000000000000000u,
                                     0x8000000000000001u,
                                     0x8000000000000004u,
                                     0x8000000000000005u,
                                     boundary - 5,
                                     boundary - 1,
                                     boundary,
                                     boundary + 1,
                                     boundary + 5,
                                     0xCCCCCCCCCCCCCCCCu,
                                     0xCCCCCCCCCCCCCCCDu,
                                     0xFFFFFFFFFFFFFFFBu,
                                     0xFFFFFFFFFFFFFFFEu,
                                     UINT64_MAX,
                                     0x8000000000000002u,
                                     0xE000000000000000u};
    const uint16_t exponents[] = {1, 2, 3, 4, 5, 6, 0x3FFE, 0x3FFF, 0x4002, 0x7FFD, 0x7FFE};
    for (const uint16_t sign : {uint16_t{0}, uint16_t{0x8000}}) {
        for (const uint16_t exponent : exponents) {
            for (const uint64_t significand : significands) {
                const extended x = {significand, static_cast<uint16_t>(sign | exponent)};
                fp_reset();
                const extended expected = x / TEN;
                const uint16_t expected_flags = fp_env.status_word;
                fp_reset();
                const extended quotient = divide_by_ten(x);
                EXPECT_TRUE(bits_are(quotient, expected.sign_exponent, expected.significand))
                    << std::hex << exponent << ":" << significand;
                EXPECT_EQ(fp_env.status_word, expected_flags)
                    << std::hex << exponent << ":" << significand;
            }
        }
    }
}

}  // namespace

namespace {

// The chain of divisions by ten against its steps: operator> and operator/ one by one.
TEST_F(ExtendedValues, DivideByTenWhileAboveIsTheChainOfItsSteps) {
    const extended limits[] = {
        {0xFFFFFFFFFFFFF000u, 0x3FFE},  // just below 1, as the number display takes it
        {0x8000000000000000u, 0x0002},  // the smallest limit allowed
        {0xA000000000000000u, 0x4002},  // ten
        {0xC000000000000000u, 0x7FFE},  // near the top
    };
    const extended values[] = {
        {0, 0},
        {0, 0x8000},
        {1, 0},                         // the smallest subnormal
        {0x8000000000000001u, 0},       // a pseudo-subnormal
        {0x8000000000000000u, 0x0001},  // the smallest normal value
        {0x8000000000000000u, 0x0005},  // quotients that become subnormal
        {0xFFFFFFFFFFFFFFFFu, 0x0007},
        {0x8000000000000000u, 0x3FFF},  // one
        {0xFFFFFFFFFFFFF000u, 0x3FFE},  // the display's limit itself
        {0xA000000000000000u, 0xC002},  // minus ten
        {0xB3C4F14D8F0D2B41u, 0x4402},  // about 2.5e309
        {0xFFFFFFFFFFFFFFFFu, 0x7FFE},  // the largest value
        {0xCCCCCCCCCCCCCCCDu, 0x4400},
    };
    for (const extended limit : limits) {
        for (const extended x : values) {
            for (const int32_t kept_count : {1, 3, 18}) {
                fp_reset();
                std::vector<extended> steps;
                for (extended q = x; q > limit; q = q / TEN)
                    steps.push_back(q);
                const uint16_t step_flags = fp_env.status_word;
                fp_reset();
                extended kept[18] = {};
                const int32_t count = divide_by_ten_while_above(x, limit, kept, kept_count);
                const std::string where = "x " + std::to_string(x.sign_exponent) + ":" +
                                          std::to_string(x.significand) + " limit " +
                                          std::to_string(limit.sign_exponent) + " kept " +
                                          std::to_string(kept_count);
                ASSERT_EQ(count, static_cast<int32_t>(steps.size())) << where;
                EXPECT_EQ(fp_env.status_word, step_flags) << where;
                for (int32_t k = std::max(0, count - kept_count); k < count; ++k) {
                    const extended& step = steps[static_cast<size_t>(k)];
                    EXPECT_TRUE(
                        bits_are(kept[k % kept_count], step.sign_exponent, step.significand))
                        << where << " quotient " << k;
                }
            }
        }
    }
}

}  // namespace

namespace {

// The store takes its common case on a path of its own once the precision flag is up (the
// x87 oracle sees it from a clear status word, so only for exact values): from a status word
// with the flag up it must give the double that the general path gives from a clear one, on
// the edges of its range (the smallest normal double, the top exponent that a round-up would
// leave) and of its rounding (ties to even, a carry into the next exponent), and on random
// significands.
TEST_F(ExtendedValues, TheStoreGivesTheSameDoubleOnBothOfItsPaths) {
    const uint16_t exponents[] = {0x3BFF, 0x3C00, 0x3C01, 0x3C02, 0x3FFF, 0x43FC,
                                  0x43FD, 0x43FE, 0x43FF, 0x7FFE, 0x0001};
    std::vector<uint64_t> significands = {
        0x8000000000000000u, 0x8000000000000400u, 0x8000000000000401u,
        0x8000000000000C00u, 0x80000000000007FFu, 0xFFFFFFFFFFFFFBFFu,
        0xFFFFFFFFFFFFFC00u, 0xFFFFFFFFFFFFFFFFu, 0x7FFFFFFFFFFFFFFFu};  // the last one an unnormal
    uint64_t state = 1;
    for (int i = 0; i < 200; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        significands.push_back(state | 0x8000000000000000u);
    }
    fp_env.control_word = 0x137F;  // the overflow of a store at the top is not left pending
    for (const uint16_t sign : {uint16_t{0}, uint16_t{0x8000}}) {
        for (const uint16_t exponent : exponents) {
            for (const uint64_t significand : significands) {
                const extended x = {significand, static_cast<uint16_t>(sign | exponent)};
                double general = 1.0, common = 1.0;
                fp_env.status_word = 0;
                store_double(x, general);
                const uint16_t general_flags = fp_env.status_word;
                fp_env.status_word = FP_PRECISION;
                store_double(x, common);
                EXPECT_EQ(bits_of(common), bits_of(general))
                    << std::hex << exponent << ":" << significand;
                EXPECT_EQ(fp_env.status_word, general_flags | FP_PRECISION)
                    << std::hex << exponent << ":" << significand;
            }
        }
    }
}

}  // namespace
