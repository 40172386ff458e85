// The input functions of the seam: the engine's queue of key events, filled from standard
// input, and the waits.
//
// From a terminal, the bytes go to the engine with the time they were read (a monotonic
// clock), so a lone Esc is settled by time, never by where a read ended; from a teletype
// (TERM=dumb), every ESC is the Esc key at once. From a pipe or a file, each byte below 0x80 is
// one typed key (LF or CR LF is Enter), and text beyond ASCII is decoded in the locale's set, as
// typed text is. Once the stream has ended, or the terminal has hung up, and the queue is
// empty, the input calls fail.
//
// The wait for a key blocks in one poll() until there is something to do: a byte on the input,
// a signal's request (a resize, a resume, a suspend), or a deadline of the engine's own (the end
// of a lone Esc, the limit of the start-up answers). Nothing wakes the program otherwise.
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>

#include "console/hosts/engine_host.h"
#include "console/posix/posix_host.h"

namespace {

bool input_handle_ok(HANDLE console_input) {
    posix_terminal_start();
    return posix_fd_of_handle(console_input) == 0;
}

void raise_signal_of(decoder_signal signal) {
    switch (signal) {
        case decoder_signal::interrupt:
            raise(SIGINT);
            break;
        case decoder_signal::quit:
            raise(SIGQUIT);
            break;
        case decoder_signal::suspend:
            raise(SIGTSTP);
            break;
        case decoder_signal::none:
            break;
    }
}

void pump_stream() {
    posix_host_state& t = posix_host;
    // Under piped input the query's replies come from standard output's terminal.
    if (t.reply_fd >= 0 && engine_replies_expected()) posix_input_pump_terminal(t.reply_fd, false);
    int32_t wanted = engine_stream_room();
    uint8_t bytes[256];
    if (wanted > static_cast<int32_t>(sizeof bytes)) wanted = sizeof bytes;
    if (t.input_ended || wanted <= 0) return;
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    ssize_t n = read(0, bytes, static_cast<size_t>(wanted));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
        engine_stream_ended();
        t.input_ended = true;
        return;
    }
    for (ssize_t i = 0; i < n; ++i)
        engine_push_stream_byte(bytes[i]);
}

// The signals' wake-ups are taken: their requests are served at the next batch point.
void drain_signal_wakes() {
    char bytes[64];
    while (read(posix_host.signal_wake_fd, bytes, sizeof bytes) > 0) {
    }
}

