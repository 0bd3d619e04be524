/*
 * Builds the tool around the bare display for each test, and takes it down again. SetUp() adds the
 * file layer, the script runtime with two test natives, the queue hook and the tool's hooks to
 * what ToolDisplay made, and TearDown() removes them. The helpers in between act through the
 * game's globals: OpenProject() sets g_pProject, which PutScript() and PutString() then fill, and
 * Command() posts to the root view and runs the queue. Pictures are taken in a second run of the
 * same program, started by PhotographUnderXvfb().
 */
#include "toolfixture.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "game/runstate.h"
#include "game/log.h"
#include "game/natives/natives.h"
#include "game/openhook.h"
#include "game/project.h"
#include "game/queuehook.h"
#include "game/world.h"
#include "game/worldfixture.h"
#include "platform/automation.h"
#include "platform/menu.h"
#include "script/callscript.h"
#include "script/runtime.h"
#include "sound/mixer.h"
#include "srclib/texttest.h"
#include "srclib/ui/uitext.h"
#include "srclib/win/winoswnd.h"
#include "srclib/files/winfile.h"
#include "srclib/win/winterm.h"
#include "support/runprog.h"
#include "support/testsupport.h"
#include "tool/toolinit.h"
#include "tool/toolmenu.h"
#include "tool/toolstate.h"

