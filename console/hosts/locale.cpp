// The locale: the ANSI code page of the user's locale, and the terminal's character set, which
// the locale's is.
#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "console/hosts/locale.h"

namespace {

UINT ansi_code_page = 0;  // 0 until asked for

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

// The locale's name as the C library takes it: the first of these that is set.
const char* locale_name() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return nullptr;
}

}  // namespace

UINT ansi_code_page_of_locale(const char* locale_name) {
    if (locale_name == nullptr) return WESTERN_CODE_PAGE;
    // The language is the name's leading lower-case letters, compared in place: no copy that
    // a long name could overrun or leave unterminated.
    size_t length = 0;
    while (locale_name[length] >= 'a' && locale_name[length] <= 'z')
        ++length;
    const std::string_view language(locale_name, length);
    const char* rest = locale_name + length;
    if (language == "zh") {
        bool traditional = std::strncmp(rest, "_TW", 3) == 0 || std::strncmp(rest, "_HK", 3) == 0 ||
                           std::strncmp(rest, "_MO", 3) == 0;
        return traditional ? 950 : 936;
    }
    // Serbian in Latin letters uses the Central European code page.
    if (language == "sr" && std::strstr(rest, "@latin") != nullptr) return 1250;
    // A language written in Cyrillic letters, as Uzbek may be, uses the Cyrillic code page.
    if (std::strstr(rest, "@cyrillic") != nullptr) return 1251;
    for (const language_code_page& entry : LANGUAGE_CODE_PAGES) {
        if (language == entry.language) return entry.code_page;
    }
    return WESTERN_CODE_PAGE;
}

UINT GetACP() {
    if (ansi_code_page == 0) ansi_code_page = ansi_code_page_of_locale(locale_name());
    return ansi_code_page;
}

bool codeset_of_locale_name(const char* name, char* codeset, size_t size) {
    if (size == 0) return false;
    if (name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) {
        std::snprintf(codeset, size, "%s", "ANSI_X3.4-1968");
        return true;
    }
    const char* dot = std::strchr(name, '.');
    if (dot == nullptr) return false;
    size_t length = 0;
    for (const char* c = dot + 1; *c != '\0' && *c != '@' && length + 1 < size; ++c)
        codeset[length++] = *c;
    codeset[length] = '\0';
    return true;
}

terminal_charset terminal_charset_of_locale() {
    char codeset[64] = "";
    // A locale's name carries its codeset by the C library's convention ("hu_HU.ISO-8859-2"),
    // so loading the locale, which allocates, is left to a name without one ("hu_HU"). The
    // name decides also for a locale that is not installed: it still names the terminal's set.
    if (!codeset_of_locale_name(locale_name(), codeset, sizeof codeset)) {
        // The locale is taken for the question alone and put back: nothing else of the
        // program depends on it. A locale that is not there leaves ASCII alone.
        char previous[256] = "C";
        const char* current = setlocale(LC_CTYPE, nullptr);
        if (current != nullptr && std::strlen(current) < sizeof previous) {
            std::strcpy(previous, current);
        }
        if (setlocale(LC_CTYPE, "") != nullptr) {
            std::snprintf(codeset, sizeof codeset, "%s", nl_langinfo(CODESET));
            setlocale(LC_CTYPE, previous);
        }
    }
    return terminal_charset_of_codeset(codeset);
}
