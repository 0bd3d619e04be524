// The data tree palette: the text forms of values and their edits, the
// naming rules, paths of the tree and the list, the tree's keys, new fields
// and sections by keys and clicks, inline renames and edits with their
// refusals, sections from templates, deletion, Import and Export with a
// failed import that changes nothing, and a photograph under Xvfb.
#include "tool/vbedit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "game/project.h"
#include "game/valuebase.h"
#include "game/world.h"
#include "platform/automation.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "script/runtime.h"
#include "srclib/core/handlepool.h"
#include "srclib/core/sysmain.h"
#include "srclib/data/hashini.h"
#include "srclib/ui/uimenu.h"
#include "srclib/ui/uimsg.h"
#include "srclib/ui/uitext.h"
#include "srclib/ui/uitreebox.h"
#include "srclib/win/winoswnd.h"
#include "support/runprog.h"
#include "support/testsupport.h"
#include "tool/toolcmd.h"
#include "tool/toolmenu.h"
#include "tool/toolstate.h"
#include "toolfixture.h"

namespace fs = std::filesystem;

namespace {

class DataTree : public tooltest::ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        PutToolInterface();
        OpenProject();
        vb = g_pProject->GetValueBase();
    }

    CValueBaseWindow* Palette() const { return KindCast<CValueBaseWindow>(g_pVBEditor); }
    CUISList* List() const { return Palette()->GetList(); }
    CCommonTreeBox* Tree() const { return Palette()->GetTree(); }
    CDesktop* Desk() const { return Palette()->GetDesktop(); }

    void Open()
    {
        Command(CMD_DATA_TREE);
        ASSERT_NE(Palette(), nullptr);
        Settle();
    }
    // Runs the queue, letting delayed messages (50 ms) come due.
    void Settle()
    {
        for (int i = 0; i < 4; ++i) {
            RunQueue();
            AutoClockAdvance(30 * 1000);
        }
        RunQueue();
    }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (u32 i = 0; i < List()->GetCount(); ++i)
            rows.push_back(List()->GetItem(i)->pszText);
        return rows;
    }
    std::string Row(u32 i) const
    {
        TListItem* item = List()->GetItem(i);
        return item ? item->pszText : "<none>";
    }
    // A key pressed in the window that has the palette's focus.
    void Key(u16 vk, u16 ch = 0)
    {
        CWindow* focus = Desk()->GetFocus();
        ASSERT_NE(focus, nullptr);
        focus->OnKey(EV_KEYDOWN, vk, ch);
        if (ch && ch >= ' ')
            if (CWindow* f = Desk()->GetFocus())
                f->OnKey(EV_CHAR, 0, ch);
        if (CWindow* f = Desk()->GetFocus())
            f->OnKey(EV_KEYUP, vk, ch);
        Settle();
    }
    // A click into row i, dx pixels right of the list's left edge.
    void ClickRow(u32 i, i16 dx)
    {
        TRect r;
        ASSERT_EQ(List()->GetItemRect(i, &r), ERR_NOERR) << i;
        const TPoint pt{static_cast<i16>(List()->Rect().left + dx), static_cast<i16>((r.top + r.bottom) / 2)};
        List()->OnMouse(EV_MOUSEMOVE, pt);
        List()->OnMouse(EV_LBUTTONDOWN, pt);
        List()->OnMouse(EV_LBUTTONUP, pt);
        Settle();
        // Far apart in time: the next click is no double click, and a click's
        // edit has begun.
        AutoClockAdvance(2000 * 1000);
        Settle();
    }
    // Presses and releases of the left button as the system delivers them to
    // the palette's own window, at a point of the list: the desktop gives
    // each to whatever lies there at that moment. Each event is taken and
    // its messages run before the next comes, as a hand's clicks come.
    void HostClicks(u32 row, i16 dx, int count)
    {
        TRect r;
        ASSERT_EQ(List()->GetItemRect(row, &r), ERR_NOERR) << row;
        HostClicksAt(List()->Rect().left + dx, (r.top + r.bottom) / 2, count);
    }
    // The same at a point of the palette.
    void HostClicksAt(int x, int y, int count)
    {
        uintptr_t handle = 0;
        Desk()->GetOSWindow()->GetProperty(OSPROP_HANDLE, &handle);
        AutoSdlEvent e;
        e.window = PlatWindowNumber(reinterpret_cast<PlatWindow*>(handle));
        e.x = x;
        e.y = y;
        for (int i = 0; i < count; ++i)
            for (AutoSdlKind kind : {AutoSdlKind::MouseDown, AutoSdlKind::MouseUp}) {
                e.kind = kind;
                ASSERT_TRUE(AutoSdlPush(e));
                Pump();
                RunQueue();
            }
    }
    // The inline edit's selected text.
    std::string EditSelection() const
    {
        char out[256] = "";
        Palette()->GetEdit()->CopySelection(out, sizeof out);
        return out;
    }
    void Button(u32 id)
    {
        Palette()->PostMessage(Palette(), MSG_BUTTONCLICK, id, 0, 0);
        Settle();
    }
    // The inline edit's text replaced by the text, then Enter.
    void Type(const std::string& text)
    {
        CUIText* edit = Palette()->GetEdit();
        ASSERT_TRUE(edit->IsVisible());
        ASSERT_EQ(Desk()->GetFocus(), edit);
        edit->SetText(text.c_str(), false);
        Key(VK_RETURN);
    }
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> texts;
        for (const AutoBoxShown& b : AutoBoxesShown())
            texts.push_back(b.caption + ": " + b.text);
        return texts;
    }
    std::string Selected() const
    {
        TTreeNode* n = Tree()->GetSelected();
        return n && n->pText ? n->pText : "<none>";
    }
    // A string value; the name gets an id when it has none.
    void SetString(CContainer* c, const char* name, const std::string& text)
    {
        u32 id;
        ASSERT_EQ(vb->NameToId(name, TRUE, &id), ERR_NOERR);
        ASSERT_EQ(c->SetTypedById(id, VBT_STRING, text.c_str()), ERR_NOERR);
    }
    void Put(const char* path, const TVBRecord* rec) { ASSERT_EQ(vb->SetValueAtPath(path, rec, 0), ERR_NOERR) << path; }
    void Section(const char* parent, const char* name)
    {
        const u32 h = vb->NewContainer();
        ASSERT_NE(h, 0u);
        ASSERT_EQ(vb->AddChild(h, vb->FindPath(parent, static_cast<u32>(std::strlen(parent)), 0), name), ERR_NOERR);
    }
    std::string Path() const
    {
        char out[256];
        Palette()->GetSelectedPath(out, sizeof out);
        return out;
    }

    CValueBase* vb = nullptr;
};

// ---- Text forms ------------------------------------------------------------------

