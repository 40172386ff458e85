// The floating-point environment of the extended model: one control word and one status word,
// like the x87 unit's. Exceptions whose mask bit is clear fault; a fault goes to
// fp_fault_hook, which does not return.
#pragma once

#include <cstdint>

// X87_CONTROL_WORD, the model's word after a reset, and SSE_CONTROL_WORD.
#include "errors/fp_control_words.h"

// Exception bits, the same in the control word (mask) and the status word (flag).
inline constexpr uint16_t FP_INVALID = 0x0001;
inline constexpr uint16_t FP_DENORMAL = 0x0002;
inline constexpr uint16_t FP_ZERO_DIVIDE = 0x0004;
inline constexpr uint16_t FP_OVERFLOW = 0x0008;
inline constexpr uint16_t FP_UNDERFLOW = 0x0010;
inline constexpr uint16_t FP_PRECISION = 0x0020;

// The system codes of the floating-point faults. <windows.h> defines the same names as macros
// with the same values; where it came first, its definitions stand.
#ifndef STATUS_FLOAT_DENORMAL_OPERAND
inline constexpr uint32_t STATUS_FLOAT_DENORMAL_OPERAND = 0xC000008D;
#endif
#ifndef STATUS_FLOAT_DIVIDE_BY_ZERO
inline constexpr uint32_t STATUS_FLOAT_DIVIDE_BY_ZERO = 0xC000008E;
#endif
#ifndef STATUS_FLOAT_INEXACT_RESULT
inline constexpr uint32_t STATUS_FLOAT_INEXACT_RESULT = 0xC000008F;
#endif
#ifndef STATUS_FLOAT_INVALID_OPERATION
inline constexpr uint32_t STATUS_FLOAT_INVALID_OPERATION = 0xC0000090;
#endif
#ifndef STATUS_FLOAT_OVERFLOW
inline constexpr uint32_t STATUS_FLOAT_OVERFLOW = 0xC0000091;
#endif
#ifndef STATUS_FLOAT_UNDERFLOW
inline constexpr uint32_t STATUS_FLOAT_UNDERFLOW = 0xC0000093;
#endif

// Only the exception masks of the control word take effect: the model always rounds to
// nearest, ties to even, to the 64-bit significand.
struct fp_environment {
    uint16_t control_word;
    uint16_t status_word;  // sticky exception flags
    uint16_t pending;      // the unmasked exception bits of a store, waiting for the next
                           // operation of the model (0: none)
};
extern fp_environment fp_env;

// Called with the system code of the fault, the place of the operation that signalled it and
// the frame current there, as a processor fault at that place would present them:
// - address: the return address of the model's operation, the place in its caller right
//   after the call of the operation (an operator, int_part, store_double, ...);
// - frame: the frame of that caller (the link saved in the operation's own frame record), so
//   a back-trace starts there, and its first return address is the caller's own.
// fp_env is consistent when the hook runs: the flags are in the status word and nothing is
// pending any more, so a test hook may longjmp or throw out of it. Must not return to the
// operation; if it does, the process aborts. The frame relies on the frame pointers that the
// whole build keeps.
// Until connect_model_faults sets it, a fault aborts the process.
using fp_fault_handler = void (*)(uint32_t code, const void* address, const void* frame);
extern fp_fault_handler fp_fault_hook;

// Back to X87_CONTROL_WORD with no flag and nothing pending.
void fp_reset();

// Joins the model to the run-time error handling, before start_program: its faults end the
// program as run-time errors, and start-up and a floating-point fault reset it with the
// hardware's unit. (In numtext_model_faults, which needs the errors' start-up.)
void connect_model_faults();
