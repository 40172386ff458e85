// Number display: the field text of a value, character for character, and write_fixed on the
// screen output channel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <new>
#include <string>

#include "test_number_support.h"

// Allocations of the whole test program are counted, so a test can see that none happens
// while a text is laid out.
namespace {
// Shared by the replaced operator new below and the allocation test, which compares its value
// before and after a call.
int64_t allocations = 0;
}
// This replaces the global operator for the whole program, so the program can hold only one such
// definition. The default array form ends up here as well. malloc may return null for a size of 0,
// which would look like a failure, so one byte is asked for instead.
void* operator new(std::size_t size) {
    ++allocations;
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    std::free(block);
}
// Compilers may call this form when they know the size of the object, so it has to release
// malloc's memory in the same way.
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace {

// The text of `value` laid out with faults thrown.
std::string shown(extended value, int32_t width = 10, int32_t decimals = 2) {
    std::string text;
    EXPECT_EQ(fault_of([&] { text = text_of(format_fixed(value, width, decimals)); }), 0u);
    return text;
}

// Sets the fields directly, so encodings that arithmetic does not produce, such as
// pseudo-infinities, can be tested. The sign is bit 15 above the 15-bit exponent: a negative
// infinity has 0xFFFF there.
extended bits(bool negative, uint16_t exponent, uint64_t significand) {
    return {significand, static_cast<uint16_t>((negative ? 0x8000 : 0) | exponent)};
}

struct field_case {
    const char* name;
    extended value;
    // Usually 10 minus the length of the text, or 0 when the text fills the field. In exponent
    // form a positive value has 1 here although its text is longer than 10, because the sign place
    // stays as a blank.
    int32_t blanks;
    const char* text;
};

// The tolerance is proportional to the fraction left after the integer part is taken off. The
// double for 0.145 is close enough to halfway to round up. In 1.005 the same kind of error is
// large against the small fraction 0.005, so the result stays 1.00.
TEST(FormatFixed, TheDialogueFieldOfWidth10And2Decimals) {
    const double smallest = std::numeric_limits<double>::denorm_min();
    const field_case cases[] = {
        {"12", from_double(12), 5, "12.00"},
        {"0", from_double(0), 6, "0.00"},
        {"negative zero", from_double(-0.0), 5, "-0.00"},
        {"-3.5", from_double(-3.5), 5, "-3.50"},
        {"-0.001", from_double(-0.001), 5, "-0.00"},
        {"0.125 exact halfway", from_double(0.125), 6, "0.13"},
        {"-0.125", from_double(-0.125), 5, "-0.13"},
        {"2.675 below halfway", from_double(2.675), 6, "2.67"},
        {"1.005 below halfway", from_double(1.005), 6, "1.00"},
        {"0.145 inside the tolerance", from_double(0.145), 6, "0.15"},
        {"0.015 inside the tolerance", from_double(0.015), 6, "0.02"},
        {"9.995 below halfway", from_double(9.995), 6, "9.99"},
        {"0.995", from_double(0.995), 6, "1.00"},
        {"0.005", from_double(0.005), 6, "0.01"},
        {"0.004999", from_double(0.004999), 6, "0.00"},
        {"0.05", from_double(0.05), 6, "0.05"},
        {"999.999", from_double(999.999), 3, "1000.00"},
        {"99999.995 below halfway", from_double(99999.995), 2, "99999.99"},
        {"1234567.891", from_double(1234567.891), 0, "1234567.89"},
        {"12345678.9", from_double(12345678.9), 0, "12345678.90"},
        {"-12345678.9", from_double(-12345678.9), 0, "-12345678.90"},
        {"123456789.125", from_double(123456789.125), 0, "123456789.13"},
        {"14 integer digits", from_double(12345678901234.56), 0, "12345678901234.60"},
        {"15 integer digits", from_double(123456789012345.5), 0, "123456789012346.00"},
        {"1e15", from_double(1e15), 0, "1000000000000000.00"},
        {"the 16th digit rounds", from_double(1234567890123456.7), 0, "1234567890123460.00"},
        {"1e16", from_double(1e16), 0, "10000000000000000.00"},
        {"18 digits", from_double(123456789012345678.0), 0, "123456789012346000.00"},
        {"1e20", from_double(1e20), 0, "100000000000000000000.00"},
        {"the 16th place from the quotients", from_double(5.906383673035915e27), 0,
         "5906383673035920000000000000.00"},
        {"1e35", from_double(1e35), 0, "100000000000000000000000000000000000.00"},
        {"-9.99999999999999e35", from_double(-9.99999999999999e35), 0,
         "-999999999999999000000000000000000000.00"},
        {"1e36", from_double(1e36), 1, "1.00000000000000E+036"},
        {"carry into a new leading digit", from_double(9.999999999999996e35), 1,
         "1.000000000000000E+036"},
        {"1e300", from_double(1e300), 1, "1.00000000000000E+300"},
        {"-1e300", from_double(-1e300), 0, "-1.00000000000000E+300"},
        {"largest double", from_double(1.7976931348623157e308), 1, "1.79769313486232E+308"},
        {"3e308 in extended precision", sum_of_three(1e308), 1, "3.00000000000000E+308"},
        {"smallest double", from_double(smallest), 6, "0.00"},
        {"its negative", from_double(-smallest), 5, "-0.00"},
        {"positive infinity", bits(false, 0x7FFF, 0x8000000000000000u), 6, "+Inf"},
        {"negative infinity", bits(true, 0x7FFF, 0x8000000000000000u), 6, "-Inf"},
        {"quiet NaN", bits(false, 0x7FFF, 0xC000000000000000u), 7, "Nan"},
        {"negative NaN", bits(true, 0x7FFF, 0xC000000000000000u), 7, "Nan"},
        {"signalling NaN", bits(true, 0x7FFF, 0x8000000000000001u), 7, "Nan"},
        {"pseudo-infinity: the integer bit is not looked at", bits(true, 0x7FFF, 0), 6, "-Inf"},
        {"pseudo-NaN", bits(false, 0x7FFF, 0x0000000000000001u), 7, "Nan"},
    };
    for (const field_case& c : cases)
        EXPECT_EQ(shown(c.value), std::string(c.blanks, ' ') + c.text) << c.name;
}

// Unlike in field_case, the text here includes its leading blanks, since the width changes from
// case to case.
struct layout_case {
    double value;
    int32_t width;
    int32_t decimals;
    const char* text;
};

// The width only pads and never cuts, so 12345678.90 stands whole in a field of 3, and a negative
// width acts like 0. Without decimals the point goes too: 2.5 is exactly halfway and gives 3, and
// -0.4 keeps its sign as -0.
TEST(FormatFixed, OtherWidthsAndDecimals) {
    const layout_case cases[] = {
        {2.5, 0, 0, "3"},
        {0.05, 0, 1, "0.1"},
        {-0.4, 0, 0, "-0"},
        {-0.001, 3, 0, " -0"},
        {123.456, 0, 15, "123.456000000000000"},
        {1.5, 0, 99, "1.500000000000000"},  // more than 15 decimals count as 15
        {12, 0, 2, "12.00"},
        {12, -7, 2, "12.00"},
        {12, 5, 2, "12.00"},
        {12, 6, 2, " 12.00"},
        {12345678.9, 3, 2, "12345678.90"},
        {7, 4, 0, "   7"},
        {1e36, 0, 2, " 1.00000000000000E+036"},  // the sign place stays
        {1e36, 0, 15, " 1.00000000000000E+036"},
        {-1e36, 30, 0, "        -1.00000000000000E+036"},
    };
    for (const layout_case& c : cases) {
        EXPECT_EQ(shown(from_double(c.value), c.width, c.decimals), c.text)
            << c.value << " width " << c.width << " decimals " << c.decimals;
    }
}

// Larger widths are limited and do not wrap around: 256 taken as a byte would be 0 and leave no
// blanks at all. "12.00" has 5 characters, so 250 blanks fill the 255.
TEST(FormatFixed, TheFieldHasAtMost255Characters) {
    EXPECT_EQ(shown(from_double(12), 255, 2), std::string(250, ' ') + "12.00");
    EXPECT_EQ(shown(from_double(12), 100000, 2), std::string(250, ' ') + "12.00");
    EXPECT_EQ(shown(from_double(-1.5), 256, 1), std::string(251, ' ') + "-1.5");
}

// The values sit at the ends of the format and just below the points where the digit count
// changes, where scaling or a carry is most likely to go wrong. Each runs with the smallest, the
// usual and the largest width and decimals.
TEST(FormatFixed, NoValueMakesAFaultOrAnAllocation) {
    const extended values[] = {
        bits(false, 0x7FFE, 0xFFFFFFFFFFFFFFFFu),  // the largest extended value
        bits(true, 0x7FFE, 0xFFFFFFFFFFFFFFFFu),
        bits(false, 0, 1),                         // the smallest subnormal
        bits(true, 0, 0x7FFFFFFFFFFFFFFFu),        // the largest subnormal
        bits(false, 0, 0x8000000000000000u),       // a pseudo-subnormal
        bits(false, 1, 0x8000000000000000u),       // the smallest normal
        bits(false, 0x3FFE, 0xFFFFFFFFFFFFF000u),  // just below one, inside the tolerance
        bits(false, 0x3FFE, 0xFFFFFFFFFFFFFFFFu),
        bits(false, 0x3FFB, 0xCCCCCCCCCCCCC000u),  // just below one tenth
        bits(false, 0x4002, 0x9FFFFFFFFFFFFFFFu),  // just below ten
        bits(false, 0x7FFF, 0xFFFFFFFFFFFFFFFFu),
    };
    for (const extended& value : values) {
        for (int32_t decimals : {0, 2, 15}) {
            for (int32_t width : {0, 10, 255}) {
                // The count is taken right before the call, and the result stays a fixed_text,
                // because text_of builds a std::string that may allocate.
                const int64_t before = allocations;
                fixed_text text{};
                EXPECT_EQ(fault_of([&] { text = format_fixed(value, width, decimals); }), 0u)
                    << std::hex << value.sign_exponent << ' ' << value.significand;
                EXPECT_EQ(allocations, before);
                EXPECT_LE(text.length, MAX_TEXT_LENGTH);
            }
        }
    }
    // An exponent of four digits is written in full, since three digits are only the minimum. The
    // text is longer than the field of 10 and is not cut, and the positive value keeps its blank
    // sign place.
    EXPECT_EQ(shown(values[0]), " 1.18973149535723E+4932");
    EXPECT_EQ(shown(values[1]), "-1.18973149535723E+4932");
}

// The subtractions run in the model itself, so its rounding decides the last bit. The stored
// constants must match bit for bit, because a threshold one bit off could change how many digits a
// value just below a power of ten gets.
TEST(FormatFixed, TheThresholdsAreOneRoundedSubtractionEach) {
    extended one_less{}, tenth_less{};
    ASSERT_EQ(fault_of([&] {
                  one_less = extended_from_double(1.0) - DIGIT_TOLERANCE;
                  tenth_less = ONE_TENTH - DIGIT_TOLERANCE;
              }),
              0u);
    EXPECT_TRUE(same_bits(one_less, ONE_LESS_TOLERANCE));
    EXPECT_TRUE(same_bits(tenth_less, TENTH_LESS_TOLERANCE));
}

struct carry_case {
    const char* before;
    // Counted from 1, with the sign place as position 1, so the spare zero is position 2.
    int32_t position;
    const char* after;
};

// Digits to the right of the position stay as they are: " 0999" at 3 turns only the first 9 into 0
// and the spare zero into 1, giving " 1099". Every case has a digit below 9 at or left of the
// position, which is what ends the carry.
TEST(CarryUp, AddsOneAndCarriesTowardsTheSpareZero) {
    const carry_case cases[] = {
        {" 0123", 5, " 0124"}, {" 0129", 5, " 0130"}, {" 0999", 5, " 1000"},
        {" 0999", 3, " 1099"}, {" 0", 2, " 1"},       {"-0899", 4, "-0909"},
    };
    for (const carry_case& c : cases) {
        fixed_text text{};
        // The length is set first because the copy below uses it as its count. The copy adds no
        // terminator, so the length alone marks the end of the text.
        text.length = static_cast<uint8_t>(std::string_view(c.before).size());
        std::string_view(c.before).copy(text.chars, text.length);
        carry_up(text, c.position);
        EXPECT_EQ(text_of(text), c.after) << c.before << " at " << c.position;
    }
}

}  // namespace
