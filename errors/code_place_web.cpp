#include "errors/code_place.h"

// A WebAssembly return address is a byte offset into the program's .wasm file, the same in
// every run: there is no load address to take away.
void find_load_address() {}

uint32_t code_place(const void* address) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
}
