// The console table of Google Benchmark, followed by each of our figures over
// its peer's from the same run. Every program prints its ratios this one way
// round (ours / peer, real time per iteration: below 1 means ours is faster),
// so figures of different programs can be read side by side.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct TRatio {
    std::string ours;
    std::string peer;
    std::string label;
};

// The console options that --benchmark_color and --benchmark_counters_tabular
// ask for. The library applies them only to its own reporter, so a program
// with a reporter of its own reads them itself, before benchmark::Initialize
// takes them out of argv.
inline benchmark::ConsoleReporter::OutputOptions ConsoleOptions(int argc, char** argv)
{
    auto flag = [&](const char* name, const char* dflt) {
        std::string value = dflt;
        const std::string eq = std::string("--") + name + "=";
        for (int i = 1; i < argc; ++i) {
            if (std::strncmp(argv[i], eq.c_str(), eq.size()) == 0)
                value = argv[i] + eq.size();
            else if (eq.compare(0, eq.size() - 1, argv[i]) == 0)
                value = "true";
        }
        return value;
    };
    // The library's reading of a boolean flag: only these mean no.
    auto truthy = [](const std::string& v) {
        for (const char* no : {"0", "f", "F", "n", "N", "false", "False", "FALSE", "no", "No", "NO", "off", "Off",
                               "OFF"})
            if (v == no)
                return false;
        return true;
    };
    const std::string color = flag("benchmark_color", "auto");
    bool useColor;
    if (color == "auto") {
        const char* term = std::getenv("TERM");
        useColor = isatty(STDOUT_FILENO) && term && *term && std::strcmp(term, "dumb") != 0;
    } else {
        useColor = truthy(color);
    }
    int opts = benchmark::ConsoleReporter::OO_None;
    if (useColor)
        opts |= benchmark::ConsoleReporter::OO_Color;
    if (truthy(flag("benchmark_counters_tabular", "false")))
        opts |= benchmark::ConsoleReporter::OO_Tabular;
    return static_cast<benchmark::ConsoleReporter::OutputOptions>(opts);
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(OutputOptions opts) : ConsoleReporter(opts) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With --benchmark_repetitions the median stands for the benchmark.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
                m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // Real time per iteration of a benchmark that ran, in nanoseconds; 0 when it did not run.
    double Time(const std::string& name) const
    {
        auto it = m_times.find(name + "_median");
        if (it == m_times.end())
            it = m_times.find(name);
        return it == m_times.end() ? 0 : it->second;
    }
    void PrintRatios(const std::vector<TRatio>& ratios) const
    {
        bool first = true;
        for (const TRatio& r : ratios) {
            double ours = Time(r.ours), peer = Time(r.peer);
            if (ours <= 0 || peer <= 0)
                continue;
            if (first)
                std::printf("\nours / peer, time per run (below 1: ours is faster)\n");
            first = false;
            std::printf("%s: %.2f\n", r.label.c_str(), ours / peer);
        }
    }

private:
    std::map<std::string, double> m_times;
};

// Runs the benchmarks named on the command line (all by default), prints the
// ratios, then whatever `after` adds from the figures.
inline int RunWithRatios(int argc, char** argv, const std::vector<TRatio>& ratios,
                         const std::function<void(const RatioReporter&)>& after = {})
{
    RatioReporter reporter(ConsoleOptions(argc, argv));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(ratios);
    if (after)
        after(reporter);
    benchmark::Shutdown();
    return 0;
}
