// Whole dialogues against the in-memory test console, each run to its end in a child process:
// the screen rows, the run-time error reports and the exit status.
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/memory/memory_console.h"
#include "dialogue/calculator.h"
#include "errors/code_place.h"
#include "errors/runtime.h"
#include "numtext/fp_environment.h"
#include "tests/errors/child_process.h"

static const std::string RULE(48, '-');
static const std::string TITLE = "--------- Haromszog kerulet / terulet ----------";
static const std::string CREDIT = "A programot keszitette Minta Elek - szamolo.test";
static const std::string PROMPTS[4] = {
    "Adja meg a haromszog 1. oldalanak a hosszat: ",
    "Adja meg a haromszog 2. oldalanak a hosszat: ",
    "Adja meg a haromszog 3. oldalanak a hosszat: ",
    "Adja meg a haromszog 1. oldalahoz tartozo magassagot: ",
};
static const std::string PERIMETER_LABEL = "A haromszog kerulete: ";
static const std::string AREA_LABEL = "A haromszog terulete: ";
static const std::string UNIT = " egyseg";
static const std::string EXIT_PROMPT = "  -- Kilepeshez nyomjon meg egy billentyut --";
static const std::string CLOSING = std::string(16, ' ') + "szamolo.test";

// The dialogue in the child: the window, the keys typed ahead, and the screen handed back
// through the side channel when the program ends, normally or not.
static memory_console_setup child_setup;
static std::string child_keys;
static void (*console_flush)();

static void dump_screen() {
    if (console_flush != nullptr) console_flush();
    std::string dump;
    for (int32_t y = 0; y < child_setup.rows; ++y)
        dump += memory_console_row_text(y) + "\n";
    COORD cursor = memory_console_cursor();
    dump += std::to_string(cursor.X) + "," + std::to_string(cursor.Y) + "\n";
    if (write(SIDE_OUTPUT_FD, dump.data(), dump.size()) < 0) _exit(252);
}

static void process_entry() {
    memory_console_reset(child_setup);
    memory_console_type(child_keys);
    connect_model_faults();
    start_program();
    console_init();
    console_flush = screen_flush_hook;
    screen_flush_hook = dump_screen;
    run_calculator();
    halt_program(0);
}

struct dialogue_run {
    child_outcome outcome;
    std::vector<std::string> rows;  // the screen buffer's rows
    std::string cursor;             // "x,y"
};

