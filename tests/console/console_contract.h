// The console contract: one table of screen-buffer cases (every buffer operation, clipping on
// every side, arguments out of range, the one-row window), run against every console the
// terminal can stand on: the in-memory test console, the real terminal's cell grid, and, in
// the Windows build, the system's console.
//
// Each case starts from a lettered buffer (row y, column x holds 'a' + columns * y + x, every
// attribute 0x07, the cursor in the top-left cell), makes one call and compares the call's
// result, the cells and the cursor with what the console must show.
#pragma once

#include <cstdint>

#include "console/win_console.h"

// A console under test: the handle of its buffer, on which the cases call the seam functions,
// and how to read the cursor and a cell back.
struct contract_console {
    const char* name;
    // A fresh buffer of columns x rows, lettered; false when the console cannot make one.
    bool (*start)(SHORT columns, SHORT rows);
    HANDLE (*output)();
    COORD (*cursor)();
    uint8_t (*char_at)(SHORT x, SHORT y);
    WORD (*attribute_at)(SHORT x, SHORT y);
    // The system's console as wine provides it: where wine departs from the documented
    // console, a case says what wine shows instead.
    bool is_wine;
};

// Runs every case against the console, as GoogleTest expectations.
void expect_console_contract(const contract_console& console);

// Letters a buffer through the console's own write call (for the start functions).
void letter_buffer(const contract_console& console, SHORT columns, SHORT rows);
