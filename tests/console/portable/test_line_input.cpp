// The edited input line: what ends up in input_buffer and on the screen.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/memory/memory_console.h"
#include "console/portable/console_state.h"
#include "errors/runtime.h"

namespace {

// An 80x25 console; the line starts behind a prompt on row 3 (0-based 2).
void start(const memory_console_setup& setup = {}) {
    memory_console_reset(setup);
    pending_io_result = 0;
    console_init();
    clear_screen();
    // Two line ends lead from the top row to row 2, and the six characters of the prompt leave the
    // cursor in column 6. The positions checked in the tests below count from there.
    write_text("\r\n\r\nSide: ");
    memory_console_end_input_when_empty(true);
}

std::string line_taken() {
    // The length comes from input_end, which also counts the closing carriage return and line
    // feed. That is why the expected lines end in "\r\n".
    return std::string(reinterpret_cast<const char*>(input_line.input_buffer),
                       static_cast<size_t>(input_line.input_end));
}

void expect_cursor(int32_t x, int32_t y) {
    EXPECT_EQ(memory_console_cursor().X, x);
    EXPECT_EQ(memory_console_cursor().Y, y);
}

void press(const memory_key& key, int32_t times = 1) {
    for (int32_t i = 0; i < times; ++i)
        memory_console_press(key);
}

// type queues all of a case's keys before read_line runs, so the line is read from keys typed
// ahead. The stored line and the screen are compared separately because they can differ.
struct editing_case {
    const char* name;
    std::function<void()> type;
    std::string line;    // input_buffer up to input_end
    std::string screen;  // row 2 from column 6 (where the line starts), 10 cells
};

TEST(ReadLine, EditingKeys) {
    // Typing replaces characters and does not insert: "12", Left, "5" puts the edit position on
    // the 2 and gives "15". Five Lefts after "12" stop at position 0, so "3" makes "32". Backspace
    // works at the end of the line alone. Ctrl+Enter is stored as a line feed, whose echo moves
    // the cursor down, so the 9 after it is missing from the row that is checked.
    const editing_case cases[] = {
        {"Enter on an empty line", [] { memory_console_type("\r"); }, "\r\n", "          "},
        {"typing overwrites at the edit position",
         [] {
             memory_console_type("12");
             press(MEMORY_KEY_LEFT);
             memory_console_type("5\r");
         },
         "15\r\n", "15        "},
        {"Backspace inside the line does nothing",
         [] {
             memory_console_type("123");
             press(MEMORY_KEY_LEFT);
             memory_console_type("\b\r");
         },
         "123\r\n", "123       "},
        {"Backspace at the end erases", [] { memory_console_type("123\b\b4\r"); }, "14\r\n",
         "14        "},
        {"Ctrl+S is Backspace",
         [] {
             memory_console_type("123");
             press({'S', 31, 19, LEFT_CTRL_PRESSED});
             memory_console_type("\r");
         },
         "12\r\n", "12        "},
        {"Home then Enter takes the whole line",
         [] {
             memory_console_type("123");
             press(MEMORY_KEY_HOME);
             memory_console_type("\r");
         },
         "123\r\n", "123       "},
        {"Home, Right, overtype, End",
         [] {
             memory_console_type("123");
             press(MEMORY_KEY_HOME);
             press(MEMORY_KEY_RIGHT);
             memory_console_type("9");
             press(MEMORY_KEY_END);
             memory_console_type("4\r");
         },
         "1934\r\n", "1934      "},
        {"Right stops at the end of the line",
         [] {
             memory_console_type("12");
             press(MEMORY_KEY_RIGHT, 3);
             memory_console_type("3\r");
         },
         "123\r\n", "123       "},
        {"Left stops at the start of the line",
         [] {
             memory_console_type("12");
             press(MEMORY_KEY_LEFT, 5);
             memory_console_type("3\r");
         },
         "32\r\n", "32        "},
        {"Esc empties the line on the screen",
         [] {
             memory_console_type(
                 "123\x1b"
                 "7\r");
         },
         "7\r\n", "7         "},
        {"Esc from inside the line",
         [] {
             memory_console_type("123");
             press(MEMORY_KEY_HOME);
             memory_console_type("\x1b\r");
         },
         "\r\n", "          "},
        {"Ctrl+Y is Esc",
         [] {
             memory_console_type("123");
             press({'Y', 21, 25, LEFT_CTRL_PRESSED});
             memory_console_type("\r");
         },
         "\r\n", "          "},
        {"Ctrl+Z is ignored",
         [] {
             memory_console_type("1");
             press({'Z', 44, 26, LEFT_CTRL_PRESSED});
             memory_console_type("2\r");
         },
         "12\r\n", "12        "},
        {"keypad slash is a slash",
         [] {
             memory_console_type("1");
             press(MEMORY_KEY_KEYPAD_SLASH);
             memory_console_press(MEMORY_KEY_KEYPAD_SLASH, SHIFT_PRESSED);
             memory_console_type("2\r");
         },
         "1//2\r\n", "1//2      "},
        {"Ctrl with keypad slash is ignored",
         [] {
             memory_console_press(MEMORY_KEY_KEYPAD_SLASH, LEFT_CTRL_PRESSED);
             memory_console_type("\r");
         },
         "\r\n", "          "},
        {"Shift+Tab and other special keys are ignored",
         [] {
             memory_console_type("1");
             memory_console_press(MEMORY_KEY_TAB, SHIFT_PRESSED);
             press(MEMORY_KEY_F1);
             press(MEMORY_KEY_UP);
             press(MEMORY_KEY_DELETE);
             press({'A', 30, 'a', LEFT_ALT_PRESSED});
             memory_console_type("2\r");
         },
         "12\r\n", "12        "},
        {"Tab is stored and shown as one cell", [] { memory_console_type("1\t2\r"); }, "1\t2\r\n",
         "1\t2       "},
        {"an Alt composed character",
         [] {
             memory_console_alt_compose("65");
             memory_console_type("\r");
         },
         "A\r\n", "A         "},
        {"keypad Enter ends the line",
         [] {
             memory_console_type("8");
             press(MEMORY_KEY_KEYPAD_ENTER);
         },
         "8\r\n", "8         "},
        {"Ctrl+Enter is a character of the line",
         [] {
             memory_console_type("8");
             press({VK_RETURN, 28, 10, LEFT_CTRL_PRESSED});
             memory_console_type("9\r");
         },
         "8\n9\r\n", "8         "},
    };
    for (const editing_case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        c.type();
        read_line();
        EXPECT_EQ(line_taken(), c.line);
        // The line is handed over unread: whoever takes characters from it next begins at position
        // 0.
        EXPECT_EQ(input_line.input_pos, 0);
        EXPECT_EQ(pending_io_result, 0);
        EXPECT_EQ(memory_console_row_text(2, 6, 10), c.screen.substr(0, 10));
    }
}

TEST(ReadLine, EnterLeavesTheCursorOnTheNextRow) {
    start();
    memory_console_type("123");
    press(MEMORY_KEY_HOME);
    memory_console_type("\r");
    read_line();
    // Home had put the cursor back in column 6 with three characters still to its right. Enter
    // ends the line from there just the same and goes to column 0 of the next row.
    expect_cursor(0, 3);
}

TEST(ReadLine, EscPutsTheCursorBackWhereTheLineBegan) {
    start();
    memory_console_type("123\x1b");
    // The hook runs when read_line has used up the typed keys and waits for more. This is the one
    // moment at which the screen after Esc can be checked while the read is still going on. It
    // then types the Enter that lets read_line return.
    memory_console_set_wait_hook([] {
        expect_cursor(6, 2);
        EXPECT_EQ(memory_console_row_text(2, 6, 3), "   ");
        memory_console_type("\r");
    });
    // Needed for the hook to run: otherwise the empty queue would end the input, and read_line
    // would finish without waiting.
    memory_console_end_input_when_empty(false);
    read_line();
    EXPECT_EQ(line_taken(), "\r\n");
}

TEST(ReadLine, ALineTakes254Characters) {
    start();
    std::string typed;
    // 260 characters are typed and 254 are kept. Backspace then removes the 254th, leaving 253 and
    // the two closing bytes, which makes the 255 of input_end.
    for (int32_t i = 0; i < 260; ++i)
        typed.push_back(static_cast<char>('a' + i % 26));
    memory_console_type(typed +
                        "\b"
                        "\r");
    read_line();
    // The 255th and later were dropped unseen; Backspace still works at the end.
    EXPECT_EQ(line_taken(), typed.substr(0, 253) + "\r\n");
    EXPECT_EQ(input_line.input_end, 255);
    // Row 2 has room for 80 - 6 = 74 characters, and rows 3 and 4 take 80 each, so row 5 begins
    // with character 234. Of the 20 that were shown there, Backspace blanked the last.
    EXPECT_EQ(memory_console_row_text(5, 0, 20), typed.substr(234, 19) + " ");
    expect_cursor(0, 6);
}

TEST(ReadLine, TheLongestLineFillsTheBuffer) {
    start();
    memory_console_type(std::string(300, '7') + "\r");
    read_line();
    // 254 characters and the two closing bytes fill input_buffer to its last byte. A longer limit
    // for the line would write the line end past the buffer.
    EXPECT_EQ(line_taken(), std::string(254, '7') + "\r\n");
    EXPECT_EQ(input_line.input_end, INPUT_BUFFER_SIZE);
}

TEST(ReadLine, AWrappedLineGetsOutOfStepWithTheScreen) {
    memory_console_setup setup;
    setup.columns = 30;
    setup.window = {0, 0, 9, 24};  // ten columns
    start(setup);
    // "Side: " and "1234" fill row 2; "5678" goes to row 3.
    memory_console_type("12345678");
    // Home moves the edit position back by 8, but the cursor can go left just 4 columns before it
    // reaches the window's edge in row 3. It does not climb back to row 2.
    press(MEMORY_KEY_HOME);
    memory_console_type("X");
    memory_console_type("\r");
    read_line();
    // The cursor stopped in the left column of row 3; the edit position went to 0.
    EXPECT_EQ(line_taken(), "X2345678\r\n");
    // X replaced the 1 in the buffer but was drawn over the 5, where the cursor stood. The 1
    // therefore stays on the screen although the line taken begins with X.
    EXPECT_EQ(memory_console_row_text(2, 0, 10), "Side: 1234");
    EXPECT_EQ(memory_console_row_text(3, 0, 10), "X678      ");
    EXPECT_EQ(memory_console_row_text(3, 10, 5), "     ");  // beside the window: untouched
    expect_cursor(0, 4);
}

TEST(ReadLine, EchoesInTheAnsiCodePageAndGivesItBack) {
    start();
    const int32_t before = memory_console_code_page_log_count();
    memory_console_type("1\r");
    read_line();
    // An ASSERT, because the entries read below exist only if exactly two changes were logged: one
    // to 1250 for the echo and one back to 852.
    ASSERT_EQ(memory_console_code_page_log_count(), before + 2);
    EXPECT_EQ(memory_console_code_page_log_entry(before), 1250u);
    EXPECT_EQ(memory_console_code_page_log_entry(before + 1), 852u);
    // Cell (6, 2) holds the echoed "1". Its recorded code page shows that the switch came before
    // the character was written.
    EXPECT_EQ(memory_console_cell_code_page(6, 2), 1250u);
    EXPECT_EQ(memory_console_output_code_page(), 852u);
}

TEST(ReadLine, DiscardsWhatWasLeftOfTheLastLine) {
    start();
    memory_console_type("123 456\r9\r");
    read_line();
    // Stands for a reader that has taken "123" and left " 456" behind. The next read_line must
    // drop that rest and fetch a new line.
    input_line.input_pos = 3;
    read_line();
    EXPECT_EQ(line_taken(), "9\r\n");
    EXPECT_EQ(input_line.input_pos, 0);
}

TEST(ReadLine, InputEndingBeforeEnterTakesTheLineAsIfEnterWasPressed) {
    start();
    memory_console_type("12");
    // The two characters count as a line although no Enter came, so this read reports no error.
    // Just the following read, which gets no key at all, reports 106.
    read_line();
    EXPECT_EQ(line_taken(), "12\r\n");
    EXPECT_EQ(pending_io_result, 0);
    expect_cursor(0, 3);
    EXPECT_EQ(memory_console_output_code_page(), 852u);
    // No line is left: the next read ends at once, empty, with 106.
    read_line();
    EXPECT_EQ(line_taken(), "\r\n");
    EXPECT_EQ(pending_io_result, 106);
    expect_cursor(0, 4);

    // A result already pending is kept.
    start();
    // The queue is empty, so this read would report 106 by itself. The 2 that was already there
    // must not be overwritten, as it names the earlier failure.
    pending_io_result = 2;
    read_line();
    EXPECT_EQ(line_taken(), "\r\n");
    EXPECT_EQ(pending_io_result, 2);

    // The input ends between the two codes of a special key: the second is still delivered.
    start();
    memory_console_type("3");
    // Left gives 0 and then 75, and the queue may run dry after the first. If the 75 were lost or
    // taken as a character, the line would not be plain "3".
    press(MEMORY_KEY_LEFT);
    read_line();
    EXPECT_EQ(line_taken(), "3\r\n");
    EXPECT_EQ(pending_io_result, 0);

    // Keys that leave the line empty are still a line.
    start();
    // Esc empties the line again, but keys were read. What decides between a line and 106 is
    // whether any key came, not whether characters are left.
    memory_console_type("7\x1b");
    read_line();
    EXPECT_EQ(line_taken(), "\r\n");
    EXPECT_EQ(pending_io_result, 0);
    // pending_io_result is a global that outlives the test, so it is put back to 0 for the tests
    // that run afterwards.
    pending_io_result = 0;
}

TEST(ReadLine, OutputThatIsNotAConsoleStillTakesTheLine) {
    start();
    // Switched off after start, which needs a working screen for the prompt. The cell count is
    // taken next, so what start wrote does not enter the comparison.
    memory_console_set_output_is_console(false);
    const int32_t cells_before = memory_console_call_counts().cells_changed;
    memory_console_type("12");
    press(MEMORY_KEY_LEFT);
    memory_console_type("5\r");
    read_line();
    // Left and overtyping give the same result as on a real screen, so the edit position cannot
    // depend on the cursor calls, which fail here.
    EXPECT_EQ(line_taken(), "15\r\n");
    EXPECT_EQ(memory_console_call_counts().cells_changed, cells_before);
    EXPECT_EQ(pending_io_result, 0);
}

TEST(ReadLine, InputThatIsNotAConsoleEndsTheReadAtOnce) {
    start();
    // console_init has already run with a working input, so the failure is met by read_line
    // itself. It must end the read with 106 and an empty line, without a wait that no key could
    // finish.
    memory_console_set_input_is_console(false);
    read_line();
    EXPECT_EQ(line_taken(), "\r\n");
    EXPECT_EQ(pending_io_result, 106);
    EXPECT_EQ(memory_console_call_counts().wait, 0);
    pending_io_result = 0;
}

}  // namespace
