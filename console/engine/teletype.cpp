// The renderer for a terminal that knows no control sequences (TERM=dumb): a teletype. What
// changed in the cell grid goes out as the characters themselves, in order, with the only
// moves a teletype has: a character moves the head one cell right, BS one cell left, LF to the
// start of the next line (the terminal's own output settings add the CR where it wants one).
//
// The head never moves up. A scroll of the window moves the rows the head has printed up with
// it; a change above the head (a cleared window) starts a fresh line, taken as that row. So the
// echo of Backspace is BS SP BS, Esc's is as many BS, blanks and BS again as the line was long,
// Left is BS and Right prints the character under the cursor again. After a stop the row being
// edited is printed again, on a line of its own.
#include "console/engine/engine_state.h"

namespace {

constexpr uint32_t BLANK = DEFAULT_BLANK.glyph;

// A cell the program has not written is blank paper.
uint32_t glyph_of(const shown_cell& cell) {
    return cell.glyph == GLYPH_UNKNOWN ? BLANK : cell.glyph;
}

uint32_t glyph_of(const grid_cell& cell) {
    const uint32_t glyph = glyph_of_cell(cell);
    return glyph == GLYPH_UNKNOWN ? BLANK : glyph;
}

bool row_blank(int32_t y) {
    const engine_state& t = terminal_engine;
    for (int32_t x = 0; x < t.grid.columns; ++x) {
        if (glyph_of(shown_row(t, y)[x]) != BLANK) return false;
    }
    return true;
}

// The record's size: the start blanks the paper once the window's size is known.
void blank_rows_from(int32_t top) {
    engine_state& t = terminal_engine;
    for (int32_t y = top < 0 ? 0 : top; y < t.grid.rows; ++y) {
        for (int32_t x = 0; x < t.grid.columns; ++x)
            shown_row(t, y)[x] = DEFAULT_BLANK;
        t.grid.row_changed[y] = true;
    }
}

// Row y lies above the head: the head goes on to a fresh line (unless it stands at the start of
// one), and that line is row y from now on, with blank paper below it.
void start_fresh_line_as(int32_t y) {
    engine_state& t = terminal_engine;
    if (t.terminal_x != 0 || t.terminal_y < 0 || t.terminal_y >= t.grid.rows ||
        !row_blank(t.terminal_y)) {
        wire_bytes("\n", 1);
    }
    t.terminal_x = 0;
    t.terminal_y = y;
    blank_rows_from(y);
}

void move_head(int32_t x, int32_t y) {
    engine_state& t = terminal_engine;
    if (y < t.terminal_y) start_fresh_line_as(y);
    for (; t.terminal_y < y; ++t.terminal_y) {
        wire_bytes("\n", 1);
        t.terminal_x = 0;
    }
    for (; t.terminal_x > x; --t.terminal_x)
        wire_bytes("\b", 1);
    // Going right prints what the paper shows there again.
    for (; t.terminal_x < x; ++t.terminal_x)
        wire_glyph(glyph_of(shown_row(t, y)[t.terminal_x]));
}

}  // namespace

void teletype_render_changes() {
    engine_state& t = terminal_engine;
    for (int32_t y = 0; y < t.grid.rows; ++y) {
        if (!t.grid.row_changed[y]) continue;
        t.grid.row_changed[y] = false;
        for (int32_t x = 0; x < t.grid.columns; ++x) {
            const uint32_t glyph = glyph_of(grid_row(t.grid, y)[x]);
            if (glyph == glyph_of(shown_row(t, y)[x])) continue;
            if (y < t.terminal_y) {
                // The fresh line is blank: the whole row is looked at again.
                start_fresh_line_as(y);
                t.grid.row_changed[y] = false;
                x = -1;
                continue;
            }
            move_head(x, y);
            wire_glyph(glyph);
            shown_row(t, y)[x] = shown_cell{glyph, DEFAULT_ATTRIBUTE};
            ++t.terminal_x;
        }
    }
}

void teletype_move_head(int32_t x, int32_t y) {
    move_head(x, y);
}

void teletype_scroll_up(int32_t top, int32_t bottom, int32_t n) {
    engine_state& t = terminal_engine;
    teletype_render_changes();
    shown_scroll_up(top, bottom, n);
    // The paper does not move until the head goes down a line; the printed rows go up.
    if (t.terminal_y >= top && t.terminal_y <= bottom) t.terminal_y -= n;
}

void teletype_start() {
    engine_state& t = terminal_engine;
    blank_rows_from(0);
    t.terminal_x = 0;
    t.terminal_y = 0;
}

void teletype_resume() {
    engine_state& t = terminal_engine;
    // Where the shell left the head is not known: a line of its own.
    wire_bytes("\n", 1);
    t.terminal_x = 0;
    t.terminal_y = t.grid.cursor.Y;
    blank_rows_from(t.grid.cursor.Y);
}
