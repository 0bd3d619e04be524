// Device-independent bitmap blocks: the stored layout, the conversions, and
// ImageMagick as the peer in both directions (a block is a BMP file without
// its 14-byte file header).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "srclib/win/clipboard.h"
#include "support/testsupport.h"

namespace {

// A file that cannot be opened gives an empty vector, not a failure, so the caller's size check or
// comparison is what notices it.
std::vector<u8> ReadHost(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteHost(const std::string& path, const std::vector<u8>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// ASSERT_EQ returns from this helper alone: a failed command marks the test as failed, but the
// calling test runs on.
void Magick(const std::string& args)
{
    const std::string cmd = "convert " + args;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "ImageMagick is needed (scripts/test.sh installs it): " << cmd;
}

// Red, green, blue bytes, top row first; 5-bit channels widened as
// ImageMagick widens them.
std::vector<u8> Rgb(CBitmap& b)
{
    std::vector<u8> out;
    // The top bits are copied into the low ones so that full scale stays full scale: 31 gives 248
    // | 7 = 255, 16 gives 128 | 4 = 132.
    auto widen = [](u32 c) { return u8((c << 3) | (c >> 2)); };
    for (i16 y = 0; y < b.GetHeight(); ++y)
        for (i16 x = 0; x < b.GetWidth(); ++x) {
            const u32 v = b.GetPixel(x, y);
            TColorRec c{};
            // The default serves PF_24 and PF_32, with red in bits 16 to 23 and anything above cut
            // off by the cast. PF_565 has no case, so a test must read such a picture as PF_555
            // first.
            switch (b.GetFormat()) {
            case PF_8: b.GetPalette()->GetEntry(v, &c); out.insert(out.end(), {c.red, c.green, c.blue}); break;
            case PF_555: out.insert(out.end(), {widen(v >> 10 & 31), widen(v >> 5 & 31), widen(v & 31)}); break;
            default: out.insert(out.end(), {u8(v >> 16), u8(v >> 8), u8(v)}); break;
            }
        }
    return out;
}

// Pixels follow from their position, so rows or channels that change places show up in a
// comparison. With colors 0 no palette is made.
std::unique_ptr<CBitmap> Make(i16 w, i16 h, i16 format, u32 colors = 0)
{
    auto b = std::make_unique<CBitmap>();
    CPalette* pal = nullptr;
    if (colors) {
        pal = new CPalette;
        pal->SetSize(colors);
        for (u32 i = 0; i < colors; ++i) {
            // 15 is odd, so i * 15 cut to a byte differs for each i below 256 and no two entries
            // share a colour.
            const TColorRec c{u8(i * 15), u8(255 - i * 9), u8(i * 40), 0};
            pal->SetEntry(i, &c);
        }
    }
    // EXPECT, because the ASSERT macros return without a value and this function returns a
    // pointer. The palette is not deleted here once Create has been given it.
    EXPECT_EQ(b->Create(w, h, format, pal, BL_FORWARD), ERR_NOERR);
    for (i16 y = 0; y < h; ++y)
        for (i16 x = 0; x < w; ++x) {
            // Pixel (0, 2) has k = 62, which is index 14 in a palette of 16; pixel (1, 0) has k =
            // 7, which is 0x070E15 at 24 bits.
            const u32 k = u32(x * 7 + y * 31);
            u32 v = 0;
            switch (format) {
            case PF_8: v = k % (colors ? colors : 1); break;
            case PF_555: v = (k * 977) & 0x7FFF; break;
            case PF_565: v = (k * 977) & 0xFFFF; break;
            default: v = (k * 0x10203) & 0xFFFFFF; break;
            }
            b->SetPixel(x, y, v);
        }
    return b;
}

// The BMP file of a block: its 14-byte file header and the block.
std::vector<u8> AsFile(const std::vector<u8>& dib)
{
    std::vector<u8> f(14);
    f[0] = 'B';
    f[1] = 'M';
    WriteU32LE(&f[2], u32(14 + dib.size()));
    // Depths up to 8 carry a colour table between header and pixels: 16 colours put the pixels at
    // 14 + 40 + 64 = 118. The count is taken as stored, so the block must spell it out.
    const u32 colors = ReadU16LE(&dib[14]) <= 8 ? ReadU32LE(&dib[32]) : 0;
    WriteU32LE(&f[10], 14 + 40 + colors * 4);
    f.insert(f.end(), dib.begin(), dib.end());
    return f;
}

}  // namespace

TEST(Dib, BlocksHaveTheStoredLayout)
{
    std::vector<u8> dib;
    auto pal8 = Make(6, 3, PF_8, 16);
    ASSERT_EQ(BitmapToDIB(pal8.get(), &dib), ERR_NOERR);
    EXPECT_EQ(ReadU32LE(&dib[0]), 40u);
    EXPECT_EQ(ReadI32LE(&dib[4]), 6);
    EXPECT_EQ(ReadI32LE(&dib[8]), 3);
    EXPECT_EQ(ReadU16LE(&dib[12]), 1);
    EXPECT_EQ(ReadU16LE(&dib[14]), 8);
    EXPECT_EQ(ReadU32LE(&dib[32]), 16u) << "colours used";
    EXPECT_EQ(dib.size(), 104u + 8 * 3) << "a 64-byte table, pixels at 104, rows of 8 bytes";
    // In Make's pattern pixel (0, 2) is 62 % 16 = 14, while (0, 0) is 0, so a block stored top row
    // first would fail here.
    EXPECT_EQ(dib[104], pal8->GetPixel(0, 2)) << "bottom row first";
    EXPECT_EQ(dib[40 + 4 * 1], 15) << "the table is blue, green, red";

    auto rgb = Make(5, 2, PF_24);
    ASSERT_EQ(BitmapToDIB(rgb.get(), &dib), ERR_NOERR);
    EXPECT_EQ(ReadU16LE(&dib[14]), 24);
    EXPECT_EQ(ReadU32LE(&dib[32]), 0u);
    EXPECT_EQ(ReadU32LE(&dib[20]), 32u) << "rows of 16 bytes";
    EXPECT_EQ(dib.size(), 40u + 32);
    EXPECT_EQ(dib[40 + 16] | dib[41 + 16] << 8 | dib[42 + 16] << 16, int(rgb->GetPixel(0, 0)));

    auto noPalette = Make(2, 2, PF_8);
    EXPECT_EQ(BitmapToDIB(noPalette.get(), &dib), BADPARAMS);
    EXPECT_EQ(BitmapToDIB(nullptr, &dib), BADPARAMS);
}

TEST(Dib, ABitmapComesBackFromItsBlock)
{
    // colors 0 means no palette, readAs is the format asked of DIBToBitmap and err its expected
    // answer. A 555 block may be widened to 24 bits, but 24 bits to 5-6-5 and 32 bits to 24 are
    // refused.
    struct Case {
        i16 format, colors, readAs;
        ERR err;
    } cases[] = {
        {PF_8, 16, PF_8, ERR_NOERR},  // colours used 16: a table of 16, not 256      {PF_8, 256, PF_24, ERR_NOERR},   {PF_555, 0, PF_555, ERR_NOERR},
        {PF_555, 0, PF_24, ERR_NOERR},    {PF_24, 0, PF_24, ERR_NOERR},    {PF_24, 0, PF_565, INVALIDFORMAT},
        {PF_32, 0, PF_32, ERR_NOERR},     {PF_32, 0, PF_24, INVALIDFORMAT}, {PF_24, 0, PF_8, BADPARAMS},
        {PF_24, 0, 2, BADPARAMS},         {PF_24, 0, PF_NONE, BMPBADTYPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " as " + std::to_string(c.readAs));
        auto b = Make(7, 3, c.format, u32(c.colors));
        std::vector<u8> dib;
        ASSERT_EQ(BitmapToDIB(b.get(), &dib), ERR_NOERR);
        CBitmap back;
        ASSERT_EQ(DIBToBitmap(dib.data(), dib.size(), &back, c.readAs, nullptr), c.err);
        if (c.err != ERR_NOERR)
            continue;
        EXPECT_EQ(back.GetFormat(), c.readAs);
        EXPECT_LT(back.GetPitch(), 0) << "rows bottom first";
        if (c.format == PF_555 && c.readAs == PF_24) {
            // The converter widens 5 bits by a shift alone.
            std::vector<u8> got = Rgb(back), want = Rgb(*b);
            // Rgb copies the top bits down, so a channel of 31 is 255 in want and 248 in got; the
            // mask takes those low bits off.
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], want[i] & 0xF8) << i;
        } else if (c.format == c.readAs && c.format != PF_8) {
            for (i16 y = 0; y < 3; ++y)
                for (i16 x = 0; x < 7; ++x)
                    ASSERT_EQ(back.GetPixel(x, y), b->GetPixel(x, y));
        } else {
            EXPECT_EQ(Rgb(back), Rgb(*b));
        }
    }
}

