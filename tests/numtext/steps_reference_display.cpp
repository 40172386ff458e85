// format_fixed by its steps: the program's own layout, with the whole quotient chain taken by
// rounded divisions one by one, and a tiny value scaled up for as long as it is below one tenth.
#include "numtext/number_display_steps.h"
#include "tests/numtext/steps_reference.h"

namespace {

struct display_steps {
    static int32_t quotients(extended m, extended* ring) {
        int32_t places = 0;
        for (extended q = m; q > ONE_LESS_TOLERANCE; q = q / number_display_steps::TEN)
            ring[places++ % QUOTIENT_RING_SIZE] = q;
        return places;
    }
    static bool scaling_changes_nothing() { return false; }
};

}  // namespace

fixed_text format_fixed_by_steps(extended value, int32_t width, int32_t decimals) {
    return number_display_steps::format_fixed_with<display_steps>(value, width, decimals);
}
