#include "errors/runtime.h"

#include <csetjmp>

#include "errors/error_state.h"
#include "errors/frame_record.h"
#include "errors/report.h"
#include "errors/win_process.h"

// Not inlined: its return address is the place of the failed check, and the frame it links to
// is the caller's.
[[gnu::noinline]] void check_io() {
    if (pending_io_result == 0) return;
    uint16_t number = pending_io_result;
    pending_io_result = 0;
    run_error(number, __builtin_return_address(0), CALLER_FRAME());
}

void run_error(uint16_t number, const void* address, const void* frame) {
    // An error while the end of another is under way does not take its place in the report.
    if (error_record.halting == 0 || error_record.error_code == 0) {
        error_record.error_code = number;
        error_record.error_address = address;
        error_record.error_frame = frame;
    }
    if (error_record.back_trace_active) std::longjmp(error_record.back_trace_escape, 1);
    halt_program(error_record.error_code);
}

void halt_program(int32_t status) {
    // A fault during the end comes back here through run_error (see error_record.halting).
    ++error_record.halting;
    if (error_record.halting > 2) ExitProcess(static_cast<UINT>(error_record.exit_code));
    error_record.exit_code = status;
    // The screen is settled and the terminal given back before the report, which goes to the
    // same device when standard output is the terminal and starts at the cursor's row. After a
    // fault this runs in its signal handler, where nothing may draw, read, wait for long or stop
    // the process: the terminal gets the prepared bytes that give it back, and what was drawn
    // since the last batch point is lost. Only a defect raises a fault in this program, so a
    // handler kept safe weighs more than those few cells.
    const bool settled = error_record.halting == 1 && error_record.fault_under_way == 0;
    if (settled && screen_flush_hook != nullptr) screen_flush_hook();
    if (terminal_end_hook != nullptr)
        terminal_end_hook(settled ? terminal_end::normal : terminal_end::at_once);
    if (error_record.error_address != nullptr) write_report(error_record.std_output);
    channel_flush(error_record.std_output);
    SetUnhandledExceptionFilter(nullptr);
    ExitProcess(static_cast<UINT>(error_record.exit_code));
}
