// The second code of a special key, by scan code and the first modifier column that holds.
#include "console/portable/console_state.h"
#include "console/win_console.h"

namespace {

enum modifier_column { COLUMN_NONE, COLUMN_SHIFT, COLUMN_CTRL, COLUMN_ALT };

modifier_column column_of(uint8_t modifier_flags) {
    if ((modifier_flags & (RIGHT_ALT_PRESSED | LEFT_ALT_PRESSED)) != 0) return COLUMN_ALT;
    if ((modifier_flags & (RIGHT_CTRL_PRESSED | LEFT_CTRL_PRESSED)) != 0) return COLUMN_CTRL;
    if ((modifier_flags & SHIFT_PRESSED) != 0) return COLUMN_SHIFT;
    return COLUMN_NONE;
}

// Home (71) to Del (83), in scan-code order; keypad plus keeps 78.
constexpr uint8_t CTRL_CURSOR_BLOCK[13] = {119, 141, 132, 142, 115, 143, 116,
                                           78,  117, 145, 118, 146, 147};
// Keypad minus (74), keypad 5 (76) and keypad plus (78) keep their scan code with Alt.
constexpr uint8_t ALT_CURSOR_BLOCK[13] = {151, 152, 153, 74,  155, 76, 157,
                                          78,  159, 160, 161, 162, 163};

}  // namespace

uint8_t translate_special_key(uint8_t s, uint8_t modifier_flags) {
    const modifier_column column = column_of(modifier_flags);
    if (s >= 2 && s <= 13) return column == COLUMN_ALT ? static_cast<uint8_t>(s + 118) : s;
    if (s >= 59 && s <= 68) {
        static constexpr uint8_t OFFSET[] = {0, 25, 35, 45};
        return static_cast<uint8_t>(s + OFFSET[column]);
    }
    if (s >= 71 && s <= 83) {
        if (column == COLUMN_CTRL) return CTRL_CURSOR_BLOCK[s - 71];
        if (column == COLUMN_ALT) return ALT_CURSOR_BLOCK[s - 71];
        return s;
    }
    switch (s) {
        case 15:
            return column == COLUMN_CTRL ? 148 : 15;
        case 28:
            // Enter is an ordinary character, except with Alt.
            if (column == COLUMN_ALT) return 166;
            keyboard.special_pending = false;
            return column == COLUMN_CTRL ? 10 : 13;
        case 53:
            return column == COLUMN_CTRL ? 149 : column == COLUMN_ALT ? 164 : 53;
        case 55:
            return column == COLUMN_CTRL ? 150 : 55;
        case 87: {
            static constexpr uint8_t F11[] = {133, 135, 137, 139};
            return F11[column];
        }
        case 88: {
            static constexpr uint8_t F12[] = {134, 136, 138, 140};
            return F12[column];
        }
        default:
            return s;
    }
}
