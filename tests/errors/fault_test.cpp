// Processor and floating-point faults as run-time errors: the table, real faults of the
// running program, the extended model's faults, and the floating-point unit after start-up.
#include <alloca.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "errors/code_place.h"
#include "errors/error_state.h"
#include "errors/fault_filter.h"
#include "errors/frame_record.h"
#include "errors/runtime.h"
#include "errors/win_process.h"
#include "numtext/fp_environment.h"
#include "tests/errors/child_process.h"
#if defined(__linux__)
#include "errors/system_linux.h"
#endif

TEST(FaultTable, SystemCodesToRunTimeErrors) {
    struct row {
        uint32_t code;
        uint16_t number;
        bool reset;
    };
    const row rows[] = {
        {STATUS_FLOAT_DIVIDE_BY_ZERO, 200, true},
        {STATUS_INTEGER_DIVIDE_BY_ZERO, 200, true},
        {STATUS_ARRAY_BOUNDS_EXCEEDED, 201, false},
        {STATUS_STACK_OVERFLOW, 202, false},
        {STATUS_FLOAT_OVERFLOW, 205, true},
        {STATUS_FLOAT_UNDERFLOW, 206, true},
        {STATUS_FLOAT_DENORMAL_OPERAND, 206, true},
        {STATUS_FLOAT_INVALID_OPERATION, 207, true},
        {STATUS_FLOAT_INEXACT_RESULT, 207, true},
        {STATUS_FLOAT_STACK_CHECK, 207, true},
        {STATUS_INTEGER_OVERFLOW, 215, false},
        {STATUS_ACCESS_VIOLATION, 216, true},
        {STATUS_ILLEGAL_INSTRUCTION, 216, true},
        {STATUS_CONTROL_C_EXIT, 217, true},
        {STATUS_PRIVILEGED_INSTRUCTION, 218, false},
        {0xC0000000, 217, true},  // any other code of error severity
        {0xE06D7363, 217, true},
        {0xFFFFFFFF, 217, true},
        {0x80000003, 255, true},  // warning severity
        {0x40000015, 255, true},
        {0x00000000, 255, true},
    };
    for (const row& r : rows) {
        fault_mapping mapping = map_fault(r.code);
        EXPECT_EQ(mapping.error_number, r.number) << std::hex << r.code;
        EXPECT_EQ(mapping.reset_floating_point, r.reset) << std::hex << r.code;
    }
}

static uint32_t headline_address(const std::string& report) {
    size_t at = report.find(" at $");
    return at == std::string::npos ? 0 : std::stoul(report.substr(at + 5, 8), nullptr, 16);
}

static bool well_formed(const std::string& report, int number) {
    std::string head = "Runtime error " + std::to_string(number) + " at $";
    return report.starts_with(head) && report.ends_with("\r\n\r\n") &&
           report.substr(head.size() + 10, 3) == "  $" &&
           report.substr(head.size() + 13, 8) == report.substr(head.size(), 8);
}

static volatile int int_one = 1;
static volatile int int_zero = 0;
static volatile double double_zero = 0.0;
static volatile double double_huge = 1e308;
static volatile long double extended_zero = 0.0L;
static volatile int sink;
static volatile double double_sink;
static volatile long double extended_sink;

// The floating-point traps and the integer division's are the x86 processor's: aarch64 traps
// neither, s390x only the integer division.
#if defined(__x86_64__) || defined(__i386__)
constexpr bool FLOATING_POINT_TRAPS = true;
// The integer division in assembly, since the sanitizers would stop a division by zero in C++.
[[gnu::noinline]] static void divide_int() {
    int quotient = int_one;
    int divisor = int_zero;
    asm volatile("cltd\n\tidivl %1" : "+a"(quotient) : "r"(divisor) : "edx");
    sink = quotient;
}
#else
constexpr bool FLOATING_POINT_TRAPS = false;
// No sanitizer build exists for these processors: the division in C++ reaches the processor.
[[gnu::noinline]] static void divide_int() {
    sink = int_one / int_zero;
}
#endif
constexpr bool INTEGER_DIVISION_TRAPS =
#if defined(__x86_64__) || defined(__i386__) || defined(__s390x__)
    true;
