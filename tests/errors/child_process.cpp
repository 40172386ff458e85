/*
 * Forks a child, redirects its standard output, standard error and side descriptor, runs the body
 * there, and gathers what it wrote together with its wait status. Temporary files are read once
 * the child has ended. A pipe or pseudo-terminal is drained before the wait, because its buffer is
 * finite and a full one would block the child for good. The descriptors that the parent reads are
 * opened before the fork, so that both processes hold them.
 */
#include "tests/errors/child_process.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

static std::string read_all(int fd) {
    std::string text;
    char chunk[4096];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0) {
            text.append(chunk, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return text;  // end of file, or EIO once the pseudo-terminal's child side is gone
        }
    }
}

// An unnamed regular file that goes away with its last descriptor.
static int temporary_file() {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) std::abort();
    // Closing the stream closes its own descriptor, so a duplicate is what keeps the file in
    // existence.
    int fd = dup(fileno(file));
    std::fclose(file);
    return fd;
}

child_outcome run_in_child(void (*body)(), output_channel channel) {
    // Text still waiting in stdio buffers would be copied by the fork and could be written twice.
    fflush(nullptr);
    int output_fd = -1;    // the parent's end of the child's standard output
    int terminal_fd = -1;  // the child's end of a pseudo-terminal
    int pipe_fds[2] = {-1, -1};
    switch (channel) {
        case output_channel::file:
            output_fd = temporary_file();
            break;
        case output_channel::pipe:
            if (pipe(pipe_fds) != 0) std::abort();
            output_fd = pipe_fds[0];
            break;
        case output_channel::terminal: {
            termios settings{};
            // Raw mode turns off output processing, so "\n" reaches the parent unchanged rather
            // than as "\r\n".
            cfmakeraw(&settings);
            if (openpty(&output_fd, &terminal_fd, nullptr, &settings, nullptr) != 0) std::abort();
            break;
        }
        default:
            break;
    }
    int error_fd = temporary_file();
    int side_fd = temporary_file();

    pid_t pid = fork();
    if (pid == 0) {
        dup2(error_fd, STDERR_FILENO);
        dup2(side_fd, SIDE_OUTPUT_FD);
        switch (channel) {
            case output_channel::file:
                dup2(output_fd, STDOUT_FILENO);
                break;
            case output_channel::pipe:
                dup2(pipe_fds[1], STDOUT_FILENO);
                close(pipe_fds[0]);
                close(pipe_fds[1]);
                break;
            case output_channel::terminal:
                dup2(terminal_fd, STDOUT_FILENO);
                close(output_fd);
                break;
            case output_channel::closed:
                close(STDOUT_FILENO);
                break;
            case output_channel::broken_pipe: {
                int fds[2];
                if (pipe(fds) != 0) _exit(251);
                dup2(fds[1], STDOUT_FILENO);
                // Descriptor 1 is then the pipe's only open end, so a write to it finds no reader.
                close(fds[0]);
                close(fds[1]);
                break;
            }
        }
        body();
        _exit(250);
    }

    child_outcome outcome{};
    if (channel == output_channel::pipe) {
        // The parent's copy of the write end goes first: read_all meets the end of file only when
        // no process holds that end open.
        close(pipe_fds[1]);
        outcome.output = read_all(output_fd);
    } else if (channel == output_channel::terminal) {
        close(terminal_fd);
        outcome.output = read_all(output_fd);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (channel == output_channel::file) {
        // The offset is shared across the fork and stands where the child stopped writing, so
        // reading starts with a move back to 0.
        lseek(output_fd, 0, SEEK_SET);
        outcome.output = read_all(output_fd);
    }
    lseek(error_fd, 0, SEEK_SET);
    outcome.error_output = read_all(error_fd);
    close(error_fd);
    lseek(side_fd, 0, SEEK_SET);
    outcome.side_output = read_all(side_fd);
    close(side_fd);
    if (output_fd >= 0) close(output_fd);
    outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
}
