// The screen and the output channel, drawn into the in-memory console.
#include <gtest/gtest.h>

#include <string>

#include "console/memory/memory_console.h"
#include "console/portable/console_state.h"
#include "errors/runtime.h"

namespace {

// A 40x20 buffer of '#' in 0x1F around a 20x8 window at columns 6-25, rows 4-11 (1-based).
memory_console_setup boxed_window() {
    memory_console_setup setup;
    setup.columns = 40;
    setup.rows = 20;
    // The edges are 0-based and inclusive: 5 to 24 is 20 columns, 3 to 10 is 8 rows.
    // terminal_screen holds the same edges counted from 1, which is why the helpers below subtract
    // one.
    setup.window = {5, 3, 24, 10};
    setup.cursor = {5, 3};
    setup.attribute = 0x012E;  // bits above the low byte are not the terminal's business
    setup.fill_character = '#';
    setup.fill_attribute = 0x1F;
    return setup;
}

// The reset has to come before console_init, which takes the window and the attribute from the
// console as it then stands.
void start(const memory_console_setup& setup) {
    memory_console_reset(setup);
    // A result left over from another test would make write_text, end_line and append_output do
    // nothing.
    pending_io_result = 0;
    console_init();
}

// Takes 0-based buffer coordinates, with both edges inside. With window_left 6 and window_right
// 25, x = 5 and x = 24 are in the window, x = 25 is not.
bool in_window(int32_t x, int32_t y) {
    return x >= terminal_screen.window_left - 1 && x <= terminal_screen.window_right - 1 &&
           y >= terminal_screen.window_top - 1 && y <= terminal_screen.window_bottom - 1;
}

// Every cell outside the window still holds what the buffer started with.
void expect_outside_untouched(int32_t columns, int32_t rows) {
    // Counting gives one failure however many cells changed. The check fits only a buffer filled
    // as boxed_window() fills it, and it leaves out the window that terminal_screen holds at the
    // time of the call.
    int32_t changed = 0;
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < columns; ++x) {
            if (in_window(x, y)) continue;
            if (memory_console_char(x, y) != '#' || memory_console_attribute(x, y) != 0x1F) {
                ++changed;
            }
        }
    }
    EXPECT_EQ(changed, 0);
}

// Row y of the window (0 = its top row), as text.
std::string window_row(int32_t y) {
    // In the boxed window, y = 0 reads buffer row 4 - 1 + 0 = 3 from column 5, over 25 - 6 + 1 =
    // 20 cells.
    return memory_console_row_text(terminal_screen.window_top - 1 + y,
                                   terminal_screen.window_left - 1,
                                   terminal_screen.window_right - terminal_screen.window_left + 1);
}

// Expects 0-based buffer coordinates, not window ones: the boxed window's top left cell is (5, 3).
void expect_cursor(int32_t x, int32_t y) {
    EXPECT_EQ(memory_console_cursor().X, x);
    EXPECT_EQ(memory_console_cursor().Y, y);
}

TEST(ConsoleInit, TakesTheWindowAndTheLowByteOfTheAttribute) {
    start(boxed_window());
    EXPECT_EQ(terminal_screen.window_left, 6);
    EXPECT_EQ(terminal_screen.window_top, 4);
    EXPECT_EQ(terminal_screen.window_right, 25);
    EXPECT_EQ(terminal_screen.window_bottom, 11);
    EXPECT_EQ(terminal_screen.text_attribute, 0x2E);
    EXPECT_EQ(screen_flush_hook, &flush_output);
    // It moves no cursor, changes no code page and draws nothing.
    expect_cursor(5, 3);
    EXPECT_EQ(memory_console_code_page_log_count(), 0);
    EXPECT_EQ(memory_console_call_counts().cells_changed, 0);
}

