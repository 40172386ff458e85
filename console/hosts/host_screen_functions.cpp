// The screen functions of the seam for every host of the engine (the POSIX terminal, the web
// page's widget): a check of the handle, then the engine's function of the same job. They
// change the engine's grid and cursor only; the terminal sees the changes at the next batch
// point. Built into each host's library, not into the engine's.
#include "console/engine/terminal_engine.h"
#include "console/hosts/engine_host.h"
#include "console/win_console.h"
#include "errors/win_process.h"

namespace {

// The console output handle: standard output, when it is the host's terminal.
bool output_handle_ok(HANDLE console) {
    engine_host_start();
    return engine_host_output_is_terminal() && posix_fd_of_handle(console) == 1;
}

}  // namespace

BOOL GetConsoleScreenBufferInfo(HANDLE console, CONSOLE_SCREEN_BUFFER_INFO* info) {
    if (!output_handle_ok(console) || info == nullptr) return FALSE;
    engine_screen_buffer_info(info);
    return TRUE;
}

BOOL SetConsoleCursorPosition(HANDLE console, COORD position) {
    if (!output_handle_ok(console) || !engine_set_cursor(position)) return FALSE;
    // A teletype prints what each operation drew as it comes (its output is its history, not
    // only its screen); every other terminal is brought up to date at the batch points.
    if (engine_is_teletype()) engine_host_present();
    return TRUE;
}

BOOL FillConsoleOutputAttribute(HANDLE console, WORD attribute, DWORD length, COORD start,
                                LPDWORD written) {
    if (!output_handle_ok(console)) return FALSE;
    return engine_fill_attribute(attribute, length, start, written);
}

BOOL FillConsoleOutputCharacterA(HANDLE console, CHAR character, DWORD length, COORD start,
                                 LPDWORD written) {
    if (!output_handle_ok(console)) return FALSE;
    return engine_fill_character(character, length, start, written);
}

BOOL WriteConsoleOutputCharacterA(HANDLE console, LPCSTR characters, DWORD length, COORD start,
                                  LPDWORD written) {
    if (!output_handle_ok(console)) return FALSE;
    return engine_write_characters(characters, length, start, written);
}

BOOL WriteConsoleOutputAttribute(HANDLE console, const WORD* attributes, DWORD length, COORD start,
                                 LPDWORD written) {
    if (!output_handle_ok(console)) return FALSE;
    return engine_write_attributes(attributes, length, start, written);
}

BOOL ScrollConsoleScreenBufferA(HANDLE console, const SMALL_RECT* scroll, const SMALL_RECT* clip,
                                COORD destination, const CHAR_INFO* fill) {
    if (!output_handle_ok(console)) return FALSE;
    return engine_scroll(scroll, clip, destination, fill);
}

UINT GetConsoleOutputCP() {
    engine_host_start();
    return engine_output_code_page();
}

BOOL SetConsoleOutputCP(UINT code_page) {
    engine_host_start();
    return engine_set_output_code_page(code_page) ? TRUE : FALSE;
}
