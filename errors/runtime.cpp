#include "errors/runtime.h"

#include <csetjmp>

#include "errors/code_place.h"
#include "errors/error_state.h"
#include "errors/report.h"
#include "errors/win_process.h"

uint16_t pending_io_result = 0;
void (*screen_flush_hook)() = nullptr;
void (*terminal_restore_hook)() = nullptr;
error_state errors;

void prepare_error_report(const void* entry_frame) {
    errors.entry_frame = entry_frame;
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    errors.stack_low = low;
    errors.stack_high = high;
    find_load_address();
    open_text_channel(errors.std_output, GetStdHandle(STD_OUTPUT_HANDLE));
}

// Not inlined: its return address is the place of the failed check, and the frame it links to
// is the caller's.
[[gnu::noinline]] void check_io() {
    if (pending_io_result == 0) return;
    uint16_t number = pending_io_result;
    pending_io_result = 0;
    const void* const* own_frame = static_cast<const void* const*>(__builtin_frame_address(0));
    run_error(number, __builtin_return_address(0), own_frame[0]);
}

void run_error(uint16_t number, const void* address, const void* frame) {
    // An error while the end of another is under way does not take its place in the report.
    if (errors.halting == 0 || errors.error_code == 0) {
        errors.error_code = number;
        errors.error_address = address;
        errors.error_frame = frame;
    }
    if (errors.back_trace_active) std::longjmp(errors.back_trace_escape, 1);
    halt_program(errors.error_code);
}

void halt_program(int32_t status) {
    // A fault during the end comes back here through run_error (see errors.halting).
    ++errors.halting;
    if (errors.halting > 2) ExitProcess(static_cast<UINT>(errors.exit_code));
    errors.exit_code = status;
    // The screen is settled and the terminal given back before the report, which goes to the
    // same device when standard output is the terminal and starts at the cursor's row.
    if (errors.halting == 1 && screen_flush_hook != nullptr) screen_flush_hook();
    if (terminal_restore_hook != nullptr) terminal_restore_hook();
    if (errors.error_address != nullptr) write_report(errors.std_output);
    channel_flush(errors.std_output);
    SetUnhandledExceptionFilter(nullptr);
    ExitProcess(static_cast<UINT>(errors.exit_code));
}
