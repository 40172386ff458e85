// The terminal session: the modes the backend changes (termios, kitty keyboard flags, keypad
// mode), the start-up query, the signals, and putting everything back at every way out.
//
// The signal handlers do no real work: a fatal signal restores with prepared bytes and
// tcsetattr, bounded in time, and re-raises; suspend restores and stops; resume re-applies and
// asks for a redraw; a resize only sets a flag. The main flow acts on the flags at its batch
// points.
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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

// Async-signal-safe. The bytes that give the terminal its keys back, into out: the kitty pop
// (when pushed) and numeric keypad mode, then, when asked and the flags were pushed, a query
// whose answer shows that all the terminal sent under our flags has come. Their length.
constexpr int RESTORE_TAIL_ROOM =
    sizeof KITTY_POP + sizeof KEYPAD_NUMERIC + sizeof DEVICE_ATTRIBUTES_QUERY;
int restore_tail(char* out, bool with_query) {
    const bool kitty = modes.kitty_pushed != 0;
    const char* const parts[] = {kitty ? KITTY_POP : "", KEYPAD_NUMERIC,
                                 kitty && with_query ? DEVICE_ATTRIBUTES_QUERY : ""};
    int count = 0;
    for (const char* part : parts) {
        const size_t length = std::strlen(part);
        std::memcpy(out + count, part, length);
        count += static_cast<int>(length);
    }
    return count;
}

enum class restore_wait {
    drained,  // the terminal has taken every byte before the settings change back
    bounded,  // a fatal signal: no wait beyond SIGNAL_RESTORE_WAIT_MS
};

// Async-signal-safe: puts back the terminal's modes as they were found. Without send_bytes
// the caller has sent the restoring bytes itself.
void restore_modes(restore_wait wait, bool send_bytes = true) {
    if (!modes.applied) return;
    const bool kitty = modes.kitty_pushed != 0;
    if (send_bytes && posix_terminal.output_is_terminal && !posix_terminal.teletype) {
        // One piece, so that a bounded write can send it again whole.
        constexpr int COLOURS_LENGTH = sizeof COLOURS_DEFAULT - 1;
        char bytes[COLOURS_LENGTH + RESTORE_TAIL_ROOM];
        std::memcpy(bytes, COLOURS_DEFAULT, COLOURS_LENGTH);
        const int count = COLOURS_LENGTH + restore_tail(bytes + COLOURS_LENGTH, false);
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
    }
    modes.kitty_pushed = 0;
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

// Asks the cursor position, the kitty flags and the device attributes once, and waits for
// none of them: the replies come whenever the terminal sends them, through the key decoder
// (posix_terminal_take_reply), until the device attributes reply, the last one, or until
// POSIX_QUERY_TIMEOUT_MS have passed. Keys typed before or between them stay keys. Nothing
// needs them to draw: until the cursor report comes, the cursor counts as top-left.
// The query goes out with the first batch, ahead of the first drawing.
void query_terminal() {
    const char query[] = "\x1b[6n\x1b[?u\x1b[c";
    posix_render_queue_bytes(query, static_cast<int32_t>(sizeof query - 1));
    decoder_expect_replies(posix_terminal.decoder, posix_monotonic_ms() + POSIX_QUERY_TIMEOUT_MS);
}

// The end of the program while the terminal may still answer the query: its replies are read
// and dropped (up to the query's limit), so that none of them reaches whoever reads the
// terminal next as typed text. One byte at a time: what follows the last reply stays there.
void drop_outstanding_replies() {
    posix_terminal_state& t = posix_terminal;
    decoder_state& d = t.decoder;
    if (t.reply_fd < 0) return;
    while (decoder_replies_expected(d)) {
        uint64_t now = posix_monotonic_ms();
        uint64_t deadline = now;
        if (!decoder_deadline(d, &deadline) || deadline <= now) {
            decoder_expect_cursor_report(d, false);
            break;
        }
        pollfd p{t.reply_fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(deadline - now)) < 0 && errno != EINTR) break;
        uint8_t bytes[1];
        ssize_t n = (p.revents & POLLIN) != 0 ? read(t.reply_fd, bytes, sizeof bytes) : 0;
        now = posix_monotonic_ms();
        decoder_event event;
        for (ssize_t i = 0; i < n; ++i) {
            while (!decoder_feed(d, bytes[i], now)) {
                while (decoder_next(d, &event)) {
                }
            }
        }
        while (!decoder_advance_time(d, now)) {
            while (decoder_next(d, &event)) {
            }
        }
        while (decoder_next(d, &event)) {
        }
    }
}

// Both descriptors are open on the same terminal: the same device, or (one of them opened as
// the process's controlling terminal, a device of its own) the terminal of the same session,
// which no two terminals share.
bool same_terminal(int a, int b) {
    struct stat sa {};
    struct stat sb {};
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
    if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev) return true;
    const pid_t session = tcgetsid(a);
    return session >= 0 && session == tcgetsid(b);
}

