// Runs the operations of the extended model and of the x87 unit on the same random operands
// and reports the first differences in result bits or exception flags.
#pragma once

#include <cstdint>
#include <string>

enum class oracle_operation {
    add,
    subtract,
    multiply,
    divide,
    divide_by_ten,
    compare,
    compare_quiet,
    int_part,
    frac_part,
    trunc_to_int,
    load_double,
    store_double,
};

inline constexpr oracle_operation ALL_ORACLE_OPERATIONS[] = {
    oracle_operation::add,           oracle_operation::subtract,
    oracle_operation::multiply,      oracle_operation::divide,
    oracle_operation::divide_by_ten, oracle_operation::compare,
    oracle_operation::compare_quiet, oracle_operation::int_part,
    oracle_operation::frac_part,     oracle_operation::trunc_to_int,
    oracle_operation::load_double,   oracle_operation::store_double,
};

const char* oracle_operation_name(oracle_operation operation);

struct oracle_report {
    uint64_t cases;
    uint64_t failures;
    std::string first_failures;  // a few of them, with operands and both outcomes in hex
};

// REQUIRES: x87_oracle_available(). Runs `cases` random cases from `seed` under
// `control_word` in both the model and the hardware. Where the hardware would fault, the model
// must fault with the same code (a store: keep the same exceptions pending); otherwise result
// and flags must agree. fp_env is reset afterwards.
oracle_report run_oracle_check(oracle_operation operation, uint16_t control_word, uint64_t seed,
                               uint64_t cases);
