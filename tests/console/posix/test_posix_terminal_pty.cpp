// The real terminal's start-up query and its ways out, against a pseudo-terminal whose answers
// the test writes itself: no answer at all, a key that looks like a reply, the kitty protocol,
// fatal signals while the terminal has stopped reading, a terminal left non-blocking, resized at
// random or larger than the cell grid, keys typed ahead for the next program, standard output on
// another terminal than standard input, a terminal that goes away, a terminal without any
// sequences, and the bytes on the wire in a locale of a single-byte character set.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/console/reference_screen.h"

namespace {

// The driver's path, behind the emulator's words when it is cross-built: a shell command.
const std::string DRIVER = TERMINAL_DRIVER_COMMAND;

// Reads `fd` into `output` until `text` has appeared in it. False on timeout.
bool read_fd_until(int fd, std::string& output, const std::string& text, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (output.find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[4096];
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) return false;
        output.append(chunk, static_cast<size_t>(n));
    }
    return true;
}

// The driver on the slave side of a pseudo-terminal (40x10 unless told otherwise); the test
// is the terminal, of the type `term`, whatever the tests run in.
struct pty_run {
    int master = -1;
    pid_t pid = -1;
    std::string output;  // everything the driver wrote so far

    // With a locale, the driver runs in it (LC_ALL); with piped text, that is its standard
    // input, and the terminal only its output. Non-blocking: the terminal's open file is left
    // with O_NONBLOCK, as another program sharing it may leave it. `then`: shell commands that
    // run on the same terminal after the driver, as a shell's next command would.
    explicit pty_run(const char* mode, const char* argument = nullptr, int columns = 40,
                     int rows = 10, const char* term = "xterm-256color",
                     const char* locale = nullptr, bool non_blocking = false,
                     const char* then = nullptr, const std::string* piped = nullptr) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            setenv("TERM", term, 1);
            if (locale != nullptr) setenv("LC_ALL", locale, 1);
            if (non_blocking) fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
            std::string command = (then == nullptr ? "exec " : "") + DRIVER + " " + mode;
            if (piped != nullptr) {
                setenv("PIPED_TEXT", piped->c_str(), 1);
                command = "printf '%s' \"$PIPED_TEXT\" | " + command;
            }
            if (argument != nullptr) command += std::string(" ") + argument;
            if (then != nullptr) command += std::string("; ") + then;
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
        return read_fd_until(master, output, text, timeout_ms);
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

// The program draws at once; the answers are taken whenever they come.
TEST(TerminalQuery, WithoutAnyAnswerTheFirstDrawingDoesNotWaitForIt) {
    pty_run run("mark");
    ASSERT_TRUE(run.read_until(QUERY));
    auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(run.read_until("X"));
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - asked);
    EXPECT_LT(waited.count(), 250) << "the query's limit is 300 ms";
    run.type("q");
    EXPECT_EQ(run.wait_exit(), 0);
    // No kitty flags were pushed, so none are popped.
    EXPECT_EQ(run.output.find("\x1b[>"), std::string::npos);
    EXPECT_EQ(run.output.find("\x1b[<u"), std::string::npos);
}

// Voluntary context switches of a process so far: each one a sleep, and a wake-up after it.
long wake_ups_of(pid_t pid) {
    FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (file == nullptr) return -1;
    char line[256];
    long switches = -1;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, "voluntary_ctxt_switches:", 24) == 0)
            switches = std::atol(line + 24);
    }
    std::fclose(file);
    return switches;
}

// Waiting for a key, the program sleeps until there is something to do: nothing wakes it while
// nothing happens (a key poll with a pause of 1 ms woke it a thousand times a second), and the
// key that comes is taken at once.
TEST(TerminalKeyWait, SleepsUntilAKeyComes) {
    pty_run run("lines", "1");
    ASSERT_TRUE(run.read_until(QUERY));
    run.type("\x1b[1;1R\x1b[?62;c");
    ASSERT_TRUE(run.read_until("? "));
    usleep(100000);
    const long before = wake_ups_of(run.pid);
    ASSERT_GE(before, 0);
    usleep(1000000);
    EXPECT_LE(wake_ups_of(run.pid) - before, 5) << "wake-ups in a second at the prompt";
    run.type("7\r");
    ASSERT_TRUE(run.read_until("got:[7]"));
    EXPECT_EQ(run.wait_exit(), 0);
}

// The end comes after the answers' limit, with no wait in between that would have seen it pass:
// the end gives up on them at once instead of waiting for them.
TEST(TerminalQuery, AnEndPastTheAnswersLimitDoesNotWaitForThem) {
    pty_run run("late-end");
    ASSERT_TRUE(run.read_until(QUERY));
    EXPECT_EQ(run.wait_exit(1500), 0);
}

