// The in-memory test console; its contract is in console/memory/memory_console.h.
#include "console/memory/memory_console.h"

#include <algorithm>
#include <cstring>

#include "console/terminal/cell_grid.h"
#include "console/terminal/us_key_layout.h"

namespace {

// The whole test console is one such record, shared by the inspection functions and the seam
// functions alike. The queue is a ring: event_head is the slot of the oldest event and stays below
// MEMORY_CONSOLE_MAX_EVENTS, and event_count says how many slots from there on, wrapping round,
// are taken.
struct memory_console_state {
    cell_grid grid;
    UINT output_code_page;
    UINT ansi_code_page;
    bool output_is_console;
    bool input_is_console;
    bool end_input_when_empty;
    // Once set, it stays set until the next reset. Events still queued, or pushed later, can
    // nevertheless be counted and read.
    bool input_ended;
    // Waits in a row that found the queue empty; a wait that finds an event, or a successful read,
    // sets it back to 0.
    int32_t idle_waits;
    void (*wait_hook)();
    INPUT_RECORD events[MEMORY_CONSOLE_MAX_EVENTS];
    int32_t event_head;
    int32_t event_count;
    UINT code_page_log[MEMORY_CONSOLE_CODE_PAGE_LOG_SIZE];
    // Counts past the size of code_page_log, so it must be bounded before it serves as an index.
    int32_t code_page_log_count;
    memory_console_calls calls;
};

memory_console_state console;

// The handles GetStdHandle gives for standard input and standard output.
bool is_output(HANDLE handle) {
    return console.output_is_console && posix_fd_of_handle(handle) == 1;
}

bool is_input(HANDLE handle) {
    return console.input_is_console && posix_fd_of_handle(handle) == 0;
}

bool inside_buffer(int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < console.grid.columns && y < console.grid.rows;
}

// Checks nothing itself: callers test inside_buffer first.
const grid_cell& cell_at(int32_t x, int32_t y) {
    return grid_row(console.grid, y)[x];
}

}  // namespace

void memory_console_reset(const memory_console_setup& setup) {
    // Must come first, as it wipes everything set below. The zeros are themselves the start state
    // of the queue, the log, the counters, the wait hook and the end-of-input flags.
    std::memset(&console, 0, sizeof console);
    // The code page 0 in the fill cell is what marks a cell as not yet written.
    grid_reset(console.grid, setup.columns, setup.rows,
               {static_cast<uint8_t>(setup.fill_character), setup.fill_attribute, 0});
    console.grid.window = setup.window;
    console.grid.cursor = setup.cursor;
    console.grid.attribute = setup.attribute;
    console.output_code_page = setup.output_code_page;
    console.ansi_code_page = setup.ansi_code_page;
    console.output_is_console = true;
    console.input_is_console = true;
}

uint8_t memory_console_char(int32_t x, int32_t y) {
    return inside_buffer(x, y) ? cell_at(x, y).character : 0;
}

WORD memory_console_attribute(int32_t x, int32_t y) {
    return inside_buffer(x, y) ? cell_at(x, y).attribute : 0;
}

UINT memory_console_cell_code_page(int32_t x, int32_t y) {
    return inside_buffer(x, y) ? cell_at(x, y).code_page : 0;
}

std::string memory_console_row_text(int32_t y, int32_t x, int32_t length) {
    std::string text;
    // A start outside the buffer gives an empty text, not an error.
    if (!inside_buffer(x, y)) return text;
    // The end is cut at the row's edge, so text never runs on into the next row: with 80 columns,
    // x = 78 and length 5, end is 80 and two characters come back.
    const int32_t end =
        length < 0 ? console.grid.columns : std::min<int32_t>(console.grid.columns, x + length);
    for (int32_t column = x; column < end; ++column) {
        text.push_back(static_cast<char>(cell_at(column, y).character));
    }
    return text;
}

COORD memory_console_cursor() {
    return console.grid.cursor;
}

UINT memory_console_output_code_page() {
    return console.output_code_page;
}

int32_t memory_console_code_page_log_count() {
    return console.code_page_log_count;
}

UINT memory_console_code_page_log_entry(int32_t index) {
    // The smaller of the count and the log size is the limit: after 1030 successful calls the
    // count is 1030, but only entries 0 to 1023 exist.
    if (index < 0 ||
        index >= std::min(console.code_page_log_count, MEMORY_CONSOLE_CODE_PAGE_LOG_SIZE)) {
        return 0;
    }
    return console.code_page_log[index];
}

memory_console_calls memory_console_call_counts() {
    memory_console_calls calls = console.calls;
    // The grid keeps this counter itself, so it is filled in on the copy handed out.
    calls.cells_changed = console.grid.cells_changed;
    return calls;
}

