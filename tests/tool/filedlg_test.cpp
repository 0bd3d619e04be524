// The tool's open and save dialogs, answered through automation as a user
// would answer them: the name rules (must exist, the folder must exist, the
// question before replacing), cancel, the filters, the folder shown and the
// process's current folder, and the program-folder services beside them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/filedlg.h"
#include "platform/autoscript.h"
#include "platform/hostfile.h"
#include "platform/process.h"
#include "platform/window.h"
#include "platform/msgbox.h"
#include "srclib/ui/uilist.h"
#include "srclib/ui/uitext.h"
#include "srclib/ui/uimsg.h"
#include "tool/filedlg.h"
#include "tool/toolsys.h"
#include "support/runprog.h"
#include "support/testsupport.h"
#include "tooldisplay.h"

namespace {

constexpr char kProjects[] = "Projects (*.qpj)\0*.qpj\0";
constexpr char kSavegames[] = "Saved games (*.qsv)\0*.QSV\0INI files\0*.ini\0";

TEST(FileNameMatches, WildcardsWithoutRegardToCase)
{
    struct Case {
        const char* name;
        const char* patterns;
        bool match;
    } cases[] = {
        {"a.qpj", "*.qpj", true},       {"B.QPJ", "*.qpj", true},      {"b.qpj.bak", "*.qpj", false},
        {"game1.QSV", "*.QSV", true},   {"x.qsv", "*.QSV", true},      {"notes.txt", "*.qpj;*.txt", true},
        {"notes.txt", "*.qpj; *.TXT ", true}, {"ab", "a?", true},      {"a", "a?", false},
        {"anything", "*.*", false},     {"any.thing", "*.*", true},    {"x", "", false},
        {"aaa.b", "*a*a*.b", true},     {"aXbXc", "a*b*c", true},      {"ac", "a*b*c", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileNameMatches(c.name, c.patterns), c.match) << c.name << " " << c.patterns;
}

class FileDialog : public tooltest::ToolFiles {
protected:
    void SetUp() override
    {
        ToolFiles::SetUp();
        sb.Put("proj/a.qpj", "a");
        sb.Put("proj/B.QPJ", "b");
        sb.Put("proj/notes.txt", "n");
        sb.Put("proj/sub/deep.qpj", "d");
        sb.ChangeDir("proj");
        g_hook = nullptr;
        queue->AddHook(Hook, 0);
    }
    void TearDown() override
    {
        queue->RemoveHook(Hook);
        g_hook = nullptr;
        ToolFiles::TearDown();
    }

    // Runs on each idle event while the test's hook is set: the dialog's own
    // window is the newest, and its owner dialog answers for it.
    static u32 Hook(TMessage* m, uintptr_t*)
    {
        if (g_hook && m->dwCode == EV_IDLE && g_pTerminal->m_pFirstWindow != g_pMainWindow)
            if (auto* d = static_cast<CUIDialog*>(g_pTerminal->m_pFirstWindow->m_pHitTestOwner))
                g_hook(d);
        return 1;
    }
    static std::vector<std::string> Items(CUIDialog* d, u32 id)
    {
        std::vector<std::string> out;
        if (auto* l = d->GetChild<CUISList>(id))
            for (u32 i = 0; i < l->GetCount(); ++i)
                out.push_back(l->GetItem(i)->pszText ? l->GetItem(i)->pszText : "<null>");
        return out;
    }
    static std::vector<std::string> Texts(const std::vector<AutoBoxShown>& boxes)
    {
        std::vector<std::string> out;
        for (const AutoBoxShown& b : boxes)
            out.push_back(b.text);
        return out;
    }

    static inline std::function<void(CUIDialog*)> g_hook;
    char buf[256] = {};
};

TEST_F(FileDialog, OpenTakesANewNameUnlessTheFileMustExist)
{
    // Open Project: a name that does not exist yet is taken.
    std::strcpy(buf, "*.qpj");
    AutoFileDialogAnswer("new.qpj");
    ASSERT_NE(OpenFileDialog("Open Project", buf, sizeof buf, false, kProjects), 0);
    EXPECT_STREQ(buf, "C:\\proj\\new.qpj");

    // Load game: the same name is refused with a box, the next answer taken.
    std::strcpy(buf, "*.qpj");
    AutoFileDialogAnswer("new.qpj");
    AutoBoxAnswer(IDOK);
    AutoFileDialogAnswer("b.qpj");
    ASSERT_NE(OpenFileDialog("Load game", buf, sizeof buf, true, kProjects), 0);
    EXPECT_STREQ(buf, "C:\\proj\\b.qpj");
    EXPECT_EQ(Texts(AutoBoxesShown()),
              std::vector<std::string>{"new.qpj\nFile not found.\nCheck the file name and try again."});
    EXPECT_EQ(AutoBoxesShown()[0].caption, "Load game");

    const std::vector<AutoFileDialogShown> shown = AutoFileDialogsShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].flags, 0x80Cu);
    EXPECT_EQ(shown[1].flags, 0x180Cu);
    EXPECT_EQ(shown[1].title, "Load game");
    EXPECT_EQ(shown[1].fileName, "*.qpj");
    EXPECT_EQ(shown[1].filters, (std::vector<std::string>{"Projects (*.qpj)", "*.qpj"}));
    EXPECT_TRUE(shown[1].ok);
    EXPECT_EQ(shown[1].result, "C:\\proj\\b.qpj");
    EXPECT_EQ(AutoFileDialogAnswersLeft(), 0u);
}

