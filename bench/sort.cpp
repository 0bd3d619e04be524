// The library's sorts and binary search beside the standard library's, in one
// run. Each case sorts a fresh copy of the same seeded input; the copy costs
// the same on both sides.
//
// The quicksort's partition is fixed by what callers see (the order of equal
// items), so its known cost shows here too: few distinct keys, where a key
// that is the smallest or largest of them splits off little, make it
// quadratic ("few keys" cases).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio.h"
#include "srclib/data/containers.h"
#include "srclib/data/quicksort.h"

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
        r = {static_cast<i32>(rng() % 1000), {static_cast<u32>(rng()), static_cast<u32>(rng()), static_cast<u32>(rng())}};
    return v;
}

std::vector<TRatio> g_ratios;

template <class T, class Sort>
void Register(const std::string& name, std::shared_ptr<const std::vector<T>> data, Sort sort)
{
    benchmark::RegisterBenchmark(name.c_str(), [data, sort](benchmark::State& st) {
        std::vector<T> work(data->size());
        for (auto _ : st) {
            std::memcpy(work.data(), data->data(), data->size() * sizeof(T));
            sort(work);
            benchmark::DoNotOptimize(work.data());
        }
    });
}

// Registers our sort and its peer on one input, and the ratio between them.
template <class T, class Ours, class Peer>
void AddPair(const std::string& label, const std::string& peerName, std::vector<T> input, Ours ours, Peer peer)
{
    auto data = std::make_shared<const std::vector<T>>(std::move(input));
    const std::string o = "ours/" + label, p = peerName + "/" + label;
    Register(o, data, ours);
    Register(p, data, peer);
    g_ratios.push_back({o, p, label + " / " + peerName});
}

}  // namespace

int main(int argc, char** argv)
{
    auto quick = [](std::vector<i32>& v) { QuickSort(v.data(), sizeof(i32), static_cast<u32>(v.size()), CmpLong); };
    auto quickInline = [](std::vector<i32>& v) {
        QuickSortOf(v.data(), static_cast<u32>(v.size()), [](const i32* a, const i32* b) { return *a < *b ? -1 : *a > *b; });
    };
    auto bubble = [](std::vector<i32>& v) { BubbleSort(v.data(), sizeof(i32), static_cast<u32>(v.size()), CmpLong); };
    auto stdInline = [](std::vector<i32>& v) { std::sort(v.begin(), v.end()); };
    // The same call-through-a-pointer comparison that our function pays.
    auto stdViaCmp = [](std::vector<i32>& v) {
        TCompareFunc volatile cmp = CmpLong;
        std::sort(v.begin(), v.end(), [&](const i32& a, const i32& b) { return cmp(&a, &b) < 0; });
    };

    for (u32 n : {1000u, 100000u}) {
        const std::string size = std::to_string(n);
        AddPair("quick " + size + " random", "std::sort", Input(n, 0x7FFFFFFF), quick, stdInline);
        AddPair("quick " + size + " random, pointer comparator", "std::sort", Input(n, 0x7FFFFFFF), quick, stdViaCmp);
        AddPair("template quick " + size + " random", "std::sort", Input(n, 0x7FFFFFFF), quickInline, stdInline);
    }
    std::vector<i32> sorted = Input(100000, 0x7FFFFFFF);
    std::sort(sorted.begin(), sorted.end());
    AddPair("quick 100000 already sorted", "std::sort", sorted, quick, stdInline);
    std::vector<i32> reversed(sorted.rbegin(), sorted.rend());
    AddPair("quick 100000 reversed", "std::sort", reversed, quick, stdInline);
    AddPair("quick 100000 all equal", "std::sort", std::vector<i32>(100000, 7), quick, stdInline);
    // The known cost.
    AddPair("quick 10000 few keys (2)", "std::sort", Input(10000, 2), quick, stdInline);
    AddPair("template quick 10000 few keys (2)", "std::sort", Input(10000, 2), quickInline, stdInline);
    AddPair("quick 10000 few keys (16)", "std::sort", Input(10000, 16), quick, stdInline);
    AddPair("bubble 64 random", "std::sort", Input(64, 1000), bubble, stdInline);
    AddPair(
        "quick 50000 records of 16 bytes", "std::sort", Records(50000),
        [](std::vector<Rec16>& v) { QuickSort(v.data(), sizeof(Rec16), static_cast<u32>(v.size()), CmpRec16); },
        [](std::vector<Rec16>& v) {
            std::sort(v.begin(), v.end(), [](const Rec16& a, const Rec16& b) { return a.key < b.key; });
        });

    // Binary search: 1000 lookups in a sorted array of 100000.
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
    g_ratios.push_back({"ours/binary search", "std::lower_bound/binary search", "binary search / std::lower_bound"});

    return RunWithRatios(argc, argv, g_ratios);
}
