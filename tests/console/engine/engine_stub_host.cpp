/*
 * Drives the engine by hand, on a clock that moves only by the milliseconds a test passes. Bytes
 * sent in are fed to the engine and come back as the key records drained from it; what a test
 * writes stays in the engine until a batch is taken. The clock and the engine outlive a test, so
 * each begins with stub_start.
 */
#include "tests/console/engine/engine_stub_host.h"

#include "console/engine/terminal_engine.h"

namespace {

uint64_t now_ms = 0;

stub_typed take_keys(decoder_signal signal) {
    stub_typed typed{{}, signal};
    INPUT_RECORD record{};
    // Reads until no record is left, so the next call returns only newer keys.
    while (engine_take_keys(&record, 1) == 1)
        typed.keys.push_back(record.Event.KeyEvent);
    return typed;
}

}  // namespace

void stub_start(int32_t columns, int32_t rows, bool ask) {
    now_ms = 0;
    engine_setup setup{};
    setup.columns = columns;
    setup.rows = rows;
    setup.charset = terminal_charset_of_codeset("UTF-8");
    setup.ansi_code_page = WESTERN_CODE_PAGE;
    setup.ask_terminal = ask;
    setup.keyboard_modes = true;
    setup.now_ms = now_ms;
    engine_start(setup);
}

void stub_write(int16_t x, int16_t y, std::string_view text) {
    DWORD written = 0;
    const COORD start{x, y};
    engine_write_characters(text.data(), static_cast<DWORD>(text.size()), start, &written);
    // Moves by the count written: "ab" at column 2 leaves the cursor at column 4.
    engine_set_cursor({static_cast<SHORT>(x + static_cast<int16_t>(written)), y});
}

void stub_set_cursor(int16_t x, int16_t y) {
    engine_set_cursor({x, y});
}

std::string stub_batch() {
    if (engine_present_needed()) engine_present();
    int32_t count = 0;
    const uint8_t* bytes = engine_wire(&count);
    // Copied out before the engine is told that its bytes have gone.
    std::string sent(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
    engine_wire_sent();
    return sent;
}

stub_typed stub_send(std::string_view bytes, uint64_t ms) {
    now_ms += ms;
    decoder_signal signal = decoder_signal::none;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    int32_t taken = 0;
    // A signal ends the feed early: of "\x1b[99;5u4" 7 bytes are taken and the '4' is dropped.
    while (taken < static_cast<int32_t>(bytes.size()) && signal == decoder_signal::none)
        taken += engine_feed(data + taken, static_cast<int32_t>(bytes.size()) - taken, now_ms, true,
                             &signal);
    return take_keys(signal);
}

stub_typed stub_wait(uint64_t ms) {
    now_ms += ms;
    engine_advance_time(now_ms, true);
    return take_keys(decoder_signal::none);
}

COORD stub_cursor() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    engine_screen_buffer_info(&info);
    return info.dwCursorPosition;
}
