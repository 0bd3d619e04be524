// The z-buffer: automatic z and its wrap, the order of equal z in hits and
// painting, the cells an object covers, hit tests with their pixel rules
// (no pixel read outside an image), objects outside the view, collisions,
// and pixel mode: its run counters, the merge of invalid cells into
// rectangles, and random scenes painted as cell mode paints them.
#include "game/zbuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/visobj.h"
#include "srclib/gfx/memdc.h"

namespace {

// A bitmap of one colour (8-bit), optionally with a square of another.
std::unique_ptr<CBitmap> Image(i16 w, i16 h, u8 colour, i16 holeX = -1, i16 holeY = -1, i16 holeSize = 0,
                               u8 holeColour = 0)
{
    auto b = std::make_unique<CBitmap>();
    EXPECT_EQ(b->Create(w, h, PF_8, nullptr), ERR_NOERR);
    for (i16 y = 0; y < h; ++y)
        for (i16 x = 0; x < w; ++x) {
            // With the defaults the hole is empty: x < -1 + 0 fails for x from 0 up, so the whole
            // image gets the one colour. With (5, 5) and size 4 the hole is the pixels 5 to 8 on
            // both axes.
            const bool hole = x >= holeX && x < holeX + holeSize && y >= holeY && y < holeY + holeSize;
            b->SetPixel(x, y, hole ? holeColour : colour);
        }
    return b;
}

// A view of 160 by 128 pixels, which is 10 by 8 cells of 16 pixels, with one z-buffer in its
// default mode over it. The tests add objects through Obj() and read the buffer's lists back
// through DrawOrder() and CellList().
class ZBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter behind automatic z is global and outlives a test, so without this the
        // expected z values would depend on which test ran before.
        g_nLastZ = 1;
        g_pfnHitFilter = nullptr;
        ASSERT_EQ(view.Create(160, 128, PF_8, nullptr), ERR_NOERR);
        ASSERT_EQ(zb.Init(&view), ERR_NOERR);
    }
    void TearDown() override
    {
        g_pfnHitFilter = nullptr;
        for (auto& o : objs)
            if (o->GetZBuffer())
                zb.RemoveObject(o.get());
    }

    // Makes an object that objs owns and, unless add is false, puts it into zb. The rectangle
    // includes its right and bottom edges, so {0, 0, 9, 9} is 10 by 10 pixels; z 0 asks AddObject
    // for an automatic z. The returned pointer stays good as objs grows, since only the
    // unique_ptrs move.
    CZObj* Obj(TRect rc, u8 z, CBitmap* image = nullptr, bool add = true)
    {
        objs.push_back(std::make_unique<CZObj>());
        CZObj* o = objs.back().get();
        o->InitPlace(rc, z);
        o->SetBitmap(image);
        o->SetHitActive(true);
        if (add) {
            EXPECT_EQ(zb.AddObject(o), ERR_NOERR);
        }
        return o;
    }
    // The draw list from its head, which is the front-most object; painting goes the other way, so
    // the last entry here is painted first.
    std::vector<CZObj*> DrawOrder() const
    {
        std::vector<CZObj*> out;
        for (const TZNode* n = zb.GetDrawHead(); n; n = n->pNext)
            out.push_back(n->pObj);
        return out;
    }
    // One cell's objects, front-most first, each with whether its rectangle fills the entire cell.
    std::vector<std::pair<CZObj*, bool>> CellList(i16 col, i16 row) const
    {
        std::vector<std::pair<CZObj*, bool>> out;
        for (const TZNode* n = zb.GetCell(col, row)->pHead; n; n = n->pNext)
            out.push_back({n->pObj, n->bCovers != 0});
        return out;
    }
    // The pixel after the draw list is painted into a bitmap of its own, so the view is not
    // touched. The test that calls it asks for a pixel inside both its objects, so what a new
    // bitmap holds does not matter.
    u32 Painted(i16 x, i16 y)
    {
        CBitmap out;
        EXPECT_EQ(out.Create(160, 128, PF_8, nullptr), ERR_NOERR);
        {
            // The inner scope ends the device context before the pixel is read from its bitmap.
            CMemoryDC dc(&out);
            const TRect all{0, 0, 159, 127};
            zb.DrawObjects(&dc, &all);
        }
        return out.GetPixel(x, y);
    }

    // The order matters at destruction, which runs backwards: the objects go first, then the
    // buffer, and last the bitmap it was initialised with.
    CBitmap view;
    ZBuffer zb;
    std::vector<std::unique_ptr<CZObj>> objs;
};

