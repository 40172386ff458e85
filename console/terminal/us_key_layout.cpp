/*
 * Maps what a terminal sends to keys of a US keyboard and gives the character a key types under
 * given modifiers. Constant key records come first, then tables that pair sequence numbers or
 * final bytes with pointers to them, then lookups that scan those tables linearly. A lookup miss
 * is a null key, which callers must test before use. The byte and kitty lookups also return the
 * Shift or Ctrl state that the input itself implies; decoder_build_key ORs in the reported
 * modifiers and passes the sum to key_character. Nothing here changes at run time, so returned
 * pointers and references stay valid for the whole program.
 */
#include "console/terminal/us_key_layout.h"
#include "console/scan_codes.h"

// All three character slots are 0, so key_character returns 0 for such a key whatever modifiers
// are held.
static constexpr key_identity plain_key(WORD vk, uint8_t scan, bool enhanced = false) {
    return {vk, scan, enhanced, 0, 0, 0, false, modifier_key::none};
}

// The default ctrl of 0 means that Ctrl with this key types no character. With ctrl_needs_shift
// set, the code in ctrl appears only while Shift is held too. The enhanced flag is fixed to false,
// so an E0-prefixed key needs another helper or a written-out record.
static constexpr key_identity char_key(WORD vk, uint8_t scan, uint8_t plain, uint8_t shifted,
                                       uint8_t ctrl = 0, bool ctrl_needs_shift = false) {
    return {vk, scan, false, plain, shifted, ctrl, ctrl_needs_shift, modifier_key::none};
}

// Takes the uppercase letter, which is also the Windows virtual-key code. 'C' gives vk 0x43, plain
// 'c', shifted 'C' and ctrl 'C' - 'A' + 1 = 3. A lowercase argument would give a wrong vk and
// wrong characters.
static constexpr key_identity letter_key(char letter, uint8_t scan) {
    const auto lower = static_cast<uint8_t>(letter - 'A' + 'a');
    return char_key(static_cast<WORD>(letter), scan, lower, static_cast<uint8_t>(letter),
                    static_cast<uint8_t>(letter - 'A' + 1));
}

// The same character fills the plain and shifted slots, so Shift does not change what a keypad key
// types; with Ctrl it types nothing.
static constexpr key_identity keypad_key(WORD vk, uint8_t scan, uint8_t character,
                                         bool enhanced = false) {
    return {vk, scan, enhanced, character, character, 0, false, modifier_key::none};
}

// A `which` other than none makes decoder_build_key record the key as held or released and rebuild
// its state flags from that, instead of treating the event as an ordinary key that shows which
// modifiers are up.
static constexpr key_identity bare_modifier(WORD vk, uint8_t scan, bool enhanced,
                                            modifier_key which) {
    return {vk, scan, enhanced, 0, 0, 0, false, which};
}

constexpr WORD VK_SEPARATOR_KEY = 0x6C;  // VK_SEPARATOR: the keypad comma of some layouts

