// The terminal's character set: typed bytes to characters, drawn characters to bytes.
#include "console/terminal/terminal_charset.h"

namespace {

// Bytes 0x80-0x9F are C1 controls to an 8-bit terminal: they are never drawn.
constexpr uint32_t FIRST_DRAWN_HIGH_BYTE = 0xA0;

// Writes one to four bytes with no terminator and returns how many, so `out` needs room for four.
int32_t utf8_encode(uint32_t code_point, char* out) {
    if (code_point < 0x80) {
        out[0] = static_cast<char>(code_point);
        return 1;
    }
    if (code_point < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code_point >> 6));
        out[1] = static_cast<char>(0x80 | (code_point & 0x3F));
        return 2;
    }
    // U+20AC splits into 2, 02 and 2C (hex), giving the bytes E2 82 AC.
    if (code_point < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (code_point >> 12));
        out[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (code_point >> 18));
    out[1] = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 4;
}

// Control codes and DEL fall through to the missing glyph, so none of them goes out as a byte.
char single_byte_of(const terminal_charset& set, uint32_t code_point) {
    if (code_point >= 0x20 && code_point < 0x7F) return static_cast<char>(code_point);
    // 0xFFFD marks table bytes that have no character; searching for it would match the first such
    // byte.
    if (set.table == nullptr || code_point < FIRST_DRAWN_HIGH_BYTE || code_point == 0xFFFD) {
        return TERMINAL_MISSING_GLYPH;
    }
    // Starting at A0 means a character the table has only at 80-9F counts as missing.
    for (uint32_t byte = FIRST_DRAWN_HIGH_BYTE; byte < 256; ++byte) {
        if (set.table->unicode_of_byte[byte] == code_point) return static_cast<char>(byte);
    }
    return TERMINAL_MISSING_GLYPH;
}

}  // namespace

// A null or unknown name falls back to ASCII, where every character beyond 7E is drawn as the
// missing glyph.
terminal_charset terminal_charset_of_codeset(const char* codeset) {
    if (codeset == nullptr) return TERMINAL_ASCII;
    if (charset_names_match(codeset, "UTF-8")) return TERMINAL_UTF8;
    const charset_table* table = charset_table_of_name(codeset);
    return table != nullptr ? terminal_charset{false, table} : TERMINAL_ASCII;
}

// Bytes below 80 stand for themselves, control codes included, without consulting the table.
uint32_t terminal_charset_character(const terminal_charset& set, uint8_t byte) {
    if (byte < 0x80) return byte;
    return set.table != nullptr ? set.table->unicode_of_byte[byte] : 0xFFFD;
}

int32_t terminal_charset_encode(const terminal_charset& set, uint32_t code_point, char* out) {
    if (set.utf8) return utf8_encode(code_point, out);
    out[0] = single_byte_of(set, code_point);
    return 1;
}