TEST_F(ZBufferTest, InitTakesOnly8BitPalettisedBitmapsOf256Colours)
{
    struct Case {
        i16 format;
        u32 colours;  // 0: no palette
        ERR err;
    };
    // A missing palette is accepted for 8 bits, while a palette of 16 colours is refused, as are
    // the 16- and 24-bit formats.
    for (const Case& c : {Case{PF_8, 0, ERR_NOERR}, Case{PF_8, 256, ERR_NOERR}, Case{PF_8, 16, BADPARAMS},
                          Case{PF_555, 0, BADPARAMS}, Case{PF_24, 0, BADPARAMS}}) {
        CBitmap b;
        CPalette* pal = nullptr;
        if (c.colours) {
            pal = new CPalette;
            ASSERT_EQ(pal->SetSize(c.colours), ERR_NOERR);
        }
        ASSERT_EQ(b.Create(33, 17, c.format, pal), ERR_NOERR);
        ZBuffer z;
        EXPECT_EQ(z.Init(&b), c.err) << c.format << " " << c.colours;
        if (c.err == ERR_NOERR) {
            // Cells are 16 pixels wide and a partial cell counts: 33 pixels need 3 columns (16 +
            // 16 + 1) and 17 need 2 rows.
            EXPECT_EQ(z.GetColumns(), 3);
            EXPECT_EQ(z.GetRows(), 2);
        }
    }
    ZBuffer z;
    EXPECT_EQ(z.Init(nullptr), BADPARAMS);
}

TEST_F(ZBufferTest, AutomaticZFollowsTheLastAddedAndWrapsAfter255)
{
    // An explicit z also sets the counter, so this leaves it at 1 and the next automatic z is 2.
    Obj({0, 0, 159, 127}, 1);  // the background
    std::vector<u8> zs;
    for (int i = 0; i < 3; ++i)
        zs.push_back(Obj({0, 0, 9, 9}, 0)->GetZ());
    EXPECT_EQ(zs, (std::vector<u8>{2, 3, 4}));
    // Jumps the counter from 4 to 10; the automatic z that follows is 11, not 5.
    Obj({0, 0, 9, 9}, 10);
    EXPECT_EQ(Obj({0, 0, 9, 9}, 0)->GetZ(), 11);
    EXPECT_EQ(g_nLastZ, 11);

    Obj({0, 0, 9, 9}, 255);
    // 255 + 1 does not fit a byte, so the z comes out as 0. That places the object behind the
    // background of z 1, at the tail of the draw list, and the next automatic z is 1 again.
    CZObj* wrapped = Obj({0, 0, 9, 9}, 0);
    EXPECT_EQ(wrapped->GetZ(), 0);
    EXPECT_EQ(DrawOrder().back(), wrapped) << "z 0 is painted first";
    EXPECT_EQ(Obj({0, 0, 9, 9}, 0)->GetZ(), 1);

    // Added twice: refused, one node stays.
    const size_t n = DrawOrder().size();
    EXPECT_EQ(zb.AddObject(wrapped), BADPARAMS);
    EXPECT_EQ(DrawOrder().size(), n);
    // A new grid over the same bitmap keeps the draw list, empties the cells.
    ASSERT_EQ(zb.Init(&view), ERR_NOERR);
    // Objects stay registered for painting after a second Init, but no cell lists them until
    // something enters them again, so hit tests by cell would not find them.
    EXPECT_EQ(DrawOrder().size(), n);
    EXPECT_EQ(zb.GetCell(0, 0)->pHead, nullptr);
}

TEST_F(ZBufferTest, EqualZIsHitLaterAddedFirstAndPaintedEarlierAddedOnTop)
{
    auto red = Image(20, 20, 4), blue = Image(20, 20, 5);
    CZObj* first = Obj({10, 10, 29, 29}, 7, red.get());
    CZObj* second = Obj({10, 10, 29, 29}, 7, blue.get());
    // Both must be visible for the hit test below: an object with an image that is not an area is
    // missed while invisible, as HitRules shows.
    first->SetVisibleFlag(true);
    second->SetVisibleFlag(true);
    EXPECT_EQ(zb.HitTest(15, 15), second);
    EXPECT_EQ(Painted(15, 15), 4u);
    // The draw list puts a newcomer behind those of equal z, so the first object is nearer the
    // head and is painted last, leaving its colour 4 on top. The hit test prefers the newcomer
    // instead.
    EXPECT_EQ(DrawOrder(), (std::vector<CZObj*>{first, second}));
}

