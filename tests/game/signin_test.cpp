// The sign-in screen on the content's own templates, played through the
// display's events (SDL's dummy driver fed by automation) with the mixer on
// the discarding device, so prompts end on the virtual clock: new and known
// players, the list's limit, the savegame question, quitting, reminders,
// the typed characters, the cursors and the OK button's look, both
// editions. The rules apart from the screen are tables (names, numbers,
// prompt chains). Children killed at every change of a sign-in leave
// Users.ini and user.ini old or new. A picture of the screen is kept in
// the build folder (artefacts/signin.png).
#include "game/signin.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/dragimage.h"
#include "game/gamemain.h"
#include "game/gamesound.h"
#include "game/mainloop.h"
#include "game/natives/natives.h"
#include "game/queuehook.h"
#include "platform/automation.h"
#include "platform/hostpath.h"
#include "platform/pngfile.h"
#include "script/arena.h"
#include "sound/soundtest.h"
#include "srclib/files/transfs.h"
#include "srclib/ui/uibutton.h"
#include "srclib/ui/uilist.h"
#include "srclib/ui/uitext.h"
#include "srclib/win/winoswnd.h"
#include "srclib/win/winterm.h"
#include "autoinput.h"
#include "sdldisplay.h"
#include "worldfixture.h"
#include "childfiles.h"

namespace fs = std::filesystem;

namespace {

std::string Content() { return std::string(TEST_DATA_DIR) + "/../../content"; }

// The prompts the screen plays. The sample's voices are spoken when an
// installation is built, so a copy of the content's sign-in folder gets a
// short sound of the same length for each (a tenth of a second and more).
const unsigned kPromptFiles[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 37, 38, 39, 370, 371, 372};

// Copies the content's sign-in folder into dir with its prompts; dir.
std::string SignInCopy(const std::string& dir)
{
    fs::create_directories(dir + "/snd");
    for (const auto& e : fs::directory_iterator(Content() + "/SignIn"))
        fs::copy(e.path(), dir + "/" + e.path().filename().string(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const soundtest::Bytes wav = soundtest::Wav(1, 1, 22050, 16, soundtest::Bytes(2646 * 2, 0));
    for (unsigned n : kPromptFiles) {
        char name[32];
        std::snprintf(name, sizeof name, "/snd/siada%03u.wav", n);
        if (!fs::exists(dir + name))
            std::ofstream(dir + name, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()),
                                                              static_cast<std::streamsize>(wav.size()));
    }
    return dir;
}

// The content's folders as the game mounts them, and "/out/" on C:\Out\.
bool MountSignIn(const std::string& signInFolder)
{
    return TransMount("/SignIn/", signInFolder.c_str()) == ERR_NOERR &&
           TransMount("/curs/", (PlatHostToZ(Content() + "/curs") + "\\").c_str()) == ERR_NOERR &&
           TransMount("/sfx/", (PlatHostToZ(Content() + "/sfx") + "\\").c_str()) == ERR_NOERR &&
           TransMount("/out/", "C:\\Out\\") == ERR_NOERR;
}
void UnmountSignIn()
{
    for (const char* m : {"/SignIn/", "/curs/", "/sfx/", "/out/"})
        delete FSUnmount(m);
}

std::string Text(const soundtest::Bytes& b) { return std::string(b.begin(), b.end()); }

std::string Users(const std::vector<std::pair<int, std::string>>& players)
{
    std::string s = "[Users]\r\n";
    for (const auto& p : players)
        s += std::to_string(p.first) + "=" + p.second + "\r\n";
    return s;
}
// The same as the game writes it: a section ends with an empty line.
std::string Saved(const std::vector<std::pair<int, std::string>>& players) { return Users(players) + "\r\n"; }
std::string SavedUser(int games) { return "[User]\r\nNewGames=" + std::to_string(games) + "\r\n\r\n"; }

// ---------------------------------------------------------------- rules

TEST(SignInRules, NamesAreTrimmedEscapedAndCutToTheirBuffers)
{
    struct Case {
        const char* in;
        const char* trimmed;
    } trims[] = {{"  Anna \t", "Anna"}, {"\t\t", ""}, {"", ""}, {"Jo Ann", "Jo Ann"}, {" a b ", "a b"}};
    for (const Case& c : trims) {
        char out[64];
        TrimUserName(c.in, out);
        EXPECT_STREQ(out, c.trimmed) << '"' << c.in << '"';
    }
    EXPECT_STREQ(EscapeUserName("a;b;"), "a\x01" "b\x01");
    EXPECT_STREQ(UnescapeUserName("a\x01" "b\x01"), "a;b;");
    EXPECT_STREQ(UnescapeUserName(EscapeUserName("x;;y")), "x;;y");
    // A name longer than the buffers (Users.ini may hold one) is cut, never
    // written past them.
    const std::string longName(300, 'n');
    EXPECT_EQ(std::string(EscapeUserName(longName.c_str())), std::string(USER_NAME_SIZE - 1, 'n'));
    EXPECT_EQ(std::string(UnescapeUserName(longName.c_str())), std::string(USER_NAME_SIZE - 1, 'n'));
}

TEST(SignInRules, ANewPlayerTakesTheLowestFreeNumberOrTheLastPlaceAtTheLimit)
{
    std::vector<u16> thirty;
    for (u16 i = 0; i < 30; ++i)
        thirty.push_back(static_cast<u16>((i * 7) % 30));  // every number once, shuffled
    std::vector<u16> fifty;
    for (u16 i = 0; i < 50; ++i)
        fifty.push_back(static_cast<u16>(49 - i));
    struct Case {
        std::vector<u16> listed;
        u32 limit;
        u16 number;
        std::vector<u16> folders = {};  // numbers whose folders exist
    } cases[] = {
        {{}, 30, 0},
        {{0, 1, 2}, 30, 3},
        {{2, 0, 1}, 30, 3},
        {{0, 2}, 30, 1},  // the count (2) is a listed player's
        {{5, 3}, 30, 0},
        {{1, 1, 0}, 30, 2},
        {thirty, 30, thirty[29]},
        {thirty, 50, 30},
        {fifty, 50, fifty[49]},
        {{}, 30, 2, {1, 0, 7}},
        {{0, 3}, 30, 4, {1, 2}},
        {{0}, 30, 1, {0, 9}},
        {thirty, 30, thirty[29], {30, 31}},  // the dropped player's folder is the new one's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.listed) + " limit " + std::to_string(c.limit) + " folders " +
                     ::testing::PrintToString(c.folders));
        EXPECT_EQ(NewUserNumber(c.listed, c.limit, c.folders), c.number);
    }
}

TEST(SignInRules, PromptChainsOfBothEditions)
{
    struct Case {
        u32 ended;
        bool qt, players;
        u32 next;
        bool idle;
        i16 row = -1, mode = -1;
        bool okNormal = false;
    } cases[] = {
        // The first edition (table A).
        {1, false, true, 3, false}, {1, false, false, 0, true}, {2, false, true, 3, false},
        {5, false, true, 6, false}, {5, false, false, 0, true}, {7, false, true, 8, false},
        {7, false, false, 0, true}, {9, false, true, 0, true, -1, -1, true}, {3, false, true, 0, true},
        {4, false, true, 0, true},  {6, false, true, 0, true},  {8, false, true, 0, true},
        {10, false, true, 0, true}, {38, false, true, 0, false, -1, 3}, {39, false, true, 0, false, -1, 2},
        {370, false, true, 371, false, 2}, {371, false, true, 372, false, 1}, {372, false, true, 0, false, 0},
        {37, false, true, 0, false}, {11, false, true, 0, false},
        // The "QT" edition (table B).
        {1, true, false, 2, false}, {2, true, true, 3, false}, {2, true, false, 0, true},
        {5, true, true, 8, false},  {6, true, true, 8, false}, {7, true, false, 0, true},
        {3, true, true, 0, true},   {4, true, true, 0, true},  {8, true, true, 0, true},
        {9, true, true, 0, true},   {10, true, true, 0, true}, {38, true, true, 0, false, -1, 3},
        {39, true, true, 0, false, -1, 2}, {370, true, true, 0, false}, {37, true, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ended) + (c.qt ? " QT" : "") + (c.players ? " players" : ""));
        const TPromptStep s = NextPromptStep(c.ended, c.qt, c.players);
        EXPECT_EQ(s.dwNext, c.next);
        EXPECT_EQ(s.bIdle, c.idle);
        EXPECT_EQ(s.nPictureRow, c.row);
        EXPECT_EQ(s.nSignInMode, c.mode);
        EXPECT_EQ(s.bOkLookNormal, c.okNormal);
    }
    // Reminders take turns by the choice counter.
    struct Turns {
        bool qt, named, newSave;
        std::vector<u32> prompts;
    } turns[] = {
        {true, false, false, {5, 6, 7, 5, 6}},
        {true, true, true, {5, 6, 7, 5}},
        {false, false, false, {5, 7, 5, 7}},
        {false, true, false, {9, 9, 9}},
        {false, true, true, {370, 370}},
    };
    for (const Turns& t : turns) {
        u16 choice = 0;
        std::vector<u32> got;
        for (size_t i = 0; i < t.prompts.size(); ++i)
            got.push_back(ReminderPrompt(t.qt, t.named, t.newSave, &choice));
        EXPECT_EQ(got, t.prompts) << t.qt << t.named << t.newSave;
    }
}

