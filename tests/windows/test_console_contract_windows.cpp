// The system's console keeps the console contract that our two consoles keep: the same cases,
// on a screen buffer of its own (the visible one is left alone). Under wine the console is
// wine's; where it departs from the documented console, the case says so.
#include <gtest/gtest.h>

#include "console/win_console.h"
#include "console_contract.h"

namespace {

HANDLE buffer = INVALID_HANDLE_VALUE;

HANDLE output() {
    return buffer;
}
COORD cursor() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(buffer, &info);
    return info.dwCursorPosition;
}
uint8_t char_at(SHORT x, SHORT y) {
    CHAR character = 0;
    DWORD read = 0;
    ReadConsoleOutputCharacterA(buffer, &character, 1, {x, y}, &read);
    return static_cast<uint8_t>(character);
}
WORD attribute_at(SHORT x, SHORT y) {
    WORD attribute = 0;
    DWORD read = 0;
    ReadConsoleOutputAttribute(buffer, &attribute, 1, {x, y}, &read);
    return attribute;
}
bool start(SHORT columns, SHORT rows);

// Wine's own system library has an export that the system's lacks.
bool running_under_wine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

const contract_console SYSTEM_CONSOLE = {
    "system console", start, output, cursor, char_at, attribute_at, running_under_wine()};

// A screen buffer of exactly columns x rows, its window the whole of it, lettered.
bool start(SHORT columns, SHORT rows) {
    if (buffer == INVALID_HANDLE_VALUE) {
        AllocConsole();  // fails harmlessly when the process has a console already
        buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           CONSOLE_TEXTMODE_BUFFER, nullptr);
        if (buffer == INVALID_HANDLE_VALUE) return false;
    }
    // The window first, so that the buffer may shrink below its former size.
    const SMALL_RECT one_cell = {0, 0, 0, 0};
    SetConsoleWindowInfo(buffer, TRUE, &one_cell);
    SetConsoleScreenBufferSize(buffer, {columns, rows});
    const SMALL_RECT whole = {0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    SetConsoleWindowInfo(buffer, TRUE, &whole);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(buffer, &info) || info.dwSize.X != columns ||
        info.dwSize.Y != rows) {
        return false;
    }
    DWORD written = 0;
    FillConsoleOutputAttribute(buffer, 0x07, static_cast<DWORD>(columns * rows), {0, 0}, &written);
    SetConsoleCursorPosition(buffer, {0, 0});
    letter_buffer(SYSTEM_CONSOLE, columns, rows);
    return true;
}

TEST(SystemConsole, KeepsTheConsoleContract) {
    expect_console_contract(SYSTEM_CONSOLE);
}

}  // namespace
