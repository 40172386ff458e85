// The renderer: what changed in the cell grid goes to the terminal as escape sequences.
//
// The grid and the renderer's copy of what the terminal shows are compared cell by cell;
// each changed cell is drawn with a cursor move only where the terminal's cursor is not
// already there. Writing a terminal's last column leaves its cursor in the deferred-wrap state,
// so the position counts as unknown and the next cell (or the final cursor move) moves it
// explicitly: the bottom-right cell is drawn without scrolling the terminal.
#include <cstring>

#include "console/posix/posix_terminal.h"
#include "errors/posix_write.h"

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

void flush_wire() {
    posix_terminal_state& t = posix_terminal;
    posix_write_all(1, t.wire, static_cast<size_t>(t.wire_count));
    t.wire_count = 0;
}

// REQUIRES: length <= 64.
char* wire_room(int32_t length) {
    posix_terminal_state& t = posix_terminal;
    if (t.wire_count + length > POSIX_WIRE_CAPACITY) flush_wire();
    return reinterpret_cast<char*>(t.wire + t.wire_count);
}

void wire_text(const char* text) {
    int32_t length = static_cast<int32_t>(std::strlen(text));
    std::memcpy(wire_room(length), text, static_cast<size_t>(length));
    posix_terminal.wire_count += length;
}

// CSI a ; b final, or CSI a final when b < 0.
void wire_csi(int32_t a, int32_t b, char final) {
    char* out = wire_room(32);
    int32_t n = 0;
    out[n++] = '\x1b';
    out[n++] = '[';
    n += put_number(out + n, a);
    if (b >= 0) {
        out[n++] = ';';
        n += put_number(out + n, b);
    }
    out[n++] = final;
    posix_terminal.wire_count += n;
}

// A symbol may be drawn two cells wide by a font that counts it as wide; in a single-byte set
// every glyph is one byte and one cell.
bool surely_one_cell(uint32_t glyph) {
    return glyph < 0x2000 || !posix_terminal.charset.utf8;
}

// The one encode step: a cell's glyph in the terminal's character set.
void wire_glyph(uint32_t glyph) {
    char* out = wire_room(4);
    posix_terminal.wire_count += terminal_charset_encode(posix_terminal.charset, glyph, out);
}

posix_cell drawn(const grid_cell& cell) {
    return {posix_glyph_of_cell(cell), static_cast<uint8_t>(cell.attribute)};
}

void move_terminal_cursor(int32_t x, int32_t y) {
    posix_terminal_state& t = posix_terminal;
    if (t.terminal_x == x && t.terminal_y == y) return;
    wire_csi(y + 1, x + 1, 'H');
    t.terminal_x = x;
    t.terminal_y = y;
}

void draw_cell(int32_t x, int32_t y, const posix_cell& cell) {
    posix_terminal_state& t = posix_terminal;
    move_terminal_cursor(x, y);
    if (t.terminal_attribute != cell.attribute) {
        char* out = wire_room(16);
        posix_terminal.wire_count += posix_sgr_of_attribute(cell.attribute, out);
        t.terminal_attribute = cell.attribute;
    }
    wire_glyph(cell.glyph);
    t.shown[y][x] = cell;
    // Past the last column the terminal waits to wrap, and a symbol may have taken two cells:
    // either way the next cell moves the cursor itself.
    bool position_certain = x + 1 < t.terminal_columns && surely_one_cell(cell.glyph);
    t.terminal_x = position_certain ? x + 1 : -1;
}

// A short run of unchanged cells between two changes costs less drawn again than skipped by a
// cursor move (CSI row;col H is 6 bytes or more).
constexpr int32_t REDRAW_GAP_LIMIT = 4;

bool gap_cheaper_redrawn(int32_t x, int32_t y) {
    const posix_terminal_state& t = posix_terminal;
    if (t.terminal_y != y || t.terminal_x < 0 || t.terminal_x >= x ||
        x - t.terminal_x > REDRAW_GAP_LIMIT) {
        return false;
    }
    for (int32_t gap = t.terminal_x; gap < x; ++gap) {
        const posix_cell cell = drawn(t.grid.cells[y][gap]);
        if (cell.glyph == POSIX_GLYPH_UNKNOWN || !surely_one_cell(cell.glyph) ||
            cell.attribute != t.terminal_attribute) {
            return false;
        }
    }
    return true;
}

