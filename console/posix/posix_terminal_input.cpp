// The input functions of the seam: a fixed queue of key events, filled from standard input.
//
// From a terminal, the bytes go through the key decoder with the time they were read (a
// monotonic clock), so a lone Esc is settled by time, never by where a read ended; from a
// teletype (TERM=dumb), every ESC is the Esc key at once. From a pipe
// or a file, each byte is one typed key (LF or CR LF is Enter). Once the stream has ended, or
// the terminal has hung up, and the queue is empty, the input calls fail.
#include <poll.h>
#include <sys/epoll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "console/key_tables.h"
#include "console/posix/posix_terminal.h"

namespace {

bool input_handle_ok(HANDLE console_input) {
    posix_terminal_start();
    return posix_fd_of_handle(console_input) == 0;
}

int32_t queue_room() {
    return POSIX_INPUT_QUEUE_SIZE - posix_terminal.queue_count;
}

// A stream byte is the key that types it on the US layout; a byte that no key types comes with
// its character alone.
KEY_EVENT_RECORD key_of_stream_byte(uint8_t byte) {
    KEY_EVENT_RECORD key{};
    key.bKeyDown = TRUE;
    key.wRepeatCount = 1;
    key.uChar.AsciiChar = static_cast<CHAR>(byte);
    const typed_key typed = byte_key(byte);
    if (typed.key != nullptr) {
        key.wVirtualKeyCode = typed.key->vk;
        key.wVirtualScanCode = typed.key->scan;
        key.dwControlKeyState = typed.state;
    }
    return key;
}

void push_stream_byte(uint8_t byte) {
    posix_terminal_state& t = posix_terminal;
    bool after_cr = t.stream_after_cr;
    t.stream_after_cr = byte == '\r';
    if (byte == '\n' && after_cr) return;
    if (byte == '\n' || byte == '\r') {
        KEY_EVENT_RECORD enter{};
        enter.bKeyDown = TRUE;
        enter.wRepeatCount = 1;
        enter.wVirtualKeyCode = VK_RETURN;
        enter.wVirtualScanCode = 28;
        enter.uChar.AsciiChar = '\r';
        posix_input_push_key(enter);
        return;
    }
    posix_input_push_key(key_of_stream_byte(byte));
}

// Replies go to the session; keys to the queue, unless they were typed at a terminal that is
// not our input (standard output's, read for the replies under piped input).
void take_decoded_events() {
    posix_terminal_state& t = posix_terminal;
    decoder_event event;
    while (decoder_next(t.decoder, &event)) {
        if (event.kind != decoder_event_kind::key) {
            posix_terminal_take_reply(event);
            continue;
        }
        if (!t.input_is_terminal) continue;
        switch (event.raise_signal) {
            case decoder_signal::interrupt:
                raise(SIGINT);
                continue;
            case decoder_signal::quit:
                raise(SIGQUIT);
                continue;
            case decoder_signal::suspend:
                raise(SIGTSTP);
                continue;
            case decoder_signal::none:
                break;
        }
        posix_input_push_key(event.key);
    }
}

// What the terminal `fd` has sent, through the decoder. The terminal is in non-blocking mode
// (VMIN and VTIME 0): a read with nothing there returns at once.
//
// Standard input is read one byte at a time, and only while no key is queued, until a key is
// queued: the program never takes more than the keys it asks for, and what it does not ask for
// stays in the terminal's input for whoever reads it next, as a console's queue keeps the keys a
// program did not read (keys typed ahead past the final key go to the shell).
void pump_decoder(int fd) {
    posix_terminal_state& t = posix_terminal;
    const bool keys_here = fd == 0;
    const int32_t queued = t.queue_count;
    // Nothing there since the last wait or read: no read needed to know it.
    if (!t.input_known_empty && (!keys_here || queued == 0)) {
        // One byte can settle at most DECODER_ROOM_PER_STEP events.
        while (queue_room() >= DECODER_ROOM_PER_STEP && (!keys_here || t.queue_count == queued)) {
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
            const uint64_t now = posix_monotonic_ms();
            while (!decoder_feed(t.decoder, byte, now))
                take_decoded_events();
            // A terminal without escape sequences sends none: its ESC is the Esc key at once,
            // as if the time that tells it from a sequence had passed.
            while (t.teletype && byte == 0x1B &&
                   !decoder_advance_time(t.decoder, now + DECODER_ESC_TIMEOUT_MS))
                take_decoded_events();
            take_decoded_events();
        }
    }
    uint64_t deadline_ms = 0;
    if (queue_room() >= DECODER_ROOM_PER_STEP && decoder_deadline(t.decoder, &deadline_ms)) {
        decoder_advance_time(t.decoder, posix_monotonic_ms());
        take_decoded_events();
    }
}

void pump_stream() {
    posix_terminal_state& t = posix_terminal;
    // Under piped input the query's replies come from standard output's terminal.
    if (t.reply_fd >= 0 && decoder_replies_expected(t.decoder)) pump_decoder(t.reply_fd);
    int32_t wanted = queue_room();
    uint8_t bytes[256];
    if (wanted > static_cast<int32_t>(sizeof bytes)) wanted = sizeof bytes;
    if (t.input_ended || wanted == 0) return;
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    ssize_t n = read(0, bytes, static_cast<size_t>(wanted));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
        t.input_ended = true;
        return;
    }
    for (ssize_t i = 0; i < n; ++i)
        push_stream_byte(bytes[i]);
}