void memory_console_set_output_is_console(bool is_console) {
    console.output_is_console = is_console;
}

void memory_console_set_input_is_console(bool is_console) {
    console.input_is_console = is_console;
}

void memory_console_end_input_when_empty(bool end) {
    // Changes nothing by itself: the end comes when GetNumberOfConsoleInputEvents next finds the
    // queue empty. Once that has happened, passing false here does not reopen the input.
    console.end_input_when_empty = end;
}

void memory_console_set_wait_hook(void (*hook)()) {
    console.wait_hook = hook;
}

INPUT_RECORD memory_console_key_event(bool key_down, const memory_key& key) {
    INPUT_RECORD event{};
    event.EventType = KEY_EVENT;
    event.Event.KeyEvent.bKeyDown = key_down ? TRUE : FALSE;
    event.Event.KeyEvent.wRepeatCount = 1;
    event.Event.KeyEvent.wVirtualKeyCode = key.virtual_key;
    event.Event.KeyEvent.wVirtualScanCode = key.scan_code;
    event.Event.KeyEvent.uChar.AsciiChar = static_cast<CHAR>(key.character);
    event.Event.KeyEvent.dwControlKeyState = key.control_state;
    return event;
}

void memory_console_push_event(const INPUT_RECORD& event) {
    // A full queue drops the new event silently and keeps the older ones.
    if (console.event_count == MEMORY_CONSOLE_MAX_EVENTS) return;
    // The first free slot, wrapping round: with event_head 8190 and event_count 3 it is 8193 %
    // 8192 = 1.
    console.events[(console.event_head + console.event_count) % MEMORY_CONSOLE_MAX_EVENTS] = event;
    ++console.event_count;
}

void memory_console_press(const memory_key& key, DWORD extra_state) {
    memory_key held = key;
    held.control_state |= extra_state;
    memory_console_push_event(memory_console_key_event(true, held));
    memory_console_push_event(memory_console_key_event(false, held));
}

void memory_console_type(std::string_view text) {
    for (const char c : text) {
        const uint8_t byte = static_cast<uint8_t>(c);
        const typed_key typed = byte_key(byte);
        // A byte without a key in the layout still arrives, as a press and release that carry only
        // the character.
        if (typed.key == nullptr) {
            memory_console_press({0, 0, byte, 0});
            continue;
        }
        const bool shifted = (typed.state & SHIFT_PRESSED) != 0;
        // An upper case "A" thus makes four events: Shift down, A down, A up, Shift up.
        if (shifted) memory_console_push_event(memory_console_key_event(true, MEMORY_KEY_SHIFT));
        memory_console_press({typed.key->vk, typed.key->scan, byte, typed.state});
        if (shifted) {
            // The release carries control state 0, unlike MEMORY_KEY_SHIFT, because Shift is no
            // longer held by then.
            memory_console_push_event(
                memory_console_key_event(false, {VK_SHIFT, SCAN_LEFT_SHIFT, 0, 0}));
        }
    }
}

void memory_console_alt_compose(std::string_view digits) {
    memory_console_push_event(memory_console_key_event(true, MEMORY_KEY_ALT));
    uint8_t composed = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9') continue;
        const int32_t value = digit - '0';
        // Kept to one byte at each step, so larger numbers wrap modulo 256: "233" goes 2, 23, 233,
        // while "300" ends as 300 - 256 = 44.
        composed = static_cast<uint8_t>(composed * 10 + value);
        const key_identity& key = keypad_digit_key(value);
        // The digit keys carry character 0; the composed character comes only with the release of
        // Alt.
        memory_console_press({key.vk, key.scan, 0, LEFT_ALT_PRESSED | NUMLOCK_ON});
    }
    memory_console_push_event(
        memory_console_key_event(false, {VK_MENU, SCAN_ALT, composed, NUMLOCK_ON}));
}

int32_t memory_console_queued_events() {
    return console.event_count;
}

// The seam.

BOOL GetConsoleScreenBufferInfo(HANDLE handle, CONSOLE_SCREEN_BUFFER_INFO* info) {
    // Counted before any check, as in every seam function below, so failed calls show in the
    // counts too.
    ++console.calls.screen_buffer_info;
    if (!is_output(handle) || info == nullptr) return FALSE;
    grid_screen_buffer_info(console.grid, info);
    return TRUE;
}

BOOL SetConsoleCursorPosition(HANDLE handle, COORD position) {
    ++console.calls.set_cursor;
    return is_output(handle) ? grid_set_cursor(console.grid, position) : FALSE;
}

