// The block codecs against zlib and memcpy on the same data, in one run.
// Decoders: MB/s of output beside zlib's inflate and a plain memcpy of the
// decoded bytes. Encoders: MB/s of input and the compression ratio beside
// zlib's deflate at levels 1 and 9. A table of ratios follows the runs.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "srclib/lzis.h"
#include "srclib/lzssfunc.h"
#include "tests/support/corpus.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Data {
    const char* name;
    Bytes plain;
};

const std::vector<Data>& Samples()
{
    static const std::vector<Data> s = {
        {"text", corpus::Text(1 << 20)},
        {"pixels", corpus::Pixels(640, 480, 1)},
        {"pixels24", corpus::Pixels(320, 240, 3)},
    };
    return s;
}

Bytes Lzss(const Bytes& in, u8 mode)
{
    Bytes out(in.size() + in.size() / 8 + 2);
    u32 n = static_cast<u32>(out.size());
    if (LzssCompress(in.data(), static_cast<u32>(in.size()), out.data(), &n, mode, nullptr) != ERR_NOERR)
        std::abort();
    out.resize(n);
    return out;
}

Bytes Lzis(const Bytes& in, const TLzisLevel& lv)
{
    Bytes out(in.size() * 2 + 400);
    u32 n = static_cast<u32>(out.size());
    if (LzisCompress(in.data(), static_cast<u32>(in.size()), out.data(), &n, lv.btChainBits, lv.btGoodLength,
                     lv.btLazyLimit) != ERR_NOERR)
        std::abort();
    out.resize(n);
    return out;
}

Bytes Deflate(const Bytes& in, int level)
{
    uLongf n = compressBound(in.size());
    Bytes out(n);
    if (compress2(out.data(), &n, in.data(), in.size(), level) != Z_OK)
        std::abort();
    out.resize(n);
    return out;
}

void Inflate(const Bytes& packed, Bytes& out)
{
    uLongf n = out.size();
    if (uncompress(out.data(), &n, packed.data(), packed.size()) != Z_OK || n != out.size())
        std::abort();
}

void Throughput(benchmark::State& st, size_t bytes)
{
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(bytes));
}

void Ratio(benchmark::State& st, size_t plain, size_t packed)
{
    st.counters["ratio"] = static_cast<double>(plain) / static_cast<double>(packed);
}

// Decoders ------------------------------------------------------------------

void BM_LzssDecompress(benchmark::State& st, const Data* d, u8 mode)
{
    const Bytes packed = Lzss(d->plain, mode);
    Bytes out(d->plain.size());
    for (auto _ : st) {
        u32 n = static_cast<u32>(out.size());
        LzssDecompress(packed.data(), static_cast<u32>(packed.size()), out.data(), &n, mode);
        benchmark::DoNotOptimize(out.data());
    }
    if (out != d->plain)
        st.SkipWithError("round trip failed");
    Throughput(st, out.size());
}

void BM_LzisDecompress(benchmark::State& st, const Data* d, int level)
{
    const Bytes packed = Lzis(d->plain, g_LzisLevels[level - 1]);
    Bytes out(d->plain.size());
    for (auto _ : st) {
        u32 n = static_cast<u32>(out.size());
        LzisDecompress(packed.data(), static_cast<u32>(packed.size()), out.data(), &n);
        benchmark::DoNotOptimize(out.data());
    }
    if (out != d->plain)
        st.SkipWithError("round trip failed");
    Throughput(st, out.size());
}

void BM_ZlibInflate(benchmark::State& st, const Data* d, int level)
{
    const Bytes packed = Deflate(d->plain, level);
    Bytes out(d->plain.size());
    for (auto _ : st) {
        Inflate(packed, out);
        benchmark::DoNotOptimize(out.data());
    }
    Throughput(st, out.size());
}

