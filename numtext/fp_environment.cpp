// The floating-point environment of the extended model and the way its faults leave it.
#include "numtext/fp_environment.h"

#include <cstdlib>

#include "numtext/extended_internal.h"

fp_environment fp_env = {X87_CONTROL_WORD, 0, 0};

namespace {

// Until the run-time error handling connects its fault filter, a fault ends the process.
[[noreturn]] void fp_fault_abort(uint32_t, const void*, const void*) {
    std::abort();
}

}  // namespace

fp_fault_handler fp_fault_hook = fp_fault_abort;

void fp_reset() {
    fp_env = {X87_CONTROL_WORD, 0, 0};
}

uint32_t fault_code_of(uint16_t unmasked) {
    if ((unmasked & FP_INVALID) != 0) return STATUS_FLOAT_INVALID_OPERATION;
    if ((unmasked & FP_ZERO_DIVIDE) != 0) return STATUS_FLOAT_DIVIDE_BY_ZERO;
    if ((unmasked & FP_DENORMAL) != 0) return STATUS_FLOAT_DENORMAL_OPERAND;
    if ((unmasked & FP_OVERFLOW) != 0) return STATUS_FLOAT_OVERFLOW;
    if ((unmasked & FP_UNDERFLOW) != 0) return STATUS_FLOAT_UNDERFLOW;
    return STATUS_FLOAT_INEXACT_RESULT;
}

void fp_fault_unmasked(uint16_t unmasked, const void* address, const void* frame) {
    fp_fault(fault_code_of(unmasked), address, frame);
}

void fp_fault_pending(const void* address, const void* frame) {
    const uint16_t pending = fp_env.pending;
    fp_env.pending = 0;
    fp_fault(fault_code_of(pending), address, frame);
}

void fp_fault(uint32_t code, const void* address, const void* frame) {
    fp_fault_hook(code, address, frame);
    // A hook that returns breaks its contract; the operation has no result to go on with.
    std::abort();
}
