// The process functions of the platform seam on POSIX: a handle is its file descriptor plus one.
#include <fcntl.h>
#include <poll.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "errors/stack_bounds_posix.h"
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

namespace {

ULONG_PTR page_size() {
    return static_cast<ULONG_PTR>(sysconf(_SC_PAGESIZE));
}

// How far the stack may grow down from its top: its resource limit, but at most `room`.
ULONG_PTR stack_reach(ULONG_PTR room) {
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < room) {
        return static_cast<ULONG_PTR>(limit.rlim_cur);
    }
    return room;
}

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

}  // namespace

// The main thread's stack, found as the C library finds it, without its allocations: the
// mapping of /proc/self/maps that holds a local variable ends at the stack's top, and the stack
// may grow down by its resource limit, but not into the mapping below. Read in pieces through
// a fixed buffer; {0, 0} when it cannot be found.
stack_bounds stack_bounds_from_maps() {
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
                const ULONG_PTR size = stack_reach(stop - previous_end);
                const ULONG_PTR page = page_size();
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

// Without /proc (an empty root, a container that mounts none): the kernel starts the stack at
// its top with one word, and below it the executable's name, to which the auxiliary vector
// points, with the arguments and the environment further below. Without the mapping below, the
// stack may grow down by its resource limit, or by the system's usual 8 MiB when it has none.
stack_bounds stack_bounds_from_start() {
    constexpr ULONG_PTR USUAL_STACK_LIMIT = 8 * 1024 * 1024;
    const ULONG_PTR inside = reinterpret_cast<ULONG_PTR>(__builtin_frame_address(0));
    const auto* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    if (name == nullptr) return {0, 0};
    const ULONG_PTR page = page_size();
    const ULONG_PTR end = reinterpret_cast<ULONG_PTR>(name) + std::strlen(name) + 1;
    const ULONG_PTR high = (end + sizeof(void*) + page - 1) / page * page;
    const ULONG_PTR size = stack_reach(USUAL_STACK_LIMIT);
    if (inside >= high || high - inside >= size) return {0, 0};
    return {high - size, high};
}

// Read afresh at each call: the program asks once, at start, and keeps the bounds in its error
// record.
void GetCurrentThreadStackLimits(PULONG_PTR low_limit, PULONG_PTR high_limit) {
    stack_bounds bounds = stack_bounds_from_maps();
    if (bounds.high == 0) bounds = stack_bounds_from_start();
    *low_limit = bounds.low;
    *high_limit = bounds.high;
}
