// parse_real and format_fixed over arbitrary bytes: no crash, no sanitizer report, no fault of
// the layout for any value, and results inside their limits.
//
// Input: the first byte chooses the width (minus 20 to 235) and the next the decimals (minus 4
// to 20); the next ten bytes are a value, lowest byte first, laid out with them; all bytes
// after the first two, up to 255, are a token to convert.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "numtext/extended.h"
#include "numtext/fp_environment.h"
#include "numtext/number_display.h"
#include "numtext/number_entry.h"

namespace {

void require(bool holds) {
    if (!holds) __builtin_trap();
}

struct conversion_overflowed {};

// The conversion may overflow while it scales, which ends the program as a run-time error;
// here it only ends this input.
[[noreturn]] void leave_conversion(uint32_t code, const void*, const void*) {
    require(code == STATUS_FLOAT_OVERFLOW);
    throw conversion_overflowed{};
}

// Any fault of the layout is a finding.
[[noreturn]] void fault_in_layout(uint32_t, const void*, const void*) {
    __builtin_trap();
}

bool is_plus_zero(extended x) {
    return x.significand == 0 && x.sign_exponent == 0;
}

void check_layout(const uint8_t* bytes, int32_t width, int32_t decimals) {
    uint8_t raw[10];
    std::memcpy(raw, bytes, 10);
    extended value = extended_from_bytes(raw);
    // Unnormals come from no arithmetic, and every operation on one is invalid.
    if (exponent_field(value) != 0) value.significand |= 0x8000000000000000u;
    fp_reset();
    fp_fault_hook = fault_in_layout;
    const fixed_text text = format_fixed(value, width, decimals);
    require(text.length <= MAX_TEXT_LENGTH);
    require(text.length >= (width < MAX_TEXT_LENGTH ? width : MAX_TEXT_LENGTH));
    // Without its padding the text is at most 53 characters.
    int32_t blanks = 0;
    while (blanks < text.length && text.chars[blanks] == ' ')
        ++blanks;
    require(text.length - blanks <= 53);
    for (int32_t i = blanks; i < text.length; ++i)
        require(text.chars[i] != ' ' || i == blanks - 1);
}

void check_conversion(const uint8_t* token, int32_t length) {
    fp_reset();
    fp_fault_hook = leave_conversion;
    try {
        const parse_result parsed = parse_real(token, length);
        require(parsed.position >= 0 && parsed.position <= length + 1);
        if (parsed.position != 0) require(is_plus_zero(parsed.value));
    } catch (const conversion_overflowed&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int32_t width = static_cast<int32_t>(data[0]) - 20;
    const int32_t decimals = static_cast<int32_t>(data[1] % 25) - 4;
    if (size >= 12) check_layout(data + 2, width, decimals);
    const size_t length = size - 2 < MAX_TOKEN_LENGTH ? size - 2 : MAX_TOKEN_LENGTH;
    check_conversion(data + 2, static_cast<int32_t>(length));
    return 0;
}
