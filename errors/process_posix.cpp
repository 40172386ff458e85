// The process functions of the platform seam on POSIX: a handle is its file descriptor plus one.
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "errors/posix_write.h"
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

void GetCurrentThreadStackLimits(PULONG_PTR low_limit, PULONG_PTR high_limit) {
    *low_limit = 0;
    *high_limit = 0;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
    void* address = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attributes, &address, &size) == 0) {
        *low_limit = reinterpret_cast<ULONG_PTR>(address);
        *high_limit = *low_limit + size;
    }
    pthread_attr_destroy(&attributes);
}