// The US layout's character keys. Ctrl gives the C0 code on letters and on [ \ ], and on 6
// and - only together with Shift.
constexpr key_identity US_LAYOUT[] = {
    char_key(VK_SPACE, 57, ' ', ' ', ' '),
    char_key(VK_OEM_3, 41, '`', '~'),
    char_key('1', SCAN_DIGIT_1, '1', '!'),
    char_key('2', 3, '2', '@'),
    char_key('3', 4, '3', '#'),
    char_key('4', 5, '4', '$'),
    char_key('5', 6, '5', '%'),
    char_key('6', 7, '6', '^', 30, true),
    char_key('7', 8, '7', '&'),
    char_key('8', 9, '8', '*'),
    char_key('9', 10, '9', '('),
    char_key('0', 11, '0', ')'),
    char_key(VK_OEM_MINUS, 12, '-', '_', 31, true),
    char_key(VK_OEM_PLUS, SCAN_EQUALS, '=', '+'),
    letter_key('Q', 16),
    letter_key('W', 17),
    letter_key('E', 18),
    letter_key('R', 19),
    letter_key('T', 20),
    letter_key('Y', 21),
    letter_key('U', 22),
    letter_key('I', 23),
    letter_key('O', 24),
    letter_key('P', 25),
    char_key(VK_OEM_4, 26, '[', '{', 27),
    char_key(VK_OEM_6, 27, ']', '}', 29),
    letter_key('A', 30),
    letter_key('S', 31),
    letter_key('D', 32),
    letter_key('F', 33),
    letter_key('G', 34),
    letter_key('H', 35),
    letter_key('J', 36),
    letter_key('K', 37),
    letter_key('L', 38),
    char_key(VK_OEM_1, 39, ';', ':'),
    char_key(VK_OEM_7, 40, '\'', '"'),
    char_key(VK_OEM_5, 43, '\\', '|', 28),
    letter_key('Z', 44),
    letter_key('X', 45),
    letter_key('C', 46),
    letter_key('V', 47),
    letter_key('B', 48),
    letter_key('N', 49),
    letter_key('M', 50),
    char_key(VK_OEM_COMMA, 51, ',', '<'),
    char_key(VK_OEM_PERIOD, 52, '.', '>'),
    char_key(VK_OEM_2, SCAN_SLASH, '/', '?'),
};

// Escape gives 27 plain, with Shift and with Ctrl.
constexpr key_identity ESCAPE = char_key(VK_ESCAPE, SCAN_ESCAPE, 27, 27, 27);
// Ctrl changes the character from 8 to 127: kitty code 127 with modifier parameter 5 (bits 4,
// Ctrl) comes out as Backspace with character 127.
constexpr key_identity BACKSPACE = char_key(VK_BACK, SCAN_BACKSPACE, 8, 8, 127);
// Shift+Tab still has character 9, so a reader tells it from Tab by the Shift flag. Ctrl+Tab has
// character 0.
constexpr key_identity TAB = char_key(VK_TAB, SCAN_TAB, 9, 9);
// Ctrl+Enter gives 10, a line feed, where Enter alone gives 13.
constexpr key_identity ENTER = char_key(VK_RETURN, SCAN_ENTER, 13, 13, 10);
// Written out in full because it needs both the enhanced flag, which char_key cannot set, and a
// Ctrl character, which keypad_key cannot set. Only the enhanced flag tells it from ENTER.
constexpr key_identity KEYPAD_ENTER = {VK_RETURN, SCAN_ENTER, true,  13,
                                       13,        10,         false, modifier_key::none};

// The separate cursor block and the six editing keys: E0-prefixed, no character.
constexpr key_identity UP = plain_key(VK_UP, SCAN_UP, true);
constexpr key_identity DOWN = plain_key(VK_DOWN, SCAN_DOWN, true);
constexpr key_identity LEFT = plain_key(VK_LEFT, SCAN_LEFT, true);
constexpr key_identity RIGHT = plain_key(VK_RIGHT, SCAN_RIGHT, true);
constexpr key_identity HOME = plain_key(VK_HOME, SCAN_HOME, true);
constexpr key_identity END = plain_key(VK_END, SCAN_END, true);
constexpr key_identity PAGE_UP = plain_key(VK_PRIOR, SCAN_PAGE_UP, true);
constexpr key_identity PAGE_DOWN = plain_key(VK_NEXT, SCAN_PAGE_DOWN, true);
constexpr key_identity INSERT = plain_key(VK_INSERT, SCAN_INSERT, true);
constexpr key_identity DELETE_KEY = plain_key(VK_DELETE, SCAN_DELETE, true);

