// What the POSIX process layer needs to know of FreeBSD (errors/system.h), on x86-64 and
// aarch64. NOT BUILT OR TESTED HERE: no build of ours runs on FreeBSD, and no FreeBSD headers
// are at hand. Written from the system's documented interfaces (<machine/ucontext.h>,
// pthread_attr_get_np(3), dladdr(3), signal(3)); docs/porting.md lists what the port needs
// besides.
#include <dlfcn.h>
#include <elf.h>
#include <pthread.h>
#include <pthread_np.h>
#include <signal.h>
#include <ucontext.h>

#include <cstring>

#include "errors/system.h"
#include "errors/win_process.h"

fault_registers registers_of_fault(const void* signal_context) {
    const mcontext_t& m = static_cast<const ucontext_t*>(signal_context)->uc_mcontext;
    const auto word = [](auto value) { return static_cast<uintptr_t>(value); };
#if defined(__x86_64__)
    return {word(m.mc_rip), word(m.mc_rsp), word(m.mc_rbp), 0};
#elif defined(__aarch64__)
    return {word(m.mc_gpregs.gp_elr), word(m.mc_gpregs.gp_sp), word(m.mc_gpregs.gp_x[29]), 0};
#else
#error "registers_of_fault: a processor this file does not know yet"
#endif
}

// The context keeps the FXSAVE image of the x87 and SSE state, whose status word is its
// second 16-bit word, when the thread had used the unit.
uint16_t x87_status_of_fault(const void* signal_context) {
#if defined(__x86_64__)
    const mcontext_t& m = static_cast<const ucontext_t*>(signal_context)->uc_mcontext;
    if (m.mc_fpformat != _MC_FPFMT_XMM) return 0;
    uint16_t status = 0;
    std::memcpy(&status, reinterpret_cast<const char*>(m.mc_fpstate) + 2, sizeof status);
    return status;
#else
    (void)signal_context;
    return 0;
#endif
}

// Every signal whose default action on FreeBSD ends the process, but the program's own faults
// and SIGKILL. SIGIO, SIGURG, SIGWINCH, SIGINFO, SIGTHR and SIGLIBRT are ignored by default
// here; SIGXCPU and SIGXFSZ end the process without a core.
static constexpr int FATAL_SIGNALS[] = {
    // Their default action ends the process.
    SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPIPE, SIGXCPU,
    SIGXFSZ,
    // Theirs ends it with a core dump.
    SIGQUIT, SIGSYS, SIGTRAP, SIGABRT, SIGEMT};

void posix_for_each_fatal_signal(void (*take)(int signal_number)) {
    for (int signal_number : FATAL_SIGNALS)
        take(signal_number);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        take(signal_number);
}

stack_bounds thread_stack_bounds() {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return {0, 0};
    void* low = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_get_np(pthread_self(), &attributes) == 0 &&
                       pthread_attr_getstack(&attributes, &low, &size) == 0 && low != nullptr;
    pthread_attr_destroy(&attributes);
    if (!known) return {0, 0};
    const auto start = reinterpret_cast<uintptr_t>(low);
    return {start, start + size};
}

// dladdr gives where the executable's file begins in memory, its ELF header. A position-
// independent one (ET_DYN) is linked at 0, so that is its load address; any other is loaded at
// the addresses it was linked at.
uintptr_t executable_load_address() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&executable_load_address), &info) == 0 ||
        info.dli_fbase == nullptr)
        return 0;
#if defined(__LP64__)
    const auto* header = static_cast<const Elf64_Ehdr*>(info.dli_fbase);
#else
    const auto* header = static_cast<const Elf32_Ehdr*>(info.dli_fbase);
#endif
    return header->e_type == ET_DYN ? reinterpret_cast<uintptr_t>(info.dli_fbase) : 0;
}
