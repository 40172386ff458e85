// The edited input line: overtype, Backspace at the end, Esc, Home, End, Left, Right, and the
// echo of every key through put_char.
#include "console/terminal.h"
#include "errors/runtime.h"

input_line_state input_line;

namespace {

constexpr int32_t LONGEST_LINE = INPUT_BUFFER_SIZE - 2;
// Text that is not a number: the input has ended and no further line can come.
constexpr uint16_t INPUT_ENDED_RESULT = 106;

void move_left() {
    if (input_line.input_pos > 0) {
        --input_line.input_pos;
        put_char(8);
    }
}

// The character under the cursor is written again, so the cursor moves over it.
void move_right() {
    if (input_line.input_pos < input_line.input_end) {
        put_char(input_line.input_buffer[input_line.input_pos]);
        ++input_line.input_pos;
    }
}

void move_to_end() {
    while (input_line.input_pos < input_line.input_end)
        move_right();
}

// Overtype: the character replaces what stood at the edit position.
void type_character(uint8_t k) {
    if (input_line.input_pos >= LONGEST_LINE) return;
    input_line.input_buffer[input_line.input_pos] = k;
    ++input_line.input_pos;
    put_char(k);
}

void end_the_line() {
    put_char(13);
    put_char(10);
    input_line.input_buffer[input_line.input_end] = 13;
    input_line.input_buffer[input_line.input_end + 1] = 10;
    input_line.input_end += 2;
}

void special_key(uint8_t code) {
    switch (code) {
        case 71:
            while (input_line.input_pos > 0)
                move_left();
            break;
        case 75:
            move_left();
            break;
        case 77:
            move_right();
            break;
        case 79:
            move_to_end();
            break;
        case 53:
            type_character('/');
            break;
        default:
            break;
    }
}

}  // namespace

void erase_last_char() {
    if (input_line.input_pos > 0 && input_line.input_pos == input_line.input_end) {
        put_char(8);
        put_char(32);
        put_char(8);
        --input_line.input_pos;
        --input_line.input_end;
    }
}

void read_line() {
    const uint32_t previous = use_ansi_code_page();
    read_cursor();
    input_line.input_pos = 0;
    input_line.input_end = 0;
    bool took_a_key = false;
    for (bool complete = false; !complete;) {
        if (input_line.input_pos > input_line.input_end) {
            input_line.input_end = input_line.input_pos;
        }
        set_cursor();
        const int32_t k = read_key_or_end();
        const int32_t second = k == 0 ? read_key_or_end() : 0;
        if (k < 0 || second < 0) {
            // The input ended before Enter: the line it cut short is taken as if Enter had been
            // pressed. Only when no key at all came is there no line, and the reader stops.
            end_the_line();
            if (!took_a_key && pending_io_result == 0) pending_io_result = INPUT_ENDED_RESULT;
            break;
        }
        took_a_key = true;
        switch (k) {
            case 0:
                special_key(static_cast<uint8_t>(second));
                break;
            case 13:
                end_the_line();
                complete = true;
                break;
            case 8:
            case 19:
                erase_last_char();
                break;
            case 27:
            case 25:
                move_to_end();
                while (input_line.input_end > 0)
                    erase_last_char();
                break;
            case 26:
                break;
            default:
                type_character(static_cast<uint8_t>(k));
                break;
        }
    }
    restore_code_page(previous);
    input_line.input_pos = 0;
    set_cursor();
}
