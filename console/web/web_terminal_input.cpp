// The input functions of the seam in the web page: the bytes the terminal widget sends for the
// keys go through the same key decoder as a real terminal's, with the time they were taken.
//
// The page is the terminal's line discipline as well, whose signal keys are on: Ctrl+C and
// Ctrl+\ end the program as their signals would (the exit status a shell shows for them), and
// Ctrl+Z, which would stop it, is dropped, since nothing could continue it. No process group
// gets a signal: there is none.
#include "console/posix/posix_terminal.h"
#include "console/web/web_host.h"
#include "errors/win_process.h"

namespace {

// The status a shell gives a process that a signal ended: 128 and the signal's number.
constexpr UINT INTERRUPT_EXIT_STATUS = 128 + 2;
constexpr UINT QUIT_EXIT_STATUS = 128 + 3;
// The signal keys of a terminal's line discipline, which never reach the program as bytes.
constexpr uint8_t INTERRUPT_BYTE = 0x03;
constexpr uint8_t QUIT_BYTE = 0x1C;
constexpr uint8_t SUSPEND_BYTE = 0x1A;

bool input_handle_ok(HANDLE console_input) {
    posix_terminal_start();
    return posix_fd_of_handle(console_input) == 0;
}

int32_t queue_room() {
    return POSIX_INPUT_QUEUE_SIZE - posix_terminal.queue_count;
}

void end_as_signal(UINT status) {
    posix_terminal_finish();
    ExitProcess(status);
}

void take_decoded_events() {
    posix_terminal_state& t = posix_terminal;
    decoder_event event;
    while (decoder_next(t.decoder, &event)) {
        if (event.kind != decoder_event_kind::key) {
            posix_terminal_take_reply(event);
            continue;
        }
        switch (event.raise_signal) {
            case decoder_signal::interrupt:
                end_as_signal(INTERRUPT_EXIT_STATUS);
                continue;
            case decoder_signal::quit:
                end_as_signal(QUIT_EXIT_STATUS);
                continue;
            case decoder_signal::suspend:
                continue;
            case decoder_signal::none:
                break;
        }
        posix_input_push_key(event.key);
    }
}

// What the widget has sent, through the decoder; then whatever time alone settles (a lone Esc).
void pump_decoder() {
    posix_terminal_state& t = posix_terminal;
    // One byte can settle at most DECODER_ROOM_PER_STEP events; take no more than fits.
    int32_t wanted = queue_room() / DECODER_ROOM_PER_STEP;
    uint8_t bytes[256];
    if (wanted > static_cast<int32_t>(sizeof bytes)) wanted = sizeof bytes;
    const int32_t n = wanted > 0 ? haromszog_web_read(bytes, wanted) : 0;
    const uint64_t now = posix_monotonic_ms();
    for (int32_t i = 0; i < n; ++i) {
        if (bytes[i] == INTERRUPT_BYTE) end_as_signal(INTERRUPT_EXIT_STATUS);
        if (bytes[i] == QUIT_BYTE) end_as_signal(QUIT_EXIT_STATUS);
        if (bytes[i] == SUSPEND_BYTE) continue;
        while (!decoder_feed(t.decoder, bytes[i], now))
            take_decoded_events();
        take_decoded_events();
    }
    uint64_t deadline_ms = 0;
    if (queue_room() >= DECODER_ROOM_PER_STEP && decoder_deadline(t.decoder, &deadline_ms)) {
        decoder_advance_time(t.decoder, posix_monotonic_ms());
        take_decoded_events();
    }
}

// Gives the page its turn until a key comes or `timeout_ms` have passed (-1: no limit), cut
// short where the decoder has something to settle.
void wait_for_input(int32_t timeout_ms) {
    uint64_t deadline_ms = 0;
    if (decoder_deadline(posix_terminal.decoder, &deadline_ms)) {
        const uint64_t now = posix_monotonic_ms();
        const int32_t until_settled =
            deadline_ms > now ? static_cast<int32_t>(deadline_ms - now) : 0;
        if (timeout_ms < 0 || until_settled < timeout_ms) timeout_ms = until_settled;
    }
    haromszog_web_wait(timeout_ms, 1);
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
    pump_decoder();
}

BOOL GetNumberOfConsoleInputEvents(HANDLE console_input, LPDWORD count) {
    if (!input_handle_ok(console_input) || count == nullptr) return FALSE;
    posix_input_pump();
    *count = static_cast<DWORD>(posix_terminal.queue_count);
    return TRUE;
}

BOOL ReadConsoleInputA(HANDLE console_input, INPUT_RECORD* events, DWORD length, LPDWORD read) {
    if (!input_handle_ok(console_input) || events == nullptr || read == nullptr) return FALSE;
    posix_terminal_state& t = posix_terminal;
    for (;;) {
        posix_input_pump();
        if (t.queue_count > 0) break;
        // A wait: what was drawn is shown first.
        posix_render_present();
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

// The pause between two polls for a key returns to the page for its length, or until a key
// comes, so that the page stays alive and the echo follows at once.
void Sleep(DWORD milliseconds) {
    posix_terminal_start();
    // The batch point: nothing is seen between two pauses, so what was drawn goes out now.
    posix_render_present();
    if (milliseconds <= POSIX_INPUT_WAIT_LIMIT_MS) {
        wait_for_input(static_cast<int32_t>(milliseconds));
        return;
    }
    // A longer pause is a pause: keys typed meanwhile wait for the program.
    haromszog_web_wait(static_cast<int32_t>(milliseconds), 0);
}
