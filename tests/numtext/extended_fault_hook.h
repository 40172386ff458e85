// A fault hook for tests: it records the fault and jumps back to where `faults` started the
// code under test, as the run-time error handling would never return to the operation.
#pragma once

#include <csetjmp>
#include <cstdint>

#include "numtext/fp_environment.h"

struct recorded_fault {
    uint32_t code;
    const void* address;
    const void* frame;
};

inline recorded_fault last_fault;
inline std::jmp_buf fault_return;

[[noreturn]] inline void recording_fault_hook(uint32_t code, const void* address,
                                              const void* frame) {
    last_fault = {code, address, frame};
    std::longjmp(fault_return, 1);
}

// Runs `code` with the recording hook; true when it faulted (last_fault tells how).
template <typename Code>
bool faults(Code code) {
    const fp_fault_handler previous = fp_fault_hook;
    fp_fault_hook = recording_fault_hook;
    last_fault = {};
    if (setjmp(fault_return) != 0) {
        fp_fault_hook = previous;
        return true;
    }
    code();
    fp_fault_hook = previous;
    return false;
}
