// The user's locale through the C library's locale functions: its Windows ANSI code page and
// the terminal's character set, which the locale's is. Shared by the hosts of the engine (the
// POSIX terminal, the web page, whose C library has the same functions); internal to them.
#pragma once

#include <cstddef>

#include "console/terminal/terminal_charset.h"
#include "console/win_console.h"

// The Windows ANSI code page of a locale name such as "hu_HU.UTF-8"; the Western one when unknown.
UINT ansi_code_page_of_locale(const char* locale_name);
// The codeset that a locale's name gives, cut to fit `size`: the part after the dot
// ("ISO-8859-2" of "hu_HU.ISO-8859-2@euro"), ASCII's for the C locale (no name, "C", "POSIX").
// False, with nothing written, for a name without one ("hu_HU").
bool codeset_of_locale_name(const char* name, char* codeset, size_t size);
// The character set of the user's locale (LC_CTYPE): the codeset its name gives, else the C
// library's codeset of it; ASCII when neither tells.
terminal_charset terminal_charset_of_locale();
