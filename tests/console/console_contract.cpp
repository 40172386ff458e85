// The cases of the console contract; see console_contract.h.
#include "console_contract.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

enum class call {
    fill_character,
    fill_attribute,
    write_characters,
    write_attributes,
    scroll,
    set_cursor
};

// What the scroll cases fill with, and the attribute the attribute cases set.
constexpr CHAR FILL_CHARACTER = '.';
constexpr WORD FILL_ATTRIBUTE = 0x30;
constexpr WORD MARK_ATTRIBUTE = 0x4F;

// Attributes are written one character a cell: '-' the start's 0x07, 'M' MARK_ATTRIBUTE,
// 'F' FILL_ATTRIBUTE, '?' anything else.
char attribute_letter(WORD attribute) {
    switch (attribute) {
        case 0x07:
            return '-';
        case MARK_ATTRIBUTE:
            return 'M';
        case FILL_ATTRIBUTE:
            return 'F';
        default:
            return '?';
    }
}

constexpr int32_t MAX_CASE_ROWS = 4;

struct screen_shown {
    const char* rows[MAX_CASE_ROWS];        // the characters of each row
    const char* attributes[MAX_CASE_ROWS];  // null: every attribute still 0x07
};

struct contract_case {
    const char* name;
    SHORT columns;
    SHORT rows;
    call what;
    COORD at;                // start of a run, destination of a scroll, cursor position
    DWORD length;            // of a run
    const char* characters;  // of a character write
    SMALL_RECT rectangle;    // of a scroll
    bool clipped;            // a scroll with `clip`, else without one
    SMALL_RECT clip;
    BOOL result;
    int32_t written;  // of a successful run; -1 for none
    COORD cursor;     // after the call
    screen_shown shown;
    // Where wine's console departs from the documented one: what it shows instead (its rows
    // null when it does not depart).
    screen_shown wine_shows;
    BOOL wine_result;
};

constexpr COORD HOME = {0, 0};
constexpr screen_shown LETTERED_6X4 = {{"abcdef", "ghijkl", "mnopqr", "stuvwx"}, {}};
constexpr screen_shown AS_DOCUMENTED = {};

