// The fault model: which operations fault, when, and with which code, place and frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "numtext/extended.h"
#include "numtext/fp_environment.h"
#include "tests/numtext/extended_fault_hook.h"

namespace {

const extended ONE = {0x8000000000000000u, 0x3FFF};
const extended TEN = {0xA000000000000000u, 0x4002};
const extended ZERO = {0, 0};
const extended LARGEST = {UINT64_MAX, 0x7FFE};
const extended INFINITY_POSITIVE = {0x8000000000000000u, 0x7FFF};
const extended QUIET_NAN = {0xC000000000000000u, 0x7FFF};
// About 2.5e309: inside the extended range, beyond the largest double.
const extended BEYOND_DOUBLES = {0xB3C4F14D8F0D2B41u, 0x4402};

bool same(extended a, extended b) {
    return a.significand == b.significand && a.sign_exponent == b.sign_exponent;
}

// Each operation runs in a function of its own that notes its frame and a place just before
// the operation, so that the fault's place and frame can be checked against that function.
const void* caller_frame;
const void* place_before;
volatile bool sink;
volatile double stored_sink;

[[gnu::noinline]] void note_place() {
    place_before = __builtin_return_address(0);
}

[[gnu::noinline]] void multiply_in_caller(extended a, extended b) {
    caller_frame = __builtin_frame_address(0);
    note_place();
    sink = sign_bit(a * b);
}
[[gnu::noinline]] void add_in_caller(extended a, extended b) {
    caller_frame = __builtin_frame_address(0);
    note_place();
    sink = sign_bit(a + b);
}
[[gnu::noinline]] void less_in_caller(extended a, extended b) {
    caller_frame = __builtin_frame_address(0);
    note_place();
    sink = a < b;
}

// Shortly behind the noted place: the return address of the operation called there.
bool just_after_noted_place(const void* address) {
    const uintptr_t before = reinterpret_cast<uintptr_t>(place_before);
    const uintptr_t place = reinterpret_cast<uintptr_t>(address);
    return place > before && place < before + 256;
}

class FaultModel : public testing::Test {
protected:
    void SetUp() override { fp_reset(); }
    void TearDown() override { fp_reset(); }
};

TEST_F(FaultModel, OverflowingMultiplicationFaultsAtOnceAtItsPlace) {
    ASSERT_TRUE(faults([] { multiply_in_caller(LARGEST, TEN); }));
    EXPECT_EQ(last_fault.code, STATUS_FLOAT_OVERFLOW);
    EXPECT_TRUE(just_after_noted_place(last_fault.address));
    EXPECT_EQ(last_fault.frame, caller_frame);
    EXPECT_EQ(fp_env.pending, 0);
    EXPECT_NE(fp_env.status_word & FP_OVERFLOW, 0);
}

// A comparison builds its frame only on the way to a fault; the fault still shows its place in
// the caller and the caller's frame, whichever way it comes.
TEST_F(FaultModel, AComparisonFaultsAtItsPlace) {
    const extended subnormal = {1, 0};
    struct faulting_comparison {
        const char* name;
        void (*prepare)();
        extended a, b;
        uint32_t code;
    };
    const faulting_comparison cases[] = {
        {"NaN < 1", [] {}, QUIET_NAN, ONE, STATUS_FLOAT_INVALID_OPERATION},
        {"pending store fault",
         [] {
             double destination = 0;
             store_double(BEYOND_DOUBLES, destination);
         },
         ONE, ONE, STATUS_FLOAT_OVERFLOW},
        {"subnormal, denormal unmasked",
         [] {
             fp_env.status_word = FP_DENORMAL;
             fp_env.control_word &= ~FP_DENORMAL;
         },
         subnormal, ONE, STATUS_FLOAT_DENORMAL_OPERAND},
    };
    for (const faulting_comparison& c : cases) {
        SCOPED_TRACE(c.name);
        fp_reset();
        c.prepare();
        ASSERT_TRUE(faults([&] { less_in_caller(c.a, c.b); }));
        EXPECT_EQ(last_fault.code, c.code);
        EXPECT_TRUE(just_after_noted_place(last_fault.address));
        EXPECT_EQ(last_fault.frame, caller_frame);
    }
}

TEST_F(FaultModel, OverflowingStoreWaitsForTheNextOperation) {
    double destination = 1.5;
    ASSERT_FALSE(faults([&] { store_double(BEYOND_DOUBLES, destination); }));
    EXPECT_EQ(destination, 1.5);
    EXPECT_EQ(fp_env.pending, FP_OVERFLOW);

    ASSERT_TRUE(faults([] { add_in_caller(ONE, ONE); }));
    EXPECT_EQ(last_fault.code, STATUS_FLOAT_OVERFLOW);
    EXPECT_TRUE(just_after_noted_place(last_fault.address));
    EXPECT_EQ(last_fault.frame, caller_frame);
    // Signalled once: the operation after it runs normally.
    EXPECT_EQ(fp_env.pending, 0);
    EXPECT_FALSE(faults([] { add_in_caller(ONE, ONE); }));
}

// Any operation of the model signals a pending fault, before it does anything of its own.
TEST_F(FaultModel, EveryKindOfOperationSignalsAPendingStoreFault) {
    struct next_operation {
        const char* name;
        void (*run)();
    };
    const next_operation operations[] = {
        {"-", [] { sink = sign_bit(ONE - ONE); }},
        {"*", [] { sink = sign_bit(ONE * ONE); }},
        {"/", [] { sink = sign_bit(ONE / ONE); }},
        {"divide_by_ten", [] { sink = sign_bit(divide_by_ten(ONE)); }},
        {"divide_by_ten_while_above",
         [] {
             extended kept[1];
             sink = divide_by_ten_while_above(ONE, ONE, kept, 1) != 0;
         }},
        {"<", [] { sink = ONE < ONE; }},
        {"==", [] { sink = ONE == ONE; }},
        {"int_part", [] { sink = sign_bit(int_part(ONE)); }},
        {"frac_part", [] { sink = sign_bit(frac_part(ONE)); }},
        {"trunc_to_int", [] { sink = trunc_to_int(ONE) != 0; }},
        {"extended_from_double", [] { sink = sign_bit(extended_from_double(2.0)); }},
        {"extended_from_int", [] { sink = sign_bit(extended_from_int(2)); }},
        {"store_double",
         [] {
             double d = 0;
             store_double(ONE, d);
             stored_sink = d;
         }},
    };
    for (const next_operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        double destination = 7;
        store_double(BEYOND_DOUBLES, destination);
        fp_env.status_word = 0;
        ASSERT_TRUE(faults(operation.run));
        EXPECT_EQ(last_fault.code, STATUS_FLOAT_OVERFLOW);
        // Nothing of the operation itself happened: no flag of its own.
        EXPECT_EQ(fp_env.status_word, 0);
        EXPECT_EQ(destination, 7);
    }
}

TEST_F(FaultModel, TrappedExceptionsFaultWithTheirCodes) {
    struct trapped {
        const char* name;
        void (*run)();
        uint32_t code;
    };
    const trapped cases[] = {
        {"1 / 0", [] { sink = sign_bit(ONE / ZERO); }, STATUS_FLOAT_DIVIDE_BY_ZERO},
        {"0 / 0", [] { sink = sign_bit(ZERO / ZERO); }, STATUS_FLOAT_INVALID_OPERATION},
        {"inf - inf", [] { sink = sign_bit(INFINITY_POSITIVE - INFINITY_POSITIVE); },
         STATUS_FLOAT_INVALID_OPERATION},
        {"inf * 0", [] { sink = sign_bit(INFINITY_POSITIVE * ZERO); },
         STATUS_FLOAT_INVALID_OPERATION},
        {"NaN < 1", [] { sink = QUIET_NAN < ONE; }, STATUS_FLOAT_INVALID_OPERATION},
        {"largest + largest", [] { sink = sign_bit(LARGEST + LARGEST); }, STATUS_FLOAT_OVERFLOW},
        {"trunc_to_int(2^31)", [] { sink = trunc_to_int(extended_from_double(2147483648.0)); },
         STATUS_FLOAT_INVALID_OPERATION},
        {"frac_part(inf)", [] { sink = sign_bit(frac_part(INFINITY_POSITIVE)); },
         STATUS_FLOAT_INVALID_OPERATION},
    };
    for (const trapped& trap : cases) {
        SCOPED_TRACE(trap.name);
        fp_reset();
        ASSERT_TRUE(faults(trap.run));
        EXPECT_EQ(last_fault.code, trap.code);
    }
}

[[gnu::noinline]] void divide_by_ten_chain_in_caller(extended x) {
    caller_frame = __builtin_frame_address(0);
    extended kept[4];
    note_place();
    sink = divide_by_ten_while_above(x, ONE, kept, 4) != 0;
}

// The chain of divisions by ten faults at the first division that raises an unmasked
// exception, with the flags of the steps up to it, as the operations one by one would.
TEST_F(FaultModel, AChainOfDivisionsByTenFaultsAtItsFirstInexactStep) {
    fp_env.control_word = X87_CONTROL_WORD & ~FP_PRECISION;
    // 3000 / 10 / 10 / 10 is exact; 3 / 10 rounds.
    ASSERT_TRUE(faults([] { divide_by_ten_chain_in_caller(extended_from_int(3000)); }));
    EXPECT_EQ(last_fault.code, STATUS_FLOAT_INEXACT_RESULT);
    EXPECT_TRUE(just_after_noted_place(last_fault.address));
    EXPECT_EQ(last_fault.frame, caller_frame);
    EXPECT_EQ(fp_env.status_word, FP_PRECISION);
}

// Denormal operands, underflow and inexact results are masked: no fault, sticky flags only.
TEST_F(FaultModel, MaskedExceptionsOnlySetStickyFlags) {
    const extended smallest_normal = {0x8000000000000000u, 0x0001};
    const extended three = extended_from_int(3);
    extended result{};
    ASSERT_FALSE(faults([&] {
        result = ONE / three;
        result = smallest_normal / three;
        result = result + ONE;
    }));
    EXPECT_EQ(fp_env.status_word, FP_PRECISION | FP_UNDERFLOW | FP_DENORMAL);
    EXPECT_FALSE(faults([&] { sink = QUIET_NAN == ONE; }));
    EXPECT_EQ(fp_env.status_word & FP_INVALID, 0);
    fp_reset();
    EXPECT_EQ(fp_env.status_word, 0);
    EXPECT_EQ(fp_env.control_word, X87_CONTROL_WORD);
}

// A comparison with a subnormal operand raises the denormal flag every time: it is noted once
// where it is masked, and faults whenever it is unmasked, also when it is up already.
TEST_F(FaultModel, ComparisonsRaiseTheDenormalFlagForEverySubnormalOperand) {
    const extended subnormal = {0x0000000000000001u, 0x8000};
    const extended pseudo_subnormal = {0x8000000000000000u, 0x0000};
    struct comparison {
        const char* name;
        void (*run)(extended, extended);
    };
    const comparison comparisons[] = {
        {"==", [](extended a, extended b) { sink = a == b; }},
        {"!=", [](extended a, extended b) { sink = a != b; }},
        {"<", [](extended a, extended b) { sink = a < b; }},
        {"<=", [](extended a, extended b) { sink = a <= b; }},
        {">", [](extended a, extended b) { sink = a > b; }},
        {">=", [](extended a, extended b) { sink = a >= b; }},
    };
    for (const comparison& c : comparisons) {
        for (const extended denormal : {subnormal, pseudo_subnormal}) {
            SCOPED_TRACE(std::string(c.name) +
                         (denormal.significand == 1 ? " subnormal" : " pseudo"));
            fp_reset();
            ASSERT_FALSE(faults([&] { c.run(denormal, ONE); }));
            EXPECT_EQ(fp_env.status_word, FP_DENORMAL);
            ASSERT_FALSE(faults([&] { c.run(ZERO, denormal); }));
            EXPECT_EQ(fp_env.status_word, FP_DENORMAL);
            fp_env.control_word &= ~FP_DENORMAL;
            ASSERT_TRUE(faults([&] { c.run(ONE, denormal); }));
            EXPECT_EQ(last_fault.code, STATUS_FLOAT_DENORMAL_OPERAND);
            ASSERT_FALSE(faults([&] { c.run(ZERO, -ZERO); }));
        }
    }
}

// Masked, the same exceptions give the x87 unit's default results instead of a fault.
TEST_F(FaultModel, MaskedTrapsGiveTheDefaultResults) {
    fp_env.control_word = 0x137F;
    EXPECT_TRUE(same(LARGEST * TEN, INFINITY_POSITIVE));
    EXPECT_TRUE(same(ONE / ZERO, INFINITY_POSITIVE));
    EXPECT_TRUE(same(ZERO / ZERO, extended{0xC000000000000000u, 0xFFFF}));
    double destination = 0;
    store_double(BEYOND_DOUBLES, destination);
    EXPECT_EQ(destination, HUGE_VAL);
    EXPECT_EQ(fp_env.pending, 0);
    EXPECT_EQ(fp_env.status_word, FP_OVERFLOW | FP_ZERO_DIVIDE | FP_INVALID | FP_PRECISION);
}

// Ten to the power 4932 is the last power of ten below the largest extended value.
TEST_F(FaultModel, BuildingAPowerOfTenOverflowsAtThe4933rdMultiplication) {
    int multiplications = 0;
    extended power = ONE;
    ASSERT_TRUE(faults([&] {
        for (;;) {
            power = power * TEN;
            ++multiplications;
        }
    }));
    EXPECT_EQ(multiplications, 4932);
    EXPECT_EQ(last_fault.code, STATUS_FLOAT_OVERFLOW);
}

TEST(FaultModelDefault, AFaultWithoutAHookOfTheProgramAborts) {
    EXPECT_DEATH(
        {
            fp_reset();
            sink = sign_bit(ONE / ZERO);
        },
        "");
}

}  // namespace
