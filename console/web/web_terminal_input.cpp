// The input functions of the seam in the web page: the bytes the widget sends for the keys go
// to the engine with the time they were taken, as a real terminal's do, and the waits return
// to the page.
//
// The page is the terminal's line discipline as well, whose signal keys are on: Ctrl+C and
// Ctrl+\ end the program as their signals would (the exit status a shell shows for them), and
// Ctrl+Z, which would stop it, is dropped, since nothing could continue it. No process group
// gets a signal: there is none.
#include "console/hosts/engine_host.h"
#include "console/web/web_host.h"
#include "console/web/web_terminal.h"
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
    web_terminal_start();
    return posix_fd_of_handle(console_input) == 0;
}

void end_as_signal(UINT status) {
    web_terminal_finish();
    ExitProcess(status);
}

// The signal a key asks for under the kitty protocol; the widget does not speak it, but the
// engine may still name one.
void act_on(decoder_signal signal) {
    switch (signal) {
        case decoder_signal::interrupt:
            end_as_signal(INTERRUPT_EXIT_STATUS);
            break;
        case decoder_signal::quit:
            end_as_signal(QUIT_EXIT_STATUS);
            break;
        case decoder_signal::suspend:
        case decoder_signal::none:
            break;
    }
}

void feed(const uint8_t* bytes, int32_t count, uint64_t now) {
    for (int32_t taken = 0; taken < count;) {
        decoder_signal signal = decoder_signal::none;
        taken += engine_feed(bytes + taken, count - taken, now, true, &signal);
        act_on(signal);
    }
}

// What the widget has sent, through the engine; then whatever time alone settles (a lone Esc).
void pump() {
    int32_t wanted = engine_input_room();
    uint8_t bytes[256];
    if (wanted > static_cast<int32_t>(sizeof bytes)) wanted = sizeof bytes;
    const int32_t n = wanted > 0 ? haromszog_web_read(bytes, wanted) : 0;
    const uint64_t now = host_monotonic_ms();
    int32_t start = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t byte = bytes[i];
        if (byte != INTERRUPT_BYTE && byte != QUIT_BYTE && byte != SUSPEND_BYTE) continue;
        feed(bytes + start, i - start, now);
        if (byte == INTERRUPT_BYTE) end_as_signal(INTERRUPT_EXIT_STATUS);
        if (byte == QUIT_BYTE) end_as_signal(QUIT_EXIT_STATUS);
        start = i + 1;
    }
    feed(bytes + start, n - start, now);
    uint64_t deadline_ms = 0;
    if (engine_deadline(&deadline_ms)) engine_advance_time(host_monotonic_ms(), true);
}

// Gives the page its turn until a key comes or `timeout_ms` have passed (-1: no limit), cut
// short where the engine has something to settle.
void wait_for_input(int32_t timeout_ms) {
    uint64_t deadline_ms = 0;
    if (engine_deadline(&deadline_ms)) {
        const uint64_t now = host_monotonic_ms();
        const int32_t until_settled =
            deadline_ms > now ? static_cast<int32_t>(deadline_ms - now) : 0;
        if (timeout_ms < 0 || until_settled < timeout_ms) timeout_ms = until_settled;
    }
    haromszog_web_wait(timeout_ms, 1);
}

}  // namespace

BOOL GetNumberOfConsoleInputEvents(HANDLE console_input, LPDWORD count) {
    if (!input_handle_ok(console_input) || count == nullptr) return FALSE;
    pump();
    *count = static_cast<DWORD>(engine_key_count());
    return TRUE;
}

BOOL ReadConsoleInputA(HANDLE console_input, INPUT_RECORD* events, DWORD length, LPDWORD read) {
    if (!input_handle_ok(console_input) || events == nullptr || read == nullptr) return FALSE;
    for (;;) {
        pump();
        if (engine_key_count() > 0) break;
        // A wait: what was drawn is shown first.
        web_terminal_present();
        wait_for_input(-1);
    }
    *read = engine_take_keys(events, length);
    return TRUE;
}

// The pause between two polls for a key returns to the page for its length, or until a key
// comes, so that the page stays alive and the echo follows at once.
void Sleep(DWORD milliseconds) {
    web_terminal_start();
    // The batch point: nothing is seen between two pauses, so what was drawn goes out now.
    web_terminal_present();
    if (milliseconds <= WEB_INPUT_WAIT_LIMIT_MS) {
        wait_for_input(static_cast<int32_t>(milliseconds));
        return;
    }
    // A longer pause is a pause: keys typed meanwhile wait for the program.
    haromszog_web_wait(static_cast<int32_t>(milliseconds), 0);
}

// For now the wait is the old key poll's pause.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    (void)handle;
    (void)milliseconds;
    Sleep(1);
    return WAIT_OBJECT_0;
}
