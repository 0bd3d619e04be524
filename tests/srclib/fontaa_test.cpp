/*
 * Checks anti-aliased text, where a glyph pixel holds a level from 0 to 7 and drawing mixes the
 * text colour into the target by level / 7. The mixes come from tables kept in a global cache,
 * which has to exist before a draw has any effect. The tests draw into small bitmaps of several
 * pixel formats and then read back the pixels, or the entries and clock of the cache. Palette
 * targets add a step, since a blended colour has to become an index of that target's own palette.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "fonttest.h"
#include "srclib/gfx/fontaa.h"

using namespace drawtest;
using namespace fonttest;

namespace {

// Ties the global cache to a scope, so that it is released even when a failed ASSERT leaves the
// test early.
struct CacheScope {
    CacheScope() { AAFontCacheInit(); }
    ~CacheScope() { AAFontCacheTerm(); }
};

// 'L' holds the levels 0..7 in one row; 'M' a small shape.
std::unique_ptr<CAAFont> LevelFont()
{
    GlyphFont g = MakeGlyphFont({{'L', {"01234567"}}, {'M', {".7", "34"}}}, 1, 0);
    auto f = std::make_unique<CAAFont>();
    f->SetData(g.bitmap, &g.header);
    return f;
}

// The handle table kept, the blend-table cache made, the level font.
class AAFontTest : public testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the font goes before the cache,
    // and the cache before keep.
    KeepHandleTable keep;
    CacheScope cache;
    std::unique_ptr<CAAFont> f = LevelFont();
};

TEST_F(AAFontTest, BlendsBlackOnWhite555AndWhiteOnBlack24)
{
    {
        std::unique_ptr<CBitmap> t(MakeTarget(8, 1, PF_555, 0x7FFF));
        CMemoryDC dc(t.get());
        const TColorRec black = Rgb(0, 0, 0);
        f->DrawText(&dc, 0, 0, "L", -1, &black, 1);
        // Each 5-bit channel is 31 * (7 - k) / 7 rounded to the nearest value: k = 1 gives 26.57,
        // so 27, and k = 3 gives 17.71, so 18.
        const int want[8] = {31, 27, 22, 18, 13, 9, 4, 0};
        for (int k = 0; k < 8; ++k) {
            const u32 p = t->GetPixel(i16(k), 0);
            EXPECT_EQ(p >> 10 & 31, u32(want[k])) << k;
            EXPECT_EQ(p >> 5 & 31, u32(want[k])) << k;
            EXPECT_EQ(p & 31, u32(want[k])) << k;
        }
        // Three channels of 27 pack to 27 << 10 | 27 << 5 | 27 = 0x6F7B. Comparing the whole pixel
        // also shows that the unused top bit stays clear.
        EXPECT_EQ(t->GetPixel(1, 0), 0x6F7Bu);
    }
    for (int format : {PF_24, PF_32}) {
        std::unique_ptr<CBitmap> t(MakeTarget(8, 1, format, format == PF_32 ? 0xAB000000 : 0));
        CMemoryDC dc(t.get());
        const TColorRec white = Rgb(255, 255, 255);
        f->DrawText(&dc, 0, 0, "L", -1, &white, 1);
        // White on black is 255 * k / 7 rounded: 36.43 gives 36 and 72.86 gives 73.
        const u32 want[8] = {0, 36, 73, 109, 146, 182, 219, 255};
        for (int k = 0; k < 8; ++k) {
            const u32 top = format == PF_32 ? 0xAB000000 : 0;  // the fourth byte stays
            EXPECT_EQ(t->GetPixel(i16(k), 0), top | want[k] << 16 | want[k] << 8 | want[k]) << format << " " << k;
        }
    }
}

TEST_F(AAFontTest, FullInkIsTheTextColourAndZeroLeavesThePixel)
{
    std::mt19937 rng(3);
    for (int format : {PF_8, PF_555, PF_565, PF_24, PF_32}) {
        SCOPED_TRACE(format);
        for (int round = 0; round < 10; ++round) {
            std::unique_ptr<CBitmap> t(MakeTarget(2, 2, format, 0));
            // On a blank background a stray write of 0 would go unnoticed, so the pixels start out
            // random.
            FillRandom(*t, rng);
            const std::vector<u32> before = Pixels(*t);
            CMemoryDC dc(t.get());
            const TColorRec c = Rgb(rng() & 255, rng() & 255, rng() & 255);
            u32 ink = 0;
            if (format == PF_8) {
                // The palette index the inverse table gives the colour.
                TLockedBlock inv;
                ASSERT_EQ(t->GetPalette()->LockInverseTable(&inv), ERR_NOERR);
                // The index is made of the top five bits of red, green and blue, so pure red (255,
                // 0, 0) looks up 31 << 10 = 31744. Colours that agree in those bits get the same
                // palette index.
                ink = inv.get()[(c.red >> 3) << 10 | (c.green >> 3) << 5 | (c.blue >> 3)];
            } else {
                dc.MapColor(&c, &ink);
            }
            // Three colours: only the first is used.
            const TColorRec colors[3] = {c, Rgb(1, 2, 3), Rgb(200, 100, 50)};
            f->DrawText(&dc, 0, 0, "M", -1, colors, 3);
            EXPECT_EQ(t->GetPixel(0, 0), before[0]);
            // The mask removes the fourth byte of a 32-bit pixel, which keeps its background value
            // and is checked on its own below.
            EXPECT_EQ(t->GetPixel(1, 0) & 0xFFFFFF, ink);
            if (format == PF_32) {
                EXPECT_EQ(t->GetPixel(1, 0) >> 24, before[1] >> 24);
            }
        }
    }
}

TEST_F(AAFontTest, DrawGlyphsTakesTheColourOfTheFirstPixel)
{
    std::unique_ptr<CBitmap> t(MakeTarget(8, 1, PF_565, 0));
    CMemoryDC dc(t.get());
    // The two values have no bit in common, so any share of the second would show in the full-ink
    // pixel.
    const u32 pixels[2] = {0xF81F, 0x07E0};
    f->DrawGlyphs(&dc, 0, 0, "L", -1, pixels, 2);
    EXPECT_EQ(t->GetPixel(7, 0), 0xF81Fu);
}

TEST_F(AAFontTest, SeventeenColoursReuseTheFirstEntry)
{
    std::unique_ptr<CBitmap> t(MakeTarget(8, 1, PF_24, 0));
    CMemoryDC dc(t.get());
    auto color = [](int i) { return Rgb(i * 10, 5, 7); };
    // Red steps by 10, so the 17 colours are distinct and each needs its own table, one more than
    // the 16 entries can hold.
    for (int i = 0; i < 17; ++i) {
        const TColorRec c = color(i);
        f->DrawText(&dc, 0, 0, "L", -1, &c, 1);
    }
    // Entry 0 held colour 0 and now holds the seventeenth.
    EXPECT_TRUE(EqualColor(g_pAAFontCache->GetEntry(0).color, color(16)));
    for (int i = 1; i < 16; ++i)
        EXPECT_TRUE(EqualColor(g_pAAFontCache->GetEntry(i).color, color(i)));
    // Colour 0 again is rebuilt in the entry used least recently (1).
    const TColorRec c0 = color(0);
    // The seventeenth colour refilled entry 0, which leaves entry 1 with the oldest stamp. The 17
    // draws before and this one each make a table, hence the clock of 18.
    f->DrawText(&dc, 0, 0, "L", -1, &c0, 1);
    EXPECT_TRUE(EqualColor(g_pAAFontCache->GetEntry(1).color, color(0)));
    EXPECT_EQ(g_pAAFontCache->GetClock(), 18u);
    // The shortcut: the same colour again changes no stamp.
    f->DrawText(&dc, 0, 0, "L", -1, &c0, 1);
    EXPECT_EQ(g_pAAFontCache->GetClock(), 18u);
    // 24 and 32 bits share their tables.
    std::unique_ptr<CBitmap> t32(MakeTarget(8, 1, PF_32, 0));
    CMemoryDC dc32(t32.get());
    f->DrawText(&dc32, 0, 0, "L", -1, &c0, 1);
    // The target has another format and its own DC, so an unchanged clock means that the existing
    // table was found and used.
    EXPECT_EQ(g_pAAFontCache->GetClock(), 18u);
}

TEST_F(AAFontTest, EightBitTablesServeTheirOwnPaletteOnly)
{
    // Two palettes where the same blend lands on different indices.
    std::vector<TColorRec> up, down;
    for (int i = 0; i < 256; ++i) {
        up.push_back(Rgb(i, i, i));
        down.push_back(Rgb(255 - i, 255 - i, 255 - i));
    }
    // Makes an 8 by 1 target with the given palette, filled with one index, and hands it to the
    // caller. EXPECT is used because an ASSERT needs a function that returns void.
    auto make = [&](const std::vector<TColorRec>& pal, u32 fill) {
        CBitmap* b = new CBitmap;
        EXPECT_EQ(b->Create(8, 1, PF_8, MakePalette(pal)), ERR_NOERR);
        for (int x = 0; x < 8; ++x)
            b->SetPixel(i16(x), 0, fill);
        return std::unique_ptr<CBitmap>(b);
    };
    const TColorRec white = Rgb(255, 255, 255);
    // Black background on both: index 0 in one, 255 in the other.
    std::unique_ptr<CBitmap> a = make(up, 0), b = make(down, 255);
    CMemoryDC da(a.get()), db(b.get());
    // The same colour is drawn on both targets in turn. A table matched by colour and format alone
    // would give the second bitmap indices that belong to the first one's palette.
    f->DrawText(&da, 0, 0, "L", -1, &white, 1);
    f->DrawText(&db, 0, 0, "L", -1, &white, 1);
    const u32 want[8] = {0, 36, 73, 109, 146, 182, 219, 255};
    for (int k = 0; k < 8; ++k) {
        TColorRec ca, cb;
        a->GetPalette()->GetEntry(a->GetPixel(i16(k), 0), &ca);
        b->GetPalette()->GetEntry(b->GetPixel(i16(k), 0), &cb);
        // Nearest entries of the blended grey (inverse table cells of 8).
        EXPECT_NEAR(ca.red, want[k], 8) << k;
        EXPECT_NEAR(cb.red, want[k], 8) << k;
    }
    // Full ink is the entry nearest the white cell's colour (248, 248, 248).
    TColorRec full;
    a->GetPalette()->GetEntry(a->GetPixel(7, 0), &full);
    EXPECT_EQ(full.red, 248);
    // A changed colour of the palette makes its table anew.
    TColorRec red = Rgb(255, 0, 0);
    a->GetPalette()->SetEntry(248, &red);
    // The first draw left greys behind, and blending starts from what is there, so the background
    // goes back to black.
    for (int x = 0; x < 8; ++x)
        a->SetPixel(i16(x), 0, 0);
    f->DrawText(&da, 0, 0, "L", -1, &white, 1);
    // Entry 248 is now red, and the greys 247 and 249 are equally near to 248; the lower index is
    // expected. A table kept from before the change would still give 248.
    EXPECT_EQ(a->GetPixel(7, 0), 247u);
    // ClearPalettized drops the 8-bit tables and no other.
    std::unique_ptr<CBitmap> t24(MakeTarget(8, 1, PF_24, 0));
    CMemoryDC d24(t24.get());
    f->DrawText(&d24, 0, 0, "L", -1, &white, 1);
    g_pAAFontCache->ClearPalettized();
    // Counts the used entries by format. A stamp of 0 marks an empty entry, so those are passed
    // over. The format serves as the index and has to stay below 8.
    int formats[8] = {};
    for (int i = 0; i < CAAFontCache::ENTRIES; ++i)
        if (g_pAAFontCache->GetEntry(i).dwStamp)
            ++formats[g_pAAFontCache->GetEntry(i).nFormat];
    EXPECT_EQ(formats[PF_8], 0);
    EXPECT_EQ(formats[PF_24], 1);
}

TEST(AAFont, ClippedDrawingMatchesUnclipped)
{
    KeepHandleTable keep;
    CacheScope cache;
    GlyphFont g = MakeGlyphFont({{'a', {"......", ".1234.", "5....6", "777777", "1....7"}},
                                 {'b', {"7.....", "6.....", "54321.", "1....1", "77777."}},
                                 {0xE9, {"...", ".7.", "3.3", "...", "..."}}},
                                5, 1);
    g.header.abWidth[static_cast<u8>('!')] = 4;  // no glyph: neither drawn nor advanced over
    CAAFont f;
    f.SetData(g.bitmap, &g.header);
    std::mt19937 rng(9);
    // The literal is split because a hex escape takes in the hex digits that follow it, and 'b'
    // and 'a' are hex digits.
    const char* text = "ab!\xE9" "ba";
    for (int format : {PF_8, PF_555, PF_565, PF_24, PF_32}) {
        SCOPED_TRACE(format);
        const TColorRec c = Rgb(250, 30, 90);
        for (int round = 0; round < 40; ++round) {
            std::unique_ptr<CBitmap> whole(MakeTarget(30, 9, format, 0)), cut(MakeTarget(30, 9, format, 0));
            FillRandom(*whole, rng, 256);
            const std::vector<u32> before = Pixels(*whole);
            // Both bitmaps must start with the same pixels, because the blended result depends on
            // what lies underneath.
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 30; ++x)
                    cut->SetPixel(i16(x), i16(y), before[size_t(y) * 30 + x]);
            CMemoryDC dw(whole.get()), dc(cut.get());
            // The four values run over -2 to 27, -2 to 6, 0 to 31 and 0 to 9, so a clip can reach
            // outside the 30 by 9 bitmap or have its edges crossed.
            const TRect clip{i16(rng() % 30 - 2), i16(rng() % 9 - 2), i16(rng() % 32), i16(rng() % 10)};
            const i16 x = i16(int(rng() % 24) - 4), y = i16(int(rng() % 9) - 3);
            // Every third round moves the origin, and does so before the clip is set, since the
            // clip is read relative to the origin.
            if (round % 3 == 0) {
                dw.OffsetOrigin(2, 1);
                dc.OffsetOrigin(2, 1);
            }
            dc.SetClipRect(&clip);
            // Read back from the DC, so that the mask below uses the clip the DC really holds and
            // not the one asked for.
            TRect inner;
            dc.GetClipRect(&inner);
            f.DrawText(&dw, x, y, text, -1, &c, 1);
            f.DrawText(&dc, x, y, text, -1, &c, 1);
            const std::vector<u32> w = Pixels(*whole), k = Pixels(*cut);
            TPoint o;
            dc.GetOrigin(&o);
            for (int py = 0; py < 9; ++py)
                for (int px = 0; px < 30; ++px) {
                    // Clip edges are inclusive and relative to the origin: with the origin at (2,
                    // 1), bitmap pixel (5, 4) is tested as (3, 3). Outside the clip a pixel must
                    // keep its old value.
                    const bool in = px - o.x >= inner.left && px - o.x <= inner.right && py - o.y >= inner.top &&
                                    py - o.y <= inner.bottom;
                    const size_t i = size_t(py) * 30 + px;
                    ASSERT_EQ(k[i], in ? w[i] : before[i]) << round << " at " << px << "," << py;
                }
        }
    }
}

// A plain TEST and not the fixture, because the first draw has to run before a cache exists.
TEST(AAFont, OtherTargetsAndNoCacheGetNothing)
{
    KeepHandleTable keep;
    auto f = LevelFont();
    std::unique_ptr<CBitmap> t(MakeTarget(8, 1, PF_24, 0));
    const std::vector<u32> before = Pixels(*t);
    const TColorRec white = Rgb(255, 255, 255);
    {
        CMemoryDC dc(t.get());
        f->DrawText(&dc, 0, 0, "L", -1, &white, 1);  // no cache made
    }
    EXPECT_EQ(Pixels(*t), before);
    CacheScope cache;
    // Only the format field changes here; the pixels stay those of the 24-bit bitmap.
    t->m_nFormat = PF_INVALID;
    {
        CMemoryDC dc(t.get());
        f->DrawText(&dc, 0, 0, "L", -1, &white, 1);
    }
    // The format has to be back before Pixels reads the bitmap, or the result could not be
    // compared with the 24-bit copy.
    t->m_nFormat = PF_24;
    EXPECT_EQ(Pixels(*t), before);
}

}  // namespace
