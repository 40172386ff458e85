// Each operation of the software extended arithmetic against the hardware long double on the
// same operands in the same run, in three ways: independent operations on many operands (the
// throughput), one chain of operations each on the result of the one before (the latency),
// and independent operations on subnormal operands. Both sides read their operands from
// arrays and write their results to arrays of the same kind. After the table, the ratio
// software / hardware of each, with the spread over the repetitions. The repetitions of all
// rows are interleaved.
//
// Where the build found the peer's sources beside the project (HAROMSZOG_PEER_EXTENDED), the
// peer's add, multiply, divide, less-than and the two conversions run on the same operands in
// the same process, and a second table gives software / peer for them.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/ratio_report.h"
#include "numtext/extended.h"
#include "numtext/fp_environment.h"

#if HAROMSZOG_PEER_EXTENDED
extern "C" {
#include <softfloat.h>
}
#endif

namespace {

const int OPERANDS = 1024;

// The arrays are kept apart by odd amounts of padding: at distances that are multiples of
// 4096 bytes, loads and stores of the same index would falsely depend on each other.
template <typename T>
struct padded {
    T values[OPERANDS];
    char padding[320];
};

#if HAROMSZOG_PEER_EXTENDED
static_assert(sizeof(extFloat80_t) == sizeof(extended) &&
                  offsetof(extFloat80_t, signif) == offsetof(extended, significand) &&
                  offsetof(extFloat80_t, signExp) == offsetof(extended, sign_exponent),
              "the peer's extended value is laid out as ours");
#endif

// One set of operands in every representation, and room for the results of each.
struct operand_set {
    padded<extended> a, b;
    padded<long double> hardware_a, hardware_b;
    padded<double> doubles;
#if HAROMSZOG_PEER_EXTENDED
    padded<extFloat80_t> peer_a, peer_b;
    padded<float64_t> peer_doubles;
#endif
};

struct results {
    padded<extended> extended_values;
    padded<long double> hardware_values;
    padded<double> doubles;
    padded<int> truths;
#if HAROMSZOG_PEER_EXTENDED
    padded<extFloat80_t> peer_values;
    padded<float64_t> peer_doubles;
#endif
};

long double hardware_of(extended x) {
    long double value = 0;
    std::memcpy(&value, &x.significand, 8);
    std::memcpy(reinterpret_cast<char*>(&value) + 8, &x.sign_exponent, 2);
    return value;
}

uint64_t next_random(uint64_t& state) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return state;
}

enum class operand_kind {
    spread,     // finite normal values between about 1e-30 and 1e30: no overflow, all round
    near_one,   // between 1/2 and 2: a chain of products or quotients stays in range
    subnormal,  // a: exponent field 0 and no integer bit; b: spread; the doubles subnormal
};

