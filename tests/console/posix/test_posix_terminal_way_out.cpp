// The real terminal's ways out by signal, against a pseudo-terminal whose answers the test
// writes itself (it answers for the kitty protocol, so that there are flags to pop): every
// signal that ends a process gives the terminal back first; a suspend reads the answer to its
// fence safely, however it is cut short; a processor fault and a stop take effect at once while
// the terminal does not read; a fault neither draws nor stops; and fatal signals and processor
// faults at random moments of a busy drawing (a large window, a resize storm, fast typing) always
// end the program at once, with the terminal as it was found.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

using steady = std::chrono::steady_clock;

const std::string DRIVER = TERMINAL_DRIVER_COMMAND;
const std::string QUERY = "\x1b[6n\x1b[?u\x1b[c";
const std::string KITTY_ANSWERS = "\x1b[1;1R\x1b[?0u\x1b[?62;c";
const std::string KITTY_PUSH = "\x1b[>27u";
const std::string KITTY_POP = "\x1b[<u";

// The driver's command in a foreground job of its own under a minimal job-control shell, which
// stays as long as the job does (and ends with its status): the job's process group is not
// orphaned, so a stop stops it.
[[noreturn]] void run_as_foreground_job(const std::string& command) {
    signal(SIGTTOU, SIG_IGN);
    const pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        tcsetpgrp(0, getpid());
        signal(SIGTTOU, SIG_DFL);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(job, job);
    for (;;) {
        int status = 0;
        if (waitpid(job, &status, WUNTRACED | WCONTINUED) == job &&
            (WIFEXITED(status) || WIFSIGNALED(status))) {
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
    }
}

// The driver on the slave side of a pseudo-terminal; the test is the terminal. As a job, pid is
// the job-control shell's; the driver's is the terminal's foreground process group.
struct terminal_run {
    int master = -1;
    pid_t pid = -1;
    std::string output;
    int status = 0;  // once ended

    terminal_run(const std::string& arguments, int columns, int rows,
                 const char* term = "xterm-256color", bool as_job = false) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            // The signals that dump a core end the driver without leaving one behind.
            rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            setenv("TERM", term, 1);
            const std::string command = "exec " + DRIVER + " " + arguments;
            if (as_job) run_as_foreground_job(command);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~terminal_run() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
    }

    // What the driver has written, up to `wait_ms` for more.
    void take_output(int wait_ms) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, wait_ms) <= 0) return;
        char chunk[65536];
        for (;;) {
            const ssize_t n = read(master, chunk, sizeof chunk);
            if (n <= 0) return;
            output.append(chunk, static_cast<size_t>(n));
        }
    }

    bool read_until(const std::string& text, int timeout_ms = 3000) {
        const auto deadline = steady::now() + std::chrono::milliseconds(timeout_ms);
        while (output.find(text) == std::string::npos) {
            if (steady::now() >= deadline) return false;
            take_output(10);
        }
        return true;
    }

    void type(const std::string& bytes) {
        const ssize_t ignored = write(master, bytes.data(), bytes.size());
        (void)ignored;
    }

    // Whether the driver ended within `timeout_ms`, reading what it writes meanwhile.
    bool ended_within(int timeout_ms) {
        const auto deadline = steady::now() + std::chrono::milliseconds(timeout_ms);
        while (steady::now() < deadline) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                take_output(0);
                return true;
            }
            take_output(1);
        }
        return false;
    }

    void resize(int columns, int rows) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ioctl(master, TIOCSWINSZ, &size);
    }
};

// The settings a fresh pseudo-terminal has, which the driver found.
termios fresh_settings() {
    termios found{};
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
        tcgetattr(slave, &found);
        close(slave);
        close(master);
    }
    return found;
}

// The terminal is as it was found: its settings, no kitty flags pushed and not popped, the
// keypad not left in application mode.
::testing::AssertionResult given_back(const terminal_run& run, const termios& found) {
    termios left{};
    if (tcgetattr(run.master, &left) != 0) return ::testing::AssertionFailure() << "no settings";
    if (left.c_lflag != found.c_lflag || left.c_iflag != found.c_iflag ||
        left.c_cc[VMIN] != found.c_cc[VMIN]) {
        return ::testing::AssertionFailure() << "the settings are the program's";
    }
    const size_t push = run.output.rfind(KITTY_PUSH);
    if (push != std::string::npos && run.output.find(KITTY_POP, push) == std::string::npos) {
        return ::testing::AssertionFailure() << "the kitty flags stay pushed";
    }
    const size_t application = run.output.rfind("\x1b=");
    if (application != std::string::npos &&
        run.output.find("\x1b>", application) == std::string::npos) {
        return ::testing::AssertionFailure() << "the keypad stays in application mode";
    }
    return ::testing::AssertionSuccess();
}