// ---------------------------------------------------------------- the screen

class SignIn : public worldtest::GameWorldTest {
protected:
    SignIn() : GameWorldTest(worldtest::kNoteRegistrars, 1, "signin.qpj") {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameWorldTest::SetUp());
        worldtest::Notes().clear();
        g_bQuitGame = 0;
        sb.Put("Out/.keep", "");
        sb.Put("Game/silence.wav", Text(soundtest::Wav(1, 1, 22050, 16, soundtest::Bytes(441 * 2, 0))));
        ASSERT_TRUE(MountSignIn(PlatHostToZ(SignInFolder()) + "\\"));
        ASSERT_NO_FATAL_FAILURE(display.Make());
        display.queue->AddHook(OnDesktopMessage, 0);
        g_dwSoundFormat = SOUND_FORMAT_NOSOUND;
        ASSERT_EQ(StartGameSound(), ERR_NOERR);
        PutScript("/World/", "OnNew", "Note(\"new game\");");
    }
    void TearDown() override
    {
        delete g_pSignInDialog;
        EndGame();
        StopGameSound();
        g_dwSoundFormat = 0;
        display.Drop();
        UnmountSignIn();
        FreeModuleBuffers();
        g_bQuitGame = 0;
        GameWorldTest::TearDown();
        EXPECT_EQ(g_pActiveDragImage, nullptr);
        EXPECT_EQ(g_pSignInCursor, nullptr);
    }
    // A copy of the content's sign-in folder; a test of the other edition
    // gives one of its own.
    virtual std::string SignInFolder() { return SignInCopy(sb.Host("SignIn")); }

    // One pass of the main loop, the clock moved on by ms.
    void Step(u32 ms = 10)
    {
        AutoClockAdvance(u64{ms} * 1000);
        if (g_pMixer)
            g_pMixer->Process();
        display.term->Pump();
    }
    // Steps for ms milliseconds; the prompts that played, in order.
    std::vector<u32> Run(u32 ms)
    {
        std::vector<u32> played;
        u32 last = g_nSignInPrompt;
        for (u32 t = 0; t < ms; t += 20) {
            Step(20);
            if (g_nSignInPrompt && g_nSignInPrompt != last)
                played.push_back(g_nSignInPrompt);
            last = g_nSignInPrompt;
        }
        return played;
    }
    // Steps until the prompt plays, for at most ms milliseconds.
    bool RunUntil(u32 prompt, u32 ms)
    {
        for (u32 t = 0; t < ms && g_nSignInPrompt != prompt; t += 20)
            Step(20);
        return g_nSignInPrompt == prompt;
    }
    CSignInDialog* Open()
    {
        auto* dlg = new CSignInDialog;
        Step();
        return dlg;
    }
    static void Mouse(AutoSdlKind kind, int x, int y) { testsupport::PushMouse(kind, x, y); }
    // The two passes that take an action of the child; the prompts that
    // started in them. (A short prompt on a device that was silent plays
    // at once and may have ended by the second pass.)
    void Act()
    {
        started.clear();
        for (int i = 0; i < 2; ++i) {
            const u32 before = g_nSignInPrompt;
            Step();
            if (g_nSignInPrompt && g_nSignInPrompt != before)
                started.push_back(g_nSignInPrompt);
        }
    }
    std::vector<u32> started;
    void Click(int x, int y)
    {
        Mouse(AutoSdlKind::MouseMove, x, y);
        Mouse(AutoSdlKind::MouseDown, x, y);
        Mouse(AutoSdlKind::MouseUp, x, y);
        Act();
    }
    void ClickControl(u32 id)
    {
        CWindow* parent = id >= SIGNIN_CONFIRM_FIRST ? static_cast<CWindow*>(g_pConfirmDialog) : g_pSignInDialog;
        ASSERT_TRUE(parent);
        CWindow* c = parent->FindChild(id);
        ASSERT_TRUE(c) << id;
        Click((c->Rect().left + c->Rect().right) / 2, (c->Rect().top + c->Rect().bottom) / 2);
    }
    void ClickItem(u32 index)
    {
        TRect rc;
        ASSERT_EQ(List()->GetItemRect(index, &rc), ERR_NOERR);
        Click((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    }
    void Type(const std::string& text)
    {
        AutoSdlEvent e;
        e.kind = AutoSdlKind::Text;
        e.text = text;
        ASSERT_TRUE(AutoSdlPush(e));
        Act();
    }
    void Key(const char* name)
    {
        testsupport::PushKey(name);
        Act();
    }
    static CUISList* List() { return g_pSignInDialog->GetChild<CUISList>(SIGNIN_LIST_ID); }
    static CUIText* Name() { return g_pSignInDialog->GetChild<CUIText>(SIGNIN_NAME_ID); }
    static CUIButton* Button(u32 id) { return g_pSignInDialog->GetChild<CUIButton>(id); }
    static std::vector<std::string> Listed()
    {
        std::vector<std::string> out;
        for (u32 i = 0; i < List()->GetCount(); ++i)
            out.push_back(List()->GetItem(i)->pszText);
        return out;
    }
    // What the native GetUserID answers: the text quoted, or "null".
    static std::string UserID()
    {
        SRef stack = 0;
        u8* base = ScriptArena()->PushBytes(16, &stack);
        ScriptArg arg;
        arg.i = 0;
        EXPECT_EQ(N406_GetUserID(base, arg), base + 4);
        const SRef s = ReadU32LE(base);
        const std::string text = s ? "\"" + std::string(ScriptStrText(s)) + "\"" : "null";
        ScriptStrRelease(s);
        ScriptArena()->Release(stack);
        return text;
    }
    std::string File(const std::string& rel) const { return testsupport::SandboxDrives::Get(sb.Host(rel)); }
    // Where "/out/" leads now.
    static std::string OutPrefix()
    {
        const char* rest = "/out/";
        auto* t = KindCast<CTransFS>(FSFindService(&rest, nullptr, nullptr));
        char prefix[TRANS_PREFIX_MAX] = "";
        return t && t->GetPrefix(prefix) ? prefix : "";
    }

    testsupport::GameSdlDisplay display;
};

using Strings = std::vector<std::string>;
using Prompts = std::vector<u32>;

TEST_F(SignIn, ANewPlayerTypesANameAndPressesEnter)
{
    // Folder 0 is there without a list: another child's, which the new
    // player must not take.
    sb.Put("Out/0/old.txt", "from before");
    sb.Put("Out/1/old.txt", "from before");
    EXPECT_EQ(UserID(), "null") << "nobody signed in yet";
    Open();
    ASSERT_EQ(g_pSignInDialog != nullptr, true);
    EXPECT_FALSE(g_pSignInDialog->IsQT());
    EXPECT_EQ(g_nSignInPrompt, 1u) << "the welcome plays";
    EXPECT_EQ(List()->GetCount(), 0u);
    // A name with a ';', which Users.ini cannot hold as it is, and a
    // character the table does not allow.
    Type(" Jo;#Ann ");
    EXPECT_STREQ(Name()->GetBuffer(), " Jo;Ann ");
    Key("Return");
    Step();
    EXPECT_EQ(g_pSignInDialog, nullptr) << "signed in";
    EXPECT_EQ(File("Out/Users.ini"), "[Users]\r\n2=Jo\x01" "Ann\r\n\r\n");
    EXPECT_EQ(File("Out/2/user.ini"), SavedUser(1));
    EXPECT_EQ(File("Out/0/old.txt"), "from before");
    EXPECT_EQ(File("Out/1/old.txt"), "from before");
    EXPECT_STREQ(g_szUserID, "Jo;Ann");
    EXPECT_EQ(UserID(), "\"Jo;Ann\"") << "what GetUserID answers";
    EXPECT_EQ(g_wUserNumber, 2);
    EXPECT_EQ(OutPrefix(), "C:\\Out\\2/");
    EXPECT_EQ(worldtest::Notes(), Strings{"new game"}) << Log();
    ASSERT_NE(g_pWorld, nullptr);
}

// The players' folder is the players' own, which no installation brings:
// where it is missing the first sign-in makes it, with the list and the
// player's folder in it.
TEST_F(SignIn, TheFirstSignInMakesThePlayersFolder)
{
    fs::remove_all(sb.Host("Out"));
    Open();
    ASSERT_NE(g_pSignInDialog, nullptr);
    EXPECT_EQ(List()->GetCount(), 0u);
    Type("Mia");
    Key("Return");
    Step();
    EXPECT_EQ(g_pSignInDialog, nullptr) << "signed in";
    EXPECT_EQ(File("Out/Users.ini"), Saved({{0, "Mia"}}));
    EXPECT_EQ(File("Out/0/user.ini"), SavedUser(1));
    EXPECT_EQ(OutPrefix(), "C:\\Out\\0/");
}

TEST_F(SignIn, AKnownPlayerInAnotherCaseKeepsItsNumberAndComesFirst)
{
    sb.Put("Out/Users.ini", Users({{0, "Bob"}, {1, "anna"}, {2, "Carl\x01" "X"}}));
    sb.Put("Out/1/user.ini", "[User]\r\nNewGames=4\r\n");
    sb.Put("Out/1/notes.txt", "x");
    Open();
    EXPECT_EQ(Listed(), (Strings{"Bob", "anna", "Carl;X"}));
    EXPECT_EQ(List()->GetItem(2)->dwUser1, 2u);
    // Typing selects the listed name whatever its case; the OK button
    // looks ready.
    Type("ANNA");
    Key("End");
    EXPECT_TRUE(List()->IsSelected(1));
    EXPECT_EQ(Button(SIGNIN_OK_ID)->GetStateColumn(1), 1);
    ClickControl(SIGNIN_OK_ID);
    EXPECT_EQ(g_pSignInDialog, nullptr);
    EXPECT_EQ(File("Out/Users.ini"), Saved({{1, "ANNA"}, {0, "Bob"}, {2, "Carl\x01" "X"}}));
    EXPECT_EQ(File("Out/1/user.ini"), SavedUser(5));
    EXPECT_EQ(File("Out/1/notes.txt"), "<missing>");
    EXPECT_STREQ(g_szUserID, "ANNA");
}

// Every player shows from the top, one a row below the one before, and a
// click on any of them fills the field.
TEST_F(SignIn, AClickOnANameFillsTheField)
{
    sb.Put("Out/Users.ini", Users({{3, "Bob"}, {8, "Anna"}, {1, "Zoe"}}));
    Open();
    EXPECT_EQ(Button(SIGNIN_OK_ID)->GetStateColumn(1), 0) << "no name: OK does not light up";
    EXPECT_EQ(Button(SIGNIN_OK_ID)->GetStateColumn(3), 0);
    EXPECT_EQ(List()->GetFirst(), 0u);
    ASSERT_EQ(List()->GetVisible(), 3u);
    for (u32 i = 1; i < 3; ++i) {
        TRect above, row;
        ASSERT_EQ(List()->GetItemRect(i - 1, &above), ERR_NOERR);
        ASSERT_EQ(List()->GetItemRect(i, &row), ERR_NOERR);
        EXPECT_EQ(row.left, above.left) << i;
        EXPECT_GT(row.top, above.bottom) << i;
    }
    for (u32 i : {2u, 0u, 1u}) {
        ClickItem(i);
        EXPECT_STREQ(Name()->GetBuffer(), List()->GetItem(i)->pszText) << i;
    }
    EXPECT_STREQ(Name()->GetBuffer(), "Anna");
    EXPECT_EQ(Button(SIGNIN_OK_ID)->GetStateColumn(1), 1);
    EXPECT_EQ(Button(SIGNIN_OK_ID)->GetStateColumn(3), 1);
    ClickControl(SIGNIN_OK_ID);
    EXPECT_EQ(g_wUserNumber, 8);
    EXPECT_EQ(File("Out/Users.ini"), Saved({{8, "Anna"}, {3, "Bob"}, {1, "Zoe"}}));
}

// A child points anywhere along a name's row, to the list's right edge:
// with few players (no bar) the whole row lights up, shows the roll-over
// star and chooses the name; with more players than rows the bar stands at
// the right end and takes those clicks, and the rows stop before it.
// Beside the list's box nothing is chosen.
TEST_F(SignIn, ANameIsChosenAlongItsWholeRow)
{
    struct Case {
        int players;
        int x;
        bool chooses;
    };
    const Case cases[] = {
        {2, 170, true}, {2, 320, true}, {2, 440, true}, {2, 462, true}, {2, 471, true}, {2, 486, false},
        {20, 170, true}, {20, 440, true}, {20, 462, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.players) + " players, x " + std::to_string(c.x));
        std::vector<std::pair<int, std::string>> players;
        for (int i = 0; i < c.players; ++i)
            players.push_back({i, "P" + std::to_string(i)});
        sb.Put("Out/Users.ini", Users(players));
        Open();
        ASSERT_NE(g_pSignInDialog, nullptr);
        CWindow* bar = g_pSignInDialog->FindChild(3810);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->IsVisible(), c.players > 10) << "the bar shows only when the names overflow";
        TRect rc;
        ASSERT_EQ(List()->GetItemRect(1, &rc), ERR_NOERR);
        const int y = (rc.top + rc.bottom) / 2;
        Mouse(AutoSdlKind::MouseMove, c.x, y);
        Step();
        EXPECT_EQ(List()->GetRollover() == 1, c.chooses) << "the row lights up";
        EXPECT_EQ(g_pSignInCursor == g_pSignInDialog->GetCursorWindow(true), c.chooses) << "the roll-over star";
        Click(c.x, y);
        EXPECT_EQ(std::string(Name()->GetBuffer()), c.chooses ? "P1" : "") << "the name chosen";
        delete g_pSignInDialog;
        Step();
    }
}

