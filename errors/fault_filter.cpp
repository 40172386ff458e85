#include "errors/fault_filter.h"

#include "errors/fault_filter_entry.h"
#include "errors/fp_unit.h"
#include "errors/frame_record.h"
#include "errors/runtime.h"
#if defined(_WIN32)
#include "errors/error_state.h"
#include "errors/fault_scope.h"
#endif

fault_mapping map_fault(uint32_t system_code) {
    switch (system_code) {
        case STATUS_FLOAT_DIVIDE_BY_ZERO:
        case STATUS_INTEGER_DIVIDE_BY_ZERO:
            return {200, true};
        case STATUS_ARRAY_BOUNDS_EXCEEDED:
            return {201, false};
        case STATUS_STACK_OVERFLOW:
            return {202, false};
        case STATUS_FLOAT_OVERFLOW:
            return {205, true};
        case STATUS_FLOAT_UNDERFLOW:
        case STATUS_FLOAT_DENORMAL_OPERAND:
            return {206, true};
        case STATUS_FLOAT_INVALID_OPERATION:
        case STATUS_FLOAT_INEXACT_RESULT:
        case STATUS_FLOAT_STACK_CHECK:
            return {207, true};
        case STATUS_INTEGER_OVERFLOW:
            return {215, false};
        case STATUS_ACCESS_VIOLATION:
        case STATUS_ILLEGAL_INSTRUCTION:
            return {216, true};
        case STATUS_CONTROL_C_EXIT:
            return {217, true};
        case STATUS_PRIVILEGED_INSTRUCTION:
            return {218, false};
        default:
            break;
    }
    constexpr uint32_t ERROR_SEVERITY = 0xC0000000;
    if ((system_code & ERROR_SEVERITY) == ERROR_SEVERITY) return {217, true};
    return {255, true};
}

void raise_fault(uint32_t system_code, const void* address, const void* frame) {
    fault_mapping mapping = map_fault(system_code);
    if (mapping.reset_floating_point) reset_floating_point_unit();
    run_error(mapping.error_number, address, frame);
}

LONG fault_filter(EXCEPTION_POINTERS* info) {
#if defined(_WIN32)
    if (!fault_is_programs(*info, errors.stack_low, errors.stack_high)) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
#endif
    const void* frame = reinterpret_cast<const void*>(context_frame(*info->ContextRecord));
    raise_fault(info->ExceptionRecord->ExceptionCode, info->ExceptionRecord->ExceptionAddress,
                frame);
}
