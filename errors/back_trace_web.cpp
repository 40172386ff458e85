// The run-time error report's back-trace in WebAssembly (see errors/report.h).
#include <cstdint>
#include <string_view>

#include "errors/code_place.h"
#include "errors/error_state.h"
#include "errors/frame_record.h"
#include "errors/report.h"

namespace {

// The deepest frame the walk looks at.
constexpr int32_t DEEPEST_LEVEL = 1024;

// The return address of the program's frame `level` calls above the caller, or above it when
// JavaScript's frames lie between (the engine's glue around an import or an export); 0 beyond
// the deepest. `level` moves to the frame found.
uintptr_t wasm_return_address(int32_t& level) {
    for (; level < DEEPEST_LEVEL; ++level) {
        const uintptr_t address = emscripten_return_address(level);
        // Not the program's code: a line of JavaScript has the top bit set.
        if (address != 0 && (address & 0x80000000u) == 0) return address;
    }
    return 0;
}

void write_address_line(text_channel& channel, uintptr_t address) {
    char digits[8];
    format_address(code_place(reinterpret_cast<const void*>(address)), digits);
    channel_write(channel, "  $");
    channel_write(channel, std::string_view(digits, sizeof digits));
    channel_end_line(channel);
}

}  // namespace

void write_wasm_back_trace(text_channel& channel, int32_t line_limit) {
    const uintptr_t place = reinterpret_cast<uintptr_t>(error_record.error_address);
    const uintptr_t entry = reinterpret_cast<uintptr_t>(error_record.entry_frame);
    int32_t level = 0;
    for (uintptr_t address = wasm_return_address(level); address != place;
         address = wasm_return_address(++level)) {
        if (address == 0) return;
    }
    uintptr_t return_address = wasm_return_address(++level);
    for (int32_t lines = 0; lines < line_limit && return_address != 0 && return_address != entry;
         ++lines) {
        write_address_line(channel, return_address);
        return_address = wasm_return_address(++level);
    }
}
