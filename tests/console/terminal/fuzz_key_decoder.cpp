// Random bytes at random times into the key decoder: no crash, no hang, no sanitizer report,
// and every event it gives is well-formed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console/terminal/key_decoder.h"

static void check(bool holds) {
    if (!holds) std::abort();
}

static void check_event(const decoder_event& event) {
    switch (event.kind) {
        case decoder_event_kind::key: {
            const KEY_EVENT_RECORD& key = event.key;
            check(key.wRepeatCount == 1);
            check(key.bKeyDown == TRUE || key.bKeyDown == FALSE);
            check(key.wVirtualKeyCode < 0xFF && key.wVirtualScanCode < 0x80);
            check((key.dwControlKeyState & ~0x1FFu) == 0);
            check((key.dwControlKeyState & SCROLLLOCK_ON) == 0);  // never known, never set
            if (event.raise_signal != decoder_signal::none) {
                check(key.bKeyDown == TRUE);
                check((key.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0);
            }
            break;
        }
        case decoder_event_kind::cursor_report:
            check(event.row >= 1 && event.column >= 1);
            check(static_cast<uint32_t>(event.row) <= DECODER_PARAMETER_CAP);
            check(static_cast<uint32_t>(event.column) <= DECODER_PARAMETER_CAP);
            break;
        case decoder_event_kind::device_attributes:
            break;
        case decoder_event_kind::kitty_flags:
            check(event.kitty_flags <= DECODER_PARAMETER_CAP);
            break;
        default:
            check(false);
    }
}

static void drain(decoder_state& d) {
    decoder_event event;
    int taken = 0;
    while (decoder_next(d, &event)) {
        check_event(event);
        check(++taken <= DECODER_QUEUE_SIZE);
    }
}

// Byte 0x01 followed by n is a pause of n ms; byte 0x02 toggles the cursor report expectation;
// byte 0x03 followed by n makes the terminal's set UTF-8 (n = 1), ASCII alone (2) or a built-in
// single-byte set. Every other byte is fed. 0x01 and 0x03 are still reachable as keys: 0x01 0x00
// feeds 0x01.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static decoder_state d;
    decoder_init(d);
    uint64_t now = 0;
    bool expecting = false;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t byte = data[i];
        if (byte == 0x01 && i + 1 < size && data[i + 1] != 0) {
            now += data[++i];
            drain(d);
            check(decoder_advance_time(d, now));
            drain(d);
            continue;
        }
        if (byte == 0x03 && i + 1 < size && data[i + 1] != 0) {
            const uint8_t which = data[++i];
            terminal_charset charset{false, &CHARSET_TABLES[which % CHARSET_TABLE_COUNT]};
            if (which == 1) charset = TERMINAL_UTF8;
            if (which == 2) charset = TERMINAL_ASCII;
            decoder_set_terminal_charset(d, charset);
            continue;
        }
        if (byte == 0x02) {
            expecting = !expecting;
            decoder_expect_cursor_report(d, expecting);
            drain(d);
            continue;
        }
        // Sometimes without draining first, so that a full queue refuses bytes.
        int32_t before = d.queue_count;
        if (!decoder_feed(d, byte, now)) {
            check(DECODER_QUEUE_SIZE - d.queue_count < DECODER_ROOM_PER_STEP);
            drain(d);
            before = 0;
            check(decoder_feed(d, byte, now));
        }
        // One step never fills the last slot, which decoder_expect_cursor_report may need.
        check(d.queue_count - before <= DECODER_ROOM_PER_STEP - 1);
        if (i % 7 == 0) drain(d);
    }
    decoder_expect_cursor_report(d, false);
    drain(d);
    check(decoder_advance_time(d, now + DECODER_ESC_TIMEOUT_MS));
    drain(d);
    uint64_t deadline;
    check(!decoder_deadline(d, &deadline));  // time settles everything
    return 0;
}
