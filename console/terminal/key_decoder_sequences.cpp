// What a complete escape sequence means: a key event in Windows terms, a reply to one of our
// queries, or nothing (an unknown sequence is dropped whole).
#include "console/terminal/key_decoder_internal.h"

static constexpr uint32_t KITTY_PRESS = 1;
static constexpr uint32_t KITTY_REPEAT = 2;
static constexpr uint32_t KITTY_RELEASE = 3;

// CSI modifier bits (parameter - 1). Super, hyper and meta have no Windows flag and are dropped.
static constexpr uint32_t CSI_MOD_SHIFT = 1;
static constexpr uint32_t CSI_MOD_ALT = 2;
static constexpr uint32_t CSI_MOD_CTRL = 4;
static constexpr uint32_t CSI_MOD_CAPS_LOCK = 64;
static constexpr uint32_t CSI_MOD_NUM_LOCK = 128;

static constexpr DWORD ALT_FLAGS = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
static constexpr DWORD CTRL_FLAGS = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;

static bool is_character(uint32_t code) {
    return code >= 0x20 && code <= 0x10FFFF && !(code >= 0x7F && code <= 0x9F) &&
           !(code >= 0xD800 && code <= 0xDFFF);
}

uint8_t decoder_code_page_byte(const decoder_state& d, uint32_t code_point) {
    if (code_point < 0x80) return static_cast<uint8_t>(code_point);
    if (code_point == 0xFFFD) return static_cast<uint8_t>(DECODER_REPLACEMENT_CHAR);
    for (uint32_t byte = 0x80; byte < 256; ++byte) {
        if ((*d.unicode_of_byte)[byte] == code_point) return static_cast<uint8_t>(byte);
    }
    return static_cast<uint8_t>(DECODER_REPLACEMENT_CHAR);
}

decoder_event decoder_character_event(const decoder_state& d, uint32_t code_point) {
    decoder_event event{};
    event.kind = decoder_event_kind::key;
    event.key.bKeyDown = TRUE;
    event.key.wRepeatCount = 1;
    event.key.uChar.AsciiChar = static_cast<CHAR>(decoder_code_page_byte(d, code_point));
    return event;
}

// The side of a held Alt or Ctrl comes from the bare modifier events seen; without them, left.
static DWORD side_flags(bool left_down, bool right_down, DWORD left_flag, DWORD right_flag) {
    if (right_down && !left_down) return right_flag;
    if (right_down && left_down) return left_flag | right_flag;
    return left_flag;
}

static DWORD modifier_state(const decoder_state& d, uint32_t mods) {
    if (mods == DECODER_ABSENT || mods == 0) return 0;
    const uint32_t bits = mods - 1;
    DWORD state = 0;
    if (bits & CSI_MOD_SHIFT) state |= SHIFT_PRESSED;
    if (bits & CSI_MOD_ALT) {
        state |= side_flags(d.left_alt_down, d.right_alt_down, LEFT_ALT_PRESSED, RIGHT_ALT_PRESSED);
    }
    if (bits & CSI_MOD_CTRL) {
        state |=
            side_flags(d.left_ctrl_down, d.right_ctrl_down, LEFT_CTRL_PRESSED, RIGHT_CTRL_PRESSED);
    }
    if (bits & CSI_MOD_CAPS_LOCK) state |= CAPSLOCK_ON;
    if (bits & CSI_MOD_NUM_LOCK) state |= NUMLOCK_ON;
    return state;
}

// kitty's modifier bits on a modifier key's own event tell the state before it; the console
// reports the state after it, which the tracked keys give.
static DWORD bare_modifier_state(decoder_state& d, modifier_key which, bool down, DWORD state) {
    switch (which) {
        case modifier_key::none:
            return state;
        case modifier_key::left_shift:
            d.left_shift_down = down;
            break;
        case modifier_key::right_shift:
            d.right_shift_down = down;
            break;
        case modifier_key::left_ctrl:
            d.left_ctrl_down = down;
            break;
        case modifier_key::right_ctrl:
            d.right_ctrl_down = down;
            break;
        case modifier_key::left_alt:
            d.left_alt_down = down;
            break;
        case modifier_key::right_alt:
            d.right_alt_down = down;
            break;
    }
    if (which == modifier_key::left_shift || which == modifier_key::right_shift) {
        state &= ~SHIFT_PRESSED;
        if (d.left_shift_down || d.right_shift_down) state |= SHIFT_PRESSED;
    } else if (which == modifier_key::left_ctrl || which == modifier_key::right_ctrl) {
        state &= ~CTRL_FLAGS;
        if (d.left_ctrl_down) state |= LEFT_CTRL_PRESSED;
        if (d.right_ctrl_down) state |= RIGHT_CTRL_PRESSED;
    } else {
        state &= ~ALT_FLAGS;
        if (d.left_alt_down) state |= LEFT_ALT_PRESSED;
        if (d.right_alt_down) state |= RIGHT_ALT_PRESSED;
    }
    return state;
}

