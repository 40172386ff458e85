// Each operation of the software extended arithmetic against the hardware long double on the
// same operands in the same run; after the table, the ratio software / hardware of each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "numtext/extended.h"
#include "numtext/fp_environment.h"

namespace {

const int OPERANDS = 1024;

// The arrays are kept apart by odd amounts of padding: at distances that are multiples of
// 4096 bytes, loads and stores of the same index would falsely depend on each other.
struct operands {
    extended a[OPERANDS];
    char padding_1[320];
    extended b[OPERANDS];
    char padding_2[640];
    extended results[OPERANDS];
    char padding_3[960];
    long double hardware_a[OPERANDS];
    char padding_4[1280];
    long double hardware_b[OPERANDS];
    char padding_5[1600];
    long double hardware_results[OPERANDS];
};

// Finite normal values between about 1e-30 and 1e30 with random significands: no operation
// on them overflows, and every one rounds.
operands& shared_operands() {
    static operands values = [] {
        operands result{};
        uint64_t state = 12345;
        auto next = [&] {
            state = state * 6364136223846793005u + 1442695040888963407u;
            return state;
        };
        for (int i = 0; i < OPERANDS; ++i) {
            const uint64_t bits_a = next() | 0x8000000000000000u;
            const uint64_t bits_b = next() | 0x8000000000000000u;
            const uint16_t sign_a = (next() >> 63) != 0 ? 0x8000 : 0;
            result.a[i] = {bits_a, static_cast<uint16_t>(sign_a | (0x3FFF - 100 + next() % 200))};
            result.b[i] = {bits_b, static_cast<uint16_t>(0x3FFF - 100 + next() % 200)};
            std::memcpy(&result.hardware_a[i], &result.a[i].significand, 8);
            std::memcpy(reinterpret_cast<char*>(&result.hardware_a[i]) + 8,
                        &result.a[i].sign_exponent, 2);
            std::memcpy(&result.hardware_b[i], &result.b[i].significand, 8);
            std::memcpy(reinterpret_cast<char*>(&result.hardware_b[i]) + 8,
                        &result.b[i].sign_exponent, 2);
        }
        return result;
    }();
    return values;
}

template <typename Operation>
void run_software(benchmark::State& state, Operation operation) {
    operands& values = shared_operands();
    fp_reset();
    for (auto _ : state) {
        for (int i = 0; i < OPERANDS; ++i)
            values.results[i] = operation(values.a[i], values.b[i]);
        benchmark::DoNotOptimize(values.results);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * OPERANDS);
}

template <typename Operation>
void run_hardware(benchmark::State& state, Operation operation) {
    operands& values = shared_operands();
    for (auto _ : state) {
        for (int i = 0; i < OPERANDS; ++i)
            values.hardware_results[i] = operation(values.hardware_a[i], values.hardware_b[i]);
        benchmark::DoNotOptimize(values.hardware_results);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * OPERANDS);
}

void add_software(benchmark::State& s) {
    run_software(s, [](extended a, extended b) { return a + b; });
}
void add_hardware(benchmark::State& s) {
    run_hardware(s, [](long double a, long double b) { return a + b; });
}
void subtract_software(benchmark::State& s) {
    run_software(s, [](extended a, extended b) { return a - b; });
}
void subtract_hardware(benchmark::State& s) {
    run_hardware(s, [](long double a, long double b) { return a - b; });
}
void multiply_software(benchmark::State& s) {
    run_software(s, [](extended a, extended b) { return a * b; });
}
void multiply_hardware(benchmark::State& s) {
    run_hardware(s, [](long double a, long double b) { return a * b; });
}
void divide_software(benchmark::State& s) {
    run_software(s, [](extended a, extended b) { return a / b; });
}
void divide_hardware(benchmark::State& s) {
    run_hardware(s, [](long double a, long double b) { return a / b; });
}
void compare_software(benchmark::State& s) {
    run_software(s, [](extended a, extended b) { return a < b ? a : b; });
}
void compare_hardware(benchmark::State& s) {
    run_hardware(s, [](long double a, long double b) { return a < b ? a : b; });
}
void store_double_software(benchmark::State& s) {
    run_software(s, [](extended a, extended) {
        double stored = 0;
        store_double(a, stored);
        return extended{static_cast<uint64_t>(stored), 0};
    });
}
void store_double_hardware(benchmark::State& s) {
    run_hardware(s, [](long double a, long double) {
        const double stored = static_cast<double>(a);
        uint64_t bits;
        std::memcpy(&bits, &stored, sizeof bits);
        return static_cast<long double>(bits);
    });
}

void load_double_software(benchmark::State& s) {
    run_software(s, [](extended a, extended) {
        return extended_from_double(static_cast<double>(a.significand >> 11));
    });
}
void load_double_hardware(benchmark::State& s) {
    run_hardware(s, [](long double a, long double) {
        uint64_t significand;
        std::memcpy(&significand, &a, sizeof significand);
        return static_cast<long double>(static_cast<double>(significand >> 11));
    });
}

BENCHMARK(add_software)->MinTime(0.1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(add_hardware)->MinTime(0.1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(subtract_software)->MinTime(0.1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(subtract_hardware)->MinTime(0.1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(multiply_software)->MinTime(0.1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(multiply_hardware)->MinTime(0.1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(divide_software)->MinTime(0.1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(divide_hardware)->MinTime(0.1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(compare_software)->MinTime(0.1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(compare_hardware)->MinTime(0.1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(store_double_software)->MinTime(0.1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(store_double_hardware)->MinTime(0.1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(load_double_software)->MinTime(0.1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(load_double_hardware)->MinTime(0.1)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the median time per iteration of every benchmark, to print the ratios after the table.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> time_per_iteration;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                time_per_iteration[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nsoftware / hardware, median time per operation on the same operands:\n");
    for (const char* name :
         {"add", "subtract", "multiply", "divide", "compare", "store_double", "load_double"}) {
        const auto software = reporter.time_per_iteration.find(std::string(name) + "_software");
        const auto hardware = reporter.time_per_iteration.find(std::string(name) + "_hardware");
        if (software == reporter.time_per_iteration.end() ||
            hardware == reporter.time_per_iteration.end())
            continue;
        std::printf("  %-14s %6.2fx\n", name, software->second / hardware->second);
    }
    benchmark::Shutdown();
    return 0;
}
