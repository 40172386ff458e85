#include "errors/fault_scope.h"

// The instruction at `code` is a prefetch: 0F 18 /0-3 or 0F 0D /0-1, after any legacy and REX
// prefixes. REQUIRES: the bytes at `code` are readable (the processor has fetched them).
static bool is_prefetch(const uint8_t* code) {
    int length = 0;
    auto is_prefix = [](uint8_t b) {
        return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65 ||
               b == 0x66 || b == 0x67 || b == 0xF2 || b == 0xF3 || (b >= 0x40 && b <= 0x4F);
    };
    // An instruction is at most 15 bytes long, which bounds the prefixes looked at.
    while (length < 14 && is_prefix(code[length]))
        ++length;
    if (code[length] != 0x0F) return false;
    const uint8_t opcode = code[length + 1];
    const uint8_t reg = (code[length + 2] >> 3) & 7;
    return (opcode == 0x18 && reg <= 3) || (opcode == 0x0D && reg <= 1);
}

bool fault_is_programs(const EXCEPTION_POINTERS& info, uintptr_t stack_low, uintptr_t stack_high) {
    const uintptr_t stack_pointer = info.ContextRecord->Rsp;
    if (stack_pointer < stack_low || stack_pointer >= stack_high) return false;

    const EXCEPTION_RECORD& fault = *info.ExceptionRecord;
    // An access violation's first parameter is 8 when the fault was the fetch of the
    // instruction itself: then there are no instruction bytes to look at.
    constexpr ULONG_PTR EXECUTE_FAULT = 8;
    if (fault.ExceptionCode == STATUS_ACCESS_VIOLATION && fault.NumberParameters >= 1 &&
        fault.ExceptionInformation[0] != EXECUTE_FAULT &&
        is_prefetch(static_cast<const uint8_t*>(fault.ExceptionAddress))) {
        return false;
    }
    return true;
}
