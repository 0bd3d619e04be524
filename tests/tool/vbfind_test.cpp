// The value-base name search: what each kind finds (whole names and texts,
// any case of A to Z, never a part), the 63-character cut of the text, and
// the find dialog: its check buttons, Find starting a search that Find next
// runs in a later pass, Cancel, and the search ended with its project.
#include "tool/vbfind.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "game/project.h"
#include "platform/automation.h"
#include "srclib/win/desktop.h"
#include "srclib/ui/uibutton.h"
#include "srclib/ui/uimsg.h"
#include "srclib/ui/uitext.h"
#include "tool/toolmenu.h"
#include "tool/scriptwnd.h"
#include "tool/toolstate.h"
#include "tool/vbedit.h"
#include "support/runprog.h"
#include "support/testsupport.h"
#include "toolfixture.h"

namespace {

class NameSearch : public tooltest::ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        PutToolInterface();
        OpenProject();
        // /World/Door/{Knob, Label "door"}, /World/Hall/{DOOR, Sign "Doorway",
        // Note "DOOR"}, and a name of 63 characters.
        Section("/World/", "Door");
        Long("/World/Door/", "Knob");
        PutString("/World/Door/", "Label", "door");
        Section("/World/", "Hall");
        Long("/World/Hall/", "DOOR");
        PutString("/World/Hall/", "Sign", "Doorway");
        PutString("/World/Hall/", "Note", "DOOR");
        Long("/World/Hall/", kLongName.c_str());
    }
    void TearDown() override
    {
        DeleteNameFinder();
        ToolTest::TearDown();
    }

    CValueBase* VB() const { return g_pProject->GetValueBase(); }
    void Section(const char* parent, const char* name)
    {
        const u32 h = VB()->NewContainer();
        ASSERT_NE(h, 0u);
        ASSERT_EQ(VB()->AddChild(h, VB()->FindPath(parent, static_cast<u32>(std::strlen(parent)), 0), name), ERR_NOERR);
    }
    void Put(const char* path, const char* name, const TVBRecord* rec)
    {
        CContainer* c = VB()->GetContainerByPath(path, 0);
        ASSERT_NE(c, nullptr) << path;
        EXPECT_EQ(c->SetByName(name, rec), ERR_NOERR);
        VB()->ReleaseContainer(c);
    }
    void Long(const char* path, const char* name) { Put(path, name, TVBRecordBuf::Long(1)); }
    // Every hit of a whole search, in order.
    std::vector<std::string> Hits(const char* text, u16 kinds)
    {
        CVBNameFinder finder(VB(), text, kinds);
        std::vector<std::string> hits;
        EXPECT_EQ(finder.SetPath("/", 1), ERR_NOERR);
        while (finder.Walk() == ERR_NOERR && hits.size() < 20)
            hits.push_back(finder.GetPath());
        return hits;
    }
    // The open find dialog, null when none.
    static CVBFindDialog* Dialog()
    {
        COSWindow* os = WindowTitled("Find");
        auto* desktop = os ? reinterpret_cast<CDesktop*>(os->m_dwEventTarget) : nullptr;
        return desktop ? dynamic_cast<CVBFindDialog*>(desktop->FirstChild()) : nullptr;
    }
    // A click of one of the dialog's buttons, with the row it reports.
    static void Click(u32 id, u32 row = 0)
    {
        CVBFindDialog* d = Dialog();
        ASSERT_NE(d, nullptr);
        d->PostMessage(d, MSG_BUTTONCLICK, id, row, 0);
    }

    const std::string kLongName = "L" + std::string(62, 'o');
};

