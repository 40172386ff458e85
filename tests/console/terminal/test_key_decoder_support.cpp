/*
 * Drives a key decoder from byte strings under a clock the test moves itself, and turns what comes
 * out into values and text that tests can compare. Bytes and elapsed time go in through the
 * harness, which collects the decoder's events in its own list until they are taken. The schedule
 * runner repeats one input with different pauses, using a fresh harness each time so that no
 * decoder state carries over. The text helpers serve failure messages.
 */
#include "tests/console/terminal/test_key_decoder_support.h"

#include <cstdio>

#include <gtest/gtest.h>

static std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

static const char* signal_name(decoder_signal signal) {
    switch (signal) {
        case decoder_signal::none:
            return "";
        case decoder_signal::interrupt:
            return " SIGINT";
        case decoder_signal::quit:
            return " SIGQUIT";
        case decoder_signal::suspend:
            return " SIGTSTP";
    }
    // Reached only by a value outside the enumerators, so a corrupt signal still prints.
    return " ?";
}

std::string describe(const expected_key& key) {
    return std::string(key.down ? "down" : "up") + " vk=" + hex(key.vk) +
           " scan=" + std::to_string(key.scan) + " char=" + std::to_string(key.character) +
           " state=" + hex(key.state) + signal_name(key.raise_signal);
}

std::string describe(const decoder_event& event) {
    switch (event.kind) {
        case decoder_event_kind::key:
            // Goes through keys_of, so the repeat count is checked here too. keys_of calls back
            // into describe only for events that are not keys, so the two cannot recurse
            // endlessly.
            return "key " + describe(keys_of({event})[0]);
        case decoder_event_kind::cursor_report:
            return "cursor report " + std::to_string(event.row) + ";" +
                   std::to_string(event.column);
        case decoder_event_kind::device_attributes:
            return "device attributes";
        case decoder_event_kind::kitty_flags:
            return "kitty flags " + std::to_string(event.kitty_flags);
    }
    return "?";
}

std::string describe_all(const std::vector<decoder_event>& events) {
    std::string text;
    for (const decoder_event& event : events)
        text += "\n  " + describe(event);
    return text.empty() ? "\n  (nothing)" : text;
}

std::string describe_all(const std::vector<expected_key>& keys) {
    std::string text;
    for (const expected_key& key : keys)
        text += "\n  key " + describe(key);
    return text.empty() ? "\n  (nothing)" : text;
}

std::vector<expected_key> keys_of(const std::vector<decoder_event>& events) {
    std::vector<expected_key> keys;
    for (const decoder_event& event : events) {
        if (event.kind != decoder_event_kind::key) {
            ADD_FAILURE() << "not a key: " << describe(event);
            // The failure is recorded but the loop goes on, so the result can be shorter than the
            // input.
            continue;
        }
        const KEY_EVENT_RECORD& key = event.key;
        EXPECT_EQ(key.wRepeatCount, 1);
        // Where char is signed, the cast turns byte 0xE9 into 233 instead of -23; without it the
        // braces would reject the narrowing.
        keys.push_back({key.bKeyDown != FALSE, key.wVirtualKeyCode, key.wVirtualScanCode,
                        static_cast<uint8_t>(key.uChar.AsciiChar), key.dwControlKeyState,
                        event.raise_signal});
    }
    return keys;
}

decoder_harness::decoder_harness() {
    decoder_init(decoder);
}

void decoder_harness::drain() {
    decoder_event event;
    while (decoder_next(decoder, &event))
        events.push_back(event);
}

void decoder_harness::feed(std::string_view bytes) {
    for (char byte : bytes) {
        // A refused byte is offered again after draining, with the same time. A second refusal
        // fails the test and returns from feed, leaving the remaining bytes unfed.
        if (!decoder_feed(decoder, static_cast<uint8_t>(byte), now_ms)) {
            drain();
            ASSERT_TRUE(decoder_feed(decoder, static_cast<uint8_t>(byte), now_ms));
        }
    }
    drain();
}

void decoder_harness::wait(uint64_t ms) {
    now_ms += ms;
    if (!decoder_advance_time(decoder, now_ms)) {
        drain();
        ASSERT_TRUE(decoder_advance_time(decoder, now_ms));
    }
    drain();
}

std::vector<decoder_event> decoder_harness::take() {
    // Collects what is still pending first; the swap then leaves the list empty, so the next take
    // returns only later events.
    drain();
    std::vector<decoder_event> taken;
    taken.swap(events);
    return taken;
}

static decoder_harness make_harness(const uint16_t (*code_page)[256], bool expect_cursor_report,
                                    terminal_charset charset) {
    decoder_harness harness;
    // With null, the decoder keeps the table it had after decoder_init.
    if (code_page != nullptr) {
        decoder_set_code_page(harness.decoder, *code_page);
    }
    decoder_set_terminal_charset(harness.decoder, charset);
    decoder_expect_cursor_report(harness.decoder, expect_cursor_report);
    return harness;
}

std::vector<decoded_schedule> decode_every_split(std::string_view bytes,
                                                 const uint16_t (*code_page)[256],
                                                 bool expect_cursor_report,
                                                 terminal_charset charset) {
    constexpr uint64_t GAP = DECODER_ESC_TIMEOUT_MS - 1;
    std::vector<decoded_schedule> results;
    {
        decoder_harness harness = make_harness(code_page, expect_cursor_report, charset);
        harness.feed(bytes);
        harness.wait(DECODER_ESC_TIMEOUT_MS);
        results.push_back({"whole", harness.take()});
    }
    // Three bytes give splits at 1 and 2, four results in all with the whole and bytewise runs.
    // Empty or one-byte input gives only "whole".
    for (size_t split = 1; split < bytes.size(); ++split) {
        decoder_harness harness = make_harness(code_page, expect_cursor_report, charset);
        harness.feed(bytes.substr(0, split));
        harness.wait(GAP);
        harness.feed(bytes.substr(split));
        harness.wait(DECODER_ESC_TIMEOUT_MS);
        results.push_back({"split at " + std::to_string(split), harness.take()});
    }
    // Two bytes are already fed singly by the split at 1.
    if (bytes.size() > 2) {
        decoder_harness harness = make_harness(code_page, expect_cursor_report, charset);
        for (char byte : bytes) {
            harness.feed(std::string_view(&byte, 1));
            // Moves the clock without calling the decoder, unlike wait: it learns of the gap only
            // from the time passed with the next byte.
            harness.now_ms += GAP;
        }
        harness.wait(DECODER_ESC_TIMEOUT_MS);
        results.push_back({"byte by byte", harness.take()});
    }
    return results;
}

const uint16_t (&central_european_code_page())[256] {
    return charset_table_of_code_page(1250)->unicode_of_byte;
}
