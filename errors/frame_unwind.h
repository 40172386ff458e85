// Internal to errors/. The back-trace's step from a frame to its caller's where the frame links
// alone make no chain: on Windows x64 a function's frame pointer may point anywhere inside its
// frame (below the registers it saves), and only the image's unwind data tells where the caller's
// frame pointer and the return address lie. On MIPS only the code tells a frame's size.
#pragma once

#include <cstdint>

// The caller's frame pointer and the return address into it, for `frame`, the frame of the
// function that `place` lies in; `place` then becomes the return address, the place in the
// caller for the next step. False when the function has no unwind data or no frame pointer:
// the chain ends. A walk starts with the place of the error, in the function whose frame the
// start frame is.
bool frame_unwind(uintptr_t& place, uintptr_t frame, uintptr_t& link, uintptr_t& return_address);
