#include "errors/code_place.h"

#include "errors/error_state.h"
#include "errors/win_process.h"

// The executable's module handle is the address its image was loaded at, so a place relative
// to it is the place's offset in the image, the same in every run.
void find_load_address() {
    error_record.load_address = reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr));
}

uint32_t code_place(const void* address) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address) - error_record.load_address);
}
