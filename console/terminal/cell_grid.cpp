// The screen buffer's semantics; the contract is in console/terminal/cell_grid.h.
#include "console/terminal/cell_grid.h"

#include <algorithm>
#include <iterator>

namespace {

// Applies the console's screen operations to a cell_grid in memory. Fills and writes go through
// run_cells, which checks the start, walks the rows and keeps the change marks, while the caller's
// lambda sets one cell. A scroll is first planned as clipped rectangles and an offset, then
// carried out through a shared copy of the source block. grid_reset must come first, since the
// other operations rely on its columns and rows. Rectangles include their right and bottom edges.
SMALL_RECT intersect(SMALL_RECT a, SMALL_RECT b) {
    return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
}

// A single cell has Left == Right. intersect shows a missing overlap by crossed edges: columns 5-9
// and 12-20 give Left 12 and Right 9.
bool is_empty(SMALL_RECT r) {
    return r.Left > r.Right || r.Top > r.Bottom;
}

// Takes int32_t because a scrolled cell's new position can lie outside the range of SHORT.
bool contains(SMALL_RECT r, int32_t x, int32_t y) {
    return x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom;
}

SMALL_RECT whole_buffer(const cell_grid& grid) {
    return {0, 0, static_cast<SHORT>(grid.columns - 1), static_cast<SHORT>(grid.rows - 1)};
}

// Runs `length` cells from `start` on, row after row, to the end of the buffer at most.
template <typename cell_step>
BOOL run_cells(cell_grid& grid, COORD start, DWORD length, LPDWORD written, cell_step step) {
    // A bad start fails before anything changes, and *written keeps its old value; a length of 0
    // at a good start succeeds with 0 cells.
    if (!grid_inside(grid, start)) return FALSE;
    DWORD done = 0;
    // Only the first row begins at start.X. In an 80 x 25 buffer, 5 cells from (78, 24) set 2,
    // then y reaches 25 and the run ends with done = 2.
    for (int32_t y = start.Y, x = start.X; done < length && y < grid.rows; ++y, x = 0) {
        const DWORD span = std::min(length - done, static_cast<DWORD>(grid.columns - x));
        grid_cell* cells = grid_row(grid, y) + x;
        for (DWORD i = 0; i < span; ++i)
            step(cells[i], done + i);
        grid.row_changed[y] = true;
        done += span;
    }
    grid.cells_changed += static_cast<int32_t>(done);
    if (written != nullptr) *written = done;
    return TRUE;
}

// The source block of a scroll, copied before the move: a block may land on itself. One copy
// serves every grid; the console is used from one thread.
grid_cell scroll_source[CELL_GRID_MAX_ROWS * CELL_GRID_MAX_COLUMNS];

}  // namespace

void grid_reset(cell_grid& grid, int32_t columns, int32_t rows, grid_cell fill) {
    // Clamped before anything uses them: cells, row_changed and scroll_source are sized for these
    // limits.
    grid.columns = std::clamp<int32_t>(columns, 1, CELL_GRID_MAX_COLUMNS);
    grid.rows = std::clamp<int32_t>(rows, 1, CELL_GRID_MAX_ROWS);
    grid.window = whole_buffer(grid);
    grid.cursor = {0, 0};
    grid.attribute = fill.attribute;
    // The storage has the largest size; only the buffer's part of it is touched (and read).
    for (int32_t y = 0; y < grid.rows; ++y)
        std::fill(grid_row(grid, y), grid_row(grid, y) + grid.columns, fill);
    // Clears the whole array, so that no mark survives from a taller earlier buffer.
    std::fill(std::begin(grid.row_changed), std::end(grid.row_changed), false);
    grid.cells_changed = 0;
}

bool grid_inside(const cell_grid& grid, COORD position) {
    return position.X >= 0 && position.Y >= 0 && position.X < grid.columns &&
           position.Y < grid.rows;
}

void grid_screen_buffer_info(const cell_grid& grid, CONSOLE_SCREEN_BUFFER_INFO* info) {
    const COORD size = {static_cast<SHORT>(grid.columns), static_cast<SHORT>(grid.rows)};
    info->dwSize = size;
    info->dwCursorPosition = grid.cursor;
    info->wAttributes = grid.attribute;
    info->srWindow = grid.window;
    info->dwMaximumWindowSize = size;
}

BOOL grid_set_cursor(cell_grid& grid, COORD position) {
    if (!grid_inside(grid, position)) return FALSE;
    grid.cursor = position;
    return TRUE;
}