TEST_F(FileDialog, SaveAsksBeforeReplacingAFile)
{
    u16 index = 0;
    std::strcpy(buf, "*.QSV");
    AutoFileDialogAnswer("A.QPJ");
    AutoBoxAnswer(IDNO);
    AutoFileDialogAnswer("a.qpj");
    AutoBoxAnswer(IDYES);
    ASSERT_NE(SaveFileDialog("Save game", buf, sizeof buf, kSavegames, &index), 0);
    EXPECT_STREQ(buf, "C:\\proj\\a.qpj");
    EXPECT_EQ(index, 1);
    const std::vector<AutoBoxShown> boxes = AutoBoxesShown();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "A.QPJ already exists.\nDo you want to replace it?");
    EXPECT_EQ(boxes[0].style & MB_TYPEMASK, MB_YESNO);
    EXPECT_EQ(AutoFileDialogsShown().back().flags, 0x80Eu);

    // A new name needs no question.
    AutoFileDialogAnswer("game2.QSV");
    ASSERT_NE(SaveFileDialog("Save game", buf, sizeof buf, kSavegames, &index), 0);
    EXPECT_STREQ(buf, "C:\\proj\\game2.QSV");
    EXPECT_EQ(AutoBoxesShown().size(), 2u);
}

TEST_F(FileDialog, EnterInTheNameFieldConfirmsOnce)
{
    int passes = 0;
    g_hook = [&](CUIDialog* d) {
        if (++passes != 4)
            return;
        // The user presses Enter in the name field, which holds "a.qpj".
        COSWindow* os = d->GetDesktop()->GetOSWindow();
        uintptr_t handle = 0;
        os->GetProperty(OSPROP_HANDLE, &handle);
        for (AutoSdlKind kind : {AutoSdlKind::KeyDown, AutoSdlKind::KeyUp}) {
            AutoSdlEvent e;
            e.kind = kind;
            e.window = PlatWindowNumber(reinterpret_cast<PlatWindow*>(handle));
            e.key = "Return";
            AutoSdlPush(e);
        }
    };
    std::strcpy(buf, "a.qpj");
    AutoBoxAnswer(IDYES);
    u16 index = 0;
    ASSERT_NE(SaveFileDialog("Save project as", buf, sizeof buf, kProjects, &index), 0);
    EXPECT_STREQ(buf, "C:\\proj\\a.qpj");
    EXPECT_EQ(AutoBoxesShown().size(), 1u) << "one question, one confirmation";
}

