// The PC keyboard's set-1 scan codes of the keys that the console's code names, once for every
// layer: a key event's wVirtualScanCode, and a special key's second code. The US layout
// (console/terminal/us_key_layout.cpp) gives every other key's.
#pragma once

#include <cstdint>

enum scan_code : uint8_t {
    SCAN_ESCAPE = 1,
    SCAN_DIGIT_1 = 2,  // the digit row runs on to SCAN_EQUALS
    SCAN_EQUALS = 13,
    SCAN_BACKSPACE = 14,
    SCAN_TAB = 15,
    SCAN_ENTER = 28,  // the keypad's Enter too, with the E0 prefix
    SCAN_CONTROL = 29,
    SCAN_LEFT_SHIFT = 42,
    SCAN_SLASH = 53,  // the keypad's slash too, with the E0 prefix
    SCAN_KEYPAD_MULTIPLY = 55,
    SCAN_ALT = 56,
    SCAN_CAPS_LOCK = 58,
    SCAN_F1 = 59,  // F1 to F10 run on to SCAN_F10
    SCAN_F10 = 68,
    SCAN_NUM_LOCK = 69,
    SCAN_SCROLL_LOCK = 70,
    // The cursor block, in the keypad's order, from Home to Delete.
    SCAN_HOME = 71,
    SCAN_UP = 72,
    SCAN_PAGE_UP = 73,
    SCAN_KEYPAD_MINUS = 74,
    SCAN_LEFT = 75,
    SCAN_KEYPAD_5 = 76,
    SCAN_RIGHT = 77,
    SCAN_KEYPAD_PLUS = 78,
    SCAN_END = 79,
    SCAN_DOWN = 80,
    SCAN_PAGE_DOWN = 81,
    SCAN_INSERT = 82,
    SCAN_DELETE = 83,
    SCAN_F11 = 87,
    SCAN_F12 = 88,
};
