/*
 * Runs the number conversion and the fixed layout through two implementations each, from the same
 * fp_env, and turns a disagreement into one line of text, an empty string meaning agreement. The
 * two compare functions judge single cases; the generators below them build tokens or extended
 * values and feed each verdict to mismatch_report::add. A temporary hook turns a floating-point
 * fault into a C++ exception, which brings control back out of the code under test. The
 * environment, the hook and outer_frame are shared state that the comparisons set anew, so these
 * must run one after another.
 */
#include "tests/numtext/by_steps_checks.h"

#include <cstdio>
#include <string>

#include "errors/frame_layout.h"
#include "numtext/fp_environment.h"
#include "tests/numtext/random_number_text.h"

namespace {

// The frames from `frame` up to `outer`, by the links of the frame records (errors/
// frame_record.h). The Windows build's frame pointer need not point at the saved link
// (errors/frame_unwind_windows.cpp unwinds by the tables instead), and a MIPS frame's link is
// found through the code of the program's stack, so there the place is left to the other builds.
int frames_between(const void* frame, const void* outer) {
#if defined(_WIN32) || defined(__mips__)
    (void)frame;
    (void)outer;
    // Each fault is then reported at depth 0, so on these builds the number in a mismatch says
    // nothing about the place.
    return 0;
#else
    int count = 0;
    // A chain that never meets `outer` ends at a null link or after 64 steps, so a loop in the
    // links cannot hang the test.
    while (frame != nullptr && frame != outer && count < 64) {
        frame = static_cast<const void* const*>(frame)[LINK_WORD];
        ++count;
    }
    // One step from a frame directly below `outer` gives 1; -1 tells a lost chain from a real
    // depth.
    return frame == outer ? count : -1;
#endif
}

struct fault_seen {
    uint32_t code;
    int depth;  // of the fault: 1 in the conversion itself, 2 in a routine it calls, ...
};

// The frame of the routine that calls the conversion; the hook counts the frames up to it
// while they are still there.
const void* outer_frame;

// Throwing abandons the conversion at the operation that faulted, so nothing after it can change
// the flags that run reads later. The frames in between must allow an exception to unwind through
// them.
[[noreturn]] void throw_fault(uint32_t code, const void*, const void* frame) {
    throw fault_seen{code, frames_between(frame, outer_frame)};
}

struct run_outcome {
    parse_result parsed;
    fault_seen fault;  // code 0: none
    fp_environment after;
};

using parse_function = parse_result (*)(const uint8_t*, int32_t);

// Kept out of line so that this call has a frame of its own: __builtin_frame_address(0) must name
// the record that the links from inside `parse` lead to.
[[gnu::noinline]] run_outcome run(parse_function parse, std::string_view token,
                                  step_setting setting) {
    fp_env = {setting.control_word, setting.status_word, setting.pending};
    const fp_fault_handler previous = fp_fault_hook;
    fp_fault_hook = throw_fault;
    // Zeroed first, so code 0 stands unless the catch fills in a fault, and a faulted run leaves
    // `parsed` at zeros.
    run_outcome outcome{};
    outer_frame = __builtin_frame_address(0);
    try {
        outcome.parsed = parse(reinterpret_cast<const uint8_t*>(token.data()),
                               static_cast<int32_t>(token.size()));
    } catch (const fault_seen& fault) {
        outcome.fault = fault;
    }
    fp_fault_hook = previous;
    // Copied before fp_reset, which would otherwise replace the flags and the pending exception
    // the comparison needs.
    outcome.after = fp_env;
    fp_reset();
    return outcome;
}

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

std::string describe(const run_outcome& outcome) {
    const std::string result = outcome.fault.code != 0
                                   ? "fault " + hex(outcome.fault.code) + " in frame " +
                                         std::to_string(outcome.fault.depth)
                                   : "position " + std::to_string(outcome.parsed.position) +
                                         " value " + hex(outcome.parsed.value.sign_exponent) + ":" +
                                         hex(outcome.parsed.value.significand);
    return result + " status " + hex(outcome.after.status_word) + " pending " +
           hex(outcome.after.pending);
}

}  // namespace

