// write_fixed: the field text of a value onto the screen, as write_text puts any text there.
#include <string_view>

#include "console/console.h"
#include "errors/runtime.h"
#include "numtext/number_display.h"
#include "numtext/numtext.h"

void write_fixed(extended value, int32_t width, int32_t decimals) {
    if (pending_io_result != 0) return;
    const fixed_text field = format_fixed(value, width, decimals);
    append_output(std::string_view(field.chars, field.length));
    flush_output();
}
