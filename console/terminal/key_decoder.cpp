// The decoder's state machine: bytes and time in, queued events out.
#include "console/terminal/key_decoder.h"

#include "console/terminal/charset_tables.h"
#include "console/terminal/key_decoder_internal.h"

static int32_t free_slots(const decoder_state& d) {
    return DECODER_QUEUE_SIZE - d.queue_count;
}

static void push(decoder_state& d, const decoder_event& event) {
    if (d.queue_count == DECODER_QUEUE_SIZE) return;  // unreachable while callers keep room
    d.queue[(d.queue_head + d.queue_count) % DECODER_QUEUE_SIZE] = event;
    ++d.queue_count;
}

static decoder_event candidate_as_key(decoder_state& d) {
    decoder_event key{};
    decoder_build_key(d, {&f3_key(), 0}, static_cast<uint32_t>(d.candidate.column), DECODER_ABSENT,
                      DECODER_ABSENT, &key);
    return key;
}

void decoder_release_candidate(decoder_state& d) {
    if (!d.candidate_held) return;
    d.candidate_held = false;
    push(d, candidate_as_key(d));
}

void decoder_emit(decoder_state& d, const decoder_event& event) {
    // The terminal answers our queries in order, so a reply right behind the candidate means
    // the candidate was the answer to the cursor query sent before them.
    if (d.candidate_held && (event.kind == decoder_event_kind::device_attributes ||
                             event.kind == decoder_event_kind::kitty_flags)) {
        d.candidate_held = false;
        d.cursor_report_expected = false;
        push(d, d.candidate);
    }
    decoder_release_candidate(d);
    if (event.kind == decoder_event_kind::cursor_report ||
        event.kind == decoder_event_kind::device_attributes) {
        d.cursor_report_expected = false;
    }
    if (event.kind == decoder_event_kind::device_attributes) d.replies_expected = false;
    push(d, event);
}

void decoder_emit_key(decoder_state& d, decoder_event key) {
    if (d.alt_prefix) key.key.dwControlKeyState |= LEFT_ALT_PRESSED;
    d.alt_prefix = false;
    decoder_emit(d, key);
}

static void emit_typed(decoder_state& d, typed_key key) {
    decoder_event event{};
    if (key.key != nullptr &&
        decoder_build_key(d, key, DECODER_ABSENT, DECODER_ABSENT, DECODER_ABSENT, &event)) {
        decoder_emit_key(d, event);
    }
    d.alt_prefix = false;
}

static void emit_replacement(decoder_state& d) {
    decoder_emit_key(d, decoder_character_event(d, 0xFFFD));
}

static void begin_sequence(decoder_state& d, decoder_phase phase) {
    d.phase = phase;
    d.private_marker = 0;
    d.intermediate = 0;
    for (auto& field : d.fields) {
        for (uint32_t& value : field)
            value = DECODER_ABSENT;
    }
    d.field_count = 1;
    d.subfield_index = 0;
    d.sequence_length = 0;
    d.sequence_invalid = false;
}

static void end_sequence(decoder_state& d) {
    d.phase = decoder_phase::ground;
    d.alt_prefix = false;
}

// Digits, ';' between fields and ':' between sub-fields. Numbers saturate; fields beyond
// DECODER_MAX_FIELDS are counted, not kept (the dispatch drops all but a device attributes
// reply with them), and one beyond DECODER_MAX_REPLY_FIELDS makes the sequence invalid; a
// sub-field beyond the limit is ignored.
static void parameter_byte(decoder_state& d, uint8_t byte) {
    if (byte == ';') {
        if (d.field_count == DECODER_MAX_REPLY_FIELDS) {
            d.sequence_invalid = true;
        } else {
            ++d.field_count;
            d.subfield_index = 0;
        }
        return;
    }
    if (byte == ':') {
        if (d.subfield_index < DECODER_MAX_SUBFIELDS) ++d.subfield_index;
        return;
    }
    if (d.sequence_invalid || d.field_count > DECODER_MAX_FIELDS ||
        d.subfield_index >= DECODER_MAX_SUBFIELDS) {
        return;
    }
    uint32_t& value = d.fields[d.field_count - 1][d.subfield_index];
    const uint32_t digit = static_cast<uint32_t>(byte - '0');
    const uint32_t base = value == DECODER_ABSENT ? 0 : value;
    value = base > (DECODER_PARAMETER_CAP - digit) / 10 ? DECODER_PARAMETER_CAP : base * 10 + digit;
}

