// Internal to errors/. What the POSIX process layer needs to know of the system it runs on,
// which each system's own file answers: errors/system_linux.cpp here, and the versions for
// FreeBSD and macOS (errors/system_freebsd.cpp, errors/system_darwin.cpp), which no build here
// compiles. Everything else of the layer keeps to POSIX, and the build's strict-POSIX fence
// (the target strict_posix) compiles it as such; a new system is one new file of these answers
// (docs/porting.md).
//
// Each system file also gives the list of its fatal signals (posix_for_each_fatal_signal in
// errors/win_process.h), which the terminal host takes.
#pragma once

#include <cstdint>

// The registers of a fault's signal context that the fault handling reads, by their part in a
// call; errors/fault_signals_posix.cpp makes the processor's frame of them.
struct fault_registers {
    uintptr_t place;  // the instruction the fault was signalled at
    uintptr_t stack;  // the stack pointer
    // The frame pointer: rbp, ebp, x29, r11 on 32-bit Arm and on s390x, s0 on RISC-V, $fp on
    // MIPS; the stack pointer on POWER, whose frame it is.
    uintptr_t frame;
    uintptr_t return_register;  // $ra on MIPS, where a fault in a leaf needs it; 0 elsewhere
};

// `signal_context` is the third argument of an SA_SIGINFO handler.
fault_registers registers_of_fault(const void* signal_context);

// The x87 status word saved in the context; 0 where the processor has no x87 unit or the
// context holds no copy of its state.
uint16_t x87_status_of_fault(const void* signal_context);

struct stack_bounds {
    uintptr_t low;
    uintptr_t high;
};

// The calling thread's stack [low, high) as far as it may grow; {0, 0} when it cannot be found.
stack_bounds thread_stack_bounds();

// What was added to every address of the executable's file when it was loaded (0 for an
// executable that is not position-independent).
uintptr_t executable_load_address();
