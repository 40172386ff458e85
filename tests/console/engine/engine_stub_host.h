// A host of the terminal engine with no operating system, for the engine's unit tests: it
// compiles with the engine's stand-ins for the system headers (as a browser's host must do
// without them), keeps the time itself, and hands the tests the bytes of each batch.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/key_decoder.h"

// A fresh engine on a UTF-8 terminal of columns x rows, in the Western code page, at time 0;
// `ask`: the start-up query is sent.
void stub_start(int32_t columns, int32_t rows, bool ask);
// Text in the default attribute at a cell of the window, then the cursor behind it.
void stub_write(int16_t x, int16_t y, std::string_view text);
// The cursor to a cell of the window.
void stub_set_cursor(int16_t x, int16_t y);
// A batch point: what goes out to the terminal.
std::string stub_batch();
// The terminal sends bytes `ms` after the last time; the keys and the signal they ask for.
struct stub_typed {
    std::vector<KEY_EVENT_RECORD> keys;
    decoder_signal signal;
};
stub_typed stub_send(std::string_view bytes, uint64_t ms);
// Time passes without a byte.
stub_typed stub_wait(uint64_t ms);
COORD stub_cursor();
