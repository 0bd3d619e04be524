// The intro and credits window on the sample game's own animations and
// voices (content/make_intro.py, made once for the suite), played through
// the display's events on the virtual clock with the mixer on the
// discarding device: the skip point reached by a click, picture and voice
// together, the sign-in screen after the last animation, rows without a
// skip point, slow mode, files that are missing, keys, and the credits of
// both modes ending the credits loop, the start screens ended from outside.
// Pictures of the intro are kept in the
// build folder (artefacts/intro_*.png).
#include "game/intro.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game/animstream.h"
#include "game/gamemain.h"
#include "game/gamesound.h"
#include "game/mainloop.h"
#include "game/queuehook.h"
#include "game/signin.h"
#include "platform/automation.h"
#include "platform/hostpath.h"
#include "platform/pngfile.h"
#include "platform/window.h"
#include "sound/mixer.h"
#include "sound/soundtest.h"
#include "srclib/files/transfs.h"
#include "support/runprog.h"
#include "autoinput.h"
#include "sdldisplay.h"
#include "worldfixture.h"

namespace fs = std::filesystem;

namespace {

std::string Content() { return std::string(TEST_DATA_DIR) + "/../../content"; }

// The animations and voices as the sample game ships them, made once.
const std::string& Made()
{
    static testsupport::TempDir dir{"mbintro"};
    static bool made = false;
    if (!made) {
        const int code = testsupport::RunProgram({"python3", Content() + "/make_intro.py", dir.path});
        EXPECT_EQ(code, 0) << "content/make_intro.py";
        made = true;
    }
    return dir.path;
}

constexpr u32 kRate = 22050;
// The animations by length.
constexpr u32 kLogoMs = 2000, kIntroMs = 29000, kShortMs = 3000, kCreditsMs = 6000, kShortCreditsMs = 3000;
constexpr u32 kSkip = 26022;

class Intro : public worldtest::GameWorldTest {
protected:
    Intro() : GameWorldTest(worldtest::kNoteRegistrars, 1, "intro.qpj") {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameWorldTest::SetUp());
        ASSERT_FALSE(Made().empty());
        g_bQuitGame = 0;
        g_bSlowMode = 0;
        sb.Put("Out/.keep", "");
        const soundtest::Bytes silence = soundtest::Wav(1, 1, 22050, 16, soundtest::Bytes(441 * 2, 0));
        sb.Put("Game/silence.wav", std::string(silence.begin(), silence.end()));
        ASSERT_NO_FATAL_FAILURE(display.Make());
        display.queue->AddHook(OnDesktopMessage, 0);
        g_dwSoundFormat = SOUND_FORMAT_NOSOUND;
        ASSERT_EQ(StartGameSound(), ERR_NOERR);
        for (const auto& [prefix, folder] : Mounts())
            ASSERT_EQ(TransMount(prefix, folder.c_str()), ERR_NOERR) << prefix;
    }
    void TearDown() override
    {
        delete Window();
        delete g_pSignInDialog;
        StopGameSound();
        g_dwSoundFormat = 0;
        display.Drop();
        for (const auto& m : Mounts())
            delete FSUnmount(m.first);
        FreeModuleBuffers();
        g_bQuitGame = 0;
        g_bSlowMode = 0;
        GameWorldTest::TearDown();
    }
    // The sample's animations, less the files named.
    void Ship(const std::set<std::string>& missing = {})
    {
        for (const auto& e : fs::directory_iterator(Made() + "/anim"))
            if (!missing.count(e.path().filename().string()))
                sb.Put("Anim/" + e.path().filename().string(), testsupport::SandboxDrives::Get(e.path().string()));
    }
    std::vector<std::pair<const char*, std::string>> Mounts() const
    {
        return {{"/anim/", "C:\\Anim\\"},
                {"/SignIn/", PlatHostToZ(Content() + "/SignIn") + "\\"},
                {"/curs/", PlatHostToZ(Content() + "/curs") + "\\"},
                {"/sfx/", PlatHostToZ(Content() + "/sfx") + "\\"},
                {"/out/", "C:\\Out\\"}};
    }

