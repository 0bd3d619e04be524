// Nothing a teacher did goes without a question: a project that cannot be
// written at Close Project, Open Project or Exit stays open with its working
// copy and says why; unsaved changes and a script editor's unstored text are
// asked about (store or save, let go, cancel) and each answer does what it
// says; Save Game shows its error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/container.h"
#include "game/mainloop.h"
#include "game/natives/natives.h"
#include "game/openhook.h"
#include "game/project.h"
#include "game/valuebase.h"
#include "game/vbcompile.h"
#include "game/world.h"
#include "platform/automation.h"
#include "platform/msgbox.h"
#include "srclib/ui/uitext.h"
#include "tool/scriptwnd.h"
#include "tool/toolcmd.h"
#include "tool/toolmenu.h"
#include "tool/toolstate.h"
#include "tool/vbedit.h"
#include "toolfixture.h"

namespace fs = std::filesystem;

namespace {

class KeepWork : public tooltest::ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        PutToolInterface();
        OpenProject();
        SetScore(1);
        ASSERT_EQ(g_pProject->Save(TRUE), ERR_NOERR);
        ASSERT_FALSE(g_pProject->HasUnsavedChanges());
    }
    void TearDown() override
    {
        Unblock();
        ToolTest::TearDown();
    }

    void SetScore(i32 score)
    {
        CValueBase* vb = g_pProject->GetValueBase();
        CContainer* c = vb->GetContainerByPath("/Globals", 0);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->SetByName("Score", TVBRecordBuf::Long(score)), ERR_NOERR);
        vb->ReleaseContainer(c);
    }
    static i32 Score()
    {
        CValueBase* vb = g_pProject ? g_pProject->GetValueBase() : nullptr;
        CContainer* c = vb ? vb->GetContainerByPath("/Globals", 0) : nullptr;
        const i32 score = c ? c->GetLong("Score") : -1;
        if (c)
            vb->ReleaseContainer(c);
        return score;
    }
    // The score the project file holds, read from a copy as the game
    // reads it (the tool holds the file itself).
    i32 ScoreOnDisk()
    {
        fs::copy_file(sb.Host("Game/p.qpj"), sb.Host("Game/copy.qpj"), fs::copy_options::overwrite_existing);
        const i32 mode = g_bGameMode;
        g_bGameMode = 1;
        i32 score = -1;
        {
            CProject file("copy.qpj");
            if (CValueBase* vb = file.GetValueBase()) {
                CContainer* c = vb->GetContainerByPath("/Globals", 0);
                score = c ? c->GetLong("Score") : -2;
                if (c)
                    vb->ReleaseContainer(c);
            }
        }
        g_bGameMode = mode;
        return score;
    }
    // The commit writes the new file beside the old one first: a folder of
    // that name stops it, as a full disk or a folder that may not be
    // written would.
    void Block() { fs::create_directories(sb.Host("Game/p.qpj.new~")); }
    void Unblock() { fs::remove_all(sb.Host("Game/p.qpj.new~")); }
    bool WorkingCopyOnDisk() { return fs::exists(sb.Host("Game/shadow.tmp")); }
    // From here on: the boxes and file dialogs that Boxes and Dialogs list.
    void Mark()
    {
        boxesBefore = AutoBoxesShown().size();
        dialogsBefore = AutoFileDialogsShown().size();
    }
    // The boxes since the mark: caption and first line.
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> out;
        const std::vector<AutoBoxShown> shown = AutoBoxesShown();
        for (size_t i = boxesBefore; i < shown.size(); ++i)
            out.push_back(shown[i].caption + ": " + shown[i].text.substr(0, shown[i].text.find('\n')));
        return out;
    }
    size_t Dialogs() const { return AutoFileDialogsShown().size() - dialogsBefore; }
    size_t boxesBefore = 0, dialogsBefore = 0;
    bool LoopGoesOn() { return term->Pump() != 0; }
};