TEST_F(ZBufferTest, CoversCellFlagsAndTheCellsOfARectangle)
{
    // Cell (2, 3) is the pixels 32 to 47 across and 48 to 63 down, exactly this rectangle, so one
    // cell lists it and is covered.
    CZObj* exact = Obj({32, 48, 47, 63}, 5);
    EXPECT_EQ(CellList(2, 3), (std::vector<std::pair<CZObj*, bool>>{{exact, true}}));
    zb.RemoveObject(exact);
    EXPECT_TRUE(CellList(2, 3).empty());

    // One pixel to the right, the rectangle straddles columns 2 and 3 and fills neither: it lacks
    // pixel 32 of the first and has only pixel 48 of the second.
    CZObj* off = Obj({33, 48, 48, 63}, 5);
    EXPECT_EQ(CellList(2, 3), (std::vector<std::pair<CZObj*, bool>>{{off, false}}));
    EXPECT_EQ(CellList(3, 3), (std::vector<std::pair<CZObj*, bool>>{{off, false}}));
    EXPECT_TRUE(CellList(4, 3).empty());
    EXPECT_TRUE(CellList(2, 4).empty());

    // A big one covers its inner cells only; the list stays front-most
    // first.
    CZObj* big = Obj({8, 8, 55, 55}, 9);
    // 8 to 55 touches the cells 0 to 3 on both axes, but only 1 and 2 (pixels 16 to 47) lie wholly
    // inside. Cell 0 starts before the rectangle and cell 3 runs on to 63.
    EXPECT_EQ(CellList(1, 1), (std::vector<std::pair<CZObj*, bool>>{{big, true}}));
    EXPECT_EQ(CellList(0, 0), (std::vector<std::pair<CZObj*, bool>>{{big, false}}));
    EXPECT_EQ(CellList(3, 3), (std::vector<std::pair<CZObj*, bool>>{{big, false}, {off, false}}));
    // Clipped by the view: the edge cell counts as covered up to the view's
    // edge only when the clipped rectangle ends on a cell boundary.
    CZObj* edge = Obj({144, 112, 200, 200}, 2);
    // The view cuts the rectangle to 144 to 159 and 112 to 127, which is just the last cell, so it
    // counts as covered although the object goes on outside.
    EXPECT_EQ(CellList(9, 7), (std::vector<std::pair<CZObj*, bool>>{{edge, true}}));
}

TEST_F(ZBufferTest, HitRules)
{
    // A 20 by 20 image of colour 3 with a transparent (0) 4 by 4 hole at
    // (5, 5), in a rectangle of 40 by 40: the image ends at 19.
    auto img = Image(20, 20, 3, 5, 5, 4, 0);
    struct Case {
        const char* what;
        bool visible, solid, area, image;
        u32 transparent;
        TPoint pt;  // relative to the object's top-left
        bool hit;
    };
    // Without the area flag, solid takes the whole rectangle, and an object with an image
    // otherwise needs to be visible and have an opaque pixel at the point. With the area flag the
    // image's pixel decides even when the object is invisible or solid. Without an image the
    // rectangle is enough. A point beyond the image has no pixel and misses whatever the
    // transparent colour is, unless solid applies.
    const Case cases[] = {
        {"opaque pixel", true, false, false, true, 0, {1, 1}, true},
        {"transparent pixel", true, false, false, true, 0, {6, 6}, false},
        {"no transparent colour", true, false, false, true, NO_TRANSPARENT, {6, 6}, true},
        {"beyond the image", true, false, false, true, 0, {30, 30}, false},
        {"beyond the image, no transparent colour", true, false, false, true, NO_TRANSPARENT, {30, 30}, false},
        {"beyond the image, transparent colour matches nothing", true, false, false, true, 200, {30, 5}, false},
        {"solid on a transparent pixel", true, true, false, true, 0, {6, 6}, true},
        {"solid beyond the image", true, true, false, true, 0, {30, 30}, true},
        {"invisible with an image", false, false, false, true, 0, {1, 1}, false},
        {"invisible without an image", false, false, false, false, 0, {30, 30}, true},
        {"invisible area", false, false, true, true, 0, {1, 1}, true},
        {"area on a transparent pixel", true, false, true, true, 0, {6, 6}, false},
        {"area beyond the image", true, false, true, true, NO_TRANSPARENT, {5, 30}, false},
        {"area without an image", false, false, true, false, 0, {30, 30}, true},
        {"solid area on a transparent pixel", true, true, true, true, 0, {6, 6}, false},
    };
    for (const Case& c : cases) {
        // The point {6, 6} becomes (56, 46) in the view and falls in the image's hole. The image
        // reaches only to (69, 59) in the rectangle, so {30, 30} is past it.
        CZObj* o = Obj({50, 40, 89, 79}, 9, c.image ? img.get() : nullptr);
        o->SetVisibleFlag(c.visible);
        o->SetSolid(c.solid);
        o->SetArea(c.area);
        o->SetTransparent(c.transparent);
        EXPECT_EQ(zb.HitTest(static_cast<i16>(50 + c.pt.x), static_cast<i16>(40 + c.pt.y)) == o, c.hit) << c.what;
        // Taken out before the next case, so that its object is the only one at the point;
        // TearDown then skips it.
        zb.RemoveObject(o);
    }
}

