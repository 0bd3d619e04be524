/*
 * Exercises a run-length coded sprite from encoding through drawing to storage, comparing its
 * output with hand-written expectations or a slow pixel-by-pixel model. Small helpers build
 * bitmaps, copy out the encoded block and pass a sprite through an in-memory file and back.
 * PlainCopy is the model for ordinary transparent drawing, while Blends and the loop that uses it
 * model the special blitter tables. Random content comes from generators with fixed seeds, so a
 * failing round can be repeated. The file tests damage fields of one small good file, then save
 * and load through drive paths in a temporary directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "drawtest.h"
#include "srclib/gfx/memdc.h"
#include "srclib/gfx/rlesprite.h"
#include "platform/hostpath.h"
#include "support/filelayer.h"
#include "support/testsupport.h"
#include "support/vecfile.h"

using drawtest::Pixels;
using testsupport::CVecFile;

namespace {

constexpr u32 T = 0xEE;  // transparent index of the 8-bit fixtures

// Pixels are given row by row; an empty list sets none of them. A palette passed in belongs to the
// bitmap from then on, so callers do not delete it. The check uses EXPECT because ASSERT macros
// only work in functions returning void.
std::unique_ptr<CBitmap> Make(int w, int h, i16 format, const std::vector<u32>& px = {}, CPalette* pal = nullptr)
{
    auto b = std::make_unique<CBitmap>();
    EXPECT_EQ(b->Create(i16(w), i16(h), format, pal), ERR_NOERR);
    for (size_t i = 0; i < px.size(); ++i)
        b->SetPixel(i16(i % w), i16(i / w), px[i]);
    return b;
}

// Copies the bytes while the lock object is alive, so the result can be used after it is gone. The
// block holds one 32-bit offset per row, followed by the coded rows.
std::vector<u8> Block(CRLESprite& s)
{
    TLockedBlock l(s.m_hData);
    return std::vector<u8>(l.get(), l.get() + s.m_dwDataSize);
}

// The pairs of row r as (skip, count), pixels stepped over.
std::vector<std::pair<int, int>> Pairs(CRLESprite& s, int r, int bytes)
{
    std::vector<u8> b = Block(s);
    std::vector<std::pair<int, int>> out;
    // Row offsets are little-endian and count from the start of the block, so a two-row sprite has
    // its first row at 8.
    size_t at = ReadU32LE(&b[4 * r]);
    int pos = 0;
    // A row carries no end marker: it ends when skips and counts add up to the width, as in 255 +
    // 255 + 90 = 600.
    while (pos < s.m_nWidth) {
        out.emplace_back(b[at], b[at + 1]);
        pos += b[at] + b[at + 1];
        // Past the two pair bytes lie count pixels of the given size. Shapes store no pixels, so
        // callers pass 0 bytes and the pairs follow each other directly.
        at += 2 + b[at + 1] * bytes;
    }
    return out;
}

std::vector<u8> Written(CRLESprite& s, BOOL withPalette = TRUE)
{
    CVecFile f;
    EXPECT_EQ(CRLESprite::Write(&f, &s, withPalette), ERR_NOERR);
    return f.data;
}

// Returns null when reading fails, with the reason in err. A successful read leaves err as the
// caller set it, so callers preset it and test the pointer.
std::unique_ptr<CRLESprite> ReadBytes(const std::vector<u8>& bytes, ERR* err)
{
    CVecFile f(bytes);
    return std::unique_ptr<CRLESprite>(CRLESprite::Read(&f, err));
}

TEST(RLESprite, RowsSplitAt255AndEndAsTheTextSays)
{
    struct Case {
        const char* name;
        int width;
        std::vector<u32> row;
        bool shape;
        std::vector<std::pair<int, int>> pairs;
    };
    // Skip and count are single bytes, so a longer stretch needs several pairs: 300 opaque pixels
    // become (0,255) and (0,45). A transparent end still needs a closing pair with count 0, while
    // a row ending opaque stops at its last pixel.
    std::vector<Case> cases = {
        {"transparent 600", 600, std::vector<u32>(600, T), false, {{255, 0}, {255, 0}, {90, 0}}},
        {"opaque 300", 300, std::vector<u32>(300, 3), false, {{0, 255}, {0, 45}}},
        {"ends opaque: no trailing pair", 5, {T, T, 1, 2, 3}, false, {{2, 3}}},
        {"ends transparent", 5, {1, T, 2, T, T}, false, {{0, 1}, {1, 1}, {2, 0}}},
        {"shape", 5, {1, T, 2, T, T}, true, {{0, 1}, {1, 1}, {2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u32> px = c.row;
        px.insert(px.end(), c.row.begin(), c.row.end());  // two equal rows
        auto b = Make(c.width, 2, PF_8, px);
        CRLESprite s;
        ASSERT_TRUE(s.Encode(b.get(), T, nullptr, c.shape));
        int bytes = c.shape ? 0 : 1;
        EXPECT_EQ(Pairs(s, 0, bytes), c.pairs);
        EXPECT_EQ(Pairs(s, 1, bytes), c.pairs);
        std::vector<u8> blk = Block(s);
        // Two rows need two 4-byte offsets, so the first row starts at byte 8.
        EXPECT_EQ(ReadU32LE(&blk[0]), 8u);
        u32 pixels = 0;
        for (auto& p : c.pairs)
            pixels += p.second;
        // Per row: two bytes for a pair and one byte per opaque 8-bit pixel. "ends transparent"
        // has 3 pairs and 2 pixels, giving 8 + 2 * (6 + 2) = 24 bytes; the same row as a shape
        // takes 8 + 2 * 6 = 20.
        EXPECT_EQ(s.m_dwDataSize, 8 + 2 * (2 * c.pairs.size() + (c.shape ? 0 : pixels)));
        EXPECT_EQ(s.m_nFormat, c.shape ? RLE_SHAPE : i16(PF_8));
        if (!c.shape && c.width == 300) {
            // Behind 8 offset bytes and the first 2 pair bytes, index 254 is the last of the 255
            // pixels in the first pair.
            EXPECT_EQ(blk[8 + 2 + 254], 3);
        }
    }
}

TEST(RLESprite, EncodesAPartAndEveryPixelSize)
{
    std::mt19937 rng(5);
    for (i16 format : std::vector<i16>{PF_8, PF_555, PF_565, PF_24, PF_32}) {
        SCOPED_TRACE(format);
        auto b = Make(40, 9, format);
        drawtest::FillRandom(*b, rng, 4);
        for (int i = 0; i < 200; ++i)  // transparent stretches
            b->SetPixel(i16(rng() % 40), i16(rng() % 9), 1);
        TRect r;
        // Right and bottom belong to the rectangle: columns 3 to 30 make 28, rows 2 to 7 make 6.
        SetRect(&r, 3, 2, 30, 7);
        CRLESprite s;
        ASSERT_TRUE(s.Encode(b.get(), 1, &r, FALSE));
        EXPECT_EQ(s.m_nWidth, 28);
        EXPECT_EQ(s.m_nHeight, 6);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 28; ++x) {
                // Sprite coordinates start at the rectangle's corner, hence the shift by 3 and 2
                // when reading the bitmap.
                u32 v = b->GetPixel(i16(x + 3), i16(y + 2));
                ASSERT_EQ(s.GetPixel(i16(x), i16(y)), v == 1 ? 1u : v) << x << "," << y;
            }
        EXPECT_EQ(s.GetPixel(28, 0), 1u);  // outside: the transparent value
    }
    auto b = Make(4, 4, PF_8);
    TRect outside;
    // Since the right edge is inclusive, column 4 lies one past the last column of a 4 pixel wide
    // bitmap. Encode must refuse the part instead of trimming it, and leave the sprite without a
    // block.
    SetRect(&outside, 2, 2, 4, 3);
    CRLESprite s;
    EXPECT_FALSE(s.Encode(b.get(), T, &outside, FALSE));
    EXPECT_EQ(s.m_hData, 0u);
}

TEST(RLESprite, GetPixelInBothStretches)
{
    // Encodes as (2,3) 5 6 7, (1,1) 9, (1,0), so the lookups land in skipped and in stored
    // stretches, including the trailing skip.
    auto b = Make(8, 1, PF_8, {T, T, 5, 6, 7, T, 9, T});
    CRLESprite s;
    ASSERT_TRUE(s.Encode(b.get(), T, nullptr, FALSE));
    std::vector<u32> want = {T, T, 5, 6, 7, T, 9, T};
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(s.GetPixel(i16(x), 0), want[x]) << x;
    CRLESprite shape;
    ASSERT_TRUE(shape.Encode(b.get(), T, nullptr, TRUE));
    EXPECT_EQ(shape.GetPixel(0, 0), T);
    // A shape keeps only where it is opaque, not which colour was there, so an opaque position
    // reads as 0 where the bitmap held 5.
    EXPECT_EQ(shape.GetPixel(2, 0), 0u);
}

TEST(RLESprite, ConvertTurns555Into565Only)
{
    auto b = Make(3, 1, PF_555, {0x7FFF, 0x1234, 0x0021});
    CRLESprite s;
    ASSERT_TRUE(s.Encode(b.get(), 0x1234, nullptr, FALSE));
    s.Convert555To565();
    EXPECT_EQ(s.m_nFormat, PF_565);
    // Red and green move up one bit and blue stays, leaving the new lowest green bit 0: 0x7FFF
    // gives 0xFFC0 | 0x1F = 0xFFDF, and 0x0021 gives 0x40 | 0x01 = 0x0041.
    EXPECT_EQ(s.GetPixel(0, 0), 0xFFDFu);
    EXPECT_EQ(s.GetPixel(2, 0), 0x0041u);
    // A second conversion would shift the colours again, so the block is compared byte for byte
    // around a repeated call.
    std::vector<u8> before = Block(s);
    s.Convert555To565();  // format 6 stays as it is
    EXPECT_EQ(Block(s), before);
}

// ---- Drawing -----------------------------------------------------------------

// What a plain transparent copy of the part leaves on the target.
void PlainCopy(CBitmap& src, u32 t, CBitmap& dst, int x, int y, int w, int h, int sx, int sy)
{
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            int px = sx + i, py = sy + j, dx = x + i, dy = y + j;
            // Positions outside either bitmap are passed over one by one, so callers may hand in
            // negative starts or sizes reaching too far. A width or height of zero or less copies
            // nothing.
            if (px < 0 || py < 0 || px >= src.GetWidth() || py >= src.GetHeight() || dx < 0 || dy < 0 ||
                dx >= dst.GetWidth() || dy >= dst.GetHeight())
                continue;
            u32 v = src.GetPixel(i16(px), i16(py));
            if (v != t)
                dst.SetPixel(i16(dx), i16(dy), v);
        }
}

TEST(RLESprite, DrawClipsToSpriteAndContext)
{
    std::vector<u32> px(6 * 4);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = i % 5 == 0 ? T : u32(i + 1);
    auto src = Make(6, 4, PF_8, px);
    CRLESprite s;
    ASSERT_TRUE(s.Encode(src.get(), T, nullptr, FALSE));
    struct Case {
        int x, y, w, h, sx, sy;
    } cases[] = {{2, 1, 6, 4, -3, 0}, {0, 0, 6, 4, 0, -2}, {-2, -1, 6, 4, 0, 0}, {7, 4, 6, 4, 0, 0},
                 {1, 1, 3, 2, 2, 1},  {3, 0, 9, 9, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " sx " << c.sx << " sy " << c.sy);
        auto dst = Make(9, 6, PF_8, std::vector<u32>(54, 0));
        auto want = Make(9, 6, PF_8, std::vector<u32>(54, 0));
        {
            CMemoryDC dc(dst.get());
            TRect clip;
            // Inclusive edges again: drawing is allowed in columns 0 to 7 and rows 0 to 4 of the 9
            // by 6 target, leaving a border where a stray pixel would show.
            SetRect(&clip, 0, 0, 7, 4);
            dc.SetClipRect(&clip);
            s.Draw(&dc, i16(c.x), i16(c.y), i16(c.w), i16(c.h), i16(c.sx), i16(c.sy), nullptr);
        }
        // The part clipped to the sprite, drawn inside the clip rectangle.
        int x = c.x, y = c.y, w = c.w, h = c.h, sx = c.sx, sy = c.sy;
        // A negative source start shortens the part and moves it on the target by the same amount.
        // With x 2, w 6, sx -3 the part becomes x 5, w 3, sx 0. sx must be cleared last, as the
        // other two steps use it.
        if (sx < 0) { w += sx; x -= sx; sx = 0; }
        if (sy < 0) { h += sy; y -= sy; sy = 0; }
        auto full = Make(9, 6, PF_8, std::vector<u32>(54, 0));
        // The part also ends at the sprite's edge: asking for 9 columns from column 1 of a 6 pixel
        // wide sprite yields 5.
        PlainCopy(*src, T, *full, x, y, std::min(w, 6 - sx), std::min(h, 4 - sy), sx, sy);
        // Only the clip rectangle is taken over from the unclipped copy; outside it the expected
        // bitmap keeps its zeros, so drawing beyond the clip fails the comparison.
        for (int j = 0; j <= 4; ++j)
            for (int i = 0; i <= 7; ++i)
                want->SetPixel(i16(i), i16(j), full->GetPixel(i16(i), i16(j)));
        EXPECT_EQ(Pixels(*dst), Pixels(*want));
    }
}

TEST(RLESprite, StandardTableDrawsOnlyItsPairs)
{
    std::mt19937 rng(9);
    for (i16 sf : std::vector<i16>{PF_8, PF_555, PF_565, PF_24, PF_32, RLE_SHAPE}) {
        auto pal = drawtest::MakePalette(drawtest::RandomColors(rng, 256));
        auto src = Make(5, 3, sf == RLE_SHAPE ? i16(PF_555) : sf, {}, sf == PF_8 || sf == RLE_SHAPE ? pal : nullptr);
        // The bitmap takes over the palette only for 8-bit and shape sources; for the other
        // formats nobody else owns it, so it is freed here.
        if (sf != PF_8 && sf != RLE_SHAPE)
            delete pal;
        drawtest::FillRandom(*src, rng, 200);
        CRLESprite s;
        // The transparent value does not fit into 8 or 16 bits, so in those formats every pixel is
        // encoded as opaque. That is why equal formats can be expected to reproduce the whole
        // source below.
        ASSERT_TRUE(s.Encode(src.get(), 0xFFFFFF00, nullptr, sf == RLE_SHAPE));
        if (s.m_pPalette) {  // the copied palette has no tables of its own yet
            s.m_pPalette->Build555Table();
            s.m_pPalette->Build565Table();
        }
        for (i16 tf : std::vector<i16>{PF_8, PF_555, PF_565, PF_24, PF_32}) {
            SCOPED_TRACE(testing::Message() << sf << " on " << tf);
            auto dst = Make(5, 3, tf);
            std::vector<u32> before = Pixels(*dst);
            s.DrawToBitmap(dst.get(), 0, 0, 5, 3, 0, 0, nullptr, TRUE);
            // 8-bit sprites draw on 8-bit, 555 and 565 targets, the two 16-bit formats only on
            // their own kind. Shapes and 24- or 32-bit sprites must leave the target as it was,
            // not draw something approximate.
            bool draws = (sf == PF_8 && (tf == PF_8 || tf == PF_555 || tf == PF_565)) ||
                         (sf == PF_555 && tf == PF_555) || (sf == PF_565 && tf == PF_565);
            EXPECT_EQ(Pixels(*dst) != before, draws);
            if (sf == tf && draws) {
                EXPECT_EQ(Pixels(*dst), Pixels(*src));
            }
        }
    }
}

TEST(RLESprite, PaletteLookupNeedsATable)
{
    std::mt19937 rng(3);
    CPalette* pal = drawtest::MakePalette(drawtest::RandomColors(rng, 16));
    auto src = Make(7, 2, PF_8, {1, 2, 3, T, 4, 5, 6, 7, 8, T, T, 9, 10, 11}, pal);
    CRLESprite s;
    ASSERT_TRUE(s.Encode(src.get(), T, nullptr, FALSE));
    auto dst = Make(7, 2, PF_555, std::vector<u32>(14, 0x1111));
    s.DrawToBitmap(dst.get(), 0, 0, 7, 2, 0, 0, nullptr, TRUE);  // table never built
    EXPECT_EQ(Pixels(*dst), std::vector<u32>(14, 0x1111));

    // A table handed to the call is used even though the palette has none built. Index 4 becomes
    // 12 and index 11 becomes 33, while transparent positions keep 0x1111.
    std::vector<u16> mine(256);
    for (int i = 0; i < 256; ++i)
        mine[i] = u16(i * 3);
    s.DrawToBitmap(dst.get(), 0, 0, 7, 2, 0, 0, mine.data(), TRUE);
    std::vector<u32> want = {3, 6, 9, 0x1111, 12, 15, 18, 21, 24, 0x1111, 0x1111, 27, 30, 33};
    EXPECT_EQ(Pixels(*dst), want);

    CRLESprite bare;  // an 8-bit sprite without palette and no table
    auto plain = Make(2, 1, PF_8, {1, 2});
    ASSERT_TRUE(bare.Encode(plain.get(), T, nullptr, FALSE));
    auto d2 = Make(2, 1, PF_565, {0x55, 0x55});
    bare.DrawToBitmap(d2.get(), 0, 0, 2, 1, 0, 0, nullptr, TRUE);
    EXPECT_EQ(Pixels(*d2), (std::vector<u32>{0x55, 0x55}));
}

TEST(RLESprite, RandomSpritesSurviveTheFileAndDrawAsAPlainCopy)
{
    drawtest::KeepHandleTable keep;
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        i16 format = std::vector<i16>{PF_8, PF_555, PF_565}[round % 3];
        // Widths up to 300 go past the 255 limit of a pair, so some rows have to be split.
        int w = 1 + rng() % 300, h = 1 + rng() % 6;
        auto src = Make(w, h, format);
        drawtest::FillRandom(*src, rng, 3);
        // For the 16-bit formats the first pixel's own colour is chosen, so the transparent value
        // surely occurs in the bitmap.
        u32 t = format == PF_8 ? 0 : src->GetPixel(0, 0);
        for (int i = 0; i < w * h / 2; ++i)  // long transparent stretches
            src->SetPixel(i16(rng() % w), i16(rng() % h), t);
        CRLESprite s;
        ASSERT_TRUE(s.Encode(src.get(), t, nullptr, FALSE));
        ERR err = ERR_UNKNOWN;
        auto back = ReadBytes(Written(s), &err);
        ASSERT_TRUE(back) << err;
        EXPECT_EQ(Block(*back), Block(s));
        // Starts may be negative or lie beyond a narrow sprite, and the sizes below range from 0
        // to a little more than the sprite. Parts that turn out empty are therefore covered too.
        int x = int(rng() % 20) - 10, y = int(rng() % 4) - 2, sx = int(rng() % 20) - 5, sy = int(rng() % 3) - 1;
        int dw = int(rng() % (w + 5)), dh = int(rng() % (h + 2));
        auto dst = Make(w + 3, h + 1, format);
        drawtest::FillRandom(*dst, rng);
        // Copied before drawing, so both bitmaps share the same random background and pixels that
        // should stay untouched are checked as well.
        auto want = std::make_unique<CBitmap>(*dst);
        {
            CMemoryDC dc(dst.get());
            // The sprite read back is drawn, not the encoded one, which ties the file round trip
            // to the drawing result.
            back->Draw(&dc, i16(x), i16(y), i16(dw), i16(dh), i16(sx), i16(sy), nullptr);
        }
        if (sx < 0) { dw += sx; x -= sx; sx = 0; }
        if (sy < 0) { dh += sy; y -= sy; sy = 0; }
        PlainCopy(*src, t, *want, x, y, std::min(dw, w - sx), std::min(dh, h - sy), sx, sy);
        ASSERT_EQ(Pixels(*dst), Pixels(*want)) << "round " << round;
    }
}

// ---- The further tables against one pixel at a time ---------------------------

enum class Op { None, Lookup, TableBlend, Blend, Darken, Channel, Recolor };
// How many pixels are computed together. It shows in the results, because carries and low bits
// cross from one pixel to its neighbour within a pair but not between the lanes of a four-pixel
// group.
enum class Group { Pairs, Quads };

// One blitter under test. The table number counts from 1, whereas BlitterTable counts from 0;
// sprite and target format choose the entry through ConvIndex. Blends apply the mask before
// adding, darkening applies it after the shift, and operations without a mask have 0 here.
struct Entry {
    int table;
    i16 sprite, target;
    Op op;
    Group group;
    u16 mask;
};

// The blends of one stretch, grouped as the blitter groups it: a leading
// single pixel when n is odd, then pairs (or, for the four-pixel kind, one
// pair and then fours). A single pixel is summed in 32 bits and keeps its
// carry; a pair is one 32-bit word, so the low pixel's carry and the high
// pixel's lowest sum bit meet in the low pixel's bit 15 and the high
// pixel's carry is lost; a four-pixel lane loses its carry.
std::vector<u16> Blends(const std::vector<u32>& sum, Group g)
{
    const int n = int(sum.size());
    std::vector<u16> r(n);
    int i = 0;
    if (n & 1) {
        r[0] = u16(sum[0] >> 1);
        i = 1;
    }
    // For fours, n & 2 tells whether a pair is needed first. Seven pixels are grouped 1 + 2 + 4,
    // six as 2 + 4 and five as 1 + 4. For pairs the loop runs to the end and the last loop has
    // nothing left.
    int pairsEnd = g == Group::Quads ? i + (n & 2) : n;
    for (; i < pairsEnd; i += 2) {
        u32 lo = sum[i], hi = sum[i + 1];
        // With lo 0x10000 and hi 0, the carry comes back as bit 15, so the low pixel is 0x8000.
        // With hi 1 the carry and that bit add up to 2, leaving bit 15 clear and making the high
        // pixel 1.
        r[i] = u16(((lo & 0xFFFF) >> 1) | ((((lo >> 16) + hi) & 1) << 15));
        r[i + 1] = u16(((hi + (lo >> 16)) >> 1) & 0x7FFF);
    }
    for (; i < n; ++i)
        r[i] = u16((sum[i] & 0xFFFF) >> 1);
    return r;
}

TEST(RLESprite, FurtherTablesAgreeWithOnePixelAtATime)
{
    // Mask 0x7BDF keeps 555 sums within 16 bits but lets the high pixel's lowest bit through;
    // 0xF7DE clears that bit but allows a carry. So both formats show a grouping effect, each by
    // another route, and Pairs and Quads cannot be swapped freely in this list.
    const std::vector<Entry> entries = {
        {2, PF_8, PF_555, Op::Lookup, Group::Pairs, 0},
        {2, PF_8, PF_565, Op::Lookup, Group::Pairs, 0},
        {3, PF_8, PF_555, Op::TableBlend, Group::Pairs, 0x7BDF},
        {3, PF_8, PF_565, Op::TableBlend, Group::Pairs, 0xF7DE},
        {4, RLE_SHAPE, PF_555, Op::Darken, Group::Pairs, 0x3DEF},
        {4, RLE_SHAPE, PF_565, Op::Darken, Group::Pairs, 0x7BEF},
        {5, RLE_SHAPE, PF_555, Op::Darken, Group::Quads, 0x3DEF},
        {5, RLE_SHAPE, PF_565, Op::Darken, Group::Quads, 0x7BEF},
        {6, PF_555, PF_555, Op::Darken, Group::Pairs, 0x3DEF},
        {6, RLE_SHAPE, PF_555, Op::Darken, Group::Pairs, 0x3DEF},
        {6, PF_565, PF_565, Op::Darken, Group::Pairs, 0x7BEF},
        {6, RLE_SHAPE, PF_565, Op::Darken, Group::Pairs, 0x7BEF},
        {7, PF_8, PF_555, Op::TableBlend, Group::Pairs, 0x7BDF},
        {7, PF_8, PF_565, Op::TableBlend, Group::Pairs, 0xF7DE},
        {7, PF_555, PF_555, Op::Blend, Group::Pairs, 0x7BDF},
        {7, PF_565, PF_565, Op::Blend, Group::Pairs, 0xF7DE},
        {7, RLE_SHAPE, PF_555, Op::Darken, Group::Pairs, 0x3DEF},
        {7, RLE_SHAPE, PF_565, Op::Darken, Group::Pairs, 0x7BEF},
        {8, PF_555, PF_555, Op::Blend, Group::Quads, 0x7BDF},
        {8, PF_565, PF_565, Op::Blend, Group::Quads, 0xF7DE},
        {8, PF_8, PF_555, Op::TableBlend, Group::Pairs, 0x7BDF},
        {8, PF_8, PF_565, Op::TableBlend, Group::Pairs, 0xF7DE},
        {8, RLE_SHAPE, PF_555, Op::Darken, Group::Quads, 0x3DEF},
        {8, RLE_SHAPE, PF_565, Op::Darken, Group::Quads, 0x7BEF},
        {9, PF_8, PF_555, Op::Channel, Group::Pairs, 0},
        {9, PF_8, PF_565, Op::Channel, Group::Pairs, 0},
        {9, PF_555, PF_555, Op::Blend, Group::Pairs, 0x7BDF},
        {9, PF_565, PF_565, Op::Blend, Group::Pairs, 0xF7DE},
        {9, RLE_SHAPE, PF_555, Op::Darken, Group::Pairs, 0x3DEF},
        {9, RLE_SHAPE, PF_565, Op::Darken, Group::Pairs, 0x7BEF},
        {10, PF_8, PF_555, Op::Lookup, Group::Pairs, 0},
        {10, PF_8, PF_565, Op::Lookup, Group::Pairs, 0},
        {10, PF_555, PF_555, Op::Recolor, Group::Pairs, 0},
        {10, PF_565, PF_565, Op::Recolor, Group::Pairs, 0},
    };
    drawtest::KeepHandleTable keep;
    std::mt19937 rng(21);
    std::vector<u16> colors(256);
    for (u16& c : colors)
        c = u16(rng());
    // Indexed by sprite channel * 32 + target channel, both from 0 to 31.
    std::vector<u8> mix(32 * 32);
    for (u8& m : mix)
        m = u8(rng() % 40);  // values past 31 show that the channel is cut to five bits
    TRLEChannelBlend channel{colors.data(), mix.data()};
    auto recolor = std::make_unique<TRLERecolor>();
    for (u16& v : recolor->awValues)
        v = u16(rng());
    // One byte for each possible 16-bit pixel. The recolour structure only points at this vector,
    // which therefore has to outlive the calls below.
    std::vector<u8> bytes(65536);
    for (u8& b : bytes)
        b = u8(rng());
    recolor->pBytes = bytes.data();

    // Entries that are not in the list must be null, so adding a blitter means adding a line
    // above. The first table is exempt here because the list starts with table 2.
    for (int t = 0; t < RLE_TABLES; ++t) {
        const RLEBLITTER* table = CRLESprite::BlitterTable(t);
        for (int i = 0; i < 64; ++i) {
            bool listed = t == 0;
            for (const Entry& e : entries)
                listed |= e.table == t + 1 && ConvIndex(e.sprite, e.target) == i;
            if (!listed) {
                EXPECT_EQ(table[i], nullptr) << "table " << t + 1 << " entry " << i;
            }
        }
    }

    for (const Entry& e : entries) {
        SCOPED_TRACE(testing::Message() << "table " << e.table << ": " << e.sprite << " on " << e.target);
        const RLEBLITTER f = CRLESprite::BlitterTable(e.table - 1)[ConvIndex(e.sprite, e.target)];
        ASSERT_NE(f, nullptr);
        for (int round = 0; round < 12; ++round) {
            // At most 40 pixels a row keeps each opaque stretch within one pair. Longer stretches
            // would be split at 255, and the model below does not regroup for that.
            int w = 1 + rng() % 40, h = 1 + rng() % 3;
            // A shape stores no colours, so its source bitmap can have any format; the target's is
            // used, and only which pixels are transparent matters.
            i16 srcFormat = e.sprite == RLE_SHAPE ? e.target : e.sprite;
            auto src = Make(w, h, srcFormat);
            drawtest::FillRandom(*src, rng);
            u32 tv = src->GetPixel(0, 0);
            for (int k = 0; k < w * h / 3; ++k)
                src->SetPixel(i16(rng() % w), i16(rng() % h), tv);
            CRLESprite s;
            ASSERT_TRUE(s.Encode(src.get(), tv, nullptr, e.sprite == RLE_SHAPE));
            auto dst = Make(w, h, e.target);
            drawtest::FillRandom(*dst, rng);
            auto want = std::make_unique<CBitmap>(*dst);
            // The blitter is called directly, without the clipping that Draw does, so the part has
            // to stay inside sprite and target: dw runs from 1 to w - sx.
            int sx = rng() % w, dw = 1 + rng() % (w - sx);
            // The meaning of the last argument depends on the table entry: two operations expect
            // their own structure, the others get the plain 256-entry colour table.
            void* extra = e.op == Op::Channel ? static_cast<void*>(&channel)
                          : e.op == Op::Recolor ? static_cast<void*>(recolor.get())
                                                : static_cast<void*>(colors.data());
            f(&s, dst.get(), 0, 0, i16(sx), 0, i16(dw), i16(h), extra);

            for (int y = 0; y < h; ++y) {
                int x = sx;
                while (x < sx + dw) {
                    if (src->GetPixel(i16(x), i16(y)) == tv) {
                        ++x;
                        continue;
                    }
                    int n = 0;
                    // The stretch is measured after cutting it to the drawn part, since its
                    // visible length decides whether a leading single pixel or pair comes first.
                    while (x + n < sx + dw && src->GetPixel(i16(x + n), i16(y)) != tv)
                        ++n;
                    // Sums for the whole stretch are taken before any expected pixel is written,
                    // because they need the old target values. They are 32 bits wide so that bit
                    // 16 survives for Blends.
                    std::vector<u32> sums(n);
                    for (int i = 0; i < n; ++i) {
                        u16 sp = u16(src->GetPixel(i16(x + i), i16(y)));
                        u16 d = u16(want->GetPixel(i16(x + i - sx), i16(y)));
                        // An 8-bit sprite pixel is an index and goes through the colour table
                        // before blending; a 16-bit one is already a colour.
                        u16 sv = e.op == Op::TableBlend ? colors[sp] : sp;
                        sums[i] = u32(sv & e.mask) + u32(d & e.mask);
                    }
                    std::vector<u16> blends = Blends(sums, e.group);
                    for (int i = 0; i < n; ++i) {
                        u16 sp = u16(src->GetPixel(i16(x + i), i16(y)));
                        u16 d = u16(want->GetPixel(i16(x + i - sx), i16(y)));
                        u16 r = d;
                        switch (e.op) {
                        case Op::Lookup: r = colors[sp]; break;
                        case Op::TableBlend:
                        case Op::Blend: r = blends[i]; break;
                        // Shifting moves each channel's lowest bit into the channel below, and the
                        // mask removes it. In 555, red 1 is 0x0400; halved it is 0x0200, which
                        // 0x3DEF clears to 0 instead of adding 16 to green.
                        case Op::Darken: r = u16((d >> 1) & e.mask); break;
                        case Op::Channel: {
                            u16 c = colors[sp];
                            if (e.target == PF_555)
                                r = u16((mix[(c >> 10 & 31) * 32 + (d >> 10 & 31)] & 31) << 10 |
                                        (mix[(c >> 5 & 31) * 32 + (d >> 5 & 31)] & 31) << 5 |
                                        (mix[(c & 31) * 32 + (d & 31)] & 31));
                            else
                                r = u16((mix[(c >> 11) * 32 + (d >> 11)] & 31) << 11 |
                                        (mix[(c >> 6 & 31) * 32 + (d >> 6 & 31)] & 31) << 6 |
                                        (mix[(c & 31) * 32 + (d & 31)] & 31));
                            break;
                        }
                        // Two lookups: the 16-bit sprite pixel selects a byte, and that byte
                        // selects the final colour. The target's old pixel plays no part.
                        case Op::Recolor: r = recolor->awValues[bytes[sp]]; break;
                        case Op::None: break;
                        }
                        want->SetPixel(i16(x + i - sx), i16(y), r);
                    }
                    x += n;
                }
            }
            ASSERT_EQ(Pixels(*dst), Pixels(*want)) << "round " << round;
        }
    }
}

// ---- The file --------------------------------------------------------------

std::vector<u8> SmallFile()
{
    // The fixed seed makes each call return identical bytes, which the save test relies on when it
    // compares a file with a second call.
    std::mt19937 rng(2);
    CPalette* pal = drawtest::MakePalette(drawtest::RandomColors(rng, 4));
    // Row 0 becomes (0,1) 1 (1,2) 2 3 and row 1 becomes (3,1) 1. With two offsets the block has 8
    // + 7 + 3 = 18 bytes, behind a 22-byte header and 4 palette entries of 4 bytes: 56 in all.
    auto b = Make(4, 2, PF_8, {1, T, 2, 3, T, T, T, 1}, pal);
    CRLESprite s;
    EXPECT_TRUE(s.Encode(b.get(), T, nullptr, FALSE));
    return Written(s);
}

TEST(RLESprite, FileHeaderIsWrittenFieldByField)
{
    std::vector<u8> f = SmallFile();
    ASSERT_GE(f.size(), 22u + 16);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 3), "RLE");
    EXPECT_EQ(ReadU16LE(&f[4]), 4);
    EXPECT_EQ(ReadU16LE(&f[6]), 2);
    EXPECT_EQ(ReadU16LE(&f[8]), PF_8);
    EXPECT_EQ(ReadU32LE(&f[14]), 4u);
    EXPECT_EQ(ReadU32LE(&f[18]), T);
    EXPECT_EQ(f.size(), 22 + 16 + ReadU32LE(&f[10]));
    EXPECT_EQ(ReadU32LE(&f[38]), 8u);  // row 0 behind the offsets

    std::vector<u8> any = f;
    // Only the first three signature bytes count; the fourth may hold anything.
    any[3] = 0xA5;
    ERR err = ERR_UNKNOWN;
    auto s = ReadBytes(any, &err);
    ASSERT_TRUE(s);
    EXPECT_EQ(err, ERR_UNKNOWN);  // untouched on success
    ASSERT_TRUE(s->m_pPalette);
    EXPECT_EQ(s->m_pPalette->GetCount(), 4u);
    EXPECT_EQ(s->m_nBitsPerPixel, 8);
    EXPECT_EQ(s->GetPixel(3, 1), 1u);

    // Without the palette flag the count is 0 and the sprite reads without one.
    auto again = ReadBytes(f, &err);
    std::vector<u8> bare = Written(*again, FALSE);
    EXPECT_EQ(ReadU32LE(&bare[14]), 0u);
    auto nopal = ReadBytes(bare, &err);
    ASSERT_TRUE(nopal);
    EXPECT_EQ(nopal->m_pPalette, nullptr);
}

TEST(RLESprite, DamagedFilesAreRefusedBeforeDrawing)
{
    const std::vector<u8> good = SmallFile();
    const size_t block = 22 + 16;
    // Each change works on a fresh copy of the good file, so damages never add up.
    auto with = [&](auto change) {
        std::vector<u8> f = good;
        change(f);
        return f;
    };
    struct Case {
        const char* name;
        std::vector<u8> bytes;
        ERR err;
    };
    // Beyond the header fields, the rows are checked as well. A first skip of 1 makes row 0 cover
    // 5 of 4 pixels, a height of 200 needs 800 offset bytes in an 18-byte block, and the changed
    // count in the last pair claims 3 pixels where one byte remains. Only a cut header gives
    // ERR_EOF; a cut palette counts as a bad format.
    std::vector<Case> cases = {
        {"short header", std::vector<u8>(good.begin(), good.begin() + 10), ERR_EOF},
        {"signature", with([](auto& f) { f[2] = 'X'; }), INVALIDFORMAT},
        {"format 2", with([](auto& f) { WriteU16LE(&f[8], 2); }), INVALIDFORMAT},
        {"format 9", with([](auto& f) { WriteU16LE(&f[8], 9); }), INVALIDFORMAT},
        {"negative width", with([](auto& f) { WriteU16LE(&f[4], 0x8000); }), INVALIDFORMAT},
        {"300 colours", with([](auto& f) { WriteU32LE(&f[14], 300); }), INVALIDFORMAT},
        {"data past the file", with([](auto& f) { WriteU32LE(&f[10], ReadU32LE(&f[10]) + 1); }), INVALIDFORMAT},
        {"block smaller than the offsets", with([](auto& f) { WriteU16LE(&f[6], 200); }), INVALIDFORMAT},
        {"row inside the offsets", with([&](auto& f) { WriteU32LE(&f[block + 4], 2); }), INVALIDFORMAT},
        {"row past the block", with([&](auto& f) { WriteU32LE(&f[block + 4], 999); }), INVALIDFORMAT},
        {"row too wide", with([&](auto& f) { f[block + 8] = 1; }), INVALIDFORMAT},
        {"row too short", with([](auto& f) { WriteU16LE(&f[4], 6); }), INVALIDFORMAT},
        {"pixels past the block", with([&](auto& f) { f[f.size() - 2] = 3; }), INVALIDFORMAT},
        {"palette cut", std::vector<u8>(good.begin(), good.begin() + 30), INVALIDFORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ERR err = ERR_NOERR;
        EXPECT_FALSE(ReadBytes(c.bytes, &err));
        EXPECT_EQ(err, c.err);
    }
    ERR err = ERR_NOERR;
    EXPECT_EQ(CRLESprite::Read(nullptr, &err), nullptr);
    EXPECT_EQ(err, BADPARAMS);

    CVecFile f(good);
    f.failReadsAfter = 2;  // header and palette read, the block fails
    EXPECT_EQ(CRLESprite::Read(&f, &err), nullptr);
    EXPECT_EQ(err, READFAIL);
}

TEST(RLESprite, WriteStopsAtTheFirstFailedWrite)
{
    ERR err;
    auto s = ReadBytes(SmallFile(), &err);
    ASSERT_TRUE(s);
    // A sprite with palette takes at least three writes, so allowing 0, 1 or 2 of them makes each
    // run fail at a different step.
    for (int after : {0, 1, 2}) {
        CVecFile f;
        f.failWritesAfter = after;
        EXPECT_EQ(CRLESprite::Write(&f, s.get(), TRUE), WRITEFAIL) << after;
        EXPECT_EQ(f.writes, after);  // nothing written after the failure
    }
}

// Real files reached through drive paths (Z: is the host's root).
class RLEFiles : public testsupport::FileLayerTest {
protected:
    RLEFiles() : FileLayerTest(8) {}
    static std::string Z(const std::string& host) { return PlatHostToZ(host); }
    // googletest builds a new fixture for each test, so each one starts with its own directory.
    testsupport::TempDir dir{"rle"};
};

TEST_F(RLEFiles, SaveTakesThePlaceOfTheOldFileAndLoadsBack)
{
    const std::string host = dir.path + "/Figure.rle";
    ERR err;
    auto s = ReadBytes(SmallFile(), &err);
    ASSERT_TRUE(s);
    ASSERT_EQ(CRLESprite::Save(Z(host).c_str(), s.get(), TRUE), ERR_NOERR);
    std::ifstream in(host, std::ios::binary);
    std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, SmallFile());

    err = ERR_UNKNOWN;
    std::unique_ptr<CRLESprite> back(CRLESprite::Load(Z(host).c_str(), &err));
    ASSERT_TRUE(back);
    EXPECT_EQ(Block(*back), Block(*s));

    // A sprite that cannot be written leaves the old file whole.
    CRLESprite broken;
    broken.m_dwDataSize = 10;  // no block to lock
    EXPECT_EQ(CRLESprite::Save(Z(host).c_str(), &broken, TRUE), LOCKFAIL);
    // The listing must show the old file alone: a failed save may not leave a partly written or
    // temporary file beside it.
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir.path))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Figure.rle"});
    std::unique_ptr<CRLESprite> still(CRLESprite::Load(Z(host).c_str(), &err));
    EXPECT_TRUE(still);

    EXPECT_EQ(CRLESprite::Load(Z(dir.path + "/missing.rle").c_str(), &err), nullptr);
    EXPECT_NE(err, ERR_NOERR);
    // An open that fails without a reason still reports a failure.
    PFNFILEOPEN old = g_pfnFileOpen;
    // This replacement returns null and does not touch the error argument, so Save and Load have
    // to supply a failure code themselves. err is preset to ERR_NOERR for Load to make a missing
    // code visible.
    g_pfnFileOpen = [](const char*, u16, ERR*) -> CFile* { return nullptr; };
    ERR save = CRLESprite::Save(Z(host).c_str(), s.get(), TRUE);
    err = ERR_NOERR;
    CRLESprite* none = CRLESprite::Load(Z(host).c_str(), &err);
    // The hook is global, so it is put back before the results are checked and before later tests
    // open files.
    g_pfnFileOpen = old;
    EXPECT_NE(save, ERR_NOERR);
    EXPECT_EQ(none, nullptr);
    EXPECT_NE(err, ERR_NOERR);
}

}  // namespace
