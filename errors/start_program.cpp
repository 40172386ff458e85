#include "errors/error_state.h"
#include "errors/fault_filter.h"
#include "errors/fp_unit.h"
#include "errors/frame_record.h"
#include "errors/runtime.h"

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
