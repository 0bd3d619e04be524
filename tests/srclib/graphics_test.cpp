/*
 * Checks palettes, bitmaps, cursors and drawing contexts, from colour lookup through pixel storage
 * to the operations that draw with both. Expected values are either worked out by hand or come
 * from a slow model, such as a brute-force colour search or a per-pixel tiling formula, fed from
 * fixed random seeds. PlainDC keeps the base class primitives, RecordingDC turns them into a text
 * log, and CMemoryDC really draws into a bitmap that is then read back. Memory behind a handle is
 * locked before it is read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "drawtest.h"
#include "srclib/gfx/graphics.h"
#include "srclib/gfx/memdc.h"

using namespace drawtest;

namespace {

// ---- CPalette ---------------------------------------------------------------

TEST(Palette, SizeEntriesAndTables)
{
    // An empty palette has no valid index, so even index 0 is refused, and the null output pointer
    // shows that the refusal comes before anything is written.
    CPalette p;
    EXPECT_EQ(p.GetEntry(0, nullptr), PALBIGINDEX);
    ASSERT_EQ(p.SetSize(4), ERR_NOERR);
    TColorRec c = Rgb(10, 20, 30);
    c.reserved = 7;
    EXPECT_EQ(p.SetEntry(3, &c), ERR_NOERR);
    TColorRec out{};
    EXPECT_EQ(p.GetEntry(3, &out), ERR_NOERR);
    EXPECT_EQ(std::memcmp(&out, &c, 4), 0);  // the fourth byte travels too
    EXPECT_EQ(p.GetEntry(4, &out), PALBIGINDEX);
    EXPECT_EQ(p.SetEntry(4, &c), PALBIGINDEX);

    for (u32 i = 0; i < 3; ++i)
        p.SetEntry(i, &c);
    ASSERT_EQ(p.BuildInverseTable(), ERR_NOERR);
    ASSERT_EQ(p.Build555Table(), ERR_NOERR);
    ASSERT_EQ(p.Build565Table(), ERR_NOERR);
    ASSERT_EQ(p.BuildNearestIndex(), ERR_NOERR);
    // The same count keeps everything; another drops all four tables.
    EXPECT_EQ(p.SetSize(4), ERR_NOERR);
    EXPECT_NE(p.m_hInverse, 0u);
    EXPECT_NE(p.m_hNearest, 0u);
    EXPECT_EQ(p.GetEntry(3, &out), ERR_NOERR);
    EXPECT_EQ(out.red, 10);
    EXPECT_EQ(p.SetSize(5), ERR_NOERR);
    EXPECT_EQ(p.m_hInverse, 0u);
    EXPECT_EQ(p.m_hNearest, 0u);
    EXPECT_EQ(p.m_h555, 0u);
    EXPECT_EQ(p.m_h565, 0u);

    // A changed colour drops the tables, which then map the new colour; the
    // same colour keeps them.
    for (u32 i = 0; i < 5; ++i)
        p.SetEntry(i, &c);
    ASSERT_EQ(p.BuildInverseTable(), ERR_NOERR);
    ASSERT_EQ(p.Build555Table(), ERR_NOERR);
    EXPECT_EQ(p.SetEntry(2, &c), ERR_NOERR);
    EXPECT_NE(p.m_hInverse, 0u);
    EXPECT_NE(p.m_h555, 0u);
    TColorRec white = Rgb(255, 255, 255);
    EXPECT_EQ(p.SetEntry(2, &white), ERR_NOERR);
    EXPECT_EQ(p.m_hInverse, 0u);
    EXPECT_EQ(p.m_h555, 0u);
    // 99 is no valid index, so a search that writes nothing cannot pass by luck. Entry 2 is the
    // only white one; the other four hold the dark colour.
    u32 index = 99;
    ASSERT_EQ(p.FindNearest(&white, &index), ERR_NOERR);
    EXPECT_EQ(index, 2u);
    {
        TLockedBlock inv;
        ASSERT_EQ(p.LockInverseTable(&inv), ERR_NOERR);
        EXPECT_EQ(inv.get()[0x7FFF], 2);
    }

    // Size 0 frees everything and reports the failed allocation.
    EXPECT_EQ(p.SetSize(0), PALNOMEM);
    EXPECT_EQ(p.GetCount(), 0u);
    EXPECT_EQ(p.m_hColors, 0u);
    EXPECT_EQ(p.BuildInverseTable(), ERR_UNKNOWN);
    EXPECT_EQ(p.Build555Table(), ERR_UNKNOWN);
}

TEST(Palette, CopyHasEntriesButNoTables)
{
    std::unique_ptr<CPalette> p(MakePalette({Rgb(1, 2, 3), Rgb(4, 5, 6)}));
    p->BuildInverseTable();
    CPalette q(*p);
    EXPECT_EQ(q.GetCount(), 2u);
    EXPECT_EQ(q.m_hInverse, 0u);
    TColorRec c;
    ASSERT_EQ(q.GetEntry(1, &c), ERR_NOERR);
    EXPECT_TRUE(EqualColor(c, Rgb(4, 5, 6)));
    // The copy has to own its colour block, or destroying one palette would free the entries of
    // the other.
    EXPECT_NE(q.m_hColors, p->m_hColors);
}

TEST(Palette, NearestSearches)
{
    // Entries 1 and 2 are equally near to the grey 100: the lower index wins.
    std::unique_ptr<CPalette> p(MakePalette({Rgb(0, 0, 0), Rgb(90, 100, 100), Rgb(110, 100, 100), Rgb(255, 0, 0)}));
    TColorRec grey = Rgb(100, 100, 100);
    u32 idx = 99;
    EXPECT_EQ(p->FindNearest(&grey, &idx), ERR_NOERR);
    EXPECT_EQ(idx, 1u);
    ASSERT_EQ(p->BuildNearestIndex(), ERR_NOERR);
    idx = 99;
    p->FindNearest(&grey, &idx);
    EXPECT_EQ(idx, 1u);

    // dist goes in as the limit to beat and comes out as the best distance found; idx is written
    // just when an entry is strictly nearer. The distance is the largest channel difference: 255,
    // 0, 0 against grey 100 differs by 155, 100 and 100, giving 155. With a limit of 10, entry 1
    // at distance 10 does not qualify. Both error cases leave the outputs alone.
    struct Case {
        u32 first, last;
        i16 dist;
        ERR err;
        u32 idx;
        i16 outDist;
    } cases[] = {
        {0, 3, 32000, ERR_NOERR, 1, 10},
        {2, 100, 32000, ERR_NOERR, 2, 10},  // last is lowered to the count
        {3, 3, 32000, ERR_NOERR, 3, 155},
        {0, 3, 10, ERR_NOERR, 99, 10},      // nothing below the start: nothing written
        {4, 9, 32000, INDEXOUTOFRANGE, 99, 32000},
        {3, 2, 32000, BADPARAMS, 99, 32000},
    };
    for (const Case& k : cases) {
        idx = 99;
        i16 d = k.dist;
        EXPECT_EQ(p->FindNearestInRange(&grey, k.first, k.last, &idx, &d), k.err) << k.first << ".." << k.last;
        EXPECT_EQ(idx, k.idx) << k.first << ".." << k.last;
        EXPECT_EQ(d, k.outDist) << k.first << ".." << k.last;
    }
}

// For three palettes, every 5-5-5 colour maps to an entry as near as the
// nearest one a full search finds, with and without the nearest index; and
// a search through the index agrees for colours its cell lists are made for.
TEST(Palette, InverseTableAgreesWithBruteForce)
{
    std::mt19937 rng(7);
    std::vector<std::vector<TColorRec>> palettes = {
        RandomColors(rng, 256),
        SixteenColors(),
        {Rgb(255, 0, 0), Rgb(255, 0, 0), Rgb(0, 0, 0), Rgb(40, 200, 90), Rgb(250, 250, 250)},
    };
    for (size_t pi = 0; pi < palettes.size(); ++pi) {
        const auto& colors = palettes[pi];
        for (int withIndex = 0; withIndex < 2; ++withIndex) {
            std::unique_ptr<CPalette> p(MakePalette(colors));
            if (withIndex) {
                ASSERT_EQ(p->BuildNearestIndex(), ERR_NOERR);
            }
            ASSERT_EQ(p->BuildInverseTable(), ERR_NOERR);
            const u8* inv = static_cast<const u8*>(HLock(p->m_hInverse));
            ASSERT_NE(inv, nullptr);
            int bad = 0;
            for (u32 v = 0; v < 32768; ++v) {
                TColorRec c = Rgb(int(v >> 10) * 8, int((v >> 5) & 31) * 8, int(v & 31) * 8);
                ASSERT_LT(inv[v], colors.size());
                // Distances are compared, not indices, because the doubled red entry and chance
                // ties let several entries be equally right.
                if (Distance(colors[inv[v]], c) != BruteNearestDistance(colors, c))
                    ++bad;
            }
            HUnlock(p->m_hInverse);
            EXPECT_EQ(bad, 0) << "palette " << pi << " index " << withIndex;
        }
        std::unique_ptr<CPalette> p(MakePalette(colors));
        ASSERT_EQ(p->BuildNearestIndex(), ERR_NOERR);
        for (int i = 0; i < 3000; ++i) {
            // Each channel falls in the first 25 values of a 32-wide step, for example 224 to 248.
            // That spans the four 5-5-5 levels of the step, at offsets 0, 8, 16 and 24, and leaves
            // out the values above them.
            TColorRec c = Rgb((rng() % 8) * 32 + rng() % 25, (rng() % 8) * 32 + rng() % 25, (rng() % 8) * 32 + rng() % 25);
            u32 idx = 999;
            p->FindNearest(&c, &idx);
            ASSERT_LT(idx, colors.size());
            EXPECT_EQ(Distance(colors[idx], c), BruteNearestDistance(colors, c));
        }
    }
    // Pure red maps 0x7C00 to the red entry.
    std::unique_ptr<CPalette> p(MakePalette({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(255, 0, 0)}));
    ASSERT_EQ(p->BuildInverseTable(), ERR_NOERR);
    const u8* inv = static_cast<const u8*>(HLock(p->m_hInverse));
    EXPECT_EQ(inv[0x7C00], 2);
    HUnlock(p->m_hInverse);
}

TEST(Palette, PixelTablesCoverEveryIndex)
{
    // The second colour sits on step limits: 8 is level 1 of a five-bit channel, 248 is level 31,
    // and 4 is level 0 of five bits but level 1 of six, so green tells the two formats apart.
    std::unique_ptr<CPalette> p(MakePalette({Rgb(255, 255, 255), Rgb(8, 4, 248)}));
    ASSERT_EQ(p->Build555Table(), ERR_NOERR);
    ASSERT_EQ(p->Build565Table(), ERR_NOERR);
    const u16* t555 = static_cast<const u16*>(HLock(p->m_h555));
    const u16* t565 = static_cast<const u16*>(HLock(p->m_h565));
    EXPECT_EQ(t555[0], 0x7FFF);
    EXPECT_EQ(t555[1], (1 << 10) | 31);  // green 4 is below one 5-bit step
    EXPECT_EQ(t565[0], 0xFFFF);
    EXPECT_EQ(t565[1], (1 << 11) | (1 << 5) | 31);
    for (int i = 2; i < 256; ++i) {  // past the count: black, and readable
        EXPECT_EQ(t555[i], 0);
        EXPECT_EQ(t565[i], 0);
    }
    HUnlock(p->m_h555);
    HUnlock(p->m_h565);
}

// ---- CBitmap ----------------------------------------------------------------

TEST(Bitmap, CreateFormatsAndPitches)
{
    // pitch is the row's byte count rounded up to a multiple of 4, negative for a bottom-up
    // layout, and size is its magnitude times the height: 5 pixels of 3 bytes make 15, rounded to
    // 16, and 3 rows make 48. At 4 bytes a pixel, 8192 pixels need 32768, one more than a signed
    // 16-bit value holds. A refused bitmap has pitch and size 0.
    struct Case {
        i16 w, h, format, layout;
        ERR err;
        i16 pitch;
        u32 size;
    } cases[] = {
        {5, 3, PF_24, BL_FORWARD, ERR_NOERR, 16, 48},
        {5, 3, PF_24, BL_BACKWARD, ERR_NOERR, -16, 48},
        {1, 1, PF_8, BL_FORWARD, ERR_NOERR, 4, 4},
        {3, 2, PF_565, BL_FORWARD, ERR_NOERR, 8, 16},
        {3, 2, PF_32, BL_BACKWARD, ERR_NOERR, -12, 24},
        {3, 2, PF_INVALID, BL_FORWARD, BMPBADTYPE, 0, 0},
        {3, 2, 7, BL_FORWARD, BMPBADTYPE, 0, 0},
        {-1, 2, PF_8, BL_FORWARD, BADPARAMS, 0, 0},
        {3, 2, PF_8, 0, BADPARAMS, 0, 0},
        // The widest rows a 16-bit pitch can hold, and one pixel more.
        {8191, 1, PF_32, BL_FORWARD, ERR_NOERR, 32764, 32764},
        {8192, 1, PF_32, BL_FORWARD, BADPARAMS, 0, 0},
        {10923, 1, PF_24, BL_FORWARD, BADPARAMS, 0, 0},
        {0, 0, PF_8, BL_FORWARD, BMPNOMEM, 0, 0},
    };
    for (const Case& k : cases) {
        CBitmap b;
        EXPECT_EQ(b.Create(k.w, k.h, k.format, nullptr, k.layout), k.err) << k.w << "x" << k.h << " " << k.format;
        EXPECT_EQ(b.GetPitch(), k.pitch) << k.w;
        EXPECT_EQ(b.m_dwSize, k.size) << k.w;
        EXPECT_EQ(b.HasBits(), k.err == ERR_NOERR);
        EXPECT_EQ(b.GetFormat(), k.format);  // kept even when refused
    }
}

TEST(Bitmap, PixelsAndLayouts)
{
    for (i16 layout : {BL_FORWARD, BL_BACKWARD}) {
        CBitmap b;
        ASSERT_EQ(b.Create(3, 5, PF_24, nullptr, layout), ERR_NOERR);
        // LockBits returns the address of row 0 in either layout. In the bottom-up one that is the
        // last row in memory, 48 bytes into the block with rows of 12 bytes, and the negative
        // pitch steps down from it. The clearing below therefore starts at the block itself and
        // not at top.
        u8* top = b.LockBits();
        std::memset(HGetPtr(b.m_hBits), 0, b.m_dwSize);
        u8* p = b.GetPixelAddress(1, 2);
        EXPECT_EQ(p, top + 2 * b.GetPitch() + 3);
        p[0] = 0x10;
        p[1] = 0x20;
        p[2] = 0x30;
        b.UnlockBits();
        EXPECT_EQ(b.GetPixelAddress(0, 0), nullptr);  // not locked now
        EXPECT_EQ(b.GetPixel(1, 2), 0x302010u);
        // Valid coordinates are 0 to 2 across and 0 to 4 down. Each read steps one past a bound
        // and answers with a value no 24-bit pixel can have.
        EXPECT_EQ(b.GetPixel(-1, 0), 0xFFFFFFFFu);
        EXPECT_EQ(b.GetPixel(3, 0), 0xFFFFFFFFu);
        EXPECT_EQ(b.GetPixel(0, 5), 0xFFFFFFFFu);
        b.SetPixel(3, 0, 0x123456);  // outside: nothing
        b.SetPixel(2, 4, 0xAABBCC);
        EXPECT_EQ(b.GetPixel(2, 4), 0xAABBCCu);
        TRect r;
        b.GetRect(&r);
        EXPECT_TRUE(EqualRect(r, TRect{0, 0, 2, 4}));
    }
    // The block of a bottom-up bitmap is a bottom-up pixel array.
    CBitmap b;
    ASSERT_EQ(b.Create(2, 3, PF_8, nullptr, BL_BACKWARD), ERR_NOERR);
    b.SetPixel(0, 2, 7);  // bottom row
    u8* block = static_cast<u8*>(HLock(b.m_hBits));
    EXPECT_EQ(block[0], 7);
    HUnlock(b.m_hBits);
}

TEST(Bitmap, SetBitsLayoutKeepsThePicture)
{
    std::mt19937 rng(3);
    // With an odd height the middle row keeps its place when the row order is reversed, and with
    // height 1 nothing moves, so odd and even heights are both tried.
    for (i16 h : {1, 2, 5, 6}) {
        CBitmap b;
        ASSERT_EQ(b.Create(3, h, PF_565, nullptr, BL_FORWARD), ERR_NOERR);
        FillRandom(b, rng);
        auto before = Pixels(b);
        EXPECT_EQ(b.SetBitsLayout(BL_FORWARD), ERR_NOERR);
        EXPECT_EQ(b.GetPitch(), 8);
        EXPECT_EQ(b.SetBitsLayout(BL_BACKWARD), ERR_NOERR);
        EXPECT_EQ(b.GetPitch(), -8);
        EXPECT_EQ(Pixels(b), before);
        b.SetBitsLayout(BL_FORWARD);
        EXPECT_EQ(Pixels(b), before);
    }
}

TEST(Bitmap, Convert555To565)
{
    CBitmap b;
    ASSERT_EQ(b.Create(2, 1, PF_555, nullptr), ERR_NOERR);
    b.SetPixel(0, 0, 0x7FFF);
    b.SetPixel(1, 0, 0x03E0);
    ASSERT_EQ(b.Convert555To565(), ERR_NOERR);
    EXPECT_EQ(b.GetFormat(), PF_565);
    // Green gains a low bit that stays 0: level 31 becomes 62, not 63, so 555 white turns into
    // 0xFFDF and not 0xFFFF.
    EXPECT_EQ(b.GetPixel(0, 0), 0xFFDFu);  // red 31, green 62, blue 31
    EXPECT_EQ(b.GetPixel(1, 0), 0x07C0u);
    // The format is already 565 by now, so a second call is refused before it could shift the
    // pixels again.
    EXPECT_EQ(b.Convert555To565(), BMPBADTYPE);
    CBitmap e;
    ASSERT_EQ(e.Create(2, 1, PF_8, nullptr), ERR_NOERR);
    EXPECT_EQ(e.Convert555To565(), BMPBADTYPE);
}

TEST(Bitmap, CopyKeepsLayoutExtraAndOwnPalette)
{
    std::mt19937 rng(5);
    CBitmap b;
    ASSERT_EQ(b.Create(5, 4, PF_8, MakePalette({Rgb(1, 2, 3)}), BL_BACKWARD, 10), ERR_NOERR);
    FillRandom(b, rng);
    CBitmap c(b);
    EXPECT_EQ(c.GetPitch(), b.GetPitch());
    EXPECT_EQ(c.m_dwSize, b.m_dwSize);
    EXPECT_EQ(Pixels(c), Pixels(b));
    ASSERT_NE(c.GetPalette(), nullptr);
    // Each bitmap owns its palette, so a shared pointer would be freed twice.
    EXPECT_NE(c.GetPalette(), b.GetPalette());
    TColorRec e;
    c.GetPalette()->GetEntry(0, &e);
    EXPECT_TRUE(EqualColor(e, Rgb(1, 2, 3)));

    // Re-creating with the palette it already owns keeps that palette alive.
    CPalette* own = b.GetPalette();
    ASSERT_EQ(b.Create(2, 2, PF_8, own), ERR_NOERR);
    EXPECT_EQ(b.GetPalette()->GetCount(), 1u);
}

TEST(Cursor, RectAroundHotSpot)
{
    CBitmap b;
    ASSERT_EQ(b.Create(4, 3, PF_8, nullptr), ERR_NOERR);
    // The rectangle is the point minus the hot spot, last pixel included: left 10 - 1 = 9 and
    // right 9 + 4 - 1 = 12. A null hot spot counts as 0, 0, and a cursor without a bitmap gives an
    // empty rectangle.
    TPoint hot{1, 2};
    CCursor c(&b, &hot, 0);
    TPoint at{10, 10};
    TRect r;
    c.GetRect(&r, &at);
    EXPECT_TRUE(EqualRect(r, TRect{9, 8, 12, 10}));
    CCursor none(nullptr, &hot, 0);
    none.GetRect(&r, &at);
    EXPECT_TRUE(EqualRect(r, TRect{1, 1, 0, 0}));
    CCursor corner(&b, nullptr, 0);
    corner.GetRect(&r, &at);
    EXPECT_TRUE(EqualRect(r, TRect{10, 10, 13, 12}));
}

// ---- CDC ---------------------------------------------------------------------

class PlainDC : public CDC {
public:
    // The edges are inclusive, so this is a surface of 100 x 50 pixels.
    PlainDC() { m_rcBounds = TRect{0, 0, 99, 49}; }
};

TEST(DC, ClipAndOrigin)
{
    PlainDC dc;
    TRect r{-10, -10, 500, 500};
    dc.SetClipRect(&r);
    TRect c;
    dc.GetClipRect(&c);
    EXPECT_TRUE(EqualRect(c, TRect{0, 0, 99, 49}));
    // The clip stays where it is on the surface, so its logical coordinates move the other way: 0
    // - 10 = -10 on the left and 99 - 10 = 89 on the right.
    dc.OffsetOrigin(10, 20);
    dc.GetClipRect(&c);
    EXPECT_TRUE(EqualRect(c, TRect{-10, -20, 89, 29}));
    dc.SetClipRect(&c);  // setting what was got gives the same clip
    TRect c2;
    dc.GetClipRect(&c2);
    EXPECT_TRUE(EqualRect(c, c2));
    // With the origin added this begins at 210, 220, outside the bounds, so nothing of it is left.
    TRect out{200, 200, 300, 300};
    dc.SetClipRect(&out);
    dc.GetClipRect(&c);
    EXPECT_TRUE(IsRectEmpty(c));
    TPoint o;
    dc.GetOrigin(&o);
    EXPECT_EQ(o.x, 10);
    EXPECT_EQ(o.y, 20);

    // Every primitive of the plain context does nothing.
    EXPECT_EQ(dc.GetPixel(1, 1), 0u);
    EXPECT_EQ(dc.GetBitmap(), nullptr);
    u32 px = 1234;
    TColorRec col = Rgb(1, 2, 3);
    dc.MapColor(&col, &px);
    EXPECT_EQ(px, 1234u);
    dc.GetReservedRect1(&c);
    EXPECT_TRUE(EqualRect(c, TRect{1, 1, 0, 0}));
}

// A context that records its primitive calls, to see what the composite
// operations make of them.
class RecordingDC : public CDC {
public:
    RecordingDC() { m_rcBounds = m_rcClip = TRect{0, 0, 199, 199}; }
    void Line(i16 x1, i16 y1, i16 x2, i16 y2, u32 pixel, u16 pattern) override
    {
        log += "L" + std::to_string(x1) + "," + std::to_string(y1) + "-" + std::to_string(x2) + "," +
               std::to_string(y2) + ":" + std::to_string(pixel) + "/" + std::to_string(pattern) + " ";
    }
    void DrawBitmap(CBitmap*, i16 x, i16 y, i16 w, i16 h, i16 sx, i16 sy, u32, TColorMap) override
    {
        log += "B" + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
               std::to_string(h) + " @" + std::to_string(sx) + "," + std::to_string(sy) + " ";
    }
    std::string log;
};

TEST(DC, CompositesOnPrimitives)
{
    RecordingDC dc;
    TRect r{1, 2, 5, 3};
    // The edges run clockwise from the top left, each starting at the corner where the one before
    // ended. The first pixel value draws top and left, the second right and bottom.
    dc.FrameRect2(&r, 7, 8);
    EXPECT_EQ(dc.log, "L1,2-5,2:7/65535 L5,2-5,3:8/65535 L5,3-1,3:8/65535 L1,3-1,2:7/65535 ");
    dc.log.clear();
    // The pattern turns by each edge's length - 1 (4, then 1, then 4).
    dc.FrameRect(&r, 1, 0x8001);
    EXPECT_EQ(dc.log, "L1,2-5,2:1/32769 L5,2-5,3:1/24 L5,3-1,3:1/48 L1,3-1,2:1/768 ");
    dc.log.clear();

    CBitmap b;
    ASSERT_EQ(b.Create(4, 4, PF_8, nullptr), ERR_NOERR);
    TPoint hot{1, 1}, at{10, 10};
    CCursor cur(&b, &hot, 3);
    // The hot spot is subtracted from the point. The size 32000 is far beyond the 4 x 4 bitmap, so
    // cutting it down is left to DrawBitmap.
    dc.DrawCursor(&cur, &at);
    EXPECT_EQ(dc.log, "B9,9 32000x32000 @0,0 ");
    dc.log.clear();
    CCursor none(nullptr, &hot, 3);
    dc.DrawCursor(&none, &at);
    EXPECT_EQ(dc.log, "");

    // Tiles are laid from the anchor |offset| left of and above dst.
    TRect src{0, 0, 3, 3};
    // The anchor is 10 - 3 = 7, and 4-wide tiles follow at 11 and 15. The first begins before dst
    // and the last ends at 18, past the right edge 17, so whole tiles rely on the clip to be cut.
    dc.TileBitmap(TRect{10, 10, 17, 13}, &b, &src, 0, TColorMap::None(), -3, 0);
    EXPECT_EQ(dc.log, "B7,10 4x4 @0,0 B11,10 4x4 @0,0 B15,10 4x4 @0,0 ");
    dc.log.clear();
    // A clip that does not meet dst: nothing, clip unchanged.
    TRect clip{0, 0, 5, 5};
    dc.SetClipRect(&clip);
    dc.TileBitmap(TRect{10, 10, 17, 13}, &b, &src, 0, TColorMap::None(), 0, 0);
    EXPECT_EQ(dc.log, "");
    TRect got;
    dc.GetClipRect(&got);
    EXPECT_TRUE(EqualRect(got, clip));
}

// Every pixel of the tiled area shows the tile pixel its distance from the
// anchor names, with either implementation of tiling and any phase.
TEST(DC, TileBitmapMatchesPixelModel)
{
    KeepHandleTable keepTable;
    std::mt19937 rng(11);
    for (int iter = 0; iter < 300; ++iter) {
        CBitmap tile;
        ASSERT_EQ(tile.Create(i16(1 + rng() % 9), i16(1 + rng() % 9), PF_8, nullptr), ERR_NOERR);
        FillRandom(tile, rng);
        TRect src;
        int sw = 1 + rng() % tile.GetWidth(), sh = 1 + rng() % tile.GetHeight();
        int sl = rng() % (tile.GetWidth() - sw + 1), st = rng() % (tile.GetHeight() - sh + 1);
        SetRect(&src, i16(sl), i16(st), i16(sl + sw - 1), i16(st + sh - 1));
        TRect dst{i16(int(rng() % 40) - 8), i16(int(rng() % 40) - 8), 0, 0};
        dst.right = i16(dst.left + rng() % 30);
        dst.bottom = i16(dst.top + rng() % 30);
        i16 offX = i16(int(rng() % 21) - 10), offY = i16(int(rng() % 21) - 10);
        TRect clip{i16(rng() % 10), i16(rng() % 10), i16(15 + rng() % 20), i16(15 + rng() % 20)};
        i16 ox = i16(int(rng() % 7) - 3), oy = i16(int(rng() % 7) - 3);

        CBitmap a, b;
        ASSERT_EQ(a.Create(32, 32, PF_8, nullptr, rng() & 1 ? BL_FORWARD : BL_BACKWARD), ERR_NOERR);
        ASSERT_EQ(b.Create(32, 32, PF_8, nullptr, BL_FORWARD), ERR_NOERR);
        // The transparent value is taken from the source's own corner, so when it is in use at
        // least one tile pixel really lets the background through.
        u32 trans = rng() & 1 ? NO_TRANSPARENT : tile.GetPixel(i16(sl), i16(st));
        {
            CMemoryDC da(&a), db(&b);
            TRect all{0, 0, 31, 31};
            da.FillRect(&all, 0xEE);
            db.FillRect(&all, 0xEE);
            da.OffsetOrigin(ox, oy);
            db.OffsetOrigin(ox, oy);
            TRect c = clip;
            // clip is in surface pixels but SetClipRect takes logical coordinates, so the origin
            // is taken off here. The model below then adds the origin to dst and not to clip.
            OffsetRect(&c, i16(-ox), i16(-oy));
            da.SetClipRect(&c);
            db.SetClipRect(&c);
            // The clip is read back because the bounds may have cut it, for example from a right
            // edge of 34 to 31. Tiling has to leave exactly this one behind.
            da.GetClipRect(&c);
            da.TileBitmap(dst, &tile, &src, trans, TColorMap::None(), offX, offY);
            // Naming the base class bypasses the override, so the two contexts run different code
            // and must still leave the same pixels.
            db.CDC::TileBitmap(dst, &tile, &src, trans, TColorMap::None(), offX, offY);
            TRect after;
            da.GetClipRect(&after);
            EXPECT_TRUE(EqualRect(after, c));
        }
        auto pa = Pixels(a), pb = Pixels(b);
        ASSERT_EQ(pa, pb) << iter;
        // The sign of an offset does not matter: 3 and -3 both put the anchor 3 pixels left of
        // dst. Inside dst, x - ax and y - ay are thus never negative, and the remainders below are
        // valid tile positions.
        int ax = dst.left + ox - std::abs(offX), ay = dst.top + oy - std::abs(offY);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                bool in = x >= dst.left + ox && x <= dst.right + ox && y >= dst.top + oy && y <= dst.bottom + oy &&
                          x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
                u32 want = 0xEE;
                if (in) {
                    u32 v = tile.GetPixel(i16(sl + (x - ax) % sw), i16(st + (y - ay) % sh));
                    if (v != trans)
                        want = v;
                }
                ASSERT_EQ(pa[y * 32 + x], want) << iter << " at " << x << "," << y;
            }
    }
}

TEST(DC, SlicedBitmapOfItsOwnSizeReproducesTheSource)
{
    std::mt19937 rng(2);
    CBitmap frame;
    ASSERT_EQ(frame.Create(12, 10, PF_8, nullptr), ERR_NOERR);
    FillRandom(frame, rng);
    TRect src{1, 1, 10, 8};  // 10 x 8: columns 3 + 4 + 3, rows 2 + 3 + 3
    CBitmap out;
    ASSERT_EQ(out.Create(30, 20, PF_8, nullptr), ERR_NOERR);
    CMemoryDC dc(&out);
    TRect all{0, 0, 29, 19};
    dc.FillRect(&all, 0);
    TRect dst{5, 6, 14, 13};
    // The four numbers are the widths of the left and middle columns, then the heights of the top
    // and middle rows. The last column and row take the rest: 10 - 3 - 4 = 3 and 8 - 2 - 3 = 3.
    dc.DrawSlicedBitmap(&dst, &frame, &src, 3, 4, 2, 3, NO_TRANSPARENT, TColorMap::None());
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            bool in = x >= 5 && x <= 14 && y >= 6 && y <= 13;
            u32 want = in ? frame.GetPixel(i16(x - 5 + 1), i16(y - 6 + 1)) : 0;
            ASSERT_EQ(out.GetPixel(i16(x), i16(y)), want) << x << "," << y;
        }
    // A wider frame repeats the middle column piece and keeps the corners.
    dc.FillRect(&all, 0);
    // 18 columns less the two 3-wide sides leave 12, exactly three copies of the 4-wide middle.
    // That piece starts at source column 1 + 3 = 4 and the right one at 4 + 4 = 8.
    TRect wide{0, 0, 17, 7};
    dc.DrawSlicedBitmap(&wide, &frame, &src, 3, 4, 2, 3, NO_TRANSPARENT, TColorMap::None());
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(out.GetPixel(i16(x), i16(y)), frame.GetPixel(i16(1 + x), i16(1 + y)));
        for (int x = 3; x < 15; ++x)
            EXPECT_EQ(out.GetPixel(i16(x), i16(y)), frame.GetPixel(i16(4 + (x - 3) % 4), i16(1 + y)));
        for (int x = 15; x < 18; ++x)
            EXPECT_EQ(out.GetPixel(i16(x), i16(y)), frame.GetPixel(i16(8 + x - 15), i16(1 + y)));
    }
}

}  // namespace
