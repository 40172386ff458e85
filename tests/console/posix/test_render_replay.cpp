// The real terminal's byte stream against the test console: random dialogues with editing keys,
// in windows of several sizes, typed key by key into the program on a pseudo-terminal and into
// the dialogue on the in-memory console. At every key wait (and at the end) the program's
// output so far, replayed into the reference screen, must show every cell of the test
// console's window with the same character and colours, and the cursor in the same place.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/memory/memory_console.h"
#include "dialogue/calculator.h"
#include "errors/runtime.h"
#include "numtext/fp_environment.h"
#include "tests/console/reference_screen.h"
#include "tests/errors/child_process.h"

namespace {

// One key: the bytes a terminal sends for it, and the same key on the test console.
struct dialogue_key {
    std::string bytes;
    memory_key key;
};

dialogue_key typed(char c) {
    memory_key key{0, 0, static_cast<uint8_t>(c), 0};
    if (c >= '0' && c <= '9')
        key = {static_cast<WORD>(c), static_cast<WORD>(c == '0' ? 11 : c - '0' + 1),
               static_cast<uint8_t>(c), 0};
    if (c == '.') key = {VK_OEM_PERIOD, 52, '.', 0};
    if (c == ' ') key = {VK_SPACE, 57, ' ', 0};
    if (c == '\r') key = MEMORY_KEY_ENTER;
    return {std::string(1, c), key};
}

const dialogue_key BACKSPACE = {"\x7f", MEMORY_KEY_BACKSPACE};
const dialogue_key CTRL_Y = {"\x19", {'Y', 21, 25, LEFT_CTRL_PRESSED}};
const dialogue_key LEFT = {"\x1b[D", MEMORY_KEY_LEFT};
const dialogue_key RIGHT = {"\x1b[C", MEMORY_KEY_RIGHT};
const dialogue_key HOME = {"\x1b[H", MEMORY_KEY_HOME};
const dialogue_key END = {"\x1b[F", MEMORY_KEY_END};

// Four lengths, each typed with random edits and then, so that it is a number, emptied with
// Ctrl+Y and typed cleanly; a key at the end.
std::vector<dialogue_key> random_dialogue(std::mt19937& random) {
    const dialogue_key edits[] = {BACKSPACE, CTRL_Y, LEFT, RIGHT, HOME, END, typed(' ')};
    std::vector<dialogue_key> keys;
    for (int length = 0; length < 4; ++length) {
        const int noise = static_cast<int>(random() % 10);
        for (int i = 0; i < noise; ++i) {
            keys.push_back(random() % 2 == 0 ? typed(static_cast<char>('0' + random() % 10))
                                             : edits[random() % std::size(edits)]);
        }
        if (noise > 0) keys.push_back(CTRL_Y);
        const int digits = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < digits; ++i)
            keys.push_back(typed(static_cast<char>('1' + random() % 9)));
        if (random() % 3 == 0) {
            keys.push_back(typed('.'));
            keys.push_back(typed(static_cast<char>('0' + random() % 10)));
        }
        keys.push_back(typed('\r'));
    }
    keys.push_back(typed('x'));
    return keys;
}

// What a window shows: each row's characters, each cell's attribute, the cursor.
struct snapshot {
    std::vector<std::string> rows;
    std::vector<std::vector<uint16_t>> attributes;
    int cursor_x;
    int cursor_y;
};

std::string serialise(const snapshot& s) {
    std::string text = std::to_string(s.cursor_x) + "," + std::to_string(s.cursor_y) + "\n";
    for (size_t row = 0; row < s.rows.size(); ++row) {
        text += s.rows[row] + "\n";
        // A letter per attribute (H the default), '!' for a cell blanked under other colours.
        for (uint16_t attribute : s.attributes[row])
            text +=
                attribute == ERASED_UNDER_COLOUR ? '!' : static_cast<char>('A' + attribute % 26);
        text += "\n";
    }
    return text;
}

// --- the test console, in a child process ---

int child_columns;
int child_rows;
std::vector<dialogue_key> child_keys;
size_t child_next_key;
void (*console_flush)();

void dump_screen() {
    std::string text = "S";
    snapshot s;
    COORD cursor = memory_console_cursor();
    s.cursor_x = cursor.X;
    s.cursor_y = cursor.Y;
    for (int y = 0; y < child_rows; ++y) {
        s.rows.push_back(memory_console_row_text(y));
        std::vector<uint16_t> attributes;
        for (int x = 0; x < child_columns; ++x)
            attributes.push_back(memory_console_attribute(x, y));
        s.attributes.push_back(attributes);
    }
    text += serialise(s);
    if (write(SIDE_OUTPUT_FD, text.data(), text.size()) < 0) _exit(252);
}

