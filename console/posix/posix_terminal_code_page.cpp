// Code pages: the ANSI code page of the user's locale, and what each byte of a code page shows
// in a cell of a UTF-8 terminal. The tables come from the C library's converters, built once
// per code page on its first use (at start for the ANSI code page).
#include <iconv.h>
#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>

#include "console/posix/posix_terminal.h"

namespace {

// The classic PC glyphs of the control bytes 0-31 (0 as a blank); 127 is U+2302.
constexpr uint32_t PC_GLYPHS[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr uint32_t PC_GLYPH_127 = 0x2302;

struct language_code_page {
    const char* language;
    UINT code_page;
};

constexpr language_code_page LANGUAGE_CODE_PAGES[] = {
    {"hu", 1250}, {"cs", 1250}, {"pl", 1250}, {"sk", 1250}, {"sl", 1250}, {"hr", 1250},
    {"ro", 1250}, {"ru", 1251}, {"uk", 1251}, {"bg", 1251}, {"be", 1251}, {"sr", 1251},
    {"mk", 1251}, {"el", 1253}, {"tr", 1254}, {"he", 1255}, {"ar", 1256}, {"lt", 1257},
    {"lv", 1257}, {"et", 1257}, {"vi", 1258}, {"th", 874},  {"ja", 932},  {"ko", 949},
    {"kk", 1251}, {"ky", 1251}, {"tt", 1251}, {"mn", 1251}, {"tg", 1251}, {"ba", 1251},
    {"sq", 1250}, {"bs", 1250}, {"az", 1254}, {"uz", 1254}, {"fa", 1256}, {"ur", 1256},
};

// One byte through the converter: its code point, or 0xFFFD when the code page has no single
// byte character there (a lead byte of a double-byte code page, an unassigned position).
uint32_t convert_byte(iconv_t converter, uint8_t byte) {
    char in[1] = {static_cast<char>(byte)};
    uint32_t out[2] = {0, 0};
    char* in_pointer = in;
    size_t in_left = 1;
    char* out_pointer = reinterpret_cast<char*>(out);
    size_t out_left = sizeof out;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    size_t result = iconv(converter, &in_pointer, &in_left, &out_pointer, &out_left);
    if (result == static_cast<size_t>(-1) || in_left != 0 || out_left != sizeof out - 4) {
        return POSIX_REPLACEMENT_GLYPH;
    }
    return out[0];
}

// A character fit for one cell: printable, exactly one cell wide.
bool fits_one_cell(uint32_t code_point, locale_t utf8) {
    if (code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F)) return false;
    if (utf8 == static_cast<locale_t>(0)) return true;
    locale_t previous = uselocale(utf8);
    int width = wcwidth(static_cast<wchar_t>(code_point));
    uselocale(previous);
    return width == 1;
}

}  // namespace

UINT posix_ansi_code_page_of_locale(const char* locale_name) {
    if (locale_name == nullptr) return 1252;
    char language[8] = {};
    size_t length = 0;
    while (length < sizeof language - 1 && locale_name[length] >= 'a' &&
           locale_name[length] <= 'z') {
        language[length] = locale_name[length];
        ++length;
    }
    const char* rest = locale_name + length;
    if (std::strcmp(language, "zh") == 0) {
        bool traditional = std::strncmp(rest, "_TW", 3) == 0 || std::strncmp(rest, "_HK", 3) == 0 ||
                           std::strncmp(rest, "_MO", 3) == 0;
        return traditional ? 950 : 936;
    }
    // Serbian in Latin letters uses the Central European code page.
    if (std::strcmp(language, "sr") == 0 && std::strstr(rest, "@latin") != nullptr) return 1250;
    // A language written in Cyrillic letters, as Uzbek may be, uses the Cyrillic code page.
    if (std::strstr(rest, "@cyrillic") != nullptr) return 1251;
    for (const language_code_page& entry : LANGUAGE_CODE_PAGES) {
        if (std::strcmp(language, entry.language) == 0) return entry.code_page;
    }
    return 1252;
}

UINT GetACP() {
    posix_terminal_state& t = posix_terminal;
    if (t.ansi_code_page == 0) {
        const char* name = nullptr;
        for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* value = std::getenv(variable);
            if (value != nullptr && value[0] != '\0') {
                name = value;
                break;
            }
        }
        t.ansi_code_page = posix_ansi_code_page_of_locale(name);
    }
    return t.ansi_code_page;
}

bool posix_build_code_page(UINT code_page, posix_code_page& table) {
    char name[16];
    std::snprintf(name, sizeof name, "CP%u", code_page);
    iconv_t converter = iconv_open("UTF-32LE", name);
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));

    table.code_page = code_page;
    for (int b = 0; b < 256; ++b) {
        uint32_t unicode =
            b < 0x80 ? static_cast<uint32_t>(b) : convert_byte(converter, static_cast<uint8_t>(b));
        if (unicode >= 0x80 && unicode <= 0x9F) unicode = POSIX_REPLACEMENT_GLYPH;
        table.unicode_of_byte[b] = unicode;

        uint32_t glyph = unicode;
        if (b < 32) {
            glyph = PC_GLYPHS[b];
        } else if (b == 127) {
            glyph = PC_GLYPH_127;
        } else if (!fits_one_cell(unicode, utf8)) {
            glyph = POSIX_REPLACEMENT_GLYPH;
        }
        table.glyph_of_byte[b] = glyph;
    }
    if (utf8 != static_cast<locale_t>(0)) freelocale(utf8);
    iconv_close(converter);
    return true;
}

int32_t posix_code_page_slot(UINT code_page) {
    posix_terminal_state& t = posix_terminal;
    for (int32_t i = 0; i < t.code_page_count; ++i) {
        if (t.code_pages[i].code_page == code_page) return i;
    }
    if (t.code_page_count == POSIX_CODE_PAGE_SLOTS) return -1;
    if (!posix_build_code_page(code_page, t.code_pages[t.code_page_count])) return -1;
    return t.code_page_count++;
}

const posix_code_page& posix_output_code_page() {
    posix_terminal_state& t = posix_terminal;
    if (t.code_page_count == 0) {
        int32_t slot = posix_code_page_slot(GetACP());
        // A code page the C library lacks is shown as the Western one.
        if (slot < 0) slot = posix_code_page_slot(1252);
        t.output_code_page_slot = slot < 0 ? 0 : slot;
    }
    return t.code_pages[t.output_code_page_slot];
}

uint32_t posix_glyph_of_cell(const grid_cell& cell) {
    if (cell.code_page == 0) return POSIX_GLYPH_UNKNOWN;
    const posix_terminal_state& t = posix_terminal;
    // Every code page a cell was written in has its tables: it was the output code page then.
    for (int32_t i = 0; i < t.code_page_count; ++i) {
        if (t.code_pages[i].code_page == cell.code_page)
            return t.code_pages[i].glyph_of_byte[cell.character];
    }
    return POSIX_REPLACEMENT_GLYPH;
}

UINT GetConsoleOutputCP() {
    return posix_output_code_page().code_page;
}

BOOL SetConsoleOutputCP(UINT code_page) {
    posix_output_code_page();
    int32_t slot = posix_code_page_slot(code_page);
    if (slot < 0) return FALSE;
    posix_terminal.output_code_page_slot = slot;
    return TRUE;
}
