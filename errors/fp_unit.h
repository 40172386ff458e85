// Internal to errors/. The floating-point unit: the hardware's and the extended model's.
#pragma once

// Reinitialises the x87 unit with X87_CONTROL_WORD, loads SSE_CONTROL_WORD into the SSE control
// and status register (x86 only, when SSE is usable), and resets the floating-point model
// through its hook, when one is connected.
void reset_floating_point_unit();
