// The page's side of the web terminal: what the program asks of the JavaScript around it
// (console/web/web_host.js). The page owns the terminal widget; the program sees only bytes
// going out, the pieces of text the keys typed, the widget's size and a wait that lets the page
// run meanwhile.
#pragma once

#include <cstdint>

// haromszog_web_write, which hands the bytes to the terminal widget: standard output itself, so
// declared with the process functions.
#include "errors/win_process.h"

extern "C" {
// Copies up to `room` typed bytes (in the terminal's encoding, UTF-8) of the oldest piece the
// widget sent (one key's text, or one paste) and returns how many; *piece_ended is 1 when that
// piece has been taken whole, else 0. Never copies from two pieces at once.
int32_t haromszog_web_read(uint8_t* bytes, int32_t room, int32_t* piece_ended);
// Returns to the page until a piece is typed (at once when one is waiting) or, unless
// `timeout_ms` is -1, that long has passed. Nothing runs meanwhile: no timer without a time
// limit. The program's stack is kept (ASYNCIFY), so this may be called anywhere.
void haromszog_web_wait(int32_t timeout_ms);
// The widget's size in cells.
int32_t haromszog_web_columns();
int32_t haromszog_web_rows();
}
