// Copies between pictures of one format: without a key, rows of every width
// between two pictures and within one picture moved sideways over itself, as
// a scroll does, against memmove of each row; with a key, rows of every
// width against the rule pixel by pixel.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "srclib/gfx/copyxtoy.h"

namespace {

using Copier = ERR (*)(PIXELCONV_ARGS);

struct Format {
    const char* name;
    Copier copy;
    int bytes;
};
const Format kFormats[] = {{"8", Copy8To8, 1}, {"16", Copy16To16, 2}, {"24", Copy24To24, 3}};
// Rows of a picture with room on both sides of every width tried.
constexpr int kPitch = 320, kRows = 3;

TEST(CopySameFormat, RowsOfEveryWidthMoveAsMemmoveMovesThem)
{
    for (const Format& f : kFormats) {
        for (int w = 1; w * f.bytes <= 140; ++w) {
            const int bytes = w * f.bytes;
            std::vector<u8> picture(kPitch * kRows);
            for (size_t i = 0; i < picture.size(); ++i)
                picture[i] = static_cast<u8>(i * 37 + i / 251);
            // Into another picture, the rows apart.
            std::vector<u8> out(picture.size(), 0xEE), want(out);
            for (int y = 0; y < kRows; ++y)
                std::memmove(&want[y * kPitch + 5], &picture[y * kPitch + 3], bytes);
            ASSERT_EQ(f.copy(&picture[3], &out[5], kPitch, kPitch, static_cast<i16>(w), kRows, NO_TRANSPARENT,
                             TColorMap::None(), nullptr, nullptr),
                      ERR_NOERR);
            EXPECT_EQ(out, want) << f.name << " bits, " << w << " wide";
            // Onto itself, a few pixels to the left and to the right.
            for (int shift : {-7, -1, 1, 2, 17}) {
                std::vector<u8> self(picture), model(picture);
                const int from = 40, to = from + shift * f.bytes;
                for (int y = 0; y < kRows; ++y)
                    std::memmove(&model[y * kPitch + to], &model[y * kPitch + from], bytes);
                ASSERT_EQ(f.copy(&self[from], &self[to], kPitch, kPitch, static_cast<i16>(w), kRows, NO_TRANSPARENT,
                                 TColorMap::None(), nullptr, nullptr),
                          ERR_NOERR);
                EXPECT_EQ(self, model) << f.name << " bits, " << w << " wide, moved by " << shift;
            }
        }
    }
}

// A keyed copy leaves the target's pixel wherever the source holds the key,
// in every column of rows of every width (whole vectors of pixels and the
// pixels left over), and only the key's bits of the pixel's own width count.
TEST(CopySameFormat, KeyedRowsOfEveryWidthKeepTheTargetUnderTheKey)
{
    for (const Format& f : kFormats) {
        const u32 key = f.bytes == 1 ? 0x5Au : f.bytes == 2 ? 0x5A5Au : 0x5A5A5Au;
        auto pixelAt = [&](const std::vector<u8>& pic, size_t at) {
            u32 v = 0;
            for (int b = 0; b < f.bytes; ++b)
                v |= u32{pic[at + b]} << (8 * b);
            return v;
        };
        for (int w = 1; w * f.bytes <= 200; ++w) {
            // The key in every third pixel, shifted by the row, among others.
            std::vector<u8> picture(kPitch * kRows);
            for (size_t i = 0; i < picture.size(); ++i)
                picture[i] = static_cast<u8>(i * 37 + i / 251);
            for (int y = 0; y < kRows; ++y)
                for (int x = y % 3; x < w; x += 3)
                    for (int b = 0; b < f.bytes; ++b)
                        picture[y * kPitch + 3 + x * f.bytes + b] = static_cast<u8>(key >> (8 * b));
            std::vector<u8> out(picture.size());
            for (size_t i = 0; i < out.size(); ++i)
                out[i] = static_cast<u8>(200 - i % 97);
            std::vector<u8> want(out);
            for (int y = 0; y < kRows; ++y)
                for (int x = 0; x < w; ++x) {
                    const size_t from = y * kPitch + 3 + x * f.bytes, to = y * kPitch + 5 + x * f.bytes;
                    if (pixelAt(picture, from) != key)
                        std::memcpy(&want[to], &picture[from], f.bytes);
                }
            ASSERT_EQ(f.copy(&picture[3], &out[5], kPitch, kPitch, static_cast<i16>(w), kRows, key | 0xA5000000u,
                             TColorMap::None(), nullptr, nullptr),
                      ERR_NOERR);
            EXPECT_EQ(out, want) << f.name << " bits, " << w << " wide";
        }
    }
}

}  // namespace
