#include <gtest/gtest.h>

#include <string>

#include "install/progress.h"
#include "setupfixture.h"

namespace {

using setuptest::SetupTest;

// The block font: each character a 6-pixel cell with ink in rows 1 to 6,
// columns 0 to 4.
class Progress : public SetupTest {
protected:
    void SetUp() override
    {
        SetupTest::SetUp();
        setuptest::SavePicture("C:\\p.bmp", 200, 60, 8, [](int, int) -> u8 { return 7; });
        setuptest::SavePicture("C:\\btn.bmp", 10, 10, 8, [](int, int) -> u8 { return 9; });
        setuptest::SaveBlockFont("C:\\f.fnt");
    }

    static std::string Ini(const char* fill = "CLRFILL = 255,255,255\r\n")
    {
        return std::string("[Progress]\r\nBACKGROUND = C:\\p.bmp \"10 10\"\r\nFONT = C:\\f.fnt\r\n") + fill +
               "CLREMPTY = 0,0,0\r\nEXITBTN = C:\\btn.bmp \"180 0\" 1\r\nDSTRECT = 5 5 184 14\r\n"
               "SRCRECT = 5 20 64 29\r\nTOTALRECT = 0 40 99 49\r\nCOLORTEXT = 128,128,128\r\n";
    }

    std::unique_ptr<CProgressWnd> Make()
    {
        auto w = std::make_unique<CProgressWnd>(app.get(), app->m_pIni.get(), "Progress");
        EXPECT_EQ(w->Init(), 0u);
        return w;
    }
};

// The bar by pixels: the filled part in CLRFILL, the rest in CLREMPTY, the
// number centred and drawn in the other colour on each side of the boundary.
TEST_F(Progress, BarAtZeroHalfAndFull)
{
    Start(Ini());
    auto w = Make();
    CBitmap* bar = w->GetBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetWidth(), 100);
    ASSERT_EQ(bar->GetHeight(), 10);
    const u32 F = 255, E = 0;
    struct Probe {
        i16 x, y;
        u32 want;
    };
    struct Case {
        u32 percent;
        std::vector<Probe> probes;
    };
    // "0%" and "100%" are 12 and 24 pixels wide: they start at 44 and 38;
    // "50%" is 18 wide and starts at 41; every glyph row 1 to 6 lies at y 2
    // to 7 (the text starts at y 1).
    const Case cases[] = {
        {0, {{0, 0, E}, {99, 9, E}, {45, 3, F}, {49, 3, E}, {51, 3, F}, {43, 3, E}}},
        {50, {{0, 0, F}, {49, 0, F}, {50, 0, E}, {42, 3, E}, {48, 3, E}, {46, 3, F}, {51, 3, F}, {54, 3, F},
              {59, 3, E}}},
        {100, {{0, 0, F}, {99, 9, F}, {39, 3, E}, {60, 3, E}, {61, 3, F}, {43, 3, F}}},
    };
    for (const Case& c : cases) {
        if (c.percent != 0)  // 0 is what Init drew; SetTotal(0) keeps the last percentage
            w->SetTotal(c.percent, nullptr, true);
        for (const Probe& p : c.probes)
            EXPECT_EQ(bar->GetPixel(p.x, p.y), p.want) << c.percent << "% at " << p.x << "," << p.y;
    }
    w->SetTotal(0, nullptr, false);
    EXPECT_EQ(w->GetTotal(), 100u);
    // The window shows the bar at TOTALRECT of its own corner.
    w->SetTotal(50, nullptr, true);
    mem.Pump(2);
    EXPECT_EQ(mem.Screen(10 + 0, 10 + 40), F);
    EXPECT_EQ(mem.Screen(10 + 50, 10 + 40), E);
    EXPECT_EQ(mem.Screen(10 + 150, 10 + 40), 7u);  // the picture
}

TEST_F(Progress, LinesAreShortenedAndPauseIsAsked)
{
    Start(Ini());
    auto w = Make();
    // DSTRECT is 180 pixels: 29 characters fit.
    w->SetLine1("C:\\Games\\Product\\Data\\file.dat", 50, nullptr, true);
    EXPECT_EQ(w->GetLine1(), "C:\\...\\Data\\file.dat [50%]");
    w->SetLine1("C:\\Games\\x.dat", 255, nullptr, true);
    EXPECT_EQ(w->GetLine1(), "C:\\Games\\x.dat");
    w->SetLine2("D:\\Data\\Deeper\\file.dat", nullptr, true);  // 60 pixels: 9 characters
    EXPECT_EQ(w->GetLine2(), "D:\\...");
    bool pause = false;
    w->SetPauseFlag(&pause);
    mem.Pump(2);
    CWindow* hit = mem.desktop->WindowFromPoint(TPoint{195, 15});
    ASSERT_NE(hit, nullptr);
    EXPECT_STREQ(hit->GetClassName(), "CButtonCtl");
    mem.Move(195, 15);  // inside the drag strip: the button still takes it
    mem.Click(195, 15);
    mem.Pump(2);
    EXPECT_TRUE(pause);
    // Beside the button the strip drags the window.
    mem.Move(100, 15);
    mem.Input(testsupport::MemInputKind::LeftDown, 100, 15);
    mem.Move(130, 45);
    mem.Input(testsupport::MemInputKind::LeftUp, 130, 45);
    EXPECT_EQ(w->Rect().left, 40);
    EXPECT_EQ(w->Rect().top, 40);
}