TEST_F(ZBufferTest, HitsPassOverInactiveFilteredAndMissedObjects)
{
    CZObj* back = Obj({0, 0, 159, 127}, 2);
    CZObj* front = Obj({10, 10, 30, 30}, 9);
    EXPECT_EQ(zb.HitTest(20, 20), front);
    // x 31 is one past the front object's edge but still in cell column 1, which lists it. The
    // search has to test the rectangle, not just the cell, and go on down the list.
    EXPECT_EQ(zb.HitTest(31, 20), back) << "edges inclusive, then the next";
    EXPECT_EQ(zb.HitTest(30, 30), front);
    front->SetHitActive(false);
    EXPECT_EQ(zb.HitTest(20, 20), back);
    front->SetHitActive(true);
    // The filter is a plain function pointer, so the lambda cannot capture; a static is how it
    // reaches the object. Returning false makes the hit test pass over that object.
    static CZObj* s_refused;
    s_refused = front;
    g_pfnHitFilter = [](CZObj* o) { return o != s_refused; };
    EXPECT_EQ(zb.HitTest(20, 20), back);
    g_pfnHitFilter = nullptr;
    // One pixel beyond each side of the view. Negative coordinates need a check of their own,
    // since -1 / 16 is 0 in C++ and would name the first cell.
    for (TPoint p : {TPoint{160, 5}, TPoint{5, 128}, TPoint{-1, 5}, TPoint{5, -1}})
        EXPECT_EQ(zb.HitTest(p.x, p.y), nullptr) << p.x << "," << p.y;
    EXPECT_NE(zb.HitTest(159, 127), nullptr);
}

TEST_F(ZBufferTest, FindAtStepsDownThroughStackedObjects)
{
    CZObj* a = Obj({0, 0, 50, 50}, 3);
    CZObj* b = Obj({10, 10, 40, 40}, 5);
    // Shares cell (0, 0) with the point (15, 15) and leads its list with z 8, so the first search
    // has to step over it by its rectangle.
    CZObj* c = Obj({12, 0, 14, 9}, 8);  // in the cell, not at the point
    c->SetHitActive(false);
    EXPECT_EQ(zb.FindAt({15, 15}, nullptr), b);
    EXPECT_EQ(zb.FindAt({15, 15}, b), a);
    EXPECT_EQ(zb.FindAt({15, 15}, a), nullptr);
    EXPECT_EQ(zb.FindAt({13, 5}, nullptr), c) << "inactive objects are found";
    EXPECT_EQ(zb.FindAt({60, 60}, nullptr), nullptr);
    // (49, 49) lies in cell (3, 3), while b ends at 40 and is in no cell past 2. The walk resumes
    // after the given object in that cell's list, so without it the answer is null even though a
    // contains the point.
    EXPECT_EQ(zb.FindAt({49, 49}, b), nullptr) << "after an object not in the cell";
    EXPECT_EQ(zb.FindAt({160, 0}, nullptr), nullptr);
}

TEST_F(ZBufferTest, ObjectsOutsideTheViewStayInTheDrawList)
{
    CZObj* o = Obj({10, 10, 25, 25}, 5);
    CZObj* other = Obj({0, 0, 5, 5}, 7);
    const TRect away{300, 300, 315, 315};
    // The move succeeds with a rectangle wholly outside the view: the object keeps that rectangle
    // and its place in the draw list but is in no cell.
    EXPECT_EQ(zb.MoveObject(o, &away), ERR_NOERR);
    EXPECT_TRUE(EqualRect(o->GetObjRect(), away));
    for (i16 r = 0; r < zb.GetRows(); ++r)
        for (i16 c = 0; c < zb.GetColumns(); ++c)
            for (auto& [obj, covers] : CellList(c, r))
                EXPECT_NE(obj, o);
    EXPECT_EQ(DrawOrder(), (std::vector<CZObj*>{other, o}));

    // Raised while away: re-sorted all the same.
    zb.SetZ(o, 9);
    EXPECT_EQ(DrawOrder(), (std::vector<CZObj*>{o, other}));
    EXPECT_EQ(o->GetZ(), 9);

    const TRect back{20, 20, 35, 35};
    EXPECT_EQ(zb.MoveObject(o, &back), ERR_NOERR);
    EXPECT_EQ(zb.FindAt({30, 30}, nullptr), o);
    // A second move to the same rectangle must not enter the object twice; a duplicate node would
    // make the count below 2.
    EXPECT_EQ(zb.MoveObject(o, &back), ERR_NOERR);
    EXPECT_EQ(CellList(1, 1).size(), 1u) << "the same rectangle changes nothing";

    // Lowered in place: behind the other in its cells too.
    const TRect onOther{0, 0, 9, 9};
    zb.MoveObject(o, &onOther);
    EXPECT_EQ(CellList(0, 0).front().first, o);
    // z goes from 9 to below the other's 7, so the object must change places in the cell lists as
    // well as in the draw list.
    zb.SetZ(o, 6);
    EXPECT_EQ(CellList(0, 0).front().first, other);
    EXPECT_EQ(DrawOrder(), (std::vector<CZObj*>{other, o}));
}

