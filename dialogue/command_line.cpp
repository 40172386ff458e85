/*
 * Answers a help or version question with one fixed text and tells the caller which status to end
 * with. answer_command_line scans the arguments, hands the matching text to write_answer and
 * passes its result back through exit_status. main calls it before any start-up, so the code here
 * relies on nothing that start-up prepares.
 */
#include "dialogue/command_line.h"

#include <string_view>

#include "errors/win_process.h"

namespace {

#if defined(_WIN32)
// A macro and not a constant, because the texts below join it to the string literals beside it at
// compile time.
#define LINE_END "\r\n"
// A Windows command is asked for its usage with /? as well.
constexpr bool SLASH_QUESTION_IS_HELP = true;
#else
#define LINE_END "\n"
// With false the test for /? cannot succeed, so here /? is ignored like any unknown argument.
constexpr bool SLASH_QUESTION_IS_HELP = false;
#endif

// One source line for each line of the text.
// clang-format off
#if defined(_WIN32)
constexpr std::string_view HELP_TEXT =
    "Usage: haromszog [/? | --help | --version]" LINE_END
    LINE_END
    "A console calculator of a triangle's perimeter and area. It clears the console" LINE_END
    "window, asks for the three sides and the height that belongs to side 1, shows" LINE_END
    "both results with two decimals and waits for a key. Its texts are Hungarian" LINE_END
    "without accents." LINE_END
    LINE_END
    "  /?, -h, --help  show this text and exit" LINE_END
    "      --version   show the version and exit" LINE_END
    "Every other argument is ignored." LINE_END
    LINE_END
    "When standard input is redirected from a file or a pipe, each of its bytes is" LINE_END
    "one typed key and a line end (CR LF, LF or CR) is Enter; when standard output" LINE_END
    "is redirected, nothing is drawn." LINE_END
    LINE_END
    "Exit status (%ERRORLEVEL% in cmd, $LASTEXITCODE in PowerShell): 0 after a" LINE_END
    "normal end; otherwise the run-time error number, with a report on standard" LINE_END
    "output (106: text that is not a number, or input that ended early; 205: a" LINE_END
    "number too large). Ctrl+C and Ctrl+Break end the program with -1073741510" LINE_END
    "(0xC000013A)." LINE_END
    LINE_END
    "See README.txt beside haromszog.exe." LINE_END;
#else
// The error numbers and the accepted arguments are plain text, tied to no constant: a change to
// them has to be made by hand in both variants.
constexpr std::string_view HELP_TEXT =
    "Usage: haromszog [--help | --version]" LINE_END
    LINE_END
    "A console calculator of a triangle's perimeter and area. It clears the terminal" LINE_END
    "window, asks for the three sides and the height that belongs to side 1, shows" LINE_END
    "both results with two decimals and waits for a key. Its texts are Hungarian" LINE_END
    "without accents." LINE_END
    LINE_END
    "  -h, --help     show this text and exit" LINE_END
    "      --version  show the version and exit" LINE_END
    "Every other argument is ignored." LINE_END
    LINE_END
    "With TERM=dumb the program prints as a teletype, with no control sequence. When" LINE_END
    "standard input is not a terminal, each of its bytes is one typed key and a line" LINE_END
    "feed is Enter; when standard output is not a terminal, nothing is drawn." LINE_END
    LINE_END
    "Exit status: 0 after a normal end; otherwise the run-time error number, with a" LINE_END
    "report on standard output (106: text that is not a number, or input that ended" LINE_END
    "early; 205: a number too large); 128+N when signal N ended the program." LINE_END
    LINE_END
    "See haromszog(1)." LINE_END;
#endif

// HAROMSZOG_VERSION has to expand to a string literal, or it would not join with the text around
// it.
constexpr std::string_view VERSION_TEXT =
    "haromszog " HAROMSZOG_VERSION LINE_END
    "Copyright (c) 2026 The haromszog authors. MIT License: free to use, copy, change" LINE_END
    "and pass on; there is no warranty." LINE_END;
// clang-format on

// A status of 1 when the text could not be written whole (a closed or full standard output),
// so that a failed answer never looks like a given one.
int write_answer(std::string_view text) {
    // Fetched afresh, because the error record's std_output is opened only at start-up, which has
    // not run yet.
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    // The order matters: the handle is tested before it is used, and the count is compared only
    // after WriteFile has set it. If 60 of 100 bytes were taken, the answer counts as failed even
    // when the call itself succeeds.
    const bool whole = output != INVALID_HANDLE_VALUE && output != nullptr &&
                       WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written,
                                 nullptr) != FALSE &&
                       written == text.size();
    return whole ? 0 : 1;
}

}  // namespace

bool answer_command_line(int argc, const char* const* argv, int& exit_status) {
    // Starts at 1 to pass over the program's name. For `--version --help` the first match returns,
    // so only the version is printed.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h" ||
            (SLASH_QUESTION_IS_HELP && argument == "/?")) {
            exit_status = write_answer(HELP_TEXT);
            return true;
        }
        if (argument == "--version") {
            exit_status = write_answer(VERSION_TEXT);
            return true;
        }
    }
    // exit_status still holds what the caller put there.
    return false;
}