BOOL FillConsoleOutputAttribute(HANDLE handle, WORD attribute, DWORD length, COORD start,
                                LPDWORD written) {
    ++console.calls.fill_attribute;
    if (!is_output(handle)) return FALSE;
    return grid_fill_attribute(console.grid, attribute, length, start, written);
}

BOOL FillConsoleOutputCharacterA(HANDLE handle, CHAR character, DWORD length, COORD start,
                                 LPDWORD written) {
    ++console.calls.fill_character;
    if (!is_output(handle)) return FALSE;
    // The code page in force now goes along with the write, so a later SetConsoleOutputCP does not
    // alter what earlier cells report.
    return grid_fill_character(console.grid, character, length, start, written,
                               console.output_code_page);
}

BOOL WriteConsoleOutputCharacterA(HANDLE handle, LPCSTR characters, DWORD length, COORD start,
                                  LPDWORD written) {
    ++console.calls.write_character;
    if (!is_output(handle)) return FALSE;
    return grid_write_characters(console.grid, characters, length, start, written,
                                 console.output_code_page);
}

BOOL WriteConsoleOutputAttribute(HANDLE handle, const WORD* attributes, DWORD length, COORD start,
                                 LPDWORD written) {
    ++console.calls.write_attribute;
    if (!is_output(handle)) return FALSE;
    return grid_write_attributes(console.grid, attributes, length, start, written);
}

BOOL ScrollConsoleScreenBufferA(HANDLE handle, const SMALL_RECT* scroll, const SMALL_RECT* clip,
                                COORD destination, const CHAR_INFO* fill) {
    ++console.calls.scroll;
    if (!is_output(handle)) return FALSE;
    return grid_scroll(console.grid, scroll, clip, destination, fill, console.output_code_page);
}

UINT GetConsoleOutputCP() {
    ++console.calls.get_output_cp;
    return console.output_code_page;
}

BOOL SetConsoleOutputCP(UINT code_page) {
    ++console.calls.set_output_cp;
    // Code page 0 is refused before the log and the current code page are touched. No handle is
    // involved, so this works even while the output is not a console.
    if (code_page == 0) return FALSE;
    if (console.code_page_log_count < MEMORY_CONSOLE_CODE_PAGE_LOG_SIZE) {
        console.code_page_log[console.code_page_log_count] = code_page;
    }
    ++console.code_page_log_count;
    console.output_code_page = code_page;
    return TRUE;
}

UINT GetACP() {
    ++console.calls.get_acp;
    return console.ansi_code_page;
}

BOOL GetNumberOfConsoleInputEvents(HANDLE handle, LPDWORD count) {
    ++console.calls.number_of_events;
    if (!is_input(handle) || count == nullptr) return FALSE;
    // An empty queue alone is no failure: the call succeeds with a count of 0 unless the input is
    // to end or has ended.
    if (console.event_count == 0 && (console.end_input_when_empty || console.input_ended)) {
        console.input_ended = true;
        return FALSE;
    }
    *count = static_cast<DWORD>(console.event_count);
    return TRUE;
}

BOOL ReadConsoleInputA(HANDLE handle, INPUT_RECORD* events, DWORD length, LPDWORD read) {
    ++console.calls.read_input;
    // The empty queue is refused here, before anything is written to events or read.
    if (!is_input(handle) || events == nullptr || read == nullptr || console.event_count == 0) {
        return FALSE;
    }
    DWORD taken = 0;
    // Takes the oldest events first and stops at whichever runs out, the caller's room or the
    // queue.
    while (taken < length && console.event_count > 0) {
        events[taken++] = console.events[console.event_head];
        console.event_head = (console.event_head + 1) % MEMORY_CONSOLE_MAX_EVENTS;
        --console.event_count;
    }
    console.idle_waits = 0;
    *read = taken;
    return TRUE;
}

// Never blocks: the test's hook is the only thing that can type while a read waits.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    ++console.calls.wait;
    console.calls.last_wait_milliseconds = milliseconds;
    // On this path the hook does not run and the idle count stays as it was.
    if (!is_input(handle)) return WAIT_FAILED;
    // Runs before the queue is looked at, so a key the hook pushes satisfies this same wait.
    if (console.wait_hook != nullptr) console.wait_hook();
    if (console.event_count > 0) {
        console.idle_waits = 0;
        return WAIT_OBJECT_0;
    }
    if (++console.idle_waits >= MEMORY_CONSOLE_IDLE_LIMIT) console.input_ended = true;
    // An ended input counts as signalled, as if something could be read. A reader that then asks
    // GetNumberOfConsoleInputEvents gets FALSE on the empty queue and so learns of the end, where
    // WAIT_TIMEOUT could keep it waiting.
    return console.input_ended ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}