// clang-format off
const contract_case CASES[] = {
    // Runs of characters and attributes.
    {"a character run goes on into the next row", 6, 4, call::fill_character, {4, 1}, 4, nullptr,
     {}, false, {}, TRUE, 4, HOME,
     {{"abcdef", "ghij**", "**opqr", "stuvwx"}, {}}, AS_DOCUMENTED, TRUE},
    {"an attribute run stops at the end of the buffer", 6, 4, call::fill_attribute, {3, 3}, 100,
     nullptr, {}, false, {}, TRUE, 3, HOME,
     {{"abcdef", "ghijkl", "mnopqr", "stuvwx"}, {"------", "------", "------", "---MMM"}},
     AS_DOCUMENTED, TRUE},
    {"a character write stops at the end of the buffer", 6, 4, call::write_characters, {5, 3}, 3,
     "XYZ", {}, false, {}, TRUE, 1, HOME,
     {{"abcdef", "ghijkl", "mnopqr", "stuvwX"}, {}}, AS_DOCUMENTED, TRUE},
    {"an attribute write goes on into the next row", 6, 4, call::write_attributes, {5, 0}, 2,
     nullptr, {}, false, {}, TRUE, 2, HOME,
     {{"abcdef", "ghijkl", "mnopqr", "stuvwx"}, {"-----M", "M-----", "------", "------"}},
     AS_DOCUMENTED, TRUE},
    {"an empty run sets nothing", 6, 4, call::fill_character, {2, 2}, 0, nullptr, {}, false, {},
     TRUE, 0, HOME, LETTERED_6X4, AS_DOCUMENTED, TRUE},
    // Wine takes any start as the offset row * width + column: past the row's end it is a cell
    // of the next row, before the buffer or past its end no cell at all, and the call succeeds.
    {"a run right of the buffer fails", 6, 4, call::fill_character, {6, 0}, 1, nullptr, {},
     false, {}, FALSE, -1, HOME, LETTERED_6X4,
     {{"abcdef", "*hijkl", "mnopqr", "stuvwx"}, {}}, TRUE},
    {"a run below the buffer fails", 6, 4, call::fill_attribute, {0, 4}, 1, nullptr, {}, false,
     {}, FALSE, -1, HOME, LETTERED_6X4, LETTERED_6X4, TRUE},
    {"a run left of the buffer fails", 6, 4, call::write_characters, {-1, 0}, 1, "X", {}, false,
     {}, FALSE, -1, HOME, LETTERED_6X4, LETTERED_6X4, TRUE},
    {"a run above the buffer fails", 6, 4, call::write_attributes, {0, -1}, 1, nullptr, {}, false,
     {}, FALSE, -1, HOME, LETTERED_6X4, LETTERED_6X4, TRUE},

    // The cursor.
    {"the cursor goes to the bottom-right cell", 6, 4, call::set_cursor, {5, 3}, 0, nullptr, {},
     false, {}, TRUE, -1, {5, 3}, LETTERED_6X4, AS_DOCUMENTED, TRUE},
    {"the cursor does not leave the buffer on the right", 6, 4, call::set_cursor, {6, 0}, 0,
     nullptr, {}, false, {}, FALSE, -1, HOME, LETTERED_6X4, AS_DOCUMENTED, FALSE},
    {"the cursor does not leave the buffer at the bottom", 6, 4, call::set_cursor, {0, 4}, 0,
     nullptr, {}, false, {}, FALSE, -1, HOME, LETTERED_6X4, AS_DOCUMENTED, FALSE},
    {"the cursor does not leave the buffer at the top", 6, 4, call::set_cursor, {0, -1}, 0,
     nullptr, {}, false, {}, FALSE, -1, HOME, LETTERED_6X4, AS_DOCUMENTED, FALSE},

    // Scrolls. A rectangle clipped by the buffer moves by the offset of the whole rectangle.
    // Wine refuses a scroll whose rectangle or destination reaches outside the buffer: it fails
    // and changes nothing.
    {"a rectangle clipped on the left keeps the whole rectangle's offset", 6, 4, call::scroll,
     {0, 2}, 0, nullptr, {-1, 0, 2, 1}, false, {}, TRUE, -1, HOME,
     {{"...def", "...jkl", "mabcqr", "sghiwx"}, {"FFF---", "FFF---", "------", "------"}},
     LETTERED_6X4, FALSE},
    {"a rectangle clipped at the top keeps the whole rectangle's offset", 6, 4, call::scroll,
     {3, 0}, 0, nullptr, {0, -1, 1, 1}, false, {}, TRUE, -1, HOME,
     {{"..cdef", "..iabl", "mnoghr", "stuvwx"}, {"FF----", "FF----", "------", "------"}},
     LETTERED_6X4, FALSE},
    {"a rectangle clipped on the right", 6, 4, call::scroll, {0, 2}, 0, nullptr, {4, 0, 7, 0},
     false, {}, TRUE, -1, HOME,
     {{"abcd..", "ghijkl", "efopqr", "stuvwx"}, {"----FF", "------", "------", "------"}},
     LETTERED_6X4, FALSE},
    {"a rectangle clipped at the bottom and on the right", 6, 4, call::scroll, {0, 0}, 0,
     nullptr, {4, 2, 9, 9}, false, {}, TRUE, -1, HOME,
     {{"qrcdef", "wxijkl", "mnop..", "stuv.."}, {"------", "------", "----FF", "----FF"}},
     LETTERED_6X4, FALSE},
    {"a clip keeps the cells outside it, vacated or landed on", 6, 4, call::scroll, {1, 0}, 0,
     nullptr, {1, 1, 4, 3}, true, {1, 0, 4, 2}, TRUE, -1, HOME,
     {{"ahijkf", "gnopql", "mtuvwr", "stuvwx"}, {}}, AS_DOCUMENTED, TRUE},
    {"a block moved away leaves the fill inside the clip only", 6, 4, call::scroll, {4, 2}, 0,
     nullptr, {0, 0, 1, 1}, true, {0, 0, 2, 3}, TRUE, -1, HOME,
     {{"..cdef", "..ijkl", "mnopqr", "stuvwx"}, {"FF----", "FF----", "------", "------"}},
     AS_DOCUMENTED, TRUE},
    {"a destination above the buffer scrolls the whole buffer up", 6, 4, call::scroll, {0, -1},
     0, nullptr, {0, 0, 5, 3}, false, {}, TRUE, -1, HOME,
     {{"ghijkl", "mnopqr", "stuvwx", "......"}, {"------", "------", "------", "FFFFFF"}},
     LETTERED_6X4, FALSE},
    {"a rectangle with no cell fails", 6, 4, call::scroll, {0, 0}, 0, nullptr, {3, 2, 2, 2},
     false, {}, FALSE, -1, HOME, LETTERED_6X4, AS_DOCUMENTED, FALSE},
    {"a rectangle outside the buffer fails", 6, 4, call::scroll, {0, 0}, 0, nullptr,
     {7, 0, 9, 1}, false, {}, FALSE, -1, HOME, LETTERED_6X4, AS_DOCUMENTED, FALSE},

    // The window's scroll (its rows below the top one move up, clipped to the window) has no
    // rows to move in a one-row window: the call fails and changes nothing, so the terminal
    // must blank that row itself. The whole row moved up out of its own clip is blanked.
    {"the window scroll of a one-row window moves nothing", 6, 4, call::scroll, {0, 1}, 0,
     nullptr, {0, 2, 5, 1}, true, {0, 1, 5, 1}, FALSE, -1, HOME, LETTERED_6X4, AS_DOCUMENTED,
     FALSE},
    {"a one-row window's row moved out of its clip is blanked", 6, 4, call::scroll, {0, 0}, 0,
     nullptr, {0, 1, 5, 1}, true, {0, 1, 5, 1}, TRUE, -1, HOME,
     {{"abcdef", "......", "mnopqr", "stuvwx"}, {"------", "FFFFFF", "------", "------"}},
     AS_DOCUMENTED, TRUE},
};
// clang-format on

