// The POSIX process layer: the write loop, and what the system's own file answers (the fatal
// signals, the thread's stack, the load address), each way it has of answering.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "errors/code_place.h"
#include "errors/system.h"
#include "errors/win_process.h"
#include "tests/errors/child_process.h"
#if defined(__linux__)
#include "errors/system_linux.h"
#endif

// Every byte, in order, however the file takes them: a pipe takes at most its capacity at a
// time, and one left non-blocking answers a full pipe with EAGAIN, so the loop goes on from
// where a short write stopped.
TEST(WriteAll, EveryByteInOrderThroughShortWrites) {
    struct row {
        const char* name;
        bool non_blocking;
    };
    std::string bytes(300 * 1024, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    for (const row& r : {row{"blocking pipe", false}, row{"non-blocking pipe", true}}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        if (r.non_blocking) fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
        std::string received;
        std::thread reader([&] {
            char chunk[4096];
            for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) {
                received.append(chunk, static_cast<size_t>(n));
                // A slow reader: the pipe fills, and the writer's next write is short.
                if (received.size() % (64 * 1024) < sizeof chunk) usleep(1000);
            }
        });
        const size_t done = posix_write_all(fds[1], bytes.data(), bytes.size());
        close(fds[1]);
        reader.join();
        close(fds[0]);
        EXPECT_EQ(done, bytes.size()) << r.name;
        EXPECT_TRUE(received == bytes) << r.name << ": " << received.size() << " bytes came";
    }
}

static std::vector<int> fatal_signals() {
    static std::vector<int> numbers;
    numbers.clear();
    posix_for_each_fatal_signal([](int signal_number) { numbers.push_back(signal_number); });
    return numbers;
}

static int child_signal;

static void raise_with_its_default() {
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // A number the C library keeps for itself (glibc's two below SIGRTMIN) cannot be raised.
    if (sigaction(child_signal, &action, nullptr) != 0) _exit(0);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, child_signal);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(child_signal);
    _exit(0);
}

// The list holds exactly the signals whose default action on this system ends the process, but
// those the fault filter takes and those nobody can catch: each one listed ends a child that
// raises it, and each other one leaves it running.
TEST(FatalSignals, TheSystemsListIsEveryCatchableSignalThatEndsTheProcess) {
    const std::vector<int> listed = fatal_signals();
    std::vector<int> sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "listed twice";
    // The faults, the two that cannot be caught, and the stops (whose default would stop the
    // child here for good).
    const int not_listed[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL, SIGKILL,
                              SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU};
    int highest = 31;
#if defined(SIGRTMAX)
    highest = SIGRTMAX;
#endif
    for (int number = 1; number <= highest; ++number) {
        const bool is_listed = std::find(listed.begin(), listed.end(), number) != listed.end();
        if (std::find(std::begin(not_listed), std::end(not_listed), number) !=
            std::end(not_listed)) {
            EXPECT_FALSE(is_listed) << "signal " << number;
            continue;
        }
        child_signal = number;
        const child_outcome outcome = run_in_child(raise_with_its_default);
#if defined(SIGRTMAX)
        // The emulator of a build for another processor cannot deliver every real-time signal
        // (it keeps the highest of its host's for itself, and MIPS has twice as many as the
        // host): raised, they never arrive.
        if (HAROMSZOG_UNDER_EMULATOR && number >= SIGRTMIN && outcome.exit_status == 0) continue;
#endif
        EXPECT_EQ(outcome.signal, is_listed ? number : 0) << "signal " << number;
    }
}

// What start-up asks of the system opens nothing that stays open for the rest of the run.
TEST(StartUpQuestions, LeaveNoDescriptorOpen) {
    const auto open_descriptors = [] {
        std::vector<int> open;
        for (int fd = 0; fd < 1024; ++fd)
            if (fcntl(fd, F_GETFD) != -1) open.push_back(fd);
        return open;
    };
    const std::vector<int> before = open_descriptors();
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    find_load_address();
    EXPECT_NE(high, 0u);
    EXPECT_EQ(open_descriptors(), before);
}

#if defined(__linux__)
// The thread's attributes and, where there is no /proc, the start-up values bound the same
// stack: around this frame, with the same lowest address as far as the resource limit lets
// the stack grow (the attributes end the stack at the first page above the C library's record
// of the program's start, the start-up values above the executable's name: the arguments and
// the environment lie between).
TEST(StackBounds, TheThreadsAttributesAndTheStartUpValuesAgree) {
    const stack_bounds attributes = stack_bounds_from_attributes();
    const stack_bounds start = stack_bounds_from_start();
    const auto inside = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    ASSERT_NE(attributes.high, 0u);
    ASSERT_NE(start.high, 0u);
    for (const stack_bounds& bounds : {attributes, start}) {
        EXPECT_LE(bounds.low, inside);
        EXPECT_GT(bounds.high, inside);
    }
    EXPECT_LE(attributes.high, start.high);
    EXPECT_LT(start.high - attributes.high, 1024u * 1024);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &limit), 0);
    // Only a limit, not none, gives the start-up values the same lowest address.
    if (limit.rlim_cur != RLIM_INFINITY) {
        const uintptr_t apart =
            attributes.low > start.low ? attributes.low - start.low : start.low - attributes.low;
        EXPECT_LT(apart, 64u * 1024);
    }
}

TEST(StackBounds, TheStartUpValuesWhereTheThreadTellsNothing) {
    const stack_bounds start = stack_bounds_from_start();
    const stack_bounds told = stack_bounds_from_attributes();
    struct row {
        const char* name;
        stack_bounds answer;
        stack_bounds expected;
    };
    for (const row& r : {row{"told", told, told}, row{"nothing told", {0, 0}, start}}) {
        const stack_bounds taken = stack_bounds_or_start_values(r.answer);
        EXPECT_EQ(taken.low, r.expected.low) << r.name;
        EXPECT_EQ(taken.high, r.expected.high) << r.name;
    }
}

// dladdr and the dynamic linker's list name the same load address, the one a report's places
// are taken from.
TEST(LoadAddress, DladdrAndTheLoadersListAgree) {
    uintptr_t from_symbol = 1;
    ASSERT_TRUE(load_address_from_symbol(&from_symbol));
    EXPECT_EQ(from_symbol, load_address_from_loader());
    EXPECT_EQ(executable_load_address(), from_symbol);
}
#endif
