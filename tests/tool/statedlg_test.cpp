// The game status palette: the lines of the world's variables with a text
// form, their refresh every second (not while a value is edited, and not
// after the palette has gone), the edit over a value by a second click
// (digits only for an int, a point stored or refused, an item's inventory
// flag), sorting that keeps the selected line, the names cut at 147 pixels,
// the place kept by its close button, and the palette closed with the world
// it shows.
#include "tool/statedlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/container.h"
#include "game/project.h"
#include "game/runstate.h"
#include "game/vartext.h"
#include "game/world.h"
#include "platform/automation.h"
#include "script/values.h"
#include "srclib/gfx/font.h"
#include "srclib/gfx/graphics.h"
#include "srclib/gfx/memdc.h"
#include "srclib/texttest.h"
#include "srclib/ui/uilist.h"
#include "srclib/ui/uimsg.h"
#include "srclib/ui/uitext.h"
#include "support/memterm.h"
#include "support/testsupport.h"
#include "tool/infodlg.h"
#include "tool/scriptwnd.h"
#include "tool/toolmenu.h"
#include "tool/toolstate.h"
#include "toolfixture.h"

namespace {

constexpr u16 kReturn = 13, kEscape = 27;

class StatePalette : public tooltest::ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        PutToolInterface();
        OpenProject();
        Set("/Globals/", "Score", TVBRecordBuf::Long(42));
        Set("/Globals/", "spot", TVBRecordBuf::Point(3, 4));
        Set("/Globals/", "Area", TVBRecordBuf::Rect(1, 2, 3, 4));
        CValueBase* vb = g_pProject->GetValueBase();
        CContainer* globals = vb->GetContainerByPath("/Globals/", 0);
        ASSERT_NE(globals, nullptr);
        ASSERT_EQ(SetStringIn(globals, "Hero", "Mia"), ERR_NOERR);
        vb->ReleaseContainer(globals);
        const u32 key = vb->NewContainer();
        ASSERT_EQ(vb->AddChild(key, vb->FindPath("/Inventory/", 11, 0), "Key"), ERR_NOERR);
        Command(CMD_NEW_GAME);
        ASSERT_NE(g_pWorld, nullptr);
    }

    static void Set(const char* path, const char* name, const TVBRecordBuf& value)
    {
        CValueBase* vb = g_pProject->GetValueBase();
        CContainer* c = vb->GetContainerByPath(path, 0);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->SetByName(name, value), ERR_NOERR);
        vb->ReleaseContainer(c);
    }

    CStateDialog* Palette() const { return static_cast<CStateDialog*>(g_pStateDialog); }
    CUISList* List() const { return Palette()->GetList(); }
    CUIText* Field() const { return Palette()->GetChild<CUIText>(STATEDLG_EDIT); }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> v;
        for (u32 i = 0; i < List()->GetCount(); ++i)
            v.push_back(List()->GetItem(i)->pszText);
        return v;
    }
    u32 IndexOf(const std::string& prefix) const
    {
        for (u32 i = 0; i < List()->GetCount(); ++i)
            if (std::string(List()->GetItem(i)->pszText).rfind(prefix, 0) == 0)
                return i;
        ADD_FAILURE() << "no line " << prefix;
        return LIST_NONE;
    }
    // A click of the mouse on the line, as the list takes it.
    void ClickLine(u32 index)
    {
        TRect rc;
        ASSERT_EQ(List()->GetItemRect(index, &rc), ERR_NOERR);
        List()->OnMouse(0x111, TPoint{static_cast<i16>(rc.left + 20), static_cast<i16>((rc.top + rc.bottom) / 2)});
        RunQueue();
    }
    // A click of the mouse on the palette's button, as the button takes it.
    void ClickButton(u32 id)
    {
        CWindow* button = Palette()->FindChild(id);
        ASSERT_NE(button, nullptr) << std::hex << id;
        const TPoint c{static_cast<i16>((button->Rect().left + button->Rect().right) / 2),
                       static_cast<i16>((button->Rect().top + button->Rect().bottom) / 2)};
        for (u32 code : {EV_MOUSEMOVE, EV_LBUTTONDOWN, EV_LBUTTONUP})
            button->OnMouse(code, c);
        RunQueue();
    }
    void Type(const char* text)
    {
        for (const char* p = text; *p; ++p)
            Field()->OnKey(EV_CHAR, 0, static_cast<u8>(*p));
    }
    void Key(u16 key)
    {
        Field()->OnKey(EV_KEYDOWN, key, 0);
        RunQueue();
    }
    bool Editing() const { return Field()->IsVisible() && Palette()->IsEditing(); }
    static GameVarRecord* Var(const char* name)
    {
        GameVarRecord* v = g_pWorld->FindGlobal(name);
        return v ? v : g_pWorld->FindItem(name);
    }
    // A second of the game passes.
    void Second()
    {
        AutoClockAdvance(1000 * 1000);
        RunQueue();
    }
    u32 QueuedRefreshes() const
    {
        u32 n = 0;
        for (u32 pos = 1; pos <= g_pDesktopQueue->GetCount(); ++pos) {
            const TMessage* m = g_pDesktopQueue->GetAt(pos);
            n += m->dwCode == MSG_STATEREFRESH && m->wKind != MSGKIND_CANCELLED;
        }
        return n;
    }
};