TEST(ClearScreen, BlanksOnlyTheWindowAndHomesTheCursor) {
    start(boxed_window());
    clear_screen();
    for (int32_t y = 0; y < 8; ++y)
        EXPECT_EQ(window_row(y), std::string(20, ' '));
    // Blanking sets the attribute as well as the character: the first and last cells of the window
    // go from the fill's 0x1F to the start attribute.
    EXPECT_EQ(memory_console_attribute(5, 3), 0x2E);
    EXPECT_EQ(memory_console_attribute(24, 10), 0x2E);
    expect_outside_untouched(40, 20);
    expect_cursor(5, 3);
}

TEST(WriteText, OutputAndScrollingStayInsideTheWindow) {
    start(boxed_window());
    clear_screen();
    // Eleven lines in an eight-row window: three scrolls, long lines wrap at the right edge.
    for (int32_t line = 0; line < 11; ++line) {
        write_text("line " + std::to_string(line) + " runs past the edge");
        end_line();
    }
    expect_outside_untouched(40, 20);
    EXPECT_EQ(window_row(0), " edge               ");
    EXPECT_EQ(window_row(1), "line 8 runs past the");
    EXPECT_EQ(window_row(5), "line 10 runs past th");
    EXPECT_EQ(window_row(6), "e edge              ");
    EXPECT_EQ(window_row(7), std::string(20, ' '));
    expect_cursor(5, 10);
}

TEST(WriteText, AfterClearScreenStartsInTheTopLeftCellOfTheWindow) {
    memory_console_setup setup = boxed_window();
    // From here the cursor can reach the window only if clear_screen homes it.
    setup.cursor = {30, 15};  // outside the window
    start(setup);
    clear_screen();
    write_text("abc");
    EXPECT_EQ(window_row(0).substr(0, 3), "abc");
    expect_cursor(8, 3);
}

TEST(PutChar, TextEndingInTheLastColumnWrapsAtOnce) {
    start(boxed_window());
    clear_screen();
    write_text(std::string(20, 'x'));
    // The wrap comes with the twentieth character, not with the one after it. The end_line that
    // follows therefore starts from the new row and leaves that row empty.
    expect_cursor(5, 4);
    end_line();
    EXPECT_EQ(window_row(1), std::string(20, ' '));
    expect_cursor(5, 5);
}

TEST(PutChar, TheBottomRightCellScrollsTheWindowAtOnce) {
    start(boxed_window());
    clear_screen();
    // Puts 'a' to 'g' on rows 0 to 6 and leaves the cursor on the bottom row without a scroll.
    for (int32_t y = 0; y < 7; ++y) {
        write_text(std::string(1, static_cast<char>('a' + y)));
        end_line();
    }
    write_text(std::string(20, 'z'));  // the bottom row, to its last cell
    EXPECT_EQ(window_row(0), "b" + std::string(19, ' '));
    EXPECT_EQ(window_row(6), std::string(20, 'z'));
    EXPECT_EQ(window_row(7), std::string(20, ' '));
    // The row that a scroll opens takes the current text attribute, not the buffer's 0x1F.
    EXPECT_EQ(memory_console_attribute(5, 10), 0x2E);
    expect_cursor(5, 10);
    expect_outside_untouched(40, 20);
}

TEST(PutChar, EndLineOnTheBottomRowLosesTheTopRowAlsoAboveTheWindow) {
    start(boxed_window());
    clear_screen();
    write_text("top");
    // Seven line ends take the cursor from the top row to the bottom one; the eighth scrolls "top"
    // out.
    for (int32_t y = 0; y < 8; ++y)
        end_line();
    EXPECT_EQ(window_row(0), std::string(20, ' '));
    expect_outside_untouched(40, 20);  // the row above the window is not where "top" went
    expect_cursor(5, 10);
}

