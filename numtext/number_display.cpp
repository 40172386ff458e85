// format_fixed and carry_up: the digits come from one fixed sequence of rounded extended
// operations, so the characters at rounding boundaries and in the 15th and 16th digit are
// those of that sequence, not those of a correctly rounded conversion.
#include "numtext/number_display.h"

#include "numtext/fp_environment.h"
#include "numtext/number_display_steps.h"

namespace {

struct display_shortcuts {
    // The chain of divisions by ten in one call of the arithmetic.
    static int32_t quotients(extended m, extended* ring) {
        return divide_by_ten_while_above(m, ONE_LESS_TOLERANCE, ring, QUOTIENT_RING_SIZE);
    }

    // Once a tiny value has been scaled past the last decimal, no digit is produced any more, and
    // the exponent, however low it goes on, only puts more zeros in front of the digits than the
    // last decimal keeps. Scaling on could then only raise the precision flag (a subnormal value
    // has raised the denormal flag at the first comparison, and the products of such a value by ten
    // are exact while they are subnormal): once it is up and masked, the rest of the steps would
    // leave everything as it is.
    static bool scaling_changes_nothing() {
        return (fp_env.status_word & fp_env.control_word & FP_PRECISION) != 0;
    }
};

}  // namespace

void carry_up(fixed_text& text, int32_t position) {
    int32_t i = position - 1;
    ++text.chars[i];
    while (text.chars[i] > '9') {
        text.chars[i] = '0';
        --i;
        ++text.chars[i];
    }
}

fixed_text format_fixed(extended value, int32_t width, int32_t decimals) {
    return number_display_steps::format_fixed_with<display_shortcuts>(value, width, decimals);
}
