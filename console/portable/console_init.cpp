// Setting up the terminal: the window and attribute from the console, the two text channels.
#include "console/portable/console_state.h"
#include "console/win_console.h"
#include "errors/runtime.h"

void console_init() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info);
    terminal_screen.text_attribute = static_cast<uint8_t>(info.wAttributes & 0xFF);
    terminal_screen.window_left = info.srWindow.Left + 1;
    terminal_screen.window_top = info.srWindow.Top + 1;
    terminal_screen.window_right = info.srWindow.Right + 1;
    terminal_screen.window_bottom = info.srWindow.Bottom + 1;

    // The whole key state starts afresh; on a real run it is still at its start values.
    keyboard = key_state{};

    terminal_screen.output_count = 0;
    screen_flush_hook = flush_output;
    check_io();

    input_line.input_pos = 0;
    input_line.input_end = 0;
    input_line.input_handle = GetStdHandle(STD_INPUT_HANDLE);
#if defined(_WIN32)
    // Compatibility step: a console may begin to read its terminal only at the first
    // ReadConsoleInput or PeekConsoleInput (wine's does), so that GetNumberOfConsoleInputEvents
    // alone would never see a key. One peek, which neither waits nor takes an event, is
    // harmless on any console.
    INPUT_RECORD first_event{};
    DWORD events_seen = 0;
    PeekConsoleInputA(input_line.input_handle, &first_event, 1, &events_seen);
#endif
    check_io();
}