constexpr key_identity F1 = plain_key(VK_F1, SCAN_F1);
// F1 to F9 have consecutive scan codes, so these are offsets from SCAN_F1; F10, F11 and F12 use
// constants of their own.
constexpr key_identity F2 = plain_key(VK_F2, SCAN_F1 + 1);
constexpr key_identity F3 = plain_key(VK_F3, SCAN_F1 + 2);
constexpr key_identity F4 = plain_key(VK_F4, SCAN_F1 + 3);
constexpr key_identity F5 = plain_key(VK_F5, SCAN_F1 + 4);
constexpr key_identity F6 = plain_key(VK_F6, SCAN_F1 + 5);
constexpr key_identity F7 = plain_key(VK_F7, SCAN_F1 + 6);
constexpr key_identity F8 = plain_key(VK_F8, SCAN_F1 + 7);
constexpr key_identity F9 = plain_key(VK_F9, SCAN_F1 + 8);
constexpr key_identity F10 = plain_key(VK_F10, SCAN_F10);
constexpr key_identity F11 = plain_key(VK_F11, SCAN_F11);
constexpr key_identity F12 = plain_key(VK_F12, SCAN_F12);

// The keypad keeps its own scan codes in both of its meanings (digit and navigation), which
// is what lets Alt with keypad digits compose a character.
constexpr key_identity KEYPAD_DIGIT[10] = {
    keypad_key(VK_NUMPAD0, SCAN_INSERT, '0'), keypad_key(VK_NUMPAD1, SCAN_END, '1'),
    keypad_key(VK_NUMPAD2, SCAN_DOWN, '2'),   keypad_key(VK_NUMPAD3, SCAN_PAGE_DOWN, '3'),
    keypad_key(VK_NUMPAD4, SCAN_LEFT, '4'),   keypad_key(VK_NUMPAD5, SCAN_KEYPAD_5, '5'),
    keypad_key(VK_NUMPAD6, SCAN_RIGHT, '6'),  keypad_key(VK_NUMPAD7, SCAN_HOME, '7'),
    keypad_key(VK_NUMPAD8, SCAN_UP, '8'),     keypad_key(VK_NUMPAD9, SCAN_PAGE_UP, '9'),
};
constexpr key_identity KEYPAD_DECIMAL = keypad_key(VK_DECIMAL, SCAN_DELETE, '.');
// Has the scan code of the main block's slash key; the virtual-key code and the enhanced flag tell
// the two apart.
constexpr key_identity KEYPAD_DIVIDE = keypad_key(VK_DIVIDE, SCAN_SLASH, '/', true);
constexpr key_identity KEYPAD_MULTIPLY = keypad_key(VK_MULTIPLY, SCAN_KEYPAD_MULTIPLY, '*');
constexpr key_identity KEYPAD_SUBTRACT = keypad_key(VK_SUBTRACT, SCAN_KEYPAD_MINUS, '-');
constexpr key_identity KEYPAD_ADD = keypad_key(VK_ADD, SCAN_KEYPAD_PLUS, '+');
constexpr key_identity KEYPAD_SEPARATOR = keypad_key(VK_SEPARATOR_KEY, 126, ',');
// A PC keypad has no '=': the character alone, as for a key the layout does not know.
constexpr key_identity KEYPAD_EQUAL = keypad_key(0, 0, '=');

// These share virtual-key and scan codes with the cursor block above and differ only in lacking
// the enhanced flag. Mixing up the two sets would make a keypad key look like a dedicated cursor
// key.
constexpr key_identity KEYPAD_INSERT = plain_key(VK_INSERT, SCAN_INSERT);
constexpr key_identity KEYPAD_END = plain_key(VK_END, SCAN_END);
constexpr key_identity KEYPAD_DOWN = plain_key(VK_DOWN, SCAN_DOWN);
constexpr key_identity KEYPAD_PAGE_DOWN = plain_key(VK_NEXT, SCAN_PAGE_DOWN);
constexpr key_identity KEYPAD_LEFT = plain_key(VK_LEFT, SCAN_LEFT);
constexpr key_identity KEYPAD_CLEAR = plain_key(VK_CLEAR, SCAN_KEYPAD_5);
constexpr key_identity KEYPAD_RIGHT = plain_key(VK_RIGHT, SCAN_RIGHT);
constexpr key_identity KEYPAD_HOME = plain_key(VK_HOME, SCAN_HOME);
constexpr key_identity KEYPAD_UP = plain_key(VK_UP, SCAN_UP);
constexpr key_identity KEYPAD_PAGE_UP = plain_key(VK_PRIOR, SCAN_PAGE_UP);
constexpr key_identity KEYPAD_DELETE = plain_key(VK_DELETE, SCAN_DELETE);

