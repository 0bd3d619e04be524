// A 5 MB file written and read through a handle of an "HPFS" block file
// (256-byte blocks, as projects use, through CHPFile and the file layer)
// against plain POSIX file I/O of the same bytes in the same 64 KB pieces.
// Both writes end with one sync to the disk (the pool's Flush syncs its
// file). Goals: the pool at most 2x plain I/O for writing and 4x for reading:
// the format puts an index block after every 64 data blocks, so a read is
// either many small file reads or gathered ones copied out once more.
#include <benchmark/benchmark.h>

#include "bench/ratio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/hostpath.h"
#include "srclib/files/bfhp.h"
#include "srclib/files/hpfs.h"
#include "srclib/files/winfile.h"

namespace {

constexpr u32 kFileSize = 5 * 1024 * 1024;
constexpr u32 kPiece = 64 * 1024;

struct Drive {
    std::string root;
    std::vector<u8> data;

    Drive() : data(kFileSize)
    {
        char tmpl[] = "/tmp/mbbench-XXXXXX";
        root = mkdtemp(tmpl);
        for (u32 i = 0; i < kFileSize; ++i)
            data[i] = static_cast<u8>(i * 2654435761u >> 24);
        setenv("PLAT_DRIVES", ("C=" + root + ":fixed").c_str(), 1);
        PlatReloadDrives();
        FSInit(50);
        WinFSInit();
    }
    ~Drive()
    {
        WinFSDone();
        FSDone();
        std::filesystem::remove_all(root);
    }
};

Drive& TheDrive()
{
    static Drive d;
    return d;
}

// Writes the data into a new pool file's one handle; the pool's handle.
u32 WritePool(CBFHP& pool, const char* pPath)
{
    if (pool.CreatePath(pPath, 256, 0xFFFFFFFF) != ERR_NOERR)
        return 0;
    const u32 h = pool.Alloc(0);
    CHPFile f(&pool, h, FM_WRITE);
    for (u32 at = 0; at < kFileSize; at += kPiece)
        if (f.Write(TheDrive().data.data() + at, kPiece, nullptr) != ERR_NOERR)
            return 0;
    return pool.Flush() == ERR_NOERR ? h : 0;
}

void HpfsWrite(benchmark::State& state)
{
    for (auto _ : state) {
        CBFHP pool(nullptr, FALSE);
        if (!WritePool(pool, "C:\\write.hpfs"))
            state.SkipWithError("pool write failed");
    }
    state.SetBytesProcessed(static_cast<i64>(state.iterations()) * kFileSize);
}

void PlainWrite(benchmark::State& state)
{
    const std::string path = TheDrive().root + "/write.bin";
    for (auto _ : state) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (u32 at = 0; at < kFileSize; at += kPiece)
            if (write(fd, TheDrive().data.data() + at, kPiece) != static_cast<ssize_t>(kPiece))
                state.SkipWithError("write failed");
        fsync(fd);
        close(fd);
    }
    state.SetBytesProcessed(static_cast<i64>(state.iterations()) * kFileSize);
}

void HpfsRead(benchmark::State& state)
{
    CBFHP pool(nullptr, FALSE);
    const u32 h = WritePool(pool, "C:\\read.hpfs");
    std::vector<u8> buf(kPiece);
    for (auto _ : state) {
        CHPFile f(&pool, h, FM_READ);
        for (u32 at = 0; at < kFileSize; at += kPiece)
            if (f.Read(buf.data(), kPiece, nullptr) != ERR_NOERR)
                state.SkipWithError("pool read failed");
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(static_cast<i64>(state.iterations()) * kFileSize);
}

void PlainRead(benchmark::State& state)
{
    const std::string path = TheDrive().root + "/read.bin";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (write(fd, TheDrive().data.data(), kFileSize) != static_cast<ssize_t>(kFileSize))
        state.SkipWithError("write failed");
    close(fd);
    std::vector<u8> buf(kPiece);
    for (auto _ : state) {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        for (u32 at = 0; at < kFileSize; at += kPiece)
            if (read(fd, buf.data(), kPiece) != static_cast<ssize_t>(kPiece))
                state.SkipWithError("read failed");
        close(fd);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(static_cast<i64>(state.iterations()) * kFileSize);
}

BENCHMARK(PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(HpfsWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(HpfsRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    TheDrive();
    return RunWithRatios(argc, argv,
                         {
                             {"HpfsWrite", "PlainWrite", "HPFS write / plain write, 5 MB in 64 KB pieces"},
                             {"HpfsRead", "PlainRead", "HPFS read / plain read, 5 MB in 64 KB pieces"},
                         });
}