TEST_F(StatePalette, ListsTheVariablesWithATextFormInTheWorldsOrder)
{
    Command(CMD_STATE_PALETTE);
    ASSERT_NE(Palette(), nullptr);
    std::vector<std::string> want;
    for (u32 i = 0; i < g_pWorld->GetVarCount(); ++i)
        if (const char* line = VarToText(&g_pWorld->GetVars()[i], 1))
            want.push_back(line);
    EXPECT_EQ(Lines(), want);
    EXPECT_EQ(want.size(), 5u);
    for (const char* line : {"Score\t42", "spot\t3, 4", "Area\t1, 2, 3, 4", "Hero\tMia", "Key(item)\tIn inventory: NO"})
        EXPECT_NE(std::find(want.begin(), want.end(), line), want.end()) << line;
    // Each line knows its variable.
    for (u32 i = 0; i < List()->GetCount(); ++i)
        EXPECT_STREQ(VarToText(&g_pWorld->GetVars()[List()->GetItem(i)->dwUser1], 1), List()->GetItem(i)->pszText);
    EXPECT_FALSE(Field()->IsVisible());

    // The command toggles it; without a world it does not open.
    Command(CMD_STATE_PALETTE);
    EXPECT_EQ(Palette(), nullptr);
    delete g_pWorld;
    g_pWorld = nullptr;
    Command(CMD_STATE_PALETTE);
    EXPECT_EQ(Palette(), nullptr);
}

TEST_F(StatePalette, AChangedValueShowsWithinASecondUnlessAValueIsEdited)
{
    Command(CMD_STATE_PALETTE);
    ASSERT_NE(Palette(), nullptr);
    const u32 score = IndexOf("Score\t");
    WriteI32LE(GameVarValue(Var("Score"), 4), 12345);
    TextToVar("A much longer name than Mia", Var("Hero"));
    EXPECT_EQ(List()->GetItem(score)->pszText, std::string("Score\t42"));
    AutoClockAdvance(999 * 1000);
    RunQueue();
    EXPECT_EQ(List()->GetItem(score)->pszText, std::string("Score\t42"));
    AutoClockAdvance(1000);
    RunQueue();
    EXPECT_EQ(List()->GetItem(score)->pszText, std::string("Score\t12345"));
    EXPECT_EQ(List()->GetItem(IndexOf("Hero"))->pszText, std::string("Hero\tA much longer name than Mia"));
    EXPECT_EQ(QueuedRefreshes(), 1u) << "one refresh waits for the next second";

    // While a value is edited the lines stay; the refresh goes on after it.
    const u32 spot = IndexOf("spot");
    ClickLine(spot);
    ClickLine(spot);
    ASSERT_TRUE(Editing());
    WriteI32LE(GameVarValue(Var("Score"), 4), 7);
    Second();
    EXPECT_EQ(List()->GetItem(score)->pszText, std::string("Score\t12345"));
    Key(kEscape);
    EXPECT_FALSE(Editing());
    Second();
    EXPECT_EQ(List()->GetItem(score)->pszText, std::string("Score\t7"));

    // The palette's refresh goes with it.
    Command(CMD_STATE_PALETTE);
    EXPECT_EQ(Palette(), nullptr);
    EXPECT_EQ(QueuedRefreshes(), 0u);
}

