// Legacy (xterm-style) terminal input to console key events: presses only, never releases.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "tests/console/terminal/test_key_decoder_support.h"

namespace {

// Checks how older terminal input, plain bytes and escape sequences without release information,
// becomes console key presses. Tables of bytes and expected keys go through expect_every_split,
// which decodes each row under several delivery schedules and compares the complete list of keys.
// The first tests cover single bytes and the Esc prefix, the middle ones the many spellings of
// cursor, function and keypad keys, and the last ones text that has to pass from the terminal's
// charset to the console's code page. Those last ones are why the helper takes a code page and a
// charset.
constexpr DWORD ENH = ENHANCED_KEY;
constexpr DWORD SHIFT = SHIFT_PRESSED;
// These forms do not tell left from right, so the left-hand bits are expected for Ctrl and Alt
// throughout.
constexpr DWORD CTRL = LEFT_CTRL_PRESSED;
constexpr DWORD ALT = LEFT_ALT_PRESSED;

struct key_case {
    const char* name;
    // A view made from a plain literal ends at the first zero byte, so the row for Ctrl+Space,
    // whose input is a zero byte, has to give the length 1 itself.
    std::string_view bytes;
    std::vector<expected_key> keys;
};

// With code_page null the decoder's default applies, in which U+00E9 is byte E9. The false passed
// on below means that no cursor report is expected; with true, the row for Shift+F3 in its CSI R
// form could be taken for a report of row 1, column 2.
void expect_every_split(const std::vector<key_case>& cases,
                        const uint16_t (*code_page)[256] = nullptr,
                        terminal_charset charset = TERMINAL_UTF8) {
    for (const key_case& c : cases) {
        for (const decoded_schedule& result :
             decode_every_split(c.bytes, code_page, false, charset)) {
            const std::vector<expected_key> keys = keys_of(result.events);
            EXPECT_EQ(keys, c.keys) << c.name << ", " << result.schedule << ": got"
                                    << describe_all(keys) << "\nexpected" << describe_all(c.keys);
        }
    }
}

TEST(LegacyKeys, PrintableAsciiTakesTheUsLayoutKey) {
    expect_every_split({
        {"a", "a", {press('A', 30, 'a')}},
        {"A", "A", {press('A', 30, 'A', SHIFT)}},
        {"z", "z", {press('Z', 44, 'z')}},
        {"1", "1", {press('1', 2, '1')}},
        {"!", "!", {press('1', 2, '!', SHIFT)}},
        {"0", "0", {press('0', 11, '0')}},
        {")", ")", {press('0', 11, ')', SHIFT)}},
        {"space", " ", {press(VK_SPACE, 57, ' ')}},
        {"minus", "-", {press(VK_OEM_MINUS, 12, '-')}},
        {"underscore", "_", {press(VK_OEM_MINUS, 12, '_', SHIFT)}},
        {"plus", "+", {press(VK_OEM_PLUS, 13, '+', SHIFT)}},
        {"left brace", "{", {press(VK_OEM_4, 26, '{', SHIFT)}},
        {"right bracket", "]", {press(VK_OEM_6, 27, ']')}},
        {"semicolon", ";", {press(VK_OEM_1, 39, ';')}},
        {"double quote", "\"", {press(VK_OEM_7, 40, '"', SHIFT)}},
        {"tilde", "~", {press(VK_OEM_3, 41, '~', SHIFT)}},
        {"backslash", "\\", {press(VK_OEM_5, 43, '\\')}},
        {"bar", "|", {press(VK_OEM_5, 43, '|', SHIFT)}},
        {"comma", ",", {press(VK_OEM_COMMA, 51, ',')}},
        {"greater", ">", {press(VK_OEM_PERIOD, 52, '>', SHIFT)}},
        {"slash", "/", {press(VK_OEM_2, 53, '/')}},
        {"question mark", "?", {press(VK_OEM_2, 53, '?', SHIFT)}},
        {"each letter its own key, row by row",
         "qwertyuiopasdfghjklzxcvbnm",
         {press('Q', 16, 'q'), press('W', 17, 'w'), press('E', 18, 'e'), press('R', 19, 'r'),
          press('T', 20, 't'), press('Y', 21, 'y'), press('U', 22, 'u'), press('I', 23, 'i'),
          press('O', 24, 'o'), press('P', 25, 'p'), press('A', 30, 'a'), press('S', 31, 's'),
          press('D', 32, 'd'), press('F', 33, 'f'), press('G', 34, 'g'), press('H', 35, 'h'),
          press('J', 36, 'j'), press('K', 37, 'k'), press('L', 38, 'l'), press('Z', 44, 'z'),
          press('X', 45, 'x'), press('C', 46, 'c'), press('V', 47, 'v'), press('B', 48, 'b'),
          press('N', 49, 'n'), press('M', 50, 'm')}},
        {"typed text",
         "1.5",
         {press('1', 2, '1'), press(VK_OEM_PERIOD, 52, '.'), press('5', 6, '5')}},
    });
}

TEST(LegacyKeys, ControlBytes) {
    expect_every_split({
        {"Enter", "\r", {press(VK_RETURN, 28, 13)}},
        // LF is tmux's keypad Enter; it must end a line like Enter, never be stored.
        {"LF", "\n", {press(VK_RETURN, 28, 13, ENH)}},
        {"Backspace 7F", "\x7f", {press(VK_BACK, 14, 8)}},
        {"Backspace 08", "\b", {press(VK_BACK, 14, 8)}},
        {"Tab", "\t", {press(VK_TAB, 15, 9)}},
        {"Shift+Tab", "\x1b[Z", {press(VK_TAB, 15, 9, SHIFT)}},
        {"Ctrl+A", "\x01", {press('A', 30, 1, CTRL)}},
        {"Ctrl+C", "\x03", {press('C', 46, 3, CTRL)}},
        {"Ctrl+S", "\x13", {press('S', 31, 19, CTRL)}},
        {"Ctrl+Y", "\x19", {press('Y', 21, 25, CTRL)}},
        {"Ctrl+Z", "\x1a", {press('Z', 44, 26, CTRL)}},
        {"Ctrl+Space", std::string_view("\0", 1), {press(VK_SPACE, 57, ' ', CTRL)}},
        {"Ctrl+backslash", "\x1c", {press(VK_OEM_5, 43, 28, CTRL)}},
        {"Ctrl+]", "\x1d", {press(VK_OEM_6, 27, 29, CTRL)}},
        {"Ctrl+^", "\x1e", {press('6', 7, 30, CTRL | SHIFT)}},
        {"Ctrl+_", "\x1f", {press(VK_OEM_MINUS, 12, 31, CTRL | SHIFT)}},
    });
}

// An ESC directly before a key adds Alt to it. Bytes that could also open a sequence, such as ESC
// [ or ESC O, are Alt with that character when nothing fitting follows. Three ESCs are read from
// the left: the first two make Alt+Esc and the third is an Esc alone. Literals are split after
// \x1b where a hex digit follows, since the escape would otherwise swallow it: \x1ba is one value,
// not ESC and a.
TEST(LegacyKeys, EscAndAltPrefix) {
    expect_every_split({
        {"lone Esc", "\x1b", {press(VK_ESCAPE, 1, 27)}},
        {"Alt+a",
         "\x1b"
         "a",
         {press('A', 30, 'a', ALT)}},
        {"Alt+Shift+a",
         "\x1b"
         "A",
         {press('A', 30, 'A', ALT | SHIFT)}},
        {"Alt+1",
         "\x1b"
         "1",
         {press('1', 2, '1', ALT)}},
        {"Alt+Enter", "\x1b\r", {press(VK_RETURN, 28, 13, ALT)}},
        {"Alt+Backspace", "\x1b\x7f", {press(VK_BACK, 14, 8, ALT)}},
        {"Alt+Tab", "\x1b\t", {press(VK_TAB, 15, 9, ALT)}},
        {"Ctrl+Alt+a", "\x1b\x01", {press('A', 30, 1, CTRL | ALT)}},
        {"Alt+Esc", "\x1b\x1b", {press(VK_ESCAPE, 1, 27, ALT)}},
        {"Alt+Esc then a",
         "\x1b\x1b"
         "a",
         {press(VK_ESCAPE, 1, 27, ALT), press('A', 30, 'a')}},
        {"Alt+Up, Esc-prefixed", "\x1b\x1b[A", {press(VK_UP, 72, 0, ENH | ALT)}},
        {"Alt+[ alone", "\x1b[", {press(VK_OEM_4, 26, '[', ALT)}},
        {"Alt+O alone", "\x1bO", {press('O', 24, 'O', ALT | SHIFT)}},
        {"Alt+] alone", "\x1b]", {press(VK_OEM_6, 27, ']', ALT)}},
        {"Alt+P alone", "\x1bP", {press('P', 25, 'P', ALT | SHIFT)}},
        {"Alt+_ alone", "\x1b_", {press(VK_OEM_MINUS, 12, '_', ALT | SHIFT)}},
        {"Alt+[ then Enter", "\x1b[\r", {press(VK_OEM_4, 26, '[', ALT), press(VK_RETURN, 28, 13)}},
        {"Alt+e acute", "\x1b\xc3\xa9", {press(0, 0, 0xE9, ALT)}},
        {"Esc Esc Esc", "\x1b\x1b\x1b", {press(VK_ESCAPE, 1, 27, ALT), press(VK_ESCAPE, 1, 27)}},
    });
}

// Different terminals spell the same key differently, and all spellings must give the same event.
// Keypad 5 is the one without ENHANCED_KEY here, as it belongs to the keypad and not to the
// separate cursor block.
TEST(LegacyKeys, CursorAndEditingKeysInEveryForm) {
    expect_every_split({
        {"Up", "\x1b[A", {press(VK_UP, 72, 0, ENH)}},
        {"Down", "\x1b[B", {press(VK_DOWN, 80, 0, ENH)}},
        {"Right", "\x1b[C", {press(VK_RIGHT, 77, 0, ENH)}},
        {"Left", "\x1b[D", {press(VK_LEFT, 75, 0, ENH)}},
        {"Up, application mode", "\x1bOA", {press(VK_UP, 72, 0, ENH)}},
        {"Down, application mode", "\x1bOB", {press(VK_DOWN, 80, 0, ENH)}},
        {"Right, application mode", "\x1bOC", {press(VK_RIGHT, 77, 0, ENH)}},
        {"Left, application mode", "\x1bOD", {press(VK_LEFT, 75, 0, ENH)}},
        {"Home", "\x1b[H", {press(VK_HOME, 71, 0, ENH)}},
        {"Home, application mode", "\x1bOH", {press(VK_HOME, 71, 0, ENH)}},
        {"Home, tmux", "\x1b[1~", {press(VK_HOME, 71, 0, ENH)}},
        {"Home, rxvt", "\x1b[7~", {press(VK_HOME, 71, 0, ENH)}},
        {"End", "\x1b[F", {press(VK_END, 79, 0, ENH)}},
        {"End, application mode", "\x1bOF", {press(VK_END, 79, 0, ENH)}},
        {"End, tmux", "\x1b[4~", {press(VK_END, 79, 0, ENH)}},
        {"End, rxvt", "\x1b[8~", {press(VK_END, 79, 0, ENH)}},
        {"Insert", "\x1b[2~", {press(VK_INSERT, 82, 0, ENH)}},
        {"Delete", "\x1b[3~", {press(VK_DELETE, 83, 0, ENH)}},
        {"Page Up", "\x1b[5~", {press(VK_PRIOR, 73, 0, ENH)}},
        {"Page Down", "\x1b[6~", {press(VK_NEXT, 81, 0, ENH)}},
        {"keypad 5, NumLock off", "\x1b[E", {press(VK_CLEAR, 76, 0)}},
        {"keypad 5, application mode", "\x1bOE", {press(VK_CLEAR, 76, 0)}},
        {"keypad 5, Linux console", "\x1b[G", {press(VK_CLEAR, 76, 0)}},
    });
}

// The parameter is 1 plus a sum of Shift 1, Alt 2, Ctrl 4 and Meta 8. So 8 is 1+1+2+4, all three
// console modifiers, and 10 is 1+8+1, where Meta is dropped and Shift stays.
TEST(LegacyKeys, ModifierParameter) {
    expect_every_split({
        {"Shift+Up", "\x1b[1;2A", {press(VK_UP, 72, 0, ENH | SHIFT)}},
        {"Alt+Left", "\x1b[1;3D", {press(VK_LEFT, 75, 0, ENH | ALT)}},
        {"Shift+Alt+Left", "\x1b[1;4D", {press(VK_LEFT, 75, 0, ENH | ALT | SHIFT)}},
        {"Ctrl+Left", "\x1b[1;5D", {press(VK_LEFT, 75, 0, ENH | CTRL)}},
        {"Ctrl+Shift+Left", "\x1b[1;6D", {press(VK_LEFT, 75, 0, ENH | CTRL | SHIFT)}},
        {"Ctrl+Alt+Right", "\x1b[1;7C", {press(VK_RIGHT, 77, 0, ENH | CTRL | ALT)}},
        {"Ctrl+Alt+Shift+Down", "\x1b[1;8B", {press(VK_DOWN, 80, 0, ENH | CTRL | ALT | SHIFT)}},
        {"Meta+Up: Meta dropped", "\x1b[1;9A", {press(VK_UP, 72, 0, ENH)}},
        {"Meta+Shift+Up", "\x1b[1;10A", {press(VK_UP, 72, 0, ENH | SHIFT)}},
        {"Ctrl+Home", "\x1b[1;5H", {press(VK_HOME, 71, 0, ENH | CTRL)}},
        {"Shift+End", "\x1b[1;2F", {press(VK_END, 79, 0, ENH | SHIFT)}},
        {"Ctrl+Delete", "\x1b[3;5~", {press(VK_DELETE, 83, 0, ENH | CTRL)}},
        {"Ctrl+keypad 5", "\x1b[1;5E", {press(VK_CLEAR, 76, 0, CTRL)}},
        {"modified Home, application mode form", "\x1bO1;5H", {press(VK_HOME, 71, 0, ENH | CTRL)}},
    });
}

// Neither the tilde numbers nor the scan codes run on evenly: F5 is 15 but F6 is 17, F10 is 21 but
// F11 is 23, and the scan code jumps from 68 for F10 to 87 for F11. A formula would get these
// wrong. In the oldest SS3 form the only number is the modifier, so O5P is Ctrl (1+4) with F1,
// while O1;5P has it in the second field.
TEST(LegacyKeys, FunctionKeysInEveryForm) {
    expect_every_split({
        {"F1", "\x1bOP", {press(VK_F1, 59, 0)}},
        {"F2", "\x1bOQ", {press(VK_F2, 60, 0)}},
        {"F3", "\x1bOR", {press(VK_F3, 61, 0)}},
        {"F4", "\x1bOS", {press(VK_F4, 62, 0)}},
        {"F5", "\x1b[15~", {press(VK_F5, 63, 0)}},
        {"F6", "\x1b[17~", {press(VK_F6, 64, 0)}},
        {"F7", "\x1b[18~", {press(VK_F7, 65, 0)}},
        {"F8", "\x1b[19~", {press(VK_F8, 66, 0)}},
        {"F9", "\x1b[20~", {press(VK_F9, 67, 0)}},
        {"F10", "\x1b[21~", {press(VK_F10, 68, 0)}},
        {"F11", "\x1b[23~", {press(VK_F11, 87, 0)}},
        {"F12", "\x1b[24~", {press(VK_F12, 88, 0)}},
        {"F1, rxvt", "\x1b[11~", {press(VK_F1, 59, 0)}},
        {"F2, rxvt", "\x1b[12~", {press(VK_F2, 60, 0)}},
        {"F3, rxvt and newer kitty", "\x1b[13~", {press(VK_F3, 61, 0)}},
        {"F4, rxvt", "\x1b[14~", {press(VK_F4, 62, 0)}},
        {"F1, Linux console", "\x1b[[A", {press(VK_F1, 59, 0)}},
        {"F3, Linux console", "\x1b[[C", {press(VK_F3, 61, 0)}},
        {"F5, Linux console", "\x1b[[E", {press(VK_F5, 63, 0)}},
        {"F1, CSI form", "\x1b[P", {press(VK_F1, 59, 0)}},
        {"F3, CSI form", "\x1b[R", {press(VK_F3, 61, 0)}},
        {"Shift+F1", "\x1b[1;2P", {press(VK_F1, 59, 0, SHIFT)}},
        {"Alt+F1", "\x1b[1;3P", {press(VK_F1, 59, 0, ALT)}},
        {"Ctrl+F1", "\x1b[1;5P", {press(VK_F1, 59, 0, CTRL)}},
        {"Shift+F3, no report expected", "\x1b[1;2R", {press(VK_F3, 61, 0, SHIFT)}},
        {"Ctrl+F1, old SS3 form", "\x1bO1;5P", {press(VK_F1, 59, 0, CTRL)}},
        {"Ctrl+F1, oldest SS3 form", "\x1bO5P", {press(VK_F1, 59, 0, CTRL)}},
        {"Shift+F5", "\x1b[15;2~", {press(VK_F5, 63, 0, SHIFT)}},
        {"Ctrl+Shift+F12", "\x1b[24;6~", {press(VK_F12, 88, 0, CTRL | SHIFT)}},
    });
}

// Application keypad forms of the digit keys come only with Num Lock off (urxvt, mlterm, st):
// they are the keypad's navigation keys, never digits, and keep the keypad's scan codes.
TEST(LegacyKeys, ApplicationKeypadKeepsTheKeypadScanCodes) {
    // The navigation rows must stay without ENHANCED_KEY. Scan code 82 without it is the keypad's
    // Insert; with it, it is the separate Insert key.
    expect_every_split({
        {"KP0, Insert", "\x1bOp", {press(VK_INSERT, 82, 0)}},
        {"KP1, End", "\x1bOq", {press(VK_END, 79, 0)}},
        {"KP2, Down", "\x1bOr", {press(VK_DOWN, 80, 0)}},
        {"KP3, Page Down", "\x1bOs", {press(VK_NEXT, 81, 0)}},
        {"KP4, Left", "\x1bOt", {press(VK_LEFT, 75, 0)}},
        {"KP5, Clear", "\x1bOu", {press(VK_CLEAR, 76, 0)}},
        {"KP6, Right", "\x1bOv", {press(VK_RIGHT, 77, 0)}},
        {"KP7, Home", "\x1bOw", {press(VK_HOME, 71, 0)}},
        {"KP8, Up", "\x1bOx", {press(VK_UP, 72, 0)}},
        {"KP9, Page Up", "\x1bOy", {press(VK_PRIOR, 73, 0)}},
        {"KP., Delete", "\x1bOn", {press(VK_DELETE, 83, 0)}},
        {"KP Enter", "\x1bOM", {press(VK_RETURN, 28, 13, ENH)}},
        {"KP/", "\x1bOo", {press(VK_DIVIDE, 53, '/', ENH)}},
        {"KP*", "\x1bOj", {press(VK_MULTIPLY, 55, '*')}},
        {"KP-", "\x1bOm", {press(VK_SUBTRACT, 74, '-')}},
        {"KP+", "\x1bOk", {press(VK_ADD, 78, '+')}},
    });
}

// The leading 27 only marks the form; the modifier comes second and the character code third. In
// 27;5;13 that is Ctrl (1+4) with Enter, which gives 10, while Shift leaves Enter at 13.
TEST(LegacyKeys, ModifyOtherKeysForm) {
    expect_every_split({
        {"Ctrl+a", "\x1b[27;5;97~", {press('A', 30, 1, CTRL)}},
        {"Ctrl+Enter", "\x1b[27;5;13~", {press(VK_RETURN, 28, 10, CTRL)}},
        {"Shift+Enter", "\x1b[27;2;13~", {press(VK_RETURN, 28, 13, SHIFT)}},
        {"Ctrl+Shift+a", "\x1b[27;6;65~", {press('A', 30, 1, CTRL | SHIFT)}},
    });
}

// The bytes are joined to a code point first and then looked up in the code page: C5 91 is 5 * 64
// + 17 = 337, U+0151, which is byte F5. A character without a byte becomes one ?, however many
// bytes it took. U+FFFD has to end there too; in a table that marks unassigned bytes with that
// value, a plain search would find one of them.
TEST(LegacyKeys, Utf8IsConvertedToTheCodePage) {
    expect_every_split(
        {
            {"e acute", "\xc3\xa9", {press(0, 0, 0xE9)}},
            {"o double acute", "\xc5\x91", {press(0, 0, 0xF5)}},
            {"euro sign, three bytes", "\xe2\x82\xac", {press(0, 0, 0x80)}},
            {"a character the code page lacks", "\xe4\xb8\xad", {press(0, 0, '?')}},
            {"four bytes, lacking", "\xf0\x9f\x98\x80", {press(0, 0, '?')}},
            {"text around it",
             "a\xc5\xb1z",
             {press('A', 30, 'a'), press(0, 0, 0xFB), press('Z', 44, 'z')}},
            {"U+FFFD typed is no unassigned byte", "\xef\xbf\xbd", {press(0, 0, '?')}},
        },
        &central_european_code_page());
}

// The largest overlong three-byte form is the code of a character that no built-in code page
// has: a code page made to have it shows that the form is refused, not decoded.
TEST(LegacyKeys, OverlongUtf8IsRefusedEvenForACharacterTheCodePageHas) {
    uint16_t with_u07ff[256];
    std::copy(std::begin(central_european_code_page()), std::end(central_european_code_page()),
              with_u07ff);
    with_u07ff[0xA0] = 0x07FF;
    expect_every_split(
        {
            {"U+07FF in two bytes", "\xdf\xbf", {press(0, 0, 0xA0)}},
            {"U+07FF overlong in three bytes", "\xe0\x9f\xbf", {press(0, 0, '?')}},
        },
        &with_u07ff);
}

TEST(LegacyKeys, TextOfASingleByteTerminalIsConvertedToTheCodePage) {
    // Bound as a reference to the whole array, so that &cyrillic has the pointer-to-array type the
    // helper takes. The lookup result is dereferenced at once, which requires a table for code
    // page 1251.
    const uint16_t(&cyrillic)[256] = charset_table_of_code_page(1251)->unicode_of_byte;
    // codeset names the encoding the terminal sends and code_page the one the console program
    // reads. The two are independent, and a byte passes through Unicode between them.
    struct charset_case {
        const char* codeset;
        const uint16_t (*code_page)[256];
        std::vector<key_case> cases;
    };
    // B9 in ISO-8859-2 is U+0161, which the central European code page has at 9A; D6 in KOI8-R is
    // U+0436, at E6 in code page 1251. Passing bytes through unchanged would satisfy the first
    // row, where both agree, but not these.
    const charset_case charsets[] = {
        {"ISO-8859-2",
         &central_european_code_page(),
         {
             {"o and u double acute, e acute: the same bytes in both",
              "\xf5\xfb\xe9",
              {press(0, 0, 0xF5), press(0, 0, 0xFB), press(0, 0, 0xE9)}},
             {"s caron: B9 typed, 9A in the code page", "\xb9", {press(0, 0, 0x9A)}},
             {"a C1 control is no character", "\x9b", {press(0, 0, '?')}},
             {"Alt with a letter", "\x1b\xe9", {press(0, 0, 0xE9, ALT)}},
             {"a letter, then a cursor key",
              "\xe9\x1b[A",
              {press(0, 0, 0xE9), press(VK_UP, 72, 0, ENH)}},
         }},
        {"KOI8-R",
         &cyrillic,
         {
             {"zhe: D6 typed, E6 in the code page", "\xd6", {press(0, 0, 0xE6)}},
             {"a box-drawing character the code page lacks", "\x80", {press(0, 0, '?')}},
         }},
        {"KOI8-R", nullptr, {{"a letter the Western code page lacks", "\xd6", {press(0, 0, '?')}}}},
        {"ANSI_X3.4-1968", nullptr, {{"no byte above 7F is text", "\xe9", {press(0, 0, '?')}}}},
    };
    for (const charset_case& c : charsets) {
        // Two entries share the name KOI8-R and differ in the code page, so a failure there is
        // told apart by the case name that expect_every_split prints.
        SCOPED_TRACE(c.codeset);
        expect_every_split(c.cases, c.code_page, terminal_charset_of_codeset(c.codeset));
    }
}

// A broken character costs one ?, and the byte that broke it is read afresh, so the a after C3 and
// the ESC after E2 82 keep their meaning. C0 can start no character, so it is replaced alone and
// AF behind it is a second stray byte. E0, ED and F4 are possible leads, and the continuation
// bytes after them are swallowed into the same single ?.
TEST(LegacyKeys, InvalidUtf8GivesOneReplacementAndKeepsWhatFollows) {
    expect_every_split({
        {"stray continuation", "\x80", {press(0, 0, '?')}},
        {"byte never in UTF-8", "\xff", {press(0, 0, '?')}},
        {"truncated, then ASCII",
         "\xc3"
         "a",
         {press(0, 0, '?'), press('A', 30, 'a')}},
        {"truncated three-byte, then Esc sequence",
         "\xe2\x82\x1b[A",
         {press(0, 0, '?'), press(VK_UP, 72, 0, ENH)}},
        {"truncated at the end", "\xe2\x82", {press(0, 0, '?')}},
        {"overlong two-byte lead", "\xc0\xaf", {press(0, 0, '?'), press(0, 0, '?')}},
        {"overlong three-byte", "\xe0\x80\xaf", {press(0, 0, '?')}},
        {"surrogate", "\xed\xa0\x80", {press(0, 0, '?')}},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", {press(0, 0, '?')}},
    });
}

}  // namespace
