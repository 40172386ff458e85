// Internal to errors/. The error record: the run-time error being reported, and what the report
// and the fault handling need to know about the process (where the back-trace stops, the stack
// it may read, the executable's load address, the report channel). Taken once at start-up, so
// that the fault path needs no call that is unsafe in a signal handler.
#pragma once

#include <csetjmp>
#include <csignal>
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
    // The program's thread stack, [stack_low, stack_high): the back-trace reads no frame outside
    // it, and a fault of another stack is not the program's. Both 0 until start-up took them.
    uintptr_t stack_low;
    uintptr_t stack_high;
    uintptr_t load_address;  // the executable's, which code_place subtracts
    // While a back-trace is written, a run-time error ends the walk instead of the program.
    bool back_trace_active;
    // How often the end has been entered: a fault during the end comes back to it through
    // run_error. The second time the screen is left alone (its flush may be what faulted),
    // the third time the process ends at once.
    int32_t halting;
    // A processor fault's signal handler is running the end: the main flow may have stopped
    // anywhere, so the end does only what is safe there.
    volatile sig_atomic_t fault_under_way;
    std::jmp_buf back_trace_escape;
    text_channel std_output;
};
extern error_state error_record;

// Records the entry's frame, the stack bounds and the executable's load address, and opens
// std_output on the standard output handle. Runs once at start-up, before any fault can be
// reported.
void prepare_error_report(const void* entry_frame);