TEST_F(StatePalette, ASecondClickEditsTheValueInPlace)
{
    Command(CMD_STATE_PALETTE);
    ASSERT_NE(Palette(), nullptr);
    const u32 spot = IndexOf("spot");
    ClickLine(spot);
    EXPECT_FALSE(Editing()) << "a first click only selects";
    EXPECT_EQ(List()->GetSelected(), spot);
    ClickLine(spot);
    ASSERT_TRUE(Editing());
    EXPECT_STREQ(Field()->GetBuffer(), "3, 4");
    EXPECT_EQ(Field()->GetSelStart(), 0u);
    EXPECT_EQ(Field()->GetSelEnd(), 4u);
    EXPECT_EQ(Palette()->GetDesktop()->GetFocus(), Field());
    EXPECT_FALSE(Field()->HasStyle(TS_NUMBER));
    // Over the value, to the list's right edge, framed 2 pixels around.
    TRect item;
    ASSERT_EQ(List()->GetItemRect(spot, &item), ERR_NOERR);
    EXPECT_EQ(Field()->Rect().left, item.left + 150);
    EXPECT_EQ(Field()->Rect().right, List()->Rect().right);
    CWindow* frame = Palette()->FindChild(STATEDLG_EDITFRAME);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsVisible());
    EXPECT_EQ(frame->Rect().left, Field()->Rect().left - 2);
    EXPECT_EQ(frame->Rect().bottom, Field()->Rect().bottom + 2);

    Type("7, 8");
    Key(kReturn);
    EXPECT_FALSE(Editing());
    EXPECT_FALSE(frame->IsVisible());
    EXPECT_EQ(Palette()->GetDesktop()->GetFocus(), List());
    EXPECT_STREQ(VarToText(Var("spot"), 0), "7, 8");
    EXPECT_EQ(List()->GetItem(spot)->pszText, std::string("spot\t7, 8"));

    // A third number: the point stays, and its line shows it again.
    ClickLine(spot);
    ASSERT_TRUE(Editing());
    Type("1, 2, 3");
    Key(kReturn);
    EXPECT_STREQ(VarToText(Var("spot"), 0), "7, 8");
    EXPECT_EQ(List()->GetItem(spot)->pszText, std::string("spot\t7, 8"));

    // Esc, scrolling and a click on another line drop the edit.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        ClickLine(spot);
        if (!Editing())
            ClickLine(spot);
        ASSERT_TRUE(Editing());
        Type("9, 9");
        if (way == 0) {
            Key(kEscape);
        } else if (way == 1) {
            List()->PostMessage(Palette(), MSG_LISTSCROLLED, 0, 0, 0);
            RunQueue();
        } else {
            ClickLine(IndexOf("Score"));
        }
        EXPECT_FALSE(Editing());
        EXPECT_STREQ(VarToText(Var("spot"), 0), "7, 8");
    }
}

