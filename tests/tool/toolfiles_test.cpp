// The tool commands that ask for a file name: Open Project (a new name makes
// a new project, Cancel leaves none, a file that is no project says so),
// Save Project as (its error shown), and the game's Load and Save with their
// dialogs' rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/log.h"
#include "game/project.h"
#include "game/runstate.h"
#include "game/world.h"
#include "platform/automation.h"
#include "platform/msgbox.h"
#include "srclib/ui/uicontrol.h"
#include "tool/toolmenu.h"
#include "tool/toolstate.h"
#include "toolfixture.h"

namespace {

class ToolFiles : public tooltest::ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        PutToolInterface();
    }
    std::vector<AutoFileDialogShown> Dialogs() const { return AutoFileDialogsShown(); }
};

TEST_F(ToolFiles, OpenProjectClosesTheOldOneAndCancelLeavesNone)
{
    OpenProject();
    g_pWorld = new CGameWorld(g_pProject, g_pRootView);
    g_pVBEditor = new CUIDialog(g_pRootView, nullptr, 0);
    g_pStateDialog = new CUIDialog(g_pRootView, nullptr, 0);
    AutoFileDialogCancel();
    Command(CMD_OPEN_PROJECT);
    EXPECT_EQ(g_pProject, nullptr);
    EXPECT_EQ(g_pWorld, nullptr);
    EXPECT_EQ(g_pVBEditor, nullptr);
    EXPECT_EQ(g_pStateDialog, nullptr);
    const std::vector<AutoFileDialogShown> shown = Dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Open Project");
    EXPECT_EQ(shown[0].fileName, "*.qpj");
    EXPECT_EQ(shown[0].filters, (std::vector<std::string>{"Projects (*.qpj)", "*.qpj"}));
    EXPECT_FALSE(shown[0].save);
    EXPECT_FALSE(shown[0].ok);
    EXPECT_TRUE(AutoBoxesShown().empty());
}

TEST_F(ToolFiles, OpenProjectMakesANewOneOrSaysTheFileIsNone)
{
    // A name that does not exist yet: a new project from blank.ini.
    AutoFileDialogAnswer("C:\\Game\\fresh.qpj");
    Command(CMD_OPEN_PROJECT);
    ASSERT_NE(g_pProject, nullptr);
    EXPECT_NE(g_pProject->GetValueBase(), nullptr);
    EXPECT_TRUE(AutoBoxesShown().empty());
    // A file that is no project: said in a box, and no project stays.
    sb.Put("Game/junk.qpj", "this is no project");
    AutoFileDialogAnswer("C:\\Game\\junk.qpj");
    AutoBoxAnswer(IDOK);
    Command(CMD_OPEN_PROJECT);
    EXPECT_EQ(g_pProject, nullptr);
    const std::vector<AutoBoxShown> boxes = AutoBoxesShown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].text, "Invalid project file");
}

TEST_F(ToolFiles, SaveProjectAsWritesTheNewFileOrShowsItsError)
{
    OpenProject();
    AutoFileDialogAnswer("C:\\Game\\copy.qpj");
    Command(CMD_SAVE_PROJECT_AS);
    EXPECT_EQ(sb.Get(sb.Host("Game/copy.qpj")).substr(0, 4), "HPFS");
    EXPECT_TRUE(AutoBoxesShown().empty());
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].title, "Save project as");
    EXPECT_TRUE(Dialogs()[0].save);
    // A file the project holds open itself (its working copy) cannot be
    // replaced: the error is shown, and the project goes on as before.
    AutoFileDialogAnswer("C:\\Game\\shadow.tmp");
    AutoBoxAnswer(IDYES);  // replace it?
    AutoBoxAnswer(IDOK);
    Command(CMD_SAVE_PROJECT_AS);
    const std::vector<AutoBoxShown> boxes = AutoBoxesShown();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption, "Cannot save project");
    EXPECT_EQ(boxes[1].text, "Cannot save C:\\Game\\shadow.tmp: another program holds the file (SHARING).\nThe"
                             " project stays open with all its changes: close that program, or save it elsewhere"
                             " with Save Project as.");
    EXPECT_NE(g_pProject->GetValueBase(), nullptr);
}

// Saves that succeed leave no error in the log: Save Project, Save Project
// as under a new name and over the file it came from, and closing with the
// last changes committed.
TEST_F(ToolFiles, SavesThatSucceedLogNoError)
{
    OpenProject();
    auto log = [] { return std::string(g_pszLogBuffer ? g_pszLogBuffer : ""); };
    const size_t before = log().size();
    PutString("/Globals", "Name", "one");
    Command(CMD_SAVE_PROJECT);
    AutoFileDialogAnswer("C:\\Game\\copy.qpj");
    Command(CMD_SAVE_PROJECT_AS);
    PutString("/Globals", "Name", "two");
    Command(CMD_SAVE_PROJECT);
    AutoFileDialogAnswer("C:\\Game\\p.qpj");
    AutoBoxAnswer(IDYES);  // replace it?
    Command(CMD_SAVE_PROJECT_AS);
    PutString("/Globals", "Name", "three");
    AutoBoxAnswer(IDYES);  // save the changes?
    Command(CMD_CLOSE_PROJECT);
    EXPECT_EQ(g_pProject, nullptr);
    ASSERT_EQ(AutoBoxesShown().size(), 2u);
    for (const std::string& b : {sb.Get(sb.Host("Game/copy.qpj")), sb.Get(sb.Host("Game/p.qpj"))})
        EXPECT_EQ(b.substr(0, 4), "HPFS");
    EXPECT_EQ(sb.Get(sb.Host("Game/p.qpj.new~")), "<missing>");
    const std::string written = log().substr(before);
    EXPECT_EQ(written.find("Not Found"), std::string::npos) << written;
    EXPECT_EQ(written.find("Error"), std::string::npos) << written;
}

TEST_F(ToolFiles, TheGameIsSavedAndLoadedThroughTheirDialogs)
{
    OpenProject();
    Command(CMD_NEW_GAME);
    ASSERT_NE(g_pWorld, nullptr);
    AutoFileDialogAnswer("C:\\Game\\one.qsv");
    Command(CMD_SAVE_GAME);
    EXPECT_FALSE(sb.Get(sb.Host("Game/one.qsv")).empty());
    // Load game takes only a file that exists: a missing name is refused
    // and the cancel after it ends the command.
    AutoFileDialogAnswer("C:\\Game\\two.qsv");
    AutoBoxAnswer(IDOK);  // the dialog's own word on a missing file
    AutoFileDialogCancel();
    Command(CMD_LOAD_GAME);
    AutoFileDialogAnswer("C:\\Game\\one.qsv");
    Command(CMD_LOAD_GAME);
    const std::vector<AutoFileDialogShown> shown = Dialogs();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].title, "Save game");
    EXPECT_EQ(shown[0].fileName, "*.QSV");
    EXPECT_EQ(shown[0].filters, (std::vector<std::string>{"Saved games (*.qsv)", "*.QSV"}));
    EXPECT_EQ(shown[1].title, "Load game");
    EXPECT_FALSE(shown[1].ok);
    EXPECT_NE(shown[1].flags & 0x1000u, 0u) << "the file must exist";
    EXPECT_TRUE(shown[2].ok);
    EXPECT_EQ(AutoFileDialogAnswersLeft(), 0u);
}

}  // namespace
