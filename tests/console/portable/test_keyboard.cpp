// Key events to key codes: classification, the translation table, Alt composition, the poll
// and the end of the input, through the in-memory console's queue.
#include <gtest/gtest.h>

#include <vector>

#include "console/memory/memory_console.h"
#include "console/portable/console_state.h"
#include "errors/runtime.h"

namespace {

void start() {
    // The console is reset before console_init, so that the keyboard state is set up against the
    // fresh console. Ending the input on an empty queue lets the read loops below finish; tests
    // that want real waiting switch it off again.
    memory_console_reset();
    pending_io_result = 0;
    console_init();
    memory_console_end_input_when_empty(true);
}

// Every code read_key delivers until the queue is used up.
std::vector<int32_t> codes_until_end() {
    std::vector<int32_t> codes;
    // The loop tests for a negative code because 0 is a valid one: it is the first half of a
    // special key. F1, for example, arrives as 0 and then 59, and -1 follows when the input has
    // ended.
    for (int32_t code = read_key_or_end(); code >= 0; code = read_key_or_end()) {
        codes.push_back(code);
    }
    return codes;
}

using codes = std::vector<int32_t>;

// One row gives the code expected for a scan code under each modifier. Where several modifiers are
// held, the test expects the column of the strongest one.
struct translation_case {
    uint8_t scan_code;
    uint8_t none, shift, ctrl, alt;
};

// The second codes, by key and column; Enter's are its plain characters.
constexpr translation_case TRANSLATIONS[] = {
    {15, 15, 15, 148, 15},
    {28, 13, 13, 10, 166},
    {53, 53, 53, 149, 164},
    {55, 55, 55, 150, 55},
    {71, 71, 71, 119, 151},
    {72, 72, 72, 141, 152},
    {73, 73, 73, 132, 153},
    {74, 74, 74, 142, 74},
    {75, 75, 75, 115, 155},
    {76, 76, 76, 143, 76},
    {77, 77, 77, 116, 157},
    {78, 78, 78, 78, 78},
    {79, 79, 79, 117, 159},
    {80, 80, 80, 145, 160},
    {81, 81, 81, 118, 161},
    {82, 82, 82, 146, 162},
    {83, 83, 83, 147, 163},
    {87, 133, 135, 137, 139},
    {88, 134, 136, 138, 140},
    {0, 0, 0, 0, 0},
    {1, 1, 1, 1, 1},
    {14, 14, 14, 14, 14},
    {16, 16, 16, 16, 16},
    {30, 30, 30, 30, 30},
    {56, 56, 56, 56, 56},
    {57, 57, 57, 57, 57},
    {69, 69, 69, 69, 69},
    {70, 70, 70, 70, 70},
    {84, 84, 84, 84, 84},
    {86, 86, 86, 86, 86},
    {89, 89, 89, 89, 89},
    {255, 255, 255, 255, 255},
    // The digit row 1 to = (2 to 13): only Alt changes them.
    {2, 2, 2, 2, 120},
    {3, 3, 3, 3, 121},
    {4, 4, 4, 4, 122},
    {5, 5, 5, 5, 123},
    {6, 6, 6, 6, 124},
    {7, 7, 7, 7, 125},
    {8, 8, 8, 8, 126},
    {9, 9, 9, 9, 127},
    {10, 10, 10, 10, 128},
    {11, 11, 11, 11, 129},
    {12, 12, 12, 12, 130},
    {13, 13, 13, 13, 131},
    // F1 to F10 (59 to 68): a column of their own for each modifier.
    {59, 59, 84, 94, 104},
    {60, 60, 85, 95, 105},
    {61, 61, 86, 96, 106},
    {62, 62, 87, 97, 107},
    {63, 63, 88, 98, 108},
    {64, 64, 89, 99, 109},
    {65, 65, 90, 100, 110},
    {66, 66, 91, 101, 111},
    {67, 67, 92, 102, 112},
    {68, 68, 93, 103, 113},
};

// The first modifier column that holds wins: Alt, then Ctrl, then Shift.
constexpr uint8_t NONE = 0x00, SHIFT = 0x10, CTRL_LEFT = 0x08, CTRL_RIGHT = 0x04, ALT_LEFT = 0x02,
                  ALT_RIGHT = 0x01;

// Raises special_pending before the call, as it would be for a key whose second code is still due.
// The translation lowers the flag when its result is a complete character by itself, and plain
// reports that. Without setting it here, the state left by an earlier call would decide the
// answer.
uint8_t translate(uint8_t scan_code, uint8_t flags, bool* plain) {
    keyboard.special_pending = true;
    const uint8_t code = translate_special_key(scan_code, flags);
    *plain = !keyboard.special_pending;
    return code;
}

TEST(TranslateSpecialKey, TheWholeTable) {
    bool plain = false;
    for (const translation_case& c : TRANSLATIONS) {
        SCOPED_TRACE(static_cast<int>(c.scan_code));
        EXPECT_EQ(translate(c.scan_code, NONE, &plain), c.none);
        EXPECT_EQ(translate(c.scan_code, SHIFT, &plain), c.shift);
        EXPECT_EQ(translate(c.scan_code, CTRL_LEFT, &plain), c.ctrl);
        // Adding a weaker modifier must not change the column. For scan code 59, right Ctrl with
        // Shift still gives 94 and not Shift's 84; below, right Alt with Ctrl and Shift gives 104.
        EXPECT_EQ(translate(c.scan_code, CTRL_RIGHT | SHIFT, &plain), c.ctrl);
        EXPECT_EQ(translate(c.scan_code, ALT_LEFT, &plain), c.alt);
        EXPECT_EQ(translate(c.scan_code, ALT_RIGHT | CTRL_LEFT | SHIFT, &plain), c.alt);
    }
}

TEST(TranslateSpecialKey, OnlyEnterWithoutAltIsAPlainCharacter) {
    bool plain = false;
    translate(28, NONE, &plain);
    EXPECT_TRUE(plain);
    translate(28, SHIFT, &plain);
    EXPECT_TRUE(plain);
    translate(28, CTRL_LEFT, &plain);
    EXPECT_TRUE(plain);
    translate(28, ALT_LEFT, &plain);
    EXPECT_FALSE(plain);
    // Scan code 200 has no row in TRANSLATIONS. Its code is not checked here, just that it counts
    // as a special key like the others.
    for (uint8_t s : {1, 15, 53, 59, 71, 87, 88, 200}) {
        translate(s, NONE, &plain);
        EXPECT_FALSE(plain) << static_cast<int>(s);
    }
}

// expected lists the codes in the order a reader gets them. A character is one code; a special key
// is two, 0 and then its second code.
struct key_case {
    const char* name;
    memory_key key;
    codes expected;
};

TEST(KeyPressed, Classification) {
    // The cases pair keys that differ in one respect. The keypad slash and the plain slash share
    // scan code 53, yet one gives 0, 53 and the other '/'. Left Alt with a letter gives 0 and the
    // scan code, while right Alt with Ctrl keeps the character '@' that the layout chose. The last
    // case holds a byte above 127, which must come out as 225 and not as a negative number, since
    // codes_until_end would take that for the end.
    const key_case cases[] = {
        {"a letter", {'A', 30, 'a', 0}, {'a'}},
        {"a shifted letter", {'A', 30, 'A', SHIFT_PRESSED}, {'A'}},
        {"a control letter", {'C', 46, 3, LEFT_CTRL_PRESSED}, {3}},
        {"F1", MEMORY_KEY_F1, {0, 59}},
        {"Shift+F1", {VK_F1, 59, 0, SHIFT_PRESSED}, {0, 84}},
        {"Ctrl+F1", {VK_F1, 59, 0, LEFT_CTRL_PRESSED}, {0, 94}},
        {"Alt+F1", {VK_F1, 59, 0, LEFT_ALT_PRESSED}, {0, 104}},
        {"F12", MEMORY_KEY_F12, {0, 134}},
        {"left Alt with a letter", {'A', 30, 'a', LEFT_ALT_PRESSED}, {0, 30}},
        {"right Alt selecting a third character",
         {'Q', 16, '@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED},
         {'@'}},
        {"Enter", MEMORY_KEY_ENTER, {13}},
        {"keypad Enter", MEMORY_KEY_KEYPAD_ENTER, {13}},
        {"Ctrl+Enter", {VK_RETURN, 28, 10, LEFT_CTRL_PRESSED}, {10}},
        {"Alt+Enter", {VK_RETURN, 28, 13, LEFT_ALT_PRESSED}, {0, 166}},
        {"keypad slash", MEMORY_KEY_KEYPAD_SLASH, {0, 53}},
        {"plain slash", {VK_OEM_2, 53, '/', 0}, {'/'}},
        {"Tab", MEMORY_KEY_TAB, {9}},
        {"Shift+Tab", {VK_TAB, 15, 9, SHIFT_PRESSED}, {0, 15}},
        {"Ctrl+Tab gives no character", {VK_TAB, 15, 0, LEFT_CTRL_PRESSED}, {0, 148}},
        {"Left", MEMORY_KEY_LEFT, {0, 75}},
        {"Ctrl+Left", {VK_LEFT, 75, 0, ENHANCED_KEY | RIGHT_CTRL_PRESSED}, {0, 115}},
        {"Delete", MEMORY_KEY_DELETE, {0, 83}},
        {"keypad 4 with Num Lock on", {VK_NUMPAD4, 75, '4', NUMLOCK_ON}, {'4'}},
        {"keypad 4 with Num Lock off", {VK_LEFT, 75, 0, 0}, {0, 75}},
        {"keypad minus", {VK_SUBTRACT, 74, '-', 0}, {'-'}},
        {"Esc", MEMORY_KEY_ESCAPE, {27}},
        {"Backspace", MEMORY_KEY_BACKSPACE, {8}},
        {"a byte above 127", {0xDE, 40, static_cast<uint8_t>(0xE1), 0}, {0xE1}},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh console and keyboard, because the case before it has run
        // its input to the end.
        start();
        memory_console_press(c.key);
        EXPECT_EQ(codes_until_end(), c.expected);
    }
}

TEST(KeyPressed, DropsTheSixKeysReleasesAndOtherEvents) {
    start();
    for (const memory_key& key :
         {MEMORY_KEY_SHIFT, MEMORY_KEY_CONTROL, MEMORY_KEY_ALT, MEMORY_KEY_CAPS_LOCK,
          MEMORY_KEY_NUM_LOCK, MEMORY_KEY_SCROLL_LOCK}) {
        memory_console_press(key);
    }
    memory_console_push_event(memory_console_key_event(false, {'X', 45, 'x', 0}));
    INPUT_RECORD mouse{};
    mouse.EventType = MOUSE_EVENT;
    memory_console_push_event(mouse);
    INPUT_RECORD focus{};
    focus.EventType = FOCUS_EVENT;
    memory_console_push_event(focus);
    INPUT_RECORD size{};
    size.EventType = WINDOW_BUFFER_SIZE_EVENT;
    memory_console_push_event(size);
    // With the end switched off, an empty queue means just "no key yet". key_pressed must then
    // return false without setting input_ended, after it has taken and dropped all the events
    // above.
    memory_console_end_input_when_empty(false);
    EXPECT_FALSE(key_pressed());
    EXPECT_EQ(memory_console_queued_events(), 0);
    EXPECT_FALSE(keyboard.input_ended);
    // The search stops at the first key and leaves the rest queued.
    memory_console_type("ab");
    EXPECT_TRUE(key_pressed());
    // "ab" queues four events, a press and a release for each letter. Finding the first press
    // takes one of them and leaves 3.
    EXPECT_EQ(memory_console_queued_events(), 3);
    EXPECT_TRUE(key_pressed());  // a ready key takes no event
    EXPECT_EQ(memory_console_queued_events(), 3);
}

struct compose_case {
    const char* digits;
    codes expected;
};

TEST(KeyPressed, AltWithKeypadDigitsComposesACharacter) {
    // The number is kept modulo 256: 300 gives 300 - 256 = 44, and 999 gives 999 - 768 = 231. A
    // result of 0 delivers nothing, whether from "0", from "256" or from no digits at all. Leading
    // zeros do no harm, so "0065" is 65.
    const compose_case cases[] = {
        {"65", {65}}, {"256", {}},    {"300", {44}},  {"0", {}},
        {"1", {1}},   {"0065", {65}}, {"999", {231}}, {"", {}},
    };
    for (const compose_case& c : cases) {
        SCOPED_TRACE(c.digits);
        start();
        memory_console_alt_compose(c.digits);
        EXPECT_EQ(codes_until_end(), c.expected);
    }
}

TEST(KeyPressed, CompositionGoesByTheScanCodeAndEitherAlt) {
    start();
    // The cursor block's Home and Right share the scan codes of keypad 7 and 6.
    memory_console_push_event(memory_console_key_event(true, {VK_MENU, 56, 0, RIGHT_ALT_PRESSED}));
    // Scan code 71 counts as digit 7 and 77 as digit 6, so the number is 7 x 10 + 6 = 76. Neither
    // key delivers its own special code while it serves as a digit.
    memory_console_press({VK_HOME, 71, 0, ENHANCED_KEY | RIGHT_ALT_PRESSED});
    memory_console_press({VK_RIGHT, 77, 0, ENHANCED_KEY | RIGHT_ALT_PRESSED});
    // The release event no longer carries an Alt flag in its control-key state. The composed code
    // has to be triggered by the release of the Alt key itself.
    memory_console_push_event(memory_console_key_event(false, {VK_MENU, 56, 0, ENHANCED_KEY}));
    // A composed code is delivered on the release, then composing starts afresh.
    memory_console_alt_compose("66");
    EXPECT_EQ(codes_until_end(), (codes{76, 66}));
}

TEST(KeyPressed, OtherKeysWithAltDoNotEndTheComposition) {
    start();
    memory_console_push_event(memory_console_key_event(true, MEMORY_KEY_ALT));
    memory_console_press({VK_NUMPAD6, 77, 0, LEFT_ALT_PRESSED});
    // Alt+X is not a digit, so it is delivered at once as 0, 45. The 6 typed before it is kept,
    // and the 5 after it makes 65, which comes out last, when Alt is released.
    memory_console_press({'X', 45, 'x', LEFT_ALT_PRESSED});
    memory_console_press({VK_NUMPAD5, 76, 0, LEFT_ALT_PRESSED});
    memory_console_push_event(memory_console_key_event(false, {VK_MENU, 56, 0, 0}));
    EXPECT_EQ(codes_until_end(), (codes{0, 45, 65}));
}

TEST(ReadKey, ASpecialKeyLeavesItsSecondCodeForTheNextReader) {
    start();
    memory_console_press(MEMORY_KEY_F1);
    // wait_key swallows the code it waited for, here the 0 that announces a special key. The 59
    // stays in pending_key, and the next read_key returns it without needing another event.
    wait_key();
    EXPECT_EQ(keyboard.pending_key, 59);
    EXPECT_EQ(read_key(), 59);
}

// A character that no key of the layout types comes without a scan code (Alt+e acute, or
// Ctrl+e acute that has no character): its second code is 0, and the key after it is still
// a key of its own.
TEST(ReadKey, ASpecialKeyWithoutAScanCodeLeavesTheNextKeyAlone) {
    start();
    memory_console_press({0, 0, 0xE9, LEFT_ALT_PRESSED});
    memory_console_type("3");
    memory_console_press({0, 0, 0, LEFT_CTRL_PRESSED});
    memory_console_press(MEMORY_KEY_ENTER);
    // Each of the two odd keys gives a pair 0, 0. If a second code of 0 were taken to mean that
    // nothing is pending, the pair would shrink to one 0 and the '3' or the Enter after it could
    // be read as the second half.
    EXPECT_EQ(codes_until_end(), (codes{0, 0, '3', 0, 0, 13}));

    start();
    memory_console_end_input_when_empty(false);
    memory_console_press({0, 0, 0xE9, LEFT_ALT_PRESSED});
    memory_console_type("5");
    // This takes the first 0 of the pair. The second is still due, so the next read must return 0
    // before the '5' is reached.
    wait_key();
    EXPECT_EQ(read_key(), 0) << "the key's second code";
    EXPECT_EQ(read_key(), '5');
}

// Counts down the waits until type_a_key_late types its key. A test sets it before installing the
// hook; with 3, the third wait queues the "x". Later waits take it below zero and type nothing
// more.
int32_t waits_before_key;
void type_a_key_late() {
    if (--waits_before_key == 0) memory_console_type("x");
}

TEST(ReadKey, WaitsOnTheInputWithNoTimeLimitUntilAKeyComes) {
    start();
    memory_console_end_input_when_empty(false);
    waits_before_key = 3;
    memory_console_set_wait_hook(type_a_key_late);
    EXPECT_EQ(read_key(), 'x');
    // Exactly three waits: the reader went back to waiting after the first two brought no key, and
    // stopped once the third had queued one.
    EXPECT_EQ(memory_console_call_counts().wait, 3);
    EXPECT_EQ(memory_console_call_counts().last_wait_milliseconds, INFINITE);
}

TEST(WaitKey, IgnoresTheSixKeysAndReleases) {
    start();
    memory_console_end_input_when_empty(false);
    memory_console_press(MEMORY_KEY_SHIFT);
    memory_console_press(MEMORY_KEY_CONTROL);
    memory_console_press(MEMORY_KEY_ALT);
    memory_console_press(MEMORY_KEY_CAPS_LOCK);
    memory_console_press(MEMORY_KEY_NUM_LOCK);
    memory_console_press(MEMORY_KEY_SCROLL_LOCK);
    memory_console_push_event(memory_console_key_event(false, {'Q', 16, 'q', 0}));
    // None of the events queued above may end the wait. If one did, fewer than five waits would be
    // counted below.
    waits_before_key = 5;
    memory_console_set_wait_hook(type_a_key_late);
    wait_key();
    EXPECT_EQ(memory_console_call_counts().wait, 5);
    EXPECT_EQ(memory_console_queued_events(), 1);  // the release of the key that ended it
}

TEST(WaitKey, AKeyTypedEarlierEndsItAtOnce) {
    start();
    memory_console_type("k");
    wait_key();
    // The key was queued before the call, so it is found without a single wait.
    EXPECT_EQ(memory_console_call_counts().wait, 0);
}

TEST(ReadKey, EndedInputReturnsAtOnce) {
    // Keys typed before the end are still delivered; then nothing waits.
    start();
    memory_console_press(MEMORY_KEY_LEFT);
    // Left arrives as two codes, 0 and 75. After them its release is still queued; key_pressed
    // drops it, finds the queue empty and so notes the end of the input.
    EXPECT_EQ(read_key(), 0);
    EXPECT_EQ(read_key(), 75);
    EXPECT_FALSE(key_pressed());
    EXPECT_TRUE(keyboard.input_ended);
    // Once the input has ended, read_key returns 0, which looks the same as the first half of a
    // special key. read_key_or_end returns -1 instead, so a caller that must tell the two apart
    // needs that one or input_ended.
    EXPECT_EQ(read_key(), 0);
    EXPECT_EQ(read_key_or_end(), -1);
    wait_key();
    EXPECT_EQ(memory_console_call_counts().wait, 0);
}

TEST(ReadKey, InputThatIsNotAConsoleHasEndedFromTheStart) {
    // start is not used here, because the input has to stop being a console before console_init
    // runs.
    memory_console_reset();
    memory_console_set_input_is_console(false);
    memory_console_type("123\r");
    console_init();
    EXPECT_FALSE(key_pressed());
    EXPECT_TRUE(keyboard.input_ended);
    wait_key();
    EXPECT_EQ(memory_console_call_counts().wait, 0);
    // "123\r" is four keys with a press and a release each. All 8 events are still there, so
    // nothing was read from the failing handle.
    EXPECT_EQ(memory_console_queued_events(), 8);
}

}  // namespace