constexpr key_identity MENU = plain_key(VK_APPS, 93, true);

// A row keyed by a full number, for CSI number ~ sequences and kitty key codes. The key points at
// one of the constants above, so several numbers can share a key, as 1 and 7 do for Home.
struct numbered_key {
    uint32_t number;
    const key_identity* key;
};

// A row keyed by the byte that ends a sequence. The same byte can mean different keys in different
// tables, so the caller has to choose the table by how the sequence began.
struct final_key {
    uint8_t final_byte;
    const key_identity* key;
};

// clang-format off
constexpr numbered_key TILDE_KEYS[] = {
    {1, &HOME},              // tmux, screen, the Linux console
    {2, &INSERT},
    {3, &DELETE_KEY},
    {4, &END},               // tmux, screen, the Linux console
    {5, &PAGE_UP},
    {6, &PAGE_DOWN},
    {7, &HOME},              // rxvt
    {8, &END},               // rxvt
    {11, &F1},               // rxvt
    {12, &F2},               // rxvt
    {13, &F3},               // rxvt, and kitty since it stopped sending CSI R
    {14, &F4},               // rxvt
    {15, &F5},
    {17, &F6},
    {18, &F7},
    {19, &F8},
    {20, &F9},
    {21, &F10},
    {23, &F11},
    {24, &F12},
    {29, &MENU},             // kitty 0.26.5
    {57427, &KEYPAD_CLEAR},  // kitty's KP_BEGIN
};

// 'R' is looked up only after take_cursor_report has declined the sequence, since a cursor report
// ends in the same byte. 'Z' has no row because decoder_dispatch_csi handles it first, as Tab with
// Shift.
constexpr final_key CSI_FINAL_KEYS[] = {
    {'A', &UP},
    {'B', &DOWN},
    {'C', &RIGHT},
    {'D', &LEFT},
    {'E', &KEYPAD_CLEAR},
    {'G', &KEYPAD_CLEAR},    // the Linux console's keypad 5
    {'F', &END},
    {'H', &HOME},
    {'P', &F1},
    {'Q', &F2},
    {'R', &F3},
    {'S', &F4},
};
// clang-format on

constexpr final_key SS3_FINAL_KEYS[] = {
    {'A', &UP},
    {'B', &DOWN},
    {'C', &RIGHT},
    {'D', &LEFT},
    {'E', &KEYPAD_CLEAR},
    {'F', &END},
    {'H', &HOME},
    {'P', &F1},
    {'Q', &F2},
    {'R', &F3},
    {'S', &F4},
    {'M', &KEYPAD_ENTER},
    {'X', &KEYPAD_EQUAL},
    {'j', &KEYPAD_MULTIPLY},
    {'k', &KEYPAD_ADD},
    {'l', &KEYPAD_SEPARATOR},
    {'m', &KEYPAD_SUBTRACT},
    {'o', &KEYPAD_DIVIDE},
    // The digit and point keys' application forms arrive only with Num Lock off: with it on,
    // every terminal sends the plain digits even in application keypad mode. Off, a PC
    // keypad's digit keys are its navigation keys, which the console reports as Left, Home
    // and the rest without the enhanced flag; so are these (keypad 5 is Clear).
    {'n', &KEYPAD_DELETE},
    {'p', &KEYPAD_INSERT},
    {'q', &KEYPAD_END},
    {'r', &KEYPAD_DOWN},
    {'s', &KEYPAD_PAGE_DOWN},
    {'t', &KEYPAD_LEFT},
    {'u', &KEYPAD_CLEAR},
    {'v', &KEYPAD_RIGHT},
    {'w', &KEYPAD_HOME},
    {'x', &KEYPAD_UP},
    {'y', &KEYPAD_PAGE_UP},
};