// A key wait with nothing queued: the screen as it is now, then the next key.
void at_key_wait() {
    if (memory_console_queued_events() != 0) return;
    dump_screen();
    if (child_next_key < child_keys.size()) memory_console_press(child_keys[child_next_key++].key);
}

void at_end() {
    if (console_flush != nullptr) console_flush();
    dump_screen();
}

void test_console_entry() {
    memory_console_setup setup;
    setup.columns = static_cast<SHORT>(child_columns);
    setup.rows = static_cast<SHORT>(child_rows);
    setup.window = {0, 0, static_cast<SHORT>(child_columns - 1),
                    static_cast<SHORT>(child_rows - 1)};
    memory_console_reset(setup);
    memory_console_set_wait_hook(at_key_wait);
    child_next_key = 0;
    connect_model_faults();
    start_program();
    console_init();
    console_flush = screen_flush_hook;
    screen_flush_hook = at_end;
    run_calculator();
    halt_program(0);
}

std::vector<std::string> test_console_snapshots(int columns, int rows,
                                                const std::vector<dialogue_key>& keys) {
    child_columns = columns;
    child_rows = rows;
    child_keys = keys;
    child_outcome outcome = run_in_child(test_console_entry);
    EXPECT_EQ(outcome.exit_status, 0);
    // Each dump is "S" and a serialised snapshot: 1 + 2 * rows lines.
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = outcome.side_output.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(outcome.side_output.substr(start, end - start));
    }
    std::vector<std::string> snapshots;
    const size_t per_snapshot = 1 + 2 * static_cast<size_t>(rows);
    for (size_t at = 0; at + per_snapshot <= lines.size(); at += per_snapshot) {
        std::string text = lines[at].substr(1) + "\n";
        for (size_t i = 1; i < per_snapshot; ++i)
            text += lines[at + i] + "\n";
        snapshots.push_back(text);
    }
    return snapshots;
}

// --- the real program on a pseudo-terminal ---

struct program_run {
    int master = -1;
    int slave = -1;  // opened again by the test, to see what the program has not read yet
    pid_t pid = -1;
    long read_target = 0;  // what the program must have read to have taken every typed byte
    ~program_run() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
};

const std::string QUERY = "\x1b[6n";

// The program's state letter in /proc (S: asleep, in its key wait; R: running).
char process_state(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return 0;
    char state = 0;
    // pid (comm) state: comm has no blank here.
    if (std::fscanf(file, "%*d %*s %c", &state) != 1) state = 0;
    std::fclose(file);
    return state;
}

int queued(int fd, unsigned long request) {
    int count = 0;
    return ioctl(fd, request, &count) == 0 ? count : -1;
}

// The bytes the program has read and written so far, from its I/O account.
struct io_account {
    long read = -1;
    long written = -1;
};

io_account account_of(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/io", static_cast<int>(pid));
    io_account account;
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return account;
    if (std::fscanf(file, "rchar: %ld wchar: %ld", &account.read, &account.written) != 2)
        account = io_account{};
    std::fclose(file);
    return account;
}

// Types bytes into the program; `read_target` becomes what it must have read once it has
// taken them.
void type_into(program_run& run, const std::string& bytes) {
    const long before = account_of(run.pid).read;
    if (write(run.master, bytes.data(), bytes.size()) < 0) return;
    const long target = before + static_cast<long>(bytes.size());
    if (target > run.read_target) run.read_target = target;
}

// Reads what the program writes, answering the start-up query as a terminal without the kitty
// protocol does, until the program waits for a key: it has read every typed byte, sleeps, and
// every byte it has written has come (its I/O account tells both), twice in a row a
// millisecond apart. A program that has ended waits too.
void read_until_waiting(program_run& run, reference_screen& screen, std::string& all) {
    char chunk[8192];
    int calm = 0;
    for (int round = 0; calm < 2; ++round) {
        if (round == 5000) {
            ADD_FAILURE() << "the program did not come to a key wait within 5 s";
            return;
        }
        pollfd p{run.master, POLLIN, 0};
        if (poll(&p, 1, 1) > 0) {
            ssize_t n = read(run.master, chunk, sizeof chunk);
            if (n <= 0) return;
            std::string bytes(chunk, static_cast<size_t>(n));
            size_t before = all.size();
            all += bytes;
            if (all.find(QUERY, before > 3 ? before - 3 : 0) != std::string::npos) {
                type_into(run, "\x1b[1;1R\x1b[?62;22c");
            }
            screen.feed(bytes);
            calm = 0;
            continue;
        }
        const char state = process_state(run.pid);
        if (state == 0 || state == 'Z') return;
        // At the start the first batch (with the query, answered at once) has to come first;
        // what the terminal passes on comes a little later than the write, so everything
        // written must have come.
        const io_account account = account_of(run.pid);
        const bool waiting =
            state == 'S' && run.read_target > 0 && account.read >= run.read_target &&
            account.written == static_cast<long>(all.size()) && queued(run.slave, TIOCINQ) == 0;
        calm = waiting ? calm + 1 : 0;
    }
}