TEST_F(DataTree, ValuesReadBackOnlyWhenTheWholeTextIsOneValueOfTheirKind)
{
    CContainer* c = vb->GetContainerByPath("/Globals", 0);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->SetByName("L", TVBRecordBuf::Long(7)), ERR_NOERR);
    ASSERT_EQ(c->SetByName("P", TVBRecordBuf::Point(1, 1)), ERR_NOERR);
    ASSERT_EQ(c->SetByName("R", TVBRecordBuf::Rect(1, 1, 1, 1)), ERR_NOERR);
    SetString(c, "S", "old");
    ASSERT_EQ(c->SetByName("C", TVBRecordBuf::Container(vb->GetRootContainer())), ERR_NOERR);
    const struct {
        const char* name;
        std::string text;
        int accepted;
        const char* shown;  // the value's text afterwards
    } cases[] = {
        {"L", "12", 1, "12"},
        {"L", "  -34  ", 1, "-34"},
        {"L", "+5", 1, "5"},
        {"L", "12 13", 0, "5"},
        {"L", "12x", 0, "5"},
        {"L", "", 0, "5"},
        {"L", "0x10", 0, "5"},
        // A number past its field's range is refused, never stored cut to
        // the range or wrapped.
        {"L", "2147483647", 1, "2147483647"},
        {"L", "2147483648", 0, "2147483647"},
        {"L", "-2147483648", 1, "-2147483648"},
        {"L", "-2147483649", 0, "-2147483648"},
        {"L", "99999999999", 0, "-2147483648"},
        {"L", "4294967296", 0, "-2147483648"},
        {"L", "-99999999999999999999999", 0, "-2147483648"},
        {"L", "00000000000000000000042", 1, "42"},
        {"P", "3, 4", 1, "3, 4"},
        {"P", "5,6", 1, "5, 6"},
        {"P", "70000, -1", 0, "5, 6"},
        {"P", "1 , 2", 0, "5, 6"},
        {"P", "1, 2, 3", 0, "5, 6"},
        {"P", "1", 0, "5, 6"},
        {"P", "32767, -32768", 1, "32767, -32768"},
        {"P", "32768, 0", 0, "32767, -32768"},
        {"P", "0, -32769", 0, "32767, -32768"},
        {"R", "1, 2, 3, 4", 1, "1, 2, 3, 4"},
        {"R", "1, 2, 3", 0, "1, 2, 3, 4"},
        {"R", "1, 2, 3, 4 5", 0, "1, 2, 3, 4"},
        {"R", "-32768, 0, 0, 32767", 1, "-32768, 0, 0, 32767"},
        {"R", "0, 0, 0, 32768", 0, "-32768, 0, 0, 32767"},
        {"R", "0, -40000, 0, 0", 0, "-32768, 0, 0, 32767"},
        {"S", "as typed, 12 ", 1, "as typed, 12 "},
        {"S", "", 1, ""},
        {"S", std::string(1023, 'x'), 1, nullptr},
        {"S", std::string(1024, 'y'), 0, nullptr},
        {"C", "1", 0, nullptr},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(std::string(t.name) + " <- \"" + t.text.substr(0, 40) + "\"");
        EXPECT_EQ(ParseVBValue(c, c->IdOf(t.name), t.text.c_str()), t.accepted);
        if (t.shown) {
            EXPECT_STREQ(FormatVBValue(vb, c->FindByName(t.name, 0)), t.shown);
        }
    }
    EXPECT_EQ(std::string(c->GetString("S")), std::string(1023, 'x')) << "the longest string is kept whole";
    EXPECT_EQ(ParseVBValue(c, c->IdOf("missing"), "1"), 0);
    vb->ReleaseContainer(c);
}

TEST_F(DataTree, AScriptShowsItsFirstLineFromItsFirst64Bytes)
{
    const struct {
        std::string source;
        const char* shown;
    } cases[] = {
        {"Write(1);\nWrite(2);\n", "Script: Write(1);..."},
        {"\nWrite(1);", "Script: ..."},
        {"", "Script: "},
        {std::string(64, 'a'), nullptr},             // no line feed within: the 64 bytes, no "..."
        {std::string(70, 'b') + "\n", nullptr},      // the line feed lies beyond what is read
        {std::string(63, 'c') + "\nmore", nullptr},  // the line feed is the 64th byte
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.source.substr(0, 20));
        PutScript("/Globals", "S", t.source);
        CContainer* c = vb->GetContainerByPath("/Globals", 0);
        const std::string shown = FormatVBValue(vb, c->FindByName("S", 0));
        vb->ReleaseContainer(c);
        if (t.shown)
            EXPECT_EQ(shown, t.shown);
        else if (t.source.size() == 64)
            EXPECT_EQ(shown, "Script: " + t.source);
        else if (t.source[0] == 'b')
            EXPECT_EQ(shown, "Script: " + std::string(64, 'b'));
        else
            EXPECT_EQ(shown, "Script: " + std::string(63, 'c') + "...");
    }
    // The other kinds, and one the palette does not know.
    EXPECT_STREQ(FormatVBValue(vb, TVBRecordBuf::Container(17)), "Container, handle 17");
    EXPECT_STREQ(FormatVBValue(vb, TVBRecordBuf::Long(-3)), "-3");
    EXPECT_STREQ(FormatVBValue(vb, TVBRecordBuf::Point(-1, 2)), "-1, 2");
    EXPECT_STREQ(FormatVBValue(vb, TVBRecordBuf::Rect(1, 2, 3, -4)), "1, 2, 3, -4");
    TVBRecordBuf other(9, 6);
    EXPECT_STREQ(FormatVBValue(vb, other), "Type 9, size 10");
    EXPECT_STREQ(FormatVBValue(vb, TVBRecordBuf::Script(0xFFFFF, 0)), "Script: ") << "a source that cannot be read";
}

TEST_F(DataTree, NamesAreMadeUniqueWithAndWithoutABlank)
{
    CContainer* c = vb->GetContainerByPath("/Globals", 0);
    const char* expected[] = {"New Long", "New Long (2)", "New Long (3)"};
    for (const char* e : expected) {
        char name[VBNAME_SIZE];
        MakeUniqueName(c, "New Long", name);
        EXPECT_STREQ(name, e);
        ASSERT_EQ(c->SetByName(name, TVBRecordBuf::Long(0)), ERR_NOERR);
    }
    const char* suffixed[] = {"NewHotSpot", "NewHotSpot(2)", "NewHotSpot(3)"};
    for (const char* e : suffixed) {
        char name[128] = "NewHotSpot";
        MakeUniqueNameSuffix(c, name, sizeof name);
        EXPECT_STREQ(name, e);
        ASSERT_EQ(c->SetByName(name, TVBRecordBuf::Long(0)), ERR_NOERR);
    }
    vb->ReleaseContainer(c);
}

TEST_F(DataTree, SignaturesComeFromTheContainerOrItsTemplateAndAreNeverCut)
{
    Section("/World", "Hall");
    CContainer* hall = vb->GetContainerByPath("/World/Hall", 0);
    ASSERT_NE(hall, nullptr);
    EXPECT_STREQ(GetScriptDescr(hall, "OnEntry"), "") << "no template yet";
    ASSERT_EQ(hall->SetTypedByName("Template", VBT_STRING, "PlaneView"), ERR_NOERR);
    EXPECT_STREQ(GetScriptDescr(hall, "OnClick"), "void, int x, int y, str name");
    u32 id;
    ASSERT_EQ(vb->NameToId("OnClick Descr", TRUE, &id), ERR_NOERR);
    ASSERT_EQ(hall->SetTypedById(id, VBT_STRING, "void, int x"), ERR_NOERR);
    EXPECT_STREQ(GetScriptDescr(hall, "OnClick"), "void, int x") << "the container's own comes first";
    const std::string longest = "void, str " + std::string(117, 'a');
    ASSERT_EQ(hall->SetTypedById(id, VBT_STRING, longest.c_str()), ERR_NOERR);
    EXPECT_EQ(GetScriptDescr(hall, "OnClick"), longest);
    ASSERT_EQ(hall->SetTypedById(id, VBT_STRING, (longest + "b").c_str()), ERR_NOERR);
    EXPECT_STREQ(GetScriptDescr(hall, "OnClick"), "void, int x, int y, str name")
        << "one too long is passed over, not cut";
    vb->ReleaseContainer(hall);
}

// ---- Paths --------------------------------------------------------------------------

TEST_F(DataTree, NodePathsAreWholeOrEmpty)
{
    TTreeNode root{}, a{}, b{};
    char rootText[] = "Root", aText[] = "World", bText[] = "Hall";
    root.pText = rootText;
    a.pText = aText;
    a.pParent = &root;
    b.pText = bText;
    b.pParent = &a;
    const struct {
        TTreeNode* node;
        int size;
        const char* path;
    } cases[] = {
        {&root, 256, ""}, {&a, 256, "/World"}, {&b, 256, "/World/Hall"}, {&b, 12, "/World/Hall"},
        {&b, 11, ""},     {&b, 7, ""},         {&a, 7, "/World"},
    };
    for (const auto& t : cases) {
        char out[256] = "junk";
        BuildNodePath(t.node, out, t.size);
        EXPECT_STREQ(out, t.path) << t.node->pText << " in " << t.size;
    }
}