int32_t clip(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : (value > high ? high : value);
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
    const bool first = modes.finished == 0;
    modes.finished = 1;
    if (!first || !modes.applied) {
        posix_terminal_restore();
        return;
    }
    posix_terminal_state& t = posix_terminal;
    if (t.output_is_terminal && t.teletype) posix_render_present();
    if (!t.output_is_terminal || t.teletype) {
        drop_outstanding_replies();
        posix_terminal_restore();
        return;
    }
    // The last changes and the restoring bytes in one write; the replies still owed are read
    // while our settings still keep them from being echoed. Under the kitty flags a query
    // follows the pop, as in restore_modes: what the terminal sent under our flags has all come
    // once it has answered.
    decoder_state& d = t.decoder;
    const bool query = modes.kitty_pushed && t.input_is_terminal;
    const int answers_owed = (decoder_replies_expected(d) ? 1 : 0) + (query ? 1 : 0);
    char tail[RESTORE_TAIL_ROOM];
    posix_render_finish(tail, restore_tail(tail, query));
    for (int answer = 0; answer < answers_owed; ++answer) {
        if (!decoder_replies_expected(d))
            decoder_expect_replies(d, posix_monotonic_ms() + POP_ANSWER_WAIT_MS);
        drop_outstanding_replies();
    }
    restore_modes(restore_wait::drained, false);
}

void posix_terminal_take_reply(const decoder_event& event) {
    posix_terminal_state& t = posix_terminal;
    switch (event.kind) {
        case decoder_event_kind::cursor_report:
            // Only while it still tells where the program's first output goes.
            if (!t.program_has_drawn) {
                t.grid.cursor = {static_cast<SHORT>(clip(event.column - 1, 0, t.grid.columns - 1)),
                                 static_cast<SHORT>(clip(event.row - 1, 0, t.grid.rows - 1))};
            }
            break;
        case decoder_event_kind::kitty_flags:
            t.kitty_supported = true;
            if (modes.applied && !modes.kitty_pushed && !modes.finished) {
                // At once, not with the next batch: the restore pops what this pushes.
                write_text(KITTY_PUSH);
                modes.kitty_pushed = 1;
            }
            break;
        case decoder_event_kind::device_attributes:
        case decoder_event_kind::key:
            break;
    }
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
    t.input_wait_fd = -1;
    if (t.input_is_terminal) {
        t.input_wait_fd = epoll_create1(EPOLL_CLOEXEC);
        epoll_event watched{};
        watched.events = EPOLLIN;
        if (t.input_wait_fd >= 0 && epoll_ctl(t.input_wait_fd, EPOLL_CTL_ADD, 0, &watched) != 0) {
            close(t.input_wait_fd);
            t.input_wait_fd = -1;
        }
    }

    t.wire_count = 0;
    if (t.mode_fd < 0 || tcgetattr(t.mode_fd, &modes.saved) != 0) {
        t.mode_fd = -1;
        return;  // an empty buffer: every cell call fails
    }
    take_terminal_size();
    // Nothing is known of what the terminal shows until the program draws it. The grid's
    // storage has the largest size; only the window's part of it is ever touched.
    grid_reset(t.grid, t.terminal_columns, t.terminal_rows, {' ', POSIX_DEFAULT_ATTRIBUTE, 0});
    if (t.teletype) {
        posix_teletype_start();
    } else {
        posix_render_forget_terminal();
    }

    // Our modes and handlers are in place before the query goes out: its replies are never
    // echoed, and an interrupt from now on restores the terminal.
    posix_terminal.kitty_supported = false;
    prepare_modes();
    install_handlers();
    terminal_restore_hook = posix_terminal_finish;
    std::atexit(restore_at_exit);
    tcsetattr(t.mode_fd, TCSANOW, &modes.running);
    modes.applied = 1;
    // The replies are read where the keys are: standard input, or, under piped input, the
    // terminal of standard output when it is open for reading. The query goes to standard
    // output, so it is sent only when that is the terminal the replies are read from: another
    // terminal's replies would be left in its input for its shell.
    int access = fcntl(t.mode_fd, F_GETFL) & O_ACCMODE;
    t.reply_fd = -1;
    if (t.output_is_terminal && !t.teletype && (access == O_RDONLY || access == O_RDWR) &&
        same_terminal(t.mode_fd, 1)) {
        t.reply_fd = t.mode_fd;
        query_terminal();
    }
    // Keypad mode, with the first batch too; the kitty flags follow when the terminal answers
    // for them.
    if (t.output_is_terminal && !t.teletype) {
        posix_render_queue_bytes(KEYPAD_APPLICATION,
                                 static_cast<int32_t>(sizeof KEYPAD_APPLICATION - 1));
    }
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
