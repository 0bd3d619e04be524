// Small writes into a memory file against the same writes appended to a
// std::vector, the usual growable byte buffer: both must grow geometrically,
// so the ratio stays near a constant whatever the total size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "srclib/memfile.h"

namespace {

constexpr u32 kPiece = 16;

const u8* Piece()
{
    static const u8 piece[kPiece] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    return piece;
}

void MemFileWrites(benchmark::State& state)
{
    const u32 total = static_cast<u32>(state.range(0));
    const u8* piece = Piece();
    for (auto _ : state) {
        CMemFile f(0, 0, 0xFFFFFFFF, 0x400, TRUE);
        for (u32 n = 0; n < total; n += kPiece)
            f.Write(piece, kPiece, nullptr);
        benchmark::DoNotOptimize(f.GetSize());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * total);
}

void VectorWrites(benchmark::State& state)
{
    const u32 total = static_cast<u32>(state.range(0));
    const u8* piece = Piece();
    for (auto _ : state) {
        std::vector<u8> v;
        for (u32 n = 0; n < total; n += kPiece)
            v.insert(v.end(), piece, piece + kPiece);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * total);
}

BENCHMARK(MemFileWrites)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);
BENCHMARK(VectorWrites)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);

// Prints the usual table, then our time per size over the peer's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            std::string name = r.benchmark_name();
            size_t slash = name.find('/');
            std::string size = slash == std::string::npos ? "" : name.substr(slash + 1);
            (name.rfind("MemFile", 0) == 0 ? ours : peer)[size] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const
    {
        for (const auto& [size, t] : ours) {
            auto it = peer.find(size);
            if (it != peer.end() && it->second > 0)
                std::printf("CMemFile / std::vector, %s bytes in %u-byte writes: %.2f\n", size.c_str(), kPiece,
                            t / it->second);
        }
    }

private:
    std::map<std::string, double> ours, peer;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