// The name field holds "*.qpj" when the dialog opens. Ctrl+A selects it,
// so that a typed name takes its place, and OK then chooses that name.
TEST_F(FileDialog, CtrlAInTheNameFieldSelectsItAndOkTakesTheTypedName)
{
    int passes = 0;
    std::string typed;
    g_hook = [&](CUIDialog* d) {
        ++passes;
        auto* name = d->GetChild<CUIText>(0x5001);
        ASSERT_NE(name, nullptr);
        COSWindow* os = d->GetDesktop()->GetOSWindow();
        uintptr_t handle = 0;
        os->GetProperty(OSPROP_HANDLE, &handle);
        const int window = PlatWindowNumber(reinterpret_cast<PlatWindow*>(handle));
        if (passes == 4) {
            d->GetDesktop()->SetFocus(name);
            for (const auto& [kind, key] : std::vector<std::pair<AutoSdlKind, const char*>>{
                     {AutoSdlKind::KeyDown, "Left Ctrl"},
                     {AutoSdlKind::KeyDown, "A"},
                     {AutoSdlKind::KeyUp, "A"},
                     {AutoSdlKind::KeyUp, "Left Ctrl"}}) {
                AutoSdlEvent e;
                e.kind = kind;
                e.window = window;
                e.key = key;
                ASSERT_TRUE(AutoSdlPush(e)) << key;
            }
            AutoSdlEvent e;
            e.kind = AutoSdlKind::Text;
            e.window = window;
            e.text = "mygame.qpj";
            ASSERT_TRUE(AutoSdlPush(e));
        } else if (passes == 10) {
            typed = name->GetBuffer();
            d->PostMessage(d, MSG_BUTTONCLICK, 0x6001, 0, 0);
        } else if (passes == 20) {
            // Still open: what was typed was not taken.
            d->PostMessage(d, MSG_BUTTONCLICK, 0x6002, 0, 0);
        }
    };
    std::strcpy(buf, "*.qpj");
    AutoBoxAnswer(IDOK);
    ASSERT_NE(OpenFileDialog("Open Project", buf, sizeof buf, false, kProjects), 0) << typed;
    EXPECT_EQ(typed, "mygame.qpj");
    EXPECT_STREQ(buf, "C:\\proj\\mygame.qpj");
    EXPECT_TRUE(AutoBoxesShown().empty());
}

// A name typed after the "*.qpj" without selecting it first is a wildcard
// that matches nothing: OK says so and the list stays as it was; a
// wildcard that matches files filters the list, as before.
TEST_F(FileDialog, AWildcardThatMatchesNothingIsExplainedAndTheListStays)
{
    // Every list the dialog showed, in turn.
    std::vector<std::vector<std::string>> lists;
    g_hook = [&](CUIDialog* d) {
        if (lists.empty() || lists.back() != Items(d, 0x4001))
            lists.push_back(Items(d, 0x4001));
    };
    AutoFileDialogAnswer("*.qpjmygame.qpj");
    AutoBoxAnswer(IDOK);
    AutoFileDialogAnswer("*.txt");
    AutoFileDialogCancel();
    std::strcpy(buf, "*.qpj");
    EXPECT_EQ(OpenFileDialog("Open Project", buf, sizeof buf, false, kProjects), 0);
    EXPECT_EQ(Texts(AutoBoxesShown()),
              std::vector<std::string>{"*.qpjmygame.qpj\nNo file in C:\\proj\\ matches this name (* and ? stand for"
                                       " any letters).\nType the file's name without them."});
    EXPECT_EQ(lists, (std::vector<std::vector<std::string>>{{"a.qpj", "B.QPJ"}, {"notes.txt"}}));
}

TEST_F(FileDialog, CancelChangesNothing)
{
    std::strcpy(buf, "*.qpj");
    AutoFileDialogCancel();
    EXPECT_EQ(OpenFileDialog("Open Project", buf, sizeof buf, false, kProjects), 0);
    EXPECT_STREQ(buf, "*.qpj");
    u16 index = 7;
    AutoFileDialogCancel();
    EXPECT_EQ(SaveFileDialog("Save project as", buf, sizeof buf, kProjects, &index), 0);
    EXPECT_EQ(index, 7);
    ASSERT_EQ(AutoFileDialogsShown().size(), 2u);
    EXPECT_FALSE(AutoFileDialogsShown()[0].ok);
    EXPECT_EQ(g_pTerminal->m_pModalWindow, nullptr) << "the other windows take the mouse again";
    EXPECT_EQ(g_pTerminal->m_pFirstWindow, g_pMainWindow) << "the dialog's window is gone";
}

TEST_F(FileDialog, TheListShowsTheFilesOfTheFilterAndAClickChooses)
{
    std::vector<std::string> files, types;
    int passes = 0;
    g_hook = [&](CUIDialog* d) {
        if (++passes != 3)
            return;
        files = Items(d, 0x4001);
        types = Items(d, 0x4003);
        auto* list = d->GetChild<CUISList>(0x4001);
        ASSERT_NE(list, nullptr);
        // The second file double-clicked, as the user does.
        list->Select(1, true, true, true);
        list->Notify(0, MSG_LISTDBLCLICK, 1, 0, 0);
    };
    std::strcpy(buf, "*.qpj");
    ASSERT_NE(OpenFileDialog("Open Project", buf, sizeof buf, true, kSavegames), 0);
    EXPECT_EQ(files, (std::vector<std::string>{"a.qpj", "B.QPJ"})) << "the initial name's wildcard, any case";
    EXPECT_EQ(types, (std::vector<std::string>{"Saved games (*.qsv)", "INI files"}));
    EXPECT_STREQ(buf, "C:\\proj\\B.QPJ");

    // A typed wildcard filters the list instead of choosing.
    // The list as the dialog showed it last, after the refusal.
    g_hook = [&](CUIDialog* d) { files = Items(d, 0x4001); };
    AutoFileDialogAnswer("*.TXT");
    AutoFileDialogAnswer("wait");  // refused: it must exist
    AutoBoxAnswer(IDOK);
    AutoFileDialogCancel();
    std::strcpy(buf, "*.qpj");
    EXPECT_EQ(OpenFileDialog("Open Project", buf, sizeof buf, true, kProjects), 0);
    EXPECT_EQ(files, std::vector<std::string>{"notes.txt"});
}

