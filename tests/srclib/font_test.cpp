/*
 * Checks how a bitmap font measures, fits, draws and reads text. Glyphs are given as rows of
 * characters, where a dot is empty and a digit is an ink level, and they reach the font through
 * SetData. The measuring tests compare plain numbers, while the drawing tests render through a
 * memory DC into a small bitmap and read the pixels back. A character advances by its width less
 * the header's spacing, and the expected widths and positions follow from that rule.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "fonttest.h"
#include "support/vecfile.h"

using namespace drawtest;
using namespace fonttest;

namespace {

// 'A' 10 wide, 'B' 8 wide, spacing 1; 'C' has a width but no glyph cell;
// 0xE9 and 0x41 differ so a signed index would show.
std::unique_ptr<CBMPFont> MeasureFont()
{
    GlyphFont g = MakeGlyphFont({{'A', {"..........", "..........", ".........."}},
                                 {'B', {"........", "........", "........"}},
                                 {0xE9, {"....", "....", "...."}}},
                                3, 1);
    g.header.abWidth[static_cast<u8>('C')] = 6;
    auto f = std::make_unique<CBMPFont>();
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that returns
    // void.
    EXPECT_EQ(f->SetData(g.bitmap, &g.header), ERR_NOERR);
    return f;
}

TEST(FontMeasure, WidthsFitAndCharacterCodes)
{
    auto f = MeasureFont();
    // Neighbours overlap by the spacing: 10 + 8 - 1 = 17. A count of -1 measures the whole string.
    EXPECT_EQ(f->GetTextWidth("AB", -1), 17);
    EXPECT_EQ(f->GetTextWidth("ABAB", 2), 17);
    EXPECT_EQ(f->GetTextWidth("", -1), 0);
    EXPECT_EQ(f->GetTextWidth(nullptr, 5), 0);
    EXPECT_EQ(f->GetTextWidth("AB", 0), 0);
    // A character without glyph is measured with its width.
    EXPECT_EQ(f->GetTextWidth("CA", -1), 6 - 1 + 10);
    // Codes from 0x80 up index the width table unsigned.
    EXPECT_EQ(f->GetTextWidth("\xE9", -1), 4);
    // Only the low byte of the code picks the width: 0x141 becomes 0x41, which is 'A'.
    EXPECT_EQ(f->GetCharWidth(0x141), 10u);
    EXPECT_EQ(f->GetCharWidth(0xE9), 4u);
    EXPECT_EQ(f->GetHeight(), 3);

    // A character fits by its advance, not its full width: 'A' needs 10 - 1 = 9, so 9 holds it and
    // 8 does not. With 15 there is no room for the second advance of 7. A negative width holds
    // nothing.
    struct Fit {
        i16 width;
        const char* text;
        i32 expect;
    } fits[] = {{17, "AB", 2}, {15, "AB", 1}, {9, "AB", 1}, {8, "AB", 0}, {100, "", 0}, {-1, "A", 0}};
    for (const Fit& c : fits)
        EXPECT_EQ(f->FitText(c.width, c.text, -1), c.expect) << c.width << " " << c.text;
    EXPECT_EQ(f->FitText(100, nullptr, -1), 0);
}

TEST(FontMeasure, WidthsEqualToTheSpacingMeasureZero)
{
    GlyphFont g = MakeGlyphFont({{'i', {"..", ".."}}}, 2, 2);
    CBMPFont f;
    f.SetData(g.bitmap, &g.header);
    // Each 'i' advances by 2 - 2 = 0, and the total must stay 0 instead of getting one spacing of
    // 2 back.
    EXPECT_EQ(f.GetTextWidth("iii", -1), 0);
}

// ---- Drawing ------------------------------------------------------------------

// Two glyphs with two ink levels; '!' has a width but no glyph.
GlyphFont InkFont()
{
    GlyphFont g = MakeGlyphFont({{'a', {"....", ".11.", ".22.", "...."}}, {'b', {"1..", "12.", "..2", "..."}}}, 4, 1);
    g.header.abWidth[static_cast<u8>('!')] = 5;
    return g;
}

TEST(FontDraw, GlyphsOnEveryTargetFormat)
{
    KeepHandleTable keep;
    for (int format : {PF_8, PF_555, PF_565, PF_24, PF_32}) {
        SCOPED_TRACE(format);
        GlyphFont g = InkFont();
        CBMPFont f;
        f.SetData(g.bitmap, &g.header);
        std::unique_ptr<CBitmap> target(MakeTarget(12, 5, format, 0));
        CMemoryDC dc(target.get());
        // Distinct pixels that survive the trip through the glyph palette.
        const u32 inks[2] = {format == PF_8 ? 200u : 0x1234u, format == PF_8 ? 17u : 0x0421u};
        // '!' has no glyph: neither drawn nor advanced over.
        f.DrawGlyphs(&dc, 1, 1, "a!b", -1, inks, 2);
        // 'a' covers columns 1 to 4 and 'b' starts at 1 + 4 - 1 = 4, so their cells share column
        // 4. Had '!' been advanced over, 'b' would start at 4 + 5 - 1 = 8.
        std::vector<std::string> want = {
            "............",
            "....1.......",
            "..1112......",
            "..22..2.....",
            "............",
        };
        EXPECT_EQ(Ink(*target, 0, {inks[0], inks[1]}), want);
    }
}

// A DC that counts the colours it maps.
class CountingDC : public CMemoryDC {
public:
    using CMemoryDC::CMemoryDC;
    // Counts and then passes the call on, so the text is still drawn with real pixel values.
    void MapColor(const TColorRec* c, u32* pixel) override
    {
        ++mapped;
        CMemoryDC::MapColor(c, pixel);
    }
    int mapped = 0;
};

TEST(FontDraw, ThreeHundredColoursUseTheFirst256)
{
    KeepHandleTable keep;
    // A glyph of level 255: the last level a byte can hold.
    GlyphFont g = MakeGlyphFont({{'x', {".1"}}}, 1, 0);
    g.bitmap->SetPixel(1, 0, 255);
    CBMPFont f;
    f.SetData(g.bitmap, &g.header);
    std::unique_ptr<CBitmap> target(MakeTarget(4, 1, PF_24, 0));
    CountingDC dc(target.get());
    // Green becomes 1 from index 256 on, so a colour past the first 256 could not pass for an
    // early one.
    std::vector<TColorRec> colors(300);
    for (int i = 0; i < 300; ++i)
        colors[i] = Rgb(i & 255, i >> 8, 7);
    f.DrawText(&dc, 0, 0, "x", -1, colors.data(), 300);
    // Level 0 is empty and level n takes colour n - 1, so level 255 needs entry 254.
    EXPECT_EQ(dc.mapped, 256);
    EXPECT_EQ(target->GetPixel(1, 0), 0xFE0007u);  // colours[254]
}

TEST(FontDraw, OffsetFontGrowsAndMoves)
{
    KeepHandleTable keep;
    GlyphFont g = MakeGlyphFont({{'a', {".1", ".1"}}}, 20, 0);
    g.header.nGrowNegative = 5;
    g.header.nGrowPositive = 7;
    CBMPFont inner;
    inner.SetData(g.bitmap, &g.header);
    // The height grows by the size of the offset whatever its sign: 20 + 3 = 23. A positive offset
    // adds to nGrowPositive (7 + 3 = 10) and moves the ink down 3 rows; a negative one adds to
    // nGrowNegative (5 + 3 = 8) and leaves the ink at row 0.
    struct Case {
        i16 offset;
        int height, grownNeg, grownPos, drawnAt;
    } cases[] = {{3, 23, 5, 10, 3}, {-3, 23, 8, 7, 0}, {0, 20, 5, 7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        COffFont off(&inner, c.offset);
        EXPECT_EQ(off.GetHeight(), c.height);
        EXPECT_EQ(off.GetHeader().wHeight, c.height);
        EXPECT_EQ(off.GetHeader().nGrowNegative, c.grownNeg);
        EXPECT_EQ(off.GetHeader().nGrowPositive, c.grownPos);
        EXPECT_EQ(off.GetTextWidth("aa", -1), inner.GetTextWidth("aa", -1));
        std::unique_ptr<CBitmap> target(MakeTarget(2, 30, PF_8, 0));
        CMemoryDC dc(target.get());
        const TColorRec red = Rgb(255, 255, 255);
        off.DrawText(&dc, 0, 0, "a", -1, &red, 1);
        // Looks for the first inked row in column 1, the only column the glyph sets; -1 would mean
        // nothing was drawn.
        int first = -1;
        for (int y = 0; y < 30 && first < 0; ++y)
            if (target->GetPixel(1, i16(y)) != 0)
                first = y;
        EXPECT_EQ(first, c.drawnAt);
    }
}

// ---- Reading ------------------------------------------------------------------

TEST(FontRead, CutInsideTheHeaderFailsWithoutGlyphs)
{
    KeepHandleTable keep;
    // 300 bytes end before the cell table at offset 306, so the header is incomplete. The font
    // already holds glyphs, which shows that a failed Read drops the old ones too.
    std::vector<u8> bytes(300, 0);
    testsupport::CVecFile file(bytes);
    GlyphFont g = InkFont();
    CBMPFont f;
    f.SetData(g.bitmap, &g.header);
    EXPECT_NE(f.Read(&file), ERR_NOERR);
    EXPECT_EQ(f.GetGlyphBitmap(), nullptr);
    EXPECT_EQ(f.GetTransparent(), NO_TRANSPARENT);
}

TEST(FontRead, HeaderFieldsRoundTrip)
{
    // Neighbouring bytes differ, so a field loaded from a shifted offset or with swapped bytes
    // would show. Bytes 32 and 33 are 227 and 234, for example, which makes wHeight 0xEAE3.
    u8 raw[FONT_HEADER_SIZE];
    for (u32 i = 0; i < FONT_HEADER_SIZE; ++i)
        raw[i] = static_cast<u8>(i * 7 + 3);
    TFontHeader h;
    h.Load(raw);
    EXPECT_EQ(h.wHeight, ReadU16LE(raw + 32));
    EXPECT_EQ(h.nSpacing, ReadI16LE(raw + 46));
    EXPECT_EQ(h.abCell[0], raw[306]);
    u8 back[FONT_HEADER_SIZE];
    h.Store(back);
    EXPECT_EQ(std::memcmp(raw, back, FONT_HEADER_SIZE), 0);
}

}  // namespace
