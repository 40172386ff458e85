// The terminal session: the modes the backend changes (termios, kitty keyboard flags, keypad
// mode), the start-up query, the signals, and putting everything back at every way out.
//
// The signal handlers do no real work: a fatal signal restores with prepared bytes and
// tcsetattr, bounded in time, and re-raises; suspend restores and stops; resume re-applies and
// asks for a redraw; a resize only sets a flag. The main flow acts on the flags at its batch
// points.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/posix/posix_terminal.h"
#include "errors/posix_write.h"
#include "errors/runtime.h"

posix_terminal_state posix_terminal;
volatile sig_atomic_t posix_resize_pending = 0;
volatile sig_atomic_t posix_redraw_pending = 0;

namespace {

// Everything the handlers use is prepared before the first handler is installed.
struct session_modes {
    termios saved;                       // as found
    termios running;                     // non-canonical, no echo, ISIG kept
    volatile sig_atomic_t applied;       // our termios is in force
    volatile sig_atomic_t kitty_pushed;  // our kitty flags are on the terminal's stack
    volatile sig_atomic_t finished;      // restored for good: a resume takes nothing back
};
session_modes modes;

constexpr int FATAL_SIGNALS[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// How long a fatal signal's restore waits for a terminal that does not read (a hung
// connection, a stopped terminal) before it drops what the terminal has not read yet.
constexpr int SIGNAL_RESTORE_WAIT_MS = 100;

constexpr char KEYPAD_APPLICATION[] = "\x1b=";
constexpr char KEYPAD_NUMERIC[] = "\x1b>";
constexpr char KITTY_PUSH[] = "\x1b[>27u";
constexpr char KITTY_POP[] = "\x1b[<u";
constexpr char COLOURS_DEFAULT[] = "\x1b[0m";

void write_text(const char* text) {
    posix_write_all(1, text, std::strlen(text));
}

// Async-signal-safe, and never blocks for long: the bytes go out without blocking while the
// terminal takes them. When it has not taken them all in SIGNAL_RESTORE_WAIT_MS, what it has
// not read of ours is dropped and the bytes are written once more, whole (a part written
// before may have been dropped with the rest); what does not fit then is given up.
void write_bounded(const char* bytes, int count) {
    const int flags = fcntl(1, F_GETFL);
    // The open file is shared with the shell: its flags are put back before the end.
    if (flags >= 0) fcntl(1, F_SETFL, flags | O_NONBLOCK);
    const uint64_t deadline = posix_monotonic_ms() + SIGNAL_RESTORE_WAIT_MS;
    bool dropped = false;
    const char* at = bytes;
    int left = count;
    while (left > 0) {
        ssize_t n = write(1, at, static_cast<size_t>(left));
        if (n > 0) {
            at += n;
            left -= static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) break;
        const uint64_t now = posix_monotonic_ms();
        if (now < deadline) {
            pollfd p{1, POLLOUT, 0};
            poll(&p, 1, static_cast<int>(deadline - now));
        } else if (!dropped) {
            tcflush(1, TCOFLUSH);
            dropped = true;
            at = bytes;
            left = count;
        } else {
            break;
        }
    }
    if (flags >= 0) fcntl(1, F_SETFL, flags);
}

// How long the end waits for the terminal to answer behind the kitty pop (see restore_modes).
constexpr int POP_ANSWER_WAIT_MS = 200;
constexpr char DEVICE_ATTRIBUTES_QUERY[] = "\x1b[c";

// Async-signal-safe. Reads and drops the input until the answer to DEVICE_ATTRIBUTES_QUERY
// (CSI ? ... c) has come, or POP_ANSWER_WAIT_MS have passed.
void drop_input_until_answer(int fd) {
    const uint64_t deadline = posix_monotonic_ms() + POP_ANSWER_WAIT_MS;
    int matched = 0;  // of ESC [ ?, then parameters until the final c
    for (;;) {
        const uint64_t now = posix_monotonic_ms();
        if (now >= deadline) return;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(deadline - now)) <= 0) continue;
        char chunk[256];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const char byte = chunk[i];
            if (matched == 3 && byte == 'c') return;
            if (matched == 3 && ((byte >= '0' && byte <= '9') || byte == ';')) continue;
            if (byte == "\x1b[?"[matched]) {
                ++matched;
            } else {
                matched = byte == '\x1b' ? 1 : 0;
            }
        }
    }
}

enum class restore_wait {
    drained,  // the terminal has taken every byte before the settings change back
    bounded,  // a fatal signal: no wait beyond SIGNAL_RESTORE_WAIT_MS
};

