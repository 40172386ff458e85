// Where each processor keeps a call's frame record, counted in words from the frame, and the
// caller's frame of the function that CALLER_FRAME is written in. Free of the platform seam, so
// that any code of ours may hand its caller's frame to a run-time error.
#pragma once

#include <cstdint>

// x86-64, i686, aarch64: the frame pointer points at the pair (saved frame pointer, return
// address) that the prologue pushed. s390x, built with -mbackchain: the frame is the stack
// pointer at the function's entry, where the caller's back chain word points to the caller's
// own frame and where the function saved its registers, r14 (the return address) 14 words in.
// 32-bit Arm in Arm mode (Thumb code keeps no frame chain): the frame pointer points at the
// saved lr, the saved frame pointer one word below. RISC-V: s0 is the top of the frame, the
// return address one word below it, the saved s0 two. POWER: the frame is the stack pointer,
// whose first word is the back chain to the caller's; a function saves its return address in
// its caller's frame, two words in (RETURN_ADDRESS_IN_LINKED_FRAME).
#if defined(__s390x__)
inline constexpr intptr_t LINK_WORD = 0;
inline constexpr intptr_t RETURN_ADDRESS_WORD = 14;
#elif defined(__arm__)
inline constexpr intptr_t LINK_WORD = -1;
inline constexpr intptr_t RETURN_ADDRESS_WORD = 0;
#elif defined(__riscv)
inline constexpr intptr_t LINK_WORD = -2;
inline constexpr intptr_t RETURN_ADDRESS_WORD = -1;
#elif defined(__powerpc64__)
inline constexpr intptr_t LINK_WORD = 0;
inline constexpr intptr_t RETURN_ADDRESS_WORD = 2;
#else
inline constexpr intptr_t LINK_WORD = 0;
inline constexpr intptr_t RETURN_ADDRESS_WORD = 1;
#endif
inline constexpr bool RETURN_ADDRESS_IN_LINKED_FRAME =
#if defined(__powerpc64__)
    true;
#else
    false;
#endif

#if defined(__mips__)
// MIPS keeps no chain at fixed offsets: $fp is the bottom of a frame whose size only the code
// knows, and the step to the caller's frame goes through the code (errors/frame_unwind.h,
// errors/frame_unwind_mips.cpp). The caller's frame is its $fp, which equals its $sp at the
// call: what __builtin_dwarf_cfa() gives.
#define CALLER_FRAME() (static_cast<const void*>(__builtin_dwarf_cfa()))
#else
// The frame of the function that called the one this is written in: the link of its record.
#define CALLER_FRAME() (static_cast<const void* const*>(__builtin_frame_address(0))[LINK_WORD])
#endif