TEST(TerminalQuery, AKeyThatLooksLikeAReportIsStillAKey) {
    pty_run run("mark");
    ASSERT_TRUE(run.read_until("X"));
    // Shift+F3 as legacy terminals send it, typed just before the answers arrive.
    run.type("\x1b[1;2R\x1b[5;10R\x1b[?1;2c");
    // The key is queued, and ends the driver's wait for a key by itself.
    EXPECT_EQ(run.wait_exit(), 0);
}

// Answers that the terminal sends in ways a key could be mistaken for: each case is typed after
// the first drawing, each piece after its pause. None ends the key wait; the end that q then
// asks for does not wait for the query's limit, since every reply has come.
struct answer_piece {
    int pause_ms;  // before the piece
    const char* bytes;
};
struct answer_case {
    const char* name;  // the case's test name
    std::vector<answer_piece> pieces;
};

const answer_case ANSWERS_THAT_ARE_NO_KEYS[] = {
    // Over a slow link the answer comes in pieces.
    {"split", {{0, "\x1b"}, {100, "[5;1R\x1b[?62;22c"}}},
    // A terminal may answer again after the limit.
    {"split_then_again_late",
     {{0, "\x1b"}, {100, "[5;1R\x1b[?62;22c"}, {400, "\x1b[5;1R\x1b[?62;22c"}}},
    // A cursor report at row 1 has the shape of F3 with a modifier: coming after the limit,
    // with the device attributes right behind it, it is still the answer.
    {"late_at_row_one", {{400, "\x1b[1;1R\x1b[?62;22c"}}},
    {"late_at_row_one_as_shift_F3", {{400, "\x1b[1;2R\x1b[?62;22c"}}},
    // xterm and mlterm list a dozen features in their device attributes: the reply still ends
    // what the terminal owes.
    {"long_device_attributes", {{0, "\x1b[5;10R\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"}}},
};

void PrintTo(const answer_case& answer, std::ostream* out) {
    *out << answer.name;
}

class AnswersThatAreNoKeys : public testing::TestWithParam<answer_case> {};

TEST_P(AnswersThatAreNoKeys, NeitherEndTheKeyWaitNorKeepTheEndWaiting) {
    pty_run run("mark");
    ASSERT_TRUE(run.read_until("X"));
    for (const answer_piece& piece : GetParam().pieces) {
        usleep(static_cast<useconds_t>(piece.pause_ms) * 1000);
        run.type(piece.bytes);
    }
    EXPECT_EQ(run.wait_exit(200), -1) << "the answer ended the wait as keys";
    auto typed = std::chrono::steady_clock::now();
    run.type("q");
    EXPECT_EQ(run.wait_exit(), 0);
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - typed);
    EXPECT_LT(waited.count(), 200) << "the end waited for replies that had come";
}

INSTANTIATE_TEST_SUITE_P(TerminalQuery, AnswersThatAreNoKeys,
                         testing::ValuesIn(ANSWERS_THAT_ARE_NO_KEYS),
                         [](const testing::TestParamInfo<answer_case>& info) {
                             return std::string(info.param.name);
                         });

TEST(TerminalQuery, PushesKittyFlagsWhenAskedAndPopsThemAtTheEnd) {
    pty_run run("mark");
    ASSERT_TRUE(run.read_until(QUERY));
    run.type("\x1b[3;1R\x1b[?0u\x1b[?62;c");
    ASSERT_TRUE(run.read_until("\x1b[>27u"));
    size_t push = run.output.find("\x1b[>27u");
    // A key release alone does not end the wait; the press of q does.
    run.type("\x1b[97;1:3u");
    EXPECT_EQ(run.wait_exit(200), -1);
    run.type("\x1b[113u");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_NE(run.output.find("\x1b[<u", push), std::string::npos);
}

// The release of the key that ended the program can come under our flags, before the terminal
// takes the pop: the end asks behind the pop and takes the input up to the answer, so that
// nothing of ours is left for the shell.
TEST(TerminalQuery, UnderKittyTheEndTakesWhatCameBeforeThePop) {
    pty_run run("mark");
    ASSERT_TRUE(run.read_until(QUERY));
    run.type("\x1b[3;1R\x1b[?0u\x1b[?62;c");
    ASSERT_TRUE(run.read_until("X"));
    run.type("\x1b[113u");
    // The pop, the numeric keypad, then the question.
    ASSERT_TRUE(run.read_until("\x1b[<u\x1b>\x1b[c"));
    run.type("\x1b[113;1:3u\x1b[?62;c");
    EXPECT_EQ(run.wait_exit(), 0);
}

