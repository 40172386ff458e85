// Internal to errors/. The floating-point unit: the hardware's and the extended model's.
#pragma once

// Reinitialises the x87 unit with X87_CONTROL_WORD, loads SSE_CONTROL_WORD into the SSE control
// and status register (x86 only, when SSE is usable), and sets the extended model back to the
// same control word with no flag and nothing pending.
void reset_floating_point_unit();

// The extended model hands its faults to the fault handling from here on.
void connect_model_faults();
