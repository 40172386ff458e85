// The machine's own x87 unit as the oracle of the extended arithmetic: each operation runs on
// the hardware under x87_oracle_control_word (64-bit precision, rounding to nearest) and
// gives its result with the exception flags it raised. Where an exception is unmasked, the
// flags tell that the hardware would fault; the oracle clears them before it could.
#pragma once

#include <cstdint>

#include "numtext/extended.h"

inline constexpr uint16_t X87_ORACLE_ALL_MASKED = 0x137F;
// Loaded at every operation of the oracle; X87_ORACLE_ALL_MASKED unless a test sets another.
extern uint16_t x87_oracle_control_word;

// True where long double is the x87 extended format and the unit can be driven directly.
bool x87_oracle_available();

struct x87_value {
    extended value;
    uint16_t flags;  // FP_INVALID ... FP_PRECISION
};
struct x87_double {
    uint64_t bits;
    uint16_t flags;
};
struct x87_int {
    int32_t value;
    uint16_t flags;
};
// The outcome of a comparison as the comparing instruction leaves it.
enum class x87_order { less, equal, greater, unordered };
struct x87_comparison {
    x87_order order;
    uint16_t flags;
};

// REQUIRES: x87_oracle_available().
x87_value x87_add(extended a, extended b);
x87_value x87_subtract(extended a, extended b);
x87_value x87_multiply(extended a, extended b);
x87_value x87_divide(extended a, extended b);
// The ordered comparison (signals for every NaN) and the unordered one (only for a signalling
// NaN).
x87_comparison x87_compare(extended a, extended b);
x87_comparison x87_compare_quiet(extended a, extended b);
// Round to integer toward zero; x minus that; the conversion to int32 toward zero.
x87_value x87_int_part(extended x);
x87_value x87_frac_part(extended x);
x87_int x87_trunc_to_int(extended x);
x87_value x87_load_double(uint64_t bits);
// `destination` is the double's bits before the store: an unmasked exception leaves them.
x87_double x87_store_double(extended x, uint64_t destination);
