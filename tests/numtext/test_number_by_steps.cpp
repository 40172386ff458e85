// The conversion's table of powers of ten, and the shortcuts of the layout, against the steps
// they stand for: the same bits, the same text, the same status word, the same faults at the
// same places. The long runs are in test_number_by_steps_long.cpp.
#include <gtest/gtest.h>

#include "numtext/fp_environment.h"
#include "numtext/ten_powers.h"
#include "test_number_support.h"
#include "tests/numtext/by_steps_checks.h"

namespace {

TEST(TenPowerByTable, EveryEntryIsTheProductOfItsMultiplications) {
    const extended ten = exact_integer(10);
    fp_reset();
    extended power = exact_integer(1);
    for (int32_t count = 0; count <= LARGEST_TEN_POWER; ++count) {
        const ten_power tabled = ten_power_by_table(count);
        ASSERT_TRUE(same_bits(tabled.value, power)) << count;
        ASSERT_EQ(tabled.flags, fp_env.status_word) << count;
        if (count < LARGEST_TEN_POWER) power = power * ten;
    }
    // The multiplication behind the last power overflows.
    EXPECT_EQ(fault_of([&] { power = power * ten; }), STATUS_FLOAT_OVERFLOW);
}

TEST(ParseRealByTable, EveryExponentGivesWhatTheStepsGive) {
    const mismatch_report report = conversion_over_exponents({"1", "-7.25"}, 61);
    EXPECT_EQ(report.count, 0) << report.first;
}

TEST(ParseRealByTable, RandomTokensGiveWhatTheStepsGive) {
    const mismatch_report report = conversion_of_random_tokens(14, 6000);
    EXPECT_EQ(report.count, 0) << report.first;
}

TEST(FormatFixedByShortcuts, EveryExponentRangeGivesWhatTheStepsGive) {
    const mismatch_report report = layout_over_exponents(811, 0);
    EXPECT_EQ(report.count, 0) << report.first;
}

TEST(FormatFixedByShortcuts, RandomValuesGiveWhatTheStepsGive) {
    const mismatch_report report = layout_of_random_values(22, 3000);
    EXPECT_EQ(report.count, 0) << report.first;
}

}  // namespace