TEST_F(NameSearch, EachKindFindsWholeNamesOrTextsInWalkOrder)
{
    struct Case {
        const char* text;
        u16 kinds;
        std::vector<std::string> hits;
    } cases[] = {
        {"door", FIND_CONTAINERS, {"/World/Door"}},
        {"door", FIND_NAMES, {"/World/Hall/DOOR"}},
        {"door", FIND_STRINGS, {"/World/Door/Label", "/World/Hall/Note"}},
        {"door", FIND_ALL, {"/World/Door", "/World/Door/Label", "/World/Hall/DOOR", "/World/Hall/Note"}},
        {"DOOR", FIND_CONTAINERS | FIND_NAMES, {"/World/Door", "/World/Hall/DOOR"}},
        {"doorway", FIND_STRINGS, {"/World/Hall/Sign"}},
        // Only the whole text: no part of a name or of a text is a hit.
        {"doo", FIND_ALL, {}},
        {"Doorwa", FIND_ALL, {}},
        {"door ", FIND_ALL, {}},
        // Only A to Z fold.
        {"h\xC4ll", FIND_ALL, {}},
        {"knob", FIND_CONTAINERS | FIND_STRINGS, {}},
        {"knob", 0, {}},
        {"", FIND_ALL, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " kinds " + std::to_string(c.kinds));
        EXPECT_EQ(Hits(c.text, c.kinds), c.hits);
    }
}

// The searched text is cut to 63 characters before the search, so a longer
// text finds the value whose name is its first 63.
TEST_F(NameSearch, ATextOver63CharactersIsCutTo63)
{
    const std::string typed = kLongName + "ng and longer";
    CVBNameFinder finder(VB(), typed.c_str(), FIND_NAMES);
    EXPECT_EQ(finder.GetText(), kLongName);
    EXPECT_EQ(Hits(typed.c_str(), FIND_NAMES), std::vector<std::string>{"/World/Hall/" + kLongName});
    EXPECT_EQ(Hits(kLongName.substr(0, 62).c_str(), FIND_NAMES), std::vector<std::string>{});
}

// The check buttons set their kind on row 0 and clear it on any other row;
// Find starts a search from "/" with the text and those kinds, closes the
// dialog and leaves Find next to the next pass of the queue.
TEST_F(NameSearch, TheDialogsFindStartsASearchWithItsTextAndKinds)
{
    Command(CMD_FIND);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Dialog()->GetKinds(), FIND_ALL);
    Click(FINDDLG_NAMES, 1);
    Click(FINDDLG_STRINGS, 1);
    Click(FINDDLG_STRINGS, 0);
    RunQueue();
    EXPECT_EQ(Dialog()->GetKinds(), FIND_CONTAINERS | FIND_STRINGS);
    Dialog()->GetChild<CUIText>(FINDDLG_TEXT)->SetText("door", false);
    Click(FINDDLG_FIND);
    g_pDesktopQueue->RunDue(g_pTerminal->GetTime(), 1);
    EXPECT_EQ(Dialog(), nullptr) << "Find closes the dialog";
    ASSERT_NE(g_pNameFinder, nullptr);
    EXPECT_STREQ(g_pNameFinder->GetText(), "door");
    EXPECT_EQ(g_pNameFinder->GetKinds(), FIND_CONTAINERS | FIND_STRINGS);
    EXPECT_STREQ(g_pNameFinder->GetPath(), "/") << "not walked yet";
    EXPECT_NE(ini->GetString("DialogRects", "FindDialog"), nullptr) << "its place is kept";
}

// A click on a check button of the dialog as it is drawn from the tool's
// interface data turns its kind off and shows it raised; a second click
// turns it on again.
TEST_F(NameSearch, AClickOnACheckButtonTurnsItsKindOffAndOn)
{
    Command(CMD_FIND);
    ASSERT_NE(Dialog(), nullptr);
    auto* fields = Dialog()->GetChild<CUIButton>(FINDDLG_NAMES);
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(fields->GetRows(), 2);
    const TRect r = fields->Rect();
    const TPoint pt{static_cast<i16>((r.left + r.right) / 2), static_cast<i16>((r.top + r.bottom) / 2)};
    for (const u16 kinds : {static_cast<u16>(FIND_ALL & ~FIND_NAMES), FIND_ALL}) {
        fields->OnMouse(EV_MOUSEMOVE, pt);
        fields->OnMouse(EV_LBUTTONDOWN, pt);
        fields->OnMouse(EV_LBUTTONUP, pt);
        RunQueue();
        EXPECT_EQ(Dialog()->GetKinds(), kinds);
        EXPECT_EQ(fields->GetRow(), kinds == FIND_ALL ? 0 : 1);
    }
}

