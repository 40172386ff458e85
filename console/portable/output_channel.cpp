// The screen output channel: the 256-byte buffer, its flush, and the write operations on it.
#include <algorithm>

#include "console/portable/console_state.h"
#include "console/win_console.h"
#include "errors/runtime.h"

// Gathers output bytes in a fixed buffer and draws them through put_char when the buffer is full
// or a write operation ends. The begin and end calls nest, three deep when write_text has
// append_output flush, so each begin needs its end.
uint32_t use_ansi_code_page() {
    const UINT previous = GetConsoleOutputCP();
    SetConsoleOutputCP(GetACP());
    return previous;
}

void restore_code_page(uint32_t code_page) {
    SetConsoleOutputCP(code_page);
}

void flush_output() {
    const uint32_t previous = use_ansi_code_page();
    read_cursor();
    for (int32_t i = 0; i < terminal_screen.output_count; ++i)
        put_char(terminal_screen.output_buffer[i]);
    set_cursor();
    restore_code_page(previous);
    terminal_screen.output_count = 0;
}

void append_output(std::string_view bytes) {
    if (pending_io_result != 0) return;
    while (!bytes.empty()) {
        if (terminal_screen.output_count == OUTPUT_BUFFER_SIZE) flush_output();
        const size_t room = static_cast<size_t>(OUTPUT_BUFFER_SIZE - terminal_screen.output_count);
        const size_t taken = std::min(room, bytes.size());
        std::copy_n(bytes.data(), taken,
                    terminal_screen.output_buffer + terminal_screen.output_count);
        terminal_screen.output_count += static_cast<int32_t>(taken);
        bytes.remove_prefix(taken);
    }
}

// While an I/O result is pending the write operations do nothing at all, their flush included.
void write_text(std::string_view text) {
    if (pending_io_result != 0) return;
    append_output(text);
    flush_output();
}

void end_line() {
    if (pending_io_result != 0) return;
    append_output("\r\n");
    flush_output();
}
