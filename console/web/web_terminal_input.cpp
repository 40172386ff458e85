// The input functions of the seam in the web page: the pieces the widget sends for the keys go
// to the engine whole, one after the other, and the waits return to the page until a key
// comes.
//
// The page is the terminal's line discipline as well, whose signal keys are on: Ctrl+C and
// Ctrl+\ end the program as their signals would (the exit status a shell shows for them), and
// Ctrl+Z, which would stop it, is dropped, since nothing could continue it. No process group
// gets a signal: there is none.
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

// Every piece the widget sends is one key's whole text (or one paste): nothing more of it is
// to come, so a sequence it leaves open, a lone Esc above all, is settled where it ends, and
// the next key is a key of its own however soon it follows. There is nothing to tell by time,
// so the decoder's clock counts pieces instead: each ends a full Esc wait after the one before.
uint64_t piece_clock_ms = 0;

// Up to one piece (or as much of it as the key queue has room for) through the engine; false
// when nothing was taken.
bool take_piece() {
    int32_t wanted = engine_input_room();
    uint8_t bytes[256];
    if (wanted > static_cast<int32_t>(sizeof bytes)) wanted = sizeof bytes;
    if (wanted <= 0) return false;
    int32_t piece_ended = 0;
    const int32_t n = haromszog_web_read(bytes, wanted, &piece_ended);
    int32_t start = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t byte = bytes[i];
        if (byte != INTERRUPT_BYTE && byte != QUIT_BYTE && byte != SUSPEND_BYTE) continue;
        feed(bytes + start, i - start, piece_clock_ms);
        if (byte == INTERRUPT_BYTE) end_as_signal(INTERRUPT_EXIT_STATUS);
        if (byte == QUIT_BYTE) end_as_signal(QUIT_EXIT_STATUS);
        start = i + 1;
    }
    feed(bytes + start, n - start, piece_clock_ms);
    if (piece_ended != 0) piece_clock_ms += DECODER_ESC_TIMEOUT_MS;
    return n > 0 || piece_ended != 0;
}

// What the widget has sent, through the engine, with every finished piece settled.
void pump() {
    while (take_piece()) {
    }
    uint64_t deadline_ms = 0;
    if (engine_deadline(&deadline_ms) && deadline_ms <= piece_clock_ms) {
        engine_advance_time(piece_clock_ms, true);
    }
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
        haromszog_web_wait(-1);
    }
    *read = engine_take_keys(events, length);
    return TRUE;
}

// The key wait returns to the page until the widget sends a key, so the page does nothing
// meanwhile and the echo follows at once. What was drawn is shown first.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    if (!input_handle_ok(handle)) return WAIT_FAILED;
    pump();
    if (engine_key_count() == 0) {
        web_terminal_present();
        haromszog_web_wait(milliseconds == INFINITE ? -1 : static_cast<int32_t>(milliseconds));
        pump();
    }
    return engine_key_count() > 0 ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}