// The edit mode's double click on an object asks the palette, through the
// tool's hook, for the object's path: the palette opens over the world's
// value base when it is closed, and the path is selected; without a world
// nothing opens.
TEST_F(DataTree, TheEditModesPathOpensThePaletteAtTheObject)
{
    Section("/World", "Hall");
    Section("/World/Hall", "Door");
    Put("/World/Hall/Door/Size", TVBRecordBuf::Long(3));
    ASSERT_NE(g_ToolHooks.pfnEditValuePath, nullptr);
    g_ToolHooks.pfnEditValuePath("/World/Hall/Door");
    EXPECT_EQ(Palette(), nullptr) << "no world";
    g_pWorld = new CGameWorld(g_pProject, g_pRootView);
    g_ToolHooks.pfnEditValuePath("/World/Hall/Door");
    ASSERT_NE(Palette(), nullptr);
    EXPECT_EQ(Palette()->GetValueBase(), g_pWorld->GetValueBase());
    Settle();
    EXPECT_EQ(Selected(), "Hall") << "the view's section";
    EXPECT_EQ(Path(), "/World/Hall/Door") << "with the object's row";
    g_ToolHooks.pfnEditValuePath("/World/Hall/Door/Size");
    Settle();
    EXPECT_EQ(Path(), "/World/Hall/Door/Size") << "the open palette goes there";
    delete g_pWorld;
    g_pWorld = nullptr;
}

TEST_F(DataTree, SelectPathOpensTheSectionsAndTheSelectedPathNamesThem)
{
    Section("/World", "Hall");
    Section("/World/Hall", "Door");
    Put("/World/Hall/Door/Size", TVBRecordBuf::Long(3));
    PutScript("/World/Hall/Door", "OnClick", "Write(1);\n");
    Open();
    EXPECT_EQ(Selected(), "Root");
    EXPECT_EQ(Path(), "/") << "the root and no field";
    List()->Select(0, true, false, false);
    EXPECT_EQ(Path(), "/Templates");

    ASSERT_EQ(Palette()->SelectPath("/World/Hall/Door/Size"), ERR_NOERR);
    Settle();
    EXPECT_EQ(Selected(), "Door");
    EXPECT_EQ(Path(), "/World/Hall/Door/Size");
    EXPECT_STREQ(Palette()->GetPendingField(), "") << "the field was found";

    // The same section again: the field is selected through the message.
    ASSERT_EQ(Palette()->SelectPath("/World/Hall/Door/OnClick"), ERR_NOERR);
    Settle();
    EXPECT_EQ(Path(), "/World/Hall/Door/OnClick");
    ASSERT_NE(Palette()->GetScriptWindow(), nullptr) << "a script field opens in the editor";
    EXPECT_STREQ(Palette()->GetScriptWindow()->GetName(), "OnClick");
    EXPECT_STREQ(Palette()->GetScriptWindow()->GetSource()->GetBuffer(), "Write(1);\n");

    EXPECT_EQ(Palette()->SelectPath("/World/hall/Door/Size"), NOTFOUND) << "labels compare with case";
    EXPECT_EQ(Palette()->SelectPath("/World/Hall/Missing"), ERR_NOERR);
    Settle();
    EXPECT_EQ(Selected(), "Hall");
    EXPECT_STREQ(Palette()->GetPendingField(), "Missing") << "kept while no row has the name";

    char small[12];
    ASSERT_EQ(Palette()->SelectPath("/World/Hall/Door/Size"), ERR_NOERR);
    Settle();
    Palette()->GetSelectedPath(small, sizeof small);
    EXPECT_STREQ(small, "/") << "the section's path does not fit";
    char cut[20];
    Palette()->GetSelectedPath(cut, sizeof cut);
    EXPECT_STREQ(cut, "/World/Hall/Door/Si") << "the field's name is cut to fit";
}

// ---- Tree keys -----------------------------------------------------------------------

TEST_F(DataTree, TheTreeKeysWalkTheVisibleNodes)
{
    Section("/World", "Hall");
    Section("/World", "Yard");
    Section("/World/Hall", "Door");
    Open();
    Desk()->SetFocus(Tree());
    const struct {
        u16 key;
        const char* selected;
    } steps[] = {
        {VK_UP, "Root"},        // nothing above the root
        {VK_DOWN, "Templates"}, // the first child of the open root
        {VK_DOWN, "World"},
        {VK_RIGHT, "World"},    // opens it
        {VK_RIGHT, "Hall"},     // into the open node
        {VK_RIGHT, "Hall"},     // opens Hall
        {VK_DOWN, "Door"},
        {VK_DOWN, "Yard"},      // past the end of Hall: its next sibling
        {VK_UP, "Door"},        // the previous sibling's last visible descendant
        {VK_LEFT, "Hall"},      // no children: the parent
        {VK_LEFT, "Hall"},      // open with children: closes
        {VK_DOWN, "Yard"},
        {VK_DOWN, "Globals"},
        {VK_DOWN, "Inventory"},
        {VK_DOWN, "Inventory"}, // the last row
        {VK_UP, "Globals"},
        {VK_LEFT, "Root"},
    };
    for (const auto& s : steps) {
        Key(s.key);
        EXPECT_EQ(Selected(), s.selected) << "after key " << s.key;
    }
    EXPECT_EQ(Rows().size(), 4u) << "the list shows the root again";
}

// ---- Making and editing values by keys and clicks -------------------------------------

TEST_F(DataTree, FieldsOfEveryKindAreMadeByKeysNamedAndValued)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(Palette()->SelectPath("/Globals/x") == ERR_NOERR);
    Settle();
    ASSERT_EQ(Selected(), "Globals");
    Desk()->SetFocus(List());
    // A long by its key: named first, then valued.
    Key('I', 'i');
    EXPECT_EQ(Palette()->GetEditMode(), VBEDIT_RENAMENEW);
    Type("Count");
    EXPECT_EQ(Palette()->GetEditMode(), VBEDIT_VALUENEW);
    Type("2 3");
    EXPECT_EQ(Boxes(), std::vector<std::string>{
                           "Error: Invalid value.\nAn Int is one whole number from -2147483648 to 2147483647, for "
                           "example 42."});
    EXPECT_EQ(Palette()->GetEditMode(), VBEDIT_VALUENEW) << "the edit stays open";
    Type(" 42 ");
    EXPECT_EQ(Palette()->GetEditMode(), VBEDIT_NOEDIT);
    EXPECT_EQ(Row(0), "Count\t42") << "shown as stored, without the blanks typed";
    // A string, a rect and a script by their keys, a point by the kind menu.
    Key('T', 't');
    Type("Name");
    Type(std::string(1024, 'z'));
    EXPECT_EQ(Boxes().size(), 2u) << "a string past 1,023 characters is refused";
    Type("Anna");
    Key('r', 'r');
    Type("Box");
    Type("1, 2, 3");
    ASSERT_EQ(Boxes().size(), 3u);
    EXPECT_EQ(Boxes()[1], "Error: Invalid value.\nA Text has at most 1,023 characters.");
    EXPECT_EQ(Boxes()[2], "Error: Invalid value.\nA Rect is four whole numbers: left, top, right, bottom, each from"
                          " -32768 to 32767, for example 430, 70, 530, 170.");
    Type("1, 2, 3, 4");
    Key('C', 'c');
    Key(VK_ESCAPE);  // the name stays
    Key(VK_ESCAPE);  // and the value edit, which a script has none of, too
    Button(VBEDIT_NEWFIELD);
    ASSERT_NE(g_pNewFieldMenu, nullptr);
    const char* kinds[] = {"Int", "Text", "Point", "Rect", "Script"};
    ASSERT_EQ(g_pNewFieldMenu->GetItemCount(), 5u);
    for (u32 i = 0; i < 5; ++i)
        EXPECT_STREQ(g_pNewFieldMenu->GetItem(i)->pszText, kinds[i]);
    g_pNewFieldMenu->SendMessage(Palette(), MSG_MENUCHOSEN, VBEDIT_NEWPOINT, 0, 0);
    Settle();
    EXPECT_EQ(g_pNewFieldMenu, nullptr);
    Type("At");
    Type("5, 6");
    // A section by its key, renamed.
    Key('s', 's');
    Type("Sub");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Count\t42", "Name\tAnna", "Box\t1, 2, 3, 4", "New Script\tScript: ",
                                                "At\t5, 6", "Sub\tContainer, handle " +
                                                                    std::to_string(List()->GetItem(5)->dwUser2)}));
    CContainer* g = vb->GetContainerByPath("/Globals", 0);
    EXPECT_EQ(g->GetLong("Count"), 42);
    EXPECT_STREQ(g->GetString("Name"), "Anna");
    EXPECT_EQ(g->GetRect("Box").bottom, 4);
    EXPECT_EQ(g->GetPoint("At").y, 6);
    EXPECT_TRUE(g->IsModified());
    vb->ReleaseContainer(g);
    EXPECT_TRUE(Boxes().size() == 3u);
}

