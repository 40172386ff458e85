// Number entry and display against the C library, in one run: format_fixed(v, 10, 2) beside
// snprintf("%10.2Lf") and parse_real beside strtold, on the same values and tokens. Prints
// the time ratio of each pair at the end (below 1: ours is faster).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "numtext/extended.h"
#include "numtext/number_display.h"
#include "numtext/number_entry.h"

namespace {

// Values and tokens by family. Each value is given as a token, so both sides see the same
// number: parse_real's value for ours, strtold's for the C library's.
const std::map<std::string, std::vector<std::string>> FAMILIES = {
    {"typical",
     {"12", "7.5", "38814889.8481532", "2.675", "0.125", "1234.56", "99999.995", "3.14159265358979",
      "250", "0.005"}},
    {"large", {"1e30", "1.7976931348623157e308", "3e308", "6.02214076e23", "1e100", "9.99e35"}},
    {"tiny", {"1e-30", "4.9e-324", "1e-300", "6.62607015e-34", "1e-100", "2.2e-16"}},
    {"long_exponent",
     {"1e0000000000000000000000000000000000000000000000000000000000000000000000000000012",
      "5e-00000000000000000000000000000000000000000000000000000000000000000000000000000003",
      "1.5e+000000000000000000000000000000000000000000000000000000000000000000000000000009"}},
};

std::vector<extended> model_values(const std::vector<std::string>& tokens) {
    std::vector<extended> values;
    for (const std::string& token : tokens)
        values.push_back(parse_real(reinterpret_cast<const uint8_t*>(token.data()),
                                    static_cast<int32_t>(token.size()))
                             .value);
    return values;
}

std::vector<long double> library_values(const std::vector<std::string>& tokens) {
    std::vector<long double> values;
    for (const std::string& token : tokens)
        values.push_back(std::strtold(token.c_str(), nullptr));
    return values;
}

void format_fixed_family(benchmark::State& state, const std::string& family) {
    const std::vector<extended> values = model_values(FAMILIES.at(family));
    for (auto _ : state) {
        for (const extended& value : values) {
            fixed_text text = format_fixed(value, 10, 2);
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

void snprintf_family(benchmark::State& state, const std::string& family) {
    const std::vector<long double> values = library_values(FAMILIES.at(family));
    char text[512];
    for (auto _ : state) {
        for (long double value : values) {
            std::snprintf(text, sizeof text, "%10.2Lf", value);
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

void parse_real_family(benchmark::State& state, const std::string& family) {
    const std::vector<std::string>& tokens = FAMILIES.at(family);
    for (auto _ : state) {
        for (const std::string& token : tokens) {
            parse_result parsed = parse_real(reinterpret_cast<const uint8_t*>(token.data()),
                                             static_cast<int32_t>(token.size()));
            benchmark::DoNotOptimize(parsed);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tokens.size()));
}

void strtold_family(benchmark::State& state, const std::string& family) {
    const std::vector<std::string>& tokens = FAMILIES.at(family);
    for (auto _ : state) {
        for (const std::string& token : tokens) {
            char* end = nullptr;
            long double value = std::strtold(token.c_str(), &end);
            benchmark::DoNotOptimize(value);
            benchmark::DoNotOptimize(end);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tokens.size()));
}

// Collects the time of every run, so the pairs can be set side by side after the console
// report.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    void print_ratios() const {
        std::printf("\nratio of times, ours / C library's (below 1: ours is faster)\n");
        for (const auto& [family, tokens] : FAMILIES) {
            (void)tokens;
            print_ratio("format_fixed/" + family, "snprintf_10.2Lf/" + family);
            print_ratio("parse_real/" + family, "strtold/" + family);
        }
    }

private:
    void print_ratio(const std::string& ours, const std::string& theirs) const {
        const auto a = times_.find(ours), b = times_.find(theirs);
        if (a == times_.end() || b == times_.end() || b->second == 0) return;
        std::printf("  %-28s / %-28s %6.2f\n", ours.c_str(), theirs.c_str(), a->second / b->second);
    }

    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    for (const auto& [family, tokens] : FAMILIES) {
        (void)tokens;
        benchmark::RegisterBenchmark(("format_fixed/" + family).c_str(), format_fixed_family,
                                     family);
        benchmark::RegisterBenchmark(("snprintf_10.2Lf/" + family).c_str(), snprintf_family,
                                     family);
        benchmark::RegisterBenchmark(("parse_real/" + family).c_str(), parse_real_family, family);
        benchmark::RegisterBenchmark(("strtold/" + family).c_str(), strtold_family, family);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
