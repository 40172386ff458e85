// Internal to errors/. The main thread's stack on POSIX, [low, high): as the mappings of
// /proc/self/maps give it, and as the process's own start-up values give it where there is no
// /proc. {0, 0} when not found.
#pragma once

#include "errors/win_process.h"

struct stack_bounds {
    ULONG_PTR low;
    ULONG_PTR high;
};

stack_bounds stack_bounds_from_maps();
stack_bounds stack_bounds_from_start();
