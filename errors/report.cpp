#include "errors/report.h"

#include <cstdint>

#include "errors/code_place.h"
#include "errors/error_state.h"
#include "errors/frame_record.h"
#if defined(_WIN32) || defined(__mips__)
#include "errors/frame_unwind.h"
#endif

void format_address(uint32_t address, char (&digits)[8]) {
    static constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
    for (int i = 7; i >= 0; --i) {
        digits[i] = HEX_DIGITS[address & 0xF];
        address >>= 4;
    }
}

static void write_address(text_channel& channel, const void* address) {
    char digits[8];
    format_address(code_place(address), digits);
    channel_write(channel, std::string_view(digits, sizeof digits));
}

static void write_decimal(text_channel& channel, uint16_t number) {
    char digits[5];
    int start = sizeof digits;
    do {
        digits[--start] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    channel_write(channel, std::string_view(digits + start, sizeof digits - start));
}

// How many lines of the back-trace (after the report's first address line) reach a console,
// and how many a file or pipe.
static constexpr int32_t CONSOLE_BACK_TRACE_LINES = 9;
static constexpr int32_t FILE_BACK_TRACE_LINES = 257;

void write_back_trace(text_channel& channel, const void* start_frame) {
#if defined(__EMSCRIPTEN__)
    // WebAssembly keeps its frames out of the program's reach: the engine's return addresses.
    (void)start_frame;
    write_wasm_back_trace(channel,
                          channel.char_device ? CONSOLE_BACK_TRACE_LINES : FILE_BACK_TRACE_LINES);
#else
    uintptr_t current = reinterpret_cast<uintptr_t>(start_frame);
    uintptr_t previous = current - 1;
    const int32_t line_limit =
        channel.char_device ? CONSOLE_BACK_TRACE_LINES : FILE_BACK_TRACE_LINES;
    int32_t lines = 0;
    // The process entry's own frame, and any beyond it, are not the program's.
    const uintptr_t entry = reinterpret_cast<uintptr_t>(error_record.entry_frame);
#if defined(_WIN32) || defined(__mips__)
    // The walk starts in the function of the error's place, whose frame the start frame is.
    uintptr_t place = reinterpret_cast<uintptr_t>(error_record.error_address);
#endif
    while (current > previous && current != entry) {
        uintptr_t link = 0;
        uintptr_t return_address = 0;
#if defined(_WIN32)
        if (current < error_record.stack_low || current >= error_record.stack_high) break;
#elif defined(__mips__)
        // A MIPS frame whose function ran out of stack lies partly below it, with its record
        // at its top inside: frame_unwind checks the top.
        if (current >= error_record.stack_high) break;
#endif
#if defined(_WIN32) || defined(__mips__)
        if (!frame_unwind(place, current, link, return_address)) break;
#else
        frame_record record{};
        if (!read_frame_record(current, error_record.stack_low, error_record.stack_high, record))
            break;
        link = record.link;
        return_address = record.return_address;
#endif
        if (return_address == 0) break;
        channel_write(channel, "  $");
        write_address(channel, reinterpret_cast<const void*>(return_address));
        channel_end_line(channel);
        if (link == 0 || link == entry) break;
        if (++lines >= line_limit) break;
        previous = current;
        current = link;
    }
#endif
}

void write_report(text_channel& channel) {
    channel_write(channel, "Runtime error ");
    write_decimal(channel, error_record.error_code);
    channel_write(channel, " at $");
    write_address(channel, error_record.error_address);
    channel_end_line(channel);
    channel_write(channel, "  $");
    write_address(channel, error_record.error_address);
    channel_end_line(channel);
    error_record.back_trace_active = true;
    if (setjmp(error_record.back_trace_escape) == 0)
        write_back_trace(channel, error_record.error_frame);
    error_record.back_trace_active = false;
    channel_end_line(channel);
}
