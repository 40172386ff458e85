// The Windows pieces of the process layer that are ours: which faults the filter takes, and the
// back-trace's step from frame to frame through the image's unwind data.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "errors/fault_scope.h"
#include "errors/frame_unwind.h"
#include "errors/win_process.h"

namespace {

constexpr uintptr_t STACK_LOW = 0x10000;
constexpr uintptr_t STACK_HIGH = 0x20000;

struct fault_case {
    const char* name;
    DWORD code;
    uintptr_t stack_pointer;
    ULONG_PTR access_kind;  // the access violation's first parameter: 0 read, 1 write, 8 execute
    uint8_t instruction[4];
    bool programs;
};

const fault_case FAULT_CASES[] = {
    {"overflow on the program's stack", STATUS_FLOAT_OVERFLOW, 0x18000, 0, {0xDD, 0x18}, true},
    {"access violation on its stack", STATUS_ACCESS_VIOLATION, 0x18000, 0, {0x8B, 0x00}, true},
    {"lowest address of the stack", STATUS_ACCESS_VIOLATION, STACK_LOW, 0, {0x8B, 0x00}, true},
    {"above the stack", STATUS_ACCESS_VIOLATION, STACK_HIGH, 0, {0x8B, 0x00}, false},
    {"below the stack", STATUS_FLOAT_OVERFLOW, STACK_LOW - 8, 0, {0xDD, 0x18}, false},
    {"prefetchnta", STATUS_ACCESS_VIOLATION, 0x18000, 0, {0x0F, 0x18, 0x00}, false},
    {"prefetcht2 with a REX prefix",
     STATUS_ACCESS_VIOLATION,
     0x18000,
     0,
     {0x41, 0x0F, 0x18, 0x18},
     false},
    {"prefetchw", STATUS_ACCESS_VIOLATION, 0x18000, 1, {0x0F, 0x0D, 0x08}, false},
    {"0F 18 /4 is no prefetch", STATUS_ACCESS_VIOLATION, 0x18000, 0, {0x0F, 0x18, 0x20}, true},
    {"the fetch itself faulted", STATUS_ACCESS_VIOLATION, 0x18000, 8, {0x0F, 0x18, 0x00}, true},
    {"a prefetch's bytes under another fault",
     STATUS_ILLEGAL_INSTRUCTION,
     0x18000,
     0,
     {0x0F, 0x18, 0x00},
     true},
};

TEST(FaultScope, TakesTheFaultsOfItsStackButNotPrefetches) {
    for (const fault_case& c : FAULT_CASES) {
        SCOPED_TRACE(c.name);
        uint8_t code[16] = {};
        std::memcpy(code, c.instruction, sizeof c.instruction);
        EXCEPTION_RECORD record{};
        record.ExceptionCode = c.code;
        record.ExceptionAddress = code;
        record.NumberParameters = 2;
        record.ExceptionInformation[0] = c.access_kind;
        CONTEXT registers{};
        registers.Rsp = c.stack_pointer;
        EXCEPTION_POINTERS info{&record, &registers};
        EXPECT_EQ(fault_is_programs(info, STACK_LOW, STACK_HIGH), c.programs);
    }
}

// A chain of three functions that each save callee-saved registers, which puts their frame
// pointer below those saves, away from the saved frame link: each records its own frame
// pointer and where it returns to, and the innermost walks the chain while it is live.
struct frame_record {
    uintptr_t frame;
    uintptr_t return_address;
};
frame_record recorded[3];
frame_record walked[3];
bool walk_went_on[3];

[[gnu::noinline]] const void* place_of_call() {
    return __builtin_return_address(0);
}

// The caller's frame pointer is the link that this function's own, plain frame saved.
[[gnu::noinline]] void record_frame(int depth, const void* return_address) {
    recorded[depth] = {static_cast<const uintptr_t*>(__builtin_frame_address(0))[0],
                       reinterpret_cast<uintptr_t>(return_address)};
}

[[gnu::noinline]] void walk(const void* place, uintptr_t frame) {
    uintptr_t at = reinterpret_cast<uintptr_t>(place);
    for (int depth = 0; depth < 3; ++depth) {
        walk_went_on[depth] =
            frame_unwind(at, frame, walked[depth].frame, walked[depth].return_address);
        frame = walked[depth].frame;
    }
}

#define CLOBBER_SAVED_REGISTERS() \
    asm volatile("" ::: "rbx", "rsi", "rdi", "r12", "r13", "r14", "r15", "xmm6", "xmm7")

[[gnu::noinline]] void innermost() {
    CLOBBER_SAVED_REGISTERS();
    record_frame(0, __builtin_return_address(0));
    walk(place_of_call(), recorded[0].frame);
    CLOBBER_SAVED_REGISTERS();
}

[[gnu::noinline]] void middle() {
    CLOBBER_SAVED_REGISTERS();
    record_frame(1, __builtin_return_address(0));
    innermost();
    CLOBBER_SAVED_REGISTERS();
}

[[gnu::noinline]] void outermost() {
    CLOBBER_SAVED_REGISTERS();
    record_frame(2, __builtin_return_address(0));
    middle();
    CLOBBER_SAVED_REGISTERS();
}

TEST(FrameUnwind, StepsThroughFramesWhosePointerIsNotAtTheLink) {
    outermost();
    for (int depth = 0; depth < 3; ++depth) {
        SCOPED_TRACE(depth);
        ASSERT_TRUE(walk_went_on[depth]);
        EXPECT_EQ(walked[depth].return_address, recorded[depth].return_address);
        // The link of the outermost is the test's own frame, which nothing recorded.
        if (depth < 2) {
            EXPECT_EQ(walked[depth].frame, recorded[depth + 1].frame);
        }
    }
}

TEST(FrameUnwind, EndsAtAPlaceWithoutUnwindData) {
    static const uint8_t not_code[16] = {};
    uintptr_t place = reinterpret_cast<uintptr_t>(not_code);
    uintptr_t link = 0;
    uintptr_t return_address = 0;
    EXPECT_FALSE(frame_unwind(place, reinterpret_cast<uintptr_t>(__builtin_frame_address(0)), link,
                              return_address));
}

}  // namespace
