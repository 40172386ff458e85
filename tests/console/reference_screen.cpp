/*
 * Rebuilds a grid of cells from a terminal byte stream that may be cut at any point. feed queues
 * the bytes and has step take one unit at a time from the front; step passes characters to
 * put_glyph and CSI sequences to csi, which moves the cursor, erases through blank, scrolls, or
 * hands colours to sgr. They share a zero-based cursor, the current attribute, the scroll region
 * and the deferred wrap flag, so the outcome depends on byte order.
 */
#include "tests/console/reference_screen.h"

#include <algorithm>

reference_screen::reference_screen(int columns_, int rows_)
    : columns(columns_),
      rows(rows_),
      cells(static_cast<size_t>(columns_ * rows_)),
      region_bottom(rows_ - 1) {}

const reference_cell& reference_screen::at(int column, int row) const {
    // Cells lie row by row and nothing is range-checked here: with 80 columns, column 5 of row 2
    // is index 165.
    return cells[static_cast<size_t>(row * columns + column)];
}

std::string reference_screen::row_text(int row) const {
    std::string text;
    for (int column = 0; column < columns; ++column) {
        uint32_t glyph = at(column, row).glyph;
        // One char per cell keeps a text index equal to its column.
        text += glyph < 0x80 ? static_cast<char>(glyph) : '?';
    }
    return text;
}

void reference_screen::blank(int from_x, int from_y, int to_x, int to_y) {
    reference_cell fill;
    fill.attribute = attribute == REFERENCE_DEFAULT_ATTRIBUTE ? REFERENCE_DEFAULT_ATTRIBUTE
                                                              : ERASED_UNDER_COLOUR;
    // The range runs on across row ends: with 80 columns, from (78, 0) to (1, 1) it fills indices
    // 78 to 81.
    for (int index = from_y * columns + from_x; index <= to_y * columns + to_x; ++index)
        cells[static_cast<size_t>(index)] = fill;
}

void reference_screen::scroll_up(int n) {
    for (int i = 0; i < n; ++i) {
        // Top to bottom, so that each row is read before it is overwritten. A region of one row
        // copies nothing and is only blanked.
        for (int row = region_top; row < region_bottom; ++row) {
            std::copy_n(cells.begin() + (row + 1) * columns, columns,
                        cells.begin() + row * columns);
        }
        blank(0, region_bottom, columns - 1, region_bottom);
    }
}

void reference_screen::line_feed() {
    wrap_pending = false;
    // Only the region's bottom row scrolls. A cursor below the region moves down to the last row
    // and stays there; the column is kept in each case.
    if (y == region_bottom) {
        scroll_up(1);
    } else if (y < rows - 1) {
        ++y;
    }
}

void reference_screen::put_glyph(uint32_t glyph) {
    // The wrap waits for the next glyph, so filling the bottom right cell does not scroll by
    // itself.
    if (wrap_pending) {
        x = 0;
        line_feed();
    }
    cells[static_cast<size_t>(y * columns + x)] = reference_cell{glyph, attribute};
    if (x == columns - 1) {
        wrap_pending = true;
    } else {
        ++x;
    }
}

void reference_screen::sgr(const std::vector<int>& values) {
    // ANSI numbers have red in bit 0 and blue in bit 2, Windows attributes the reverse. So 31
    // turns 0x07 into 0x04, and 44 turns it into 0x17.
    static const int WINDOWS_OF_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int value : values) {
        if (value == 0) {
            attribute = REFERENCE_DEFAULT_ATTRIBUTE;
        } else if (value >= 30 && value <= 37) {
            attribute = static_cast<uint16_t>((attribute & 0xF0) | WINDOWS_OF_ANSI[value - 30]);
        } else if (value >= 90 && value <= 97) {
            attribute = static_cast<uint16_t>((attribute & 0xF0) | WINDOWS_OF_ANSI[value - 90] | 8);
        } else if (value >= 40 && value <= 47) {
            attribute =
                static_cast<uint16_t>((attribute & 0x0F) | WINDOWS_OF_ANSI[value - 40] << 4);
        } else if (value >= 100 && value <= 107) {
            attribute =
                static_cast<uint16_t>((attribute & 0x0F) | (WINDOWS_OF_ANSI[value - 100] | 8) << 4);
        } else if (value == 39) {
            attribute = static_cast<uint16_t>((attribute & 0xF0) | 0x07);
        } else if (value == 49) {
            attribute = static_cast<uint16_t>(attribute & 0x0F);
        } else {
            ++unknown;
        }
    }
}