#else
    false;
#endif
[[gnu::noinline]] static void divide_double() {
    double_sink = 1.0 / double_zero;
}
// Where the product fits the x87 register, only the store to a double overflows, and the x87
// unit signals that at the next floating-point instruction: the load that follows.
[[gnu::noinline]] static void overflow_double() {
    double_sink = double_huge * double_huge;
    double_sink = double_sink + 1.0;
}
[[gnu::noinline]] static void invalid_double() {
    double_sink = double_zero / double_zero;
}
// The x87 unit signals the division at the next floating-point instruction.
[[gnu::noinline]] static void divide_extended() {
    extended_sink = 1.0L / extended_zero;
    extended_sink = extended_sink + 1.0L;
}
static volatile uintptr_t bad_address = 16;
[[gnu::noinline]] static void write_to_bad_address() {
    *reinterpret_cast<volatile int*>(bad_address) = 1;
}
// An instruction that every processor of its kind rejects (__builtin_trap is a breakpoint on
// aarch64, RISC-V, POWER and MIPS, which is no illegal instruction).
[[gnu::noinline]] static void illegal_instruction() {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("ud2");
#elif defined(__aarch64__)
    asm volatile("udf #0");
#elif defined(__s390x__)
    asm volatile(".short 0");
#elif defined(__riscv)
    asm volatile("unimp");
#elif defined(__powerpc64__)
    asm volatile(".long 0");
#elif defined(__mips__)
    asm volatile(".word 0x0000000e");  // a function code of no instruction of the family
#else
    __builtin_trap();
#endif
}
constexpr size_t RECURSION_PAD = 256;  // the bytes of each step's frame but its record
[[gnu::noinline]] static int recurse_forever(int depth) {
    volatile char pad[RECURSION_PAD];
    pad[0] = static_cast<char>(depth);
    // The test of a volatile keeps the compiler from calling the recursion endless.
    if (pad[0] == 1 && int_zero == 1) return 0;
    return recurse_forever(depth + 1) + pad[0];
}
[[gnu::noinline]] static void overflow_stack() {
    sink = recurse_forever(0);
}
// The stack ends this many bytes further into the recursion's frames (below).
static size_t overflow_shift = 0;
[[gnu::noinline]] static void overflow_stack_shifted() {
    auto* shift = static_cast<volatile char*>(alloca(overflow_shift + 1));
    shift[0] = 0;
    overflow_stack();
}
#if defined(__linux__)
// As where the thread's attributes tell nothing (a root without /proc): the stack as the
// start-up values bound it.
[[gnu::noinline]] static void overflow_stack_in_start_up_bounds() {
    const stack_bounds start = stack_bounds_from_start();
    error_record.stack_low = start.low;
    error_record.stack_high = start.high;
    overflow_stack();
}
#endif
// As the extended model hands over its overflow: its caller's place and frame.
[[gnu::noinline]] static void model_overflow() {
    fp_fault_hook(STATUS_FLOAT_OVERFLOW, __builtin_return_address(0), CALLER_FRAME());
}

// The addresses of a report's back-trace lines, after the headline and the place's line.
static std::vector<uint32_t> back_trace(const std::string& report) {
    std::vector<uint32_t> places;
    size_t at = report.find("\r\n  $");
    if (at != std::string::npos) at = report.find("\r\n  $", at + 2);
    for (; at != std::string::npos; at = report.find("\r\n  $", at + 2))
        places.push_back(static_cast<uint32_t>(std::stoul(report.substr(at + 5, 8), nullptr, 16)));
    return places;
}

static bool lies_in(uint32_t place, const void* function, uint32_t reach) {
    const uint32_t start = code_place(function);
    return place > start && place < start + reach;
}

