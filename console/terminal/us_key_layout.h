// The keys a terminal can name, as a Windows console on a US layout reports them: virtual-key
// code, set-1 scan code, whether the scan code has the E0 prefix, and the character each
// modifier combination gives. The one US keyboard layout of the console: the key decoder, the
// real terminal's piped input and the test console's typing all take their keys from here.
#pragma once

#include <cstdint>

#include "console/scan_codes.h"
#include "console/win_console.h"

// Which bare modifier key a key is, so that the decoder can track left and right.
enum class modifier_key : uint8_t {
    none,
    left_shift,
    right_shift,
    left_ctrl,
    right_ctrl,
    left_alt,
    right_alt,
};

struct key_identity {
    WORD vk;
    uint8_t scan;
    bool enhanced;
    uint8_t plain;          // character without modifiers; 0: the key gives none
    uint8_t shifted;        // with Shift
    uint8_t ctrl;           // with Ctrl
    bool ctrl_needs_shift;  // the Ctrl character comes only with Ctrl+Shift (Ctrl+Shift+6 = 30)
    modifier_key modifier;
};

// The Windows state bits that a legacy byte implies beyond the key itself.
struct typed_key {
    const key_identity* key;  // null: the byte names no key
    DWORD state;
};

// A printable ASCII byte 0x20..0x7E: the US-layout key that types it, SHIFT_PRESSED when
// it is the shifted character of that key.
typed_key ascii_key(uint8_t byte);

// The key that types a byte arriving as a byte (piped input, a test's typed text): printable
// ASCII by the layout (SHIFT_PRESSED for a shifted character), CR Enter, BS Backspace, TAB
// Tab, ESC Esc, NUL Ctrl+Space; null for any other byte, which has no key of its own.
typed_key byte_key(uint8_t byte);

// A C0 control byte other than ESC, or DEL: Ctrl+letter, Enter, Tab, Backspace and the rest.
typed_key control_key(uint8_t byte);

// CSI n ~ (and the kitty protocol's keys written that way).
const key_identity* tilde_key(uint32_t number);

// CSI [1;m] X with a letter final; CSI Z is not among them (it is Tab with Shift).
const key_identity* csi_final_key(uint8_t final_byte);

// SS3 X: cursor keys in application mode, F1..F4, the keypad in application keypad mode.
const key_identity* ss3_final_key(uint8_t final_byte);

// The Linux console's CSI [ A .. CSI [ E: F1..F5.
const key_identity* linux_console_function_key(uint8_t final_byte);

// The kitty protocol's key code: a Unicode code point of the unshifted key or one of its
// private-use codes. A printable ASCII code is the key that types it (SHIFT_PRESSED for a
// capital, as tmux sends them). Null for codes that name no key here, and for other Unicode
// characters, which the caller turns into a plain character key.
typed_key kitty_key(uint32_t code);

const key_identity& escape_key();
const key_identity& tab_key();
const key_identity& f3_key();
// The numeric keypad's key of a digit 0..9, as with Num Lock on (the keys Alt composes with).
const key_identity& keypad_digit_key(int32_t digit);

// The character the key gives with the Windows state bits in `state`.
uint8_t key_character(const key_identity& key, DWORD state);