TEST_F(ZBufferTest, CollisionsNeedOpaquePixelsOfBothImagesAtOnePlace)
{
    // Two 10 by 10 images whose left halves are transparent (0).
    auto halfA = Image(10, 10, 6, 0, 0, 0);
    // Columns 0 to 4 become transparent and 5 to 9 stay opaque, so in a at x 20 the opaque pixels
    // are 25 to 29.
    for (i16 y = 0; y < 10; ++y)
        for (i16 x = 0; x < 5; ++x)
            halfA->SetPixel(x, y, 0);
    auto halfB = Image(10, 10, 7);
    for (i16 y = 0; y < 10; ++y)
        for (i16 x = 0; x < 5; ++x)
            halfB->SetPixel(x, y, 0);

    CZObj* a = Obj({20, 20, 29, 29}, 4, halfA.get());
    a->SetTransparent(0);
    struct Case {
        const char* what;
        TRect rc;
        u8 z;
        bool visible;
        bool collides;
    };
    // In the first case b's opaque pixels are 27 to 31 and meet a's at 27 to 29. In the second
    // they are 20 to 24, where a is transparent. In the last b's rectangle reaches 29 but its
    // image ends at 19, before a begins, so only the rectangles overlap.
    const Case cases[] = {
        {"opaque halves overlap", {22, 20, 31, 29}, 4, true, true},
        {"b's opaque half over a's transparent half", {15, 20, 24, 29}, 4, true, false},
        {"another z", {22, 20, 31, 29}, 5, true, false},
        {"invisible", {22, 20, 31, 29}, 4, false, false},
        {"apart", {40, 40, 49, 49}, 4, true, false},
        // b's rectangle is wider than its image: no pixel there.
        {"only b's rectangle beyond its image", {10, 20, 29, 29}, 4, true, false},
    };
    for (const Case& c : cases) {
        CZObj* b = Obj(c.rc, c.z, halfB.get());
        b->SetTransparent(0);
        b->SetVisibleFlag(c.visible);
        EXPECT_EQ(zb.FindCollision(a, 4) == b, c.collides) << c.what;
        zb.RemoveObject(b);
    }
}

TEST_F(ZBufferTest, RunCountersAreTheInvalidRunsEndingAtEachCell)
{
    ZBuffer p;
    // The mode is chosen before Init. The counts below also rely on a new grid having no invalid
    // cell.
    p.SetMode(ZBuffer::MODE_PIXEL);
    ASSERT_EQ(p.Init(&view), ERR_NOERR);  // 10 by 8 cells
    // The two counters share the cell's flag word, eight bits each: first the run of invalid cells
    // to the left up to and including this one, then the run upwards.
    auto runs = [&](i16 c, i16 r) {
        const u32 f = p.GetCell(c, r)->dwFlags;
        return std::pair<u32, u32>{(f >> ZCELL_HRUN_SHIFT) & 0xFF, (f >> ZCELL_VRUN_SHIFT) & 0xFF};
    };
    // Cell 4 comes last on purpose. Before it cell 5 is a run of 1; joining 2 to 5 must make cell
    // 4 a 3 and cell 5 a 4, so setting one cell updates those after it.
    for (i16 c : {2, 3, 5, 4})
        p.SetCellInvalid(c, 1, true);
    p.SetCellInvalid(3, 0, true);
    p.SetCellInvalid(3, 2, true);
    EXPECT_EQ(runs(2, 1), (std::pair<u32, u32>{1, 1}));
    EXPECT_EQ(runs(5, 1), (std::pair<u32, u32>{4, 1})) << "filling the gap renumbers what follows";
    EXPECT_EQ(runs(3, 2), (std::pair<u32, u32>{1, 3}));
    // Clearing a cell cuts both its runs: to the right 4 and 5 start again at 1 and 2, and below,
    // (3, 2) drops from 3 to 1.
    p.SetCellInvalid(3, 1, false);
    EXPECT_EQ(runs(3, 1), (std::pair<u32, u32>{0, 0}));
    EXPECT_EQ(runs(4, 1), (std::pair<u32, u32>{1, 1}));
    EXPECT_EQ(runs(5, 1), (std::pair<u32, u32>{2, 1}));
    EXPECT_EQ(runs(3, 2), (std::pair<u32, u32>{1, 1}));
    p.SetCellInvalid(4, 1, true);  // already: nothing
    EXPECT_EQ(runs(5, 1), (std::pair<u32, u32>{2, 1}));
}

