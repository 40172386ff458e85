// What a cell of the grid shows: its byte's glyph in the code page it was written in.
#include "console/engine/engine_state.h"

// Every code page a cell was written in is built in: it was the output code page then.
uint32_t glyph_in_other_code_page(const grid_cell& cell) {
    if (cell.code_page == 0) return GLYPH_UNKNOWN;
    const charset_table* table = charset_table_of_code_page(cell.code_page);
    if (table == nullptr) return GLYPH_REPLACEMENT;
    terminal_engine.glyph_code_page = table;
    return table->glyph_of_byte[cell.character];
}