TEST_F(KeepWork, AFailedCommitKeepsTheProjectOpenAndSaysWhy)
{
    const std::string why = "Cannot save project: Cannot save " + OpenedPath("p.qpj") +
                            ": the file or its folder may not be written (ACCESSDENIED).";
    for (const u32 command : {CMD_CLOSE_PROJECT, CMD_OPEN_PROJECT, CMD_EXIT}) {
        SCOPED_TRACE(command);
        Mark();
        SetScore(2);
        Block();
        CProject* project = g_pProject;
        AutoBoxAnswer(IDYES);
        AutoBoxAnswer(IDOK);
        Command(command);
        EXPECT_EQ(Boxes(), (std::vector<std::string>{"Save project?: The project " + OpenedPath("p.qpj") +
                                                         " has changes that are not saved.",
                                                     why}));
        EXPECT_EQ(g_pProject, project) << "still open";
        EXPECT_EQ(Score(), 2);
        EXPECT_TRUE(WorkingCopyOnDisk());
        EXPECT_EQ(Dialogs(), 0u) << "Open asks for no other project";
        EXPECT_TRUE(LoopGoesOn());
        EXPECT_EQ(ScoreOnDisk(), 1);
        Unblock();
        SetScore(1);
        ASSERT_EQ(g_pProject->Save(TRUE), ERR_NOERR);
    }
    // Closed without a question (as a project that another opens is), the
    // same: the palettes go, the project and its working copy stay.
    Mark();
    SetScore(3);
    Block();
    AutoBoxAnswer(IDOK);
    EXPECT_FALSE(CloseProjectWithPalettes());
    EXPECT_EQ(Boxes(), std::vector<std::string>{why});
    EXPECT_EQ(Score(), 3);
    EXPECT_TRUE(WorkingCopyOnDisk());
    Unblock();
    EXPECT_TRUE(CloseProjectWithPalettes());
    EXPECT_EQ(g_pProject, nullptr);
    EXPECT_FALSE(WorkingCopyOnDisk());
    EXPECT_EQ(ScoreOnDisk(), 3);
}

// Close Project and Exit with unsaved changes: Yes saves and closes, No
// closes and lets the changes go, Cancel keeps everything; no question
// without changes.
TEST_F(KeepWork, TheProjectQuestionsAnswersDoWhatTheySay)
{
    struct Case {
        u32 command;
        int answer;
        bool open;
        i32 onDisk;
        bool loopGoesOn;
    } cases[] = {
        {CMD_CLOSE_PROJECT, IDYES, false, 2, true}, {CMD_CLOSE_PROJECT, IDNO, false, 1, true},
        {CMD_CLOSE_PROJECT, IDCANCEL, true, 1, true}, {CMD_EXIT, IDCANCEL, true, 1, true},
        {CMD_EXIT, IDNO, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + std::to_string(c.answer));
        Mark();
        if (!g_pProject)
            OpenProject();
        SetScore(1);
        ASSERT_EQ(g_pProject->Save(TRUE), ERR_NOERR);
        SetScore(2);
        AutoBoxAnswer(c.answer);
        Command(c.command);
        EXPECT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(g_pProject != nullptr, c.open);
        EXPECT_EQ(WorkingCopyOnDisk(), c.open);
        EXPECT_EQ(LoopGoesOn(), c.loopGoesOn);
        if (c.open) {
            EXPECT_EQ(Score(), 2);
        }
        EXPECT_EQ(ScoreOnDisk(), c.onDisk);
    }
    Mark();
    OpenProject();
    Command(CMD_CLOSE_PROJECT);
    EXPECT_EQ(Boxes(), std::vector<std::string>{}) << "nothing to save";
    EXPECT_EQ(g_pProject, nullptr);
}

