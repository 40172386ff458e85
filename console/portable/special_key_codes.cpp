// The second code of a special key, by scan code and the first modifier column that holds.
#include "console/portable/console_state.h"
#include "console/scan_codes.h"
#include "console/win_console.h"

namespace {

enum modifier_column { COLUMN_NONE, COLUMN_SHIFT, COLUMN_CTRL, COLUMN_ALT };

modifier_column column_of(uint8_t modifier_flags) {
    if ((modifier_flags & (RIGHT_ALT_PRESSED | LEFT_ALT_PRESSED)) != 0) return COLUMN_ALT;
    if ((modifier_flags & (RIGHT_CTRL_PRESSED | LEFT_CTRL_PRESSED)) != 0) return COLUMN_CTRL;
    if ((modifier_flags & SHIFT_PRESSED) != 0) return COLUMN_SHIFT;
    return COLUMN_NONE;
}

// Home to Del, in scan-code order; keypad plus keeps its scan code.
constexpr uint8_t CTRL_CURSOR_BLOCK[13] = {119, 141, 132, 142, 115, 143, 116,
                                           78,  117, 145, 118, 146, 147};
// Keypad minus, keypad 5 and keypad plus keep their scan code with Alt.
constexpr uint8_t ALT_CURSOR_BLOCK[13] = {151, 152, 153, 74,  155, 76, 157,
                                          78,  159, 160, 161, 162, 163};

}  // namespace

uint8_t translate_special_key(uint8_t s, uint8_t modifier_flags) {
    const modifier_column column = column_of(modifier_flags);
    if (s >= SCAN_DIGIT_1 && s <= SCAN_EQUALS)
        return column == COLUMN_ALT ? static_cast<uint8_t>(s + 118) : s;
    if (s >= SCAN_F1 && s <= SCAN_F10) {
        static constexpr uint8_t OFFSET[] = {0, 25, 35, 45};
        return static_cast<uint8_t>(s + OFFSET[column]);
    }
    if (s >= SCAN_HOME && s <= SCAN_DELETE) {
        if (column == COLUMN_CTRL) return CTRL_CURSOR_BLOCK[s - SCAN_HOME];
        if (column == COLUMN_ALT) return ALT_CURSOR_BLOCK[s - SCAN_HOME];
        return s;
    }
    switch (s) {
        case SCAN_TAB:
            return column == COLUMN_CTRL ? 148 : 15;
        case SCAN_ENTER:
            // Enter is an ordinary character, except with Alt.
            if (column == COLUMN_ALT) return 166;
            keyboard.special_pending = false;
            return column == COLUMN_CTRL ? 10 : 13;
        case SCAN_SLASH:
            return column == COLUMN_CTRL ? 149 : column == COLUMN_ALT ? 164 : 53;
        case SCAN_KEYPAD_MULTIPLY:
            return column == COLUMN_CTRL ? 150 : 55;
        case SCAN_F11: {
            static constexpr uint8_t F11[] = {133, 135, 137, 139};
            return F11[column];
        }
        case SCAN_F12: {
            static constexpr uint8_t F12[] = {134, 136, 138, 140};
            return F12[column];
        }
        default:
            return s;
    }
}
