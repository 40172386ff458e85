// Number entry and display against the C library, in one run, like for like: parse_real beside
// strtold on the same tokens, and format_fixed(v, 10, 2) beside the snprintf format that
// writes the same text: "%10.2Lf" where format_fixed writes the fixed notation, "% .14LE"
// where it writes the exponent notation (15 significant digits behind a sign place). Every
// comparison runs REPETITIONS times; after the table come the median, the spread and the
// ratio of each pair (below 1: ours is faster).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio_report.h"
#include "numtext/extended.h"
#include "numtext/fp_environment.h"
#include "numtext/number_display.h"
#include "numtext/number_entry.h"

namespace {

// Values and tokens by family. Each value is given as a token, so both sides see the same
// number: parse_real's value for ours, strtold's for the C library's.
struct family {
    const char* name;
    std::vector<std::string> tokens;
};

const family FAMILIES[] = {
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

extended model_value(const std::string& token) {
    return parse_real(reinterpret_cast<const uint8_t*>(token.data()),
                      static_cast<int32_t>(token.size()))
        .value;
}

// A value and the snprintf format that writes the same text as format_fixed(value, 10, 2).
struct peer_value {
    long double value;
    const char* format;
};

std::vector<peer_value> peer_values(const family& f) {
    std::vector<peer_value> values;
    for (const std::string& token : f.tokens) {
        const fixed_text ours = format_fixed(model_value(token), 10, 2);
        const bool exponent_notation = std::memchr(ours.chars, 'E', ours.length) != nullptr;
        values.push_back(
            {std::strtold(token.c_str(), nullptr), exponent_notation ? "% .14LE" : "%10.2Lf"});
    }
    return values;
}

void format_fixed_family(benchmark::State& state, const family* f) {
    std::vector<extended> values;
    for (const std::string& token : f->tokens)
        values.push_back(model_value(token));
    fp_reset();
    for (auto _ : state) {
        for (const extended& value : values) {
            fixed_text text = format_fixed(value, 10, 2);
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

void snprintf_family(benchmark::State& state, const family* f) {
    const std::vector<peer_value> values = peer_values(*f);
    char text[512];
    for (auto _ : state) {
        for (const peer_value& value : values) {
            std::snprintf(text, sizeof text, value.format, value.value);
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

void parse_real_family(benchmark::State& state, const family* f) {
    fp_reset();
    for (auto _ : state) {
        for (const std::string& token : f->tokens) {
            parse_result parsed = parse_real(reinterpret_cast<const uint8_t*>(token.data()),
                                             static_cast<int32_t>(token.size()));
            benchmark::DoNotOptimize(parsed);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f->tokens.size()));
}

void strtold_family(benchmark::State& state, const family* f) {
    for (auto _ : state) {
        for (const std::string& token : f->tokens) {
            char* end = nullptr;
            long double value = std::strtold(token.c_str(), &end);
            benchmark::DoNotOptimize(value);
            benchmark::DoNotOptimize(end);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f->tokens.size()));
}

void register_pair(const std::string& ours, const std::string& peer,
                   void (*ours_function)(benchmark::State&, const family*),
                   void (*peer_function)(benchmark::State&, const family*), const family* f) {
    benchmark::RegisterBenchmark(ours.c_str(), ours_function, f)
        ->MinTime(0.05)
        ->Repetitions(REPETITIONS);
    benchmark::RegisterBenchmark(peer.c_str(), peer_function, f)
        ->MinTime(0.05)
        ->Repetitions(REPETITIONS);
}

}  // namespace

int main(int argc, char** argv) {
    for (const family& f : FAMILIES) {
        const std::string name = f.name;
        register_pair("format_fixed/" + name, "snprintf/" + name, format_fixed_family,
                      snprintf_family, &f);
        register_pair("parse_real/" + name, "strtold/" + name, parse_real_family, strtold_family,
                      &f);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_heading("ours / the C library's, the same values and the same texts");
    for (const family& f : FAMILIES) {
        const std::string name = f.name;
        reporter.print_ratio("format_fixed / snprintf, " + name, "format_fixed/" + name,
                             "snprintf/" + name);
        reporter.print_ratio("parse_real / strtold, " + name, "parse_real/" + name,
                             "strtold/" + name);
    }
    benchmark::Shutdown();
    return 0;
}
