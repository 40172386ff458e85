// The real program on a real terminal (a tmux pane): whole dialogues typed with editing keys,
// the screen rows, the exit status, the terminal's settings afterwards, and the run-time error
// report whose address names its source line.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/tmux_session.h"

static const std::string PROGRAM = HAROMSZOG_PROGRAM;
// The emulator's words in front of the program when it is cross-built; empty natively.
static const std::string RUNNER = HAROMSZOG_RUNNER;
static const std::string DIALOGUE_SOURCE = HAROMSZOG_SOURCE_DIR "/dialogue/calculator.cpp";

static const std::string SIDE1_PROMPT = "Adja meg a haromszog 1. oldalanak a hosszat: ";
static const std::string HEIGHT_PROMPT = "Adja meg a haromszog 1. oldalahoz tartozo magassagot: ";

// A directory of the test's own for the files the pane's commands write.
struct scratch_directory {
    std::string path;
    scratch_directory() {
        std::string pattern = std::filesystem::temp_directory_path() / "haromszog-e2e-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~scratch_directory() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// Runs the program in a pane with the terminal's settings saved before and after it; `run`
// is the command that starts it, the program itself (behind the emulator's words when it is
// cross-built) unless told otherwise.
static bool start_program_in(tmux_session& pane, const scratch_directory& scratch, int width,
                             int height, const std::string& redirect = "",
                             const std::string& run = RUNNER + " " + tmux_shell_quote(PROGRAM)) {
    const std::string before = tmux_shell_quote(scratch.file("stty.before"));
    const std::string after = tmux_shell_quote(scratch.file("stty.after"));
    const std::string command = "stty -g > " + before + "; " + run + redirect +
                                "; status=$?; stty -g > " + after + "; exit $status";
    return tmux_start(pane, command, width, height);
}

static bool settings_unchanged(const scratch_directory& scratch) {
    std::string before = tmux_read_file(scratch.file("stty.before"));
    return !before.empty() && before == tmux_read_file(scratch.file("stty.after"));
}

static std::string trimmed(std::string row) {
    while (!row.empty() && row.back() == ' ')
        row.pop_back();
    return row;
}

class EndToEnd : public testing::Test {
protected:
    void SetUp() override {
        if (!tmux_available()) GTEST_SKIP() << "no tmux";
    }
};

// What the window shows at the end of the whole dialogue. The last line end scrolled it: the
// title is on top.
static const std::string WHOLE_DIALOGUE[25] = {
    "--------- Haromszog kerulet / terulet ----------",
    std::string(48, '-'),
    "A programot keszitette Minta Elek - szamolo.test",
    std::string(48, '-'),
    "",
    SIDE1_PROMPT + "3",
    "Adja meg a haromszog 2. oldalanak a hosszat: 4",
    "Adja meg a haromszog 3. oldalanak a hosszat: 5",
    HEIGHT_PROMPT + "14",
    "",
    "",
    "A haromszog kerulete:      12.00 egyseg",
    "A haromszog terulete:      21.00 egyseg",
    "",
    "",
    "",
    "",
    "  -- Kilepeshez nyomjon meg egy billentyut --",
    "",
    "",
    std::string(48, '-'),
    "                szamolo.test",
    std::string(48, '-'),
    "",
    "",
};

// The final key of the whole dialogue: a normal end, the terminal's settings as they were, and
// the window as WHOLE_DIALOGUE shows it.
static void finish_whole_dialogue(tmux_session& pane, scratch_directory& scratch) {
    ASSERT_TRUE(tmux_wait_for_text(pane, "Kilepeshez"));
    tmux_send_text(pane, "q");
    int status = -1;
    ASSERT_TRUE(tmux_wait_for_exit(pane, &status));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(settings_unchanged(scratch));

    std::vector<std::string> rows = tmux_capture_rows(pane);
    ASSERT_EQ(rows.size(), 25u);
    for (int y = 0; y < 25; ++y)
        EXPECT_EQ(trimmed(rows[y]), WHOLE_DIALOGUE[y]) << "row " << y;
}

// A step of the typing: text, then keys by their tmux names, then a pause.
struct typing_step {
    std::string text;
    std::vector<std::string> keys;
    int pause_ms = 0;
};

// The whole dialogue on each type of terminal, typed with the keys that terminal has.
struct terminal_type {
    const char* name;  // the case's test name
    // TERM=dumb, with the bytes on the wire recorded (by script); otherwise the pane's own type.
    bool without_sequences;
    std::vector<typing_step> typing;
    std::vector<std::string> on_the_wire;  // what the recorded bytes hold, in turn
};

void PrintTo(const terminal_type& type, std::ostream* out) {
    *out << type.name;
}

static const terminal_type TERMINAL_TYPES[] = {
    {"pane_type",
     false,
     {
         // 9, Backspace, 3: the line is 3.
         {"9", {"BSpace"}},
         {"3", {"Enter"}},
         // 4 4, Left, Backspace (no effect inside the line), End, Backspace: the line is 4.
         {"44", {"Left", "BSpace", "End", "BSpace", "Enter"}},
         // 7 8, Esc (the line empties), 5: the line is 5. A lone Esc is told from the start of
         // a key sequence by the pause after it.
         {"78", {"Escape"}, 200},
         {"5", {"Enter"}},
         // 1 2, Left, 4, Home, Enter: the 4 replaced the 2, and the whole line is taken.
         {"12", {"Left"}},
         {"4", {"Home", "Enter"}},
     },
     {}},
    // No control sequence reaches the terminal, which shows the dialogue as it is written, line
    // by line, with the echo of Backspace and Esc as a teletype's BS and blanks; a lone Esc
    // needs no pause.
    {"dumb",
     true,
     {
         {"9", {"BSpace"}},
         {"3", {"Enter"}},
         {"4", {"Enter"}},
         {"78", {"Escape"}},
         {"5", {"Enter"}},
         {"14", {"Enter"}},
     },
     {"\b \b3\r\n", "78\b\b  \b\b5\r\n"}},
};

class WholeDialogue : public EndToEnd, public testing::WithParamInterface<terminal_type> {};

TEST_P(WholeDialogue, TypedWithTheTerminalsKeys) {
    const terminal_type& type = GetParam();
    tmux_session pane;
    scratch_directory scratch;
    const std::string wire = scratch.file("wire");
    if (type.without_sequences) {
        ASSERT_TRUE(start_program_in(pane, scratch, 80, 25, "",
                                     "TERM=dumb script -q -e -c " +
                                         tmux_shell_quote(RUNNER + " " + PROGRAM) + " " +
                                         tmux_shell_quote(wire)));
    } else {
        ASSERT_TRUE(start_program_in(pane, scratch, 80, 25));
    }
    ASSERT_TRUE(tmux_wait_for_text(pane, SIDE1_PROMPT));
    for (const typing_step& step : type.typing) {
        tmux_send_text(pane, step.text);
        tmux_send_keys(pane, step.keys);
        std::this_thread::sleep_for(std::chrono::milliseconds(step.pause_ms));
    }
    ASSERT_NO_FATAL_FAILURE(finish_whole_dialogue(pane, scratch));
    if (!type.without_sequences) return;
    const std::string bytes = tmux_read_file(wire);
    for (const std::string& piece : type.on_the_wire)
        EXPECT_NE(bytes.find(piece), std::string::npos) << testing::PrintToString(piece);
    EXPECT_EQ(bytes.find('\x1b'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, WholeDialogue, testing::ValuesIn(TERMINAL_TYPES),
                         [](const testing::TestParamInfo<terminal_type>& info) {
                             return std::string(info.param.name);
                         });

// The report of a bad entry, with its headline address; empty when it is not there.
struct report_rows {
    std::string headline;
    std::string address;
};

static report_rows bad_side1_report(tmux_session& pane, int* status) {
    scratch_directory scratch;
    EXPECT_TRUE(start_program_in(pane, scratch, 80, 25));
    EXPECT_TRUE(tmux_wait_for_text(pane, SIDE1_PROMPT));
    tmux_send_text(pane, "abc");
    tmux_send_keys(pane, {"Enter"});
    EXPECT_TRUE(tmux_wait_for_exit(pane, status));
    EXPECT_TRUE(settings_unchanged(scratch));
    std::vector<std::string> rows = tmux_capture_rows(pane);
    EXPECT_EQ(trimmed(rows[6]), SIDE1_PROMPT + "abc");
    // At the cursor's row: the start of the row after the entry.
    static const std::regex HEADLINE("Runtime error 106 at \\$([0-9A-F]{8})");
    static const std::regex ADDRESS_LINE("  \\$([0-9A-F]{8})");
    std::smatch headline;
    std::string row7 = trimmed(rows[7]);
    if (!std::regex_match(row7, headline, HEADLINE)) return {};
    EXPECT_EQ(trimmed(rows[8]), "  $" + headline[1].str());
    std::string row9 = trimmed(rows[9]);
    EXPECT_TRUE(std::regex_match(row9, ADDRESS_LINE)) << row9;
    EXPECT_EQ(trimmed(rows[10]), "");
    // Exactly one back-trace line, and no further prompt.
    for (size_t y = 10; y < rows.size(); ++y)
        EXPECT_EQ(trimmed(rows[y]), "") << "row " << y;
    return {row7, headline[1].str()};
}

static std::string run_command(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[512];
        for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
            text.append(chunk, n);
        pclose(pipe);
    }
    return text;
}

// The program's line table, the debug information that takes an address to its source line:
// a build without debug information (a packager's Release, a stripped binary) has none.
static bool has_line_table(const std::string& program) {
    const std::string sections = run_command("readelf -S -W " + tmux_shell_quote(program));
    return sections.find(".debug_line") != std::string::npos ||
           sections.find(".zdebug_line") != std::string::npos;
}

// The line of the check that follows the read of an entry.
static int line_of_the_entry_check() {
    std::ifstream source(DIALOGUE_SOURCE);
    std::string line;
    for (int number = 1; std::getline(source, line); ++number)
        if (line.find("read_number();") != std::string::npos) return number + 1;
    return 0;
}

TEST_F(EndToEnd, NotANumberReportAtTheCursorNamesItsSourceLine) {
    int status = -1;
    report_rows first;
    {
        tmux_session pane;
        first = bad_side1_report(pane, &status);
    }
    EXPECT_EQ(status, 106);
    ASSERT_FALSE(first.address.empty());
    report_rows second;
    {
        tmux_session pane;
        second = bad_side1_report(pane, &status);
    }
    EXPECT_EQ(second.headline, first.headline) << "the same place in every run";

    if (!has_line_table(PROGRAM))
        GTEST_SKIP() << "the program has no line table (no .debug_line section): a build "
                        "without debug information cannot name a source line";
    std::string where = run_command(std::string(HAROMSZOG_ADDR2LINE) + " -e " +
                                    tmux_shell_quote(PROGRAM) + " " + first.address);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(where, match, std::regex("calculator\\.cpp:([0-9]+)"))) << where;
    int line = std::stoi(match[1]);
    int check = line_of_the_entry_check();
    EXPECT_TRUE(line == check || line == check + 1) << "line " << line << ", check " << check;
}

TEST_F(EndToEnd, ReportIntoARedirectedFileIsByteExact) {
    tmux_session pane;
    scratch_directory scratch;
    const std::string report = scratch.file("report");
    ASSERT_TRUE(start_program_in(pane, scratch, 80, 25, " > " + tmux_shell_quote(report)));
    // Nothing of the dialogue reaches the file or the screen; the entry is typed blind.
    tmux_send_text(pane, "x1");
    tmux_send_keys(pane, {"Enter"});
    int status = -1;
    ASSERT_TRUE(tmux_wait_for_exit(pane, &status));
    EXPECT_EQ(status, 106);
    EXPECT_TRUE(settings_unchanged(scratch));
    std::string text = tmux_read_file(report);
    EXPECT_TRUE(std::regex_match(text, std::regex("Runtime error 106 at \\$([0-9A-F]{8})\r\n"
                                                  "  \\$\\1\r\n  \\$[0-9A-F]{8}\r\n\r\n")))
        << text;
}

TEST_F(EndToEnd, HeightTooLargeForADoubleEndsAfterThePerimeterLabel) {
    tmux_session pane;
    scratch_directory scratch;
    ASSERT_TRUE(start_program_in(pane, scratch, 80, 30));
    ASSERT_TRUE(tmux_wait_for_text(pane, SIDE1_PROMPT));
    tmux_send_text(pane, "3\r4\r5\r1e309\r");
    int status = -1;
    ASSERT_TRUE(tmux_wait_for_exit(pane, &status));
    EXPECT_EQ(status, 205);
    EXPECT_TRUE(settings_unchanged(scratch));
    std::vector<std::string> rows = tmux_capture_rows(pane);
    EXPECT_EQ(trimmed(rows[9]), HEIGHT_PROMPT + "1e309");
    EXPECT_EQ(trimmed(rows[10]), "");
    EXPECT_EQ(trimmed(rows[11]), "");
    // The report starts at the cursor, right behind the label.
    EXPECT_TRUE(rows[12].starts_with("A haromszog kerulete: Runtime error 205 at $")) << rows[12];
}

// Piped input whose last line has no line end: that line is taken as if Enter had been
// pressed, and only a length still missing after it is an error.
TEST_F(EndToEnd, PipedInputTakesTheLastLineWithoutItsLineEnd) {
    {
        tmux_session pane;
        ASSERT_TRUE(tmux_start(
            pane, "printf '3\\n4\\n5\\n4' | " + RUNNER + " " + tmux_shell_quote(PROGRAM), 80, 25));
        int status = -1;
        ASSERT_TRUE(tmux_wait_for_exit(pane, &status));
        EXPECT_EQ(status, 0);
        std::vector<std::string> rows = tmux_capture_rows(pane);
        EXPECT_EQ(trimmed(rows[8]), HEIGHT_PROMPT + "4");
        EXPECT_EQ(trimmed(rows[11]), "A haromszog kerulete:      12.00 egyseg");
        EXPECT_EQ(trimmed(rows[12]), "A haromszog terulete:       6.00 egyseg");
    }
    {
        tmux_session pane;
        ASSERT_TRUE(
            tmux_start(pane, "printf 3 | " + RUNNER + " " + tmux_shell_quote(PROGRAM), 80, 25));
        int status = -1;
        ASSERT_TRUE(tmux_wait_for_exit(pane, &status));
        EXPECT_EQ(status, 106);
        std::vector<std::string> rows = tmux_capture_rows(pane);
        EXPECT_EQ(trimmed(rows[6]), SIDE1_PROMPT + "3");
        EXPECT_EQ(trimmed(rows[7]), "Adja meg a haromszog 2. oldalanak a hosszat:");
        EXPECT_TRUE(rows[8].starts_with("Runtime error 106 at $")) << rows[8];
    }
}

TEST_F(EndToEnd, ClosedStandardOutputKeepsTheExitStatus) {
    tmux_session pane;
    scratch_directory scratch;
    ASSERT_TRUE(start_program_in(pane, scratch, 80, 25, " >&-"));
    tmux_send_text(pane, "abc");
    tmux_send_keys(pane, {"Enter"});
    int status = -1;
    ASSERT_TRUE(tmux_wait_for_exit(pane, &status));
    EXPECT_EQ(status, 106);
    EXPECT_TRUE(settings_unchanged(scratch));
}
