// The console table of Google Benchmark, followed by each of our figures over
// its peer's from the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct TRatio {
    std::string ours;
    std::string peer;
    std::string label;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // Real time per iteration of a benchmark that ran, in nanoseconds; 0 when it did not run.
    double Time(const std::string& name) const
    {
        auto it = m_times.find(name);
        return it == m_times.end() ? 0 : it->second;
    }
    void PrintRatios(const std::vector<TRatio>& ratios) const
    {
        for (const TRatio& r : ratios) {
            double ours = Time(r.ours), peer = Time(r.peer);
            if (ours > 0 && peer > 0)
                std::printf("%s: %.2f\n", r.label.c_str(), ours / peer);
        }
    }

private:
    std::map<std::string, double> m_times;
};

// Runs the benchmarks named on the command line (all by default) and prints the ratios.
inline int RunWithRatios(int argc, char** argv, const std::vector<TRatio>& ratios)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(ratios);
    benchmark::Shutdown();
    return 0;
}
