// What the POSIX process layer needs to know of macOS (errors/system.h), on x86-64 and arm64.
// NOT BUILT OR TESTED HERE: no build of ours runs on macOS, and no Apple headers are at hand.
// Written from the system's documented interfaces (<mach/i386/_structs.h> and
// <mach/arm/_structs.h> through <sys/ucontext.h>, pthread_get_stackaddr_np,
// pthread_get_stacksize_np, dladdr(3), signal(3)); docs/porting.md lists what the port needs
// besides.
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ucontext.h>

#include <cstring>

#include "errors/system.h"
#include "errors/win_process.h"

// The machine context is a pointer here, to the thread's saved state.
fault_registers registers_of_fault(const void* signal_context) {
    const auto* m = static_cast<const ucontext_t*>(signal_context)->uc_mcontext;
    const auto word = [](auto value) { return static_cast<uintptr_t>(value); };
#if defined(__x86_64__)
    return {word(m->__ss.__rip), word(m->__ss.__rsp), word(m->__ss.__rbp), 0};
#elif defined(__aarch64__)
    return {word(m->__ss.__pc), word(m->__ss.__sp), word(m->__ss.__fp), 0};
#else
#error "registers_of_fault: a processor this file does not know yet"
#endif
}

uint16_t x87_status_of_fault(const void* signal_context) {
#if defined(__x86_64__)
    // A structure of the status word's bit fields, in the word's own layout.
    const auto* m = static_cast<const ucontext_t*>(signal_context)->uc_mcontext;
    uint16_t status = 0;
    static_assert(sizeof m->__fs.__fpu_fsw == sizeof status);
    std::memcpy(&status, &m->__fs.__fpu_fsw, sizeof status);
    return status;
#else
    (void)signal_context;
    return 0;
#endif
}

// Every signal whose default action on macOS ends the process, but the program's own faults
// and SIGKILL. SIGIO, SIGURG, SIGWINCH and SIGINFO are ignored by default here; SIGXCPU and
// SIGXFSZ end the process without a core. macOS has no real-time signals.
static constexpr int FATAL_SIGNALS[] = {
    // Their default action ends the process.
    SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPIPE, SIGXCPU,
    SIGXFSZ,
    // Theirs ends it with a core dump.
    SIGQUIT, SIGSYS, SIGTRAP, SIGABRT, SIGEMT};

void posix_for_each_fatal_signal(void (*take)(int signal_number)) {
    for (int signal_number : FATAL_SIGNALS)
        take(signal_number);
}

// The calls give the stack's top, its highest address, and its size.
stack_bounds thread_stack_bounds() {
    const pthread_t self = pthread_self();
    const auto high = reinterpret_cast<uintptr_t>(pthread_get_stackaddr_np(self));
    const size_t size = pthread_get_stacksize_np(self);
    if (high == 0 || size == 0 || size > high) return {0, 0};
    return {high - size, high};
}

// dladdr gives the executable's Mach-O header, the start of its __TEXT segment: a report's
// places are offsets from it (docs/porting.md: how atos reads them).
uintptr_t executable_load_address() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&executable_load_address), &info) == 0) return 0;
    return reinterpret_cast<uintptr_t>(info.dli_fbase);
}
