// Printing into the file printer's folder; the PDF is read back here.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/printer.h"
#include "srclib/printer.h"
#include "support/testsupport.h"

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::unique_ptr<CBitmap> Picture(i16 w, i16 h)
{
    auto b = std::make_unique<CBitmap>();
    auto* pal = new CPalette;
    pal->SetSize(4);
    const TColorRec colors[4] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {10, 20, 30, 0}};
    for (u32 i = 0; i < 4; ++i)
        pal->SetEntry(i, &colors[i]);
    EXPECT_EQ(b->Create(w, h, PF_8, pal, BL_FORWARD), ERR_NOERR);
    for (i16 y = 0; y < h; ++y)
        for (i16 x = 0; x < w; ++x)
            b->SetPixel(x, y, u32((x + y) % 4));
    return b;
}

// One placement read from a page's content: "q w 0 0 h x y cm /ImN Do Q",
// in points (1/72 inch); the page is A4 at 300 pixels per inch.
struct Placed {
    double w, h, x, y;
};

std::vector<Placed> Placements(const std::string& pdf)
{
    std::vector<Placed> out;
    for (size_t at = pdf.find("\nq "); at != std::string::npos; at = pdf.find("\nq ", at + 1)) {
        Placed p{};
        char name[16] = {};
        if (std::sscanf(pdf.c_str() + at + 1, "q %lf 0 0 %lf %lf %lf cm /%15s Do Q", &p.w, &p.h, &p.x, &p.y, name) ==
            5)
            out.push_back(p);
    }
    return out;
}

double Px(double points) { return points * 300.0 / 72.0; }

}  // namespace

TEST(Printer, APictureIsPlacedAtOnePointASourcePixelAndCentred)
{
    testsupport::TempDir dir{"print"};
    testsupport::ScopedEnv env("PLAT_PRINTDIR", dir.path.c_str());
    ASSERT_EQ(PrinterInit(), 1);
    EXPECT_EQ(PrinterGetDpiX(), 300);
    EXPECT_EQ(PrinterGetPageWidth(), 2480);
    EXPECT_EQ(PrinterGetPageHeight(), 3508);
    auto b = Picture(100, 50);
    ASSERT_EQ(PrinterStartDoc(), 0);
    EXPECT_EQ(PrinterStartDoc(), -1) << "one document at a time";
    ASSERT_EQ(PrinterStartPage(), 0);
    EXPECT_EQ(PrinterDrawBitmap(b.get(), 0, 0, 100, 50, -1, -1, -1, -1), 208);
    EXPECT_LT(b->GetPitch(), 0) << "left with its rows bottom first";
    EXPECT_EQ(PrinterDrawBitmap(b.get(), 0, 0, 100, 50, -5, 100, -1, -1), 208) << "x of -5 centres";
    EXPECT_EQ(PrinterDrawBitmap(b.get(), 0, 0, 100, 50, 2400, 3400, -1, -1), 40) << "shrunk into what is left";
    ASSERT_EQ(PrinterNewPage(), 0);
    // A picture larger than the page keeps its proportions.
    auto wide = Picture(1000, 100);
    EXPECT_GT(PrinterDrawBitmap(wide.get(), 0, 0, 1000, 100, -1, -1, -1, -1), 0);
    ASSERT_EQ(PrinterEndPage(), 0);
    ASSERT_EQ(PrinterEndDoc(), 0);
    EXPECT_EQ(PrinterEndDoc(), -1);

    const std::string file = PlatPrinterLastFile();
    ASSERT_EQ(std::filesystem::path(file).parent_path(), std::filesystem::path(dir.path));
    const std::string pdf = ReadAll(file);
    ASSERT_EQ(pdf.rfind("%PDF-1.4", 0), 0u);
    EXPECT_NE(pdf.find("/Count 2"), std::string::npos);
    EXPECT_NE(pdf.find("/Width 100 /Height 50"), std::string::npos);
    // The cross-reference table points at each object.
    const size_t sx = pdf.rfind("startxref\n");
    ASSERT_NE(sx, std::string::npos);
    const size_t xref = std::stoul(pdf.substr(sx + 10));
    ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
    int count = 0;
    ASSERT_EQ(std::sscanf(pdf.c_str() + xref, "xref\n0 %d", &count), 1);
    ASSERT_GT(count, 4);
    const size_t rows = pdf.find('\n', xref + 5) + 1 + 20;  // after the free entry
    for (int i = 1; i < count; ++i) {
        const size_t off = std::stoul(pdf.substr(rows + size_t(i - 1) * 20, 10));
        EXPECT_EQ(pdf.compare(off, std::to_string(i).size() + 6, std::to_string(i) + " 0 obj"), 0) << i;
    }
    const auto placed = Placements(pdf);
    ASSERT_EQ(placed.size(), 4u);
    // 100 x 50 at 300 dpi: 416 x 208, centred: (2480 - 416) / 2 = 1032 and
    // (3508 - 208) / 2 = 1650 from the top.
    EXPECT_NEAR(Px(placed[0].w), 416, 0.1);
    EXPECT_NEAR(Px(placed[0].h), 208, 0.1);
    EXPECT_NEAR(Px(placed[0].x), 1032, 0.1);
    EXPECT_NEAR(Px(placed[0].y), 3508 - 1650 - 208, 0.1);
    EXPECT_NEAR(Px(placed[1].x), 1032, 0.1);
    EXPECT_NEAR(Px(placed[1].y), 3508 - 100 - 208, 0.1);
    // At (2400, 3400) there are 80 x 108 pixels left: 80 wide, 40 high.
    EXPECT_NEAR(Px(placed[2].w), 80, 0.1);
    EXPECT_NEAR(Px(placed[2].x), 2400, 0.1);
    // 1000 x 100 is 4166 x 416 at one point a pixel: 2480 x 247 fits.
    EXPECT_NEAR(Px(placed[3].w), 2480, 0.1);
    EXPECT_NEAR(Px(placed[3].h), 247, 0.1);
    // The first picture's first pixel, red from palette entry 0.
    const size_t stream = pdf.find("/Width 100 /Height 50");
    const size_t data = pdf.find("stream\n", stream) + 7;
    EXPECT_EQ(pdf.substr(data, 3), std::string("\xFF\x00\x00", 3));
}

