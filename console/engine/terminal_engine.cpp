// The engine's start, its batches and the bytes of the keyboard modes.
#include <atomic>
#include <cstring>

#include "console/engine/engine_state.h"

engine_state terminal_engine;

namespace {

// The kitty flags are pushed (or the push waits in the wire). Apart from the record, so that
// the record stays plain zeroed storage that nothing touches before it is used.
std::atomic<bool> kitty_pushed{false};
// The signal handlers load the flag and the main flow stores it, so its loads and stores must
// take no lock. On 32-bit Arm before v6 (armel), which has no exclusive loads and stores, and on
// RISC-V, whose atomic operations work on words, a byte-sized atomic counts as lock-free only
// sometimes, for the read-modify-write operations that go through helpers; its loads and stores
// are plain byte accesses between fences there too, and the flag has no other operation.
#if (defined(__arm__) && __ARM_ARCH < 6) || defined(__riscv)
static_assert(ATOMIC_BOOL_LOCK_FREE >= 1, "the signal handlers read the flag");
#else
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handlers read the flag");
#endif

constexpr char CURSOR_POSITION_QUERY[] = "\x1b[6n";
constexpr char KITTY_FLAGS_QUERY[] = "\x1b[?u";
constexpr char KEYPAD_APPLICATION[] = "\x1b=";
constexpr char KEYPAD_NUMERIC[] = "\x1b>";
constexpr char KITTY_PUSH[] = "\x1b[>27u";
constexpr char KITTY_POP[] = "\x1b[<u";
// The start-up query's last question, whose answer ends the answers, and the fence behind the
// kitty pop: the terminal answers in order, so once it has answered a query sent behind the
// pop, all it sent under our flags has come.
constexpr char DEVICE_ATTRIBUTES_QUERY[] = "\x1b[c";

static_assert(sizeof COLOURS_DEFAULT + sizeof KITTY_POP + sizeof KEYPAD_NUMERIC +
                  sizeof DEVICE_ATTRIBUTES_QUERY <=
              ENGINE_RESTORE_ROOM);

// Bytes of the session's own, ahead of the next batch's drawing.
void queue_text(const char* text) {
    wire_bytes(text, static_cast<int32_t>(std::strlen(text)));
    terminal_engine.present_needed = true;
}

void push_kitty_flags() {
    engine_state& e = terminal_engine;
    if (!e.kitty_supported || !e.modes_entered || kitty_pushed.load()) return;
    // Marked before it is queued: a restore from now on pops it, whether it went out or not.
    kitty_pushed.store(true);
    queue_text(KITTY_PUSH);
}

}  // namespace

void engine_start(const engine_setup& setup) {
    engine_state& e = terminal_engine;
    e.teletype = setup.teletype;
    e.program_has_drawn = false;
    e.wire_count = 0;
    e.present_needed = false;
    e.output_code_page = charset_table_of_code_page(setup.ansi_code_page);
    // Every ANSI code page is built in; the Western one stands in should one be missing.
    if (e.output_code_page == nullptr)
        e.output_code_page = charset_table_of_code_page(WESTERN_CODE_PAGE);
    e.glyph_code_page = nullptr;
    e.charset = setup.charset;
    e.kitty_supported = false;
    kitty_pushed.store(false);
    e.modes_entered = setup.keyboard_modes && !setup.teletype;

    // Typed text comes in the terminal's set and is converted to the ANSI code page; the
    // input code page never changes.
    decoder_init(e.decoder);
    decoder_set_terminal_charset(e.decoder, e.charset);
    decoder_set_code_page(e.decoder, e.output_code_page->unicode_of_byte);
    decoder_init(e.stream_text);
    decoder_set_terminal_charset(e.stream_text, e.charset);
    decoder_set_code_page(e.stream_text, e.output_code_page->unicode_of_byte);
    e.stream_text_clock_ms = 0;
    e.queue_head = 0;
    e.queue_count = 0;
    e.stream_after_cr = false;

    // Nothing is known of what the terminal shows until the program draws it. The grid's
    // storage has the largest size; only the window's part of it is ever touched.
    e.terminal_columns = setup.columns;
    e.terminal_rows = setup.rows;
    e.view_left = 0;
    e.view_top = 0;
    grid_reset(e.grid, setup.columns, setup.rows, {' ', DEFAULT_ATTRIBUTE, 0});
    if (e.teletype) {
        teletype_start();
        return;
    }
    render_forget_terminal();
    // The query goes out with the first batch, ahead of the first drawing; nothing needs its
    // answers to draw: until the cursor report comes, the cursor counts as top-left.
    if (setup.ask_terminal) {
        queue_text(CURSOR_POSITION_QUERY);
        queue_text(KITTY_FLAGS_QUERY);
        queue_text(DEVICE_ATTRIBUTES_QUERY);
        decoder_expect_replies(e.decoder, setup.now_ms + ENGINE_QUERY_TIMEOUT_MS);
    }
    // The kitty flags follow when the terminal answers for them.
    if (e.modes_entered) queue_text(KEYPAD_APPLICATION);
}

