/*
 * Runs random operands through the software model of extended arithmetic and through the x87
 * oracle, and compares result bits, exception flags and faults. run_oracle_check draws the
 * operands, run_model captures what the model did, and hardware_fault works out from the oracle's
 * flags which fault the hardware would have taken. Both sides must use the same control word, held
 * in fp_env for the model and in x87_oracle_control_word for the oracle; both are shared state,
 * set at the start of a run and put back at its end.
 */
#include "tests/numtext/extended_oracle_checks.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "numtext/extended.h"
#include "numtext/fp_environment.h"
#include "tests/numtext/extended_cases.h"
#include "tests/numtext/extended_fault_hook.h"
#include "tests/numtext/x87_oracle.h"

namespace {

// Limits only the texts kept in a report; its failure count goes on.
const int FAILURES_SHOWN = 8;

// A result as raw bits: an extended value, a double's bits, an int or a truth value.
struct raw_result {
    uint64_t low;
    uint16_t high;
    // Equality is by bits, not by numeric value: +0 and -0 differ, and two NaNs are equal when
    // their encodings are.
    bool operator==(const raw_result&) const = default;
};
raw_result raw(extended x) {
    return {x.significand, x.sign_exponent};
}
raw_result raw(uint64_t bits) {
    return {bits, 0};
}
raw_result raw_int(int32_t value) {
    // Going through uint32_t keeps the upper half zero: -1 becomes 0x00000000FFFFFFFF, without
    // sign extension.
    return {static_cast<uint32_t>(value), 0};
}
raw_result raw_truth(bool value) {
    return {value, 0};
}

std::string hex(raw_result x) {
    char text[32];
    std::snprintf(text, sizeof text, "%04X:%016" PRIX64, x.high, x.low);
    return text;
}
std::string hex(extended x) {
    return hex(raw(x));
}
// Doubles print with a high part of 0000, since raw leaves it at zero for anything but an extended
// value.
std::string hex(uint64_t bits) {
    return hex(raw(bits));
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

// The fault the hardware would take after raising `flags` under `control_word`: one of the
// trapped exceptions at most can arise from one operation.
uint32_t hardware_fault(uint16_t flags, uint16_t control_word) {
    // A set bit in the control word masks its exception, so the complement leaves those that trap.
    // An overflow that also raises the precision flag, with only overflow trapped, leaves
    // FP_OVERFLOW alone and gives STATUS_FLOAT_OVERFLOW.
    const uint16_t unmasked = flags & ~control_word & 0x3F;
    if ((unmasked & FP_INVALID) != 0) return STATUS_FLOAT_INVALID_OPERATION;
    if ((unmasked & FP_ZERO_DIVIDE) != 0) return STATUS_FLOAT_DIVIDE_BY_ZERO;
    if ((unmasked & FP_OVERFLOW) != 0) return STATUS_FLOAT_OVERFLOW;
    return unmasked == 0 ? 0 : 1;  // any other unmasked exception: never the model's answer
}

// What one operation of the model did: its result, its flags and its fault (0: none).
struct model_outcome {
    raw_result result;
    uint16_t flags;
    uint32_t fault;
};

// `sticky`: the flags up before the operation, which stay up.
template <typename Operation>
model_outcome run_model(Operation operation, uint16_t sticky = 0) {
    // Only the flags and the pending exception start afresh; the control word stays as
    // run_oracle_check set it.
    fp_env.status_word = sticky;
    fp_env.pending = 0;
    raw_result result{};
    // A fault leaves the operation by longjmp before the assignment, so `result` stays zero. The
    // operation must hold no object with a destructor at that point, because the jump does not run
    // destructors.
    const bool faulted = faults([&] { result = operation(); });
    // The status word is read after a fault too, and last_fault counts only when one was recorded.
    return {result, fp_env.status_word, faulted ? last_fault.code : 0};
}

std::string describe(raw_result result, uint16_t flags, uint32_t fault) {
    char text[48];
    std::snprintf(text, sizeof text, " flags %02X fault %08X", flags, fault);
    return hex(result) + text;
}

// Every comparison operator of the model against the order the hardware found: each must
// answer accordingly, or fault as the hardware would.
struct comparison_check {
    const char* name;
    // Plain function pointers suffice because the lambdas in the tables capture nothing.
    bool (*apply)(extended, extended);
    bool (*expected)(x87_order);
};

// An unordered result matches none of the four expectations, so each of these must answer false
// for a NaN whenever it does not fault.
const comparison_check ORDERED_OPERATORS[] = {
    {"<", [](extended x, extended y) { return x < y; },
     [](x87_order o) { return o == x87_order::less; }},
    {"<=", [](extended x, extended y) { return x <= y; },
     [](x87_order o) { return o == x87_order::less || o == x87_order::equal; }},
    {">", [](extended x, extended y) { return x > y; },
     [](x87_order o) { return o == x87_order::greater; }},
    {">=", [](extended x, extended y) { return x >= y; },
     [](x87_order o) { return o == x87_order::greater || o == x87_order::equal; }},
};
// Unordered is not equal, so with a NaN == must be false and != true.
const comparison_check QUIET_OPERATORS[] = {
    {"==", [](extended x, extended y) { return x == y; },
     [](x87_order o) { return o == x87_order::equal; }},
    {"!=", [](extended x, extended y) { return x != y; },
     [](x87_order o) { return o != x87_order::equal; }},
};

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
        case oracle_operation::divide_by_ten:
            return "divide_by_ten";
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
    // Reached only by a value outside the enumeration. With no default above, a compiler that
    // warns about switches can point out an operation added without a name.
    return "?";
}

oracle_report run_oracle_check(oracle_operation operation, uint16_t control_word, uint64_t seed,
                               uint64_t cases) {
    oracle_report report{cases, 0, {}};
    // One generator serves the whole run, so a seed repeats its cases only while the draws keep
    // their number and order.
    case_random random{seed};
    fp_reset();
    fp_env.control_word = control_word;
    x87_oracle_control_word = control_word;
    auto record = [&](const std::string& operands, const std::string& model,
                      const std::string& hardware) {
        // The increment comes after the test, so failures 0 to 7 are written out and later ones
        // only counted.
        if (report.failures++ < FAILURES_SHOWN)
            report.first_failures +=
                "  " + operands + ": model " + model + ", x87 " + hardware + "\n";
    };
    // Compares one case; `operands` describes it for the report. `flags` are the ones the
    // operation raised, `sticky` those that were up before it.
    auto check = [&](const auto& describe_operands, const model_outcome& mine, raw_result result,
                     uint16_t flags, uint16_t sticky = 0) {
        // Only the flags this operation raised can fault; one that was already up before it must
        // not count as a new exception.
        const uint32_t fault = hardware_fault(flags, control_word);
        // The model's status word still holds the sticky flags, while the oracle's flags are those
        // of the operation alone, so they are joined before comparing.
        const uint16_t status = flags | sticky;
        // Where both fault, the result and the flags of the operation no longer matter.
        const bool same = fault != 0
                              ? mine.fault == fault
                              : mine.fault == 0 && mine.result == result && mine.flags == status;
        // The operands come as a callable so that their text is built only for a mismatch, not for
        // every case.
        if (!same)
            record(describe_operands(), describe(mine.result, mine.flags, mine.fault),
                   describe(result, status, fault));
    };
    for (uint64_t i = 0; i < cases; ++i) {
        // Drawn for every operation, even load_double, which makes its own operand from random
        // bits.
        const extended a = random_extended(random);
        switch (operation) {
            case oracle_operation::add:
            case oracle_operation::subtract:
            case oracle_operation::multiply:
            case oracle_operation::divide: {
                // Drawn once and handed to both sides, mostly close to `a` in exponent so that
                // cancellation and ties come up often.
                const extended b = related_operand(random, a);
                model_outcome mine;
                x87_value theirs;
                if (operation == oracle_operation::add) {
                    mine = run_model([&] { return raw(a + b); });
                    theirs = x87_add(a, b);
                } else if (operation == oracle_operation::subtract) {
                    mine = run_model([&] { return raw(a - b); });
                    theirs = x87_subtract(a, b);
                } else if (operation == oracle_operation::multiply) {
                    mine = run_model([&] { return raw(a * b); });
                    theirs = x87_multiply(a, b);
                } else {
                    mine = run_model([&] { return raw(a / b); });
                    theirs = x87_divide(a, b);
                }
                check([&] { return hex(a) + " " + hex(b); }, mine, raw(theirs.value), theirs.flags);
                break;
            }
            case oracle_operation::divide_by_ten: {
                // Ten is 1.25 * 2^3: 0xA000000000000000 is 1.25 with the integer bit at the top,
                // and 0x4002 is 3 above the field of one. The oracle does a general division,
                // against which the model's special routine is held.
                const extended ten = {0xA000000000000000u, 0x4002};
                const model_outcome mine = run_model([&] { return raw(divide_by_ten(a)); });
                const x87_value theirs = x87_divide(a, ten);
                check([&] { return hex(a) + " / 10"; }, mine, raw(theirs.value), theirs.flags);
                break;
            }
            case oracle_operation::compare:
            case oracle_operation::compare_quiet: {
                const extended b = related_operand(random, a);
                const bool quiet = operation == oracle_operation::compare_quiet;
                // One comparison by the oracle gives the order that all the operators are judged
                // by, with either sticky setting.
                const x87_comparison theirs = quiet ? x87_compare_quiet(a, b) : x87_compare(a, b);
                const comparison_check* operators = quiet ? QUIET_OPERATORS : ORDERED_OPERATORS;
                // Must match the lengths of the two tables, as the pointer above no longer carries
                // them. Each case makes 8 checks for the ordered operators and 4 for the quiet
                // ones, so failures can outnumber cases.
                const int count = quiet ? 2 : 4;
                // Once with no flag up, and once with the denormal flag up already, where a
                // comparison takes other paths for a subnormal operand.
                for (const uint16_t sticky : {uint16_t{0}, FP_DENORMAL}) {
                    for (int k = 0; k < count; ++k) {
                        const comparison_check& op = operators[k];
                        const model_outcome mine =
                            run_model([&] { return raw_truth(op.apply(a, b)); }, sticky);
                        // Passing `sticky` on makes the expected status include the denormal flag
                        // that was put up beforehand.
                        check(
                            [&] {
                                return hex(a) + " " + op.name + " " + hex(b) + " (x87 " +
                                       order_name(theirs.order) + (sticky != 0 ? ", D up" : "") +
                                       ")";
                            },
                            mine, raw_truth(op.expected(theirs.order)), theirs.flags, sticky);
                    }
                }
                break;
            }
            case oracle_operation::int_part:
            case oracle_operation::frac_part: {
                const bool whole = operation == oracle_operation::int_part;
                const model_outcome mine =
                    run_model([&] { return raw(whole ? int_part(a) : frac_part(a)); });
                const x87_value theirs = whole ? x87_int_part(a) : x87_frac_part(a);
                check([&] { return hex(a); }, mine, raw(theirs.value), theirs.flags);
                break;
            }
            case oracle_operation::trunc_to_int: {
                // Mostly values inside the range of int32_t, where the digits come from.
                extended x = a;
                // The new field gives exponents from -4 to 31, so magnitudes run from 1/16 to just
                // under 2^32 and cross the int32_t limit on both sides. Infinities, NaNs and
                // encodings without the integer bit are left alone, so they still reach the
                // conversion.
                if (random.below(4) != 0 && (x.sign_exponent & 0x7FFF) != 0x7FFF &&
                    (x.significand >> 63) != 0)
                    x.sign_exponent = static_cast<uint16_t>((x.sign_exponent & 0x8000) |
                                                            (0x3FFF - 4 + random.below(36)));
                const model_outcome mine = run_model([&] { return raw_int(trunc_to_int(x)); });
                const x87_int theirs = x87_trunc_to_int(x);
                check([&] { return hex(x); }, mine, raw_int(theirs.value), theirs.flags);
                break;
            }
            case oracle_operation::load_double: {
                const uint64_t bits = random_double_bits(random);
                double value;
                // Copies the pattern without a numeric conversion, so NaN payloads and the sign of
                // zero arrive unchanged.
                std::memcpy(&value, &bits, sizeof value);
                const model_outcome mine =
                    run_model([&] { return raw(extended_from_double(value)); });
                const x87_value theirs = x87_load_double(bits);
                check([&] { return hex(bits); }, mine, raw(theirs.value), theirs.flags);
                break;
            }
            case oracle_operation::store_double: {
                // The destination keeps its old bits where the store's exception is unmasked;
                // the model keeps that exception pending instead of faulting.
                const uint64_t old_bits = random.next();
                uint16_t pending = 0;
                const model_outcome mine = run_model([&] {
                    double stored;
                    // The destination starts with the same old bits that the oracle is given, so a
                    // store that must leave it untouched can be told from one that writes.
                    std::memcpy(&stored, &old_bits, sizeof stored);
                    store_double(a, stored);
                    // Read right after the store, inside the operation, and carried out separately
                    // because model_outcome has no place for it.
                    pending = fp_env.pending;
                    uint64_t stored_bits;
                    std::memcpy(&stored_bits, &stored, sizeof stored_bits);
                    return raw(stored_bits);
                });
                const x87_double theirs = x87_store_double(a, old_bits);
                // The exceptions the hardware would trap on are the ones the model must leave
                // pending.
                const uint16_t unmasked = theirs.flags & ~control_word & 0x3F;
                // This case does not use `check`, since a trapped exception must show up as
                // pending and not as a fault. In the report the pending bits therefore stand where
                // other operations show the fault code.
                if (mine.fault != 0 || !(mine.result == raw(theirs.bits)) ||
                    mine.flags != theirs.flags || pending != unmasked)
                    record(hex(a), describe(mine.result, mine.flags, pending),
                           describe(raw(theirs.bits), theirs.flags, unmasked));
                break;
            }
        }
    }
    // Puts both sides back, so that later tests do not inherit this run's control word or flags.
    fp_reset();
    x87_oracle_control_word = X87_ORACLE_ALL_MASKED;
    return report;
}