    // One pass of the main loop, the clock moved on by ms.
    void Step(u32 ms = 10)
    {
        AutoClockAdvance(u64{ms} * 1000);
        if (g_pMixer)
            g_pMixer->Process();
        display.term->Pump();
    }
    void Run(u32 ms)
    {
        for (u32 t = 0; t < ms; t += 10)
            Step();
    }
    // A click whose button comes up in the same pass, so that what the
    // click did is seen before the mixer moves on.
    void Click()
    {
        testsupport::PushMouse(AutoSdlKind::MouseMove, 300, 200);
        testsupport::PushMouse(AutoSdlKind::MouseDown, 300, 200);
        testsupport::PushMouse(AutoSdlKind::MouseUp, 300, 200);
        AutoClockAdvance(1000);
        display.term->Pump();
    }
    // The intro window on the root view, or null.
    static CIntroWindow* Window()
    {
        for (CWindow* w = g_pRootView ? g_pRootView->FirstChild() : nullptr; w; w = w->NextSibling())
            if (auto* intro = dynamic_cast<CIntroWindow*>(w))
                return intro;
        return nullptr;
    }
    // The length of the animation playing (which animation it is), 0 for none.
    static u32 Playing()
    {
        CIntroWindow* w = Window();
        return w && w->GetStream() ? w->GetStream()->m_dwLength : 0;
    }
    static const SoundChannel& Voice() { return g_pMixer->m_pChannels[0]; }
    // The voice's length in ms (which voice it is).
    static u32 VoiceMs() { return static_cast<u32>(u64{Voice().dwLength} * 1000 / kRate); }
    static u32 Elapsed() { return GameClock() - Window()->GetStart(); }

    void SavePicture(const std::string& name, AutoWindowPicture* pic)
    {
        ASSERT_TRUE(AutoGetWindowPicture(0, pic));
        const std::string dir = std::string(TEST_BINARY_DIR) + "/artefacts";
        fs::create_directories(dir);
        EXPECT_TRUE(PlatWritePng(dir + "/" + name, pic->width, pic->height, pic->pixels));
    }
    static u32 At(const AutoWindowPicture& pic, int x, int y)
    {
        return pic.pixels[static_cast<size_t>((pic.clientY + y) * pic.width + pic.clientX + x)];
    }

    testsupport::GameSdlDisplay display;
};

TEST(IntroList, RowsOfBothModesAndTheCreditsNames)
{
    struct Case {
        i16 row;
        bool slow;
        const char* name;
        u32 skip;
        const char* index;
    } cases[] = {
        {0, false, "brambleton", 0, nullptr},
        {1, false, "introLast", 26022, "/Anim/introLast.ani.key"},
        {0, true, "brambleton", 0, nullptr},
        {1, true, "intro_s", 0, "/Anim/introLast.ani.key"},
        {2, false, nullptr, 0, nullptr},
        {7, true, nullptr, 0, nullptr},
        {-1, false, nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + (c.slow ? " slow" : ""));
        const TIntroRow r = IntroRow(c.row, c.slow);
        EXPECT_STREQ(r.pszName, c.name);
        EXPECT_EQ(r.dwSkipTo, c.skip);
        EXPECT_STREQ(r.pszIndex, c.index);
    }
    EXPECT_STREQ(CreditsName(false), "_credits");
    EXPECT_STREQ(CreditsName(true), "credits");
}

// The whole intro by clicks: the logo ends at once, a click 5 s into
// introLast jumps to 26,022 ms with its voice, the next click ends it and
// the sign-in screen opens.
TEST_F(Intro, AClickFiveSecondsInJumpsToTheSkipPointAndASecondOpensTheSignIn)
{
    Ship();
    new CIntroWindow;
    ASSERT_TRUE(Window());
    EXPECT_EQ(Window()->GetIndex(), -1);
    Step();
    ASSERT_EQ(Playing(), kLogoMs) << "brambleton";
    EXPECT_EQ(VoiceMs(), kLogoMs);
    EXPECT_EQ(Window()->GetFramePos().x, 0);
    EXPECT_EQ(Window()->GetFramePos().y, 0);
    Run(500);
    AutoWindowPicture pic;
    ASSERT_NO_FATAL_FAILURE(SavePicture("intro_logo.png", &pic));
    EXPECT_EQ(At(pic, 5, 5), 0x000000u) << "the logo's black";

    Click();
    EXPECT_EQ(Window()->GetStream(), nullptr) << "no skip point: the logo ends at once";
    Step();
    ASSERT_EQ(Playing(), kIntroMs) << "introLast";
    EXPECT_EQ(Window()->GetIndex(), 1);
    EXPECT_EQ(VoiceMs(), kIntroMs);
    EXPECT_NE(Window()->GetStream()->m_pIndexFile, nullptr);
    Run(5000);
    EXPECT_EQ(Elapsed(), 5000u);
    EXPECT_EQ(Window()->GetStream()->m_dwCurrent, 5000u);
    ASSERT_NO_FATAL_FAILURE(SavePicture("intro_5s.png", &pic));
    EXPECT_EQ(At(pic, 5, 15), 0x78BEFAu) << "the sky";

    Click();
    ASSERT_TRUE(Window());
    EXPECT_EQ(Window()->GetStream()->m_dwCurrent, kSkip);
    EXPECT_EQ(Elapsed(), kSkip + 1) << "the clock carries on from the skip point";
    EXPECT_EQ(Voice().dwPos, static_cast<u32>(u64{kRate} * kSkip / 1000)) << "the voice jumps with the picture";
    EXPECT_TRUE(Voice().dwFlags & SCF_PLAYING);
    Run(500);
    ASSERT_NO_FATAL_FAILURE(SavePicture("intro_skip.png", &pic));
    EXPECT_GT(Voice().dwPos, static_cast<u32>(u64{kRate} * kSkip / 1000));

    // Past the skip point a click ends the intro.
    EXPECT_EQ(g_pSignInDialog, nullptr);
    Click();
    Step();
    EXPECT_EQ(Window(), nullptr);
    EXPECT_NE(g_pSignInDialog, nullptr);
    EXPECT_EQ(g_bQuitGame, 0);
}

