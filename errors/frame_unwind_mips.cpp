// The step from a MIPS frame to its caller's, which no word at a fixed offset gives. $fp is the
// bottom of a function's frame (the prologue sets it to $sp after the frame is allocated), and
// the prologue saves $ra and the caller's $fp in the frame's two highest words. The frame's size
// is in the code alone: the prologue's one allocation, `addiu $sp, $sp, -size`, the nearest
// such instruction before any place of the function. The caller's $fp equals its $sp at the
// call (no function of ours moves $sp in its body), so the frame's top is the caller's frame,
// and the saved $fp there holds the top's own address: a check that the size was right.
//
// The cost: a back-trace reads each shown function's code back from the place to its prologue;
// nothing before an error.
#include <cstdint>

#include "errors/error_state.h"
#include "errors/frame_record.h"
#include "errors/frame_unwind.h"

// The executable's code, as the linker marks it.
extern "C" const char __executable_start[];
extern "C" const char etext[];

namespace {

// A fault in a function that calls nothing, which saves no $ra: its caller's frame and place.
struct leaf_fault_state {
    uintptr_t fault_place;
    uintptr_t caller_frame;
    uintptr_t caller_place;
};
leaf_fault_state leaf_fault{};

bool in_code(uintptr_t address) {
    return address % 4 == 0 && address >= reinterpret_cast<uintptr_t>(__executable_start) &&
           address < reinterpret_cast<uintptr_t>(etext);
}

uint32_t instruction_at(uintptr_t address) {
    return *reinterpret_cast<const uint32_t*>(address);
}

// A call leaves the return address two instructions behind it (the call and its delay slot):
// jal, jalr (the call through a register that position-independent code makes) or bal.
bool follows_a_call(uintptr_t address) {
    constexpr uintptr_t CALL_AND_DELAY_SLOT = 8;
    if (!in_code(address) || !in_code(address - CALL_AND_DELAY_SLOT)) return false;
    const uint32_t call = instruction_at(address - CALL_AND_DELAY_SLOT);
    const bool jal = (call & 0xFC000000u) == 0x0C000000u;
    const bool jalr = (call & 0xFC1F07FFu) == 0x00000009u;
    const bool bal = (call & 0xFC1F0000u) == 0x04110000u;  // bgezal, of which bal is one
    return jal || jalr || bal;
}

// The size of the frame of the function that `place` lies in: the prologue's allocation, the
// nearest one before the place; 0 when none is found within a function's reach.
uintptr_t frame_size(uintptr_t place) {
#if _MIPS_SIM == _ABI64
    constexpr uint32_t ALLOCATION = 0x67BD0000u;  // daddiu $sp, $sp, immediate
#else
    constexpr uint32_t ALLOCATION = 0x27BD0000u;  // addiu $sp, $sp, immediate
#endif
    constexpr uintptr_t LONGEST_FUNCTION = 64 * 1024;
    for (uintptr_t at = place & ~uintptr_t{3}; in_code(at) && place - at < LONGEST_FUNCTION;
         at -= 4) {
        const uint32_t instruction = instruction_at(at);
        const auto immediate = static_cast<int16_t>(instruction & 0xFFFFu);
        if ((instruction & 0xFFFF0000u) == ALLOCATION && immediate < 0)
            return static_cast<uintptr_t>(-static_cast<int32_t>(immediate));
    }
    return 0;
}

bool top_in_stack(uintptr_t top) {
    return top >= error_record.stack_low + 2 * sizeof(uintptr_t) &&
           top <= error_record.stack_high && top % (2 * sizeof(uintptr_t)) == 0;
}

}  // namespace

uintptr_t frame_at_fault_mips(uintptr_t place, uintptr_t frame, uintptr_t return_register) {
    leaf_fault = {};
    const uintptr_t size = frame_size(place);
    const uintptr_t top = frame + size;
    if (size == 0 || top < frame || !top_in_stack(top)) return frame;
    const uintptr_t* below = reinterpret_cast<const uintptr_t*>(top);
    // A function that calls nothing saves only the caller's $fp, in its highest word. It has no
    // record, and the frame current at the fault is its caller's, as on x86-64, where such a
    // function keeps no frame at all.
    if (below[-2] == top || below[-1] != top) return frame;
    leaf_fault = {place, top, return_register};
    return top;
}

bool frame_unwind(uintptr_t& place, uintptr_t frame, uintptr_t& link, uintptr_t& return_address) {
    uintptr_t function_place = place;
    if (leaf_fault.caller_frame != 0 && frame == leaf_fault.caller_frame &&
        place == leaf_fault.fault_place)
        function_place = leaf_fault.caller_place;
    const uintptr_t size = frame_size(function_place);
    const uintptr_t top = frame + size;
    if (size == 0 || top < frame || !top_in_stack(top)) return false;
    const uintptr_t* below = reinterpret_cast<const uintptr_t*>(top);
    if (below[-2] != top || !follows_a_call(below[-1])) return false;
    link = top;
    return_address = below[-1];
    place = return_address;
    return true;
}
