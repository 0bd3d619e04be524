/*
 * Checks how setup's messages are built and answered: first the text formatter alone, then the
 * texts used while g_pMain is null, then [Messages] entries that replace the text, the caption or
 * the whole box with a window. The fixture saves the pictures and font that a window value names,
 * and mouse input is queued before the blocking call that consumes it. Plain boxes are read back
 * through AutoBoxesShown, windows through the returned code, the desktop's modal window and screen
 * pixels.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "install/msgwnd.h"
#include "install/setupmsg.h"
#include "platform/hostpath.h"
#include "platform/msgbox.h"
#include "setupfixture.h"

namespace {

using setuptest::SetupTest;
using testsupport::MemInputKind;

// A wait of 0 counts as 1 ms, so a loop that polls with zero waits still sees time pass.
void AdvanceClock(u32 ms) { AutoClockAdvance(static_cast<u64>(ms ? ms : 1) * 1000); }

TEST(SetupMessageText, Format)
{
    struct Case {
        const char* tmpl;
        std::vector<std::string> args;
        std::string want;
    };
    // A missing argument becomes empty text and surplus ones are ignored. Only %s and %n are
    // replaced: %%, %d and a lone % at the end stay as written.
    const Case cases[] = {
        {"Free:%sK, Required:%sK", {"10"}, "Free:10K, Required:K"},
        {"a%nb", {}, "a\nb"},
        {"%s and %s", {"x", "y", "z"}, "x and y"},
        {"100%% %d %", {"x"}, "100%% %d %"},
        {"%s", {""}, ""},
        {"", {"x"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<TMsgArg> args(c.args.begin(), c.args.end());
        EXPECT_EQ(FormatSetupMessage(c.tmpl, args.data(), static_cast<u32>(args.size())), c.want) << c.tmpl;
    }
    // Bounded, whatever install.ini and the arguments hold.
    const std::string big(5000, 'x');
    // The two arguments would give 10000 characters; the result must be cut at exactly the limit,
    // not somewhere below it.
    EXPECT_EQ(FormatSetupMessage("%s%s", {big, big}).size(), SETUP_MSG_MAX);
    // 4000000000 is above the signed 32-bit maximum of 2147483647, so a signed conversion would
    // show here as a negative number.
    EXPECT_EQ(FormatSetupMessage("%s", {u32{4000000000u}}), "4000000000");
}

// Before install.ini is read each message still says what it is about, in
// its own words: the file it names included.
TEST(SetupMessageText, BeforeInstallIniEachMessageKeepsItsOwnText)
{
    AutoReset();
    g_pMain = nullptr;
    ShowSetupMessage(ERR_CANNOTWRITE, {"C:\\x"});
    ShowSetupMessage(ERR_FILENOTFOUND, {"D:\\install.ini"});
    const auto boxes = AutoBoxesShown();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Cannot write file:" + PlatShownPath("C:\\x"));
    // The mask leaves only the button set, so other style bits do not matter to the comparison.
    EXPECT_EQ(boxes[0].style & MB_TYPEMASK, MB_ABORTRETRYIGNORE);
    EXPECT_EQ(boxes[1].text, "File not found:D:\\install.ini");
    EXPECT_EQ(boxes[1].style & MB_TYPEMASK, MB_OK);
    for (const AutoBoxShown& b : boxes)
        EXPECT_EQ(b.caption, "Error");
    AutoReset();
}

class SetupMessage : public SetupTest {
protected:
    void SetUp() override
    {
        SetupTest::SetUp();
        SetSetupWait(AdvanceClock);
        // Each picture is filled with one index, 1 for the window and 2 for the buttons, so a
        // pixel read from the screen tells which of them was drawn.
        setuptest::SavePicture("C:\\msg.bmp", 200, 100, 8, [](int, int) -> u8 { return 1; });
        setuptest::SavePicture("C:\\btn.bmp", 10, 20, 8, [](int, int) -> u8 { return 2; });
        setuptest::SaveBlockFont("C:\\f.fnt");
    }

    // A message window value with n buttons: the window lies centred at
    // 220, 190; button i at 230 + 20 i, 260.
    static std::string Window(int buttons)
    {
        // Centring 200 x 100 at 220, 190 implies a 640 x 480 screen: (640 - 200) / 2 and (480 -
        // 100) / 2. The rectangles count from the window's corner, so the first text starts at
        // 230, 200.
        std::string v = "C:\\msg.bmp CENTERED \"Insert %s%nnow\" \"10 10 190 40\" \"second text\" \"10 50 190 60\" "
                        "C:\\f.fnt \"255,255,255\" \"0,0,0\" 12";
        for (int i = 0; i < buttons; ++i)
            v += " C:\\btn.bmp \"" + std::to_string(10 + 20 * i) + " 70\" 1";
        return v;
    }

    void Click(int x, int y)
    {
        mem.terminal.Push({MemInputKind::MouseMove, 0, x, y, 0});
        mem.terminal.Push({MemInputKind::LeftDown, 0, x, y, 0});
        mem.terminal.Push({MemInputKind::LeftUp, 0, x, y, 0});
    }
};

TEST_F(SetupMessage, InstallIniReplacesTextTitleOrTheWholeBox)
{
    // The entries differ in their number of fields: one replaces the text, two the text and
    // caption, while three or ten plain fields fit no accepted form.
    Start("[Messages]\r\n"
          "ERR_NOTSPACE = \"Disk full\"\r\n"
          "ERR_CANNOTREAD = \"Unreadable: %s\" Trouble\r\n"
          "ERR_CANNOTWRITE = a b c\r\n"
          "ERR_LOADBMP = 1 2 3 4 5 6 7 8 9 10\r\n"
          "ERR_README = \"Read me?\"\r\n");
    AutoBoxAnswer(IDRETRY);
    EXPECT_EQ(ShowSetupMessage(ERR_CANNOTREAD, {"C:\\x"}), MSG_RETRY);
    AutoBoxAnswer(IDNO);
    EXPECT_EQ(ShowSetupMessage(ERR_README), MSG_NO);
    EXPECT_EQ(ShowSetupMessage(ERR_NOTSPACE), MSG_OK);
    // A malformed entry still shows an OK box, but the call returns SETUP_CANCEL instead of
    // MSG_OK.
    EXPECT_EQ(ShowSetupMessage(ERR_CANNOTWRITE, {"C:\\x"}), SETUP_CANCEL);
    EXPECT_EQ(ShowSetupMessage(ERR_LOADBMP, {"C:\\x"}), SETUP_CANCEL);
    EXPECT_EQ(ShowSetupMessage(ERR_MISSSEC, {"S", "K"}), MSG_OK);  // not in [Messages]
    EXPECT_EQ(ShowSetupMessage(12345, {"f"}), MSG_OK);              // not in the table
    const auto boxes = AutoBoxesShown();
    ASSERT_EQ(boxes.size(), 7u);
    struct Want {
        const char* caption;
        const char* text;
        u32 type;
    };
    // An entry without a caption keeps the message's own: "Setup" for ERR_README, "Error" for
    // ERR_NOTSPACE. The format error names the entry, not the argument passed.
    const Want want[] = {
        {"Trouble", "Unreadable: C:\\x", MB_ABORTRETRYIGNORE},
        {"Setup", "Read me?", MB_YESNO},
        {"Error", "Disk full", MB_OK},
        {"Error", "Error Invalid message format:ERR_CANNOTWRITE", MB_OK},
        {"Error", "Error Invalid message format:ERR_LOADBMP", MB_OK},
        {"Error", "Missing Section:\"S\" Entry:K.", MB_OK},
        {"Error", "Error loading file :f", MB_OK},
    };
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i].caption, want[i].caption) << i;
        EXPECT_EQ(boxes[i].text, want[i].text) << i;
        EXPECT_EQ(boxes[i].style & MB_TYPEMASK, want[i].type) << i;
    }
}

// A window of one, two or three buttons answers like an OK box, an
// OK/Cancel box and an Abort/Retry/Ignore box.
TEST_F(SetupMessage, WindowButtonsAnswerLikeTheBoxes)
{
    struct Case {
        int buttons;
        int press;  // 0-based
        u32 want;
    };
    // The number of buttons decides what a position means: the first is OK among one or two, but
    // Abort among three.
    const Case cases[] = {{1, 0, MSG_OK},    {2, 0, MSG_OK},     {2, 1, MSG_CANCEL},
                          {3, 0, MSG_ABORT}, {3, 1, MSG_RETRY},  {3, 2, MSG_IGNORE}};
    for (const Case& c : cases) {
        Start("[Messages]\r\nERR_INSERTCD = " + Window(c.buttons) + "\r\n");
        // Buttons are 10 x 20, so the click lands inside: for press 2 it is at 275, 265, in the
        // button that starts at 270, 260.
        Click(235 + 20 * c.press, 265);
        EXPECT_EQ(ShowSetupMessage(ERR_INSERTCD, {2u}), c.want) << c.buttons << " " << c.press;
        EXPECT_EQ(mem.desktop->GetModalWindow(), nullptr);
        EXPECT_TRUE(AutoBoxesShown().empty());
    }
}

TEST_F(SetupMessage, WindowShowsItsTextsAndEndsOnTheCancelMessage)
{
    Start("[Messages]\r\nERR_INSERTCD = " + Window(2) + "\r\n");
    std::vector<TMsgArg> args{TMsgArg(u32{2})};
    auto* wnd = new CMessageWnd(mem.desktop, Window(2).c_str(), args.data(), 1, "ERR_INSERTCD");
    ASSERT_EQ(wnd->Init(), 0u);
    EXPECT_EQ(wnd->GetText(), "Insert 2\nnow");
    EXPECT_EQ(wnd->GetText2(), "second text");
    // Init alone makes the window modal, before DoModal runs.
    EXPECT_EQ(mem.desktop->GetModalWindow(), wnd);
    mem.Pump(2);
    // White ink in the first text rectangle, black in the second (the grey
    // ramp's ends), the picture elsewhere.
    EXPECT_EQ(wnd->Rect().left, 220);
    EXPECT_EQ(wnd->Rect().top, 190);
    // Both points lie one pixel right and two down from the corner of a text rectangle, within the
    // first character.
    const u32 ink1 = mem.Screen(230 + 1, 200 + 2), ink2 = mem.Screen(230 + 1, 240 + 2);
    EXPECT_EQ(ink1, 255u);
    EXPECT_EQ(ink2, 0u);
    // This is 80, 90 within the window, below both texts and the buttons.
    EXPECT_EQ(mem.Screen(300, 280), 1u);
    // Posted before DoModal, so its loop finds the message waiting and ends without any click.
    wnd->PostMessage(wnd, MSG_MSGWNDCANCEL, 0, 0, 0);
    EXPECT_EQ(wnd->DoModal(), MSG_CANCEL);
    delete wnd;

    // A window that cannot be built answers 0xFFFE after its own box.
    Start("[Messages]\r\nERR_INSERTCD = " + Window(1) + "\r\n");
    // The entry still names the picture, so the failure comes when the window is built.
    std::filesystem::remove(sb.Host("btn.bmp"));
    EXPECT_EQ(ShowSetupMessage(ERR_INSERTCD, {2u}), SETUP_CANCEL);
    ASSERT_EQ(AutoBoxesShown().size(), 1u);
    EXPECT_EQ(AutoBoxesShown()[0].text, "Error Loading bitmap: C:\\btn.bmp");
    EXPECT_EQ(mem.desktop->GetModalWindow(), nullptr);
}

// A message window whose own failure message is a broken window too falls
// back to the plain box instead of opening windows without end.
TEST_F(SetupMessage, BrokenWindowsDoNotNest)
{
    // Loading none.bmp fails and raises ERR_LOADBMP again, whose entry is this same window.
    Start("[Messages]\r\nERR_LOADBMP = C:\\none.bmp CENTERED t \"0 0 1 1\" u \"0 0 1 1\" 0 \"1,1,1\" \"1,1,1\" 1 "
          "b \"0 0\" 1\r\n");
    EXPECT_EQ(ShowSetupMessage(ERR_LOADBMP, {"C:\\x.bmp"}), SETUP_CANCEL);
    ASSERT_EQ(AutoBoxesShown().size(), 1u);
    // The box names the window's own picture, not the x.bmp given to the call.
    EXPECT_EQ(AutoBoxesShown()[0].text, "Error Loading bitmap: C:\\none.bmp");
}

}  // namespace
