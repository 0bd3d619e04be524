/*
 * Checks reading, writing and saving of BMP pictures, plain and with LZSS-packed pixels. Prepared
 * files are loaded and their pixels compared with raw RGB dumps, and what is written goes back
 * through the reader or through ImageMagick. Damaged input is made by building a small valid file
 * in memory and editing single header fields at their byte offsets. The LZSS tests then follow
 * packed pixels past loading, because they are decoded when the bitmap's memory is first locked
 * and the decoded copy is given up at the last unlock.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "drawtest.h"
#include "platform/hostpath.h"
#include "srclib/core/primitives.h"
#include "srclib/files/winfile.h"
#include "srclib/gfx/bmp.h"
#include "srclib/gfx/memdc.h"
#include "support/corpus.h"
#include "support/filelayer.h"
#include "support/testsupport.h"
#include "support/vecfile.h"

using drawtest::Pixels;
using testsupport::CVecFile;

namespace {

std::string Fixture(const std::string& name) { return std::string(TEST_DATA_DIR) + "/bmp/" + name; }

// A file that cannot be opened gives an empty vector instead of an error.
std::vector<u8> ReadHost(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The pixels as red, green, blue bytes, top row first: palette colours for 8
// bits, 5- and 6-bit channels widened as ImageMagick widens them.
std::vector<u8> Rgb(CBitmap& b)
{
    // A pixel outside the palette or a format not handled below makes the whole result empty, so
    // it cannot pass for a real picture.
    std::vector<u8> out;
    std::vector<TColorRec> pal;
    if (CPalette* p = b.GetPalette())
        for (u32 i = 0; i < p->GetCount(); ++i) {
            TColorRec c;
            p->GetEntry(i, &c);
            pal.push_back(c);
        }
    // Repeats the top bits in the low ones so that the full range is reached: 31 becomes 248 + 7 =
    // 255, and 16 becomes 128 + 4 = 132. With 6 bits, 32 becomes 128 + 2 = 130.
    auto widen = [](u32 c) { return u8((c << 3) | (c >> 2)); };
    auto widen6 = [](u32 c) { return u8((c << 2) | (c >> 4)); };
    for (u32 v : Pixels(b)) {
        switch (b.GetFormat()) {
        case PF_8:
            if (v >= pal.size())
                return {};
            out.insert(out.end(), {pal[v].red, pal[v].green, pal[v].blue});
            break;
        case PF_555: out.insert(out.end(), {widen(v >> 10 & 31), widen(v >> 5 & 31), widen(v & 31)}); break;
        case PF_565: out.insert(out.end(), {widen(v >> 11 & 31), widen6(v >> 5 & 63), widen(v & 31)}); break;
        case PF_24: out.insert(out.end(), {u8(v >> 16), u8(v >> 8), u8(v)}); break;
        default: return {};
        }
    }
    return out;
}

std::unique_ptr<CBitmap> ReadBytes(const std::vector<u8>& bytes, ERR* err, BOOL headerOnly = FALSE)
{
    // This file is gone when the function returns, so the bitmap must itself hold whatever it
    // needs later, packed pixels included.
    CVecFile f(bytes);
    return std::unique_ptr<CBitmap>(BMPRead(&f, err, headerOnly));
}

std::vector<u8> WriteBytes(CBitmap* b, i16 layout, ERR expect = ERR_NOERR)
{
    // The bytes are returned even when an error is expected. Writing with a layout can also turn
    // the rows of the bitmap passed in, so a caller that needs the old order must look first.
    CVecFile f;
    EXPECT_EQ(BMPWrite(&f, b, layout), expect);
    return f.data;
}

// An 8-bit bitmap of the given size whose pixels run through the palette.
std::unique_ptr<CBitmap> Picture(i16 w, i16 h, i16 layout = BL_BACKWARD, int colors = 64)
{
    // The colour index is (x / 4 + y / 3) % colors, so x = 9, y = 7 gives 2 + 2 = 4. The runs of
    // equal pixels let the LZSS writer make the file smaller; without that it would write the
    // pixels plain.
    auto b = std::make_unique<CBitmap>();
    std::vector<TColorRec> c;
    for (int i = 0; i < colors; ++i)
        c.push_back(drawtest::Rgb(i * 3, 255 - i, i * 7));
    EXPECT_EQ(b->Create(w, h, PF_8, drawtest::MakePalette(c), layout), ERR_NOERR);
    for (i16 y = 0; y < h; ++y)
        for (i16 x = 0; x < w; ++x)
            b->SetPixel(x, y, u32((x / 4 + y / 3) % colors));
    return b;
}

// Real files reached through drive paths (Z: is the host's root).
class BmpFiles : public testsupport::FileLayerTest {
protected:
    BmpFiles() : FileLayerTest(8) {}
    static std::string Z(const std::string& host) { return PlatHostToZ(host); }
    testsupport::TempDir dir{"bmp"};
};

// In the rows that expect an error just the name and the error are used; the other fields are
// fillers.
struct FixtureCase {
    const char* file;
    ERR err;
    i16 width, height, format;
    int pitchSign;  // +1 rows top-down in memory, -1 bottom-up
    u32 colors;     // palette entries, 0 for none
};

const FixtureCase kFixtures[] = {
    {"im_pal8_v3.bmp", ERR_NOERR, 37, 23, PF_8, -1, 256},
    {"im_rgb24_v3.bmp", ERR_NOERR, 37, 23, PF_24, -1, 0},
    {"im_pal8_v5.bmp", ERR_NOERR, 37, 23, PF_8, -1, 256},
    {"im_rgb24_v5.bmp", ERR_NOERR, 37, 23, PF_24, -1, 0},
    {"py_pal8_256.bmp", ERR_NOERR, 13, 7, PF_8, -1, 256},
    {"py_pal8_topdown.bmp", ERR_NOERR, 10, 6, PF_8, +1, 40},
    {"py_pal8_mb.bmp", ERR_NOERR, 5, 4, PF_8, -1, 20},
    {"py_rgb16_555.bmp", ERR_NOERR, 11, 5, PF_555, -1, 0},
    {"py_rgb16_565masks.bmp", ERR_NOERR, 6, 4, PF_565, +1, 0},
    {"im_rgb16_565.bmp", ERR_NOERR, 37, 23, PF_565, -1, 0},
    {"im_rgb16_555.bmp", ERR_NOERR, 37, 23, PF_555, -1, 0},
    {"py_rgb24_table.bmp", ERR_NOERR, 7, 3, PF_24, -1, 0},
    {"py_lzss_b3.bmp", ERR_NOERR, 30, 9, PF_8, -1, 32},
    {"py_lzss_mode0.bmp", ERR_NOERR, 17, 6, PF_8, -1, 32},
    {"py_lzss_sszl.bmp", ERR_NOERR, 12, 4, PF_8, -1, 32},
    {"im_core.bmp", BMP_BADFILEFORMAT, 0, 0, PF_NONE, 0, 0},
    {"im_mono.bmp", BMPBADTYPE, 0, 0, PF_NONE, 0, 0},
    {"im_rgba32.bmp", BMPBADTYPE, 0, 0, PF_NONE, 0, 0},
    {"py_bits4.bmp", BMPBADTYPE, 0, 0, PF_NONE, 0, 0},
    {"py_bits32.bmp", BMPBADTYPE, 0, 0, PF_NONE, 0, 0},
    {"im_rle8.bmp", BMPBADTYPE, 0, 0, PF_NONE, 0, 0},
};

}  // namespace

TEST_F(BmpFiles, FixturesLoadWithTheirPixelsOrAreRefused)
{
    for (const FixtureCase& c : kFixtures) {
        SCOPED_TRACE(c.file);
        // Starts as an error no row expects, so a load that never sets it fails the check.
        ERR err = ERR_UNKNOWN;
        std::unique_ptr<CBitmap> b(BMPLoad(Z(Fixture(c.file)).c_str(), &err, FALSE));
        ASSERT_EQ(err, c.err);
        if (c.err) {
            EXPECT_EQ(b, nullptr);
            continue;
        }
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetWidth(), c.width);
        EXPECT_EQ(b->GetHeight(), c.height);
        EXPECT_EQ(b->GetFormat(), c.format);
        EXPECT_EQ(b->GetPitch() > 0 ? 1 : -1, c.pitchSign);
        // The pitch is negative for rows stored bottom-up, hence the absolute value: 37 pixels of
        // 8 bits take 40 bytes a row, and 23 rows make 920.
        EXPECT_EQ(b->m_dwSize, u32(std::abs(b->GetPitch())) * u32(c.height));
        EXPECT_EQ(b->GetPalette() ? b->GetPalette()->GetCount() : 0, c.colors);
        EXPECT_EQ(Rgb(*b), ReadHost(Fixture(std::string(c.file) + ".rgb")));
    }
}

TEST_F(BmpFiles, ImageMagickReadsWhatIsWritten)
{
    for (const FixtureCase& c : kFixtures) {
        if (c.err)
            continue;
        SCOPED_TRACE(c.file);
        ERR err = ERR_UNKNOWN;
        std::unique_ptr<CBitmap> b(BMPLoad(Z(Fixture(c.file)).c_str(), &err, FALSE));
        ASSERT_NE(b, nullptr);
        std::string out = dir.path + "/out.bmp", rgb = dir.path + "/out.rgb";
        ASSERT_EQ(BMPSave(Z(out).c_str(), b.get(), BL_BACKWARD), ERR_NOERR);
        // A second, independent reader turns the saved file into raw RGB. An error made alike in
        // BMPRead and BMPWrite would slip through a plain round trip but not through this.
        std::string cmd = "convert " + out + " rgb:" + rgb;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << "ImageMagick is needed (scripts/test.sh installs it): " << cmd;
        EXPECT_EQ(ReadHost(rgb), ReadHost(Fixture(std::string(c.file) + ".rgb")));
    }
}

TEST(Bmp, A256ColourBottomUpFileIsWrittenBackByteForByte)
{
    std::vector<u8> file = ReadHost(Fixture("py_pal8_256.bmp"));
    ERR err = ERR_UNKNOWN;
    auto b = ReadBytes(file, &err);
    ASSERT_EQ(err, ERR_NOERR);
    std::vector<u8> out = WriteBytes(b.get(), BL_BACKWARD);
    EXPECT_EQ(out, file);
    // Offsets 46 and 50 are the header's counts of used and important colours. The writer fills in
    // both, so a file can only match byte for byte if it has them set as well.
    EXPECT_EQ(ReadU32LE(&out[46]), 256u);
    EXPECT_EQ(ReadU32LE(&out[50]), 256u);
}

TEST(Bmp, ATopDownFileIsWrittenBottomUpWithItsRowsTurned)
{
    ERR err = ERR_UNKNOWN;
    auto b = ReadBytes(ReadHost(Fixture("py_pal8_topdown.bmp")), &err);
    ASSERT_EQ(err, ERR_NOERR);
    // Must be taken before the write, which turns the rows of this same bitmap.
    std::vector<u8> before = Rgb(*b);
    std::vector<u8> out = WriteBytes(b.get(), BL_BACKWARD);
    EXPECT_LT(b->GetPitch(), 0);  // the bitmap keeps the new order
    // Offset 22 is the height; a positive value means the bottom row comes first.
    EXPECT_EQ(ReadI32LE(&out[22]), 6);
    auto back = ReadBytes(out, &err);
    ASSERT_EQ(err, ERR_NOERR);
    EXPECT_EQ(Rgb(*back), before);
    // Layout 0 writes the rows as they are: top-down, with a negative height.
    b->SetBitsLayout(BL_FORWARD);
    out = WriteBytes(b.get(), 0);
    EXPECT_EQ(ReadI32LE(&out[22]), -6);
}

TEST(Bmp, A565BitmapIsWrittenWithItsMasksAndReadBackAs565)
{
    CBitmap b;
    ASSERT_EQ(b.Create(3, 2, PF_565, nullptr, BL_BACKWARD), ERR_NOERR);
    // Each channel at its full value, all bits set, then small and mixed values that would change
    // if a green bit were lost: 0x0841 is red 1, green 2, blue 1.
    const u32 values[] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0841, 0x1234};
    for (int i = 0; i < 6; ++i)
        b.SetPixel(i16(i % 3), i16(i / 3), values[i]);
    // The LZSS writer writes such pixels plain, masks and all.
    CVecFile lzss;
    ASSERT_EQ(BMPWriteLzss(&lzss, &b, BL_BACKWARD, 0xC4), ERR_NOERR);
    for (const std::vector<u8>& out : {WriteBytes(&b, BL_BACKWARD), lzss.data}) {
        // 54 bytes of headers, three masks of 4 bytes, and two rows of 3 x 2 = 6 bytes padded to
        // 8. The pixels therefore start at 54 + 12 = 66.
        ASSERT_EQ(out.size(), 54u + 12u + 16u);
        EXPECT_EQ(ReadU32LE(&out[2]), out.size());
        EXPECT_EQ(ReadU32LE(&out[10]), 66u);
        EXPECT_EQ(ReadU16LE(&out[28]), 16);
        // Code 3 at offset 30 says that channel masks follow the header.
        EXPECT_EQ(ReadU32LE(&out[30]), 3u);
        EXPECT_EQ(ReadU32LE(&out[54]), 0xF800u);
        EXPECT_EQ(ReadU32LE(&out[58]), 0x07E0u);
        EXPECT_EQ(ReadU32LE(&out[62]), 0x001Fu);
        ERR err = ERR_UNKNOWN;
        auto back = ReadBytes(out, &err);
        ASSERT_EQ(err, ERR_NOERR);
        EXPECT_EQ(back->GetFormat(), PF_565);
        EXPECT_EQ(Pixels(*back), Pixels(b));
        // The masks must be read even when the pixels are not, since they alone tell 5-6-5 from
        // 5-5-5.
        auto head = ReadBytes(out, &err, TRUE);
        ASSERT_EQ(err, ERR_NOERR);
        EXPECT_EQ(head->GetFormat(), PF_565);
    }
    // A 5-5-5 bitmap stays as it was: no masks.
    CBitmap plain;
    ASSERT_EQ(plain.Create(3, 2, PF_555, nullptr, BL_BACKWARD), ERR_NOERR);
    const std::vector<u8> out = WriteBytes(&plain, BL_BACKWARD);
    EXPECT_EQ(out.size(), 54u + 16u);
    EXPECT_EQ(ReadU32LE(&out[30]), 0u);
}

TEST(Bmp, A32BitBitmapIsWrittenButNotRead)
{
    CBitmap b;
    ASSERT_EQ(b.Create(2, 2, PF_32, nullptr, BL_BACKWARD), ERR_NOERR);
    b.SetPixel(1, 0, 0x00123456);
    std::vector<u8> out = WriteBytes(&b, BL_BACKWARD);
    EXPECT_EQ(out.size(), 54u + 16u);
    EXPECT_EQ(ReadU16LE(&out[28]), 32);
    // Starts as success, so the refusal has to come from the reader.
    ERR err = ERR_NOERR;
    EXPECT_EQ(ReadBytes(out, &err), nullptr);
    EXPECT_EQ(err, BMPBADTYPE);
}

TEST(Bmp, AHeaderOnlyReadGivesTheSizesWithoutPixels)
{
    ERR err = ERR_UNKNOWN;
    auto b = ReadBytes(ReadHost(Fixture("im_pal8_v3.bmp")), &err, TRUE);
    ASSERT_EQ(err, ERR_NOERR);
    EXPECT_EQ(b->GetWidth(), 37);
    EXPECT_EQ(b->GetHeight(), 23);
    EXPECT_EQ(b->GetFormat(), PF_8);
    // 37 bytes rounded up to a multiple of 4 make 40, negative because the rows are bottom-up.
    EXPECT_EQ(b->GetPitch(), -40);
    EXPECT_EQ(b->GetPalette(), nullptr);
    EXPECT_FALSE(b->HasBits());
    // Pixels that lie beyond the file's end do not matter to a header read.
    std::vector<u8> cut = ReadHost(Fixture("im_pal8_v3.bmp"));
    // Leaves the 54 header bytes and 6 more, so the palette is cut off along with the pixels.
    cut.resize(60);
    EXPECT_NE(ReadBytes(cut, &err, TRUE), nullptr);
}

TEST_F(BmpFiles, GetSizeAnswersTheStoredSize)
{
    u16 w = 0, h = 0;
    EXPECT_EQ(BMPGetSize(Z(Fixture("py_pal8_topdown.bmp")).c_str(), &w, &h), ERR_NOERR);
    EXPECT_EQ(w, 10);
    // The rows of this file run top-down, which the format marks with a negative height; the
    // answer is the plain 6.
    EXPECT_EQ(h, 6);
    EXPECT_NE(BMPGetSize(Z(dir.path + "/missing.bmp").c_str(), &w, &h), ERR_NOERR);
}

// ---- headers from outside

namespace {

// A valid 8-bit file of 4 x 3 with 4 colours, changed by one edit.
std::vector<u8> Small()
{
    // The palette takes bytes 54 to 69 and three rows of 4 pixels take 70 to 81, so the file has
    // 82 bytes. The edits below count on these positions.
    auto b = Picture(4, 3, BL_BACKWARD, 4);
    return WriteBytes(b.get(), BL_BACKWARD);
}

// The edit is a plain function pointer, so the lambdas in the table cannot capture anything.
struct HeaderCase {
    const char* what;
    void (*edit)(std::vector<u8>&);
    ERR err;
};

// The offsets edited are 0 signature, 10 start of the pixels, 14 size of the info header, 18
// width, 22 height, 28 bits per pixel, 30 compression code and 34 size of the pixel data. The
// colour count is bounded through the start of the pixels: 54 + 4 * 300 leaves room for 300
// entries where 256 is the limit. Sides of 32768 are refused because the bitmap keeps them as i16.
const HeaderCase kHeaders[] = {
    {"no signature", [](std::vector<u8>& f) { f[0] = 'X'; }, BMP_BADFILEFORMAT},
    {"MB", [](std::vector<u8>& f) { f[0] = 'M', f[1] = 'B'; }, ERR_NOERR},
    {"core header", [](std::vector<u8>& f) { WriteU32LE(&f[14], 12); }, BMP_BADFILEFORMAT},
    {"info header 39", [](std::vector<u8>& f) { WriteU32LE(&f[14], 39); }, BMP_BADFILEFORMAT},
    {"info header 4 GiB", [](std::vector<u8>& f) { WriteU32LE(&f[14], 0xFFFFFFF0); }, BMP_BADFILEFORMAT},
    {"info header past the file", [](std::vector<u8>& f) { WriteU32LE(&f[14], 1000); }, ERR_EOF},
    {"width 0", [](std::vector<u8>& f) { WriteU32LE(&f[18], 0); }, BMP_BADFILEFORMAT},
    {"width negative", [](std::vector<u8>& f) { WriteU32LE(&f[18], u32(-4)); }, BMP_BADFILEFORMAT},
    {"width 32768", [](std::vector<u8>& f) { WriteU32LE(&f[18], 32768); }, BMP_BADFILEFORMAT},
    {"height 0", [](std::vector<u8>& f) { WriteU32LE(&f[22], 0); }, BMP_BADFILEFORMAT},
    {"height -32768", [](std::vector<u8>& f) { WriteU32LE(&f[22], u32(-32768)); }, BMP_BADFILEFORMAT},
    {"height 0x80000000", [](std::vector<u8>& f) { WriteU32LE(&f[22], 0x80000000u); }, BMP_BADFILEFORMAT},
    {"24 bits 20000 wide", [](std::vector<u8>& f) { WriteU16LE(&f[28], 24), WriteU32LE(&f[18], 20000); },
     BADPARAMS},
    {"pixels past the end", [](std::vector<u8>& f) { WriteU32LE(&f[18], 400); }, ERR_EOF},
    {"pixel offset inside the headers", [](std::vector<u8>& f) { WriteU32LE(&f[10], 40); }, BMP_BADFILEFORMAT},
    {"300 colours", [](std::vector<u8>& f) { WriteU32LE(&f[10], 54 + 4 * 300); }, BMP_BADFILEFORMAT},
    {"huge colour table of 24 bits",
     [](std::vector<u8>& f) { WriteU16LE(&f[28], 24), WriteU32LE(&f[10], 0xFFFFFF00u); }, ERR_EOF},
    {"cut in the pixels", [](std::vector<u8>& f) { f.pop_back(); }, ERR_EOF},
    {"cut in the palette", [](std::vector<u8>& f) { f.resize(60); }, ERR_EOF},
    {"cut in the header", [](std::vector<u8>& f) { f.resize(20); }, ERR_EOF},
    {"RLE8 refused", [](std::vector<u8>& f) { WriteU32LE(&f[30], 1); }, BMPBADTYPE},
    {"RLE4 refused", [](std::vector<u8>& f) { WriteU32LE(&f[30], 2); }, BMPBADTYPE},
    {"other codes ignored", [](std::vector<u8>& f) { WriteU32LE(&f[30], 3); }, ERR_NOERR},
    // The palette's first three entries stand where the masks are read.
    {"16 bits with masks neither 5-5-5 nor 5-6-5",
     [](std::vector<u8>& f) { WriteU16LE(&f[28], 16), WriteU32LE(&f[30], 3); }, BMPBADTYPE},
    {"16 bits with 5-6-5 masks", [](std::vector<u8>& f) {
         // The width drops to 2 so that a row of 16-bit pixels still takes 4 bytes and the 12
         // pixel bytes suffice. The masks fill 54 to 65, before the pixels at 70.
         WriteU32LE(&f[18], 2), WriteU16LE(&f[28], 16), WriteU32LE(&f[30], 3);
         WriteU32LE(&f[54], 0xF800), WriteU32LE(&f[58], 0x07E0), WriteU32LE(&f[62], 0x001F);
     }, ERR_NOERR},
    {"16 bits with masks cut off", [](std::vector<u8>& f) {
         // The masks would end at 66, so a file of 60 bytes stops inside the second one.
         WriteU16LE(&f[28], 16), WriteU32LE(&f[30], 3);
         f.resize(60);
     }, ERR_EOF},
    {"LZSS with more bytes than the file",
     [](std::vector<u8>& f) { MemCpy(&f[30], "LZSS", 4), WriteU32LE(&f[34], 1000); }, ERR_EOF},
    {"LZSS that cannot give its pixels",
     [](std::vector<u8>& f) {
         // Three rows of 4000 bytes cannot come out of 8 packed bytes, so the file is refused at
         // load instead of when its pixels are first locked.
         WriteU32LE(&f[18], 4000);
         MemCpy(&f[30], "LZSS", 4), WriteU32LE(&f[34], 8);
     },
     BMP_BADFILEFORMAT},
};

}  // namespace

TEST(Bmp, HeadersFromOutsideAreCheckedBeforeUse)
{
    for (const HeaderCase& c : kHeaders) {
        SCOPED_TRACE(c.what);
        std::vector<u8> f = Small();
        c.edit(f);
        ERR err = ERR_UNKNOWN;
        auto b = ReadBytes(f, &err);
        EXPECT_EQ(err, c.err);
        // A bitmap comes back exactly when there is no error; a failed read must not hand out a
        // half-filled one.
        EXPECT_EQ(b != nullptr, c.err == ERR_NOERR);
    }
}

TEST(Bmp, MissingFileOrBitmapAreReported)
{
    ERR err = ERR_NOERR;
    EXPECT_EQ(BMPRead(nullptr, &err, FALSE), nullptr);
    EXPECT_EQ(err, NOBMPFILE);
    CVecFile f;
    auto b = Picture(2, 2);
    EXPECT_EQ(BMPWrite(nullptr, b.get(), BL_BACKWARD), NOBMPFILE);
    EXPECT_EQ(BMPWrite(&f, nullptr, BL_BACKWARD), BADPARAMS);
    EXPECT_EQ(BMPWriteLzss(nullptr, b.get(), BL_BACKWARD, 0xC4), NOBMPFILE);
    EXPECT_EQ(BMPWriteLzss(&f, nullptr, BL_BACKWARD, 0xC4), BADPARAMS);
    EXPECT_EQ(BMPSave("Z:\\nowhere.bmp", nullptr, BL_BACKWARD), BADPARAMS);
    // A bitmap without pixels cannot be written.
    CBitmap empty;
    // The bitmap is there but has no memory to lock, which is a different error from passing none
    // at all.
    EXPECT_EQ(BMPWrite(&f, &empty, 0), LOCKFAIL);
}

TEST(Bmp, AWriteErrorIsReturned)
{
    auto b = Picture(8, 8);
    // Lets 0, 1 and 2 writes succeed before the failure, so the error has to be passed on from
    // several places in the writer.
    for (int after = 0; after < 3; ++after) {
        CVecFile f;
        f.failWritesAfter = after;
        EXPECT_EQ(BMPWrite(&f, b.get(), BL_BACKWARD), WRITEFAIL) << after;
    }
}

// ---- saving over an old picture

TEST_F(BmpFiles, AFailedSaveKeepsTheOldPicture)
{
    std::string host = dir.path + "/Painting.bmp";
    auto first = Picture(20, 10);
    ASSERT_EQ(BMPSave(Z(host).c_str(), first.get(), BL_BACKWARD), ERR_NOERR);
    std::vector<u8> old = ReadHost(host);
    // An unreadable file would give an empty vector, and the comparisons below would then prove
    // nothing.
    ASSERT_FALSE(old.empty());

    CBitmap noPixels;
    // The sizes look valid but no pixel memory was created, so the save fails at locking, after
    // the simple checks on its arguments.
    noPixels.m_nWidth = 5, noPixels.m_nHeight = 5, noPixels.m_nBitsPerPixel = 8, noPixels.m_nFormat = PF_8;
    EXPECT_EQ(BMPSave(Z(host).c_str(), &noPixels, BL_BACKWARD), LOCKFAIL);
    EXPECT_EQ(ReadHost(host), old);
    EXPECT_EQ(BMPSaveLzss(Z(host).c_str(), &noPixels, BL_BACKWARD, 0xC4), LOCKFAIL);
    EXPECT_EQ(ReadHost(host), old);

    auto second = Picture(7, 3);
    ASSERT_EQ(BMPSave(Z(host).c_str(), second.get(), BL_BACKWARD), ERR_NOERR);
    // Writing to memory gives the expected bytes, so the second picture must have replaced the
    // longer first one completely.
    EXPECT_EQ(ReadHost(host), WriteBytes(second.get(), BL_BACKWARD));
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir.path))
        names.push_back(e.path().filename().string());
    // Nothing but the picture may remain in the folder, neither from the failed saves nor from the
    // good ones.
    EXPECT_EQ(names, std::vector<std::string>{"Painting.bmp"});
}

TEST_F(BmpFiles, ASaveThatCannotOpenNeverAnswersSuccess)
{
    auto b = Picture(4, 4);
    EXPECT_NE(BMPSave(Z(dir.path + "/no/such/folder/x.bmp").c_str(), b.get(), BL_BACKWARD), ERR_NOERR);
    // An open function that fails without a reason.
    PFNFILEOPEN old = g_pfnFileOpen;
    // Returns null and leaves the error untouched, so the callers must supply an error of their
    // own.
    g_pfnFileOpen = [](const char*, u16, ERR*) -> CFile* { return nullptr; };
    ERR save = BMPSave(Z(dir.path + "/x.bmp").c_str(), b.get(), BL_BACKWARD);
    ERR load = ERR_NOERR;
    CBitmap* loaded = BMPLoad(Z(dir.path + "/x.bmp").c_str(), &load, FALSE);
    // The pointer is global, so it is put back before anything is checked and later tests open
    // files as usual.
    g_pfnFileOpen = old;
    EXPECT_NE(save, ERR_NOERR);
    EXPECT_EQ(loaded, nullptr);
    EXPECT_NE(load, ERR_NOERR);
}

// ---- LZSS pixels

namespace {

std::unique_ptr<CBitmap> ReadLzss(const std::vector<u8>& file)
{
    ERR err = ERR_UNKNOWN;
    auto b = ReadBytes(file, &err);
    EXPECT_EQ(err, ERR_NOERR);
    return b;
}

// The bitmap written with LZSS pixels (bottom-up).
std::vector<u8> LzssFile(CBitmap* b, u8 mode = 0xC4, i16 layout = BL_BACKWARD)
{
    CVecFile f;
    EXPECT_EQ(BMPWriteLzss(&f, b, layout, mode), ERR_NOERR);
    return f.data;
}

bool HasLoadCallback(CBitmap& b)
{
    THandleInfo rec;
    // The handle is one more than its index in the table. A bitmap whose pixels have become
    // ordinary memory no longer has this callback in its record.
    return GetHandleInfo(g_hHandleInfo, b.m_hBits - 1, &rec) && rec.pfnLoad == BMPLzssCallback;
}

}  // namespace

TEST(BmpLzss, PicturesRoundTripThroughWriteLoadAndDraw)
{
    drawtest::KeepHandleTable keep;
    for (i16 layout : {BL_BACKWARD, BL_FORWARD}) {
        auto b = Picture(61, 37, layout);
        CVecFile f;
        // Layout 0 keeps the rows as they are, so both row orders go through the packer.
        ASSERT_EQ(BMPWriteLzss(&f, b.get(), 0, 0xB3), ERR_NOERR);
        EXPECT_EQ(MemCmp(&f.data[30], "LZSS", 4), 0);
        EXPECT_EQ(ReadU32LE(&f.data[38]), 0xB3u);
        // Offset 2 holds the size the file would have unpacked, here 54 + 256 + 64 * 37 = 2678
        // bytes, so the file itself must be shorter.
        EXPECT_EQ(ReadU32LE(&f.data[2]), 54 + 4 * 64 + b->m_dwSize);
        EXPECT_LT(f.data.size(), 54 + 4 * 64 + b->m_dwSize);
        auto back = ReadLzss(f.data);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(HasLoadCallback(*back));
        EXPECT_EQ(back->GetPitch(), b->GetPitch());
        EXPECT_EQ(Rgb(*back), Rgb(*b));

        // Drawn into another bitmap.
        CBitmap target;
        ASSERT_EQ(target.Create(61, 37, PF_8, nullptr), ERR_NOERR);
        {
            // The inner scope ends the drawing context before the target's pixels are read.
            CMemoryDC dc(&target);
            dc.DrawBitmap(back.get(), 0, 0, 61, 37, 0, 0, NO_TRANSPARENT, TColorMap::None());
        }
        EXPECT_EQ(Pixels(target), Pixels(*b));
    }
}

TEST(BmpLzss, EachFirstLockDecodesAFreshCopy)
{
    drawtest::KeepHandleTable keep;
    auto b = Picture(40, 20);
    CVecFile f(LzssFile(b.get()));
    auto back = ReadLzss(f.data);
    u8* first = static_cast<u8*>(HLock(back->m_hBits));
    ASSERT_NE(first, nullptr);
    u8 was = first[0];
    first[0] = u8(was + 1);
    // This is the second lock, so the unlock after it leaves one and the changed copy stays. The
    // unlock after that reaches zero and drops it.
    EXPECT_EQ(HLock(back->m_hBits), first);  // the same copy while locked
    HUnlock(back->m_hBits);
    EXPECT_EQ(static_cast<u8*>(HGetPtr(back->m_hBits))[0], u8(was + 1));
    HUnlock(back->m_hBits);
    u8* again = static_cast<u8*>(HLock(back->m_hBits));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again[0], was);  // the change went with the last unlock
    HUnlock(back->m_hBits);
    // No resizing of compressed pixels.
    EXPECT_FALSE(HRealloc(back->m_hBits, 10));
}

TEST(BmpLzss, AModeOf0IsTakenAsC4)
{
    auto b = Picture(30, 30);
    CVecFile f(LzssFile(b.get()));
    // Works because the helper packs with 0xC4 by default; the stream is unchanged and just the
    // mode field at 38 is cleared.
    WriteU32LE(&f.data[38], 0);
    auto back = ReadLzss(f.data);
    EXPECT_EQ(Pixels(*back), Pixels(*b));
}

TEST(BmpLzss, TheCodeIsTakenInEitherByteOrder)
{
    auto b = Picture(30, 30);
    CVecFile f(LzssFile(b.get()));
    MemCpy(&f.data[30], "SSZL", 4);
    auto back = ReadLzss(f.data);
    EXPECT_EQ(Pixels(*back), Pixels(*b));
}

TEST(BmpLzss, NoiseIsWrittenPlain)
{
    CBitmap b;
    ASSERT_EQ(b.Create(64, 32, PF_24, nullptr, BL_BACKWARD), ERR_NOERR);
    // Random bytes do not shrink, so the writer falls back to plain pixels and must clear the
    // code, the packed size and the mode. Otherwise a reader would take the plain rows for a
    // packed stream.
    std::vector<u8> noise = corpus::Random(b.m_dwSize, 5);
    {
        drawtest::KeepHandleTable keep;
        u8* p = static_cast<u8*>(HLock(b.m_hBits));
        MemCpy(p, noise.data(), b.m_dwSize);
        HUnlock(b.m_hBits);
    }
    CVecFile f(LzssFile(&b));
    EXPECT_EQ(ReadU32LE(&f.data[30]), 0u);
    EXPECT_EQ(ReadU32LE(&f.data[34]), 0u);
    EXPECT_EQ(ReadU32LE(&f.data[38]), 0u);
    EXPECT_EQ(f.data, WriteBytes(&b, BL_BACKWARD));
}

TEST(BmpLzss, ADamagedStreamStillLocksWithTheRestZero)
{
    // Rows top-down: 20 rows of noise, then 20 rows of 7.
    auto b = Picture(50, 40, BL_FORWARD);
    std::vector<u8> noise = corpus::Random(1000, 9);
    // The noise makes the first half of the stream long, while the equal rows after it pack into
    // little. A cut therefore lands where a large part of the picture is still to come, and since
    // those pixels are 7, a zero there cannot be the original value.
    for (i16 y = 0; y < 40; ++y)
        for (i16 x = 0; x < 50; ++x)
            b->SetPixel(x, y, y < 20 ? noise[y * 50 + x] % 64 : 7);
    CVecFile f;
    ASSERT_EQ(BMPWriteLzss(&f, b.get(), 0, 0xC4), ERR_NOERR);
    // The packed data starts after 54 header bytes and 64 palette entries of 4 bytes, at 310.
    const u32 packed = ReadU32LE(&f.data[34]), start = 54 + 4 * 64;
    ASSERT_EQ(f.data.size(), start + packed);
    struct {
        const char* what;
        void (*edit)(std::vector<u8>&, u32 start, u32 packed);
    } cases[] = {
        {"stream cut to a half",
         [](std::vector<u8>& d, u32 s, u32 n) { WriteU32LE(&d[34], n / 2), d.resize(s + n / 2); }},
        {"bad mode", [](std::vector<u8>& d, u32, u32) { WriteU32LE(&d[38], 0x77); }},
        {"mode past a byte", [](std::vector<u8>& d, u32, u32) { WriteU32LE(&d[38], 0x1C4); }},
        {"all ones", [](std::vector<u8>& d, u32 s, u32 n) { MemSet(&d[s], 0xFF, n); }},
        {"copies from before the start", [](std::vector<u8>& d, u32 s, u32 n) { MemSet(&d[s], 0x03, n); }},
        {"skips", [](std::vector<u8>& d, u32 s, u32 n) { MemSet(&d[s], 0x00, n); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Edits a fresh copy, so the damage of one case does not carry over into the next.
        std::vector<u8> d = f.data;
        c.edit(d, start, packed);
        auto back = ReadLzss(d);
        // The damage lies in the packed data or the mode, which loading does not refuse; it shows
        // only when the pixels are locked.
        ASSERT_NE(back, nullptr);
        std::vector<u32> px = Pixels(*back);
        ASSERT_EQ(px.size(), 2000u);
        // Whatever the stream gave, nothing comes from outside it.
        if (std::string(c.what) != "all ones") {
            // The last pixel was 7 in the picture, so 0 shows the cleared rest of the buffer.
            EXPECT_EQ(px[1999], 0u);
        }
    }
    // What a cut stream reaches is right, the rest zero.
    std::vector<u8> d = f.data;
    // Pixel 100 opens row 2, which 200 packed bytes still reach. Pixel 1500 opens row 30, far
    // beyond them.
    WriteU32LE(&d[34], 200);
    d.resize(start + 200);
    std::vector<u32> px = Pixels(*ReadLzss(d));
    std::vector<u32> want = Pixels(*b);
    EXPECT_EQ(px[0], want[0]);
    EXPECT_EQ(px[100], want[100]);
    EXPECT_EQ(px[1500], 0u);
}

TEST(BmpLzss, TheLibrarysOwnWritesAreKept)
{
    drawtest::KeepHandleTable keep;
    auto b = Picture(24, 16);
    CVecFile f(LzssFile(b.get()));

    // Turning the rows.
    auto turned = ReadLzss(f.data);
    // Decoded changes are lost at the last unlock, so the turned rows must become ordinary memory,
    // which is why the callback has to be gone afterwards.
    ASSERT_EQ(turned->SetBitsLayout(BL_FORWARD), ERR_NOERR);
    EXPECT_FALSE(HasLoadCallback(*turned));
    EXPECT_EQ(Rgb(*turned), Rgb(*b));
    // Written with a layout turn, read back the same.
    auto written = ReadLzss(f.data);
    // The file is bottom-up and the write asks for the other order, so the rows are turned inside
    // BMPWrite while the pixels are still packed.
    std::vector<u8> out = WriteBytes(written.get(), BL_FORWARD);
    ERR err = ERR_UNKNOWN;
    EXPECT_EQ(Rgb(*ReadBytes(out, &err)), Rgb(*b));

    // Drawing into it.
    auto drawn = ReadLzss(f.data);
    {
        CMemoryDC dc(drawn.get());
        // The point (4, 4) lies inside this rectangle and shows the fill. (0, 0) lies outside and
        // shows that the other pixels were decoded and kept, not left blank.
        TRect r = {2, 3, 5, 6};
        dc.FillRect(&r, 9);
    }
    EXPECT_EQ(drawn->GetPixel(4, 4), 9u);
    EXPECT_EQ(drawn->GetPixel(0, 0), b->GetPixel(0, 0));

    // 5-5-5 to 5-6-5.
    CBitmap b16;
    ASSERT_EQ(b16.Create(20, 10, PF_555, nullptr, BL_BACKWARD), ERR_NOERR);
    for (i16 y = 0; y < 10; ++y)
        for (i16 x = 0; x < 20; ++x)
            b16.SetPixel(x, y, 0x421);
    CVecFile f16(LzssFile(&b16));
    auto conv = ReadLzss(f16.data);
    // Makes sure the pixels really are packed, as the writer could have stored them plain and the
    // conversion would then test nothing new.
    ASSERT_TRUE(HasLoadCallback(*conv));
    ASSERT_EQ(conv->Convert555To565(), ERR_NOERR);
    EXPECT_EQ(conv->GetPixel(7, 7), 0x841u);
}
