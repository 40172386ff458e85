// The real terminal's code pages and colours, without a terminal: which code page a locale
// gets, what each byte shows in a cell, and the colour sequence of an attribute.
#include <gtest/gtest.h>

#include <string>

#include "console/posix/posix_terminal.h"

namespace {

TEST(AnsiCodePageOfLocale, FollowsTheLanguage) {
    struct locale_case {
        const char* name;
        UINT code_page;
    };
    const locale_case cases[] = {
        {"hu_HU.UTF-8", 1250},
        {"cs_CZ.UTF-8", 1250},
        {"pl_PL", 1250},
        {"ro_RO.UTF-8", 1250},
        {"ru_RU.UTF-8", 1251},
        {"uk_UA", 1251},
        {"sr_RS", 1251},
        {"sr_RS@latin", 1250},
        // Cyrillic languages beyond the Slavic ones.
        {"kk_KZ.UTF-8", 1251},
        {"ky_KG.UTF-8", 1251},
        {"tt_RU.UTF-8", 1251},
        {"mn_MN.UTF-8", 1251},
        {"tg_TJ.UTF-8", 1251},
        {"ba_RU.UTF-8", 1251},
        {"uz_UZ.UTF-8@cyrillic", 1251},
        // Other languages whose Windows code page is not the Western one.
        {"sq_AL.UTF-8", 1250},
        {"bs_BA.UTF-8", 1250},
        {"az_AZ.UTF-8", 1254},
        {"uz_UZ.UTF-8", 1254},
        {"fa_IR.UTF-8", 1256},
        {"ur_PK.UTF-8", 1256},
        {"el_GR.UTF-8", 1253},
        {"tr_TR.UTF-8", 1254},
        {"he_IL.UTF-8", 1255},
        {"ar_EG.UTF-8", 1256},
        {"lt_LT.UTF-8", 1257},
        {"et_EE", 1257},
        {"vi_VN", 1258},
        {"th_TH.UTF-8", 874},
        {"ja_JP.UTF-8", 932},
        {"zh_CN.UTF-8", 936},
        {"zh_TW.UTF-8", 950},
        {"ko_KR.UTF-8", 949},
        {"en_US.UTF-8", 1252},
        {"de_DE.UTF-8", 1252},
        {"C.UTF-8", 1252},
        {"POSIX", 1252},
        {"", 1252},
        {nullptr, 1252},
    };
    for (const locale_case& c : cases) {
        EXPECT_EQ(posix_ansi_code_page_of_locale(c.name), c.code_page)
            << (c.name == nullptr ? "(none)" : c.name);
    }
}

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
        posix_code_page table{};
        ASSERT_TRUE(posix_build_code_page(c.code_page, table)) << c.code_page;
        EXPECT_EQ(table.glyph_of_byte[c.byte], c.glyph)
            << "code page " << c.code_page << " byte " << int(c.byte);
    }
}

TEST(CodePageGlyphs, NoByteShowsAsAControlCharacter) {
    for (UINT code_page :
         {874u, 932u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u}) {
        posix_code_page table{};
        ASSERT_TRUE(posix_build_code_page(code_page, table)) << code_page;
        for (int b = 0; b < 256; ++b) {
            uint32_t glyph = table.glyph_of_byte[b];
            EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph <= 0x9F))
                << "code page " << code_page << " byte " << b;
        }
    }
}

TEST(CodePageGlyphs, TheDecodersTableKeepsCharactersButNotC1) {
    posix_code_page table{};
    ASSERT_TRUE(posix_build_code_page(1255, table));
    EXPECT_EQ(table.unicode_of_byte[0xC8], 0x05B8u);  // typed, a combining point is that byte
    EXPECT_EQ(table.unicode_of_byte[0x81], 0xFFFDu);
    EXPECT_EQ(table.unicode_of_byte[0x61], 0x61u);
}

TEST(UnknownCodePage, CannotBeBuilt) {
    posix_code_page table{};
    EXPECT_FALSE(posix_build_code_page(12345, table));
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
        int32_t length = posix_sgr_of_attribute(c.attribute, out);
        EXPECT_EQ(std::string(out, static_cast<size_t>(length)), c.sequence)
            << "attribute " << int(c.attribute);
    }
}

}  // namespace
