// The renderer: what changed in the cell record goes to the terminal as escape sequences, in
// the fewest bytes it finds for the same cells.
//
// The record and the renderer's copy of what the terminal shows are compared cell by cell;
// each changed cell is drawn after the cheapest cursor move from where the terminal's cursor
// is (an absolute move, CR and CR LF, backspaces, relative moves, or the cells in between
// written again). Blanks in the terminal's default colours are erased rather than written: the
// rest of a row with CSI K, the whole screen with CSI 2 J. A scroll of the whole terminal is
// line feeds on its bottom row, any other a scroll region. Writing a terminal's last column
// leaves its cursor in the deferred-wrap state, so its column counts as unknown and the next
// cell (or the final cursor move) moves it explicitly: the bottom-right cell is drawn without
// scrolling the terminal.
#include <cstring>
#include <initializer_list>

#include "console/engine/engine_state.h"

namespace {

// Windows colour bits are blue 1, green 2, red 4; ANSI numbers red 1, green 2, blue 4.
int ansi_colour(int windows_colour) {
    int base = ((windows_colour & 1) << 2) | (windows_colour & 2) | ((windows_colour & 4) >> 2);
    return base + ((windows_colour & 8) != 0 ? 60 : 0);
}

int32_t put_number(char* out, int32_t value) {
    char digits[12];
    int32_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int32_t i = 0; i < count; ++i)
        out[i] = digits[count - 1 - i];
    return count;
}

// A parameter that is not written: its default holds.
constexpr int32_t LEFT_OUT = -1;

// The one builder of control sequences: CSI, the parameters that are not LEFT_OUT with ';'
// between them, and the final byte, into out (up to 12 bytes a parameter); their length.
int32_t put_csi(char* out, std::initializer_list<int32_t> parameters, char final) {
    int32_t length = 0;
    out[length++] = '\x1b';
    out[length++] = '[';
    bool first = true;
    for (const int32_t parameter : parameters) {
        if (parameter == LEFT_OUT) continue;
        if (!first) out[length++] = ';';
        length += put_number(out + length, parameter);
        first = false;
    }
    out[length++] = final;
    return length;
}

// CSI a ; b final, or CSI a final when b is left out.
void wire_csi(int32_t a, int32_t b, char final) {
    wire_advance(put_csi(wire_room(32), {a, b}, final));
}

// Below the general punctuation block every glyph the code pages have is one cell wide; from
// there on a symbol may be drawn two cells wide by a font that counts it as wide.
constexpr uint32_t FIRST_GLYPH_OF_UNSURE_WIDTH = 0x2000;

// In a single-byte set every glyph is one byte and one cell.
bool surely_one_cell(uint32_t glyph) {
    return glyph < FIRST_GLYPH_OF_UNSURE_WIDTH || !terminal_engine.charset.utf8;
}

shown_cell drawn(const grid_cell& cell) {
    return {glyph_of_cell(cell), static_cast<uint8_t>(cell.attribute)};
}

int32_t digits_of(int32_t value) {
    int32_t count = 1;
    while (value >= 10) {
        value /= 10;
        ++count;
    }
    return count;
}

// CSI n final, with n left out where it is 1 (the default of every sequence used this way).
int32_t put_csi_count(char* out, int32_t n, char final) {
    return put_csi(out, {n != 1 ? n : LEFT_OUT}, final);
}

int32_t glyph_bytes(uint32_t glyph, char* out) {
    return terminal_charset_encode(terminal_engine.charset, glyph, out);
}

// The cells x0..x1-1 of row y can be written again instead of moving over them: the terminal
// shows them already, each one cell wide, in the colours set now.
bool redrawable(int32_t y, int32_t x0, int32_t x1) {
    const engine_state& t = terminal_engine;
    for (int32_t x = x0; x < x1; ++x) {
        const shown_cell cell = drawn(view_row(t, y)[x]);
        if (cell.glyph == GLYPH_UNKNOWN || !(cell == shown_row(t, y)[x]) ||
            !surely_one_cell(cell.glyph) || cell.attribute != t.terminal_attribute) {
            return false;
        }
    }
    return true;
}

