// Where each processor keeps a call's frame record: the link to the caller's frame and the
// return address into the caller. A frame is what __builtin_frame_address(0) yields inside the
// function (and what context_frame gives for a fault there).
#pragma once

#include <cstdint>

#include "errors/frame_layout.h"
#include "errors/win_process.h"

struct frame_record {
    uintptr_t link;            // the caller's frame
    uintptr_t return_address;  // the place in the caller right after the call
};

inline bool words_in_stack(uintptr_t first, uintptr_t count, uintptr_t stack_low,
                           uintptr_t stack_high) {
    return first % alignof(uintptr_t) == 0 && first >= stack_low && first < stack_high &&
           (stack_high - first) / sizeof(uintptr_t) >= count;
}

#if defined(__mips__)
// The frame current at a fault at `place` with $fp `frame`: the caller's frame when the faulting
// function calls nothing and so has no record (its caller's place is then `return_register`).
uintptr_t frame_at_fault_mips(uintptr_t place, uintptr_t frame, uintptr_t return_register);
#endif

// Reads the record of `frame` when all of its words lie in [stack_low, stack_high); false
// otherwise.
inline bool read_frame_record(uintptr_t frame, uintptr_t stack_low, uintptr_t stack_high,
                              frame_record& record) {
    constexpr intptr_t lowest = LINK_WORD < RETURN_ADDRESS_WORD ? LINK_WORD : RETURN_ADDRESS_WORD;
    constexpr intptr_t highest = LINK_WORD > RETURN_ADDRESS_WORD ? LINK_WORD : RETURN_ADDRESS_WORD;
    const uintptr_t first = frame + static_cast<uintptr_t>(lowest * intptr_t{sizeof(uintptr_t)});
    if (frame < stack_low || first > frame ||
        !words_in_stack(first, static_cast<uintptr_t>(highest - lowest + 1), stack_low, stack_high))
        return false;
    const uintptr_t* words = reinterpret_cast<const uintptr_t*>(frame);
    record.link = words[LINK_WORD];
    if (!RETURN_ADDRESS_IN_LINKED_FRAME) {
        record.return_address = words[RETURN_ADDRESS_WORD];
        return true;
    }
    if (!words_in_stack(record.link, static_cast<uintptr_t>(RETURN_ADDRESS_WORD + 1), stack_low,
                        stack_high))
        return false;
    record.return_address = reinterpret_cast<const uintptr_t*>(record.link)[RETURN_ADDRESS_WORD];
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
#elif defined(__arm__) || defined(__riscv)
    return static_cast<uintptr_t>(registers.Pc);
#elif defined(__powerpc64__)
    return static_cast<uintptr_t>(registers.Iar);
#elif defined(__mips__)
    return static_cast<uintptr_t>(registers.Fir);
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
#elif defined(__arm__) || defined(__riscv)
    return static_cast<uintptr_t>(registers.Sp);
#elif defined(__powerpc64__)
    return static_cast<uintptr_t>(registers.Gpr1);
#elif defined(__mips__)
    return static_cast<uintptr_t>(registers.IntSp);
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
#elif defined(__arm__) || defined(__riscv) || defined(__mips__)
    return static_cast<uintptr_t>(registers.Frame);
#elif defined(__powerpc64__)
    return static_cast<uintptr_t>(registers.Gpr1);
#endif
}

#if defined(__EMSCRIPTEN__)
// WebAssembly keeps no frame records in memory. The engine's stack trace gives, instead, the
// return address of the frame `level` calls above the caller: a byte offset into the .wasm
// file, or 0 (or one with the top bit set, a line of JavaScript) beyond the program's frames.
// emscripten's library has it; none of its headers declares it.
extern "C" uintptr_t emscripten_return_address(int level);
#endif