// A one-row window scrolls at every line end, and each scroll blanks its row, as a taller
// window's scroll blanks its bottom row: no text stays behind from the line before.
TEST(PutChar, AOneRowWindowIsBlankAfterEachScroll) {
    memory_console_setup setup = boxed_window();
    setup.window = {5, 3, 24, 3};
    start(setup);
    clear_screen();
    write_text("a longer first line");
    end_line();
    EXPECT_EQ(window_row(0), std::string(20, ' '));
    EXPECT_EQ(memory_console_attribute(5, 3), 0x2E);
    write_text("short");
    EXPECT_EQ(window_row(0), "short" + std::string(15, ' '));
    // "short" and 15 marks make exactly 20 cells, so the full row scrolls away as soon as it is
    // complete.
    write_text(std::string(15, '!'));  // to the last cell: the window scrolls at once
    EXPECT_EQ(window_row(0), std::string(20, ' '));
    expect_cursor(5, 3);
    expect_outside_untouched(40, 20);
}

struct control_case {
    const char* name;
    // A std::string with an explicit length can carry the zero byte of the last case; a plain
    // literal would end there.
    std::string text;
    std::string row0;  // first 8 cells of the window's top row
    std::string row1;  // first 8 cells of its second row
    int32_t column;    // 0-based in the window
    int32_t row;
};

TEST(PutChar, ControlBytes) {
    // Backspace moves the cursor without erasing and stops at the left column. In
    // "\r\nab\b\b\b\bX" the surplus backspaces have no effect, X replaces the a, and the cursor
    // ends in column 1 of the second row.
    const control_case cases[] = {
        {"bel has no effect", "ab\acd", "abcd    ", "        ", 4, 0},
        {"bs in the left column", "\b\bab", "ab      ", "        ", 2, 0},
        {"bs keeps the character visible", "abc\b", "abc     ", "        ", 2, 0},
        {"bs then overwrite", "abc\bX", "abX     ", "        ", 3, 0},
        {"bs does not go up a row", "\r\nab\b\b\b\bX", "        ", "Xb      ", 1, 1},
        {"cr alone overwrites the row", "abcd\rXY", "XYcd    ", "        ", 2, 0},
        {"lf alone keeps the column", "ab\ncd", "ab      ", "  cd    ", 4, 1},
        {"tab is one cell", "a\tb", "a\tb     ", "        ", 3, 0},
        {"other control bytes are cells", std::string("\x01\x1b\x00\x7f", 4),
         std::string("\x01\x1b\x00\x7f    ", 8), "        ", 4, 0},
    };
    for (const control_case& c : cases) {
        SCOPED_TRACE(c.name);
        start(boxed_window());
        // Cells the text does not reach must be blank to match the padded expectations; without
        // this they would still hold '#'.
        clear_screen();
        write_text(c.text);
        EXPECT_EQ(window_row(0).substr(0, 8), c.row0);
        EXPECT_EQ(window_row(1).substr(0, 8), c.row1);
        expect_cursor(5 + c.column, 3 + c.row);
    }
}

TEST(WriteText, ATextOf255BytesEndsInColumn16OfTheFourthRow) {
    start({});
    clear_screen();
    std::string text;
    for (int32_t i = 0; i < 255; ++i)
        text.push_back(static_cast<char>('A' + i % 26));
    write_text(text);
    EXPECT_EQ(memory_console_row_text(0), text.substr(0, 80));
    EXPECT_EQ(memory_console_row_text(2), text.substr(160, 80));
    // 255 = 3 * 80 + 15: fifteen characters on the fourth row, then a cell that is still blank,
    // where the cursor stands.
    EXPECT_EQ(memory_console_row_text(3, 0, 16), text.substr(240, 15) + " ");
    expect_cursor(15, 3);
}