operand_set make_operands(operand_kind kind, uint64_t seed) {
    operand_set set{};
    uint64_t state = seed;
    for (int i = 0; i < OPERANDS; ++i) {
        const uint64_t bits_a = next_random(state) | 0x8000000000000000u;
        const uint64_t bits_b = next_random(state) | 0x8000000000000000u;
        const uint16_t sign_a = (next_random(state) >> 63) != 0 ? 0x8000 : 0;
        const uint16_t sign_b = (next_random(state) >> 63) != 0 ? 0x8000 : 0;
        const uint16_t spread_a = static_cast<uint16_t>(0x3FFF - 100 + next_random(state) % 200);
        const uint16_t spread_b = static_cast<uint16_t>(0x3FFF - 100 + next_random(state) % 200);
        const uint16_t near_b = static_cast<uint16_t>(0x3FFE + next_random(state) % 2);
        switch (kind) {
            case operand_kind::spread:
                set.a.values[i] = {bits_a, static_cast<uint16_t>(sign_a | spread_a)};
                set.b.values[i] = {bits_b, static_cast<uint16_t>(sign_b | spread_b)};
                break;
            case operand_kind::near_one:
                set.a.values[i] = {bits_a, static_cast<uint16_t>(sign_a | spread_a)};
                set.b.values[i] = {bits_b, static_cast<uint16_t>(sign_b | near_b)};
                break;
            case operand_kind::subnormal:
                set.a.values[i] = {bits_a >> (1 + next_random(state) % 40), sign_a};
                set.b.values[i] = {bits_b, static_cast<uint16_t>(sign_b | spread_b)};
                break;
        }
        set.hardware_a.values[i] = hardware_of(set.a.values[i]);
        set.hardware_b.values[i] = hardware_of(set.b.values[i]);
        if (kind == operand_kind::subnormal) {
            // An extended subnormal is far below the doubles; the loads get subnormal doubles.
            const uint64_t bits = next_random(state) >> 12 | 1 | uint64_t{sign_a} << 48;
            std::memcpy(&set.doubles.values[i], &bits, sizeof bits);
        } else {
            set.doubles.values[i] = static_cast<double>(set.hardware_a.values[i]);
        }
#if HAROMSZOG_PEER_EXTENDED
        std::memcpy(&set.peer_a.values[i], &set.a.values[i], sizeof(extended));
        std::memcpy(&set.peer_b.values[i], &set.b.values[i], sizeof(extended));
        std::memcpy(&set.peer_doubles.values[i].v, &set.doubles.values[i], sizeof(double));
#endif
    }
    return set;
}

operand_set& operands_of(operand_kind kind) {
    static operand_set spread = make_operands(operand_kind::spread, 12345);
    static operand_set near_one = make_operands(operand_kind::near_one, 23456);
    static operand_set subnormal = make_operands(operand_kind::subnormal, 34567);
    switch (kind) {
        case operand_kind::near_one:
            return near_one;
        case operand_kind::subnormal:
            return subnormal;
        case operand_kind::spread:
            break;
    }
    return spread;
}

results& shared_results() {
    static results values{};
    return values;
}

void finish(benchmark::State& state) {
    benchmark::ClobberMemory();
    state.SetItemsProcessed(state.iterations() * OPERANDS);
}

// --- independent operations: result i from operands i ---

template <typename Operation>
void software_each(benchmark::State& state, operand_kind kind, Operation operation) {
    const operand_set& set = operands_of(kind);
    results& out = shared_results();
    fp_reset();
    for (auto _ : state) {
        for (int i = 0; i < OPERANDS; ++i)
            out.extended_values.values[i] = operation(set.a.values[i], set.b.values[i]);
        benchmark::DoNotOptimize(out.extended_values.values);
    }
    finish(state);
}

template <typename Operation>
void hardware_each(benchmark::State& state, operand_kind kind, Operation operation) {
    const operand_set& set = operands_of(kind);
    results& out = shared_results();
    for (auto _ : state) {
        for (int i = 0; i < OPERANDS; ++i)
            out.hardware_values.values[i] =
                operation(set.hardware_a.values[i], set.hardware_b.values[i]);
        benchmark::DoNotOptimize(out.hardware_values.values);
    }
    finish(state);
}

// --- one chain: r := r op b_i ---

template <typename Operation>
void software_chain(benchmark::State& state, Operation operation) {
    const operand_set& set = operands_of(operand_kind::near_one);
    results& out = shared_results();
    fp_reset();
    for (auto _ : state) {
        extended r = set.a.values[0];
        for (int i = 0; i < OPERANDS; ++i)
            r = operation(r, set.b.values[i]);
        out.extended_values.values[0] = r;
        benchmark::DoNotOptimize(out.extended_values.values);
    }
    finish(state);
}

template <typename Operation>
void hardware_chain(benchmark::State& state, Operation operation) {
    const operand_set& set = operands_of(operand_kind::near_one);
    results& out = shared_results();
    for (auto _ : state) {
        long double r = set.hardware_a.values[0];
        for (int i = 0; i < OPERANDS; ++i)
            r = operation(r, set.hardware_b.values[i]);
        out.hardware_values.values[0] = r;
        benchmark::DoNotOptimize(out.hardware_values.values);
    }
    finish(state);
}

