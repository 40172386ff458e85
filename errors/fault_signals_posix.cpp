// The unhandled-fault filter on POSIX: the fatal signals of the program's own faults, caught on
// an alternate stack and handed to the filter as a fault record with the system code.
#include <signal.h>

#include <csignal>
#include <cstdint>

#include "errors/error_state.h"
#include "errors/frame_record.h"
#include "errors/runtime.h"
#include "errors/system.h"
#include "errors/win_process.h"

// What the system keeps on Windows: the installed filter and the stack the faults run on.
static LPTOP_LEVEL_EXCEPTION_FILTER installed_filter = nullptr;

// Big enough for the whole end of the program, which runs on it after a stack overflow.
static constexpr size_t ALTERNATE_STACK_SIZE = 256 * 1024;
alignas(16) static uint8_t alternate_stack[ALTERNATE_STACK_SIZE];

static constexpr int FAULT_SIGNALS[] = {SIGFPE, SIGSEGV, SIGBUS, SIGILL};

// A fault this close to the stack pointer, with the stack pointer this close to the lowest
// address of the program's stack (as the error record holds it from start-up on), is the stack
// running out rather than a bad pointer.
static constexpr uintptr_t STACK_OVERFLOW_REACH = 64 * 1024;
static constexpr uintptr_t STACK_OVERFLOW_MARGIN = 1024 * 1024;

#if defined(__arm__) || defined(__riscv)
// The frame current at a fault, `frame` being the frame pointer. A function that calls nothing
// saves its caller's frame pointer where another keeps its return address, which stays in its
// register: such a frame has no record, and the current frame is the caller's, as on x86-64,
// where such a function keeps no frame at all.
static uintptr_t frame_at_fault(uintptr_t frame) {
    const uintptr_t word =
        frame + static_cast<uintptr_t>(RETURN_ADDRESS_WORD * intptr_t{sizeof(uintptr_t)});
    if (!words_in_stack(word, 1, error_record.stack_low, error_record.stack_high)) return frame;
    const uintptr_t saved = *reinterpret_cast<const uintptr_t*>(word);
    return saved > frame && saved < error_record.stack_high ? saved : frame;
}
#endif

// The processor's frame at the fault, from the registers the system saved (errors/system.h).
static void fill_context(const void* signal_context, CONTEXT& registers) {
    const fault_registers saved = registers_of_fault(signal_context);
#if defined(__x86_64__)
    registers.Rip = saved.place;
    registers.Rsp = saved.stack;
    registers.Rbp = saved.frame;
#elif defined(__i386__)
    registers.Eip = static_cast<uint32_t>(saved.place);
    registers.Esp = static_cast<uint32_t>(saved.stack);
    registers.Ebp = static_cast<uint32_t>(saved.frame);
#elif defined(__aarch64__)
    registers.Pc = saved.place;
    registers.Sp = saved.stack;
    registers.Fp = saved.frame;
#elif defined(__s390x__)
    registers.Psw = saved.place;
    registers.R15 = saved.stack;
    // The back chain at the stack pointer links to the frame of the faulting function. After a
    // stack overflow the stack pointer lies below the stack, where the prologue could not store
    // the back chain; the frame is then the caller's frame pointer (r11), which is the caller's
    // stack pointer and so the faulting function's stack pointer at its entry.
    const uintptr_t sp = saved.stack;
    const uintptr_t caller_frame = saved.frame;
    if (words_in_stack(sp, 1, error_record.stack_low, error_record.stack_high))
        registers.BackChain = *reinterpret_cast<const uint64_t*>(sp);
    else if (words_in_stack(caller_frame, 1, error_record.stack_low, error_record.stack_high))
        registers.BackChain = caller_frame;
    else
        registers.BackChain = 0;
#elif defined(__arm__) || defined(__riscv)
    registers.Pc = saved.place;
    registers.Sp = saved.stack;
    registers.Frame = frame_at_fault(saved.frame);
#elif defined(__powerpc64__)
    // A function that calls nothing saves no return address, but nothing in its frame tells
    // it from one that does: its fault's first back-trace line is the return address that a
    // function called before it saved in the same caller's frame.
    registers.Iar = saved.place;
    registers.Gpr1 = saved.stack;
#elif defined(__mips__)
    registers.Fir = saved.place;
    registers.IntSp = saved.stack;
    registers.Frame = frame_at_fault_mips(saved.place, saved.frame, saved.return_register);
#else
#error "fill_context: unsupported processor"
#endif
}