constexpr int32_t MOVE_ROOM = 64;
// From a row's start, the cells before the target are written again rather than moved over
// only up to this many: checking that they are all shown as drawn costs more beyond it.
constexpr int32_t LINE_START_REDRAW_LIMIT = 8;

// The cheapest bytes that take the terminal's cursor to (x, y), into out (MOVE_ROOM bytes);
// their length. Absolute moves always work; the relative ones only from a known place: CR,
// backspaces, CSI n C / D / G / A / B, CR LF for the rows below (which never scroll: the row
// below exists), and writing again the cells to be passed over.
int32_t plan_move(int32_t x, int32_t y, char* out) {
    const engine_state& t = terminal_engine;
    char best[MOVE_ROOM];
    // Absolute: CSI row ; col H, CSI row H for the first column, CSI H for the first cell.
    int32_t best_length =
        put_csi(best, {y != 0 || x != 0 ? y + 1 : LEFT_OUT, x != 0 ? x + 1 : LEFT_OUT}, 'H');

    char candidate[MOVE_ROOM];
    auto consider = [&](int32_t length) {
        if (length < best_length) {
            std::memcpy(best, candidate, static_cast<size_t>(length));
            best_length = length;
        }
    };
    // From the first column of row y: nothing, a move right, or the cells themselves.
    auto from_line_start = [&](int32_t length) {
        if (x > 0) {
            if (length + 3 + digits_of(x) >= best_length) return;
            if (x <= LINE_START_REDRAW_LIMIT && redrawable(y, 0, x)) {
                for (int32_t i = 0; i < x; ++i)
                    length += glyph_bytes(drawn(view_row(t, y)[i]).glyph, candidate + length);
                consider(length);
                return;
            }
            length += put_csi_count(candidate + length, x, 'C');
        }
        consider(length);
    };
    if (t.terminal_y == y && t.terminal_x >= 0) {
        const int32_t from = t.terminal_x;
        if (from == x) return 0;
        if (x > from) {
            const int32_t length = put_csi_count(candidate, x - from, 'C');
            consider(length);
            if (x - from <= best_length && redrawable(y, from, x)) {
                int32_t redraw = 0;
                for (int32_t i = from; i < x && redraw < MOVE_ROOM - 4; ++i)
                    redraw += glyph_bytes(drawn(view_row(t, y)[i]).glyph, candidate + redraw);
                consider(redraw);
            }
        } else if (from - x <= 3) {
            for (int32_t i = 0; i < from - x; ++i)
                candidate[i] = '\b';
            consider(from - x);
        } else {
            consider(put_csi_count(candidate, from - x, 'D'));
        }
        consider(put_csi_count(candidate, x + 1, 'G'));
    }
    if (t.terminal_y >= 0 && t.terminal_y <= y) {
        // CR works from any column of the row, also where the terminal waits to wrap.
        const int32_t rows_down = y - t.terminal_y;
        if (rows_down * 2 + 1 < best_length) {
            int32_t length = 0;
            candidate[length++] = '\r';
            for (int32_t i = 0; i < rows_down; ++i) {
                candidate[length++] = '\r';
                candidate[length++] = '\n';
            }
            // CR CR LF is CR LF: the first CR stands only for the same row.
            if (rows_down > 0)
                std::memmove(candidate, candidate + 1, static_cast<size_t>(--length));
            from_line_start(length);
        }
    }
    if (t.terminal_y >= 0 && t.terminal_y != y && t.terminal_x >= 0 && t.terminal_x == x) {
        const int32_t rows = y > t.terminal_y ? y - t.terminal_y : t.terminal_y - y;
        consider(put_csi_count(candidate, rows, y > t.terminal_y ? 'B' : 'A'));
    }
    std::memcpy(out, best, static_cast<size_t>(best_length));
    return best_length;
}