// The script editor's unstored text, when it closes and when another
// script is opened into it: Yes stores it, No lets it go, Cancel keeps it.
TEST_F(KeepWork, TheScriptQuestionsAnswersDoWhatTheySay)
{
    PutScript("/World/", "A", "Mark(1);");
    PutScript("/World/", "B", "Mark(2);");
    enum class Then { Close, OpenB };
    struct Case {
        Then then;
        int answer;
        const char* storedA;
        const char* shown;  // the editor's text after, "" when it closed
    } cases[] = {
        {Then::Close, IDYES, "Mark(9);Mark(1);", ""},
        {Then::Close, IDNO, "Mark(1);", ""},
        {Then::Close, IDCANCEL, "Mark(1);", "Mark(9);Mark(1);"},
        {Then::OpenB, IDYES, "Mark(9);Mark(1);", "Mark(2);"},
        {Then::OpenB, IDNO, "Mark(1);", "Mark(2);"},
        {Then::OpenB, IDCANCEL, "Mark(1);", "Mark(9);Mark(1);"},
    };
    auto stored = [](const char* name) {
        CValueBase* vb = g_pProject->GetValueBase();
        CContainer* c = vb->GetContainerByPath("/World/", 0);
        std::vector<char> text;
        const TVBRecord* rec = c ? c->FindByName(name, VBT_SCRIPT) : nullptr;
        std::string out = rec && ReadScriptSource(vb, rec->Handle(), &text) ? text.data() : "<none>";
        vb->ReleaseContainer(c);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.then)) + " " + std::to_string(c.answer));
        Mark();
        PutScript("/World/", "A", "Mark(1);");
        CValueBaseWindow* tree = OpenDataTree();
        ASSERT_NE(tree, nullptr);
        ASSERT_EQ(tree->SelectPath("/World/A"), ERR_NOERR);
        RunQueue();
        CScriptWindow* editor = tree->GetScriptWindow();
        ASSERT_NE(editor, nullptr);
        editor->GetSource()->InsertText("Mark(9);");
        RunQueue();
        ASSERT_TRUE(editor->HasUnstoredText());
        AutoBoxAnswer(c.answer);
        if (c.then == Then::Close) {
            editor->PostMessage(editor, MSG_BUTTONCLICK, SCRIPTEDIT_CLOSE, 0, 0);
            RunQueue();
        } else {
            ASSERT_EQ(tree->SelectPath("/World/B"), ERR_NOERR);
            RunQueue();
        }
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0], "Store script?: The script \"A\" has changes that are not stored.");
        EXPECT_EQ(stored("A"), c.storedA);
        editor = tree->GetScriptWindow();
        EXPECT_EQ(editor ? std::string(editor->GetSource()->GetBuffer()) : "", c.shown);
        EXPECT_EQ(CountScriptWindows(), *c.shown ? 1u : 0u);
        CloseScriptWindows();
    }
    // Unchanged text closes without a question, and so does the same text
    // typed back.
    Mark();
    CValueBaseWindow* tree = OpenDataTree();
    ASSERT_EQ(tree->SelectPath("/World/B"), ERR_NOERR);
    RunQueue();
    CScriptWindow* editor = tree->GetScriptWindow();
    ASSERT_NE(editor, nullptr);
    editor->GetSource()->SetText("Mark(2);", false);
    editor->PostMessage(editor, MSG_BUTTONCLICK, SCRIPTEDIT_CLOSE, 0, 0);
    RunQueue();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(CountScriptWindows(), 0u);
}

// Close Project asks about the editors first: a cancelled script keeps the
// project open; a stored one then counts as a change of the project.
TEST_F(KeepWork, ClosingTheProjectAsksAboutItsEditorsFirst)
{
    PutScript("/World/", "A", "Mark(1);");
    ASSERT_EQ(g_pProject->Save(TRUE), ERR_NOERR);
    CValueBaseWindow* tree = OpenDataTree();
    ASSERT_EQ(tree->SelectPath("/World/A"), ERR_NOERR);
    RunQueue();
    ASSERT_NE(tree->GetScriptWindow(), nullptr);
    tree->GetScriptWindow()->GetSource()->InsertText("Mark(9);");
    RunQueue();
    Mark();
    AutoBoxAnswer(IDCANCEL);
    // The command comes from the game's window; the editor the question is
    // about comes to the front for it.
    g_pTerminal->SetFocus(g_pMainWindow);
    ASSERT_EQ(g_pTerminal->GetFocus(), g_pMainWindow);
    Command(CMD_CLOSE_PROJECT);
    EXPECT_NE(g_pProject, nullptr);
    EXPECT_EQ(CountScriptWindows(), 1u);
    EXPECT_EQ(g_pTerminal->GetFocus(), tree->GetScriptWindow()->GetDesktop()->GetOSWindow());
    Mark();
    AutoBoxAnswer(IDYES);
    AutoBoxAnswer(IDYES);
    Command(CMD_CLOSE_PROJECT);
    EXPECT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes().back().substr(0, 14), "Save project?:");
    EXPECT_EQ(g_pProject, nullptr);
    OpenProject();
    CContainer* c = g_pProject->GetValueBase()->GetContainerByPath("/World/", 0);
    std::vector<char> text;
    ASSERT_TRUE(ReadScriptSource(g_pProject->GetValueBase(), c->FindByName("A", VBT_SCRIPT)->Handle(), &text));
    EXPECT_STREQ(text.data(), "Mark(9);Mark(1);");
    g_pProject->GetValueBase()->ReleaseContainer(c);
}

