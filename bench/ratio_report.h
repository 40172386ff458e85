// The report that every comparison of ours prints after the table of Google Benchmark: for a
// pair (ours, a peer measured in the same run), the median time of each over the repetitions
// with its spread, and the ratio of the medians with the range the spreads allow.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Every comparison runs this many times; the median decides, the spread shows how far to trust
// it.
inline constexpr int REPETITIONS = 9;

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    // Keeps the time per item of every repetition; the table shows the aggregates only.
    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) {
                const double items = run.counters.count("items_per_second") != 0
                                         ? run.counters.at("items_per_second").value
                                         : 0;
                // Seconds per item from the rate, else the time per iteration.
                times_[run.run_name.function_name].push_back(items > 0 ? 1e9 / items
                                                                       : run.GetAdjustedRealTime());
            } else {
                shown.push_back(run);
            }
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }

    void print_heading(const char* what) const {
        std::printf("\n%s: median ns per item (spread: min and max over the repetitions)\n", what);
        std::printf("  %-40s %22s %22s %7s %16s\n", "ours / peer", "ours", "peer", "ratio",
                    "ratio range");
    }

    // Nothing when either side did not run (a filter left it out).
    void print_ratio(const std::string& label, const std::string& ours,
                     const std::string& peer) const {
        const auto a = times_.find(ours), b = times_.find(peer);
        if (a == times_.end() || b == times_.end()) return;
        const summary x = summarise(a->second), y = summarise(b->second);
        std::printf("  %-40s %9.1f (%6.1f-%6.1f) %9.1f (%6.1f-%6.1f) %7.2f %7.2f-%-7.2f\n",
                    label.c_str(), x.median, x.low, x.high, y.median, y.low, y.high,
                    x.median / y.median, x.low / y.high, x.high / y.low);
    }

private:
    struct summary {
        double median, low, high;
    };
    static summary summarise(std::vector<double> times) {
        std::sort(times.begin(), times.end());
        const size_t n = times.size();
        const double median = n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
        return {median, times.front(), times.back()};
    }

    std::map<std::string, std::vector<double>> times_;
};