// The x87 unit's stack fault flag: an invalid operation that was a stack overflow or underflow.
static bool x87_stack_fault(const void* signal_context) {
    constexpr uint16_t X87_STACK_FAULT_FLAG = 0x0040;
    return (x87_status_of_fault(signal_context) & X87_STACK_FAULT_FLAG) != 0;
}

static DWORD system_code_of(int signal_number, const siginfo_t* info, const void* context,
                            const CONTEXT& registers) {
    switch (signal_number) {
        case SIGFPE:
            switch (info->si_code) {
                case FPE_INTDIV:
                    return STATUS_INTEGER_DIVIDE_BY_ZERO;
                case FPE_INTOVF:
                    return STATUS_INTEGER_OVERFLOW;
                case FPE_FLTDIV:
                    return STATUS_FLOAT_DIVIDE_BY_ZERO;
                case FPE_FLTOVF:
                    return STATUS_FLOAT_OVERFLOW;
                case FPE_FLTUND:
                    return STATUS_FLOAT_UNDERFLOW;
                case FPE_FLTRES:
                    return STATUS_FLOAT_INEXACT_RESULT;
                case FPE_FLTSUB:
                    return STATUS_ARRAY_BOUNDS_EXCEEDED;
                default:
                    return x87_stack_fault(context) ? STATUS_FLOAT_STACK_CHECK
                                                    : STATUS_FLOAT_INVALID_OPERATION;
            }
        case SIGILL:
            return info->si_code == ILL_PRVOPC ? STATUS_PRIVILEGED_INSTRUCTION
                                               : STATUS_ILLEGAL_INSTRUCTION;
        case SIGSEGV: {
            uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
            uintptr_t sp = context_stack(registers);
            bool near_sp =
                address + STACK_OVERFLOW_REACH >= sp && address <= sp + STACK_OVERFLOW_REACH;
            if (error_record.stack_high != 0 && near_sp &&
                sp < error_record.stack_low + STACK_OVERFLOW_MARGIN)
                return STATUS_STACK_OVERFLOW;
            return STATUS_ACCESS_VIOLATION;
        }
        default:
            return STATUS_ACCESS_VIOLATION;
    }
}

static void on_fault(int signal_number, siginfo_t* info, void* context) {
    LPTOP_LEVEL_EXCEPTION_FILTER filter = installed_filter;
    // A signal sent by another process (si_code <= 0) is no fault of this program.
    if (filter != nullptr && info->si_code > 0) {
        EXCEPTION_RECORD record{};
        CONTEXT registers{};
        fill_context(context, registers);
        record.ExceptionCode = system_code_of(signal_number, info, context, registers);
        record.ExceptionAddress = reinterpret_cast<PVOID>(context_place(registers));
        EXCEPTION_POINTERS pointers{&record, &registers};
        if (filter(&pointers) == EXCEPTION_CONTINUE_EXECUTION) return;
    }
    // Declined, or sent by another process: the system's own end of the process, as if nothing
    // had been installed, once the terminal has been given back.
    if (terminal_end_hook != nullptr) terminal_end_hook(terminal_end::at_once);
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
    LPTOP_LEVEL_EXCEPTION_FILTER previous = installed_filter;
    installed_filter = filter;
    if (filter == nullptr) {
        for (int signal_number : FAULT_SIGNALS)
            signal(signal_number, SIG_DFL);
        return previous;
    }
    if (previous != nullptr) return previous;

    stack_t alternate{};
    alternate.ss_sp = alternate_stack;
    alternate.ss_size = sizeof alternate_stack;
    sigaltstack(&alternate, nullptr);

    struct sigaction action {};
    action.sa_sigaction = on_fault;
    // SA_NODEFER: a fault while the report is written (the back-trace) must reach us again.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal_number : FAULT_SIGNALS)
        sigaction(signal_number, &action, nullptr);
    // A closed or broken standard output makes the write fail instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
    return previous;
}