TEST_F(DataTree, ANumberPastItsFieldIsRefusedWithTheRangeAndTheEditStaysOpen)
{
    Put("/Globals/I", TVBRecordBuf::Long(1));
    Put("/Globals/P", TVBRecordBuf::Point(1, 1));
    Put("/Globals/R", TVBRecordBuf::Rect(1, 1, 1, 1));
    Open();
    ASSERT_EQ(Palette()->SelectPath("/Globals/I"), ERR_NOERR);
    Settle();
    const struct {
        u32 row;
        const char* typed;
        const char* box;
        const char* shown;  // the row, unchanged
    } cases[] = {
        {0, "99999999999",
         "Error: Invalid value.\nAn Int is one whole number from -2147483648 to 2147483647, for example 42.", "I\t1"},
        {1, "70000, 2", "Error: Invalid value.\nA Point is two whole numbers: x, y, each from -32768 to 32767, for "
                        "example 10, 20.", "P\t1, 1"},
        {2, "0, 0, 32768, 5", "Error: Invalid value.\nA Rect is four whole numbers: left, top, right, bottom, each "
                              "from -32768 to 32767, for example 430, 70, 530, 170.", "R\t1, 1, 1, 1"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.typed);
        const size_t before = Boxes().size();
        ClickRow(t.row, 20);
        ClickRow(t.row, 150);
        ASSERT_EQ(Palette()->GetEditMode(), VBEDIT_VALUE);
        Type(t.typed);
        ASSERT_EQ(Boxes().size(), before + 1);
        EXPECT_EQ(Boxes().back(), t.box);
        EXPECT_EQ(Palette()->GetEditMode(), VBEDIT_VALUE) << "the edit stays open for another try";
        EXPECT_EQ(Row(t.row), t.shown) << "nothing stored";
        Key(VK_ESCAPE);
    }
    CContainer* g = vb->GetContainerByPath("/Globals", 0);
    EXPECT_EQ(g->GetLong("I"), 1);
    EXPECT_EQ(g->GetPoint("P").x, 1);
    EXPECT_EQ(g->GetRect("R").right, 1);
    vb->ReleaseContainer(g);
}

TEST_F(DataTree, ClicksLeftOfTheValueColumnRenameAndRightOfItEdit)
{
    for (const char* n : {"A", "B", "C"})
        Put((std::string("/Globals/") + n).c_str(), TVBRecordBuf::Long(1));
    Open();
    ASSERT_EQ(Palette()->SelectPath("/Globals/A"), ERR_NOERR);
    Settle();
    ClickRow(1, 20);  // selects B only
    EXPECT_EQ(Palette()->GetEditMode(), VBEDIT_NOEDIT);
    ClickRow(1, 99);  // again, left of 100 pixels: rename
    EXPECT_EQ(Palette()->GetEditMode(), VBEDIT_RENAME);
    Type("C");
    EXPECT_EQ(Boxes(), std::vector<std::string>{
                           "Error: A section or field with this name already exists. Try a different name."});
    Type("B");  // its own name: nothing happens, no box
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Palette()->GetEditMode(), VBEDIT_NOEDIT);
    ClickRow(1, 99);
    Type("Bee");
    EXPECT_EQ(Row(1), "Bee\t1");
    ClickRow(1, 100);  // right of it: the value
    EXPECT_EQ(Palette()->GetEditMode(), VBEDIT_VALUE);
    Type("9");
    EXPECT_EQ(Row(1), "Bee\t9");
    // Enter edits the value, F2 renames.
    Desk()->SetFocus(List());
    Key(VK_RETURN);
    EXPECT_EQ(Palette()->GetEditMode(), VBEDIT_VALUE);
    Key(VK_ESCAPE);
    EXPECT_EQ(Palette()->GetEditMode(), VBEDIT_NOEDIT);
    Key(VK_F1 + 1);
    EXPECT_EQ(Palette()->GetEditMode(), VBEDIT_RENAME);
    Key(VK_ESCAPE);
    CContainer* g = vb->GetContainerByPath("/Globals", 0);
    EXPECT_EQ(g->GetLong("Bee"), 9);
    EXPECT_EQ(g->FindByName("B", 0), nullptr);
    vb->ReleaseContainer(g);
}

