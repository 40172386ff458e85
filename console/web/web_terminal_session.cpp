// The terminal session of the web page: the same renderer, cell grid, character sets and key
// decoder as the real terminal, with the page's terminal widget behind them instead of a
// terminal device. There are no terminal modes to change and give back and no signals: the
// widget takes keys one by one and echoes nothing by itself, and the page ends with the
// program. What remains of the session is the size, the keypad mode and the last batch.
#include <time.h>

#include "console/posix/posix_terminal.h"
#include "console/web/web_host.h"
#include "errors/runtime.h"

posix_terminal_state posix_terminal;
volatile sig_atomic_t posix_resize_pending = 0;
volatile sig_atomic_t posix_redraw_pending = 0;

namespace {

constexpr char KEYPAD_APPLICATION[] = "\x1b=";
constexpr char KEYPAD_NUMERIC[] = "\x1b>";

bool finished = false;

void take_terminal_size() {
    int32_t columns = haromszog_web_columns();
    int32_t rows = haromszog_web_rows();
    posix_terminal.terminal_columns = columns > 0 ? columns : 80;
    posix_terminal.terminal_rows = rows > 0 ? rows : 25;
}

}  // namespace

uint64_t posix_monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u +
           static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// Nothing was changed that a way out must put back: the widget's keypad mode is the page's own.
void posix_terminal_restore() {}

void posix_terminal_finish() {
    if (finished || !posix_terminal.started) return;
    finished = true;
    posix_render_finish(KEYPAD_NUMERIC, static_cast<int32_t>(sizeof KEYPAD_NUMERIC - 1));
}

// No query is sent (the page's widget is known), so no reply is owed; a report that the widget
// sends by itself is not a key.
void posix_terminal_take_reply(const decoder_event&) {}

void posix_terminal_start() {
    posix_terminal_state& t = posix_terminal;
    if (t.started) return;
    t.started = true;
    t.output_is_terminal = true;
    t.input_is_terminal = true;
    t.mode_fd = -1;
    t.reply_fd = -1;
    t.teletype = false;
    t.kitty_supported = false;

    decoder_init(t.decoder);
    // The page sets the locale of a UTF-8 terminal; its name gives the ANSI code page, as on a
    // real terminal.
    t.charset = posix_terminal_charset_of_locale();
    decoder_set_terminal_charset(t.decoder, t.charset);
    decoder_set_code_page(t.decoder, posix_output_code_page().unicode_of_byte);
    t.queue_head = 0;
    t.queue_count = 0;
    t.input_wait_fd = -1;
    t.wire_count = 0;

    take_terminal_size();
    grid_reset(t.grid, t.terminal_columns, t.terminal_rows, {' ', POSIX_DEFAULT_ATTRIBUTE, 0});
    posix_render_forget_terminal();
    terminal_restore_hook = posix_terminal_finish;
    posix_render_queue_bytes(KEYPAD_APPLICATION,
                             static_cast<int32_t>(sizeof KEYPAD_APPLICATION - 1));
}

void posix_terminal_service() {
    if (posix_resize_pending) {
        posix_resize_pending = 0;
        take_terminal_size();
        posix_render_forget_terminal();
    }
    posix_redraw_pending = 0;
}
