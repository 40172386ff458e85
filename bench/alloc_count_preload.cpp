// A heap allocation counter to preload into the program: counts every malloc, calloc, realloc,
// memalign-family and operator new call (operator new goes through malloc) and, at the first
// key poll's pause (the first nanosleep, which comes only once the first prompt is on the
// screen and the program waits for a key), writes the count so far to standard error:
//
//     LD_PRELOAD=build/bench/bench/liballoc_count_preload.so build/bench/haromszog
//
// prints "allocations before the first key wait: N" once. The allocations of the dynamic
// loader itself, before the program's first instruction, are counted too. Without a terminal
// at hand, `script` gives it one (the start-up query then waits its time limit unanswered):
//
//     script -qec "LD_PRELOAD=... build/bench/haromszog 2>count.txt" /dev/null </dev/null
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

std::atomic<long> allocations{0};
std::atomic<bool> reported{false};

void report() {
    if (reported.exchange(true)) return;
    char text[64] = "allocations before the first key wait: ";
    size_t length = std::strlen(text);
    char digits[24];
    int count = 0;
    long value = allocations.load();
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0)
        text[length++] = digits[--count];
    text[length++] = '\n';
    ssize_t ignored = write(2, text, length);
    (void)ignored;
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
    if (pointer == nullptr) return 12;  // ENOMEM
    *out = pointer;
    return 0;
}

int nanosleep(const timespec* pause, timespec* left) {
    report();
    int error = clock_nanosleep(CLOCK_REALTIME, 0, pause, left);
    if (error == 0) return 0;
    errno = error;
    return -1;
}

}  // extern "C"
