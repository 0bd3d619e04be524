// The project file: a new project made in tool mode from blank.ini, saved,
// committed by close and read back in game mode (the python reader as
// peer); saves that report their errors, a full device among them; a close
// that writes nothing new; Save As onto old and new files,
// with and without pending changes; kills at every step of a save; the
// global variables in the script arena; templates; the script version check.
#include "game/project.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "game/runstate.h"
#include "game/log.h"
#include "game/openhook.h"
#include "game/vbcompile.h"
#include "platform/automation.h"
#include "script/callscript.h"
#include "script/scriptstr.h"
#include "srclib/files/winfile.h"
#include "support/filelayer.h"
#include "support/testsupport.h"
#include "vbfixture.h"
#include "childfiles.h"

namespace fs = std::filesystem;

namespace {

// The game's own script types that variables take.
u32 GameTypes(CScriptRuntime* rt)
{
    rt->RegisterType("TInvItem", STYPE_TINVITEM, 8);
    rt->RegisterType("item", STYPE_ITEM, 4);
    return 100;
}
const ScriptRegistrar kRegistrars[] = {GameTypes};

// The file layer of a game: the program folder C:\Game with blank.ini in
// it, the open hook, the script runtime; tool mode unless a test says.
void StartGameFiles(testsupport::SandboxDrives& sb)
{
    FSSetProgramFolder("C:\\Game");
    FSInitVolumes();
    sb.Put("Game/blank.ini", testsupport::SandboxDrives::Get(std::string(TEST_DATA_DIR) + "/../../content/blank.ini"));
    fs::create_directories(sb.Host("elsewhere"));
    g_bGameMode = 0;
    g_bCrashLog = 0;
    FreeLogBuffer();
    InstallOpenFileHook();
}

void StopGameFiles()
{
    RemoveOpenFileHook();
    FreeLogBuffer();
    g_bGameMode = 0;
    g_bCrashLog = 0;
    FSSetProgramFolder(nullptr);
}

class ProjectTest : public testsupport::FileLayerTest {
protected:
    void SetUp() override
    {
        FileLayerTest::SetUp();
        StartGameFiles(sb);
        ASSERT_EQ(g_ScriptRuntime.Start(kRegistrars, 1), ERR_NOERR);
    }
    void TearDown() override
    {
        p.reset();
        g_ScriptRuntime.Stop();
        StopGameFiles();
        FileLayerTest::TearDown();
    }

    static std::string Log() { return g_pszLogBuffer ? g_pszLogBuffer : ""; }
    std::string Bytes(const std::string& rel) const { return testsupport::SandboxDrives::Get(sb.Host(rel)); }

    // Opens the project in the mode; the test fails when it does not open.
    void Open(const char* path, i32 gameMode)
    {
        p.reset();
        g_bGameMode = gameMode;
        p = std::make_unique<CProject>(path);
        ASSERT_NE(p->GetValueBase(), nullptr) << path;
    }
    void Close()
    {
        p->Close();
        p.reset();
    }
    CValueBase* VB() const { return p->GetValueBase(); }

    using Held = vbtest::Held;
    Held At(const char* path) { return {VB(), VB()->GetContainerByPath(path, 0)}; }
    u32 AddContainer(const char* parent, const char* name)
    {
        const u32 h = VB()->NewContainer();
        EXPECT_EQ(VB()->AddChild(h, VB()->FindPath(parent, static_cast<u32>(std::strlen(parent)), 0), name),
                  ERR_NOERR);
        return h;
    }
    void Set(const char* path, const char* name, const TVBRecord* rec)
    {
        auto c = At(path);
        ASSERT_TRUE(c.c) << path;
        ASSERT_EQ(c->SetByName(name, rec), ERR_NOERR);
    }
    void SetString(const char* path, const char* name, const char* text)
    {
        auto c = At(path);
        ASSERT_TRUE(c.c) << path;
        ASSERT_EQ(SetStringIn(c.c, name, text), ERR_NOERR);
    }
    void PutScript(const char* path, const char* name, const std::string& text, u32 hCode = 0)
    {
        CHandlePool* pool = VB()->GetStorage();
        const u32 h = pool->Alloc(static_cast<u32>(text.size() + 1));
        ASSERT_EQ(pool->Write(h, text.c_str(), 0, static_cast<u32>(text.size() + 1)), ERR_NOERR);
        Set(path, name, TVBRecordBuf::Script(h, hCode));
    }
    u32 CodeOf(const char* path, const char* name)
    {
        auto c = At(path);
        const TVBRecord* r = c.c ? c->FindByName(name, VBT_SCRIPT) : nullptr;
        return r ? ReadU32LE(r->Payload() + 4) : 0xFFFFFFFF;
    }
    i32 Long(const char* path, const char* name)
    {
        auto c = At(path);
        return c.c ? c->GetLong(name) : -1;
    }

