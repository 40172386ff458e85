// The process functions of the platform seam on POSIX: a handle is its file descriptor plus one.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

DWORD GetFileType(HANDLE file) {
    struct stat status;
    if (fstat(posix_fd_of_handle(file), &status) != 0) return FILE_TYPE_UNKNOWN;
    if (S_ISCHR(status.st_mode)) return FILE_TYPE_CHAR;
    if (S_ISREG(status.st_mode)) return FILE_TYPE_DISK;
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return FILE_TYPE_PIPE;
    return FILE_TYPE_UNKNOWN;
}

size_t posix_write_all(int fd, const void* bytes, size_t count) {
    const char* next = static_cast<const char*>(bytes);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = write(fd, next + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        // Another program may have left the shared file non-blocking: a reader that pauses
        // (a busy terminal, a slow link) is waited for, as a blocking write would.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, -1) < 0 && errno != EINTR) break;
            continue;
        }
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD length, LPDWORD written, LPVOID) {
    const size_t done = posix_write_all(posix_fd_of_handle(file), buffer, length);
    if (written != nullptr) *written = static_cast<DWORD>(done);
    return done == length ? TRUE : FALSE;
}

void ExitProcess(UINT exit_code) {
    _exit(static_cast<int>(exit_code));
}

namespace {

// The main thread's stack, found as the C library finds it, without its allocations: the
// mapping of /proc/self/maps that holds a local variable ends at the stack's top, and the stack
// may grow down by its resource limit, but not into the mapping below. Read in pieces through
// a fixed buffer; {0, 0} when it cannot be found.
struct stack_bounds {
    ULONG_PTR low;
    ULONG_PTR high;
};

bool parse_hex(const char*& at, const char* end, ULONG_PTR* value) {
    ULONG_PTR result = 0;
    const char* start = at;
    for (; at < end; ++at) {
        const char c = *at;
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) break;
        result = result * 16 + static_cast<ULONG_PTR>(digit);
    }
    *value = result;
    return at > start;
}

stack_bounds find_stack_bounds() {
    stack_bounds bounds{0, 0};
    const ULONG_PTR inside = reinterpret_cast<ULONG_PTR>(__builtin_frame_address(0));
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bounds;
    char buffer[4096];
    size_t held = 0;
    ULONG_PTR previous_end = 0;
    for (;;) {
        const ssize_t n = read(fd, buffer + held, sizeof buffer - held);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        held += static_cast<size_t>(n);
        size_t line_start = 0;
        for (size_t i = 0; i < held; ++i) {
            if (buffer[i] != '\n') continue;
            const char* at = buffer + line_start;
            const char* end = buffer + i;
            line_start = i + 1;
            ULONG_PTR start = 0;
            ULONG_PTR stop = 0;
            if (!parse_hex(at, end, &start) || at == end || *at++ != '-' ||
                !parse_hex(at, end, &stop)) {
                continue;
            }
            if (inside >= start && inside < stop) {
                rlimit limit{};
                ULONG_PTR size = stop - previous_end;
                if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                    limit.rlim_cur < size) {
                    size = static_cast<ULONG_PTR>(limit.rlim_cur);
                }
                const ULONG_PTR page = static_cast<ULONG_PTR>(sysconf(_SC_PAGESIZE));
                bounds = {(stop - size + page - 1) / page * page, stop};
                close(fd);
                return bounds;
            }
            previous_end = stop;
        }
        // Keep the unfinished line; a line longer than the buffer is dropped.
        if (line_start == 0 && held == sizeof buffer) {
            held = 0;
        } else {
            std::memmove(buffer, buffer + line_start, held - line_start);
            held -= line_start;
        }
    }
    close(fd);
    return bounds;
}

}  // namespace

// Read afresh at each call: the program asks once, at start, and keeps the bounds in its error
// record.
void GetCurrentThreadStackLimits(PULONG_PTR low_limit, PULONG_PTR high_limit) {
    const stack_bounds bounds = find_stack_bounds();
    *low_limit = bounds.low;
    *high_limit = bounds.high;
}
