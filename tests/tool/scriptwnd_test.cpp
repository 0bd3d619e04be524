// The script editor: its three states and what Store does in each, the
// caret moved to the place a compile error names, the title with the
// signature, a signature too long to keep never compiled cut, the record
// found again by its name and a source block that cannot be resized
// reported with the text kept, running a user script and a selection, copy
// and paste of the whole source, and the editors closed with their project.
#include "tool/scriptwnd.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/project.h"
#include "game/vbcompile.h"
#include "game/crash.h"
#include "srclib/files/bfhp.h"
#include "support/vecfile.h"
#include "platform/automation.h"
#include "platform/msgbox.h"
#include "srclib/ui/uimsg.h"
#include "srclib/ui/uitext.h"
#include "tool/toolmenu.h"
#include "tool/toolstate.h"
#include "toolfixture.h"

namespace {

// Stands for the data tree palette: what the editor tells it.
class Owner : public CWindow {
public:
    explicit Owner(CWindow* parent) : CWindow(parent, nullptr, 0) {}
    uintptr_t HandleMessage(TMessage* msg) override
    {
        if (msg->dwCode == MSG_VB_CONTAINERCHANGED || msg->dwCode == MSG_VB_SCRIPTCLOSED)
            told.emplace_back(msg->dwCode, msg->dwParam1);
        return CWindow::HandleMessage(msg);
    }
    std::vector<std::pair<u32, uintptr_t>> told;
};

class ScriptEditor : public tooltest::ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        PutToolInterface();
        OpenProject();
        owner = new Owner(g_pRootView);
        AutoBoxAnswer(1);  // a box that comes gets OK
    }
    void TearDown() override
    {
        CloseScriptWindows();
        ToolTest::TearDown();
    }

    CValueBase* VB() const { return g_pProject->GetValueBase(); }
    CScriptWindow* Editor() const { return static_cast<CScriptWindow*>(editor); }
    CUIText* Source() const { return Editor()->GetSource(); }
    std::string Child(u32 id) const
    {
        CUIText* t = Editor()->GetChild<CUIText>(id);
        return t && t->GetBuffer() ? t->GetBuffer() : "<none>";
    }

    // The script value opened as the data tree palette opens it.
    void Open(const char* name, const char* signature, const char* path = "/World/")
    {
        CContainer* c = VB()->GetContainerByPath(path, 0);
        ASSERT_NE(c, nullptr);
        const TRect rc{100, 100, 419, 299};
        auto* w = new CScriptWindow(g_pRootView, &rc);
        editor = w;
        w->m_ppSelf = &editor;
        w->SetScript(c, name, signature, owner);
        // The editor holds the container by its own reference.
        VB()->ReleaseContainer(c);
        RunQueue();
    }
    void OpenUserScript()
    {
        const TRect rc{100, 100, 419, 299};
        auto* w = new CScriptWindow(g_pRootView, &rc);
        editor = w;
        w->m_ppSelf = &editor;
        w->SetUserScript(owner);
        RunQueue();
    }
    void Click(u32 id)
    {
        ASSERT_NE(Editor(), nullptr);
        Editor()->PostMessage(Editor(), MSG_BUTTONCLICK, id, 0, 0);
        RunQueue();
    }
    void Type(const char* text)
    {
        Source()->InsertText(text);
        RunQueue();
    }
    // The script record at the path as stored: its source text and whether
    // it has code.
    std::string Stored(const char* name, const char* path = "/World/")
    {
        CContainer* c = VB()->GetContainerByPath(path, 0);
        const TVBRecord* rec = c ? c->FindByName(name, VBT_SCRIPT) : nullptr;
        std::vector<char> text;
        std::string out = rec && ReadScriptSource(VB(), rec->Handle(), &text) ? text.data() : "<none>";
        if (rec && ReadU32LE(rec->Payload() + 4))
            out += " +code";
        if (c)
            VB()->ReleaseContainer(c);
        return out;
    }
    u32 HandleOf(const char* path)
    {
        CContainer* c = VB()->GetContainerByPath(path, 0);
        const u32 h = KindCast<CVBContainer>(c)->GetHandle();
        VB()->ReleaseContainer(c);
        return h;
    }
    void PutCompiled(const char* name, const char* text, const char* signature)
    {
        PutScript("/World/", name, text);
        CContainer* c = VB()->GetContainerByPath("/World/", 0);
        ASSERT_EQ(CompileScriptRecord(VB(), c, c->FindByName(name, VBT_SCRIPT), signature), ERR_NOERR);
        VB()->ReleaseContainer(c);
    }
    std::vector<std::string> ErrorBoxes() const
    {
        std::vector<std::string> out;
        for (const AutoBoxShown& b : AutoBoxesShown())
            out.push_back(b.caption.substr(0, 6) + ": " + b.text);
        return out;
    }

    CUIDialog* editor = nullptr;
    Owner* owner = nullptr;
};

