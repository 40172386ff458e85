// The typed input as the number entry takes it: a token, and the rest of its line dropped.
#include "console/portable/console_state.h"
#include "errors/runtime.h"

namespace {

bool line_used_up() {
    return input_line.input_pos >= input_line.input_end;
}

// A line input that leaves an I/O result (the input had ended, no line came) stops the reading
// there: no further line is asked for. A line that the input's end cut short comes without one
// and is read as any other.
bool line_read_if_used_up() {
    if (!line_used_up()) return true;
    read_line();
    return pending_io_result == 0;
}

}  // namespace

bool take_input_token(bool (*is_blank)(uint8_t), input_token* token) {
    if (!line_read_if_used_up()) return false;
    while (is_blank(input_line.input_buffer[input_line.input_pos])) {
        ++input_line.input_pos;
        if (!line_read_if_used_up()) return false;
    }
    const int32_t start = input_line.input_pos;
    while (!line_used_up() && !is_blank(input_line.input_buffer[input_line.input_pos]))
        ++input_line.input_pos;
    token->bytes = input_line.input_buffer + start;
    token->length = input_line.input_pos - start;
    return true;
}

void drop_input_line_rest() {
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
