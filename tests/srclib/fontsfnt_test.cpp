/*
 * Checks a font stored as run-length spans: reading it, encoding it from a bitmap font, drawing it
 * and writing it back. A glyph row is a count byte followed by that many span bytes, with the
 * pixels to skip in the high nibble and the pixels to set in the low one. Read compares offsets,
 * rows and spans with the data size and the cell width before it accepts a file. The encoder is
 * checked against bytes written out by hand and against the ink its source font draws.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "fonttest.h"
#include "srclib/gfx/fontsfnt.h"
#include "support/vecfile.h"

using namespace drawtest;
using namespace fonttest;

namespace {

// An SFNT file image: one glyph of rows for 'x' (width = cell width), the
// given data bytes and size field.
std::vector<u8> SfntFile(int height, int cellWidth, const std::vector<u8>& data, i16 offset = 0,
                         i64 sizeField = -1)
{
    TFontHeader h;
    std::memset(&h, 0, sizeof h);
    h.wHeight = static_cast<u16>(height);
    h.wCellWidth = static_cast<u16>(cellWidth);
    h.abWidth[static_cast<u8>('x')] = static_cast<u8>(cellWidth);
    // The fixed part is 4 signature bytes, the font header, 256 offsets of 2 bytes each and a
    // 4-byte data size; the glyph data follows.
    std::vector<u8> f(4 + FONT_HEADER_SIZE + 512 + 4);
    std::memcpy(f.data(), "SFNT", 4);
    h.Store(f.data() + 4);
    WriteI16LE(f.data() + 4 + FONT_HEADER_SIZE + 2 * 'x', offset);
    // These are the last 4 bytes only until the data is appended, so the size goes in first. A
    // negative sizeField stands for the real size; another value lets a test claim a wrong one.
    WriteU32LE(f.data() + f.size() - 4, static_cast<u32>(sizeField < 0 ? data.size() : sizeField));
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

TEST(SFont, SpanRowSetsTheNamedPixels)
{
    KeepHandleTable keep;
    // Two spans: 0x31 skips 3 pixels and sets column 3, then 0x24 skips columns 4 and 5 and sets 6
    // to 9. Drawing at x = 1 moves them to column 4 and columns 7 to 10.
    testsupport::CVecFile file(SfntFile(1, 10, {0x02, 0x31, 0x24}));
    CSFont f;
    ASSERT_EQ(f.Read(&file), ERR_NOERR);
    std::unique_ptr<CBitmap> target(MakeTarget(12, 1, PF_8, 0));
    CMemoryDC dc(target.get());
    const u32 ink = 9;
    f.DrawGlyphs(&dc, 1, 0, "x", -1, &ink, 1);
    EXPECT_EQ(Ink(*target, 0, {ink}), std::vector<std::string>{"....1..1111."});
}

TEST(SFont, ReadRefusesWhatDrawingCouldNotTrust)
{
    KeepHandleTable keep;
    // Runs are measured against a cell of 10 columns. 0x31 and 0x34 end at 3 + 1 + 3 + 4 = 11 and
    // 0x1F ends at 1 + 15 = 16, so both are refused, while 0x19 ends at exactly 10. Offset 2 is
    // refused because two data bytes have the indexes 0 and 1. A file that stops inside the fixed
    // part gives ERR_EOF instead.
    struct Case {
        const char* what;
        std::vector<u8> file;
        ERR expect;
    } cases[] = {
        {"signature", [] { auto f = SfntFile(1, 10, {0}); f[0] = 'X'; return f; }(), BADFILEFORMAT},
        {"negative offset", SfntFile(1, 10, {0}, -2), BADFILEFORMAT},
        {"offset past the data", SfntFile(1, 10, {0, 0}, 2), BADFILEFORMAT},
        {"rows past the data", SfntFile(3, 10, {0, 0}), BADFILEFORMAT},
        {"spans past the data", SfntFile(1, 10, {3, 0x11, 0x11}), BADFILEFORMAT},
        {"run past the cell width", SfntFile(1, 10, {2, 0x31, 0x34}), BADFILEFORMAT},
        {"size past the file", SfntFile(1, 10, {0}, 0, 0x7FFFFFF0), BADFILEFORMAT},
        {"cut in the fixed part", [] { auto f = SfntFile(1, 10, {0}); f.resize(700); return f; }(), ERR_EOF},
        // A skip past the cell sets nothing: harmless.
        {"trailing skip", SfntFile(1, 10, {2, 0x31, 0xF0}), ERR_NOERR},
        {"run to the cell edge", SfntFile(1, 10, {1, 0x1F}, 0), BADFILEFORMAT},
        {"run ending at the cell edge", SfntFile(1, 10, {1, 0x19}), ERR_NOERR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::CVecFile file(c.file);
        CSFont f;
        EXPECT_EQ(ErrText(f.Read(&file)), ErrText(c.expect));
        // A refused file must leave no glyph data in the font.
        EXPECT_EQ(f.GetData() != nullptr, c.expect == ERR_NOERR);
        if (std::string(c.what) == "signature") {
            EXPECT_EQ(file.readLog.size(), 1u);  // nothing read past the signature
        }
    }
}

// Rows of one glyph encoded from a bitmap font.
std::vector<u8> EncodedRows(const std::vector<std::string>& rows)
{
    GlyphFont g = MakeGlyphFont({{'x', rows}}, int(rows.size()), 0);
    CBMPFont src;
    src.SetData(g.bitmap, &g.header);
    CSFont s;
    EXPECT_TRUE(s.Encode(&src));
    // The slice runs from the glyph's offset to the end of the data. That is one glyph's rows only
    // because 'x' is the sole glyph in the font.
    return std::vector<u8>(s.GetData() + s.GetOffsets()['x'], s.GetData() + s.GetDataSize());
}

TEST(SFont, EncodesRowsAsSpans)
{
    KeepHandleTable keep;
    // A nibble holds at most 15, so 16 set pixels become 0x0F and 0x01, and 16 empty ones become
    // 0xF0, a skip without a run, before 0x11. Empty pixels after the last run are not stored, and
    // a blank row is a single 0. Levels 1 and 2 encode alike.
    struct Case {
        std::vector<std::string> rows;
        std::vector<u8> bytes;
    } cases[] = {
        {{"...................."}, {0}},
        {{"1111111111111111"}, {2, 0x0F, 0x01}},
        {{"...1..1111"}, {2, 0x31, 0x24}},
        {{"................1..."}, {2, 0xF0, 0x11}},
        {{"..2", "1.."}, {1, 0x21, 1, 0x01}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodedRows(c.rows), c.bytes) << c.rows[0];
}

TEST(SFont, EncodingFailsPastSixteenBitOffsets)
{
    KeepHandleTable keep;
    // Offsets are stored as signed 16-bit values, so no glyph can start past 32767.
    GlyphFont g = LongGlyphsFont(256);
    CBMPFont src;
    src.SetData(g.bitmap, &g.header);
    CSFont s;
    EXPECT_FALSE(s.Encode(&src));
    EXPECT_EQ(s.GetData(), nullptr);
    // The same object is used again, since a failed Encode must not stop a later one that fits.
    GlyphFont g2 = LongGlyphsFont(200);
    CBMPFont src2;
    src2.SetData(g2.bitmap, &g2.header);
    EXPECT_TRUE(s.Encode(&src2));
}

TEST(SFont, DrawTextUsesTheFirstColourAndKeepsThePixel)
{
    KeepHandleTable keep;
    GlyphFont g = MakeGlyphFont({{'x', {".1", "12"}}}, 2, 0);
    CBMPFont src;
    src.SetData(g.bitmap, &g.header);
    CSFont s;
    ASSERT_TRUE(s.Encode(&src));
    std::unique_ptr<CBitmap> target(MakeTarget(6, 2, PF_24, 0));
    CMemoryDC dc(target.get());
    const TColorRec colors[3] = {Rgb(10, 20, 30), Rgb(1, 2, 3), Rgb(4, 5, 6)};
    s.DrawText(&dc, 0, 0, "x", -1, colors, 3);
    s.DrawText(&dc, 3, 0, "x", -1, nullptr, 0);  // no colour: the last one
    EXPECT_EQ(Ink(*target, 0, {0x0A141E}), (std::vector<std::string>{".1..1.", "11.11."}));
    // The entries after the first two are zero, so a result of 77 shows that the ink is looked up
    // as value 1.
    const u8 map[256] = {0, 77};
    s.DrawTextMapped(&dc, 0, 0, "x", -1, TColorMap::Table(map));
    EXPECT_EQ(target->GetPixel(1, 0), 77u);
}

// The property every font kind keeps: a text drawn under a clip is the same
// text drawn whole, masked by the clip. The glyph font and its SFNT form
// draw the same ink.
TEST(SFont, ClippedDrawingMatchesTheBitmapFont)
{
    KeepHandleTable keep;
    GlyphFont g = MakeGlyphFont({{'a', {"......", ".1111.", "1....1", "111111", "1....1"}},
                                 {'b', {"1.....", "1.....", "11111.", "1....1", "11111."}},
                                 {0xE9, {"...", ".1.", "2.2", "...", "..."}}},
                                5, 1);
    CBMPFont bmp;
    bmp.SetData(g.bitmap, &g.header);
    CSFont sfnt;
    ASSERT_TRUE(sfnt.Encode(&bmp));
    std::mt19937 rng(5);
    // The literal is split because 'b' and 'a' are hex digits and would otherwise be read as part
    // of the escape.
    const char* text = "ab\xE9" "ba";
    for (int format : {PF_8, PF_555, PF_565, PF_24, PF_32}) {
        SCOPED_TRACE(format);
        const u32 pixel = format == PF_8 ? 200 : 0x7ABC;
        // Encoding drops the difference between levels 1 and 2, so the bitmap font gets one value
        // for both.
        const u32 pixels[2] = {pixel, pixel};
        for (int round = 0; round < 40; ++round) {
            std::unique_ptr<CBitmap> a(MakeTarget(30, 9, format, 0)), b(MakeTarget(30, 9, format, 0));
            CMemoryDC da(a.get()), db(b.get());
            TRect clip{i16(rng() % 30 - 2), i16(rng() % 9 - 2), i16(rng() % 32), i16(rng() % 10)};
            const i16 x = i16(int(rng() % 24) - 4), y = i16(int(rng() % 9) - 3);
            // Both DCs get the same origin and then the same clip, so a difference in the pixels
            // has to come from the fonts.
            if (round % 3 == 0) {
                da.OffsetOrigin(2, 1);
                db.OffsetOrigin(2, 1);
            }
            da.SetClipRect(&clip);
            db.SetClipRect(&clip);
            bmp.DrawGlyphs(&da, x, y, text, -1, pixels, 2);
            sfnt.DrawGlyphs(&db, x, y, text, -1, pixels, 1);
            ASSERT_EQ(Pixels(*a), Pixels(*b)) << round;
        }
    }
}

TEST(SFont, WriteThenReadGivesTheSameFont)
{
    KeepHandleTable keep;
    GlyphFont g = MakeGlyphFont({{'q', {"..11", ".1.1", "..11", "...1"}}, {'r', {"....", "1.11", "11..", "1..."}}}, 4, 1);
    CBMPFont src;
    src.SetData(g.bitmap, &g.header);
    CSFont s;
    ASSERT_TRUE(s.Encode(&src));
    testsupport::CVecFile file;
    ASSERT_EQ(s.Write(&file), ERR_NOERR);
    // Reading starts where writing stopped unless the position goes back to the start.
    file.pos = 0;
    CSFont back;
    ASSERT_EQ(back.Read(&file), ERR_NOERR);
    EXPECT_EQ(std::memcmp(back.GetOffsets(), s.GetOffsets(), 512), 0);
    // A fatal check, because the memcmp below reads this many bytes from both buffers.
    ASSERT_EQ(back.GetDataSize(), s.GetDataSize());
    EXPECT_EQ(std::memcmp(back.GetData(), s.GetData(), s.GetDataSize()), 0);
    // The headers are compared in their stored form, so padding inside the struct cannot affect
    // the result.
    u8 h1[FONT_HEADER_SIZE], h2[FONT_HEADER_SIZE];
    s.GetHeader().Store(h1);
    back.GetHeader().Store(h2);
    EXPECT_EQ(std::memcmp(h1, h2, FONT_HEADER_SIZE), 0);
    // A font that was neither read nor encoded has no data, and writing it must report an error.
    CSFont empty;
    testsupport::CVecFile none;
    EXPECT_NE(empty.Write(&none), ERR_NOERR);
}

}  // namespace