// --- the conversions and the comparison, each with its own kind of result ---

void software_compare(benchmark::State& state, operand_kind kind) {
    const operand_set& set = operands_of(kind);
    results& out = shared_results();
    fp_reset();
    for (auto _ : state) {
        for (int i = 0; i < OPERANDS; ++i)
            out.truths.values[i] = set.a.values[i] < set.b.values[i];
        benchmark::DoNotOptimize(out.truths.values);
    }
    finish(state);
}

void hardware_compare(benchmark::State& state, operand_kind kind) {
    const operand_set& set = operands_of(kind);
    results& out = shared_results();
    for (auto _ : state) {
        for (int i = 0; i < OPERANDS; ++i)
            out.truths.values[i] = set.hardware_a.values[i] < set.hardware_b.values[i];
        benchmark::DoNotOptimize(out.truths.values);
    }
    finish(state);
}

void software_store_double(benchmark::State& state, operand_kind kind) {
    const operand_set& set = operands_of(kind);
    results& out = shared_results();
    fp_reset();
    for (auto _ : state) {
        for (int i = 0; i < OPERANDS; ++i)
            store_double(set.a.values[i], out.doubles.values[i]);
        benchmark::DoNotOptimize(out.doubles.values);
    }
    finish(state);
}

// A function of the same signature with nothing in it, called as store_double is: what the call
// alone costs, which bounds how close store_double can come to the hardware's inline store.
[[gnu::noinline]] void empty_store(extended value, double& destination) {
    asm volatile("" : : "r"(value.significand), "r"(&destination) : "memory");
}

void call_alone(benchmark::State& state) {
    const operand_set& set = operands_of(operand_kind::spread);
    results& out = shared_results();
    for (auto _ : state) {
        for (int i = 0; i < OPERANDS; ++i)
            empty_store(set.a.values[i], out.doubles.values[i]);
        benchmark::DoNotOptimize(out.doubles.values);
    }
    finish(state);
}

void hardware_store_double(benchmark::State& state, operand_kind kind) {
    const operand_set& set = operands_of(kind);
    results& out = shared_results();
    for (auto _ : state) {
        for (int i = 0; i < OPERANDS; ++i)
            out.doubles.values[i] = static_cast<double>(set.hardware_a.values[i]);
        benchmark::DoNotOptimize(out.doubles.values);
    }
    finish(state);
}

void software_load_double(benchmark::State& state, operand_kind kind) {
    const operand_set& set = operands_of(kind);
    results& out = shared_results();
    fp_reset();
    for (auto _ : state) {
        for (int i = 0; i < OPERANDS; ++i)
            out.extended_values.values[i] = extended_from_double(set.doubles.values[i]);
        benchmark::DoNotOptimize(out.extended_values.values);
    }
    finish(state);
}

void hardware_load_double(benchmark::State& state, operand_kind kind) {
    const operand_set& set = operands_of(kind);
    results& out = shared_results();
    for (auto _ : state) {
        for (int i = 0; i < OPERANDS; ++i)
            out.hardware_values.values[i] = set.doubles.values[i];
        benchmark::DoNotOptimize(out.hardware_values.values);
    }
    finish(state);
}

#if HAROMSZOG_PEER_EXTENDED
// --- the peer, on its own copies of the same operands ---

template <typename Operation>
void peer_each(benchmark::State& state, operand_kind kind, Operation operation) {
    const operand_set& set = operands_of(kind);
    results& out = shared_results();
    softfloat_roundingMode = softfloat_round_near_even;
    extF80_roundingPrecision = 80;
    for (auto _ : state) {
        for (int i = 0; i < OPERANDS; ++i)
            out.peer_values.values[i] = operation(set.peer_a.values[i], set.peer_b.values[i]);
        benchmark::DoNotOptimize(out.peer_values.values);
    }
    finish(state);
}