// A click into the value column while the row's name is edited ends that
// edit before the click's own: the name field goes away, whether the click
// edits the value or opens a section, and what was typed is not kept.
// A click or a double click on the active row, as a hand makes them: the
// edit opens once the click cannot become a double click, so no press lands
// in the field, which starts with its whole text selected: typing replaces
// the value instead of adding to it.
TEST_F(DataTree, AClickedEditStartsWithTheWholeTextSelected)
{
    Put("/Globals/Count", TVBRecordBuf::Long(10));
    Put("/Globals/Box", TVBRecordBuf::Rect(0, 0, 0, 0));
    Open();
    ASSERT_EQ(Palette()->SelectPath("/Globals/Count"), ERR_NOERR);
    Settle();
    const struct {
        const char* what;
        const char* path;
        i16 dx;
        int clicks;
        u32 mode;
        const char* shown;
        const char* typed;
        const char* row;
    } cases[] = {
        {"a click on the value", "/Globals/Count", 120, 1, VBEDIT_VALUE, "10", "7", "Count\t7"},
        {"a double click on the value", "/Globals/Box", 120, 2, VBEDIT_VALUE, "0, 0, 0, 0", "4, 7, 5, 9",
         "Box\t4, 7, 5, 9"},
        {"a double click on the name", "/Globals/Count", 20, 2, VBEDIT_RENAME, "Count", "Score", "Score\t7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Palette()->SelectPath(c.path), ERR_NOERR);
        Settle();
        const u32 row = List()->GetSelected();
        HostClicks(row, c.dx, 1);  // makes the row the active one
        AutoClockAdvance(2000 * 1000);
        Settle();
        ASSERT_EQ(Palette()->GetEditMode(), VBEDIT_NOEDIT);
        HostClicks(row, c.dx, c.clicks);
        AutoClockAdvance(1000 * 1000);
        Settle();
        ASSERT_EQ(Palette()->GetEditMode(), c.mode);
        EXPECT_STREQ(Palette()->GetEdit()->GetBuffer(), c.shown);
        EXPECT_EQ(EditSelection(), c.shown);
        for (const char* t = c.typed; *t; ++t)
            Palette()->GetEdit()->OnKey(EV_CHAR, 0, static_cast<u16>(*t));
        EXPECT_STREQ(Palette()->GetEdit()->GetBuffer(), c.typed);
        Key(VK_RETURN);
        EXPECT_EQ(Palette()->GetEditMode(), VBEDIT_NOEDIT);
        EXPECT_EQ(Row(row), c.row);
        AutoClockAdvance(2000 * 1000);
    }
    EXPECT_TRUE(Boxes().empty());
}

// A teacher double-clicks a section's row: its first press selects the row
// and changes nothing under the pointer, so the double click arrives whole
// and the section opens, with no edit left over its row.
TEST_F(DataTree, ADoubleClickOnASectionOpensIt)
{
    Section("/Globals", "Door");
    Put("/Globals/Door/Size", TVBRecordBuf::Long(3));
    Open();
    ASSERT_EQ(Palette()->SelectPath("/Globals/Door"), ERR_NOERR);
    Settle();
    const u32 row = List()->GetSelected();
    HostClicks(row, 120, 1);  // makes the row the active one
    AutoClockAdvance(2000 * 1000);
    Settle();
    ASSERT_EQ(Selected(), "Globals");
    HostClicks(row, 120, 2);
    AutoClockAdvance(1000 * 1000);
    Settle();
    EXPECT_EQ(Selected(), "Door");
    EXPECT_EQ(Palette()->GetEditMode(), VBEDIT_NOEDIT);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Size\t3"}));
}

// An accepted value shows in its row as it was stored, the same as when the
// list is read again: a number without the blanks, sign or zeros typed
// around it, parts of a point or rectangle in their own form; a text is
// stored, and shown, exactly as typed.
TEST_F(DataTree, AnAcceptedValueShowsAsStored)
{
    Put("/Globals/I", TVBRecordBuf::Long(1));
    Put("/Globals/P", TVBRecordBuf::Point(0, 0));
    Put("/Globals/R", TVBRecordBuf::Rect(0, 0, 0, 0));
    CContainer* g = vb->GetContainerByPath("/Globals", 0);
    ASSERT_NE(g, nullptr);
    SetString(g, "S", "x");
    vb->ReleaseContainer(g);
    Open();
    const struct {
        const char* name;
        const char* typed;
        const char* shown;
    } cases[] = {
        {"I", " 42", "42"},         {"I", "42 ", "42"},          {"I", "  -7  ", "-7"},
        {"I", "+5", "5"},           {"I", "007", "7"},           {"P", " 5,6", "5, 6"},
        {"R", "1,2, 3,4 ", "1, 2, 3, 4"}, {"S", " as typed ", " as typed "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " <- \"" + c.typed + "\"");
        ASSERT_EQ(Palette()->SelectPath((std::string("/Globals/") + c.name).c_str()), ERR_NOERR);
        Settle();
        const u32 row = List()->GetSelected();
        ASSERT_NE(row, LIST_NONE);
        Desk()->SetFocus(List());
        Key(VK_RETURN);
        ASSERT_EQ(Palette()->GetEditMode(), VBEDIT_VALUE);
        Type(c.typed);
        EXPECT_EQ(Palette()->GetEditMode(), VBEDIT_NOEDIT);
        EXPECT_EQ(Row(row), std::string(c.name) + "\t" + c.shown);
        const std::vector<std::string> shown = Rows();
        Palette()->PostMessage(Palette(), MSG_VB_CONTAINERCHANGED, vb->FindPath("/Globals", 8, 0), 0, 0);
        Settle();
        EXPECT_EQ(Rows(), shown) << "as the list shows it when read again";
    }
    EXPECT_TRUE(Boxes().empty());
}

// What a teacher types into a row is not lost when the list is read again
// meanwhile (a script of the section stored, the section imported) or
// scrolls: the edit stays open on its value's row, and Enter stores it. A
// row scrolled out of sight, or another section shown by a search, stores
// what was typed as Enter does: a value refused keeps the edit open, on its
// row, in its section.
TEST_F(DataTree, WhatIsTypedIntoARowOutlivesTheListsBeingReadAgain)
{
    constexpr int kFields = 40;
    constexpr u16 kF2 = VK_F1 + 1;
    for (int i = 0; i < kFields; ++i) {
        char path[32];
        std::snprintf(path, sizeof path, "/Globals/F%02d", i);
        Put(path, TVBRecordBuf::Long(i));
    }
    Open();
    const u32 globals = vb->FindPath("/Globals", 8, 0);
    enum Meanwhile { kScriptStored, kImported, kScrolledAway, kFoundElsewhere };
    const struct {
        const char* what;
        Meanwhile meanwhile;
        u16 key;            // what opens the edit: Enter the value's, F2 the name's
        const char* typed;
        bool stored;        // by the event itself, as Enter stores
        const char* row;    // the row once Enter was pressed after
    } cases[] = {
        {"a script stored, a value", kScriptStored, VK_RETURN, "77", false, "F30\t77"},
        {"a script stored, a name", kScriptStored, kF2, "Renamed", false, "Renamed\t30"},
        {"imported", kImported, VK_RETURN, "-5", false, "F30\t-5"},
        {"scrolled away", kScrolledAway, VK_RETURN, "12", true, "F30\t12"},
        {"scrolled away, refused", kScrolledAway, VK_RETURN, "x", false, "F30\t30"},
        {"found elsewhere", kFoundElsewhere, VK_RETURN, "31", true, "F30\t31"},
        {"found elsewhere, refused", kFoundElsewhere, VK_RETURN, "1 2", false, "F30\t30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t boxes = Boxes().size();
        ASSERT_EQ(Palette()->SelectPath("/Globals/F30"), ERR_NOERR);
        Settle();
        const u32 row = List()->GetSelected();
        ASSERT_EQ(Row(row), "F30\t30");
        ASSERT_GT(List()->GetFirst(), 0u) << "the row lies below the first screenful";
        Desk()->SetFocus(List());
        Key(c.key);
        ASSERT_NE(Palette()->GetEditMode(), VBEDIT_NOEDIT);
        CUIText* edit = Palette()->GetEdit();
        edit->SetText(c.typed, false);

        switch (c.meanwhile) {
        case kScriptStored: Palette()->PostMessage(Palette(), MSG_VB_CONTAINERCHANGED, globals, 0, 0); break;
        case kImported: Palette()->PostMessage(Palette(), MSG_VB_REFRESH, 0, 0, 0); break;
        case kScrolledAway: List()->ScrollTo(0, true, true, true); break;
        case kFoundElsewhere: ASSERT_EQ(Palette()->SelectPath("/World"), ERR_NOERR); break;
        }
        Settle();
        CContainer* g = vb->GetContainerByPath("/Globals", 0);
        ASSERT_NE(g, nullptr);
        const bool refused = !c.stored && (c.meanwhile == kScrolledAway || c.meanwhile == kFoundElsewhere);
        if (c.stored) {
            EXPECT_EQ(Palette()->GetEditMode(), VBEDIT_NOEDIT);
            EXPECT_EQ(g->GetLong("F30"), std::atoi(c.typed));
            EXPECT_EQ(Boxes().size(), boxes);
        } else {
            // Open on its row, where the row is now, with the text typed.
            EXPECT_NE(Palette()->GetEditMode(), VBEDIT_NOEDIT);
            EXPECT_TRUE(edit->IsVisible());
            EXPECT_STREQ(edit->GetBuffer(), c.typed);
            EXPECT_EQ(Selected(), "Globals");
            ASSERT_EQ(Palette()->GetActiveItem(), static_cast<i32>(row));
            TRect r;
            ASSERT_EQ(List()->GetItemRect(row, &r), ERR_NOERR) << "the row in sight";
            EXPECT_EQ(edit->Rect().top, r.top);
            EXPECT_EQ(Boxes().size(), boxes + (refused ? 1u : 0u));
            if (refused) {
                EXPECT_EQ(Boxes().back().substr(0, 22), "Error: Invalid value.\n");
            }
            Key(VK_RETURN);
            if (refused)
                Key(VK_ESCAPE);
            EXPECT_EQ(Palette()->GetEditMode(), VBEDIT_NOEDIT);
            EXPECT_EQ(Row(row), c.row);
        }
        vb->ReleaseContainer(g);
        // As it was for the next case.
        if (c.key == kF2) {
            CContainer* back = vb->GetContainerByPath("/Globals", 0);
            ASSERT_EQ(back->RenameByName("Renamed", "F30"), ERR_NOERR);
            vb->ReleaseContainer(back);
        }
        Put("/Globals/F30", TVBRecordBuf::Long(30));
        ASSERT_EQ(Palette()->SelectPath("/Globals"), ERR_NOERR);
        Palette()->PostMessage(Palette(), MSG_VB_CONTAINERCHANGED, globals, 0, 0);
        Settle();
    }
}

// A teacher opens a section by Enter, clicks a row of the list shown then at
// the place of the row chosen before, and presses Enter: the row opens at
// once. The new list chose no row, so the click only chooses it (no rename
// or value edit starts), in the name column as in the value column; and a
// list read again after a script was stored holds no chosen row either.
TEST_F(DataTree, AClickThenEnterOpensARowOfAListShownAnew)
{
    Put("/Globals/A", TVBRecordBuf::Long(1));
    Section("/Globals", "Door");
    Put("/Globals/Door/Size", TVBRecordBuf::Long(3));
    Section("/Globals/Door", "Knob");  // at the place Door has in Globals
    Put("/Globals/Door/Knob/Turns", TVBRecordBuf::Long(2));
    Open();
    for (const i16 dx : {20, 120}) {
        SCOPED_TRACE(dx < 100 ? "clicked on the name" : "clicked on the value");
        ASSERT_EQ(Palette()->SelectPath("/Globals/Door"), ERR_NOERR);
        Settle();
        const u32 row = List()->GetSelected();
        ASSERT_EQ(Row(row).substr(0, 5), "Door\t");
        Desk()->SetFocus(List());
        Key(VK_RETURN);
        ASSERT_EQ(Selected(), "Door");
        EXPECT_EQ(List()->GetSelected(), LIST_NONE);
        EXPECT_EQ(Palette()->GetActiveItem(), -1) << "no chosen row that the list does not show";
        ASSERT_EQ(Row(row).substr(0, 5), "Knob\t");
        HostClicks(row, dx, 1);
        AutoClockAdvance(2000 * 1000);
        Settle();
        EXPECT_EQ(Palette()->GetEditMode(), VBEDIT_NOEDIT) << "the click only chooses the row";
        EXPECT_EQ(List()->GetSelected(), row);
        Key(VK_RETURN);
        EXPECT_EQ(Selected(), "Knob") << "the first Enter opens it";
        EXPECT_EQ(Palette()->GetEditMode(), VBEDIT_NOEDIT);
        EXPECT_EQ(Rows(), (std::vector<std::string>{"Turns\t2"}));
        EXPECT_EQ(Palette()->GetActiveItem(), -1);
    }
    // The list read again once a script of its section was stored.
    ASSERT_EQ(Palette()->SelectPath("/Globals/Door/Size"), ERR_NOERR);
    Settle();
    HostClicks(0, 120, 1);
    AutoClockAdvance(2000 * 1000);
    Settle();
    ASSERT_EQ(Palette()->GetActiveItem(), 0);
    ASSERT_EQ(Palette()->GetEditMode(), VBEDIT_NOEDIT);
    const u32 door = vb->FindPath("/Globals/Door", 13, 0);
    ASSERT_NE(door, 0u);
    Palette()->PostMessage(Palette(), MSG_VB_CONTAINERCHANGED, door, 0, 0);
    Settle();
    EXPECT_EQ(List()->GetSelected(), LIST_NONE);
    EXPECT_EQ(Palette()->GetActiveItem(), -1);
    HostClicks(0, 120, 1);
    AutoClockAdvance(2000 * 1000);
    Settle();
    EXPECT_EQ(Palette()->GetEditMode(), VBEDIT_NOEDIT) << "the click only chooses the row";
    EXPECT_TRUE(Boxes().empty());
}

// A new field's value edit opens by itself once the field is named (and
// a field's by Enter): the teacher clicks it as any value, and that first
// press keeps its whole text selected, so what is typed replaces the value.
// The next press puts the caret where it falls, as in any text field.
TEST_F(DataTree, TheFirstClickIntoAnEditThatOpenedByItselfKeepsItsTextSelected)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(Palette()->SelectPath("/Globals/x"), ERR_NOERR);
    Settle();
    // A click into the field where it shows (it runs on past the list), in
    // the middle or at its left end.
    auto clickEdit = [&](bool middle) {
        const TRect& r = Palette()->GetEdit()->Rect();
        const int right = std::min<int>(r.right, List()->Rect().right);
        HostClicksAt(middle ? (r.left + right) / 2 : r.left + 1, (r.top + r.bottom) / 2, 1);
        AutoClockAdvance(2000 * 1000);
        Settle();
    };
    auto typeKeys = [&](const char* text) {
        for (const char* t = text; *t; ++t)
            Palette()->GetEdit()->OnKey(EV_CHAR, 0, static_cast<u16>(*t));
    };
    const struct {
        u32 button;
        const char* name;
        const char* shown;
        const char* typed;
    } cases[] = {
        {VBEDIT_NEWRECT, "Box", "0, 0, 0, 0", "430, 70, 530, 170"},
        {VBEDIT_NEWLONG, "Count", "0", "10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Button(c.button);
        ASSERT_EQ(Palette()->GetEditMode(), VBEDIT_RENAMENEW);
        Type(c.name);
        ASSERT_EQ(Palette()->GetEditMode(), VBEDIT_VALUENEW);
        clickEdit(true);
        ASSERT_EQ(Palette()->GetEditMode(), VBEDIT_VALUENEW);
        EXPECT_EQ(EditSelection(), c.shown);
        typeKeys(c.typed);
        EXPECT_STREQ(Palette()->GetEdit()->GetBuffer(), c.typed);
        Key(VK_RETURN);
        EXPECT_EQ(Palette()->GetEditMode(), VBEDIT_NOEDIT);
        EXPECT_EQ(Row(List()->GetSelected()), std::string(c.name) + "\t" + c.typed);
    }
    EXPECT_TRUE(Boxes().empty());
    // Enter opens the selected field's value: the first click keeps it
    // selected, the second puts the caret and what is typed goes in there.
    Desk()->SetFocus(List());
    Key(VK_RETURN);
    ASSERT_EQ(Palette()->GetEditMode(), VBEDIT_VALUE);
    clickEdit(true);
    EXPECT_EQ(EditSelection(), "10");
    clickEdit(false);
    EXPECT_EQ(EditSelection(), "") << "the second press is the field's";
    EXPECT_EQ(Palette()->GetEditMode(), VBEDIT_VALUE);
    typeKeys("5");
    EXPECT_STREQ(Palette()->GetEdit()->GetBuffer(), "510") << "typed where the caret went";
    Key(VK_ESCAPE);
    CContainer* g = vb->GetContainerByPath("/Globals", 0);
    EXPECT_EQ(g->GetRect("Box").left, 430);
    EXPECT_EQ(g->GetRect("Box").bottom, 170);
    EXPECT_EQ(g->GetLong("Count"), 10);
    vb->ReleaseContainer(g);
}

TEST_F(DataTree, AClickOnTheValueWhileRenamingEndsTheRename)
{
    Section("/World", "Hall");
    Section("/World/Hall", "Door");
    Put("/World/Size", TVBRecordBuf::Long(3));
    Open();
    ASSERT_EQ(Palette()->SelectPath("/World/Size"), ERR_NOERR);
    Settle();
    auto rowOf = [&](const std::string& name) {
        for (u32 i = 0; i < List()->GetCount(); ++i)
            if (Row(i).rfind(name + "\t", 0) == 0)
                return i;
        return LIST_NONE;
    };
    const u32 size = rowOf("Size"), hall = rowOf("Hall");
    ASSERT_NE(size, LIST_NONE);
    ASSERT_NE(hall, LIST_NONE);
    ClickRow(size, 20);
    ClickRow(size, 20);
    ASSERT_EQ(Palette()->GetEditMode(), VBEDIT_RENAME);
    Palette()->GetEdit()->SetText("Width", false);
    ClickRow(size, 100);
    EXPECT_EQ(Palette()->GetEditMode(), VBEDIT_VALUE);
    EXPECT_STREQ(Palette()->GetEdit()->GetBuffer(), "3") << "the value's edit, not the name's";
    Key(VK_ESCAPE);
    EXPECT_FALSE(Palette()->GetEdit()->IsVisible());

    ClickRow(hall, 20);
    ClickRow(hall, 20);
    ASSERT_EQ(Palette()->GetEditMode(), VBEDIT_RENAME);
    ClickRow(hall, 100);
    EXPECT_EQ(Selected(), "Hall") << "the section opened";
    EXPECT_EQ(Palette()->GetEditMode(), VBEDIT_NOEDIT);
    EXPECT_FALSE(Palette()->GetEdit()->IsVisible()) << "the name's field stayed over the section's rows";
    EXPECT_EQ(Desk()->GetFocus(), List());
    EXPECT_EQ(Rows(), std::vector<std::string>{"Door\tContainer, handle " +
                                               std::to_string(vb->FindPath("/World/Hall/Door", 16, 0))});
    CContainer* w = vb->GetContainerByPath("/World", 0);
    EXPECT_EQ(w->GetLong("Size"), 3);
    EXPECT_EQ(w->FindByName("Width", 0), nullptr);
    vb->ReleaseContainer(w);
}

TEST_F(DataTree, ALongValueIsCutOnTheScreenOnly)
{
    const std::string text(600, 'q');
    CContainer* g = vb->GetContainerByPath("/Globals", 0);
    SetString(g, "Long", text);
    vb->ReleaseContainer(g);
    Open();
    ASSERT_EQ(Palette()->SelectPath("/Globals/Long"), ERR_NOERR);
    Settle();
    EXPECT_EQ(Row(0), "Long\t" + std::string(250, 'q'));
    Desk()->SetFocus(List());
    Key(VK_RETURN);
    EXPECT_EQ(std::string(Palette()->GetEdit()->GetBuffer()), text) << "the edit gets the whole value";
    Key(VK_RETURN);
    g = vb->GetContainerByPath("/Globals", 0);
    EXPECT_EQ(std::string(g->GetString("Long")), text);
    vb->ReleaseContainer(g);
}

TEST_F(DataTree, DeleteTwiceOnTheSecondOfThreeFieldsRemovesItAndTheThird)
{
    for (const char* n : {"A", "B", "C"})
        Put((std::string("/Globals/") + n).c_str(), TVBRecordBuf::Long(1));
    Section("/Globals", "Sub");
    Open();
    ASSERT_EQ(Palette()->SelectPath("/Globals/A"), ERR_NOERR);
    Settle();
    ClickRow(1, 20);
    Desk()->SetFocus(List());
    Key(VK_DELETE);
    EXPECT_EQ(Rows().size(), 3u);
    EXPECT_EQ(Row(1), "C\t1");
    Key(VK_DELETE);
    ASSERT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Row(1).substr(0, 4), "Sub\t");
    EXPECT_TRUE(Boxes().empty()) << "fields go without a question";
    // A section asks; Cancel keeps it, OK deletes it with its node.
    AutoBoxAnswer(IDCANCEL);
    Key(VK_DELETE);
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Confirm: Do you want to delete the section Sub?"});
    TTreeNode* globals = Tree()->GetSelected();
    Tree()->Expand(globals, false, true);
    ASSERT_NE(globals->pFirstChild, nullptr);
    AutoBoxAnswer(IDOK);
    Key(VK_DELETE);
    EXPECT_EQ(Rows(), std::vector<std::string>{"A\t1"});
    EXPECT_EQ(globals->pFirstChild, nullptr);
    Key(VK_DELETE);  // past the last row: nothing
    EXPECT_EQ(Rows().size(), 1u);
    CContainer* g = vb->GetContainerByPath("/Globals", 0);
    EXPECT_EQ(g->FindByName("B", 0), nullptr);
    EXPECT_EQ(g->FindByName("Sub", 0), nullptr);
    vb->ReleaseContainer(g);
}

// ---- Sections from templates ---------------------------------------------------------------

TEST_F(DataTree, ASectionFromATemplateCopiesItsListedFields)
{
    // A template of its own: fields to copy, one the template lacks, one
    // whose name is too long for the buffer, and a section reference.
    Section("/Templates", "Lamp");
    Put("/Templates/Lamp/Power", TVBRecordBuf::Long(60));
    Put("/Templates/Lamp/Spot", TVBRecordBuf::Point(3, 4));
    Section("/Templates/Lamp", "Parts");
    const std::string longName(100, 'n');
    CContainer* lamp = vb->GetContainerByPath("/Templates/Lamp", 0);
    SetString(lamp, "Copy Fields", "Power; Spot,\tMissing, Parts," + longName + ",Template");
    vb->ReleaseContainer(lamp);
    Section("/World", "Hall");
    CContainer* hall = vb->GetContainerByPath("/World/Hall", 0);
    ASSERT_EQ(hall->SetTypedByName("Template", VBT_STRING, "PlaneView"), ERR_NOERR);
    vb->ReleaseContainer(hall);
    CContainer* pv = vb->GetContainerByPath("/Templates/PlaneView", 0);
    u32 allowed;
    ASSERT_EQ(vb->NameToId("AllowedObjects", TRUE, &allowed), ERR_NOERR);
    ASSERT_EQ(pv->SetTypedById(allowed, VBT_STRING, "HotSpot, Lamp, Nothing"), ERR_NOERR);
    vb->ReleaseContainer(pv);

    Open();
    ASSERT_EQ(Palette()->SelectPath("/World/Hall/x"), ERR_NOERR);
    Settle();
    Button(VBEDIT_FROMTEMPLATE);
    ASSERT_NE(g_pNewFieldMenu, nullptr);
    ASSERT_EQ(g_pNewFieldMenu->GetItemCount(), 2u) << "the allowed objects that are templates";
    EXPECT_STREQ(g_pNewFieldMenu->GetItem(0)->pszText, "HotSpot");
    EXPECT_STREQ(g_pNewFieldMenu->GetItem(1)->pszText, "Lamp");
    const u32 lampId = g_pNewFieldMenu->GetItem(1)->dwCommand;
    g_pNewFieldMenu->SendMessage(Palette(), MSG_MENUCHOSEN, lampId, 0, 0);
    Settle();
    EXPECT_EQ(Palette()->GetEditMode(), VBEDIT_RENAMENEW);
    Key(VK_RETURN);  // the name kept: the section opens in the tree
    EXPECT_EQ(Selected(), "NewLamp");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Power\t60", "Spot\t3, 4",
                                                "Parts\tContainer, handle " + std::to_string(List()->GetItem(2)->dwUser2)}))
        << "Template went with the listed name the template lacks";
    // The copied section is referenced twice now.
    u8 head[8];
    u32 size;
    ASSERT_EQ(VBReadHead(vb->GetStorage(), static_cast<u32>(List()->GetItem(2)->dwUser2), head, &size), ERR_NOERR);
    vb->GetCache()->Purge(0);
    ASSERT_EQ(VBReadHead(vb->GetStorage(), static_cast<u32>(List()->GetItem(2)->dwUser2), head, &size), ERR_NOERR);
    EXPECT_EQ(ReadU32LE(head + 4), 2u);

    // The second one gets the suffix without a blank.
    ASSERT_EQ(Palette()->SelectPath("/World/Hall/x"), ERR_NOERR);
    Settle();
    Button(VBEDIT_FROMTEMPLATE);
    g_pNewFieldMenu->SendMessage(Palette(), MSG_MENUCHOSEN, lampId, 0, 0);
    Settle();
    Key(VK_ESCAPE);
    EXPECT_EQ(Row(2).substr(0, 12), "NewLamp(2)\tC");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(DataTree, ASectionNameThatWouldPass63CharactersIsRefused)
{
    const std::string name(61, 'T');
    Section("/Templates", name.c_str());
    Open();
    ASSERT_EQ(Palette()->SelectPath("/World/x"), ERR_NOERR);
    Settle();
    Button(VBEDIT_FROMTEMPLATE);
    ASSERT_NE(g_pNewFieldMenu, nullptr);
    const u32 id = g_pNewFieldMenu->GetItem(g_pNewFieldMenu->GetItemCount() - 1)->dwCommand;
    const size_t before = Rows().size();
    g_pNewFieldMenu->SendMessage(Palette(), MSG_MENUCHOSEN, id, 0, 0);
    Settle();
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Rows().size(), before) << "nothing made";
}