static void (*child_fault)();
static rlim_t child_stack_limit = 0;  // 0: the limit the child inherits

static void start_and_fault() {
    if (child_stack_limit != 0) {
        rlimit limit{};
        getrlimit(RLIMIT_STACK, &limit);
        limit.rlim_cur = child_stack_limit;
        if (setrlimit(RLIMIT_STACK, &limit) != 0) _exit(249);
    }
    connect_model_faults();
    start_program();
    child_fault();
    halt_program(0);
}

static const void* const CHILD_ENTRY = reinterpret_cast<const void*>(&start_and_fault);
static const void* const RECURSION = reinterpret_cast<const void*>(&recurse_forever);

struct fault_row {
    const char* name;
    void (*fault)();
    int number;
    uint32_t reach;  // how far into the function the reported place may lie
    // The function that every back-trace line returns into, and how many lines there are. A
    // function that calls nothing keeps no record of its return on x86-64, Arm, RISC-V and
    // MIPS, and one on aarch64 and s390x (on POWER its line is the return that an earlier call
    // left in the caller's frame): its fault has no line or one.
    const void* caller;
    size_t fewest_lines;
    size_t most_lines;
};

static void expect_run_time_errors(const fault_row* rows, size_t count) {
    find_load_address();
    for (const fault_row& r : std::span(rows, count)) {
        child_fault = r.fault;
        child_outcome outcome = run_in_child(start_and_fault, output_channel::file);
        EXPECT_EQ(outcome.signal, 0) << r.name;
        EXPECT_EQ(outcome.exit_status, r.number) << r.name;
        EXPECT_TRUE(well_formed(outcome.output, r.number)) << r.name << ": " << outcome.output;
        EXPECT_EQ(outcome.error_output, "") << r.name;
        if (r.reach != 0) {
            uint32_t function = code_place(reinterpret_cast<const void*>(r.fault));
            uint32_t place = headline_address(outcome.output);
            EXPECT_GE(place, function) << r.name;
            EXPECT_LT(place, function + r.reach) << r.name;
        }
        const std::vector<uint32_t> lines = back_trace(outcome.output);
        EXPECT_GE(lines.size(), r.fewest_lines) << r.name << ": " << outcome.output;
        EXPECT_LE(lines.size(), r.most_lines) << r.name << ": " << outcome.output;
        // A call lies this far into its function at most, in the sanitizer build as well.
        constexpr uint32_t CALL_REACH = 1024;
        for (uint32_t line : lines)
            EXPECT_TRUE(lies_in(line, r.caller, CALL_REACH)) << r.name << ": " << outcome.output;
    }
}

// The faults that every processor has.
TEST(Faults, BecomeRunTimeErrorsAtTheFaultingPlace) {
    const fault_row rows[] = {
        {"bad address", write_to_bad_address, 216, 256, CHILD_ENTRY, 0, 1},
        {"illegal instruction", illegal_instruction, 216, 256, CHILD_ENTRY, 0, 1},
    };
    expect_run_time_errors(rows, std::size(rows));
}

// A stack overflow is one, with its back-trace, under the usual 8 MiB limit of the stack and
// under a larger one. Under an emulator that gives the program a stack of its own the new limit
// changes nothing, which the bounds then see as well.
TEST(Faults, StackOverflowUnderTheStacksLimit) {
    constexpr rlim_t MIB = 1024 * 1024;
    rlimit found{};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &found), 0);
    const fault_row rows[] = {
        // The walk stops at the file's limit of lines, deep in the recursion.
        {"stack overflow", overflow_stack, 202, 0, RECURSION, 257, 257},
#if defined(__linux__)
        {"stack overflow in the start-up values' bounds", overflow_stack_in_start_up_bounds, 202, 0,
         RECURSION, 257, 257},
#endif
    };
    for (rlim_t limit : {8 * MIB, 32 * MIB}) {
        if (found.rlim_max != RLIM_INFINITY && found.rlim_max < limit) continue;
        SCOPED_TRACE(testing::Message() << "a stack limit of " << limit / MIB << " MiB");
        child_stack_limit = limit;
        expect_run_time_errors(rows, std::size(rows));
    }
    child_stack_limit = 0;
}

