#include <gtest/gtest.h>

#include <string>

#include "platform/automation.h"
#include "platform/codepage.h"
#include "platform/msgbox.h"
#include "support/testsupport.h"

namespace {

struct MessageBoxTest : ::testing::Test {
    void SetUp() override { AutoReset(); }
    void TearDown() override { AutoReset(); }
};

TEST_F(MessageBoxTest, DefaultAnswerFollowsButtonSetAndDefaultButton)
{
    struct Case {
        uint32_t style;
        int answer;
    };
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_DEFBUTTON2, IDOK},  // no second button: the first
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_ICONSTOP | MB_SYSTEMMODAL, IDABORT},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        {MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_TASKMODAL, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_RETRYCANCEL | 0x300, IDRETRY},  // fourth default button: none here
        {0x6, 0},                           // unknown button set
        {0xF, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlatMessageBoxDefault(c.style), c.answer) << std::hex << c.style;
}

TEST_F(MessageBoxTest, ScriptedAnswersAreTakenInOrderAndEveryBoxIsRecorded)
{
    testsupport::ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
    AutoBoxAnswer(IDRETRY);
    AutoBoxAnswer(IDNO);
    PlatWindow* owner = reinterpret_cast<PlatWindow*>(0x10);
    EXPECT_EQ(PlatMessageBox(nullptr, "Cap1", "Text one", MB_ABORTRETRYIGNORE | MB_SYSTEMMODAL), IDRETRY);
    EXPECT_EQ(AutoBoxAnswersLeft(), 1u);
    EXPECT_EQ(PlatMessageBox(owner, "Cap2", "Text two", MB_YESNO), IDNO);
    testing::internal::CaptureStderr();
    // The queue is empty: the headless path answers the default button.
    EXPECT_EQ(PlatMessageBox(nullptr, nullptr, nullptr, MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    testing::internal::GetCapturedStderr();

    std::vector<AutoBoxShown> shown = AutoBoxesShown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].caption, "Cap1");
    EXPECT_EQ(shown[0].text, "Text one");
    EXPECT_EQ(shown[0].style, MB_ABORTRETRYIGNORE | MB_SYSTEMMODAL);
    EXPECT_FALSE(shown[0].owned);
    EXPECT_TRUE(shown[0].scripted);
    EXPECT_EQ(shown[0].answer, IDRETRY);
    EXPECT_TRUE(shown[1].owned);
    EXPECT_EQ(shown[1].answer, IDNO);
    EXPECT_EQ(shown[2].caption, "");
    EXPECT_FALSE(shown[2].scripted);
    EXPECT_EQ(shown[2].answer, IDCANCEL);
}

