// read_number and drop_line_rest: the token and the rest of the typed line, taken from the
// console terminal's input.
#include "console/console.h"
#include "errors/runtime.h"
#include "numtext/number_entry.h"
#include "numtext/numtext.h"

// Always a frame of its own, as every routine that a back-trace can pass
// (numtext/number_entry.cpp).
[[gnu::noinline]] extended read_number() {
    // The starting value is loaded as an operation of the extended model, so an overflow left
    // pending by the store of the previous length is signalled here, before any line is read.
    const extended zero = extended_from_double(0.0);

    input_token token{};
    if (!take_input_token(is_blank, &token)) return zero;
    const parse_result parsed = parse_real(token.bytes, token.length);
    if (parsed.position != 0) pending_io_result = NOT_A_NUMBER;
    return parsed.value;
}

void drop_line_rest() {
    drop_input_line_rest();
}
