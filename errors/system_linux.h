// Internal to errors/. The two ways Linux gives the answers of errors/system.h: the calls every
// system has, taken first, and Linux's own, for when they give none (a static executable in a
// root without /proc). Apart for the tests, which hold each way against the other.
#pragma once

#include <cstdint>

#include "errors/system.h"

// The thread's stack attributes; {0, 0} when the C library cannot tell (glibc reads the main
// thread's from /proc/self/maps).
stack_bounds stack_bounds_from_attributes();
// The main thread's stack as the kernel laid it out at the start, from the auxiliary vector and
// the resource limit; {0, 0} when not found.
stack_bounds stack_bounds_from_start();
// `answer`, or the start-up values where it is {0, 0}.
stack_bounds stack_bounds_or_start_values(stack_bounds answer);

// The load address from dladdr of a function of the program; false when dladdr has no answer
// (a static executable may have none).
bool load_address_from_symbol(uintptr_t* address);
// The load address of the first object the dynamic linker lists, which is the executable.
uintptr_t load_address_from_loader();