TEST(Dib, A565BitmapIsWrittenAs555Pixels)
{
    auto b = Make(4, 2, PF_565);
    // Row 1 is the bottom row and a 16-bit block has no table, so these three pixels land at
    // offsets 40, 42 and 44.
    b->SetPixel(0, 1, 0xFFFF);
    b->SetPixel(1, 1, 0xF800);  // pure red
    b->SetPixel(2, 1, 0x07E0);  // pure green
    std::vector<u8> dib;
    ASSERT_EQ(BitmapToDIB(b.get(), &dib), ERR_NOERR);
    EXPECT_EQ(ReadU16LE(&dib[14]), 16);
    EXPECT_EQ(ReadU16LE(&dib[40]), 0x7FFF);
    EXPECT_EQ(ReadU16LE(&dib[42]), 0x7C00);
    EXPECT_EQ(ReadU16LE(&dib[44]), 0x03E0);
}

TEST(Dib, BlocksThatDoNotHoldWhatTheyAnnounceAreRefused)
{
    auto b = Make(5, 4, PF_24);
    std::vector<u8> dib;
    ASSERT_EQ(BitmapToDIB(b.get(), &dib), ERR_NOERR);
    CBitmap out;
    // Rows of 15 bytes are padded to 16, so the whole block is 40 + 4 * 16 = 104 bytes and this
    // one ends a byte early.
    std::vector<u8> shortBlock(dib.begin(), dib.end() - 1);
    EXPECT_EQ(DIBToBitmap(shortBlock.data(), shortBlock.size(), &out, PF_24, nullptr), INVALIDFORMAT);
    EXPECT_EQ(DIBToBitmap(dib.data(), 39, &out, PF_24, nullptr), INVALIDFORMAT);
    std::vector<u8> packed = dib;
    // Offset 16 is the compression field; 1 announces run-length coded pixels, which the reader
    // does not take.
    WriteU32LE(&packed[16], 1);
    EXPECT_EQ(DIBToBitmap(packed.data(), packed.size(), &out, PF_24, nullptr), INVALIDFORMAT);
    std::vector<u8> huge = dib;
    WriteI32LE(&huge[8], 30000);
    EXPECT_EQ(DIBToBitmap(huge.data(), huge.size(), &out, PF_24, nullptr), INVALIDFORMAT);
    // The smallest 32-bit value has no positive counterpart, so a reader that negates a negative
    // height to count the rows must catch it first.
    WriteI32LE(&huge[8], -0x7FFFFFFF - 1);
    EXPECT_EQ(DIBToBitmap(huge.data(), huge.size(), &out, PF_24, nullptr), INVALIDFORMAT);
    EXPECT_EQ(DIBToBitmap(nullptr, 0, &out, PF_24, nullptr), BADPARAMS);
    // 1 and 4 bits are not read.
    std::vector<u8> mono = dib;
    WriteU16LE(&mono[14], 4);
    EXPECT_EQ(DIBToBitmap(mono.data(), mono.size(), &out, PF_24, nullptr), INVALIDFORMAT);
}