static void ground_byte(decoder_state& d, uint8_t byte);

// What an unfinished sequence was when no more of it is coming: ESC alone is Esc (ESC ESC
// Alt+Esc), ESC [ and ESC O are Alt+[ and Alt+O, a truncated sequence is dropped, a truncated
// UTF-8 character is one replacement character.
static void settle(decoder_state& d) {
    switch (d.phase) {
        case decoder_phase::ground:
            return;
        case decoder_phase::escape:
            emit_typed(d, {&escape_key(), 0});
            break;
        case decoder_phase::csi:
            d.alt_prefix = true;
            if (d.sequence_length == 0) emit_typed(d, ascii_key('['));
            break;
        case decoder_phase::ss3:
            d.alt_prefix = true;
            if (d.sequence_length == 0) emit_typed(d, ascii_key('O'));
            break;
        case decoder_phase::csi_bracket:
            break;
        case decoder_phase::utf8:
            emit_replacement(d);
            break;
        case decoder_phase::control_string:
            d.alt_prefix = true;
            if (d.sequence_length == 0) emit_typed(d, ascii_key(d.private_marker));
            break;
        case decoder_phase::control_string_escape:
        case decoder_phase::x10_mouse:
            break;
    }
    end_sequence(d);
}

static bool is_string_introducer(uint8_t byte) {
    return byte == ']' || byte == 'P' || byte == '_';
}

static void escape_byte(decoder_state& d, uint8_t byte) {
    if (byte == '[') {
        begin_sequence(d, decoder_phase::csi);
    } else if (byte == 'O') {
        begin_sequence(d, decoder_phase::ss3);
    } else if (is_string_introducer(byte) && !d.alt_prefix) {
        begin_sequence(d, decoder_phase::control_string);
        d.private_marker = byte;
    } else if (byte == 0x1B && !d.alt_prefix) {
        d.alt_prefix = true;  // ESC ESC: Alt+Esc, or Alt with the sequence that follows
    } else if (d.alt_prefix) {
        emit_typed(d, {&escape_key(), 0});  // Alt+Esc; the byte starts afresh
        d.phase = decoder_phase::ground;
        ground_byte(d, byte);
    } else {
        d.alt_prefix = true;  // Alt+key: the byte is the key
        d.phase = decoder_phase::ground;
        ground_byte(d, byte);
    }
}

static void csi_byte(decoder_state& d, uint8_t byte) {
    const bool first = d.sequence_length == 0;
    if (++d.sequence_length > DECODER_SEQUENCE_LIMIT) d.sequence_invalid = true;
    if (byte >= '0' && byte <= ';') {
        if (d.intermediate != 0) d.sequence_invalid = true;
        parameter_byte(d, byte);
    } else if (byte >= '<' && byte <= '?') {
        if (first) {
            d.private_marker = byte;
        } else {
            d.sequence_invalid = true;
        }
    } else if (byte >= 0x20 && byte <= 0x2F) {
        if (d.intermediate != 0) d.sequence_invalid = true;
        d.intermediate = byte;
    } else if (byte == '[' && first) {
        d.phase = decoder_phase::csi_bracket;
    } else if (byte == 'M' && first) {
        begin_sequence(d, decoder_phase::x10_mouse);
    } else if (byte >= 0x40 && byte <= 0x7E) {
        if (!d.sequence_invalid) decoder_dispatch_csi(d, byte);
        end_sequence(d);
    } else {
        // Not part of any sequence: what came so far is dropped, the byte counts on its own.
        --d.sequence_length;
        settle(d);
        ground_byte(d, byte);
    }
}

static void csi_bracket_byte(decoder_state& d, uint8_t byte) {
    if (byte < 0x20 || byte > 0x7E) {
        end_sequence(d);
        ground_byte(d, byte);
        return;
    }
    const key_identity* key = linux_console_function_key(byte);
    if (key != nullptr) emit_typed(d, {key, 0});
    end_sequence(d);
}

static void ss3_byte(decoder_state& d, uint8_t byte) {
    if ((byte >= '0' && byte <= '9') || byte == ';') {
        if (++d.sequence_length > DECODER_SEQUENCE_LIMIT) d.sequence_invalid = true;
        parameter_byte(d, byte);
    } else if (byte >= 0x40 && byte <= 0x7E) {
        if (!d.sequence_invalid) decoder_dispatch_ss3(d, byte);
        end_sequence(d);
    } else {
        settle(d);
        ground_byte(d, byte);
    }
}

