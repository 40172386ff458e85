#include "dialogue/calculator.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dialogue/terminal_ops.h"
#include "errors/runtime.h"

static constexpr int32_t RULE_WIDTH = 48;

// The four lengths, each stored once, right after its entry has been read.
struct calculator_state {
    double side1;
    double side2;
    double side3;
    double height1;
};
static calculator_state lengths;

static constexpr std::string_view AUTHOR = "Minta Elek";
static constexpr std::string_view WEB_ADDRESS = "szamolo.test";

static constexpr std::string_view TITLE = "--------- Haromszog kerulet / terulet ----------";
static constexpr std::string_view CREDIT = "A programot keszitette Minta Elek - szamolo.test";
static constexpr std::string_view SIDE1_PROMPT = "Adja meg a haromszog 1. oldalanak a hosszat: ";
static constexpr std::string_view SIDE2_PROMPT = "Adja meg a haromszog 2. oldalanak a hosszat: ";
static constexpr std::string_view SIDE3_PROMPT = "Adja meg a haromszog 3. oldalanak a hosszat: ";
static constexpr std::string_view HEIGHT_PROMPT =
    "Adja meg a haromszog 1. oldalahoz tartozo magassagot: ";
static constexpr std::string_view PERIMETER_LABEL = "A haromszog kerulete: ";
static constexpr std::string_view AREA_LABEL = "A haromszog terulete: ";
static constexpr std::string_view UNIT = " egyseg";
static constexpr std::string_view EXIT_PROMPT = "  -- Kilepeshez nyomjon meg egy billentyut --";
static constexpr std::string_view CLOSING = "                szamolo.test";

static_assert(TITLE.size() == RULE_WIDTH);
static_assert(CREDIT.size() == RULE_WIDTH);
// The author's name follows "A programot keszitette "; the closing row puts the web address at
// the right end of its width.
static constexpr size_t AUTHOR_COLUMN = 23;
static constexpr size_t CLOSING_WIDTH = 28;
static_assert(CREDIT.ends_with(WEB_ADDRESS) && CREDIT.find(AUTHOR) == AUTHOR_COLUMN);
static_assert(CLOSING.size() == CLOSING_WIDTH && CLOSING.ends_with(WEB_ADDRESS));

static constexpr int32_t RESULT_WIDTH = 10;
static constexpr int32_t RESULT_DECIMALS = 2;
static constexpr extended TWO = {0x8000000000000000, EXTENDED_EXPONENT_BIAS + 1};

// Always inlined, so that every check runs in run_calculator's own frame: the back-trace of a
// failed entry is then the one line of run_calculator's return into the process entry.
[[gnu::always_inline]] static inline void read_length(std::string_view prompt, double& length) {
    write_text(prompt);
    check_io();
    extended value = read_number();
    check_io();
    store_double(value, length);
    drop_line_rest();
    check_io();
}

// Always a frame of its own: a failed check in it has the same back-trace on every build.
[[gnu::noinline]] static void print_rule() {
    for (uint8_t i = 0; i < RULE_WIDTH; ++i) {
        write_text("-");
        check_io();
    }
    end_line();
    check_io();
}

// The perimeter and the area are formed in extended precision and shown unrounded.
void run_calculator() {
    clear_screen();

    print_rule();
    write_text(TITLE);
    check_io();
    end_line();
    check_io();

    print_rule();
    write_text(CREDIT);
    check_io();
    end_line();
    check_io();

    print_rule();
    end_line();
    check_io();

    read_length(SIDE1_PROMPT, lengths.side1);
    read_length(SIDE2_PROMPT, lengths.side2);
    read_length(SIDE3_PROMPT, lengths.side3);
    read_length(HEIGHT_PROMPT, lengths.height1);

    end_line();
    check_io();
    end_line();
    check_io();

    write_text(PERIMETER_LABEL);
    check_io();
    // The first load after a store that overflowed is where that overflow faults.
    extended perimeter = extended_from_double(lengths.side2) + extended_from_double(lengths.side1);
    perimeter = perimeter + extended_from_double(lengths.side3);
    write_fixed(perimeter, RESULT_WIDTH, RESULT_DECIMALS);
    check_io();
    write_text(UNIT);
    check_io();
    end_line();
    check_io();

    write_text(AREA_LABEL);
    check_io();
    extended area = extended_from_double(lengths.side1) * extended_from_double(lengths.height1);
    area = area / TWO;
    write_fixed(area, RESULT_WIDTH, RESULT_DECIMALS);
    check_io();
    write_text(UNIT);
    check_io();
    end_line();
    check_io();

    for (int i = 0; i < 4; ++i) {
        end_line();
        check_io();
    }
    write_text(EXIT_PROMPT);
    check_io();
    end_line();
    check_io();
    end_line();
    check_io();
    end_line();
    check_io();

    print_rule();
    write_text(CLOSING);
    check_io();
    end_line();
    check_io();

    print_rule();
    end_line();
    check_io();

    wait_key();
}
