#include "errors/fp_unit.h"

#include "errors/fault_filter.h"
#include "numtext/numtext.h"

void reset_floating_point_unit() {
#if defined(__x86_64__) || defined(__i386__)
    const uint16_t x87_control = X87_CONTROL_WORD;
    asm volatile("fninit\n\tfldcw %0" : : "m"(x87_control));
#if defined(__SSE__)
    const uint32_t sse_control = SSE_CONTROL_WORD;
    asm volatile("ldmxcsr %0" : : "m"(sse_control));
#endif
#endif
    fp_reset();
}

void connect_model_faults() {
    fp_fault_hook = raise_fault;
}
