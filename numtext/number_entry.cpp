// parse_real: the typed token to an extended value, by one fixed sequence of rounded steps.
#include "numtext/number_entry.h"

#include <algorithm>

#include "numtext/fp_environment.h"
#include "numtext/number_entry_steps.h"
#include "numtext/ten_powers.h"

namespace {

using number_entry_steps::EXACT_LIMIT;
using number_entry_steps::TEN;

// 10^count by count rounded multiplications of 1 by ten: the repeated rounding is part of the
// result, and the multiplication that leaves the extended range faults. The rounded steps up to
// the one before the last (at most up to the last power below the overflow) come from a table
// that the compiler made by the same multiplications; the steps from there on are taken here,
// so that an exception left waiting by an earlier store, or the overflow, is signalled at the
// place of the steps. Their flags go into the status word behind the steps taken here: a fault
// there finds the word as the steps one by one would leave it (an overflow also raises the
// precision flag of the steps before), and at the end it holds the flags of every step.
struct ten_powers_by_table {
    [[gnu::always_inline]] static inline extended power(int32_t count) {
        uint64_t exact = 1;
        int32_t i = 0;
        for (; i < count && exact <= EXACT_LIMIT; ++i)
            exact *= 10;
        extended power = exact_integer(exact);
        uint16_t tabled_flags = 0;
        if (i < count) {
            const int32_t tabled = std::min(count - 1, LARGEST_TEN_POWER);
            const ten_power steps = ten_power_by_table(tabled);
            // Where a flag of the steps would fault, they are all taken one by one.
            if ((steps.flags & ~fp_env.control_word) == 0) {
                power = steps.value;
                tabled_flags = steps.flags;
                i = tabled;
            }
        }
        for (; i < count; ++i)
            power = power * TEN;
        fp_env.status_word |= tabled_flags;
        return power;
    }
};

}  // namespace

[[gnu::noinline]] parse_result parse_real(const uint8_t* token, int32_t length) {
    return number_entry_steps::parse_real_with<ten_powers_by_table>(token, length);
}