int32_t visible_columns() {
    const posix_terminal_state& t = posix_terminal;
    return t.grid.columns < t.terminal_columns ? t.grid.columns : t.terminal_columns;
}

int32_t visible_rows() {
    const posix_terminal_state& t = posix_terminal;
    return t.grid.rows < t.terminal_rows ? t.grid.rows : t.terminal_rows;
}

}  // namespace

int32_t posix_sgr_of_attribute(uint8_t attribute, char* out) {
    if (attribute == POSIX_DEFAULT_ATTRIBUTE) {
        std::memcpy(out, "\x1b[0m", 4);
        return 4;
    }
    int32_t n = 0;
    out[n++] = '\x1b';
    out[n++] = '[';
    out[n++] = '0';
    out[n++] = ';';
    n += put_number(out + n, 30 + ansi_colour(attribute & 0x0F));
    out[n++] = ';';
    n += put_number(out + n, 40 + ansi_colour(attribute >> 4));
    out[n++] = 'm';
    return n;
}

void posix_wire_bytes(const char* bytes, int32_t count) {
    for (int32_t i = 0; i < count; i += 64) {
        const int32_t part = count - i < 64 ? count - i : 64;
        std::memcpy(wire_room(part), bytes + i, static_cast<size_t>(part));
        posix_terminal.wire_count += part;
    }
}

void posix_wire_glyph(uint32_t code_point) {
    wire_glyph(code_point);
}

void posix_render_changes() {
    posix_terminal_state& t = posix_terminal;
    if (t.teletype) {
        posix_teletype_render_changes();
        return;
    }
    int32_t rows = visible_rows();
    int32_t columns = visible_columns();
    for (int32_t y = 0; y < rows; ++y) {
        if (!t.grid.row_changed[y]) continue;
        t.grid.row_changed[y] = false;
        for (int32_t x = 0; x < columns; ++x) {
            const posix_cell cell = drawn(t.grid.cells[y][x]);
            if (cell.glyph == POSIX_GLYPH_UNKNOWN || cell == t.shown[y][x]) continue;
            if (gap_cheaper_redrawn(x, y)) {
                for (int32_t gap = t.terminal_x; gap < x; ++gap)
                    draw_cell(gap, y, drawn(t.grid.cells[y][gap]));
            }
            draw_cell(x, y, cell);
        }
    }
}

void posix_render_present() {
    posix_terminal_state& t = posix_terminal;
    posix_terminal_service();
    posix_render_changes();
    int32_t columns = visible_columns();
    int32_t rows = visible_rows();
    int32_t x = t.grid.cursor.X < columns ? t.grid.cursor.X : columns - 1;
    int32_t y = t.grid.cursor.Y < rows ? t.grid.cursor.Y : rows - 1;
    if (t.teletype) {
        posix_teletype_move_head(t.grid.cursor.X, t.grid.cursor.Y);
    } else {
        move_terminal_cursor(x, y);
    }
    if (t.wire_count > 0) flush_wire();
}

void posix_render_scroll_up(int32_t top, int32_t bottom, int32_t n) {
    posix_terminal_state& t = posix_terminal;
    if (t.teletype) {
        posix_teletype_scroll_up(top, bottom, n);
        return;
    }
    posix_render_changes();
    wire_csi(top + 1, bottom + 1, 'r');
    wire_csi(n, -1, 'S');
    wire_text("\x1b[r");
    for (int32_t y = top; y <= bottom; ++y) {
        for (int32_t x = 0; x < t.grid.columns; ++x) {
            t.shown[y][x] =
                y + n <= bottom ? t.shown[y + n][x] : posix_cell{POSIX_GLYPH_UNKNOWN, 0};
        }
    }
    for (int32_t y = bottom - n + 1; y <= bottom; ++y)
        t.grid.row_changed[y] = true;
    // Setting the region moves the cursor home.
    t.terminal_x = -1;
    t.terminal_y = -1;
}

void posix_render_forget_terminal() {
    posix_terminal_state& t = posix_terminal;
    // What a teletype has printed stays printed, whatever happens to its window.
    if (t.teletype) return;
    for (int32_t y = 0; y < POSIX_MAX_ROWS; ++y) {
        for (int32_t x = 0; x < POSIX_MAX_COLUMNS; ++x) {
            t.shown[y][x] = posix_cell{POSIX_GLYPH_UNKNOWN, 0};
        }
        t.grid.row_changed[y] = true;
    }
    t.terminal_x = -1;
    t.terminal_y = -1;
    t.terminal_attribute = -1;
}
