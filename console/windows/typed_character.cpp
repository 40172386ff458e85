// A typed character from the console's input code page into the ANSI code page.
#include "console/windows/standard_input.h"

CHAR typed_character_in_ansi(CHAR character, UINT input_code_page, UINT ansi_code_page) {
    const auto byte = static_cast<unsigned char>(character);
    // ASCII is the same in every single-byte code page the console offers.
    if (input_code_page == ansi_code_page || byte < 0x80 || input_code_page == 0) return character;
    WCHAR wide = 0;
    if (MultiByteToWideChar(input_code_page, 0, &character, 1, &wide, 1) != 1) return '?';
    CHAR converted = 0;
    BOOL no_such_character = FALSE;
    // No best fit: a letter the ANSI code page lacks shows as '?', not as a look-alike letter.
    if (WideCharToMultiByte(ansi_code_page, WC_NO_BEST_FIT_CHARS, &wide, 1, &converted, 1, nullptr,
                            &no_such_character) != 1 ||
        no_such_character != FALSE) {
        return '?';
    }
    return converted;
}