TEST_F(FileDialog, FoldersOpenAndTheCurrentFolderStays)
{
    const std::string before = PlatGetCurrentDir();
    std::strcpy(buf, "*.qpj");
    AutoFileDialogAnswer("sub");         // a folder's name opens it
    AutoFileDialogAnswer("deep.qpj");
    ASSERT_NE(OpenFileDialog("Open Project", buf, sizeof buf, true, kProjects), 0);
    EXPECT_STREQ(buf, "C:\\proj\\sub\\deep.qpj");
    EXPECT_EQ(PlatGetCurrentDir(), before);

    // The next dialog starts in the current folder again; a rooted name and
    // a name with its drive stand alone; a missing folder is refused.
    AutoFileDialogAnswer("nodir\\x.qpj");
    AutoBoxAnswer(IDOK);
    AutoFileDialogAnswer("\\proj\\sub\\deep.qpj");
    ASSERT_NE(OpenFileDialog("Open Project", buf, sizeof buf, true, kProjects), 0);
    EXPECT_STREQ(buf, "C:\\proj\\sub\\deep.qpj");
    EXPECT_EQ(Texts(AutoBoxesShown()),
              std::vector<std::string>{"C:\\proj\\nodir\\x.qpj\nPath does not exist.\nCheck the path and try again."});
    AutoFileDialogAnswer("C:\\proj\\a.qpj");
    ASSERT_NE(OpenFileDialog("Open Project", buf, sizeof buf, false, kProjects), 0);
    EXPECT_EQ(PlatGetCurrentDir(), before);
}

TEST_F(FileDialog, SeveralFilesComeAsTheFolderAndTheirNames)
{
    AutoFileDialogAnswer("\"a.qpj\" \"B.QPJ\"");
    ASSERT_NE(OpenFilesDialog("Import", buf, sizeof buf, true, kProjects), 0);
    EXPECT_EQ(std::string(buf, 22), std::string("C:\\proj\\\0a.qpj\0B.QPJ\0\0", 22));
    EXPECT_EQ(AutoFileDialogsShown().back().flags, 0x81A0Cu);

    // One file alone is its path, ended by an empty text.
    std::memset(buf, 'x', sizeof buf);
    buf[0] = 0;
    AutoFileDialogAnswer("a.qpj");
    ASSERT_NE(OpenFilesDialog("Import", buf, sizeof buf, true, kProjects), 0);
    EXPECT_EQ(std::string(buf, 15), std::string("C:\\proj\\a.qpj\0\0", 15));
}

TEST_F(FileDialog, APathLongerThanTheBufferIsRefused)
{
    char small[12] = "*.qpj";
    AutoFileDialogAnswer("a.qpj");  // "C:\proj\a.qpj" needs 14 bytes
    AutoBoxAnswer(IDOK);
    AutoFileDialogCancel();
    EXPECT_EQ(OpenFileDialog("Open Project", small, sizeof small, false, kProjects), 0);
    EXPECT_STREQ(small, "*.qpj");
    ASSERT_EQ(AutoBoxesShown().size(), 1u);
    EXPECT_EQ(AutoBoxesShown()[0].text, "a.qpj\nThe file name is too long.");
}

TEST_F(FileDialog, WithoutItsTemplateNoDialogIsShown)
{
    delete FSUnmount(kToolInterface);
    std::strcpy(buf, "*.qpj");
    AutoFileDialogAnswer("a.qpj");
    EXPECT_EQ(OpenFileDialog("Open Project", buf, sizeof buf, false, kProjects), 0);
    EXPECT_STREQ(buf, "*.qpj");
    EXPECT_EQ(g_pTerminal->m_pFirstWindow, g_pMainWindow);
    ASSERT_EQ(TransMount(kToolInterface,
                         (PlatHostToZ(std::string(TEST_DATA_DIR) + "/../../content/Tool Interface") + "\\").c_str()),
              ERR_NOERR);
}

