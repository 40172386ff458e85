// The wire: the bytes of the next batch, and what the terminal shows of the window after
// them. The renderer and the teletype both write here.
#include <cstring>

#include "console/engine/engine_state.h"

// REQUIRES: length <= 64. The wire holds every batch (see ENGINE_SCROLL_LIMIT); should one
// ever outgrow it, the bytes past its end are dropped rather than written beyond it.
char* wire_room(int32_t length) {
    engine_state& t = terminal_engine;
    static char overflow[64];
    if (t.wire_count + length > ENGINE_WIRE_CAPACITY) return overflow;
    return reinterpret_cast<char*>(t.wire + t.wire_count);
}

void wire_advance(int32_t length) {
    engine_state& t = terminal_engine;
    if (t.wire_count + length <= ENGINE_WIRE_CAPACITY) t.wire_count += length;
}

void wire_string(const char* text) {
    wire_bytes(text, static_cast<int32_t>(std::strlen(text)));
}

void wire_bytes(const char* bytes, int32_t count) {
    for (int32_t i = 0; i < count; i += 64) {
        const int32_t part = count - i < 64 ? count - i : 64;
        std::memcpy(wire_room(part), bytes + i, static_cast<size_t>(part));
        wire_advance(part);
    }
}

// The one encode step: a cell's glyph in the terminal's character set.
void wire_glyph(uint32_t code_point) {
    char* out = wire_room(4);
    wire_advance(terminal_charset_encode(terminal_engine.charset, code_point, out));
}

void shown_scroll_up(int32_t top, int32_t bottom, int32_t n) {
    engine_state& t = terminal_engine;
    for (int32_t y = top; y <= bottom; ++y) {
        for (int32_t x = 0; x < t.grid.columns; ++x)
            shown_row(t, y)[x] = y + n <= bottom ? shown_row(t, y + n)[x] : DEFAULT_BLANK;
    }
}
