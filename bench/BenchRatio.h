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

// Median real times by benchmark, to print the ratios the goals are judged by. A benchmark the
// run selected but that has no time (it failed, or its tool is missing) makes every ratio and
// goal it is a side of NOT MET, and the program's exit status non-zero.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal: the ratio lines are read back from files.
    TRatioReporter() : ConsoleReporter(isatty(1) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                single[name] = run.GetAdjustedRealTime();
                counters[name] = run.counters;
            } else if (run.run_type == Run::RT_Iteration)
                errors[name] = run.error_message;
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
    bool Selected(const std::string& name) const
    {
        return medians.count(name) || single.count(name) || errors.count(name);
    }
    bool HasTime(const std::string& name) const { return Get(name) > 0; }
    // Why a selected benchmark has no time.
    std::string WhyNot(const std::string& name) const
    {
        auto it = errors.find(name);
        return name + (it == errors.end() || it->second.empty() ? " did not run"
                                                                : " did not run: " + it->second);
    }
    // For a goal on one benchmark: true when it has a time to judge. A selected one without a
    // time prints its goal line as NOT MET and fails the run; one not selected prints nothing.
    bool Judged(const char* what, const std::string& name)
    {
        if (HasTime(name))
            return true;
        if (Selected(name)) {
            std::printf("GOAL  %s: %s NOT MET\n", what, WhyNot(name).c_str());
            failed = true;
        }
        return false;
    }
    // 0 when every ratio and goal had both its sides, 1 otherwise.
    int ExitCode() const { return failed ? 1 : 0; }

    std::map<std::string, double> medians, single;
    // The counters of each benchmark's last run.
    std::map<std::string, benchmark::UserCounters> counters;
    // The last error of each benchmark that failed a run.
    std::map<std::string, std::string> errors;
    bool failed = false;
};

// ours / base, with its goal (0: none). Prints nothing when the run selected neither side.
inline void Ratio(TRatioReporter& r, const char* what, const char* ours, const char* base,
                  double goal)
{
    if (!r.Selected(ours) && !r.Selected(base))
        return;
    const double a = r.Get(ours), b = r.Get(base);
    if (a <= 0 || b <= 0) {
        const std::string why = a > 0   ? r.WhyNot(base)
                                : b > 0 ? r.WhyNot(ours)
                                        : r.WhyNot(ours) + "; " + r.WhyNot(base);
        std::printf("RATIO %-28s %s NOT MET\n", what, why.c_str());
        r.failed = true;
        return;
    }
    if (goal > 0)
        std::printf("RATIO %-28s %8.2f ms / %8.2f ms = %5.2fx (goal <= %.1fx) %s\n", what, a, b,
                    a / b, goal, a / b <= goal ? "met" : "NOT MET");
    else
        std::printf("RATIO %-28s %8.2f ms / %8.2f ms = %5.2fx (no goal)\n", what, a, b, a / b);
}

} // namespace snap::bench
