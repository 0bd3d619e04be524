// The utility natives as scripts see them: numbers and texts, words, bits
// and their operators, rectangles, the game's mode and clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/mainloop.h"
#include "game/natives/natives.h"
#include "game/runstate.h"
#include "game/timerobj.h"
#include "platform/automation.h"
#include "platform/msgbox.h"
#include "script/arena.h"
#include "script/callscript.h"
#include "support/testsupport.h"
#include "worldfixture.h"

namespace {

std::vector<std::string> g_written;
void Written(const char* text) { g_written.push_back(text); }

const ScriptRegistrar kGameApi[] = {RegisterNativesModule2, RegisterNativesModule1};

class UtilityNativesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(g_ScriptRuntime.Start(kGameApi, 2), ERR_NOERR);
        g_pfnScriptWrite = Written;
        m_dwBlocks = ScriptArena()->GetHeapBlocks();
    }
    void TearDown() override
    {
        g_pfnScriptWrite = nullptr;
        g_pfnScriptMarshal = nullptr;
        g_bGameMode = 0;
        g_bQuitGame = 0;
        EXPECT_EQ(ScriptArena()->GetHeapBlocks(), m_dwBlocks);
        g_ScriptRuntime.Stop();
    }
    // What the text wrote, run as a handler "void, int a, str n" with an
    // unset (null) n.
    static std::vector<std::string> Run(const std::string& text, i32 a = 0)
    {
        g_written.clear();
        EXPECT_EQ(CallScriptText(("str n; " + text).c_str(), "void, int a", {ScriptCallArg::Int(a)}), ERR_NOERR)
            << text;
        return g_written;
    }
    u32 m_dwBlocks = 0;
};

using Lines = std::vector<std::string>;

// Each case writes what it found; a null string writes nothing, so a text
// result is written as "[" + text + "]" when it is not null.
#define TEXT(e) "if IsNull(" e ") then Write(\"null\"); else Write(\"[\" + " e " + \"]\");"

