// parse_real by its steps: the program's own conversion, with every power of ten built by
// rounded multiplications of 1 by ten instead of taken from the table.
#include "numtext/number_entry_steps.h"
#include "tests/numtext/steps_reference.h"

namespace {

struct ten_powers_by_steps {
    static extended power(int32_t count) {
        uint64_t exact = 1;
        int32_t i = 0;
        for (; i < count && exact <= number_entry_steps::EXACT_LIMIT; ++i)
            exact *= 10;
        extended power = exact_integer(exact);
        for (; i < count; ++i)
            power = power * number_entry_steps::TEN;
        return power;
    }
};

}  // namespace

parse_result parse_real_by_steps(const uint8_t* token, int32_t length) {
    return number_entry_steps::parse_real_with<ten_powers_by_steps>(token, length);
}
