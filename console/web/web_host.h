// The page's side of the web terminal: what the program asks of the JavaScript around it
// (console/web/web_host.js). The page owns the terminal widget; the program sees only bytes
// going out, bytes typed, the widget's size and a wait that lets the page run meanwhile.
#pragma once

#include <cstdint>

// haromszog_web_write, which hands the bytes to the terminal widget: standard output itself, so
// declared with the process functions.
#include "errors/win_process.h"

extern "C" {
// Copies up to `room` typed bytes (in the terminal's encoding, UTF-8) and returns how many.
int32_t haromszog_web_read(uint8_t* bytes, int32_t room);
// Returns to the page until `timeout_ms` have passed (-1: no limit) or, with `wake_on_key`, a
// byte is typed (at once when one is waiting). The program's stack is kept meanwhile
// (ASYNCIFY), so this may be called anywhere.
void haromszog_web_wait(int32_t timeout_ms, int32_t wake_on_key);
// The widget's size in cells.
int32_t haromszog_web_columns();
int32_t haromszog_web_rows();
}