// The cells of the invalid set, and whether the rectangles handed out
// cover exactly those cells, each once.
void ExpectMergeCoversExactly(ZBuffer& p, const std::set<std::pair<int, int>>& invalid, size_t* rects = nullptr)
{
    std::vector<TRect> got;
    // The callback is a plain function pointer, so the vector travels through the context
    // argument.
    p.Invalidate([](const TRect* rc, void* ctx) { static_cast<std::vector<TRect>*>(ctx)->push_back(*rc); }, &got);
    // A multiset keeps a cell that two rectangles both cover, which the size comparison below then
    // shows; a set alone would hide it.
    std::multiset<std::pair<int, int>> covered;
    for (const TRect& rc : got) {
        // Rectangles are in pixels with inclusive edges and made of whole cells, so left is a
        // multiple of 16 and right ends in the last pixel of a cell, such as 16 to 47 for columns
        // 1 and 2.
        EXPECT_EQ(rc.left % 16, 0);
        EXPECT_EQ(rc.right % 16, 15);
        for (int r = rc.top / 16; r <= rc.bottom / 16; ++r)
            for (int c = rc.left / 16; c <= rc.right / 16; ++c)
                covered.insert({c, r});
    }
    const std::set<std::pair<int, int>> once(covered.begin(), covered.end());
    EXPECT_EQ(once, invalid);
    EXPECT_EQ(covered.size(), invalid.size()) << "a cell in two rectangles";
    // Handing out the rectangles also uses them up: the invalid marks and both run counters must
    // be zero afterwards, ready for the next round.
    for (i16 r = 0; r < p.GetRows(); ++r)
        for (i16 c = 0; c < p.GetColumns(); ++c)
            EXPECT_EQ(p.GetCell(c, r)->dwFlags & (ZCELL_INVALID | ZCELL_RUN_MASK << ZCELL_HRUN_SHIFT |
                                                   ZCELL_RUN_MASK << ZCELL_VRUN_SHIFT),
                      0u);
    if (rects)
        *rects = got.size();
}

TEST_F(ZBufferTest, InvalidCellsMergeIntoRectanglesThatCoverExactlyThem)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> cells;
        size_t rects;
    };
    std::vector<std::pair<int, int>> all, block, ell;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 10; ++c)
            all.push_back({c, r});
    for (int r = 2; r <= 4; ++r)
        for (int c = 3; c <= 7; ++c)
            block.push_back({c, r});
    // Column 1 from row 0 to 3, then row 3 on to column 5: eight cells that no single rectangle
    // can cover exactly, so two is the least.
    for (int r = 0; r < 4; ++r)
        ell.push_back({1, r});
    for (int c = 2; c < 6; ++c)
        ell.push_back({c, 3});
    const Case cases[] = {
        {"whole grid", all, 1},
        {"one block", block, 1},
        {"an L", ell, 2},
        {"single cell", {{9, 7}}, 1},
        {"diagonal", {{0, 0}, {1, 1}, {2, 2}}, 3},
        {"column", {{4, 0}, {4, 1}, {4, 2}, {4, 3}}, 1},
    };
    for (const Case& c : cases) {
        ZBuffer p;
        p.SetMode(ZBuffer::MODE_PIXEL);
        ASSERT_EQ(p.Init(&view), ERR_NOERR);
        for (auto [col, row] : c.cells)
            p.SetCellInvalid(static_cast<i16>(col), static_cast<i16>(row), true);
        // These counters are global and never reset here, so only their growth during the one
        // merge is compared.
        const u32 calls = g_dwZBufInvalidates, cells = g_dwZBufInvalidCells, rectsBefore = g_dwZBufInvalidRects;
        size_t rects = 0;
        ExpectMergeCoversExactly(p, {c.cells.begin(), c.cells.end()}, &rects);
        EXPECT_EQ(rects, c.rects) << c.what;
        EXPECT_EQ(g_dwZBufInvalidates - calls, 1u);
        EXPECT_EQ(g_dwZBufInvalidCells - cells, c.cells.size());
        EXPECT_EQ(g_dwZBufInvalidRects - rectsBefore, rects);
    }
    // Random sets.
    std::mt19937 rnd(77);
    for (int round = 0; round < 200; ++round) {
        ZBuffer p;
        p.SetMode(ZBuffer::MODE_PIXEL);
        ASSERT_EQ(p.Init(&view), ERR_NOERR);
        std::set<std::pair<int, int>> cells;
        // From 1 to 9 in ten cells are set, running from sparse to nearly full grids as the rounds
        // go on. The fixed seed gives the same sets on each run.
        const int density = 1 + round % 9;
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 10; ++c)
                if (rnd() % 10 < u32(density))
                    cells.insert({c, r});
        // Set in a random order, some twice, some cleared again.
        for (auto [c, r] : cells)
            p.SetCellInvalid(static_cast<i16>(c), static_cast<i16>(r), true);
        // A random cell may not be in the set; clearing it must then change nothing, just as erase
        // does. Clearing inside a block splits its runs, which the merge has to respect.
        for (int k = 0; k < 5; ++k) {
            const int c = static_cast<int>(rnd() % 10), r = static_cast<int>(rnd() % 8);
            p.SetCellInvalid(static_cast<i16>(c), static_cast<i16>(r), false);
            cells.erase({c, r});
        }
        ExpectMergeCoversExactly(p, cells);
    }
}

