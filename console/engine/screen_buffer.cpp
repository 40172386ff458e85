// The screen buffer's functions on the engine's cell grid, and the output code page. They
// change the grid and the cursor only; the terminal sees the changes at the next batch.
#include "console/engine/engine_state.h"

namespace {

// A call that changes the screen or the cursor: from now on the program's output has a place
// of its own, and a cursor report that comes later no longer tells it.
void note_drawing() {
    terminal_engine.program_has_drawn = true;
    terminal_engine.present_needed = true;
}

UINT code_page() {
    return engine_output_code_page();
}

// Whole rows moving up inside a band of rows that the terminal can scroll itself: then it
// does, and only what differs afterwards is drawn.
void scroll_terminal_rows_too(const grid_scroll_plan& plan) {
    const engine_state& t = terminal_engine;
    const int32_t last_column = t.grid.columns - 1;
    const SMALL_RECT& source = plan.source;
    const int32_t height = source.Bottom - source.Top + 1;
    const int32_t landing_top = source.Top + plan.dy;
    // A teletype's paper has no width or height of its own.
    const bool whole_rows = source.Left == 0 && source.Right == last_column && plan.dx == 0 &&
                            plan.clip.Left == 0 && plan.clip.Right == last_column &&
                            (t.teletype || t.terminal_columns == t.grid.columns);
    if (whole_rows && plan.dy < 0 && -plan.dy <= height && plan.clip.Top <= landing_top &&
        plan.clip.Bottom >= source.Bottom) {
        render_scroll_up(landing_top, source.Bottom, -plan.dy);
    }
}

}  // namespace

void engine_screen_buffer_info(CONSOLE_SCREEN_BUFFER_INFO* info) {
    grid_screen_buffer_info(terminal_engine.grid, info);
}

bool engine_set_cursor(COORD position) {
    note_drawing();
    return grid_set_cursor(terminal_engine.grid, position) != FALSE;
}

bool engine_is_teletype() {
    return terminal_engine.teletype;
}

BOOL engine_fill_attribute(WORD attribute, DWORD length, COORD start, LPDWORD written) {
    note_drawing();
    return grid_fill_attribute(terminal_engine.grid, attribute, length, start, written);
}

BOOL engine_fill_character(CHAR character, DWORD length, COORD start, LPDWORD written) {
    note_drawing();
    return grid_fill_character(terminal_engine.grid, character, length, start, written,
                               code_page());
}

BOOL engine_write_characters(LPCSTR characters, DWORD length, COORD start, LPDWORD written) {
    note_drawing();
    return grid_write_characters(terminal_engine.grid, characters, length, start, written,
                                 code_page());
}

BOOL engine_write_attributes(const WORD* attributes, DWORD length, COORD start, LPDWORD written) {
    note_drawing();
    return grid_write_attributes(terminal_engine.grid, attributes, length, start, written);
}

BOOL engine_scroll(const SMALL_RECT* scroll, const SMALL_RECT* clip, COORD destination,
                   const CHAR_INFO* fill) {
    note_drawing();
    if (scroll == nullptr || fill == nullptr) return FALSE;
    grid_scroll_plan plan{};
    if (!grid_plan_scroll(terminal_engine.grid, *scroll, clip, destination, &plan)) return FALSE;
    scroll_terminal_rows_too(plan);
    return grid_scroll(terminal_engine.grid, scroll, clip, destination, fill, code_page());
}

UINT engine_output_code_page() {
    return terminal_engine.output_code_page->code_page;
}

bool engine_set_output_code_page(UINT code_page) {
    engine_state& t = terminal_engine;
    // The dialogue switches at every write, mostly to the code page in force.
    if (t.output_code_page->code_page == code_page) return true;
    const charset_table* table = charset_table_of_code_page(code_page);
    if (table == nullptr) return false;
    t.output_code_page = table;
    return true;
}

// Every code page a cell was written in is built in: it was the output code page then.
uint32_t glyph_in_other_code_page(const grid_cell& cell) {
    if (cell.code_page == 0) return GLYPH_UNKNOWN;
    const charset_table* table = charset_table_of_code_page(cell.code_page);
    if (table == nullptr) return GLYPH_REPLACEMENT;
    terminal_engine.glyph_code_page = table;
    return table->glyph_of_byte[cell.character];
}
