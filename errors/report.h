// Internal to errors/. The run-time error report.
#pragma once

#include "errors/std_output.h"

// The headline, the address line, the back-trace from error_record.error_frame and the empty line.
void write_report(text_channel& channel);

// One line "  $" and the return address for each frame of the chain from start_frame, up to
// and including the frame called by the process entry; at most 9 lines to a character device
// and 257 otherwise. Reads only frames inside the thread's stack, each above the one before, so
// a broken chain ends the walk instead of faulting or looping.
void write_back_trace(text_channel& channel, const void* start_frame);

// Eight upper-case hexadecimal digits, most significant first.
void format_address(uint32_t address, char (&digits)[8]);

#if defined(__EMSCRIPTEN__)
// The back-trace in WebAssembly, whose frames link to nothing in memory: the return addresses
// the engine's stack trace gives, from the frame that returns to error_record.error_address up
// to and including the one called by the process entry (error_record.entry_frame holds the
// entry's own return address here); at most `line_limit` lines.
void write_wasm_back_trace(text_channel& channel, int32_t line_limit);
#endif