// Random scenes built twice, once in each mode: after every step the
// pixel-mode view bitmap, and a screen updated only through its merged
// rectangles, show what cell mode paints over the whole view.
class RandomScene {
public:
    // The seed fixes the whole scene: images, steps and their values all draw from the one
    // generator in a fixed order, so an extra draw anywhere changes what follows.
    explicit RandomScene(u32 seed) : rnd(seed)
    {
        EXPECT_EQ(viewBits.Create(W, H, PF_8, nullptr), ERR_NOERR);
        EXPECT_EQ(screen.Create(W, H, PF_8, nullptr), ERR_NOERR);
        pix.SetMode(ZBuffer::MODE_PIXEL);
        EXPECT_EQ(pix.Init(&viewBits), ERR_NOERR);
        // Takes its size from the same bitmap but is never asked to update it here; Same() has it
        // paint into a bitmap of its own.
        EXPECT_EQ(cell.Init(&viewBits), ERR_NOERR);
        for (int i = 0; i < 8; ++i) {
            const i16 w = static_cast<i16>(4 + rnd() % 40), h = static_cast<i16>(4 + rnd() % 40);
            images.push_back(Noise(w, h));
        }
        background = Noise(W, H);
        // Entry 0 of objs, opaque and as large as the view. Its explicit z 1 also sets the global
        // z counter, so the scene's automatic z values do not depend on earlier scenes.
        Add({0, 0, W - 1, H - 1}, 1, background.get(), NO_TRANSPARENT);
    }
    ~RandomScene()
    {
        // Both buffers must let go of their objects before the members are destroyed, since objs
        // is the first to go.
        for (auto& [c, p] : objs) {
            cell.RemoveObject(c.get());
            pix.RemoveObject(p.get());
        }
    }

