// The terminal engine: all of a real terminal that needs no operating system. It keeps the
// screen buffer (the console's cell grid), draws what changed as escape sequences in the
// terminal's character set (or as a teletype prints), asks the start-up questions and takes
// their answers, decodes typed bytes into the console's key events, and owns every byte that
// sets or gives back the terminal's keyboard modes. Bytes and time go in, bytes come out: it
// never reads, writes, waits, looks at a clock or raises a signal, and it includes no header of
// an operating system.
//
// A host owns the devices: console/posix/ on a POSIX terminal, the web page's in a browser. It
// starts the engine once, tells it the terminal's size, feeds it the bytes it reads with the
// time they came, and decides when a batch goes out: engine_present() draws the changes into
// the wire, engine_wire() shows the bytes waiting there, and the host writes them and calls
// engine_wire_sent(). The engine never calls the host. The Windows console functions are the
// host's: each checks its handle and calls the engine function of the same job.
//
// What goes over the wire. Sent:
//   CSI 6n, CSI ? u, CSI c     once at start (when the host asks the terminal), ahead of the
//                              first batch: cursor position, kitty keyboard flags, primary
//                              device attributes. Nothing waits for the answers: they are taken
//                              whenever they come, until the device attributes answer or
//                              ENGINE_QUERY_TIMEOUT_MS
//   ESC =                      application keypad, so that keypad keys have their own codes;
//                              with the first batch, and again after a resume
//   CSI > 27 u                 when the terminal answers CSI ? u: push kitty flags 1+2+8+16
//                              (disambiguate, event types, all keys, associated text); once,
//                              and again only after a pop
//   cursor moves, the cheapest of: CSI row ; col H (CSI row H in the first column, CSI H
//                              home), CR, CR LF to rows below, BS (up to three), CSI n C / D /
//                              G / A / B (n left out when 1), or the cells passed over written
//                              again
//   CSI 0 m, CSI 0 ; fg ; bg m the colours: 0x07 is the terminal's default colours, any other
//                              attribute the 16 ANSI colours (30-37/90-97, 40-47/100-107)
//   text                       in the terminal's character set, one character per cell, never
//                              a control character: bytes 0-31 and 127 are the PC glyphs,
//                              bytes without a one-cell character in the code page U+FFFD;
//                              outside UTF-8 no byte 0x80-0x9F, and '?' for a character the
//                              set lacks
//   CSI 2 J, CSI K, CSI J      erase the screen, the rest of a row, the rows below one: only
//                              for blanks in the default colours, sent after CSI 0 m
//   LF                         on the bottom row, for a scroll of the whole terminal (after
//                              CSI 0 m: the row scrolled in is blank in the default colours),
//                              also when a smaller terminal's part of the window moves down
//   CSI t ; b r, CSI n S, CSI r  any other scroll of whole rows inside the window (region,
//                              scroll up, region reset), after CSI 0 m as well
//   Under a teletype none of the above: characters, BS and LF only (see teletype.cpp).
//   Giving the keys back (at the end and on suspend): CSI 0 m (at the end only where other
//   colours are set), CSI < u (only when pushed), ESC >, then CSI c when the host asks for a
//   fence (only when pushed: its answer shows that all sent under our flags has come). On a
//   fatal signal the prepared CSI 0 m, CSI < u (only when pushed), ESC >.
// Taken, only through console/terminal/key_decoder.h: CSI row ; col R (until the device attributes
// answer, and used only before the program has drawn), CSI ? flags u, CSI ? ... c, also split
// by a slow link and also after the limit (a row-1 cursor report, the shape of
// Shift/Ctrl/Alt+F3, then only with a reply right behind it), and the keys: text in the
// terminal's character set, C0 bytes, ESC-prefixed Alt keys, CSI / SS3 cursor, editing,
// function and keypad keys with modifiers, and kitty CSI ... u / ~ / letter forms with event
// types. Piped bytes below 0x80 are the keys that type them; text beyond ASCII is decoded in
// the terminal's set, as typed text is.
#pragma once

#include <cstdint>

#include "console/terminal/charset_tables.h"
#include "console/terminal/key_decoder.h"
#include "console/terminal/terminal_charset.h"
#include "console/win_console.h"

// How long the answers to the start-up query are expected (nothing waits for them).
inline constexpr uint64_t ENGINE_QUERY_TIMEOUT_MS = 300;
// How long a host waits for the answer to the fence behind the kitty pop.
inline constexpr uint64_t ENGINE_FENCE_WAIT_MS = 200;
// Room for the bytes of engine_restore_bytes and engine_leave_keyboard_modes.
inline constexpr int32_t ENGINE_RESTORE_ROOM = 32;

struct engine_setup {
    int32_t columns;  // the terminal's size now; the screen buffer is as large, up to the grid
    int32_t rows;
    terminal_charset charset;  // what the terminal draws and sends its text in
    UINT ansi_code_page;       // the output code page at start, and typed text's code page
    bool teletype;             // a terminal without control sequences
    bool ask_terminal;         // send the start-up query: its answers are then expected
    bool keyboard_modes;       // set the application keypad (and the kitty flags when answered)
    uint64_t now_ms;           // a monotonic clock
};

