// The kitty keyboard protocol to console key events: presses, repeats and releases, bare
// modifiers and which side of them is held, lock state, the keypad's own codes, signals.
#include <gtest/gtest.h>

#include "tests/console/terminal/test_key_decoder_support.h"

namespace {

// Feeds kitty keyboard protocol sequences to the key decoder and compares the console key events
// that come out with hand-written lists. Each test hands a table of named byte strings to
// expect_every_split, which has decode_every_split deliver the bytes under different schedules, so
// a sequence must mean the same however its bytes arrive. A row with several sequences is one
// stream, because the decoder carries held modifiers from one event to the next. Expected events
// are built with press, release and with_signal.
constexpr DWORD ENH = ENHANCED_KEY;
constexpr DWORD SHIFT = SHIFT_PRESSED;
// A modifier parameter says that Ctrl or Alt is down but not on which side. CTRL and ALT, the
// left-hand bits, are what a key gets unless a right-hand key was seen going down first.
constexpr DWORD CTRL = LEFT_CTRL_PRESSED;
constexpr DWORD RCTRL = RIGHT_CTRL_PRESSED;
constexpr DWORD ALT = LEFT_ALT_PRESSED;
constexpr DWORD RALT = RIGHT_ALT_PRESSED;
constexpr DWORD NUM = NUMLOCK_ON;
constexpr DWORD CAPS = CAPSLOCK_ON;

struct key_case {
    const char* name;
    std::string_view bytes;
    std::vector<expected_key> keys;
};

// The whole list is compared for each schedule, so a missing, extra or reordered event fails like
// a wrong field. The rows depend on the central European code page passed here: U+0151 becomes
// byte F5 in it.
void expect_every_split(const std::vector<key_case>& cases) {
    for (const key_case& c : cases) {
        for (const decoded_schedule& result :
             decode_every_split(c.bytes, &central_european_code_page())) {
            const std::vector<expected_key> keys = keys_of(result.events);
            EXPECT_EQ(keys, c.keys) << c.name << ", " << result.schedule << ": got"
                                    << describe_all(keys) << "\nexpected" << describe_all(c.keys);
        }
    }
}

TEST(KittyKeys, TextKeysPressRepeatRelease) {
    expect_every_split({
        {"a", "\x1b[97u", {press('A', 30, 'a')}},
        {"a with its text", "\x1b[97;;97u", {press('A', 30, 'a')}},
        {"a repeated", "\x1b[97;1:2u", {press('A', 30, 'a')}},
        {"a released", "\x1b[97;1:3u", {release('A', 30, 'a')}},
        {"Shift+a with alternates and text", "\x1b[97:65;2;65u", {press('A', 30, 'A', SHIFT)}},
        {"Shift+a without text", "\x1b[97;2u", {press('A', 30, 'A', SHIFT)}},
        {"Ctrl+a", "\x1b[97;5u", {press('A', 30, 1, CTRL)}},
        {"Ctrl+Shift+a, tmux's capital code", "\x1b[65;6u", {press('A', 30, 1, CTRL | SHIFT)}},
        {"Alt+a", "\x1b[97;3u", {press('A', 30, 'a', ALT)}},
        {"Super+a: super dropped", "\x1b[97;9u", {press('A', 30, 'a')}},
        {"a with Caps Lock on", "\x1b[97;65u", {press('A', 30, 'A', CAPS)}},
        {"Shift+1 with text", "\x1b[49;2;33u", {press('1', 2, '!', SHIFT)}},
        {"tilde, the last printable code", "\x1b[126u", {press(VK_OEM_3, 41, '~', SHIFT)}},
        {"space", "\x1b[32;;32u", {press(VK_SPACE, 57, ' ')}},
        {"e acute", "\x1b[233;;233u", {press(0, 0, 0xE9)}},
        {"o double acute key", "\x1b[337u", {press(0, 0, 0xF5)}},
        {"text the code page lacks", "\x1b[20013;;20013u", {press(0, 0, '?')}},
        {"Shift+o double acute, text decides", "\x1b[337;2;336u", {press(0, 0, 0xD5, SHIFT)}},
    });
}

// Ctrl changes the character of Enter from 13 to 10 and of Backspace from 8 to 127. Cursor and
// editing keys keep their letter and tilde endings, with the event type as a sub-field of the
// modifier: 1;5:3D is Left, Ctrl (1+4), released. In 1;129D the 129 is 1+128, Num Lock.
TEST(KittyKeys, FunctionalKeys) {
    expect_every_split({
        {"Enter", "\x1b[13u", {press(VK_RETURN, 28, 13)}},
        {"Ctrl+Enter", "\x1b[13;5u", {press(VK_RETURN, 28, 10, CTRL)}},
        {"Enter released", "\x1b[13;1:3u", {release(VK_RETURN, 28, 13)}},
        {"Tab", "\x1b[9u", {press(VK_TAB, 15, 9)}},
        {"Shift+Tab", "\x1b[9;2u", {press(VK_TAB, 15, 9, SHIFT)}},
        {"Backspace", "\x1b[127u", {press(VK_BACK, 14, 8)}},
        {"Ctrl+Backspace", "\x1b[127;5u", {press(VK_BACK, 14, 127, CTRL)}},
        {"Esc", "\x1b[27u", {press(VK_ESCAPE, 1, 27)}},
        {"Left with NumLock on", "\x1b[1;129D", {press(VK_LEFT, 75, 0, ENH | NUM)}},
        {"Ctrl+Left released", "\x1b[1;5:3D", {release(VK_LEFT, 75, 0, ENH | CTRL)}},
        {"Home released", "\x1b[1;1:3H", {release(VK_HOME, 71, 0, ENH)}},
        {"F1, CSI form", "\x1b[P", {press(VK_F1, 59, 0)}},
        {"F1 released", "\x1b[1;1:3P", {release(VK_F1, 59, 0)}},
        {"Ctrl+Delete released", "\x1b[3;5:3~", {release(VK_DELETE, 83, 0, ENH | CTRL)}},
        {"F5 repeated", "\x1b[15;1:2~", {press(VK_F5, 63, 0)}},
        {"Menu", "\x1b[57363u", {press(VK_APPS, 93, 0, ENH)}},
        {"Menu, kitty 0.26.5", "\x1b[29~", {press(VK_APPS, 93, 0, ENH)}},
        {"Print Screen", "\x1b[57361u", {press(VK_SNAPSHOT, 55, 0, ENH)}},
        {"Pause", "\x1b[57362u", {press(VK_PAUSE, 69, 0)}},
    });
}

// Keypad navigation keys share virtual keys and scan codes with the cursor block, and the absence
// of ENHANCED_KEY is what tells them apart: both Lefts are VK_LEFT with 75. For Enter and / it is
// the reverse, and the keypad's key is the enhanced one.
TEST(KittyKeys, KeypadKeepsItsScanCodes) {
    expect_every_split({
        {"KP0, NumLock on", "\x1b[57399;129u", {press(VK_NUMPAD0, 82, '0', NUM)}},
        {"KP5, NumLock on", "\x1b[57404;129u", {press(VK_NUMPAD5, 76, '5', NUM)}},
        {"KP9, NumLock on", "\x1b[57408;129u", {press(VK_NUMPAD9, 73, '9', NUM)}},
        {"KP., NumLock on", "\x1b[57409;129u", {press(VK_DECIMAL, 83, '.', NUM)}},
        {"KP Insert", "\x1b[57425u", {press(VK_INSERT, 82, 0)}},
        {"KP End", "\x1b[57424u", {press(VK_END, 79, 0)}},
        {"KP Down", "\x1b[57420u", {press(VK_DOWN, 80, 0)}},
        {"KP Page Down", "\x1b[57422u", {press(VK_NEXT, 81, 0)}},
        {"KP Left", "\x1b[57417u", {press(VK_LEFT, 75, 0)}},
        {"KP Begin", "\x1b[57427u", {press(VK_CLEAR, 76, 0)}},
        {"KP Begin, tilde form", "\x1b[57427~", {press(VK_CLEAR, 76, 0)}},
        {"KP Right", "\x1b[57418u", {press(VK_RIGHT, 77, 0)}},
        {"KP Home", "\x1b[57423u", {press(VK_HOME, 71, 0)}},
        {"KP Up", "\x1b[57419u", {press(VK_UP, 72, 0)}},
        {"KP Page Up", "\x1b[57421u", {press(VK_PRIOR, 73, 0)}},
        {"KP Delete", "\x1b[57426u", {press(VK_DELETE, 83, 0)}},
        {"KP Enter", "\x1b[57414u", {press(VK_RETURN, 28, 13, ENH)}},
        {"KP Enter, NumLock on", "\x1b[57414;129u", {press(VK_RETURN, 28, 13, ENH | NUM)}},
        {"KP/", "\x1b[57410u", {press(VK_DIVIDE, 53, '/', ENH)}},
        {"KP*", "\x1b[57411u", {press(VK_MULTIPLY, 55, '*')}},
        {"KP-", "\x1b[57412u", {press(VK_SUBTRACT, 74, '-')}},
        {"KP+", "\x1b[57413u", {press(VK_ADD, 78, '+')}},
    });
}

// A modifier's own bit follows from the event, not from the parameter: Left Shift pressed without
// a parameter has SHIFT set, and its release with parameter 2 has it cleared. Lock state does come
// from the parameter, so Caps Lock pressed gives 0 and its release with 65 (1+64) gives CAPS.
// Right Ctrl and Alt differ from the left ones by ENHANCED_KEY, right Shift by scan code 54.
TEST(KittyKeys, BareModifierAndLockKeys) {
    expect_every_split({
        {"Left Shift", "\x1b[57441u", {press(VK_SHIFT, 42, 0, SHIFT)}},
        {"Right Shift", "\x1b[57447u", {press(VK_SHIFT, 54, 0, SHIFT)}},
        {"Left Ctrl", "\x1b[57442u", {press(VK_CONTROL, 29, 0, CTRL)}},
        {"Right Ctrl, its own bit already set",
         "\x1b[57448;5u",
         {press(VK_CONTROL, 29, 0, RCTRL | ENH)}},
        {"Left Alt", "\x1b[57443u", {press(VK_MENU, 56, 0, ALT)}},
        {"Right Alt", "\x1b[57449;3u", {press(VK_MENU, 56, 0, RALT | ENH)}},
        {"AltGr", "\x1b[57453u", {press(VK_MENU, 56, 0, RALT | ENH)}},
        {"Left Win", "\x1b[57444u", {press(VK_LWIN, 91, 0, ENH)}},
        {"Right Win", "\x1b[57450u", {press(VK_RWIN, 92, 0, ENH)}},
        {"Shift pressed and released",
         "\x1b[57441u\x1b[57441;2:3u",
         {press(VK_SHIFT, 42, 0, SHIFT), release(VK_SHIFT, 42, 0)}},
        {"Caps Lock", "\x1b[57358u", {press(VK_CAPITAL, 58, 0)}},
        {"Caps Lock released, now on", "\x1b[57358;65:3u", {release(VK_CAPITAL, 58, 0, CAPS)}},
        {"Num Lock", "\x1b[57360u", {press(VK_NUMLOCK, 69, 0, ENH)}},
        {"Scroll Lock", "\x1b[57359u", {press(VK_SCROLL, 70, 0)}},
        {"Shift+a the whole way",
         "\x1b[57441u\x1b[97:65;2;65u\x1b[57441;2:3u\x1b[97;1:3u",
         {press(VK_SHIFT, 42, 0, SHIFT), press('A', 30, 'A', SHIFT), release(VK_SHIFT, 42, 0),
          release('A', 30, 'a')}},
    });
}

// The decoder has to remember the side, since 97;3 says only Alt. After 57449 goes down that key
// gets RALT; after its release the same bytes give ALT. A later parameter corrects the memory: key
// 98 without Alt clears a right Alt whose release was lost, or later Alt keys would keep counting
// as the right one.
TEST(KittyKeys, TheHeldSideOfAltAndCtrl) {
    expect_every_split({
        {"Right Alt held, then a key",
         "\x1b[57449u\x1b[97;3u\x1b[57449;3:3u\x1b[97;3u",
         {press(VK_MENU, 56, 0, RALT | ENH), press('A', 30, 'a', RALT),
          release(VK_MENU, 56, 0, ENH), press('A', 30, 'a', ALT)}},
        {"Right Ctrl held, then a key",
         "\x1b[57448;5u\x1b[97;5u",
         {press(VK_CONTROL, 29, 0, RCTRL | ENH), press('A', 30, 1, RCTRL)}},
        {"both Ctrl keys held",
         "\x1b[57442u\x1b[57448;5u\x1b[3;5~",
         {press(VK_CONTROL, 29, 0, CTRL), press(VK_CONTROL, 29, 0, CTRL | RCTRL | ENH),
          press(VK_DELETE, 83, 0, CTRL | RCTRL | ENH)}},
        {"a lost Right Alt release is forgotten at the next key without Alt",
         "\x1b[57449u\x1b[98u\x1b[97;3u",
         {press(VK_MENU, 56, 0, RALT | ENH), press('B', 48, 'b'), press('A', 30, 'a', ALT)}},
        {"one Shift released while the other is held",
         "\x1b[57441u\x1b[57447;2u\x1b[57441;2:3u",
         {press(VK_SHIFT, 42, 0, SHIFT), press(VK_SHIFT, 54, 0, SHIFT),
          release(VK_SHIFT, 42, 0, SHIFT)}},
        // Alt with keypad digits, then Alt released: what Alt composition works from.
        {"Alt held, keypad 6 then 5",
         "\x1b[57443u\x1b[57405;131u\x1b[57405;131:3u\x1b[57404;131u\x1b[57404;131:3u"
         "\x1b[57443;131:3u",
         {press(VK_MENU, 56, 0, ALT), press(VK_NUMPAD6, 77, '6', ALT | NUM),
          release(VK_NUMPAD6, 77, '6', ALT | NUM), press(VK_NUMPAD5, 76, '5', ALT | NUM),
          release(VK_NUMPAD5, 76, '5', ALT | NUM), release(VK_MENU, 56, 0, NUM)}},
    });
}

// The signal travels on the key event and does not replace it. Presses and repeats carry it, but a
// release does not, so letting go of Ctrl+C does not interrupt again. Adding Shift keeps the
// signal (6 is 1+1+4), adding Alt suppresses it (7 is 1+2+4).
TEST(KittyKeys, SignalKeysSaySoBecauseTheTerminalRaisesNone) {
    expect_every_split({
        {"Ctrl+C", "\x1b[99;5u", {with_signal(press('C', 46, 3, CTRL), decoder_signal::interrupt)}},
        {"Ctrl+Shift+C",
         "\x1b[99;6u",
         {with_signal(press('C', 46, 3, CTRL | SHIFT), decoder_signal::interrupt)}},
        {"Ctrl+backslash",
         "\x1b[92;5u",
         {with_signal(press(VK_OEM_5, 43, 28, CTRL), decoder_signal::quit)}},
        {"Ctrl+Z", "\x1b[122;5u", {with_signal(press('Z', 44, 26, CTRL), decoder_signal::suspend)}},
        {"Ctrl+C repeated",
         "\x1b[99;5:2u",
         {with_signal(press('C', 46, 3, CTRL), decoder_signal::interrupt)}},
        {"Ctrl+C released: no signal", "\x1b[99;5:3u", {release('C', 46, 3, CTRL)}},
        {"Ctrl+Alt+C: no signal", "\x1b[99;7u", {press('C', 46, 3, CTRL | ALT)}},
        {"c: no signal", "\x1b[99u", {press('C', 46, 'c')}},
        {"Ctrl+C, tmux extended keys",
         "\x1b[99;5u",
         {with_signal(press('C', 46, 3, CTRL), decoder_signal::interrupt)}},
    });
}

// An empty list means that the sequence is consumed whole, with none of its digits leaking out as
// typed text. Event type 4 is dropped even though key 97 is known.
TEST(KittyKeys, KeysWithoutAWindowsKeyAreDropped) {
    expect_every_split({
        {"Left Meta", "\x1b[57446u", {}},
        {"Left Hyper", "\x1b[57445u", {}},
        {"a media key", "\x1b[57428u", {}},
        {"F13", "\x1b[57376u", {}},
        {"tmux's internal keypad number", "\x1b[1106356;5u", {}},
        {"a control code", "\x1b[1u", {}},
        {"an unknown event type", "\x1b[97;1:4u", {}},
        {"no code", "\x1b[;5u", {}},
        {"dropped, and the next key kept", "\x1b[57446u\x1b[97u", {press('A', 30, 'a')}},
    });
}

}  // namespace
