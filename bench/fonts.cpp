// Glyphs per second for each font kind (bitmap font through the pixel
// converters, run-length font, anti-aliased font) on 8-bit and 16-bit
// targets, beside a plain copy of the same pixels: memcpy of the rows the
// text covers from a picture of the same size.
#include <benchmark/benchmark.h>

#include "bench/ratio.h"

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "srclib/gfx/fontaa.h"
#include "srclib/gfx/fontsfnt.h"
#include "srclib/gfx/memdc.h"

namespace {

// The 95 glyphs are codes 32 to 126. A line of 60 glyphs takes 60 * 8 + 1 = 481 pixels, so it fits
// the 640-pixel width; a longer text or wider glyphs must still fit, because Copy walks the same
// span with raw pointers.
constexpr int kCell = 10, kHeight = 14, kGlyphs = 95, kTextLen = 60;
constexpr int W = 640, H = 480;

// Letter-like glyphs: a ring of ink with a stroke through it, the edges at
// coverage levels for the anti-aliased kind.
struct Fonts {
    CBMPFont bmp;
    CSFont sfnt;
    CAAFont aa;
    std::string text;

    Fonts()
    {
        TFontHeader h{};
        h.wHeight = kHeight;
        h.wCellWidth = kCell;
        h.nEstimate = 4;
        h.nSpacing = 1;
        h.nGlyphs = kGlyphs;
        // Codes without a glyph keep 255; the loop further down gives codes 32 to 126 the cells 0
        // to 94.
        std::memset(h.abCell, 255, 256);
        std::mt19937 rng(11);
        // Builds one tall 8-bit sheet with the glyphs stacked in a single column, so glyph g
        // starts at row g * 14. With levels, ink runs from 1 to 7; without, it is 0 or 1.
        auto sheet = [&](bool levels) {
            CBitmap* b = new CBitmap;
            b->Create(kCell, kHeight * kGlyphs, PF_8, nullptr, BL_BACKWARD);
            // A fixed seed gives the same sheet in each run. The two kinds still differ in their
            // scattered ink: the levels sheet draws one more number for each such pixel off the
            // ring, which shifts the sequence after it.
            std::mt19937 r(5);
            for (int g = 0; g < kGlyphs; ++g)
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kCell; ++x) {
                        const bool ring = (y >= 3 && y <= 11) && (x == 1 || x == 7 || y == 3 || y == 11);
                        const bool stroke = (r() % 9 == 0) && y > 2 && y < 12 && x < 8;
                        u32 v = 0;
                        if (ring || stroke)
                            v = levels ? (ring ? 7 : 1 + r() % 6) : 1;
                        b->SetPixel(i16(x), i16(g * kHeight + y), (g == 0 && y == 0 && x == 0) ? 0 : v);
                    }
            return b;
        };
        for (int c = 32; c < 32 + kGlyphs; ++c) {
            h.abWidth[c] = 9;
            h.abCell[c] = static_cast<u8>(c - 32);
        }
        bmp.SetData(sheet(false), &h);
        aa.SetData(sheet(true), &h);
        // Encodes from bmp, so bmp must have its data by now; both then hold the same glyphs.
        sfnt.Encode(&bmp);
        for (int i = 0; i < kTextLen; ++i)
            text += static_cast<char>(33 + rng() % (kGlyphs - 1));
    }
};

// Built on the first call; main makes that call before the benchmarks run, which keeps the setup
// out of the timings.
Fonts& F()
{
    static Fonts f;
    return f;
}

struct Target {
    CBitmap bits, picture;
    explicit Target(i16 format)
    {
        CPalette* pal = nullptr;
        if (format == PF_8) {
            pal = new CPalette;
            pal->SetSize(256);
            for (u32 i = 0; i < 256; ++i) {
                // The components wrap at 256: entry 200 gets 200, 88 (600 - 512) and 120 (1400 -
                // 1280).
                TColorRec c{u8(i), u8(i * 3), u8(i * 7), 0};
                pal->SetEntry(i, &c);
            }
        }
        bits.Create(W, H, format, pal, BL_FORWARD);
        // Needs no palette, since only its raw bytes are ever copied.
        picture.Create(W, H, format, nullptr, BL_FORWARD);
        std::memset(picture.LockBits(), 0x5A, picture.m_dwSize);
        picture.UnlockBits();
    }
};

Target& T(i16 format)
{
    // Both targets are built on the first call, whichever format it asks for, so main's one call
    // prepares the 16-bit one too.
    static Target t8(PF_8), t16(PF_565);
    return format == PF_8 ? t8 : t16;
}