std::string compare_conversion(std::string_view token, step_setting setting) {
    const run_outcome ours = run(parse_real, token, setting);
    const run_outcome steps = run(parse_real_by_steps, token, setting);
    // The status word and the pending exception must agree even after a fault, as they show what
    // was raised on the way to it. Position and value count only when neither side faulted, since
    // a faulted run has none.
    const bool same = ours.fault.code == steps.fault.code &&
                      ours.after.status_word == steps.after.status_word &&
                      ours.after.pending == steps.after.pending &&
                      (ours.fault.code != 0 ||
                       (ours.parsed.position == steps.parsed.position &&
                        ours.parsed.value.significand == steps.parsed.value.significand &&
                        ours.parsed.value.sign_exponent == steps.parsed.value.sign_exponent));
    if (same) return "";
    const std::string mismatch = describe(ours) + "; by steps " + describe(steps);
    return '"' + std::string(token) + "\" control " + hex(setting.control_word) + " status " +
           hex(setting.status_word) + " pending " + hex(setting.pending) + ": " + mismatch;
}

std::string compare_layout(extended value, int32_t width, int32_t decimals, uint16_t status_word) {
    std::string texts[2];
    uint16_t statuses[2];
    uint32_t faults[2];
    // Side 0 is format_fixed and side 1 the reference by steps. The environment is set inside the
    // loop, so flags raised by the first cannot reach the second.
    for (int side = 0; side < 2; ++side) {
        fp_env = {X87_CONTROL_WORD, status_word, 0};
        const fp_fault_handler previous = fp_fault_hook;
        fp_fault_hook = throw_fault;
        faults[side] = 0;
        try {
            const fixed_text text = side == 0 ? format_fixed(value, width, decimals)
                                              : format_fixed_by_steps(value, width, decimals);
            texts[side] = std::string(text.chars, text.length);
        } catch (const fault_seen& fault) {
            faults[side] = fault.code;
        }
        fp_fault_hook = previous;
        statuses[side] = fp_env.status_word;
        fp_reset();
    }
    // A fault is a mismatch here even if both sides raise the same one, unlike in
    // compare_conversion, where equal faults agree.
    if (texts[0] == texts[1] && statuses[0] == statuses[1] && faults[0] == 0 && faults[1] == 0)
        return "";
    return hex(value.sign_exponent) + ":" + hex(value.significand) + " width " +
           std::to_string(width) + " decimals " + std::to_string(decimals) + " status " +
           hex(status_word) + ": \"" + texts[0] + "\" status " + hex(statuses[0]) + " fault " +
           hex(faults[0]) + ", by steps \"" + texts[1] + "\" status " + hex(statuses[1]) +
           " fault " + hex(faults[1]);
}

void mismatch_report::add(const std::string& mismatch) {
    ++cases;
    if (mismatch.empty()) return;
    // The count goes on past the ten texts kept: 12 mismatches give a count of 12 and ten lines.
    if (++count <= 10) first += mismatch + "\n";
}

namespace {

// A set bit among the low six masks its exception, and here all six are set; clearing one, as in
// the next constant, makes that exception trap.
constexpr uint16_t ALL_MASKED = 0x137F;
constexpr uint16_t PRECISION_TRAPPED = X87_CONTROL_WORD & ~FP_PRECISION;

}  // namespace