TEST(FatalSignals, EveryOneGivesTheTerminalBackAndEndsAsTheSignalWould) {
    const termios found = fresh_settings();
    // SEGV, BUS, FPE and ILL sent by another process are no fault of the program's: no report,
    // the signal's own end. (SIGPIPE is ignored from the start: a write to a closed pipe is an
    // error of the write.)
    const int signals[] = {SIGHUP,   SIGINT,    SIGQUIT, SIGTERM,   SIGUSR1, SIGUSR2,
                           SIGALRM,  SIGVTALRM, SIGPROF, SIGXCPU,   SIGXFSZ, SIGSYS,
                           SIGTRAP,  SIGABRT,   SIGIO,   SIGSTKFLT, SIGPWR,  SIGRTMIN,
                           SIGRTMAX, SIGSEGV,   SIGBUS,  SIGFPE,    SIGILL};
    for (int signal_number : signals) {
        // An emulator keeps the highest real-time signals for itself: one sent to it never
        // reaches the program.
        if (signal_number == SIGRTMAX && DRIVER.find("qemu") != std::string::npos) continue;
        terminal_run run("mark", 40, 10);
        ASSERT_TRUE(run.read_until(QUERY)) << signal_number;
        run.type(KITTY_ANSWERS);
        ASSERT_TRUE(run.read_until(KITTY_PUSH)) << signal_number;
        ASSERT_TRUE(run.read_until("X")) << signal_number;
        kill(run.pid, signal_number);
        ASSERT_TRUE(run.ended_within(3000)) << signal_number;
        EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == signal_number)
            << signal_number << ": status " << run.status;
        EXPECT_TRUE(given_back(run, found)) << signal_number;
        EXPECT_EQ(run.output.find("Runtime error"), std::string::npos) << signal_number;
    }
}

// Under the kitty protocol a suspend pops the flags and reads the answer to a query behind the
// pop; an answer cut short by NUL bytes is read as any other bytes. (The driver leads its own
// session, so the stop itself does not happen.)
TEST(Suspend, ReadsAFenceAnswerCutShortSafely) {
    terminal_run run("mark", 40, 10);
    ASSERT_TRUE(run.read_until(QUERY));
    run.type(KITTY_ANSWERS);
    ASSERT_TRUE(run.read_until(KITTY_PUSH));
    ASSERT_TRUE(run.read_until("X"));
    run.output.clear();
    kill(run.pid, SIGTSTP);
    ASSERT_TRUE(run.read_until(KITTY_POP + "\x1b>\x1b[c"));
    run.type(std::string("\x1b[?\0\0", 5));
    run.type("\x1b[?62;c");
    // Taken again and drawn again: the mark where it was.
    ASSERT_TRUE(run.read_until(KITTY_PUSH));
    ASSERT_TRUE(run.read_until("X"));
    run.type("\x1b[113u");
    ASSERT_TRUE(run.ended_within(3000));
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
}

// A processor fault while the terminal has stopped reading (its buffer full, the drawing
// blocked in a write): the end gives up on what the terminal has not read, and the report and
// the terminal's settings still come at once.
TEST(TerminalThatDoesNotRead, AProcessorFaultStillEndsTheProgramAtOnce) {
    const termios found = fresh_settings();
    constexpr int FAULT_AFTER_MS = 400;
    terminal_run run("busy " + std::to_string(FAULT_AFTER_MS * 1000), 400, 160);
    ASSERT_TRUE(run.read_until(QUERY));
    run.type(KITTY_ANSWERS);
    ASSERT_TRUE(run.read_until(KITTY_PUSH));
    // From here on nothing is read until the end.
    const auto stalled = steady::now();
    int status = 0;
    bool ended = false;
    while (!ended && steady::now() - stalled < std::chrono::milliseconds(FAULT_AFTER_MS + 1000)) {
        ended = waitpid(run.pid, &status, WNOHANG) == run.pid;
        usleep(1000);
    }
    ASSERT_TRUE(ended) << "still alive a second after the fault";
    run.pid = -1;
    run.take_output(100);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 216) << status;
    EXPECT_NE(run.output.find("Runtime error 216 at $"), std::string::npos);
    EXPECT_TRUE(given_back(run, found));
}

