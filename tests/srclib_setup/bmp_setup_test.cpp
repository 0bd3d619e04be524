// BMP files in the installer's library: numbered errors and no LZSS pixels.
#include <gtest/gtest.h>

#include <vector>

#include "srclib/core/primitives.h"
#include "srclib/gfx/bmp.h"
#include "support/vecfile.h"

using testsupport::CVecFile;

namespace {

// A 3 x 2 8-bit file with two colours, as written.
std::vector<u8> Small()
{
    CBitmap b;
    CPalette* pal = new CPalette;
    EXPECT_EQ(pal->SetSize(2), ERR_NOERR);
    EXPECT_EQ(b.Create(3, 2, PF_8, pal, BL_BACKWARD), ERR_NOERR);
    // Lays out a checkerboard: row 0 is 0 1 0 and row 1 is 1 0 1.
    for (i16 y = 0; y < 2; ++y)
        for (i16 x = 0; x < 3; ++x)
            b.SetPixel(x, y, (x + y) % 2);
    CVecFile f;
    EXPECT_EQ(BMPWrite(&f, &b, BL_BACKWARD), ERR_NOERR);
    return f.data;
}

}  // namespace

TEST(BmpSetup, ErrorsAreTheInstallersNumbers)
{
    ERR err = 0;
    EXPECT_EQ(BMPRead(nullptr, &err, FALSE), nullptr);
    EXPECT_EQ(err, 0x38020008u);
    std::vector<u8> bad = Small();
    // Spoils the first letter of the "BM" signature.
    bad[0] = 'X';
    CVecFile f1(bad);
    EXPECT_EQ(BMPRead(&f1, &err, FALSE), nullptr);
    EXPECT_EQ(err, 0x38020009u);
    std::vector<u8> four = Small();
    // Offset 28 holds the bits per pixel in a BMP header. A depth of 4 is refused with a different
    // number than a bad signature.
    WriteU16LE(&four[28], 4);
    CVecFile f2(four);
    EXPECT_EQ(BMPRead(&f2, &err, FALSE), nullptr);
    EXPECT_EQ(err, 0x23u);
    CVecFile f3;
    EXPECT_EQ(BMPWrite(&f3, nullptr, BL_BACKWARD), 0xFF23u);
}

TEST(BmpSetup, LzssPixelsAreReadAsStored)
{
    std::vector<u8> file = Small();
    // Offsets 30 and 34 are the header's compression and image size fields. The pixels themselves
    // stay unpacked, and the reader must take them as they are.
    MemCpy(&file[30], "LZSS", 4);
    WriteU32LE(&file[34], 3);
    CVecFile f(file);
    ERR err = 1;
    CBitmap* b = BMPRead(&f, &err, FALSE);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(err, 0u);
    // The checkerboard of Small gives (2 + 1) % 2 = 1 here and (2 + 0) % 2 = 0 in the other row.
    EXPECT_EQ(b->GetPixel(2, 1), 1u);
    EXPECT_EQ(b->GetPixel(2, 0), 0u);
    delete b;
}
