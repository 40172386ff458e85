// The back-trace's step from a frame to its caller's where the frame links alone make no chain:
// on Windows x64 a function's frame pointer may point anywhere inside its frame (below the
// registers it saves), and only the image's unwind data tells where the caller's frame pointer
// and the return address lie.
#pragma once

#include <cstdint>

// REQUIRES: `place` is a code address inside the function whose frame the walk starts with.
void frame_unwind_begin(const void* place);

// The caller's frame pointer and the return address into it, for the frame that follows the
// previous step's (the first time: the frame of the function at frame_unwind_begin's place).
// False when the function has no unwind data or no frame pointer: the chain ends.
bool frame_unwind(uintptr_t frame, uintptr_t& link, uintptr_t& return_address);