// The string's bytes are dropped up to its terminator, BEL or ST (ESC and a backslash), or
// the limit.
static void control_string_byte(decoder_state& d, uint8_t byte) {
    if (byte == 0x07 || ++d.sequence_length >= DECODER_STRING_LIMIT) {
        end_sequence(d);
    } else if (byte == 0x1B) {
        d.phase = decoder_phase::control_string_escape;
    }
}

// ST ends the string; any other ESC ends it too and begins a sequence of its own.
static void control_string_escape_byte(decoder_state& d, uint8_t byte) {
    end_sequence(d);
    if (byte != '\\') {
        d.phase = decoder_phase::escape;
        escape_byte(d, byte);
    }
}

static void x10_mouse_byte(decoder_state& d) {
    if (++d.sequence_length == DECODER_X10_MOUSE_BYTES) end_sequence(d);
}

static void utf8_byte(decoder_state& d, uint8_t byte) {
    if ((byte & 0xC0) != 0x80) {
        settle(d);
        ground_byte(d, byte);
        return;
    }
    d.utf8_code = (d.utf8_code << 6) | (byte & 0x3F);
    if (--d.utf8_remaining > 0) return;
    const uint32_t code = d.utf8_code;
    const bool valid =
        code >= d.utf8_minimum && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    decoder_emit_key(d, decoder_character_event(d, valid ? code : 0xFFFD));
    end_sequence(d);
}

static void ground_byte(decoder_state& d, uint8_t byte) {
    if (byte == 0x1B) {
        d.phase = decoder_phase::escape;
    } else if (byte < 0x20 || byte == 0x7F) {
        emit_typed(d, control_key(byte));
    } else if (byte < 0x7F) {
        emit_typed(d, ascii_key(byte));
    } else if (!d.charset.utf8) {
        decoder_emit_key(d,
                         decoder_character_event(d, terminal_charset_character(d.charset, byte)));
    } else if (byte >= 0xC2 && byte <= 0xDF) {
        d.phase = decoder_phase::utf8;
        d.utf8_code = byte & 0x1F;
        d.utf8_minimum = 0x80;
        d.utf8_remaining = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        d.phase = decoder_phase::utf8;
        d.utf8_code = byte & 0x0F;
        d.utf8_minimum = 0x800;
        d.utf8_remaining = 2;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        d.phase = decoder_phase::utf8;
        d.utf8_code = byte & 0x07;
        d.utf8_minimum = 0x10000;
        d.utf8_remaining = 3;
    } else {
        emit_replacement(d);  // a stray continuation byte or a byte no UTF-8 text contains
    }
}

// The unfinished sequence can still become one of our replies: CSI digits ; digits R,
// CSI ? digits u, CSI ? digits ; ... c.
static bool could_become_reply(const decoder_state& d) {
    switch (d.phase) {
        case decoder_phase::escape:
            return !d.alt_prefix;
        case decoder_phase::csi:
            return !d.alt_prefix && !d.sequence_invalid && d.intermediate == 0 &&
                   d.subfield_index == 0 && (d.private_marker == 0 || d.private_marker == '?');
        default:
            return false;
    }
}

static bool waits_for_reply(const decoder_state& d, uint64_t now_ms) {
    return d.replies_expected && now_ms < d.replies_until_ms && could_become_reply(d);
}

static bool escape_wait_over(const decoder_state& d, uint64_t now_ms) {
    return now_ms >= d.last_byte_ms && now_ms - d.last_byte_ms >= DECODER_ESC_TIMEOUT_MS;
}

static bool timed_out(const decoder_state& d, uint64_t now_ms) {
    return d.phase != decoder_phase::ground && escape_wait_over(d, now_ms) &&
           !waits_for_reply(d, now_ms);
}

// Past the replies' limit a held candidate waits only as long as the bytes of one burst may
// be apart: a late terminal sends its answers together.
static bool candidate_expired(const decoder_state& d, uint64_t now_ms) {
    return d.candidate_held && !d.replies_expected && now_ms >= d.candidate_until_ms;
}