TEST_F(UtilityNativesTest, NumbersAndTexts)
{
    const struct {
        const char* pszText;
        Lines written;
        i32 a = 0;
    } cases[] = {
        {TEXT("IToA(0)"), {"[0]"}},
        {TEXT("IToA(7, 3)"), {"[007]"}},
        {TEXT("IToA(1234, 2)"), {"[1234]"}},
        {TEXT("IToA(a)"), {"[2147483647]"}, 2147483647},
        // A minus before at least the width's digits.
        {TEXT("IToA(-5)"), {"[-5]"}},
        {TEXT("IToA(-5, 3)"), {"[-005]"}},
        {TEXT("IToA(a)"), {"[-2147483648]"}, -2147483647 - 1},
        // Widths over 31 give 31 digits; none below one.
        {TEXT("IToA(1, 40)"), {"[" + std::string(30, '0') + "1]"}},
        {TEXT("IToA(3, -4)"), {"[3]"}},
        {"Write(AToI(\"12ab\")); Write(AToI(\"-5\")); Write(AToI(\"\")); Write(AToI(n));", {"12", "0", "0", "0"}},
        {"Write(Int(\"Apple\")); Write(Int(Chr(233))); Write(Int(n)); Write(Int(\"\"));", {"65", "-23", "0", "0"}},
        {TEXT("Chr(321)") TEXT("Chr(0)"), {"[A]", "[]"}},
        {"Write(StrLen(\"hello\")); Write(StrLen(\"\")); Write(StrLen(n));", {"5", "0", "0"}},
        // Outside the text, and for a null text, the null string.
        {TEXT("StrGetChr(\"abc\", 1)") TEXT("StrGetChr(\"abc\", 3)") TEXT("StrGetChr(\"abc\", -1)")
             TEXT("StrGetChr(n, 0)") TEXT("StrGetChr(\"\", 0)"),
         {"[b]", "null", "null", "null", "null"}},
        {"str s; s = \"n\"; StrCat(s, -12); StrCat(s, 0); Write(s);", {"n-120"}},
        {"str s; StrCat(s, 5); Write(s);", {"5"}},
        // A shared string is not changed for its other holder.
        {"str s; str t; s = \"ab\"; t = s; StrCat(s, 1); Write(s); Write(t);", {"ab1", "ab"}},
        {"Write(FileExist(n)); Write(FileExist(\"C:\\\\no\\\\such.file\"));", {"0", "0"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.pszText, c.a), c.written) << c.pszText;
}

TEST_F(UtilityNativesTest, WordsBetweenSeparators)
{
    const struct {
        const char* pszText;
        Lines written;
    } cases[] = {
        {TEXT("GetWord(\"a,b,,c\", 0, \",\")") TEXT("GetWord(\"a,b,,c\", 1, \",\")")
             TEXT("GetWord(\"a,b,,c\", 2, \",\")") TEXT("GetWord(\"a,b,,c\", 3, \",\")")
                 TEXT("GetWord(\"a,b,,c\", 4, \",\")"),
         {"[a]", "[b]", "[]", "[c]", "null"}},
        {"Write(GetNumWords(\"a,b,,c\", \",\")); Write(GetNumWords(\"\", \",\")); Write(GetNumWords(n, \",\"));",
         {"4", "1", "0"}},
        // A null separator string is a blank.
        {TEXT("GetWord(\"a b\", 1, n)") "Write(GetNumWords(\"a b\", n));" TEXT("GetWord(\"\", 0, n)")
             TEXT("GetWord(n, 0, \",\")"),
         {"[b]", "2", "null", "null"}},
        {TEXT("GetWord(\"one;two three\", 1, \"; \")") TEXT("GetWord(\"a,\", 1, \",\")"), {"[two]", "null"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.pszText), c.written) << c.pszText;
}

TEST_F(UtilityNativesTest, BitsOperatorsAndRectangles)
{
    const struct {
        const char* pszText;
        Lines written;
    } cases[] = {
        {"Write(12 & 10); Write(12 | 10); Write(12 ^ 10); Write(~0); Write(~a);", {"8", "14", "6", "-1", "-8"}},
        {"Write(TestBit(5, 34)); Write(TestBit(5, 1)); Write(TestBit(a, 31));", {"1", "0", "0"}},
        {"Write(SHL(1, 33)); Write(SHL(3, 31)); Write(SHR(-8, 1)); Write(SHR(a, 35));",
         {"2", "-2147483648", "-4", "0"}},
        {"TRect r; rcSet(r, 10, 20, 30, 40); r = MoveRect(r, 0, 0);"
         "Write(rcLeft(r)); Write(rcTop(r)); Write(rcRight(r)); Write(rcBottom(r));",
         {"0", "0", "20", "20"}},
        {"TRect r; rcSet(r, 10, 20, 30, 40); r = OffsetRect(r, 5, -25);"
         "Write(rcLeft(r)); Write(rcTop(r)); Write(rcRight(r)); Write(rcBottom(r));",
         {"15", "-5", "35", "15"}},
        // Sums wrap in 16 bits, as the rectangle's fields.
        {"TRect r; rcSet(r, 0, 0, 30000, 10); r = OffsetRect(r, 10000, 0); Write(rcRight(r));", {"-25536"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.pszText, 7), c.written) << c.pszText;
}

TEST_F(UtilityNativesTest, ModeClockAndQuitWithoutAWorld)
{
    EXPECT_EQ(Run("Write(ToolMode()); Write(Time());"), (Lines{"1", "0"}));
    g_bGameMode = 1;
    EXPECT_EQ(Run("Write(ToolMode());"), Lines{"0"});
    EXPECT_EQ(Run("SaveGame(); QuitGame();"), Lines{});
    EXPECT_EQ(g_bQuitGame, 1);
}

}  // namespace

namespace {

// The natives that reach the world: globals, the game clock, saving and
// timers found by name.
class UtilityWorldTest : public worldtest::GameWorldTest {
protected:
    UtilityWorldTest() : GameWorldTest(kGameApi, 2, "u.qpj") {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameWorldTest::SetUp());
        g_pfnScriptWrite = Written;
        SetString("/Globals/", "Hero", "Mia");
        SetLong("/Globals/", "Score", 12);
        sb.Put("out/.keep", "");
    }
    void TearDown() override
    {
        objects.clear();
        g_pfnScriptWrite = nullptr;
        g_pfnScriptMarshal = nullptr;
        GameWorldTest::TearDown();
    }
    static Lines Run(const char* text)
    {
        g_written.clear();
        EXPECT_EQ(CallScriptText(text, "void", {}), ERR_NOERR) << text;
        return g_written;
    }
    // An object of the world under that name, deleted with the test.
    template <class T>
    T* Make(const char* pszName)
    {
        auto p = std::make_unique<T>(g_pWorld, nullptr, nullptr);
        p->SetName(pszName);
        T* raw = p.get();
        objects.push_back(std::move(p));
        return raw;
    }
    std::vector<std::unique_ptr<CVObject>> objects;
};

TEST_F(UtilityWorldTest, GlobalsAreReadByNameAndType)
{
    MakeWorld();
    EXPECT_EQ(Run("str s; int i; str n; i = 5;"
                  "Write(GGetStr(\"Hero\", s)); Write(s); Write(GGetInt(\"Score\", i)); Write(i);"
                  // Another type, another name or a null name leave the variable.
                  "Write(GGetInt(\"Hero\", i)); Write(GGetStr(\"Score\", s)); Write(GGetStr(\"Nobody\", s));"
                  "Write(GGetInt(n, i)); Write(i); Write(s);"),
              (Lines{"1", "Mia", "1", "12", "0", "0", "0", "0", "12", "Mia"}));

    EXPECT_TRUE(SetGlobalStr("Hero", "Ann"));
    EXPECT_FALSE(SetGlobalStr("Score", "13"));
    EXPECT_FALSE(SetGlobalStr("Nobody", "x"));
    EXPECT_EQ(Run("str s; s = \"old\"; Write(GGetStr(\"Hero\", s)); Write(s);"), (Lines{"1", "Ann"}));

    // The global read into itself stays whole.
    EXPECT_EQ(Run("Write(GGetStr(\"Hero\", Hero)); Write(Hero);"), (Lines{"1", "Ann"}));

    // A global whose string is null reads as the empty text.
    u8* value = GameVarValue(g_pWorld->FindGlobal("Hero"), 4);
    ASSERT_NE(value, nullptr);
    ScriptStrRelease(ReadU32LE(value));
    WriteU32LE(value, 0);
    EXPECT_EQ(Run("str s; s = \"old\"; Write(GGetStr(\"Hero\", s)); Write(IsNull(s)); Write(StrLen(s));"),
              (Lines{"1", "0", "0"}));
}

TEST_F(UtilityWorldTest, TheGameClockAndASavedGame)
{
    MakeWorld();
    AutoClockAdvance(1500 * 1000);
    EXPECT_EQ(Run("Write(Time());"), Lines{"1500"});
    Run("SaveGame();");
    EXPECT_FALSE(testsupport::SandboxDrives::Get(sb.Host("out/save.qsv")).empty());
}

// Every save the script asks for that fails shows the adult one box, with
// the file, why and what to do, whatever the cause: a full disk (a size
// limit stands for it), a player's folder that takes no new files, a
// folder where the savegame should be. The script goes on after the box,
// the old savegame stays as it was, and a save that works shows nothing.
TEST_F(UtilityWorldTest, EveryFailedSaveShowsOneBoxAndTheScriptGoesOn)
{
    namespace fs = std::filesystem;
    MakeWorld();
    Run("SaveGame();");
    const std::string old = testsupport::SandboxDrives::Get(sb.Host("out/save.qsv"));
    ASSERT_FALSE(old.empty());
    Run("Score = 13;");
    enum EThere { kNothing, kOldSave, kFolder };  // at the savegame's name
    struct Case {
        const char* what;
        bool folderTakesNoNewFiles;
        bool diskFull;  // a size limit at half the old savegame
        EThere there;
        const char* why;
        const char* remedy;
    } const cases[] = {
        {"a full disk", false, true, kOldSave, "the disk is full (DISKFULL)", "free some room on the disk"},
        {"a full disk, the folder taking no new files", true, true, kOldSave, "the disk is full (DISKFULL)",
         "free some room on the disk"},
        {"a first save where the folder takes no new files", true, false, kNothing, "(ACCESSDENIED)",
         "let the player's folder and the savegame in it be written"},
        {"a folder in the savegame's place", false, false, kFolder, "(ACCESSDENIED)",
         "let the player's folder and the savegame in it be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AutoReset();
        fs::remove_all(sb.Host("out/save.qsv"));
        if (c.there == kFolder)
            fs::create_directories(sb.Host("out/save.qsv"));
        else if (c.there == kOldSave)
            sb.Put("out/save.qsv", old);
        Lines written;
        {
            std::optional<testsupport::ScopedFolderTakesNoNewFiles> noNewFiles;
            if (c.folderTakesNoNewFiles) {
                ASSERT_TRUE(noNewFiles.emplace(sb.Host("out")).ok);
            }
            std::optional<testsupport::ScopedFileSizeLimit> full;
            if (c.diskFull) {
                ASSERT_TRUE(full.emplace(old.size() / 2).ok);
            }
            written = Run("SaveGame(); Write(\"on\");");
        }
        EXPECT_EQ(written, Lines{"on"});
        const std::vector<AutoBoxShown> boxes = AutoBoxesShown();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Cannot save the game");
        EXPECT_EQ(boxes[0].style, MB_OK | MB_TASKMODAL);
        EXPECT_NE(boxes[0].text.find("Cannot save /out/save.qsv: "), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find(c.why), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find(std::string("The game plays on, and is saved again at its next save. Before "
                                                 "that, ") + c.remedy + "."),
                  std::string::npos)
            << boxes[0].text;
        if (c.there == kOldSave) {
            EXPECT_TRUE(testsupport::SandboxDrives::Get(sb.Host("out/save.qsv")) == old);
        } else if (c.there == kNothing) {
            EXPECT_FALSE(fs::exists(sb.Host("out/save.qsv")));
        }
    }
    AutoReset();
    fs::remove_all(sb.Host("out/save.qsv"));
    EXPECT_EQ(Run("SaveGame(); Write(\"on\");"), Lines{"on"});
    EXPECT_TRUE(AutoBoxesShown().empty());
    EXPECT_NE(testsupport::SandboxDrives::Get(sb.Host("out/save.qsv")).find("Score=13"), std::string::npos);
}

TEST_F(UtilityWorldTest, TimersGetTheirTimesPastObjectsOfOtherKinds)
{
    MakeWorld();
    CVTimerObj* timer = Make<CVTimerObj>("clock");
    Make<CVObject>("clock");  // newer, so found first
    Run("SetInOutTime(\"clock\", 0, 5000);");
    EXPECT_EQ(timer->GetInPoint(), 0u);
    EXPECT_EQ(timer->GetOutPoint(), 5000u);
    Run("SetTime(\"clock\", 9000);");
    EXPECT_EQ(timer->GetTime(), 5000u);
    Run("SetIntTime(\"clock\", 7000);");
    EXPECT_EQ(timer->GetInterruptTime(), 7000u);
    // In not below out, or the interrupt time outside the new points: no change.
    Run("SetInOutTime(\"clock\", 300, 200); SetInOutTime(\"clock\", 100, 2000);");
    EXPECT_EQ(timer->GetInPoint(), 0u);
    EXPECT_EQ(timer->GetOutPoint(), 5000u);
    Run("SetIntTime(\"clock\", 1000); SetInOutTime(\"clock\", 100, 2000);");
    EXPECT_EQ(timer->GetInPoint(), 100u);
    EXPECT_EQ(timer->GetOutPoint(), 2000u);
    EXPECT_EQ(timer->GetTime(), 2000u);
    // Names that find no timer change nothing.
    Run("str n; SetTime(n, 10); SetTime(\"other\", 10);");
    EXPECT_EQ(timer->GetTime(), 2000u);
}

}  // namespace
