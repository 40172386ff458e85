// The engine's drawing when the terminal and the window differ in size: what the terminal
// shows around and under the window, the rows a scroll or the cursor brings in, and the bytes
// a scroll of whole rows costs. Each batch is replayed into a reference screen of the
// terminal's size, which starts with the text of someone else where the window is not.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "console/engine/terminal_engine.h"
#include "tests/console/engine/engine_stub_host.h"
#include "tests/console/reference_screen.h"

namespace {

constexpr WORD COLOURED = 0x1E;

// A reference screen full of another program's text: every cell that the engine does not
// draw or erase still shows a 'Z'.
reference_screen foreign_screen(int columns, int rows) {
    reference_screen screen(columns, rows);
    screen.feed("\x1b[H" + std::string(static_cast<size_t>(columns * rows), 'Z') + "\x1b[H");
    return screen;
}

// The first `columns` cells of each row lettered: 'a' on row 0, 'b' on row 1 and so on.
void letter_window(int16_t columns, int16_t rows) {
    for (int16_t y = 0; y < rows; ++y)
        stub_write(0, y, std::string(static_cast<size_t>(columns), static_cast<char>('a' + y)));
}

// The deepest bottom row (1-based) of the scroll regions the bytes set; 0 when they set none.
int deepest_region_bottom(const std::string& bytes) {
    static const std::regex region("\x1b\\[(\\d+);(\\d+)r");
    int deepest = 0;
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), region);
         it != std::sregex_iterator(); ++it)
        deepest = std::max(deepest, std::stoi((*it)[2]));
    return deepest;
}

// Whether the window's every cell is known or not (a cell nothing has written is left as the
// terminal has it), what lies right of it and below it ends up blank: by erasing the whole
// screen, or by erasing each row's tail and what is below.
TEST(EngineRenderer, ATerminalGrownBeyondTheWindowIsBlankAroundIt) {
    struct growth_case {
        const char* name;
        int columns;
        int rows;
        int16_t written_columns;  // of each window row; the rest nothing has written
    };
    const growth_case cases[] = {
        {"wider", 26, 4, 20},
        {"taller", 20, 7, 20},
        {"wider and taller", 26, 7, 20},
        {"wider, a window cell unknown", 26, 4, 19},
        {"taller, a window cell unknown", 20, 7, 19},
        {"wider and taller, a window cell unknown", 26, 7, 19},
    };
    for (const growth_case& c : cases) {
        SCOPED_TRACE(c.name);
        stub_start(20, 4, false);
        letter_window(c.written_columns, 4);
        stub_batch();
        reference_screen screen = foreign_screen(c.columns, c.rows);
        engine_terminal_changed(c.columns, c.rows, false);
        screen.feed(stub_batch());
        EXPECT_EQ(screen.unknown, 0);
        for (int y = 0; y < c.rows; ++y) {
            for (int x = 0; x < c.columns; ++x) {
                const bool in_window = x < 20 && y < 4;
                if (in_window && x >= c.written_columns) continue;
                const uint32_t expected = in_window ? static_cast<uint32_t>('a' + y) : ' ';
                EXPECT_EQ(screen.at(x, y).glyph, expected) << "column " << x << ", row " << y;
            }
        }
    }
}

// A terminal shorter than the window shows its top rows; a scroll of a band of them that
// reaches past the terminal's bottom scrolls only the part the terminal has.
TEST(EngineRenderer, AScrollOnAShorterTerminalStaysInsideIt) {
    stub_start(20, 6, false);
    letter_window(20, 6);
    stub_set_cursor(0, 0);
    engine_terminal_changed(20, 4, false);
    reference_screen screen = foreign_screen(20, 4);
    screen.feed(stub_batch());
    // Rows 1..4 up by one: rows 0..3 become b, c, d, e and row 4 blank.
    const SMALL_RECT band = {0, 1, 19, 4};
    const SMALL_RECT clip = {0, 0, 19, 4};
    const CHAR_INFO blank = {{' '}, 0x07};
    ASSERT_TRUE(engine_scroll(&band, &clip, {0, 0}, &blank));
    const std::string bytes = stub_batch();
    screen.feed(bytes);
    EXPECT_LE(deepest_region_bottom(bytes), 4) << "a scroll region past the terminal";
    EXPECT_EQ(screen.unknown, 0);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(screen.row_text(y), std::string(20, static_cast<char>('b' + y))) << "row " << y;
}

// Whole rows that move up are scrolled by the terminal itself: the batch draws only the row
// that comes in, not the rows that moved.
TEST(EngineRenderer, WholeRowsScrollOnTheTerminalInsteadOfBeingDrawnAgain) {
    stub_start(20, 4, false);
    letter_window(20, 4);
    reference_screen screen = foreign_screen(20, 4);
    screen.feed(stub_batch());
    const SMALL_RECT rows = {0, 1, 19, 3};
    const CHAR_INFO blank = {{' '}, 0x07};
    ASSERT_TRUE(engine_scroll(&rows, nullptr, {0, 0}, &blank));
    const std::string bytes = stub_batch();
    screen.feed(bytes);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(screen.row_text(y), std::string(20, static_cast<char>('b' + y))) << "row " << y;
    EXPECT_EQ(screen.row_text(3), std::string(20, ' '));
    EXPECT_LT(bytes.size(), 20u) << "the moved rows drawn again";
}

// The cursor moving below a shorter terminal's bottom scrolls the terminal by line feeds; the
// row that comes in is blank in the default colours, whatever colour was drawn last.
TEST(EngineRenderer, RowsTheCursorBringsInAreBlankInTheDefaultColours) {
    stub_start(20, 6, false);
    engine_terminal_changed(20, 4, false);
    DWORD written = 0;
    ASSERT_TRUE(engine_fill_attribute(COLOURED, 20, {0, 3}, &written));
    stub_write(0, 3, "coloured");
    reference_screen screen(20, 4);
    screen.feed(stub_batch());
    ASSERT_EQ(screen.at(0, 3).attribute, COLOURED);
    stub_set_cursor(0, 4);
    screen.feed(stub_batch());
    EXPECT_EQ(screen.unknown, 0);
    EXPECT_EQ(screen.row_text(2), "coloured" + std::string(12, ' '));
    EXPECT_EQ(screen.row_text(3), std::string(20, ' '));
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(screen.at(x, 3).attribute, REFERENCE_DEFAULT_ATTRIBUTE) << "column " << x;
}

}  // namespace
