// Internal to errors/. Processor faults as run-time errors, and the floating-point unit that
// start-up sets and a fault resets.
#pragma once

#include <cstdint>

#include "errors/win_process.h"

struct fault_mapping {
    uint16_t error_number;
    bool reset_floating_point;  // the pending fault must go before the report can be written
};

// The run-time error number of a fault's system code, and whether the floating-point unit is
// reset first.
fault_mapping map_fault(uint32_t system_code);

// The filter that start-up installs for the faults nothing else handles: maps the fault to its
// run-time error and ends the program; never returns to the faulting instruction.
LONG fault_filter(EXCEPTION_POINTERS* info);

// Reinitialises the x87 unit with X87_CONTROL_WORD, loads SSE_CONTROL_WORD into the SSE control
// and status register (x86 only, when SSE is usable), and resets the floating-point model
// through its hook, when one is connected. Defined with start-up (errors/start_program.cpp).
void reset_floating_point_unit();