static dialogue_run run_dialogue(const std::string& keys, SHORT columns = 80, SHORT rows = 25,
                                 output_channel channel = output_channel::file) {
    child_setup = memory_console_setup{};
    child_setup.columns = columns;
    child_setup.rows = rows;
    child_setup.window = {0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    child_keys = keys;
    dialogue_run run;
    run.outcome = run_in_child(process_entry, channel);
    size_t start = 0;
    for (size_t end; (end = run.outcome.side_output.find('\n', start)) != std::string::npos;
         start = end + 1)
        run.rows.push_back(run.outcome.side_output.substr(start, end - start));
    if (!run.rows.empty()) {
        run.cursor = run.rows.back();
        run.rows.pop_back();
    }
    return run;
}

// What the dialogue shows, as one stream of bytes with CR LF line ends and the typed lines
// echoed where they are typed, laid out into a window as the console's screen step does it:
// wrapping at the right edge and scrolling at the bottom.
static std::vector<std::string> lay_out(const std::string& stream, int columns, int rows) {
    std::vector<std::string> screen(rows, std::string(columns, ' '));
    int x = 0;
    int y = 0;
    for (char c : stream) {
        if (c == '\r') {
            x = 0;
        } else if (c == '\n') {
            ++y;
        } else {
            screen[y][x++] = c;
        }
        if (x >= columns) {
            x = 0;
            ++y;
        }
        if (y >= rows) {
            screen.erase(screen.begin());
            screen.push_back(std::string(columns, ' '));
            --y;
        }
    }
    return screen;
}

static std::string shown_dialogue(const std::string typed[4], const std::string& perimeter,
                                  const std::string& area) {
    std::string s =
        RULE + "\r\n" + TITLE + "\r\n" + RULE + "\r\n" + CREDIT + "\r\n" + RULE + "\r\n\r\n";
    for (int i = 0; i < 4; ++i)
        s += PROMPTS[i] + typed[i];
    s += "\r\n\r\n";
    s += PERIMETER_LABEL + perimeter + UNIT + "\r\n" + AREA_LABEL + area + UNIT + "\r\n";
    s += "\r\n\r\n\r\n\r\n" + EXIT_PROMPT + "\r\n\r\n\r\n";
    s += RULE + "\r\n" + CLOSING + "\r\n" + RULE + "\r\n\r\n";
    return s;
}

static std::string padded(const std::string& text, size_t width = 80) {
    return text + std::string(width - text.size(), ' ');
}

TEST(Dialogue, TwentyFiveRowsInAnEightyByTwentyFiveWindowScrollOnce) {
    dialogue_run run = run_dialogue("3\r4\r5\r4\rx");
    EXPECT_EQ(run.outcome.exit_status, 0);
    EXPECT_EQ(run.outcome.output, "");
    EXPECT_EQ(run.outcome.error_output, "");
    ASSERT_EQ(run.rows.size(), 25u);
    // The first rule has left the window; the title is on top.
    const std::string expected[25] = {TITLE,
                                      RULE,
                                      CREDIT,
                                      RULE,
                                      "",
                                      PROMPTS[0] + "3",
                                      PROMPTS[1] + "4",
                                      PROMPTS[2] + "5",
                                      PROMPTS[3] + "4",
                                      "",
                                      "",
                                      PERIMETER_LABEL + "     12.00" + UNIT,
                                      AREA_LABEL + "      6.00" + UNIT,
                                      "",
                                      "",
                                      "",
                                      "",
                                      EXIT_PROMPT,
                                      "",
                                      "",
                                      RULE,
                                      CLOSING,
                                      RULE,
                                      "",
                                      ""};
    for (int y = 0; y < 25; ++y)
        EXPECT_EQ(run.rows[y], padded(expected[y])) << "row " << y;
    EXPECT_EQ(run.cursor, "0,24");
}

TEST(Dialogue, WindowShapes) {
    const std::string typed[4] = {"3\r\n", "4\r\n", "5\r\n", "4\r\n"};
    const std::string shown = shown_dialogue(typed, "     12.00", "      6.00");
    struct row {
        SHORT columns;
        SHORT rows;
        const char* cursor;
    };
    // Taller: nothing scrolls. Narrower than the prompts: they wrap, and the window scrolls.
    for (const row& r : {row{80, 30, "0,25"}, row{40, 25, "0,24"}, row{30, 60, "0,39"}}) {
        dialogue_run run = run_dialogue("3\r4\r5\r4\rx", r.columns, r.rows);
        EXPECT_EQ(run.outcome.exit_status, 0);
        EXPECT_EQ(run.rows, lay_out(shown, r.columns, r.rows)) << r.columns << "x" << r.rows;
        EXPECT_EQ(run.cursor, r.cursor) << r.columns << "x" << r.rows;
    }
}

TEST(Dialogue, ResultsAreShownAsTheyCome) {
    struct row {
        const char* keys;
        const char* perimeter_row;
        const char* area_row;
    };
    const row rows[] = {
        {"3\r4\r5\r4\r", "A haromszog kerulete:      12.00 egyseg",
         "A haromszog terulete:       6.00 egyseg"},
        {"0\r0\r0\r0\r", "A haromszog kerulete:       0.00 egyseg",
         "A haromszog terulete:       0.00 egyseg"},
        {"10\r1\r1\r0\r", "A haromszog kerulete:      12.00 egyseg",
         "A haromszog terulete:       0.00 egyseg"},
        {"-2\r1\r1\r3\r", "A haromszog kerulete:       0.00 egyseg",
         "A haromszog terulete:      -3.00 egyseg"},
        {"1\r2\r10\r1\r", "A haromszog kerulete:      13.00 egyseg",
         "A haromszog terulete:       0.50 egyseg"},
        {"5000000\r3000000\r2000000\r1\r", "A haromszog kerulete: 10000000.00 egyseg",
         "A haromszog terulete: 2500000.00 egyseg"},
    };
    for (const row& r : rows) {
        dialogue_run run = run_dialogue(std::string(r.keys) + "x", 80, 30);
        EXPECT_EQ(run.outcome.exit_status, 0) << r.keys;
        ASSERT_EQ(run.rows.size(), 30u);
        EXPECT_EQ(run.rows[12], padded(r.perimeter_row)) << r.keys;
        EXPECT_EQ(run.rows[13], padded(r.area_row)) << r.keys;
    }
}

TEST(Dialogue, EntryLines) {
    struct row {
        const char* name;
        const char* keys;
        std::string typed[4];
    };
    const row rows[] = {
        // The 4 is dropped with the rest of the line.
        {"two numbers on one line", "3 4\r4\r5\r4\rx", {"3 4\r\n", "4\r\n", "5\r\n", "4\r\n"}},
        // Empty lines are passed over without a second prompt.
        {"empty lines before an entry",
         "\r  \r3\r4\r5\r\r4\rx",
         {"\r\n  \r\n3\r\n", "4\r\n", "5\r\n", "\r\n4\r\n"}},
    };
    for (const row& r : rows) {
        dialogue_run run = run_dialogue(r.keys, 80, 40);
        EXPECT_EQ(run.outcome.exit_status, 0) << r.name;
        EXPECT_EQ(run.rows, lay_out(shown_dialogue(r.typed, "     12.00", "      6.00"), 80, 40))
            << r.name;
    }
}

// The report of a run-time error found by the dialogue's I/O check: the check's place, the
// same place again, the one return address into the process entry, and the empty line.
static const std::regex ONE_FRAME_REPORT(
    "Runtime error ([0-9]+) at \\$([0-9A-F]{8})\r\n  \\$\\2\r\n  \\$([0-9A-F]{8})\r\n\r\n");

static uint32_t place_in_run_calculator(const std::string& report) {
    std::smatch match;
    if (!std::regex_match(report, match, ONE_FRAME_REPORT)) return 0;
    find_load_address();
    return std::stoul(match[2], nullptr, 16) -
           code_place(reinterpret_cast<const void*>(&run_calculator));
}

TEST(DialogueErrors, NotANumberEndsWithError106) {
    struct row {
        const char* name;
        const char* keys;
        int entry_row;  // the screen row of the bad entry, 0-based, before any scroll
    };
    const row rows[] = {{"side 1", "abc\r5\r5\r5\rx", 6}, {"height", "3\r4\r5\r12abc\rx", 9}};
    uint32_t places[2];
    for (int i = 0; i < 2; ++i) {
        const row& r = rows[i];
        dialogue_run run = run_dialogue(r.keys, 80, 30);
        EXPECT_EQ(run.outcome.exit_status, 106) << r.name;
        EXPECT_EQ(run.outcome.error_output, "") << r.name;
        std::smatch match;
        ASSERT_TRUE(std::regex_match(run.outcome.output, match, ONE_FRAME_REPORT))
            << r.name << ": " << run.outcome.output;
        EXPECT_EQ(match[1], "106");
        places[i] = place_in_run_calculator(run.outcome.output);
        EXPECT_GT(places[i], 0u) << r.name;
        EXPECT_LT(places[i], 0x10000u) << r.name;
        // The one back-trace line is run_calculator's return into the process entry.
        uint32_t entry_place = std::stoul(match[3], nullptr, 16) -
                               code_place(reinterpret_cast<const void*>(&process_entry));
        EXPECT_GT(entry_place, 0u) << r.name;
        EXPECT_LT(entry_place, 0x400u) << r.name;
        // The entry is echoed; nothing of the dialogue follows it.
        ASSERT_EQ(run.rows.size(), 30u);
        EXPECT_TRUE(run.rows[r.entry_row].starts_with(PROMPTS[i == 0 ? 0 : 3])) << r.name;
        EXPECT_EQ(run.rows[r.entry_row + 1], padded("")) << r.name;
        EXPECT_EQ(run.cursor, "0," + std::to_string(r.entry_row + 1)) << r.name;
    }
    EXPECT_NE(places[0], places[1]);
}

TEST(DialogueErrors, OverflowEndsWithError205) {
    struct row {
        const char* name;
        const char* keys;
        int last_row;  // 0-based: the last row with text
        std::string last_text;
    };
    const row rows[] = {
        // The store overflows; the fault comes with the next read, before any typing.
        {"side 1 too large for a double", "1e309\r5\r5\r5\rx", 7, PROMPTS[1]},
        {"side 2 as 1e4932", "3\r1e4932\r5\r5\rx", 8, PROMPTS[2]},
        // After the height, the perimeter label is shown and no result.
        {"height too large for a double", "3\r4\r5\r1e309\rx", 12, PERIMETER_LABEL},
        // Too large for the extended format itself: at once, right after Enter.
        {"2e4932", "2e4932\r5\r5\r5\rx", 6, PROMPTS[0] + "2e4932"},
        {"1e9999x", "1e9999x\r5\r5\r5\rx", 6, PROMPTS[0] + "1e9999x"},
    };
    for (const row& r : rows) {
        dialogue_run run = run_dialogue(r.keys, 80, 30);
        EXPECT_EQ(run.outcome.exit_status, 205) << r.name;
        EXPECT_TRUE(run.outcome.output.starts_with("Runtime error 205 at $")) << r.name;
        EXPECT_TRUE(run.outcome.output.ends_with("\r\n\r\n")) << r.name;
        ASSERT_EQ(run.rows.size(), 30u) << r.name;
        EXPECT_EQ(run.rows[r.last_row], padded(r.last_text)) << r.name;
        for (int y = r.last_row + 1; y < 30; ++y)
            EXPECT_EQ(run.rows[y], padded("")) << r.name;
    }
}

TEST(DialogueErrors, ClosedOrBrokenOutputKeepsTheExitStatus) {
    for (output_channel channel : {output_channel::closed, output_channel::broken_pipe}) {
        dialogue_run run = run_dialogue("abc\rx", 80, 25, channel);
        EXPECT_EQ(run.outcome.signal, 0);
        EXPECT_EQ(run.outcome.exit_status, 106);
        EXPECT_EQ(run.outcome.error_output, "");
    }
}
