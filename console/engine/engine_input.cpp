// The engine's input: typed bytes through the key decoder into a fixed queue of key events,
// the answers to our queries taken on the way, and piped bytes as the keys that type them.
#include "console/engine/engine_state.h"
#include "console/scan_codes.h"
#include "console/terminal/us_key_layout.h"

namespace {

int32_t queue_room() {
    return ENGINE_INPUT_QUEUE_SIZE - terminal_engine.queue_count;
}

void push_key(const KEY_EVENT_RECORD& key) {
    engine_state& e = terminal_engine;
    if (e.queue_count == ENGINE_INPUT_QUEUE_SIZE) return;
    INPUT_RECORD& record = e.queue[(e.queue_head + e.queue_count) % ENGINE_INPUT_QUEUE_SIZE];
    record = INPUT_RECORD{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent = key;
    ++e.queue_count;
}

// Replies go to the engine; keys to the queue, unless they were typed at a terminal that is not
// our input. A key that asks for a signal is not queued: it stops the taking, for the host.
bool take_decoded_events(bool keys_wanted, decoder_signal* signal) {
    engine_state& e = terminal_engine;
    decoder_event event;
    while (decoder_next(e.decoder, &event)) {
        if (event.kind != decoder_event_kind::key) {
            engine_take_reply(event);
            continue;
        }
        if (!keys_wanted) continue;
        if (event.raise_signal != decoder_signal::none) {
            *signal = event.raise_signal;
            return false;
        }
        push_key(event.key);
    }
    return true;
}

// A stream byte is the key that types it on the US layout; a byte that no key types comes with
// its character alone.
KEY_EVENT_RECORD key_of_stream_byte(uint8_t byte) {
    KEY_EVENT_RECORD key{};
    key.bKeyDown = TRUE;
    key.wRepeatCount = 1;
    key.uChar.AsciiChar = static_cast<CHAR>(byte);
    const typed_key typed = byte_key(byte);
    if (typed.key != nullptr) {
        key.wVirtualKeyCode = typed.key->vk;
        key.wVirtualScanCode = typed.key->scan;
        key.dwControlKeyState = typed.state;
    }
    return key;
}

void take_stream_text() {
    decoder_event event;
    while (decoder_next(terminal_engine.stream_text, &event))
        push_key(event.key);
}

// A character cut short by the next byte, or by the end of the stream, is one '?'.
void settle_stream_text() {
    engine_state& e = terminal_engine;
    uint64_t deadline_ms = 0;
    if (!decoder_deadline(e.stream_text, &deadline_ms)) return;
    e.stream_text_clock_ms = deadline_ms;
    decoder_advance_time(e.stream_text, deadline_ms);
    take_stream_text();
}

}  // namespace

int32_t engine_input_room() {
    // One byte can settle at most DECODER_ROOM_PER_STEP events.
    return queue_room() / DECODER_ROOM_PER_STEP;
}

int32_t engine_feed(const uint8_t* bytes, int32_t count, uint64_t now_ms, bool keys_wanted,
                    decoder_signal* signal) {
    engine_state& e = terminal_engine;
    *signal = decoder_signal::none;
    for (int32_t i = 0; i < count; ++i) {
        while (!decoder_feed(e.decoder, bytes[i], now_ms))
            take_decoded_events(keys_wanted, signal);
        // A terminal without escape sequences sends none: its ESC is the Esc key at once, as if
        // the time that tells it from a sequence had passed.
        while (e.teletype && bytes[i] == 0x1B &&
               !decoder_advance_time(e.decoder, now_ms + DECODER_ESC_TIMEOUT_MS))
            take_decoded_events(keys_wanted, signal);
        if (!take_decoded_events(keys_wanted, signal)) return i + 1;
    }
    return count;
}

void engine_advance_time(uint64_t now_ms, bool keys_wanted) {
    engine_state& e = terminal_engine;
    if (queue_room() < DECODER_ROOM_PER_STEP) return;
    decoder_signal ignored = decoder_signal::none;
    decoder_advance_time(e.decoder, now_ms);
    take_decoded_events(keys_wanted, &ignored);
}

bool engine_deadline(uint64_t* deadline_ms) {
    return decoder_deadline(terminal_engine.decoder, deadline_ms);
}

bool engine_replies_expected() {
    return decoder_replies_expected(terminal_engine.decoder);
}

void engine_stop_expecting_replies() {
    decoder_signal ignored = decoder_signal::none;
    while (!take_decoded_events(false, &ignored)) {
    }
    decoder_expect_cursor_report(terminal_engine.decoder, false);
    take_decoded_events(false, &ignored);
}

void engine_push_stream_byte(uint8_t byte) {
    engine_state& e = terminal_engine;
    // Text beyond ASCII is decoded as typed text is; every other byte is the key it types.
    if (byte >= 0x80) {
        decoder_feed(e.stream_text, byte, e.stream_text_clock_ms);
        take_stream_text();
        return;
    }
    settle_stream_text();
    const bool after_cr = e.stream_after_cr;
    e.stream_after_cr = byte == '\r';
    if (byte == '\n' && after_cr) return;
    if (byte == '\n' || byte == '\r') {
        KEY_EVENT_RECORD enter = key_of_stream_byte('\r');
        enter.wVirtualKeyCode = VK_RETURN;
        enter.wVirtualScanCode = SCAN_ENTER;
        enter.dwControlKeyState = 0;
        push_key(enter);
        return;
    }
    push_key(key_of_stream_byte(byte));
}

int32_t engine_stream_room() {
    // One byte can settle a cut character before its own key: room for that one.
    return queue_room() - 1;
}

void engine_stream_ended() {
    settle_stream_text();
}

int32_t engine_key_count() {
    return terminal_engine.queue_count;
}

DWORD engine_take_keys(INPUT_RECORD* events, DWORD length) {
    engine_state& e = terminal_engine;
    DWORD taken = 0;
    while (taken < length && e.queue_count > 0) {
        events[taken++] = e.queue[e.queue_head];
        e.queue_head = (e.queue_head + 1) % ENGINE_INPUT_QUEUE_SIZE;
        --e.queue_count;
    }
    return taken;
}