snapshot snapshot_of(const reference_screen& screen) {
    snapshot s;
    s.cursor_x = screen.x;
    s.cursor_y = screen.y;
    for (int y = 0; y < screen.rows; ++y) {
        s.rows.push_back(screen.row_text(y));
        std::vector<uint16_t> attributes;
        for (int x = 0; x < screen.columns; ++x)
            attributes.push_back(screen.at(x, y).attribute);
        s.attributes.push_back(attributes);
    }
    return s;
}

std::vector<std::string> program_snapshots(int columns, int rows,
                                           const std::vector<dialogue_key>& keys,
                                           std::string* stream, int* unknown) {
    program_run run;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    run.pid = forkpty(&run.master, nullptr, nullptr, &size);
    if (run.pid == 0) {
        // No output processing: every byte the program writes arrives as it is (its I/O
        // account then counts what the test reads), and LF is a bare line feed, which the
        // renderer must not take for CR LF.
        termios modes{};
        tcgetattr(0, &modes);
        modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tcsetattr(0, TCSANOW, &modes);
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        // Through the shell, for the emulator's words of a build for another processor; exec
        // keeps the pid, whose state and I/O account tell the key wait.
        const std::string command = std::string("exec ") + HAROMSZOG_PROGRAM_COMMAND;
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    reference_screen screen(columns, rows);
    std::vector<std::string> snapshots;
    run.slave = open(ptsname(run.master), O_RDWR | O_NOCTTY);
    read_until_waiting(run, screen, *stream);
    snapshots.push_back(serialise(snapshot_of(screen)));
    for (const dialogue_key& key : keys) {
        type_into(run, key.bytes);
        read_until_waiting(run, screen, *stream);
        snapshots.push_back(serialise(snapshot_of(screen)));
    }
    int status = 0;
    waitpid(run.pid, &status, 0);
    run.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    *unknown = screen.unknown;
    return snapshots;
}

std::string describe(const std::vector<dialogue_key>& keys, size_t up_to) {
    std::string text;
    for (size_t i = 0; i < up_to && i < keys.size(); ++i) {
        for (char c : keys[i].bytes) {
            const unsigned char code = static_cast<unsigned char>(c);
            if (c == '\x1b') {
                text += "ESC";
            } else if (c == '\r') {
                text += "CR";
            } else if (code < 0x20 || code == 0x7f) {
                // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "^" + string.
                text += '^';
                text += std::to_string(static_cast<int>(code));
            } else {
                text += c;
            }
        }
        text += ' ';
    }
    return text;
}

TEST(RenderReplay, EveryCellAtEveryKeyWaitIsTheTestConsolesCell) {
    std::mt19937 random(20261222);
    const int sizes[][2] = {{80, 25}, {40, 10}, {30, 7}, {100, 30}, {50, 4}, {20, 2}, {80, 1}};
    for (int round = 0; round < 21; ++round) {
        const int* size = sizes[round % std::size(sizes)];
        const std::vector<dialogue_key> keys = random_dialogue(random);
        std::vector<std::string> expected = test_console_snapshots(size[0], size[1], keys);
        std::string stream;
        int unknown = 0;
        std::vector<std::string> shown =
            program_snapshots(size[0], size[1], keys, &stream, &unknown);
        EXPECT_EQ(unknown, 0) << "sequences the reference screen does not know";
        ASSERT_EQ(shown.size(), expected.size()) << size[0] << "x" << size[1];
        for (size_t i = 0; i < shown.size(); ++i) {
            ASSERT_EQ(shown[i], expected[i])
                << size[0] << "x" << size[1] << ", after the keys: " << describe(keys, i);
        }
    }
}

}  // namespace