TEST_F(KeepWork, SaveGameShowsItsError)
{
    Command(CMD_NEW_GAME);
    ASSERT_NE(g_pWorld, nullptr);
    Mark();
    // The savegame's place is taken by a folder: the file written beside it
    // cannot take its place. (The game names it from the chosen name with
    // ".qsv".)
    fs::create_directories(sb.Host("Game/game.qsv"));
    AutoFileDialogAnswer("C:\\Game\\game.sav");
    AutoBoxAnswer(IDOK);
    Command(CMD_SAVE_GAME);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].substr(Boxes()[0].find(": ")), ": Cannot save game");
    // A place that takes it: no box.
    fs::remove_all(sb.Host("Game/game.qsv"));
    Mark();
    AutoFileDialogAnswer("C:\\Game\\game.sav");
    Command(CMD_SAVE_GAME);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(fs::exists(sb.Host("Game/game.qsv")));
}

// The game's own way out in the tool (QuitGame: the door out of the
// teacher's game) asks as Exit does before the tool ends: Cancel plays on
// with everything kept and nothing saved, No ends without saving, Yes saves
// and ends; with nothing unsaved it ends without a question.
TEST_F(KeepWork, TheGamesQuitAsksAsExitDoes)
{
    // Pass 1 of the main loop runs the native as a script would; pass 5,
    // when the loop went on, ends it as File > Exit does. Every pass has a
    // message, so the loop never waits on the real clock.
    static int passes = 0;
    auto hook = [](TMessage* m, uintptr_t*) -> u32 {
        // The main window's idle event, the only window there is.
        if (m->wClass != MSGCLASS_OSWINDOW || m->dwCode != EV_IDLE)
            return 1;
        ++passes;
        if (passes == 1)
            N252_QuitGame(nullptr, ScriptArg{});
        if (passes == 5)
            g_pTerminal->Quit();
        TMessage busy{};
        busy.wKind = MSGKIND_CALL;
        busy.dwTarget = MsgFuncWord([](TMessage*) -> uintptr_t { return 0; });
        g_pDesktopQueue->Post(&busy);
        return 1;
    };
    ASSERT_EQ(g_pDesktopQueue->AddHook(hook, 5), ERR_NOERR);
    struct Case {
        bool changed;
        int answer;
        bool ends;
        i32 onDisk;
    } const cases[] = {
        {true, IDCANCEL, false, 1},
        {true, IDNO, true, 1},
        {true, IDYES, true, 2},
        {false, 0, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.changed) + " " + std::to_string(c.answer));
        if (!g_pProject)
            OpenProject();
        SetScore(1);
        ASSERT_EQ(g_pProject->Save(TRUE), ERR_NOERR);
        if (c.changed)
            SetScore(2);
        Mark();
        if (c.answer)
            AutoBoxAnswer(c.answer);
        passes = 0;
        g_bQuitGame = 0;
        RunMainLoop();
        EXPECT_EQ(Boxes(), c.changed ? std::vector<std::string>{"Save project?: The project " + OpenedPath("p.qpj") +
                                                                " has changes that are not saved."}
                                     : std::vector<std::string>{});
        EXPECT_EQ(passes, c.ends ? 1 : 5) << "the loop ends at the quit, or plays on";
        EXPECT_EQ(g_bQuitGame, c.ends ? 1 : 0) << "the credits run only after an end";
        EXPECT_EQ(g_pProject == nullptr, c.ends);
        EXPECT_EQ(WorkingCopyOnDisk(), !c.ends);
        if (!c.ends) {
            EXPECT_EQ(Score(), 2) << "the changes stay in the open project";
        }
        EXPECT_EQ(ScoreOnDisk(), c.onDisk);
    }
    g_bQuitGame = 0;
    g_pDesktopQueue->RemoveHook(hook);
}

}  // namespace