TEST_F(Progress, MissingPartsFailTheInit)
{
    Start(Ini(""));
    auto* w = new CProgressWnd(app.get(), app->m_pIni.get(), "Progress");  // the application owns it
    EXPECT_EQ(w->Init(), 4u);
    ASSERT_EQ(AutoBoxesShown().size(), 1u);
    EXPECT_EQ(AutoBoxesShown()[0].text, "Missing Section:\"Progress\" Entry:CLRFILL.");
    Start("[Progress]\r\n");
    auto* w2 = new CProgressWnd(app.get(), app->m_pIni.get(), "Progress");
    EXPECT_EQ(w2->Init(), 4u);
    EXPECT_EQ(AutoBoxesShown().back().text, "Missing Section:\"Progress\" Entry:BACKGROUND.");
}

TEST(FitPath, Table)
{
    // A font of 6-pixel characters: a rectangle 66 wide takes 10 characters.
    CBMPFont font;
    TFontHeader h{};
    h.wHeight = 8;
    h.wCellWidth = 6;
    h.nGlyphs = 1;
    for (int c = 0; c < 256; ++c)
        h.abWidth[c] = 6;
    auto* glyphs = new CBitmap;
    glyphs->Create(6, 8, PF_8, nullptr);
    ASSERT_EQ(font.SetData(glyphs, &h), ERR_NOERR);
    const TRect rc{0, 0, 65, 9};
    struct Case {
        const char* path;
        const char* want;
    };
    const Case cases[] = {
        {"C:\\a\\b.c", "C:\\a\\b.c"},              // 8: fits
        {"abcdefghijkl", "abcdefghij"},            // no backslash: cut
        {"C:\\Games\\x.d", "C:\\...\\x.d"},        // 12: first and last components
        {"C:\\Games\\Prod\\x.d", "C:\\...\\x.d"},
        {"C:\\Games\\longname.dat", "C:\\..."},    // no tail fits
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitPathToWidth(c.path, rc, &font), c.want) << c.path;

    // Over the lines of a taller rectangle the path shows whole, broken
    // after a backslash; only what the lines cannot hold is cut.
    const TRect three{0, 0, 65, 25}, one{0, 0, 65, 9}, wide{0, 0, 131, 9};
    const struct {
        const TRect& rc;
        const char* path;
        const char* want;
    } rects[] = {
        {three, "C:\\Games\\Marbleby", "C:\\Games\\\nMarbleby"},
        {three, "C:\\Games\\Marbleby\\Extra\\Deep\\x.d", "C:\\...\\\nExtra\\\nDeep\\x.d"},
        {three, "C:\\abcdefghijklmnop", "C:\\\nabcdefghij\nklmnop"},  // a name wider than a line
        {three, "C:\\ab cd efghijklmn", "C:\\\nab cd\nefghijklmn"},   // broken at its blank
        {three, "abcdefghijklmnopqrstuvwxyzabcdef", "abcdefghij\nklmnopqrst\nuvwxyzabcd"},
        {three, "C:\\", "C:\\"},
        {three, "", ""},
        {one, "C:\\a\\b.c", "C:\\a\\b.c"},
        {one, "C:\\Games\\Prod\\x.d", "C:\\...\\x.d"},  // one line: as the width alone
        {one, "C:\\Games\\Pr\\", "C:\\...\\Pr\\"},  // the folder a closing backslash closes
        // No last folder fits whole: it shows from its start, marked as cut.
        {wide, "C:\\Games\\abcdefghijklmnopqrstuvwxyz\\", "C:\\...\\abcdefghijk..."},
        {three, "C:\\Games\\Marbleby\\abcdefghijklmnopqrstuvwxyz\\", "C:\\...\\\nabcdefghij\nklmnopq..."},
    };
    for (const auto& c : rects)
        EXPECT_EQ(FitPathToRect(c.path, c.rc, &font), c.want) << c.path;
}

}  // namespace
