// Standard input on Windows: kernel32's console queue, or a redirected stream's bytes as the
// keys that type them.
#include "console/windows/standard_input.h"

#include "console/scan_codes.h"
#include "console/terminal/us_key_layout.h"

// Here the Windows names are kernel32's own, which the functions below stand in front of.
#undef GetNumberOfConsoleInputEvents
#undef ReadConsoleInputA
#undef WaitForSingleObject

namespace {

constexpr int32_t STREAM_QUEUE_SIZE = 256;

// What the input handle is, found once for each handle it is asked about, and a stream's keys.
struct standard_input_state {
    HANDLE handle;
    bool known;
    bool is_console;
    INPUT_RECORD queue[STREAM_QUEUE_SIZE];
    int32_t queue_head;
    int32_t queue_count;
    bool ended;
    bool after_cr;
};
standard_input_state standard_input;

// A handle is the console's input when it has a console input mode; NUL is a character device
// but no console, and reads as an empty stream.
bool is_console_input(HANDLE handle) {
    standard_input_state& s = standard_input;
    if (!s.known || s.handle != handle) {
        DWORD mode = 0;
        s = standard_input_state{};
        s.handle = handle;
        s.known = true;
        s.is_console = GetConsoleMode(handle, &mode) != FALSE;
    }
    return s.is_console;
}

void queue_key(const KEY_EVENT_RECORD& key) {
    standard_input_state& s = standard_input;
    INPUT_RECORD& record = s.queue[(s.queue_head + s.queue_count) % STREAM_QUEUE_SIZE];
    record = INPUT_RECORD{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent = key;
    ++s.queue_count;
}

// The key that types the byte on the US layout; a byte that no key types (text beyond ASCII,
// taken as it stands, in the ANSI code page) comes with its character alone. CR, LF and CR LF
// are one Enter each.
void queue_stream_byte(uint8_t byte) {
    standard_input_state& s = standard_input;
    const bool after_cr = s.after_cr;
    s.after_cr = byte == '\r';
    if (byte == '\n' && after_cr) return;
    KEY_EVENT_RECORD key{};
    key.bKeyDown = TRUE;
    key.wRepeatCount = 1;
    if (byte == '\n' || byte == '\r') {
        key.uChar.AsciiChar = '\r';
        key.wVirtualKeyCode = VK_RETURN;
        key.wVirtualScanCode = SCAN_ENTER;
        queue_key(key);
        return;
    }
    key.uChar.AsciiChar = static_cast<CHAR>(byte);
    const typed_key typed = byte < 0x80 ? byte_key(byte) : typed_key{nullptr, 0};
    if (typed.key != nullptr) {
        key.wVirtualKeyCode = typed.key->vk;
        key.wVirtualScanCode = typed.key->scan;
        key.dwControlKeyState = typed.state;
    }
    queue_key(key);
}

// One read of what the stream has, blocking until something comes or the stream ends (the end
// of a file, the writer of a pipe gone, or any failure: no further key can come).
void read_stream(HANDLE handle) {
    standard_input_state& s = standard_input;
    if (s.ended || s.queue_count > 0) return;
    uint8_t bytes[STREAM_QUEUE_SIZE];
    DWORD got = 0;
    if (ReadFile(handle, bytes, sizeof bytes, &got, nullptr) == FALSE || got == 0) {
        s.ended = true;
        return;
    }
    for (DWORD i = 0; i < got; ++i)
        queue_stream_byte(bytes[i]);
}

}  // namespace

BOOL standard_input_event_count(HANDLE console_input, LPDWORD count) {
    if (is_console_input(console_input)) return GetNumberOfConsoleInputEvents(console_input, count);
    if (count == nullptr) return FALSE;
    const standard_input_state& s = standard_input;
    if (s.queue_count == 0 && s.ended) return FALSE;
    *count = static_cast<DWORD>(s.queue_count);
    return TRUE;
}

BOOL standard_input_read(HANDLE console_input, INPUT_RECORD* events, DWORD length, LPDWORD read) {
    if (is_console_input(console_input)) {
        if (ReadConsoleInputA(console_input, events, length, read) == FALSE) return FALSE;
        const UINT input_code_page = GetConsoleCP();
        const UINT ansi_code_page = GetACP();
        for (DWORD i = 0; i < *read; ++i) {
            if (events[i].EventType != KEY_EVENT) continue;
            CHAR& character = events[i].Event.KeyEvent.uChar.AsciiChar;
            character = typed_character_in_ansi(character, input_code_page, ansi_code_page);
        }
        return TRUE;
    }
    if (events == nullptr || read == nullptr) return FALSE;
    standard_input_state& s = standard_input;
    read_stream(console_input);
    if (s.queue_count == 0) return FALSE;
    DWORD taken = 0;
    while (taken < length && s.queue_count > 0) {
        events[taken++] = s.queue[s.queue_head];
        s.queue_head = (s.queue_head + 1) % STREAM_QUEUE_SIZE;
        --s.queue_count;
    }
    *read = taken;
    return TRUE;
}

DWORD standard_input_wait(HANDLE handle, DWORD milliseconds) {
    // Only standard input can be a stream of ours; every other handle is the system's to wait on.
    const bool standard = (standard_input.known && handle == standard_input.handle) ||
                          handle == GetStdHandle(STD_INPUT_HANDLE);
    if (!standard || is_console_input(handle)) return WaitForSingleObject(handle, milliseconds);
    if (milliseconds == INFINITE) read_stream(handle);
    return standard_input.queue_count > 0 || standard_input.ended ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}
