// Key events to key codes: the key state, the ignored keys, special keys and Alt composition.
#include "console/portable/console_state.h"
#include "console/scan_codes.h"
#include "console/win_console.h"
#include "errors/runtime.h"

key_state keyboard;

namespace {

// Tab with Shift is a special key of its own, though it has a character: its second code is
// its scan code.
constexpr uint8_t TAB_CHARACTER = 9;
constexpr uint8_t SHIFT_TAB_SECOND_CODE = SCAN_TAB;

// Shift, Ctrl, Alt and the three lock keys never make a key of their own.
bool is_ignored_key(WORD virtual_key) {
    switch (virtual_key) {
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
            return true;
        default:
            return false;
    }
}

// The digit of a keypad key by its scan code alone (so the cursor block counts too, and
// Num Lock plays no part); -1 for any other key.
int32_t keypad_digit(uint8_t scan_code) {
    switch (scan_code) {
        case SCAN_HOME:
            return 7;
        case SCAN_UP:
            return 8;
        case SCAN_PAGE_UP:
            return 9;
        case SCAN_LEFT:
            return 4;
        case SCAN_KEYPAD_5:
            return 5;
        case SCAN_RIGHT:
            return 6;
        case SCAN_END:
            return 1;
        case SCAN_DOWN:
            return 2;
        case SCAN_PAGE_DOWN:
            return 3;
        case SCAN_INSERT:
            return 0;
        default:
            return -1;
    }
}

// Returns true when the press makes a key ready; false when it was taken as a compose digit.
bool classify_key_press(const KEY_EVENT_RECORD& key) {
    const uint8_t character = static_cast<uint8_t>(key.uChar.AsciiChar);
    const uint8_t scan_code = static_cast<uint8_t>(key.wVirtualScanCode & 0xFF);
    const DWORD state = key.dwControlKeyState;
    // Only the left Alt key makes a key special. On many layouts the right Alt key (AltGr)
    // selects a key's third character, such as @ or the euro sign on a Hungarian keyboard:
    // what it types is an ordinary character. Either Alt key composes with keypad digits.
    if (character == 0 || (state & (ENHANCED_KEY | LEFT_ALT_PRESSED)) != 0) {
        keyboard.special_pending = true;
        keyboard.pending_key = translate_special_key(scan_code, static_cast<uint8_t>(state & 0xFF));
    } else if (character == TAB_CHARACTER && (state & SHIFT_PRESSED) != 0) {
        keyboard.special_pending = true;
        keyboard.pending_key = SHIFT_TAB_SECOND_CODE;
    } else {
        keyboard.special_pending = false;
        keyboard.pending_key = character;
    }
    keyboard.second_code_pending = keyboard.special_pending;
    const int32_t digit = keypad_digit(scan_code);
    if ((state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0 && digit >= 0) {
        keyboard.alt_compose_active = true;
        keyboard.alt_compose_code = static_cast<uint8_t>(keyboard.alt_compose_code * 10 + digit);
        keyboard.pending_key = 0;
        keyboard.special_pending = false;
        keyboard.second_code_pending = false;
        return false;
    }
    return true;
}

// Returns false and marks the input ended when the queue cannot be asked any more.
bool count_waiting_events(DWORD* count) {
    *count = 0;
    if (GetNumberOfConsoleInputEvents(input_line.input_handle, count) == FALSE) {
        keyboard.input_ended = true;
        return false;
    }
    return true;
}

}  // namespace

bool key_pressed() {
    if (keyboard.pending_key != 0 || keyboard.second_code_pending) return true;
    DWORD count = 0;
    if (!count_waiting_events(&count)) return false;
    while (count > 0) {
        INPUT_RECORD event{};
        DWORD read = 0;
        ReadConsoleInputA(input_line.input_handle, &event, 1, &read);
        if (read == 1 && event.EventType == KEY_EVENT) {
            const KEY_EVENT_RECORD& key = event.Event.KeyEvent;
            if (key.bKeyDown != FALSE && !is_ignored_key(key.wVirtualKeyCode)) {
                if (classify_key_press(key)) return true;
            } else if (key.bKeyDown == FALSE && key.wVirtualKeyCode == VK_MENU &&
                       keyboard.alt_compose_active && keyboard.alt_compose_code != 0) {
                keyboard.pending_key = keyboard.alt_compose_code;
                keyboard.special_pending = false;
                keyboard.alt_compose_active = false;
                keyboard.alt_compose_code = 0;
                return true;
            }
        }
        if (!count_waiting_events(&count)) return false;
    }
    return false;
}

int32_t read_key_or_end() {
    while (!key_pressed()) {
        if (keyboard.input_ended) return -1;
        WaitForSingleObject(input_line.input_handle, INFINITE);
    }
    if (keyboard.special_pending) {
        keyboard.special_pending = false;
        return 0;
    }
    const uint8_t code = keyboard.pending_key;
    keyboard.pending_key = 0;
    keyboard.second_code_pending = false;
    return code;
}

uint8_t read_key() {
    const int32_t code = read_key_or_end();
    return code < 0 ? 0 : static_cast<uint8_t>(code);
}

// A special key leaves its second code in pending_key; the program ends before it is read.
void wait_key() {
    read_key();
}
