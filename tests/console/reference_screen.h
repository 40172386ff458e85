// A reference screen: a small interpreter of the escape sequences the terminal engine's renderer
// sends (and no others), to rebuild from its byte stream the cells a terminal shows.
//
// Understood: UTF-8 text with deferred wrap at the last column, CR, LF, BS; CSI H and f (cursor
// position), A B C D (relative moves), G (column), d (row), K (erase in line), J (erase in
// display), X (erase characters), r (scroll region, cursor home), S (scroll up), m (the 16
// colours and the default); the modes and queries we send (ESC =, ESC >, CSI 6n, CSI ? u,
// CSI c, CSI > u, CSI < u) change no cell. Anything else is counted in `unknown`, so that a test
// sees a sequence it does not know.
//
// A cell that an erase or a scroll blanks takes the colours in force only when they are the
// default ones; under others it becomes ERASED_UNDER_COLOUR, which matches no attribute: whether
// a terminal fills with the current background differs between terminals, so the engine must
// not rely on it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr uint16_t REFERENCE_DEFAULT_ATTRIBUTE = 0x07;
inline constexpr uint16_t ERASED_UNDER_COLOUR = 0x100;

struct reference_cell {
    uint32_t glyph = ' ';
    uint16_t attribute = REFERENCE_DEFAULT_ATTRIBUTE;
};

struct reference_screen {
    int columns;
    int rows;
    std::vector<reference_cell> cells;
    int x = 0;
    int y = 0;
    bool wrap_pending = false;
    int region_top = 0;
    int region_bottom;
    uint16_t attribute = REFERENCE_DEFAULT_ATTRIBUTE;
    int unknown = 0;  // sequences and control bytes not understood

    reference_screen(int columns, int rows);
    void feed(std::string_view bytes);
    const reference_cell& at(int column, int row) const;
    std::string row_text(int row) const;  // non-ASCII glyphs as '?'

private:
    std::string pending;  // an unfinished sequence or UTF-8 character
    void put_glyph(uint32_t glyph);
    void line_feed();
    void scroll_up(int n);
    void blank(int from_x, int from_y, int to_x, int to_y);  // inclusive, row-major
    void csi(std::string_view parameters, char final_byte);
    void sgr(const std::vector<int>& values);
    size_t step(std::string_view bytes);
};