TEST(TerminalQuery, UnderKittyCtrlCInterruptsWithTheTerminalGivenBack) {
    pty_run run("mark");
    ASSERT_TRUE(run.read_until(QUERY));
    run.type("\x1b[?0u\x1b[?62;c");
    ASSERT_TRUE(run.read_until("\x1b[>27u"));
    size_t push = run.output.find("\x1b[>27u");
    run.type("\x1b[99;5u");
    EXPECT_EQ(run.wait_exit(), 128 + SIGINT);
    EXPECT_NE(run.output.find("\x1b[<u", push), std::string::npos);
}

// The driver leads its own session here, so the stop itself does not happen (an orphaned
// process group does not stop); the suspend still gives the terminal back and takes it again.
TEST(TerminalQuery, UnderKittyCtrlZGivesTheTerminalBackAndTakesItAgain) {
    pty_run run("mark");
    ASSERT_TRUE(run.read_until("X"));
    run.type("\x1b[2;3R\x1b[?0u\x1b[?62;c");
    ASSERT_TRUE(run.read_until("\x1b[>27u"));
    EXPECT_EQ(count_of(run.output, "\x1b[>27u"), 1u);
    run.output.clear();

    run.type("\x1b[122;5u");
    // Drawn again from the record: the mark where it was.
    ASSERT_TRUE(run.read_until("X"));
    size_t pop = run.output.find("\x1b[<u");
    ASSERT_NE(pop, std::string::npos);
    EXPECT_NE(run.output.find("\x1b[>27u", pop), std::string::npos);
    EXPECT_EQ(count_of(run.output, "\x1b[>27u"), 1u);
    EXPECT_EQ(count_of(run.output, "\x1b[<u"), 1u);

    run.type("\x1b[113u");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(count_of(run.output, "\x1b[<u"), 2u);
}

// The driver in a locale of a single-byte set, on a terminal of that set: what it draws and
// echoes goes out in the set, never as a C1 byte (0x80-0x9F), which an 8-bit terminal would
// take as a control; typed bytes of the set are stored as the code page's characters.
struct charset_case {
    const char* locale;
    std::string marks;  // the row "cp:" of bytes 01 80 8A E9 F5 of the ANSI code page
    std::string typed;  // bytes of the terminal's set, echoed as they were typed
    std::string codes;  // the typed line as stored, in the ANSI code page
};

void PrintTo(const charset_case& c, std::ostream* out) {
    *out << c.locale;
}

class TerminalCharset : public ::testing::TestWithParam<charset_case> {};

TEST_P(TerminalCharset, DrawsAndReadsTheLocalesSet) {
    const charset_case& c = GetParam();
    locale_t installed = newlocale(LC_CTYPE_MASK, c.locale, static_cast<locale_t>(0));
    if (installed == static_cast<locale_t>(0)) {
        GTEST_SKIP() << c.locale << " is not generated: tools/install-locales.sh makes it";
    }
    freelocale(installed);
    pty_run run("charset", nullptr, 40, 10, "xterm-256color", c.locale);
    ASSERT_TRUE(run.read_until(QUERY));
    run.type("\x1b[1;1R\x1b[?62;c");
    ASSERT_TRUE(run.read_until("line:"));
    EXPECT_NE(run.output.find(c.marks), std::string::npos);
    size_t prompt = run.output.size();
    run.type(c.typed + "\r");
    EXPECT_TRUE(run.read_until(c.codes)) << "the line as stored";
    EXPECT_NE(run.output.find(c.typed, prompt), std::string::npos) << "the echo";
    EXPECT_EQ(run.wait_exit(), 0);
    std::string c1_bytes;
    for (unsigned char byte : run.output) {
        if (byte >= 0x80 && byte <= 0x9F) c1_bytes.append(1, ' ').append(std::to_string(byte));
    }
    EXPECT_EQ(c1_bytes, "") << "C1 bytes on the wire";
}

