#include <windows.h>

#include "errors/code_place.h"

static uintptr_t load_address = 0;

// The module handle of the executable is the address its image was loaded at, which is what
// was added to every address of its file.
void find_load_address() { load_address = reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr)); }

uint32_t code_place(const void* address) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address) - load_address);
}
