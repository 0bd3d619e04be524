// Copies between pictures of one format without a key: rows of every width
// between two pictures and within one picture moved sideways over itself, as
// a scroll does, against memmove of each row.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "srclib/copyxtoy.h"

namespace {

using Copier = ERR (*)(PIXELCONV_ARGS);

TEST(CopySameFormat, RowsOfEveryWidthMoveAsMemmoveMovesThem)
{
    struct Format {
        const char* name;
        Copier copy;
        int bytes;
    };
    const Format formats[] = {{"8", Copy8To8, 1}, {"16", Copy16To16, 2}, {"24", Copy24To24, 3}};
    constexpr int kPitch = 320, kRows = 3;
    for (const Format& f : formats) {
        for (int w = 1; w * f.bytes <= 100; ++w) {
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

}  // namespace