// Wherever in a frame the stack runs out, in the body or between two stores of the prologue
// (which on MIPS follow the frame's allocation), the walk goes on from the caller's frame.
TEST(Faults, StackOverflowAtEveryPlaceOfAFrame) {
    rlimit found{};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &found), 0);
    const fault_row rows[] = {
        {"stack overflow", overflow_stack_shifted, 202, 0, RECURSION, 257, 257}};
    // Not what the child inherits, which may be no limit at all.
    child_stack_limit = std::min<rlim_t>(8 * 1024 * 1024, found.rlim_max);
    for (overflow_shift = 0; overflow_shift < 2 * RECURSION_PAD; overflow_shift += 8) {
        SCOPED_TRACE(testing::Message() << "the stack shifted by " << overflow_shift << " bytes");
        expect_run_time_errors(rows, std::size(rows));
    }
    overflow_shift = 0;
    child_stack_limit = 0;
}

TEST(Faults, IntegerDivisionByZero) {
    if (!INTEGER_DIVISION_TRAPS) GTEST_SKIP() << "this processor's integer division does not trap";
    const fault_row rows[] = {
        {"integer division by zero", divide_int, 200, 256, CHILD_ENTRY, 0, 1}};
    expect_run_time_errors(rows, std::size(rows));
}

TEST(Faults, FloatingPointTrapsOfTheX86Units) {
    if (!FLOATING_POINT_TRAPS) GTEST_SKIP() << "no x87 unit and no SSE traps on this processor";
    const fault_row rows[] = {
        {"double division by zero", divide_double, 200, 256, CHILD_ENTRY, 0, 1},
        {"double overflow", overflow_double, 205, 256, CHILD_ENTRY, 0, 1},
        {"double invalid operation", invalid_double, 207, 256, CHILD_ENTRY, 0, 1},
        {"extended division by zero", divide_extended, 200, 256, CHILD_ENTRY, 0, 1},
    };
    expect_run_time_errors(rows, std::size(rows));
}

[[gnu::noinline]] static void calls_the_model() {
    model_overflow();
    asm volatile("" ::: "memory");
}

static void model_fault_after_start() {
    connect_model_faults();
    start_program();
    calls_the_model();
    halt_program(0);
}

TEST(Faults, ExtendedModelFaultsReachTheSameFilter) {
    child_outcome outcome = run_in_child(model_fault_after_start, output_channel::file);
    EXPECT_EQ(outcome.exit_status, 205);
    EXPECT_TRUE(well_formed(outcome.output, 205)) << outcome.output;
    find_load_address();
    uint32_t function = code_place(reinterpret_cast<const void*>(&calls_the_model));
    uint32_t place = headline_address(outcome.output);
    EXPECT_GT(place, function);
    EXPECT_LT(place, function + 256);
    // Headline, address line, the return into the stand-in for the process entry, empty line.
    EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 4);
}

static void signal_from_outside() {
    connect_model_faults();
    start_program();
    kill(getpid(), SIGSEGV);
    halt_program(0);
}

TEST(Faults, SignalsSentByAnotherProcessAreNotFaults) {
    child_outcome outcome = run_in_child(signal_from_outside, output_channel::file);
    EXPECT_EQ(outcome.signal, SIGSEGV);
    EXPECT_EQ(outcome.output, "");
}

