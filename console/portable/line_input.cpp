// The edited input line: overtype, Backspace at the end, Esc, Home, End, Left, Right, and the
// echo of every key through put_char.
#include "console/portable/console_state.h"
#include "console/scan_codes.h"
#include "errors/runtime.h"

input_line_state input_line;

namespace {

constexpr int32_t LONGEST_LINE = INPUT_BUFFER_SIZE - 2;

// The codes read_key delivers for the keys the editor acts on.
constexpr uint8_t SPECIAL_KEY_CODE = 0;  // a special key: its second code follows
constexpr uint8_t BACKSPACE_CODE = 8;
constexpr uint8_t ENTER_CODE = 13;
constexpr uint8_t CTRL_S_CODE = 19;  // erases as Backspace does
constexpr uint8_t CTRL_Y_CODE = 25;  // empties the line as Esc does
constexpr uint8_t CTRL_Z_CODE = 26;  // ignored
constexpr uint8_t ESCAPE_CODE = 27;
constexpr uint8_t LINE_FEED = 10;
constexpr uint8_t BLANK = 32;

// The second codes of the special keys the editor acts on: their scan codes.
constexpr uint8_t HOME_SCAN_CODE = SCAN_HOME;
constexpr uint8_t LEFT_SCAN_CODE = SCAN_LEFT;
constexpr uint8_t RIGHT_SCAN_CODE = SCAN_RIGHT;
constexpr uint8_t END_SCAN_CODE = SCAN_END;
constexpr uint8_t KEYPAD_SLASH_SCAN_CODE = SCAN_SLASH;

// Text that is not a number: the input has ended and no further line can come.
constexpr uint16_t INPUT_ENDED_RESULT = NOT_A_NUMBER;

void move_left() {
    if (input_line.input_pos > 0) {
        --input_line.input_pos;
        put_char(BACKSPACE_CODE);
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
    put_char(ENTER_CODE);
    put_char(LINE_FEED);
    input_line.input_buffer[input_line.input_end] = ENTER_CODE;
    input_line.input_buffer[input_line.input_end + 1] = LINE_FEED;
    input_line.input_end += 2;
}

void special_key(uint8_t code) {
    switch (code) {
        case HOME_SCAN_CODE:
            while (input_line.input_pos > 0)
                move_left();
            break;
        case LEFT_SCAN_CODE:
            move_left();
            break;
        case RIGHT_SCAN_CODE:
            move_right();
            break;
        case END_SCAN_CODE:
            move_to_end();
            break;
        case KEYPAD_SLASH_SCAN_CODE:
            type_character('/');
            break;
        default:
            break;
    }
}

}  // namespace

void erase_last_char() {
    if (input_line.input_pos > 0 && input_line.input_pos == input_line.input_end) {
        put_char(BACKSPACE_CODE);
        put_char(BLANK);
        put_char(BACKSPACE_CODE);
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
        const int32_t second = k == SPECIAL_KEY_CODE ? read_key_or_end() : 0;
        if (k < 0 || second < 0) {
            // The input ended before Enter: the line it cut short is taken as if Enter had been
            // pressed. Only when no key at all came is there no line, and the reader stops.
            end_the_line();
            if (!took_a_key && pending_io_result == 0) pending_io_result = INPUT_ENDED_RESULT;
            break;
        }
        took_a_key = true;
        switch (k) {
            case SPECIAL_KEY_CODE:
                special_key(static_cast<uint8_t>(second));
                break;
            case ENTER_CODE:
                end_the_line();
                complete = true;
                break;
            case BACKSPACE_CODE:
            case CTRL_S_CODE:
                erase_last_char();
                break;
            case ESCAPE_CODE:
            case CTRL_Y_CODE:
                move_to_end();
                while (input_line.input_end > 0)
                    erase_last_char();
                break;
            case CTRL_Z_CODE:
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
