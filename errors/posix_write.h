// Writing every byte to a file descriptor, the one loop for the whole program on POSIX: the
// report channel, the real terminal's output and the restore of its modes all write through
// it. Async-signal-safe.
#pragma once

#include <cstddef>

// Writes the bytes in order, again after an interrupted or partial write, until all are out
// or a write fails; returns how many went out. A file left non-blocking is waited for until it
// takes the bytes.
size_t posix_write_all(int fd, const void* bytes, size_t count);
