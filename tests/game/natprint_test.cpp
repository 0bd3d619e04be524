// The printing natives in a room, printing through the file printer: each
// document is read back with poppler's tools, pdfimages for the picture
// that went onto the page and pdftoppm for the page as it renders, whose
// every page pixel's area must hold that pixel's colour at its centre,
// where the printer functions place it (one pixel a point, centred on A4 at
// 300 pixels per inch). Beside them: no printer, the printer left free
// after a failed print, the quarter turn, and RedrawView presenting a
// change at once.
#include "game/natives/natprint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "game/decoration.h"
#include "game/paint.h"
#include "game/sprite.h"
#include "natfixture.h"
#include "platform/printer.h"
#include "srclib/gfx/printer.h"
#include "support/runprog.h"
#include "support/testsupport.h"

namespace {

using roomtest::Rgb;
namespace fs = std::filesystem;

constexpr u8 kClear = 3, kFill = 44, kHole = 5;

// Patterns that tell neighbouring pixels apart, so that a page one pixel
// off shows.
int BookPixel(int x, int y) { return (x / 3 + y / 2) % 7 == 0 ? kClear : 100 + (x * 7 + y * 3) % 60; }
int LowerPixel(int x, int y) { return 170 + (x + 2 * y) % 40; }
int UpperPixel(int x, int y) { return (x + y) % 9 == 0 ? kHole : 20 + (x * 3 + y * 5) % 50; }
int DownPixel(int x, int y) { return (x * y) % 11 == 0 ? kHole : 210 + (x + y) % 40; }

// An RGB picture: 3 bytes a pixel, top row first.
struct Rgb24 {
    int w = 0, h = 0;
    std::vector<u8> bytes;
    u32 At(int x, int y) const
    {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
        return (static_cast<u32>(bytes[i]) << 16) | (static_cast<u32>(bytes[i + 1]) << 8) | bytes[i + 2];
    }
};

// A binary PPM (P6, 255) as the poppler tools write it; empty when it is
// none.
Rgb24 ReadPpm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    Rgb24 p;
    int maxval = 0;
    if (!(in >> magic >> p.w >> p.h >> maxval) || magic != "P6" || maxval != 255 || p.w <= 0 || p.h <= 0)
        return {};
    in.get();
    p.bytes.resize(static_cast<size_t>(p.w) * static_cast<size_t>(p.h) * 3);
    if (!in.read(reinterpret_cast<char*>(p.bytes.data()), static_cast<std::streamsize>(p.bytes.size())))
        return {};
    return p;
}

// A page as its colours, row by row.
using Page = std::vector<std::vector<u32>>;

Page Turned(const Page& page)
{
    const size_t h = page.size(), w = page[0].size();
    Page out(w, std::vector<u32>(h));
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x)
            out[x][h - 1 - y] = page[y][x];
    return out;
}