void BM_Memcpy(benchmark::State& st, const Data* d)
{
    Bytes out(d->plain.size());
    for (auto _ : st) {
        std::memcpy(out.data(), d->plain.data(), out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Throughput(st, out.size());
}

// Encoders ------------------------------------------------------------------

void BM_LzssCompress(benchmark::State& st, const Data* d, u8 mode)
{
    Bytes out(d->plain.size() + d->plain.size() / 8 + 2);
    u32 n = 0;
    for (auto _ : st) {
        n = static_cast<u32>(out.size());
        LzssCompress(d->plain.data(), static_cast<u32>(d->plain.size()), out.data(), &n, mode, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    Throughput(st, d->plain.size());
    Ratio(st, d->plain.size(), n);
}

void BM_LzisCompress(benchmark::State& st, const Data* d, int level)
{
    const TLzisLevel& lv = g_LzisLevels[level - 1];
    Bytes out(d->plain.size() * 2 + 400);
    u32 n = 0;
    for (auto _ : st) {
        n = static_cast<u32>(out.size());
        LzisCompress(d->plain.data(), static_cast<u32>(d->plain.size()), out.data(), &n, lv.btChainBits,
                     lv.btGoodLength, lv.btLazyLimit);
        benchmark::DoNotOptimize(out.data());
    }
    Throughput(st, d->plain.size());
    Ratio(st, d->plain.size(), n);
}

void BM_ZlibDeflate(benchmark::State& st, const Data* d, int level)
{
    Bytes out(compressBound(d->plain.size()));
    uLongf n = 0;
    for (auto _ : st) {
        n = out.size();
        compress2(out.data(), &n, d->plain.data(), d->plain.size(), level);
        benchmark::DoNotOptimize(out.data());
    }
    Throughput(st, d->plain.size());
    Ratio(st, d->plain.size(), n);
}

// Collects every run's speed and ratio for the table printed at the end.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration)
                continue;
            auto bps = r.counters.find("bytes_per_second");
            auto ratio = r.counters.find("ratio");
            Result& out = results[r.benchmark_name()];
            out.mbps = bps != r.counters.end() ? bps->second.value / 1e6 : 0;
            out.ratio = ratio != r.counters.end() ? ratio->second.value : 0;
        }
    }
    struct Result {
        double mbps = 0, ratio = 0;
    };
    std::map<std::string, Result> results;
};

void Register()
{
    for (const Data& d : Samples()) {
        const std::string n = d.name;
        for (u8 mode : {u8(0xA2), u8(0xC4)}) {
            char m[8];
            std::snprintf(m, sizeof m, "%02X", mode);
            benchmark::RegisterBenchmark(("decode/" + n + "/lzss_" + m).c_str(), BM_LzssDecompress, &d, mode);
        }
        for (int level = 1; level <= 3; ++level)
            benchmark::RegisterBenchmark(("decode/" + n + "/lzis_" + std::to_string(level)).c_str(),
                                         BM_LzisDecompress, &d, level);
        benchmark::RegisterBenchmark(("decode/" + n + "/zlib_inflate").c_str(), BM_ZlibInflate, &d, 6);
        benchmark::RegisterBenchmark(("decode/" + n + "/memcpy").c_str(), BM_Memcpy, &d);

        for (u8 mode : {u8(0xA2), u8(0xC4)}) {
            char m[8];
            std::snprintf(m, sizeof m, "%02X", mode);
            benchmark::RegisterBenchmark(("encode/" + n + "/lzss_" + m).c_str(), BM_LzssCompress, &d, mode);
        }
        for (int level = 1; level <= 3; ++level)
            benchmark::RegisterBenchmark(("encode/" + n + "/lzis_" + std::to_string(level)).c_str(),
                                         BM_LzisCompress, &d, level);
        for (int level : {1, 9})
            benchmark::RegisterBenchmark(("encode/" + n + "/zlib_" + std::to_string(level)).c_str(), BM_ZlibDeflate,
                                         &d, level);
    }
}

void PrintRatios(const Collector& c)
{
    auto get = [&](const std::string& name) {
        auto it = c.results.find(name);
        return it == c.results.end() ? Collector::Result{} : it->second;
    };
    std::printf("\nSpeed ratios (ours / peer; above 1 = faster) and compression ratios\n");
    for (const Data& d : Samples()) {
        const std::string n = d.name;
        const double inflate = get("decode/" + n + "/zlib_inflate").mbps;
        const double copy = get("decode/" + n + "/memcpy").mbps;
        for (const char* codec : {"lzss_A2", "lzss_C4", "lzis_1", "lzis_2", "lzis_3"}) {
            const double ours = get("decode/" + n + "/" + codec).mbps;
            if (ours > 0 && inflate > 0 && copy > 0)
                std::printf("  decode %-9s %-8s %8.1f MB/s  x%.2f of inflate  x%.3f of memcpy\n", n.c_str(), codec, ours,
                            ours / inflate, ours / copy);
        }
        const auto z1 = get("encode/" + n + "/zlib_1"), z9 = get("encode/" + n + "/zlib_9");
        for (const char* codec : {"lzss_A2", "lzss_C4", "lzis_1", "lzis_2", "lzis_3"}) {
            const auto ours = get("encode/" + n + "/" + codec);
            if (ours.mbps > 0 && z1.mbps > 0 && z9.mbps > 0)
                std::printf("  encode %-9s %-8s %8.1f MB/s  x%.2f of zlib 1, x%.2f of zlib 9;  ratio %.2f "
                            "(zlib 1 %.2f, zlib 9 %.2f)\n",
                            n.c_str(), codec, ours.mbps, ours.mbps / z1.mbps, ours.mbps / z9.mbps, ours.ratio, z1.ratio,
                            z9.ratio);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Register();
    Collector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    PrintRatios(c);
    benchmark::Shutdown();
    return 0;
}
