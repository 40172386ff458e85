// Run-time errors and the end of the program: the pending I/O result, the I/O check, the
// run-time error and its report, and the exit.
#pragma once

#include <cstdint>

// 0 when nothing is pending. A failed terminal operation leaves it; check_io reads and clears
// it. While it is nonzero, every operation that writes to a text channel does nothing.
extern uint16_t pending_io_result;

// Installs the fault handling, loads the floating-point control words, opens the standard
// channels and clears the pending I/O result.
void start_program();

// Returns only when no I/O result is pending; otherwise ends the program as a run-time error
// with that number, at the place right after the call.
void check_io();

[[noreturn]] void run_error(uint16_t number, const void* address, const void* frame);
[[noreturn]] void halt_program(int32_t status);

// Set by the console terminal at its set-up: flushes the screen output channel, which the end
// of the program does before it exits.
extern void (*screen_flush_hook)();
// Set by a terminal backend that changed the terminal's modes: puts them back as they were
// found. Async-signal-safe; may run more than once.
extern void (*terminal_restore_hook)();