class PrintNatives : public nattest::NativesRoom {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(NativesRoom::SetUp());
        ASSERT_TRUE(testsupport::OnPath("pdfimages") && testsupport::OnPath("pdftoppm"))
            << "poppler's pdfimages and pdftoppm are needed (apt-get install poppler-utils)";
        Picture("book.bmp", 400, 300, BookPixel);
        Picture("lower.bmp", 200, 100, LowerPixel);
        Picture("upper.bmp", 300, 200, UpperPixel);
        Picture("down.bmp", 500, 100, DownPixel);
        Solid("dot.bmp", 4, 4, 77);
        const struct {
            const char* name;
            const char* file;
            TRect rc;
        } sprites[] = {{"Book", "book.bmp", {0, 0, 399, 299}},
                       {"Low", "lower.bmp", {400, 0, 599, 99}},
                       {"Up", "upper.bmp", {0, 300, 299, 499}},
                       {"Down", "down.bmp", {0, 0, 499, 99}}};
        for (const auto& s : sprites) {
            Object(s.name, "Sprite", s.rc);
            SetString(std::string("/World/Room/") + s.name + "/", "ImageName",
                      (std::string("C:\\Pics\\") + s.file).c_str());
            SetLong(std::string("/World/Room/") + s.name + "/", "TColor", kClear);
        }
        Object("Canvas", "Paint", TRect{420, 200, 499, 259});
        SetLong("/World/Room/Canvas/", "TColor", kClear);
        Object("Deco", "Decoration", TRect{500, 300, 539, 329});
        SetLong("/World/Room/Deco/", "TColor", kClear);
        ASSERT_NO_FATAL_FAILURE(Enter());
        g_bPrinterReady = PrinterInit();
        ASSERT_EQ(g_bPrinterReady, 1);
    }
    void TearDown() override
    {
        g_bPrinterReady = 0;
        NativesRoom::TearDown();
    }

    // The documents written so far, in order.
    std::vector<std::string> Documents() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(printDir.path))
            out.push_back(e.path().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // A page of palette indices as the room's colours.
    template <typename F>
    static Page Colours(int w, int h, F index)
    {
        Page page(static_cast<size_t>(h), std::vector<u32>(static_cast<size_t>(w)));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                page[static_cast<size_t>(y)][static_cast<size_t>(x)] = Rgb(static_cast<u32>(index(x, y)));
        return page;
    }

    // The one document's page against the expected one: the picture in the
    // PDF, then the rendered page at each page pixel's centre.
    void ExpectPrinted(const std::string& pdf, const Page& expect, const char* what)
    {
        SCOPED_TRACE(what);
        const int w = static_cast<int>(expect[0].size()), h = static_cast<int>(expect.size());
        const std::string stem = scratch.path + "/img";
        ASSERT_EQ(testsupport::RunProgram({"pdfimages", pdf, stem}), 0);
        const Rgb24 image = ReadPpm(stem + "-000.ppm");
        ASSERT_EQ(image.w, w);
        ASSERT_EQ(image.h, h);
        ASSERT_FALSE(fs::exists(stem + "-001.ppm")) << "one picture on the page";
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (image.At(x, y) != expect[static_cast<size_t>(y)][static_cast<size_t>(x)] && ++wrong < 5)
                    ADD_FAILURE() << "picture pixel " << x << "," << y;
        EXPECT_EQ(wrong, 0);

        // One pixel a point: w * 300 / 72 printer pixels, centred on the
        // 2480 by 3508 page; rendered at 300 pixels per inch, only there.
        const int pw = w * 300 / 72, ph = h * 300 / 72;
        const int left = (2480 - pw) / 2, top = (3508 - ph) / 2;
        ASSERT_EQ(testsupport::RunProgram({"pdftoppm", "-r", "300", "-x", std::to_string(left), "-y",
                                           std::to_string(top), "-W", std::to_string(pw), "-H",
                                           std::to_string(ph), "-singlefile", pdf, scratch.path + "/page"}),
                  0);
        const Rgb24 rendered = ReadPpm(scratch.path + "/page.ppm");
        ASSERT_EQ(rendered.w, pw);
        ASSERT_EQ(rendered.h, ph);
        wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int cx = static_cast<int>((x + 0.5) * pw / w), cy = static_cast<int>((y + 0.5) * ph / h);
                if (rendered.At(cx, cy) != expect[static_cast<size_t>(y)][static_cast<size_t>(x)] && ++wrong < 5)
                    ADD_FAILURE() << "page pixel " << x << "," << y << " rendered at " << cx << "," << cy;
            }
        EXPECT_EQ(wrong, 0);
        fs::remove(stem + "-000.ppm");
        fs::remove(scratch.path + "/page.ppm");
    }

    testsupport::TempDir printDir{"print"};
    testsupport::TempDir scratch{"printread"};
    testsupport::ScopedEnv env{"PLAT_PRINTDIR", printDir.path.c_str()};
};

TEST_F(PrintNatives, WithoutAPrinterNothingPrints)
{
    Run("Room", "N = HavePrinter();");
    EXPECT_EQ(N(), 1);
    {
        testsupport::ScopedEnv none("PLAT_PRINTDIR", nullptr);
        g_bPrinterReady = PrinterInit();
        ASSERT_EQ(g_bPrinterReady, 0);
        Run("Room", "N = HavePrinter(); R = Print2(\"Up\", \"Down\", 5, 44);");
        EXPECT_EQ(N(), 0);
        EXPECT_EQ(R(), 0) << "Print2 answers false";
        Run("Room", "PrintBook(\"Book\", \"Canvas\", \"Low\", 44); Print(\"Book\");");
    }
    // The folder is back, the printer flag not: still nothing.
    Run("Room", "Print(\"Book\"); N = Print2(\"Up\", \"Down\", 5, 44);");
    EXPECT_EQ(N(), 0);
    EXPECT_TRUE(Documents().empty());
}