void peer_compare(benchmark::State& state, operand_kind kind) {
    const operand_set& set = operands_of(kind);
    results& out = shared_results();
    for (auto _ : state) {
        for (int i = 0; i < OPERANDS; ++i)
            out.truths.values[i] = extF80_lt(set.peer_a.values[i], set.peer_b.values[i]);
        benchmark::DoNotOptimize(out.truths.values);
    }
    finish(state);
}

void peer_store_double(benchmark::State& state, operand_kind kind) {
    const operand_set& set = operands_of(kind);
    results& out = shared_results();
    softfloat_roundingMode = softfloat_round_near_even;
    for (auto _ : state) {
        for (int i = 0; i < OPERANDS; ++i)
            out.peer_doubles.values[i] = extF80_to_f64(set.peer_a.values[i]);
        benchmark::DoNotOptimize(out.peer_doubles.values);
    }
    finish(state);
}

void peer_load_double(benchmark::State& state, operand_kind kind) {
    const operand_set& set = operands_of(kind);
    results& out = shared_results();
    for (auto _ : state) {
        for (int i = 0; i < OPERANDS; ++i)
            out.peer_values.values[i] = f64_to_extF80(set.peer_doubles.values[i]);
        benchmark::DoNotOptimize(out.peer_values.values);
    }
    finish(state);
}

#define PEER(...) __VA_ARGS__
#else
#define PEER(...) nullptr
#endif

struct comparison {
    const char* name;
    void (*software)(benchmark::State&);
    void (*hardware)(benchmark::State&);
    // The peer's side of the row, or nullptr where it has none (or was not built).
    void (*peer)(benchmark::State&) = nullptr;
};

constexpr operand_kind SPREAD = operand_kind::spread;
constexpr operand_kind SUBNORMAL = operand_kind::subnormal;

