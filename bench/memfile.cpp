// Small writes into a memory file against the same writes appended to a
// std::vector, the usual growable byte buffer: both must grow geometrically,
// so the ratio stays near a constant whatever the total size.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/ratio.h"
#include "srclib/files/memfile.h"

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
    // A program always holds other handles; without one, every file would
    // also make and drop the handle table.
    HMEM other = HAlloc(16);
    for (auto _ : state) {
        CMemFile f(0, 0, 0xFFFFFFFF, 0x400, TRUE);
        for (u32 n = 0; n < total; n += kPiece)
            f.Write(piece, kPiece, nullptr);
        benchmark::DoNotOptimize(f.GetSize());
    }
    HFree(other);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * total);
}

// The same through the base class, as the file layer's callers write.
void MemFileWritesVirtual(benchmark::State& state)
{
    const u32 total = static_cast<u32>(state.range(0));
    const u8* piece = Piece();
    HMEM other = HAlloc(16);
    for (auto _ : state) {
        std::unique_ptr<CFile> f(CMemFile::CMemFile2(0, 0, 0xFFFFFFFF, 0x400, TRUE));
        for (u32 n = 0; n < total; n += kPiece)
            f->Write(piece, kPiece, nullptr);
        benchmark::DoNotOptimize(f->GetSize());
    }
    HFree(other);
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
BENCHMARK(MemFileWritesVirtual)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);
BENCHMARK(VectorWrites)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);

}  // namespace

int main(int argc, char** argv)
{
    std::vector<TRatio> ratios;
    for (const char* size : {"65536", "1048576", "16777216"})
        ratios.push_back({std::string("MemFileWrites/") + size, std::string("VectorWrites/") + size,
                          std::string("CMemFile / std::vector, ") + size +
                              " bytes in 16-byte writes (goal: 3 at most)"});
    for (const char* size : {"65536", "1048576", "16777216"})
        ratios.push_back({std::string("MemFileWritesVirtual/") + size, std::string("VectorWrites/") + size,
                          std::string("CMemFile through CFile* / std::vector, ") + size + " bytes in 16-byte writes"});
    return RunWithRatios(argc, argv, ratios);
}