// ---- Import and Export -------------------------------------------------------------------------

TEST_F(DataTree, ExportAndImportRoundTripAndAFailedImportChangesNothing)
{
    Section("/Globals", "Sub");
    Put("/Globals/Sub/Deep", TVBRecordBuf::Long(5));
    Put("/Globals/N", TVBRecordBuf::Long(1));
    PutScript("/Globals", "Go", "Write(1);\n");
    Open();
    ASSERT_EQ(Palette()->SelectPath("/Globals/N"), ERR_NOERR);
    Settle();
    const u32 subHandle = vb->FindPath("/Globals/Sub", 12, 0);

    AutoFileDialogAnswer("C:\\out.ini");
    Command(CMD_EXPORT);
    const std::string exported = Slurp(sb.Host("out.ini"));
    EXPECT_NE(exported.find("Deep=long:5"), std::string::npos) << exported;

    // A broken file: nothing of the section changes.
    sb.Put("bad.ini", "[/]\r\nN=long:2\r\nOdd=other\r\n");
    AutoFileDialogAnswer("C:\\bad.ini");
    AutoBoxAnswer(IDOK);
    Command(CMD_IMPORT);
    auto boxes = AutoBoxesShown();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Replace section?");
    EXPECT_EQ(boxes[1].text, "Cannot import");
    CContainer* g = vb->GetContainerByPath("/Globals", 0);
    EXPECT_EQ(g->GetLong("N"), 1);
    EXPECT_NE(g->FindByName("Sub", 0), nullptr);
    vb->ReleaseContainer(g);
    EXPECT_EQ(vb->FindPath("/Globals/Sub", 12, 0), subHandle);

    // Changed, then imported again: the file's values in place of the new.
    g = vb->GetContainerByPath("/Globals", 0);
    ASSERT_EQ(g->SetByName("Extra", TVBRecordBuf::Long(3)), ERR_NOERR);
    vb->ReleaseContainer(g);
    AutoFileDialogAnswer("C:\\out.ini");
    AutoBoxAnswer(IDOK);
    Command(CMD_IMPORT);
    EXPECT_EQ(AutoBoxesShown().size(), 3u);
    Settle();
    EXPECT_EQ(Rows().size(), 3u);
    g = vb->GetContainerByPath("/Globals", 0);
    EXPECT_EQ(g->FindByName("Extra", 0), nullptr);
    EXPECT_EQ(g->GetLong("N"), 1);
    vb->ReleaseContainer(g);
    CContainer* sub = vb->GetContainerByPath("/Globals/Sub", 0);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetLong("Deep"), 5);
    vb->ReleaseContainer(sub);
    EXPECT_NE(Tree()->GetSelected()->pFirstChild, nullptr) << "the sub-tree is read again";
    // The same export again is byte for byte the first.
    AutoFileDialogAnswer("C:\\again.ini");
    Command(CMD_EXPORT);
    EXPECT_EQ(Slurp(sb.Host("again.ini")), exported);
    // Cancelled at the question: nothing.
    AutoFileDialogAnswer("C:\\bad.ini");
    AutoBoxAnswer(IDCANCEL);
    Command(CMD_IMPORT);
    EXPECT_EQ(AutoBoxesShown().size(), 4u);
}

