#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "drawtest.h"
#include "fonttest.h"
#include "srclib/gfx/bmp.h"
#include "srclib/gfx/image.h"
#include "srclib/gfx/memdc.h"

using drawtest::Pixels;
using fonttest::Ink;
using fonttest::MakeTarget;

namespace {

// An 8-bit bitmap whose pixel (x, y) is x + 100 * (y / 20) (below 256 for
// 96 x 40), so every part shows where it came from.
CBitmap* Sheet(i16 w = 96, i16 h = 40)
{
    auto* b = new CBitmap;
    EXPECT_EQ(b->Create(w, h, PF_8, nullptr, BL_BACKWARD), ERR_NOERR);
    for (i16 y = 0; y < h; ++y)
        for (i16 x = 0; x < w; ++x)
            b->SetPixel(x, y, u32(x + 100 * (y / 20)) & 0xFF);
    return b;
}

// Draws the image's current cell into an 8-bit target of w x h filled with
// 255 (a value the sheet never holds), at (x, y).
std::vector<u32> Drawn(CImage& img, int w, int h, i16 x, i16 y, i16 dw, i16 dh, i16 sx, i16 sy)
{
    std::unique_ptr<CBitmap> t(MakeTarget(w, h, PF_8, 255));
    {
        CMemoryDC dc(t.get());
        img.Draw(&dc, x, y, dw, dh, sx, sy);
    }
    return Pixels(*t);
}

}  // namespace

