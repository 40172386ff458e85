// The ten bytes of an extended value.
#include "numtext/extended.h"

void extended_to_bytes(extended value, uint8_t (&bytes)[10]) {
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(value.significand >> (8 * i));
    bytes[8] = static_cast<uint8_t>(value.sign_exponent);
    bytes[9] = static_cast<uint8_t>(value.sign_exponent >> 8);
}
