/*
 * Checks the memory drawing context by comparing surfaces pixel by pixel with expected results.
 * Bitmap drawing, fills, pixel access and copies run on random input against small models written
 * here, which work out each target pixel on its own and start from a snapshot of the surface.
 * Fixed cases with hand-written pixel values cover conversions, colour mapping, lines, frames and
 * circles. Shapes are drawn in a nonzero value on a canvas filled with 0 and read back as a set of
 * coordinates. Drawing coordinates become surface coordinates by adding the origin, and rectangles
 * include their right and bottom edges, a rule the models rely on throughout.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

#include "drawtest.h"
#include "paletteink.h"
#include "srclib/gfx/memdc.h"

using namespace drawtest;

namespace {

// The random tests pick from this list with rnd(0, 4) and rng() % 5, so a change in its length has
// to be made there too.
const int kFormats[] = {PF_8, PF_555, PF_24, PF_32, PF_565};

// ---- Reference model of the converters --------------------------------------

struct Pal {
    // Kept apart from colors because a bitmap without a palette behaves differently from one whose
    // palette is too short: the first can stop a draw altogether, the second gives black for the
    // indexes past its end.
    bool present = false;
    std::vector<TColorRec> colors;
};

TColorRec EntryOrBlack(const Pal& p, u32 i) { return i < p.colors.size() ? p.colors[i] : Rgb(0, 0, 0); }

// Low bits are cut off, not rounded: Rgb(8, 16, 24) gives 1 << 10 | 2 << 5 | 3, and a channel of 7
// becomes 0.
u32 To555(const TColorRec& c) { return u32(c.red >> 3) << 10 | u32(c.green >> 3) << 5 | u32(c.blue >> 3); }
// Green keeps six bits here, so a green of 4 survives as 1 where To555 would make it 0.
u32 To565(const TColorRec& c) { return u32(c.red >> 3) << 11 | u32(c.green >> 2) << 5 | u32(c.blue >> 3); }
u32 To24(const TColorRec& c) { return u32(c.red) << 16 | u32(c.green) << 8 | c.blue; }

// Channels of a 16 or 24-bit source pixel as 8-bit values (low bits 0).
TColorRec Channels(int format, u32 v)
{
    switch (format) {
    // Full intensity comes out as 31 << 3 = 248, not 255. UnmapColor is expected to fill the low
    // bits instead, so this function can't stand in for it.
    case PF_555: return Rgb(int((v >> 10) & 31) << 3, int((v >> 5) & 31) << 3, int(v & 31) << 3);
    case PF_565: return Rgb(int((v >> 11) & 31) << 3, int((v >> 5) & 63) << 2, int(v & 31) << 3);
    default: return Rgb(int(v >> 16) & 255, int(v >> 8) & 255, int(v) & 255);
    }
}

// Whether a pair draws at all with these palettes and this map.
bool Drawable(int sf, int tf, const Pal& sp, const Pal& tp, TColorMap map)
{
    if (sf == PF_32 || tf == PF_INVALID)
        return false;
    // Of the formats under test, 5-6-5 sources draw only onto 5-5-5 and 5-6-5. The refusals by
    // format come first, since no palette can make such a pair draw.
    if (sf == PF_565 && (tf == PF_8 || tf == PF_24 || tf == PF_32))
        return false;
    if (sf == PF_24 && tf == PF_565)
        return false;
    // Between 8-bit bitmaps indexes are copied or sent through a table without looking at colours,
    // so palettes matter only when the map is built from them.
    if (sf == PF_8 && tf == PF_8)
        return map.GetKind() != TColorMap::Kind::FromPalettes || (sp.present && tp.present);
    // Deeper targets need the source palette to turn an index into a colour; the target's palette
    // plays no part.
    if (sf == PF_8)
        return sp.present;
    // Without a target palette there is no inverse table either, so this line also keeps RefPixel
    // from indexing a null pointer.
    if (tf == PF_8)
        return tp.present;
    return true;
}

// The target value of one source pixel, by the definitions of the formats.
u32 RefPixel(int sf, int tf, u32 v, const Pal& sp, const Pal& tp, TColorMap map, const u8* inverse)
{
    if (sf == PF_8) {
        if (tf == PF_8) {
            if (map.GetTable())
                return map.GetTable()[v];
            // A pixel past the end of the source palette has no colour to match and becomes index
            // 0, whatever colour the target holds there.
            if (map.GetKind() == TColorMap::Kind::FromPalettes)
                return v < sp.colors.size() ? BruteNearest(tp.colors, sp.colors[v]) : 0;
            return v;
        }
        u32 idx = map.GetTable() ? map.GetTable()[v] : v;
        // Two limits apply. The raw pixel v must lie within the palette, or the result is black
        // even if the map sends v to a valid entry; and the mapped index must lie within it as
        // well. With 10 colours, v = 12 mapped to 3 is black, and so is v = 3 mapped to 12.
        TColorRec c = v < sp.colors.size() ? EntryOrBlack(sp, idx) : Rgb(0, 0, 0);
        switch (tf) {
        case PF_555: return To555(c);
        case PF_565: return To565(c);
        default: return To24(c);
        }
    }
    TColorRec c = Channels(sf, v);
    switch (tf) {
    // The inverse table is indexed by a 15-bit 5-5-5 value, so a 24-bit source loses the low three
    // bits of each channel before the lookup. The chosen entry can therefore differ from the
    // nearest one to the exact colour.
    case PF_8: return inverse[To555(c)];
    // Shifting by 6 instead of 5 drops green's lowest bit: 0x07E0, green 63, becomes green 31,
    // which is 0x03E0.
    case PF_555: return sf == PF_565 ? (v >> 11) << 10 | ((v >> 6) & 31) << 5 | (v & 31) : To555(c);
    // Green 31 widens to 31 << 1 | 1 = 63 and green 16 to 32, so both black and full green are
    // kept exactly. A 5-6-5 source passes through unchanged.
    case PF_565:
        // Green's new lowest bit copies its old lowest one.
        return sf == PF_555 ? ((v >> 10) & 31) << 11 | (((v >> 5) & 31) << 1 | ((v >> 5) & 1)) << 5 | (v & 31) : v;
    default: return To24(c);
    }
}

struct Scene {
    int sf, tf;
    Pal sp, tp;
    CBitmap src, dst;
};

// A null result stands for "no palette". Callers release() the pointer straight into Create, so
// the unique_ptr doesn't delete a palette that the bitmap has been given.
std::unique_ptr<CPalette> PalOf(const Pal& p) { return std::unique_ptr<CPalette>(p.present ? MakePalette(p.colors) : nullptr); }

// Every converter, through DrawBitmap, against the per-pixel model: random
// formats, sizes, row layouts, origins, clips, source parts, transparent
// values and colour maps.
TEST(MemoryDC, DrawBitmapMatchesPixelModel)
{
    KeepHandleTable keepTable;
    // The constant seed makes a failing iteration, whose number is printed, fail again on the next
    // run of the same build.
    std::mt19937 rng(20240601);
    auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int drawn = 0;
    for (int iter = 0; iter < 4000; ++iter) {
        int sf = kFormats[rnd(0, 4)], tf = kFormats[rnd(0, 4)];
        Pal sp, tp;
        // One 8-bit bitmap in ten gets no palette, which reaches the refusing branches of
        // Drawable.
        if (sf == PF_8 && rnd(0, 9)) {
            sp.present = true;
            sp.colors = RandomColors(rng, rnd(1, 256));
        }
        if (tf == PF_8 && rnd(0, 9)) {
            tp.present = true;
            tp.colors = RandomColors(rng, rnd(1, 256));
        }
        CBitmap src, dst;
        ASSERT_EQ(src.Create(i16(rnd(1, 20)), i16(rnd(1, 20)), i16(sf), PalOf(sp).release(),
                             rnd(0, 1) ? BL_FORWARD : BL_BACKWARD),
                  ERR_NOERR);
        ASSERT_EQ(dst.Create(i16(rnd(1, 32)), i16(rnd(1, 32)), i16(tf), PalOf(tp).release(),
                             rnd(0, 1) ? BL_FORWARD : BL_BACKWARD),
                  ERR_NOERR);
        FillRandom(src, rng);  // 8-bit pixels also past the palette's count
        FillRandom(dst, rng);
        // The model reads the inverse table; converters to 8 bits build it.
        if (tf == PF_8 && tp.present && (sf == PF_555 || sf == PF_24)) {
            // 5-6-5 and 32-bit sources are left out because they never draw onto 8 bits, so the
            // model looks up no inverse entry for them.
            ASSERT_EQ(dst.GetPalette()->BuildInverseTable(), ERR_NOERR);
        }

        u8 table[256];
        for (u8& m : table)
            m = u8(rng());
        TColorMap map;
        // Only 8-bit sources get a map, since the model looks at maps for them alone.
        switch (sf == PF_8 ? rnd(0, 2) : 0) {
        case 1: map = TColorMap::Table(table); break;
        case 2: map = TColorMap::FromPalettes(); break;
        default: break;
        }
        u32 transparent = NO_TRANSPARENT;
        // A key taken from the source's own pixels is sure to match something; a random value
        // would hardly ever hit in the deeper formats.
        switch (rnd(0, 2)) {
        case 1: transparent = src.GetPixel(i16(rnd(0, src.GetWidth() - 1)), i16(rnd(0, src.GetHeight() - 1))); break;
        case 2: transparent = src.GetPixel(0, 0) | 0xAB000000u; break;  // only the source's width counts
        default: break;
        }
        // Drawing coordinates are surface ones minus the origin: place the
        // part and the clip around the surface whatever the origin.
        int ox = rnd(-5, 5), oy = rnd(-5, 5);
        int x = rnd(-8, dst.GetWidth()) - ox, y = rnd(-8, dst.GetHeight()) - oy;
        int sx = rnd(-4, src.GetWidth()), sy = rnd(-4, src.GetHeight());
        // About a quarter of the sizes are 32000, far beyond both bitmaps yet within i16, so the
        // draw has to cut the part down to what exists.
        int w = rnd(0, 3) ? rnd(0, 25) : 32000, h = rnd(0, 3) ? rnd(0, 25) : 32000;

        auto before = Pixels(dst);
        TRect clip;
        {
            CMemoryDC dc(&dst);
            // The clip below is given in drawing coordinates, with the origin already subtracted,
            // so the origin has to be in place first.
            dc.OffsetOrigin(i16(ox), i16(oy));
            int W = dst.GetWidth(), H = dst.GetHeight();
            TRect c{i16(rnd(-4, W / 3) - ox), i16(rnd(-4, H / 3) - oy), i16(rnd(W / 2, W + 4) - ox),
                    i16(rnd(H / 2, H + 4) - oy)};
            dc.SetClipRect(&c);
            // The clip is read back because the one passed in may reach up to 4 pixels past the
            // surface. The model indexes want with this clip as its only guard, so it relies on
            // the context having cut it to the surface.
            dc.GetClipRect(&clip);
            OffsetRect(&clip, i16(ox), i16(oy));
            dc.DrawBitmap(&src, i16(x), i16(y), i16(w), i16(h), i16(sx), i16(sy), transparent, map);
        }
        auto after = Pixels(dst);

        // Starting from the old pixels means that everything the model skips, or the whole surface
        // for a pair that doesn't draw, must come out unchanged.
        std::vector<u32> want = before;
        const u8* inverse = nullptr;
        if (dst.GetPalette() && dst.GetPalette()->m_hInverse)
            inverse = static_cast<const u8*>(HLock(dst.GetPalette()->m_hInverse));
        if (Drawable(sf, tf, sp, tp, map)) {
            // NO_TRANSPARENT is tested before masking, because masking it could turn it into an
            // ordinary pixel value that would then be skipped.
            u32 key = transparent == NO_TRANSPARENT ? NO_TRANSPARENT : transparent & FormatMask(sf);
            // Walking the source instead of the target leaves out the parts that lie outside the
            // source without extra checks. With sx = -3 and w = 5, source column 0 gets i = 3 and
            // column 1 gets i = 4; column 2 gets 5 and is dropped.
            for (int py = 0; py < src.GetHeight(); ++py)
                for (int px = 0; px < src.GetWidth(); ++px) {
                    int i = px - sx, j = py - sy;
                    if (i < 0 || j < 0 || i >= w || j >= h)
                        continue;
                    int X = x + ox + i, Y = y + oy + j;
                    if (X < clip.left || X > clip.right || Y < clip.top || Y > clip.bottom)
                        continue;
                    u32 v = src.GetPixel(i16(px), i16(py));
                    // The key is compared with the raw source value, before any map or conversion.
                    if (v == key)
                        continue;
                    want[Y * dst.GetWidth() + X] = RefPixel(sf, tf, v, sp, tp, map, inverse);
                    ++drawn;
                }
        }
        if (inverse)
            HUnlock(dst.GetPalette()->m_hInverse);
        ASSERT_EQ(after, want) << "iter " << iter << ": " << sf << " -> " << tf << " map " << int(map.GetKind())
                               << " key " << transparent;
    }
    // Guards the test itself: if the random ranges were changed so that hardly anything got drawn,
    // the comparisons above would still pass.
    EXPECT_GT(drawn, 10000);  // the cases above are not mostly clipped away
}

// Draws the whole of src at (0, 0) of dst.
void DrawOnto(CBitmap& dst, CBitmap& src, u32 transparent = NO_TRANSPARENT, TColorMap map = TColorMap::None())
{
    CMemoryDC dc(&dst);
    // The size only has to exceed the source's, as the draw cuts it down to the bitmap.
    dc.DrawBitmap(&src, 0, 0, 32000, 32000, 0, 0, transparent, map);
}

// Expected values are written out here and not taken from RefPixel, so a mistake in the model
// can't hide the same mistake in a converter.
TEST(MemoryDC, DrawBitmapCases)
{
    // 5-5-5 onto 5-6-5.
    CBitmap s555, d565;
    ASSERT_EQ(s555.Create(2, 1, PF_555, nullptr), ERR_NOERR);
    ASSERT_EQ(d565.Create(2, 1, PF_565, nullptr), ERR_NOERR);
    s555.SetPixel(0, 0, 0x7FFF);
    s555.SetPixel(1, 0, 0x03E0);
    DrawOnto(d565, s555);
    EXPECT_EQ(d565.GetPixel(0, 0), 0xFFFFu);
    EXPECT_EQ(d565.GetPixel(1, 0), 0x07E0u);

    // 24-bit onto 32-bit: blue in the lowest byte, 0 in the highest.
    CBitmap s24, d32;
    ASSERT_EQ(s24.Create(1, 1, PF_24, nullptr), ERR_NOERR);
    ASSERT_EQ(d32.Create(1, 1, PF_32, nullptr), ERR_NOERR);
    s24.SetPixel(0, 0, 0x332211);
    // All bits are set beforehand, so a 0 in the highest byte shows that the converter wrote it.
    d32.SetPixel(0, 0, 0xFFFFFFFF);
    DrawOnto(d32, s24);
    EXPECT_EQ(d32.GetPixel(0, 0), 0x00332211u);

    // sx = -3: three pixels further right and three narrower.
    CBitmap s8, d8;
    ASSERT_EQ(s8.Create(5, 1, PF_8, nullptr), ERR_NOERR);
    ASSERT_EQ(d8.Create(10, 1, PF_8, nullptr), ERR_NOERR);
    for (int i = 0; i < 5; ++i)
        s8.SetPixel(i16(i), 0, u32(i + 1));
    {
        CMemoryDC dc(&d8);
        // The right edge is inclusive: 0 to 9 covers all ten pixels.
        TRect all{0, 0, 9, 0};
        dc.FillRect(&all, 0);
        dc.DrawBitmap(&s8, 0, 0, 5, 1, -3, 0, NO_TRANSPARENT, TColorMap::None());
    }
    // Columns 0 to 2 correspond to source columns -3 to -1 and stay 0; columns 3 and 4 take the
    // first two source pixels, and the width of 5 ends there.
    EXPECT_EQ(Pixels(d8), (std::vector<u32>{0, 0, 0, 1, 2, 0, 0, 0, 0, 0}));

    // An 8-bit picture with key 0 onto 24 bits leaves index-0 pixels alone.
    CBitmap p8, t24;
    ASSERT_EQ(p8.Create(2, 1, PF_8, MakePalette({Rgb(1, 2, 3), Rgb(4, 5, 6)})), ERR_NOERR);
    ASSERT_EQ(t24.Create(2, 1, PF_24, nullptr), ERR_NOERR);
    p8.SetPixel(0, 0, 0);
    p8.SetPixel(1, 0, 1);
    t24.SetPixel(0, 0, 0xABCDEF);
    DrawOnto(t24, p8, 0);
    EXPECT_EQ(t24.GetPixel(0, 0), 0xABCDEFu);
    EXPECT_EQ(t24.GetPixel(1, 0), 0x040506u);

    // A map built from the palettes picks the nearest target entries.
    CBitmap m8, n8;
    ASSERT_EQ(m8.Create(3, 1, PF_8, MakePalette({Rgb(250, 0, 0), Rgb(0, 0, 5), Rgb(0, 240, 0)})), ERR_NOERR);
    ASSERT_EQ(n8.Create(3, 1, PF_8, MakePalette({Rgb(0, 0, 0), Rgb(0, 255, 0), Rgb(255, 0, 0)})), ERR_NOERR);
    for (int i = 0; i < 3; ++i)
        m8.SetPixel(i16(i), 0, u32(i));
    DrawOnto(n8, m8, NO_TRANSPARENT, TColorMap::FromPalettes());
    // Red 250 is nearest to entry 2, the almost black blue to entry 0, and green 240 to entry 1. A
    // plain copy of the indexes would give 0, 1, 2.
    EXPECT_EQ(Pixels(n8), (std::vector<u32>{2, 0, 1}));

    // A 32-bit picture draws nothing.
    CBitmap s32;
    ASSERT_EQ(s32.Create(1, 1, PF_32, nullptr), ERR_NOERR);
    s32.SetPixel(0, 0, 0x123456);
    d32.SetPixel(0, 0, 7);
    DrawOnto(d32, s32);
    EXPECT_EQ(d32.GetPixel(0, 0), 7u);
}

TEST(MemoryDC, ConvertersReportMissingPalettes)
{
    u8 s[4] = {}, d[4] = {9, 9, 9, 9};
    EXPECT_EQ(Copy8To555(s, d, 4, 4, 1, 1, NO_TRANSPARENT, TColorMap::None(), nullptr, nullptr), ERR_UNKNOWN);
    EXPECT_EQ(Copy555To8(s, d, 4, 4, 1, 1, NO_TRANSPARENT, TColorMap::None(), nullptr, nullptr), ERR_UNKNOWN);
    EXPECT_EQ(Copy24To8(s, d, 4, 4, 1, 1, NO_TRANSPARENT, TColorMap::None(), nullptr, nullptr), ERR_UNKNOWN);
    // Unlike the 5-5-5 converter, this one reports success without a source palette but still
    // writes nothing, as the untouched 9 below shows.
    EXPECT_EQ(Copy8To24(s, d, 4, 4, 1, 1, NO_TRANSPARENT, TColorMap::None(), nullptr, nullptr), ERR_NOERR);
    EXPECT_EQ(d[0], 9);
    // A palette object without entries counts as no palette at all.
    CPalette empty;
    EXPECT_EQ(Copy24To8(s, d, 4, 4, 1, 1, NO_TRANSPARENT, TColorMap::None(), nullptr, &empty), ERR_UNKNOWN);
    // The slow search gives the same picture as the inverse table's distance.
    std::mt19937 rng(4);
    auto colors = RandomColors(rng, 50);
    std::unique_ptr<CPalette> p(MakePalette(colors));
    u8 px[3 * 16];
    for (u8& b : px)
        b = u8(rng());
    u8 out[16];
    // 48 and 16 are the bytes per row: 16 pixels of three bytes in, one byte each out.
    ASSERT_EQ(Copy24To8ByNearest(px, out, 48, 16, 16, 1, NO_TRANSPARENT, TColorMap::None(), nullptr, p.get()), ERR_NOERR);
    // Each pixel is stored blue, green, red, so red is at offset 2. The search uses all eight bits
    // of each channel, without the 5-bit rounding down of the inverse table.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], BruteNearest(colors, Rgb(px[3 * i + 2], px[3 * i + 1], px[3 * i])));
}

TEST(MemoryDC, MapAndUnmapColors)
{
    // back differs from color where the format drops bits: unmapping sets the lost low bits to a
    // constant. In 5-6-5, red 8 is stored as 1 and returns as 8 + 3 = 11, while green 4 is stored
    // as 1 and returns as 4 + 1 = 5.
    struct Case {
        i16 format;
        TColorRec color;
        u32 pixel;
        TColorRec back;
    } cases[] = {
        {PF_565, Rgb(255, 255, 255), 0xFFFF, Rgb(251, 253, 251)},
        {PF_565, Rgb(8, 4, 16), (1 << 11) | (1 << 5) | 2, Rgb(11, 5, 19)},
        {PF_555, Rgb(255, 255, 255), 0x7FFF, Rgb(251, 251, 251)},
        {PF_555, Rgb(8, 16, 24), (1 << 10) | (2 << 5) | 3, Rgb(11, 19, 27)},
        {PF_24, Rgb(0x33, 0x22, 0x11), 0x332211, Rgb(0x33, 0x22, 0x11)},
        {PF_32, Rgb(1, 2, 3), 0x010203, Rgb(1, 2, 3)},
    };
    for (const Case& k : cases) {
        CBitmap b;
        ASSERT_EQ(b.Create(1, 1, k.format, nullptr), ERR_NOERR);
        CMemoryDC dc(&b);
        u32 px = 0;
        dc.MapColor(&k.color, &px);
        EXPECT_EQ(px, k.pixel) << k.format;
        // The 77 has to survive: for formats without a palette, unmapping writes only the three
        // channels.
        TColorRec back{0, 0, 0, 77};
        dc.UnmapColor(&k.pixel, &back);
        EXPECT_TRUE(EqualColor(back, k.back)) << k.format;
        EXPECT_EQ(back.reserved, 77);
    }
    CBitmap b;
    TColorRec e1 = Rgb(200, 10, 10);
    // With a palette the whole entry is copied, reserved byte included, which is why the
    // comparison below uses memcmp over four bytes and not EqualColor.
    e1.reserved = 5;
    ASSERT_EQ(b.Create(1, 1, PF_8, MakePalette({Rgb(0, 0, 0), e1})), ERR_NOERR);
    CMemoryDC dc(&b);
    TColorRec red = Rgb(255, 0, 0);
    u32 px = 99;
    dc.MapColor(&red, &px);
    // By squared channel differences red is 3225 away from entry 1 and 65025 from black.
    EXPECT_EQ(px, 1u);
    TColorRec back{};
    u32 one = 1, far = 7;
    dc.UnmapColor(&one, &back);
    EXPECT_EQ(std::memcmp(&back, &e1, 4), 0);
    back = Rgb(9, 9, 9);
    // Index 7 lies past the two entries and must give black; back is set to another colour first
    // so that a skipped write would show.
    dc.UnmapColor(&far, &back);
    EXPECT_TRUE(EqualColor(back, Rgb(0, 0, 0)));
    CBitmap nopal;
    ASSERT_EQ(nopal.Create(1, 1, PF_8, nullptr), ERR_NOERR);
    CMemoryDC dn(&nopal);
    // Reset to 99 so that the 0 expected below must have been written by MapColor.
    px = 99;
    dn.MapColor(&red, &px);
    EXPECT_EQ(px, 0u);
}

TEST(MemoryDC, EightBitFillAndTextTakeTheNearestEntries)
{
    paletteink::ExpectNearestEntriesForFillAndText();
}

// One model, want, follows the surface through a fill, a single pixel and a copy. Each step is
// asserted before the next, so the copy can take its expected source pixels from want.
TEST(MemoryDC, PixelsFillAndCopy)
{
    KeepHandleTable keepTable;
    std::mt19937 rng(8);
    for (int iter = 0; iter < 500; ++iter) {
        int f = kFormats[rng() % 5];
        CBitmap b;
        ASSERT_EQ(b.Create(i16(1 + rng() % 20), i16(1 + rng() % 20), i16(f), nullptr, rng() & 1 ? BL_FORWARD : BL_BACKWARD),
                  ERR_NOERR);
        FillRandom(b, rng);
        auto want = Pixels(b);
        int W = b.GetWidth(), H = b.GetHeight();
        CMemoryDC dc(&b);
        int ox = int(rng() % 7) - 3, oy = int(rng() % 7) - 3;
        dc.OffsetOrigin(i16(ox), i16(oy));
        // Right and bottom are drawn independently of left and top, so the clip may come out
        // reversed; it is read back in the form the context keeps.
        TRect clip{i16(int(rng() % 12) - 4), i16(int(rng() % 12) - 4), i16(rng() % 22), i16(rng() % 22)};
        dc.SetClipRect(&clip);
        dc.GetClipRect(&clip);
        OffsetRect(&clip, i16(ox), i16(oy));
        auto inClip = [&](int X, int Y) { return X >= clip.left && X <= clip.right && Y >= clip.top && Y <= clip.bottom; };

        TRect r{i16(int(rng() % 30) - 8), i16(int(rng() % 30) - 8), 0, 0};
        // The right edge can fall up to 2 short of the left one. Such a rectangle contains no
        // pixel, and the loop below then changes nothing.
        r.right = i16(r.left + int(rng() % 20) - 2);
        r.bottom = i16(r.top + int(rng() % 20) - 2);
        // Masked to the bits of the format, so that the value read back can equal the one written.
        u32 value = rng() & FormatMask(f);
        dc.FillRect(&r, value);
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X)
                if (inClip(X, Y) && X >= r.left + ox && X <= r.right + ox && Y >= r.top + oy && Y <= r.bottom + oy)
                    want[Y * W + X] = value;
        ASSERT_EQ(Pixels(b), want) << iter;

        // Set inside the clip only; read anywhere inside the bounds.
        int X = int(rng() % (W + 4)) - 2, Y = int(rng() % (H + 4)) - 2;
        u32 v = rng() & FormatMask(f);
        dc.SetPixel(i16(X - ox), i16(Y - oy), v);
        bool inside = X >= 0 && Y >= 0 && X < W && Y < H;
        if (inside && inClip(X, Y))
            want[Y * W + X] = v;
        ASSERT_EQ(Pixels(b), want) << iter;
        // Reading ignores the clip but not the bounds: a pixel outside the clip returns its value,
        // one off the surface returns all ones.
        EXPECT_EQ(dc.GetPixel(i16(X - ox), i16(Y - oy)), inside ? want[Y * W + X] : 0xFFFFFFFFu);

        // Copy a surface part into a bitmap of the same depth (any format of
        // that depth: no conversion).
        int f2 = FormatBits(f) == 16 ? (rng() & 1 ? PF_555 : PF_565) : f;
        CBitmap out;
        ASSERT_EQ(out.Create(i16(1 + rng() % 15), i16(1 + rng() % 15), i16(f2), nullptr, rng() & 1 ? BL_FORWARD : BL_BACKWARD),
                  ERR_NOERR);
        FillRandom(out, rng);
        auto outWant = Pixels(out);
        // x and y are drawing coordinates and move with the origin; bx and by are plain positions
        // in the target bitmap and don't.
        int x = int(rng() % 30) - 8, y = int(rng() % 30) - 8, w = int(rng() % 20), h = int(rng() % 20);
        int bx = int(rng() % 20) - 5, by = int(rng() % 20) - 5;
        dc.CopyBitmap(&out, i16(x), i16(y), i16(w), i16(h), i16(bx), i16(by));
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                int BX = bx + i, BY = by + j, SX = x + ox + i, SY = y + oy + j;
                // The target is limited by its own bounds, and the surface being read by the
                // context's clip, so clipped source pixels leave the target as it was.
                if (BX < 0 || BY < 0 || BX >= out.GetWidth() || BY >= out.GetHeight() || !inClip(SX, SY))
                    continue;
                outWant[BY * out.GetWidth() + BX] = want[SY * W + SX];
            }
        ASSERT_EQ(Pixels(out), outWant) << iter;
    }
    // Different depths: nothing.
    CBitmap a, c;
    ASSERT_EQ(a.Create(2, 2, PF_24, nullptr), ERR_NOERR);
    ASSERT_EQ(c.Create(2, 2, PF_32, nullptr), ERR_NOERR);
    FillRandom(a, rng);
    FillRandom(c, rng);
    auto keep = Pixels(c);
    CMemoryDC da(&a);
    da.CopyBitmap(&c, 0, 0, 2, 2, 0, 0);
    EXPECT_EQ(Pixels(c), keep);
}

// ---- Lines, frames and circles ------------------------------------------------

struct Canvas {
    explicit Canvas(i16 format = PF_8, i16 w = 24, i16 h = 16)
    {
        // EXPECT and not ASSERT, because ASSERT returns from the function with a value expression
        // that a constructor can't have.
        EXPECT_EQ(bmp.Create(w, h, format, nullptr), ERR_NOERR);
        dc = std::make_unique<CMemoryDC>(&bmp);
        TRect all{0, 0, i16(w - 1), i16(h - 1)};
        dc->FillRect(&all, 0);
    }
    // Returns surface coordinates, so tests that move the origin must allow for it. Only nonzero
    // pixels count, so shapes have to be drawn in a colour other than 0.
    std::set<std::pair<int, int>> Set() const
    {
        std::set<std::pair<int, int>> s;
        auto px = Pixels(const_cast<CBitmap&>(bmp));
        for (int y = 0; y < bmp.GetHeight(); ++y)
            for (int x = 0; x < bmp.GetWidth(); ++x)
                if (px[y * bmp.GetWidth() + x])
                    s.insert({x, y});
        return s;
    }
    // Declared before dc, which holds this bitmap's address, so that it is built first and
    // destroyed last.
    CBitmap bmp;
    std::unique_ptr<CMemoryDC> dc;
};

using Pixelset = std::set<std::pair<int, int>>;

Pixelset Row(int y, std::initializer_list<int> xs)
{
    Pixelset s;
    for (int x : xs)
        s.insert({x, y});
    return s;
}

TEST(MemoryDC, LinePixelLists)
{
    // The pattern is read from its highest bit, one bit per pixel, starting at the line's first
    // point and not at the clip. 0xF0F0 from x = -2 spends two set bits off the surface, so 0 and
    // 1 are drawn, 2 to 5 left out and 6 to 9 drawn. Drawn from right to left, it starts at the
    // right end. A line of one pixel ignores the pattern, even when it is 0.
    struct Case {
        TRect line;
        u16 pattern;
        TRect clip;
        Pixelset want;
    } cases[] = {
        {{0, 0, 9, 0}, 0xF0F0, {0, 0, 23, 15}, Row(0, {0, 1, 2, 3, 8, 9})},
        {{-2, 0, 9, 0}, 0xF0F0, {0, 0, 23, 15}, Row(0, {0, 1, 6, 7, 8, 9})},
        {{9, 0, 0, 0}, 0xF0F0, {0, 0, 23, 15}, Row(0, {9, 8, 7, 6, 1, 0})},
        {{3, 3, 3, 3}, 0, {0, 0, 23, 15}, Row(3, {3})},
        {{0, 0, 4, 0}, 0xFFFF, {2, 0, 3, 15}, Row(0, {2, 3})},
        {{0, 0, 3, 3}, 0xFFFF, {0, 0, 23, 15}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {{0, 0, 6, 2}, 0xFFFF, {0, 0, 23, 15}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}}},
        {{2, 0, 2, 5}, 0xCCCC, {0, 2, 23, 15}, {{2, 4}, {2, 5}}},
        {{0, 20, 30, 20}, 0xFFFF, {0, 0, 23, 15}, {}},  // below the surface
        // Cut at both ends: the walk stays between the cut ends, inside the clip.
        {{3, 10, 15, 4}, 0xFFFF, {0, 7, 15, 8}, {{6, 8}, {7, 8}, {8, 7}, {9, 7}, {10, 7}}},
        {{3, 10, 15, -2}, 0xFFFF, {0, 0, 23, 15}, 
         {{3, 10}, {4, 9}, {5, 8}, {6, 7}, {7, 6}, {8, 5}, {9, 4}, {10, 3}, {11, 2}, {12, 1}, {13, 0}}},
    };
    for (const Case& k : cases) {
        Canvas cv;
        cv.dc->SetClipRect(&k.clip);
        cv.dc->Line(k.line.left, k.line.top, k.line.right, k.line.bottom, 1, k.pattern);
        EXPECT_EQ(cv.Set(), k.want) << k.line.left << "," << k.line.top << "-" << k.line.right << "," << k.line.bottom;
    }
}

TEST(MemoryDC, DashedFrames)
{
    Canvas cv;
    // Five by five pixels with inclusive edges, so the outline has 4 * 4 = 16 pixels and an
    // alternating pattern sets 8.
    TRect r{2, 3, 6, 7};
    cv.dc->FrameRect(&r, 1, 0xAAAA);
    Pixelset s = cv.Set();
    // Alternating all the way round: every corner set, no two neighbours.
    EXPECT_EQ(s.size(), 8u);
    for (auto [x, y] : s) {
        EXPECT_TRUE(x == 2 || x == 6 || y == 3 || y == 7);
        // Corner (2, 3) has an odd sum. If all set pixels have one, no two can be side by side,
        // which holds only if the pattern carries on round the corners without restarting.
        EXPECT_EQ((x + y) % 2, 1);
    }
    for (auto c : {std::pair{2, 3}, std::pair{6, 3}, std::pair{6, 7}, std::pair{2, 7}})
        EXPECT_TRUE(s.count(c));

    Canvas solid;
    solid.dc->FrameRect(&r, 1, 0xFFFF);
    EXPECT_EQ(solid.Set().size(), 16u);

    // A 1x1 frame of two colours ends in the top-left colour.
    Canvas one;
    TRect p{4, 4, 4, 4};
    one.dc->FrameRect2(&p, 5, 9);
    EXPECT_EQ(one.bmp.GetPixel(4, 4), 5u);
}

// Horizontal and vertical dashed lines clipped anywhere set exactly the
// pixels of the unclipped line that lie in the clip; sloped ones stay inside
// the clip and, unclipped, run from end to end one step at a time.
TEST(MemoryDC, RandomLines)
{
    KeepHandleTable keepTable;
    std::mt19937 rng(99);
    auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int iter = 0; iter < 2000; ++iter) {
        bool vertical = rnd(0, 1);
        // With the origin at 20, the range -10 to 40 lands on 10 to 60, so the uncut line fits on
        // the 64-pixel canvas and can serve as the reference.
        int a = rnd(-10, 40), b = rnd(-10, 40), c = rnd(-5, 20);
        TRect ln = vertical ? TRect{i16(c), i16(a), i16(c), i16(b)} : TRect{i16(a), i16(c), i16(b), i16(c)};
        u16 pattern = u16(rng());
        TRect clip{i16(rnd(0, 12)), i16(rnd(0, 8)), i16(rnd(0, 23)), i16(rnd(0, 15))};
        Canvas full(PF_8, 64, 64), cut(PF_8, 64, 64);
        full.dc->OffsetOrigin(20, 20);
        cut.dc->OffsetOrigin(20, 20);
        cut.dc->SetClipRect(&clip);  // drawing coordinates
        full.dc->Line(ln.left, ln.top, ln.right, ln.bottom, 1, pattern);
        cut.dc->Line(ln.left, ln.top, ln.right, ln.bottom, 1, pattern);
        Pixelset want;
        // Set gives surface coordinates while the clip is in drawing ones, hence the 20 taken off
        // before the test.
        for (auto p : full.Set())
            if (PtInRect(clip, TPoint{i16(p.first - 20), i16(p.second - 20)}))
                want.insert(p);
        if (EqualPoint(TPoint{ln.left, ln.top}, TPoint{ln.right, ln.bottom}))
            continue;  // one pixel, drawn without the pattern
        ASSERT_EQ(cut.Set(), want) << iter;
    }
    for (int iter = 0; iter < 2000; ++iter) {
        int x1 = rnd(-20, 40), y1 = rnd(-20, 40), x2 = rnd(-20, 40), y2 = rnd(-20, 40);
        TRect clip{i16(rnd(0, 10)), i16(rnd(0, 10)), i16(rnd(5, 23)), i16(rnd(5, 15))};
        Canvas cv;
        cv.dc->SetClipRect(&clip);
        cv.dc->Line(i16(x1), i16(y1), i16(x2), i16(y2), 1, 0xFFFF);
        for (auto [x, y] : cv.Set())
            ASSERT_TRUE(PtInRect(clip, TPoint{i16(x), i16(y)}))
                << iter << ": " << x1 << "," << y1 << "-" << x2 << "," << y2 << " clip " << clip.left << ","
                << clip.top << "," << clip.right << "," << clip.bottom << " pixel " << x << "," << y;

        // Unclipped, on a canvas that holds it.
        Canvas big(PF_8, 64, 64);
        big.dc->OffsetOrigin(20, 20);
        big.dc->Line(i16(x1), i16(y1), i16(x2), i16(y2), 1, 0xFFFF);
        Pixelset s = big.Set();
        // A line has one pixel for each step along its longer axis plus the first: (0, 0) to (6,
        // 2) has 7. More would mean doubled steps, fewer a gap.
        ASSERT_EQ(int(s.size()), std::max(std::abs(x2 - x1), std::abs(y2 - y1)) + 1) << iter;
        EXPECT_TRUE(s.count({x1 + 20, y1 + 20}));
        EXPECT_TRUE(s.count({x2 + 20, y2 + 20})) << iter << ": " << x1 << "," << y1 << "-" << x2 << "," << y2;
    }
}

TEST(MemoryDC, Circles)
{
    auto around = [](int cx, int cy, std::initializer_list<std::pair<int, int>> d) {
        Pixelset s;
        for (auto [dx, dy] : d)
            s.insert({cx + dx, cy + dy});
        return s;
    };
    // Circles appear only on the 16-bit formats, but radius 0 sets the centre pixel on 8 bits as
    // well; a negative radius draws nothing. The clip starting at column 8 keeps the pixels
    // straight above and below the centre, as its edge is inclusive.
    struct Case {
        i16 format;
        i16 radius;
        TRect clip;
        Pixelset want;
    } cases[] = {
        {PF_565, 1, {0, 0, 23, 15}, around(8, 8, {{1, 0}, {-1, 0}, {0, 1}, {0, -1}})},
        {PF_555, 2, {0, 0, 23, 15},
         around(8, 8, {{2, 0}, {-2, 0}, {0, 2}, {0, -2}, {1, 2}, {-1, 2}, {1, -2}, {-1, -2}, {2, 1}, {-2, 1}, {2, -1}, {-2, -1}})},
        {PF_565, 2, {8, 0, 23, 15}, around(8, 8, {{2, 0}, {0, 2}, {0, -2}, {1, 2}, {1, -2}, {2, 1}, {2, -1}})},
        {PF_565, 0, {0, 0, 23, 15}, around(8, 8, {{0, 0}})},
        {PF_8, 0, {0, 0, 23, 15}, around(8, 8, {{0, 0}})},
        {PF_8, 3, {0, 0, 23, 15}, {}},
        {PF_24, 2, {0, 0, 23, 15}, {}},
        {PF_565, -1, {0, 0, 23, 15}, {}},
    };
    for (const Case& k : cases) {
        Canvas cv(k.format);
        cv.dc->SetClipRect(&k.clip);
        cv.dc->DrawCircle(8, 8, k.radius, 1);
        EXPECT_EQ(cv.Set(), k.want) << k.format << " r" << k.radius;
    }
    // A circle mostly off the surface writes only inside it.
    Canvas edge(PF_565, 8, 8);
    edge.dc->DrawCircle(0, 0, 5, 1);
    // Only the quarter with x and y from 0 upwards lies on the surface. A write at a negative x
    // that wrapped into a neighbouring row would add a pixel to this set.
    EXPECT_EQ(edge.Set(), (Pixelset{{5, 0}, {0, 5}, {1, 5}, {5, 1}, {2, 5}, {5, 2}, {3, 4}, {4, 3}}));
}

TEST(MemoryDC, DrawsNothingWithoutBits)
{
    CBitmap none;
    // Create refuses the format, yet a context is still made on the bitmap; the calls below must
    // return without touching pixel memory.
    EXPECT_EQ(none.Create(4, 4, PF_INVALID, nullptr), BMPBADTYPE);
    CMemoryDC dc(&none);
    TRect r{0, 0, 3, 3};
    dc.FillRect(&r, 1);
    dc.Line(0, 0, 3, 3, 1, 0xFFFF);
    dc.SetPixel(1, 1, 1);
    EXPECT_EQ(dc.GetPixel(1, 1), 0xFFFFFFFFu);
    CBitmap src;
    // The source is a valid bitmap, so it is the target alone that has to stop the draw.
    ASSERT_EQ(src.Create(2, 2, PF_8, nullptr), ERR_NOERR);
    dc.DrawBitmap(&src, 0, 0, 2, 2, 0, 0, NO_TRANSPARENT, TColorMap::None());
    EXPECT_EQ(dc.GetBitmap(), &none);
}

}  // namespace
