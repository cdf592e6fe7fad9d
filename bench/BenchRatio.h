#pragma once

// Prints, after a run, the ratios the speed goals are judged by: the median real time of each
// benchmark over its repetitions (or its one run), ours against its baseline.

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace snap::bench {

// The middle of v (the mean of the two middle values for an even count); 0 when empty.
inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Median real times by benchmark, to print the ratios the goals are judged by.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal: the ratio lines are read back from files.
    TRatioReporter() : ConsoleReporter(isatty(1) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                single[run.run_name.function_name] = run.GetAdjustedRealTime();
                counters[run.run_name.function_name] = run.counters;
            }
    }
    // The median over repetitions, else the one run's time; 0 when it did not run.
    double Get(const std::string& name) const
    {
        if (auto it = medians.find(name); it != medians.end())
            return it->second;
        auto it = single.find(name);
        return it == single.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> medians, single;
    // The counters of each benchmark's last run.
    std::map<std::string, benchmark::UserCounters> counters;
};

inline void Ratio(const TRatioReporter& r, const char* what, const char* ours, const char* base,
                  double goal)
{
    const double a = r.Get(ours), b = r.Get(base);
    if (a <= 0 || b <= 0)
        return;
    if (goal > 0)
        std::printf("RATIO %-28s %8.2f ms / %8.2f ms = %5.2fx (goal <= %.1fx) %s\n", what, a, b,
                    a / b, goal, a / b <= goal ? "met" : "NOT MET");
    else
        std::printf("RATIO %-28s %8.2f ms / %8.2f ms = %5.2fx (no goal)\n", what, a, b, a / b);
}

} // namespace snap::bench
