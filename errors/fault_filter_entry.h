// The filter that start-up installs for the faults nothing else handles.
#pragma once

#include "errors/win_process.h"

// Maps the fault to its run-time error and ends the program; never returns to the faulting
// instruction.
LONG fault_filter(EXCEPTION_POINTERS* info);