// Import into Root puts the file in the place of everything, the project's
// stamp of the natives included, which a world's text does not hold: the
// stamp is the tool's again afterwards, whatever the file says (its scripts
// are text without code), and the question is asked as a question.
TEST_F(DataTree, ImportIntoRootKeepsTheStampOfTheNatives)
{
    const i32 stamp = static_cast<i32>(g_ScriptRuntime.m_dwStamp);
    ASSERT_NE(stamp, 0);
    Open();
    auto rootLong = [&](const char* name) -> std::string {
        CContainer* root = vb->GetContainer(vb->GetRootContainer());
        const bool has = root->FindByName(name, VBT_LONG) != nullptr;
        const i32 v = root->GetLong(name);
        vb->ReleaseContainer(root);
        return has ? std::to_string(v) : "none";
    };
    ASSERT_EQ(KindCast<CVBContainer>(Palette()->GetCurrentContainer())->GetHandle(), vb->GetRootContainer()) << "Root is chosen";
    for (const char* text : {"[/]\r\nWorld=container\r\nN=long:7\r\n[/World/]\r\nM=long:1\r\n",
                             "[/]\r\nScriptVersion=long:0\r\nN=long:7\r\nWorld=container\r\n[/World/]\r\nM=long:1\r\n"}) {
        SCOPED_TRACE(text);
        sb.Put("world.ini", text);
        AutoFileDialogAnswer("C:\\world.ini");
        AutoBoxAnswer(IDOK);
        const size_t before = AutoBoxesShown().size();
        Command(CMD_IMPORT);
        Settle();
        const auto boxes = AutoBoxesShown();
        ASSERT_EQ(boxes.size(), before + 1);
        EXPECT_EQ(boxes.back().text, "Replace section?");
        EXPECT_EQ(boxes.back().caption, "Import sub-tree");
        EXPECT_NE(boxes.back().style & MB_ICONQUESTION, 0u);
        EXPECT_EQ(rootLong("N"), "7") << "imported";
        EXPECT_EQ(rootLong("ScriptVersion"), std::to_string(stamp));
    }
    // Into a section: the stamp stays where it is, and the section gets none.
    ASSERT_EQ(Palette()->SelectPath("/World/M"), ERR_NOERR);
    Settle();
    sb.Put("world.ini", "[/]\r\nK=long:2\r\n");
    AutoFileDialogAnswer("C:\\world.ini");
    AutoBoxAnswer(IDOK);
    Command(CMD_IMPORT);
    Settle();
    CContainer* world = vb->GetContainerByPath("/World", 0);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->GetLong("K"), 2);
    EXPECT_EQ(world->FindByName("ScriptVersion", 0), nullptr);
    vb->ReleaseContainer(world);
    EXPECT_EQ(rootLong("ScriptVersion"), std::to_string(stamp));
}