TEST_F(PrintNatives, ABookPageIsComposedTurnedAndPrinted)
{
    // A stroke in the paint object, over the picture.
    CBitmap* canvas = Find<CPaint>("Canvas")->GetPicture();
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(canvas->GetWidth(), 80);
    for (i16 x = 10; x < 70; ++x)
        canvas->SetPixel(x, 20, 90);
    const Page withLower = Colours(400, 400, [](int x, int y) {
        if (y >= 300)
            return x >= 100 && x < 300 ? LowerPixel(x - 100, y - 300) : int(kFill);
        if (y == 20 && x >= 10 && x < 70)
            return 90;
        return BookPixel(x, y) == kClear ? int(kFill) : BookPixel(x, y);
    });
    const Page alone = Colours(400, 300, [](int x, int y) { return BookPixel(x, y) == kClear ? int(kFill) : BookPixel(x, y); });
    const struct {
        const char* script;
        const Page* page;
        const char* what;
    } cases[] = {
        {"R = 1; R = PrintBook(\"Book\", \"Canvas\", \"Low\", 44);", &withLower, "with a lower picture"},
        {"R = 1; R = PrintBook(\"Book\", \"None\", \"None\", 44);", &alone, "the picture alone"},
    };
    for (const auto& c : cases) {
        const size_t before = Documents().size();
        Run("Room", c.script);
        EXPECT_EQ(R(), 0) << "PrintBook answers false";
        ASSERT_EQ(Documents().size(), before + 1) << c.what;
        ExpectPrinted(PlatPrinterLastFile(), Turned(*c.page), c.what);
    }
    // No picture: nothing.
    Run("Room", "PrintBook(\"None\", \"Canvas\", \"Low\", 44); PrintBook(\"Canvas\", \"Canvas\", \"Low\", 44);");
    EXPECT_EQ(Documents().size(), 2u);
}

TEST_F(PrintNatives, TwoPicturesStandAboveEachOther)
{
    Run("Room", "N = Print2(\"Up\", \"Down\", 5, 44);");
    EXPECT_EQ(N(), 1);
    ASSERT_EQ(Documents().size(), 1u);
    // The page is as wide as the wider and 100 pixels higher than both;
    // index 5 lets the page's fill through.
    ExpectPrinted(PlatPrinterLastFile(), Colours(500, 400, [](int x, int y) {
                      int i = kFill;
                      if (y < 200 && x < 300)
                          i = UpperPixel(x, y);
                      else if (y >= 300)
                          i = DownPixel(x, y - 300);
                      return i == kHole ? int(kFill) : i;
                  }),
                  "two pictures");
    Run("Room", "N = 5; N = Print2(\"Up\", \"None\", 5, 44);");
    EXPECT_EQ(N(), 0);
    EXPECT_EQ(Documents().size(), 1u);
}

TEST_F(PrintNatives, PicturesOfNoPaletteOfTheirOwnPrintInTheViewsColours)
{
    Run("Deco", "AddDecoration(\"Deco\", 4, 6, \"C:/Pics/dot.bmp\");");
    CBitmap* deco = Find<CDecoration>("Deco")->GetImage();
    CPaint* paint = Find<CPaint>("Canvas");
    ASSERT_NE(deco, nullptr);
    ASSERT_EQ(deco->GetPalette(), nullptr);
    paint->SetColor(90);
    CBitmap* canvas = paint->GetPicture();
    for (i16 y = 0; y < 60; ++y)
        for (i16 x = 0; x < 80; ++x)
            canvas->SetPixel(x, y, 60);
    const struct {
        const char* name;
        CBitmap* image;
    } cases[] = {{"Deco", deco}, {"Canvas", canvas}, {"Low", Find<CVSprite>("Low")->GetImage()}};
    for (const auto& c : cases) {
        const size_t before = Documents().size();
        const Page expect = Colours(c.image->GetWidth(), c.image->GetHeight(), [&](int x, int y) {
            return static_cast<int>(c.image->GetPixel(static_cast<i16>(x), static_cast<i16>(y)));
        });
        Run("Room", std::string("Print(\"") + c.name + "\");");
        ASSERT_EQ(Documents().size(), before + 1) << c.name;
        ExpectPrinted(PlatPrinterLastFile(), expect, c.name);
    }
    EXPECT_EQ(deco->GetPalette(), nullptr) << "the palette was only lent";
    EXPECT_EQ(canvas->GetPalette(), nullptr);
    // The paint object draws on where it drew before: the rubber at the
    // top left clears the top left.
    paint->SetRubber(4, 4);
    paint->SelectRubber();
    paint->DrawLine(2, 2, 2, 2);
    int top = 0, below = 0;
    for (i16 y = 0; y < 60; ++y)
        for (i16 x = 0; x < 80; ++x)
            if (canvas->GetPixel(x, y) == kClear)
                ++(y < 8 ? top : below);
    EXPECT_GT(top, 0);
    EXPECT_EQ(below, 0) << "cleared further down";
    // Nothing for an object of no picture, or none.
    Run("Room", "Print(\"Room\"); Print(\"None\");");
    EXPECT_EQ(Documents().size(), 3u);
}

