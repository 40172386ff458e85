// The in-memory test console: a backend of the whole console seam (console/win_console.h) that
// tests set up, type into and read back.
//
// It holds a screen buffer of cells (character byte, attribute, and the output code page in
// force when the cell was last written), a visible window anywhere inside it, a cursor, the
// output code page and the ANSI code page, and a queue of input events. Coordinates in this API
// are the console's own: 0-based column x and row y of the screen buffer.
//
// The console is the standard handles of this layer: output calls succeed only on
// GetStdHandle(STD_OUTPUT_HANDLE), input calls only on GetStdHandle(STD_INPUT_HANDLE). Either
// can be made "not a console": then every call on it fails and fills in nothing.
//
// The screen buffer is the console's one cell grid (console/terminal/cell_grid.h), with its
// semantics; this console adds the inspection below. Beyond the grid:
// - SetConsoleCursorPosition never moves the window.
// - ReadConsoleInputA never blocks: on an empty queue it returns FALSE and reads nothing.
// - WaitForSingleObject does not wait: it counts, runs the test's wait hook, and after
//   MEMORY_CONSOLE_IDLE_LIMIT calls in a row with an empty queue it ends the input (as if a
//   pipe ran dry), so a test that forgets a key cannot hang.
//
// Test code only; nothing in the program includes this.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/scan_codes.h"
#include "console/terminal/cell_grid.h"
#include "console/win_console.h"

inline constexpr int32_t MEMORY_CONSOLE_MAX_COLUMNS = CELL_GRID_MAX_COLUMNS;
inline constexpr int32_t MEMORY_CONSOLE_MAX_ROWS = CELL_GRID_MAX_ROWS;
inline constexpr int32_t MEMORY_CONSOLE_MAX_EVENTS = 8192;
inline constexpr int32_t MEMORY_CONSOLE_CODE_PAGE_LOG_SIZE = 1024;
inline constexpr int32_t MEMORY_CONSOLE_IDLE_LIMIT = 10000;

struct memory_console_setup {
    SHORT columns = 80;                  // 1 to MEMORY_CONSOLE_MAX_COLUMNS
    SHORT rows = 25;                     // 1 to MEMORY_CONSOLE_MAX_ROWS
    SMALL_RECT window = {0, 0, 79, 24};  // 0-based, edges included; inside the buffer
    COORD cursor = {0, 0};
    WORD attribute = 0x07;  // the current attribute GetConsoleScreenBufferInfo reports
    UINT output_code_page = 852;
    UINT ansi_code_page = 1250;
    char fill_character = ' ';  // what every cell holds at the start
    WORD fill_attribute = 0x07;
};

// Starts afresh: the buffer filled, the event queue empty, both handles consoles, the input
// not ended, every log and counter cleared, no wait hook.
void memory_console_reset(const memory_console_setup& setup = {});

// Reading the screen back.
uint8_t memory_console_char(int32_t x, int32_t y);
WORD memory_console_attribute(int32_t x, int32_t y);
UINT memory_console_cell_code_page(int32_t x, int32_t y);  // 0 for a cell never written
// `length` characters of row y from column x (to the row end when negative).
std::string memory_console_row_text(int32_t y, int32_t x = 0, int32_t length = -1);
COORD memory_console_cursor();
UINT memory_console_output_code_page();

// Every SetConsoleOutputCP call that succeeded, in order (the log keeps the first
// MEMORY_CONSOLE_CODE_PAGE_LOG_SIZE; the count keeps counting).
int32_t memory_console_code_page_log_count();
UINT memory_console_code_page_log_entry(int32_t index);

// Calls of the seam functions, successful or not.
struct memory_console_calls {
    int32_t screen_buffer_info;
    int32_t set_cursor;
    int32_t fill_attribute;
    int32_t fill_character;
    int32_t write_character;
    int32_t write_attribute;
    int32_t scroll;
    int32_t get_output_cp;
    int32_t set_output_cp;
    int32_t get_acp;
    int32_t number_of_events;
    int32_t read_input;
    int32_t wait;           // WaitForSingleObject
    int32_t cells_changed;  // by successful Fill*, Write* and scroll calls
    DWORD last_wait_milliseconds;
};
memory_console_calls memory_console_call_counts();

// Console or not: while false, every call on that handle fails and fills in nothing.
void memory_console_set_output_is_console(bool is_console);
void memory_console_set_input_is_console(bool is_console);
// Once the queue is empty, GetNumberOfConsoleInputEvents fails from then on, as the POSIX
// backend does when piped input is used up.
void memory_console_end_input_when_empty(bool end);
// Runs at every WaitForSingleObject, before the idle count is checked: a test can feed keys
// while a read waits. Null for none.
void memory_console_set_wait_hook(void (*hook)());

