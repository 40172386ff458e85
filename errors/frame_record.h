// Where each processor keeps a call's frame record: the link to the caller's frame and the
// return address into the caller. A frame is what __builtin_frame_address(0) yields inside the
// function (and what context_frame gives for a fault there); its first word is the link on
// every processor here, so `frame[0]` is the caller's frame everywhere.
#pragma once

#include <cstdint>

#include "errors/win_process.h"

struct frame_record {
    uintptr_t link;            // the caller's frame
    uintptr_t return_address;  // the place in the caller right after the call
};

// x86-64, i686, aarch64: the frame pointer points at the pair (saved frame pointer, return
// address) that the prologue pushed. s390x, built with -mbackchain: the frame is the stack
// pointer at the function's entry, where the caller's back chain word points to the caller's
// own frame and where the function saved its registers, r14 (the return address) 14 words in.
#if defined(__s390x__)
inline constexpr uintptr_t RETURN_ADDRESS_WORD = 14;
#else
inline constexpr uintptr_t RETURN_ADDRESS_WORD = 1;
#endif

// Reads the record of `frame` when all of its words lie in [stack_low, stack_high); false
// otherwise.
inline bool read_frame_record(uintptr_t frame, uintptr_t stack_low, uintptr_t stack_high,
                              frame_record& record) {
    if (frame % alignof(uintptr_t) != 0 || frame < stack_low || frame >= stack_high ||
        (stack_high - frame) / sizeof(uintptr_t) < RETURN_ADDRESS_WORD + 1)
        return false;
    const uintptr_t* words = reinterpret_cast<const uintptr_t*>(frame);
    record.link = words[0];
    record.return_address = words[RETURN_ADDRESS_WORD];
    return true;
}

// The faulting instruction, the stack pointer and the frame of a fault's processor context.
inline uintptr_t context_place(const CONTEXT& registers) {
#if defined(__wasm__)
    return static_cast<uintptr_t>(registers.Pc);
#elif defined(__x86_64__) || defined(_M_X64)
    return static_cast<uintptr_t>(registers.Rip);
#elif defined(__i386__) || defined(_M_IX86)
    return static_cast<uintptr_t>(registers.Eip);
#elif defined(__aarch64__) || defined(_M_ARM64)
    return static_cast<uintptr_t>(registers.Pc);
#elif defined(__s390x__)
    return static_cast<uintptr_t>(registers.Psw);
#endif
}

inline uintptr_t context_stack(const CONTEXT& registers) {
#if defined(__wasm__)
    return static_cast<uintptr_t>(registers.Sp);
#elif defined(__x86_64__) || defined(_M_X64)
    return static_cast<uintptr_t>(registers.Rsp);
#elif defined(__i386__) || defined(_M_IX86)
    return static_cast<uintptr_t>(registers.Esp);
#elif defined(__aarch64__) || defined(_M_ARM64)
    return static_cast<uintptr_t>(registers.Sp);
#elif defined(__s390x__)
    return static_cast<uintptr_t>(registers.R15);
#endif
}

inline uintptr_t context_frame(const CONTEXT& registers) {
#if defined(__wasm__)
    return static_cast<uintptr_t>(registers.Fp);
#elif defined(__x86_64__) || defined(_M_X64)
    return static_cast<uintptr_t>(registers.Rbp);
#elif defined(__i386__) || defined(_M_IX86)
    return static_cast<uintptr_t>(registers.Ebp);
#elif defined(__aarch64__) || defined(_M_ARM64)
    return static_cast<uintptr_t>(registers.Fp);
#elif defined(__s390x__)
    return static_cast<uintptr_t>(registers.BackChain);
#endif
}

#if defined(__EMSCRIPTEN__)
// WebAssembly keeps no frame records in memory. The engine's stack trace gives, instead, the
// return address of the frame `level` calls above the caller: a byte offset into the .wasm
// file, or 0 (or one with the top bit set, a line of JavaScript) beyond the program's frames.
// emscripten's library has it; none of its headers declares it.
extern "C" uintptr_t emscripten_return_address(int level);
#endif
