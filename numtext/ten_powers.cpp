// The table of the powers of ten, made at compile time by the multiplication of the extended
// model itself.
#include "numtext/ten_powers.h"

#include "numtext/extended_internal.h"

namespace {

constexpr int32_t TABLE_SIZE = LARGEST_TEN_POWER + 1;
constexpr int32_t TEN_EXPONENT = EXTENDED_EXPONENT_BIAS + 3;
constexpr uint64_t TEN_SIGNIFICAND = 0xA000000000000000u;

// The steps are exact up to 10^27, whose odd factor 5^27 still fits in 64 bits; from 10^28 on
// every power has rounded at least once. Kept as two arrays, 10 bytes a power.
struct ten_power_table {
    uint64_t significands[TABLE_SIZE];
    uint16_t exponents[TABLE_SIZE];
    int32_t first_inexact;  // the first count whose multiplications raised a flag
    uint16_t table_flags;   // the flags of the multiplications up to the last power
    uint16_t next_flags;    // and those of the one behind it
};

constexpr ten_power_table make_table() {
    ten_power_table table{};
    table.first_inexact = TABLE_SIZE;
    // Every power is normal, so each step takes the path of operator* for two normal operands.
    uint64_t significand = INTEGER_BIT;
    int32_t exponent = EXTENDED_EXPONENT_BIAS;
    uint16_t flags = 0;
    for (int32_t count = 0; count < TABLE_SIZE; ++count) {
        if (flags != 0 && table.first_inexact == TABLE_SIZE) table.first_inexact = count;
        table.significands[count] = significand;
        table.exponents[count] = static_cast<uint16_t>(exponent);
        table.table_flags = flags;
        const extended next = multiply_significands(false, exponent, significand, TEN_EXPONENT,
                                                    TEN_SIGNIFICAND, flags);
        significand = next.significand;
        exponent = exponent_field(next);
    }
    table.next_flags = flags;
    return table;
}

constexpr ten_power_table TABLE = make_table();

static_assert(TABLE.first_inexact == 28);
static_assert(TABLE.significands[27] == 0xCECB8F27F4200F3Au && TABLE.exponents[27] == 16472);
// Rounding is the only exception up to the last power, and the multiplication behind it is the
// first to overflow.
static_assert(TABLE.table_flags == FP_PRECISION);
static_assert(TABLE.next_flags == (FP_PRECISION | FP_OVERFLOW));

}  // namespace

ten_power ten_power_by_table(int32_t count) {
    return {{TABLE.significands[count], TABLE.exponents[count]},
            static_cast<uint16_t>(count >= TABLE.first_inexact ? FP_PRECISION : 0)};
}
