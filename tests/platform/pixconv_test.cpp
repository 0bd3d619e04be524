// The 8-bit to 32-bit row conversion: the fast path gives what the plain
// loop gives, on every row length around its 64-pixel steps, and writes
// nothing past a row.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/pixconv.h"

namespace {

TEST(IndexedToPixels, AgreesWithThePlainLoopAndStaysInsideEachRow)
{
    std::mt19937 rng(11);
    uint32_t lut[256];
    for (uint32_t& v : lut)
        v = rng();
    const struct {
        int width, height;
    } cases[] = {{1, 1}, {3, 2}, {63, 17}, {64, 17}, {65, 17}, {127, 9}, {128, 8}, {130, 17}, {640, 3}, {1000, 2}};
    for (const auto& c : cases) {
        const int srcStride = c.width + 5, dstStride = c.width + 7;
        std::vector<uint8_t> src(static_cast<size_t>(srcStride) * c.height);
        for (uint8_t& b : src)
            b = static_cast<uint8_t>(rng());
        std::vector<uint32_t> fast(static_cast<size_t>(dstStride) * c.height, 0xDEADBEEF);
        std::vector<uint32_t> plain = fast;
        winimpl::IndexedToPixels(src.data(), srcStride, fast.data(), dstStride, c.width, c.height, lut);
        winimpl::IndexedToPixelsPlain(src.data(), srcStride, plain.data(), dstStride, c.width, c.height, lut);
        ASSERT_EQ(fast, plain) << c.width << "x" << c.height;
        for (int y = 0; y < c.height; ++y) {
            EXPECT_EQ(plain[static_cast<size_t>(y) * dstStride], lut[src[static_cast<size_t>(y) * srcStride]]);
            EXPECT_EQ(plain[static_cast<size_t>(y) * dstStride + c.width], 0xDEADBEEFu) << c.width;
        }
    }
}

// Every path the processor has, forced in turn, over random frames of every
// width up to 64 (each tall enough for the byte look-ups to take it), with
// strides that leave gaps after the rows; and the same through a table made
// ready, with which a single row takes the fast paths as well.
TEST(IndexedToPixels, EachPathAgreesWithThePlainLoopOnEveryNarrowWidth)
{
    std::mt19937 rng(23);
    for (winimpl::PixelPath path : {winimpl::PixelPath::Fastest, winimpl::PixelPath::Avx2}) {
        winimpl::UsePixelPath(path);
        SCOPED_TRACE(winimpl::PixelPathName());
        for (int width = 1; width <= 64; ++width) {
            uint32_t lut[256];
            for (uint32_t& v : lut)
                v = rng();
            const int height = 1100 / width + 2;
            const int srcStride = width + static_cast<int>(rng() % 9), dstStride = width + 1 + static_cast<int>(rng() % 9);
            std::vector<uint8_t> src(static_cast<size_t>(srcStride) * height);
            for (uint8_t& b : src)
                b = static_cast<uint8_t>(rng());
            std::vector<uint32_t> fast(static_cast<size_t>(dstStride) * height, 0xDEADBEEF);
            std::vector<uint32_t> plain = fast;
            winimpl::IndexedToPixels(src.data(), srcStride, fast.data(), dstStride, width, height, lut);
            winimpl::IndexedToPixelsPlain(src.data(), srcStride, plain.data(), dstStride, width, height, lut);
            ASSERT_EQ(fast, plain) << "width " << width;
            // Through a table made ready, one row and all of them: small
            // blocks take the byte look-ups too.
            winimpl::PixelTable table;
            winimpl::MakePixelTable(lut, &table);
            for (int rows : {1, height}) {
                std::vector<uint32_t> ready(fast.size(), 0xDEADBEEF);
                winimpl::IndexedToPixels(src.data(), srcStride, ready.data(), dstStride, width, rows, table);
                ASSERT_TRUE(std::equal(ready.begin(), ready.begin() + static_cast<ptrdiff_t>(rows) * dstStride,
                                       plain.begin()))
                    << "width " << width << ", " << rows << " rows";
                ASSERT_EQ(ready[static_cast<size_t>(rows) * dstStride - 1], 0xDEADBEEFu) << "width " << width;
            }
        }
    }
    winimpl::UsePixelPath(winimpl::PixelPath::Fastest);
}

}  // namespace
