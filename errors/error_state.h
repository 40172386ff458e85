// The record of the run-time error being reported and of what the report needs to know about
// the process: where the back-trace must stop, the stack it may read, and the report channel.
#pragma once

#include <csetjmp>
#include <cstdint>

#include "errors/std_output.h"

struct error_state {
    int32_t exit_code;
    uint16_t error_code;
    const void* error_address;  // null: no address known, and no report
    const void* error_frame;    // null: no back-trace lines
    // The process entry's frame: the frame whose link is this one is the last the back-trace
    // shows, as if the entry had called it with a null frame link.
    const void* entry_frame;
    uintptr_t stack_low;  // the thread's stack, [stack_low, stack_high)
    uintptr_t stack_high;
    // While a back-trace is written, a run-time error ends the walk instead of the program.
    bool back_trace_active;
    // How often the end has been entered: a fault during the end comes back to it through
    // run_error. The second time the screen is left alone (its flush may be what faulted),
    // the third time the process ends at once.
    int32_t halting;
    std::jmp_buf back_trace_escape;
    text_channel std_output;
};
extern error_state errors;

// Opens std_output on the standard output handle and records the entry's frame, the stack
// bounds and the executable's load address. Runs once at start-up, before any fault can be
// reported; the fault path itself then needs no call that is unsafe in a signal handler.
void prepare_error_report(const void* entry_frame);
