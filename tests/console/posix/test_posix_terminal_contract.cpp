// The real terminal keeps the console contract, as the test console does: the cases run
// through the POSIX host's own console functions (their handle checks, the scroll of the
// terminal's rows with the grid's), with standard output on a pseudo-terminal that nothing
// reads, since no batch goes out.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include "console/engine/engine_state.h"
#include "console/hosts/locale.h"
#include "console/posix/posix_host.h"
#include "tests/console/console_contract.h"

namespace {

HANDLE output() {
    return GetStdHandle(STD_OUTPUT_HANDLE);
}

COORD cursor() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(output(), &info);
    return info.dwCursorPosition;
}
uint8_t char_at(SHORT x, SHORT y) {
    return grid_row(terminal_engine.grid, y)[x].character;
}
WORD attribute_at(SHORT x, SHORT y) {
    return grid_row(terminal_engine.grid, y)[x].attribute;
}
bool start(SHORT columns, SHORT rows);

const contract_console REAL_TERMINAL = {"real terminal", start,        output, cursor,
                                        char_at,         attribute_at, false};

// Standard output becomes a pseudo-terminal for the rest of the run; the host starts on it
// once, and each case starts the engine afresh at the case's size.
bool start(SHORT columns, SHORT rows) {
    static int slave = -1;
    if (slave < 0) {
        int master = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
        fflush(stdout);
        if (dup2(slave, 1) < 0) return false;
        posix_terminal_start();
    }
    engine_setup setup{};
    setup.columns = columns;
    setup.rows = rows;
    setup.charset = terminal_charset_of_locale();
    setup.ansi_code_page = GetACP();
    engine_start(setup);
    letter_buffer(REAL_TERMINAL, columns, rows);
    return true;
}

TEST(PosixTerminal, KeepsTheConsoleContract) {
    expect_console_contract(REAL_TERMINAL);
}

}  // namespace