TEST_F(DataTree, TheCommandTogglesThePaletteAndClosingTheProjectClosesIt)
{
    PutScript("/Globals", "Go", "Write(1);\n");
    Open();
    ASSERT_EQ(Palette()->SelectPath("/Globals/Go"), ERR_NOERR);
    Settle();
    ASSERT_NE(Palette()->GetScriptWindow(), nullptr);
    EXPECT_EQ(CountScriptWindows(), 1u);
    Command(CMD_DATA_TREE);
    EXPECT_EQ(Palette(), nullptr);
    EXPECT_EQ(CountScriptWindows(), 1u) << "the editor holds its script itself";
    Open();
    Command(CMD_DATA_TREE);
    EXPECT_EQ(Palette(), nullptr);
    EXPECT_NE(ini->GetString("DialogRects", "VBEdit"), nullptr) << "closed by the command: its place kept";
    Open();
    Command(CMD_CLOSE_PROJECT);
    EXPECT_EQ(g_pVBEditor, nullptr);
    EXPECT_EQ(CountScriptWindows(), 0u);
    Command(CMD_DATA_TREE);
    EXPECT_EQ(g_pVBEditor, nullptr) << "no project, no palette";
}

// Under a real X server: the palette with a few fields, photographed from
// the screen with a script open in the editor (artefacts/data_tree.png)
// for people to look at.
class DataTreeShot : public DataTree {
public:
    void TestBody() override {}
    int Shoot(const std::string& png)
    {
        SetUp();
        Section("/World", "Hall");
        Put("/World/Hall/Count", TVBRecordBuf::Long(42));
        Put("/World/Hall/At", TVBRecordBuf::Point(120, 80));
        Put("/World/Hall/Box", TVBRecordBuf::Rect(10, 20, 110, 220));
        CContainer* hall = vb->GetContainerByPath("/World/Hall", 0);
        hall->SetTypedByName("Template", VBT_STRING, "PlaneView");
        vb->ReleaseContainer(hall);
        PutScript("/World/Hall", "OnClick", "Write(\"click\");\nWrite(2);\n");
        Command(CMD_DATA_TREE);
        if (!Palette())
            return 20;
        Palette()->SelectPath("/World/Hall/OnClick");
        Settle();
        for (int i = 0; i < 30; ++i) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const int code = testsupport::RunProgram({"import", "-window", "root", png});
        TearDown();
        return code == 0 && g_pVBEditor == nullptr ? 0 : 21;
    }
};

CHILD_ROLE(xvfb_data_tree)
{
    DataTreeShot shot;
    return shot.Shoot(arg);
}

TEST(DataTreeXvfb, ThePaletteOnARealScreen)
{
    if (!testsupport::OnPath("xvfb-run"))
        GTEST_SKIP() << "xvfb-run is missing (Debian package xvfb): no screenshot under a real X server";
    ASSERT_TRUE(testsupport::OnPath("import")) << "ImageMagick's import is missing (Debian package imagemagick)";
    const std::string dir = std::string(TEST_BINARY_DIR) + "/artefacts";
    fs::create_directories(dir);
    const std::string png = dir + "/data_tree.png";
    fs::remove(png);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const int code = testsupport::RunProgram({"xvfb-run", "-a", "-s", "-screen 0 1280x768x24", self},
                                             {"MBTEST_CHILD_ROLE=xvfb_data_tree", "MBTEST_CHILD_ARG=" + png,
                                              "SDL_VIDEODRIVER=x11"});
    ASSERT_EQ(code, 0) << "the program under Xvfb failed";
    EXPECT_TRUE(fs::exists(png));
}

}  // namespace
