// The powers of ten as repeated rounded multiplication of 1 by ten builds them, looked up in a
// table that the compiler makes by those very multiplications.
#pragma once

#include <cstdint>

#include "numtext/extended.h"

// The most multiplications of 1 by ten that stay below the largest extended value: the next
// one overflows.
inline constexpr int32_t LARGEST_TEN_POWER = 4932;

struct ten_power {
    extended value;  // 1 multiplied by ten `count` times, rounded after each multiplication
    uint16_t flags;  // the exceptions those multiplications raise together (fp_environment.h)
};

// REQUIRES: 0 <= count <= LARGEST_TEN_POWER. No operation of the model: nothing is signalled
// and nothing goes into the status word, which is the caller's to do with `flags`.
ten_power ten_power_by_table(int32_t count);
