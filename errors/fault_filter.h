// Internal to errors/. Processor faults as run-time errors.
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