void move_terminal_cursor(int32_t x, int32_t y) {
    engine_state& t = terminal_engine;
    if (t.terminal_x == x && t.terminal_y == y) return;
    char* out = wire_room(MOVE_ROOM);
    wire_advance(plan_move(x, y, out));
    t.terminal_x = x;
    t.terminal_y = y;
}

void set_terminal_attribute(uint8_t attribute) {
    engine_state& t = terminal_engine;
    if (t.terminal_attribute == attribute) return;
    char* out = wire_room(16);
    wire_advance(sgr_of_attribute(attribute, out));
    t.terminal_attribute = attribute;
}

void draw_cell(int32_t x, int32_t y, const shown_cell& cell) {
    engine_state& t = terminal_engine;
    move_terminal_cursor(x, y);
    set_terminal_attribute(cell.attribute);
    wire_glyph(cell.glyph);
    shown_row(t, y)[x] = cell;
    // Past the last column the terminal waits to wrap (the row is still known); a symbol may
    // have taken two cells, and then even the row is not certain.
    if (!surely_one_cell(cell.glyph)) {
        t.terminal_x = -1;
        t.terminal_y = -1;
    } else {
        t.terminal_x = x + 1 < t.terminal_columns ? x + 1 : -1;
    }
}

bool default_blank(const shown_cell& cell) {
    return cell == DEFAULT_BLANK;
}

int32_t visible_columns() {
    const engine_state& t = terminal_engine;
    return t.grid.columns < t.terminal_columns ? t.grid.columns : t.terminal_columns;
}

int32_t visible_rows() {
    const engine_state& t = terminal_engine;
    return t.grid.rows < t.terminal_rows ? t.grid.rows : t.terminal_rows;
}

}  // namespace

int32_t sgr_of_attribute(uint8_t attribute, char* out) {
    if (attribute == DEFAULT_ATTRIBUTE) {
        std::memcpy(out, COLOURS_DEFAULT, sizeof COLOURS_DEFAULT - 1);
        return sizeof COLOURS_DEFAULT - 1;
    }
    return put_csi(out, {0, 30 + ansi_colour(attribute & 0x0F), 40 + ansi_colour(attribute >> 4)},
                   'm');
}

