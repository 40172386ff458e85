// The terminal's character set, the one of the user's locale: how the bytes a terminal sends
// become characters, and how a drawn character becomes bytes for it. UTF-8, a built-in
// single-byte set, or ASCII alone (the C locale, and the fallback for a set not built in).
//
// Outside UTF-8 no byte 0x80-0x9F is ever sent: an 8-bit terminal takes them as C1 controls,
// even where the set has letters there. A character the set lacks is drawn as '?'.
#pragma once

#include <cstdint>

#include "console/terminal/charset_tables.h"

struct terminal_charset {
    bool utf8;
    const charset_table* table;  // a single-byte set; with neither, ASCII alone
};

inline constexpr terminal_charset TERMINAL_UTF8 = {true, nullptr};
inline constexpr terminal_charset TERMINAL_ASCII = {false, nullptr};

// The byte drawn for a character that the terminal's set lacks.
inline constexpr char TERMINAL_MISSING_GLYPH = '?';

// The set a locale's codeset names ("UTF-8", "ISO-8859-2", "ANSI_X3.4-1968"); ASCII for a set
// that is not built in, a multibyte one included.
terminal_charset terminal_charset_of_codeset(const char* codeset);

// The character of a typed byte 0x80-0xFF in a single-byte set (ASCII included); 0xFFFD where the
// set has none.
uint32_t terminal_charset_character(const terminal_charset& set, uint8_t byte);

// Writes the bytes that draw `code_point` (1 to 4, into out) and returns their count. Outside
// UTF-8 a control character, and a character the set lacks, is TERMINAL_MISSING_GLYPH.
int32_t terminal_charset_encode(const terminal_charset& set, uint32_t code_point, char* out);
