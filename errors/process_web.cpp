// The process functions of the platform seam in the web page. Standard input and output are the
// page's terminal widget (a character device, as a terminal is); standard error goes to the
// browser's console. The end of the process is the end of the program's run in the page, which
// hands the exit status to the page.
#include <emscripten/stack.h>
#include <unistd.h>

#include <cstdlib>

#include "errors/code_place.h"
#include "errors/win_process.h"

DWORD GetFileType(HANDLE file) {
    const int fd = posix_fd_of_handle(file);
    return fd >= STDIN_FILENO && fd <= STDERR_FILENO ? FILE_TYPE_CHAR : FILE_TYPE_UNKNOWN;
}

size_t posix_write_all(int fd, const void* bytes, size_t count) {
    if (fd == STDOUT_FILENO) {
        haromszog_web_write(static_cast<const uint8_t*>(bytes), static_cast<int32_t>(count));
        return count;
    }
    const char* next = static_cast<const char*>(bytes);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = write(fd, next + done, count - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

void ExitProcess(UINT exit_code) {
    std::exit(static_cast<int>(exit_code));
}

// The program's stack in linear memory; the engine keeps the return addresses apart from it.
void GetCurrentThreadStackLimits(PULONG_PTR low_limit, PULONG_PTR high_limit) {
    *low_limit = static_cast<ULONG_PTR>(emscripten_stack_get_end());
    *high_limit = static_cast<ULONG_PTR>(emscripten_stack_get_base());
}

// A WebAssembly trap is no signal: it ends the run in the page, which reports it. The filter is
// kept for whoever asks which one is installed.
static LPTOP_LEVEL_EXCEPTION_FILTER installed_filter = nullptr;

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
    LPTOP_LEVEL_EXCEPTION_FILTER previous = installed_filter;
    installed_filter = filter;
    return previous;
}

// A WebAssembly return address is a byte offset into the program's .wasm file, the same in every
// run: there is no load address to take away.
void find_load_address() {}

uint32_t code_place(const void* address) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
}
