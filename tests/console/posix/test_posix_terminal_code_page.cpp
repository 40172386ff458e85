// The real terminal's code pages and colours, without a terminal: what each byte shows in a
// cell, which code pages are built in, and the colour sequence of an attribute.
#include <gtest/gtest.h>

#include <string>

#include "console/engine/engine_state.h"

namespace {

struct glyph_case {
    UINT code_page;
    uint8_t byte;
    uint32_t glyph;
};

TEST(CodePageGlyphs, ShowEachByteAsOneCellCharacter) {
    const glyph_case cases[] = {
        {1252, 'A', 'A'},     {1252, 0, ' '},  // NUL as a blank
        {1252, 9, 0x25CB},                     // the tab's glyph, not a tab
        {1252, 27, 0x2190},                    // ESC never reaches the terminal
        {1252, 127, 0x2302},  {1252, 0xE9, 0x00E9},
        {1252, 0xF5, 0x00F5}, {1252, 0x80, 0x20AC},  // the euro sign
        {1252, 0x81, 0xFFFD},                        // unassigned
        {1252, 0xA0, 0x00A0}, {1250, 0xF5, 0x0151},  // o with double acute
        {1250, 0xFB, 0x0171},                        // u with double acute
        {1251, 0xC0, 0x0410}, {1255, 0xC8, 0xFFFD},  // a combining point has no cell of its own
        {932, 0x82, 0xFFFD},                         // a lead byte alone
        {932, 0xB1, 0xFF71},                         // halfwidth katakana
    };
    for (const glyph_case& c : cases) {
        const charset_table* table = charset_table_of_code_page(c.code_page);
        ASSERT_NE(table, nullptr) << c.code_page;
        EXPECT_EQ(table->glyph_of_byte[c.byte], c.glyph)
            << "code page " << c.code_page << " byte " << int(c.byte);
    }
}

TEST(CodePageGlyphs, NoByteShowsAsAControlCharacter) {
    for (UINT code_page :
         {874u, 932u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u}) {
        const charset_table* table = charset_table_of_code_page(code_page);
        ASSERT_NE(table, nullptr) << code_page;
        for (int b = 0; b < 256; ++b) {
            uint32_t glyph = table->glyph_of_byte[b];
            EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph <= 0x9F))
                << "code page " << code_page << " byte " << b;
        }
    }
}

TEST(CodePageGlyphs, TheDecodersTableKeepsCharactersButNotC1) {
    const charset_table& table = *charset_table_of_code_page(1255);
    EXPECT_EQ(table.unicode_of_byte[0xC8], 0x05B8u);  // typed, a combining point is that byte
    EXPECT_EQ(table.unicode_of_byte[0x81], 0xFFFDu);
    EXPECT_EQ(table.unicode_of_byte[0x61], 0x61u);
}

TEST(CodePageTables, EveryAnsiCodePageIsBuiltInAndNoOther) {
    for (UINT code_page : {874u, 932u, 936u, 949u, 950u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u,
                           1256u, 1257u, 1258u}) {
        EXPECT_NE(charset_table_of_code_page(code_page), nullptr) << code_page;
    }
    EXPECT_EQ(charset_table_of_code_page(12345), nullptr);
    EXPECT_EQ(charset_table_of_code_page(0), nullptr);  // the terminal-only sets have none
}

TEST(AttributeColours, MapWindowsBitsToAnsiNumbers) {
    struct colour_case {
        uint8_t attribute;
        const char* sequence;
    };
    const colour_case cases[] = {
        {0x07, "\x1b[0m"},                                 // the terminal's own colours
        {0x00, "\x1b[0;30;40m"}, {0x1E, "\x1b[0;93;44m"},  // yellow on blue
        {0x0C, "\x1b[0;91;40m"},                           // light red: red 4 is ANSI 1
        {0x71, "\x1b[0;34;47m"}, {0x0F, "\x1b[0;97;40m"}, {0xF0, "\x1b[0;30;107m"},
        {0x70, "\x1b[0;30;47m"}, {0x17, "\x1b[0;37;44m"},
    };
    for (const colour_case& c : cases) {
        char out[16];
        int32_t length = sgr_of_attribute(c.attribute, out);
        EXPECT_EQ(std::string(out, static_cast<size_t>(length)), c.sequence)
            << "attribute " << int(c.attribute);
    }
}

}  // namespace