TEST(AppendOutput, MoreThanTheBufferIsShownInPiecesInOrder) {
    start({});
    clear_screen();
    std::string text;
    for (int32_t i = 0; i < 600; ++i)
        text.push_back(static_cast<char>('!' + i % 90));
    append_output(text);
    // Two full buffers have been shown; the last 88 bytes wait for the flush.
    EXPECT_EQ(terminal_screen.output_count, 88);
    // The 512 bytes shown so far are six rows of 80 and 32 cells of the seventh.
    EXPECT_EQ(memory_console_row_text(6, 0, 32), text.substr(480, 32));
    EXPECT_EQ(memory_console_char(32, 6), ' ');
    flush_output();
    for (int32_t y = 0; y < 7; ++y)
        EXPECT_EQ(memory_console_row_text(y), text.substr(80 * y, 80));
    EXPECT_EQ(memory_console_row_text(7, 0, 40), text.substr(560, 40));
    expect_cursor(40, 7);
    // Three flushes, two for full buffers and one asked for, log two switches each.
    EXPECT_EQ(memory_console_code_page_log_count(), 6);
}

TEST(FlushOutput, SwitchesToTheAnsiCodePageAroundEveryFlush) {
    start({});
    write_text("ab");
    end_line();
    flush_output();  // nothing waiting: still the switch, and the cursor stays
    ASSERT_EQ(memory_console_code_page_log_count(), 6);
    // Entries come in pairs, the switch before drawing and the switch back. write_text, end_line
    // and flush_output give one pair each.
    for (int32_t i = 0; i < 6; i += 2) {
        EXPECT_EQ(memory_console_code_page_log_entry(i), 1250u);
        EXPECT_EQ(memory_console_code_page_log_entry(i + 1), 852u);
    }
    EXPECT_EQ(memory_console_cell_code_page(0, 0), 1250u);
    EXPECT_EQ(memory_console_cell_code_page(1, 0), 1250u);
    EXPECT_EQ(memory_console_output_code_page(), 852u);
    expect_cursor(0, 1);
}

TEST(WriteText, DoesNothingWhileAnIoResultIsPending) {
    start({});
    pending_io_result = 106;
    write_text("abc");
    end_line();
    // Nothing is queued either, so no text can appear later, once the result has been cleared.
    append_output("def");
    EXPECT_EQ(terminal_screen.output_count, 0);
    EXPECT_EQ(memory_console_call_counts().cells_changed, 0);
    EXPECT_EQ(memory_console_code_page_log_count(), 0);
    EXPECT_EQ(pending_io_result, 106);
    // The variable outlives the test, so it is put back to zero here.
    pending_io_result = 0;
}

TEST(ConsoleInit, StandardOutputNotAConsole) {
    memory_console_setup setup = boxed_window();
    memory_console_reset(setup);
    // The switch has to fall between the reset and console_init, which start() would run back to
    // back.
    memory_console_set_output_is_console(false);
    pending_io_result = 0;
    console_init();
    EXPECT_EQ(terminal_screen.window_left, 1);
    EXPECT_EQ(terminal_screen.window_top, 1);
    EXPECT_EQ(terminal_screen.window_right, 1);
    EXPECT_EQ(terminal_screen.window_bottom, 1);
    EXPECT_EQ(terminal_screen.text_attribute, 0);
    clear_screen();
    write_text("Runs on regardless");
    end_line();
    // In a one-cell window every character ends a row on the bottom line, so this takes the wrap
    // and scroll path 255 times and must still return.
    write_text(std::string(255, 'x'));
    read_cursor();
    EXPECT_EQ(terminal_screen.cursor_column, 1);
    EXPECT_EQ(terminal_screen.cursor_row, 1);
    EXPECT_EQ(memory_console_call_counts().cells_changed, 0);
    // Failed drawing is not reported as an I/O result, so later output is not blocked by it.
    EXPECT_EQ(pending_io_result, 0);
    memory_console_set_output_is_console(true);
    // The window edges are still all 1, so this skips just cell (0, 0), which the next check reads
    // as a one-character row.
    expect_outside_untouched(40, 20);
    EXPECT_EQ(window_row(0), "#");
}

}  // namespace