// Kept apart from CSI_FINAL_KEYS because the letters collide: 'A' is F1 here and Up there.
constexpr final_key LINUX_CONSOLE_KEYS[] = {
    {'A', &F1}, {'B', &F2}, {'C', &F3}, {'D', &F4}, {'E', &F5},
};

constexpr key_identity CAPS_LOCK = plain_key(VK_CAPITAL, SCAN_CAPS_LOCK);
constexpr key_identity SCROLL_LOCK = plain_key(VK_SCROLL, SCAN_SCROLL_LOCK);
// Num Lock and Pause share a scan code; the virtual-key code and the enhanced flag separate them.
constexpr key_identity NUM_LOCK = plain_key(VK_NUMLOCK, SCAN_NUM_LOCK, true);
// Shares its scan code with the keypad's multiply key, but is enhanced.
constexpr key_identity PRINT_SCREEN = plain_key(VK_SNAPSHOT, SCAN_KEYPAD_MULTIPLY, true);
constexpr key_identity PAUSE = plain_key(VK_PAUSE, SCAN_NUM_LOCK);
constexpr key_identity LEFT_SHIFT =
    bare_modifier(VK_SHIFT, SCAN_LEFT_SHIFT, false, modifier_key::left_shift);
// Both Shift keys report VK_SHIFT without the enhanced flag, so the scan code is what tells right
// from left in the event.
constexpr key_identity RIGHT_SHIFT = bare_modifier(VK_SHIFT, 54, false, modifier_key::right_shift);
constexpr key_identity LEFT_CTRL =
    bare_modifier(VK_CONTROL, SCAN_CONTROL, false, modifier_key::left_ctrl);
// Left and right Ctrl share virtual-key and scan codes, and only the enhanced flag marks the right
// one. The two Alt keys below follow the same pattern.
constexpr key_identity RIGHT_CTRL =
    bare_modifier(VK_CONTROL, SCAN_CONTROL, true, modifier_key::right_ctrl);
constexpr key_identity LEFT_ALT = bare_modifier(VK_MENU, SCAN_ALT, false, modifier_key::left_alt);
constexpr key_identity RIGHT_ALT = bare_modifier(VK_MENU, SCAN_ALT, true, modifier_key::right_alt);
// Built as plain keys because no modifier_key value is tracked for them; the decoder therefore
// handles their events like any other key's.
constexpr key_identity LEFT_WIN = plain_key(VK_LWIN, 91, true);
constexpr key_identity RIGHT_WIN = plain_key(VK_RWIN, 92, true);

// The kitty protocol's codes other than printable ASCII. Hyper, Meta, ISO level 5 and the
// media keys have no Windows key and are left out (dropped).
constexpr numbered_key KITTY_KEYS[] = {
    {8, &BACKSPACE},
    {9, &TAB},
    {13, &ENTER},
    {27, &ESCAPE},
    {127, &BACKSPACE},
    {57358, &CAPS_LOCK},
    {57359, &SCROLL_LOCK},
    {57360, &NUM_LOCK},
    {57361, &PRINT_SCREEN},
    {57362, &PAUSE},
    {57363, &MENU},
    {57399, &KEYPAD_DIGIT[0]},
    {57400, &KEYPAD_DIGIT[1]},
    {57401, &KEYPAD_DIGIT[2]},
    {57402, &KEYPAD_DIGIT[3]},
    {57403, &KEYPAD_DIGIT[4]},
    {57404, &KEYPAD_DIGIT[5]},
    {57405, &KEYPAD_DIGIT[6]},
    {57406, &KEYPAD_DIGIT[7]},
    {57407, &KEYPAD_DIGIT[8]},
    {57408, &KEYPAD_DIGIT[9]},
    {57409, &KEYPAD_DECIMAL},
    {57410, &KEYPAD_DIVIDE},
    {57411, &KEYPAD_MULTIPLY},
    {57412, &KEYPAD_SUBTRACT},
    {57413, &KEYPAD_ADD},
    {57414, &KEYPAD_ENTER},
    {57415, &KEYPAD_EQUAL},
    {57416, &KEYPAD_SEPARATOR},
    {57417, &KEYPAD_LEFT},
    {57418, &KEYPAD_RIGHT},
    {57419, &KEYPAD_UP},
    {57420, &KEYPAD_DOWN},
    {57421, &KEYPAD_PAGE_UP},
    {57422, &KEYPAD_PAGE_DOWN},
    {57423, &KEYPAD_HOME},
    {57424, &KEYPAD_END},
    {57425, &KEYPAD_INSERT},
    {57426, &KEYPAD_DELETE},
    {57427, &KEYPAD_CLEAR},
    {57441, &LEFT_SHIFT},
    {57442, &LEFT_CTRL},
    {57443, &LEFT_ALT},
    {57444, &LEFT_WIN},
    {57447, &RIGHT_SHIFT},
    {57448, &RIGHT_CTRL},
    {57449, &RIGHT_ALT},
    {57450, &RIGHT_WIN},
    {57453, &RIGHT_ALT},  // ISO level 3 shift: AltGr
};

