// The hosts' clock: the system's monotonic clock, which no change of the wall clock moves.
#include <time.h>

#include "console/hosts/engine_host.h"

uint64_t host_monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u +
           static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}
