// Internal to errors/. Which of the faults that reach the filter are the program's own, on Windows.
#pragma once

#include <cstdint>

#include "errors/win_process.h"

// False for a fault the filter declines, leaving it to the system: one whose stack pointer lies
// outside the program's thread stack [stack_low, stack_high) (another thread's or a fibre's),
// and one the platform raises for its own purposes and deals with once declined: an access
// violation signalled at a prefetch instruction.
bool fault_is_programs(const EXCEPTION_POINTERS& info, uintptr_t stack_low, uintptr_t stack_high);