// A child clicks again at once: the first click stepped on, so the second
// press (a double click to the system) is the rest of that click and does
// not jump on into what the first one brought. A click after the
// double-click time is a click of its own and jumps to the skip point.
TEST_F(Intro, ASecondClickAtOnceDoesNothingALaterOneStepsOn)
{
    Ship();
    new CIntroWindow;
    Step();
    ASSERT_EQ(Playing(), kLogoMs) << "brambleton";
    Click();
    Step();
    ASSERT_EQ(Playing(), kIntroMs) << "introLast";
    Click();
    ASSERT_TRUE(Window());
    ASSERT_NE(Window()->GetStream(), nullptr);
    EXPECT_LT(Window()->GetStream()->m_dwCurrent, kSkip) << "the second press of the double click jumped";
    Run(PlatGetDoubleClickTime() + 10);
    Click();
    ASSERT_TRUE(Window());
    ASSERT_NE(Window()->GetStream(), nullptr);
    EXPECT_EQ(Window()->GetStream()->m_dwCurrent, kSkip) << "the click after the double-click time was lost";
}

// Left alone, the intro plays to its end and the sign-in follows; the
// frame shown follows the clock.
TEST_F(Intro, PlayedToTheEndTheSignInFollows)
{
    Ship();
    new CIntroWindow;
    Run(kLogoMs + 100);
    ASSERT_EQ(Playing(), kIntroMs);
    Run(kIntroMs - 100);
    EXPECT_EQ(Window()->GetStream()->m_dwCurrent, kSkip);
    EXPECT_EQ(g_pSignInDialog, nullptr);
    Run(200);
    EXPECT_EQ(Window(), nullptr);
    EXPECT_NE(g_pSignInDialog, nullptr);
}

// Ended from outside (the tool's New game), the intro goes with its voice
// and nothing follows it; a sign-in already open goes too; the credits
// stay.
TEST_F(Intro, EndingTheStartScreensLeavesNothingToFollow)
{
    Ship();
    new CIntroWindow;
    Run(kLogoMs + 1000);
    ASSERT_EQ(Playing(), kIntroMs);
    ASSERT_NE(Voice().pSource, nullptr);
    EndStartScreens();
    EXPECT_EQ(Window(), nullptr);
    Run(kIntroMs + 1000);
    EXPECT_EQ(g_pSignInDialog, nullptr) << "the ended intro opened the sign-in";

    new CSignInDialog;
    ASSERT_NE(g_pSignInDialog, nullptr);
    EndStartScreens();
    EXPECT_EQ(g_pSignInDialog, nullptr);
    Run(100);

    g_bQuitGame = 1;
    new CIntroWindow;
    EndStartScreens();
    EXPECT_NE(Window(), nullptr) << "the credits were cut";
}