    void Step()
    {
        // Below four objects the step is always an addition, so the other operations have
        // something to work on. After that two of six choices add and one removes, and the scene
        // tends to grow.
        const u32 op = objs.size() < 4 ? 0 : rnd() % 6;
        // Starts at 1 so that the background is never moved, re-sorted, toggled or removed. With
        // the background alone i is 1, past the end, but then op is 0 and i is not used.
        const size_t i = 1 + rnd() % (objs.size() - 1 ? objs.size() - 1 : 1);
        switch (op) {
        case 0:
        case 1: {
            CBitmap* img = images[rnd() % images.size()].get();
            // Sometimes larger than the image, sometimes across the edge.
            const i16 x = static_cast<i16>(static_cast<i32>(rnd() % (W + 40)) - 20);
            const i16 y = static_cast<i16>(static_cast<i32>(rnd() % (H + 40)) - 20);
            // One time in three the rectangle may exceed the image by up to 19 pixels, giving
            // places inside the object that have no pixel.
            const i16 grow = rnd() % 3 ? 0 : static_cast<i16>(rnd() % 20);
            const TRect rc{x, y, static_cast<i16>(x + img->GetWidth() - 1 + grow),
                           static_cast<i16>(y + img->GetHeight() - 1 + grow)};
            // The colours 0 to 3 all occur in the noise, which uses 0 to 5, so a transparent
            // colour really opens holes.
            const u32 transparent = rnd() % 3 ? rnd() % 4 : NO_TRANSPARENT;
            Add(rc, static_cast<u8>(rnd() % 6), img, transparent);
            break;
        }
        case 2: {
            if (objs.size() < 2)
                break;
            // The new place, up to 20 pixels away on either axis, is worked out once and given to
            // both twins; drawing it separately would let the two scenes drift apart.
            TRect rc = objs[i].first->GetObjRect();
            OffsetRect(&rc, static_cast<i16>(static_cast<i32>(rnd() % 41) - 20),
                       static_cast<i16>(static_cast<i32>(rnd() % 41) - 20));
            EXPECT_EQ(cell.MoveObject(objs[i].first.get(), &rc), ERR_NOERR);
            EXPECT_EQ(pix.MoveObject(objs[i].second.get(), &rc), ERR_NOERR);
            break;
        }
        case 3: {
            if (objs.size() < 2)
                break;
            const u8 z = static_cast<u8>(1 + rnd() % 6);
            cell.SetZ(objs[i].first.get(), z);
            pix.SetZ(objs[i].second.get(), z);
            break;
        }
        case 4: {
            if (objs.size() < 2)
                break;
            const bool visible = !objs[i].first->IsVisible();
            // Cell mode is painted over the whole view each time, so the flag is enough. The
            // pixel-mode twin is changed through its buffer, which must learn what to redraw.
            objs[i].first->SetVisibleFlag(visible);
            pix.SetVisible(objs[i].second.get(), visible);
            break;
        }
        default:
            if (objs.size() < 2)
                break;
            // Out of both buffers first, because erase destroys the two objects.
            cell.RemoveObject(objs[i].first.get());
            pix.RemoveObject(objs[i].second.get());
            objs.erase(objs.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }

    // Pixel mode's redraw, its rectangles copied to the screen; false at
    // the first pixel that differs from cell mode's painting.
    bool Same(std::string* where)
    {
        // When Update reports nothing to do, no rectangle is copied, and the screen must already
        // be right from the steps before.
        if (pix.Update())
            pix.Invalidate(
                [](const TRect* rc, void* ctx) {
                    auto* self = static_cast<RandomScene*>(ctx);
                    CMemoryDC dc(&self->screen);
                    // Copies the rectangle to the same place without a transparent colour, so
                    // pixels of colour 0 overwrite old ones too.
                    dc.DrawBitmap(&self->viewBits, rc->left, rc->top, RectWidth(*rc), RectHeight(*rc), rc->left,
                                  rc->top, NO_TRANSPARENT, TColorMap::None());
                },
                this);
        CBitmap painted;
        EXPECT_EQ(painted.Create(W, H, PF_8, nullptr), ERR_NOERR);
        {
            CMemoryDC dc(&painted);
            const TRect all{0, 0, W - 1, H - 1};
            cell.DrawObjects(&dc, &all);
        }
        for (i16 y = 0; y < H; ++y)
            for (i16 x = 0; x < W; ++x) {
                const u32 want = painted.GetPixel(x, y);
                // The two comparisons catch different faults: the view bitmap differs when pixel
                // mode redraws wrongly, the screen alone when a changed cell was left out of the
                // rectangles.
                if (viewBits.GetPixel(x, y) != want || screen.GetPixel(x, y) != want) {
                    *where = std::to_string(x) + "," + std::to_string(y) + ": cell mode " + std::to_string(want) +
                             ", pixel mode " + std::to_string(viewBits.GetPixel(x, y)) + ", screen " +
                             std::to_string(screen.GetPixel(x, y));
                    return false;
                }
            }
        return true;
    }

private:
    // 7 by 5 whole cells.
    static constexpr i16 W = 112, H = 80;

    std::unique_ptr<CBitmap> Noise(i16 w, i16 h)
    {
        auto b = std::make_unique<CBitmap>();
        EXPECT_EQ(b->Create(w, h, PF_8, nullptr), ERR_NOERR);
        // Few colours, so transparent runs and equal pixels occur.
        for (i16 y = 0; y < h; ++y)
            for (i16 x = 0; x < w; ++x)
                b->SetPixel(x, y, rnd() % 6);
        return b;
    }

    // Adds one object to each buffer with the same image, transparent colour, rectangle and z. The
    // image stays the scene's and is shared by both.
    void Add(TRect rc, u8 z, CBitmap* img, u32 transparent)
    {
        auto c = std::make_unique<CZObj>(), p = std::make_unique<CZObj>();
        for (CZObj* o : {c.get(), p.get()}) {
            o->SetBitmap(img);
            o->SetTransparent(transparent);
        }
        c->InitPlace(rc, z);
        EXPECT_EQ(cell.AddObject(c.get()), ERR_NOERR);
        // The automatic z the first got, for its twin.
        p->InitPlace(rc, c->GetZ());
        EXPECT_EQ(pix.AddObject(p.get()), ERR_NOERR);
        objs.push_back({std::move(c), std::move(p)});
    }

    std::mt19937 rnd;
    CBitmap viewBits, screen;
    ZBuffer cell, pix;
    std::unique_ptr<CBitmap> background;
    std::vector<std::unique_ptr<CBitmap>> images;
    // The cell-mode object and its pixel-mode twin. The buffers hold plain pointers to them, which
    // stay valid when the vector grows or closes a gap.
    std::vector<std::pair<std::unique_ptr<CZObj>, std::unique_ptr<CZObj>>> objs;
};

TEST(ZBufferModes, PixelModePaintsWhatCellModePaintsInRandomScenes)
{
    for (u32 seed = 1; seed <= 12; ++seed) {
        RandomScene scene(seed);
        for (int step = 0; step < 60; ++step) {
            // Compared after every step, so a difference is reported at the step that brought it
            // in; the seed and step number are enough to replay it.
            scene.Step();
            std::string where;
            ASSERT_TRUE(scene.Same(&where)) << "seed " << seed << " step " << step << " at " << where;
        }
    }
}

}  // namespace
