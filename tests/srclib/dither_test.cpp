/*
 * Compares the dithering pixel converters with slow, plain models of the same arithmetic. Random
 * bitmaps go through a converter and through its model, and the target pixels must agree exactly.
 * Ordered dithering adds an offset from an 8 by 8 matrix to the channels, while error diffusion
 * carries what a pixel lost on to the pixels to its right and below. Tests with fixed values pin
 * down the matrix, the clamp table, the anchor of the matrix, the refusal of bad arguments and the
 * converter table that bitmap drawing uses.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "drawtest.h"
#include "srclib/gfx/dither.h"
#include "srclib/gfx/memdc.h"

using namespace drawtest;

namespace {

TEST(Dither, Matrix)
{
    i8 m[64];
    BuildDitherMatrix(m, 10);
    // The first row fits (plain - 32) * 10 / 64 rounded to the nearest whole number, with the
    // plain values listed below: 48 gives 2.5 and so 3, 60 gives 4.4 and so 4, 3 gives -4.5 and so
    // -5.
    EXPECT_EQ(std::vector<int>(m, m + 8), (std::vector<int>{-5, 3, -3, 4, -5, 3, -3, 5}));
    EXPECT_EQ(std::vector<int>(m + 8, m + 16), (std::vector<int>{0, -2, 2, -1, 0, -2, 2, 0}));
    // Strength 64 leaves the plain matrix less 32: 0 to 63 once each.
    BuildDitherMatrix(m, 64);
    std::vector<int> first, column, all;
    for (int i = 0; i < 8; ++i) {
        first.push_back(m[i] + 32);
        column.push_back(m[i * 8] + 32);
    }
    for (int i = 0; i < 64; ++i)
        all.push_back(m[i] + 32);
    EXPECT_EQ(first, (std::vector<int>{0, 48, 12, 60, 3, 51, 15, 63}));
    EXPECT_EQ(column, (std::vector<int>{0, 32, 8, 40, 2, 34, 10, 42}));
    std::sort(all.begin(), all.end());
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(all[i], i);
    BuildDitherMatrix(m, 0);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(m[i], 0);
}

TEST(Dither, ClampTable)
{
    // Builds the table that g_pbClamp points into. The pointer does not stand at the table's
    // start, so negative indexes are valid; the cases below go from -256 to 511.
    InitDitherClamp();
    ASSERT_NE(g_pbClamp, nullptr);
    struct {
        int v, want;
    } cases[] = {{-256, 0}, {-1, 0}, {0, 0}, {1, 1}, {254, 254}, {255, 255}, {256, 255}, {511, 255}};
    for (auto k : cases)
        EXPECT_EQ(g_pbClamp[k.v], k.want) << k.v;
}

// ---- Reference model ----------------------------------------------------------

int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Channels c0 (blue), c1 (green), c2 (red) of a 24-bit or 5-5-5 pixel.
void ChannelsOf(int format, u32 v, int c[3])
{
    if (format == PF_24) {
        c[0] = int(v & 255);
        c[1] = int((v >> 8) & 255);
        c[2] = int((v >> 16) & 255);
    } else {
        // The five bits become the top of eight and the low three stay 0, so white is 248 here,
        // not 255.
        c[0] = int(v & 31) << 3;
        c[1] = int((v >> 5) & 31) << 3;
        c[2] = int((v >> 10) & 31) << 3;
    }
}

// The index into the inverse table, which is also the 5-5-5 pixel itself. Red 128, green 128, blue
// 0 gives 16 << 10 | 16 << 5; the low three bits of each channel are dropped.
u32 Key15(int q[3]) { return u32(q[2] >> 3) << 10 | u32(q[1] >> 3) << 5 | u32(q[0] >> 3); }

// How the changed channels become a target pixel: packed to 5-5-5, looked up in the 15-bit inverse
// table, or matched against the palette with all eight bits of each channel.
enum class Out { To555, Inverse, Nearest };

struct Block {
    int w, h;
    std::vector<u32> src;   // source pixels, row by row
    std::vector<u32> dst;   // target pixels before, then after
};

// b.dst must hold the target's old pixels on entry, because a pixel equal to the key leaves them
// in place. pal is read for Nearest only and inv for Inverse only.
void OrderedModel(Block& b, int format, Out out, u32 key, const i8* m, const std::vector<TColorRec>& pal,
                  const u8* inv)
{
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) {
            u32 v = b.src[y * b.w + x];
            // The key is cut to the format's bits first, so extra high bits in it do not prevent a
            // match.
            if (key != NO_TRANSPARENT && v == (key & FormatMask(format)))
                continue;
            int c[3], q[3];
            ChannelsOf(format, v, c);
            // Matrix rows and columns count from the bottom right pixel. In a block 9 wide, x = 8
            // and x = 0 both use column 0, and x = 7 uses column 1. One offset serves all three
            // channels.
            int off = m[((b.h - 1 - y) % 8) * 8 + (b.w - 1 - x) % 8];
            for (int k = 0; k < 3; ++k)
                q[k] = Clamp(c[k] + off);
            u32& d = b.dst[y * b.w + x];
            if (out == Out::To555)
                d = Key15(q);
            else if (out == Out::Inverse)
                d = inv[Key15(q)];
            else
                d = BruteNearest(pal, Rgb(q[2], q[1], q[0]));
        }
}

// On reaching pixel x, e[x] holds the share from the pixel above plus the share from the left
// neighbour. One line is enough, because a slot is read before it is overwritten with the share
// for the row below. The extra slot at the end takes what the last column passes to the right, and
// no pixel reads it.
void DiffuseModel(Block& b, int format, Out out, u32 key, const std::vector<TColorRec>& pal, const u8* inv)
{
    std::vector<std::array<int, 3>> e(b.w + 1, {0, 0, 0});
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) {
            u32 v = b.src[y * b.w + x];
            if (key != NO_TRANSPARENT && v == (key & FormatMask(format))) {
                // A transparent pixel drops the error waiting for it and passes none on.
                e[x] = {0, 0, 0};
                continue;
            }
            int c[3], q[3];
            ChannelsOf(format, v, c);
            for (int k = 0; k < 3; ++k)
                q[k] = Clamp(c[k] + e[x][k]);
            u32 i = out == Out::Inverse ? inv[Key15(q)] : BruteNearest(pal, Rgb(q[2], q[1], q[0]));
            b.dst[y * b.w + x] = i;
            const u8 entry[3] = {pal[i].blue, pal[i].green, pal[i].red};
            for (int k = 0; k < 3; ++k) {
                // Measured from the clamped value, so whatever the clamp cut off is not carried
                // on.
                int d = q[k] - entry[k];
                int half = d >> 1;  // rounds down, also below zero
                // Assigned, not added, as the old value has just been used up. Half goes down and
                // the remainder to the right: d = -3 splits into -2 and -1, so the two shares sum
                // to d.
                e[x][k] = half;
                e[x + 1][k] += d - half;
            }
        }
}

struct Conv {
    const char* name;
    PIXELCONV fn;
    int src;
    // Chooses the model, and whether the call is given a matrix.
    bool ordered;
    Out out;
};

const Conv kConverters[] = {
    {"Dither24To15", Dither24To15, PF_24, true, Out::To555},
    {"OrderedDither24To8", OrderedDither24To8, PF_24, true, Out::Inverse},
    {"OrderedDither24To8ByNearest", OrderedDither24To8ByNearest, PF_24, true, Out::Nearest},
    {"OrderedDither15To8", OrderedDither15To8, PF_555, true, Out::Inverse},
    {"Dither24To8", Dither24To8, PF_24, false, Out::Inverse},
    {"Dither24To8ByNearest", Dither24To8ByNearest, PF_24, false, Out::Nearest},
    {"Dither15To8", Dither15To8, PF_555, false, Out::Inverse},
};

// Every dithering converter against the model, over random sizes, row
// layouts (negative pitches), matrices, palettes and transparent keys.
TEST(Dither, ConvertersMatchTheModel)
{
    KeepHandleTable keepTable;
    std::mt19937 rng(31337);
    auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (const Conv& cv : kConverters) {
        for (int iter = 0; iter < 60; ++iter) {
            // Sizes up to 21 let the matrix repeat more than once in both directions.
            int w = rnd(1, 21), h = rnd(1, 21);
            int tf = cv.out == Out::To555 ? PF_555 : PF_8;
            auto colors = RandomColors(rng, rnd(1, 64));
            if (rnd(0, 1))
                colors = SixteenColors();
            CBitmap src, dst;
            ASSERT_EQ(src.Create(i16(w), i16(h), i16(cv.src), nullptr, rnd(0, 1) ? BL_FORWARD : BL_BACKWARD), ERR_NOERR);
            ASSERT_EQ(dst.Create(i16(w), i16(h), i16(tf), tf == PF_8 ? MakePalette(colors) : nullptr,
                                 rnd(0, 1) ? BL_FORWARD : BL_BACKWARD),
                      ERR_NOERR);
            FillRandom(src, rng);
            FillRandom(dst, rng);
            // Some blocks of few colours, so that keys and equal runs occur.
            if (rnd(0, 2) == 0)
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        src.SetPixel(i16(x), i16(y), src.GetPixel(i16(rnd(0, 1)), 0));
            i8 m[64];
            BuildDitherMatrix(m, i16(rnd(0, 40)));
            // Taken from the picture, so at least one pixel is transparent. The high bits added
            // half of the time must make no difference.
            u32 key = rnd(0, 1) ? NO_TRANSPARENT : src.GetPixel(0, 0) | (rnd(0, 1) ? 0xFF000000u : 0);

            // Both bitmaps are read before the conversion, since the model needs the target's old
            // pixels.
            Block b{w, h, Pixels(src), Pixels(dst)};
            const u8* srcTop = src.LockBits();
            u8* dstTop = dst.LockBits();
            ERR e = cv.fn(srcTop, dstTop, src.GetPitch(), dst.GetPitch(), i16(w), i16(h), key,
                          cv.ordered ? TColorMap::Matrix(m) : TColorMap::None(), nullptr, dst.GetPalette());
            src.UnlockBits();
            dst.UnlockBits();
            ASSERT_EQ(e, ERR_NOERR) << cv.name;

            // Locked only for the converters whose model reads it; the other models ignore the
            // pointer they are given.
            TLockedBlock inv;
            if (cv.out == Out::Inverse) {
                ASSERT_EQ(dst.GetPalette()->LockInverseTable(&inv), ERR_NOERR);
            }
            if (cv.ordered)
                OrderedModel(b, cv.src, cv.out, key, m, colors, inv.get());
            else
                DiffuseModel(b, cv.src, cv.out, key, colors, inv.get());
            ASSERT_EQ(Pixels(dst), b.dst) << cv.name << " iter " << iter;
        }
    }
}

// Runs a converter on w x h pixels of one value, into a block of 0x5555.
std::vector<u32> Uniform(PIXELCONV fn, int srcFormat, u32 value, int w, int h, TColorMap extra, CPalette* pal,
                     u32 key = NO_TRANSPARENT, ERR* err = nullptr)
{
    CBitmap src, dst;
    EXPECT_EQ(src.Create(i16(w), i16(h), i16(srcFormat), nullptr), ERR_NOERR);
    // A palette makes the target 8-bit, null makes it 5-5-5. The palette goes to the converter and
    // not to this bitmap.
    EXPECT_EQ(dst.Create(i16(w), i16(h), pal ? PF_8 : PF_555, nullptr), ERR_NOERR);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            src.SetPixel(i16(x), i16(y), value);
            // Pixels the converter skips keep this value, which reads as 0x55 in an 8-bit target.
            dst.SetPixel(i16(x), i16(y), 0x5555);
        }
    const u8* s = src.LockBits();
    u8* d = dst.LockBits();
    ERR e = fn(s, d, src.GetPitch(), dst.GetPitch(), i16(w), i16(h), key, extra, nullptr, pal);
    src.UnlockBits();
    dst.UnlockBits();
    if (err)
        *err = e;
    return Pixels(dst);
}

TEST(Dither, MatrixAnchoredAtTheBottomRight)
{
    i8 m[64] = {};
    m[0] = 8;   // [0][0]: one 5-bit step up in every channel
    m[1] = 16;  // [0][1]: two steps
    auto one = Uniform(Dither24To15, PF_24, 0, 1, 1, TColorMap::Matrix(m), nullptr);
    EXPECT_EQ(one[0], (1u << 10) | (1u << 5) | 1u);
    auto px = Uniform(Dither24To15, PF_24, 0, 9, 9, TColorMap::Matrix(m), nullptr);
    // At 9 by 9 all four corners fall on [0][0], so they do not tell the anchor. (7, 8) does:
    // counted from the top left it would use [0][7], which is 0.
    auto at = [&](int x, int y) { return px[y * 9 + x] & 31; };
    EXPECT_EQ(at(0, 0), 1u);  // top left: [0][0]
    EXPECT_EQ(at(8, 8), 1u);  // bottom right: [0][0] too
    EXPECT_EQ(at(7, 8), 2u);  // the pixel to its left: [0][1]
    EXPECT_EQ(at(0, 8), 1u);
    EXPECT_EQ(at(8, 0), 1u);
    EXPECT_EQ(at(4, 4), 0u);
}

TEST(Dither, EdgeCases)
{
    i8 game[64];
    BuildDitherMatrix(game, 10);
    // Saturation at both ends: white with +5 stays 31, black with -5 stays 0.
    auto white = Uniform(Dither24To15, PF_24, 0xFFFFFF, 8, 8, TColorMap::Matrix(game), nullptr);
    auto black = Uniform(Dither24To15, PF_24, 0x000000, 8, 8, TColorMap::Matrix(game), nullptr);
    // The offsets lie between -5 and 5. White less 5 is 250, which still gives 31 when shifted
    // down by 3, and black plus 5 still gives 0; the clamp takes care of the other direction. 8 by
    // 8 pixels use each cell of the matrix once.
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(white[i], 0x7FFFu);
        EXPECT_EQ(black[i], 0u);
    }
    // No key converts every pixel, also white ones.
    auto plainWhite = Uniform(Dither24To8, PF_24, 0xFFFFFF, 3, 2, TColorMap::None(),
                          std::unique_ptr<CPalette>(MakePalette(SixteenColors())).get());
    for (u32 v : plainWhite)
        EXPECT_EQ(v, 15u);
    // A key equal to the pixel converts nothing.
    std::unique_ptr<CPalette> pal(MakePalette(SixteenColors()));
    auto keyed = Uniform(Dither15To8, PF_555, 0x7FFF, 3, 2, TColorMap::None(), pal.get(), 0x7FFF);
    for (u32 v : keyed)
        EXPECT_EQ(v, 0x55u);

    // A colour that is exactly an entry is that entry everywhere (no error
    // builds up).
    for (PIXELCONV fn : {Dither24To8, Dither24To8ByNearest}) {
        auto px = Uniform(fn, PF_24, 0x808000, 7, 5, TColorMap::None(), pal.get());  // red 128, green 128
        for (u32 v : px)
            EXPECT_EQ(v, 3u);
    }

    // Bad sizes, a missing matrix or palette: an error and nothing written.
    struct Bad {
        PIXELCONV fn;
        int w, h;
        bool matrix, palette;
    } bad[] = {
        {Dither24To15, 0, 3, true, false},   {Dither24To15, 3, 0, true, false},
        {Dither24To15, 3, 3, false, false},  {OrderedDither24To8, 3, 3, true, false},
        {OrderedDither24To8, 3, 3, false, true}, {Dither24To8, 0, 3, false, true},
        {Dither24To8, 3, 3, false, false},   {Dither15To8, 3, -1, false, true},
    };
    // Ordered converters need a matrix and those with 8-bit targets a palette; the diffusing ones
    // are called without a matrix. At a pitch of 12, three rows fit in the 64 bytes.
    for (const Bad& k : bad) {
        u8 s[64] = {}, d[64];
        std::memset(d, 0x77, sizeof d);
        EXPECT_EQ(k.fn(s, d, 12, 12, i16(k.w), i16(k.h), NO_TRANSPARENT, k.matrix ? TColorMap::Matrix(game) : TColorMap::None(),
                       nullptr, k.palette ? pal.get() : nullptr),
                  ERR_UNKNOWN);
        for (u8 b : d)
            ASSERT_EQ(b, 0x77);
    }
}

// The game's table dithers 5-5-5 and 24-bit pictures into 8 bits and
// 24-bit ones into 5-5-5 with its own matrix when the call names none.
TEST(Dither, GameConverterTable)
{
    // Other tests of this program draw with the library's own table.
    struct Restore {
        // The table pointer is global. The destructor puts it back even when a failed ASSERT
        // leaves the test early.
        PIXELCONV* before = g_pDefConverters;
        ~Restore() { g_pDefConverters = before; }
    } restore;
    SetupGameConverters();
    EXPECT_EQ(g_pDefConverters, g_aGameConverters);
    EXPECT_EQ(g_aGameConverters[ConvIndex(PF_555, PF_8)], &Dither15To8);
    EXPECT_EQ(g_aGameConverters[ConvIndex(PF_24, PF_8)], &Dither24To8);
    EXPECT_EQ(g_aGameConverters[ConvIndex(PF_24, PF_555)], &GameDither24To15);
    EXPECT_EQ(g_aGameConverters[ConvIndex(PF_8, PF_8)], &Copy8To8);
    EXPECT_EQ(g_aGameConverters[ConvIndex(PF_32, PF_8)], nullptr);
    i8 m[64];
    BuildDitherMatrix(m, 10);
    EXPECT_EQ(std::vector<i8>(g_abGameDither, g_abGameDither + 64), std::vector<i8>(m, m + 64));

    std::mt19937 rng(1);
    CBitmap src;
    ASSERT_EQ(src.Create(13, 11, PF_24, nullptr), ERR_NOERR);
    FillRandom(src, rng);
    auto through = [&](TColorMap extra) {
        CBitmap dst;
        EXPECT_EQ(dst.Create(13, 11, PF_555, nullptr), ERR_NOERR);
        CMemoryDC dc(&dst);
        dc.DrawBitmap(&src, 0, 0, 32000, 32000, 0, 0, NO_TRANSPARENT, extra);
        return Pixels(dst);
    };
    i8 zero[64] = {};
    // The same conversion as a direct call with a named matrix, bypassing the table; what through
    // draws must equal it.
    auto direct = [&](const i8* matrix) {
        CBitmap dst;
        EXPECT_EQ(dst.Create(13, 11, PF_555, nullptr), ERR_NOERR);
        EXPECT_EQ(Dither24To15(src.LockBits(), dst.LockBits(), src.GetPitch(), dst.GetPitch(), 13, 11, NO_TRANSPARENT,
                               TColorMap::Matrix(matrix), nullptr, nullptr),
                  ERR_NOERR);
        src.UnlockBits();
        dst.UnlockBits();
        return Pixels(dst);
    };
    EXPECT_EQ(through(TColorMap::None()), direct(m));
    EXPECT_EQ(through(TColorMap::FromPalettes()), direct(m));
    // A matrix named by the call wins over the game's own, even one of zeros.
    EXPECT_EQ(through(TColorMap::Matrix(zero)), direct(zero));
    // If both matrices gave the same picture, the comparisons above could not tell which one was
    // used.
    EXPECT_NE(direct(m), direct(zero));
}

}  // namespace