TEST(Dib, DepthsTheConvertersCannotTakeAreRefusedBeforeAnyPixels)
{
    // A 44-byte block that announces a picture of 16000 x 13000: at depths
    // that round to 0 bytes a row it would pass any size check.
    for (u16 bits : {0, 1, 2, 4, 7, 12, 15, 48, 64, 0xFFFF}) {
        SCOPED_TRACE(bits);
        std::vector<u8> block(44, 0);
        WriteU32LE(&block[0], DIB_HEADER_SIZE);
        WriteI32LE(&block[4], 16000);
        WriteI32LE(&block[8], 13000);
        WriteU16LE(&block[12], 1);
        WriteU16LE(&block[14], bits);
        for (i16 format : {PF_8, PF_555, PF_24, PF_32}) {
            CBitmap out;
            // Reading a block as PF_8 without a palette can answer BADPARAMS, as a case above
            // shows, so one is passed and the depth is what gets refused.
            CPalette pal;
            pal.SetSize(1);
            EXPECT_EQ(DIBToBitmap(block.data(), block.size(), &out, format, &pal), INVALIDFORMAT);
            EXPECT_FALSE(out.HasBits());
        }
    }
}

TEST(Dib, ANegativeHeightIsReadTopRowFirst)
{
    auto b = Make(3, 4, PF_24);
    std::vector<u8> dib;
    ASSERT_EQ(BitmapToDIB(b.get(), &dib), ERR_NOERR);
    // Turn the rows over and say so in the header.
    std::vector<u8> topDown(dib.begin(), dib.begin() + 40);
    // Rows of 3 pixels take 9 bytes padded to 12. The block holds them bottom first, so copying
    // from k = 3 down puts the top row right after the header.
    for (int k = 3; k >= 0; --k)
        topDown.insert(topDown.end(), dib.begin() + 40 + 12 * k, dib.begin() + 40 + 12 * (k + 1));
    WriteI32LE(&topDown[8], -4);
    CBitmap back;
    ASSERT_EQ(DIBToBitmap(topDown.data(), topDown.size(), &back, PF_24, nullptr), ERR_NOERR);
    EXPECT_EQ(Rgb(back), Rgb(*b));
}

