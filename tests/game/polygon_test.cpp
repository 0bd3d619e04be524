// Click polygons: the record's edits keep the closing entry, the
// point-in-polygon test (the origin case and far-apart points included),
// and the outline and vertex marks drawn into a bitmap.
#include "game/polygon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "srclib/gfx/memdc.h"

namespace {

// Builds through AddVertex, so each fixture gets its closing entry the same way real edits do. It
// checks with EXPECT_EQ because gtest's ASSERT macros need a function that returns void.
TPolygon Poly(std::initializer_list<TPoint> pts)
{
    TPolygon p{};
    for (const TPoint& v : pts)
        EXPECT_EQ(p.AddVertex(v), ERR_NOERR);
    return p;
}

// The entry at index m_dwCount, one past the last vertex, must repeat vertex 0. An empty polygon
// has no such rule, so it passes unchecked.
void ExpectClosed(const TPolygon& p)
{
    if (p.m_dwCount) {
        EXPECT_EQ(p.m_aPoints[p.m_dwCount].x, p.m_aPoints[0].x);
        EXPECT_EQ(p.m_aPoints[p.m_dwCount].y, p.m_aPoints[0].y);
    }
}

TEST(Polygon, InitTakesThreeToFifteenVertices)
{
    struct Case {
        u32 n;
        ERR err;
    };
    for (const Case& c : {Case{2, BADPARAMS}, Case{3, ERR_NOERR}, Case{15, ERR_NOERR}, Case{16, BADPARAMS},
                          Case{0, BADPARAMS}}) {
        TPolygon p{};
        // Start from non-zero content, so that an accepted Init can be seen to clear it and a
        // refused one to leave it alone.
        p.m_dwCount = 7;
        p.m_aPoints[0] = {9, 9};
        EXPECT_EQ(p.Init(c.n), c.err) << c.n;
        if (c.err == ERR_NOERR) {
            EXPECT_EQ(p.m_dwCount, c.n);
            // The bound includes index n, because the closing entry has to be zeroed along with
            // the n vertices.
            for (u32 i = 0; i <= c.n; ++i)
                EXPECT_TRUE(p.m_aPoints[i].x == 0 && p.m_aPoints[i].y == 0);
        } else {
            EXPECT_EQ(p.m_dwCount, 7u) << "a refused count changes nothing";
            EXPECT_EQ(p.m_aPoints[0].x, 9);
        }
    }
}

TEST(Polygon, EditsKeepTheOutlineClosed)
{
    // A sixteenth vertex is refused and nothing changes.
    TPolygon full{};
    for (i16 i = 0; i < 15; ++i)
        ASSERT_EQ(full.AddVertex({i, static_cast<i16>(i * 2)}), ERR_NOERR);
    const TPolygon before = full;
    EXPECT_EQ(full.AddVertex({99, 99}), BUFFERTOOSMALL);
    // Comparing the whole object catches a stray write to any entry, the closing one at index 15
    // included, and not only a changed count.
    EXPECT_EQ(std::memcmp(&before, &full, sizeof full), 0);

    // A triangle loses every vertex.
    TPolygon tri = Poly({{0, 0}, {10, 0}, {0, 10}});
    // Two points would remain, fewer than the three a polygon needs, so the count falls to 0
    // instead of 2. The emptied tri serves again below as the source Copy must refuse.
    tri.RemoveVertex(1);
    EXPECT_EQ(tri.m_dwCount, 0u);

    // Vertex 0 of a square: a triangle closed by the old vertex 1.
    TPolygon sq = Poly({{10, 10}, {20, 10}, {20, 20}, {10, 20}});
    // The other vertices shift down one place, and the closing entry, now at index 3, has to
    // change from (10, 10) to (20, 10).
    sq.RemoveVertex(0);
    ASSERT_EQ(sq.m_dwCount, 3u);
    EXPECT_EQ(sq.m_aPoints[0].x, 20);
    EXPECT_EQ(sq.m_aPoints[0].y, 10);
    ExpectClosed(sq);
    // A middle vertex, and an index past the last that changes nothing.
    TPolygon pent = Poly({{0, 0}, {10, 0}, {15, 5}, {10, 10}, {0, 10}});
    pent.RemoveVertex(2);
    ASSERT_EQ(pent.m_dwCount, 4u);
    EXPECT_EQ(pent.m_aPoints[2].x, 10);
    EXPECT_EQ(pent.m_aPoints[2].y, 10);
    ExpectClosed(pent);
    // Index 4 now equals the count. It holds the closing entry, which is in the array but is not a
    // vertex that can be removed.
    pent.RemoveVertex(4);
    EXPECT_EQ(pent.m_dwCount, 4u);

    // Moving vertex 0 moves the closing entry; another vertex leaves it.
    TPolygon m = Poly({{0, 0}, {10, 0}, {0, 10}});
    m.MoveVertex(0, 3, 4);
    EXPECT_EQ(m.m_aPoints[3].x, 3);
    EXPECT_EQ(m.m_aPoints[3].y, 4);
    m.MoveVertex(2, 1, 1);
    EXPECT_EQ(m.m_aPoints[2].x, 1);
    EXPECT_EQ(m.m_aPoints[3].x, 3);
    m.MoveVertex(3, 50, 50);  // no vertex 3
    EXPECT_EQ(m.m_aPoints[3].x, 3);
    // Vertex 0 goes from (3, 4) to (0, 10), and the closing entry must shift by the same amount
    // exactly once.
    m.Offset(-3, 6);
    EXPECT_EQ(m.m_aPoints[0].x, 0);
    EXPECT_EQ(m.m_aPoints[0].y, 10);
    ExpectClosed(m);

    TPolygon r{};
    const TRect rc{5, 6, 25, 36};
    r.SetRect(&rc);
    ASSERT_EQ(r.m_dwCount, 4u);
    // The corners run from left top through right top, with right and bottom used as given, and
    // the fifth point is the closing entry.
    const TPoint corners[] = {{5, 6}, {25, 6}, {25, 36}, {5, 36}, {5, 6}};
    for (u32 i = 0; i < 5; ++i)
        EXPECT_TRUE(EqualPoint(r.m_aPoints[i], corners[i])) << i;

    TPolygon copy{};
    EXPECT_EQ(copy.Copy(&tri), BADPARAMS);
    EXPECT_EQ(copy.Copy(&r), ERR_NOERR);
    EXPECT_EQ(copy.m_dwCount, 4u);
    ExpectClosed(copy);
}

TEST(Polygon, FindVertexGrabsWithinFourPixels)
{
    const TPolygon p = Poly({{100, 100}, {200, 100}, {150, 200}});
    struct Case {
        TPoint pt;
        u16 found;
    };
    // The reach is inclusive and measured per axis: (104, 96) is 4 away on both axes and still
    // hits vertex 0, though its straight distance is about 5.7, while (105, 100) is 5 away on x
    // and misses.
    for (const Case& c : {Case{{100, 100}, 0}, Case{{104, 96}, 0}, Case{{105, 100}, POLY_NO_VERTEX},
                          Case{{100, 95}, POLY_NO_VERTEX}, Case{{196, 104}, 1}, Case{{150, 196}, 2},
                          Case{{150, 150}, POLY_NO_VERTEX}})
        EXPECT_EQ(p.FindVertex(c.pt), c.found) << c.pt.x << "," << c.pt.y;
    // The first of two close vertices.
    const TPolygon close = Poly({{0, 0}, {3, 0}, {0, 30}});
    // The point is 1 pixel from vertex 1 and 2 from vertex 0, yet 0 is returned: index order
    // decides, not nearness.
    EXPECT_EQ(close.FindVertex({2, 0}), 0);
}

TEST(Polygon, BoundsAndExtend)
{
    // Left uninitialised, so GetBounds has to set all four sides itself. Right and bottom are the
    // largest coordinates themselves, 30 and 40, with nothing added.
    TRect b;
    Poly({{10, 40}, {-5, 20}, {30, -7}, {12, 12}}).GetBounds(&b);
    EXPECT_TRUE(EqualRect(b, TRect{-5, -7, 30, 40}));
    TRect r{0, 0, 10, 10};
    // (5, 5) is already inside and changes nothing, (-3, 20) moves left and bottom, and (40, -8)
    // moves right and top.
    for (TPoint p : {TPoint{5, 5}, TPoint{-3, 20}, TPoint{40, -8}})
        ExtendRect(&r, &p);
    EXPECT_TRUE(EqualRect(r, TRect{-3, -8, 40, 20}));
}

struct ContainsCase {
    const char* what;
    std::vector<TPoint> poly;
    TPoint pt;
    bool inside;
};

TEST(Polygon, Contains)
{
    const std::vector<TPoint> square{{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    const std::vector<TPoint> atOrigin{{0, 0}, {20, 0}, {20, 20}, {0, 20}};
    const std::vector<TPoint> aroundOrigin{{-10, -10}, {30, -10}, {30, 30}, {-10, 30}};
    // The notch reaches up to (30, 20). At y 40 its sides are at about x 16.7 and 43.3, so 12 and
    // 47 fall in the two arms and 30 falls between them, outside.
    const std::vector<TPoint> concave{{10, 10}, {50, 10}, {50, 50}, {30, 20}, {10, 50}};
    // Near one corner of the coordinate range, tested from the other: the
    // cross products need more than 32 bits.
    const std::vector<TPoint> far{{32000, 32000}, {32700, 32000}, {32700, 32700}, {32000, 32700}};
    const std::vector<TPoint> farNegative{{-32700, -32700}, {-32000, -32700}, {-32000, -32000}, {-32700, -32000}};
    const ContainsCase cases[] = {
        {"square", square, {15, 15}, true},
        {"square", square, {25, 15}, false},
        {"square", square, {5, 5}, false},
        {"square", square, {15, 25}, false},
        {"polygon at the origin", atOrigin, {10, 10}, true},
        {"polygon at the origin", atOrigin, {1, 1}, true},
        {"polygon at the origin", atOrigin, {19, 19}, true},
        {"polygon at the origin", atOrigin, {25, 5}, false},
        {"polygon around the origin", aroundOrigin, {10, 10}, true},
        {"polygon around the origin", aroundOrigin, {0, 0}, true},
        {"polygon around the origin", aroundOrigin, {40, 40}, false},
        {"polygon around the origin", aroundOrigin, {-20, 5}, false},
        {"concave", concave, {12, 40}, true},
        {"concave", concave, {30, 40}, false},
        {"concave", concave, {47, 40}, true},
        {"far corner", far, {32350, 32350}, true},
        {"far corner", far, {32750, 32350}, false},
        {"far negative corner", farNegative, {-32350, -32350}, true},
        {"far negative corner", farNegative, {-31000, -32350}, false},
    };
    for (const ContainsCase& c : cases) {
        TPolygon p{};
        for (const TPoint& v : c.poly)
            ASSERT_EQ(p.AddVertex(v), ERR_NOERR);
        EXPECT_EQ(p.Contains(c.pt), c.inside) << c.what << " at " << c.pt.x << "," << c.pt.y;
    }
    // A zeroed polygon has entries equal to (0, 0), but with a count of 0 it contains no point,
    // not even that one.
    TPolygon none{};
    EXPECT_FALSE(none.Contains({0, 0}));
}

TEST(Polygon, SidesAndCrossings)
{
    const TPoint a{0, 0}, b{10, 0}, up{5, -5}, down{5, 5}, on{20, 0};
    // The result is true when the cross product of a to b with a to the point is negative: up
    // gives 10 * -5 = -50, down gives +50, and on gives 0.
    EXPECT_TRUE(PolySide(&b, &a, &up));
    EXPECT_FALSE(PolySide(&b, &a, &down));
    EXPECT_FALSE(PolySide(&b, &a, &on)) << "on the line counts as the non-negative side";
    // Far apart: the products pass 32 bits.
    const TPoint p{-32768, -32768}, q{32767, -32768}, r{-32768, 32767};
    // The product is 65535 * 65535 = 4294836225. Cut to a signed 32-bit value it would be -131071,
    // and the answer would flip.
    EXPECT_FALSE(PolySide(&q, &p, &r));
    EXPECT_TRUE(PolySide(&r, &p, &q));

    EXPECT_TRUE(SegmentsCross(&up, &down, &a, &b));
    // The line through on and up meets y 0 only at x 20, beyond the end of the segment from a to b
    // at x 10.
    EXPECT_FALSE(SegmentsCross(&a, &b, &on, &up));
    const TPoint c{0, 5}, d{10, 5};
    EXPECT_FALSE(SegmentsCross(&a, &b, &c, &d)) << "parallel";
}

TEST(Polygon, DrawsOutlineAndMarks)
{
    CBitmap bmp;
    ASSERT_EQ(bmp.Create(40, 40, PF_8, nullptr), ERR_NOERR);
    {
        CMemoryDC dc(&bmp);
        const TRect all{0, 0, 39, 39};
        dc.FillRect(&all, 0);
        const TPolygon tri = Poly({{5, 5}, {30, 5}, {5, 30}});
        tri.DrawOffset(&dc, 2, 1, 7, 0xFFFF);
        tri.DrawVertexMarks(&dc, 9);
    }
    // The outline moved by (2, 1): the top edge at y 6, the left at x 7.
    EXPECT_EQ(bmp.GetPixel(20, 6), 7u);
    EXPECT_EQ(bmp.GetPixel(7, 20), 7u);
    // The moved slanted edge runs along x + y = 38, so this point lies just outside it and keeps
    // the fill colour. The two outline pixels above are clear of the vertex marks, which could
    // otherwise hide them.
    EXPECT_EQ(bmp.GetPixel(20, 20), 0u);
    // A 7 by 7 mark centred on each vertex, unmoved.
    for (TPoint v : {TPoint{5, 5}, TPoint{30, 5}, TPoint{5, 30}}) {
        EXPECT_EQ(bmp.GetPixel(static_cast<i16>(v.x - 3), static_cast<i16>(v.y - 3)), 9u);
        EXPECT_EQ(bmp.GetPixel(static_cast<i16>(v.x + 3), static_cast<i16>(v.y + 3)), 9u);
    }
    // The mark reaches 3 pixels from its centre, so 4 pixels away is the first column, and below
    // it the first row, that must stay unmarked.
    EXPECT_NE(bmp.GetPixel(30 + 4, 5), 9u);
    EXPECT_NE(bmp.GetPixel(30, 5 + 4), 9u);
}

}  // namespace
