/*
 * Packs and unpacks a buffer in mode 0xC4, then provokes the numbered errors for short output
 * buffers and a wrong mode.
 */
#include <gtest/gtest.h>

#include <vector>

#include "srclib/files/lzssfunc.h"

namespace {

// The setup's paged files use mode 0xC4; its errors are plain numbers.
TEST(SetupLzss, SameStreamAndNumberedErrors)
{
    std::vector<u8> src(3000);
    // Mixes 120 bytes of a short repeating pattern with 131 faster-changing ones in each 251.
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<u8>(i % 251 < 120 ? i % 7 : i * 13);
    std::vector<u8> packed(4000);
    // Holds the buffer's capacity going in and the packed size coming out.
    u32 n = static_cast<u32>(packed.size());
    ASSERT_EQ(0u, LzssCompress(src.data(), 3000, packed.data(), &n, 0xC4, nullptr));
    std::vector<u8> back(3000);
    u32 m = 3000;
    ASSERT_EQ(0u, LzssDecompress(packed.data(), n, back.data(), &m, 0xC4));
    EXPECT_EQ(src, back);

    u32 small = 10;
    EXPECT_EQ(0xFF22u, LzssCompress(src.data(), 3000, packed.data(), &small, 0xC4, nullptr));
    m = 100;
    EXPECT_EQ(0xFF22u, LzssDecompress(packed.data(), n, back.data(), &m, 0xC4));
    m = 3000;
    EXPECT_EQ(0xFFB0u, LzssDecompress(packed.data(), n, back.data(), &m, 0xC6));
}

}  // namespace
