// The conversion and the layout of numtext/ set against their references by steps
// (steps_reference.h) on the same input in the same floating-point environment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "numtext/extended.h"
#include "tests/numtext/steps_reference.h"

// The environment both sides start from: the control word, the sticky flags, and an exception
// left waiting by an earlier store (0: none).
struct step_setting {
    uint16_t control_word;
    uint16_t status_word;
    uint16_t pending;
};

// Empty when parse_real and parse_real_by_steps agree on `token` in `setting`: position and
// bits, or the fault's code and place; then the status word and what is left pending. The
// place of a fault is the routine it happens in, told by the frames between it and the
// caller of the conversion, as the back-trace of the run-time error report tells it.
std::string compare_conversion(std::string_view token, step_setting setting);

// Empty when format_fixed and format_fixed_by_steps give the same text and leave the same
// status word, starting from `status_word`, in the program's control word.
std::string compare_layout(extended value, int32_t width, int32_t decimals,
                           uint16_t status_word = 0);

// The first few mismatches of a run of many cases, and how many there were.
struct mismatch_report {
    int64_t cases = 0;
    int64_t count = 0;
    std::string first;

    void add(const std::string& mismatch);
};

// Every `stride`-th net exponent from 0 to past the overflow of the power (9900) and every one
// near 0, the split and the overflow, both ways, with each of `mantissas`, each in five
// environments: the program's, with a waiting exception, with other sticky flags, with
// everything masked, with the precision trapped.
mismatch_report conversion_over_exponents(const std::vector<const char*>& mantissas,
                                          int32_t stride);
// `count` random tokens (random_number_text.h) in random environments, mostly the program's.
mismatch_report conversion_of_random_tokens(uint64_t seed, int64_t count);

// Every `stride`-th exponent field of the whole finite range, and every one below 0x40 and
// near one and the top, with the largest significand and a random one, both signs, 0, 2 and
// 15 decimals (every number of decimals in every `every_decimals_stride`-th field; 0: in
// none), from a clear status word and from one with the precision flag up.
mismatch_report layout_over_exponents(int32_t stride, int32_t every_decimals_stride);
// Every power of ten of the extended range, and halfway points of the last decimal, each one
// unit of the last place up and down too, with 0, 2 and 15 decimals.
mismatch_report layout_near_powers_of_ten();
// `count` random values of every kind with random widths and decimals.
mismatch_report layout_of_random_values(uint64_t seed, int64_t count);