// The state letter of a process in /proc (T: stopped); '?' when it cannot be read.
char process_state(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return '?';
    char state = '?';
    if (std::fscanf(file, "%*d (%*[^)]) %c", &state) != 1) state = '?';
    std::fclose(file);
    return state;
}

// SIGTSTP to the driver, as a terminal that does not read holds its output: the stop takes
// effect within a second, with the terminal's settings and keys given back as on Ctrl+Z; then
// SIGCONT, and the driver takes the terminal again.
void expect_a_stop_at_once_and_a_resume(terminal_run& run, pid_t driver, const termios& found) {
    const auto sent = steady::now();
    kill(driver, SIGTSTP);
    while (process_state(driver) != 'T' && steady::now() - sent < std::chrono::seconds(2))
        usleep(1000);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - sent).count();
    ASSERT_EQ(process_state(driver), 'T') << "not stopped 2 s after SIGTSTP";
    EXPECT_LT(took, 1000);
    std::printf("stopped %lld ms after SIGTSTP\n", static_cast<long long>(took));
    // Given back: the settings as found, and the keys (behind them the fence's query, when the
    // terminal took the stop's bytes in time).
    run.output.clear();
    run.take_output(200);
    EXPECT_TRUE(given_back(run, found));
    EXPECT_NE(run.output.find("\x1b[0m" + KITTY_POP + "\x1b>"), std::string::npos)
        << run.output.size();

    run.output.clear();
    kill(driver, SIGCONT);
    ASSERT_TRUE(run.read_until(KITTY_PUSH));
    termios taken{};
    ASSERT_EQ(tcgetattr(run.master, &taken), 0);
    EXPECT_EQ(taken.c_lflag & ICANON, 0u);
}

// The driver, a job of its own, once its kitty flags are pushed.
pid_t driver_under_kitty(terminal_run& run) {
    if (!run.read_until(QUERY)) return -1;
    run.type(KITTY_ANSWERS);
    if (!run.read_until(KITTY_PUSH)) return -1;
    const pid_t driver = tcgetpgrp(run.master);
    return driver > 0 && driver != run.pid ? driver : -1;
}

// A stop while the terminal has stopped reading (its buffer full, the drawing blocked in a
// write) cannot wait for the write.
TEST(TerminalThatDoesNotRead, AStopInABlockedWriteTakesEffectAtOnce) {
    const termios found = fresh_settings();
    terminal_run run("busy", 400, 160, "xterm-256color", true);
    const pid_t driver = driver_under_kitty(run);
    ASSERT_GT(driver, 0);
    // From here on nothing is read, until the driver's writes block.
    int queued = 0;
    for (int tries = 0; tries < 200 && queued < 2048; ++tries) {
        usleep(5000);
        ioctl(run.master, FIONREAD, &queued);
    }
    usleep(100000);
    ASSERT_GE(queued, 2048) << "the terminal's buffer has not filled";
    expect_a_stop_at_once_and_a_resume(run, driver, found);
    kill(driver, SIGTERM);
    ASSERT_TRUE(run.ended_within(3000));
    EXPECT_TRUE(given_back(run, found));
}

