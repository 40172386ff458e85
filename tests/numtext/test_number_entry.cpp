// Number entry: the syntax of a typed length, the value it yields through the rounded steps,
// and how read_number and drop_line_rest walk the input line.
#include <gtest/gtest.h>

#include <string>

#include "test_number_support.h"

namespace {

// The value parse_real gives for `token`, which must convert without a fault or a misfit,
// rounded to a double by the store as the dialogue does it.
double stored(std::string_view token) {
    double value = -1;
    EXPECT_EQ(fault_of([&] {
                  const parse_result parsed = parse_text(token);
                  EXPECT_EQ(parsed.position, 0) << token;
                  store_double(parsed.value, value);
              }),
              0u)
        << token;
    return value;
}

struct accepted_case {
    const char* token;
    double value;  // exact in a double, so the extended result must equal it bit for bit
};

TEST(ParseReal, AcceptedFormsGiveExactValues) {
    const accepted_case cases[] = {
        {"12", 12},    {"7", 7},        {"+3", 3},         {"-2.5", -2.5},  {".5", 0.5},
        {"5.", 5},     {"5.e3", 5000},  {"1e3", 1000},     {"1E+03", 1000}, {"25e-2", 0.25},
        {"-0", -0.0},  {"+0.0e0", 0.0}, {"0012.50", 12.5}, {"1e0", 1},      {"-.25E1", -2.5},
        {"100e-2", 1}, {"-0e-5", -0.0},
    };
    for (const accepted_case& c : cases) {
        parse_result parsed{};
        extended expected{};
        ASSERT_EQ(fault_of([&] {
                      parsed = parse_text(c.token);
                      expected = extended_from_double(c.value);
                  }),
                  0u)
            << c.token;
        EXPECT_EQ(parsed.position, 0) << c.token;
        EXPECT_TRUE(same_bits(parsed.value, expected)) << c.token;
    }
}

struct rejected_case {
    const char* token;
    int32_t position;
};

TEST(ParseReal, RejectedFormsGiveTheFirstMisfitAndPlusZero) {
    const rejected_case cases[] = {
        {"", 1},      {"+", 2},     {"-", 2},    {".", 2},     {"+.", 3},    {".e5", 2},
        {"e5", 1},    {"1e", 3},    {"1e+", 4},  {"1e+-3", 4}, {"12abc", 3}, {"1,5", 2},
        {"1.2.3", 4}, {"1e5.5", 4}, {"1d3", 2},  {"0x10", 2},  {"inf", 1},   {"nan", 1},
        {"+-1", 2},   {"--1", 2},   {"1e5x", 4}, {"\xff", 1},  {"1E-", 4},   {"3e3e3", 4},
        {"1..", 3},   {"-0.5f", 5},
    };
    for (const rejected_case& c : cases) {
        parse_result parsed{};
        ASSERT_EQ(fault_of([&] { parsed = parse_text(c.token); }), 0u) << c.token;
        EXPECT_EQ(parsed.position, c.position) << '"' << c.token << '"';
        EXPECT_TRUE(same_bits(parsed.value, extended{0, 0})) << c.token;
    }
}

TEST(ParseReal, TwoRoundingsPerDigitThenTheStoreRoundAgain) {
    // The quotient 388148898481532 / 10^7 lies halfway between two doubles in the extended
    // format and goes to the even one, one bit above the double nearest to the decimal.
    const double value = stored("38814889.8481532");
    EXPECT_EQ(value, 38814889.8481532037258148193359375);
    EXPECT_EQ(double_bits(value), double_bits(38814889.8481532) + 1);
    EXPECT_EQ(stored("1e308"), 1e308);
    // Exact in the extended format, halfway between two doubles: to even.
    EXPECT_EQ(stored("9007199254740993"), 9007199254740992.0);
    EXPECT_EQ(stored("0.1"), 0.1);
}

TEST(ParseReal, TinyResultsBecomeSubnormalOrSignedZeroSilently) {
    EXPECT_EQ(double_bits(stored("1e-320")), double_bits(1e-320));
    EXPECT_EQ(double_bits(stored("1e-400")), double_bits(0.0));
    EXPECT_EQ(double_bits(stored("-1e-400")), double_bits(-0.0));
    // The largest net exponent whose power of ten can still be built.
    EXPECT_EQ(double_bits(stored("1e-9862")), double_bits(0.0));
    EXPECT_EQ(double_bits(stored("0e9862")), double_bits(0.0));
    EXPECT_EQ(double_bits(stored("0.0e9863")), double_bits(0.0));
    EXPECT_EQ(double_bits(stored("-0.00e-9860")), double_bits(-0.0));
}

TEST(ParseReal, ExponentDigitsCountAtTheirFullValue) {
    EXPECT_EQ(stored("1e" + std::string(100, '0') + "2"), 100.0);
    EXPECT_EQ(stored("5e-" + std::string(200, '0') + "1"), 0.5);
    // Fraction digits and exponent offset each other whatever their size.
    EXPECT_EQ(stored("0.000000000000000000000000000000000000001e39"), 1.0);
}

struct overflow_case {
    const char* why;
    std::string token;
};

TEST(ParseReal, OverflowWhileScalingFaultsEvenBeforeAMisfit) {
    const overflow_case cases[] = {
        {"the value exceeds the extended range", "2e4932"},
        {"the value after the split power", "1e4933"},
        {"the power of ten, direction down", "1e-9863"},
        {"the power of ten, zero mantissa", "0e9863"},
        {"the power of ten, fraction digits added", "0.1e-9862"},
        {"a leftover character behind the exponent", "1e9999x"},
        {"an exponent past 32 bits", "1e4294967296"},
        {"an exponent of a hundred digits", "1e" + std::string(100, '9')},
        {"a hundred digits down", "-1e-" + std::string(100, '7')},
    };
    for (const overflow_case& c : cases)
        EXPECT_EQ(fault_of([&] { parse_text(c.token); }), STATUS_FLOAT_OVERFLOW) << c.why;
}

TEST(ParseReal, OverflowAtTheStoreWaitsForTheNextOperation) {
    for (const char* token : {"1e309", "1e4932", "-2e308"}) {
        double destination = 7;
        const uint32_t code = fault_of([&] {
            const parse_result parsed = parse_text(token);
            EXPECT_EQ(parsed.position, 0);
            store_double(parsed.value, destination);
            EXPECT_EQ(destination, 7) << token;  // left as it was
            extended_from_double(1.0);           // the next operation of the model
            ADD_FAILURE() << token << ": no fault at the next operation";
        });
        EXPECT_EQ(code, STATUS_FLOAT_OVERFLOW) << token;
    }
}

}  // namespace
