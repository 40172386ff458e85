#include "tests/numtext/extended_oracle_checks.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "numtext/extended.h"
#include "numtext/fp_environment.h"
#include "tests/numtext/extended_cases.h"
#include "tests/numtext/x87_oracle.h"

namespace {

// The model with every exception masked, like the oracle.
const uint16_t ALL_MASKED = 0x137F;

const int FAILURES_SHOWN = 8;

std::string hex(extended x) {
    char text[32];
    std::snprintf(text, sizeof text, "%04X:%016" PRIX64, x.sign_exponent, x.significand);
    return text;
}

std::string hex(uint64_t bits) {
    char text[32];
    std::snprintf(text, sizeof text, "%016" PRIX64, bits);
    return text;
}

std::string outcome(const std::string& value, uint16_t flags) {
    char text[16];
    std::snprintf(text, sizeof text, " flags %02X", flags);
    return value + text;
}

const char* order_name(x87_order order) {
    switch (order) {
        case x87_order::less:
            return "less";
        case x87_order::equal:
            return "equal";
        case x87_order::greater:
            return "greater";
        default:
            return "unordered";
    }
}

// Every comparison operator of the model against the order the hardware found: each must
// answer accordingly and raise exactly the hardware's flags. Returns the first that does not.
const char* compare_operators(extended a, extended b, bool quiet, x87_comparison hardware,
                              uint16_t& flags) {
    struct check {
        const char* name;
        bool (*apply)(extended, extended);
        bool expected;
    };
    const x87_order order = hardware.order;
    const check ordered[] = {
        {"<", [](extended x, extended y) { return x < y; }, order == x87_order::less},
        {"<=", [](extended x, extended y) { return x <= y; },
         order == x87_order::less || order == x87_order::equal},
        {">", [](extended x, extended y) { return x > y; }, order == x87_order::greater},
        {">=", [](extended x, extended y) { return x >= y; },
         order == x87_order::greater || order == x87_order::equal},
    };
    const check unordered[] = {
        {"==", [](extended x, extended y) { return x == y; }, order == x87_order::equal},
        {"!=", [](extended x, extended y) { return x != y; }, order != x87_order::equal},
    };
    const check* first = quiet ? unordered : ordered;
    const int count = quiet ? 2 : 4;
    for (int i = 0; i < count; ++i) {
        fp_env.status_word = 0;
        const bool answer = first[i].apply(a, b);
        flags = fp_env.status_word;
        if (answer != first[i].expected || flags != hardware.flags) return first[i].name;
    }
    return nullptr;
}

}  // namespace

const char* oracle_operation_name(oracle_operation operation) {
    switch (operation) {
        case oracle_operation::add:
            return "add";
        case oracle_operation::subtract:
            return "subtract";
        case oracle_operation::multiply:
            return "multiply";
        case oracle_operation::divide:
            return "divide";
        case oracle_operation::compare:
            return "compare";
        case oracle_operation::compare_quiet:
            return "compare_quiet";
        case oracle_operation::int_part:
            return "int_part";
        case oracle_operation::frac_part:
            return "frac_part";
        case oracle_operation::trunc_to_int:
            return "trunc_to_int";
        case oracle_operation::load_double:
            return "load_double";
        case oracle_operation::store_double:
            return "store_double";
    }
    return "?";
}