TEST_F(NameSearch, CancelClosesTheDialogAndStartsNothing)
{
    Command(CMD_FIND);
    ASSERT_NE(Dialog(), nullptr);
    Dialog()->GetChild<CUIText>(FINDDLG_TEXT)->SetText("door", false);
    Click(FINDDLG_CANCEL);
    RunQueue();
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(g_pNameFinder, nullptr);
}

// A search walks the project's value base: it ends with the project.
TEST_F(NameSearch, ClosingTheProjectEndsTheSearch)
{
    g_pNameFinder = new CVBNameFinder(VB(), "door", FIND_ALL);
    Command(CMD_CLOSE_PROJECT);
    EXPECT_EQ(g_pNameFinder, nullptr);
    Command(CMD_FIND);
    EXPECT_EQ(Dialog(), nullptr) << "no project, no search";
}

// Find next shows each hit in the data tree palette (made when it is not
// open), then says there are no more and ends the search; the next Find
// next opens the dialog again.
TEST_F(NameSearch, FindNextShowsEachHitThenNoMoreHits)
{
    g_pNameFinder = new CVBNameFinder(VB(), "door", FIND_ALL);
    g_pNameFinder->SetPath("/", 1);
    for (const char* hit : {"/World/Door", "/World/Door/Label", "/World/Hall/DOOR", "/World/Hall/Note"}) {
        SCOPED_TRACE(hit);
        Command(CMD_FIND_NEXT);
        RunQueue();
        CValueBaseWindow* tree = KindCast<CValueBaseWindow>(g_pVBEditor);
        ASSERT_NE(tree, nullptr);
        char path[256];
        tree->GetSelectedPath(path, sizeof path);
        EXPECT_STREQ(path, hit);
    }
    EXPECT_TRUE(AutoBoxesShown().empty());
    AutoBoxAnswer(1);
    Command(CMD_FIND_NEXT);
    ASSERT_EQ(AutoBoxesShown().size(), 1u);
    EXPECT_EQ(AutoBoxesShown()[0].caption, "Search result");
    EXPECT_EQ(AutoBoxesShown()[0].text, "No more hits.");
    EXPECT_EQ(g_pNameFinder, nullptr);
    EXPECT_EQ(Dialog(), nullptr);
    Command(CMD_FIND_NEXT);
    EXPECT_NE(Dialog(), nullptr) << "no search: Find next opens the dialog";
}