// Waits until input may be there or `timeout_ms` has passed (-1: no limit), without reading:
// one poll() of standard input (and, under piped input, of the terminal that still owes
// replies), its time-out cut short where the decoder has something to settle.
void wait_for_input(int timeout_ms) {
    posix_terminal_state& t = posix_terminal;
    uint64_t deadline_ms = 0;
    if (decoder_deadline(t.decoder, &deadline_ms)) {
        uint64_t now = posix_monotonic_ms();
        int until_settled = deadline_ms > now ? static_cast<int>(deadline_ms - now) : 0;
        if (timeout_ms < 0 || until_settled < timeout_ms) timeout_ms = until_settled;
    }
    if (t.input_is_terminal && t.input_wait_fd >= 0) {
        // The terminal alone: epoll, set up once, costs the pause less than poll() does.
        epoll_event ready_event{};
        const int ready = epoll_wait(t.input_wait_fd, &ready_event, 1, timeout_ms);
        t.input_known_empty = ready == 0;
        // The terminal has hung up: no key can come any more. (Its hang-up signal, which ends
        // the program, is ignored, or went to another process.)
        if (ready > 0 && (ready_event.events & (EPOLLHUP | EPOLLERR)) != 0) t.input_ended = true;
        return;
    }
    pollfd p[2] = {{0, POLLIN, 0}, {-1, POLLIN, 0}};
    if (!t.input_is_terminal && t.input_ended) p[0].fd = -1;
    if (!t.input_is_terminal && t.reply_fd >= 0 && decoder_replies_expected(t.decoder)) {
        p[1].fd = t.reply_fd;
    }
    if (p[0].fd < 0 && p[1].fd < 0) return;
    const int ready = poll(p, 2, timeout_ms);
    t.input_known_empty = ready == 0 && t.input_is_terminal;
    constexpr short GONE = POLLHUP | POLLERR | POLLNVAL;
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

void posix_input_push_key(const KEY_EVENT_RECORD& key) {
    posix_terminal_state& t = posix_terminal;
    if (t.queue_count == POSIX_INPUT_QUEUE_SIZE) return;
    INPUT_RECORD& record = t.queue[(t.queue_head + t.queue_count) % POSIX_INPUT_QUEUE_SIZE];
    record = INPUT_RECORD{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent = key;
    ++t.queue_count;
}

void posix_input_pump() {
    if (posix_terminal.input_is_terminal) {
        pump_decoder(0);
    } else {
        pump_stream();
    }
}

BOOL GetNumberOfConsoleInputEvents(HANDLE console_input, LPDWORD count) {
    if (!input_handle_ok(console_input) || count == nullptr) return FALSE;
    posix_input_pump();
    if (posix_terminal.queue_count == 0 && posix_terminal.input_ended) return FALSE;
    *count = static_cast<DWORD>(posix_terminal.queue_count);
    return TRUE;
}

BOOL ReadConsoleInputA(HANDLE console_input, INPUT_RECORD* events, DWORD length, LPDWORD read) {
    if (!input_handle_ok(console_input) || events == nullptr || read == nullptr) return FALSE;
    posix_terminal_state& t = posix_terminal;
    for (;;) {
        // Only an empty queue is filled: a read for more would take keys typed ahead.
        if (t.queue_count > 0) break;
        posix_input_pump();
        if (t.queue_count > 0) break;
        if (t.input_ended) return FALSE;
        // A wait: what was drawn is shown first (again after a resize or resume meanwhile).
        if (t.output_is_terminal) posix_render_present();
        wait_for_input(-1);
    }
    DWORD taken = 0;
    while (taken < length && t.queue_count > 0) {
        events[taken++] = t.queue[t.queue_head];
        t.queue_head = (t.queue_head + 1) % POSIX_INPUT_QUEUE_SIZE;
        --t.queue_count;
    }
    *read = taken;
    return TRUE;
}

// The pause between two polls for a key is a wait on the input with the pause as its time-out:
// as long, but over as soon as a key comes, so that its echo follows at once.
void Sleep(DWORD milliseconds) {
    posix_terminal_start();
    posix_terminal_state& t = posix_terminal;
    // The batch point: nothing is seen between two pauses, so what was drawn goes out now.
    if (t.output_is_terminal) posix_render_present();
    const bool input_open = !t.input_ended;
    if (milliseconds <= POSIX_INPUT_WAIT_LIMIT_MS && input_open) {
        wait_for_input(static_cast<int>(milliseconds));
        return;
    }
    timespec pause{static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}