// The savegame question's picture and the quit question's show the face of
// what an answer means to the child, over the answer and while the voice
// names it: going on with the game and a new game are happy answers, and
// so is staying to play; only stopping frowns.
TEST_F(SignIn, TheQuestionsFacesShowWhatEachAnswerMeans)
{
    // The face as the screen shows it (content/make_signin.py: the picture
    // at 280, 150, the face's centre 40, 30 in it, its radius 27): the
    // mouth's middle below its ends is a smile, above them a frown.
    constexpr int kCalm = 0, kSmile = 1, kFrown = -1;
    auto shownMood = [] {
        AutoWindowPicture pic;
        if (!AutoGetWindowPicture(0, &pic))
            return 99;
        auto mouthY = [&](int x) {
            int sum = 0, n = 0;
            for (int y = 181; y < 200; ++y)
                if ((pic.pixels[static_cast<size_t>((pic.clientY + y) * pic.width + pic.clientX + x)] & 0xFFFFFF) == 0) {
                    sum += y;
                    ++n;
                }
            return n ? sum / n : 0;
        };
        const int middle = mouthY(320), ends = (mouthY(309) + mouthY(331)) / 2;
        return middle > ends + 2 ? kSmile : middle < ends - 2 ? kFrown : kCalm;
    };
    sb.Put("Out/Users.ini", Users({{4, "Anna"}}));
    sb.Put("Out/4/save.qsv", "[Common]\r\nGameTime=5\r\n");
    Open();
    Type("Anna");
    Key("Return");
    ASSERT_NE(g_pConfirmDialog, nullptr);
    Step();
    EXPECT_EQ(shownMood(), kCalm) << "while the question is asked";
    // "Click the arrow to go on with your game", "Or click the star for a
    // new game".
    for (auto [prompt, mood] : {std::pair<u32, int>{371, kSmile}, {372, kSmile}}) {
        ASSERT_TRUE(RunUntil(prompt, 5000)) << prompt;
        Step();
        EXPECT_EQ(shownMood(), mood) << "while prompt " << prompt << " plays";
    }
    auto over = [&](u32 id) {
        CWindow* b = g_pConfirmDialog->FindChild(id);
        Mouse(AutoSdlKind::MouseMove, b->Rect().left + 30, b->Rect().top + 24);
        Step();
        Step();
        return shownMood();
    };
    EXPECT_EQ(over(NEWSAVE_GOON_ID), kSmile) << "over go on";
    EXPECT_EQ(over(NEWSAVE_NEW_ID), kSmile) << "over new game";
    ClickControl(SIGNIN_QUIT_ID);
    ASSERT_NE(g_pConfirmDialog, nullptr);
    ASSERT_FALSE(g_pConfirmDialog->IsNewSave());
    EXPECT_EQ(over(QUIT_NO_ID), kSmile) << "over no, stay";
    EXPECT_EQ(over(QUIT_YES_ID), kFrown) << "over yes, stop";
}