// Find next incorrect script compiles every script from the selected value
// on (with the signature beside it or in its template) and selects the first
// that does not compile, which opens in the script editor.
TEST_F(NameSearch, FindNextIncorrectScriptSelectsAndOpensTheFailingScript)
{
    // The door takes its signatures from its template, the view set's.
    PutString("/World/Door/", "Template", "ViewSet");
    PutScript("/World/Door/", "OnNew", "Mark(1);");
    PutString("/World/Hall/", "Good Descr", "void, int x");
    PutScript("/World/Hall/", "Good", "Mark(x);");
    PutString("/World/Hall/", "Bad Descr", "void");
    PutScript("/World/Hall/", "Bad", "Mark(x);");
    Command(CMD_NEXT_BAD_SCRIPT);
    EXPECT_EQ(CountScriptWindows(), 0u) << "needs the data tree palette";
    Command(CMD_DATA_TREE);
    ASSERT_NE(g_pVBEditor, nullptr);
    Command(CMD_NEXT_BAD_SCRIPT);
    RunQueue();
    auto* tree = KindCast<CValueBaseWindow>(g_pVBEditor);
    char path[256];
    tree->GetSelectedPath(path, sizeof path);
    EXPECT_STREQ(path, "/World/Hall/Bad");
    auto* editor = KindCast<CScriptWindow>(tree->GetScriptWindow());
    ASSERT_NE(editor, nullptr) << "the failing script opens in the editor";
    EXPECT_STREQ(editor->GetName(), "Bad");
    EXPECT_STREQ(editor->GetSignature(), "void");
    EXPECT_EQ(editor->GetState(), CScriptWindow::STATE_CHANGED) << "it has no code";
    // Why it is incorrect shows at once, as Compile would show it, the
    // caret at its place.
    EXPECT_STREQ(editor->GetStatus(), "(1, 7): Left bracket expected for possible function name x");
    CUIText* caret = editor->GetChild<CUIText>(SCRIPTEDIT_CARET);
    ASSERT_NE(caret, nullptr);
    EXPECT_STREQ(caret->GetBuffer(), "Ln 1, Col 7");
    for (const char* name : {"Door/OnNew", "Hall/Good"}) {
        const std::string p = std::string("/World/") + name;
        CContainer* c = VB()->GetContainerByPath(p.substr(0, p.rfind('/') + 1).c_str(), 0);
        const TVBRecord* rec = c->FindByName(p.substr(p.rfind('/') + 1).c_str(), VBT_SCRIPT);
        ASSERT_NE(rec, nullptr) << name;
        EXPECT_NE(ReadU32LE(rec->Payload() + 4), 0u) << name << " was compiled";
        VB()->ReleaseContainer(c);
    }

    // From the failing script on there is none.
    AutoBoxAnswer(1);
    Command(CMD_NEXT_BAD_SCRIPT);
    ASSERT_EQ(AutoBoxesShown().size(), 1u);
    EXPECT_EQ(AutoBoxesShown()[0].text, "There are no more incorrect scripts.");

    // A script without a signature is incorrect too, and says what it lacks.
    PutScript("/World/", "Lost", "Mark(1);");
    Command(CMD_NEXT_BAD_SCRIPT);
    RunQueue();
    editor = KindCast<CScriptWindow>(tree->GetScriptWindow());
    ASSERT_NE(editor, nullptr);
    EXPECT_STREQ(editor->GetName(), "Lost");
    EXPECT_STREQ(editor->GetStatus(), "The script has no signature: no \"Lost Descr\" beside it or in its template.");
}

// Under a real X server: the data tree palette with a script that does not
// compile open in the script editor after Compile, photographed from the
// screen (artefacts/script_editor.png, for people to look at).
class ScriptEditorShot : public NameSearch {
public:
    void TestBody() override {}
    int Shoot(const std::string& png)
    {
        SetUp();
        PutString("/World/Hall/", "OnTalk Descr", "void, str s");
        PutScript("/World/Hall/", "OnTalk", "Mark(1);\r\nif (s == \"door\")\r\n    Mark(2) + ;\r\n");
        Command(CMD_DATA_TREE);
        auto* tree = KindCast<CValueBaseWindow>(g_pVBEditor);
        if (!tree || tree->SelectPath("/World/Hall/OnTalk") != ERR_NOERR)
            return 20;
        RunQueue();
        auto* editor = KindCast<CScriptWindow>(tree->GetScriptWindow());
        if (!editor)
            return 21;
        editor->PostMessage(editor, MSG_BUTTONCLICK, SCRIPTEDIT_COMPILE, 0, 0);
        for (int i = 0; i < 30; ++i) {
            RunQueue();
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const int code = testsupport::RunProgram({"import", "-window", "root", png});
        TearDown();
        return code == 0 ? 0 : 22;
    }
};

CHILD_ROLE(xvfb_script_editor)
{
    ScriptEditorShot shot;
    return shot.Shoot(arg);
}

TEST(ScriptEditorXvfb, TheDataTreeWithAScriptOpenOnARealScreen)
{
    tooltest::PhotographUnderXvfb("xvfb_script_editor", "script_editor.png", "1280x800x24");
}

}  // namespace