TEST_F(FileDialog, BeepsAreCounted)
{
    const uint64_t before = AutoBeeps();
    Beep();
    Beep();
    EXPECT_EQ(AutoBeeps(), before + 2);
}

TEST_F(FileDialog, TheProgramFolderMountsAsExe)
{
    const std::string program = PlatGetModuleFileName();
    const std::string name = program.substr(program.find_last_of('\\') + 1);
    ASSERT_EQ(MountExeFolder(), ERR_NOERR);
    EXPECT_TRUE(FSFileExists(("/EXE/" + name).c_str()));
    EXPECT_EQ(UnmountExeFolder(), ERR_NOERR);
    EXPECT_FALSE(FSFileExists(("/EXE/" + name).c_str()));
}

std::vector<std::string> g_documents;
u32 DocumentHook(TMessage* m, uintptr_t*)
{
    if (m->dwCode == EV_OPENDOCUMENT)
        g_documents.push_back(reinterpret_cast<const char*>(m->dwParam1));
    return 1;
}

TEST_F(FileDialog, TheCommandLineDocumentGoesToTheQueueSpelledAsStored)
{
    queue->AddHook(DocumentHook, 0);
    g_documents.clear();
    const struct {
        const char* argument;
        const char* posted;
    } cases[] = {
        {"c:\\PROJ\\story.QPJ", "c:\\PROJ\\Story.qpj"},  // the folder as given, the name as stored
        {"  notes.TXT", "notes.txt"},                       // in the current folder
        {"c:\\proj\\none.qpj", "c:\\proj\\none.qpj"},     // not found: as given
    };
    sb.Put("proj/Story.qpj", "s");
    for (const auto& c : cases) {
        char name[] = "game";
        std::string argument = c.argument;
        char* argv[] = {name, argument.data()};
        PlatStart(2, argv);
        OpenCommandLineDocument();
        Pump();
    }
    char name[] = "game";
    char* argv[] = {name};
    PlatStart(1, argv);
    OpenCommandLineDocument();  // no argument: nothing
    Pump();
    queue->RemoveHook(DocumentHook);
    ASSERT_EQ(g_documents.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(g_documents[i], cases[i].posted);
}

// Runs under Xvfb in a sandbox the test made: the Open Project dialog on an
// SDL window of the platform's own display, photographed by an automation
// script ("picture #N") and then cancelled by it ("filecancel").
CHILD_ROLE(open_project_on_x)
{
    struct Run : tooltest::ToolFiles {
        void TestBody() override {}
        using ToolFiles::SetUp;
        using ToolFiles::TearDown;
        using ToolFiles::sb;
        using ToolDisplay::main;
    } run;
    run.SetUp();
    if (::testing::Test::HasFatalFailure())
        return 10;
    run.sb.Put("proj/a.qpj", "a");
    run.sb.Put("proj/Story.qpj", "b");
    run.sb.Put("proj/notes.txt", "n");
    run.sb.ChangeDir("proj");
    // The dialog's window is the next one made after the main window.
    const int dialogWindow = PlatWindowNumber(run.main->m_hWnd) + 1;
    const std::string script = arg + "/open_project.script";
    std::ofstream(script) << "wait 5\npicture #" << dialogWindow << " " << arg << "/open_project.png\nfilecancel\n";
    setenv("PLAT_SCRIPT", script.c_str(), 1);
    AutoScriptStart();
    char buf[256] = "*.qpj";
    const int chosen = OpenFileDialog("Open Project", buf, sizeof buf, false, kProjects);
    run.TearDown();
    return chosen == 0 && std::filesystem::exists(arg + "/open_project.png") ? 0 : 11;
}

TEST_F(FileDialog, TheOpenProjectDialogOnAnXServer)
{
    if (!testsupport::OnPath("xvfb-run"))
        GTEST_SKIP() << "xvfb-run is missing (Debian package xvfb): no picture from a real X server";
    const std::string dir = std::string(TEST_BINARY_DIR) + "/artefacts";
    std::filesystem::create_directories(dir);
    std::filesystem::remove(dir + "/open_project.png");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const int code = testsupport::RunProgram({"xvfb-run", "-a", "-s", "-screen 0 1024x768x24", self},
                                             {"MBTEST_CHILD_ROLE=open_project_on_x", "MBTEST_CHILD_ARG=" + dir,
                                              "SDL_VIDEODRIVER=x11"});
    ASSERT_EQ(code, 0) << "the program under Xvfb failed";
    EXPECT_GT(std::filesystem::file_size(dir + "/open_project.png"), 1000u);
}

}  // namespace
