// The engine's POSIX host, run in tmux panes through the test-only driver: what it draws,
// cell by cell; the terminal's settings afterwards; redirected output; typed and piped lines;
// suspend and resize.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tmux_session.h"

namespace {

// The driver's path, behind the emulator's words when it is cross-built: a shell command.
const std::string DRIVER = TERMINAL_DRIVER_COMMAND;

std::string padded(std::string row, int width) {
    int cells = 0;
    for (unsigned char c : row)
        cells += (c & 0xC0) != 0x80;
    if (cells < width) row.append(static_cast<size_t>(width - cells), ' ');
    return row;
}

// The first `cells` cells of a UTF-8 row.
std::string first_cells(const std::string& row, int cells) {
    size_t end = 0;
    for (int taken = 0; end < row.size(); ++end) {
        if ((static_cast<unsigned char>(row[end]) & 0xC0) != 0x80 && taken++ == cells) break;
    }
    return row.substr(0, end);
}

bool wait_for_row(tmux_session& pane, int index, const std::string& row) {
    for (int tries = 0; tries < 250; ++tries) {
        if (tmux_capture_rows(pane)[static_cast<size_t>(index)] == row) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string in_pane(tmux_session& pane, const std::string& name) {
    return tmux_shell_quote(tmux_scratch_path(pane, name));
}

struct screen_case {
    int width;
    int height;
    const char* locale;
    const char* code_page_row;  // the bytes E9 F5 81 in the locale's ANSI code page
};

class DriverScreen : public ::testing::TestWithParam<screen_case> {};

// The transcript's rows as the window shows them once it has scrolled: the last `height`.
std::vector<std::string> expected_screen(const screen_case& c) {
    std::vector<std::string> transcript;
    for (int i = 1; i <= c.height; ++i)
        transcript.push_back("line " + std::to_string(i));
    transcript.push_back("top");
    transcript.push_back("A\u25CBB\u263AC\u2302D!");
    transcript.push_back(c.code_page_row);
    transcript.push_back("YYxx");
    transcript.push_back(std::string(static_cast<size_t>(c.width), '='));
    transcript.push_back("");
    transcript.push_back("DONE");
    std::vector<std::string> rows(transcript.end() - c.height, transcript.end());
    for (std::string& row : rows)
        row = padded(row, c.width);
    return rows;
}

TEST_P(DriverScreen, ShowsEveryCellTheScreenOperationsDrew) {
    if (!tmux_available()) GTEST_SKIP() << "no tmux";
    const screen_case& c = GetParam();
    tmux_session pane;
    // Output before the program fills the pane, so clearing the window has something to do.
    ASSERT_TRUE(tmux_start(pane, "seq 1 200; " + DRIVER + " screen wait", c.width, c.height,
                           {std::string("LC_ALL=") + c.locale}));
    ASSERT_TRUE(tmux_wait_for_text(pane, "DONE"));

    EXPECT_EQ(tmux_capture_rows(pane), expected_screen(c));
    int column = -1;
    int row = -1;
    ASSERT_TRUE(tmux_cursor(pane, &column, &row));
    EXPECT_EQ(column, 4);
    EXPECT_EQ(row, c.height - 1);
    std::vector<std::string> attributes = tmux_capture_rows(pane, true);
    EXPECT_NE(attributes.back().find("\x1b[93m\x1b[44mDONE"), std::string::npos)
        << attributes.back();
    // The row above it is in the terminal's default colours.
    EXPECT_EQ(attributes[static_cast<size_t>(c.height - 2)].find('\x1b'), std::string::npos);

    ASSERT_TRUE(tmux_send_text(pane, "x"));
    int status = -1;
    ASSERT_TRUE(tmux_wait_for_exit(pane, &status));
    EXPECT_EQ(status, 0);
    // The dialogue stays on the screen after the program ends.
    EXPECT_EQ(tmux_capture_rows(pane), expected_screen(c));
}

INSTANTIATE_TEST_SUITE_P(
    TwoSizes, DriverScreen,
    ::testing::Values(screen_case{40, 10, "C.UTF-8", "cp 1252 \u00E9\u00F5\uFFFD."},
                      screen_case{80, 24, "hu_HU.UTF-8", "cp 1250 \u00E9\u0151\uFFFD."}),
    [](const ::testing::TestParamInfo<screen_case>& info) {
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

// In a one-row window every line end scrolls, and each scroll leaves the row blank: "DONE"
// stands alone, with nothing left over from the longer rows before it.
TEST(DriverOneRowWindow, IsBlankAfterEveryScroll) {
    if (!tmux_available()) GTEST_SKIP() << "no tmux";
    tmux_session pane;
    ASSERT_TRUE(tmux_start(pane, DRIVER + " screen wait", 40, 1));
    EXPECT_TRUE(wait_for_row(pane, 0, padded("DONE", 40))) << tmux_capture_rows(pane)[0];
    ASSERT_TRUE(tmux_send_text(pane, "x"));
    int status = -1;
    ASSERT_TRUE(tmux_wait_for_exit(pane, &status));
    EXPECT_EQ(status, 0);
}

// The terminal's settings as stty sees them before and after the program; its standard error.
struct settings_run {
    std::string before;
    std::string after;
    std::string error_output;
    int driver_status = -1;
};

settings_run run_between_stty(tmux_session& pane, const std::string& arguments,
                              const std::string& wait_text, const std::vector<std::string>& keys) {
    settings_run run;
    // sh catches INT so that it goes on to the second stty after a Ctrl+C has ended the driver.
    std::string command = "trap : INT; stty -g > " + in_pane(pane, "before") + "; " + DRIVER + " " +
                          arguments + " 2> " + in_pane(pane, "stderr") + "; echo $? > " +
                          in_pane(pane, "status") + "; stty -g > " + in_pane(pane, "after");
    if (!tmux_start(pane, command, 60, 12)) return run;
    if (!tmux_wait_for_text(pane, wait_text)) return run;
    tmux_send_keys(pane, keys);
    int status = -1;
    if (!tmux_wait_for_exit(pane, &status)) return run;
    run.before = tmux_read_file(tmux_scratch_path(pane, "before"));
    run.after = tmux_read_file(tmux_scratch_path(pane, "after"));
    run.error_output = tmux_read_file(tmux_scratch_path(pane, "stderr"));
    std::string driver_status = tmux_read_file(tmux_scratch_path(pane, "status"));
    run.driver_status = driver_status.empty() ? -1 : std::stoi(driver_status);
    return run;
}

TEST(DriverTerminalSettings, AreAsBeforeAfterANormalEnd) {
    if (!tmux_available()) GTEST_SKIP() << "no tmux";
    tmux_session pane;
    settings_run run = run_between_stty(pane, "screen wait", "DONE", {"Enter"});
    EXPECT_EQ(run.driver_status, 0);
    EXPECT_FALSE(run.before.empty());
    EXPECT_EQ(run.after, run.before);
    EXPECT_EQ(run.error_output, "");
}

TEST(DriverTerminalSettings, AreAsBeforeAfterCtrlC) {
    if (!tmux_available()) GTEST_SKIP() << "no tmux";
    tmux_session pane;
    settings_run run = run_between_stty(pane, "lines 1", "? ", {"1", "C-c"});
    EXPECT_EQ(run.driver_status, 128 + 2);
    EXPECT_FALSE(run.before.empty());
    EXPECT_EQ(run.after, run.before);
    EXPECT_EQ(run.error_output, "");
}

TEST(DriverRedirectedOutput, WritesNothingAnywhereAndRunsToItsEnd) {
    if (!tmux_available()) GTEST_SKIP() << "no tmux";
    tmux_session pane;
    // The keys still come from the terminal; the screen operations all fail quietly.
    ASSERT_TRUE(tmux_start(pane,
                           DRIVER + " screen > " + in_pane(pane, "screen") + " 2> " +
                               in_pane(pane, "stderr") + " && echo ready && " + DRIVER +
                               " lines 1 > " + in_pane(pane, "lines") + " 2>> " +
                               in_pane(pane, "stderr"),
                           40, 8));
    ASSERT_TRUE(tmux_wait_for_text(pane, "ready"));
    tmux_send_keys(pane, {"5", "Enter"});
    int status = -1;
    ASSERT_TRUE(tmux_wait_for_exit(pane, &status));
    EXPECT_EQ(status, 0);
    for (const char* file : {"screen", "lines", "stderr"}) {
        ASSERT_TRUE(std::filesystem::exists(tmux_scratch_path(pane, file))) << file;
        EXPECT_EQ(tmux_read_file(tmux_scratch_path(pane, file)), "") << file;
    }
}

TEST(DriverTypedLines, ArriveEditedAsTheLineEditorSays) {
    if (!tmux_available()) GTEST_SKIP() << "no tmux";
    tmux_session pane;
    ASSERT_TRUE(tmux_start(pane, DRIVER + " lines 5", 40, 12));
    ASSERT_TRUE(tmux_wait_for_text(pane, "? "));
    // Overtype: 5 replaces the 2.
    tmux_send_text(pane, "12");
    tmux_send_keys(pane, {"Left", "5", "Enter"});
    ASSERT_TRUE(tmux_wait_for_text(pane, "got:[15]"));
    // Backspace inside the line does nothing.
    tmux_send_text(pane, "123");
    tmux_send_keys(pane, {"Left", "BSpace", "Enter"});
    ASSERT_TRUE(tmux_wait_for_text(pane, "got:[123]"));
    // Esc blanks the line; it is told from a sequence by time, so the next key waits for it.
    tmux_send_text(pane, "abc");
    ASSERT_TRUE(tmux_wait_for_text(pane, "? abc"));
    tmux_send_keys(pane, {"Escape"});
    ASSERT_TRUE(wait_for_row(pane, 4, padded("?", 40)));
    tmux_send_keys(pane, {"9", "Enter"});
    ASSERT_TRUE(tmux_wait_for_text(pane, "got:[9]"));
    // Home, then typing over the first character; End and Backspace at the end.
    tmux_send_text(pane, "abc");
    tmux_send_keys(pane, {"Home", "X", "End", "BSpace", "Z", "Enter"});
    ASSERT_TRUE(tmux_wait_for_text(pane, "got:[XbZ]"));
    // F1 and Shift+Tab are special keys the editor ignores; Tab is a character.
    tmux_send_keys(pane, {"F1", "BTab", "a", "Tab", "b", "Enter"});
    ASSERT_TRUE(tmux_wait_for_text(pane, "got:[a\u25CBb]"));

    int status = -1;
    ASSERT_TRUE(tmux_wait_for_exit(pane, &status));
    EXPECT_EQ(status, 0);
    std::vector<std::string> expected = {"? 15",       "got:[15]",       "? 123", "got:[123]",
                                         "? 9",        "got:[9]",        "? XbZ", "got:[XbZ]",
                                         "? a\u25CBb", "got:[a\u25CBb]", "",      ""};
    for (std::string& row : expected)
        row = padded(row, 40);
    EXPECT_EQ(tmux_capture_rows(pane), expected);
}

TEST(DriverPipedInput, IsReadAsLinesUntilItEnds) {
    if (!tmux_available()) GTEST_SKIP() << "no tmux";
    tmux_session pane;
    ASSERT_TRUE(tmux_start(pane, "printf '12\\n34\\r\\n\\n5' | " + DRIVER + " lines 9", 30, 12));
    int status = -1;
    ASSERT_TRUE(tmux_wait_for_exit(pane, &status));
    EXPECT_EQ(status, 0);
    // The 5 that the end cut short is a line; only the read after it finds the input ended.
    std::vector<std::string> expected = {"? 12", "got:[12]", "? 34",        "got:[34]",
                                         "?",    "got:[]",   "? 5",         "got:[5]",
                                         "?",    "",         "input ended", ""};
    for (std::string& row : expected)
        row = padded(row, 30);
    EXPECT_EQ(tmux_capture_rows(pane), expected);
}

TEST(DriverTypedAhead, KeysTypedBeforeTheStartStayQueuedAsKeys) {
    if (!tmux_available()) GTEST_SKIP() << "no tmux";
    tmux_session pane;
    ASSERT_TRUE(tmux_start(pane, "echo waiting; sleep 0.5; " + DRIVER + " lines 1", 40, 6));
    ASSERT_TRUE(tmux_wait_for_text(pane, "waiting"));
    // Shift+F3 has the shape of a cursor position report; it reaches the queue before the
    // program's query does.
    tmux_send_keys(pane, {"S-F3", "4", "2"});
    ASSERT_TRUE(tmux_wait_for_text(pane, "? 42"));
    tmux_send_keys(pane, {"Enter"});
    ASSERT_TRUE(tmux_wait_for_text(pane, "got:[42]"));
}

std::string keypad_mode(tmux_session& pane) {
    return tmux_display(pane, "#{keypad_flag}");
}

bool wait_for_keypad_mode(tmux_session& pane, const std::string& mode) {
    for (int tries = 0; tries < 250; ++tries) {
        if (keypad_mode(pane) == mode) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// An interactive shell in a 40x8 pane runs the driver, which has read "12" of its one line.
bool start_driver_in_shell(tmux_session& pane) {
    return tmux_start(pane, "exec bash --norc --noprofile -i", 40, 8, {"PS1=$ "}) &&
           tmux_wait_for_text(pane, "$") && tmux_send_text(pane, DRIVER + " lines 1") &&
           tmux_send_keys(pane, {"Enter"}) && tmux_wait_for_text(pane, "? ") &&
           tmux_send_text(pane, "12") && tmux_wait_for_text(pane, "? 12");
}

// The line goes on with "3" and Enter, the driver shows it, and the shell ends normally.
void finish_line_and_shell(tmux_session& pane) {
    tmux_send_text(pane, "3");
    tmux_send_keys(pane, {"Enter"});
    ASSERT_TRUE(tmux_wait_for_text(pane, "got:[123]"));
    ASSERT_TRUE(tmux_wait_for_text(pane, "$"));
    tmux_send_text(pane, "exit");
    tmux_send_keys(pane, {"Enter"});
    int status = -1;
    ASSERT_TRUE(tmux_wait_for_exit(pane, &status));
    EXPECT_EQ(status, 0);
}

// Suspended from an interactive shell and brought back with fg, as a user does.
TEST(DriverSuspend, GivesTheTerminalBackAndRedrawsTheWindowOnResume) {
    if (!tmux_available()) GTEST_SKIP() << "no tmux";
    tmux_session pane;
    ASSERT_TRUE(start_driver_in_shell(pane));
    EXPECT_EQ(keypad_mode(pane), "1");

    tmux_send_keys(pane, {"C-z"});
    ASSERT_TRUE(tmux_wait_for_text(pane, "Stopped"));
    // Given back: the keypad as it was found (the shell has its own termios back by now).
    EXPECT_TRUE(wait_for_keypad_mode(pane, "0"));

    tmux_send_text(pane, "fg");
    tmux_send_keys(pane, {"Enter"});
    // The shell's lines are gone: the window is drawn again from the program's record.
    ASSERT_TRUE(wait_for_row(pane, 1, padded("", 40)));
    EXPECT_EQ(tmux_capture_rows(pane)[0], padded("? 12", 40));
    EXPECT_TRUE(wait_for_keypad_mode(pane, "1"));
    finish_line_and_shell(pane);
}

// Started in the background, it stops before it takes the terminal; brought to the foreground
// it starts as if it began then: its settings, the query and its answers, the window drawn,
// and nothing left behind for the shell.
TEST(DriverInTheBackground, StartsWhenBroughtToTheForeground) {
    if (!tmux_available()) GTEST_SKIP() << "no tmux";
    tmux_session pane;
    ASSERT_TRUE(tmux_start(pane, "exec bash --norc --noprofile -i", 40, 8, {"PS1=$ "}));
    ASSERT_TRUE(tmux_wait_for_text(pane, "$"));
    tmux_send_text(pane, "clear; " + DRIVER + " lines 1 &");
    tmux_send_keys(pane, {"Enter"});
    ASSERT_TRUE(tmux_wait_for_text(pane, "[1]"));
    // The shell tells of the stop before its next prompt.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    tmux_send_keys(pane, {"Enter"});
    ASSERT_TRUE(tmux_wait_for_text(pane, "Stopped"));
    tmux_send_text(pane, "fg");
    tmux_send_keys(pane, {"Enter"});
    // The driver's window from its top row: the prompt, typed into with our settings.
    ASSERT_TRUE(wait_for_row(pane, 0, padded("? ", 40)));
    EXPECT_TRUE(wait_for_keypad_mode(pane, "1"));
    tmux_send_text(pane, "12");
    ASSERT_TRUE(tmux_wait_for_text(pane, "? 12"));
    tmux_send_keys(pane, {"Enter"});
    ASSERT_TRUE(tmux_wait_for_text(pane, "got:[12]"));
    // The shell's prompt, with no answer of the terminal's typed after it.
    ASSERT_TRUE(wait_for_row(pane, 2, padded("$ ", 40)));
    tmux_send_text(pane, "exit");
    tmux_send_keys(pane, {"Enter"});
    int status = -1;
    ASSERT_TRUE(tmux_wait_for_exit(pane, &status));
    EXPECT_EQ(status, 0);
}

// A terminal resized while the program is stopped sends it no signal: the size is taken again on
// resume, and the window is drawn clipped by the terminal as it is now.
TEST(DriverSuspend, TakesTheTerminalSizeAgainOnResume) {
    if (!tmux_available()) GTEST_SKIP() << "no tmux";
    tmux_session pane;
    ASSERT_TRUE(start_driver_in_shell(pane));

    tmux_send_keys(pane, {"C-z"});
    ASSERT_TRUE(tmux_wait_for_text(pane, "Stopped"));
    ASSERT_TRUE(tmux_resize(pane, 30, 5));
    tmux_send_text(pane, "fg");
    tmux_send_keys(pane, {"Enter"});
    std::vector<std::string> clipped = {padded("? 12", 30), padded("", 30), padded("", 30),
                                        padded("", 30), padded("", 30)};
    bool redrawn = false;
    for (int tries = 0; tries < 250 && !redrawn; ++tries) {
        redrawn = tmux_capture_rows(pane) == clipped;
        if (!redrawn) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(redrawn);
    finish_line_and_shell(pane);
}

// The program's window made smaller at the third length: the rows that leave the top of the
// terminal as the dialogue goes on go into its scrollback with what the dialogue drew in them,
// so scrolling up shows the results right above the screen, in the window's order.
TEST(ProgramInAShrunkTerminal, LeavesTheResultsInTheScrollbackRightAboveTheScreen) {
    if (!tmux_available()) GTEST_SKIP() << "no tmux";
    tmux_session pane;
    ASSERT_TRUE(tmux_start(pane, HAROMSZOG_PROGRAM_COMMAND, 80, 25, {"TERM=xterm-256color"}));
    ASSERT_TRUE(tmux_wait_for_text(pane, "1. oldalanak a hosszat:"));
    tmux_send_keys(pane, {"3", "Enter", "4", "Enter"});
    ASSERT_TRUE(tmux_wait_for_text(pane, "3. oldalanak a hosszat:"));
    ASSERT_TRUE(tmux_resize(pane, 80, 10));
    tmux_send_keys(pane, {"5", "Enter", "2", ".", "4", "Enter"});
    ASSERT_TRUE(tmux_wait_for_text(pane, "-- Kilepeshez nyomjon meg egy billentyut --"));
    std::vector<std::string> all = tmux_capture_history(pane);
    while (!all.empty() && all.back().empty())
        all.pop_back();
    const std::vector<std::string> window_rows = {
        "Adja meg a haromszog 3. oldalanak a hosszat: 5",
        "Adja meg a haromszog 1. oldalahoz tartozo magassagot: 2.4",
        "",
        "",
        "A haromszog kerulete:      12.00 egyseg",
        "A haromszog terulete:       3.60 egyseg",
        "",
        "",
        "",
        "",
        "  -- Kilepeshez nyomjon meg egy billentyut --",
    };
    auto at = std::search(all.begin(), all.end(), window_rows.begin(), window_rows.end());
    ASSERT_TRUE(at != all.end()) << "the rows from the third length to the key wait, in order";
    // The results are above the screen, in the scrollback.
    const auto screen_top = all.end() - std::min<std::ptrdiff_t>(10, all.end() - all.begin());
    EXPECT_TRUE(at + 5 < screen_top);
    tmux_send_keys(pane, {"x"});
    int status = -1;
    ASSERT_TRUE(tmux_wait_for_exit(pane, &status));
    EXPECT_EQ(status, 0);
}

bool wait_for_screen(tmux_session& pane, const std::vector<std::string>& rows) {
    for (int tries = 0; tries < 250; ++tries) {
        if (tmux_capture_rows(pane) == rows) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The window keeps the size of the start. A smaller terminal shows the part of it that holds the
// cursor, as a console window smaller than its screen buffer does; a larger one shows the whole
// window in its top-left corner and blank beside and below it, where the screen buffer has
// nothing (not what the terminal showed there before, such as the rows the window scrolled out).
TEST(DriverResize, ShowsThePartOfTheWindowThatHoldsTheCursorAndBlankAroundIt) {
    if (!tmux_available()) GTEST_SKIP() << "no tmux";
    screen_case start{40, 10, "C.UTF-8", "cp 1252 \u00E9\u00F5\uFFFD."};
    tmux_session pane;
    ASSERT_TRUE(tmux_start(pane, DRIVER + " screen wait", start.width, start.height,
                           {std::string("LC_ALL=") + start.locale}));
    ASSERT_TRUE(tmux_wait_for_text(pane, "DONE"));
    std::vector<std::string> full = expected_screen(start);

    // The cursor is behind "DONE" on the bottom row: the bottom rows, from the left edge.
    ASSERT_TRUE(tmux_resize(pane, 30, 6));
    std::vector<std::string> clipped;
    for (int row = 4; row < 10; ++row)
        clipped.push_back(first_cells(full[static_cast<size_t>(row)], 30));
    EXPECT_TRUE(wait_for_screen(pane, clipped)) << tmux_capture_rows(pane)[0];
    int column = -1;
    int row = -1;
    ASSERT_TRUE(tmux_cursor(pane, &column, &row));
    EXPECT_EQ(column, 4);
    EXPECT_EQ(row, 5);

    ASSERT_TRUE(tmux_resize(pane, 50, 12));
    std::vector<std::string> grown;
    for (const std::string& line : full)
        grown.push_back(padded(line, 50));
    grown.resize(12, padded("", 50));
    EXPECT_TRUE(wait_for_screen(pane, grown)) << tmux_capture_rows(pane)[10];
}

// In a terminal made smaller, the part shown follows the cursor as the dialogue goes on, also
// while the window scrolls under it.
TEST(DriverResize, TheSmallerTerminalFollowsTheCursor) {
    if (!tmux_available()) GTEST_SKIP() << "no tmux";
    tmux_session pane;
    ASSERT_TRUE(tmux_start(pane, DRIVER + " lines 5", 30, 6));
    ASSERT_TRUE(tmux_wait_for_text(pane, "? "));
    tmux_send_text(pane, "a");
    tmux_send_keys(pane, {"Enter"});
    ASSERT_TRUE(tmux_wait_for_text(pane, "got:[a]"));
    ASSERT_TRUE(tmux_resize(pane, 30, 3));
    auto rows = [](const char* first, const char* second, const char* third) {
        return std::vector<std::string>{padded(first, 30), padded(second, 30), padded(third, 30)};
    };
    tmux_send_text(pane, "b");
    tmux_send_keys(pane, {"Enter"});
    EXPECT_TRUE(wait_for_screen(pane, rows("? b", "got:[b]", "?"))) << tmux_capture_rows(pane)[0];
    // From here on every line scrolls the window.
    tmux_send_text(pane, "c");
    tmux_send_keys(pane, {"Enter"});
    tmux_send_text(pane, "d");
    EXPECT_TRUE(wait_for_screen(pane, rows("? c", "got:[c]", "? d"))) << tmux_capture_rows(pane)[0];
    tmux_send_keys(pane, {"Enter"});
    tmux_send_text(pane, "e");
    tmux_send_keys(pane, {"Enter"});
    int status = -1;
    ASSERT_TRUE(tmux_wait_for_exit(pane, &status));
    EXPECT_EQ(status, 0);
    // The driver ends with the cursor on the row below its last line.
    EXPECT_EQ(tmux_capture_rows(pane), rows("? e", "got:[e]", ""));
}

// After the terminal has grown, the window of the start is smaller than the screen: its rows
// scroll inside it, and the cells beside and below it, blanked when it grew, keep what another
// program wrote there since.
TEST(DriverResize, ScrollsOnlyTheWindowOfTheStartInALargerTerminal) {
    if (!tmux_available()) GTEST_SKIP() << "no tmux";
    tmux_session pane;
    ASSERT_TRUE(tmux_start(pane, DRIVER + " lines 6", 30, 6));
    ASSERT_TRUE(tmux_wait_for_text(pane, "? "));
    ASSERT_TRUE(tmux_resize(pane, 40, 9));
    // Once the echo shows, the terminal has been drawn again after the resize (and what lies
    // outside the window blanked).
    tmux_send_text(pane, "a");
    ASSERT_TRUE(wait_for_row(pane, 0, padded("? a", 40)));
    // Something else shows beside and below the window (written with the cursor saved and
    // restored, so the program's idea of the cursor stays true).
    std::string scribble =
        "\x1b"
        "7";
    for (int row = 1; row <= 9; ++row) {
        scribble += "\x1b[" + std::to_string(row) + ";" + (row <= 6 ? "31" : "1") + "H" +
                    std::string(row <= 6 ? 10 : 40, static_cast<char>('0' + row));
    }
    scribble +=
        "\x1b"
        "8";
    std::ofstream(tmux_pane_tty(pane)) << scribble << std::flush;
    ASSERT_TRUE(tmux_wait_for_text(pane, std::string(40, '9')));
    std::vector<std::string> outside = tmux_capture_rows(pane);

    for (const char* line : {"a", "b", "c", "d", "e", "f"}) {
        if (line[0] != 'a') tmux_send_text(pane, line);
        tmux_send_keys(pane, {"Enter"});
        ASSERT_TRUE(tmux_wait_for_text(pane, std::string("got:[") + line + "]"));
    }
    int status = -1;
    ASSERT_TRUE(tmux_wait_for_exit(pane, &status));
    EXPECT_EQ(status, 0);

    std::vector<std::string> rows = tmux_capture_rows(pane);
    std::vector<std::string> window = {"got:[d]", "? e", "got:[e]", "? f", "got:[f]", ""};
    for (size_t row = 0; row < window.size(); ++row) {
        EXPECT_EQ(first_cells(rows[row], 30), padded(window[row], 30)) << row;
        EXPECT_EQ(rows[row].substr(first_cells(rows[row], 30).size()),
                  outside[row].substr(first_cells(outside[row], 30).size()))
            << row;
    }
    for (size_t row = window.size(); row < rows.size(); ++row)
        EXPECT_EQ(rows[row], outside[row]);
}

}  // namespace
