// Loading a 640 x 480 8-bit BMP (a background picture) through the file
// layer, against reading the same file's bytes with open() and read(): the
// reader's own cost is what the load takes beyond the read (the file layer's
// open, the headers, the palette and one read of the rows straight into the
// pixel block). The read is measured into a buffer kept warm and into new
// memory each time, as a load needs it. The same
// picture with LZSS pixels, loaded and locked once (decoded), shows what a
// compressed background costs on its first drawing.
#include <benchmark/benchmark.h>

#include "bench/ratio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/hostpath.h"
#include "srclib/files/winfile.h"
#include "srclib/gfx/bmp.h"
#include "tests/support/corpus.h"

namespace {

struct Pictures {
    std::string dir, plainHost, plain, lzss;
    std::vector<char> buf;

    Pictures()
    {
        char tmpl[] = "/tmp/mbbench-XXXXXX";
        dir = mkdtemp(tmpl);
        FSInit(8);
        WinFSInit();
        CBitmap b;
        auto* pal = new CPalette;
        pal->SetSize(256);
        for (u32 i = 0; i < 256; ++i) {
            TColorRec c{u8(i), u8(255 - i), u8(i * 3), 0};
            pal->SetEntry(i, &c);
        }
        b.Create(640, 480, PF_8, pal, BL_BACKWARD);
        std::vector<u8> px = corpus::Pixels(640, 480, 1);
        for (i16 y = 0; y < 480; ++y)
            for (i16 x = 0; x < 640; ++x)
                b.SetPixel(x, y, px[y * 640 + x]);
        plainHost = dir + "/back.bmp";
        plain = PlatHostToZ(plainHost);
        lzss = PlatHostToZ(dir + "/back_lzss.bmp");
        if (BMPSave(plain.c_str(), &b, BL_BACKWARD) || BMPSaveLzss(lzss.c_str(), &b, BL_BACKWARD, 0xC4))
            std::abort();
        buf.resize(std::filesystem::file_size(plainHost));
    }
    ~Pictures()
    {
        WinFSDone();
        FSDone();
        std::filesystem::remove_all(dir);
    }
};

Pictures& ThePictures()
{
    static Pictures p;
    return p;
}

void ReadBytes(benchmark::State& state)
{
    Pictures& p = ThePictures();
    for (auto _ : state) {
        int fd = open(p.plainHost.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || read(fd, p.buf.data(), p.buf.size()) != static_cast<ssize_t>(p.buf.size()))
            state.SkipWithError("read failed");
        close(fd);
        benchmark::DoNotOptimize(p.buf.data());
    }
}

// The bytes into new memory each time, as a load must have them.
void ReadBytesNew(benchmark::State& state)
{
    Pictures& p = ThePictures();
    for (auto _ : state) {
        std::vector<char> mem(p.buf.size());
        int fd = open(p.plainHost.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || read(fd, mem.data(), mem.size()) != static_cast<ssize_t>(mem.size()))
            state.SkipWithError("read failed");
        close(fd);
        benchmark::DoNotOptimize(mem.data());
    }
}

void LoadBmp(benchmark::State& state)
{
    Pictures& p = ThePictures();
    for (auto _ : state) {
        ERR err;
        CBitmap* b = BMPLoad(p.plain.c_str(), &err, FALSE);
        if (!b)
            state.SkipWithError("load failed");
        delete b;
    }
}

void LoadLzssAndLock(benchmark::State& state)
{
    Pictures& p = ThePictures();
    for (auto _ : state) {
        ERR err;
        CBitmap* b = BMPLoad(p.lzss.c_str(), &err, FALSE);
        if (!b || !b->LockBits())
            state.SkipWithError("load failed");
        b->UnlockBits();
        delete b;
    }
}

BENCHMARK(ReadBytes);
BENCHMARK(ReadBytesNew);
BENCHMARK(LoadBmp);
BENCHMARK(LoadLzssAndLock);

}  // namespace

int main(int argc, char** argv)
{
    ThePictures();
    return RunWithRatios(argc, argv,
                         {
                             {"LoadBmp", "ReadBytes", "BMPLoad of 640x480x8 / open+read of its bytes"},
                             {"LoadBmp", "ReadBytesNew",
                              "BMPLoad of 640x480x8 / open+read of its bytes into new memory"},
                             {"LoadLzssAndLock", "ReadBytes",
                              "BMPLoad of its LZSS form and a first lock / open+read of the plain file"},
                         });
}