TEST_F(StatePalette, AnIntTakesDigitsOnlyAndAnItemItsInventoryFlag)
{
    Command(CMD_STATE_PALETTE);
    ASSERT_NE(Palette(), nullptr);
    const u32 score = IndexOf("Score");
    ClickLine(score);
    ClickLine(score);
    ASSERT_TRUE(Editing());
    EXPECT_TRUE(Field()->HasStyle(TS_NUMBER));
    Type("-5x0");
    EXPECT_STREQ(Field()->GetBuffer(), "50");
    Key(kReturn);
    EXPECT_EQ(ReadI32LE(GameVarValue(Var("Score"), 4)), 50);

    // The item's line edits 0 or 1, whatever its text says.
    u8* flags = GameVarValue(Var("Key"), 8);
    WriteU32LE(flags, 3);  // examined three times, not in the inventory
    const u32 key = IndexOf("Key");
    ClickLine(key);
    ClickLine(key);
    ASSERT_TRUE(Editing());
    EXPECT_STREQ(Field()->GetBuffer(), "0");
    EXPECT_FALSE(Field()->HasStyle(TS_NUMBER));
    Type("1");
    Key(kReturn);
    EXPECT_EQ(ReadU32LE(flags), INVITEM_IN_INVENTORY | 3);
    EXPECT_EQ(List()->GetItem(key)->pszText, std::string("Key(item)\tIn inventory: YES"));
    ClickLine(key);
    ASSERT_TRUE(Editing());
    EXPECT_STREQ(Field()->GetBuffer(), "1");
    Key(kEscape);

    // A string is edited whole, however long.
    const std::string longText(3000, 's');
    TextToVar(longText.c_str(), Var("Hero"));
    Second();
    const u32 hero = IndexOf("Hero");
    ClickLine(hero);
    ClickLine(hero);
    ASSERT_TRUE(Editing());
    EXPECT_EQ(std::string(Field()->GetBuffer()), longText);
    Type("!");
    Key(kReturn);
    EXPECT_EQ(std::string(VarToText(Var("Hero"), 0)), "!");
}

// The "User script" button opens a script window for a free user script;
// a script typed, compiled and run there changes a variable, and the
// palette shows the new value at its next refresh.
TEST_F(StatePalette, AUserScriptChangesAVariableThePaletteShowsWithinASecond)
{
    Command(CMD_STATE_PALETTE);
    ASSERT_NE(Palette(), nullptr);
    ClickButton(STATEDLG_USERSCRIPT);
    ASSERT_EQ(CountScriptWindows(), 1u);
    CUIText* source = FocusedText();
    ASSERT_NE(source, nullptr) << "the script's source takes the focus";
    auto* editor = KindCast<CScriptWindow>(source->GetParent());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->IsUserScript());
    EXPECT_STREQ(editor->GetName(), USER_SCRIPT_NAME);
    source->InsertText("Score = Score + 35;");
    for (u32 id : {SCRIPTEDIT_COMPILE, SCRIPTEDIT_RUN}) {
        editor->PostMessage(editor, MSG_BUTTONCLICK, id, 0, 0);
        RunQueue();
    }
    EXPECT_EQ(ReadI32LE(GameVarValue(Var("Score"), 4)), 77);
    const u32 score = IndexOf("Score");
    EXPECT_EQ(List()->GetItem(score)->pszText, std::string("Score\t42"));
    Second();
    EXPECT_EQ(List()->GetItem(score)->pszText, std::string("Score\t77"));

    // The palette going leaves the script window, which watches its owner.
    Command(CMD_STATE_PALETTE);
    EXPECT_EQ(Palette(), nullptr);
    EXPECT_EQ(CountScriptWindows(), 1u);
    editor->PostMessage(editor, MSG_BUTTONCLICK, SCRIPTEDIT_CLOSE, 0, 0);
    RunQueue();
    EXPECT_EQ(CountScriptWindows(), 0u);
}

