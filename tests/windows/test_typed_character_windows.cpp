// A typed character from the console's input code page into the ANSI code page the program
// shows and stores text in, by the system's own code page tables.
#include <gtest/gtest.h>

#include "console/windows/standard_input.h"

namespace {

struct conversion_case {
    const char* what;
    UINT input_code_page;
    UINT ansi_code_page;
    unsigned char typed;
    unsigned char expected;
};

TEST(TypedCharacter, IsBroughtIntoTheAnsiCodePage) {
    const conversion_case cases[] = {
        // The Hungarian letters of the central European DOS page in the Windows page.
        {"o double acute, 852 to 1250", 852, 1250, 0x8B, 0xF5},
        {"e acute, 852 to 1250", 852, 1250, 0x82, 0xE9},
        {"a acute, 852 to 1250", 852, 1250, 0xA0, 0xE1},
        {"u double acute, 852 to 1250", 852, 1250, 0xFB, 0xFB},
        {"e acute, 437 to 1252", 437, 1252, 0x82, 0xE9},
        // A letter the ANSI code page lacks is '?', not a look-alike.
        {"o double acute, 852 to 1252", 852, 1252, 0x8B, '?'},
        // ASCII, and the same code page on both sides, are left as they are.
        {"a digit, 852 to 1250", 852, 1250, '7', '7'},
        {"the same code page", 1250, 1250, 0xF5, 0xF5},
        {"no console code page", 0, 1252, 0x8B, 0x8B},
    };
    for (const conversion_case& c : cases) {
        SCOPED_TRACE(c.what);
        const CHAR converted = typed_character_in_ansi(static_cast<CHAR>(c.typed),
                                                       c.input_code_page, c.ansi_code_page);
        EXPECT_EQ(static_cast<unsigned char>(converted), c.expected);
    }
}

}  // namespace
