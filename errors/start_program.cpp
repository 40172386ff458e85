// Start-up, and the reset of the floating-point unit, which a floating-point fault repeats
// before its report.
#if defined(__i386__) && !defined(_WIN32)
#include <cpuid.h>
#endif

#include "errors/error_state.h"
#include "errors/fault_filter.h"
#include "errors/fp_control_words.h"
#include "errors/frame_record.h"
#include "errors/runtime.h"
#include "errors/win_process.h"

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

// Not inlined: its frame links to the process entry's, where every back-trace stops.
[[gnu::noinline]] void start_program() {
    const void* const entry_frame = CALLER_FRAME();
    SetUnhandledExceptionFilter(fault_filter);
    reset_floating_point_unit();
    prepare_error_report(entry_frame);
    pending_io_result = 0;
#if defined(__EMSCRIPTEN__)
    // WebAssembly frames link to nothing in memory: the entry is known by the return address
    // of its own frame, the same for as long as it runs.
    error_record.entry_frame = reinterpret_cast<const void*>(emscripten_return_address(1));
#endif
}