// Any other key carries the modifiers held at the time, so a modifier it lacks is up, even if
// its release was never seen (a terminal may drop it when the window loses the focus).
static void forget_released_modifiers(decoder_state& d, uint32_t mods) {
    const uint32_t bits = (mods == DECODER_ABSENT || mods == 0) ? 0 : mods - 1;
    if ((bits & CSI_MOD_SHIFT) == 0) d.left_shift_down = d.right_shift_down = false;
    if ((bits & CSI_MOD_ALT) == 0) d.left_alt_down = d.right_alt_down = false;
    if ((bits & CSI_MOD_CTRL) == 0) d.left_ctrl_down = d.right_ctrl_down = false;
}

bool decoder_build_key(decoder_state& d, typed_key key, uint32_t mods, uint32_t event_type,
                       uint32_t text, decoder_event* out) {
    if (event_type == DECODER_ABSENT) event_type = KITTY_PRESS;
    if (event_type != KITTY_PRESS && event_type != KITTY_REPEAT && event_type != KITTY_RELEASE) {
        return false;
    }
    const bool down = event_type != KITTY_RELEASE;
    const key_identity& identity = *key.key;
    DWORD state = key.state | modifier_state(d, mods);
    if (identity.modifier == modifier_key::none) forget_released_modifiers(d, mods);
    state = bare_modifier_state(d, identity.modifier, down, state);
    if (identity.enhanced) state |= ENHANCED_KEY;

    decoder_event event{};
    event.kind = decoder_event_kind::key;
    event.key.bKeyDown = down ? TRUE : FALSE;
    event.key.wRepeatCount = 1;
    event.key.wVirtualKeyCode = identity.vk;
    event.key.wVirtualScanCode = identity.scan;
    const uint8_t character = (text != DECODER_ABSENT && is_character(text))
                                  ? decoder_code_page_byte(d, text)
                                  : key_character(identity, state);
    event.key.uChar.AsciiChar = static_cast<CHAR>(character);
    event.key.dwControlKeyState = state;
    *out = event;
    return true;
}

// Under the kitty protocol the terminal raises no signal for Ctrl+C, Ctrl+\ and Ctrl+Z.
static decoder_signal signal_of(const decoder_event& event) {
    const KEY_EVENT_RECORD& key = event.key;
    if (!key.bKeyDown || (key.dwControlKeyState & CTRL_FLAGS) == 0 ||
        (key.dwControlKeyState & ALT_FLAGS) != 0) {
        return decoder_signal::none;
    }
    switch (key.wVirtualKeyCode) {
        case 'C':
            return decoder_signal::interrupt;
        case VK_OEM_5:
            return decoder_signal::quit;
        case 'Z':
            return decoder_signal::suspend;
        default:
            return decoder_signal::none;
    }
}

static void emit_built(decoder_state& d, typed_key key, uint32_t mods, uint32_t event_type,
                       uint32_t text) {
    decoder_event event{};
    if (key.key != nullptr && decoder_build_key(d, key, mods, event_type, text, &event)) {
        decoder_emit_key(d, event);
    }
}

// CSI code[:shifted[:base]] ; mods[:event] ; text[:text...] u, and xterm's CSI 27;mods;code ~.
static void emit_code_key(decoder_state& d, uint32_t code, uint32_t mods, uint32_t event_type,
                          uint32_t text) {
    if (code == DECODER_ABSENT) return;
    typed_key key = kitty_key(code);
    key_identity character_key{};
    if (key.key == nullptr) {
        const bool private_use = (code >= 0xE000 && code <= 0xF8FF) || code >= 0xF0000;
        if (!is_character(code) || private_use) return;
        const uint8_t byte = decoder_code_page_byte(d, code);
        character_key = {0, 0, false, byte, byte, 0, false, modifier_key::none};
        key.key = &character_key;
    }
    decoder_event event{};
    if (!decoder_build_key(d, key, mods, event_type, text, &event)) return;
    event.raise_signal = signal_of(event);
    decoder_emit_key(d, event);
}