// With sorting on, the lines are ordered by their text without regard to
// case, and the selected line stays selected through the re-sort and the
// refreshes that sort again.
TEST_F(StatePalette, SortingKeepsTheSelectedLine)
{
    Command(CMD_STATE_PALETTE);
    ASSERT_NE(Palette(), nullptr);
    ClickLine(IndexOf("spot"));
    ClickButton(STATEDLG_SORT);
    EXPECT_TRUE(Palette()->IsSorted());
    const std::vector<std::string> sorted = {"Area\t1, 2, 3, 4", "Hero\tMia", "Key(item)\tIn inventory: NO",
                                             "Score\t42", "spot\t3, 4"};
    EXPECT_EQ(Lines(), sorted);
    EXPECT_EQ(List()->GetSelected(), 4u);
    EXPECT_TRUE(List()->IsSelected(4));

    // The next click on the selected line opens its edit.
    ClickLine(4);
    EXPECT_TRUE(Editing());
    Key(kEscape);

    // A value that moves its line: the selection goes with it.
    TextToVar("Zed", Var("Hero"));
    TextToVar("A1", Var("Hero"));
    ClickLine(IndexOf("Score"));
    WriteI32LE(GameVarValue(Var("Score"), 4), 1);
    TextToVar("Zz", Var("Hero"));
    Second();
    EXPECT_EQ(Lines()[2], "Key(item)\tIn inventory: NO");
    EXPECT_EQ(List()->GetItem(List()->GetSelected())->pszText, std::string("Score\t1"));
    ClickLine(List()->GetSelected());
    EXPECT_TRUE(Editing()) << "the remembered click followed its line";
    Key(kEscape);

    // Off again: the world's order, the selection kept.
    ClickButton(STATEDLG_SORT);
    EXPECT_FALSE(Palette()->IsSorted());
    EXPECT_EQ(List()->GetItem(List()->GetSelected())->pszText, std::string("Score\t1"));
    EXPECT_EQ(List()->GetItem(0)->dwUser1, 0u);
}

TEST_F(StatePalette, TheCloseButtonKeepsThePlaceAndTheWorldTakesThePaletteAlong)
{
    Command(CMD_STATE_PALETTE);
    ASSERT_NE(Palette(), nullptr);
    COSWindow* os = Palette()->GetDesktop()->GetOSWindow();
    ASSERT_NE(os, nullptr);
    const TRect moved{200, 150, 459, 449};
    os->SetPlacement(&moved, true);
    ClickButton(0x10080);
    EXPECT_EQ(Palette(), nullptr);
    ASSERT_NE(ini->GetString("DialogRects", "StateDlg"), nullptr);
    EXPECT_STREQ(ini->GetString("DialogRects", "StateDlg"), "200, 150, 459, 449");

    // New: the palette of the old world goes (no place kept), and nothing
    // of it stays queued.
    Command(CMD_STATE_PALETTE);
    ASSERT_NE(Palette(), nullptr);
    ini->SetString("DialogRects", "StateDlg", "1, 2, 3, 4");
    Command(CMD_NEW_GAME);
    EXPECT_EQ(Palette(), nullptr);
    EXPECT_EQ(QueuedRefreshes(), 0u);
    EXPECT_STREQ(ini->GetString("DialogRects", "StateDlg"), "1, 2, 3, 4");
    // So does closing the project.
    Command(CMD_STATE_PALETTE);
    ASSERT_NE(Palette(), nullptr);
    Command(CMD_CLOSE_PROJECT);
    EXPECT_EQ(Palette(), nullptr);
    EXPECT_EQ(QueuedRefreshes(), 0u);
}

// ---- drawing a line -----------------------------------------------------------------

// A font that writes down where each text is drawn.
class NotingFont : public CBMPFont {
public:
    void DrawGlyphs(CDC* dc, i16 x, i16 y, const char* text, i32 length, const u32* pixels, u32 count) override
    {
        drawn.push_back(std::to_string(x) + ":" + std::string(text, length < 0 ? std::strlen(text) : length));
        CBMPFont::DrawGlyphs(dc, x, y, text, length, pixels, count);
    }
    std::vector<std::string> drawn;
};