// Waits until input may be there, a signal has asked for work, or `timeout_ms` has passed (-1:
// no limit), without reading: one poll() of standard input (and, under piped input, of the
// terminal that still owes replies) and of the signals' pipe, its time-out cut short where the
// decoder has something to settle.
void wait_for_input(int timeout_ms) {
    posix_host_state& t = posix_host;
    uint64_t deadline_ms = 0;
    if (engine_deadline(&deadline_ms)) {
        const uint64_t now = host_monotonic_ms();
        const uint64_t left = deadline_ms > now ? deadline_ms - now : 0;
        const int until_settled = left < INT_MAX ? static_cast<int>(left) : INT_MAX;
        if (timeout_ms < 0 || until_settled < timeout_ms) timeout_ms = until_settled;
    }
    pollfd p[3] = {{0, POLLIN, 0}, {-1, POLLIN, 0}, {t.signal_wake_fd, POLLIN, 0}};
    if (!t.input_is_terminal && t.input_ended) p[0].fd = -1;
    if (!t.input_is_terminal && t.reply_fd >= 0 && engine_replies_expected()) {
        p[1].fd = t.reply_fd;
    }
    if (p[0].fd < 0 && p[1].fd < 0) return;
    const int ready = poll(p, 3, timeout_ms);
    // Interrupted by a signal: its request is served at the next batch point.
    if (ready < 0) return;
    if ((p[2].revents & POLLIN) != 0) drain_signal_wakes();
    // Nothing there as the wait ended: no read needed to know it.
    t.input_known_empty = t.input_is_terminal && p[0].revents == 0;
    constexpr short GONE = POLLHUP | POLLERR | POLLNVAL;
    // The terminal has hung up: no key can come any more. (Its hang-up signal, which ends the
    // program, is ignored, or went to another process.)
    if (t.input_is_terminal && (p[0].revents & GONE) != 0) {
        t.input_ended = true;
        return;
    }
    // A pipe or a replying terminal that has gone is always "ready": the pause still takes its
    // time.
    if (ready > 0 && timeout_ms > 0 && ((p[0].revents | p[1].revents) & GONE) != 0) {
        timespec pause{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
}

}  // namespace

// Standard input is read one byte at a time, and only while no key is queued, until a key is
// queued: the program never takes more than the keys it asks for, and what it does not ask for
// stays in the terminal's input for whoever reads it next, as a console's queue keeps the keys a
// program did not read (keys typed ahead past the final key go to the shell).
void posix_input_pump_terminal(int fd, bool keys_wanted) {
    posix_host_state& t = posix_host;
    const bool keys_here = fd == 0;
    const int32_t queued = engine_key_count();
    // Nothing there since the last wait or read: no read needed to know it.
    if (!t.input_known_empty && (!keys_here || queued == 0)) {
        while (engine_input_room() > 0 && (!keys_here || engine_key_count() == queued)) {
            uint8_t byte = 0;
            const ssize_t n = read(fd, &byte, 1);
            // The terminal that is our input has gone (standard output's, read for its replies
            // under piped input, is not the input).
            if (n < 0 && errno == EIO && keys_here) t.input_ended = true;
            if (n != 1) {
                // The terminal has no more. What comes from now on is found by the next wait,
                // which returns at once for it, so no read before then is needed.
                if (n == 0 || errno != EINTR) t.input_known_empty = true;
                break;
            }
            decoder_signal signal = decoder_signal::none;
            engine_feed(&byte, 1, host_monotonic_ms(), keys_wanted, &signal);
            raise_signal_of(signal);
        }
    }
    uint64_t deadline_ms = 0;
    if (engine_deadline(&deadline_ms)) engine_advance_time(host_monotonic_ms(), keys_wanted);
}

void posix_input_pump() {
    if (posix_host.input_is_terminal) {
        posix_input_pump_terminal(0, true);
    } else {
        pump_stream();
    }
}

BOOL GetNumberOfConsoleInputEvents(HANDLE console_input, LPDWORD count) {
    if (!input_handle_ok(console_input) || count == nullptr) return FALSE;
    posix_input_pump();
    if (engine_key_count() == 0 && posix_host.input_ended) return FALSE;
    *count = static_cast<DWORD>(engine_key_count());
    return TRUE;
}

BOOL ReadConsoleInputA(HANDLE console_input, INPUT_RECORD* events, DWORD length, LPDWORD read) {
    if (!input_handle_ok(console_input) || events == nullptr || read == nullptr) return FALSE;
    for (;;) {
        // Only an empty queue is filled: a read for more would take keys typed ahead.
        if (engine_key_count() > 0) break;
        posix_input_pump();
        if (engine_key_count() > 0) break;
        if (posix_host.input_ended) return FALSE;
        // A wait: what was drawn is shown first (again after a resize or resume meanwhile).
        posix_terminal_present();
        wait_for_input(-1);
    }
    *read = engine_take_keys(events, length);
    return TRUE;
}

// The wait for a key: what was drawn is shown first, then the program sleeps until a key, a
// signal or a deadline of the engine's; a key's echo follows it at once. Early, with
// WAIT_TIMEOUT, for a signal or a deadline: the caller asks the queue again.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    if (!input_handle_ok(handle)) return WAIT_FAILED;
    // The batch point: nothing is seen between two waits, so what was drawn goes out now.
    posix_terminal_present();
    if (engine_key_count() > 0 || posix_host.input_ended) return WAIT_OBJECT_0;
    const int timeout_ms =
        milliseconds >= static_cast<DWORD>(INT_MAX) ? -1 : static_cast<int>(milliseconds);
    wait_for_input(timeout_ms);
    posix_input_pump();
    return engine_key_count() > 0 || posix_host.input_ended ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}
