#include "tests/numtext/by_steps_checks.h"

#include <cstdio>
#include <string>

#include "numtext/fp_environment.h"
#include "tests/numtext/random_number_text.h"

namespace {

// The frames from `frame` up to `outer`, by the links of the frame records.
int frames_between(const void* frame, const void* outer) {
    int count = 0;
    while (frame != nullptr && frame != outer && count < 64) {
        frame = *static_cast<const void* const*>(frame);
        ++count;
    }
    return frame == outer ? count : -1;
}

struct fault_seen {
    uint32_t code;
    int depth;  // of the fault: 1 in the conversion itself, 2 in a routine it calls, ...
};

// The frame of the routine that calls the conversion; the hook counts the frames up to it
// while they are still there.
const void* outer_frame;

[[noreturn]] void throw_fault(uint32_t code, const void*, const void* frame) {
    throw fault_seen{code, frames_between(frame, outer_frame)};
}

struct run_outcome {
    parse_result parsed;
    fault_seen fault;  // code 0: none
    fp_environment after;
};

using parse_function = parse_result (*)(const uint8_t*, int32_t);

[[gnu::noinline]] run_outcome run(parse_function parse, std::string_view token,
                                  step_setting setting) {
    fp_env = {setting.control_word, setting.status_word, setting.pending};
    const fp_fault_handler previous = fp_fault_hook;
    fp_fault_hook = throw_fault;
    run_outcome outcome{};
    outer_frame = __builtin_frame_address(0);
    try {
        outcome.parsed = parse(reinterpret_cast<const uint8_t*>(token.data()),
                               static_cast<int32_t>(token.size()));
    } catch (const fault_seen& fault) {
        outcome.fault = fault;
    }
    fp_fault_hook = previous;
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
    fp_env = {X87_CONTROL_WORD, status_word, 0};
    const fixed_text ours = format_fixed(value, width, decimals);
    const uint16_t our_status = fp_env.status_word;
    fp_env = {X87_CONTROL_WORD, status_word, 0};
    const fixed_text steps = format_fixed_by_steps(value, width, decimals);
    const uint16_t step_status = fp_env.status_word;
    fp_reset();
    const std::string our_text(ours.chars, ours.length), step_text(steps.chars, steps.length);
    if (our_text == step_text && our_status == step_status) return "";
    return hex(value.sign_exponent) + ":" + hex(value.significand) + " width " +
           std::to_string(width) + " decimals " + std::to_string(decimals) + " status " +
           hex(status_word) + ": \"" + our_text + "\" status " + hex(our_status) + ", by steps \"" +
           step_text + "\" status " + hex(step_status);
}

void mismatch_report::add(const std::string& mismatch) {
    ++cases;
    if (mismatch.empty()) return;
    if (++count <= 10) first += mismatch + "\n";
}

namespace {

constexpr uint16_t ALL_MASKED = 0x137F;
constexpr uint16_t PRECISION_TRAPPED = X87_CONTROL_WORD & ~FP_PRECISION;

}  // namespace

mismatch_report conversion_over_exponents(const std::vector<const char*>& mantissas,
                                          int32_t stride) {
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
        if (exponent % stride != 0 && !near_an_edge(exponent)) continue;
        for (const char* mantissa : mantissas) {
            for (const char* sign : {"e", "e-"}) {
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
            setting.status_word |= FP_OVERFLOW;
        }
        report.add(compare_conversion(token, setting));
    }
    return report;
}