std::string row_text(const contract_console& console, SHORT columns, SHORT y) {
    std::string text;
    for (SHORT x = 0; x < columns; ++x)
        text.push_back(static_cast<char>(console.char_at(x, y)));
    return text;
}

std::string row_attributes(const contract_console& console, SHORT columns, SHORT y) {
    std::string text;
    for (SHORT x = 0; x < columns; ++x)
        text.push_back(attribute_letter(console.attribute_at(x, y)));
    return text;
}

BOOL make_the_call(const contract_console& console, const contract_case& c, DWORD* written) {
    const WORD marks[] = {MARK_ATTRIBUTE, MARK_ATTRIBUTE, MARK_ATTRIBUTE};
    switch (c.what) {
        case call::fill_character:
            return FillConsoleOutputCharacterA(console.output(), '*', c.length, c.at, written);
        case call::fill_attribute:
            return FillConsoleOutputAttribute(console.output(), MARK_ATTRIBUTE, c.length, c.at,
                                              written);
        case call::write_characters:
            return WriteConsoleOutputCharacterA(console.output(), c.characters, c.length, c.at,
                                                written);
        case call::write_attributes:
            return WriteConsoleOutputAttribute(console.output(), marks, c.length, c.at, written);
        case call::scroll: {
            CHAR_INFO fill{};
            fill.Char.AsciiChar = FILL_CHARACTER;
            fill.Attributes = FILL_ATTRIBUTE;
            return ScrollConsoleScreenBufferA(console.output(), &c.rectangle,
                                              c.clipped ? &c.clip : nullptr, c.at, &fill);
        }
        case call::set_cursor:
            return SetConsoleCursorPosition(console.output(), c.at);
    }
    return FALSE;
}

}  // namespace

void letter_buffer(const contract_console& console, SHORT columns, SHORT rows) {
    for (SHORT y = 0; y < rows; ++y) {
        std::string row;
        for (SHORT x = 0; x < columns; ++x)
            row.push_back(static_cast<char>('a' + (columns * y + x) % 26));
        DWORD written = 0;
        WriteConsoleOutputCharacterA(console.output(), row.data(), static_cast<DWORD>(columns),
                                     {0, y}, &written);
    }
}

void expect_console_contract(const contract_console& console) {
    for (const contract_case& c : CASES) {
        SCOPED_TRACE(std::string(console.name) + ": " + c.name);
        ASSERT_TRUE(console.start(c.columns, c.rows));
        const bool wine_departs = console.is_wine && c.wine_shows.rows[0] != nullptr;
        const screen_shown& expected = wine_departs ? c.wine_shows : c.shown;
        if (wine_departs) std::printf("[ wine     ] departs from the console: %s\n", c.name);

        DWORD written = 12345;
        const BOOL result = make_the_call(console, c, &written);
        EXPECT_EQ(result != FALSE, (wine_departs ? c.wine_result : c.result) != FALSE);
        if (c.written >= 0 && result != FALSE) {
            EXPECT_EQ(written, static_cast<DWORD>(c.written));
        }
        for (SHORT y = 0; y < c.rows; ++y) {
            EXPECT_EQ(row_text(console, c.columns, y), expected.rows[y]) << "row " << y;
            const char* attributes = expected.attributes[y];
            const std::string unchanged(static_cast<size_t>(c.columns), '-');
            EXPECT_EQ(row_attributes(console, c.columns, y),
                      attributes != nullptr ? attributes : unchanged)
                << "attributes of row " << y;
        }
        const COORD cursor = console.cursor();
        EXPECT_EQ(cursor.X, c.cursor.X);
        EXPECT_EQ(cursor.Y, c.cursor.Y);
    }
}