TEST_F(SignIn, NewPlayersTakeAFreeNumberAndThe31stTheLastPlace)
{
    // An edited list whose count (2) is a listed player's number: the new
    // player must not take that player's folder.
    sb.Put("Out/Users.ini", Users({{0, "A"}, {2, "B"}}));
    sb.Put("Out/2/save.qsv", "B's game");
    Open();
    Type("C");
    Key("Return");
    EXPECT_EQ(g_wUserNumber, 1);
    EXPECT_EQ(File("Out/2/save.qsv"), "B's game");
    EXPECT_EQ(File("Out/Users.ini"), Saved({{1, "C"}, {0, "A"}, {2, "B"}}));
    EndGame();
    delete FSUnmount("/out/");
    ASSERT_EQ(TransMount("/out/", "C:\\Out\\"), ERR_NOERR);

    // Thirty players: the 31st takes the number, and the folder, of the
    // one listed 30th, who leaves the list.
    std::vector<std::pair<int, std::string>> players;
    for (int i = 0; i < 30; ++i)
        players.push_back({(i * 7) % 30, "P" + std::to_string(i)});
    sb.Put("Out/Users.ini", Users(players));
    const int last = players[29].first;
    sb.Put("Out/" + std::to_string(last) + "/save.qsv", "P29's game");
    Open();
    EXPECT_EQ(List()->GetCount(), 30u);
    Type("New");
    Key("Return");
    ASSERT_EQ(g_pSignInDialog, nullptr);
    EXPECT_EQ(g_wUserNumber, last);
    std::vector<std::pair<int, std::string>> now{{last, "New"}};
    now.insert(now.end(), players.begin(), players.begin() + 29);
    EXPECT_EQ(File("Out/Users.ini"), Saved(now));
    EXPECT_EQ(File("Out/" + std::to_string(last) + "/save.qsv"), "<missing>");
}

