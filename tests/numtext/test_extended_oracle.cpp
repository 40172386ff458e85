// The extended model against the machine's x87 unit, bit for bit and flag for flag.
#include <gtest/gtest.h>

#include "numtext/fp_environment.h"
#include "tests/numtext/extended_oracle_checks.h"
#include "tests/numtext/x87_oracle.h"

namespace {

class ExtendedOracle : public testing::TestWithParam<oracle_operation> {
protected:
    void SetUp() override {
        if (!x87_oracle_available())
            GTEST_SKIP() << "no 80-bit x87 long double on this host: the hardware oracle is not "
                            "available";
    }
};

// Every exception masked: the default results and the flags of each exception.
TEST_P(ExtendedOracle, MatchesTheHardwareWithEveryExceptionMasked) {
    const oracle_report report = run_oracle_check(GetParam(), 0x137F, 20261222, 300000);
    EXPECT_EQ(report.failures, 0u) << report.first_failures;
}

// The program's own control word: where the hardware would fault, and with which exception.
TEST_P(ExtendedOracle, FaultsWhereTheHardwareDoesUnderTheProgramControlWord) {
    const oracle_report report = run_oracle_check(GetParam(), X87_CONTROL_WORD, 19700101, 100000);
    EXPECT_EQ(report.failures, 0u) << report.first_failures;
}

INSTANTIATE_TEST_SUITE_P(EachOperation, ExtendedOracle, testing::ValuesIn(ALL_ORACLE_OPERATIONS),
                         [](const testing::TestParamInfo<oracle_operation>& info) {
                             return std::string(oracle_operation_name(info.param));
                         });

}  // namespace