// Time first: the replies' limit (the cursor report stays expected until the device attributes
// come), a held candidate that has waited long enough, then a sequence that has timed out.
static void advance(decoder_state& d, uint64_t now_ms) {
    if (d.replies_expected && now_ms >= d.replies_until_ms) d.replies_expected = false;
    if (candidate_expired(d, now_ms)) decoder_release_candidate(d);
    if (timed_out(d, now_ms)) settle(d);
}

void decoder_init(decoder_state& d) {
    d = decoder_state{};
    d.phase = decoder_phase::ground;
    d.charset = TERMINAL_UTF8;
    d.unicode_of_byte = &charset_table_of_code_page(WESTERN_CODE_PAGE)->unicode_of_byte;
}

void decoder_set_terminal_charset(decoder_state& d, const terminal_charset& charset) {
    d.charset = charset;
}

void decoder_set_code_page(decoder_state& d, const uint16_t (&unicode_of_byte)[256]) {
    d.unicode_of_byte = &unicode_of_byte;
}

void decoder_expect_replies(decoder_state& d, uint64_t until_ms) {
    d.cursor_report_expected = true;
    d.replies_expected = true;
    d.replies_until_ms = until_ms;
}

bool decoder_replies_expected(const decoder_state& d) {
    return d.replies_expected;
}

void decoder_expect_cursor_report(decoder_state& d, bool expected) {
    if (expected) {
        decoder_expect_replies(d, UINT64_MAX);
    } else {
        d.replies_expected = false;
        d.cursor_report_expected = false;
        decoder_release_candidate(d);
    }
}

bool decoder_feed(decoder_state& d, uint8_t byte, uint64_t now_ms) {
    if (free_slots(d) < DECODER_ROOM_PER_STEP) return false;
    advance(d, now_ms);
    // An ESC kept past the usual wait for the rest of a reply: every reply goes on with '[',
    // so any other byte makes it the Esc key typed before that byte, never Alt with it.
    if (d.phase == decoder_phase::escape && byte != '[' && escape_wait_over(d, now_ms)) settle(d);
    d.last_byte_ms = now_ms;
    switch (d.phase) {
        case decoder_phase::ground:
            ground_byte(d, byte);
            break;
        case decoder_phase::escape:
            escape_byte(d, byte);
            break;
        case decoder_phase::csi:
            csi_byte(d, byte);
            break;
        case decoder_phase::csi_bracket:
            csi_bracket_byte(d, byte);
            break;
        case decoder_phase::ss3:
            ss3_byte(d, byte);
            break;
        case decoder_phase::utf8:
            utf8_byte(d, byte);
            break;
        case decoder_phase::control_string:
            control_string_byte(d, byte);
            break;
        case decoder_phase::control_string_escape:
            control_string_escape_byte(d, byte);
            break;
        case decoder_phase::x10_mouse:
            x10_mouse_byte(d);
            break;
    }
    return true;
}

bool decoder_advance_time(decoder_state& d, uint64_t now_ms) {
    if (free_slots(d) < DECODER_ROOM_PER_STEP) return false;
    advance(d, now_ms);
    return true;
}

bool decoder_deadline(const decoder_state& d, uint64_t* deadline_ms) {
    if (d.phase == decoder_phase::ground && !d.replies_expected && !d.candidate_held) return false;
    uint64_t deadline = UINT64_MAX;
    if (d.phase != decoder_phase::ground) {
        deadline = d.last_byte_ms + DECODER_ESC_TIMEOUT_MS;
        // Waiting for a reply's rest: settled at the replies' limit if the rest never comes.
        if (could_become_reply(d) && d.replies_expected && d.replies_until_ms > deadline) {
            deadline = d.replies_until_ms;
        }
    }
    if (d.replies_expected && d.replies_until_ms < deadline) deadline = d.replies_until_ms;
    if (d.candidate_held && !d.replies_expected && d.candidate_until_ms < deadline) {
        deadline = d.candidate_until_ms;
    }
    if (deadline == UINT64_MAX) return false;  // replies expected without a limit, nothing pending
    *deadline_ms = deadline;
    return true;
}

bool decoder_next(decoder_state& d, decoder_event* event) {
    if (d.queue_count == 0) return false;
    *event = d.queue[d.queue_head];
    d.queue_head = (d.queue_head + 1) % DECODER_QUEUE_SIZE;
    --d.queue_count;
    return true;
}
