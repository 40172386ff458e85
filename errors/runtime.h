// The face of errors/: start-up, the I/O check, the run-time error, the fault and the end of
// the program, the pending I/O result, the run-time error numbers, the two hooks through which
// the console takes part in the end, and the hook through which the floating-point model takes
// part in start-up and in a floating-point fault. This is what the other folders may use of
// errors/. errors/ includes nothing of theirs: they join it through these hooks.
//
// Every other header here is errors/' own, except errors/win_process.h: the process half of the
// platform seam (the standard handles, the file write, the fault filter and the exit under their
// Windows names), which the console's half of the seam builds on; and two facts free of the
// seam that the arithmetic uses: errors/frame_layout.h (CALLER_FRAME) and
// errors/fp_control_words.h.
#pragma once

#include <cstdint>

// The run-time error numbers: the number in the report and the program's exit status. A fault's
// number is the one of its name in the fault table (errors/fault_filter.cpp).
enum run_time_error : uint16_t {
    WRITE_FAULT = 101,       // a failed or short write of the report
    NOT_A_NUMBER = 106,      // typed text that is not a number
    DIVISION_BY_ZERO = 200,  // floating-point or integer
    ARRAY_BOUNDS_EXCEEDED = 201,
    STACK_OVERFLOW = 202,
    // 203, exhausted memory, has no name: the program allocates nothing that could run out.
    FLOATING_POINT_OVERFLOW = 205,
    FLOATING_POINT_UNDERFLOW = 206,          // or a denormal operand
    INVALID_FLOATING_POINT_OPERATION = 207,  // or an inexact result, or a stack check
    INTEGER_OVERFLOW = 215,
    ACCESS_VIOLATION = 216,        // or an illegal instruction
    CONSOLE_INTERRUPT_EXIT = 217,  // or any other fault of error severity
    PRIVILEGED_INSTRUCTION = 218,
    OTHER_FAULT = 255,  // any other system code
};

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

// Ends the program as the run-time error of a fault's system code, with the place the fault was
// signalled at and the frame current there. The floating-point model's faults come here too.
[[noreturn]] void raise_fault(uint32_t system_code, const void* address, const void* frame);

// Set by the floating-point model beside the hardware unit, before start-up: puts it back to
// X87_CONTROL_WORD (errors/fp_control_words.h) with no flag and nothing pending. Start-up and a
// floating-point fault call it after they reset the hardware's unit; null: no model.
extern void (*floating_point_model_reset_hook)();

// Set by the console terminal at its set-up: flushes the screen output channel, which the end
// of the program does before it exits, unless the end comes from a fault (it runs in the fault's
// signal handler then, where nothing may draw).
extern void (*screen_flush_hook)();

// How far the end may go with the terminal.
enum class terminal_end : uint8_t {
    normal,   // the main flow: the last batch, the answers still owed, a drained restore
    at_once,  // a fault, or an end during an end: prepared bytes and the restore only, bounded
              // in time, with async-signal-safe calls only
};
// Set by a host of the terminal engine that changed the terminal's modes: puts them back as
// they were found. May run more than once.
extern void (*terminal_end_hook)(terminal_end how);
