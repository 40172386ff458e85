// The terminal byte decoder: turns what a terminal sends into the key events a Windows console
// would report, and picks out the replies to our own queries.
//
// A pure state machine. It never reads, never looks at a clock and never allocates: the engine
// feeds it bytes together with the time they arrived, tells it separately that time has passed,
// and takes the decoded events out of a bounded queue:
//
//     if (!decoder_feed(d, byte, now_ms)) { drain with decoder_next, then feed the byte again }
//     decoder_event event;
//     while (decoder_next(d, &event)) { ... }
//
// Input it understands:
// - legacy (xterm-style) keys: printable ASCII, text in the terminal's character set (UTF-8 or
//   a single-byte set; converted to the ANSI code page), C0 control bytes, Esc prefix for Alt,
//   CSI and SS3 forms of the cursor, editing, function and keypad keys with their modifier
//   parameter, and the variants of tmux, rxvt and the Linux console. A legacy terminal
//   reports presses only, so only key-down events come out of it.
//   LF (0A) is keypad Enter, as tmux sends it, not Ctrl+J: either way it must end a line.
//   Bytes 03, 1C and 1A are plain Ctrl keys: with the terminal's signal keys on they never
//   arrive, the terminal raises the signal itself.
// - the kitty keyboard protocol (CSI ... u, CSI 1;m:e X, CSI n;m:e ~): presses, repeats and
//   releases, bare modifier keys, lock keys, the keypad's own codes, the associated text.
// - replies: cursor position report, primary device attributes, kitty keyboard flags.
// - what no key sends and is dropped whole: the strings OSC, DCS and APC (ESC ], ESC P, ESC _
//   up to ST or BEL; a title report, another program's answer), and X10 mouse reports (CSI M
//   and three bytes of any value), left by a program that turned mouse reporting on.
//
// A lone ESC is the Esc key once DECODER_ESC_TIMEOUT_MS have passed after it with no further
// byte; any unfinished sequence is settled the same way. The gap is measured from the last byte
// received, so a sequence that trickles in byte by byte is still one sequence. While replies
// to our queries are expected (decoder_expect_replies), an unfinished sequence that can still
// become one of them (ESC, ESC [, ESC [ digits and ';', ESC [ ? ...) waits for the rest up to
// the replies' time limit instead: a reply split by a slow link is still a reply. Every reply
// goes on with '[', so an ESC so kept is the Esc key when any other byte follows it after the
// usual wait. A reply that comes after the limit is still a reply: the kitty flags and the
// device attributes always, a cursor report until the device attributes have come (a row-1
// one, which has the shape of F3 with a modifier, when a reply comes right behind it).
#pragma once

#include <cstdint>

#include "console/terminal/terminal_charset.h"
#include "console/win_console.h"

inline constexpr uint64_t DECODER_ESC_TIMEOUT_MS = 50;

// Bounded queue. decoder_feed and decoder_advance_time refuse (return false, change nothing)
// unless DECODER_ROOM_PER_STEP slots are free, so a consumer that does not drain loses nothing:
// it only holds the byte until it has drained.
inline constexpr int32_t DECODER_QUEUE_SIZE = 32;
inline constexpr int32_t DECODER_ROOM_PER_STEP = 5;

// An escape sequence longer than this, or with more fields than DECODER_MAX_FIELDS, is still
// consumed up to its final byte and then dropped whole. Each number saturates at
// DECODER_PARAMETER_CAP; sub-fields beyond DECODER_MAX_SUBFIELDS are ignored.
// The device attributes reply is the exception: it lists one field per feature the terminal
// has (xterm sends twelve), and only its arrival counts, so it is taken with any number of
// fields up to DECODER_MAX_REPLY_FIELDS, of which the first DECODER_MAX_FIELDS are kept.
inline constexpr int32_t DECODER_SEQUENCE_LIMIT = 256;
inline constexpr int32_t DECODER_MAX_FIELDS = 4;
inline constexpr int32_t DECODER_MAX_REPLY_FIELDS = 64;
inline constexpr int32_t DECODER_MAX_SUBFIELDS = 4;
inline constexpr uint32_t DECODER_PARAMETER_CAP = 99999999;
inline constexpr uint32_t DECODER_ABSENT = 0xFFFFFFFF;  // an empty field

// A string whose terminator never comes must not swallow every key after it: after this many
// bytes it has ended, and what follows counts afresh. Titles, colours and the answers to
// queries are far shorter. (A string is never stored, only counted.)
inline constexpr int32_t DECODER_STRING_LIMIT = 4096;
// The bytes that follow CSI M in an X10 mouse report: button, column, row.
inline constexpr int32_t DECODER_X10_MOUSE_BYTES = 3;

// The character byte of a key whose character the code page lacks, and of invalid UTF-8.
inline constexpr CHAR DECODER_REPLACEMENT_CHAR = '?';

enum class decoder_event_kind : uint8_t {
    key,                // `key` holds the event
    cursor_report,      // `row`, `column`: 1-based, as the terminal sent them
    device_attributes,  // the primary device attributes reply: the end of our replies
    kitty_flags,        // `kitty_flags`: the terminal's answer to CSI ? u
};

// A key that a terminal under the kitty protocol sends instead of raising the signal the
// terminal would raise for it (Ctrl+C, Ctrl+\, Ctrl+Z). The engine's host raises it itself.
enum class decoder_signal : uint8_t { none, interrupt, quit, suspend };

