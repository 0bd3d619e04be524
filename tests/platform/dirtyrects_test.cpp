// The list of changed rectangles: what was added stays covered, sprites
// apart stay apart, and rectangles merge only where the box costs no more.
#include <gtest/gtest.h>

#include <vector>

#include "platform/dirtyrects.h"

namespace {

using winimpl::DirtyRects;

constexpr int kSide = 640;

// Every added pixel is covered by the list, and the list holds no more
// pixels than `spare` beyond those added.
void ExpectCovers(const DirtyRects& list, const std::vector<PlatRect>& added, long long spare)
{
    std::vector<int> want(kSide * kSide, 0), have(kSide * kSide, 0);
    long long wanted = 0, held = 0;
    for (const PlatRect& r : added)
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                wanted += want[y * kSide + x]++ == 0;
    for (const PlatRect& r : list)
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                held += have[y * kSide + x]++ == 0;
    for (int i = 0; i < kSide * kSide; ++i)
        ASSERT_TRUE(!want[i] || have[i]) << "pixel " << i % kSide << "," << i / kSide << " is lost";
    EXPECT_LE(held, wanted + spare);
}

TEST(DirtyRects, MergesOnlyWhereTheBoxCostsNoMore)
{
    const struct {
        const char* what;
        std::vector<PlatRect> add;
        int count;       // rectangles kept
        long long spare; // pixels held beyond those added
    } cases[] = {
        {"two sprites far apart", {{0, 0, 64, 64}, {120, 120, 184, 184}}, 2, 0},
        {"a sprite moved by a few pixels", {{10, 10, 74, 74}, {13, 12, 77, 76}}, 1, 3 * 2 * 2},
        {"side by side", {{0, 0, 30, 30}, {30, 0, 60, 30}}, 1, 0},
        {"inside another", {{0, 0, 100, 100}, {20, 20, 40, 40}}, 1, 0},
        {"around another", {{20, 20, 40, 40}, {0, 0, 100, 100}}, 1, 0},
        {"small ones near each other", {{0, 0, 8, 8}, {12, 0, 20, 8}}, 1, 4 * 8},
        {"a thin gap across wide rows", {{0, 0, 150, 40}, {0, 60, 150, 100}}, 2, 0},
        // Each new one joins a near neighbour; the two boxes stay apart.
        {"four corners", {{0, 0, 40, 40}, {50, 50, 90, 90}, {0, 50, 40, 90}, {50, 0, 90, 40}}, 2, 2 * 10 * 40},
        {"nothing", {{5, 5, 5, 50}}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DirtyRects list;
        for (const PlatRect& r : c.add)
            list.Add(r);
        EXPECT_EQ(list.Count(), c.count);
        ExpectCovers(list, c.add, c.spare);
    }
}

TEST(DirtyRects, ManyRectanglesKeepToTheLimitAndLoseNothing)
{
    // A grid of squares with gaps too wide to merge, more than the list
    // keeps, added in an order that spreads them.
    std::vector<PlatRect> added;
    for (int i = 0; i < 81; ++i) {
        const int k = (i * 37) % 81, x = (k % 9) * 70, y = (k / 9) * 70;
        added.push_back(PlatRect{x, y, x + 40, y + 40});
    }
    DirtyRects list;
    for (const PlatRect& r : added) {
        list.Add(r);
        ASSERT_LE(list.Count(), DirtyRects::kMax);
    }
    EXPECT_GT(list.Count(), 1);
    ExpectCovers(list, added, kSide * kSide);
    const PlatRect b = list.Bounds();
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.right, 600);
    EXPECT_EQ(b.bottom, 600);
    list.Clear();
    EXPECT_TRUE(list.Empty());
    EXPECT_TRUE(list.Bounds().Empty());
}

}  // namespace
