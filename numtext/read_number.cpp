// read_number and drop_line_rest: the token and the rest of the typed line, taken from the
// console terminal's input line.
#include "console/terminal.h"
#include "errors/runtime.h"
#include "numtext/number_entry.h"

namespace {

// Text that is not a number.
constexpr uint16_t NOT_A_NUMBER_RESULT = 106;

bool line_used_up() {
    return input_line.input_pos >= input_line.input_end;
}

}  // namespace

// Always a frame of its own, as every routine that a back-trace can pass
// (numtext/number_entry.cpp).
[[gnu::noinline]] extended read_number() {
    // The starting value is loaded as an operation of the extended model, so an overflow left
    // pending by the store of the previous length is signalled here, before any line is read.
    const extended zero = extended_from_double(0.0);

    // A line input that leaves an I/O result (the input had ended, no line came) stops the
    // reading there: no further line is asked for. A line that the input's end cut short
    // comes without one and is read as any other.
    if (line_used_up()) {
        read_line();
        if (pending_io_result != 0) return zero;
    }
    while (is_blank(input_line.input_buffer[input_line.input_pos])) {
        ++input_line.input_pos;
        if (line_used_up()) {
            read_line();
            if (pending_io_result != 0) return zero;
        }
    }

    const int32_t start = input_line.input_pos;
    while (!line_used_up() && !is_blank(input_line.input_buffer[input_line.input_pos]))
        ++input_line.input_pos;

    const parse_result parsed =
        parse_real(input_line.input_buffer + start, input_line.input_pos - start);
    if (parsed.position != 0) pending_io_result = NOT_A_NUMBER_RESULT;
    return parsed.value;
}

void drop_line_rest() {
    while (!line_used_up()) {
        const uint8_t c = input_line.input_buffer[input_line.input_pos++];
        if (c == 10) return;
        if (c == 13) {
            if (!line_used_up() && input_line.input_buffer[input_line.input_pos] == 10)
                ++input_line.input_pos;
            return;
        }
    }
}