// Async-signal-safe: puts back the terminal's modes as they were found.
void restore_modes(restore_wait wait) {
    if (!modes.applied) return;
    const bool kitty = modes.kitty_pushed != 0;
    if (posix_terminal.output_is_terminal && !posix_terminal.teletype) {
        // One piece, so that a bounded write can send it again whole.
        char bytes[sizeof COLOURS_DEFAULT + sizeof KITTY_POP + sizeof KEYPAD_NUMERIC];
        int count = 0;
        const char* const parts[] = {COLOURS_DEFAULT, kitty ? KITTY_POP : "", KEYPAD_NUMERIC};
        for (const char* part : parts) {
            const size_t length = std::strlen(part);
            std::memcpy(bytes + count, part, length);
            count += static_cast<int>(length);
        }
        if (wait == restore_wait::bounded) {
            write_bounded(bytes, count);
        } else {
            posix_write_all(1, bytes, static_cast<size_t>(count));
            // A key released before the terminal takes the pop is still reported under our
            // flags (the release of the key that ended the program, typed fast), and would reach
            // the shell as text. The terminal answers in order: once it has answered a query
            // sent behind the pop, all it sent under our flags has come, and is dropped here.
            if (kitty && posix_terminal.input_is_terminal) {
                write_text(DEVICE_ATTRIBUTES_QUERY);
                drop_input_until_answer(posix_terminal.mode_fd);
            }
        }
        modes.kitty_pushed = 0;
    }
    // Keys typed ahead and not read stay for whoever reads the terminal next, as a console's
    // do; under the kitty protocol they are escape codes that nothing else reads, so they go.
    if (wait == restore_wait::bounded) {
        tcsetattr(posix_terminal.mode_fd, TCSANOW, &modes.saved);
        if (kitty) tcflush(posix_terminal.mode_fd, TCIFLUSH);
    } else {
        tcsetattr(posix_terminal.mode_fd, kitty ? TCSAFLUSH : TCSADRAIN, &modes.saved);
    }
    modes.applied = 0;
}

// Async-signal-safe. Applies our termios even when it is marked as applied (after a stop we
// did not see, the shell may have changed it); pushes the kitty flags only once.
void apply_modes() {
    if (posix_terminal.mode_fd < 0 || modes.finished) return;
    tcsetattr(posix_terminal.mode_fd, TCSANOW, &modes.running);
    modes.applied = 1;
    if (!posix_terminal.output_is_terminal || posix_terminal.teletype) return;
    write_text(KEYPAD_APPLICATION);
    if (posix_terminal.kitty_supported && !modes.kitty_pushed) {
        write_text(KITTY_PUSH);
        modes.kitty_pushed = 1;
    }
}

void set_handler(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(signal_number, &action, nullptr);
}

void on_fatal_signal(int signal_number) {
    modes.finished = 1;
    restore_modes(restore_wait::bounded);
    set_handler(signal_number, SIG_DFL);
    // Delivered as soon as the handler returns and the signal is unblocked: the default action.
    raise(signal_number);
}

void on_suspend(int) {
    int saved_errno = errno;
    posix_terminal_restore();
    set_handler(SIGTSTP, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(SIGTSTP);  // stops here, unless the process group is orphaned
    set_handler(SIGTSTP, on_suspend);
    // Going on (after SIGCONT's handler, or at once where no stop happened): our modes again.
    apply_modes();
    posix_redraw_pending = 1;
    errno = saved_errno;
}

void on_continue(int) {
    int saved_errno = errno;
    apply_modes();
    posix_redraw_pending = 1;
    errno = saved_errno;
}

void on_resize(int) {
    posix_resize_pending = 1;
}

void restore_at_exit() {
    posix_terminal_finish();
}

void prepare_modes() {
    modes.running = modes.saved;
    // ISIG stays as it was: the signal keys keep their effect.
    modes.running.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    // Ctrl+S and Ctrl+Q are keys, CR stays CR (Enter), bytes stay 8 bits.
    modes.running.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    modes.running.c_cc[VMIN] = 0;
    modes.running.c_cc[VTIME] = 0;
}

void install_handlers() {
    for (int signal_number : FATAL_SIGNALS) {
        struct sigaction old {};
        sigaction(signal_number, nullptr, &old);
        // A signal the program was started with ignored stays ignored.
        if (old.sa_handler != SIG_IGN) set_handler(signal_number, on_fatal_signal);
    }
    struct sigaction old {};
    sigaction(SIGTSTP, nullptr, &old);
    if (old.sa_handler != SIG_IGN) set_handler(SIGTSTP, on_suspend);
    set_handler(SIGCONT, on_continue);
    set_handler(SIGWINCH, on_resize);
}

void take_terminal_size() {
    winsize size{};
    int columns = 80;
    int rows = 24;
    if (ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
    }
    posix_terminal.terminal_columns = columns;
    posix_terminal.terminal_rows = rows;
}

int32_t clip(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : (value > high ? high : value);
}

// Set once the device attributes reply, the last of the replies, has come.
bool query_answered = false;

// The replies and the keys that came with them. Keys typed at a terminal that is not our input
// are dropped.
void take_query_events() {
    decoder_event event;
    while (decoder_next(posix_terminal.decoder, &event)) {
        switch (event.kind) {
            case decoder_event_kind::cursor_report:
                posix_terminal.grid.cursor = {
                    static_cast<SHORT>(clip(event.column - 1, 0, posix_terminal.grid.columns - 1)),
                    static_cast<SHORT>(clip(event.row - 1, 0, posix_terminal.grid.rows - 1))};
                break;
            case decoder_event_kind::kitty_flags:
                posix_terminal.kitty_supported = true;
                break;
            case decoder_event_kind::device_attributes:
                query_answered = true;
                break;
            case decoder_event_kind::key:
                if (posix_terminal.input_is_terminal) posix_input_push_key(event.key);
                break;
        }
    }
}

// Asks the cursor position (and the kitty flags) once. The replies come out of the key decoder,
// so keys typed before or between them stay queued as keys. A terminal that answers nothing
// costs POSIX_QUERY_TIMEOUT_MS and leaves the cursor in the top-left cell, which the first
// flush then makes true.
void query_terminal() {
    int reply_fd = posix_terminal.mode_fd;
    const char query[] = "\x1b[6n\x1b[?u\x1b[c";
    posix_write_all(1, query, sizeof query - 1);
    decoder_state& d = posix_terminal.decoder;
    decoder_expect_cursor_report(d, true);

    uint64_t deadline = posix_monotonic_ms() + POSIX_QUERY_TIMEOUT_MS;
    query_answered = false;
    while (!query_answered) {
        uint64_t now = posix_monotonic_ms();
        if (now >= deadline) break;
        pollfd p{reply_fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(deadline - now)) <= 0) continue;
        // A key queue filled with typed-ahead keys ends the wait.
        if (posix_input_decode_from(reply_fd, take_query_events) < 0) break;
    }
    decoder_expect_cursor_report(d, false);
    take_query_events();
}

}  // namespace