// The screen buffer is the window, at the terminal's size at start up to the grid's capacity,
// in the terminal's top-left corner. A terminal made smaller later shows the part of the window
// that holds the cursor, and follows it; the cells of a larger one outside the window are
// blanked. (No capacity is the largest terminal; this one holds every window of a usable font
// size, and the wire, the shown copy and the scroll's source grow with it.)

// --- start and size ---
// Starts afresh: the buffer of the terminal's size, nothing known of what it shows, the query
// (when asked) and the application keypad waiting in the wire for the first batch.
void engine_start(const engine_setup& setup);
// The terminal has a new size, or shows something else now (a resize, a resume): everything is
// drawn again at the next batch. A teletype prints the row being edited again on a line of its
// own (`resumed`: the shell has printed its own lines meanwhile).
void engine_terminal_changed(int32_t columns, int32_t rows, bool resumed);

// --- the screen buffer: the console functions' work, with their semantics ---
void engine_screen_buffer_info(CONSOLE_SCREEN_BUFFER_INFO* info);
// False for a place outside the buffer. A teletype must be brought up to date at once
// (engine_present and a write), since its output is its history.
bool engine_set_cursor(COORD position);
bool engine_is_teletype();
BOOL engine_fill_attribute(WORD attribute, DWORD length, COORD start, LPDWORD written);
BOOL engine_fill_character(CHAR character, DWORD length, COORD start, LPDWORD written);
BOOL engine_write_characters(LPCSTR characters, DWORD length, COORD start, LPDWORD written);
BOOL engine_write_attributes(const WORD* attributes, DWORD length, COORD start, LPDWORD written);
BOOL engine_scroll(const SMALL_RECT* scroll, const SMALL_RECT* clip, COORD destination,
                   const CHAR_INFO* fill);
UINT engine_output_code_page();
// False, with nothing changed, for a code page that is not built in.
bool engine_set_output_code_page(UINT code_page);

// --- batches ---
// Something waits to be drawn or sent since the last batch.
bool engine_present_needed();
// The batch: the changed cells and the cursor move into the wire.
void engine_present();
// The bytes waiting to go out, in order; after the host has written them, engine_wire_sent.
const uint8_t* engine_wire(int32_t* count);
void engine_wire_sent();

// --- keyboard modes ---
// Our modes again (after a resume): the application keypad, and the kitty flags pushed when
// the terminal supports them and they are not pushed. Into the wire.
void engine_enter_keyboard_modes();
// The end or a suspend: the last batch (`with_batch`), the default colours, the pop and the
// numeric keypad into the wire, and with `fence` (only when the flags were pushed) a query
// whose answer shows that all the terminal sent under our flags has come. True when a fence
// was sent; the host expects its answer with engine_expect_fence_answer once the answers it
// already owes have come.
bool engine_leave_keyboard_modes(bool with_batch, bool fence);
void engine_expect_fence_answer(uint64_t now_ms);
// Async-signal-safe and changing nothing: the prepared bytes that give the keys back (CSI 0 m,
// the pop when pushed, ESC >) into out (ENGINE_RESTORE_ROOM bytes); their length.
int32_t engine_restore_bytes(char* out);
// The flags are pushed (or the push waits in the wire).
bool engine_kitty_pushed();

// --- input ---
// How many bytes engine_feed takes now: the key queue has room for what they may settle.
int32_t engine_input_room();
// Bytes read from the terminal at now_ms. Replies are taken; keys are queued when
// `keys_wanted` (else dropped: they were typed at a terminal that is not the input). A key that
// asks for a signal (Ctrl+C, Ctrl+\, Ctrl+Z under the kitty protocol) stops the feed behind its
// byte: *signal names it and the host raises it, then feeds the rest. Returns the bytes taken.
int32_t engine_feed(const uint8_t* bytes, int32_t count, uint64_t now_ms, bool keys_wanted,
                    decoder_signal* signal);
// No byte came until now_ms: a lone Esc becomes the Esc key, an expectation may end.
void engine_advance_time(uint64_t now_ms, bool keys_wanted);
// When the engine next needs engine_advance_time, if it does.
bool engine_deadline(uint64_t* deadline_ms);
// Answers of the terminal are still owed (the start-up query's or a fence's).
bool engine_replies_expected();
// Answers are no longer waited for: what comes later is taken as keys, or dropped as replies.
void engine_stop_expecting_replies();
// A byte of piped input: below 0x80 the key that types it on the US layout (LF or CR LF is
// Enter), beyond ASCII part of a character in the terminal's set. Each takes at most one place
// of the key queue, which has engine_stream_room() free.
void engine_push_stream_byte(uint8_t byte);
int32_t engine_stream_room();
// The stream has ended: a character cut short by it is one '?'.
void engine_stream_ended();
// Queued key events, and taking up to `length` of them.
int32_t engine_key_count();
DWORD engine_take_keys(INPUT_RECORD* events, DWORD length);
