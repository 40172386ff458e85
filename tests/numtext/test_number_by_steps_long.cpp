// The long runs against the steps: every exponent with several mantissas in every
// environment, and a million random tokens.
#include <gtest/gtest.h>

#include "tests/numtext/by_steps_checks.h"

namespace {

// The third mantissa has 21 digits before its point, more than a 64-bit significand can hold, so
// reading its digits already rounds before the exponent is applied.
TEST(parse_real_by_table_long, every_exponent_with_several_mantissas_in_every_environment) {
    const mismatch_report report =
        conversion_over_exponents({"1", "-7.25", "123456789012345678901.5"}, 1);
    EXPECT_EQ(report.count, 0) << report.first;
}

TEST(parse_real_by_table_long, a_million_random_tokens_give_what_the_steps_give) {
    const mismatch_report report = conversion_of_random_tokens(0x14D1A, 1000000);
    // Without this count, a run that stopped early could pass with no mismatches.
    EXPECT_EQ(report.cases, 1000000);
    EXPECT_EQ(report.count, 0) << report.first;
}

// The ordinary run calls the same check with 811 and 0 in place of 1 and 61.
TEST(format_fixed_by_shortcuts_long, every_exponent_field_gives_what_the_steps_give) {
    const mismatch_report report = layout_over_exponents(1, 61);
    EXPECT_EQ(report.count, 0) << report.first;
}

TEST(format_fixed_by_shortcuts_long, every_power_of_ten_and_halfway_point) {
    const mismatch_report report = layout_near_powers_of_ten();
    EXPECT_EQ(report.count, 0) << report.first;
}

// Fifty times as many values as the ordinary run, from another seed.
TEST(format_fixed_by_shortcuts_long, many_random_values_give_what_the_steps_give) {
    const mismatch_report report = layout_of_random_values(0x2D2, 150000);
    EXPECT_EQ(report.count, 0) << report.first;
}

}  // namespace