// Input events.
struct memory_key {
    WORD virtual_key;
    WORD scan_code;
    uint8_t character;
    DWORD control_state;
};

inline constexpr memory_key MEMORY_KEY_ENTER = {VK_RETURN, SCAN_ENTER, 13, 0};
inline constexpr memory_key MEMORY_KEY_KEYPAD_ENTER = {VK_RETURN, SCAN_ENTER, 13, ENHANCED_KEY};
inline constexpr memory_key MEMORY_KEY_BACKSPACE = {VK_BACK, SCAN_BACKSPACE, 8, 0};
inline constexpr memory_key MEMORY_KEY_TAB = {VK_TAB, SCAN_TAB, 9, 0};
inline constexpr memory_key MEMORY_KEY_ESCAPE = {VK_ESCAPE, SCAN_ESCAPE, 27, 0};
inline constexpr memory_key MEMORY_KEY_HOME = {VK_HOME, SCAN_HOME, 0, ENHANCED_KEY};
inline constexpr memory_key MEMORY_KEY_UP = {VK_UP, SCAN_UP, 0, ENHANCED_KEY};
inline constexpr memory_key MEMORY_KEY_PAGE_UP = {VK_PRIOR, SCAN_PAGE_UP, 0, ENHANCED_KEY};
inline constexpr memory_key MEMORY_KEY_LEFT = {VK_LEFT, SCAN_LEFT, 0, ENHANCED_KEY};
inline constexpr memory_key MEMORY_KEY_RIGHT = {VK_RIGHT, SCAN_RIGHT, 0, ENHANCED_KEY};
inline constexpr memory_key MEMORY_KEY_END = {VK_END, SCAN_END, 0, ENHANCED_KEY};
inline constexpr memory_key MEMORY_KEY_DOWN = {VK_DOWN, SCAN_DOWN, 0, ENHANCED_KEY};
inline constexpr memory_key MEMORY_KEY_PAGE_DOWN = {VK_NEXT, SCAN_PAGE_DOWN, 0, ENHANCED_KEY};
inline constexpr memory_key MEMORY_KEY_INSERT = {VK_INSERT, SCAN_INSERT, 0, ENHANCED_KEY};
inline constexpr memory_key MEMORY_KEY_DELETE = {VK_DELETE, SCAN_DELETE, 0, ENHANCED_KEY};
inline constexpr memory_key MEMORY_KEY_KEYPAD_SLASH = {VK_DIVIDE, SCAN_SLASH, '/', ENHANCED_KEY};
inline constexpr memory_key MEMORY_KEY_F1 = {VK_F1, SCAN_F1, 0, 0};
inline constexpr memory_key MEMORY_KEY_F12 = {VK_F12, SCAN_F12, 0, 0};
inline constexpr memory_key MEMORY_KEY_SHIFT = {VK_SHIFT, SCAN_LEFT_SHIFT, 0, SHIFT_PRESSED};
inline constexpr memory_key MEMORY_KEY_CONTROL = {VK_CONTROL, SCAN_CONTROL, 0, LEFT_CTRL_PRESSED};
inline constexpr memory_key MEMORY_KEY_ALT = {VK_MENU, SCAN_ALT, 0, LEFT_ALT_PRESSED};
inline constexpr memory_key MEMORY_KEY_CAPS_LOCK = {VK_CAPITAL, SCAN_CAPS_LOCK, 0, CAPSLOCK_ON};
inline constexpr memory_key MEMORY_KEY_NUM_LOCK = {VK_NUMLOCK, SCAN_NUM_LOCK, 0,
                                                   ENHANCED_KEY | NUMLOCK_ON};
inline constexpr memory_key MEMORY_KEY_SCROLL_LOCK = {VK_SCROLL, SCAN_SCROLL_LOCK, 0,
                                                      SCROLLLOCK_ON};

// One key event with the given fields (repeat count 1).
INPUT_RECORD memory_console_key_event(bool key_down, const memory_key& key);
void memory_console_push_event(const INPUT_RECORD& event);
// The key pressed and released, with `extra_state` added to its control-key state.
void memory_console_press(const memory_key& key, DWORD extra_state = 0);
// Each byte as the key a US keyboard types it with (Shift pressed around upper case and
// shifted symbols): digits, letters, space, . , - + * / = and the rest of printable ASCII,
// "\r" Enter, "\b" Backspace, "\t" Tab, "\x1b" Esc, "\0" Ctrl+Space (the one layout of
// console/terminal/us_key_layout.h). Any other byte arrives as a key with
// virtual-key code 0, scan code 0 and that character.
void memory_console_type(std::string_view text);
// Left Alt held, the keypad digit keys of `digits` pressed and released, Alt released (the
// release carries the composed character, as the real console's does).
void memory_console_alt_compose(std::string_view digits);
int32_t memory_console_queued_events();
