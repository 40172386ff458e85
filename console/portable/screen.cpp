// The window as a fixed text screen: the one-byte screen step, scrolling, the cursor, clearing.
//
// Every drawing call addresses cells by their coordinates; nothing goes to the console as a
// stream, so the console's own wrapping, tab expansion and scrolling of the whole buffer play
// no part, and no cell outside the window is ever changed.
#include "console/portable/console_state.h"
#include "console/win_console.h"
#include "errors/runtime.h"

screen_state terminal_screen;

namespace {

HANDLE console_output() {
    return GetStdHandle(STD_OUTPUT_HANDLE);
}

// Screen coordinates are 1-based; the console's are 0-based.
COORD console_cell(int32_t column, int32_t row) {
    return {static_cast<SHORT>(column - 1), static_cast<SHORT>(row - 1)};
}

// The attribute first, then the characters. Row by row: a run longer than the window's width
// would spill into the cells beside it.
void blank_window_row(int32_t row) {
    const DWORD width =
        static_cast<DWORD>(terminal_screen.window_right - terminal_screen.window_left + 1);
    const COORD start = console_cell(terminal_screen.window_left, row);
    DWORD written = 0;
    FillConsoleOutputAttribute(console_output(), terminal_screen.text_attribute, width, start,
                               &written);
    FillConsoleOutputCharacterA(console_output(), ' ', width, start, &written);
}

}  // namespace

void read_cursor() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(console_output(), &info);
    terminal_screen.cursor_column = info.dwCursorPosition.X + 1;
    terminal_screen.cursor_row = info.dwCursorPosition.Y + 1;
}

void set_cursor() {
    SetConsoleCursorPosition(
        console_output(), console_cell(terminal_screen.cursor_column, terminal_screen.cursor_row));
}

void clear_screen() {
    for (int32_t row = terminal_screen.window_top; row <= terminal_screen.window_bottom; ++row)
        blank_window_row(row);
    SetConsoleCursorPosition(console_output(),
                             console_cell(terminal_screen.window_left, terminal_screen.window_top));
}

void scroll_window_up() {
    // A one-row window has no rows below its top one to move up: its row is only blanked.
    if (terminal_screen.window_top == terminal_screen.window_bottom) {
        blank_window_row(terminal_screen.window_bottom);
        return;
    }
    // The window scrolls, not the buffer: the window is the clip, so the rows above and below
    // it and the columns beside it keep their content, and the top row is lost.
    const SMALL_RECT window = {static_cast<SHORT>(terminal_screen.window_left - 1),
                               static_cast<SHORT>(terminal_screen.window_top - 1),
                               static_cast<SHORT>(terminal_screen.window_right - 1),
                               static_cast<SHORT>(terminal_screen.window_bottom - 1)};
    SMALL_RECT block = window;
    block.Top = static_cast<SHORT>(window.Top + 1);
    CHAR_INFO blank{};
    blank.Char.AsciiChar = ' ';
    blank.Attributes = terminal_screen.text_attribute;
    ScrollConsoleScreenBufferA(console_output(), &block, &window, {window.Left, window.Top},
                               &blank);
}

void put_char(uint8_t c) {
    switch (c) {
        case 7:
            break;
        case 8:
            if (terminal_screen.cursor_column > terminal_screen.window_left)
                --terminal_screen.cursor_column;
            break;
        case 10:
            ++terminal_screen.cursor_row;
            break;
        case 13:
            terminal_screen.cursor_column = terminal_screen.window_left;
            break;
        default: {
            // Control bytes too: the cell shows the console's glyph for the code.
            const COORD cell =
                console_cell(terminal_screen.cursor_column, terminal_screen.cursor_row);
            const CHAR character = static_cast<CHAR>(c);
            const WORD attribute = terminal_screen.text_attribute;
            DWORD written = 0;
            WriteConsoleOutputCharacterA(console_output(), &character, 1, cell, &written);
            WriteConsoleOutputAttribute(console_output(), &attribute, 1, cell, &written);
            ++terminal_screen.cursor_column;
            break;
        }
    }
    // Wrap and scroll at once, so a character in the bottom-right cell scrolls the window now,
    // not when the next byte comes.
    if (terminal_screen.cursor_column > terminal_screen.window_right) {
        terminal_screen.cursor_column = terminal_screen.window_left;
        ++terminal_screen.cursor_row;
    }
    while (terminal_screen.cursor_row > terminal_screen.window_bottom) {
        scroll_window_up();
        --terminal_screen.cursor_row;
    }
}
