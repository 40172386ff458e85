// What the POSIX process layer needs to know of Linux (errors/system.h), with glibc (musl has
// the same calls: docs/porting.md): the registers of a fault's signal context on each processor
// we build for, the x87 status word, the fatal signals, the thread's stack and the executable's
// load address. The one file of errors/ that may use the C library's GNU extensions (the
// strict-POSIX fence leaves it out).
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "errors/system_linux.h"
#include "errors/win_process.h"

fault_registers registers_of_fault(const void* signal_context) {
    const mcontext_t& m = static_cast<const ucontext_t*>(signal_context)->uc_mcontext;
    const auto word = [](auto value) { return static_cast<uintptr_t>(value); };
#if defined(__x86_64__)
    return {word(m.gregs[REG_RIP]), word(m.gregs[REG_RSP]), word(m.gregs[REG_RBP]), 0};
#elif defined(__i386__)
    return {word(m.gregs[REG_EIP]), word(m.gregs[REG_ESP]), word(m.gregs[REG_EBP]), 0};
#elif defined(__aarch64__)
    return {word(m.pc), word(m.sp), word(m.regs[29]), 0};
#elif defined(__arm__)
    return {word(m.arm_pc), word(m.arm_sp), word(m.arm_fp), 0};
#elif defined(__riscv)
    return {word(m.__gregs[REG_PC]), word(m.__gregs[REG_SP]), word(m.__gregs[REG_S0]), 0};
#elif defined(__s390x__)
    return {word(m.psw.addr), word(m.gregs[15]), word(m.gregs[11]), 0};
#elif defined(__powerpc64__)
    constexpr int NEXT_INSTRUCTION = 32;
    constexpr int STACK_POINTER = 1;
    return {word(m.gp_regs[NEXT_INSTRUCTION]), word(m.gp_regs[STACK_POINTER]),
            word(m.gp_regs[STACK_POINTER]), 0};
#elif defined(__mips__)
    constexpr int STACK_POINTER = 29;
    constexpr int FRAME_POINTER = 30;
    constexpr int RETURN_ADDRESS = 31;
    return {word(m.pc), word(m.gregs[STACK_POINTER]), word(m.gregs[FRAME_POINTER]),
            word(m.gregs[RETURN_ADDRESS])};
#else
#error "registers_of_fault: a processor this file does not know yet"
#endif
}

uint16_t x87_status_of_fault(const void* signal_context) {
#if defined(__x86_64__) || defined(__i386__)
    const mcontext_t& m = static_cast<const ucontext_t*>(signal_context)->uc_mcontext;
    if (m.fpregs == nullptr) return 0;
#if defined(__x86_64__)
    return static_cast<uint16_t>(m.fpregs->swd);
#else
    return static_cast<uint16_t>(m.fpregs->sw);
#endif
#else
    (void)signal_context;
    return 0;
#endif
}

// Every signal whose default action on Linux ends the process, but the faults of the program's
// own (SIGSEGV, SIGBUS, SIGFPE, SIGILL: the fault filter's) and the two that nothing catches.
// SIGIO and SIGPWR end it here (on the BSDs SIGIO is ignored); SIGSTKFLT is not on MIPS, which
// has SIGEMT. The real-time signals, whose range the C library sets at run time, end it too.
static constexpr int FATAL_SIGNALS[] = {
    // Their default action ends the process.
    SIGHUP,
    SIGINT,
    SIGTERM,
    SIGUSR1,
    SIGUSR2,
    SIGALRM,
    SIGVTALRM,
    SIGPROF,
    SIGPIPE,
    SIGIO,
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
    // Theirs ends it with a core dump.
    SIGQUIT,
    SIGXCPU,
    SIGXFSZ,
    SIGSYS,
    SIGTRAP,
    SIGABRT,
#if defined(SIGEMT)
    SIGEMT,
#endif
};

void posix_for_each_fatal_signal(void (*take)(int signal_number)) {
    for (int signal_number : FATAL_SIGNALS)
        take(signal_number);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        take(signal_number);
}

stack_bounds stack_bounds_from_attributes() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return {0, 0};
    void* low = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attributes, &low, &size) == 0 && low != nullptr;
    pthread_attr_destroy(&attributes);
    if (!known) return {0, 0};
    const auto start = reinterpret_cast<uintptr_t>(low);
    return {start, start + size};
}

// The kernel starts the stack at its top with one word, and below it the executable's name, to
// which the auxiliary vector points, with the arguments and the environment further below. The
// stack grows down by its resource limit, which the kernel keeps free of other mappings; with
// no limit it grows until it meets one, which is not known here, so the system's usual 8 MiB
// stands in for it.
stack_bounds stack_bounds_from_start() {
    constexpr uintptr_t USUAL_STACK_LIMIT = 8 * 1024 * 1024;
    const auto inside = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    const auto* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    if (name == nullptr) return {0, 0};
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t end = reinterpret_cast<uintptr_t>(name) + std::strlen(name) + 1;
    const uintptr_t high = (end + sizeof(void*) + page - 1) / page * page;
    uintptr_t size = USUAL_STACK_LIMIT;
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        size = static_cast<uintptr_t>(std::min<rlim_t>(limit.rlim_cur, high));
    if (inside >= high || high - inside >= size) return {0, 0};
    return {high - size, high};
}

stack_bounds stack_bounds_or_start_values(stack_bounds answer) {
    return answer.high != 0 ? answer : stack_bounds_from_start();
}

stack_bounds thread_stack_bounds() {
    return stack_bounds_or_start_values(stack_bounds_from_attributes());
}

// dladdr gives where the executable's file begins in memory, its ELF header. A position-
// independent one (ET_DYN) is linked at 0, so that is its load address; any other is loaded at
// the addresses it was linked at.
bool load_address_from_symbol(uintptr_t* address) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&load_address_from_symbol), &info) == 0 ||
        info.dli_fbase == nullptr)
        return false;
    const auto* header = static_cast<const ElfW(Ehdr)*>(info.dli_fbase);
    *address = header->e_type == ET_DYN ? reinterpret_cast<uintptr_t>(info.dli_fbase) : 0;
    return true;
}

static int take_first_object(dl_phdr_info* info, size_t, void* address) {
    *static_cast<uintptr_t*>(address) = info->dlpi_addr;
    return 1;
}

uintptr_t load_address_from_loader() {
    uintptr_t address = 0;
    dl_iterate_phdr(take_first_object, &address);
    return address;
}

uintptr_t executable_load_address() {
    uintptr_t address = 0;
    return load_address_from_symbol(&address) ? address : load_address_from_loader();
}
