// The real terminal's start-up query and its ways out, against a pseudo-terminal whose answers
// the test writes itself: no answer at all, a key that looks like a reply, the kitty protocol.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

// The driver's path, behind the emulator's words when it is cross-built: a shell command.
const std::string DRIVER = TERMINAL_DRIVER_COMMAND;

// The driver on the slave side of a 40x10 pseudo-terminal; the test is the terminal.
struct pty_run {
    int master = -1;
    pid_t pid = -1;
    std::string output;  // everything the driver wrote so far

    explicit pty_run(const char* mode) {
        winsize size{};
        size.ws_col = 40;
        size.ws_row = 10;
        pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            const std::string command = "exec " + DRIVER + " " + mode;
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~pty_run() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
    }

    // Reads until `text` has appeared in the output. False on timeout.
    bool read_until(const std::string& text, int timeout_ms = 3000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (output.find(text) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            ssize_t n = read(master, chunk, sizeof chunk);
            if (n <= 0) return false;
            output.append(chunk, static_cast<size_t>(n));
        }
        return true;
    }

    void type(const std::string& bytes) {
        ssize_t ignored = write(master, bytes.data(), bytes.size());
        (void)ignored;
    }

    // The driver's exit: its status, or 128 + the signal that ended it; -1 on timeout.
    int wait_exit(int timeout_ms = 3000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                read_until("\x01never\x01", 100);  // what was written before the end
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            // Once the driver has closed its side, reads fail at once: pace the loop.
            if (!read_until("\x01never\x01", 10)) usleep(10000);
        }
        return -1;
    }
};

size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

const std::string QUERY = "\x1b[6n\x1b[?u\x1b[c";

TEST(TerminalQuery, WithoutAnyAnswerCostsOnlyTheTimeoutAndStartsTopLeft) {
    pty_run run("mark");
    ASSERT_TRUE(run.read_until(QUERY));
    auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(run.read_until("X"));
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - asked);
    EXPECT_GE(waited.count(), 250);
    EXPECT_LT(waited.count(), 5000);
    EXPECT_NE(run.output.find("\x1b[1;1H\x1b[0mX"), std::string::npos);
    run.type("q");
    EXPECT_EQ(run.wait_exit(), 0);
    // No kitty flags were pushed, so none are popped.
    EXPECT_EQ(run.output.find("\x1b[>"), std::string::npos);
    EXPECT_EQ(run.output.find("\x1b[<u"), std::string::npos);
}

TEST(TerminalQuery, TakesTheCursorFromItsReportAndKeepsAKeyThatLooksLikeOne) {
    pty_run run("mark");
    ASSERT_TRUE(run.read_until(QUERY));
    // Shift+F3 as legacy terminals send it, typed just before the answers arrive.
    run.type("\x1b[1;2R\x1b[5;10R\x1b[?1;2c");
    ASSERT_TRUE(run.read_until("X"));
    EXPECT_NE(run.output.find("\x1b[5;10H\x1b[0mX"), std::string::npos);
    // The key is queued, and ends the driver's wait for a key by itself.
    EXPECT_EQ(run.wait_exit(), 0);
}

TEST(TerminalQuery, PushesKittyFlagsWhenAskedAndPopsThemAtTheEnd) {
    pty_run run("mark");
    ASSERT_TRUE(run.read_until(QUERY));
    run.type("\x1b[3;1R\x1b[?0u\x1b[?62;c");
    ASSERT_TRUE(run.read_until("X"));
    size_t push = run.output.find("\x1b[>27u");
    ASSERT_NE(push, std::string::npos);
    EXPECT_NE(run.output.find("\x1b[3;1H\x1b[0mX"), std::string::npos);
    // A key release alone does not end the wait; the press of q does.
    run.type("\x1b[97;1:3u");
    EXPECT_EQ(run.wait_exit(200), -1);
    run.type("\x1b[113u");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_NE(run.output.find("\x1b[<u", push), std::string::npos);
}

TEST(TerminalQuery, UnderKittyCtrlCInterruptsWithTheTerminalGivenBack) {
    pty_run run("mark");
    ASSERT_TRUE(run.read_until(QUERY));
    run.type("\x1b[?0u\x1b[?62;c");
    ASSERT_TRUE(run.read_until("X"));
    size_t push = run.output.find("\x1b[>27u");
    ASSERT_NE(push, std::string::npos);
    run.type("\x1b[99;5u");
    EXPECT_EQ(run.wait_exit(), 128 + SIGINT);
    EXPECT_NE(run.output.find("\x1b[<u", push), std::string::npos);
}

// The driver leads its own session here, so the stop itself does not happen (an orphaned
// process group does not stop); the suspend still gives the terminal back and takes it again.
TEST(TerminalQuery, UnderKittyCtrlZGivesTheTerminalBackAndTakesItAgain) {
    pty_run run("mark");
    ASSERT_TRUE(run.read_until(QUERY));
    run.type("\x1b[2;3R\x1b[?0u\x1b[?62;c");
    ASSERT_TRUE(run.read_until("X"));
    EXPECT_EQ(count_of(run.output, "\x1b[>27u"), 1u);
    run.output.clear();

    run.type("\x1b[122;5u");
    // Drawn again from the record: the mark where it was.
    ASSERT_TRUE(run.read_until("\x1b[2;3H\x1b[0mX"));
    size_t pop = run.output.find("\x1b[<u");
    ASSERT_NE(pop, std::string::npos);
    EXPECT_NE(run.output.find("\x1b[>27u", pop), std::string::npos);
    EXPECT_EQ(count_of(run.output, "\x1b[>27u"), 1u);
    EXPECT_EQ(count_of(run.output, "\x1b[<u"), 1u);

    run.type("\x1b[113u");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(count_of(run.output, "\x1b[<u"), 2u);
}

}  // namespace
