#include "errors/frame_unwind.h"

#include "errors/win_process.h"

bool frame_unwind(uintptr_t& place, uintptr_t frame, uintptr_t& link, uintptr_t& return_address) {
    const DWORD64 current_place = place;
    DWORD64 image_base = 0;
    RUNTIME_FUNCTION* function = RtlLookupFunctionEntry(current_place, &image_base, nullptr);
    if (function == nullptr) return false;
    // The unwind data's fourth byte names the frame register in its low four bits.
    constexpr uint8_t RBP_REGISTER = 5;
    const auto* unwind_info = reinterpret_cast<const uint8_t*>(image_base + function->UnwindData);
    if ((unwind_info[3] & 0x0F) != RBP_REGISTER) return false;

    // With a frame register the unwinder finds the frame from Rbp alone.
    CONTEXT registers{};
    registers.Rip = current_place;
    registers.Rbp = frame;
    registers.Rsp = frame;
    void* handler_data = nullptr;
    DWORD64 establisher_frame = 0;
    RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, current_place, function, &registers,
                     &handler_data, &establisher_frame, nullptr);
    link = registers.Rbp;
    return_address = registers.Rip;
    place = registers.Rip;
    return true;
}