oracle_report run_oracle_check(oracle_operation operation, uint64_t seed, uint64_t cases) {
    oracle_report report{cases, 0, {}};
    case_random random{seed};
    auto record = [&](const std::string& operands, const std::string& model,
                      const std::string& hardware) {
        if (report.failures++ < FAILURES_SHOWN)
            report.first_failures +=
                "  " + operands + ": model " + model + ", x87 " + hardware + "\n";
    };
    for (uint64_t i = 0; i < cases; ++i) {
        fp_env.control_word = ALL_MASKED;
        fp_env.status_word = 0;
        fp_env.pending = 0;
        const extended a = random_extended(random);
        switch (operation) {
            case oracle_operation::add:
            case oracle_operation::subtract:
            case oracle_operation::multiply:
            case oracle_operation::divide: {
                const extended b = related_operand(random, a);
                extended mine;
                x87_value theirs;
                if (operation == oracle_operation::add) {
                    mine = a + b;
                    theirs = x87_add(a, b);
                } else if (operation == oracle_operation::subtract) {
                    mine = a - b;
                    theirs = x87_subtract(a, b);
                } else if (operation == oracle_operation::multiply) {
                    mine = a * b;
                    theirs = x87_multiply(a, b);
                } else {
                    mine = a / b;
                    theirs = x87_divide(a, b);
                }
                if (mine.significand != theirs.value.significand ||
                    mine.sign_exponent != theirs.value.sign_exponent ||
                    fp_env.status_word != theirs.flags)
                    record(hex(a) + " " + hex(b), outcome(hex(mine), fp_env.status_word),
                           outcome(hex(theirs.value), theirs.flags));
                break;
            }
            case oracle_operation::compare:
            case oracle_operation::compare_quiet: {
                const extended b = related_operand(random, a);
                const bool quiet = operation == oracle_operation::compare_quiet;
                const x87_comparison theirs = quiet ? x87_compare_quiet(a, b) : x87_compare(a, b);
                uint16_t flags = 0;
                if (const char* wrong = compare_operators(a, b, quiet, theirs, flags))
                    record(hex(a) + " " + wrong + " " + hex(b), outcome("", flags),
                           outcome(order_name(theirs.order), theirs.flags));
                break;
            }
            case oracle_operation::int_part:
            case oracle_operation::frac_part: {
                const bool whole = operation == oracle_operation::int_part;
                const extended mine = whole ? int_part(a) : frac_part(a);
                const x87_value theirs = whole ? x87_int_part(a) : x87_frac_part(a);
                if (mine.significand != theirs.value.significand ||
                    mine.sign_exponent != theirs.value.sign_exponent ||
                    fp_env.status_word != theirs.flags)
                    record(hex(a), outcome(hex(mine), fp_env.status_word),
                           outcome(hex(theirs.value), theirs.flags));
                break;
            }
            case oracle_operation::trunc_to_int: {
                // Mostly values inside the range of int32_t, where the digits come from.
                extended x = a;
                if (random.below(4) != 0 && (x.sign_exponent & 0x7FFF) != 0x7FFF &&
                    (x.significand >> 63) != 0)
                    x.sign_exponent = static_cast<uint16_t>((x.sign_exponent & 0x8000) |
                                                            (0x3FFF - 4 + random.below(36)));
                const int32_t mine = trunc_to_int(x);
                const x87_int theirs = x87_trunc_to_int(x);
                if (mine != theirs.value || fp_env.status_word != theirs.flags)
                    record(hex(x), outcome(std::to_string(mine), fp_env.status_word),
                           outcome(std::to_string(theirs.value), theirs.flags));
                break;
            }
            case oracle_operation::load_double: {
                const uint64_t bits = random_double_bits(random);
                double value;
                std::memcpy(&value, &bits, sizeof value);
                const extended mine = extended_from_double(value);
                const x87_value theirs = x87_load_double(bits);
                if (mine.significand != theirs.value.significand ||
                    mine.sign_exponent != theirs.value.sign_exponent ||
                    fp_env.status_word != theirs.flags)
                    record(hex(bits), outcome(hex(mine), fp_env.status_word),
                           outcome(hex(theirs.value), theirs.flags));
                break;
            }
            case oracle_operation::store_double: {
                double stored = 0;
                store_double(a, stored);
                uint64_t mine;
                std::memcpy(&mine, &stored, sizeof mine);
                const x87_double theirs = x87_store_double(a);
                if (mine != theirs.bits || fp_env.status_word != theirs.flags)
                    record(hex(a), outcome(hex(mine), fp_env.status_word),
                           outcome(hex(theirs.bits), theirs.flags));
                break;
            }
        }
    }
    fp_reset();
    return report;
}