static void emit_reply(decoder_state& d, decoder_event_kind kind) {
    decoder_event event{};
    event.kind = kind;
    if (kind == decoder_event_kind::kitty_flags) {
        event.kitty_flags = d.fields[0][0] == DECODER_ABSENT ? 0 : d.fields[0][0];
    }
    decoder_emit(d, event);
    d.alt_prefix = false;
}

// CSI row ; col R while a cursor report is expected. Row 1 with a column of 2 or more is also
// the shape of F3 with a modifier (Shift+F3 is CSI 1;2R), so that one waits for the next event
// to tell. No terminal sends modifier 1 on its own, so CSI 1;1R is a report.
static bool take_cursor_report(decoder_state& d) {
    const uint32_t row = d.fields[0][0];
    const uint32_t column = d.fields[1][0];
    if (!d.cursor_report_expected || d.field_count != 2 || d.private_marker != 0 ||
        row == DECODER_ABSENT || column == DECODER_ABSENT || row == 0 || column == 0 ||
        d.fields[0][1] != DECODER_ABSENT || d.fields[1][1] != DECODER_ABSENT) {
        return false;
    }
    decoder_event report{};
    report.kind = decoder_event_kind::cursor_report;
    report.row = static_cast<int32_t>(row);
    report.column = static_cast<int32_t>(column);
    if (row != 1 || column == 1) {
        decoder_emit(d, report);
    } else {
        decoder_release_candidate(d);  // two in a row: the earlier one was a key
        d.candidate = report;
        d.candidate_held = true;
        d.candidate_until_ms = d.last_byte_ms + DECODER_ESC_TIMEOUT_MS;
    }
    d.alt_prefix = false;
    return true;
}

void decoder_dispatch_csi(decoder_state& d, uint8_t final_byte) {
    if (d.intermediate != 0) return;
    const bool device_attributes = d.private_marker == '?' && final_byte == 'c';
    if (d.field_count > DECODER_MAX_FIELDS && !device_attributes) return;
    const uint32_t first = d.fields[0][0];
    const uint32_t mods = d.fields[1][0];
    const uint32_t event_type = d.fields[1][1];
    if (d.private_marker == '?') {
        if (device_attributes) emit_reply(d, decoder_event_kind::device_attributes);
        if (final_byte == 'u') emit_reply(d, decoder_event_kind::kitty_flags);
        return;
    }
    if (d.private_marker != 0) return;

    if (final_byte == 'u') {
        if (d.field_count > 3) return;
        const uint32_t text = d.field_count == 3 ? d.fields[2][0] : DECODER_ABSENT;
        emit_code_key(d, first, mods, event_type, text);
        return;
    }
    if (final_byte == '~') {
        if (first == 27 && d.field_count == 3) {  // xterm's modifyOtherKeys form
            emit_code_key(d, d.fields[2][0], mods, DECODER_ABSENT, DECODER_ABSENT);
            return;
        }
        if (d.field_count > 2) return;
        emit_built(d, {tilde_key(first), 0}, mods, event_type, DECODER_ABSENT);
        return;
    }
    if (final_byte == 'R' && take_cursor_report(d)) return;

    if (d.field_count > 2 || (first != DECODER_ABSENT && first != 1)) return;
    if (final_byte == 'Z') {
        emit_built(d, {&tab_key(), SHIFT_PRESSED}, mods, event_type, DECODER_ABSENT);
        return;
    }
    emit_built(d, {csi_final_key(final_byte), 0}, mods, event_type, DECODER_ABSENT);
}

// SS3 X, and the old parameter forms SS3 1;m X and SS3 m X.
void decoder_dispatch_ss3(decoder_state& d, uint8_t final_byte) {
    if (d.field_count > 2) return;
    const uint32_t mods = d.field_count == 2 ? d.fields[1][0] : d.fields[0][0];
    emit_built(d, {ss3_final_key(final_byte), 0}, mods, DECODER_ABSENT, DECODER_ABSENT);
}
