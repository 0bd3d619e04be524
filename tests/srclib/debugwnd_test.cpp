#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "srclib/debugwnd.h"
#include "support/rects.h"

using testsupport::Rc;

namespace {

// Records the pixels set, in order.
struct PixelLog : CDC {
    void SetPixel(i16 x, i16 y, u32 pixel) override
    {
        log.push_back(std::to_string(x) + "," + std::to_string(y) + (pixel == 1 ? "a" : "b"));
    }
    std::vector<std::string> log;
};

}  // namespace

TEST(DottedRect, TheDotsRunClockwiseWithTheirPeriodCarriedRoundTheCorners)
{
    const std::vector<std::string> want = {"0,0a", "1,0b", "4,0a", "5,0b", "7,1a", "7,2b",
                                           "5,3a", "4,3b", "1,3a", "0,3b"};
    for (const TRect& r : {Rc(0, 0, 7, 3), Rc(7, 3, 0, 0)}) {
        PixelLog dc;
        DrawDottedRect(&dc, r, 0, 1, 2);
        EXPECT_EQ(dc.log, want);
    }
    // Phase 1: the top walk ends at 9, two past the corner, so the right
    // edge starts at 2; it ends at 6, three past, so the bottom starts at
    // 4; that ends at 0, so the left edge starts at its bottom.
    PixelLog dc;
    DrawDottedRect(&dc, Rc(0, 0, 7, 3), 1, 1, 2);
    EXPECT_EQ(dc.log, (std::vector<std::string>{"1,0a", "2,0b", "5,0a", "6,0b", "7,2a", "7,3b", "4,3a", "3,3b",
                                                "0,3a", "0,2b"}));
}
