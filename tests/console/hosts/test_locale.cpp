// The locale of the engine's hosts: which Windows code page a locale gets, the codeset its name
// gives, and the terminal's character set that the locale's variables name.
#include <gtest/gtest.h>
#include <locale.h>

#include <cstdlib>
#include <string>

#include "console/hosts/locale.h"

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
        {"abcdefghijk_XX.UTF-8", 1252},  // a language part longer than any language's
    };
    for (const locale_case& c : cases) {
        EXPECT_EQ(ansi_code_page_of_locale(c.name), c.code_page)
            << (c.name == nullptr ? "(none)" : c.name);
    }
}

TEST(CodesetOfLocaleName, IsThePartAfterTheDot) {
    struct name_case {
        const char* name;
        bool told;
        const char* codeset;
    };
    const name_case cases[] = {
        {"hu_HU.ISO-8859-2", true, "ISO-8859-2"},
        {"de_DE.iso885915@euro", true, "iso885915"},
        {"sr_RS.UTF-8@latin", true, "UTF-8"},
        {"C.UTF-8", true, "UTF-8"},
        {"C", true, "ANSI_X3.4-1968"},
        {"POSIX", true, "ANSI_X3.4-1968"},
        {nullptr, true, "ANSI_X3.4-1968"},  // no locale set at all
        {"hu_HU", false, "x"},              // only the locale itself knows
        {"de_DE@euro", false, "x"},
    };
    for (const name_case& c : cases) {
        char codeset[16] = "x";
        EXPECT_EQ(codeset_of_locale_name(c.name, codeset, sizeof codeset), c.told)
            << (c.name == nullptr ? "(none)" : c.name);
        EXPECT_STREQ(codeset, c.codeset) << (c.name == nullptr ? "(none)" : c.name);
    }
    char small[4];
    EXPECT_TRUE(codeset_of_locale_name("hu_HU.ISO-8859-2", small, sizeof small));
    EXPECT_STREQ(small, "ISO");
}

// The variables set for one case, put back as they were afterwards.
class LocaleVariables {
public:
    LocaleVariables(const char* all, const char* ctype, const char* lang) {
        const char* values[3] = {all, ctype, lang};
        for (int i = 0; i < 3; ++i) {
            const char* old = std::getenv(NAMES[i]);
            had_[i] = old != nullptr;
            if (old != nullptr) saved_[i] = old;
            if (values[i] == nullptr) {
                unsetenv(NAMES[i]);
            } else {
                setenv(NAMES[i], values[i], 1);
            }
        }
    }
    ~LocaleVariables() {
        for (int i = 0; i < 3; ++i) {
            if (had_[i]) {
                setenv(NAMES[i], saved_[i].c_str(), 1);
            } else {
                unsetenv(NAMES[i]);
            }
        }
    }

private:
    static constexpr const char* NAMES[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
    bool had_[3] = {};
    std::string saved_[3];
};

TEST(TerminalCharsetOfLocale, IsTheSetOfTheLocaleThatTheVariablesName) {
    struct locale_case {
        const char* all;
        const char* ctype;
        const char* lang;
        const char* set;  // the table's name; "UTF-8" or "ASCII" for those
    };
    const locale_case cases[] = {
        {"hu_HU.ISO-8859-2", "en_US.UTF-8", "en_US.UTF-8", "ISO-8859-2"},
        {"", "en_US.ISO-8859-1", "hu_HU.UTF-8", "ISO-8859-1"},  // an empty one does not count
        {nullptr, nullptr, "hu_HU.UTF-8", "UTF-8"},             // whether installed or not
        {nullptr, nullptr, "C.UTF-8", "UTF-8"},
        {nullptr, nullptr, "ru_RU.KOI8-R", "KOI8-R"},
        {nullptr, nullptr, "ja_JP.EUC-JP", "ASCII"},  // multibyte: ASCII alone
        {nullptr, nullptr, nullptr, "ASCII"},
        {"C", nullptr, "hu_HU.UTF-8", "ASCII"},
        {nullptr, nullptr, "xx_YY", "ASCII"},  // no such locale, and no codeset in the name
    };
    for (const locale_case& c : cases) {
        LocaleVariables variables(c.all, c.ctype, c.lang);
        terminal_charset set = terminal_charset_of_locale();
        std::string name = set.utf8 ? "UTF-8" : (set.table == nullptr ? "ASCII" : set.table->name);
        EXPECT_EQ(name, c.set) << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " "
                               << (c.lang ? c.lang : "-");
    }
}

TEST(TerminalCharsetOfLocale, OfANameWithoutCodesetIsTheLocalesOwn) {
    locale_t installed = newlocale(LC_CTYPE_MASK, "hu_HU", static_cast<locale_t>(0));
    if (installed == static_cast<locale_t>(0)) {
        GTEST_SKIP() << "hu_HU is not generated: tools/install-locales.sh makes it";
    }
    freelocale(installed);
    LocaleVariables variables("hu_HU", nullptr, nullptr);
    terminal_charset set = terminal_charset_of_locale();
    ASSERT_NE(set.table, nullptr);
    EXPECT_STREQ(set.table->name, "ISO-8859-2");
    // Asked, and put back: the program's own locale is still the C locale.
    EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
}

}  // namespace