struct decoder_event {
    decoder_event_kind kind;
    KEY_EVENT_RECORD key;  // wRepeatCount is always 1
    decoder_signal raise_signal;
    int32_t row;
    int32_t column;
    uint32_t kitty_flags;
};

// Everything below is the decoder's own; the engine only holds the record and passes it in.
enum class decoder_phase : uint8_t {
    ground,
    escape,
    csi,
    csi_bracket,
    ss3,
    utf8,
    control_string,         // OSC, DCS or APC: `private_marker` is its introducer
    control_string_escape,  // an ESC inside one: ST when a backslash follows
    x10_mouse,              // `sequence_length` bytes of the report taken so far
};

struct decoder_state {
    decoder_phase phase;
    bool alt_prefix;  // an ESC came before the key being decoded
    uint64_t last_byte_ms;

    // The escape sequence being collected. DECODER_ABSENT marks an empty field.
    uint8_t private_marker;
    uint8_t intermediate;
    uint32_t fields[DECODER_MAX_FIELDS][DECODER_MAX_SUBFIELDS];
    int32_t field_count;
    int32_t subfield_index;
    int32_t sequence_length;
    bool sequence_invalid;

    // The UTF-8 character being collected.
    uint32_t utf8_code;
    uint32_t utf8_minimum;
    int32_t utf8_remaining;

    // Replies: a CPR is only taken while one is expected (from the query until the first CPR
    // or the device attributes reply, however late), and a CPR that has the shape of a key
    // (row 1) is held until the next event shows whether another reply (the kitty flags or the
    // device attributes) follows it directly, which makes it a reply; anything else, a key.
    // Replies are expected, and their unfinished sequences wait for their rest, until the
    // device attributes reply (the last of ours) comes or replies_until_ms has passed.
    bool cursor_report_expected;
    bool replies_expected;
    uint64_t replies_until_ms;
    bool candidate_held;
    uint64_t candidate_until_ms;  // past the replies' limit, it is a key from then on
    decoder_event candidate;

    // Which Shift, Alt and Ctrl key is down, from the kitty protocol's bare modifier events.
    bool left_shift_down;
    bool right_shift_down;
    bool left_alt_down;
    bool right_alt_down;
    bool left_ctrl_down;
    bool right_ctrl_down;

    // The terminal's character set (typed bytes) and the ANSI code page (the characters of the
    // key events): the code point of each of its bytes, 0xFFFD where it has none.
    terminal_charset charset;
    const uint16_t (*unicode_of_byte)[256];  // the whole table, so that its bound is known

    decoder_event queue[DECODER_QUEUE_SIZE];
    int32_t queue_head;
    int32_t queue_count;
};

// Empty queue, nothing expected, no key held; the terminal's set is UTF-8 and the code page
// the Western one until they are set.
void decoder_init(decoder_state& d);

// The character set the terminal sends its text in.
void decoder_set_terminal_charset(decoder_state& d, const terminal_charset& charset);

// The ANSI code page that characters are converted to: unicode_of_byte[b] is the code point of
// byte b. Entries 0 and 0xFFFD mark bytes that have no character (except for byte 0 itself).
// The table is used where it is, not copied: it must outlive the decoder's use.
void decoder_set_code_page(decoder_state& d, const uint16_t (&unicode_of_byte)[256]);

// The engine has sent its queries (cursor position, kitty flags, device attributes): their
// replies are expected until until_ms, or until the device attributes reply ends them. An
// answer to our query is never a key: the cursor report stays expected after the time limit,
// until the first cursor report or the device attributes reply is taken; past the limit a held
// row-1 candidate waits DECODER_ESC_TIMEOUT_MS for a reply right behind it, then is the key it
// was. decoder_expect_cursor_report(d, false) ends all of it at once.
void decoder_expect_replies(decoder_state& d, uint64_t until_ms);

// True while replies are expected (the engine's host reads them where they come from).
bool decoder_replies_expected(const decoder_state& d);

// As decoder_expect_replies without a time limit (true), or the end of every expectation
// (false).
// REQUIRES: when expected is false, at least one free queue slot (guaranteed after any
// successful decoder_feed or decoder_advance_time).
void decoder_expect_cursor_report(decoder_state& d, bool expected);

// One byte that arrived at now_ms (a monotonic millisecond clock). Before the byte counts, a
// pending sequence whose last byte came DECODER_ESC_TIMEOUT_MS or more before now_ms is settled.
// Returns false, and takes nothing, when fewer than DECODER_ROOM_PER_STEP queue slots are free.
bool decoder_feed(decoder_state& d, uint8_t byte, uint64_t now_ms);

// Time has passed with no byte: settles a pending sequence that has timed out (a lone ESC
// becomes the Esc key). Returns false, and does nothing, when the queue lacks room.
bool decoder_advance_time(decoder_state& d, uint64_t now_ms);

// True when bytes are pending that the passage of time will settle, or replies are expected;
// *deadline_ms is then the time at which decoder_advance_time settles them or ends the
// expectation. A held CPR candidate waits for the next event, or until both the replies' limit
// and its own wait have passed.
bool decoder_deadline(const decoder_state& d, uint64_t* deadline_ms);

// Takes the oldest decoded event. False when none is queued.
bool decoder_next(decoder_state& d, decoder_event* event);
