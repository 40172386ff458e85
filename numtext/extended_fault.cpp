// The way an operation of the extended arithmetic faults.
#include "numtext/extended_internal.h"

void fp_fault_unmasked(uint16_t unmasked, const void* address, const void* frame) {
    fp_fault(fault_code_of(unmasked), address, frame);
}
