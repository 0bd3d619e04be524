// The colour quantizers on a 256x256 true-colour picture (smooth gradients
// with noise, as photographs have), reduced to 256 colours, beside
// ImageMagick's `convert +dither -colors 256` on the same picture. The peer's time
// includes starting the program; the error of each result (squared error
// per pixel, summed over the three channels, after mapping every pixel to
// its nearest palette colour, or of ImageMagick's own output) is printed
// beside the ratios.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/ratio.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "srclib/gfx/quantize.h"

extern char** environ;

namespace {

constexpr int W = 256, H = 256;

struct Picture {
    CBitmap bitmap;
    std::vector<u8> rgb;  // red, green, blue per pixel
    std::string in, out;

    Picture()
    {
        std::mt19937 rng(7);
        bitmap.Create(W, H, PF_24, nullptr);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int r = std::min(255, int(x + rng() % 24)), g = std::min(255, int(y + rng() % 24)),
                          b = std::min(255, int((x * y) / 256 + rng() % 24));
                bitmap.SetPixel(i16(x), i16(y), u32(b | g << 8 | r << 16));
                rgb.insert(rgb.end(), {u8(r), u8(g), u8(b)});
            }
        const std::string dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
        in = dir + "/bench_quantize_" + std::to_string(getpid()) + ".ppm";
        out = in + ".out.ppm";
        std::ofstream f(in, std::ios::binary);
        f << "P6\n" << W << " " << H << "\n255\n";
        f.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    }
    ~Picture()
    {
        std::remove(in.c_str());
        std::remove(out.c_str());
    }
};

Picture& P()
{
    static Picture p;
    return p;
}

std::map<std::string, double>& Errors()
{
    static std::map<std::string, double> e;
    return e;
}

double PaletteError(CPalette* pal)
{
    std::vector<TColorRec> c(pal->GetCount());
    for (u32 i = 0; i < c.size(); ++i)
        pal->GetEntry(i, &c[i]);
    double sum = 0;
    const std::vector<u8>& px = P().rgb;
    for (size_t i = 0; i < px.size(); i += 3) {
        int best = 1 << 30;
        for (const TColorRec& e : c) {
            const int dr = e.red - px[i], dg = e.green - px[i + 1], db = e.blue - px[i + 2];
            best = std::min(best, dr * dr + dg * dg + db * db);
        }
        sum += best;
    }
    return sum / double(px.size());
}

void MedianCut_Ours(benchmark::State& state)
{
    CPalette* pal = nullptr;
    for (auto _ : state) {
        TQuantColor* list = nullptr;
        TQuantColor* cut = nullptr;
        u32 n = 0, k = 0;
        CountColors24(&list, &n, &P().bitmap, nullptr);
        MedianCut(&cut, &k, list, n, 256, PickBoxMixed);
        delete pal;
        QuantColorsToPalette(&pal, cut, k);
        g_pPtrPool->Free(list);
        g_pPtrPool->Free(cut);
    }
    Errors()["MedianCut_Ours"] = PaletteError(pal);
    delete pal;
}

void Neural_Ours(benchmark::State& state)
{
    CPalette* pal = nullptr;
    for (auto _ : state) {
        delete pal;
        pal = nullptr;
        NeuralQuantize(&pal, 256, &P().bitmap, 100);
    }
    Errors()["Neural_Ours"] = PaletteError(pal);
    delete pal;
}

void Colors_ImageMagick(benchmark::State& state)
{
    // Without dithering, so that the error is the palette's alone.
    const char* argv[] = {"convert", P().in.c_str(), "+dither", "-colors", "256", P().out.c_str(), nullptr};
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawnp(&pid, "convert", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            state.SkipWithError("ImageMagick's convert is not installed");
            return;
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    std::ifstream f(P().out, std::ios::binary);
    std::vector<u8> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::vector<u8>& px = P().rgb;
    if (d.size() < px.size())
        return;
    const u8* q = d.data() + d.size() - px.size();  // behind the PPM header
    double sum = 0;
    for (size_t i = 0; i < px.size(); ++i)
        sum += double(q[i] - px[i]) * double(q[i] - px[i]) * 3;
    Errors()["Colors_ImageMagick"] = sum / double(px.size());
}

BENCHMARK(MedianCut_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Neural_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Colors_ImageMagick)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    P();  // picture and its file before any timing
    return RunWithRatios(argc, argv, {
        {"MedianCut_Ours", "Colors_ImageMagick", "count + median cut + palette / convert -colors 256 (with start)"},
        {"Neural_Ours", "Colors_ImageMagick", "neural net (100 cycles) / convert -colors 256 (with start)"},
    }, [](const RatioReporter&) {
        std::printf("squared error per pixel (sum over the three channels):\n");
        for (const auto& [name, err] : Errors())
            std::printf("  %-20s %.1f\n", name.c_str(), err);
    });
}