TEST(Printer, WithoutAPrinterEveryCallAnswersMinusOne)
{
    testsupport::ScopedEnv env("PLAT_PRINTDIR", "");
    EXPECT_EQ(PrinterInit(), 0);
    auto b = Picture(4, 4);
    EXPECT_EQ(PrinterStartDoc(), -1);
    EXPECT_EQ(PrinterStartPage(), -1);
    EXPECT_EQ(PrinterDrawBitmap(b.get(), 0, 0, 4, 4, 0, 0, -1, -1), -1);
    EXPECT_EQ(PrinterNewPage(), -1);
    EXPECT_EQ(PrinterEndPage(), -1);
    EXPECT_EQ(PrinterEndDoc(), -1);
    EXPECT_EQ(PrinterGetDpiX(), -1);
    EXPECT_EQ(PrinterGetPageWidth(), -1);
}

TEST(Printer, ARefusingPrinterOrABitmapWithoutAPaletteGivesMinusOne)
{
    testsupport::TempDir dir{"print"};
    testsupport::ScopedEnv env("PLAT_PRINTDIR", dir.path.c_str());
    ASSERT_EQ(PrinterInit(), 1);
    auto b = Picture(10, 10);
    // No page open: the printer refuses every size; the shrinking stops
    // when nothing is left.
    EXPECT_EQ(PrinterDrawBitmap(b.get(), 0, 0, 10, 10, -1, -1, -1, -1), -1);
    CBitmap rgb;
    ASSERT_EQ(rgb.Create(4, 4, PF_24, nullptr, BL_FORWARD), ERR_NOERR);
    ASSERT_EQ(PrinterStartDoc(), 0);
    ASSERT_EQ(PrinterStartPage(), 0);
    EXPECT_EQ(PrinterDrawBitmap(&rgb, 0, 0, 4, 4, 0, 0, -1, -1), -1);
    EXPECT_EQ(PrinterDrawBitmap(nullptr, 0, 0, 4, 4, 0, 0, -1, -1), -1);
    EXPECT_EQ(PrinterDrawBitmap(b.get(), 5, 5, 10, 10, 0, 0, -1, -1), -1) << "a source beyond the bitmap";
    EXPECT_EQ(PrinterEndPage(), 0);
    EXPECT_EQ(PrinterEndDoc(), 0);
}
