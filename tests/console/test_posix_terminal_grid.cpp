// The real terminal's cell grid keeps the console contract, as the test console does: the
// cases run on the backend's own grid, without a terminal to draw it on.
#include <gtest/gtest.h>

#include "console/posix/posix_terminal.h"
#include "console_contract.h"

namespace {

// The wrappers below all work on this one global grid, so cell and cursor changes last from call
// to call until start resets it.
cell_grid& grid() {
    return posix_terminal.grid;
}

// Asked for again on each call, not cached, so the wrappers follow the current output code page.
UINT code_page() {
    return posix_output_code_page().code_page;
}

BOOL fill_attribute(WORD attribute, DWORD length, COORD start, LPDWORD written) {
    return grid_fill_attribute(grid(), attribute, length, start, written);
}
BOOL fill_character(CHAR character, DWORD length, COORD start, LPDWORD written) {
    return grid_fill_character(grid(), character, length, start, written, code_page());
}
BOOL write_characters(LPCSTR characters, DWORD length, COORD start, LPDWORD written) {
    return grid_write_characters(grid(), characters, length, start, written, code_page());
}
BOOL write_attributes(const WORD* attributes, DWORD length, COORD start, LPDWORD written) {
    return grid_write_attributes(grid(), attributes, length, start, written);
}
// Takes the code page as the character wrappers do, since the fill cell carries a character; the
// attribute wrappers need none.
BOOL scroll(const SMALL_RECT* rectangle, const SMALL_RECT* clip, COORD destination,
            const CHAR_INFO* fill) {
    return grid_scroll(grid(), rectangle, clip, destination, fill, code_page());
}
BOOL set_cursor(COORD position) {
    return grid_set_cursor(grid(), position);
}
COORD cursor() {
    return grid().cursor;
}
uint8_t char_at(SHORT x, SHORT y) {
    return grid_row(grid(), y)[x].character;
}
WORD attribute_at(SHORT x, SHORT y) {
    return grid_row(grid(), y)[x].attribute;
}
// Declared ahead because the table below holds start, while start itself passes the table to
// letter_buffer.
bool start(SHORT columns, SHORT rows);

// Filled by position: several entries share a signature, so swapping two, such as char_at's
// neighbours in a reordered struct, may still compile.
const contract_console TERMINAL_GRID = {
    "real terminal's grid", start,  fill_attribute, fill_character, write_characters,
    write_attributes,       scroll, set_cursor,     cursor,         char_at,
    attribute_at,           false};

bool start(SHORT columns, SHORT rows) {
    // The reset comes first: it sets the size and blanks the cells with the default attribute, so
    // letter_buffer works on a grid of the same columns and rows.
    grid_reset(grid(), columns, rows, {' ', POSIX_DEFAULT_ATTRIBUTE, 0});
    letter_buffer(TERMINAL_GRID, columns, rows);
    return true;
}

TEST(PosixTerminalGrid, KeepsTheConsoleContract) {
    expect_console_contract(TERMINAL_GRID);
}

}  // namespace
