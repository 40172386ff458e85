#include "errors/fp_unit.h"

#if defined(__i386__) && !defined(_WIN32)
#include <cpuid.h>
#elif defined(_WIN32)
#include "errors/win_process.h"
#endif

#include "errors/fp_control_words.h"
#include "errors/runtime.h"

#if defined(__x86_64__) || defined(__i386__)
// Whether the processor has SSE and the system saves its state: every x86-64 processor does; a
// 32-bit one is asked at run time, since the same program runs on processors with and without.
static bool sse_usable() {
#if defined(__x86_64__)
    return true;
#elif !defined(_WIN32)
    // The processor's feature bits: SSE, and FXSR, the save of the SSE state, which the
    // system turns on whenever the processor has it. (The C library's copy of the feature bits
    // is not the processor's on every system.) No system call: safe in a signal handler.
    constexpr unsigned SSE = 1U << 25;
    constexpr unsigned FXSR = 1U << 24;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (edx & (SSE | FXSR)) == (SSE | FXSR);
#else
    return IsProcessorFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE) != 0;
#endif
}
#endif

void reset_floating_point_unit() {
#if defined(__x86_64__) || defined(__i386__)
    const uint16_t x87_control = X87_CONTROL_WORD;
    asm volatile("fninit\n\tfldcw %0" : : "m"(x87_control));
    if (sse_usable()) {
        const uint32_t sse_control = SSE_CONTROL_WORD;
        asm volatile("ldmxcsr %0" : : "m"(sse_control));
    }
#endif
    if (floating_point_model_reset_hook != nullptr) floating_point_model_reset_hook();
}

void (*floating_point_model_reset_hook)() = nullptr;
