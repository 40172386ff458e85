// The control words the program runs its floating-point arithmetic under: the hardware unit's,
// which start-up and a floating-point fault load, and the extended model's, which starts from
// the same x87 word. Free of the platform seam, so that the arithmetic may use it.
#pragma once

#include <cstdint>

// Invalid operation, division by zero and overflow trapped; denormal, underflow and precision
// masked; 64-bit precision; round to nearest.
inline constexpr uint16_t X87_CONTROL_WORD = 0x1332;
// The same traps and rounding for SSE; flush-to-zero and denormals-are-zero off.
inline constexpr uint32_t SSE_CONTROL_WORD = 0x1900;
