// The session of the web page's host: the engine started at the widget's size, the batches
// handed to the widget, and the end.
#include <time.h>

#include "console/engine/engine_host.h"
#include "console/posix/locale.h"
#include "console/web/web_host.h"
#include "console/web/web_terminal.h"
#include "errors/runtime.h"

namespace {

bool started = false;
bool finished = false;

void write_wire() {
    int32_t count = 0;
    const uint8_t* bytes = engine_wire(&count);
    if (count > 0) haromszog_web_write(bytes, count);
    engine_wire_sent();
}

// There is no signal here to end the program in the middle of a console operation: every way
// out comes through the main flow, where the last batch is safe to draw.
void end_terminal(terminal_end) {
    web_terminal_finish();
}

}  // namespace

uint64_t web_monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u +
           static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

void web_terminal_start() {
    if (started) return;
    started = true;
    engine_setup setup{};
    setup.columns = haromszog_web_columns();
    setup.rows = haromszog_web_rows();
    setup.charset = posix_terminal_charset_of_locale();
    setup.ansi_code_page = GetACP();
    setup.teletype = false;
    setup.ask_terminal = false;
    setup.keyboard_modes = true;
    setup.now_ms = web_monotonic_ms();
    engine_start(setup);
    terminal_end_hook = end_terminal;
}

void web_terminal_present() {
    if (!engine_present_needed()) return;
    engine_present();
    write_wire();
}

void web_terminal_finish() {
    if (!started || finished) return;
    finished = true;
    engine_leave_keyboard_modes(true, false);
    write_wire();
}

// The engine's host for the shared screen functions: standard output is always the widget.
void engine_host_start() {
    web_terminal_start();
}
bool engine_host_output_is_terminal() {
    return true;
}
void engine_host_present() {
    web_terminal_present();
}
