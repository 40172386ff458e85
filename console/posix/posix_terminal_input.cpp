// The input functions of the seam: a fixed queue of key events, filled from standard input.
//
// From a terminal, the bytes go through the key decoder with the time they were read (a
// monotonic clock), so a lone Esc is settled by time, never by where a read ended; from a
// teletype (TERM=dumb), every ESC is the Esc key at once. From a pipe
// or a file, each byte is one typed key (LF or CR LF is Enter), and once the stream has ended
// and the queue is empty the input calls fail.
#include <poll.h>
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

void take_decoded_events() {
    decoder_event event;
    while (decoder_next(posix_terminal.decoder, &event)) {
        if (event.kind != decoder_event_kind::key) continue;  // late replies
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

void pump_terminal() {
    posix_input_decode_from(0, take_decoded_events);
    if (queue_room() >= DECODER_ROOM_PER_STEP) {
        decoder_advance_time(posix_terminal.decoder, posix_monotonic_ms());
        take_decoded_events();
    }
}

void pump_stream() {
    posix_terminal_state& t = posix_terminal;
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

// Waits until input may be there or `timeout_ms` has passed (-1: no limit), without reading.
void wait_for_input(int timeout_ms) {
    posix_terminal_state& t = posix_terminal;
    if (!t.input_is_terminal && t.input_ended) return;
    uint64_t deadline_ms = 0;
    if (t.input_is_terminal && decoder_deadline(t.decoder, &deadline_ms)) {
        uint64_t now = posix_monotonic_ms();
        int until_settled = deadline_ms > now ? static_cast<int>(deadline_ms - now) : 0;
        if (timeout_ms < 0 || until_settled < timeout_ms) timeout_ms = until_settled;
    }
    pollfd p{0, POLLIN, 0};
    poll(&p, 1, timeout_ms);
}

}  // namespace

int32_t posix_input_decode_from(int fd, void (*take_events)()) {
    // One byte settles at most DECODER_ROOM_PER_STEP events: read no more than the queue takes.
    const int32_t wanted = queue_room() / DECODER_ROOM_PER_STEP;
    if (wanted == 0) return -1;
    uint8_t bytes[POSIX_INPUT_QUEUE_SIZE / DECODER_ROOM_PER_STEP];
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return 0;
    const ssize_t n = read(fd, bytes, static_cast<size_t>(wanted));
    const uint64_t now = posix_monotonic_ms();
    decoder_state& d = posix_terminal.decoder;
    for (ssize_t i = 0; i < n; ++i) {
        while (!decoder_feed(d, bytes[i], now))
            take_events();
        // A terminal without escape sequences sends none: its ESC is the Esc key at once, as
        // if the time that tells it from a sequence had passed.
        while (posix_terminal.teletype && bytes[i] == 0x1B &&
               !decoder_advance_time(d, now + DECODER_ESC_TIMEOUT_MS))
            take_events();
        take_events();
    }
    return n > 0 ? static_cast<int32_t>(n) : 0;
}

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
        pump_terminal();
    } else {
        pump_stream();
    }
}

BOOL GetNumberOfConsoleInputEvents(HANDLE console_input, LPDWORD count) {
    if (!input_handle_ok(console_input) || count == nullptr) return FALSE;
    // A poll for input is a batch point: what was drawn is shown before the program waits.
    if (posix_terminal.output_is_terminal) posix_render_present();
    posix_input_pump();
    if (posix_terminal.queue_count == 0 && !posix_terminal.input_is_terminal &&
        posix_terminal.input_ended) {
        return FALSE;
    }
    *count = static_cast<DWORD>(posix_terminal.queue_count);
    return TRUE;
}

BOOL ReadConsoleInputA(HANDLE console_input, INPUT_RECORD* events, DWORD length, LPDWORD read) {
    if (!input_handle_ok(console_input) || events == nullptr || read == nullptr) return FALSE;
    posix_terminal_state& t = posix_terminal;
    if (t.output_is_terminal) posix_render_present();
    for (;;) {
        posix_input_pump();
        if (t.queue_count > 0) break;
        if (!t.input_is_terminal && t.input_ended) return FALSE;
        wait_for_input(-1);
        if (t.output_is_terminal) posix_render_present();  // a resize or resume meanwhile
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

void Sleep(DWORD milliseconds) {
    posix_terminal_start();
    if (posix_terminal.output_is_terminal) posix_render_present();
    timespec pause{static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}