void engine_terminal_changed(int32_t columns, int32_t rows, bool resumed) {
    engine_state& e = terminal_engine;
    e.terminal_columns = columns;
    e.terminal_rows = rows;
    e.present_needed = true;
    if (e.teletype) {
        // What a teletype has printed stays printed, whatever happens to its window.
        if (resumed) teletype_resume();
        return;
    }
    render_forget_terminal();
}

bool engine_present_needed() {
    return terminal_engine.present_needed;
}

void engine_present() {
    render_batch();
    terminal_engine.present_needed = false;
}

const uint8_t* engine_wire(int32_t* count) {
    *count = terminal_engine.wire_count;
    return terminal_engine.wire;
}

void engine_wire_sent() {
    terminal_engine.wire_count = 0;
}

void engine_enter_keyboard_modes() {
    engine_state& e = terminal_engine;
    if (e.teletype) return;
    e.modes_entered = true;
    queue_text(KEYPAD_APPLICATION);
    push_kitty_flags();
}

bool engine_leave_keyboard_modes(bool with_batch, bool fence) {
    engine_state& e = terminal_engine;
    if (e.teletype) {
        if (with_batch) engine_present();
        return false;
    }
    if (with_batch) {
        engine_present();
        render_default_colours();
    } else {
        // A suspend sets the default colours whatever the renderer believes of them; what the
        // terminal shows is drawn again after it.
        wire_bytes(COLOURS_DEFAULT, sizeof COLOURS_DEFAULT - 1);
        e.terminal_attribute = DEFAULT_ATTRIBUTE;
    }
    const bool kitty = kitty_pushed.load();
    if (kitty) wire_bytes(KITTY_POP, sizeof KITTY_POP - 1);
    wire_bytes(KEYPAD_NUMERIC, sizeof KEYPAD_NUMERIC - 1);
    e.modes_entered = false;
    e.present_needed = true;
    if (!kitty || !fence) return false;
    wire_bytes(DEVICE_ATTRIBUTES_QUERY, sizeof DEVICE_ATTRIBUTES_QUERY - 1);
    return true;
}

void engine_keyboard_modes_given_back() {
    kitty_pushed.store(false);
}

void engine_expect_fence_answer(uint64_t now_ms) {
    decoder_expect_replies(terminal_engine.decoder, now_ms + ENGINE_FENCE_WAIT_MS);
}

int32_t engine_restore_bytes(char* out) {
    const engine_state& e = terminal_engine;
    int32_t count = 0;
    auto put = [&](const char* text, size_t length) {
        std::memcpy(out + count, text, length);
        count += static_cast<int32_t>(length);
    };
    if (e.teletype) return 0;
    put(COLOURS_DEFAULT, sizeof COLOURS_DEFAULT - 1);
    if (kitty_pushed.load()) put(KITTY_POP, sizeof KITTY_POP - 1);
    put(KEYPAD_NUMERIC, sizeof KEYPAD_NUMERIC - 1);
    return count;
}

bool engine_kitty_pushed() {
    return kitty_pushed.load();
}

// A reply to the start-up query, taken whenever it comes: the cursor report (the start
// cursor, unless the program has drawn already), the kitty flags (pushed now).
void engine_take_reply(const decoder_event& event) {
    engine_state& e = terminal_engine;
    auto clip = [](int32_t value, int32_t low, int32_t high) {
        return value < low ? low : (value > high ? high : value);
    };
    switch (event.kind) {
        case decoder_event_kind::cursor_report:
            // Only while it still tells where the program's first output goes.
            if (!e.program_has_drawn) {
                e.grid.cursor = {static_cast<SHORT>(clip(event.column - 1, 0, e.grid.columns - 1)),
                                 static_cast<SHORT>(clip(event.row - 1, 0, e.grid.rows - 1))};
            }
            break;
        case decoder_event_kind::kitty_flags:
            e.kitty_supported = true;
            push_kitty_flags();
            break;
        case decoder_event_kind::device_attributes:
        case decoder_event_kind::key:
            break;
    }
}