// Nor can a stop at the key wait, whose own bytes find no room in the terminal's buffer (filled
// here by another writer to the terminal).
TEST(TerminalThatDoesNotRead, AStopAtTheKeyWaitTakesEffectAtOnce) {
    const termios found = fresh_settings();
    terminal_run run("mark", 40, 10, "xterm-256color", true);
    const pid_t driver = driver_under_kitty(run);
    ASSERT_GT(driver, 0);
    ASSERT_TRUE(run.read_until("X"));
    const int other = open(ptsname(run.master), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    ASSERT_GE(other, 0);
    const char filler[256] = {};
    while (write(other, filler, sizeof filler) > 0) {
    }
    while (write(other, filler, 1) > 0) {
    }
    close(other);
    expect_a_stop_at_once_and_a_resume(run, driver, found);
    ASSERT_TRUE(run.read_until("X"));
    run.type("q");
    ASSERT_TRUE(run.ended_within(3000));
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    EXPECT_TRUE(given_back(run, found));
}

// A processor fault while a resize and a suspend wait for the next batch point: the handler
// neither draws (a teletype's row would be printed again on a line of its own after the
// suspend) nor stops, nor reads; the report follows what was drawn before.
TEST(ProcessorFault, NeitherServesTheSignalsRequestsNorDraws) {
    const termios found = fresh_settings();
    terminal_run run("pending-fault", 40, 10, "dumb", true);
    ASSERT_TRUE(run.ended_within(3000));
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 216) << run.status;
    run.take_output(100);
    const size_t report = run.output.find("Runtime error 216 at $");
    ASSERT_NE(report, std::string::npos) << run.output;
    EXPECT_EQ(run.output.substr(0, report), "MARK");
    EXPECT_TRUE(given_back(run, found));
}

// Each run draws a 400x160 window again and again while the window's size changes every few
// milliseconds and keys come, and ends by SIGTERM from outside or by a processor fault of its
// own, at a random moment: before or after the kitty flags are pushed, in the middle of a
// batch or between two. Every run ends within a second of that moment, with the terminal given
// back and the right ending: the signal's own, or the report and status 216 of the fault.
TEST(FatalSignalsAtRandomMoments, EndEveryRunAtOnceWithTheTerminalGivenBack) {
    const char* runs_setting = std::getenv("WAY_OUT_RUNS");
    const int runs = runs_setting != nullptr ? std::atoi(runs_setting) : 200;
    const termios found = fresh_settings();
    std::mt19937 random(20);
    int ended_well = 0;
    for (int run_index = 0; run_index < runs; ++run_index) {
        const bool fault = run_index % 2 == 1;
        const int moment_ms = std::uniform_int_distribution<int>(0, 120)(random);
        const std::string arguments =
            fault ? "busy " + std::to_string(moment_ms * 1000 + 1) : std::string("busy");
        terminal_run run(arguments, 400, 160);
        const auto start = steady::now();
        auto moment = start + std::chrono::milliseconds(moment_ms);
        bool answered = false;
        bool signalled = fault;
        bool ended = false;
        bool drawing = false;
        for (int step = 0; !ended && steady::now() < moment + std::chrono::seconds(3); ++step) {
            run.take_output(1);
            // The fault's timer starts before the first batch: the fault comes at the latest
            // that long after the first bytes, however long the start took on a busy machine.
            if (!drawing && !run.output.empty()) {
                drawing = true;
                if (fault) moment = steady::now() + std::chrono::milliseconds(moment_ms);
            }
            if (!answered && run.output.find(QUERY) != std::string::npos) {
                run.type(KITTY_ANSWERS);
                answered = true;
            }
            if (answered) {
                run.resize(step % 2 == 0 ? 399 : 400, step % 3 == 0 ? 159 : 160);
                run.type(step % 5 == 0 ? "\x1b[51;1u\x1b[51;1:3u" : "3\x7f");
            }
            if (!signalled && steady::now() >= moment) {
                kill(run.pid, SIGTERM);
                signalled = true;
            }
            int status = 0;
            if (waitpid(run.pid, &status, WNOHANG) == run.pid) {
                run.pid = -1;
                run.status = status;
                ended = true;
                run.take_output(0);
            }
        }
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            steady::now() - std::min(moment, steady::now()));
        if (!ended) {
            ADD_FAILURE() << "run " << run_index << " hangs";
            continue;
        }
        bool right = took.count() < 1000;
        EXPECT_LT(took.count(), 1000) << "run " << run_index;
        EXPECT_TRUE(given_back(run, found)) << "run " << run_index;
        right = right && given_back(run, found);
        if (fault) {
            const bool report = WIFEXITED(run.status) && WEXITSTATUS(run.status) == 216 &&
                                run.output.find("Runtime error 216 at $") != std::string::npos;
            EXPECT_TRUE(report) << "run " << run_index << ": status " << run.status;
            right = right && report;
        } else {
            const bool own_end = WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGTERM;
            EXPECT_TRUE(own_end) << "run " << run_index << ": status " << run.status;
            right = right && own_end;
        }
        if (right) ++ended_well;
    }
    std::printf("%d of %d runs ended at once with the terminal given back\n", ended_well, runs);
}

}  // namespace