TEST(StateLine, NamesWiderThan147PixelsEndInDots)
{
    // Blocks 10 pixels wide: "..." is 30, so a cut name keeps 11 characters.
    std::unique_ptr<NotingFont> owned = texttest::BlockFont<NotingFont>();
    NotingFont& font = *owned;
    CBitmap target;
    ASSERT_EQ(target.Create(400, 20, PF_8, nullptr, BL_BACKWARD), ERR_NOERR);
    testsupport::MemDesktop md{640, 480};
    const TRect rc{0, 0, 299, 99};
    CUISList& list = *new CUISList(md.desktop, &rc, WS_VISIBLE | LS_TEXTONLY, 1, 0, 0, 1000, 8);
    list.SetFont(&font);
    list.SetOffsets(2, 3);
    struct Case {
        const char* text;
        std::vector<std::string> drawn;
    } cases[] = {
        {"ABCDEFGHIJKLMN\tv", {"5:ABCDEFGHIJKLMN", "155:v"}},           // 140 pixels: whole
        {"ABCDEFGHIJKLMNO\tv", {"5:ABCDEFGHIJK", "115:...", "155:v"}},  // 150 pixels: cut
        {"NoTab", {"5:NoTab"}},
        // The value is drawn as far as the list shows it.
        {"A\t0123456789012345", {"5:A", "155:01234567890123"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        list.RemoveItems(0, list.GetCount(), false);
        char text[64];
        std::strcpy(text, c.text);
        ASSERT_EQ(list.InsertItem(text, nullptr, 0, 0, LIST_NONE, true), ERR_NOERR);
        font.drawn.clear();
        CMemoryDC dc(&target);
        const TRect cell{0, 0, 999, 9};
        dc.SetClipRect(&cell);
        StateDrawItem(&list, 0, &dc, &cell);
        EXPECT_EQ(font.drawn, c.drawn);
        TPoint size{0, 0};
        StateMeasureItem(&list, 0, &size);
        EXPECT_EQ(size.x, 296);
        EXPECT_EQ(size.y, 8);
    }
    list.RemoveItems(0, list.GetCount(), false);
    delete &list;
}

// ---- on a real screen ------------------------------------------------------------------

// Under a real X server: the status palette, sorted, with a value being
// edited, and the info palette, photographed from the screen. The picture
// stays in the build folder (artefacts/state_palette.png) for people to
// look at.
class StatePaletteShot : public StatePalette {
public:
    void TestBody() override {}
    void Settle()
    {
        for (int i = 0; i < 30; ++i) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    int Shoot(const std::string& png)
    {
        SetUp();
        TextToVar("Mia, who keeps the keys", Var("Hero"));
        TextToVar("1", Var("Key"));
        // The status palette last, so that its window has the focus that
        // the edit field needs.
        Command(CMD_INFO_PALETTE);
        Settle();
        Command(CMD_STATE_PALETTE);
        Settle();
        if (!Palette() || !g_pInfoDialog)
            return 20;
        ClickButton(STATEDLG_SORT);
        const TPoint at{123, 45};
        const TRect rc{100, 40, 219, 199};
        g_ToolHooks.pfnShowMousePos(&at);
        g_ToolHooks.pfnShowSelectedObject("Door");
        g_ToolHooks.pfnShowObjectRect(&rc);
        ClickLine(IndexOf("spot"));
        ClickLine(IndexOf("spot"));
        Settle();
        if (!Editing())
            return 21;
        const int code = PhotographScreen(png);
        TearDown();
        return code == 0 && g_pStateDialog == nullptr ? 0 : 22;
    }
};

CHILD_ROLE(xvfb_state_palette)
{
    StatePaletteShot shot;
    return shot.Shoot(arg);
}

TEST(StatePaletteXvfb, BothPalettesOnARealScreen)
{
    tooltest::PhotographUnderXvfb("xvfb_state_palette", "state_palette.png");
}

}  // namespace