void reference_screen::csi(std::string_view parameters, char final_byte) {
    char marker = 0;
    if (!parameters.empty() && (parameters[0] == '?' || parameters[0] == '>' ||
                                parameters[0] == '<' || parameters[0] == '=')) {
        marker = parameters[0];
        parameters.remove_prefix(1);
    }
    std::vector<int> values;
    // -1 marks an omitted parameter: ";5" gives -1 and 5. The last value is pushed after the loop,
    // so values is never empty and values[0] can be read below.
    int value = -1;
    for (char c : parameters) {
        if (c == ';') {
            values.push_back(value);
            value = -1;
        } else if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
        } else {
            ++unknown;
            return;
        }
    }
    values.push_back(value);
    auto arg = [&values](size_t i, int fallback) {
        // Zero counts as omitted here, as counts and positions start at 1.
        return i < values.size() && values[i] > 0 ? values[i] : fallback;
    };
    if (marker != 0) {
        // Our queries and the kitty flags: no cell changes.
        bool known = (marker == '?' && final_byte == 'u') || (marker == '>' && final_byte == 'u') ||
                     (marker == '<' && final_byte == 'u');
        if (!known) ++unknown;
        return;
    }
    const int last_column = columns - 1;
    switch (final_byte) {
        case 'H':
        case 'f':
            // Positions arrive one-based: "5;10" becomes y 4, x 9, and larger ones stop at the
            // edge.
            y = std::min(arg(0, 1), rows) - 1;
            x = std::min(arg(1, 1), columns) - 1;
            break;
        case 'A':
            // A cursor at or below the region's top stops there; one already above it can go on to
            // row 0.
            y = std::max(y - arg(0, 1), y >= region_top ? region_top : 0);
            break;
        case 'B':
            y = std::min(y + arg(0, 1), y <= region_bottom ? region_bottom : rows - 1);
            break;
        case 'C':
            x = std::min(x + arg(0, 1), last_column);
            break;
        case 'D':
            x = std::max(x - arg(0, 1), 0);
            break;
        case 'G':
            x = std::min(arg(0, 1), columns) - 1;
            break;
        case 'd':
            y = std::min(arg(0, 1), rows) - 1;
            break;
        case 'K': {
            // Read without arg, because 0 is a mode of its own.
            int mode = values[0] < 0 ? 0 : values[0];
            if (mode == 0) blank(x, y, last_column, y);
            if (mode == 1) blank(0, y, x, y);
            if (mode == 2) blank(0, y, last_column, y);
            break;
        }
        case 'J': {
            int mode = values[0] < 0 ? 0 : values[0];
            if (mode == 0) blank(x, y, last_column, rows - 1);
            if (mode == 1) blank(0, 0, x, y);
            if (mode == 2) blank(0, 0, last_column, rows - 1);
            break;
        }
        case 'X':
            // Stops at the row's end: 5 characters from column 78 of 80 blank only 78 and 79.
            blank(x, y, std::min(x + arg(0, 1) - 1, last_column), y);
            break;
        case 'r':
            region_top = arg(0, 1) - 1;
            region_bottom = std::min(arg(1, rows), rows) - 1;
            x = 0;
            y = 0;
            break;
        case 'S':
            scroll_up(arg(0, 1));
            break;
        case 'm':
            sgr(values);
            break;
        case 'n':  // the cursor position query
        case 'c':  // the device attributes query
            break;
        default:
            ++unknown;
            return;
    }
    // A wrap left pending would send the next glyph to the following line instead of to the new
    // cursor position.
    wrap_pending = false;
}

// Takes one unit (a byte, a sequence, a character) from the front; 0 when it is unfinished.
size_t reference_screen::step(std::string_view bytes) {
    // Needs at least one byte, which feed's loop condition ensures.
    const unsigned char first = static_cast<unsigned char>(bytes[0]);
    if (first == 0x1B) {
        if (bytes.size() < 2) return 0;
        if (bytes[1] == '=' || bytes[1] == '>') return 2;
        if (bytes[1] != '[') {
            ++unknown;
            return 2;
        }
        // The first byte from 0x40 to 0x7E ends the sequence: in ESC [ 5 A it is at index 3, so
        // csi gets "5" and four bytes are taken.
        for (size_t i = 2; i < bytes.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (c >= 0x40 && c <= 0x7E) {
                csi(bytes.substr(2, i - 2), static_cast<char>(c));
                return i + 1;
            }
        }
        return 0;
    }
    if (first == '\r') {
        x = 0;
        wrap_pending = false;
        return 1;
    }
    if (first == '\n') {
        line_feed();
        return 1;
    }
    if (first == '\b') {
        if (x > 0) --x;
        wrap_pending = false;
        return 1;
    }
    if (first < 0x20 || first == 0x7F) {
        ++unknown;
        return 1;
    }
    if (first < 0x80) {
        put_glyph(first);
        return 1;
    }
    const size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
    if (bytes.size() < length) return 0;
    // The lead byte keeps its low bits and each later byte adds six: 0xC5 0x91 gives 0x05 and
    // 0x11, so 0x151.
    uint32_t code = first & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (size_t i = 1; i < length; ++i)
        code = (code << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
    put_glyph(code);
    return length;
}

void reference_screen::feed(std::string_view bytes) {
    pending.append(bytes);
    size_t at = 0;
    while (at < pending.size()) {
        size_t taken = step(std::string_view(pending).substr(at));
        // The unfinished tail stays in pending: "ESC [ 3" waits until a later call brings "1m".
        if (taken == 0) break;
        at += taken;
    }
    pending.erase(0, at);
}