// A template so that the array keeps its length and the range-for works for tables of different
// sizes. The first match wins, so a number listed twice would hide its later row.
template <typename Table>
static const key_identity* find_numbered(const Table& table, uint32_t number) {
    for (const numbered_key& entry : table) {
        if (entry.number == number) return entry.key;
    }
    // For example, CSI 16 ~ has no row in TILDE_KEYS; the null makes emit_built queue nothing.
    return nullptr;
}

template <typename Table>
static const key_identity* find_final(const Table& table, uint8_t final_byte) {
    for (const final_key& entry : table) {
        if (entry.final_byte == final_byte) return entry.key;
    }
    return nullptr;
}

// Finds the key and Shift state that type a printable ASCII character. '%' gives the 5 key with
// SHIFT_PRESSED, from which key_character gets '%' back. Any byte the layout does not type, such
// as a control byte or one from 0x80 up, gives a null key.
typed_key ascii_key(uint8_t byte) {
    for (const key_identity& key : US_LAYOUT) {
        // The plain test must come first: Space has the same character in both slots and would
        // otherwise be reported with Shift.
        if (key.plain == byte) return {&key, 0};
        if (key.shifted == byte) return {&key, SHIFT_PRESSED};
    }
    return {nullptr, 0};
}

// Accepts just five control bytes as keys and sends the rest to ascii_key, so 0x03, 0x0A and 0x7F
// give a null key here, although control_key knows them.
typed_key byte_key(uint8_t byte) {
    switch (byte) {
        case 0x00:
        case 0x08:
        case 0x09:
        case 0x0D:
        case 0x1B:
            return control_key(byte);
        default:
            return ascii_key(byte);
    }
}

