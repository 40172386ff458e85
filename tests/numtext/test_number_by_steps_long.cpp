// The long runs against the steps: every exponent with several mantissas in every
// environment, and a million random tokens.
#include <gtest/gtest.h>

#include "tests/numtext/by_steps_checks.h"

namespace {

// The third mantissa has 21 integer digits, more than a 64-bit significand holds exactly, so its
// digit steps already round before any scaling begins.
TEST(ParseRealByTableLong, EveryExponentWithSeveralMantissasInEveryEnvironment) {
    const mismatch_report report =
        conversion_over_exponents({"1", "-7.25", "123456789012345678901.5"}, 1);
    EXPECT_EQ(report.count, 0) << report.first;
}

TEST(ParseRealByTableLong, AMillionRandomTokensGiveWhatTheStepsGive) {
    const mismatch_report report = conversion_of_random_tokens(0x14D1A, 1000000);
    // A run that ended early could also report zero mismatches, so the number of cases is checked
    // too.
    EXPECT_EQ(report.cases, 1000000);
    EXPECT_EQ(report.count, 0) << report.first;
}

TEST(FormatFixedByShortcutsLong, EveryExponentFieldGivesWhatTheStepsGive) {
    const mismatch_report report = layout_over_exponents(1, 61);
    EXPECT_EQ(report.count, 0) << report.first;
}

// The short runs have no counterpart to this one: a wrong shortcut would show here first, where
// one rounding decides the digit count.
TEST(FormatFixedByShortcutsLong, EveryPowerOfTenAndHalfwayPoint) {
    const mismatch_report report = layout_near_powers_of_ten();
    EXPECT_EQ(report.count, 0) << report.first;
}

TEST(FormatFixedByShortcutsLong, ManyRandomValuesGiveWhatTheStepsGive) {
    const mismatch_report report = layout_of_random_values(0x2D2, 150000);
    EXPECT_EQ(report.count, 0) << report.first;
}

}  // namespace
