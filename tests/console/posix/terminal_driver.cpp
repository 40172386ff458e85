// A test-only program that draws through the console's screen operations and reads lines, on
// whatever terminal it runs in. The tmux tests run it and check what the terminal shows.
//
//   terminal_driver screen [wait]  a fixed transcript that scrolls the window, then "DONE" in
//                                  yellow on blue on the bottom row; with "wait", then waits
//                                  for a key
//   terminal_driver mark           "X" at the cursor the terminal had at start, then waits for a
//                                  key
//   terminal_driver lines N        N times: the prompt "? ", a typed line, "got:[line]"; at the
//                                  end of piped input "input ended"
//   terminal_driver charset        every code page byte but BEL, BS, LF and CR, a row "cp:" with
//                                  the bytes 01 80 8A E9 F5, the prompt "line: ", a typed line
//                                  and "codes:" with its bytes in hexadecimal
//   terminal_driver busy [US]      fills the window with text again and again, scrolling it, and
//                                  takes the typed keys, a batch after each row, until a signal
//                                  ends it; with US, a processor fault (a write to a bad
//                                  address) comes US microseconds after the start, wherever the
//                                  drawing is then
//   terminal_driver pending-fault  "MARK", then a resize and a suspend are asked for by their
//                                  signals (nothing serves them before the next batch point),
//                                  then a processor fault
//   terminal_driver late-end       "X", then the end, 400 ms after the start, with no wait for a
//                                  key in between: the start-up answers' limit has passed
//
// Starts as the program does (start_program, console_init) and ends through halt_program(0).
#include <sys/time.h>
#include <time.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/portable/console_state.h"
#include "console/win_console.h"
#include "errors/runtime.h"
#include "numtext/fp_environment.h"

namespace {

void show_line(const std::string& text) {
    write_text(text);
    end_line();
}

void draw_transcript(bool wait) {
    clear_screen();
    int32_t width = terminal_screen.window_right - terminal_screen.window_left + 1;
    int32_t height = terminal_screen.window_bottom - terminal_screen.window_top + 1;
    // More rows than the window has: the window scrolls.
    for (int32_t i = 1; i <= height; ++i)
        show_line("line " + std::to_string(i));
    show_line("top");
    // A tab and the other control bytes take one cell each, with their glyphs; BEL shows
    // nothing.
    show_line(std::string("A\tB\x01") + "C\x7f" + "D\a!");
    // 0xE9 and 0xF5 differ between the Western and the Central European code page; 0x81 has
    // no character in either.
    show_line("cp " + std::to_string(GetACP()) + " \xE9\xF5\x81.");
    show_line("xxxx\rYY");
    // Ending exactly in the last column leaves the next row empty after end_line.
    write_text(std::string(static_cast<size_t>(width), '='));
    end_line();
    write_text("DONE");
    // Colour through the seam: the dialogue itself only ever uses the start attribute.
    DWORD written = 0;
    COORD start{static_cast<SHORT>(terminal_screen.window_left - 1),
                static_cast<SHORT>(terminal_screen.window_bottom - 1)};
    FillConsoleOutputAttribute(GetStdHandle(STD_OUTPUT_HANDLE), 0x1E, 4, start, &written);
    flush_output();
    if (wait) wait_key();
}

void read_lines(int count) {
    clear_screen();
    for (int i = 0; i < count; ++i) {
        write_text("? ");
        read_line();
        if (pending_io_result != 0) {
            pending_io_result = 0;
            end_line();
            show_line("input ended");
            return;
        }
        std::string line(reinterpret_cast<const char*>(input_line.input_buffer),
                         static_cast<size_t>(input_line.input_end - 2));
        show_line("got:[" + line + "]");
    }
}

void show_every_byte_and_read_codes() {
    clear_screen();
    std::string every_byte;
    for (int byte = 0; byte < 256; ++byte) {
        if (byte != '\a' && byte != '\b' && byte != '\n' && byte != '\r') {
            every_byte.push_back(static_cast<char>(byte));
        }
    }
    write_text(every_byte);
    end_line();
    // A control byte's glyph, the euro sign, S caron, e acute and o tilde or o double acute.
    show_line("cp:\x01\x80\x8a\xe9\xf5.");
    write_text("line: ");
    read_line();
    std::string codes = "codes:";
    for (int32_t i = 0; i + 2 < input_line.input_end; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", input_line.input_buffer[i]);
        codes += hex;
    }
    show_line(codes);
}

void fault_now(int) {
    volatile uintptr_t bad_address = 16;
    *reinterpret_cast<volatile int*>(bad_address) = 1;
}

// The timer's signal interrupts the main flow wherever it is, and its handler faults.
void fault_after(long microseconds) {
    struct sigaction action {};
    action.sa_handler = fault_now;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    itimerval timer{};
    timer.it_value.tv_sec = microseconds / 1000000;
    timer.it_value.tv_usec = microseconds % 1000000;
    setitimer(ITIMER_REAL, &timer, nullptr);
}

[[noreturn]] void keep_busy() {
    const int32_t width = terminal_screen.window_right - terminal_screen.window_left + 1;
    const int32_t height = terminal_screen.window_bottom - terminal_screen.window_top + 1;
    for (int32_t round = 0;; ++round) {
        clear_screen();
        for (int32_t row = 0; row < height + 2; ++row) {
            std::string line(static_cast<size_t>(width - 1),
                             static_cast<char>('a' + (round + row) % 26));
            write_text(line);
            end_line();
            while (key_pressed())
                read_key();
            // A key wait that does not wait: the batch point, where what was drawn goes out.
            WaitForSingleObject(GetStdHandle(STD_INPUT_HANDLE), 0);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    connect_model_faults();
    start_program();
    console_init();
    if (std::strcmp(argv[1], "busy") == 0) {
        if (argc > 2) fault_after(std::atol(argv[2]));
        keep_busy();
    }
    if (std::strcmp(argv[1], "pending-fault") == 0) {
        write_text("MARK");
        raise(SIGWINCH);
        raise(SIGTSTP);
        fault_now(0);
    }
    if (std::strcmp(argv[1], "screen") == 0) {
        draw_transcript(argc > 2 && std::strcmp(argv[2], "wait") == 0);
    } else if (std::strcmp(argv[1], "mark") == 0) {
        write_text("X");
        wait_key();
    } else if (std::strcmp(argv[1], "late-end") == 0) {
        write_text("X");
        timespec pause{0, 400 * 1000000L};
        while (nanosleep(&pause, &pause) != 0) {
        }
    } else if (std::strcmp(argv[1], "charset") == 0) {
        show_every_byte_and_read_codes();
    } else if (std::strcmp(argv[1], "lines") == 0 && argc > 2) {
        read_lines(std::atoi(argv[2]));
    } else {
        return 2;
    }
    halt_program(0);
}
