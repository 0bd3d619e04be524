// The paint object's pixel work on plain bitmaps: tools recoloured from
// their key colour, the brush texture anchored to the picture wherever a
// stroke starts (left of and above the picture too), strips, the stroke's
// points and the fill of a region map narrower and lower than the picture.
#include "game/paintops.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "plainbitmap.h"
#include "srclib/gfx/memdc.h"

namespace {

using Points = std::vector<std::pair<int, int>>;

// Zero stands for "not painted" in these tests, so the textures and patterns used on blank
// pictures avoid it.
std::unique_ptr<CBitmap> Blank(i16 w, i16 h)
{
    return PlainBitmap(w, h, [](int, int) { return 0; });
}

TEST(PaintOps, LinePoints)
{
    // Both ends are included, in order from the start, with one point for each step along the
    // longer axis. Halves round away from the start: from (0, 0) to (4, 2), x 1 has y 0.5 and
    // gives 1, while the way back gives 0 there. A line and its reverse may therefore differ, and
    // the points are compared in order.
    const struct {
        i16 x0, y0, x1, y1;
        Points points;
    } cases[] = {
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {0, 0, 2, 4, {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
        {3, 3, 3, 3, {{3, 3}}},
        {0, 5, 0, 2, {{0, 5}, {0, 4}, {0, 3}, {0, 2}}},
        {-2, 0, 1, -3, {{-2, 0}, {-1, -1}, {0, -2}, {1, -3}}},
    };
    for (const auto& c : cases) {
        Points got;
        PaintLinePoints(c.x0, c.y0, c.x1, c.y1, [&](i16 x, i16 y) { got.emplace_back(x, y); });
        EXPECT_EQ(got, c.points) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
    }
}

TEST(PaintOps, RecolourReplacesTheKeyAndTilesTheBrush)
{
    // The key 7 lies at (0, 0) and (1, 1); the other pixels are 11, 12, 13 and 15, so none is
    // mistaken for the key or for the new colour 42.
    auto src = PlainBitmap(3, 2, [](int x, int y) { return x == y ? 7 : 10 + x + 3 * y; });
    const struct {
        i32 key, colour;
        bool tile;
    } cases[] = {{7, 42, false}, {7, 42, true}, {-1, 42, false}, {7, 7, true}};
    // A key of -1 matches no pixel and gives a plain copy. Replacing 7 by 7 must also leave the
    // pixels alone while still tiling.
    for (const auto& c : cases) {
        const int n = c.tile ? 2 : 1;
        auto dst = Blank(static_cast<i16>(3 * n), static_cast<i16>(2 * n));
        ASSERT_EQ(PaintRecolor(src.get(), dst.get(), c.key, c.colour, c.tile), ERR_NOERR);
        for (i16 y = 0; y < 2 * n; ++y)
            for (i16 x = 0; x < 3 * n; ++x) {
                const u32 s = src->GetPixel(static_cast<i16>(x % 3), static_cast<i16>(y % 2));
                EXPECT_EQ(dst->GetPixel(x, y), static_cast<i32>(s) == c.key ? static_cast<u32>(c.colour) : s)
                    << c.key << " " << c.tile << " at " << x << "," << y;
            }
    }
    // Tiling needs a target of twice the width and height, here 6 by 4, so one of the source's own
    // size is refused.
    auto wrong = Blank(3, 2);
    EXPECT_EQ(PaintRecolor(src.get(), wrong.get(), 7, 1, true), BADPARAMS);
}

// A texture of 8 by 8 whose every pixel differs (none is 0, the picture's
// transparent colour), tiled 2 x 2 as the paint object keeps its brush.
constexpr int kTexture(int x, int y) { return 1 + x + 8 * y; }

TEST(PaintOps, BrushStrokesAreSeamlessFromAnyStart)
{
    auto tile = PlainBitmap(8, 8, [](int x, int y) { return kTexture(x, y); });
    // With the texture repeated 2 x 2, an 8 by 8 piece starting at any offset from 0 to 7 lies
    // within one bitmap: offset 7 ends at 14, below 16.
    auto brush = Blank(16, 16);
    ASSERT_EQ(PaintRecolor(tile.get(), brush.get(), -1, -1, true), ERR_NOERR);
    const struct {
        i16 x0, y0, x1, y1;
    } strokes[] = {{0, 0, 39, 20}, {3, 5, 30, 5}, {-5, -3, 33, 17}, {-13, 9, 25, -7}, {21, 19, 21, -6}};
    for (const auto& s : strokes) {
        auto picture = Blank(40, 24);
        {
            CMemoryDC dc(picture.get());
            // The sizes passed are those of one texture tile, 8 by 8, not of the 16 by 16 bitmap
            // that holds the copies.
            PaintLinePoints(s.x0, s.y0, s.x1, s.y1,
                            [&](i16 x, i16 y) { PaintBrushAt(&dc, brush.get(), 8, 8, x, y, 0); });
        }
        int painted = 0;
        for (i16 y = 0; y < 24; ++y)
            for (i16 x = 0; x < 40; ++x)
                if (const u32 v = picture->GetPixel(x, y)) {
                    ++painted;
                    // A stroke starting at x -5 begins in texture column 3, so that picture column
                    // 0 still shows texture column 0.
                    EXPECT_EQ(v, static_cast<u32>(kTexture(x % 8, y % 8)))
                        << "stroke from " << s.x0 << "," << s.y0 << " at " << x << "," << y;
                }
        // More than 64 pixels means more than a single dab, so a stroke that painted only one of
        // its points fails.
        EXPECT_GT(painted, 8 * 8) << s.x0 << "," << s.y0;
    }
}

TEST(PaintOps, BrushStripsCoverTheirLengthAnchored)
{
    auto tile = PlainBitmap(8, 8, [](int x, int y) { return kTexture(x, y); });
    auto brush = Blank(16, 16);
    ASSERT_EQ(PaintRecolor(tile.get(), brush.get(), -1, -1, true), ERR_NOERR);
    // A positive length includes the start: 3 + 21 - 1 = 23. A negative one runs back and leaves
    // the start out: 30 - 19 = 11 up to 29. Across its length a strip is one tile wide, and length
    // 0 paints nothing, written as a rectangle that no pixel matches.
    const struct {
        i16 x, y, length;
        bool vertical;
        TRect covered;  // inclusive
    } cases[] = {
        {3, 2, 21, false, {3, 2, 23, 9}},
        {30, 1, -19, false, {11, 1, 29, 8}},
        {5, 4, 13, true, {5, 4, 12, 16}},
        {-6, 20, -30, true, {-6, -10, 1, 19}},
        {4, 4, 0, false, {0, 0, -1, -1}},
    };
    for (const auto& c : cases) {
        auto picture = Blank(40, 24);
        {
            CMemoryDC dc(picture.get());
            PaintBrushStrip(&dc, brush.get(), 8, 8, c.x, c.y, c.length, c.vertical, 0);
        }
        for (i16 y = 0; y < 24; ++y)
            for (i16 x = 0; x < 40; ++x) {
                const bool in = x >= c.covered.left && x <= c.covered.right && y >= c.covered.top &&
                                y <= c.covered.bottom;
                // Parts outside the picture are cut off without shifting the texture. The strip
                // from y 20 with length -30 shows only columns 0 and 1 and rows 0 to 19.
                EXPECT_EQ(picture->GetPixel(x, y), in ? static_cast<u32>(kTexture(x % 8, y % 8)) : 0u)
                    << c.x << "," << c.y << " length " << c.length << " at " << x << "," << y;
            }
    }
}

TEST(PaintOps, FillPaintsTheRegionFromTheAnchoredPattern)
{
    // The map is 10 wide and 4 high under a picture of 14 by 9: rows repeat
    // downwards, columns past 10 lie in no region (their map bytes would be
    // the next row's in memory).
    auto map = PlainBitmap(10, 4, [](int x, int y) { return x < 5 ? 1 : (y == 0 ? 0 : 2); });
    auto pattern = PlainBitmap(3, 2, [](int x, int y) { return 100 + x + 3 * y; });
    // Region 0 is filled like the others; it occurs in the map's top row from column 5. Region 9
    // occurs nowhere, so the picture must stay 5 throughout.
    const struct {
        u8 region;
    } cases[] = {{1}, {2}, {0}, {9}};
    for (const auto& c : cases) {
        auto picture = PlainBitmap(14, 9, [](int, int) { return 5; });
        PaintFillRegion(picture.get(), map.get(), pattern.get(), c.region);
        for (i16 y = 0; y < 9; ++y)
            for (i16 x = 0; x < 14; ++x) {
                // The test of x comes first so that the map is not read past its width. Picture
                // row 8 uses map row 0 again.
                const bool in = x < 10 && map->GetPixel(x, static_cast<i16>(y % 4)) == c.region;
                // The pattern repeats from the picture's corner: (4, 3) takes pattern point (1,
                // 1), which is 100 + 1 + 3 = 104.
                EXPECT_EQ(picture->GetPixel(x, y), in ? static_cast<u32>(100 + x % 3 + 3 * (y % 2)) : 5u)
                    << int(c.region) << " at " << x << "," << y;
            }
    }
}

TEST(PaintOps, FloorModIsNeverNegative)
{
    // The % of C++ keeps the sign of the dividend, so -13 % 5 is -3 where 2 is wanted. Exact
    // negative multiples such as -8 must give 0 and not 8, which would lie outside the tile.
    const struct {
        int v, m, r;
    } cases[] = {{0, 8, 0}, {7, 8, 7}, {8, 8, 0}, {-1, 8, 7}, {-8, 8, 0}, {-9, 8, 7}, {-13, 5, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(PaintFloorMod(c.v, c.m), c.r) << c.v << " mod " << c.m;
}

}  // namespace