mismatch_report conversion_over_exponents(const std::vector<const char*>& mantissas,
                                          int32_t stride) {
    // An exception left waiting has its flag up as well, so the second setting puts FP_OVERFLOW in
    // both the status word and `pending`.
    const step_setting settings[] = {
        {X87_CONTROL_WORD, 0, 0},
        {X87_CONTROL_WORD, FP_OVERFLOW, FP_OVERFLOW},
        {X87_CONTROL_WORD, FP_PRECISION | FP_UNDERFLOW, 0},
        {ALL_MASKED, 0, 0},
        {PRECISION_TRAPPED, 0, 0},
    };
    const auto near_an_edge = [](int32_t exponent) {
        return exponent <= 40 || (exponent >= 4900 && exponent <= 4960) || exponent >= 9840;
    };
    mismatch_report report;
    for (int32_t exponent = 0; exponent <= 9900; ++exponent) {
        // `stride` must not be 0. With a stride of 100 the edges give 41 + 61 + 61 exponents and
        // the multiples between them 48 + 49, 260 in all; two signs and five settings make that
        // 2600 cases per mantissa.
        if (exponent % stride != 0 && !near_an_edge(exponent)) continue;
        for (const char* mantissa : mantissas) {
            for (const char* sign : {"e", "e-"}) {
                // The parentheses make a std::string first, as two plain character pointers cannot
                // be added: "1.5", "e-" and 40 give "1.5e-40".
                const std::string token = mantissa + (sign + std::to_string(exponent));
                for (const step_setting setting : settings)
                    report.add(compare_conversion(token, setting));
            }
        }
    }
    return report;
}

mismatch_report conversion_of_random_tokens(uint64_t seed, int64_t count) {
    random_source random(seed);
    mismatch_report report;
    for (int64_t i = 0; i < count; ++i) {
        const std::string token = random.token();
        step_setting setting = {X87_CONTROL_WORD, 0, 0};
        if (random.chance(10)) {
            static const uint16_t control_words[] = {ALL_MASKED, PRECISION_TRAPPED,
                                                     X87_CONTROL_WORD & ~FP_UNDERFLOW};
            setting.control_word = control_words[random.between(0, 2)];
        }
        if (random.chance(20)) setting.status_word = static_cast<uint16_t>(random.bits() & 0x3F);
        if (random.chance(5)) {
            setting.pending = FP_OVERFLOW;
            // Added to the flags already drawn, so this must come after the line that assigns the
            // random status word.
            setting.status_word |= FP_OVERFLOW;
        }
        report.add(compare_conversion(token, setting));
    }
    return report;
}

namespace {

constexpr extended ONE = {0x8000000000000000u, 0x3FFF};

// `value` moved by `units` in the last place of its significand, within its exponent field.
extended nudged(extended value, int64_t units) {
    // A negative count works by wrapping modulo 2^64: -1 becomes all ones, and adding that takes
    // one away.
    value.significand += static_cast<uint64_t>(units);
    // Restoring the integer bit keeps the value normal but in the same field, so one unit below
    // 0x8000000000000000 becomes 0xFFFFFFFFFFFFFFFF. Field 0 is left as it is, where 1 less one
    // unit gives zero.
    if (exponent_field(value) != 0) value.significand |= 0x8000000000000000u;
    return value;
}

// Each number of decimals (or 0, 2 and 15) from a clear status word and, for a value below
// one tenth, whose layout may stop early, also from one with the precision flag up.
void add_decimals(mismatch_report& report, extended value, bool every_decimals) {
    for (int32_t decimals = 0; decimals <= 15; ++decimals) {
        if (!every_decimals && decimals != 0 && decimals != 2 && decimals != 15) continue;
        report.add(compare_layout(value, 10, decimals, 0));
        // One tenth is 1.6 * 2^-4 and has the field 0x3FFB, so the limit takes in everything below
        // 0.125.
        if (exponent_field(value) < 0x3FFC)
            report.add(compare_layout(value, 10, decimals, FP_PRECISION));
    }
}

}  // namespace