TEST_F(PrintNatives, AFailedPrintLeavesThePrinterFree)
{
    CBitmap bare;
    ASSERT_EQ(bare.Create(10, 10, PF_8, nullptr), ERR_NOERR);
    EXPECT_FALSE(PrintPages(&bare)) << "a picture without colours is refused";
    CBitmap* low = Find<CVSprite>("Low")->GetImage();
    EXPECT_TRUE(PrintPages(low)) << "the next print finds the printer free";
    ExpectPrinted(PlatPrinterLastFile(), Colours(200, 100, LowerPixel), "after a failure");
}

TEST_F(PrintNatives, RedrawViewPresentsAChangeAtOnce)
{
    // What the presented frames show at a point of the book's picture
    // while a handler runs: nothing at all, or the colour there.
    auto during = [&](const char* script) -> std::vector<u32> {
        const size_t before = md.terminal.Frames().size();
        md.terminal.CaptureFrames(true);
        Run("Room", script);
        md.terminal.CaptureFrames(false);
        std::vector<u32> seen;
        for (size_t i = before; i < md.terminal.Frames().size(); ++i) {
            const testsupport::MemFrame& f = md.terminal.Frames()[i];
            const TColorRec& c = f.palette[f.pixels[static_cast<size_t>(150) * 640 + 50]];
            seen.push_back((static_cast<u32>(c.red) << 16) | (static_cast<u32>(c.green) << 8) | c.blue);
        }
        return seen;
    };
    md.Pump();
    EXPECT_EQ(during("SetObjVisible(\"Book\", false);"), std::vector<u32>{}) << "hidden, not yet shown";
    EXPECT_EQ(during("RedrawView();"), std::vector<u32>{Rgb(kBackground)});
}

TEST(RotatePage, AQuarterTurnClockwise)
{
    CBitmap page;
    auto* pal = new CPalette;
    pal->SetSize(8);
    TColorRec red{};
    red.red = 255;
    pal->SetEntry(6, &red);
    ASSERT_EQ(page.Create(3, 2, PF_8, pal, BL_BACKWARD), ERR_NOERR);
    // 1 2 3
    // 4 5 6
    for (i16 y = 0; y < 2; ++y)
        for (i16 x = 0; x < 3; ++x)
            page.SetPixel(x, y, static_cast<u32>(1 + x + 3 * y));
    const std::unique_ptr<CBitmap> turned = RotatePage(&page);
    ASSERT_NE(turned, nullptr);
    ASSERT_EQ(turned->GetWidth(), 2);
    ASSERT_EQ(turned->GetHeight(), 3);
    const u32 expect[3][2] = {{4, 1}, {5, 2}, {6, 3}};
    for (i16 y = 0; y < 3; ++y)
        for (i16 x = 0; x < 2; ++x)
            EXPECT_EQ(turned->GetPixel(x, y), expect[y][x]) << x << "," << y;
    ASSERT_NE(turned->GetPalette(), nullptr);
    EXPECT_NE(turned->GetPalette(), pal) << "a copy of its own";
    TColorRec c{};
    turned->GetPalette()->GetEntry(6, &c);
    EXPECT_EQ(c.red, 255);
    EXPECT_EQ(turned->GetPalette()->GetCount(), 8u);
}

}  // namespace
