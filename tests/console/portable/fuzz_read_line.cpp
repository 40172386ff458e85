// read_line over random key events in a random window: no crash, no hang, no sanitizer
// report, and the line and the screen keep their invariants.
//
// Input: two bytes choose the window's width and height, then every six bytes make one
// input event (kind and key-down flag, virtual-key code, scan code, character, two bytes of
// control-key state). The input ends when the events are used up.
#include <cstddef>
#include <cstdint>

#include "console/memory/memory_console.h"
#include "console/portable/console_state.h"
#include "errors/runtime.h"

namespace {

constexpr SHORT BUFFER_COLUMNS = 40;
constexpr SHORT BUFFER_ROWS = 12;
constexpr SHORT WINDOW_LEFT = 3;
constexpr SHORT WINDOW_TOP = 2;

void require(bool holds) {
    if (!holds) __builtin_trap();
}

INPUT_RECORD event_from(const uint8_t* bytes) {
    INPUT_RECORD event{};
    // Mostly key events; now and then a mouse or focus event that must be dropped.
    const uint8_t kind = bytes[0] & 0x0F;
    event.EventType = kind == 0 ? MOUSE_EVENT : kind == 1 ? FOCUS_EVENT : KEY_EVENT;
    KEY_EVENT_RECORD& key = event.Event.KeyEvent;
    key.bKeyDown = (bytes[0] & 0x30) != 0 ? TRUE : FALSE;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = bytes[1];
    key.wVirtualScanCode = bytes[2];
    key.uChar.AsciiChar = static_cast<CHAR>(bytes[3]);
    key.dwControlKeyState = static_cast<DWORD>(bytes[4] | ((bytes[5] & 0x01) << 8));
    return event;
}

void check_screen(int32_t width, int32_t height) {
    // The console cursor stays inside the window; nothing outside it is written.
    const COORD cursor = memory_console_cursor();
    require(cursor.X >= WINDOW_LEFT && cursor.X < WINDOW_LEFT + width);
    require(cursor.Y >= WINDOW_TOP && cursor.Y < WINDOW_TOP + height);
    for (int32_t y = 0; y < BUFFER_ROWS; ++y) {
        for (int32_t x = 0; x < BUFFER_COLUMNS; ++x) {
            const bool inside = x >= WINDOW_LEFT && x < WINDOW_LEFT + width && y >= WINDOW_TOP &&
                                y < WINDOW_TOP + height;
            if (!inside) require(memory_console_char(x, y) == '#');
        }
    }
    require(memory_console_output_code_page() == 852);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int32_t width = 1 + data[0] % 30;
    const int32_t height = 1 + data[1] % 8;
    memory_console_setup setup;
    setup.columns = BUFFER_COLUMNS;
    setup.rows = BUFFER_ROWS;
    setup.window = {WINDOW_LEFT, WINDOW_TOP, static_cast<SHORT>(WINDOW_LEFT + width - 1),
                    static_cast<SHORT>(WINDOW_TOP + height - 1)};
    setup.cursor = {WINDOW_LEFT, WINDOW_TOP};
    setup.fill_character = '#';
    memory_console_reset(setup);
    memory_console_end_input_when_empty(true);
    pending_io_result = 0;
    console_init();
    clear_screen();

    for (size_t at = 2; at + 6 <= size; at += 6)
        memory_console_push_event(event_from(data + at));

    // Every line until the input ends; each read takes at least one event or ends.
    while (pending_io_result == 0) {
        read_line();
        const int32_t end = input_line.input_end;
        require(end >= 2 && end <= INPUT_BUFFER_SIZE);
        require(input_line.input_pos == 0);
        require(input_line.input_buffer[end - 2] == 13 && input_line.input_buffer[end - 1] == 10);
        check_screen(width, height);
    }
    require(pending_io_result == 106);
    require(memory_console_queued_events() == 0);
    pending_io_result = 0;
    return 0;
}