// Lines of text down the frame, one glyph row after another.
template <class Draw>
void Lines(benchmark::State& state, i16 format, Draw draw)
{
    Target& t = T(format);
    CMemoryDC dc(&t.bits);
    // A palette index for the 8-bit target, or full red and blue in 5-6-5.
    const u32 pixels[1] = {format == PF_8 ? 200u : 0xF81Fu};
    // 480 / 14 gives 34 whole lines; the last 4 rows stay untouched. One iteration is thus 34 * 60
    // = 2040 glyphs.
    const int lines = H / kHeight;
    for (auto _ : state) {
        for (int l = 0; l < lines; ++l)
            draw(dc, i16(l * kHeight), pixels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * lines * kTextLen);
}

void Bmp(benchmark::State& state, i16 format)
{
    Lines(state, format, [](CMemoryDC& dc, i16 y, const u32* px) {
        F().bmp.DrawGlyphs(&dc, 0, y, F().text.data(), kTextLen, px, 1);
    });
}

void Sfnt(benchmark::State& state, i16 format)
{
    Lines(state, format, [](CMemoryDC& dc, i16 y, const u32* px) {
        F().sfnt.DrawGlyphs(&dc, 0, y, F().text.data(), kTextLen, px, 1);
    });
}

void AA(benchmark::State& state, i16 format)
{
    Lines(state, format, [](CMemoryDC& dc, i16 y, const u32* px) {
        F().aa.DrawGlyphs(&dc, 0, y, F().text.data(), kTextLen, px, 1);
    });
}

// The pixels a line of text covers, copied row by row.
void Copy(benchmark::State& state, i16 format)
{
    Target& t = T(format);
    const int bytes = format == PF_8 ? 1 : 2;
    // Glyphs are 9 wide and advance by 8, so a row is 481 pixels: 481 bytes at 8 bits, 962 at 16.
    const size_t rowBytes = size_t(kTextLen * (9 - 1) + 1) * bytes;
    const int lines = H / kHeight;
    u8* dst = t.bits.LockBits();
    const u8* src = t.picture.LockBits();
    for (auto _ : state) {
        for (int l = 0; l < lines; ++l)
            for (int r = 0; r < kHeight; ++r) {
                // One offset serves both bitmaps because they share size, format and layout.
                const size_t at = size_t(l * kHeight + r) * t.bits.GetPitch();
                std::memcpy(dst + at, src + at, rowBytes);
            }
        benchmark::ClobberMemory();
    }
    t.picture.UnlockBits();
    t.bits.UnlockBits();
    // Counts glyphs, not bytes, so the rate compares directly with the fonts'.
    state.SetItemsProcessed(state.iterations() * lines * kTextLen);
}

// BENCHMARK registers each wrapper under its function name, and the ratio table in main refers to
// those names as strings, so rename both together.
void Bmp8(benchmark::State& s) { Bmp(s, PF_8); }
void Sfnt8(benchmark::State& s) { Sfnt(s, PF_8); }
void AA8(benchmark::State& s) { AA(s, PF_8); }
void Copy8(benchmark::State& s) { Copy(s, PF_8); }
void Bmp16(benchmark::State& s) { Bmp(s, PF_565); }
void Sfnt16(benchmark::State& s) { Sfnt(s, PF_565); }
void AA16(benchmark::State& s) { AA(s, PF_565); }
void Copy16(benchmark::State& s) { Copy(s, PF_565); }

BENCHMARK(Bmp8);
BENCHMARK(Sfnt8);
BENCHMARK(AA8);
BENCHMARK(Copy8);
BENCHMARK(Bmp16);
BENCHMARK(Sfnt16);
BENCHMARK(AA16);
BENCHMARK(Copy16);

}  // namespace

int main(int argc, char** argv)
{
    AAFontCacheInit();
    F();
    T(PF_8);
    return RunWithRatios(argc, argv, {
        {"Bmp8", "Copy8", "bitmap font, 8-bit target / memcpy of the text's pixels"},
        {"Sfnt8", "Copy8", "run-length font, 8-bit target / memcpy of the text's pixels"},
        {"AA8", "Copy8", "anti-aliased font, 8-bit target / memcpy of the text's pixels"},
        {"Bmp16", "Copy16", "bitmap font, 5-6-5 target / memcpy of the text's pixels"},
        {"Sfnt16", "Copy16", "run-length font, 5-6-5 target / memcpy of the text's pixels"},
        {"AA16", "Copy16", "anti-aliased font, 5-6-5 target / memcpy of the text's pixels"},
    });
}