namespace tooltest {

std::vector<int> g_marks;

namespace {

// The int argument is the 4 bytes just below sp. With sp at 104 it reads bytes 100 to 103 and
// returns 100, which pops the argument and leaves no result, as a void native must.
u8* NativeMark(u8* sp, ScriptArg)
{
    i32 v;
    std::memcpy(&v, sp - 4, 4);
    g_marks.push_back(v);
    return sp - 4;
}

// The game's pointer, which blank.ini's room template sets: its scripts
// compile here as in the game, and these tests do not look at the pointer.
u8* NativeSetCursor(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    a.Str();
    return a.Void();
}

// The signatures given here must agree with what the natives pop: one 4-byte argument each, an int
// for Mark and a string for SetCursor.
u32 Registrar(CScriptRuntime* rt)
{
    worldtest::RegisterGameTypes(rt);
    const u16 i = STYPE_INT, s = STYPE_STR;
    rt->RegisterNative(NativeMark, "Mark", STYPE_VOID, 1, &i);
    rt->RegisterNative(NativeSetCursor, "SetCursor", STYPE_VOID, 1, &s);
    return 100;
}
const ScriptRegistrar kRegistrars[] = {Registrar};

}  // namespace

std::string ToolTest::Slurp(const std::string& path) { return testsupport::SandboxDrives::Get(path); }

void ToolTest::PutToolInterface()
{
    namespace fs = std::filesystem;
    const fs::path from = fs::path(TEST_DATA_DIR) / ".." / ".." / "content" / "Tool Interface";
    ASSERT_TRUE(fs::is_directory(from)) << from;
    for (const auto& e : fs::recursive_directory_iterator(from))
        if (e.is_regular_file())
            sb.Put("Tool Interface/" + fs::relative(e.path(), from).string(), Slurp(e.path().string()));
}

int ToolTest::PhotographScreen(const std::string& png)
{
    // 30 passes of 10 ms give the X server at least 300 ms, and pumping in each pass keeps the
    // windows handling their events meanwhile.
    for (int i = 0; i < 30; ++i) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return testsupport::RunProgram({"import", "-window", "root", png});
}

void PhotographUnderXvfb(const char* role, const std::string& name, const char* screen)
{
    namespace fs = std::filesystem;
    if (!testsupport::OnPath("xvfb-run"))
        GTEST_SKIP() << "xvfb-run is missing (Debian package xvfb): no screenshot under a real X server";
    ASSERT_TRUE(testsupport::OnPath("import")) << "ImageMagick's import is missing (Debian package imagemagick)";
    const std::string dir = std::string(TEST_BINARY_DIR) + "/artefacts";
    fs::create_directories(dir);
    const std::string png = dir + "/" + name;
    // A picture left by an earlier run would satisfy the check for the file at the end.
    fs::remove(png);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // The child is this same executable, told by MBTEST_CHILD_ROLE what to do and by
    // MBTEST_CHILD_ARG where to write. The x11 driver makes SDL draw on the Xvfb screen, and -a
    // picks a free server number.
    const int code = testsupport::RunProgram({"xvfb-run", "-a", "-s", std::string("-screen 0 ") + screen, self},
                                             {std::string("MBTEST_CHILD_ROLE=") + role, "MBTEST_CHILD_ARG=" + png,
                                              "SDL_VIDEODRIVER=x11"});
    ASSERT_EQ(code, 0) << "the program under Xvfb failed";
    EXPECT_TRUE(fs::exists(png));
}

CUIText* ToolTest::MakeText(char* buffer, u32 size, const char* text)
{
    // Made on first use and shared by later controls. They get only a bare pointer, so the fixture
    // has to keep the font.
    if (!font)
        font = texttest::BlockFont();
    const TRect rc{10, 10, 300, 40};
    auto* t = new CUIText(g_pRootView, &rc, WS_VISIBLE | TS_EDIT, 0x3001, 0);
    EXPECT_EQ(t->SetBuffer(buffer, size, font.get(), nullptr), ERR_NOERR);
    t->SetText(text, false);
    return t;
}

void ToolTest::SetUp()
{
    ToolDisplay::SetUp();
    ASSERT_EQ(FSInit(50), ERR_NOERR);
    ASSERT_EQ(WinFSInit(), ERR_NOERR);
    AutoClockSet(1000 * 1000);
    FSSetProgramFolder("C:\\Game");
    FSInitVolumes();
    sb.Put("Game/blank.ini", Slurp(std::string(TEST_DATA_DIR) + "/../../content/blank.ini"));
    // These are globals that outlast a test, so what an earlier one left is cleared before
    // anything runs.
    g_bGameMode = 0;
    g_bEditMode = 0;
    g_marks.clear();
    g_szClipText[0] = 0;
    FreeLogBuffer();
    InstallOpenFileHook();
    ASSERT_EQ(g_ScriptRuntime.Start(kRegistrars, 1), ERR_NOERR);
    g_pRLCache = &cache;
    g_pDesktopQueue = queue.get();
    // Needs the queue that ToolDisplay::SetUp() made. Without this hook the queue would not pass
    // its messages to OnDesktopMessage.
    g_pDesktopQueue->AddHook(OnDesktopMessage, 0);
    ASSERT_TRUE(InstallToolHooks());
    main->SetProperty(OSPROP_MENUNAME, reinterpret_cast<uintptr_t>(TOOL_MENU_NAME));
    Pump();
}

void ToolTest::TearDown()
{
    // Palettes and project go first, while the queue, the terminal and the root view still exist;
    // ToolDisplay::TearDown() takes those away. The file layer closes last.
    DeleteToolPalettes();
    CloseProjectWithPalettes();
    DeleteLogPalette();
    font.reset();
    g_pDesktopQueue = nullptr;
    g_ToolHooks = {};
    g_pfnLogToPalette = nullptr;
    ToolDisplay::TearDown();
    cache.Purge(0);
    g_pRLCache = nullptr;
    g_ScriptRuntime.Stop();
    RemoveOpenFileHook();
    FreeLogBuffer();
    FSSetProgramFolder(nullptr);
    WinFSDone();
    FSDone();
}

unsigned ToolTest::MenuState(unsigned id) const { return PlatGetMenuState(PlatGetMenu(main->m_hWnd), id); }

uintptr_t ToolTest::Event(u32 code, uintptr_t param1, uintptr_t param2)
{
    return g_pMainWindow->SendEvent(code, param1, param2);
}

void ToolTest::RunQueue() { g_pDesktopQueue->RunDue(g_pTerminal->GetTime(), 100); }

// The command has run when this returns, so answers for its dialogs and boxes must be queued
// beforehand.
void ToolTest::Command(u32 id)
{
    g_pRootView->PostMessage(g_pRootView, EV_COMMAND, id, 0, 0);
    RunQueue();
}

// Replaces g_pProject without closing an earlier project, so none may be open. TearDown() closes
// this one.
void ToolTest::OpenProject(const char* name)
{
    g_pProject = new CProject(name);
    ASSERT_NE(g_pProject->GetValueBase(), nullptr);
}

void ToolTest::PutScript(const char* path, const char* name, const std::string& text)
{
    CValueBase* vb = g_pProject->GetValueBase();
    CHandlePool* pool = vb->GetStorage();
    // One byte more than the text, for the closing zero: "abc" takes 4. The container's record
    // holds only the handle to this block.
    const u32 h = pool->Alloc(static_cast<u32>(text.size() + 1));
    ASSERT_EQ(pool->Write(h, text.c_str(), 0, static_cast<u32>(text.size() + 1)), ERR_NOERR);
    CContainer* c = vb->GetContainerByPath(path, 0);
    ASSERT_TRUE(c) << path;
    ASSERT_EQ(c->SetByName(name, TVBRecordBuf::Script(h, 0)), ERR_NOERR);
    vb->ReleaseContainer(c);
}

void ToolTest::PutString(const char* path, const char* name, const char* text)
{
    CValueBase* vb = g_pProject->GetValueBase();
    u32 id = 0;
    ASSERT_EQ(vb->NameToId(name, TRUE, &id), ERR_NOERR);
    CContainer* c = vb->GetContainerByPath(path, 0);
    ASSERT_TRUE(c) << path;
    EXPECT_EQ(c->SetTypedById(id, VBT_STRING, text), ERR_NOERR);
    vb->ReleaseContainer(c);
}

// Walks the terminal's list and returns the first match. Titles are read into 128 bytes, so a
// longer one is not found.
COSWindow* ToolTest::WindowTitled(const std::string& title)
{
    for (COSWindow* os = g_pTerminal->m_pFirstWindow; os; os = os->m_pNext) {
        char text[128] = "";
        os->GetTitle(text, sizeof text);
        if (title == text)
            return os;
    }
    return nullptr;
}

}  // namespace tooltest