INSTANTIATE_TEST_SUITE_P(
    SingleByteLocales, TerminalCharset,
    ::testing::Values(
        // Windows-1250 in Latin-2: the glyph of 01 and the euro sign are missing, S caron moves
        // from 8A to A9; typed s caron (B9) is 9A in the code page.
        charset_case{"hu_HU.ISO-8859-2", "cp:??\xa9\xe9\xf5.", "\xf5\xfb\xe9\xb9",
                     "codes: f5 fb e9 9a"},
        // The same locale under a name without its codeset: the locale's data tells it.
        charset_case{"hu_HU", "cp:??\xa9\xe9\xf5.", "\xf5\xfb\xe9\xb9", "codes: f5 fb e9 9a"},
        // Windows-1252 in Latin-1: neither the glyph of 01, the euro sign nor S caron is there.
        charset_case{"en_US.ISO-8859-1", "cp:???\xe9\xf5.", "\xf5\xfb\xe9\xa4",
                     "codes: f5 fb e9 a4"}),
    [](const ::testing::TestParamInfo<charset_case>& info) {
        std::string name = info.param.locale;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

// Piped text is what the user would have typed: decoded in the locale's set, stored in the
// code page and echoed as typed text is. A character cut short is one '?'.
TEST(PipedInput, IsDecodedInTheLocalesSetAsTypedTextIs) {
    struct piped_case {
        const char* locale;
        std::string piped;
        std::string echo;   // in the terminal's set
        std::string codes;  // the line as stored, in the ANSI code page
    };
    const piped_case cases[] = {
        // Windows-1252 has e acute but not o double acute.
        {"C.utf8", "caf\xc3\xa9 \xc5\x91\n", "caf\xc3\xa9 ?", "codes: 63 61 66 e9 20 3f"},
        {"C.utf8", "\xc3x\xe2\x82\n", "?x?", "codes: 3f 78 3f"},
        // Latin-2 s caron (B9) is 9A in Windows-1250; o double acute is F5 in both.
        {"hu_HU.ISO-8859-2", "\xb9\xf5\n", "\xb9\xf5", "codes: 9a f5"},
    };
    for (const piped_case& c : cases) {
        locale_t installed = newlocale(LC_CTYPE_MASK, c.locale, static_cast<locale_t>(0));
        if (installed == static_cast<locale_t>(0)) {
            GTEST_SKIP() << c.locale << " is not generated: tools/install-locales.sh makes it";
        }
        freelocale(installed);
    }
    for (const piped_case& c : cases) {
        pty_run run("charset", nullptr, 40, 10, "xterm-256color", c.locale, false, nullptr,
                    &c.piped);
        ASSERT_TRUE(run.read_until(QUERY));
        run.type("\x1b[1;1R\x1b[?62;c");
        // The piped line may be there before the first batch, which then draws the prompt and
        // the echo together (its blank drawn by the erase of the row's rest).
        ASSERT_TRUE(run.read_until("line:")) << c.codes;
        const size_t prompt = run.output.find("line:");
        EXPECT_TRUE(run.read_until(c.codes)) << "the line as stored: " << run.output.substr(prompt);
        EXPECT_NE(run.output.find(c.echo, prompt + 5), std::string::npos)
            << "the echo: " << run.output.substr(prompt);
        EXPECT_EQ(run.wait_exit(), 0);
    }
}

// A reader that has stopped (a hung connection, a stopped terminal): a storm of resizes makes
// the driver redraw its 400x160 window until the terminal's buffer is full and its writes block.
// A fatal signal must still end it at once, with the default action of that signal, and with
// the terminal's settings given back.
TEST(TerminalThatDoesNotRead, FatalSignalsStillEndTheProgramAtOnce) {
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        // The settings the driver finds are those of a fresh pseudo-terminal; read from its own
        // terminal they could already be the driver's, since it runs on at once.
        termios found{};
        {
            int master = -1;
            int slave = -1;
            ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
            ASSERT_EQ(tcgetattr(slave, &found), 0);
            close(slave);
            close(master);
        }
        pty_run run("screen", "wait", 400, 160);
        ASSERT_TRUE(run.read_until(QUERY));
        run.type("\x1b[1;1R\x1b[?0u\x1b[?62;c");
        ASSERT_TRUE(run.read_until("DONE"));
        ASSERT_TRUE(run.read_until("\x1b[>27u"));

        // From here on nothing is read.
        for (int i = 0; i < 40; ++i) {
            winsize size{};
            size.ws_col = static_cast<unsigned short>(i % 2 == 0 ? 399 : 400);
            size.ws_row = 160;
            ioctl(run.master, TIOCSWINSZ, &size);
            usleep(5000);
        }
        usleep(200000);
        int queued = 0;
        ioctl(run.master, FIONREAD, &queued);
        EXPECT_GT(queued, 2048) << "the terminal's buffer has not filled";

        auto sent = std::chrono::steady_clock::now();
        kill(run.pid, signal_number);
        int status = 0;
        pid_t ended = 0;
        while ((ended = waitpid(run.pid, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() - sent < std::chrono::seconds(3)) {
            usleep(1000);
        }
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - sent);
        ASSERT_EQ(ended, run.pid) << "still alive 3 s after signal " << signal_number;
        run.pid = -1;
        std::printf("signal %d ended the driver after %lld ms\n", signal_number,
                    static_cast<long long>(took.count()));
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;

        termios left{};
        ASSERT_EQ(tcgetattr(run.master, &left), 0);
        EXPECT_EQ(left.c_lflag, found.c_lflag) << signal_number;
        EXPECT_EQ(left.c_iflag, found.c_iflag) << signal_number;
        EXPECT_EQ(left.c_cc[VMIN], found.c_cc[VMIN]) << signal_number;
        // The terminal, reading again, is given its keys and colours back last.
        run.output.clear();
        run.read_until("\x01never\x01", 500);
        EXPECT_TRUE(run.output.ends_with("\x1b[0m\x1b[<u\x1b>")) << signal_number;
    }
}

// What a terminal shows after all the driver wrote so far: its cursor, then each row without
// its trailing blanks, and under a row with other colours than the default a letter per cell.
std::string screen_of(const std::string& output, int columns, int rows) {
    reference_screen screen(columns, rows);
    screen.feed(output);
    std::string text = std::to_string(screen.x) + "," + std::to_string(screen.y) + "\n";
    for (int row = 0; row < rows; ++row) {
        std::string cells = screen.row_text(row);
        cells.erase(cells.find_last_not_of(' ') + 1);
        text += cells + "\n";
        std::string colours;
        for (int column = 0; column < columns; ++column)
            colours += static_cast<char>('A' + screen.at(column, row).attribute % 26);
        if (colours.find_first_not_of('H') != std::string::npos) text += colours + "\n";
    }
    return text;
}

// A terminal left non-blocking by another program stops reading for a while (a busy emulator,
// a paused pane) while a storm of resizes makes the driver redraw again and again: every byte
// still arrives once it reads again, and it shows what a terminal that read all along shows.
TEST(TerminalLeftNonBlocking, GetsEveryByteAfterItStoppedReading) {
    constexpr int COLUMNS = 160;
    constexpr int ROWS = 50;
    pty_run reading("screen", "wait", COLUMNS, ROWS);
    ASSERT_TRUE(reading.read_until(QUERY));
    reading.type("\x1b[1;1R\x1b[?62;c");
    ASSERT_TRUE(reading.read_until("DONE"));
    reading.read_until("\x01never\x01", 200);
    const std::string expected = screen_of(reading.output, COLUMNS, ROWS);

    pty_run stalled("screen", "wait", COLUMNS, ROWS, "xterm-256color", nullptr, true);
    ASSERT_TRUE(stalled.read_until(QUERY));
    stalled.type("\x1b[1;1R\x1b[?62;c");
    ASSERT_TRUE(stalled.read_until("DONE"));
    // From here on nothing is read until the storm is over; it ends at the size of the start.
    for (int i = 0; i < 200; ++i) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(i % 2 == 0 ? COLUMNS - 1 : COLUMNS);
        size.ws_row = ROWS;
        ioctl(stalled.master, TIOCSWINSZ, &size);
        usleep(2000);
    }
    usleep(100000);
    stalled.read_until("\x01never\x01", 500);
    EXPECT_EQ(screen_of(stalled.output, COLUMNS, ROWS), expected);
    stalled.type("q");
    EXPECT_EQ(stalled.wait_exit(), 0);
}

// Reads until nothing has come for `quiet_ms`; false when the driver has closed its side.
bool read_until_quiet(pty_run& run, int quiet_ms) {
    for (;;) {
        pollfd p{run.master, POLLIN, 0};
        if (poll(&p, 1, quiet_ms) <= 0) return true;
        char chunk[4096];
        const ssize_t n = read(run.master, chunk, sizeof chunk);
        if (n <= 0) return false;
        run.output.append(chunk, static_cast<size_t>(n));
    }
}

// Lines typed while the terminal is resized at random between them, smaller and larger than the
// driver's 40x10 window: at the end the terminal shows a part of the window that holds the
// cursor, cell for cell as a terminal of the window's size shows it, and blank around it.
TEST(TerminalResizedAtRandom, ShowsAPartOfTheWindowThatHoldsTheCursor) {
    std::mt19937 random(21);
    for (int run_number = 0; run_number < 8; ++run_number) {
        std::vector<std::string> lines;
        for (int i = 0; i < 5; ++i) {
            std::string line = std::to_string(i);
            const int length = static_cast<int>(random() % 14);
            for (int c = 0; c < length; ++c)
                line += static_cast<char>('a' + random() % 26);
            lines.push_back(line);
        }
        std::string keys;
        for (const std::string& line : lines)
            keys += line + "\r";
        pty_run whole("lines", "5");
        ASSERT_TRUE(whole.read_until(QUERY));
        whole.type("\x1b[1;1R\x1b[?62;c");
        whole.type(keys);
        ASSERT_EQ(whole.wait_exit(), 0);
        reference_screen window(40, 10);
        window.feed(whole.output);

        pty_run resized("lines", "5");
        ASSERT_TRUE(resized.read_until(QUERY));
        resized.type("\x1b[1;1R\x1b[?62;c");
        int columns = 40;
        int rows = 10;
        // A terminal keeps what it showed on a resize; here it shows marks, which every cell
        // the driver leaves undrawn keeps.
        auto screen = std::make_unique<reference_screen>(columns, rows);
        size_t fed = 0;
        for (const std::string& line : lines) {
            if (&line != &lines.front()) {
                columns = 20 + static_cast<int>(random() % 41);
                rows = 3 + static_cast<int>(random() % 12);
                winsize size{};
                size.ws_col = static_cast<unsigned short>(columns);
                size.ws_row = static_cast<unsigned short>(rows);
                ioctl(resized.master, TIOCSWINSZ, &size);
                screen = std::make_unique<reference_screen>(columns, rows);
                for (int row = 1; row <= rows; ++row)
                    screen->feed("\x1b[" + std::to_string(row) + "H" +
                                 std::string(static_cast<size_t>(columns), 'Z'));
                read_until_quiet(resized, 20);
            }
            resized.type(line + "\r");
            ASSERT_TRUE(resized.read_until("got:[" + line + "]"));
            read_until_quiet(resized, 20);
            screen->feed(std::string_view(resized.output).substr(fed));
            fed = resized.output.size();
        }
        EXPECT_EQ(resized.wait_exit(), 0);
        screen->feed(std::string_view(resized.output).substr(fed));

        const int shown_columns = std::min(columns, 40);
        const int shown_rows = std::min(rows, 10);
        bool found = false;
        for (int top = 0; top + shown_rows <= 10 && !found; ++top) {
            for (int left = 0; left + shown_columns <= 40 && !found; ++left) {
                bool same = screen->x == window.x - left && screen->y == window.y - top;
                for (int y = 0; y < rows && same; ++y) {
                    for (int x = 0; x < columns && same; ++x) {
                        const reference_cell& cell = screen->at(x, y);
                        const reference_cell expected = x < shown_columns && y < shown_rows
                                                            ? window.at(left + x, top + y)
                                                            : reference_cell{};
                        same = cell.glyph == expected.glyph && cell.attribute == expected.attribute;
                    }
                }
                found = same;
            }
        }
        std::string shown;
        for (int y = 0; y < rows; ++y)
            shown += screen->row_text(y) + "\n";
        EXPECT_TRUE(found) << "run " << run_number << ", " << columns << "x" << rows << ", cursor "
                           << screen->x << "," << screen->y << ":\n"
                           << shown;
    }
}

// A terminal larger than the cell grid's 400x160: the driver's window is that part of it, in
// its top-left corner, and the rest is blanked as the clear of a smaller terminal blanks all of
// it, for the cost of the window's size (not a blank written for every cell of it).
TEST(TerminalLargerThanTheGrid, IsBlankedWholeForTheCostOfTheWindow) {
    pty_run fitting("screen", "wait", 400, 160);
    pty_run larger("screen", "wait", 500, 200);
    for (pty_run* run : {&fitting, &larger}) {
        ASSERT_TRUE(run->read_until(QUERY));
        run->type("\x1b[1;1R\x1b[?62;c");
        ASSERT_TRUE(run->read_until("DONE"));
        run->read_until("\x01never\x01", 200);
    }
    // What the larger terminal showed before: text in every cell.
    reference_screen screen(500, 200);
    for (int row = 1; row <= 200; ++row)
        screen.feed("\x1b[" + std::to_string(row) + "H" + std::string(500, 'Z'));
    screen.feed(larger.output);
    reference_screen window(400, 160);
    window.feed(fitting.output);
    int old_cells = 0;
    for (int row = 0; row < 200; ++row) {
        const std::string cells = screen.row_text(row);
        if (row < 160) {
            EXPECT_EQ(cells.substr(0, 400), window.row_text(row)) << row;
        } else {
            old_cells += static_cast<int>(std::count(cells.begin(), cells.end(), 'Z'));
        }
        if (row < 160)
            old_cells += static_cast<int>(std::count(cells.begin() + 400, cells.end(), 'Z'));
    }
    EXPECT_EQ(old_cells, 0) << "cells left as they were outside the window";
    EXPECT_LT(larger.output.size(), fitting.output.size() + 256);
    for (pty_run* run : {&fitting, &larger}) {
        run->type("q");
        EXPECT_EQ(run->wait_exit(), 0);
    }
}

// Keys typed ahead past the last key the driver reads, in one write with it: they stay in the
// terminal's input for the next program, which reads them as typed (here three bytes of them,
// shown back behind a mark).
TEST(TerminalTypedAhead, KeysPastTheLastOneReadAreLeftForTheNextProgram) {
    struct typed_ahead {
        const char* mode;
        const char* argument;
        const char* typed;  // the driver's keys, then "ls" and Enter
    };
    for (const typed_ahead& c :
         {typed_ahead{"mark", nullptr, "xls\r"}, typed_ahead{"lines", "1", "5\rls\r"}}) {
        pty_run run(c.mode, c.argument, 40, 10, "xterm-256color", nullptr, false,
                    "stty -icanon -echo; head -c 3; echo '<-next'");
        ASSERT_TRUE(run.read_until(QUERY));
        run.type("\x1b[1;1R\x1b[?62;c");
        ASSERT_TRUE(run.read_until(c.argument == nullptr ? "X" : "? "));
        run.type(c.typed);
        EXPECT_TRUE(run.read_until("ls\r<-next")) << c.mode << " took the keys typed ahead";
        EXPECT_EQ(run.wait_exit(), 0) << c.mode;
    }
}

// Standard input on one terminal, standard output on another (a second window's device, say):
// whatever the program asks the second one, its answers are not left there for its shell.
TEST(TerminalsApart, NoAnswerIsLeftInTheOutputsTerminal) {
    int out_master = -1;
    int out_slave = -1;
    winsize size{};
    size.ws_col = 40;
    size.ws_row = 10;
    ASSERT_EQ(openpty(&out_master, &out_slave, nullptr, nullptr, &size), 0);
    // Raw, so that what is left in its input can be read at once, line end or not.
    termios raw{};
    ASSERT_EQ(tcgetattr(out_slave, &raw), 0);
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ASSERT_EQ(tcsetattr(out_slave, TCSANOW, &raw), 0);
    const std::string redirect = std::string("1 > ") + ptsname(out_master);
    pty_run run("lines", redirect.c_str());

    // The second terminal answers what it is asked, as every terminal does.
    std::string shown;
    ASSERT_TRUE(read_fd_until(out_master, shown, "? ", 3000));
    if (shown.find(QUERY) != std::string::npos) {
        const std::string answers = "\x1b[1;1R\x1b[?62;22c";
        ssize_t ignored = write(out_master, answers.data(), answers.size());
        (void)ignored;
    }
    run.type("5\r");
    EXPECT_TRUE(read_fd_until(out_master, shown, "got:[5]", 3000));
    EXPECT_EQ(run.wait_exit(), 0);
    usleep(50000);
    char left[64];
    const ssize_t n = read(out_slave, left, sizeof left);
    EXPECT_EQ(std::string(left, n > 0 ? static_cast<size_t>(n) : 0), "")
        << "left in the input of standard output's terminal";
    close(out_slave);
    close(out_master);
}

// A terminal that goes away (its window closed) under a program that ignores the hang-up
// signal, as under nohup: the input is at its end, so the program ends instead of waiting for
// keys that can never come.
TEST(TerminalThatHangsUp, EndsTheProgramThatIgnoresTheHangUpSignal) {
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &before), 0);
    pty_run run("lines", "3");
    sigaction(SIGHUP, &before, nullptr);
    ASSERT_TRUE(run.read_until("? "));
    close(run.master);
    run.master = -1;
    auto closed = std::chrono::steady_clock::now();
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(run.pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - closed < std::chrono::seconds(3)) {
        usleep(1000);
    }
    ASSERT_EQ(ended, run.pid) << "still waiting for keys 3 s after its terminal went away";
    run.pid = -1;
    EXPECT_TRUE(WIFEXITED(status)) << status;
}

