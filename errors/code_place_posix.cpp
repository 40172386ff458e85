#include <link.h>

#include "errors/code_place.h"
#include "errors/error_state.h"

// The first object the dynamic linker lists is the executable itself; its load address is
// what was added to every address of its file (0 for one that is not position-independent).
static int take_first_object(dl_phdr_info* info, size_t, void*) {
    error_record.load_address = info->dlpi_addr;
    return 1;
}

void find_load_address() {
    dl_iterate_phdr(take_first_object, nullptr);
}

uint32_t code_place(const void* address) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address) - error_record.load_address);
}
