// The process functions of the platform seam on POSIX: a handle is its file descriptor plus one.
// What they need to know of the system comes from its own file (errors/system.h).
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "errors/code_place.h"
#include "errors/error_state.h"
#include "errors/system.h"
#include "errors/win_process.h"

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

void ExitProcess(UINT exit_code) {
    _exit(static_cast<int>(exit_code));
}

// Asked once, at start: the program keeps the bounds in its error record.
void GetCurrentThreadStackLimits(PULONG_PTR low_limit, PULONG_PTR high_limit) {
    const stack_bounds bounds = thread_stack_bounds();
    *low_limit = bounds.low;
    *high_limit = bounds.high;
}

void find_load_address() {
    error_record.load_address = executable_load_address();
}

uint32_t code_place(const void* address) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address) - error_record.load_address);
}
