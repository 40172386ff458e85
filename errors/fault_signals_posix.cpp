// The unhandled-fault filter on POSIX: the fatal signals of the program's own faults, caught on
// an alternate stack and handed to the filter as a fault record with the system code.
#include <signal.h>
#include <ucontext.h>
#include <csignal>
#include <cstdint>

#include "errors/error_state.h"
#include "errors/frame_record.h"
#include "errors/runtime.h"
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

static void fill_context(const ucontext_t* context, CONTEXT& registers) {
#if defined(__x86_64__)
    registers.Rip = static_cast<uint64_t>(context->uc_mcontext.gregs[REG_RIP]);
    registers.Rsp = static_cast<uint64_t>(context->uc_mcontext.gregs[REG_RSP]);
    registers.Rbp = static_cast<uint64_t>(context->uc_mcontext.gregs[REG_RBP]);
#elif defined(__i386__)
    registers.Eip = static_cast<uint32_t>(context->uc_mcontext.gregs[REG_EIP]);
    registers.Esp = static_cast<uint32_t>(context->uc_mcontext.gregs[REG_ESP]);
    registers.Ebp = static_cast<uint32_t>(context->uc_mcontext.gregs[REG_EBP]);
#elif defined(__aarch64__)
    registers.Pc = context->uc_mcontext.pc;
    registers.Sp = context->uc_mcontext.sp;
    registers.Fp = context->uc_mcontext.regs[29];
#elif defined(__s390x__)
    registers.Psw = context->uc_mcontext.psw.addr;
    registers.R15 = context->uc_mcontext.gregs[15];
    // The back chain at the stack pointer links to the frame of the faulting function; after a
    // stack overflow the stack pointer may lie below the stack.
    const uintptr_t sp = static_cast<uintptr_t>(registers.R15);
    registers.BackChain =
        sp >= error_record.stack_low && sp + sizeof(uint64_t) <= error_record.stack_high
            ? *reinterpret_cast<const uint64_t*>(sp)
            : 0;
#else
#error "fill_context: unsupported processor"
#endif
}

static bool x87_stack_fault(const ucontext_t* context) {
#if defined(__x86_64__) || defined(__i386__)
    constexpr uint16_t X87_STACK_FAULT_FLAG = 0x0040;
#endif
#if defined(__x86_64__)
    return context->uc_mcontext.fpregs != nullptr &&
           (context->uc_mcontext.fpregs->swd & X87_STACK_FAULT_FLAG) != 0;
#elif defined(__i386__)
    return context->uc_mcontext.fpregs != nullptr &&
           (context->uc_mcontext.fpregs->sw & X87_STACK_FAULT_FLAG) != 0;
#else
    (void)context;
    return false;
#endif
}

static DWORD system_code_of(int signal_number, const siginfo_t* info, const ucontext_t* context,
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

static void on_fault(int signal_number, siginfo_t* info, void* raw_context) {
    const ucontext_t* context = static_cast<const ucontext_t*>(raw_context);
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
