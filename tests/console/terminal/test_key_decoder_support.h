// Feeding the key decoder in tests: byte strings in, with an explicit clock, events out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/key_decoder.h"

// A key event as the tests spell it.
struct expected_key {
    bool down;
    WORD vk;
    WORD scan;
    uint8_t character;
    DWORD state;
    decoder_signal raise_signal = decoder_signal::none;
};

inline expected_key press(WORD vk, WORD scan, uint8_t character, DWORD state = 0) {
    return {true, vk, scan, character, state};
}

inline expected_key release(WORD vk, WORD scan, uint8_t character, DWORD state = 0) {
    return {false, vk, scan, character, state};
}

inline expected_key with_signal(expected_key key, decoder_signal signal) {
    key.raise_signal = signal;
    return key;
}

std::string describe(const decoder_event& event);
std::string describe(const expected_key& key);
std::string describe_all(const std::vector<decoder_event>& events);
std::string describe_all(const std::vector<expected_key>& keys);

// Every event must be a key; the keys as the tests spell them.
std::vector<expected_key> keys_of(const std::vector<decoder_event>& events);
inline bool operator==(const expected_key& a, const expected_key& b) {
    return a.down == b.down && a.vk == b.vk && a.scan == b.scan && a.character == b.character &&
           a.state == b.state && a.raise_signal == b.raise_signal;
}

// A decoder with a clock: feeds drain as they go, so nothing is refused.
struct decoder_harness {
    decoder_state decoder;
    uint64_t now_ms = 1000;
    std::vector<decoder_event> events;

    decoder_harness();
    void feed(std::string_view bytes);
    void wait(uint64_t ms);  // time passes with no byte
    void drain();
    std::vector<decoder_event> take();
};

// The events for `bytes` fed in parts: whole; split in two at each byte boundary; and one byte
// at a time. Parts are DECODER_ESC_TIMEOUT_MS - 1 apart, and after the last part the time-out
// passes, so a trailing lone ESC settles. Each entry names the schedule, for failure messages.
struct decoded_schedule {
    std::string schedule;
    std::vector<decoder_event> events;
};
// `code_page` is the ANSI code page (nullptr: the Western one the decoder starts with),
// `charset` the terminal's.
std::vector<decoded_schedule> decode_every_split(std::string_view bytes,
                                                 const uint16_t (*code_page)[256] = nullptr,
                                                 bool expect_cursor_report = false,
                                                 terminal_charset charset = TERMINAL_UTF8);

// The built-in Windows-1250.
const uint16_t (&central_european_code_page())[256];
