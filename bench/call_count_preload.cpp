// A call counter to preload into the program, for the console benchmark (bench_console):
// - heap allocations (malloc, calloc, realloc, the memalign family; operator new goes through
//   malloc) until the first wait for a key: a poll or ppoll that may block, or a pause of at
//   most 1 ms (nanosleep, the anchor's), which comes only once the first prompt is on the
//   screen;
// - write() and writev() calls on standard output, for the whole run.
//
//     CALL_COUNT_FD=3 LD_PRELOAD=build/bench/bench/libcall_count_preload.so build/bench/haromszog
//
// writes "allocations N" once at that pause and "writes N" when the process ends through
// _exit, _Exit or exit, to the file descriptor CALL_COUNT_FD (standard error without it). The
// allocations of the dynamic loader itself, before the program's first instruction, count too.
// The real calls are made as system calls, so nothing here allocates or counts itself.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

std::atomic<long> allocations{0};
std::atomic<long> writes{0};
std::atomic<bool> allocations_reported{false};
std::atomic<bool> writes_reported{false};

int report_fd() {
    const char* text = getenv("CALL_COUNT_FD");
    if (text == nullptr || *text == '\0') return 2;
    int fd = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        fd = fd * 10 + (*text - '0');
    return fd;
}

void report(const char* name, long value) {
    char text[64];
    size_t length = std::strlen(name);
    std::memcpy(text, name, length);
    text[length++] = ' ';
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0)
        text[length++] = digits[--count];
    text[length++] = '\n';
    syscall(SYS_write, report_fd(), text, length);
}

void at_first_wait() {
    if (!allocations_reported.exchange(true)) report("allocations", allocations.load());
}

void at_end() {
    if (!writes_reported.exchange(true)) report("writes", writes.load());
}

long result_of(long raw) {
    if (raw < 0 && raw > -4096) {
        errno = static_cast<int>(-raw);
        return -1;
    }
    return raw;
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
    ++allocations;
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    ++allocations;
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) {
    ++allocations;
    return __libc_realloc(pointer, size);
}

void* memalign(size_t alignment, size_t size) {
    ++allocations;
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    ++allocations;
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    ++allocations;
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr) return ENOMEM;
    *out = pointer;
    return 0;
}

ssize_t write(int fd, const void* bytes, size_t count) {
    if (fd == 1) ++writes;
    return result_of(syscall(SYS_write, fd, bytes, count));
}

ssize_t writev(int fd, const iovec* parts, int count) {
    if (fd == 1) ++writes;
    return result_of(syscall(SYS_writev, fd, parts, count));
}

int nanosleep(const timespec* pause, timespec* left) {
    if (pause->tv_sec == 0 && pause->tv_nsec <= 1000000L) at_first_wait();
    return static_cast<int>(result_of(syscall(SYS_nanosleep, pause, left)));
}

int poll(pollfd* fds, nfds_t count, int timeout_ms) {
    if (timeout_ms != 0) at_first_wait();
    return static_cast<int>(result_of(syscall(SYS_poll, fds, count, timeout_ms)));
}

int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
    if (timeout == nullptr || timeout->tv_sec != 0 || timeout->tv_nsec != 0) at_first_wait();
    return static_cast<int>(result_of(syscall(SYS_ppoll, fds, count, timeout, mask, 8)));
}

[[noreturn]] void _exit(int status) {
    at_end();
    for (;;)
        syscall(SYS_exit_group, status);
}

[[noreturn]] void _Exit(int status) {
    _exit(status);
}

}  // extern "C"

// exit() runs the destructors of the loaded objects, this one's too.
__attribute__((destructor)) static void report_at_exit() {
    at_end();
}