// Enter, space, Escape and a key without a code skip; other keys do not.
TEST_F(Intro, KeysThatSkip)
{
    Ship();
    struct Case {
        const char* key;
        bool skips;
    } cases[] = {{"Return", true}, {"Space", true}, {"Escape", true}, {"A", false}, {"F2", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        delete Window();
        new CIntroWindow;
        Step();
        ASSERT_EQ(Playing(), kLogoMs);
        testsupport::PushKey(c.key);
        AutoClockAdvance(1000);
        display.term->Pump();
        EXPECT_EQ(Playing(), c.skips ? 0u : kLogoMs);
    }
}

// In slow mode the short intro plays with its own voice and a click ends it.
TEST_F(Intro, SlowModePlaysTheShortIntroWhichAClickEnds)
{
    Ship();
    g_bSlowMode = 1;
    new CIntroWindow;
    Step();
    Click();
    Step();
    ASSERT_EQ(Playing(), kShortMs) << "intro_s";
    EXPECT_EQ(VoiceMs(), kShortMs);
    Run(1000);
    Click();
    EXPECT_EQ(Playing(), 0u) << "no skip point";
    Step();
    EXPECT_EQ(Window(), nullptr);
    EXPECT_NE(g_pSignInDialog, nullptr);
}

// Missing files are passed over: a missing animation without a message, a
// missing index by reading the animation's own chain, a missing voice in
// silence; with nothing at all the sign-in comes at once.
TEST_F(Intro, MissingFilesArePassedOver)
{
    struct Case {
        const char* what;
        std::set<std::string> missing;
        u32 first;  // what plays first
    } cases[] = {
        {"no logo", {"brambleton.ani"}, kIntroMs},
        {"no index", {"brambleton.ani", "introLast.ani.key"}, kIntroMs},
        {"no voice", {"brambleton.ani", "introLast.wav"}, kIntroMs},
        {"nothing", {"brambleton.ani", "introLast.ani"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delete g_pSignInDialog;
        delete Window();
        Run(1000);  // so that no click of the case before makes a double click
        fs::remove_all(sb.Host("Anim"));
        Ship(c.missing);
        new CIntroWindow;
        Step();
        Step();
        EXPECT_EQ(Playing(), c.first);
        if (!c.first) {
            Step();
            EXPECT_EQ(Window(), nullptr);
            EXPECT_NE(g_pSignInDialog, nullptr);
            continue;
        }
        Run(5000);
        Click();
        EXPECT_EQ(Window()->GetStream()->m_dwCurrent, kSkip) << "the skip point without the index too";
        Run(500);
        Click();
        Step();
        EXPECT_NE(g_pSignInDialog, nullptr);
        EXPECT_TRUE(AutoBoxesShown().empty());
    }
}

// After quitting the credits play once: "_credits", or "credits" in slow
// mode, each with the voice "credits"; their end clears g_bQuitGame and
// opens nothing.
TEST_F(Intro, TheCreditsOfBothModesEndTheQuit)
{
    Ship();
    struct Case {
        bool slow;
        u32 length;
    } cases[] = {{false, kCreditsMs}, {true, kShortCreditsMs}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slow ? "slow" : "normal");
        g_bSlowMode = c.slow;
        g_bQuitGame = 1;
        new CIntroWindow;
        Step();
        ASSERT_EQ(Playing(), c.length);
        EXPECT_EQ(VoiceMs(), kCreditsMs) << "credits.wav";
        Run(c.length - 100);
        EXPECT_EQ(g_bQuitGame, 1);
        Run(200);
        EXPECT_EQ(Window(), nullptr);
        EXPECT_EQ(g_bQuitGame, 0);
        EXPECT_EQ(g_pSignInDialog, nullptr);
    }
    // A click ends them at once.
    g_bSlowMode = 0;
    g_bQuitGame = 1;
    new CIntroWindow;
    Step();
    Run(1000);
    Click();
    Step();
    EXPECT_EQ(Window(), nullptr);
    EXPECT_EQ(g_bQuitGame, 0);
}

// The shut-down's credits loop does nothing when the game was not quit.
TEST_F(Intro, NoCreditsWithoutAQuit)
{
    Ship();
    RunCredits();
    EXPECT_EQ(Window(), nullptr);
    EXPECT_EQ(g_bQuitGame, 0);
}

// The window hides the system pointer; in tool mode it gives it back when
// it goes, in play the game draws its own pointer from then on.
TEST_F(Intro, ThePointerIsHiddenAndInToolModeShownAgain)
{
    Ship();
    struct Case {
        i32 gameMode;
        int after;  // the show count after the window, relative to before
    } cases[] = {{0, 0}, {1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gameMode ? "game mode" : "tool mode");
        g_bGameMode = c.gameMode;
        const int before = display.main->CursorShowCount();
        new CIntroWindow;
        EXPECT_EQ(display.main->CursorShowCount(), before - 1);
        delete Window();
        EXPECT_EQ(display.main->CursorShowCount(), before + c.after);
    }
    g_bGameMode = 0;
}

}  // namespace