TEST_F(MessageBoxTest, WithoutDisplayTheBoxIsALineOnStderrInUtf8)
{
    testsupport::ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
    testing::internal::CaptureStderr();
    int answer = PlatMessageBox(nullptr, "Caf\xe9", "Bad \x80 data", MB_YESNO | MB_DEFBUTTON2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(err, "Caf\xc3\xa9: Bad \xe2\x82\xac data [No]\n");
    // An unknown button set shows nothing and fails.
    testing::internal::CaptureStderr();
    EXPECT_EQ(PlatMessageBox(nullptr, "c", "t", 0x7), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A box is as wide as its text's longest line: under a longer caption the
// lines get blanks on both sides, all alike, so the title bar shows the
// whole caption beside its buttons and the lines keep their places; a text
// wide enough stays as it is. Characters, not bytes, are counted.
TEST(BoxShownText, AShortTextIsWidenedForItsCaption)
{
    struct Case {
        const char* caption;
        const char* text;
        const char* shown;
    } cases[] = {
        // 15 + 16 characters wanted, 26 there: 5 more, 3 on each side
        // (an odd difference rounds up).
        {"Remove Marbleby", "Marbleby has been removed.", "   Marbleby has been removed.   "},
        {"Remove Marbleby", "Short line\nThe longest line.\nEnd",
         "       Short line\n       The longest line.       \n       End"},
        {"Remove Marbleby", "Remove Marbleby and all of its parts?", "Remove Marbleby and all of its parts?"},
        {"", "OK.", "       OK.       "},
        {"", "", "                "},
        // Four characters in eight bytes under a caption of three characters.
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "        \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9        "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlatBoxShownText(c.caption, c.text, 80), c.shown) << c.caption << " | " << c.text;
}

// A line longer than the box may be on the screen is wrapped: at a blank,
// else after a separator of a path, else where it is full; lines that fit
// stay as they are, and the caption's blanks never pass the columns.
TEST(BoxShownText, ALongLineIsWrappedToTheColumns)
{
    struct Case {
        const char* caption;
        const char* text;
        size_t columns;
        const char* shown;
    } cases[] = {
        {"", "The folder C:\\Games\\Marbleby\\ still holds files. Remove them too?", 30,
         "The folder C:\\Games\\Marbleby\\\nstill holds files. Remove them\ntoo?"},
        {"", "C:\\Games\\Marbleby\\Saves\\Anna\\", 16, "C:\\Games\\\nMarbleby\\Saves\\\nAnna\\"},
        {"", "/home/anna/games/marbleby", 12, "/home/anna/\ngames/\nmarbleby"},
        {"", "abcdefghijklmnopqrstuvwxyz", 10, "abcdefghij\nklmnopqrst\nuvwxyz"},
        {"", "Line one fits\nand so does two", 16, "Line one fits\nand so does two"},
        {"", "exactly ten", 10, " exactly \n ten"},  // the caption's room: as wide as the columns
        {"", "ten chars! next", 10, "ten chars!\nnext"},
        // Characters, not bytes: five two-byte letters a line.
        {"", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 5,
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\n\xc3\xa9"},
        // A caption wider than the columns widens the text to the columns only.
        {"A rather long caption", "OK.", 20, "        OK.        "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlatBoxShownText(c.caption, c.text, c.columns), c.shown) << c.text;
}

// Every program's boxes wrap by one rule, whether its screen's size is known
// (setup's full-screen window) or not (the uninstaller, which shows no
// window): a line holds about as much as a line of a book, fewer only where
// the screen is too narrow for that.
TEST(BoxShownText, EveryProgramWrapsByOneRule)
{
    const struct {
        int width;
        size_t columns;
    } cases[] = {{1920, 60}, {1280, 60}, {1024, 60}, {800, 60}, {640, 60}, {320, 30}, {200, 24}, {0, 24}};
    for (const auto& c : cases)
        EXPECT_EQ(PlatBoxColumns(c.width), c.columns) << c.width;
    // Setup's box that says what was kept, on a screen of 1280: two lines, as
    // the uninstaller's boxes of the same length.
    const std::string kept = "Marbleby is not installed again. The Marbleby that was on this computer before is "
                             "kept as it was and plays as before.";
    const std::string shown = PlatBoxShownText("Marbleby Setup", kept, PlatBoxColumns(1280));
    EXPECT_EQ(shown, "Marbleby is not installed again. The Marbleby that was on\n"
                     "this computer before is kept as it was and plays as before.");
}

TEST(CodePage, WesternBytesBecomeUtf8)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"\xe0\xff", "\xc3\xa0\xc3\xbf"},
        {"\x80\x9f", "\xe2\x82\xac\xc5\xb8"},  // euro sign, Y with diaeresis
        {"\x81\x8d", "\xc2\x81\xc2\x8d"},      // unassigned bytes keep their code point
        {"\xa0", "\xc2\xa0"},
        {"\x99", "\xe2\x84\xa2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlatCodePageToUtf8(c.in), c.out) << c.in;
    EXPECT_EQ(PlatCodePageToUtf8(nullptr), "");
}

}  // namespace
