// The long run of the extended model against the x87 unit: ten million random hard cases for
// each operation, from other seeds than the ordinary run.
#include <gtest/gtest.h>

#include "numtext/fp_environment.h"
#include "tests/numtext/extended_oracle_checks.h"
#include "tests/numtext/x87_oracle.h"

namespace {

class ExtendedOracleLong : public testing::TestWithParam<oracle_operation> {
protected:
    void SetUp() override {
        if (!x87_oracle_available())
            GTEST_SKIP() << "no 80-bit x87 long double on this host: the hardware oracle is not "
                            "available";
    }
};

TEST_P(ExtendedOracleLong, MatchesTheHardwareOnTenMillionCases) {
    const uint64_t seed = 0x5EED0000u + static_cast<uint64_t>(GetParam());
    const oracle_report masked = run_oracle_check(GetParam(), 0x137F, seed, 8000000);
    EXPECT_EQ(masked.failures, 0u) << masked.first_failures;
    const oracle_report trapped = run_oracle_check(GetParam(), X87_CONTROL_WORD, ~seed, 2000000);
    EXPECT_EQ(trapped.failures, 0u) << trapped.first_failures;
}

INSTANTIATE_TEST_SUITE_P(EachOperation, ExtendedOracleLong,
                         testing::ValuesIn(ALL_ORACLE_OPERATIONS),
                         [](const testing::TestParamInfo<oracle_operation>& info) {
                             return std::string(oracle_operation_name(info.param));
                         });

}  // namespace
