// A program that starts as the calculator does and then faults in the way its argument names,
// so that the fault takes the real Windows road: the system, the unhandled-fault filter, the
// report on standard output and the exit status.
#include <cfloat>
#include <cstring>

#include "errors/runtime.h"
#include "errors/win_process.h"
#include "numtext/fp_environment.h"

static volatile long double huge_value = LDBL_MAX;
static volatile long double x87_result = 0;
// With overflow trapped in the SSE control word, the product faults at once.
static volatile double huge_double = 1e308;
static volatile double sse_result = 0;
static int* volatile nowhere = nullptr;

[[gnu::noinline]] static void access_violation() {
    *nowhere = 1;
}

// The product overflows; with overflow trapped the x87 unit signals it at its next instruction.
[[gnu::noinline]] static void x87_overflow() {
    x87_result = huge_value * huge_value;
}

// Twelve frames of the same function above the fault, each with its frame pointer; the call
// after the recursive one keeps it from becoming a jump.
[[gnu::noinline]] static void descend(int depth) {
    if (depth == 0) {
        *nowhere = 1;
    } else {
        descend(depth - 1);
    }
    huge_value = huge_value;
}

static DWORD WINAPI fault_on_another_thread(LPVOID) {
    access_violation();
    return 0;
}

int main(int argc, char** argv) {
    connect_model_faults();
    start_program();
    const char* fault = argc > 1 ? argv[1] : "";
    if (std::strcmp(fault, "access") == 0) access_violation();
    if (std::strcmp(fault, "x87") == 0) x87_overflow();
    if (std::strcmp(fault, "deep") == 0) descend(12);
    if (std::strcmp(fault, "sse") == 0) sse_result = huge_double * huge_double;
    if (std::strcmp(fault, "thread") == 0) {
        HANDLE thread = CreateThread(nullptr, 0, fault_on_another_thread, nullptr, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
    }
    halt_program(0);
}
