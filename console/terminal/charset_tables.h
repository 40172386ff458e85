// The single-byte character sets built into the program: the Windows code pages it can select
// and the character sets a terminal's locale can have. console/terminal/charset_tables.cpp holds
// them, made once from the C library's converters by tools/generate-charset-tables.py, so that the
// program needs no converter at run time.
#pragma once

#include <cstdint>

struct charset_table {
    // The C library's name: "CP1250", "ISO-8859-2", "KOI8-R". Held in the table, not pointed
    // to, so that the tables hold no address: a position-independent program would have to
    // write every pointer at load time, and with it the 38 KB of pages around them.
    char name[16];
    uint32_t code_page;  // its Windows code page number; 0 for a set that is no code page
    // The character of each byte, 0xFFFD where the set has none of its own (an unassigned
    // byte, a lead byte of a double-byte code page, a C1 control). Bytes 0-127 are ASCII's.
    uint16_t unicode_of_byte[256];
    // What a cell holding the byte shows: the PC glyphs for 0-31 and 127 (0 a blank), 0xFFFD
    // for a byte without a character exactly one cell wide (a combining mark, say).
    uint16_t glyph_of_byte[256];
};

extern const charset_table CHARSET_TABLES[];
extern const int32_t CHARSET_TABLE_COUNT;

// nullptr when the code page is not built in.
const charset_table* charset_table_of_code_page(uint32_t code_page);

// The Western code page: the ANSI code page of a language without one of its own, and the one
// that stands in should a code page be missing.
inline constexpr uint32_t WESTERN_CODE_PAGE = 1252;
// Names compared on their letters and digits alone, case aside: locales spell the same set as
// "ISO-8859-2", "iso88592" and "ISO8859-2".
bool charset_names_match(const char* a, const char* b);
// By name, case and punctuation aside ("iso88592" is "ISO-8859-2"); nullptr when not built in.
const charset_table* charset_table_of_name(const char* name);