TEST(BitmapImage, CellsCutTheBitmapIntoTheGrid)
{
    CBitmapImage img;
    std::unique_ptr<CBitmap> sheet(Sheet());
    ASSERT_EQ(img.SetBitmap(Sheet(), 3, 2, TRUE), ERR_NOERR);
    EXPECT_EQ(img.GetWidth(), 32);
    EXPECT_EQ(img.GetHeight(), 20);
    EXPECT_EQ(img.GetCellX(), 0);
    EXPECT_EQ(img.GetCellY(), 0);

    // Cell (2, 1) is the part 64..95, 20..39.
    ASSERT_EQ(img.SetCell(2, 1), ERR_NOERR);
    std::vector<u32> px = Drawn(img, 32, 20, 0, 0, 32000, 32000, 0, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(px[y * 32 + x], sheet->GetPixel(i16(64 + x), i16(20 + y))) << x << "," << y;

    // Starting 5 columns in with a huge width: 27 columns, the cell's sixth first.
    ASSERT_EQ(img.SetCell(0, 0), ERR_NOERR);
    px = Drawn(img, 40, 20, 0, 0, 32000, 32000, 5, 0);
    EXPECT_EQ(px[0], 5u);
    EXPECT_EQ(px[26], 31u);
    EXPECT_EQ(px[27], 255u);
}

TEST(BitmapImage, TheGridWrapsTheCurrentCell)
{
    CBitmapImage img;
    ASSERT_EQ(img.SetBitmap(Sheet(), 4, 2, TRUE), ERR_NOERR);
    ASSERT_EQ(img.SetCell(3, 1), ERR_NOERR);
    ASSERT_EQ(img.SetGrid(2, 1), ERR_NOERR);
    EXPECT_EQ(img.GetCellX(), 1);
    EXPECT_EQ(img.GetCellY(), 0);
    EXPECT_EQ(img.GetWidth(), 48);
    EXPECT_EQ(img.GetHeight(), 40);
    // A new bitmap starts at cell 0, 0.
    ASSERT_EQ(img.SetBitmap(Sheet(), 2, 1, TRUE), ERR_NOERR);
    EXPECT_EQ(img.GetCellX(), 0);
}

TEST(BitmapImage, GridsBelowOneAreRefused)
{
    CBitmapImage img;
    ASSERT_EQ(img.SetBitmap(Sheet(), 3, 2, TRUE), ERR_NOERR);
    CBitmap* other = Sheet();
    const std::pair<i32, i32> bad[] = {{0, 1}, {1, 0}, {-1, 2}, {0, 0}};
    for (auto [gx, gy] : bad) {
        EXPECT_EQ(img.SetGrid(gx, gy), BADPARAMS);
        EXPECT_EQ(img.SetBitmap(other, gx, gy, TRUE), BADPARAMS);
        EXPECT_EQ(img.Load("Z:\\nothing.bmp", gx, gy), BADPARAMS);
    }
    delete other;
    EXPECT_EQ(img.GetGridX(), 3);
    EXPECT_EQ(img.GetWidth(), 32);
    CButtonImage button;
    EXPECT_EQ(button.Setup(10, 6, 0, 1), BADPARAMS);
    EXPECT_EQ(button.SetGrid(2, 0), BADPARAMS);
    EXPECT_EQ(button.GetGridX(), 1);
}

TEST(BitmapImage, Properties)
{
    CBitmapImage img;
    EXPECT_EQ(img.GetProperty(IMGPROP_TRANSPARENT), 0xFFFFFFFFu);
    EXPECT_FALSE(img.HasTransparency());
    for (i32 id : {i32(IMGPROP_SIZE), i32(IMGPROP_PALETTE), i32(IMGPROP_FORMAT), i32(IMGPROP_BITS)})
        EXPECT_EQ(img.GetProperty(id), 0u) << id;

    CBitmap* b = Sheet();
    ASSERT_EQ(img.SetBitmap(b, 1, 1, TRUE), ERR_NOERR);
    EXPECT_EQ(img.GetProperty(IMGPROP_SIZE), b->m_dwSize);
    EXPECT_EQ(img.GetProperty(IMGPROP_FORMAT), u32(PF_8));
    EXPECT_EQ(img.GetProperty(IMGPROP_BITS), b->m_hBits);
    EXPECT_EQ(img.SetProperty(IMGPROP_TRANSPARENT, 7), ERR_NOERR);
    EXPECT_TRUE(img.HasTransparency());
    EXPECT_EQ(img.GetProperty(IMGPROP_TRANSPARENT), 7u);
    CPalette* pal = new CPalette;
    EXPECT_EQ(img.SetProperty(IMGPROP_PALETTE, reinterpret_cast<uintptr_t>(pal)), ERR_NOERR);
    EXPECT_EQ(b->GetPalette(), pal);
    for (i32 id : {i32(IMGPROP_SIZE), i32(IMGPROP_FORMAT), i32(IMGPROP_BITS), 99})
        EXPECT_EQ(img.SetProperty(id, 1), ERR_NOTIMPLEMENTED) << id;
    EXPECT_EQ(img.GetProperty(99), 0u);

    // The colour map reaches the drawing: here every index becomes 9, and
    // the transparent 7 is left out.
    u8 map[256];
    for (u8& m : map)
        m = 9;
    ASSERT_EQ(img.SetProperty(IMGPROP_COLORMAP, reinterpret_cast<uintptr_t>(map)), ERR_NOERR);
    EXPECT_EQ(img.GetProperty(IMGPROP_COLORMAP), reinterpret_cast<uintptr_t>(map));
    std::vector<u32> px = Drawn(img, 96, 1, 0, 0, 96, 1, 0, 0);
    EXPECT_EQ(px[0], 9u);
    EXPECT_EQ(px[7], 255u);
    for (uintptr_t v : {uintptr_t(0), COLORMAP_FROM_PALETTES}) {
        ASSERT_EQ(img.SetProperty(IMGPROP_COLORMAP, v), ERR_NOERR);
        EXPECT_EQ(img.GetProperty(IMGPROP_COLORMAP), v);
    }
}

TEST(BitmapImage, LoadReportsTheLoadersErrorAndKeepsTheImage)
{
    CBitmapImage img;
    ASSERT_EQ(img.SetBitmap(Sheet(), 3, 2, TRUE), ERR_NOERR);
    PFNFILEOPEN old = g_pfnFileOpen;
    g_pfnFileOpen = [](const char*, u16, ERR* e) -> CFile* {
        *e = FILENOTFOUND;
        return nullptr;
    };
    EXPECT_EQ(img.Load("C:\\missing.bmp", 1, 1), FILENOTFOUND);
    g_pfnFileOpen = old;
    EXPECT_EQ(img.GetGridX(), 3);
    EXPECT_EQ(img.GetWidth(), 32);
}

// ---- button images

namespace {

const TColorRec kLeft = drawtest::Rgb(255, 0, 0), kRight = drawtest::Rgb(0, 255, 0),
                kFill = drawtest::Rgb(0, 0, 255);

// The face drawn into a 5-5-5 target of 12 x 8 at (1, 1): rows of 'L', 'R',
// 'F' and '.' for the untouched pixels.
std::vector<std::string> Face(CButtonImage& img, i16 sx = 0, i16 sy = 0)
{
    std::unique_ptr<CBitmap> t(MakeTarget(12, 8, PF_555, 0x1234));
    u32 l, r, f;
    {
        CMemoryDC dc(t.get());
        dc.MapColor(&kLeft, &l);
        dc.MapColor(&kRight, &r);
        dc.MapColor(&kFill, &f);
        img.Draw(&dc, 1, 1, 0, 0, sx, sy);
    }
    std::vector<std::string> rows = Ink(*t, 0x1234, {l, r, f});
    for (std::string& row : rows)
        for (char& c : row)
            c = c == '1' ? 'L' : c == '2' ? 'R' : c == '3' ? 'F' : c;
    return rows;
}

}  // namespace

TEST(ButtonImage, AFaceOf10By6)
{
    CButtonImage img;
    ASSERT_EQ(img.Setup(10, 6, 1, 1), ERR_NOERR);
    ASSERT_EQ(img.SetColors(&kLeft, &kRight, &kFill), ERR_NOERR);
    EXPECT_EQ(Face(img), (std::vector<std::string>{
                             "............",
                             ".LLLLLLLLLR.",
                             ".LFFFFFFFFR.",
                             ".LFFFFFFFFR.",
                             ".LFFFFFFFFR.",
                             ".LFFFFFFFFR.",
                             ".LRRRRRRRRR.",
                             "............",
                         }));
    // Moved by (-sx, -sy).
    EXPECT_EQ(Face(img, 1, 1)[0], "LLLLLLLLLR..");
}

TEST(ButtonImage, MappedColoursStayUntilTheCellIsSelectedAgain)
{
    CButtonImage img;
    ASSERT_EQ(img.Setup(10, 6, 2, 1), ERR_NOERR);
    ASSERT_EQ(img.SetColors(&kLeft, &kRight, &kFill), ERR_NOERR);
    std::vector<std::string> first = Face(img);
    ASSERT_EQ(img.SetColors(&kFill, &kFill, &kFill), ERR_NOERR);
    EXPECT_EQ(Face(img), first);
    ASSERT_EQ(img.SetCell(0, 0), ERR_NOERR);
    EXPECT_EQ(Face(img)[1], ".FFFFFFFFFF.");

    // The second cell has records of its own (black until set).
    ASSERT_EQ(img.SetCellX(1), ERR_NOERR);
    ASSERT_EQ(img.SetColors(&kRight, &kLeft, &kFill), ERR_NOERR);
    EXPECT_EQ(Face(img)[1], ".RRRRRRRRRL.");
    ASSERT_EQ(img.SetGrid(2, 1), ERR_NOERR);
    EXPECT_EQ(img.GetCellX(), 0);
    EXPECT_EQ(Face(img)[1], ".FFFFFFFFFF.");
}

TEST(ButtonImage, CellsPastTheTenRecordsAreIgnored)
{
    CButtonImage img;
    ASSERT_EQ(img.Setup(10, 6, 4, 4), ERR_NOERR);
    ASSERT_EQ(img.SetCell(1, 2), ERR_NOERR);  // record 9
    EXPECT_EQ(img.SetColors(&kLeft, &kRight, &kFill), ERR_NOERR);
    EXPECT_EQ(Face(img)[1], ".LLLLLLLLLR.");
    for (auto [cx, cy] : {std::pair{2, 2}, std::pair{3, 3}, std::pair{-1, 0}}) {
        ASSERT_EQ(img.SetCell(cx, cy), ERR_NOERR);
        EXPECT_EQ(img.SetColors(&kLeft, &kRight, &kFill), BADPARAMS);
        EXPECT_EQ(Face(img)[1], "............");
    }
}

// ---- text images

namespace {

// A font whose 'A' is a 2 x 2 block of ink and 'B' one dot, under a first
// row of background (its top-left pixel is the value never drawn).
CBMPFont* SmallFont()
{
    fonttest::GlyphFont g = fonttest::MakeGlyphFont({{'A', {"..", "11", "11"}}, {'B', {"..", "1.", ".."}}}, 3, 0);
    auto* f = new CBMPFont;
    EXPECT_EQ(f->SetData(g.bitmap, &g.header), ERR_NOERR);
    return f;
}

const TColorRec kInk = drawtest::Rgb(255, 255, 0);

std::vector<std::string> TextDrawn(CImage& img, i16 sx = 0, i16 sy = 0)
{
    std::unique_ptr<CBitmap> t(MakeTarget(8, 6, PF_555, 0x1234));
    u32 ink;
    {
        CMemoryDC dc(t.get());
        dc.MapColor(&kInk, &ink);
        img.Draw(&dc, 1, 1, 1, 1, sx, sy);
    }
    return Ink(*t, 0x1234, {ink});
}

}  // namespace

TEST(TextImage, WithoutBackgroundATransparentTextOfRecordZero)
{
    CTextImage img;
    ASSERT_EQ(img.SetText("AB", SmallFont(), nullptr), ERR_NOERR);
    EXPECT_EQ(img.GetWidth(), 0);
    EXPECT_EQ(img.GetHeight(), 0);
    EXPECT_EQ(img.GetGridX(), 0);
    EXPECT_EQ(img.GetGridY(), 0);
    EXPECT_TRUE(img.HasTransparency());
    EXPECT_EQ(img.SetCell(1, 0), ERR_NOTIMPLEMENTED);
    EXPECT_EQ(img.SetCellX(1), ERR_NOTIMPLEMENTED);
    EXPECT_EQ(img.SetSize(4, 4), ERR_NOTIMPLEMENTED);
    EXPECT_EQ(img.SetGrid(2, 2), ERR_NOTIMPLEMENTED);
    EXPECT_EQ(img.SetProperty(IMGPROP_TRANSPARENT, 1), ERR_NOTIMPLEMENTED);
    EXPECT_EQ(img.GetProperty(IMGPROP_TRANSPARENT), 0u);
    ASSERT_EQ(img.SetTextStyle(TPoint{2, 1}, &kInk), ERR_NOERR);
    // w and h of 1 do not cut the text; (sx, sy) moves it.
    EXPECT_EQ(TextDrawn(img), (std::vector<std::string>{
                                  "........",
                                  "........",
                                  "........",
                                  "...111..",
                                  "...11...",
                                  "........",
                              }));
    EXPECT_EQ(TextDrawn(img, 2, 1)[2], ".111....");
}

TEST(TextImage, CellsAreTheBackgroundsAndEachHasItsStyle)
{
    auto* back = new CButtonImage;
    ASSERT_EQ(back->Setup(6, 4, 2, 1), ERR_NOERR);
    ASSERT_EQ(back->SetColors(&kLeft, &kLeft, &kLeft), ERR_NOERR);
    CTextImage img;
    ASSERT_EQ(img.SetText("B", SmallFont(), back), ERR_NOERR);
    EXPECT_EQ(img.GetWidth(), 6);
    EXPECT_EQ(img.GetGridX(), 2);
    EXPECT_FALSE(img.HasTransparency());
    ASSERT_EQ(img.SetTextStyle(TPoint{1, 1}, &kInk), ERR_NOERR);
    ASSERT_EQ(img.SetCellX(1), ERR_NOERR);
    EXPECT_EQ(back->GetCellX(), 1);
    ASSERT_EQ(img.SetTextStyle(TPoint{3, 2}, &kInk), ERR_NOERR);

    // Cell 1: the background (black, as its record was never set) and the
    // dot 3 right and 2 down, under the glyph's background row.
    std::vector<std::string> rows = TextDrawn(img);
    EXPECT_EQ(rows[4][4], '1');
    EXPECT_EQ(rows[3][2], '?');
    ASSERT_EQ(img.SetCell(0, 0), ERR_NOERR);
    rows = TextDrawn(img);
    EXPECT_EQ(rows[3][2], '1');
    EXPECT_EQ(rows[4][4], '?');

    // A cell past the ten records draws the background only.
    ASSERT_EQ(img.SetGrid(4, 3), ERR_NOERR);
    ASSERT_EQ(img.SetCell(3, 2), ERR_NOERR);
    EXPECT_EQ(img.SetTextStyle(TPoint{0, 0}, &kInk), BADPARAMS);
    EXPECT_EQ(img.SetGrid(0, 3), BADPARAMS);
}

TEST(TextImage, SettingTheTextAgainReleasesWhatItReplaces)
{
    CTextImage img;
    CBMPFont* font = SmallFont();
    ASSERT_EQ(img.SetText("A", font, new CButtonImage), ERR_NOERR);
    // The same font again is kept; a new background replaces the old one.
    ASSERT_EQ(img.SetText("B", font, new CButtonImage), ERR_NOERR);
    EXPECT_STREQ(img.GetText(), "B");
    // A font the image does not own is left to its owner.
    std::unique_ptr<CBMPFont> shared(SmallFont());
    img.SetOwnsFont(FALSE);
    ASSERT_EQ(img.SetText("A", shared.get(), nullptr), ERR_NOERR);
    delete font;  // owned no more once the flag was cleared
    EXPECT_EQ(img.GetFont(), shared.get());
}
