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
#include <cstring>

#include "console/posix_terminal.h"

namespace {

bool input_handle_ok(HANDLE console_input) {
    posix_terminal_start();
    return posix_fd_of_handle(console_input) == 0;
}

int32_t queue_room() {
    return POSIX_INPUT_QUEUE_SIZE - posix_terminal.queue_count;
}

// The US layout of the printable ASCII keys, for the stream's bytes: the unshifted and the
// shifted character of each key by scan code.
struct layout_key {
    uint8_t scan;
    WORD virtual_key;
    char plain;
    char shifted;
};
constexpr layout_key US_LAYOUT[] = {
    {2, '1', '1', '!'},           {3, '2', '2', '@'},
    {4, '3', '3', '#'},           {5, '4', '4', '$'},
    {6, '5', '5', '%'},           {7, '6', '6', '^'},
    {8, '7', '7', '&'},           {9, '8', '8', '*'},
    {10, '9', '9', '('},          {11, '0', '0', ')'},
    {12, VK_OEM_MINUS, '-', '_'}, {13, VK_OEM_PLUS, '=', '+'},
    {26, VK_OEM_4, '[', '{'},     {27, VK_OEM_6, ']', '}'},
    {39, VK_OEM_1, ';', ':'},     {40, VK_OEM_7, '\'', '"'},
    {41, VK_OEM_3, '`', '~'},     {43, VK_OEM_5, '\\', '|'},
    {51, VK_OEM_COMMA, ',', '<'}, {52, VK_OEM_PERIOD, '.', '>'},
    {53, VK_OEM_2, '/', '?'},     {57, VK_SPACE, ' ', ' '},
};
constexpr char LETTER_ROWS[] = "qwertyuiop....asdfghjkl.....zxcvbnm";  // from scan code 16

KEY_EVENT_RECORD key_of_stream_byte(uint8_t byte) {
    KEY_EVENT_RECORD key{};
    key.bKeyDown = TRUE;
    key.wRepeatCount = 1;
    key.uChar.AsciiChar = static_cast<CHAR>(byte);
    char lower = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
    if (lower >= 'a' && lower <= 'z') {
        const char* at = std::strchr(LETTER_ROWS, lower);
        key.wVirtualScanCode = static_cast<WORD>(16 + (at - LETTER_ROWS));
        key.wVirtualKeyCode = static_cast<WORD>(lower - 32);
        if (lower != static_cast<char>(byte)) key.dwControlKeyState = SHIFT_PRESSED;
        return key;
    }
    for (const layout_key& entry : US_LAYOUT) {
        if (static_cast<char>(byte) == entry.plain || static_cast<char>(byte) == entry.shifted) {
            key.wVirtualScanCode = entry.scan;
            key.wVirtualKeyCode = entry.virtual_key;
            if (static_cast<char>(byte) != entry.plain) key.dwControlKeyState = SHIFT_PRESSED;
            return key;
        }
    }
    switch (byte) {
        case 8:
            key.wVirtualKeyCode = VK_BACK;
            key.wVirtualScanCode = 14;
            break;
        case 9:
            key.wVirtualKeyCode = VK_TAB;
            key.wVirtualScanCode = 15;
            break;
        case 27:
            key.wVirtualKeyCode = VK_ESCAPE;
            key.wVirtualScanCode = 1;
            break;
        case 0:  // as Ctrl+Space types it
            key.wVirtualKeyCode = VK_SPACE;
            key.wVirtualScanCode = 57;
            key.dwControlKeyState = LEFT_CTRL_PRESSED;
            break;
        default:
            break;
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
    posix_terminal_state& t = posix_terminal;
    // One byte can settle at most DECODER_ROOM_PER_STEP events; read no more than fits.
    int32_t wanted = queue_room() / DECODER_ROOM_PER_STEP;
    uint8_t bytes[256];
    if (wanted > static_cast<int32_t>(sizeof bytes)) wanted = sizeof bytes;
    pollfd p{0, POLLIN, 0};
    if (wanted > 0 && poll(&p, 1, 0) > 0) {
        ssize_t n = read(0, bytes, static_cast<size_t>(wanted));
        uint64_t now = posix_monotonic_ms();
        for (ssize_t i = 0; i < n; ++i) {
            while (!decoder_feed(t.decoder, bytes[i], now))
                take_decoded_events();
            // A terminal without escape sequences sends none: its ESC is the Esc key at once,
            // as if the time that tells it from a sequence had passed.
            while (t.teletype && bytes[i] == 0x1B &&
                   !decoder_advance_time(t.decoder, now + DECODER_ESC_TIMEOUT_MS))
                take_decoded_events();
            take_decoded_events();
        }
    }
    if (queue_room() >= DECODER_ROOM_PER_STEP) {
        decoder_advance_time(t.decoder, posix_monotonic_ms());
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
