/*
 * Drives the setup's full-screen dialogs through simulated input and checks the result each one
 * returns, the message boxes it raises and what it paints. A test starts the application with an
 * ini text built by the fixture, creates a screen over one section and calls Init. Clicks and keys
 * are queued as steps before Run is called, because the test regains control only when Run
 * returns. Afterwards the test looks at the screen object, the clipboard or the terminal's pixels.
 * The last test compares a whole frame with a picture composed by a script.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "install/screens.h"
#include "install/textctl.h"
#include "srclib/win/clipboard.h"
#include "setupfixture.h"
#include "support/runprog.h"

namespace {

using setuptest::SetupTest;
using testsupport::MemInputKind;

using setuptest::NextStep;
using setuptest::Steps;

// Screens of 200 x 100 at 100, 100; every button 10 x 10 at its own place
// (x = 10 + 20 * slot, y = 50 within the screen).
class Screens : public SetupTest {
protected:
    void SetUp() override
    {
        SetupTest::SetUp();
        setuptest::PrepareScreens();
        // The Exit screen gets a colour and size of its own and, placed at 300, 300, lies wholly
        // outside a 200 x 100 screen at 100, 100. A click meant for one can't land on the other.
        setuptest::SavePicture("C:\\exit.bmp", 100, 60, 8, [](int, int) -> u8 { return 6; });
        setuptest::SavePicture("C:\\desk.bmp", 40, 30, 8, [](int, int) -> u8 { return 2; });
    }

    static std::string Button(const char* key, int slot)
    {
        return std::string(key) + " = C:\\btn.bmp \"" + std::to_string(10 + 20 * slot) + " 50\" 1\r\n";
    }
    // All seven buttons are described whatever flags the screen is made with, so one section
    // serves every flag combination. The index in keys is the slot that Press takes: QUITBTN is
    // slot 1 and has its left edge at 10 + 20 * 1 = 30.
    static std::string Section(const char* name, const std::string& extra = "")
    {
        std::string s = std::string("[") + name + "]\r\nBACKGROUND = C:\\bg.bmp \"100 100\"\r\nFONT = C:\\f.fnt\r\n";
        const char* keys[] = {"NEXTBTN", "QUITBTN", "BACKBTN", "OKBTN", "CANCELBTN", "RESUMEBTN", "EXITBTN"};
        for (int i = 0; i < 7; ++i)
            s += Button(keys[i], i);
        return s + extra;
    }
    // With the picture at 300, 300, the button middles fall at 315, 315 for RESUMEBTN and 335, 315
    // for EXITBTN. The tests click those points directly, since Press reckons from a screen at
    // 100, 100.
    static std::string ExitSection()
    {
        return "[Exit]\r\nBACKGROUND = C:\\exit.bmp \"300 300\"\r\nRESUMEBTN = C:\\btn.bmp \"10 10\" 1\r\n"
               "EXITBTN = C:\\btn.bmp \"30 10\" 1\r\n";
    }
    // A step: a click on the button of that slot of a screen at 100, 100.
    void Press(int slot) { Click(100 + 10 + 20 * slot + 5, 150 + 5); }
    // Takes coordinates of the whole desktop, not of a screen. Move, press and release go in as
    // one step; nothing is sent until that step is played, so several calls in a row form a script
    // of clicks.
    void Click(int x, int y)
    {
        Steps().push_back([this, x, y] {
            mem.terminal.Push({MemInputKind::MouseMove, 0, x, y, 0});
            mem.terminal.Push({MemInputKind::LeftDown, 0, x, y, 0});
            mem.terminal.Push({MemInputKind::LeftUp, 0, x, y, 0});
        });
    }
};

TEST_F(Screens, EachButtonGivesItsResult)
{
    struct Case {
        u32 flags;
        int slot;
        u32 want;
    };
    const Case cases[] = {
        {SCR_NEXT | SCR_QUIT, 0, SCREEN_NEXT},   {SCR_BACK | SCR_NEXT, 2, SCREEN_BACK},
        {SCR_OK | SCR_CANCEL, 3, SCREEN_OK},     {SCR_OK | SCR_CANCEL, 4, SCREEN_CANCEL},
        {SCR_RESUME | SCR_EXIT, 5, SCREEN_RESUME}, {SCR_RESUME | SCR_EXIT, 6, SCREEN_EXIT},
    };
    for (const Case& c : cases) {
        // A new start for each case, so no screen or message box of the case before can affect
        // this one.
        Start(Section("S"));
        auto* screen = new CSetupScreen(app.get(), app->m_pIni.get(), "S", c.flags);
        ASSERT_EQ(screen->Init(), 0u);
        mem.Pump(2);
        // The 5 added in Press aims at the middle of the 10-pixel button: slot 2 gives x = 100 +
        // 10 + 40 + 5 = 155, inside the button's 150 to 159.
        Press(c.slot);
        EXPECT_EQ(screen->Run(), c.want) << c.flags << " slot " << c.slot;
        EXPECT_TRUE(AutoBoxesShown().empty());
    }
}

// Quit asks the Exit screen: Resume comes back to the same screen as it
// was, Exit quits, and without an Exit section the screen quits at once.
TEST_F(Screens, QuitRoundTripThroughTheExitScreen)
{
    Start(Section("Welcome") + ExitSection());
    auto* welcome = new CWelcomeScreen(app.get(), app->m_pIni.get());
    ASSERT_EQ(welcome->Init(), 0u);
    mem.Pump(2);
    // These three steps serve a single Run: the first opens the Exit screen, the second closes it
    // again, and the third ends the Welcome screen. Their order is the script; a result of
    // SCREEN_QUIT here would mean that Resume was not honoured.
    Press(1);                // QUITBTN
    Click(300 + 15, 300 + 15);  // RESUMEBTN on the Exit screen
    Press(0);                // NEXTBTN, back on the Welcome screen
    EXPECT_EQ(welcome->Run(), SCREEN_NEXT);
    EXPECT_TRUE(welcome->IsVisible());
    EXPECT_EQ(welcome->Rect().left, 100);
    // A modal window left behind would keep the input from the second Run below.
    EXPECT_EQ(mem.desktop->GetModalWindow(), nullptr);

    // The same screen object is run again without a new Init, which shows that a finished Run
    // leaves it usable.
    Press(1);
    Click(300 + 35, 300 + 15);  // EXITBTN
    EXPECT_EQ(welcome->Run(), SCREEN_QUIT);

    // This ini has no Exit section, so one click is enough and no second step is queued.
    Start(Section("Welcome"));
    welcome = new CWelcomeScreen(app.get(), app->m_pIni.get());
    ASSERT_EQ(welcome->Init(), 0u);
    mem.Pump(2);
    Press(1);
    EXPECT_EQ(welcome->Run(), SCREEN_QUIT);
}

TEST_F(Screens, InitReportsWhatIsMissing)
{
    Start(Section("Welcome") + "[Empty]\r\n[NoBack]\r\nFONT = C:\\f.fnt\r\n[BadButton]\r\nBACKGROUND = C:\\bg.bmp \"0 0\"\r\n"
          "NEXTBTN = C:\\btn.bmp \"0 0\" 1 extra\r\nQUITBTN = C:\\btn.bmp \"0 0\" 1\r\n");
    struct Case {
        const char* section;
        u32 want;
        const char* box;
    };
    // A section that is empty and one that is absent give the same result and no box. Once a
    // section has entries, a fault in it is told in one box, which names the absent entry or
    // quotes the whole faulty value, here the one with a word too many.
    const Case cases[] = {
        {"Empty", SCREEN_NOSECTION, nullptr},
        {"Missing", SCREEN_NOSECTION, nullptr},
        {"NoBack", ERR_MISSSEC, "Missing Section:\"NoBack\" Entry:BACKGROUND."},
        {"BadButton", SCREEN_FAILED, "Syntax Error: \"C:\\btn.bmp \"0 0\" 1 extra\""},
    };
    for (const Case& c : cases) {
        // Start ran only once for all cases, so the boxes recorded so far are cleared here;
        // otherwise the count and the first box would belong to an earlier case.
        AutoReset();
        auto* screen = new CSetupScreen(app.get(), app->m_pIni.get(), c.section, SCR_NEXT | SCR_QUIT);
        EXPECT_EQ(screen->Init(), c.want) << c.section;
        ASSERT_EQ(AutoBoxesShown().size(), c.box ? 1u : 0u) << c.section;
        if (c.box) {
            EXPECT_EQ(AutoBoxesShown()[0].text, c.box);
        }
    }
}

TEST_F(Screens, DesktopPictureAndCoordinateWindow)
{
    Start(Section("Welcome", "DESKTOP = C:\\desk.bmp \"20 30\"\r\nCAPTION = 15\r\n"));
    auto* welcome = new CWelcomeScreen(app.get(), app->m_pIni.get());
    ASSERT_EQ(welcome->Init(), 0u);
    EXPECT_EQ(welcome->GetDragHeight(), 15);
    mem.Pump(2);
    // A double click in the bottom-right corner opens the coordinate window,
    // which takes the capture; then Next.
    bool opened = false;
    // The point 295, 195 is 195, 95 within the screen, a few pixels from its corner. The last
    // LeftUp releases the button that the double click pressed, so the next step begins with no
    // button down.
    Steps().push_back([this] {
        for (MemInputKind k : {MemInputKind::MouseMove, MemInputKind::LeftDown, MemInputKind::LeftUp,
                               MemInputKind::LeftDoubleClick, MemInputKind::LeftUp})
            mem.terminal.Push({k, 0, 295, 195, 0});
    });
    // The flag is captured by reference and set while Run is under way, which is why it is checked
    // only after Run returns.
    Steps().push_back([this, welcome, &opened] {
        CWindow* capture = mem.desktop->GetCapture();
        opened = capture && capture != welcome;
        // A selection from (60, 70) to (30, 40), copied: the setup's copy
        // holds only the top-left corner.
        mem.terminal.Push({MemInputKind::LeftDown, 0, 60, 70, 0});
        // The drag runs up and to the left, so the top-left corner is where the button is
        // released, not where it was pressed. Copying the starting point would give 60 70 instead
        // of 30 40.
        mem.terminal.Push({MemInputKind::MouseMove, 0, 30, 40, 0});
        mem.terminal.Push({MemInputKind::LeftUp, 0, 30, 40, 0});
        mem.terminal.Push({MemInputKind::Char, 0, 0, 0, 'c'});
        mem.terminal.Push({MemInputKind::KeyDown, 0, 0, 0, 27});  // Esc closes it
        mem.terminal.Push({MemInputKind::KeyUp, 0, 0, 0, 27});
    });
    Press(0);
    // Emptied before the run, so that the text found afterwards can only come from the copy made
    // in it.
    ClipboardPutText("");
    EXPECT_EQ(welcome->Run(), SCREEN_NEXT);
    EXPECT_TRUE(opened);
    char copied[64] = "";
    EXPECT_TRUE(ClipboardGetText(copied, sizeof copied));
    EXPECT_STREQ(copied, "30 40");
    ASSERT_NE(app->ShownPicture(), nullptr);
    EXPECT_EQ(app->ShownPicture()->GetWidth(), 40);
    mem.Pump(2);
    // The picture covers x 20 to 59 and y 30 to 59, clear of the screen that starts at 100. Its
    // first pixel must show at exactly 20, 30, and the pixel just left of it must still be the
    // empty desktop.
    EXPECT_EQ(mem.Screen(20, 30), app->ShownPicture()->GetPixel(0, 0));
    EXPECT_EQ(mem.Screen(19, 30), 0u);
}

TEST_F(Screens, LicenseShowsItsFile)
{
    sb.Put("license.txt", "First line of the licence\r\nsecond line\r\nthird");
    setuptest::SavePicture("C:\\sb.bmp", 10, 10, 4, [](int, int) -> u8 { return 1; });
    Start(Section("License", "FILE = C:\\license.txt\r\nEDIT = \"10 10 150 40\" 0 \"0,0,0\" \"9,9,9\"\r\n"
                             "SCROLLBARVER = C:\\sb.bmp C:\\sb.bmp C:\\sb.bmp \"180 0 189 80\" 1 1\r\n"
                             "SCROLLBARHOR = C:\\sb.bmp C:\\sb.bmp C:\\sb.bmp \"0 85 170 94\" 1 1\r\n"));
    auto* license = new CLicenseScreen(app.get(), app->m_pIni.get());
    ASSERT_EQ(license->Init(), 0u);
    ASSERT_NE(license->GetView(), nullptr);
    CEditCtl* edit = license->GetView()->GetEdit();
    ASSERT_NE(edit, nullptr);
    // The text must arrive byte for byte, with its line ends kept and none added after the last
    // line.
    EXPECT_STREQ(edit->GetText(), "First line of the licence\r\nsecond line\r\nthird");
    EXPECT_TRUE(edit->HasStyle(EDS_READONLY | EDS_MULTILINE));
    // The panel lies over the whole screen, yet the buttons beside its text
    // take their clicks.
    mem.Pump(2);
    // Slot 0 is clicked at 15, 55 within the screen, below the text rectangle that ends at y 40
    // but still under the panel.
    Press(0);
    EXPECT_EQ(license->Run(), SCREEN_NEXT);

    Start(Section("License", "FILE = C:\\nothing.txt\r\n"));
    license = new CLicenseScreen(app.get(), app->m_pIni.get());
    EXPECT_EQ(license->Init(), SCREEN_FAILED);
}

}  // namespace

namespace {

// The Welcome screen as the user sees it equals the screen the fixture
// script composes from the same pictures (ImageMagick counts the pixels
// that differ).
TEST_F(Screens, WelcomeEqualsTheGoldenPicture)
{
    // This must come before Init, which loads the pictures the section names. The script gets the
    // host folder behind drive C, the same folder where golden.bmp is looked for at the end.
    ASSERT_EQ(testsupport::RunProgram({"python3", TEST_DATA_DIR "/install/make_welcome.py", sb.c}), 0);
    Start("[Welcome]\r\nBACKGROUND = C:\\bg.bmp CENTERED\r\nNEXTBTN = C:\\next.bmp \"150 80\" 1\r\n"
          "QUITBTN = C:\\quit.bmp \"170 80\" 1\r\n");
    std::unique_ptr<CBitmap> base(LoadBitmapFile("C:\\bg.bmp"));
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(app->SetBasePalette(base.get()), ERR_NOERR);
    auto* welcome = new CWelcomeScreen(app.get(), app->m_pIni.get());
    ASSERT_EQ(welcome->Init(), 0u);
    mem.terminal.CaptureFrames(true);
    // Once the screen has settled, the test ends the run and looks.
    Steps().push_back([welcome] { welcome->SetResult(SCREEN_NEXT); });
    EXPECT_EQ(welcome->Run(), SCREEN_NEXT);
    mem.Pump(2);
    ASSERT_FALSE(mem.terminal.Frames().empty());
    const testsupport::MemFrame& f = mem.terminal.Frames().back();
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 480);
    ASSERT_EQ(f.format, PF_8);
    auto* pal = new CPalette;
    pal->SetSize(256);
    // Bounded by both sizes, so a frame with a shorter palette is not read past its end.
    for (u32 i = 0; i < 256 && i < f.palette.size(); ++i)
        pal->SetEntry(i, &f.palette[i]);
    CBitmap shot;
    ASSERT_EQ(shot.Create(640, 480, PF_8, pal), ERR_NOERR);
    // The frame holds its pixels row after row, 640 to a row: the pixel at x 10, y 2 is number 2 *
    // 640 + 10 = 1290.
    for (i16 y = 0; y < 480; ++y)
        for (i16 x = 0; x < 640; ++x)
            shot.SetPixel(x, y, f.pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)]);
    ASSERT_EQ(BMPSave("C:\\ours.bmp", &shot, BL_BACKWARD), ERR_NOERR);
    ASSERT_TRUE(testsupport::OnPath("compare")) << "ImageMagick is needed (scripts/test.sh installs it)";
    // The exit status decides: compare returns 0 only when the pictures match. The null: output
    // discards the difference picture, and metric.txt supplies the count of differing pixels for
    // the failure message.
    EXPECT_EQ(testsupport::RunProgram({"compare", "-metric", "AE", sb.Host("ours.bmp"), sb.Host("golden.bmp"), "null:"},
                                      {}, 60000, sb.Host("metric.txt"), true),
              0)
        << testsupport::SandboxDrives::Get(sb.Host("metric.txt"));
}

}  // namespace