// Erase sequences blank with the colours in force, which are the terminal's defaults only after
// CSI 0 m; they are used only where the cells' attribute is that default one.
namespace {

// Whole-screen erase: when every cell of the window is known, at least two rows are to become
// blank (or what lies outside the window is to be blanked anyway, and then the window's blanks
// come free), and no row that keeps content shows any of it already (it is drawn anyway).
bool erase_display_pays(int32_t rows, int32_t columns) {
    const engine_state& t = terminal_engine;
    int32_t rows_to_blank = 0;
    for (int32_t y = 0; y < rows; ++y) {
        bool blank_row = true;
        bool shown_blank = true;
        for (int32_t x = 0; x < columns; ++x) {
            const shown_cell cell = drawn(view_row(t, y)[x]);
            if (cell.glyph == GLYPH_UNKNOWN) return false;
            if (!default_blank(cell)) {
                blank_row = false;
                if (cell == shown_row(t, y)[x]) return false;
            }
            if (!default_blank(shown_row(t, y)[x])) shown_blank = false;
        }
        if (blank_row && !shown_blank) ++rows_to_blank;
    }
    return rows_to_blank >= 2 || t.outside_blank_owed;
}

// The cells x < end of row y that the terminal does not show yet, each after its move.
void draw_changed_cells(int32_t y, int32_t end) {
    const engine_state& t = terminal_engine;
    for (int32_t x = 0; x < end; ++x) {
        const shown_cell cell = drawn(view_row(t, y)[x]);
        if (cell.glyph == GLYPH_UNKNOWN || cell == shown_row(t, y)[x]) continue;
        draw_cell(x, y, cell);
    }
}

void draw_row(int32_t y, int32_t columns) {
    engine_state& t = terminal_engine;
    int32_t tail = columns;
    while (tail > 0 && default_blank(drawn(view_row(t, y)[tail - 1])))
        --tail;
    int32_t tail_changes = 0;
    for (int32_t x = tail; x < columns; ++x)
        tail_changes += shown_row(t, y)[x] == drawn(view_row(t, y)[x]) ? 0 : 1;
    // CSI K costs 3 bytes and the move to it; a blank costs 1 byte (and maybe a move).
    const bool erase_tail = tail_changes > 3;
    draw_changed_cells(y, erase_tail ? tail : columns);
    if (!erase_tail) return;
    move_terminal_cursor(tail, y);
    set_terminal_attribute(DEFAULT_ATTRIBUTE);
    wire_string("\x1b[K");
    for (int32_t x = tail; x < columns; ++x)
        shown_row(t, y)[x] = DEFAULT_BLANK;
}

// The terminal's cells right of the window's rows and below them, in the default colours:
// a terminal larger than the window shows blank where the window has nothing.
void blank_outside_window(int32_t rows, int32_t columns) {
    engine_state& t = terminal_engine;
    t.outside_blank_owed = false;
    set_terminal_attribute(DEFAULT_ATTRIBUTE);
    if (columns < t.terminal_columns) {
        for (int32_t y = 0; y < rows; ++y) {
            move_terminal_cursor(columns, y);
            wire_string("\x1b[K");
        }
    }
    if (rows < t.terminal_rows) {
        move_terminal_cursor(0, rows);
        wire_string("\x1b[J");
    }
}

// The part of the window that a smaller terminal shows holds the cursor: it moves no more than
// that takes. Moved down over the terminal's whole width, the terminal scrolls up with it, and
// the rows that leave the top go into the terminal's scrollback, as the rows of a console's
// buffer stay above its window: so each row that leaves carries what was drawn in it, and a
// move by more than the terminal's height goes in steps of that height, each step drawn before
// it scrolls. Any other move draws it all.
void follow_cursor() {
    engine_state& t = terminal_engine;
    const int32_t columns = visible_columns();
    const int32_t rows = visible_rows();
    auto follow = [](int32_t view, int32_t cursor, int32_t shown, int32_t window) {
        if (view > window - shown) view = window - shown;
        if (cursor < view) view = cursor;
        if (cursor >= view + shown) view = cursor - shown + 1;
        return view < 0 ? 0 : view;
    };
    const int32_t left = follow(t.view_left, t.grid.cursor.X, columns, t.grid.columns);
    const int32_t top = follow(t.view_top, t.grid.cursor.Y, rows, t.grid.rows);
    const int32_t down = top - t.view_top;
    if (left == t.view_left && down == 0) return;
    if (left == t.view_left && down > 0 && columns == t.terminal_columns) {
        for (int32_t left_to_go = down; left_to_go > 0;) {
            render_changes();
            const int32_t step = left_to_go < rows ? left_to_go : rows;
            set_terminal_attribute(DEFAULT_ATTRIBUTE);
            move_terminal_cursor(0, t.terminal_rows - 1);
            for (int32_t i = 0; i < step; ++i)
                wire_string("\n");
            t.terminal_x = 0;
            t.terminal_y = t.terminal_rows - 1;
            shown_scroll_up(0, rows - 1, step);
            t.view_top += step;
            left_to_go -= step;
            for (int32_t y = rows - step; y < rows; ++y)
                t.grid.row_changed[y + t.view_top] = true;
        }
        return;
    }
    t.view_left = left;
    t.view_top = top;
    render_forget_terminal();
}

}  // namespace

