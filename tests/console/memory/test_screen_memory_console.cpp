// The in-memory console itself: the semantics of the seam functions that the terminal and
// every dialogue test rely on.
#include <gtest/gtest.h>

#include "console/memory/memory_console.h"
#include "tests/console/console_contract.h"

namespace {

HANDLE output() {
    return GetStdHandle(STD_OUTPUT_HANDLE);
}
HANDLE input() {
    return GetStdHandle(STD_INPUT_HANDLE);
}

uint8_t char_at(SHORT x, SHORT y) {
    return memory_console_char(x, y);
}
WORD attribute_at(SHORT x, SHORT y) {
    return memory_console_attribute(x, y);
}
// Declared ahead of its body because the two definitions need each other: MEMORY_CONSOLE stores
// the address of start, and start passes MEMORY_CONSOLE to letter_buffer.
bool start(SHORT columns, SHORT rows);

const contract_console MEMORY_CONSOLE = {
    "test console", start, output, memory_console_cursor, char_at, attribute_at, false};

bool start(SHORT columns, SHORT rows) {
    memory_console_setup setup;
    setup.columns = columns;
    setup.rows = rows;
    // The window covers the whole buffer. SMALL_RECT edges are inclusive, hence the - 1: 6 columns
    // and 4 rows give {0, 0, 5, 3}.
    setup.window = {0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    memory_console_reset(setup);
    letter_buffer(MEMORY_CONSOLE, columns, rows);
    return true;
}

// A 6x4 buffer of letters: row y, column x holds 'a' + 6y + x.
void start_lettered() {
    start(6, 4);
}

TEST(MemoryConsole, KeepsTheConsoleContract) {
    expect_console_contract(MEMORY_CONSOLE);
}

TEST(MemoryConsole, AHandleThatIsNotAConsoleFailsEveryCall) {
    start_lettered();
    memory_console_set_output_is_console(false);
    memory_console_set_input_is_console(false);
    // A key is put in the queue so that the failing read below cannot be explained by an empty
    // queue; it has to come from the handle.
    memory_console_type("x");
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // 0x55 here and 77 below are marker values. A failed call has to leave the caller's variables
    // as they were, so both are checked again after the call.
    info.wAttributes = 0x55;
    EXPECT_FALSE(GetConsoleScreenBufferInfo(output(), &info));
    EXPECT_EQ(info.wAttributes, 0x55);
    DWORD count = 77;
    EXPECT_FALSE(GetNumberOfConsoleInputEvents(input(), &count));
    EXPECT_EQ(count, 77u);
    INPUT_RECORD event{};
    DWORD read = 0;
    EXPECT_FALSE(ReadConsoleInputA(input(), &event, 1, &read));
    DWORD written = 0;
    EXPECT_FALSE(FillConsoleOutputCharacterA(output(), '*', 1, {0, 0}, &written));
    EXPECT_FALSE(SetConsoleCursorPosition(output(), {1, 1}));
    // start_lettered wrote 6 x 4 = 24 cells. A 25th would mean that the failed one-cell fill had
    // still been carried out or counted.
    EXPECT_EQ(memory_console_call_counts().cells_changed, 24);  // the lettering only
    // The handles are not interchangeable.
    memory_console_set_output_is_console(true);
    memory_console_set_input_is_console(true);
    EXPECT_FALSE(GetConsoleScreenBufferInfo(input(), &info));
    EXPECT_FALSE(GetNumberOfConsoleInputEvents(output(), &count));
    EXPECT_FALSE(GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info));
}

// The count the dialogue's tests use to see that nothing was repainted: every cell that a
// successful call wrote, a scroll's moved cells and its filled ones alike.
TEST(MemoryConsole, CountsEveryCellACallChanges) {
    struct change_case {
        const char* call;
        BOOL (*run)();
        int32_t cells;
    };
    // These are static because the lambdas below become plain function pointers, which rules out
    // captures; a lambda may name a static local without capturing it.
    static DWORD written = 0;
    static const WORD attributes[2] = {0x1E, 0x1E};
    static const CHAR_INFO blank = {{' '}, 0x07};
    static const SMALL_RECT block = {0, 0, 1, 1};
    static const SMALL_RECT beyond = {10, 10, 12, 12};
    const change_case cases[] = {
        {"fill 3 characters",
         [] {
             return FillConsoleOutputCharacterA(output(), '*', 3, {0, 0}, &written);
         },
         3},
        {"fill 4 attributes",
         [] {
             return FillConsoleOutputAttribute(output(), 0x1E, 4, {0, 1}, &written);
         },
         4},
        {"write 2 characters",
         [] {
             // {4, 3} is column 4 of the last row, so the two characters take columns 4 and 5 and
             // end exactly at the buffer's last cell.
             return WriteConsoleOutputCharacterA(output(), "xy", 2, {4, 3}, &written);
         },
         2},
        {"write 2 attributes",
         [] {
             return WriteConsoleOutputAttribute(output(), attributes, 2, {0, 2}, &written);
         },
         2},
        {"scroll a 2x2 block one column right: 4 moved, 2 filled",
         [] {
             // The block covers columns 0 and 1 of rows 0 and 1. Moved to {1, 0} it lands on
             // columns 1 and 2, which is 4 cells, and uncovers column 0 in both rows, which are
             // the 2 filled ones. A null clip rectangle leaves the whole buffer open to the move.
             return ScrollConsoleScreenBufferA(output(), &block, nullptr, {1, 0}, &blank);
         },
         6},
        {"scroll a block outside the buffer",
         [] {
             return ScrollConsoleScreenBufferA(output(), &beyond, nullptr, {0, 0}, &blank);
         },
         0},
    };
    start_lettered();
    for (const change_case& c : cases) {
        // The counter runs on from the lettering and from case to case, so each case is judged by
        // the difference and not by the total.
        const int32_t before = memory_console_call_counts().cells_changed;
        c.run();
        EXPECT_EQ(memory_console_call_counts().cells_changed - before, c.cells) << c.call;
    }
}

TEST(MemoryConsole, TheQueueNeverBlocksAndAStarvedReaderEndsTheInput) {
    memory_console_reset();
    INPUT_RECORD event{};
    DWORD read = 9;
    // On an empty queue the read fails at once. The real console call would block here, which
    // would hang a test.
    EXPECT_FALSE(ReadConsoleInputA(input(), &event, 1, &read));
    memory_console_type("A");  // Shift, the key, its release, Shift released
    DWORD count = 0;
    EXPECT_TRUE(GetNumberOfConsoleInputEvents(input(), &count));
    EXPECT_EQ(count, 4u);
    EXPECT_TRUE(ReadConsoleInputA(input(), &event, 1, &read));
    EXPECT_EQ(event.Event.KeyEvent.wVirtualKeyCode, VK_SHIFT);
    EXPECT_TRUE(ReadConsoleInputA(input(), &event, 1, &read));
    EXPECT_EQ(event.Event.KeyEvent.wVirtualKeyCode, 'A');
    EXPECT_EQ(event.Event.KeyEvent.wVirtualScanCode, 30);
    EXPECT_EQ(event.Event.KeyEvent.uChar.AsciiChar, 'A');
    EXPECT_EQ(event.Event.KeyEvent.dwControlKeyState, SHIFT_PRESSED);
    EXPECT_TRUE(event.Event.KeyEvent.bKeyDown);
    INPUT_RECORD both[3]{};
    // Three records are asked for but two are left, the release of A and that of Shift. The call
    // succeeds with what there is and reports 2; both[2] stays zeroed.
    EXPECT_TRUE(ReadConsoleInputA(input(), both, 3, &read));
    EXPECT_EQ(read, 2u);
    EXPECT_FALSE(both[1].Event.KeyEvent.bKeyDown);

    // Nothing is queued now, so each round is a reader that asks, finds nothing and waits. The
    // query has to succeed in all rounds, including the one before the last wait; it fails for the
    // first time after the loop.
    for (int32_t i = 0; i < MEMORY_CONSOLE_IDLE_LIMIT; ++i) {
        EXPECT_TRUE(GetNumberOfConsoleInputEvents(input(), &count));
        // The last wait ends the input, which a caller is to see at its next query.
        const DWORD expected = i + 1 < MEMORY_CONSOLE_IDLE_LIMIT ? WAIT_TIMEOUT : WAIT_OBJECT_0;
        EXPECT_EQ(WaitForSingleObject(input(), INFINITE), expected);
    }
    EXPECT_FALSE(GetNumberOfConsoleInputEvents(input(), &count));
}

}  // namespace
