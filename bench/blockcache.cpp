// Sequential reads of a file on disk through a block-cached file, set up as
// the animation reader sets it up (one 32 KiB slot, the whole file cached),
// against the same reads made directly on the file. Small reads are where the
// cache earns its keep; reads larger than two blocks go straight through, so
// their ratio shows only the cost of passing by.
#include <benchmark/benchmark.h>

#include "bench/hostdrive.h"
#include "bench/ratio.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/hostpath.h"
#include "srclib/files/blockcache.h"
#include "srclib/files/winfile.h"

namespace {

constexpr u32 kFileSize = 8 << 20;
constexpr u32 kBlock = 32768;
const char* const kPath = "C:\\anim.dat";

struct Disk : HostDrive {
    Disk()
    {
        std::vector<char> bytes(kFileSize);
        for (u32 i = 0; i < kFileSize; ++i)
            bytes[i] = static_cast<char>(i * 7 + i / 4093);
        std::ofstream(root + "/anim.dat", std::ios::binary).write(bytes.data(), kFileSize);
    }
};

Disk& TheDisk()
{
    static Disk d;
    return d;
}

// Reads the whole file in pieces of the benchmark's size.
void ReadAll(benchmark::State& state, bool cached)
{
    TheDisk();
    const u32 piece = static_cast<u32>(state.range(0));
    std::vector<u8> buf(piece);
    ERR err = ERR_NOERR;
    CFile* file = g_pfnFileOpen(kPath, FM_READ | FM_SHAREREAD | FM_SEQUENTIAL, &err);
    if (!file) {
        state.SkipWithError("open failed");
        return;
    }
    CFile* reader = cached ? new CBlockCacheFile(file, kBlock, 1, FALSE, 0, 0xFFFFFFFF, TRUE) : file;
    for (auto _ : state) {
        reader->Seek(0, 0);
        u32 total = 0, got = 0;
        do {
            reader->Read(buf.data(), piece, &got);
            total += got;
        } while (got == piece);
        if (total != kFileSize)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
    delete reader;
}

void CachedReads(benchmark::State& state) { ReadAll(state, true); }
void DirectReads(benchmark::State& state) { ReadAll(state, false); }

const std::vector<int64_t> kPieces = {16, 256, 4096, 100000};

BENCHMARK(CachedReads)->ArgName("bytes")->ArgsProduct({kPieces});
BENCHMARK(DirectReads)->ArgName("bytes")->ArgsProduct({kPieces});

}  // namespace

int main(int argc, char** argv)
{
    std::vector<TRatio> ratios;
    for (int64_t piece : kPieces) {
        std::string arg = "/bytes:" + std::to_string(piece);
        ratios.push_back({"CachedReads" + arg, "DirectReads" + arg,
                          "CBlockCacheFile (one 32 KiB slot) / direct CFile reads, " + std::to_string(piece) +
                              "-byte pieces of an 8 MiB file"});
    }
    return RunWithRatios(argc, argv, ratios);
}