// 0A is taken as keypad Enter, not Ctrl+J: tmux sends it for keypad Enter, and either way the
// line editor must see an Enter rather than store a line feed.
typed_key control_key(uint8_t byte) {
    // The single cases must be settled before the letter range below, which also covers 08, 09, 0A
    // and 0D and would turn them into Ctrl+H, I, J and M.
    switch (byte) {
        case 0x00:
            // Relies on Space staying the first row of US_LAYOUT. Its Ctrl character is ' ', so
            // key_character gives 0x20 for this key, not 0x00.
            return {&US_LAYOUT[0], LEFT_CTRL_PRESSED};  // Ctrl+Space, Ctrl+@, Ctrl+2
        case 0x08:
            return {&BACKSPACE, 0};  // also Ctrl+Backspace and Ctrl+H
        case 0x09:
            return {&TAB, 0};
        case 0x0A:
            return {&KEYPAD_ENTER, 0};
        case 0x0D:
            return {&ENTER, 0};
        case 0x1B:
            return {&ESCAPE, 0};
        case 0x1C:
            // Only the key is taken from ascii_key; its Shift state is replaced by Ctrl. The key's
            // Ctrl character is 28, so the byte 0x1C comes back from key_character.
            return {ascii_key('\\').key, LEFT_CTRL_PRESSED};
        case 0x1D:
            return {ascii_key(']').key, LEFT_CTRL_PRESSED};
        case 0x1E:
            // Shift has to be in the state: the 6 key has ctrl_needs_shift set, and with Ctrl
            // alone key_character would return 0 instead of 30. The '-' key below is the same,
            // with 31.
            return {ascii_key('6').key, LEFT_CTRL_PRESSED | SHIFT_PRESSED};
        case 0x1F:
            return {ascii_key('-').key, LEFT_CTRL_PRESSED | SHIFT_PRESSED};
        case 0x7F:
            // No Ctrl is reported, so the character becomes 8, not the 127 that was received.
            return {&BACKSPACE, 0};
        default:
            break;
    }
    if (byte >= 0x01 && byte <= 0x1A) {
        // 0x03 becomes 'a' + 2 = 'c', thus the C key with Ctrl, whose Ctrl character is 3 again.
        // The left Ctrl flag is a fixed choice, as the byte does not tell the side.
        return {ascii_key(static_cast<uint8_t>('a' + byte - 1)).key, LEFT_CTRL_PRESSED};
    }
    // Reached for 0x20 to 0x7E and for 0x80 and above, which are not control codes of this set.
    return {nullptr, 0};
}

const key_identity* tilde_key(uint32_t number) {
    return find_numbered(TILDE_KEYS, number);
}

// Null for an unknown final byte; emit_built then drops the sequence.
const key_identity* csi_final_key(uint8_t final_byte) {
    return find_final(CSI_FINAL_KEYS, final_byte);
}

const key_identity* ss3_final_key(uint8_t final_byte) {
    return find_final(SS3_FINAL_KEYS, final_byte);
}

const key_identity* linux_console_function_key(uint8_t final_byte) {
    return find_final(LINUX_CONSOLE_KEYS, final_byte);
}

// A printable code may carry Shift in the returned state, while the keys from KITTY_KEYS carry
// none. Null does not yet mean that the key is dropped: for 233, emit_code_key makes a character
// event without a virtual-key code, and it drops private-use codes.
typed_key kitty_key(uint32_t code) {
    // The range ends at 0x7E because 127 is Backspace in KITTY_KEYS. It also keeps the cast to one
    // byte from losing bits.
    if (code >= 0x20 && code <= 0x7E) return ascii_key(static_cast<uint8_t>(code));
    return {find_numbered(KITTY_KEYS, code), 0};
}

// These accessors return the constants themselves, not copies, so a caller may keep the address,
// as decoder_dispatch_csi does with &tab_key().
const key_identity& escape_key() {
    return ESCAPE;
}
const key_identity& tab_key() {
    return TAB;
}
const key_identity& f3_key() {
    return F3;
}
// REQUIRES: digit from 0 to 9; it indexes the array unchecked.
const key_identity& keypad_digit_key(int32_t digit) {
    return KEYPAD_DIGIT[digit];
}

// Ctrl is decided before Shift and Caps Lock. Alt is not looked at, so Alt+A still types 'a'.
uint8_t key_character(const key_identity& key, DWORD state) {
    const bool shift = (state & SHIFT_PRESSED) != 0;
    if (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) {
        // The '-' key gives 0 with Ctrl and 31 with Ctrl+Shift. A letter gives its control code
        // with or without Shift.
        return (key.ctrl_needs_shift && !shift) ? 0 : key.ctrl;
    }
    // Caps Lock affects letters only: with it on, the 1 key still types '1', not '!'.
    const bool letter = key.plain >= 'a' && key.plain <= 'z';
    const bool caps = letter && (state & CAPSLOCK_ON) != 0;
    // Shift and Caps Lock cancel each other: either one alone gives 'A', both together give 'a'.
    return (shift != caps) ? key.shifted : key.plain;
}