#if defined(__x86_64__) || defined(__i386__)
static void report_control_words() {
    connect_model_faults();
    start_program();
    uint16_t x87 = 0;
    uint32_t sse = 0;
    asm volatile("fnstcw %0" : "=m"(x87));
    asm volatile("stmxcsr %0" : "=m"(sse));
    bool model = fp_env.control_word == X87_CONTROL_WORD && fp_env.pending == 0;
    // Bit 6 of the x87 control word is reserved and reads back as 1.
    x87 = static_cast<uint16_t>(x87 & ~0x0040);
    _exit((x87 == X87_CONTROL_WORD ? 0 : 1) | (sse == SSE_CONTROL_WORD ? 0 : 2) | (model ? 0 : 4));
}

TEST(StartUp, LoadsTheControlWords) {
    child_outcome outcome = run_in_child(report_control_words, output_channel::file);
    EXPECT_EQ(outcome.exit_status, 0);
}
#else
TEST(StartUp, LoadsTheControlWords) {
    GTEST_SKIP() << "no x87 unit and no SSE register on this processor";
}
#endif

static void fault_during_the_walk() {
    connect_model_faults();
    start_program();
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    // Inside the stack's bounds but far below its pages in use: reading it faults.
    run_error(200, reinterpret_cast<const void*>(&fault_during_the_walk),
              reinterpret_cast<const void*>(low + 64));
}

TEST(Faults, AFaultDuringTheBackTraceEndsOnlyTheWalk) {
    child_outcome outcome = run_in_child(fault_during_the_walk, output_channel::file);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.exit_status, 200);
    EXPECT_TRUE(well_formed(outcome.output, 200)) << outcome.output;
    EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 3);
}

// A fault injected into the end's own steps: each step tells the side channel that it ran.
static void note_step(char step) {
    if (write(SIDE_OUTPUT_FD, &step, 1) != 1) _exit(252);
}
static void flush_that_faults() {
    note_step('F');
    write_to_bad_address();
}
static void restore_that_notes(terminal_end) {
    note_step('R');
}
static void restore_that_faults(terminal_end) {
    note_step('R');
    write_to_bad_address();
}

static void normal_end() {
    halt_program(0);
}
static void end_with_error_106() {
    run_error(106, reinterpret_cast<const void*>(&note_step), nullptr);
}

static void (*end_after_start)();

static void start_and_end_with_injected_faults() {
    connect_model_faults();
    start_program();
    end_after_start();
}

TEST(FaultsDuringTheEnd, SkipTheScreenTheSecondTimeAndExitTheThirdTime) {
    struct row {
        const char* name;
        void (*restore)(terminal_end how);
        void (*end)();
        int status;
        const char* steps;  // F: the screen flush ran, R: the terminal restore ran
        int report;         // the number in the report's headline; 0: no report
    };
    const row rows[] = {
        // The flush faults at a normal end: the fault is the error, reported once.
        {"normal end", restore_that_notes, normal_end, 216, "FR", 216},
        // The flush faults while a run-time error ends the program: the first error is
        // reported and gives the status.
        {"run-time error", restore_that_notes, end_with_error_106, 106, "FR", 106},
        // The restore faults as well: the third fault ends the process at once, with the
        // status of the first error and no report.
        {"third fault", restore_that_faults, end_with_error_106, 106, "FR", 0},
        {"third fault at a normal end", restore_that_faults, normal_end, 216, "FR", 0},
    };
    for (const row& r : rows) {
        screen_flush_hook = flush_that_faults;
        terminal_end_hook = r.restore;
        end_after_start = r.end;
        child_outcome outcome = run_in_child(start_and_end_with_injected_faults);
        screen_flush_hook = nullptr;
        terminal_end_hook = nullptr;
        EXPECT_EQ(outcome.signal, 0) << r.name;
        EXPECT_EQ(outcome.exit_status, r.status) << r.name;
        EXPECT_EQ(outcome.side_output, r.steps) << r.name;
        if (r.report != 0) {
            EXPECT_TRUE(well_formed(outcome.output, r.report)) << r.name << ": " << outcome.output;
        } else {
            EXPECT_EQ(outcome.output, "") << r.name;
        }
        EXPECT_EQ(outcome.error_output, "") << r.name;
    }
}