mismatch_report layout_over_exponents(int32_t stride, int32_t every_decimals_stride) {
    random_source random(0x7FFE);
    mismatch_report report;
    for (uint32_t exponent = 0; exponent < 0x7FFF; ++exponent) {
        const bool edge =
            exponent < 0x40 || (exponent >= 0x3FF0 && exponent <= 0x4010) || exponent > 0x7FF0;
        if (exponent % static_cast<uint32_t>(stride) != 0 && !edge) continue;
        const uint64_t integer_bit = exponent == 0 ? 0 : 0x8000000000000000u;
        // The test for 0 comes first because it guards the remainder. Field 0 is a multiple of any
        // other stride, so it then gets all sixteen numbers of decimals.
        const bool every_decimals = every_decimals_stride != 0 &&
                                    exponent % static_cast<uint32_t>(every_decimals_stride) == 0;
        // The shift is 1 only for field 0, which gives 0x7FFFFFFFFFFFFFFF, the largest subnormal;
        // other fields keep all 64 ones.
        const uint64_t significands[] = {0xFFFFFFFFFFFFFFFFu >> (exponent == 0),
                                         integer_bit | random.bits()};
        for (const uint64_t significand : significands) {
            if (significand == 0) continue;
            for (const uint16_t sign : {uint16_t{0}, uint16_t{0x8000}}) {
                const extended value = {significand, static_cast<uint16_t>(sign | exponent)};
                add_decimals(report, value, every_decimals);
            }
        }
    }
    return report;
}

mismatch_report layout_near_powers_of_ten() {
    mismatch_report report;
    const extended ten = exact_integer(10);
    const extended half = {0x8000000000000000u, 0x3FFE};
    std::vector<extended> centres;
    fp_reset();
    // 10^k up to the top of the range, 10^-k down to the subnormals, and 5 * 10^-k: the
    // halfway points of a last decimal.
    for (extended power = ONE; exponent_field(power) < 0x7FFE;) {
        // 5^27 is the last power of five that fits 64 bits, so the powers are exact up to 10^27
        // and rounded products after that.
        centres.push_back(power);
        if (exponent_field(power) > 0x7FFB) break;
        power = power * ten;
    }
    for (extended power = ONE / ten; !(power.significand == 0);) {
        centres.push_back(power);
        // ten * half is 5, so a power of 0.001 adds 0.005, the halfway point of a layout with two
        // decimals.
        centres.push_back(power * (ten * half));
        power = power / ten;
    }
    fp_reset();
    // The centres are all computed before the first comparison, because compare_layout replaces
    // and resets the environment that this arithmetic uses.
    for (const extended centre : centres) {
        for (const int64_t units : {-1, 0, 1}) {
            const extended value = nudged(centre, units);
            if (value.significand == 0) continue;
            add_decimals(report, value, false);
        }
    }
    return report;
}

mismatch_report layout_of_random_values(uint64_t seed, int64_t count) {
    random_source random(seed);
    mismatch_report report;
    for (int64_t i = 0; i < count; ++i) {
        extended value;
        if (random.chance(50)) {
            // Any finite encoding: the exponent field spread over the whole range.
            const uint16_t exponent = static_cast<uint16_t>(random.between(0, 0x7FFE));
            // The random shift varies the number of leading zeros, which gives subnormals of every
            // size and, once the integer bit is set, normal values with a gap below it.
            uint64_t significand = random.bits() >> random.between(0, 63);
            if (exponent != 0) significand |= 0x8000000000000000u;
            value = {significand, exponent};
        } else {
            // A decimal as the dialogue forms one: its digits and a power of ten, by the steps.
            const std::string token = random.digits(random.between(1, 18)) + "e" +
                                      std::to_string(random.between(-4950, 4930));
            // Masked, an overflow gives an infinity, which is laid out like any other value.
            fp_env.control_word = ALL_MASKED;
            value = parse_real_by_steps(reinterpret_cast<const uint8_t*>(token.data()),
                                        static_cast<int32_t>(token.size()))
                        .value;
            // Brings back the usual control word and drops the flags the conversion raised, before
            // the value is used.
            fp_reset();
        }
        if (random.chance(30)) value = -value;
        // The less usual widths include zero and negative ones, and the decimals below run from -2
        // to 18, past both ends of the 0 to 15 that add_decimals covers.
        const int32_t width = random.chance(80) ? 10 : static_cast<int32_t>(random.between(-3, 60));
        const int32_t decimals =
            random.chance(60) ? 2 : static_cast<int32_t>(random.between(-2, 18));
        const uint16_t status = random.chance(50) ? FP_PRECISION : 0;
        report.add(compare_layout(value, width, decimals, status));
    }
    return report;
}
