// Runs a piece of the program to its end in a child process, with standard output on a chosen
// kind of channel, and hands back what it wrote there and how it ended.
#pragma once

#include <string>

enum class output_channel {
    file,         // a regular file
    pipe,         // a pipe that the parent reads
    terminal,     // a pseudo-terminal: a character device
    closed,       // file descriptor 1 closed
    broken_pipe,  // a pipe with no reader left
};

// A descriptor the child may write anything else to; the parent hands it back as side_output.
inline constexpr int SIDE_OUTPUT_FD = 9;

struct child_outcome {
    int exit_status;  // -1 when ended by a signal
    int signal;       // 0 when it exited
    std::string output;
    std::string error_output;  // whatever reached standard error
    std::string side_output;   // whatever reached SIDE_OUTPUT_FD
};

// REQUIRES: body ends the process (a body that returns ends it with status 250).
child_outcome run_in_child(void (*body)(), output_channel channel = output_channel::file);
