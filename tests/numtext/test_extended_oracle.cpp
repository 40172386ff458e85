// The extended model against the machine's x87 unit, bit for bit and flag for flag.
#include <gtest/gtest.h>

#include "tests/numtext/extended_oracle_checks.h"
#include "tests/numtext/x87_oracle.h"

namespace {

class extended_oracle : public testing::TestWithParam<oracle_operation> {
protected:
    void SetUp() override {
        if (!x87_oracle_available())
            GTEST_SKIP() << "no 80-bit x87 long double on this host: the hardware oracle is not "
                            "available";
    }
};

TEST_P(extended_oracle, matches_the_hardware_on_random_hard_cases) {
    const oracle_report report = run_oracle_check(GetParam(), 20261222, 300000);
    EXPECT_EQ(report.failures, 0u) << report.first_failures;
}

INSTANTIATE_TEST_SUITE_P(each_operation, extended_oracle, testing::ValuesIn(ALL_ORACLE_OPERATIONS),
                         [](const testing::TestParamInfo<oracle_operation>& info) {
                             return std::string(oracle_operation_name(info.param));
                         });

}  // namespace
