// What the hosts of the terminal engine (the POSIX terminal, the web page's widget) share: the
// seam's screen functions, which are the same for every host (host_screen_functions.cpp) and
// call the three hooks below, which each host defines; the clock the engine's deadlines are
// kept on. Not part of the engine, which never calls a host; internal to the hosts' files.
#pragma once

#include <cstdint>

// Starts the host once, if it has not started yet.
void engine_host_start();
// Standard output is the host's terminal, so that the screen functions may draw on it.
bool engine_host_output_is_terminal();
// Batch point: the engine's batch goes out now.
void engine_host_present();

// Milliseconds on the system's monotonic clock, which the engine's times and deadlines use.
uint64_t host_monotonic_ms();
