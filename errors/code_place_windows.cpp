#include "errors/code_place.h"

#include "errors/win_process.h"

static uintptr_t load_address = 0;

// The executable's module handle is the address its image was loaded at, so a place relative
// to it is the place's offset in the image, the same in every run.
void find_load_address() {
    load_address = reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr));
}

uint32_t code_place(const void* address) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address) - load_address);
}