const comparison COMPARISONS[] = {
    {"add", [](benchmark::State& s) { software_each(s, SPREAD, std::plus<>()); },
     [](benchmark::State& s) { hardware_each(s, SPREAD, std::plus<>()); },
     PEER([](benchmark::State& s) { peer_each(s, SPREAD, extF80_add); })},
    {"add/chain", [](benchmark::State& s) { software_chain(s, std::plus<>()); },
     [](benchmark::State& s) { hardware_chain(s, std::plus<>()); }},
    {"add/subnormal", [](benchmark::State& s) { software_each(s, SUBNORMAL, std::plus<>()); },
     [](benchmark::State& s) { hardware_each(s, SUBNORMAL, std::plus<>()); },
     PEER([](benchmark::State& s) { peer_each(s, SUBNORMAL, extF80_add); })},
    {"subtract", [](benchmark::State& s) { software_each(s, SPREAD, std::minus<>()); },
     [](benchmark::State& s) { hardware_each(s, SPREAD, std::minus<>()); }},
    {"subtract/chain", [](benchmark::State& s) { software_chain(s, std::minus<>()); },
     [](benchmark::State& s) { hardware_chain(s, std::minus<>()); }},
    {"multiply", [](benchmark::State& s) { software_each(s, SPREAD, std::multiplies<>()); },
     [](benchmark::State& s) { hardware_each(s, SPREAD, std::multiplies<>()); },
     PEER([](benchmark::State& s) { peer_each(s, SPREAD, extF80_mul); })},
    {"multiply/chain", [](benchmark::State& s) { software_chain(s, std::multiplies<>()); },
     [](benchmark::State& s) { hardware_chain(s, std::multiplies<>()); }},
    {"multiply/subnormal",
     [](benchmark::State& s) { software_each(s, SUBNORMAL, std::multiplies<>()); },
     [](benchmark::State& s) { hardware_each(s, SUBNORMAL, std::multiplies<>()); },
     PEER([](benchmark::State& s) { peer_each(s, SUBNORMAL, extF80_mul); })},
    {"divide", [](benchmark::State& s) { software_each(s, SPREAD, std::divides<>()); },
     [](benchmark::State& s) { hardware_each(s, SPREAD, std::divides<>()); },
     PEER([](benchmark::State& s) { peer_each(s, SPREAD, extF80_div); })},
    {"divide/chain", [](benchmark::State& s) { software_chain(s, std::divides<>()); },
     [](benchmark::State& s) { hardware_chain(s, std::divides<>()); }},
    {"divide/subnormal", [](benchmark::State& s) { software_each(s, SUBNORMAL, std::divides<>()); },
     [](benchmark::State& s) { hardware_each(s, SUBNORMAL, std::divides<>()); },
     PEER([](benchmark::State& s) { peer_each(s, SUBNORMAL, extF80_div); })},
    {"compare", [](benchmark::State& s) { software_compare(s, SPREAD); },
     [](benchmark::State& s) { hardware_compare(s, SPREAD); },
     PEER([](benchmark::State& s) { peer_compare(s, SPREAD); })},
    {"compare/subnormal", [](benchmark::State& s) { software_compare(s, SUBNORMAL); },
     [](benchmark::State& s) { hardware_compare(s, SUBNORMAL); },
     PEER([](benchmark::State& s) { peer_compare(s, SUBNORMAL); })},
    {"store_double", [](benchmark::State& s) { software_store_double(s, SPREAD); },
     [](benchmark::State& s) { hardware_store_double(s, SPREAD); },
     PEER([](benchmark::State& s) { peer_store_double(s, SPREAD); })},
    {"store_double/subnormal", [](benchmark::State& s) { software_store_double(s, SUBNORMAL); },
     [](benchmark::State& s) { hardware_store_double(s, SUBNORMAL); },
     PEER([](benchmark::State& s) { peer_store_double(s, SUBNORMAL); })},
    {"store_double/the call alone", call_alone,
     [](benchmark::State& s) { hardware_store_double(s, SPREAD); }},
    {"load_double", [](benchmark::State& s) { software_load_double(s, SPREAD); },
     [](benchmark::State& s) { hardware_load_double(s, SPREAD); },
     PEER([](benchmark::State& s) { peer_load_double(s, SPREAD); })},
    {"load_double/subnormal", [](benchmark::State& s) { software_load_double(s, SUBNORMAL); },
     [](benchmark::State& s) { hardware_load_double(s, SUBNORMAL); },
     PEER([](benchmark::State& s) { peer_load_double(s, SUBNORMAL); })},
};

}  // namespace

int main(int argc, char** argv) {
    for (const comparison& c : COMPARISONS) {
        benchmark::RegisterBenchmark((std::string(c.name) + "/software").c_str(), c.software)
            ->MinTime(0.05)
            ->Repetitions(REPETITIONS);
        benchmark::RegisterBenchmark((std::string(c.name) + "/hardware").c_str(), c.hardware)
            ->MinTime(0.05)
            ->Repetitions(REPETITIONS);
        if (c.peer != nullptr)
            benchmark::RegisterBenchmark((std::string(c.name) + "/peer").c_str(), c.peer)
                ->MinTime(0.05)
                ->Repetitions(REPETITIONS);
    }
    // The repetitions of all rows run in a random order unless the command line says otherwise
    // (a later flag wins), so that the drift of a shared machine over the run weighs on ours,
    // the peer and the hardware alike.
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> arguments(argv, argv + argc);
    arguments.insert(arguments.begin() + 1, interleave);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_heading("software / hardware on the same operands");
    for (const comparison& c : COMPARISONS)
        reporter.print_ratio(c.name, std::string(c.name) + "/software",
                             std::string(c.name) + "/hardware");
#if HAROMSZOG_PEER_EXTENDED
    reporter.print_heading("software / peer on the same operands");
    for (const comparison& c : COMPARISONS)
        if (c.peer != nullptr)
            reporter.print_ratio(c.name, std::string(c.name) + "/software",
                                 std::string(c.name) + "/peer");
#else
    std::printf("\nsoftware / peer: skipped, the peer's sources were not beside the project\n");
#endif
    benchmark::Shutdown();
    return 0;
}
