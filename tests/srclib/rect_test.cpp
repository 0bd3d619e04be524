#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "srclib/gfx/rect.h"

namespace {

TRect R(int l, int t, int r, int b)
{
    return TRect{static_cast<i16>(l), static_cast<i16>(t), static_cast<i16>(r), static_cast<i16>(b)};
}

std::string Str(const TRect& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

std::string Str(const TRect* list, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += Str(list[i]);
    return s;
}

// Coverage of a list on a small grid: how many rectangles cover each cell.
constexpr int G = 64;
using Grid = std::vector<int>;

Grid Cover(const TRect* list, int n)
{
    Grid g(G * G, 0);
    for (int i = 0; i < n; ++i)
        for (int y = std::max<int>(0, list[i].top); y <= std::min<int>(G - 1, list[i].bottom); ++y)
            for (int x = std::max<int>(0, list[i].left); x <= std::min<int>(G - 1, list[i].right); ++x)
                ++g[y * G + x];
    return g;
}

// 0/1 form of a coverage.
Grid Set(const Grid& g)
{
    Grid s(g.size());
    for (size_t i = 0; i < g.size(); ++i)
        s[i] = g[i] ? 1 : 0;
    return s;
}

bool Disjoint(const TRect* list, int n)
{
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (RectsOverlap(list[i], list[j]))
                return false;
    return true;
}

TEST(Rect, CenterAndContainment)
{
    TPoint c;
    GetRectCenter(&c, R(-3, -3, 0, 0));
    EXPECT_EQ(c.x, -1);  // toward zero, not down
    EXPECT_EQ(c.y, -1);
    EXPECT_TRUE(RectContains(R(1, 1, 0, 0), R(0, 0, 9, 9)));
    EXPECT_FALSE(RectContains(R(0, 0, 10, 9), R(0, 0, 9, 9)));

    // Whatever the width's parity and the sign of the target, the centre of
    // the moved rectangle is the point asked for, and the size stays.
    struct Case {
        TRect r;
        TPoint at;
    } cases[] = {
        {R(0, 0, 3, 3), {0, 0}},   {R(0, 0, 3, 3), {-1, -1}}, {R(0, 0, 3, 3), {-4, 5}},
        {R(0, 0, 4, 2), {-1, 0}},  {R(10, 20, 13, 20), {-2, -7}}, {R(-9, -9, -6, -8), {3, 1}},
    };
    for (const Case& k : cases) {
        TRect r = k.r;
        CenterRectAt(&r, k.at);
        GetRectCenter(&c, r);
        EXPECT_TRUE(EqualPoint(c, k.at)) << Str(k.r) << " at " << k.at.x << "," << k.at.y << " -> " << Str(r);
        EXPECT_EQ(RectWidth(r), RectWidth(k.r));
        EXPECT_EQ(RectHeight(r), RectHeight(k.r));
    }
    TRect r = R(0, 0, 3, 1);
    CenterRectIn(&r, R(10, 10, 20, 30));
    GetRectCenter(&c, r);
    EXPECT_EQ(c.x, 15);
    EXPECT_EQ(c.y, 20);
}

TEST(Rect, BasicOperations)
{
    TRect r;
    SetRectWH(&r, 5, 6, 3, 2);
    EXPECT_EQ(Str(r), "(5,6,7,7)");
    EXPECT_EQ(RectArea(r), 6);
    InflateRect(&r, 1, 2, 3, 4);
    EXPECT_EQ(Str(r), "(4,4,10,11)");
    TRect i;
    EXPECT_FALSE(IntersectRect(&i, R(0, 0, 4, 4), R(5, 0, 9, 4)));
    EXPECT_TRUE(IntersectRect(&i, R(0, 0, 5, 4), R(5, 0, 9, 4)));
    EXPECT_EQ(Str(i), "(5,0,5,4)");
    TRect u;
    UnionRect(&u, R(1, 1, 0, 0), R(3, 3, 4, 4));
    EXPECT_EQ(Str(u), "(3,3,4,4)");
    UnionRect(&u, R(0, 5, 1, 6), R(3, 3, 4, 4));
    EXPECT_EQ(Str(u), "(0,3,4,6)");
    EXPECT_TRUE(PtInRect(R(0, 0, 2, 2), TPoint{2, 0}));
    EXPECT_FALSE(PtInRect(R(0, 0, 2, 2), TPoint{3, 0}));
    EXPECT_TRUE(EqualColor(TColorRec{1, 2, 3, 0}, TColorRec{1, 2, 3, 99}));
    EXPECT_EQ(RectArea(R(1, 1, 0, 0)), 0);

    TPoint p{-5, 50};
    EXPECT_FALSE(ClampPointToRect(&p, R(0, 0, 9, 9)));
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 9);
    EXPECT_TRUE(ClampPointToRect(&p, R(0, 0, 9, 9)));

    r = R(-2, 8, 3, 12);
    EXPECT_FALSE(MoveRectInside(&r, R(0, 0, 9, 9)));
    EXPECT_EQ(Str(r), "(0,5,5,9)");
    EXPECT_TRUE(MoveRectInside(&r, R(0, 0, 9, 9)));
    r = R(5, 7, 1, 2);
    NormalizeRect(&r);
    EXPECT_EQ(Str(r), "(1,2,5,7)");
}

TEST(Rect, SplitRectAround)
{
    TRect l, t, r, b;
    // Around an inner rectangle: four pieces that tile the outer with it.
    SplitRectAround(R(0, 0, 9, 9), R(3, 4, 5, 6), &l, &t, &r, &b);
    EXPECT_EQ(Str(l) + Str(t) + Str(r) + Str(b), "(0,4,2,6)(0,0,9,3)(6,4,9,6)(0,7,9,9)");
    // Disjoint: the first whole as the top piece, the rest empty.
    SplitRectAround(R(0, 0, 4, 4), R(10, 10, 12, 12), &l, &t, &r, &b);
    EXPECT_EQ(Str(t), "(0,0,4,4)");
    EXPECT_TRUE(IsRectEmpty(l));
    EXPECT_TRUE(IsRectEmpty(r));
    EXPECT_TRUE(IsRectEmpty(b));
}

TEST(Rect, SubtractRectsCases)
{
    struct Case {
        std::vector<TRect> list;
        std::vector<TRect> sub;
        const char* want;
    } cases[] = {
        {{R(0, 0, 9, 9)}, {R(0, 0, 9, 9)}, ""},
        // Touching at one shared row removes that row.
        {{R(0, 0, 9, 9)}, {R(0, 9, 9, 20)}, "(0,0,9,8)"},
        // Pieces come in the order left, top, right, bottom.
        {{R(0, 0, 9, 9)}, {R(3, 3, 5, 5)}, "(0,3,2,5)(0,0,9,2)(6,3,9,5)(0,6,9,9)"},
        // Untouched entries keep their place between cut ones.
        {{R(0, 0, 1, 1), R(5, 5, 6, 6), R(0, 5, 1, 6)}, {R(0, 0, 0, 9)}, "(1,0,1,1)(5,5,6,6)(1,5,1,6)"},
        // Subtrahends are taken last to first.
        {{R(0, 0, 9, 0)}, {R(0, 0, 1, 0), R(8, 0, 9, 0)}, "(2,0,7,0)"},
    };
    for (const Case& k : cases) {
        TRect buf[16];
        i16 n = static_cast<i16>(k.list.size());
        std::copy(k.list.begin(), k.list.end(), buf);
        ASSERT_EQ(SubtractRects(buf, &n, 16, k.sub.data(), static_cast<i16>(k.sub.size())), ERR_NOERR);
        EXPECT_EQ(Str(buf, n), k.want);
    }
}

TEST(Rect, SubtractRectsShortOfRoomIsAnError)
{
    // A hole cut in one rectangle needs four slots; with three the operation
    // must not claim success.
    TRect buf[3] = {R(0, 0, 9, 9)};
    i16 n = 1;
    TRect hole = R(4, 4, 5, 5);
    EXPECT_EQ(SubtractRects(buf, &n, 3, &hole, 1), BUFFERTOOSMALL);
    // Two entries with room for exactly their pieces succeed.
    TRect buf2[5] = {R(0, 0, 9, 9), R(20, 20, 29, 29)};
    n = 2;
    TRect cut = R(0, 0, 4, 4);  // two pieces from the first, the second stays
    EXPECT_EQ(SubtractRects(buf2, &n, 3, &cut, 1), ERR_NOERR);
    EXPECT_EQ(Str(buf2, n), "(5,0,9,4)(0,5,9,9)(20,20,29,29)");
    // The same with one slot less: the unread entry would be overwritten.
    TRect buf3[2] = {R(0, 0, 9, 9), R(20, 20, 29, 29)};
    n = 2;
    EXPECT_EQ(SubtractRects(buf3, &n, 2, &cut, 1), BUFFERTOOSMALL);
}

TEST(Rect, RectListToBandsCases)
{
    struct Case {
        std::vector<TRect> src;
        i16 capacity;
        ERR err;
        const char* want;
    } cases[] = {
        {{R(0, 0, 9, 9), R(5, 5, 14, 14)}, 16, ERR_NOERR, "(0,0,9,4)(0,5,14,9)(5,10,14,14)"},
        {{R(0, 0, 9, 9), R(0, 0, 9, 9)}, 16, ERR_NOERR, "(0,0,9,9)"},
        {{R(0, 0, 3, 3), R(10, 0, 13, 3)}, 1, BUFFERTOOSMALL, "(0,0,3,3)"},
        // Touching spans merge; a vertical gap breaks merging.
        {{R(0, 0, 3, 3), R(4, 0, 7, 3), R(0, 5, 7, 6)}, 16, ERR_NOERR, "(0,0,7,3)(0,5,7,6)"},
        // Equal spans in consecutive bands grow downwards.
        {{R(0, 0, 3, 3), R(0, 2, 3, 8), R(20, 2, 21, 2)}, 16, ERR_NOERR, "(0,0,3,8)(20,2,21,2)"},
        // Far-apart rectangles sort by the true order of their tops.
        {{R(0, 30000, 1, 30001), R(0, -30000, 1, -29999)}, 16, ERR_NOERR, "(0,-30000,1,-29999)(0,30000,1,30001)"},
        // Empty sources cover nothing.
        {{R(1, 1, 0, 0), R(2, 2, 3, 3)}, 16, ERR_NOERR, "(2,2,3,3)"},
        {{}, 16, ERR_NOERR, ""},
        {{R(0, 32760, 5, 32767), R(2, 32767, 8, 32767)}, 16, ERR_NOERR, "(0,32760,5,32766)(0,32767,8,32767)"},
    };
    for (const Case& k : cases) {
        std::vector<TRect> src = k.src;
        TRect dst[16];
        i16 cap = k.capacity;
        EXPECT_EQ(RectListToBands(src.data(), static_cast<i16>(src.size()), dst, &cap), k.err);
        EXPECT_EQ(Str(dst, cap), k.want);
    }
}

TEST(Rect, OtherListOperations)
{
    TRect list[8] = {R(0, 0, 9, 9), R(5, 5, 14, 14), R(20, 0, 21, 1)};
    i16 n = 3;
    ClipRectList(list, &n, R(0, 0, 12, 12));
    EXPECT_EQ(Str(list, n), "(0,0,9,9)(5,5,12,12)");

    // MakeRectsDisjoint: later ones stay whole and cut the earlier ones.
    n = 2;
    ASSERT_EQ(MakeRectsDisjoint(list, &n, 8), ERR_NOERR);
    EXPECT_EQ(Str(list, n), "(0,5,4,9)(0,0,9,4)(5,5,12,12)");
    EXPECT_TRUE(Disjoint(list, n));

    TRect top = R(3, 3, 6, 6);
    ASSERT_EQ(InsertRectsOnTop(list, &n, 8, &top, 1), ERR_NOERR);
    EXPECT_TRUE(Disjoint(list, n));
    EXPECT_TRUE(EqualRect(list[n - 1], top));

    EXPECT_TRUE(RectListIntersects(list, n, R(12, 12, 20, 20)));
    EXPECT_FALSE(RectListIntersects(list, n, R(13, 0, 20, 20)));
    EXPECT_TRUE(PointInRectList(TPoint{12, 12}, list, n));
    EXPECT_FALSE(PointInRectList(TPoint{13, 12}, list, n));
    OffsetRectList(list, n, 100, -1);
    EXPECT_TRUE(PointInRectList(TPoint{112, 11}, list, n));

    // Full before a rectangle is placed.
    TRect one[1] = {R(0, 0, 1, 1)};
    n = 1;
    TRect add = R(5, 5, 6, 6);
    EXPECT_EQ(AddRectsDisjoint(one, &n, 1, &add, 1), BUFFERTOOSMALL);
    EXPECT_EQ(AddRectsDisjoint(one, &n, 1, &add, 0), ERR_NOERR);
}

// Random sets on a 64x64 grid: each list operation gives disjoint
// rectangles whose union is exactly the expected area, or says it ran out
// of room.
TEST(Rect, RandomListsCoverExactly)
{
    std::mt19937 rng(12345);
    auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto randomRect = [&]() {
        int l = rnd(0, G - 1), t = rnd(0, G - 1);
        int w = rnd(1, 24), h = rnd(1, 24);
        return R(l, t, std::min(G - 1, l + w - 1), std::min(G - 1, t + h - 1));
    };
    int tooSmall = 0;
    for (int iter = 0; iter < 10000; ++iter) {
        int na = rnd(1, 10), nb = rnd(0, 6);
        std::vector<TRect> a(na), b(nb);
        for (TRect& r : a)
            r = randomRect();
        for (TRect& r : b)
            r = randomRect();
        Grid wantA = Set(Cover(a.data(), na));

        // Bands of the raw set.
        {
            std::vector<TRect> src = a;
            TRect dst[512];
            i16 cap = 512;
            ASSERT_EQ(RectListToBands(src.data(), static_cast<i16>(na), dst, &cap), ERR_NOERR);
            ASSERT_TRUE(Disjoint(dst, cap)) << iter;
            ASSERT_EQ(Cover(dst, cap), wantA) << iter;
        }
        // A disjoint list built rectangle by rectangle.
        TRect list[512];
        i16 n = 0;
        ASSERT_EQ(AddRectsDisjoint(list, &n, 512, a.data(), static_cast<i16>(na)), ERR_NOERR);
        ASSERT_TRUE(Disjoint(list, n)) << iter;
        ASSERT_EQ(Cover(list, n), wantA) << iter;

        // Subtracting keeps it disjoint and removes exactly the area of b.
        Grid wantAB = wantA;
        Grid gb = Set(Cover(b.data(), nb));
        for (size_t i = 0; i < wantAB.size(); ++i)
            wantAB[i] &= !gb[i];
        TRect work[512];
        std::copy(list, list + n, work);
        i16 m = n;
        ASSERT_EQ(SubtractRects(work, &m, 512, b.data(), static_cast<i16>(nb)), ERR_NOERR);
        ASSERT_TRUE(Disjoint(work, m)) << iter;
        ASSERT_EQ(Cover(work, m), wantAB) << iter;

        // With little room: the exact result, or an error, never a silent loss.
        std::copy(list, list + n, work);
        m = n;
        i16 room = static_cast<i16>(n + rnd(0, 6));
        ERR e = SubtractRects(work, &m, room, b.data(), static_cast<i16>(nb));
        if (e == ERR_NOERR)
            ASSERT_EQ(Cover(work, m), wantAB) << iter;
        else {
            ASSERT_EQ(e, BUFFERTOOSMALL);
            ++tooSmall;
        }
        ASSERT_LE(m, room);
    }
    EXPECT_GT(tooSmall, 0);  // the tight case was reached
}

TEST(Color, HSV)
{
    struct Case {
        TColorRec c;
        u16 hue, sat, val;
    } cases[] = {
        {{0, 0, 255, 0}, 0, 4096, 4080},         // red
        {{255, 0, 0, 0}, 2728, 4096, 4080},      // blue
        {{0, 255, 0, 0}, 1364, 4096, 4080},      // green
        {{128, 128, 128, 0}, 0xFFFF, 0, 2048},   // grey: no hue
        {{255, 0, 255, 0}, 4096 - 682, 4096, 4080},  // magenta: red max, green < blue
        {{0, 0, 0, 0}, 0xFFFF, 0, 0},
    };
    for (const Case& k : cases) {
        THSVColor h;
        RGBToHSV(&h, k.c);
        EXPECT_EQ(h.hue, k.hue);
        EXPECT_EQ(h.saturation, k.sat);
        EXPECT_EQ(h.value, k.val);
    }
    struct Back {
        THSVColor h;
        int r, g, b;
    } backs[] = {
        {{0, 4096, 4080}, 255, 0, 0},
        {{2728, 4096, 4080}, 0, 0, 255},
        {{1364, 4096, 4080}, 0, 255, 0},
        {{0xFFFF, 0, 2048}, 128, 128, 128},
        {{341, 4096, 4080}, 255, 127, 0},  // halfway from red to yellow
    };
    for (const Back& k : backs) {
        TColorRec c{9, 9, 9, 9};
        HSVToRGB(&c, k.h);
        EXPECT_EQ(c.red, k.r);
        EXPECT_EQ(c.green, k.g);
        EXPECT_EQ(c.blue, k.b);
        EXPECT_EQ(c.reserved, 0);
    }
    // A hue past the last sector leaves the channels alone.
    TColorRec c{1, 2, 3, 4};
    THSVColor h;
    HSVToRGB(&c, *SetHSVColor(&h, 4092, 4096, 4080));
    EXPECT_EQ(c.blue, 1);
    EXPECT_EQ(c.green, 2);
    EXPECT_EQ(c.red, 3);
    EXPECT_EQ(c.reserved, 0);
}

}  // namespace