BOOL grid_fill_attribute(cell_grid& grid, WORD attribute, DWORD length, COORD start,
                         LPDWORD written) {
    return run_cells(grid, start, length, written,
                     [&](grid_cell& cell, DWORD) { cell.attribute = attribute; });
}

BOOL grid_fill_character(cell_grid& grid, CHAR character, DWORD length, COORD start,
                         LPDWORD written, UINT code_page) {
    return run_cells(grid, start, length, written, [&](grid_cell& cell, DWORD) {
        // The cast keeps bytes 128-255 as they are where CHAR is signed.
        cell.character = static_cast<uint8_t>(character);
        cell.code_page = code_page;
    });
}

BOOL grid_write_characters(cell_grid& grid, LPCSTR characters, DWORD length, COORD start,
                           LPDWORD written, UINT code_page) {
    // A null source is accepted only for an empty run, which never reads it.
    if (characters == nullptr && length > 0) return FALSE;
    return run_cells(grid, start, length, written, [&](grid_cell& cell, DWORD i) {
        cell.character = static_cast<uint8_t>(characters[i]);
        cell.code_page = code_page;
    });
}

BOOL grid_write_attributes(cell_grid& grid, const WORD* attributes, DWORD length, COORD start,
                           LPDWORD written) {
    if (attributes == nullptr && length > 0) return FALSE;
    return run_cells(grid, start, length, written,
                     [&](grid_cell& cell, DWORD i) { cell.attribute = attributes[i]; });
}

bool grid_plan_scroll(const cell_grid& grid, const SMALL_RECT& scroll, const SMALL_RECT* clip,
                      COORD destination, grid_scroll_plan* plan) {
    const SMALL_RECT buffer = whole_buffer(grid);
    plan->source = intersect(scroll, buffer);
    // An empty clip is no failure: the scroll then succeeds and changes nothing.
    plan->clip = clip != nullptr ? intersect(*clip, buffer) : buffer;
    // The offset is that of the whole rectangle: a block clipped on its left or top moves as
    // the part of the rectangle it is, not as a block of its own.
    plan->dx = destination.X - scroll.Left;
    plan->dy = destination.Y - scroll.Top;
    return !is_empty(plan->source);
}

BOOL grid_scroll(cell_grid& grid, const SMALL_RECT* scroll, const SMALL_RECT* clip,
                 COORD destination, const CHAR_INFO* fill, UINT code_page) {
    grid_scroll_plan plan{};
    if (scroll == nullptr || fill == nullptr ||
        !grid_plan_scroll(grid, *scroll, clip, destination, &plan)) {
        return FALSE;
    }
    const SMALL_RECT source = plan.source;
    // The full landing area, which may reach outside the buffer; it serves only to tell vacated
    // cells from those landed on.
    const SMALL_RECT target = {
        static_cast<SHORT>(source.Left + plan.dx), static_cast<SHORT>(source.Top + plan.dy),
        static_cast<SHORT>(source.Right + plan.dx), static_cast<SHORT>(source.Bottom + plan.dy)};
    // Cells outside the clip are copied too, as they may land inside it.
    for (int32_t y = source.Top; y <= source.Bottom; ++y) {
        for (int32_t x = source.Left; x <= source.Right; ++x)
            scroll_source[y * grid.columns + x] = grid_row(grid, y)[x];
    }
    const grid_cell blank = {static_cast<uint8_t>(fill->Char.AsciiChar), fill->Attributes,
                             code_page};
    int32_t changed = 0;
    // Blanks the vacated cells. Moving rows 1-24 of an 80 x 25 buffer up by one gives dy = -1 and
    // target rows 0-23, so only row 24 is blanked.
    for (int32_t y = source.Top; y <= source.Bottom; ++y) {
        for (int32_t x = source.Left; x <= source.Right; ++x) {
            if (!contains(plan.clip, x, y) || contains(target, x, y)) continue;
            grid_row(grid, y)[x] = blank;
            grid.row_changed[y] = true;
            ++changed;
        }
    }
    // Reads the copy, since the grid's source cells may already be blanked or landed on. No
    // landing cell was blanked above, so changed counts each cell once.
    for (int32_t y = source.Top; y <= source.Bottom; ++y) {
        for (int32_t x = source.Left; x <= source.Right; ++x) {
            const int32_t to_x = x + plan.dx;
            const int32_t to_y = y + plan.dy;
            if (!contains(plan.clip, to_x, to_y)) continue;
            grid_row(grid, to_y)[to_x] = scroll_source[y * grid.columns + x];
            grid.row_changed[to_y] = true;
            ++changed;
        }
    }
    grid.cells_changed += changed;
    return TRUE;
}