// A Users.ini that is there but cannot be read (bytes that are no list, a
// key that is no number, a lock) is never written over, and the new player
// takes no number whose folder another child's files are in.
TEST_F(SignIn, AListThatCannotBeReadIsKeptAndNoFolderIsTaken)
{
    struct Case {
        const char* what;
        std::string users;
        bool locked;
    };
    const Case cases[] = {
        {"damaged bytes", std::string("\x00\x9c\xff=junk\r\n\x01\x02", 12), false},
        {"a key that is no number", Users({{0, "Bob"}}) + "Ann=1\r\n", false},
        {"a lock", Users({{0, "Bob"}, {1, "Ann"}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreeLogBuffer();
        sb.Put("Out/Users.ini", c.users);
        sb.Put("Out/0/save.qsv", "Bob's game");
        sb.Put("Out/1/picture.bmp", "Ann's picture");
        std::unique_ptr<CFile> lock;
        if (c.locked) {
            ERR err = ERR_NOERR;
            lock.reset(g_pfnFileOpen(SIGNIN_USERS, FM_READ, &err));
            ASSERT_TRUE(lock) << ErrText(err);
        }
        Open();
        EXPECT_EQ(List()->GetCount(), 0u);
        Type("Mia");
        Key("Return");
        ASSERT_EQ(g_pSignInDialog, nullptr) << "the child plays all the same";
        lock.reset();
        EXPECT_EQ(File("Out/Users.ini"), c.users);
        EXPECT_EQ(g_wUserNumber, 2);
        EXPECT_STREQ(g_szUserID, "Mia");
        EXPECT_EQ(File("Out/0/save.qsv"), "Bob's game");
        EXPECT_EQ(File("Out/1/picture.bmp"), "Ann's picture");
        EXPECT_EQ(File("Out/2/user.ini"), SavedUser(1));
        EXPECT_NE(Log().find("Cannot read /out/Users.ini ("), std::string::npos) << Log();
        EXPECT_NE(Log().find("Cannot write /out/Users.ini ("), std::string::npos) << Log();
        EndGame();
        delete FSUnmount("/out/");
        ASSERT_EQ(TransMount("/out/", "C:\\Out\\"), ERR_NOERR);
        fs::remove_all(sb.Host("Out/2"));
    }
}

TEST_F(SignIn, APlayerWithASavegameIsAskedAndGoesOn)
{
    sb.Put("Out/Users.ini", Users({{4, "Anna"}}));
    sb.Put("Out/4/user.ini", "[User]\r\nNewGames=2\r\n");
    sb.Put("Out/4/save.qsv", "[Common]\r\nGameTime=5\r\n");
    Open();
    Type("Anna");
    Key("Return");
    ASSERT_NE(g_pSignInDialog, nullptr);
    ASSERT_NE(g_pConfirmDialog, nullptr);
    EXPECT_TRUE(g_pConfirmDialog->IsNewSave());
    EXPECT_EQ(g_nSignInPrompt, static_cast<u32>(PROMPT_NEWSAVE));
    EXPECT_TRUE(Button(SIGNIN_OK_ID)->Style() & CTL_DISABLED);
    EXPECT_FALSE(Button(SIGNIN_QUIT_ID)->Style() & CTL_DISABLED) << "stays enabled in this edition";
    // The question's picture follows the voice: rows 2, 1, then 0.
    auto* picture = KindCast<CUIButton>(g_pConfirmDialog->FindChild(NEWSAVE_PICTURE_ID));
    ASSERT_TRUE(picture);
    std::vector<i16> rows;
    for (int i = 0; i < 100 && g_pConfirmDialog; ++i) {
        Step(20);
        if (rows.empty() || rows.back() != picture->GetRow())
            rows.push_back(picture->GetRow());
    }
    EXPECT_EQ(rows, (std::vector<i16>{0, 2, 1, 0}));
    // The buttons of the list side are not heard while the question is open.
    ClickControl(SIGNIN_OK_ID);
    EXPECT_NE(g_pConfirmDialog, nullptr);
    // Go on: prompt 38, and at its end the savegame loads.
    ClickControl(NEWSAVE_GOON_ID);
    EXPECT_EQ(started, (Prompts{PROMPT_GO_ON}));
    Run(1000);
    EXPECT_EQ(g_pSignInDialog, nullptr);
    EXPECT_EQ(worldtest::Notes(), Strings{}) << "no new game";
    EXPECT_EQ(File("Out/4/save.qsv"), "[Common]\r\nGameTime=5\r\n");
    EXPECT_EQ(File("Out/4/user.ini"), "[User]\r\nNewGames=2\r\n");
    EXPECT_EQ(OutPrefix(), "C:\\Out\\4/");
    ASSERT_NE(g_pWorld, nullptr);
}

TEST_F(SignIn, EnterWhileTheAnswerPlaysCarriesItOutAtOnce)
{
    sb.Put("Out/Users.ini", Users({{4, "Anna"}}));
    sb.Put("Out/4/save.qsv", "[Common]\r\nGameTime=5\r\n");
    Open();
    Type("Anna");
    Key("Return");
    ASSERT_NE(g_pConfirmDialog, nullptr);
    ClickControl(NEWSAVE_NEW_ID);
    EXPECT_EQ(g_nSignInPrompt, static_cast<u32>(PROMPT_NEW_GAME));
    Key("Space");
    EXPECT_EQ(g_pSignInDialog, nullptr);
    EXPECT_EQ(worldtest::Notes(), Strings{"new game"});
    EXPECT_EQ(File("Out/4/save.qsv"), "<missing>");
    EXPECT_EQ(File("Out/4/user.ini"), SavedUser(1));
}

TEST_F(SignIn, QuitAsksNoGoesBackAndYesEndsTheLoop)
{
    Open();
    ClickControl(SIGNIN_QUIT_ID);
    ASSERT_NE(g_pConfirmDialog, nullptr);
    EXPECT_FALSE(g_pConfirmDialog->IsNewSave());
    EXPECT_TRUE(Button(SIGNIN_OK_ID)->Style() & CTL_DISABLED);
    // The picture's rows follow the pointer over the answers.
    auto* picture = KindCast<CUIButton>(g_pConfirmDialog->FindChild(QUIT_PICTURE_ID));
    ASSERT_TRUE(picture);
    for (auto [id, row] : {std::pair<u32, i16>{QUIT_YES_ID, 2}, {QUIT_NO_ID, 1}}) {
        CWindow* b = g_pConfirmDialog->FindChild(id);
        Mouse(AutoSdlKind::MouseMove, b->Rect().left + 30, b->Rect().top + 24);
        Step();
        EXPECT_EQ(picture->GetRow(), row) << id;
    }
    ClickControl(QUIT_NO_ID);
    EXPECT_EQ(g_pConfirmDialog, nullptr);
    EXPECT_FALSE(Button(SIGNIN_OK_ID)->Style() & CTL_DISABLED);
    EXPECT_EQ(g_bQuitGame, 0);
    ClickControl(SIGNIN_QUIT_ID);
    ClickControl(QUIT_YES_ID);
    EXPECT_EQ(g_bQuitGame, 1);
    EXPECT_NE(g_pSignInDialog, nullptr) << "the shut-down takes it down";
}

TEST_F(SignIn, TheWaitForTheOkSoundEndsWhenTheDeviceStalls)
{
    // A long OK sound on a device that takes nothing more: the channel
    // never gets to its end.
    delete FSUnmount("/sfx/");
    sb.Put("Sfx/ok_btn.wav", Text(soundtest::Wav(1, 1, 22050, 16, soundtest::Bytes(2 * 22050 * 2, 0))));
    ASSERT_EQ(TransMount("/sfx/", "C:\\Sfx\\"), ERR_NOERR);
    Open();
    Type("Anna");
    AutoAudioFail(AutoAudioOp::OutUnprepare, 1 << 30);
    const u32 before = GameClock();
    Key("Return");
    EXPECT_EQ(g_pSignInDialog, nullptr);
    const u32 waited = GameClock() - before;
    EXPECT_GE(waited, 3000u) << "two seconds of sound and one more";
    EXPECT_LT(waited, 3100u);
}

TEST_F(SignIn, PromptFourAfterTenIdleSecondsThenAtMostFourReminders)
{
    sb.Put("Out/Users.ini", Users({{0, "Bob"}}));
    Open();
    // The welcome, then prompt 3 as there are players; then ten idle
    // seconds and prompt 4.
    EXPECT_EQ(Run(3000), (Prompts{3}));
    EXPECT_EQ(g_pSignInDialog->GetReminderCount(), 0);
    EXPECT_EQ(Run(7000), Prompts{});
    EXPECT_EQ(Run(3000), Prompts{4});
    // The child acts (a key); reminders take turns, each after ten idle
    // seconds, four of them and no more.
    Key("Left");
    EXPECT_EQ(Run(60000), (Prompts{5, 6, 7, 8, 5, 6, 7, 8}));
    EXPECT_EQ(Run(60000), Prompts{});
    EXPECT_EQ(g_pSignInDialog->GetReminderCount(), SIGNIN_MAX_REMINDERS + 1);
}

TEST_F(SignIn, OkWithoutANameRemindsAndANameLightsOkWithPromptNine)
{
    Open();
    Run(1000);
    ClickControl(SIGNIN_OK_ID);
    EXPECT_EQ(started, Prompts{5});
    EXPECT_NE(g_pSignInDialog, nullptr);
    Run(1000);
    ClickControl(SIGNIN_OK_ID);
    EXPECT_EQ(started, Prompts{7});
    Run(1000);
    // With a name typed the reminder is prompt 9, and OK lights up while
    // it plays.
    Type("Max");
    ASSERT_TRUE(RunUntil(PROMPT_PRESS_OK, 15000));
    EXPECT_EQ(Button(SIGNIN_OK_ID)->GetStateColumn(0), 1);
    EXPECT_EQ(Button(SIGNIN_OK_ID)->GetStateColumn(2), 1);
    Run(1000);
    EXPECT_EQ(Button(SIGNIN_OK_ID)->GetStateColumn(0), 0);
    EXPECT_EQ(Button(SIGNIN_OK_ID)->GetStateColumn(2), 0);
}

TEST_F(SignIn, TheCursorChangesOverANameAndTheScreenTakesThePicturesPalette)
{
    sb.Put("Out/Users.ini", Users({{0, "Bob"}, {1, "Anna"}}));
    // The pointer where the intro's last click left it: the cursor opens
    // under it.
    Mouse(AutoSdlKind::MouseMove, 300, 200);
    Step();
    Open();
    CDragImageWindow* normal = g_pSignInDialog->GetCursorWindow(false);
    CDragImageWindow* roll = g_pSignInDialog->GetCursorWindow(true);
    ASSERT_TRUE(normal && roll);
    EXPECT_EQ(g_pSignInCursor, normal);
    EXPECT_EQ(normal->GetHotSpot().x, 22);
    EXPECT_EQ(normal->GetHotSpot().y, 21);
    EXPECT_EQ(normal->Rect().left, 300 - 22);
    EXPECT_EQ(normal->Rect().top, 200 - 21);
    EXPECT_EQ(normal->GetTransparent(), 0u) << "the corner's colour";
    TRect rc;
    ASSERT_EQ(List()->GetItemRect(1, &rc), ERR_NOERR);
    Mouse(AutoSdlKind::MouseMove, rc.left + 10, (rc.top + rc.bottom) / 2);
    Step();
    EXPECT_EQ(g_pSignInCursor, roll);
    EXPECT_TRUE(roll->IsShown());
    EXPECT_FALSE(normal->IsShown());
    EXPECT_EQ(roll->Rect().left, rc.left + 10 - 22);
    Mouse(AutoSdlKind::MouseMove, 40, 300);
    Step();
    EXPECT_EQ(g_pSignInCursor, normal);
    EXPECT_EQ(normal->Rect().left, 40 - 22);

    // The screen as a child sees it, with the pointer over a name.
    Type("An");
    Mouse(AutoSdlKind::MouseMove, rc.left + 20, (rc.top + rc.bottom) / 2);
    Step();
    Step();
    EXPECT_EQ(g_pSignInCursor, roll);
    EXPECT_TRUE(roll->IsShown());
    EXPECT_FALSE(normal->IsShown());
    AutoWindowPicture pic;
    ASSERT_TRUE(AutoGetWindowPicture(0, &pic));
    const std::string dir = std::string(TEST_BINARY_DIR) + "/artefacts";
    fs::create_directories(dir);
    EXPECT_TRUE(PlatWritePng(dir + "/signin.png", pic.width, pic.height, pic.pixels));
    auto at = [&](int x, int y) {
        return pic.pixels[static_cast<size_t>((pic.clientY + y) * pic.width + pic.clientX + x)];
    };
    EXPECT_EQ(at(20, 20), 0x96C8FAu) << "the sky (the picture's palette)";
    EXPECT_EQ(at(320, 140 + 20), 0xFFFFFFu) << "the name field";
    EXPECT_EQ(at(rc.left + 20, (rc.top + rc.bottom) / 2), 0xF09628u) << "the orange star over the name";
}

TEST_F(SignIn, OnlyAllowedCharactersReachTheField)
{
    Open();
    Type("Ab1 -x#$%\xC3\xA9" "z");
    EXPECT_STREQ(Name()->GetBuffer(), "Ab1 -xz");
    EXPECT_EQ(g_abNameChars[static_cast<u8>(';')], 1);
    EXPECT_EQ(g_abNameChars[0xE9], 0);
    EXPECT_EQ(g_abNameChars[13], 0);
    // The hook itself: a character past the table's end is dropped too;
    // a character for another desktop, or for another control of the
    // sign-in's, and every character without the screen pass whole.
    CDesktop* own = g_pSignInDialog->GetDesktop();
    ASSERT_NE(own, nullptr);
    enum class To { Name, List, Other };
    struct Case {
        u32 ch;
        bool screen;
        To to;
        u32 passes;
    } cases[] = {
        {'A', true, To::Name, 1},  {'#', true, To::Name, 0},  {0x141, true, To::Name, 0},
        {0x10041, true, To::Name, 1}, {'#', false, To::Name, 1}, {'#', true, To::Other, 1},
        {0x141, true, To::Other, 1}, {'#', true, To::List, 1},
    };
    CWindow* name = own->GetFocus();
    for (const Case& c : cases) {
        CSignInDialog* keep = g_pSignInDialog;
        if (!c.screen)
            g_pSignInDialog = nullptr;
        if (c.to == To::List)
            own->SetFocus(keep->GetChild<CUISList>(SIGNIN_LIST_ID));
        TMessage m{};
        m.wKind = MSGKIND_WINDOW;
        // The dialog itself stands for any other target: the hook never
        // reaches through the address.
        m.dwTarget = c.to == To::Other ? reinterpret_cast<uintptr_t>(keep) : reinterpret_cast<uintptr_t>(own);
        m.dwCode = EV_CHAR;
        m.dwParam1 = c.ch;
        uintptr_t result = 0;
        EXPECT_EQ(OnDesktopMessage(&m, &result), c.passes)
            << std::hex << c.ch << " " << c.screen << " " << static_cast<int>(c.to);
        g_pSignInDialog = keep;
        own->SetFocus(name);
    }
}

TEST_F(SignIn, WithoutAFolderOfItsOwnTheFilesOfOutStay)
{
    // "/out/" is not mounted: the path is the drive's own folder, which the
    // sign-in cannot point at a player's folder.
    delete FSUnmount("/out/");
    sb.Put("out/keep.txt", "everyone's");
    Open();
    Type("Anna");
    Key("Return");
    EXPECT_EQ(g_pSignInDialog, nullptr);
    EXPECT_EQ(File("out/keep.txt"), "everyone's");
    EXPECT_NE(Log().find("files of /out/ are kept"), std::string::npos) << Log();
    ASSERT_EQ(TransMount("/out/", "C:\\Out\\"), ERR_NOERR);
}

// The other edition: "QT" in the template's [SignIn].
class SignInQT : public SignIn {
protected:
    std::string SignInFolder() override
    {
        const std::string dir = SignInCopy(sb.Host("QT"));
        std::string ini = testsupport::SandboxDrives::Get(dir + "/SignIn.ini");
        const size_t at = ini.find("[SignIn]\r\n") + 10;
        ini.insert(at, "QT=\r\n");
        sb.Put("QT/SignIn.ini", ini);
        return dir;
    }
};

TEST_F(SignInQT, TheOtherEditionsHotSpotLimitQuestionAndChains)
{
    sb.Put("Out/Users.ini", Users({{0, "Bob"}}));
    sb.Put("Out/0/save.qsv", "[Common]\r\nGameTime=5\r\n");
    Open();
    ASSERT_TRUE(g_pSignInDialog->IsQT());
    EXPECT_EQ(g_pSignInDialog->MaxPlayers(), 50u);
    EXPECT_EQ(g_pSignInCursor->GetHotSpot().x, 15);
    EXPECT_EQ(g_pSignInCursor->GetHotSpot().y, 14);
    EXPECT_EQ(Run(3000), (Prompts{2, 3}));
    Type("bob");
    Key("Return");
    ASSERT_NE(g_pConfirmDialog, nullptr);
    EXPECT_EQ(started, (Prompts{PROMPT_NEWSAVE_QT}));
    EXPECT_TRUE(Button(SIGNIN_QUIT_ID)->Style() & CTL_DISABLED);
    // No reminders while a question is open in this edition.
    EXPECT_EQ(Run(30000), Prompts{});
    ClickControl(NEWSAVE_GOON_ID);
    Run(1000);
    EXPECT_EQ(g_pSignInDialog, nullptr);
    EXPECT_EQ(File("Out/0/save.qsv"), "[Common]\r\nGameTime=5\r\n");
}

// ---------------------------------------------------------------- kills

// A child signs the player of its argument ("name:n") in through the
// screen on a memory display, killed just before its n-th change to the
// machine from OK on (0: not killed).
CHILD_ROLE(signin_kill)
{
    const std::string name = arg.substr(0, arg.find(':'));
    const u64 n = std::stoull(arg.substr(arg.find(':') + 1));
    AutoClockSet(1000 * 1000);
    childtest::StartGameFiles();
    if (!MountSignIn(PlatHostToZ(Content() + "/SignIn") + "\\"))
        return 1;
    testsupport::MemDesktop md{640, 480};
    g_pDesktopQueue = &md.queue;
    g_pRootView = md.desktop;
    g_pTerminal = &md.terminal;
    CGameRL loader;
    CRLCache cache{&loader, 500, 0x106000, GetGameResourceSize};
    g_pRLCache = &cache;
    g_dwSoundFormat = SOUND_FORMAT_NOSOUND;
    if (StartGameSound() != ERR_NOERR)
        return 2;
    auto* dlg = new CSignInDialog;
    CUIText* field = dlg->GetChild<CUIText>(SIGNIN_NAME_ID);
    if (!field)
        return 3;
    field->SetText(name.c_str(), false);
    const u64 before = AutoChangeCount();
    if (n)
        AutoKillAtChange(before + n);
    TMessage ok{};
    ok.dwCode = MSG_BUTTONCLICK;
    ok.dwParam1 = SIGNIN_OK_ID;
    dlg->HandleMessage(&ok);
    if (g_pSignInDialog)
        return 4;
    std::printf("changes %llu\n", static_cast<unsigned long long>(AutoChangeCount() - before));
    std::fflush(stdout);
    std::_Exit(0);
}

TEST_F(SignIn, AKillAtAnyMomentLeavesTheFilesOldOrNew)
{
    const std::string users = Users({{0, "Bob"}, {1, "Anna"}});
    const std::string user = "[User]\r\nNewGames=3\r\n";
    struct Case {
        const char* name;
        const char* folder;
        std::string usersAfter, userAfter;
    } cases[] = {
        {"Anna", "Out/1", Saved({{1, "Anna"}, {0, "Bob"}}), SavedUser(4)},
        {"Cleo", "Out/2", Saved({{2, "Cleo"}, {0, "Bob"}, {1, "Anna"}}), SavedUser(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reset = [&] {
            fs::remove_all(sb.Host("Out"));
            sb.Put("Out/Users.ini", users);
            sb.Put("Out/1/user.ini", user);
            sb.Put("Out/1/notes.txt", "notes");
        };
        reset();
        u64 changes = 0;
        {
            testsupport::ChildProcess whole("signin_kill", std::string(c.name) + ":0");
            std::string line;
            ASSERT_TRUE(whole.ReadLine(&line));
            changes = std::stoull(line.substr(line.find(' ') + 1));
            ASSERT_EQ(whole.Wait(60000), 0);
        }
        ASSERT_EQ(File("Out/Users.ini"), c.usersAfter);
        ASSERT_EQ(File(std::string(c.folder) + "/user.ini"), c.userAfter);
        ASSERT_GT(changes, 2u);
        const std::string oldUser = std::string(c.folder) == "Out/1" ? user : "<missing>";
        for (u64 k = 1; k <= changes; ++k) {
            reset();
            testsupport::ChildProcess run("signin_kill", std::string(c.name) + ":" + std::to_string(k));
            const int code = run.Wait(60000);
            ASSERT_TRUE(code == 0 || code == 128 + SIGKILL) << k << " " << code;
            const std::string u = File("Out/Users.ini"), v = File(std::string(c.folder) + "/user.ini");
            EXPECT_TRUE(u == users || u == c.usersAfter) << "kill at change " << k << ": " << u;
            EXPECT_TRUE(v == oldUser || v == c.userAfter) << "kill at change " << k << ": " << v;
        }
    }
}

}  // namespace
