// The program-wide state of errors/: the error record and the variables of its face, each
// defined here and nowhere else.
#include "errors/error_state.h"

#include "errors/code_place.h"
#include "errors/runtime.h"
#include "errors/win_process.h"

uint16_t pending_io_result = 0;
void (*screen_flush_hook)() = nullptr;
void (*terminal_end_hook)(terminal_end how) = nullptr;
error_state error_record;

void prepare_error_report(const void* entry_frame) {
    error_record.entry_frame = entry_frame;
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    error_record.stack_low = low;
    error_record.stack_high = high;
    find_load_address();
    open_text_channel(error_record.std_output, GetStdHandle(STD_OUTPUT_HANDLE));
}