// TERM=dumb: nothing is asked and no sequence is sent; the dialogue's characters and line ends
// come in order, the echo of editing is made of BS and blanks, and ESC is the Esc key at once,
// even with a character right behind it.
TEST(TerminalWithoutSequences, GetsCharactersAndLineEndsOnlyAndEscIsEsc) {
    pty_run run("lines", "3", 40, 10, "dumb");
    ASSERT_TRUE(run.read_until("? "));
    run.type(
        "12\x7f"
        "3\r");
    ASSERT_TRUE(run.read_until("got:[13]\r\n? "));
    run.type(
        "ab\x1b"
        "9\r");
    ASSERT_TRUE(run.read_until("got:[9]\r\n? "));
    // A cursor key's bytes are Esc and two characters: the line is emptied, then [D typed.
    // Ctrl+Z gives the terminal back and takes it again (the driver leads its own session, so
    // it does not stop): the row being edited is printed again on a line of its own.
    run.type("5\x1b[D");
    ASSERT_TRUE(run.read_until("[D"));
    run.type("\x1a");
    ASSERT_TRUE(run.read_until("[D\r\n? [D")) << run.output;
    run.type("\r");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(run.output,
              "? 12\b \b3\r\ngot:[13]\r\n"
              "? ab\b\b  \b\b9\r\ngot:[9]\r\n"
              "? 5\b \b[D\r\n? [D\r\ngot:[[D]\r\n");
}