uint64_t posix_monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u +
           static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

void posix_terminal_restore() {
    restore_modes(restore_wait::drained);
}

void posix_terminal_finish() {
    modes.finished = 1;
    posix_terminal_restore();
}

void posix_terminal_start() {
    posix_terminal_state& t = posix_terminal;
    if (t.started) return;
    t.started = true;
    t.output_is_terminal = isatty(1) != 0;
    t.input_is_terminal = isatty(0) != 0;
    t.mode_fd = t.input_is_terminal ? 0 : (t.output_is_terminal ? 1 : -1);
    const char* terminal_type = std::getenv("TERM");
    t.teletype = terminal_type != nullptr && std::strcmp(terminal_type, "dumb") == 0;

    decoder_init(t.decoder);
    // Typed text comes in the locale's character set and is converted to the ANSI code page;
    // the input code page never changes.
    t.charset = posix_terminal_charset_of_locale();
    decoder_set_terminal_charset(t.decoder, t.charset);
    decoder_set_code_page(t.decoder, posix_output_code_page().unicode_of_byte);
    t.queue_head = 0;
    t.queue_count = 0;

    if (t.teletype) {
        posix_teletype_start();
    } else {
        posix_render_forget_terminal();
    }
    t.wire_count = 0;

    if (t.mode_fd < 0 || tcgetattr(t.mode_fd, &modes.saved) != 0) {
        t.mode_fd = -1;
        return;  // an empty buffer: every cell call fails
    }
    take_terminal_size();
    // Nothing is known of what the terminal shows until the program draws it.
    grid_reset(t.grid, t.terminal_columns, t.terminal_rows, {' ', POSIX_DEFAULT_ATTRIBUTE, 0});

    // The query runs in the same modes as the rest of the run (no echo of the replies), with
    // the handlers already in place so that an interrupt during it restores the terminal.
    posix_terminal.kitty_supported = false;
    prepare_modes();
    install_handlers();
    terminal_restore_hook = posix_terminal_finish;
    std::atexit(restore_at_exit);
    tcsetattr(t.mode_fd, TCSANOW, &modes.running);
    modes.applied = 1;
    // The replies are read where the keys are: standard input, or, under piped input, the
    // terminal of standard output when it is open for reading.
    int access = fcntl(t.mode_fd, F_GETFL) & O_ACCMODE;
    if (t.output_is_terminal && !t.teletype && (access == O_RDONLY || access == O_RDWR)) {
        query_terminal();
    }
    // Keypad mode and, when the terminal answered for it, the kitty flags.
    apply_modes();
}

void posix_terminal_service() {
    if (posix_resize_pending) {
        posix_resize_pending = 0;
        take_terminal_size();
        posix_render_forget_terminal();
    }
    if (posix_redraw_pending) {
        posix_redraw_pending = 0;
        // A terminal resized while the program was stopped sent it no signal.
        take_terminal_size();
        if (posix_terminal.teletype) {
            posix_teletype_resume();
        } else {
            posix_render_forget_terminal();
        }
    }
}
