// The screen functions of the seam on the backend's cell record. They change the record and
// the console cursor only; the terminal sees the changes at the next batch point.
#include "console/posix_terminal.h"

namespace {

// The console output handle: standard output, when it is a terminal.
bool output_handle_ok(HANDLE console) {
    // Starting comes first because the terminal flag tested below is set by it. With output
    // redirected to a file the test fails, and the screen function that asked returns FALSE.
    posix_terminal_start();
    return posix_terminal.output_is_terminal && posix_fd_of_handle(console) == 1;
}

// Positions count from 0, so with 80 columns X 79 is the last one accepted. The parts of a COORD
// are signed, hence the tests against 0.
bool inside_buffer(COORD position) {
    const posix_terminal_state& t = posix_terminal;
    return position.X >= 0 && position.Y >= 0 && position.X < t.columns && position.Y < t.rows;
}

// Runs `length` cells from `start` on, into the next rows, stopping at the end of the buffer.
template <typename Step>
DWORD for_each_cell_of_run(COORD start, DWORD length, const Step& step) {
    // The start must already be inside the buffer, since x is not checked before the first step.
    // With 80 columns and 24 rows, 5 cells from column 78 of row 0 are columns 78 and 79, then 0
    // to 2 of row 1; from column 78 of row 23 only 2 are done.
    posix_terminal_state& t = posix_terminal;
    int32_t x = start.X;
    int32_t y = start.Y;
    DWORD done = 0;
    while (done < length && y < t.rows) {
        step(t.cells[y][x], done);
        // The row is marked even when the step stores the value the cell already had.
        t.row_changed[y] = true;
        ++done;
        if (++x == t.columns) {
            x = 0;
            ++y;
        }
    }
    return done;
}

struct rect {
    int32_t left, top, right, bottom;  // inclusive
};

// Rectangles that do not meet give crossed edges, such as left 5 and right 3, so a result has to
// pass empty() or contains() before its edges are used as cells.
rect intersect(rect a, rect b) {
    return rect{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
}

// Both edges belong to the rectangle, so left equal to right is still one column wide.
bool empty(rect r) {
    return r.left > r.right || r.top > r.bottom;
}

bool contains(rect r, int32_t x, int32_t y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// The source block of a scroll, copied before the move: a block may land on itself.
posix_cell scroll_source[POSIX_MAX_ROWS][POSIX_MAX_COLUMNS];

}  // namespace

BOOL GetConsoleScreenBufferInfo(HANDLE console, CONSOLE_SCREEN_BUFFER_INFO* info) {
    if (!output_handle_ok(console) || info == nullptr) return FALSE;
    const posix_terminal_state& t = posix_terminal;
    SHORT columns = static_cast<SHORT>(t.columns);
    SHORT rows = static_cast<SHORT>(t.rows);
    info->dwSize = COORD{columns, rows};
    info->dwCursorPosition = COORD{static_cast<SHORT>(t.cursor_x), static_cast<SHORT>(t.cursor_y)};
    // A fixed value: attributes written to the cells do not change what is reported here.
    info->wAttributes = POSIX_DEFAULT_ATTRIBUTE;
    // The window is the whole buffer, and its edges are inclusive: 80 by 24 gives right 79 and
    // bottom 23.
    info->srWindow =
        SMALL_RECT{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    info->dwMaximumWindowSize = COORD{columns, rows};
    return TRUE;
}

BOOL SetConsoleCursorPosition(HANDLE console, COORD position) {
    if (!output_handle_ok(console) || !inside_buffer(position)) return FALSE;
    posix_terminal.cursor_x = position.X;
    posix_terminal.cursor_y = position.Y;
    // Moving the cursor also presents the cell changes collected so far; the fill and write
    // functions below only record theirs.
    posix_render_present();
    return TRUE;
}

BOOL FillConsoleOutputAttribute(HANDLE console, WORD attribute, DWORD length, COORD start,
                                LPDWORD written) {
    if (!output_handle_ok(console) || !inside_buffer(start)) return FALSE;
    DWORD done = for_each_cell_of_run(start, length, [&](posix_cell& cell, DWORD) {
        // A cell keeps the low byte only: 0x0107 is stored as 0x07.
        cell.attribute = static_cast<uint8_t>(attribute);
    });
    // Less than the requested length when the run met the end of the buffer, which still counts as
    // success.
    if (written != nullptr) *written = done;
    return TRUE;
}

BOOL FillConsoleOutputCharacterA(HANDLE console, CHAR character, DWORD length, COORD start,
                                 LPDWORD written) {
    if (!output_handle_ok(console) || !inside_buffer(start)) return FALSE;
    // The cast keeps bytes from 0x80 up from becoming negative indexes where CHAR is signed.
    uint32_t glyph = posix_output_code_page().glyph_of_byte[static_cast<uint8_t>(character)];
    DWORD done =
        for_each_cell_of_run(start, length, [&](posix_cell& cell, DWORD) { cell.glyph = glyph; });
    if (written != nullptr) *written = done;
    return TRUE;
}

BOOL WriteConsoleOutputCharacterA(HANDLE console, LPCSTR characters, DWORD length, COORD start,
                                  LPDWORD written) {
    if (!output_handle_ok(console) || !inside_buffer(start) || characters == nullptr) {
        return FALSE;
    }
    const charset_table& code_page = posix_output_code_page();
    DWORD done = for_each_cell_of_run(start, length, [&](posix_cell& cell, DWORD i) {
        // Characters are taken by count, with no search for a terminator, and those past the end
        // of the buffer are not read. The cell's attribute stays.
        cell.glyph = code_page.glyph_of_byte[static_cast<uint8_t>(characters[i])];
    });
    if (written != nullptr) *written = done;
    return TRUE;
}

BOOL WriteConsoleOutputAttribute(HANDLE console, const WORD* attributes, DWORD length, COORD start,
                                 LPDWORD written) {
    if (!output_handle_ok(console) || !inside_buffer(start) || attributes == nullptr) {
        return FALSE;
    }
    DWORD done = for_each_cell_of_run(start, length, [&](posix_cell& cell, DWORD i) {
        cell.attribute = static_cast<uint8_t>(attributes[i]);
    });
    if (written != nullptr) *written = done;
    return TRUE;
}

BOOL ScrollConsoleScreenBufferA(HANDLE console, const SMALL_RECT* scroll, const SMALL_RECT* clip,
                                COORD destination, const CHAR_INFO* fill) {
    if (!output_handle_ok(console) || scroll == nullptr || fill == nullptr) return FALSE;
    posix_terminal_state& t = posix_terminal;
    rect buffer{0, 0, t.columns - 1, t.rows - 1};
    rect source = intersect(rect{scroll->Left, scroll->Top, scroll->Right, scroll->Bottom}, buffer);
    // A source wholly outside the buffer fails before anything is changed.
    if (empty(source)) return FALSE;
    rect clipping = buffer;
    if (clip != nullptr)
        clipping = intersect(rect{clip->Left, clip->Top, clip->Right, clip->Bottom}, buffer);
    // Where the clipped source lands.
    int32_t dx = destination.X - source.left;
    int32_t dy = destination.Y - source.top;

    // Whole rows moving up inside a band of rows that the terminal can scroll itself.
    int32_t height = source.bottom - source.top + 1;
    // A teletype's paper has no width or height of its own.
    bool whole_rows = source.left == 0 && source.right == t.columns - 1 && dx == 0 &&
                      clipping.left == 0 && clipping.right == t.columns - 1 &&
                      (t.teletype || t.terminal_columns == t.columns);
    // The shift may not exceed the height, because the terminal moves the whole band from the
    // destination to the source's bottom. Rows 10 and 11 moved to row 5 must leave rows 7 to 9
    // alone, which a band scroll would not.
    bool terminal_can_scroll = whole_rows && dy < 0 && -dy <= height &&
                               clipping.top <= destination.Y && clipping.bottom >= source.bottom &&
                               (t.teletype || source.bottom < t.terminal_rows);
    // Rows 1 to 23 moved to row 0 give the band 0 to 23, up by 1. The cells are still moved below
    // in either case.
    if (terminal_can_scroll) posix_render_scroll_up(destination.Y, source.bottom, -dy);

    // The whole source is copied, even outside the clip, since a cell from there may land inside
    // it.
    for (int32_t y = source.top; y <= source.bottom; ++y) {
        for (int32_t x = source.left; x <= source.right; ++x)
            scroll_source[y][x] = t.cells[y][x];
    }
    posix_cell blank{
        posix_output_code_page().glyph_of_byte[static_cast<uint8_t>(fill->Char.AsciiChar)],
        static_cast<uint8_t>(fill->Attributes)};
    // The source is blanked before the copy lands; the other way round would wipe moved cells
    // where the two overlap. After rows 1 to 23 move up by one, only row 23 stays blank.
    for (int32_t y = source.top; y <= source.bottom; ++y) {
        for (int32_t x = source.left; x <= source.right; ++x) {
            if (!contains(clipping, x, y)) continue;
            t.cells[y][x] = blank;
            t.row_changed[y] = true;
        }
    }
    for (int32_t y = source.top; y <= source.bottom; ++y) {
        for (int32_t x = source.left; x <= source.right; ++x) {
            int32_t to_x = x + dx;
            int32_t to_y = y + dy;
            // The clip lies within the buffer, so this test also keeps targets off the buffer's
            // edges from indexing the cells.
            if (!contains(clipping, to_x, to_y)) continue;
            t.cells[to_y][to_x] = scroll_source[y][x];
            t.row_changed[to_y] = true;
        }
    }
    // A move that the clip cut away completely succeeds too, with no cell changed.
    return TRUE;
}
