// The in-memory console itself: the semantics of the seam functions that the terminal and
// every dialogue test rely on.
#include <gtest/gtest.h>

#include "console/memory_console.h"

namespace {

// Checks the in-memory console through the same Win32 calls a program would make, then compares
// the result with the memory_console_ accessors, which read the stored cells, cursor and counters
// directly. All state lives in one console shared by the tests, so each test begins with a reset,
// either its own or the one inside start_lettered. The lettered buffer gives each cell a distinct
// character, so a misplaced, lost or extra cell shows up in a row's text. Failing calls are
// checked as closely as succeeding ones, including what they leave untouched.
HANDLE output() {
    return GetStdHandle(STD_OUTPUT_HANDLE);
}
HANDLE input() {
    return GetStdHandle(STD_INPUT_HANDLE);
}

// A 6x4 buffer of letters: row y, column x holds 'a' + 6y + x.
void start_lettered() {
    memory_console_setup setup;
    setup.columns = 6;
    setup.rows = 4;
    // Window edges are inclusive, so 0..5 by 0..3 covers the whole 6x4 buffer.
    setup.window = {0, 0, 5, 3};
    memory_console_reset(setup);
    // The counters are SHORT because {x, y} below initialises a COORD, and braces reject a
    // narrowing conversion from int.
    for (SHORT y = 0; y < 4; ++y) {
        for (SHORT x = 0; x < 6; ++x) {
            const CHAR c = static_cast<CHAR>('a' + 6 * y + x);
            DWORD written = 0;
            WriteConsoleOutputCharacterA(output(), &c, 1, {x, y}, &written);
        }
    }
}

TEST(memory_console, runs_continue_into_the_next_row_and_stop_at_the_buffer_end) {
    start_lettered();
    DWORD written = 0;
    // Cells (4,1), (5,1), (0,2) and (1,2) are filled: the run wraps at the right edge.
    EXPECT_TRUE(FillConsoleOutputCharacterA(output(), '*', 4, {4, 1}, &written));
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(memory_console_row_text(1), "ghij**");
    EXPECT_EQ(memory_console_row_text(2), "**opqr");
    // Only columns 3, 4 and 5 remain in the last row, so 100 is cut to 3 and the call still
    // succeeds.
    EXPECT_TRUE(FillConsoleOutputAttribute(output(), 0x4F, 100, {3, 3}, &written));
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(memory_console_attribute(5, 3), 0x4F);
    EXPECT_EQ(memory_console_attribute(2, 3), 0x07);
    EXPECT_TRUE(WriteConsoleOutputCharacterA(output(), "XYZ", 3, {5, 3}, &written));
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(memory_console_row_text(3), "stuvwX");
    // Only the length of a run is cut. A start outside the buffer fails, even at x=6, which is not
    // carried over to the next row.
    EXPECT_FALSE(FillConsoleOutputCharacterA(output(), '*', 1, {6, 0}, &written));
    EXPECT_FALSE(FillConsoleOutputCharacterA(output(), '*', 1, {0, 4}, &written));
}

TEST(memory_console, scroll_clips_and_fills_only_inside_the_clip) {
    start_lettered();
    // Rows 1-3 of columns 1-4 up by one, clipped to rows 0-2 of columns 1-4.
    const SMALL_RECT block = {1, 1, 4, 3};
    const SMALL_RECT clip = {1, 0, 4, 2};
    CHAR_INFO fill{};
    fill.Char.AsciiChar = '.';
    fill.Attributes = 0x30;
    EXPECT_TRUE(ScrollConsoleScreenBufferA(output(), &block, &clip, {1, 0}, &fill));
    EXPECT_EQ(memory_console_row_text(0), "ahijkf");
    EXPECT_EQ(memory_console_row_text(1), "gnopql");
    EXPECT_EQ(memory_console_row_text(2), "mtuvwr");  // vacated, but the block landed on it
    EXPECT_EQ(memory_console_row_text(3), "stuvwx");  // outside the clip: unchanged
    // Attributes travel with their characters: the cell holds the moved 0x07, not the fill's 0x30.
    EXPECT_EQ(memory_console_attribute(1, 2), 0x07);

    // A block moved away entirely leaves fill behind inside the clip only.
    start_lettered();
    const SMALL_RECT top_left = {0, 0, 1, 1};
    const SMALL_RECT left_half = {0, 0, 2, 3};
    // The destination, columns 4-5 of rows 2-3, lies wholly outside the clip, so nothing is
    // written there.
    EXPECT_TRUE(ScrollConsoleScreenBufferA(output(), &top_left, &left_half, {4, 2}, &fill));
    EXPECT_EQ(memory_console_row_text(0), "..cdef");
    EXPECT_EQ(memory_console_row_text(1), "..ijkl");
    EXPECT_EQ(memory_console_row_text(2), "mnopqr");
    EXPECT_EQ(memory_console_attribute(0, 0), 0x30);

    // Without a clip the whole buffer is the clip; a block beyond the buffer is clipped.
    start_lettered();
    // Cut to the buffer this is columns 4-5 of rows 2-3, which hold "qr" and "wx".
    const SMALL_RECT beyond = {4, 2, 9, 9};
    EXPECT_TRUE(ScrollConsoleScreenBufferA(output(), &beyond, nullptr, {0, 0}, &fill));
    EXPECT_EQ(memory_console_row_text(0), "qrcdef");
    EXPECT_EQ(memory_console_row_text(1), "wxijkl");
    EXPECT_EQ(memory_console_row_text(2), "mnop..");
    EXPECT_EQ(memory_console_row_text(3), "stuv..");

    // Edges are inclusive, so left 3 with right 2 holds no column, and the call fails.
    const SMALL_RECT empty = {3, 2, 2, 2};
    EXPECT_FALSE(ScrollConsoleScreenBufferA(output(), &empty, nullptr, {0, 0}, &fill));
}

TEST(memory_console, the_cursor_stays_inside_the_buffer) {
    start_lettered();
    EXPECT_TRUE(SetConsoleCursorPosition(output(), {5, 3}));
    EXPECT_FALSE(SetConsoleCursorPosition(output(), {6, 0}));
    EXPECT_FALSE(SetConsoleCursorPosition(output(), {0, -1}));
    // The two refused moves left the cursor where the accepted one put it.
    EXPECT_EQ(memory_console_cursor().X, 5);
    EXPECT_EQ(memory_console_cursor().Y, 3);
}

TEST(memory_console, a_handle_that_is_not_a_console_fails_every_call) {
    start_lettered();
    memory_console_set_output_is_console(false);
    memory_console_set_input_is_console(false);
    // An empty queue would by itself make the read below fail, so a key is typed first.
    memory_console_type("x");
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // A marker value: a failing call must leave the caller's structure alone, as with the 77 in
    // count.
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
    EXPECT_EQ(memory_console_call_counts().cells_changed, 24);  // the lettering only
    // The handles are not interchangeable.
    memory_console_set_output_is_console(true);
    memory_console_set_input_is_console(true);
    EXPECT_FALSE(GetConsoleScreenBufferInfo(input(), &info));
    EXPECT_FALSE(GetNumberOfConsoleInputEvents(output(), &count));
    // The error handle is refused even while the output handle counts as a console.
    EXPECT_FALSE(GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info));
}

TEST(memory_console, the_queue_never_blocks_and_a_starved_reader_ends_the_input) {
    memory_console_reset();
    INPUT_RECORD event{};
    DWORD read = 9;
    // With nothing queued the read fails at once instead of waiting for a key.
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
    // Two of the four events are left, so asking for three succeeds with two; both[1] is the
    // release of Shift.
    EXPECT_TRUE(ReadConsoleInputA(input(), both, 3, &read));
    EXPECT_EQ(read, 2u);
    EXPECT_FALSE(both[1].Event.KeyEvent.bKeyDown);

    // The poll that found four events does not count towards the limit: the full number of polls
    // on the empty queue still succeeds, and only the next one fails. A program that waits for
    // input by polling therefore ends instead of hanging the test.
    for (int32_t i = 0; i < MEMORY_CONSOLE_IDLE_LIMIT; ++i) {
        EXPECT_TRUE(GetNumberOfConsoleInputEvents(input(), &count));
        Sleep(1);
    }
    EXPECT_FALSE(GetNumberOfConsoleInputEvents(input(), &count));
}

}  // namespace