void render_changes() {
    engine_state& t = terminal_engine;
    if (t.teletype) {
        teletype_render_changes();
        return;
    }
    int32_t rows = visible_rows();
    int32_t columns = visible_columns();
    // The whole screen's erase also blanks what lies outside the window of a larger terminal,
    // which is due after a start, a resize or a resume.
    const bool whole_window = columns == t.terminal_columns && rows == t.terminal_rows;
    if ((whole_window || t.outside_blank_owed) && erase_display_pays(rows, columns)) {
        t.outside_blank_owed = false;
        set_terminal_attribute(DEFAULT_ATTRIBUTE);
        wire_string("\x1b[2J");
        for (int32_t y = 0; y < rows; ++y) {
            for (int32_t x = 0; x < columns; ++x)
                shown_row(t, y)[x] = DEFAULT_BLANK;
        }
    }
    if (t.outside_blank_owed) blank_outside_window(rows, columns);
    for (int32_t y = 0; y < rows; ++y) {
        if (!t.grid.row_changed[y + t.view_top]) continue;
        t.grid.row_changed[y + t.view_top] = false;
        // The erase needs the row to be the terminal's whole row.
        if (columns == t.terminal_columns) {
            draw_row(y, columns);
        } else {
            draw_changed_cells(y, columns);
        }
    }
}

void render_batch() {
    engine_state& t = terminal_engine;
    if (!t.teletype) follow_cursor();
    render_changes();
    if (t.teletype) {
        teletype_move_head(t.grid.cursor.X, t.grid.cursor.Y);
    } else {
        move_terminal_cursor(t.grid.cursor.X - t.view_left, t.grid.cursor.Y - t.view_top);
    }
}

void render_default_colours() {
    engine_state& t = terminal_engine;
    if (t.terminal_attribute != DEFAULT_ATTRIBUTE) wire_string(COLOURS_DEFAULT);
    t.terminal_attribute = DEFAULT_ATTRIBUTE;
}

void render_scroll_up(int32_t top, int32_t bottom, int32_t n) {
    engine_state& t = terminal_engine;
    if (t.teletype) {
        teletype_scroll_up(top, bottom, n);
        return;
    }
    // Past the limit the rows are drawn again at the batch instead: the wire keeps room for it.
    if (t.wire_count > ENGINE_SCROLL_LIMIT) return;
    render_changes();
    // The rows are the window's; the terminal scrolls the part of them it shows. Rows that come
    // into that part from below it are blank on the terminal, and changed in the record.
    for (int32_t y = bottom - n + 1; y <= bottom; ++y)
        t.grid.row_changed[y] = true;
    top = top > t.view_top ? top - t.view_top : 0;
    bottom = bottom - t.view_top < visible_rows() ? bottom - t.view_top : visible_rows() - 1;
    if (top > bottom) return;
    if (n > bottom - top + 1) n = bottom - top + 1;
    // The rows scrolled in are blank in the colours in force: the default ones.
    set_terminal_attribute(DEFAULT_ATTRIBUTE);
    if (top == 0 && bottom == t.terminal_rows - 1) {
        // The whole terminal scrolls: line feeds on its bottom row.
        move_terminal_cursor(0, bottom);
        for (int32_t i = 0; i < n; ++i)
            wire_string("\n");
        t.terminal_x = 0;
        t.terminal_y = bottom;
    } else {
        wire_csi(top + 1, bottom + 1, 'r');
        wire_csi(n, LEFT_OUT, 'S');
        wire_string("\x1b[r");
        // Setting the region moves the cursor home.
        t.terminal_x = 0;
        t.terminal_y = 0;
    }
    shown_scroll_up(top, bottom, n);
    for (int32_t y = bottom - n + 1; y <= bottom; ++y)
        t.grid.row_changed[y + t.view_top] = true;
}

void render_forget_terminal() {
    engine_state& t = terminal_engine;
    // What a teletype has printed stays printed, whatever happens to its window.
    if (t.teletype) return;
    // Only the record's size is ever drawn (the part of it that the terminal shows).
    for (int32_t y = 0; y < t.grid.rows; ++y) {
        for (int32_t x = 0; x < t.grid.columns; ++x) {
            shown_row(t, y)[x] = shown_cell{GLYPH_UNKNOWN, 0};
        }
        t.grid.row_changed[y] = true;
    }
    t.terminal_x = -1;
    t.terminal_y = -1;
    t.terminal_attribute = -1;
    t.outside_blank_owed = t.terminal_columns > t.grid.columns || t.terminal_rows > t.grid.rows;
}
