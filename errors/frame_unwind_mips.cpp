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

// A fault in a function that has not saved $ra, or never does: its caller's frame and place.
struct leaf_fault_state {
    uintptr_t fault_place;
    uintptr_t caller_frame;
    uintptr_t caller_place;
};
leaf_fault_state leaf_fault{};

#if _MIPS_SIM == _ABI64
constexpr uint32_t ALLOCATION = 0x67BD0000u;           // daddiu $sp, $sp, immediate
constexpr uint32_t SAVE_RETURN_ADDRESS = 0xFFBF0000u;  // sd $ra, immediate($sp)
#else
constexpr uint32_t ALLOCATION = 0x27BD0000u;           // addiu $sp, $sp, immediate
constexpr uint32_t SAVE_RETURN_ADDRESS = 0xAFBF0000u;  // sw $ra, immediate($sp)
#endif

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

// The prologue's one allocation of the frame of the function that `place` lies in, the nearest
// one before the place; 0 when none is found within a function's reach.
uintptr_t allocation_before(uintptr_t place) {
    constexpr uintptr_t LONGEST_FUNCTION = 64 * 1024;
    for (uintptr_t at = place & ~uintptr_t{3}; in_code(at) && place - at < LONGEST_FUNCTION;
         at -= 4) {
        const uint32_t instruction = instruction_at(at);
        if ((instruction & 0xFFFF0000u) == ALLOCATION && static_cast<int16_t>(instruction) < 0)
            return at;
    }
    return 0;
}

// The size of the frame that the allocation at `at` makes; 0 when there is none.
uintptr_t allocated_size(uintptr_t at) {
    if (at == 0) return 0;
    return static_cast<uintptr_t>(-static_cast<int32_t>(static_cast<int16_t>(instruction_at(at))));
}

// The size of the frame of the function that `place` lies in; 0 when its allocation is not found.
uintptr_t frame_size(uintptr_t place) {
    return allocated_size(allocation_before(place));
}

// Whether an instruction of the prologue that `matches` ran between the allocation and `place`:
// the prologue stores $fp, sets it and stores $ra after the allocation in an order of the
// compiler's choosing, and a fault may stop it between any two of them (the stack running out
// under the frame's top).
bool prologue_ran(uintptr_t allocation, uintptr_t place, bool (*matches)(uint32_t instruction)) {
    for (uintptr_t at = allocation + 4; at < place; at += 4)
        if (matches(instruction_at(at))) return true;
    return false;
}

bool saves_return_address(uint32_t instruction) {
    return (instruction & 0xFFFF0000u) == SAVE_RETURN_ADDRESS;
}

// `move $fp, $sp`, as an or, or an add of $zero.
bool sets_frame_pointer(uint32_t instruction) {
    return instruction == 0x03A0F025u || instruction == 0x03A0F021u || instruction == 0x03A0F02Du;
}

bool top_in_stack(uintptr_t top) {
    return top >= error_record.stack_low + 2 * sizeof(uintptr_t) &&
           top <= error_record.stack_high && top % (2 * sizeof(uintptr_t)) == 0;
}

}  // namespace

uintptr_t frame_at_fault_mips(uintptr_t place, uintptr_t frame, uintptr_t return_register) {
    leaf_fault = {};
    const uintptr_t allocation = allocation_before(place);
    const uintptr_t size = allocated_size(allocation);
    if (size == 0 || prologue_ran(allocation, place, saves_return_address)) return frame;
    // A function that calls nothing never saves $ra, and a stack that runs out under a frame's
    // top stops the prologue before it does: the function has no record, its return address is
    // in its register, and the frame current at the fault is its caller's, as on x86-64, where
    // such a function keeps no frame at all. That is the frame's top once $fp is set, and $fp
    // itself before.
    const uintptr_t caller_frame =
        prologue_ran(allocation, place, sets_frame_pointer) ? frame + size : frame;
    if (caller_frame < frame || !top_in_stack(caller_frame)) return frame;
    leaf_fault = {place, caller_frame, return_register};
    return caller_frame;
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
