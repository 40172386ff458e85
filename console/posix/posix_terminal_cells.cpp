// The screen functions of the seam on the backend's cell grid. They change the grid and the
// console cursor only; the terminal sees the changes at the next batch point.
#include "console/posix/posix_terminal.h"

namespace {

// The console output handle: standard output, when it is a terminal.
bool output_handle_ok(HANDLE console) {
    posix_terminal_start();
    return posix_terminal.output_is_terminal && posix_fd_of_handle(console) == 1;
}

// A call that changes the screen or the cursor: from now on the program's output has a place
// of its own, and a cursor report that comes later no longer tells it.
bool drawing_handle_ok(HANDLE console) {
    if (!output_handle_ok(console)) return false;
    posix_terminal.program_has_drawn = true;
    posix_terminal.present_needed = true;
    return true;
}

UINT output_code_page() {
    return posix_output_code_page().code_page;
}

// Whole rows moving up inside a band of rows that the terminal can scroll itself: then it
// does, and only what differs afterwards is drawn.
void scroll_terminal_rows_too(const grid_scroll_plan& plan) {
    const posix_terminal_state& t = posix_terminal;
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
        posix_render_scroll_up(landing_top, source.Bottom, -plan.dy);
    }
}

}  // namespace

BOOL GetConsoleScreenBufferInfo(HANDLE console, CONSOLE_SCREEN_BUFFER_INFO* info) {
    if (!output_handle_ok(console) || info == nullptr) return FALSE;
    grid_screen_buffer_info(posix_terminal.grid, info);
    return TRUE;
}

BOOL SetConsoleCursorPosition(HANDLE console, COORD position) {
    if (!drawing_handle_ok(console) || !grid_set_cursor(posix_terminal.grid, position)) {
        return FALSE;
    }
    // A teletype prints what each operation drew as it comes (its output is its history, not
    // only its screen); every other terminal is brought up to date at the batch points.
    if (posix_terminal.teletype) posix_render_present();
    return TRUE;
}

BOOL FillConsoleOutputAttribute(HANDLE console, WORD attribute, DWORD length, COORD start,
                                LPDWORD written) {
    if (!drawing_handle_ok(console)) return FALSE;
    return grid_fill_attribute(posix_terminal.grid, attribute, length, start, written);
}

BOOL FillConsoleOutputCharacterA(HANDLE console, CHAR character, DWORD length, COORD start,
                                 LPDWORD written) {
    if (!drawing_handle_ok(console)) return FALSE;
    return grid_fill_character(posix_terminal.grid, character, length, start, written,
                               output_code_page());
}

BOOL WriteConsoleOutputCharacterA(HANDLE console, LPCSTR characters, DWORD length, COORD start,
                                  LPDWORD written) {
    if (!drawing_handle_ok(console)) return FALSE;
    return grid_write_characters(posix_terminal.grid, characters, length, start, written,
                                 output_code_page());
}

BOOL WriteConsoleOutputAttribute(HANDLE console, const WORD* attributes, DWORD length, COORD start,
                                 LPDWORD written) {
    if (!drawing_handle_ok(console)) return FALSE;
    return grid_write_attributes(posix_terminal.grid, attributes, length, start, written);
}

BOOL ScrollConsoleScreenBufferA(HANDLE console, const SMALL_RECT* scroll, const SMALL_RECT* clip,
                                COORD destination, const CHAR_INFO* fill) {
    if (!drawing_handle_ok(console) || scroll == nullptr || fill == nullptr) return FALSE;
    grid_scroll_plan plan{};
    if (!grid_plan_scroll(posix_terminal.grid, *scroll, clip, destination, &plan)) return FALSE;
    scroll_terminal_rows_too(plan);
    return grid_scroll(posix_terminal.grid, scroll, clip, destination, fill, output_code_page());
}
