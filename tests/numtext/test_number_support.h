// What the number entry and display tests share: faults of the extended model caught as
// values, and texts and bits to compare.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "numtext/extended.h"
#include "numtext/fp_environment.h"
#include "numtext/number_display.h"
#include "numtext/number_entry.h"

struct fp_fault_seen {
    uint32_t code;
};

[[noreturn]] inline void throw_fp_fault(uint32_t code, const void*, const void*) {
    throw fp_fault_seen{code};
}

// Runs `step` in a fresh environment with faults thrown; the system code of the fault it
// made, or 0. The environment is fresh again afterwards.
template <typename Step>
uint32_t fault_of(Step&& step) {
    fp_reset();
    const fp_fault_handler previous = fp_fault_hook;
    fp_fault_hook = throw_fp_fault;
    uint32_t code = 0;
    try {
        step();
    } catch (const fp_fault_seen& fault) {
        code = fault.code;
    }
    fp_fault_hook = previous;
    fp_reset();
    return code;
}

inline parse_result parse_text(std::string_view token) {
    return parse_real(reinterpret_cast<const uint8_t*>(token.data()),
                      static_cast<int32_t>(token.size()));
}

inline std::string text_of(const fixed_text& text) {
    return std::string(text.chars, text.length);
}

inline bool same_bits(extended a, extended b) {
    return a.significand == b.significand && a.sign_exponent == b.sign_exponent;
}

inline uint64_t double_bits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline extended from_double(double value) {
    extended result{};
    EXPECT_EQ(fault_of([&] { result = extended_from_double(value); }), 0u);
    return result;
}

// (v + v) + v in extended precision, beyond the double range for v = 1e308.
inline extended sum_of_three(double value) {
    extended result{};
    EXPECT_EQ(fault_of([&] {
                  const extended v = extended_from_double(value);
                  result = (v + v) + v;
              }),
              0u);
    return result;
}