    std::unique_ptr<CProject> p;
};

TEST_F(ProjectTest, NewProjectFromBlankIniIsReadBackInGameModeAsThePythonReaderSeesIt)
{
    // The current folder holds a file of the working copy's name: only the
    // one opened, in the program folder, goes at close.
    sb.Put("elsewhere/shadow.tmp", "keep me");
    sb.ChangeDir("elsewhere");
    Open("story.qpj", 0);
    EXPECT_TRUE(p->IsNew());
    EXPECT_TRUE(fs::exists(sb.Host("Game/shadow.tmp")));
    EXPECT_NE(p->GetTemplates(), 0u);
    EXPECT_EQ(Log().find("blank.ini"), std::string::npos) << Log();
    {
        auto hs = At("/Templates/HotSpot/");
        ASSERT_TRUE(hs.c);
        EXPECT_STREQ(hs->GetString("OnLButtonDown Descr"), "void, int x, int y");
    }
    Set("/Globals", "Score", TVBRecordBuf::Long(12));
    SetString("/Globals", "Hero", "Mia");
    AddContainer("/World/", "Hall");
    SetString("/World/Hall/", "Template", "PlaneView");
    PutScript("/World/Hall/", "OnEntry", "Write(\"hello\");");
    ASSERT_EQ(p->Save(TRUE), ERR_NOERR);
    Set("/Globals", "Lives", TVBRecordBuf::Point(3, -4));
    Close();  // commits what was not saved
    EXPECT_FALSE(fs::exists(sb.Host("Game/shadow.tmp")));
    EXPECT_EQ(Bytes("elsewhere/shadow.tmp"), "keep me");
    EXPECT_FALSE(fs::exists(sb.Host("Game/story.qpj.new~")));

    Open("story.qpj", 1);
    EXPECT_FALSE(p->IsNew());
    EXPECT_FALSE(fs::exists(sb.Host("Game/shadow.tmp")));
    const std::string ours = vbtest::DumpTree(VB());
    const std::string theirs = vbtest::PythonDump(sb.Host("Game/story.qpj"), sb.Host("dump.txt"));
    EXPECT_EQ(ours, theirs);
    for (const char* line : {"/Globals/Score\tlong 12\n", "/Globals/Lives\tpoint 3 -4\n",
                             "/World/Hall/Template\tstr 506c616e6556696577\n",
                             "/World/Template\tstr 56696577536574\n"})
        EXPECT_NE(ours.find(line), std::string::npos) << line << ours;
    // Tool mode stored the stamp its scripts are compiled for.
    EXPECT_EQ(Long("/", "ScriptVersion"), static_cast<i32>(g_ScriptRuntime.m_dwStamp));
}

TEST_F(ProjectTest, MissingBlankIniIsLoggedAndGameModeOpensNoMissingFile)
{
    fs::remove(sb.Host("Game/blank.ini"));
    Open("bare.qpj", 0);
    EXPECT_NE(Log().find("Error: Cannot import blank.ini\n"), std::string::npos) << Log();
    Close();
    g_bGameMode = 1;
    CProject missing("nothing.qpj");
    EXPECT_EQ(missing.GetValueBase(), nullptr);
    EXPECT_FALSE(fs::exists(sb.Host("Game/nothing.qpj")));
    // A file that is no project does not open in either mode, and tool mode
    // does not make it anew.
    sb.Put("Game/text.qpj", "not a project at all");
    for (i32 mode : {0, 1}) {
        g_bGameMode = mode;
        CProject bad("text.qpj");
        EXPECT_EQ(bad.GetValueBase(), nullptr);
    }
    EXPECT_EQ(Bytes("Game/text.qpj"), "not a project at all");
}

// A block count far past the file's end (where the next block would be
// appended) is damage: the project opens in neither mode, a save does
// nothing, and no file on the disk grows past the damaged one. A project
// whose last block was cut short (its padding zeros) still opens whole.
TEST_F(ProjectTest, ABlockCountPastTheFileEndIsRefusedAndNothingGrows)
{
    const std::string corpus = std::string(TEST_DATA_DIR) + "/../../fuzz/corpus/project_open/";
    auto sizes = [&] {
        std::map<std::string, uintmax_t> out;
        for (const auto& e : fs::recursive_directory_iterator(sb.c))
            if (e.is_regular_file())
                out[e.path().string()] = e.file_size();
        return out;
    };
    for (const char* name : {"count_past_end", "count_64m_blocks"}) {
        SCOPED_TRACE(name);
        const std::string damaged = testsupport::SandboxDrives::Get(corpus + name);
        ASSERT_FALSE(damaged.empty());
        sb.Put("Game/damaged.qpj", damaged);
        const auto before = sizes();
        for (i32 mode : {1, 0}) {
            g_bGameMode = mode;
            CProject project("damaged.qpj");
            EXPECT_EQ(project.GetValueBase(), nullptr) << "mode " << mode;
            EXPECT_NE(project.Save(TRUE), ERR_NOERR);
            project.Close();
        }
        for (const auto& [path, size] : sizes()) {
            const auto old = before.find(path);
            if (old == before.end() || old->second != size) {
                EXPECT_LE(size, damaged.size()) << path;
            }
        }
        EXPECT_EQ(Bytes("Game/damaged.qpj"), damaged);
    }

    std::string cut = testsupport::SandboxDrives::Get(corpus + "small_blocks");
    const size_t zeros = cut.size() - 1 - cut.find_last_not_of('\0');
    ASSERT_GT(zeros, 0u);
    cut.resize(cut.size() - std::min<size_t>(zeros, 63));
    sb.Put("Game/short.qpj", cut);
    for (i32 mode : {1, 0}) {
        Open("short.qpj", mode);
        EXPECT_EQ(Long("/Globals", "Score"), 5) << "mode " << mode;
        Close();
    }
}

// Save As onto a new file and onto an existing one, with and without
// changes since the last save: the new file holds everything, the old one
// stays as last committed, and the project goes on with the new file.
TEST_F(ProjectTest, SaveAsContinuesOnTheNewFile)
{
    for (const bool targetExists : {false, true})
        for (const bool pending : {false, true}) {
            SCOPED_TRACE(std::string(targetExists ? "existing" : "new") + (pending ? ", pending" : ""));
            fs::remove(sb.Host("Game/a.qpj"));
            fs::remove(sb.Host("Game/b.qpj"));
            if (targetExists)
                sb.Put("Game/b.qpj", "an older file");
            Open("a.qpj", 0);
            Set("/Globals", "Kept", TVBRecordBuf::Long(1));
            ASSERT_EQ(p->Save(TRUE), ERR_NOERR);
            const std::string committed = Bytes("Game/a.qpj");
            if (pending)
                Set("/Globals", "Pending", TVBRecordBuf::Long(2));
            ASSERT_EQ(p->SaveAs("b.qpj"), ERR_NOERR);
            EXPECT_EQ(p->GetPath(), OpenedPath("b.qpj"));
            EXPECT_FALSE(fs::exists(sb.Host("Game/b.qpj.new~")));
            Set("/Globals", "After", TVBRecordBuf::Long(3));
            ASSERT_EQ(p->Save(TRUE), ERR_NOERR);
            Close();
            EXPECT_EQ(Bytes("Game/a.qpj"), committed);

            Open("b.qpj", 1);
            EXPECT_EQ(Long("/Globals", "Kept"), 1);
            EXPECT_EQ(Long("/Globals", "Pending"), pending ? 2 : -1);
            EXPECT_EQ(Long("/Globals", "After"), 3);
            Close();
            Open("a.qpj", 1);
            EXPECT_EQ(Long("/Globals", "After"), -1);
            Close();
        }
}

TEST_F(ProjectTest, SavesReportTheirErrorsAndLoseNothing)
{
    Open("c.qpj", 0);
    Set("/Globals", "One", TVBRecordBuf::Long(1));
    // A folder where the copy is written first: the commit cannot be made.
    fs::create_directories(sb.Host("Game/c.qpj.new~"));
    EXPECT_NE(p->Save(TRUE), ERR_NOERR);
    EXPECT_NE(p->SaveAs("C:\\nowhere\\d.qpj"), ERR_NOERR);
    EXPECT_EQ(p->GetPath(), OpenedPath("c.qpj"));
    // A close that cannot commit keeps the project open with its working
    // copy, and says so.
    EXPECT_TRUE(p->HasUnsavedChanges());
    EXPECT_NE(p->Close(), ERR_NOERR);
    ASSERT_NE(p->GetValueBase(), nullptr);
    EXPECT_TRUE(fs::exists(sb.Host("Game/shadow.tmp")));
    EXPECT_EQ(Long("/Globals", "One"), 1);
    Set("/Globals", "Two", TVBRecordBuf::Long(2));
    fs::remove(sb.Host("Game/c.qpj.new~"));
    ASSERT_EQ(p->Save(TRUE), ERR_NOERR);
    EXPECT_FALSE(p->HasUnsavedChanges());
    // Let go: the file keeps what was saved.
    Set("/Globals", "Three", TVBRecordBuf::Long(3));
    EXPECT_TRUE(p->HasUnsavedChanges());
    EXPECT_EQ(p->Close(FALSE), ERR_NOERR);
    EXPECT_FALSE(fs::exists(sb.Host("Game/shadow.tmp")));
    p.reset();
    Open("c.qpj", 1);
    EXPECT_EQ(Long("/Globals", "One"), 1);
    EXPECT_EQ(Long("/Globals", "Two"), 2);
    EXPECT_EQ(Long("/Globals", "Three"), -1) << "not there";
    // Game mode's file is read-only.
    EXPECT_EQ(p->Save(TRUE), WRITEPROTECTED);
    EXPECT_EQ(p->Save(FALSE), WRITEPROTECTED);
}

// A device that takes no more (a file-size limit below the project's
// size): a save and a close with changes fail with DISKFULL, the project
// file stays whole with no new file beside it, and the project stays open
// with its changes. A close of a project that holds nothing new writes
// nothing: under the limit it neither fails nor touches the file.
TEST_F(ProjectTest, UnderAFileSizeLimitASaveFailsWholeAndAnUnchangedCloseWritesNothing)
{
    // The identity of the file on disk: a replace makes a new one.
    auto inode = [&] {
        struct stat st {};
        EXPECT_EQ(stat(sb.Host("Game/f.qpj").c_str(), &st), 0);
        return st.st_ino;
    };
    Open("f.qpj", 0);
    Set("/Globals", "One", TVBRecordBuf::Long(1));
    ASSERT_EQ(p->Close(), ERR_NOERR);  // the script version stored too
    Open("f.qpj", 0);
    const std::string committed = Bytes("Game/f.qpj");
    ASSERT_GT(committed.size(), 2000u);
    const auto limit = committed.size() / 2;
    Set("/Globals", "Two", TVBRecordBuf::Long(2));
    {
        testsupport::ScopedFileSizeLimit full(limit);
        ASSERT_TRUE(full.ok);
        EXPECT_EQ(p->Save(TRUE), DISKFULL);
        EXPECT_EQ(p->Close(), DISKFULL);
    }
    EXPECT_EQ(Bytes("Game/f.qpj"), committed);
    EXPECT_FALSE(fs::exists(sb.Host("Game/f.qpj.new~")));
    ASSERT_NE(VB(), nullptr);
    EXPECT_EQ(Long("/Globals", "Two"), 2);
    EXPECT_TRUE(p->HasUnsavedChanges());
    ASSERT_EQ(p->Close(), ERR_NOERR) << "saved once there is room";

    Open("f.qpj", 0);
    EXPECT_EQ(Long("/Globals", "Two"), 2);
    const std::string saved = Bytes("Game/f.qpj");
    const auto before = inode();
    {
        testsupport::ScopedFileSizeLimit full(limit);
        ASSERT_TRUE(full.ok);
        EXPECT_FALSE(p->HasUnsavedChanges());
        EXPECT_EQ(p->Close(), ERR_NOERR);
    }
    EXPECT_EQ(p->GetValueBase(), nullptr) << "closed";
    EXPECT_EQ(inode(), before) << "not written again";
    EXPECT_EQ(Bytes("Game/f.qpj"), saved);
    EXPECT_FALSE(fs::exists(sb.Host("Game/f.qpj.new~")));
    EXPECT_FALSE(fs::exists(sb.Host("Game/shadow.tmp")));
}

TEST_F(ProjectTest, AWorkingCopyThatCannotBeMadeOnDiskIsKeptInMemory)
{
    fs::create_directories(sb.Host("Game/shadow.tmp"));
    Open("m.qpj", 0);
    Set("/Globals", "One", TVBRecordBuf::Long(1));
    ASSERT_EQ(p->Save(TRUE), ERR_NOERR);
    Set("/Globals", "Two", TVBRecordBuf::Long(2));
    Close();
    EXPECT_TRUE(fs::is_directory(sb.Host("Game/shadow.tmp")));
    Open("m.qpj", 1);
    EXPECT_EQ(Long("/Globals", "One"), 1);
    EXPECT_EQ(Long("/Globals", "Two"), 2);
}

TEST_F(ProjectTest, GlobalsAndInventoryBecomeVariablesWithTheirInitialValues)
{
    Open("vars.qpj", 0);
    const std::string name31(31, 'a'), name32(32, 'b');
    Set("/Globals", "Score", TVBRecordBuf::Long(5));
    SetString("/Globals", "Hero", "Mia");
    Set("/Globals", "Spot", TVBRecordBuf::Point(-7, 9));
    Set("/Globals", "Area", TVBRecordBuf::Rect(1, 2, 300, 400));
    Set("/Globals", name31.c_str(), TVBRecordBuf::Long(31));
    Set("/Globals", name32.c_str(), TVBRecordBuf::Long(32));
    Set("/Globals", "Key", TVBRecordBuf::Long(0));
    const u32 hKey = AddContainer("/Inventory/", "Key");
    const u32 hBall = AddContainer("/Inventory/", "Ball");
    Set("/Inventory/", "NotAnItem", TVBRecordBuf::Long(1));
    FreeLogBuffer();
    ASSERT_EQ(p->RegisterGlobals(), ERR_NOERR);
    EXPECT_NE(Log().find(name32 + " - invalid name for global variable.\n"), std::string::npos) << Log();
    EXPECT_NE(Log().find("Key - inventory item name duplicate.\n"), std::string::npos) << Log();

    struct Want {
        const char* name;
        u16 type;
    } want[] = {{"Score", STYPE_INT}, {"Hero", STYPE_STR},   {"Spot", STYPE_TPOINT}, {"Area", STYPE_TRECT},
                {name31.c_str(), STYPE_INT}, {"Key", STYPE_INT}, {"Ball", STYPE_TINVITEM}};
    ASSERT_EQ(p->GetVarCount(), std::size(want));
    const GameVarRecord* v = p->GetVars();
    const u16 first = static_cast<u16>(g_ScriptRuntime.NativeCount() - p->GetVarCount());
    for (u32 i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_STREQ(v[i].szName, want[i].name);
        EXPECT_EQ(v[i].wType, want[i].type);
        // Registered in order, each slot naming its value in the arena.
        const ScriptNativeSlot* s = g_ScriptRuntime.Slot(static_cast<u16>(first + i));
        EXPECT_EQ(s->btKind, NATIVE_VARIABLE);
        EXPECT_EQ(s->variable, v[i].address);
        EXPECT_EQ(ScriptArena()->GetKind(p->GetValues()), AK_VARS);
    }
    auto at = [](SRef ref, u32 n) { return static_cast<const u8*>(ScriptPtr(ref, n)); };
    EXPECT_EQ(ReadI32LE(at(v[0].address, 4)), 5);
    EXPECT_STREQ(ScriptStrText(ReadU32LE(at(v[1].address, 4))), "Mia");
    EXPECT_EQ(ReadI16LE(at(v[2].address, 4)), -7);
    EXPECT_EQ(ReadI16LE(at(v[2].address, 4) + 2), 9);
    EXPECT_EQ(ReadI16LE(at(v[3].address, 8) + 6), 400);
    EXPECT_EQ(ReadU32LE(at(v[6].address, 8)), 0u);
    EXPECT_EQ(ReadU32LE(at(v[6].address, 8) + 4), hBall);
    (void)hKey;

    // Scripts change the variables; a second registration (a new game)
    // starts again from the project's values, at the same indexes.
    EXPECT_EQ(CallScriptText("Score = Score * 10; Hero = \"Tom\";", "void", {}), ERR_NOERR);
    EXPECT_EQ(ReadI32LE(at(p->GetVars()[0].address, 4)), 50);
    const u32 heapBlocks = ScriptArena()->GetHeapBlocks();
    ASSERT_EQ(p->RegisterGlobals(), ERR_NOERR);
    EXPECT_EQ(ScriptArena()->GetHeapBlocks(), heapBlocks);
    EXPECT_EQ(g_ScriptRuntime.NativeCount(), first + std::size(want));
    i32 score = 0;
    EXPECT_EQ(CallScriptText("s = Score;", "void, int* s", {ScriptCallArg::IntPtr(&score)}), ERR_NOERR);
    EXPECT_EQ(score, 5);
    EXPECT_STREQ(ScriptStrText(ReadU32LE(at(p->GetVars()[1].address, 4))), "Mia");

    p->FreeGlobals();
    EXPECT_EQ(p->GetVarCount(), 0u);
    EXPECT_EQ(g_ScriptRuntime.NativeCount(), first);
}

TEST_F(ProjectTest, MissingGlobalsAndNoVariablesAreLogged)
{
    Open("novars.qpj", 0);
    {
        auto root = At("/");
        ASSERT_EQ(root->RemoveByName("Globals"), ERR_NOERR);
    }
    FreeLogBuffer();
    EXPECT_EQ(p->RegisterGlobals(), ERR_NOERR);
    EXPECT_NE(Log().find("Globals section in VB is not found.\n"), std::string::npos) << Log();
    EXPECT_NE(Log().find("No variables found in Globals section!\n"), std::string::npos) << Log();
    EXPECT_EQ(p->GetVarCount(), 0u);
    AddContainer("/Inventory/", "Coin");
    ASSERT_EQ(p->RegisterGlobals(), ERR_NOERR);
    ASSERT_EQ(p->GetVarCount(), 1u);
    EXPECT_STREQ(p->GetVars()[0].szName, "Coin");
}

TEST_F(ProjectTest, TemplatesWithoutAWorldAndAutoLoad)
{
    Open("tmpl.qpj", 0);
    AddContainer("/World/", "Hall");
    AddContainer("/World/Hall/", "Door");
    SetString("/World/Hall/Door/", "Template", "HotSpot");
    AddContainer("/World/Hall/", "Ghost");
    SetString("/World/Hall/Ghost/", "Template", "NoSuchKind");
    struct Case {
        const char* object;
        const char* type;  // of the template found; null: none
    } cases[] = {{"/World/Hall/Door/", "HotSpot"}, {"/World/Hall/Ghost/", nullptr}, {"/World/Hall/", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        auto obj = At(c.object);
        CContainer* t = p->FindTemplate(obj.c);
        if (!c.type) {
            EXPECT_EQ(t, nullptr);
            continue;
        }
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t->GetString("Type"), c.type);
        VB()->ReleaseContainer(t);
    }

    // Only a long "NoAutoLoad" keeps an object from loading, whatever its value.
    Set("/World/Hall/Door/", "NoAutoLoad", TVBRecordBuf::Long(0));
    SetString("/World/Hall/Ghost/", "NoAutoLoad", "1");
    EXPECT_EQ(CProject::IsAutoLoad(At("/World/Hall/Door/").c), 0);
    EXPECT_EQ(CProject::IsAutoLoad(At("/World/Hall/Ghost/").c), 1);
    EXPECT_EQ(CProject::IsAutoLoad(At("/World/Hall/").c), 1);
}

// A project stored with another natives table and one script that does not
// compile: tool mode compiles every other script and leaves that one
// without code; game mode plays the stored code as it is.
TEST_F(ProjectTest, StaleScriptVersionRecompilesAllButTheBadScript)
{
    Open("ver.qpj", 0);
    AddContainer("/World/", "Hall");
    SetString("/World/Hall/", "Template", "PlaneView");
    SetString("/World/Hall/", "Sum Descr", "int, int a");
    // Each with code of its own, as the other natives table compiled it.
    auto stale = [&] {
        const u32 h = VB()->GetStorage()->Alloc(4);
        EXPECT_EQ(VB()->GetStorage()->Write(h, "old!", 0, 4), ERR_NOERR);
        return h;
    };
    PutScript("/World/Hall/", "Sum", "return a + 2;", stale());
    PutScript("/World/Hall/", "OnEntry", "Write(;", stale());    // does not compile
    PutScript("/World/Hall/", "NoSig", "return 1;", stale());    // has no signature anywhere
    PutScript("/World/Hall/", "OnExit", "Write(\"bye\");", stale());
    const std::vector<u32> staleCode = {CodeOf("/World/Hall/", "Sum"), CodeOf("/World/Hall/", "OnEntry"),
                                        CodeOf("/World/Hall/", "NoSig"), CodeOf("/World/Hall/", "OnExit")};
    // Closed by a game whose natives had another stamp.
    const u32 stamp = g_ScriptRuntime.m_dwStamp;
    g_ScriptRuntime.m_dwStamp = 4296;
    Close();
    g_ScriptRuntime.m_dwStamp = stamp;

    // Game mode: a mismatch is logged and nothing changes.
    g_bCrashLog = 1;
    Open("ver.qpj", 1);
    FreeLogBuffer();
    EXPECT_EQ(p->CheckScriptVersion(), ERR_UNKNOWN);
    EXPECT_NE(Log().find("4296"), std::string::npos) << Log();
    EXPECT_EQ((std::vector<u32>{CodeOf("/World/Hall/", "Sum"), CodeOf("/World/Hall/", "OnEntry"),
                                CodeOf("/World/Hall/", "NoSig"), CodeOf("/World/Hall/", "OnExit")}),
              staleCode);
    Close();
    g_bCrashLog = 0;

    Open("ver.qpj", 0);
    FreeLogBuffer();
    EXPECT_EQ(p->CheckScriptVersion(), ERR_NOERR);
    EXPECT_EQ(CodeOf("/World/Hall/", "OnEntry"), 0u);
    EXPECT_EQ(CodeOf("/World/Hall/", "NoSig"), 0u);
    for (const char* s : {"Sum", "OnExit"}) {
        const u32 h = CodeOf("/World/Hall/", s);
        ASSERT_NE(h, 0u) << s;
        EXPECT_GT(VB()->GetStorage()->GetSize(h), 4u) << s;
    }
    EXPECT_NE(Log().find("/World/Hall/OnEntry - "), std::string::npos) << Log();
    EXPECT_NE(Log().find("/World/Hall/NoSig - "), std::string::npos) << Log();
    {
        auto hall = At("/World/Hall/");
        const TVBRecord* r = hall->FindByName("Sum", VBT_SCRIPT);
        std::vector<u8> code(VB()->GetStorage()->GetSize(ReadU32LE(r->Payload() + 4)));
        ASSERT_EQ(VB()->GetStorage()->Read(ReadU32LE(r->Payload() + 4), code.data(), 0,
                                           static_cast<u32>(code.size())),
                  ERR_NOERR);
        i32 result = 0;
        EXPECT_EQ(CallScript(code.data(), static_cast<u32>(code.size()),
                             {ScriptCallArg::IntPtr(&result), ScriptCallArg::Int(40)}),
                  ERR_NOERR);
        EXPECT_EQ(result, 42);
    }
    Close();
    Open("ver.qpj", 1);
    EXPECT_EQ(p->CheckScriptVersion(), ERR_NOERR);  // Close stored the new stamp
}

// ---------------------------------------------------------------- kills

// A child opens the project in tool mode and saves it ("make:0": as it
// opened) or changes it and saves it ("save:n") or saves it as another file
// ("saveas:n"), killed just before its n-th change to the machine from the
// save on (0: not killed).
CHILD_ROLE(project_save)
{
    const std::string what = arg.substr(0, arg.find(':'));
    const u64 n = std::stoull(arg.substr(arg.find(':') + 1));
    childtest::StartGameFiles();
    g_bGameMode = 0;
    if (g_ScriptRuntime.Start(kRegistrars, 1) != ERR_NOERR)
        return 2;
    CProject project("k.qpj");
    CValueBase* vb = project.GetValueBase();
    if (!vb)
        return 3;
    if (what == "make")
        return project.Save(TRUE) == ERR_NOERR ? 0 : 4;
    CContainer* globals = vb->GetContainerByPath("/Globals", 0);
    for (int i = 0; i < 40; ++i)
        globals->SetByName(("v" + std::to_string(i)).c_str(), TVBRecordBuf::Long(i));
    vb->ReleaseContainer(globals);
    const u64 before = AutoChangeCount();
    if (n)
        AutoKillAtChange(before + n);
    const ERR err = what == "save" ? project.Save(TRUE) : project.SaveAs("k2.qpj");
    std::printf("changes %llu\n", static_cast<unsigned long long>(AutoChangeCount() - before));
    std::fflush(stdout);
    // Ends without the close, which would commit again: the files are what
    // the save made.
    std::_Exit(err == ERR_NOERR ? 0 : 4);
}

class ProjectKill : public testsupport::FileLayerTest {
protected:
    void SetUp() override
    {
        FileLayerTest::SetUp();
        StartGameFiles(sb);
    }
    void TearDown() override
    {
        StopGameFiles();
        FileLayerTest::TearDown();
    }
    std::string Bytes(const std::string& rel) const { return testsupport::SandboxDrives::Get(sb.Host(rel)); }
};

TEST_F(ProjectKill, EveryFileIsOldOrNewAfterAKillAtAnyStepOfASave)
{
    // The old project: a new one, committed once.
    {
        testsupport::ChildProcess make("project_save", "make:0");
        ASSERT_EQ(make.Wait(60000), 0);
    }
    const std::string old = Bytes("Game/k.qpj");
    ASSERT_NE(old.find("HPFS"), std::string::npos);
    for (const std::string what : {"save", "saveas"}) {
        SCOPED_TRACE(what);
        sb.Put("Game/k.qpj", old);
        sb.Put("Game/k2.qpj", "the older k2");
        const std::string target = what == "save" ? "Game/k.qpj" : "Game/k2.qpj";
        const std::string targetOld = what == "save" ? old : "the older k2";
        std::string newBytes;
        u64 changes = 0;
        {
            testsupport::ChildProcess whole("project_save", what + ":0");
            std::string line;
            ASSERT_TRUE(whole.ReadLine(&line));
            changes = std::stoull(line.substr(line.find(' ') + 1));
            ASSERT_EQ(whole.Wait(60000), 0);
            newBytes = Bytes(target);
            ASSERT_NE(newBytes, old);
        }
        // The first changes, some while the copy is written, and every one
        // around the moment the copy takes the old file's place.
        std::vector<u64> points = {1, 2, changes / 3, changes / 2};
        for (u64 n = changes > 6 ? changes - 6 : 3; n <= changes + 1; ++n)
            points.push_back(n);
        bool ended = false;
        for (const u64 n : points) {
            sb.Put("Game/k.qpj", old);
            sb.Put("Game/k2.qpj", "the older k2");
            testsupport::ChildProcess run("project_save", what + ":" + std::to_string(n));
            const int code = run.Wait(60000);
            ended = ended || code == 0;
            ASSERT_TRUE(code == 0 || code == 128 + 9) << n << " " << code;
            const std::string now = Bytes(target);
            EXPECT_TRUE(now == targetOld || now == newBytes) << "kill at change " << n;
            if (what == "saveas") {
                EXPECT_EQ(Bytes("Game/k.qpj"), old) << n;
            }
        }
        EXPECT_TRUE(ended);
    }
}

}  // namespace
