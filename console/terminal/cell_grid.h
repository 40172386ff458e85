// The screen buffer of a console, once for every backend: cells of one character byte and one
// attribute, the visible window, the cursor, and the marks of what changed. The terminal engine
// (console/engine/) draws it; the in-memory test console (console/memory/) lets tests read it.
// Each backend's console functions check their handle and then call these, which take the same
// arguments as the console functions of console/win_console.h and keep their semantics:
// - Fill and write runs start at a cell inside the buffer (else FALSE), continue into the next
//   row and stop at the end of the buffer; *written gets the number of cells set.
// - A scroll clips its rectangle to the buffer and moves what is left by the offset of
//   `destination` from the rectangle's own top-left corner, clipped or not: a rectangle that
//   reaches past the buffer's left edge by one column lands one column right of `destination`.
//   Only cells inside the clip (itself clipped to the buffer; the whole buffer when null)
//   change: those the block lands on, and those it vacates that it does not land on, which get
//   the fill. A rectangle with nothing inside the buffer fails.
// - The cursor never leaves the buffer: a position outside it fails.
// Coordinates are the console's own: 0-based column and row of the buffer.
#pragma once

#include <cstdint>

#include "console/win_console.h"

inline constexpr int32_t CELL_GRID_MAX_COLUMNS = 400;
inline constexpr int32_t CELL_GRID_MAX_ROWS = 160;

// code_page is the output code page in force when the character was written; 0 marks a cell
// whose character nothing has written (the real terminal does not know what it shows there).
struct grid_cell {
    uint8_t character;
    WORD attribute;
    UINT code_page;
};

struct cell_grid {
    int32_t columns;
    int32_t rows;
    SMALL_RECT window;
    COORD cursor;
    WORD attribute;  // the current attribute, as GetConsoleScreenBufferInfo reports it
    // Row after row, each `columns` cells long: a small window touches the pages of its own
    // cells only, not a whole row of the capacity for each of its rows.
    grid_cell cells[CELL_GRID_MAX_ROWS * CELL_GRID_MAX_COLUMNS];
    // Change marks: the rows that changed since the backend last took them, and a running
    // count of the cells set by successful fills, writes and scrolls.
    bool row_changed[CELL_GRID_MAX_ROWS];
    int32_t cells_changed;
};

// Where a scroll takes its cells from and where they go, after clipping.
struct grid_scroll_plan {
    SMALL_RECT source;  // the scroll rectangle inside the buffer
    SMALL_RECT clip;    // inside the buffer
    int32_t dx;         // every source cell moves by (dx, dy)
    int32_t dy;
};

inline grid_cell* grid_row(cell_grid& grid, int32_t y) {
    return grid.cells + y * grid.columns;
}
inline const grid_cell* grid_row(const cell_grid& grid, int32_t y) {
    return grid.cells + y * grid.columns;
}

// A buffer of columns x rows (each clamped to 1 and the capacity) of `fill`, the window the
// whole buffer, the cursor in the top-left cell, no change marks.
void grid_reset(cell_grid& grid, int32_t columns, int32_t rows, grid_cell fill);

bool grid_inside(const cell_grid& grid, COORD position);

void grid_screen_buffer_info(const cell_grid& grid, CONSOLE_SCREEN_BUFFER_INFO* info);
BOOL grid_set_cursor(cell_grid& grid, COORD position);

BOOL grid_fill_attribute(cell_grid& grid, WORD attribute, DWORD length, COORD start,
                         LPDWORD written);
BOOL grid_fill_character(cell_grid& grid, CHAR character, DWORD length, COORD start,
                         LPDWORD written, UINT code_page);
BOOL grid_write_characters(cell_grid& grid, LPCSTR characters, DWORD length, COORD start,
                           LPDWORD written, UINT code_page);
BOOL grid_write_attributes(cell_grid& grid, const WORD* attributes, DWORD length, COORD start,
                           LPDWORD written);

// False when the scroll rectangle has no cell inside the buffer.
bool grid_plan_scroll(const cell_grid& grid, const SMALL_RECT& scroll, const SMALL_RECT* clip,
                      COORD destination, grid_scroll_plan* plan);
BOOL grid_scroll(cell_grid& grid, const SMALL_RECT* scroll, const SMALL_RECT* clip,
                 COORD destination, const CHAR_INFO* fill, UINT code_page);
