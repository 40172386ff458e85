/*
 * Turns a processor fault into a run-time error and ends the program with it. fault_filter takes
 * the fault and passes its code, address and frame to raise_fault, which looks the code up with
 * map_fault and hands the resulting number to run_error.
 */
#include "errors/fault_filter.h"

#include "errors/error_state.h"
#include "errors/frame_record.h"
#include "errors/runtime.h"
#if defined(_WIN32)
#include "errors/fault_scope.h"
#endif

// The fault table.
fault_mapping map_fault(uint32_t system_code) {
    switch (system_code) {
        case STATUS_FLOAT_DIVIDE_BY_ZERO:
        case STATUS_INTEGER_DIVIDE_BY_ZERO:
            return {DIVISION_BY_ZERO, true};
        case STATUS_ARRAY_BOUNDS_EXCEEDED:
            return {ARRAY_BOUNDS_EXCEEDED, false};
        case STATUS_STACK_OVERFLOW:
            return {STACK_OVERFLOW, false};
        case STATUS_FLOAT_OVERFLOW:
            return {FLOATING_POINT_OVERFLOW, true};
        case STATUS_FLOAT_UNDERFLOW:
        case STATUS_FLOAT_DENORMAL_OPERAND:
            return {FLOATING_POINT_UNDERFLOW, true};
        case STATUS_FLOAT_INVALID_OPERATION:
        case STATUS_FLOAT_INEXACT_RESULT:
        case STATUS_FLOAT_STACK_CHECK:
            return {INVALID_FLOATING_POINT_OPERATION, true};
        case STATUS_INTEGER_OVERFLOW:
            return {INTEGER_OVERFLOW, false};
        case STATUS_ACCESS_VIOLATION:
        case STATUS_ILLEGAL_INSTRUCTION:
            return {ACCESS_VIOLATION, true};
        case STATUS_CONTROL_C_EXIT:
            return {CONSOLE_INTERRUPT_EXIT, true};
        case STATUS_PRIVILEGED_INSTRUCTION:
            return {PRIVILEGED_INSTRUCTION, false};
        default:
            break;
    }
    constexpr uint32_t ERROR_SEVERITY = 0xC0000000;
    // Any other code of error severity ends the program as the console interrupt does.
    if ((system_code & ERROR_SEVERITY) == ERROR_SEVERITY) return {CONSOLE_INTERRUPT_EXIT, true};
    // Codes without both top bits set end here: 0x80000003 masked gives 0x80000000, which is not
    // 0xC0000000.
    return {OTHER_FAULT, true};
}

void raise_fault(uint32_t system_code, const void* address, const void* frame) {
    fault_mapping mapping = map_fault(system_code);
    // Comes before run_error, whose report could otherwise run into the fault that is still
    // pending.
    if (mapping.reset_floating_point) reset_floating_point_unit();
    run_error(mapping.error_number, address, frame);
}

LONG fault_filter(EXCEPTION_POINTERS* info) {
#if defined(_WIN32)
    // A declined fault leaves before fault_under_way is set, so the error record stays as it was.
    if (!fault_is_programs(*info, error_record.stack_low, error_record.stack_high)) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
#endif
    const void* frame = reinterpret_cast<const void*>(context_frame(*info->ContextRecord));
    // Set before raise_fault, because the end of the program that follows has to know it may do
    // only what is safe in a signal handler.
    error_record.fault_under_way = 1;
    raise_fault(info->ExceptionRecord->ExceptionCode, info->ExceptionRecord->ExceptionAddress,
                frame);
}