struct typed_line_case {
    const char* name;
    std::string typed;  // the keys of one line, Enter included
    std::string line;   // the line as the driver got it
};

// Keys typed at a terminal that has answered the query, one line of the table after the other.
void expect_typed_lines(const typed_line_case* cases, size_t count, const char* locale = nullptr) {
    const std::string lines = std::to_string(count);
    pty_run run("lines", lines.c_str(), 40, 10, "xterm-256color", locale);
    ASSERT_TRUE(run.read_until(QUERY));
    run.type("\x1b[1;1R\x1b[?62;c");
    for (size_t i = 0; i < count; ++i) {
        const typed_line_case& c = cases[i];
        ASSERT_TRUE(run.read_until("? ")) << c.name;
        run.output.clear();
        run.type(c.typed);
        EXPECT_TRUE(run.read_until("got:[" + c.line + "]")) << c.name << ": " << run.output;
    }
    EXPECT_EQ(run.wait_exit(), 0);
}

// Alt, or kitty's Ctrl, with a character that no key of the layout types is a key the line
// editor ignores, as it ignores Alt with a letter; the key after it is typed as always.
TEST(TypedKeys, AltWithACharacterOfNoKeyLeavesTheNextKeyAlone) {
    const typed_line_case cases[] = {
        {"Alt+e acute, 3",
         "\x1b\xc3\xa9"
         "3\r",
         "3"},
        {"kitty Alt+e acute, 5",
         "\x1b[233;3u"
         "5\r",
         "5"},
        {"kitty Ctrl+e acute, K",
         "\x1b[233;5u"
         "K\r",
         "K"},
        {"3, Alt+e acute, Enter", "3\x1b\xc3\xa9\r", "3"},
    };
    expect_typed_lines(cases, std::size(cases));

    locale_t latin2 = newlocale(LC_CTYPE_MASK, "hu_HU.ISO-8859-2", static_cast<locale_t>(0));
    if (latin2 == static_cast<locale_t>(0)) {
        GTEST_SKIP() << "hu_HU.ISO-8859-2 is not generated: tools/install-locales.sh makes it";
    }
    freelocale(latin2);
    const typed_line_case latin2_cases[] = {{"Latin-2 Alt+o double acute, 3",
                                             "\x1b\xf5"
                                             "3\r",
                                             "3"}};
    expect_typed_lines(latin2_cases, std::size(latin2_cases), "hu_HU.ISO-8859-2");
}

