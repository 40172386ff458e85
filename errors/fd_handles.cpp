// The handles of the platform seam wherever a handle is its file descriptor plus one: on POSIX
// and in the web page, whose C library numbers the standard streams the same way, so both build
// this file. The standard handles, and a write to a handle, which is each process file's write
// loop on its descriptor (errors/process_posix.cpp, errors/process_web.cpp).
#include <unistd.h>

#include <cstdint>

#include "errors/win_process.h"

HANDLE GetStdHandle(DWORD std_handle) {
    int fd;
    switch (std_handle) {
        case STD_INPUT_HANDLE:
            fd = STDIN_FILENO;
            break;
        case STD_OUTPUT_HANDLE:
            fd = STDOUT_FILENO;
            break;
        case STD_ERROR_HANDLE:
            fd = STDERR_FILENO;
            break;
        default:
            return INVALID_HANDLE_VALUE;
    }
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd + 1));
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD length, LPDWORD written, LPVOID) {
    const size_t done = posix_write_all(posix_fd_of_handle(file), buffer, length);
    if (written != nullptr) *written = static_cast<DWORD>(done);
    return done == length ? TRUE : FALSE;
}
