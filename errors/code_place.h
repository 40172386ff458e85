// Internal to errors/. Code addresses as the report shows them.
#pragma once

#include <cstdint>

// Finds the executable's load address and keeps it in the error record. Runs once at start-up
// (it is not safe in a signal handler); until then code_place takes the load address as 0.
void find_load_address();

// The address relative to the executable's load address, cut to its low 32 bits: the address
// the executable's own debug information gives the place, so `addr2line -e haromszog` names
// its source line, and the same in every run despite address-space randomisation.
uint32_t code_place(const void* address);
