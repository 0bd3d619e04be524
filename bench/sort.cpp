// The library's sorts and binary search beside the standard library's, in one
// run. Each case sorts a fresh copy of the same seeded input; the copy costs
// the same on both sides. The summary prints ours / peer as a ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "srclib/tools.h"

namespace {

std::vector<i32> Input(u32 n, u32 range)
{
    std::mt19937 rng(n * 31 + range);
    std::vector<i32> v(n);
    for (auto& x : v)
        x = static_cast<i32>(rng() % range);
    return v;
}

struct Rec16 {
    i32 key;
    u32 rest[3];
};
i16 CmpRec16(const void* a, const void* b) { return CmpLong(a, b); }

std::vector<Rec16> Records(u32 n)
{
    std::vector<Rec16> v(n);
    std::mt19937 rng(n);
    for (auto& r : v)
        r = {static_cast<i32>(rng() % 1000), {rng(), rng(), rng()}};
    return v;
}

// name -> nanoseconds per iteration, filled by the reporter.
std::map<std::string, double> g_ns;

class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration)
                g_ns[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

struct Pair {
    std::string ours, peer, label;
};
std::vector<Pair> g_pairs;

template <class T, class Ours, class Peer>
void AddPair(const std::string& label, const std::string& peerName, std::vector<T> input, Ours ours, Peer peer)
{
    auto data = std::make_shared<std::vector<T>>(std::move(input));
    std::string o = "ours/" + label, p = peerName + "/" + label;
    benchmark::RegisterBenchmark(o.c_str(), [data, ours](benchmark::State& st) {
        std::vector<T> work(data->size());
        for (auto _ : st) {
            std::memcpy(work.data(), data->data(), data->size() * sizeof(T));
            ours(work);
            benchmark::DoNotOptimize(work.data());
        }
    });
    benchmark::RegisterBenchmark(p.c_str(), [data, peer](benchmark::State& st) {
        std::vector<T> work(data->size());
        for (auto _ : st) {
            std::memcpy(work.data(), data->data(), data->size() * sizeof(T));
            peer(work);
            benchmark::DoNotOptimize(work.data());
        }
    });
    g_pairs.push_back({o, p, label});
}

}  // namespace

int main(int argc, char** argv)
{
    auto quick = [](std::vector<i32>& v) { QuickSort(v.data(), sizeof(i32), static_cast<u32>(v.size()), CmpLong); };
    auto bubble = [](std::vector<i32>& v) { BubbleSort(v.data(), sizeof(i32), static_cast<u32>(v.size()), CmpLong); };
    auto stdInline = [](std::vector<i32>& v) { std::sort(v.begin(), v.end()); };
    // The same call-through-a-pointer comparison that our sorts pay.
    auto stdViaCmp = [](std::vector<i32>& v) {
        TCompareFunc volatile cmp = CmpLong;
        std::sort(v.begin(), v.end(), [&](const i32& a, const i32& b) { return cmp(&a, &b) < 0; });
    };

    for (u32 n : {1000u, 100000u}) {
        std::string size = std::to_string(n);
        AddPair("quick " + size + " random", "std::sort", Input(n, 0x7FFFFFFF), quick, stdInline);
        AddPair("quick " + size + " random (same comparator)", "std::sort", Input(n, 0x7FFFFFFF), quick, stdViaCmp);
        AddPair("quick " + size + " many duplicates", "std::sort", Input(n, 16), quick, stdInline);
    }
    std::vector<i32> sorted = Input(100000, 0x7FFFFFFF);
    std::sort(sorted.begin(), sorted.end());
    AddPair("quick 100000 already sorted", "std::sort", sorted, quick, stdInline);
    AddPair("bubble 64 random", "std::sort", Input(64, 1000), bubble, stdInline);
    AddPair("quick 50000 records of 16 bytes", "std::sort", Records(50000),
            [](std::vector<Rec16>& v) { QuickSort(v.data(), sizeof(Rec16), static_cast<u32>(v.size()), CmpRec16); },
            [](std::vector<Rec16>& v) {
                std::sort(v.begin(), v.end(), [](const Rec16& a, const Rec16& b) { return a.key < b.key; });
            });

    // Binary search: 1000 lookups in a sorted array of 100000.
    {
        auto keys = std::make_shared<std::vector<i32>>(Input(1000, 0x7FFFFFFF));
        auto base = std::make_shared<std::vector<i32>>(sorted);
        benchmark::RegisterBenchmark("ours/binary search", [keys, base](benchmark::State& st) {
            for (auto _ : st)
                for (i32 k : *keys)
                    benchmark::DoNotOptimize(
                        BinarySearch(base->data(), sizeof(i32), static_cast<u32>(base->size()), &k, CmpLong));
        });
        benchmark::RegisterBenchmark("std::lower_bound/binary search", [keys, base](benchmark::State& st) {
            for (auto _ : st)
                for (i32 k : *keys)
                    benchmark::DoNotOptimize(std::lower_bound(base->begin(), base->end(), k));
        });
        g_pairs.push_back({"ours/binary search", "std::lower_bound/binary search", "binary search"});
    }

    benchmark::Initialize(&argc, argv);
    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-48s %12s %12s %8s\n", "case", "ours ns", "peer ns", "ratio");
    for (const Pair& p : g_pairs) {
        if (!g_ns.count(p.ours) || !g_ns.count(p.peer))
            continue;
        double o = g_ns[p.ours], q = g_ns[p.peer];
        std::printf("%-48s %12.0f %12.0f %7.2fx\n", p.label.c_str(), o, q, o / q);
    }
    return 0;
}