// While the terminal still owes its answers, an ESC waits for the rest of one past the usual
// wait; a key other than '[' that comes after the usual wait is typed after an Esc.
TEST(TypedKeys, EscWhileAnswersAreOwedIsEscWhenTheNextKeyComesLate) {
    pty_run run("lines", "1");
    ASSERT_TRUE(run.read_until("? "));
    run.type("1\x1b");
    usleep(120000);
    run.type("3\r");
    EXPECT_TRUE(run.read_until("got:[3]")) << run.output;
    EXPECT_EQ(run.wait_exit(), 0);
}

// What another program left behind on the terminal: a title report, an answer to its query,
// mouse reports, none of which any key sends, come out as nothing.
TEST(TypedKeys, StringsAndX10MouseReportsAreNeverTyped) {
    const typed_line_case cases[] = {
        {"a title report", "1\x1b]l0;title\x1b\\2\r", "12"},
        {"a colour answer ended by BEL",
         "\x1b]11;rgb:0000/0000/0000\x07"
         "3\r",
         "3"},
        {"a DCS answer", "\x1bP1$r0m\x1b\\4\r", "4"},
        {"an APC answer", "\x1b_Gi=31;OK\x1b\\5\r", "5"},
        {"an X10 mouse press and release", "\x1b[M !!\x1b[M#!!6\r", "6"},
    };
    expect_typed_lines(cases, std::size(cases));
}

}  // namespace
