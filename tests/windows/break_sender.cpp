// The break keys as the console delivers them, for test_wine_break_keys.py:
//
//   break_sender send TEXT c|break COMMAND   starts COMMAND on this console, waits until TEXT
//                                            is on the screen, sends Ctrl+C or Ctrl+Break to
//                                            the console's processes and prints the child's exit
//                                            code as the system reports it
//   break_sender wait                        a program with no handler of its own: it waits
//   break_sender mode                        prints the console's input mode
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

bool screen_shows(const char* text) {
    const HANDLE screen = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(screen, &info)) return false;
    static char cells[200 * 100];
    const DWORD count = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD read = 0;
    if (count >= sizeof cells ||
        !ReadConsoleOutputCharacterA(screen, cells, count, {0, 0}, &read)) {
        return false;
    }
    cells[read] = '\0';
    return std::strstr(cells, text) != nullptr;
}

int send(const char* text, bool ctrl_break, char* command) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &child)) {
        std::printf("cannot start: error %lu\n", GetLastError());
        return 1;
    }
    // The test's own pacing: the child is known to be reading its console once it shows TEXT.
    for (int tries = 0; tries < 600 && !screen_shows(text); ++tries)
        Sleep(50);
    // The event goes to every process of the console: this one ignores it (its child does not
    // inherit that, as it has started already).
    SetConsoleCtrlHandler(nullptr, TRUE);
    if (!GenerateConsoleCtrlEvent(ctrl_break ? CTRL_BREAK_EVENT : CTRL_C_EVENT, 0)) {
        std::printf("cannot send: error %lu\n", GetLastError());
        TerminateProcess(child.hProcess, 1);
        return 1;
    }
    if (WaitForSingleObject(child.hProcess, 30000) != WAIT_OBJECT_0) {
        std::printf("still running\n");
        TerminateProcess(child.hProcess, 1);
        return 1;
    }
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    std::printf("exit code 0x%08lX\n", code);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "wait") == 0) {
        std::printf("waiting\n");
        std::fflush(stdout);
        Sleep(INFINITE);
    }
    if (argc == 2 && std::strcmp(argv[1], "mode") == 0) {
        DWORD mode = 0;
        GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode);
        std::printf("input mode 0x%04lX\n", mode);
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "send") == 0) {
        return send(argv[2], std::strcmp(argv[3], "break") == 0, argv[4]);
    }
    std::printf("usage: break_sender send TEXT c|break COMMAND | wait | mode\n");
    return 2;
}
