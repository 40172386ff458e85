// The built-in character sets against the C library's converters and character widths, and
// the terminal's character set: which locale codeset gives which set, and the bytes that a
// drawn character becomes.
#include <gtest/gtest.h>
#include <iconv.h>
#include <locale.h>

#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include "console/terminal/charset_tables.h"
#include "console/terminal/terminal_charset.h"

namespace {

// One byte through the converter alone: its code point, or 0xFFFD when the byte is no
// character by itself. Read byte by byte from big-endian UTF-32, so that the answer does not
// depend on the machine's byte order.
uint32_t iconv_character(iconv_t converter, uint8_t byte) {
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[8] = {};
    char* in_pointer = in;
    size_t in_left = 1;
    char* out_pointer = reinterpret_cast<char*>(out);
    size_t out_left = sizeof out;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    size_t result = iconv(converter, &in_pointer, &in_left, &out_pointer, &out_left);
    if (result == static_cast<size_t>(-1) || in_left != 0 || out_left != sizeof out - 4) {
        return 0xFFFD;
    }
    return (uint32_t{out[0]} << 24) | (uint32_t{out[1]} << 16) | (uint32_t{out[2]} << 8) | out[3];
}

TEST(CharsetTables, AreWhatTheCLibrarysConvertersSay) {
    int32_t compared = 0;
    std::string missing;
    for (int32_t i = 0; i < CHARSET_TABLE_COUNT; ++i) {
        const charset_table& table = CHARSET_TABLES[i];
        iconv_t converter = iconv_open("UTF-32BE", table.name);
        if (converter == reinterpret_cast<iconv_t>(-1)) {
            missing += std::string(" ") + table.name;
            continue;
        }
        for (int byte = 0; byte < 256; ++byte) {
            uint32_t expected = iconv_character(converter, static_cast<uint8_t>(byte));
            // Below 0x80 every set is ASCII (a code page by rule, a terminal's set by test);
            // C1 controls are no characters.
            if (byte < 0x80 && table.code_page != 0) expected = static_cast<uint32_t>(byte);
            if (expected >= 0x80 && expected <= 0x9F) expected = 0xFFFD;
            EXPECT_EQ(table.unicode_of_byte[byte], expected) << table.name << " byte " << byte;
        }
        iconv_close(converter);
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "the C library has no converters";
    if (!missing.empty()) std::printf("not compared, iconv lacks them:%s\n", missing.c_str());
}

TEST(CharsetTables, ShowEachByteAsOneCellCharacterOrTheReplacement) {
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8 == static_cast<locale_t>(0)) GTEST_SKIP() << "no C.UTF-8 locale for the widths";
    locale_t previous = uselocale(utf8);
    auto one_cell = [](uint32_t c) {
        return c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && wcwidth(static_cast<wchar_t>(c)) == 1;
    };
    for (int32_t i = 0; i < CHARSET_TABLE_COUNT; ++i) {
        const charset_table& table = CHARSET_TABLES[i];
        for (int byte = 0; byte < 256; ++byte) {
            uint32_t glyph = table.glyph_of_byte[byte];
            uint32_t character = table.unicode_of_byte[byte];
            EXPECT_TRUE(one_cell(glyph)) << table.name << " byte " << byte;
            // The control bytes show their PC glyphs; every other byte its own character.
            if (byte >= 0x20 && byte != 0x7F) {
                EXPECT_EQ(glyph, one_cell(character) ? character : 0xFFFDu)
                    << table.name << " byte " << byte;
            }
        }
    }
    uselocale(previous);
    freelocale(utf8);
}

TEST(CharsetTables, AreFoundByNameWhateverTheSpelling) {
    const charset_table* latin2 = charset_table_of_name("ISO-8859-2");
    ASSERT_NE(latin2, nullptr);
    EXPECT_STREQ(latin2->name, "ISO-8859-2");
    EXPECT_EQ(charset_table_of_name("iso88592"), latin2);
    EXPECT_EQ(charset_table_of_name("ISO8859-2"), latin2);
    EXPECT_STREQ(charset_table_of_name("iso885915")->name, "ISO-8859-15");
    EXPECT_STREQ(charset_table_of_name("ISO-8859-1")->name, "ISO-8859-1");
    EXPECT_EQ(charset_table_of_name("cp1251"), charset_table_of_code_page(1251));
    EXPECT_EQ(charset_table_of_name("ISO-8859-"), nullptr);
    EXPECT_EQ(charset_table_of_name(nullptr), nullptr);
}

std::string name_of(const terminal_charset& set) {
    if (set.utf8) return "UTF-8";
    return set.table == nullptr ? "ASCII" : set.table->name;
}

TEST(TerminalCharsetOfCodeset, IsTheLocalesSetOrAsciiAlone) {
    struct codeset_case {
        const char* codeset;
        const char* set;
    };
    const codeset_case cases[] = {
        {"UTF-8", "UTF-8"},
        {"utf8", "UTF-8"},
        {"ISO-8859-2", "ISO-8859-2"},
        {"ISO-8859-1", "ISO-8859-1"},
        {"ISO-8859-15", "ISO-8859-15"},
        {"KOI8-R", "KOI8-R"},
        {"CP1251", "CP1251"},
        {"GEORGIAN-PS", "GEORGIAN-PS"},
        {"ANSI_X3.4-1968", "ASCII"},  // the C locale
        {"EUC-JP", "ASCII"},          // multibyte, not built in
        {"", "ASCII"},
        {nullptr, "ASCII"},
    };
    for (const codeset_case& c : cases) {
        EXPECT_EQ(name_of(terminal_charset_of_codeset(c.codeset)), c.set)
            << (c.codeset == nullptr ? "(none)" : c.codeset);
    }
}

std::string encoded(const terminal_charset& set, uint32_t code_point) {
    char out[4];
    int32_t length = terminal_charset_encode(set, code_point, out);
    return std::string(out, static_cast<size_t>(length));
}

TEST(TerminalCharsetEncode, GivesEachCharacterItsBytesOrAQuestionMark) {
    struct encode_case {
        const char* codeset;
        uint32_t code_point;
        const char* bytes;
    };
    const encode_case cases[] = {
        {"UTF-8", 'A', "A"},
        {"UTF-8", 0x0151, "\xc5\x91"},
        {"UTF-8", 0x263A, "\xe2\x98\xba"},  // the glyph of Ctrl+A
        {"UTF-8", 0x1F600, "\xf0\x9f\x98\x80"},
        {"ISO-8859-2", 0x0151, "\xf5"},
        {"ISO-8859-2", 0x0171, "\xfb"},
        {"ISO-8859-2", 0x00E9, "\xe9"},
        {"ISO-8859-2", 0x00F5, "?"},  // o tilde is Latin-1's
        {"ISO-8859-1", 0x263A, "?"},
        {"ISO-8859-1", 0x00B6, "\xb6"},  // the glyph of byte 0x14 is in the set
        {"ISO-8859-1", 0x20AC, "?"},
        {"ISO-8859-1", 0xFFFD, "?"},
        {"ISO-8859-1", 0x0085, "?"},  // a C1 control as a code point
        {"ISO-8859-1", 0x0007, "?"},  // a control character is never sent as one
        {"ISO-8859-15", 0x20AC, "\xa4"},
        {"KOI8-R", 0x0436, "\xd6"},
        {"KOI8-R", 0x2500, "?"},  // box drawing at 0x80: a C1 byte
        {"CP1251", 0x0410, "\xc0"},
        {"CP1251", 0x0452, "?"},  // dje at 0x90: a C1 byte
        {"ANSI_X3.4-1968", 'z', "z"},
        {"ANSI_X3.4-1968", 0x00E9, "?"},
    };
    for (const encode_case& c : cases) {
        EXPECT_EQ(encoded(terminal_charset_of_codeset(c.codeset), c.code_point), c.bytes)
            << c.codeset << " U+" << std::hex << c.code_point;
    }
}

TEST(TerminalCharsetEncode, SendsNoC1ByteOutsideUtf8AndEveryDrawnCharacterBack) {
    std::set<uint32_t> code_points;
    for (uint32_t c = 0; c < 0x3000; ++c)
        code_points.insert(c);
    for (int32_t i = 0; i < CHARSET_TABLE_COUNT; ++i) {
        for (int byte = 0; byte < 256; ++byte) {
            code_points.insert(CHARSET_TABLES[i].unicode_of_byte[byte]);
            code_points.insert(CHARSET_TABLES[i].glyph_of_byte[byte]);
        }
    }
    std::vector<terminal_charset> sets = {TERMINAL_ASCII};
    for (int32_t i = 0; i < CHARSET_TABLE_COUNT; ++i)
        sets.push_back(terminal_charset{false, &CHARSET_TABLES[i]});
    for (const terminal_charset& set : sets) {
        SCOPED_TRACE(name_of(set));
        for (uint32_t c : code_points) {
            std::string bytes = encoded(set, c);
            ASSERT_EQ(bytes.size(), 1u);
            uint8_t byte = static_cast<uint8_t>(bytes[0]);
            ASSERT_FALSE(byte < 0x20 || (byte >= 0x7F && byte <= 0x9F)) << "U+" << std::hex << c;
            // What is drawn is the character, or the question mark.
            if (byte != '?') {
                ASSERT_EQ(terminal_charset_character(set, byte), c) << "U+" << std::hex << c;
            }
        }
        if (set.table == nullptr) continue;
        for (int byte = 0xA0; byte < 256; ++byte) {
            uint32_t c = set.table->unicode_of_byte[byte];
            if (c != 0xFFFD) {
                EXPECT_NE(encoded(set, c), "?") << "byte " << byte;
            }
        }
    }
}

}  // namespace