TEST(Dib, ImageMagickReadsOurBlocksAndWeReadItsOwn)
{
    testsupport::TempDir dir{"dib"};
    // Ours, with a file header added, read by ImageMagick.
    struct Ours {
        i16 w, h, format;
        u32 colors;
    } ours[] = {{6, 3, PF_8, 16}, {5, 2, PF_24, 0}, {7, 3, PF_555, 0}, {4, 3, PF_565, 0}};
    for (const Ours& o : ours) {
        SCOPED_TRACE(o.format);
        auto b = Make(o.w, o.h, o.format, o.colors);
        std::vector<u8> dib;
        ASSERT_EQ(BitmapToDIB(b.get(), &dib), ERR_NOERR);
        WriteHost(dir.path + "/ours.bmp", AsFile(dib));
        Magick(dir.path + "/ours.bmp rgb:" + dir.path + "/ours.rgb");
        CBitmap as555;
        // A 565 bitmap was written as 555 pixels, so it is read back as PF_555. Both sides of the
        // comparison start from the same block, so the green bit lost in writing does not matter.
        ASSERT_EQ(DIBToBitmap(dib.data(), dib.size(), &as555, o.format == PF_565 ? i16(PF_555) : o.format,
                              nullptr),
                  ERR_NOERR);
        EXPECT_EQ(ReadHost(dir.path + "/ours.rgb"), Rgb(as555));
    }
    // ImageMagick's, without the file header, read by us: 40 colours of 9 x 5
    // pixels (a width whose rows need padding).
    std::vector<u8> ppm;
    const std::string head = "P6 9 5 255\n";
    ppm.assign(head.begin(), head.end());
    // % and * go left to right, so red is (i * 6 % 40) * 6. The colours repeat from i = 40 on,
    // which leaves 40 different ones for 45 pixels, few enough for an 8-bit palette.
    for (int i = 0; i < 45; ++i)
        ppm.insert(ppm.end(), {u8(i * 6 % 40 * 6), u8(255 - i % 40 * 5), u8(i % 40 * 3)});
    WriteHost(dir.path + "/in.ppm", ppm);
    struct Case {
        const char* type;
        i16 format;
    } cases[] = {{"TrueColor", PF_24}, {"Palette", PF_8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string bmp = dir.path + "/theirs.bmp", rgb = dir.path + "/theirs.rgb";
        // BMP3 asks for the variant with the 40-byte header, and compression is turned off because
        // packed blocks are refused.
        Magick(dir.path + "/in.ppm -type " + std::string(c.type) + " -compress None BMP3:" + bmp);
        std::vector<u8> file = ReadHost(bmp);
        ASSERT_GT(file.size(), 14u);
        std::vector<u8> dib(file.begin() + 14, file.end());
        Magick(bmp + " rgb:" + rgb);
        CBitmap b;
        ASSERT_EQ(DIBToBitmap(dib.data(), dib.size(), &b, c.format, nullptr), ERR_NOERR);
        EXPECT_EQ(Rgb(b), ReadHost(rgb));
    }
}

TEST(Clipboard, TextGoesThroughThePlatformClipboardInTheCodePage)
{
    struct Case {
        const char* put;
        // The size counts the terminator: 6 leaves room for five letters, 1 for none.
        i32 size;
        const char* got;
    } cases[] = {
        {"Hello, world", 64, "Hello, world"},
        {"Hello, world", 6, "Hello"},
        {"Hello, world", 1, ""},
        {"", 8, ""},                           // an empty text is a text
        {"caf\xE9 \x80 5", 64, "caf\xE9 \x80 5"},  // code page 1252 survives UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.put);
        ASSERT_TRUE(ClipboardPutText(c.put));
        EXPECT_EQ(GetClipboardKind(), CLIPKIND_TEXT);
        EXPECT_TRUE(IsClipboardKindAvailable(CLIPKIND_TEXT));
        EXPECT_FALSE(IsClipboardKindAvailable(CLIPKIND_BITMAP));
        EXPECT_FALSE(IsClipboardEmpty());
        // Larger than the largest size in the table, 64, so buf[c.size] is inside the buffer and
        // its 'x' reveals a write past the size.
        char buf[80];
        std::memset(buf, 'x', sizeof buf);
        ASSERT_TRUE(ClipboardGetText(buf, c.size));
        EXPECT_STREQ(buf, c.got);
        EXPECT_EQ(buf[c.size], 'x') << "nothing written past the size";
    }
    char one = 'x';
    EXPECT_FALSE(ClipboardGetText(&one, 0));
    EXPECT_EQ(one, 'x');
    EXPECT_FALSE(ClipboardPutText(nullptr));
}

TEST(Clipboard, ABitmapReplacesTheTextAndComesBack)
{
    ASSERT_TRUE(ClipboardPutText("before"));
    auto b = Make(6, 3, PF_8, 16);
    ASSERT_TRUE(ClipboardPutBitmap(b.get()));
    EXPECT_EQ(GetClipboardKind(), CLIPKIND_BITMAP);
    EXPECT_FALSE(IsClipboardKindAvailable(CLIPKIND_TEXT));
    EXPECT_FALSE(IsClipboardKindAvailable(7));
    char buf[16] = "x";
    // Unlike the call with size 0, this failure still writes an empty string over the old
    // contents.
    EXPECT_FALSE(ClipboardGetText(buf, sizeof buf));
    EXPECT_STREQ(buf, "");

    CBitmap* got = nullptr;
    ASSERT_TRUE(ClipboardGetBitmap(&got, PF_NONE, nullptr)) << "format 0: the block's own depth";
    // The caller owns the bitmap it gets. The calls below overwrite got, so own takes the new
    // bitmap and deletes the one before.
    std::unique_ptr<CBitmap> own(got);
    EXPECT_EQ(got->GetFormat(), PF_8);
    EXPECT_EQ(Rgb(*got), Rgb(*b));
    ASSERT_TRUE(ClipboardGetBitmap(&got, PF_32, nullptr));
    own.reset(got);
    EXPECT_EQ(Rgb(*got), Rgb(*b));
    EXPECT_TRUE(ClipboardGetBitmap(&got, PF_565, nullptr)) << "8 bits become 5-6-5, 24 do not";
    own.reset(got);
    auto rgb = Make(4, 4, PF_24);
    ASSERT_TRUE(ClipboardPutBitmap(rgb.get()));
    EXPECT_FALSE(ClipboardGetBitmap(&got, PF_565, nullptr));
    EXPECT_EQ(got, nullptr);
    EXPECT_FALSE(ClipboardPutBitmap(nullptr));

    // Text put afterwards replaces the bitmap.
    ASSERT_TRUE(ClipboardPutText("after"));
    EXPECT_FALSE(ClipboardGetBitmap(&got, PF_NONE, nullptr));
    EXPECT_EQ(GetClipboardKind(), CLIPKIND_TEXT);
}
