// The terminal session: the host's start, the terminal's settings (termios), the signals, the
// batch points, and putting everything back at every way out.
//
// The signal handlers do no real work. A fatal signal writes the engine's prepared bytes,
// bounded in time, puts the termios back and ends the process with the signal's own default
// action; suspend, resume and resize only set a flag and wake the wait, and the main flow acts
// on the flags at its next batch point, where it may read the terminal's answers through the
// engine and wait. The one exception is a suspend while the main flow is writing to the
// terminal: a terminal that does not read would hold that write, and the stop with it, for as
// long as it does not read, so the handler gives the terminal back as a fatal signal does and
// stops there and then.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/hosts/engine_host.h"
#include "console/hosts/locale.h"
#include "console/posix/posix_host.h"
#include "errors/runtime.h"

posix_host_state posix_host;
volatile sig_atomic_t posix_resize_pending = 0;
volatile sig_atomic_t posix_redraw_pending = 0;
volatile sig_atomic_t posix_suspend_pending = 0;

namespace {

// The write end of the pipe behind posix_host.signal_wake_fd.
int signal_wake_write_fd = -1;
// Set while the main flow writes the wire to the terminal.
volatile sig_atomic_t writing_to_terminal = 0;
// A stop came while the main flow was writing: the terminal was given back at once and what
// was left of the write is given up (all is drawn again on resume).
volatile sig_atomic_t stopped_while_writing = 0;
// A SIGCONT came (counted while the start waits to be in the foreground).
volatile sig_atomic_t continued_at_start = 0;

// Everything the handlers use is prepared before the first handler is installed.
struct session_modes {
    termios saved;                   // as found
    termios running;                 // non-canonical, no echo, ISIG kept
    volatile sig_atomic_t applied;   // our termios is in force
    volatile sig_atomic_t finished;  // restored for good: a resume takes nothing back
};
session_modes modes;

// How long a fatal signal's restore waits for a terminal that does not read (a hung
// connection, a stopped terminal) before it drops what the terminal has not read yet.
constexpr int SIGNAL_RESTORE_WAIT_MS = 100;

// Async-signal-safe: makes the wait's descriptor readable.
void wake_main_flow() {
    const int saved_errno = errno;
    const char byte = 1;
    if (signal_wake_write_fd >= 0) {
        // A full pipe is awake already.
        const ssize_t ignored = write(signal_wake_write_fd, &byte, 1);
        (void)ignored;
    }
    errno = saved_errno;
}

void stop_at_once();

// The wire in one write, waiting for a terminal that reads slowly; a stop meanwhile is taken at
// once (see stop_at_once), and the rest of the write is given up.
void write_wire() {
    int32_t count = 0;
    const uint8_t* bytes = engine_wire(&count);
    stopped_while_writing = 0;
    // Marked before the last look at the flag: a stop from here on is the handler's.
    writing_to_terminal = 1;
    if (posix_suspend_pending) {
        posix_suspend_pending = 0;
        stop_at_once();
    }
    for (int32_t done = 0; done < count && !stopped_while_writing;) {
        const ssize_t n = write(1, bytes + done, static_cast<size_t>(count - done));
        if (n > 0) {
            done += static_cast<int32_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Another program may have left the shared file non-blocking.
            pollfd p[2] = {{1, POLLOUT, 0}, {posix_host.signal_wake_fd, POLLIN, 0}};
            if (poll(p, 2, -1) < 0 && errno != EINTR) break;
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    writing_to_terminal = 0;
    engine_wire_sent();
    // The flags went with the prepared bytes; on resume they are pushed again.
    if (stopped_while_writing) engine_keyboard_modes_given_back();
}

// Async-signal-safe, and never blocks for long: the bytes go out without blocking while the
// terminal takes them. When it has not taken them all in SIGNAL_RESTORE_WAIT_MS, what it has
// not read of ours is dropped and `fallback` is written instead, whole (a part of the bytes
// written before may have been dropped with the rest); what does not fit then is given up.
void write_bounded(const char* bytes, int32_t count, const char* fallback, int32_t fallback_count) {
    const int flags = fcntl(1, F_GETFL);
    // The open file is shared with the shell: its flags are put back before the end.
    if (flags >= 0) fcntl(1, F_SETFL, flags | O_NONBLOCK);
    const uint64_t deadline = host_monotonic_ms() + SIGNAL_RESTORE_WAIT_MS;
    bool dropped = false;
    const char* at = bytes;
    int32_t left = count;
    while (left > 0) {
        const ssize_t n = write(1, at, static_cast<size_t>(left));
        if (n > 0) {
            at += n;
            left -= static_cast<int32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) break;
        const uint64_t now = host_monotonic_ms();
        if (now < deadline) {
            pollfd p{1, POLLOUT, 0};
            poll(&p, 1, static_cast<int>(deadline - now));
        } else if (!dropped) {
            tcflush(1, TCOFLUSH);
            dropped = true;
            at = fallback;
            left = fallback_count;
        } else {
            break;
        }
    }
    if (flags >= 0) fcntl(1, F_SETFL, flags);
}

// The answers still owed are read and dropped, through the engine, until they have come or
// their time is up, so that none of them reaches whoever reads the terminal next as typed text.
// Keys typed meanwhile are dropped with them. One byte at a time: what follows the last answer
// stays there.
void drop_owed_answers() {
    const int fd = posix_host.reply_fd;
    if (fd < 0) {
        if (engine_replies_expected()) engine_stop_expecting_replies();
        return;
    }
    while (engine_replies_expected()) {
        uint64_t now = host_monotonic_ms();
        uint64_t deadline = now;
        if (!engine_deadline(&deadline) || deadline <= now) {
            engine_stop_expecting_replies();
            break;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(deadline - now)) < 0 && errno != EINTR) break;
        uint8_t bytes[1];
        const ssize_t n = (p.revents & POLLIN) != 0 ? read(fd, bytes, sizeof bytes) : 0;
        now = host_monotonic_ms();
        decoder_signal ignored = decoder_signal::none;
        for (int32_t taken = 0; taken < n;)
            taken +=
                engine_feed(bytes + taken, static_cast<int32_t>(n) - taken, now, false, &ignored);
        engine_advance_time(now, false);
    }
}

// The settings as found, at once, for a restore that cannot wait for the terminal; under the
// kitty protocol the keys typed under our flags go with them.
void put_settings_back_at_once(bool kitty) {
    tcsetattr(posix_host.mode_fd, TCSANOW, &modes.saved);
    if (kitty) tcflush(posix_host.mode_fd, TCIFLUSH);
    modes.applied = 0;
}

// Async-signal-safe: the prepared bytes (bounded in time) and the settings as found.
void give_terminal_back_at_once() {
    const bool kitty = engine_kitty_pushed();
    if (posix_host.output_is_terminal) {
        char bytes[ENGINE_RESTORE_ROOM];
        const int32_t count = engine_restore_bytes(bytes);
        write_bounded(bytes, count, bytes, count);
    }
    put_settings_back_at_once(kitty);
}

void take_terminal_size(int32_t* columns, int32_t* rows);

// The end or a suspend, in the main flow: the bytes that give the keys back (after the last
// batch, at the end), then the answers owed; under the kitty flags a fence follows the pop.
// Then the settings as found: input typed ahead stays for whoever reads the terminal next, as
// a console's does, except under the kitty protocol, whose escape codes nothing else reads.
void give_terminal_back(bool with_batch) {
    posix_host_state& h = posix_host;
    const bool kitty = engine_kitty_pushed();
    if (h.output_is_terminal) {
        const bool fence = kitty && h.input_is_terminal;
        const int answers_owed = (engine_replies_expected() ? 1 : 0) + (fence ? 1 : 0);
        engine_leave_keyboard_modes(with_batch, fence);
        if (with_batch) {
            write_wire();
        } else {
            // A stop does not wait for a terminal that does not read: its bytes are bounded in
            // time as a fatal signal's are, with the prepared ones alone when the terminal has
            // not taken them in time (all it shows is drawn again on resume).
            char prepared[ENGINE_RESTORE_ROOM];
            const int32_t prepared_count = engine_restore_bytes(prepared);
            int32_t count = 0;
            const uint8_t* bytes = engine_wire(&count);
            write_bounded(reinterpret_cast<const char*>(bytes), count, prepared, prepared_count);
            engine_wire_sent();
        }
        // Stopped in that write, the last batch was cut short: after the resume it is drawn
        // whole again, with the keys given back again behind it.
        while (with_batch && stopped_while_writing) {
            int32_t columns = 0;
            int32_t rows = 0;
            take_terminal_size(&columns, &rows);
            engine_terminal_changed(columns, rows, true);
            engine_leave_keyboard_modes(true, false);
            write_wire();
        }
        engine_keyboard_modes_given_back();
        for (int answer = 0; answer < answers_owed; ++answer) {
            if (!engine_replies_expected()) engine_expect_fence_answer(host_monotonic_ms());
            drop_owed_answers();
        }
    } else {
        drop_owed_answers();
    }
    tcsetattr(h.mode_fd, kitty ? TCSAFLUSH : TCSADRAIN, &modes.saved);
    modes.applied = 0;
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

void take_terminal_size(int32_t* columns, int32_t* rows) {
    winsize size{};
    *columns = 80;
    *rows = 24;
    if (ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        *columns = size.ws_col;
        *rows = size.ws_row;
    }
}

void set_handler(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(signal_number, &action, nullptr);
}

// Our settings, taken again after a stop. Put in the background meanwhile (`bg`), the process
// is stopped by the terminal until it is in the foreground again; the continue signal's handler
// breaks the call off then, and it is made again.
void apply_running_modes() {
    while (tcsetattr(posix_host.mode_fd, TCSANOW, &modes.running) != 0 && errno == EINTR) {
    }
}

// Our termios again, even when it is marked as applied (after a stop we did not see, the shell
// may have changed it), and our keyboard modes with the next batch.
void take_terminal_again() {
    if (posix_host.mode_fd < 0 || modes.finished) return;
    // Marked first: a signal from here on puts the settings back, whether ours are in force yet
    // or not.
    modes.applied = 1;
    apply_running_modes();
    if (posix_host.output_is_terminal) engine_enter_keyboard_modes();
}

void on_suspend(int);

// Async-signal-safe: the stop itself, with the stop signal's own action; going on after it
// (after SIGCONT, or at once where no stop happened) the window is drawn again.
void stop_here() {
    set_handler(SIGTSTP, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(SIGTSTP);  // stops here, unless the process group is orphaned
    set_handler(SIGTSTP, on_suspend);
    posix_redraw_pending = 1;
}

// In the main flow: the terminal given back, the stop, and the terminal taken again.
void suspend() {
    if (modes.applied) give_terminal_back(false);
    stop_here();
}

// Async-signal-safe: a stop while the main flow writes, given back as on a fatal signal (the
// drawing it was writing is drawn again on resume), and the stop.
void stop_at_once() {
    stopped_while_writing = 1;
    if (modes.applied && !modes.finished) give_terminal_back_at_once();
    stop_here();
}

void on_fatal_signal(int signal_number) {
    posix_terminal_restore_at_once();
    set_handler(signal_number, SIG_DFL);
    // Delivered as soon as the handler returns and the signal is unblocked: the default action.
    raise(signal_number);
}

void on_suspend(int) {
    if (writing_to_terminal) {
        stop_at_once();
        return;
    }
    posix_suspend_pending = 1;
    wake_main_flow();
}

void on_continue(int) {
    posix_redraw_pending = 1;
    wake_main_flow();
}

void on_resize(int) {
    posix_resize_pending = 1;
    wake_main_flow();
}

void on_continue_at_start(int) {
    continued_at_start = 1;
}

// Started in the background (`haromszog &`): the process stops before it takes anything of the
// terminal, as the terminal stops a background job that would change its settings, until the
// shell brings it to the foreground (`fg`); the start goes on from there as if it began then.
void wait_for_foreground(int fd) {
    for (;;) {
        const pid_t foreground = tcgetpgrp(fd);
        if (foreground < 0 || foreground == getpgrp()) return;
        // With SIGTTOU ignored or blocked the terminal stops nobody and takes our settings.
        struct sigaction current {};
        sigset_t blocked;
        if (sigaction(SIGTTOU, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
        if (sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0 || sigismember(&blocked, SIGTTOU)) {
            return;
        }
        continued_at_start = 0;
        set_handler(SIGCONT, on_continue_at_start);
        kill(0, SIGTTOU);  // the whole job stops, as the terminal would stop it
        set_handler(SIGCONT, SIG_DFL);
        // No stop came: an orphaned process group is never stopped.
        if (continued_at_start == 0) return;
    }
}

// The pipe through which the handlers wake the wait; both ends non-blocking, neither inherited.
void open_signal_wake_pipe() {
    int ends[2] = {-1, -1};
    if (pipe(ends) != 0) return;
    for (int end : ends) {
        fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
        fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    posix_host.signal_wake_fd = ends[0];
    signal_wake_write_fd = ends[1];
}

void restore_at_exit() {
    posix_terminal_finish();
}

void end_terminal(terminal_end how) {
    switch (how) {
        case terminal_end::normal:
            posix_terminal_finish();
            return;
        case terminal_end::at_once:
            posix_terminal_restore_at_once();
            return;
    }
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

// A signal the program was started with ignored stays ignored.
void handle_unless_ignored(int signal_number, void (*handler)(int)) {
    struct sigaction old {};
    if (sigaction(signal_number, nullptr, &old) != 0) return;
    if (old.sa_handler != SIG_IGN) set_handler(signal_number, handler);
}

void install_handlers() {
    // The system's fatal signals (errors/win_process.h): the terminal is given back first.
    posix_for_each_fatal_signal(
        [](int signal_number) { handle_unless_ignored(signal_number, on_fatal_signal); });
    handle_unless_ignored(SIGTSTP, on_suspend);
    set_handler(SIGCONT, on_continue);
    set_handler(SIGWINCH, on_resize);
}

// Takes the requests of the signal handlers.
void serve_signal_requests() {
    if (posix_suspend_pending) {
        posix_suspend_pending = 0;
        suspend();
    }
    int32_t columns = 0;
    int32_t rows = 0;
    if (posix_redraw_pending) {
        posix_redraw_pending = 0;
        posix_resize_pending = 0;
        take_terminal_again();
        // A terminal resized while the program was stopped sent it no signal.
        take_terminal_size(&columns, &rows);
        engine_terminal_changed(columns, rows, true);
    }
    if (posix_resize_pending) {
        posix_resize_pending = 0;
        take_terminal_size(&columns, &rows);
        engine_terminal_changed(columns, rows, false);
    }
}

}  // namespace

void posix_terminal_restore_at_once() {
    modes.finished = 1;
    if (modes.applied) give_terminal_back_at_once();
}

void posix_terminal_finish() {
    const bool first = modes.finished == 0;
    modes.finished = 1;
    if (!first || !modes.applied) {
        posix_terminal_restore_at_once();
        return;
    }
    give_terminal_back(true);
}

void posix_terminal_present() {
    serve_signal_requests();
    if (!posix_host.output_is_terminal || !engine_present_needed()) return;
    engine_present();
    write_wire();
}

void posix_terminal_start() {
    posix_host_state& h = posix_host;
    if (h.started) return;
    h.started = true;
    h.output_is_terminal = isatty(1) != 0;
    h.input_is_terminal = isatty(0) != 0;
    h.mode_fd = h.input_is_terminal ? 0 : (h.output_is_terminal ? 1 : -1);
    const char* terminal_type = std::getenv("TERM");
    h.teletype = terminal_type != nullptr && std::strcmp(terminal_type, "dumb") == 0;
    h.reply_fd = -1;
    h.signal_wake_fd = -1;

    engine_setup setup{};
    setup.charset = terminal_charset_of_locale();
    setup.ansi_code_page = GetACP();
    setup.teletype = h.teletype;
    if (h.mode_fd < 0 || tcgetattr(h.mode_fd, &modes.saved) != 0) {
        h.mode_fd = -1;
        setup.now_ms = host_monotonic_ms();
        take_terminal_size(&setup.columns, &setup.rows);
        engine_start(setup);
        return;  // an empty buffer: every cell call fails
    }
    wait_for_foreground(h.mode_fd);
    // The settings as they are now: the shell's, in the foreground.
    tcgetattr(h.mode_fd, &modes.saved);
    setup.now_ms = host_monotonic_ms();
    take_terminal_size(&setup.columns, &setup.rows);
    // The replies are read where the keys are: standard input, or, under piped input, the
    // terminal of standard output when it is open for reading. The query goes to standard
    // output, so it is sent only when that is the terminal the replies are read from: another
    // terminal's replies would be left in its input for its shell.
    const int access = fcntl(h.mode_fd, F_GETFL) & O_ACCMODE;
    if (h.output_is_terminal && !h.teletype && (access == O_RDONLY || access == O_RDWR) &&
        same_terminal(h.mode_fd, 1)) {
        h.reply_fd = h.mode_fd;
    }
    setup.ask_terminal = h.reply_fd >= 0;
    setup.keyboard_modes = h.output_is_terminal;

    // Our modes and handlers are in place before the query goes out: its replies are never
    // echoed, and an interrupt from now on restores the terminal.
    prepare_modes();
    engine_start(setup);
    open_signal_wake_pipe();
    install_handlers();
    terminal_end_hook = end_terminal;
    std::atexit(restore_at_exit);
    // Marked first, as on a resume.
    modes.applied = 1;
    apply_running_modes();
}

// The engine's host for the shared screen functions: the terminal on standard output.
void engine_host_start() {
    posix_terminal_start();
}
bool engine_host_output_is_terminal() {
    return posix_host.output_is_terminal;
}
void engine_host_present() {
    posix_terminal_present();
}