using State = CScriptWindow::EState;

// Opening, typing, compiling and storing: which state each leaves, and
// what Store then writes (the source always as shown; the code of the last
// compilation, made anew only when the text changed after it).
TEST_F(ScriptEditor, StatesDecideWhatStoreDoes)
{
    struct Case {
        const char* what;
        bool stored;                 // the value has code when opened
        std::vector<const char*> steps;  // "type X", "compile", "poke X" (the buffer changed unseen)
        State before;                // the state before Store
        const char* after;           // the stored value after Store
    } cases[] = {
        {"opened with code", true, {}, State::STATE_STORED, "Mark(1); +code"},
        {"opened without code", false, {}, State::STATE_CHANGED, "Mark(1); +code"},
        {"typed into", true, {"type Mark(2); "}, State::STATE_CHANGED, "Mark(2); Mark(1); +code"},
        {"compiled", true, {"type Mark(3); ", "compile"}, State::STATE_COMPILED, "Mark(3); Mark(1); +code"},
        // Unchanged since its code was stored: nothing is written.
        {"unchanged, poked", true, {"poke Mark(4);  "}, State::STATE_STORED, "Mark(1); +code"},
        // Compiled, then the text changed without a notice: the code of the
        // compilation is stored with the shown text, not compiled again.
        {"compiled, poked", true, {"compile", "poke x = ;"}, State::STATE_COMPILED, "x = ; +code"},
        {"failing", true, {"type )", "compile"}, State::STATE_COMPILED, ")Mark(1);"},
        {"typed failing", true, {"type )"}, State::STATE_CHANGED, ")Mark(1);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stored)
            PutCompiled("OnClick", "Mark(1);", "void");
        else
            PutScript("/World/", "OnClick", "Mark(1);");
        owner->told.clear();
        Open("OnClick", "void");
        ASSERT_NE(Editor(), nullptr);
        EXPECT_EQ(Editor()->GetState(), c.stored ? State::STATE_STORED : State::STATE_CHANGED);
        for (const std::string step : c.steps) {
            if (step.rfind("type ", 0) == 0) {
                Source()->SetCaret(0, false, false);
                Type(step.c_str() + 5);
            } else if (step == "compile") {
                Click(SCRIPTEDIT_COMPILE);
            } else {
                std::snprintf(Source()->GetBuffer(), Source()->GetBufSize(), "%s", step.c_str() + 5);
            }
        }
        EXPECT_EQ(Editor()->GetState(), c.before);
        Click(SCRIPTEDIT_STORE);
        EXPECT_EQ(editor, nullptr) << "Store closes the editor";
        EXPECT_EQ(Stored("OnClick"), c.after);
        std::vector<std::pair<u32, uintptr_t>> told;
        if (c.before != State::STATE_STORED)
            told.emplace_back(MSG_VB_CONTAINERCHANGED, HandleOf("/World/"));
        told.emplace_back(MSG_VB_SCRIPTCLOSED, 0);
        EXPECT_EQ(owner->told, told);
    }
}

// A compile error at line 3, column 5 puts the caret there, and the caret
// line says so.
TEST_F(ScriptEditor, CompileShowsTheSizeOrTheMessageAndMovesTheCaretToItsPlace)
{
    PutScript("/World/", "OnClick", "Mark(1);\r\nMark(2);\r\n1 + ;\r\n");
    Open("OnClick", "void");
    EXPECT_EQ(Child(SCRIPTEDIT_CARET), "") << "nothing moved yet";
    Click(SCRIPTEDIT_COMPILE);
    EXPECT_EQ(std::string(Editor()->GetStatus()), "(3, 5): Invalid operand after infix operator +");
    EXPECT_EQ(Child(SCRIPTEDIT_CARET), "Ln 3, Col 5");
    EXPECT_EQ(Source()->GetCaret(), 24u);
    EXPECT_EQ(Editor()->GetState(), State::STATE_COMPILED);

    // Mended text compiles; the state follows the typing and the compiling.
    Source()->SetSelection(0, 0xFFFFFFFF, false);
    Type("Mark(1);");
    EXPECT_EQ(Editor()->GetState(), State::STATE_CHANGED);
    Click(SCRIPTEDIT_COMPILE);
    EXPECT_EQ(std::string(Editor()->GetStatus()).rfind("Compiled ok, size ", 0), 0u) << Editor()->GetStatus();
    EXPECT_EQ(std::string(Editor()->GetStatus()).find("warning"), std::string::npos) << Editor()->GetStatus();
    EXPECT_EQ(Editor()->GetState(), State::STATE_COMPILED);
}

// A ";" left out compiles, and the call after it is lost: the status line
// says it compiled with a warning, shows the first, and the caret goes to
// its place.
TEST_F(ScriptEditor, CompileShowsTheFirstWarningAndMovesTheCaretToIt)
{
    PutScript("/World/", "OnClick", "Mark(1)\r\nMark(2);\r\nMark(3)\r\nMark(4);\r\n");
    Open("OnClick", "void");
    Click(SCRIPTEDIT_COMPILE);
    const std::string status = Editor()->GetStatus();
    EXPECT_EQ(status.rfind("Compiled ok, size ", 0), 0u) << status;
    EXPECT_NE(status.find(", with 2 warnings. (2, 8): Warning: Returned value not used - removed from stack"),
              std::string::npos)
        << status;
    EXPECT_EQ(Child(SCRIPTEDIT_CARET), "Ln 2, Col 8");
    EXPECT_EQ(Editor()->GetState(), State::STATE_COMPILED);
}

// A compile error at line 3, column 5 puts the caret there; the caret line
// follows every move of the caret.
TEST_F(ScriptEditor, TheCaretLineCountsFromOne)
{
    PutScript("/World/", "OnClick", "Mark(1);\nMark(2);\n    Mark(;\n");
    Open("OnClick", "void");
    Source()->SetCaret(9, true, false);
    RunQueue();
    EXPECT_EQ(Child(SCRIPTEDIT_CARET), "Ln 2, Col 1");
    Source()->SetCaret(13, true, false);
    RunQueue();
    EXPECT_EQ(Child(SCRIPTEDIT_CARET), "Ln 2, Col 5");
}

TEST_F(ScriptEditor, TheTitleIsTheNameAndTheSignature)
{
    PutScript("/World/", "OnSay", "");
    Open("OnSay", "void, str s");
    EXPECT_EQ(Child(SCRIPTEDIT_TITLE), "OnSay: void, str s");
    EXPECT_NE(WindowTitled("OnSay: void, str s"), nullptr) << "the caption follows the title";
    EXPECT_EQ(Editor()->FindChild(SCRIPTEDIT_RUN), nullptr) << "a script value has no run button";
    EXPECT_EQ(Editor()->GetSignature(), std::string("void, str s"));
    Click(SCRIPTEDIT_CLOSE);
    EXPECT_EQ(editor, nullptr);

    PutScript("/World/", "Plain", "");
    Open("Plain", "");
    EXPECT_EQ(Child(SCRIPTEDIT_TITLE), "Plain");
}

// Signatures are kept whole up to 127 characters; a longer one is never
// compiled cut: the script does not compile, and Store then removes its code.
TEST_F(ScriptEditor, ASignatureOver127CharactersIsNeverCompiledCut)
{
    std::string sig = "void";
    for (int i = 0; sig.size() < 127; ++i)
        sig += ", int a" + std::to_string(i);
    sig.resize(127);
    if (sig.back() == ' ' || sig.back() == ',')
        sig.back() = 'x';
    PutScript("/World/", "Many", "Mark(1);");
    Open("Many", sig.c_str());
    EXPECT_EQ(Editor()->GetSignature(), sig);
    Click(SCRIPTEDIT_COMPILE);
    EXPECT_EQ(std::string(Editor()->GetStatus()).find("longer"), std::string::npos) << Editor()->GetStatus();
    Click(SCRIPTEDIT_CLOSE);

    const std::string longer = "void, int a" + std::string(130, 'b');
    PutCompiled("Many", "Mark(1);", "void");
    Open("Many", longer.c_str());
    Click(SCRIPTEDIT_COMPILE);
    EXPECT_EQ(std::string(Editor()->GetStatus()), "The signature is longer than 127 characters.");
    Click(SCRIPTEDIT_STORE);
    EXPECT_EQ(Stored("Many"), "Mark(1);");
}

// The container changes while the editor is open (values come and go, the
// record moves): Store finds the record by its name; a value renamed away
// is reported and the editor stays with its text.
TEST_F(ScriptEditor, StoreFindsTheRecordAgainByName)
{
    PutCompiled("OnClick", "Mark(1);", "void");
    Open("OnClick", "void");
    Type("Mark(5); ");
    for (int i = 0; i < 40; ++i)
        PutString("/World/", ("Filler" + std::to_string(i)).c_str(), std::string(50, 'x').c_str());
    Click(SCRIPTEDIT_STORE);
    EXPECT_EQ(editor, nullptr);
    EXPECT_EQ(Stored("OnClick"), "Mark(5); Mark(1); +code");

    Open("OnClick", "void");
    Type("Mark(6); ");
    CContainer* c = VB()->GetContainerByPath("/World/", 0);
    ASSERT_EQ(c->RenameByName("OnClick", "OnTouch"), ERR_NOERR);
    VB()->ReleaseContainer(c);
    Click(SCRIPTEDIT_STORE);
    ASSERT_NE(Editor(), nullptr) << "nothing to store into: the editor stays";
    EXPECT_EQ(std::string(Source()->GetBuffer()), "Mark(6); Mark(5); Mark(1);");
    ASSERT_FALSE(ErrorBoxes().empty());
    EXPECT_EQ(ErrorBoxes().back(), "Error : Cannot store script");
    EXPECT_EQ(Stored("OnTouch"), "Mark(5); Mark(1); +code");
}

// Mended: a source block that cannot be resized (here: its storage file has
// reached its most blocks) is reported; nothing is written and the editor
// keeps the text, which it stores once there is room.
TEST_F(ScriptEditor, ASourceBlockThatCannotBeResizedIsReportedAndTheTextKept)
{
    auto* file = new testsupport::CVecFile;
    auto pool = std::make_unique<CBFHP>(nullptr, FALSE);
    ASSERT_EQ(pool->Create(file, 256, 64), ERR_NOERR);
    std::unique_ptr<CHandlePool> storage(pool.release());
    CPtrCache cache(500, 0x20000, 0x20000, 16, CValueBase::ReleaseCacheEntry);
    ERR err;
    std::unique_ptr<CValueBase> small = CValueBase::Open(storage, &cache, &err);
    ASSERT_TRUE(small);
    CContainer* root = small->GetContainer(small->GetRootContainer());
    const u32 hSource = small->GetStorage()->Alloc(9);
    ASSERT_EQ(small->GetStorage()->Write(hSource, "Mark(1);", 0, 9), ERR_NOERR);
    ASSERT_EQ(root->SetByName("OnClick", TVBRecordBuf::Script(hSource, 0)), ERR_NOERR);
    std::vector<u32> filler;
    while (const u32 h = small->GetStorage()->Alloc(1))
        filler.push_back(h);
    ASSERT_FALSE(filler.empty());

    const TRect rc{100, 100, 419, 299};
    auto* w = new CScriptWindow(g_pRootView, &rc);
    editor = w;
    w->m_ppSelf = &editor;
    w->SetScript(root, "OnClick", "void", owner);
    RunQueue();
    const std::string text = std::string(600, ' ') + "Mark(1);";
    Source()->SetText(text.c_str(), false);
    Click(SCRIPTEDIT_STORE);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(std::string(Source()->GetBuffer()), text);
    ASSERT_EQ(ErrorBoxes().size(), 1u);
    EXPECT_EQ(ErrorBoxes()[0], "Error : Cannot store script");
    EXPECT_TRUE(owner->told.empty());
    std::vector<char> stored;
    ASSERT_TRUE(ReadScriptSource(small.get(), root->FindByName("OnClick", VBT_SCRIPT)->Handle(), &stored));
    EXPECT_STREQ(stored.data(), "Mark(1);");

    // With room again, the same editor stores it.
    for (u32 h : filler)
        small->GetStorage()->Free(h);
    Click(SCRIPTEDIT_STORE);
    EXPECT_EQ(editor, nullptr);
    const TVBRecord* rec = root->FindByName("OnClick", VBT_SCRIPT);
    ASSERT_TRUE(ReadScriptSource(small.get(), rec->Handle(), &stored));
    EXPECT_EQ(std::string(stored.data()), text);
    EXPECT_NE(ReadU32LE(rec->Payload() + 4), 0u);
    small->ReleaseContainer(root);
}

TEST_F(ScriptEditor, AUserScriptRunsWhenCompiledAndStoreOnlyCloses)
{
    OpenUserScript();
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(Child(SCRIPTEDIT_TITLE), "User script: void");
    EXPECT_EQ(Editor()->GetName(), std::string("?Userscript?"));
    EXPECT_NE(Editor()->FindChild(SCRIPTEDIT_RUN), nullptr);
    Type("Mark(7);");
    Click(SCRIPTEDIT_RUN);
    EXPECT_EQ(std::string(Editor()->GetStatus()), "Compile script to run it.");
    EXPECT_TRUE(tooltest::g_marks.empty());
    Click(SCRIPTEDIT_COMPILE);
    Click(SCRIPTEDIT_RUN);
    Click(SCRIPTEDIT_RUN);
    EXPECT_EQ(tooltest::g_marks, (std::vector<int>{7, 7}));
    Click(SCRIPTEDIT_STORE);
    EXPECT_EQ(editor, nullptr);
    EXPECT_TRUE(owner->told.empty()) << "a user script has nothing to store";
}

// Run selection compiles only the selected text as "void" under its own
// handler name; no selection or one that does not compile beeps.
TEST_F(ScriptEditor, RunSelectionRunsTheSelectedTextOrBeeps)
{
    PutScript("/World/", "OnTalk", "Mark(1);\nMark(2) +;\nMark(3);");
    Open("OnTalk", "void, str s");
    const uint64_t beeps = AutoBeeps();
    Click(SCRIPTEDIT_RUNSELECTION);
    EXPECT_EQ(AutoBeeps(), beeps + 1) << "no selection";
    Source()->SetSelection(20, 28, false);
    Click(SCRIPTEDIT_RUNSELECTION);
    EXPECT_EQ(tooltest::g_marks, (std::vector<int>{3}));
    EXPECT_EQ(AutoBeeps(), beeps + 1);
    EXPECT_EQ(g_pszCurHandler, nullptr) << "the handler's name is put back";
    Source()->SetSelection(0, 18, false);
    Click(SCRIPTEDIT_RUNSELECTION);
    EXPECT_EQ(AutoBeeps(), beeps + 2) << "does not compile";
    EXPECT_EQ(tooltest::g_marks, (std::vector<int>{3}));
    EXPECT_EQ(Editor()->GetState(), State::STATE_CHANGED) << "the script itself is not compiled";
}

TEST_F(ScriptEditor, CopyAllAndPasteAllGoThroughTheToolClipboard)
{
    PutScript("/World/", "A", "Mark(1);");
    Open("A", "void");
    Click(SCRIPTEDIT_COPYALL);
    EXPECT_STREQ(g_szClipText, "Mark(1);");
    std::snprintf(g_szClipText, TOOL_CLIP_SIZE, "%s", "Mark(2);\r\nMark(3);");
    Click(SCRIPTEDIT_PASTEALL);
    EXPECT_EQ(std::string(Source()->GetBuffer()), "Mark(2);\r\nMark(3);");
    EXPECT_EQ(Editor()->GetState(), State::STATE_CHANGED);
}

// The project's end takes the editors along (they hold a container of its
// value base) without telling their owners; Close Project asks about their
// text first (tests/tool/keepwork_test.cpp).
TEST_F(ScriptEditor, TheProjectsEndClosesItsEditors)
{
    PutScript("/World/", "A", "Mark(1);");
    Open("A", "void");
    Type("Mark(2);");
    EXPECT_EQ(CountScriptWindows(), 1u);
    EXPECT_TRUE(CloseProjectWithPalettes());
    EXPECT_EQ(editor, nullptr);
    EXPECT_EQ(CountScriptWindows(), 0u);
    EXPECT_TRUE(owner->told.empty());
}

// The owner may go first: the editor then tells no one.
TEST_F(ScriptEditor, AnOwnerThatWentFirstIsNotTold)
{
    PutScript("/World/", "A", "Mark(1);");
    Open("A", "void");
    delete owner;
    owner = nullptr;
    Type("Mark(2);");
    Click(SCRIPTEDIT_STORE);
    EXPECT_EQ(editor, nullptr);
    EXPECT_EQ(Stored("A"), "Mark(2);Mark(1); +code");
}

TEST_F(ScriptEditor, TheDebugDialogOpensAndItsButtonClosesIt)
{
    PutScript("/World/", "A", "");
    Open("A", "void");
    Click(SCRIPTEDIT_DEBUG);
    COSWindow* os = WindowTitled("Debug");
    ASSERT_NE(os, nullptr) << "the debug dialog has a window of its own";
    auto* desktop = reinterpret_cast<CDesktop*>(os->m_dwEventTarget);
    auto* dialog = KindCast<CUIDialog>(desktop->FirstChild());
    ASSERT_NE(dialog, nullptr);
    dialog->PostMessage(dialog, MSG_BUTTONCLICK, 0x10081, 0, 0);
    RunQueue();
    EXPECT_EQ(WindowTitled("Debug"), nullptr);
    EXPECT_NE(Editor(), nullptr) << "the editor stays";
}

}  // namespace
