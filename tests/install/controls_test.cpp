/*
 * Works the edit field, the lists, the scroll bars and the tree views the way a user would, with
 * simulated mouse, keys and clock, and then checks what they hold and which pixels the screen
 * shows. The block font gives characters one fixed width, so text widths can be worked out by
 * hand. Posted messages and painting take effect when the message loop is pumped, which is why
 * mem.Pump often stands between an action and its check. Many controls are made from ini-style
 * definition lines, where a failure shows as a null result and a recorded message.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "install/component.h"
#include "install/comptree.h"
#include "install/ctlfactory.h"
#include "install/lboxctl.h"
#include "install/textctl.h"
#include "srclib/ui/uiscroll.h"
#include "setupfixture.h"

namespace {

using setuptest::SetupTest;
using testsupport::MemInputKind;

// The values are the Windows virtual-key codes. Home and End are passed further down as the plain
// numbers 36 and 35 of the same set.
constexpr u16 VK_BACK = 8, VK_LEFT = 37;

// The block font: every character 6 pixels wide.
class Controls : public SetupTest {
protected:
    // The order matters: the font file has to be saved before GetFont reads it, and it becomes the
    // default font before Start, so that controls whose definition names no font draw with it too.
    void SetUp() override
    {
        SetupTest::SetUp();
        setuptest::SaveBlockFont("C:\\f.fnt");
        font = GetFont("C:\\f.fnt");
        ASSERT_NE(font, nullptr);
        SetDefaultFont(font);
        Start("[MAIN]\r\n");
    }
    void Key(u16 vk) { mem.Input(MemInputKind::KeyDown, 0, 0, vk); }
    // The cast to u8 keeps characters above 127 from being passed on as negative numbers. Control
    // codes, such as 0x16 for Ctrl+V, go the same way as letters.
    void Type(const std::string& text)
    {
        for (char c : text)
            mem.Input(MemInputKind::Char, 0, 0, static_cast<u8>(c));
    }
    // Makes the field at a fixed place and gives it the focus, so that Type and Key reach it. With
    // a null buffer the control keeps the text itself; otherwise it works in the caller's buffer.
    // The default width of 96 pixels is 16 characters.
    CEditCtl* Edit(u32 style, char* buffer = nullptr, u32 capacity = 0, i16 width = 96)
    {
        const TRect rc{100, 100, 299, 139};
        auto* e = new CEditCtl(app.get(), &rc, WS_VISIBLE | style, 77);
        e->Setup(buffer, capacity, font, 0x000000, 0xFFFFFF, width, 0x808080);
        mem.Pump(1);
        mem.Click(105, 105);  // takes the focus
        return e;
    }

    CFont* font = nullptr;
};

TEST_F(Controls, LinesBreakAtTheLastBlankThatFits)
{
    struct Case {
        const char* text;
        i32 width;
        std::vector<std::string> lines;
    };
    // At 6 pixels a character, 60 pixels hold ten. "hello world" has eleven, 66 pixels, so the
    // line ends at the blank, which belongs to neither line. A word with no blank is cut after ten
    // letters, a text of exactly the width stays whole, and a line break at the very end opens one
    // more, empty line.
    const Case cases[] = {
        {"hello world again", 60, {"hello", "world", "again"}},
        {"abcdefghijklmno", 60, {"abcdefghij", "klmno"}},
        {"a\r\nb\nc", 60, {"a", "b", "c"}},
        {"fits exactly", 72, {"fits exactly"}},
        {"", 60, {""}},
        {"x\r\n", 60, {"x", ""}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const TTextLine& l : BreakTextLines(font, c.text, static_cast<u32>(std::strlen(c.text)), c.width, true))
            got.emplace_back(c.text + l.start, l.length);
        EXPECT_EQ(got, c.lines) << c.text;
    }
}

TEST_F(Controls, SingleLineRefusesWhatWouldBeWiderThanItsLine)
{
    CEditCtl* e = Edit(0);
    Type("0123456789abcdefXYZ");  // 16 characters are 96 pixels
    EXPECT_STREQ(e->GetText(), "0123456789abcdef");
    // Backspace takes the f and makes room for one character; Left puts the caret at 14, before
    // the e, so the ! goes in there and the caret ends at 15.
    Key(VK_BACK);
    Key(VK_LEFT);
    Type("!");
    EXPECT_STREQ(e->GetText(), "0123456789abcd!e");
    EXPECT_EQ(e->GetCaret(), 15u);
}

TEST_F(Controls, DigitsAndReadOnly)
{
    CEditCtl* d = Edit(EDS_DIGITS);
    Type("a1b2");
    EXPECT_STREQ(d->GetText(), "12");
    delete d;
    char fixed[16] = "text";
    CEditCtl* r = Edit(EDS_READONLY, fixed, sizeof fixed);
    Type("xyz");
    Key(VK_BACK);
    EXPECT_STREQ(fixed, "text");
    (void)r;
}

TEST_F(Controls, PasswordShowsStarsAndTakesNoClipboardCommands)
{
    CEditCtl* e = Edit(EDS_PASSWORD);
    Type("secret");
    EXPECT_STREQ(e->GetText(), "secret");
    // A known text in the cut buffer shows two things at once: copy or cut would replace it, and
    // paste would put it in the field. The selection below gives the commands something to work
    // on.
    CEditCtl::CutBuffer() = "pasted";
    e->Select(0, 6);
    Type("\x03\x18\x16");  // Ctrl+C, Ctrl+X, Ctrl+V
    EXPECT_STREQ(e->GetText(), "secret");
    EXPECT_EQ(CEditCtl::CutBuffer(), "pasted");
    // Six stars of 5 ink columns (the caret stands after them): the text is
    // never drawn as itself.
    mem.Pump(2);
    int inkColumns = 0;
    // Six characters of 6 pixels cover columns 100 to 135. One pixel row through the stars is
    // enough to count their columns, and black ink reads as 0, so 6 * 5 = 30 are expected.
    for (int x = 100; x < 136; ++x)
        inkColumns += mem.Screen(static_cast<i16>(x), 103) == 0 ? 1 : 0;
    EXPECT_EQ(inkColumns, 30);
}

// Paste grows the control's own buffer and leaves the caret after the
// pasted text; a caller's buffer keeps its size and takes what fits.
TEST_F(Controls, PasteGrowsOnlyTheControlsOwnBuffer)
{
    CEditCtl* own = Edit(EDS_MULTILINE, nullptr, 0, 200);
    Type("ab");
    const std::string big(600, 'q');
    CEditCtl::CutBuffer() = big;
    // The caret moves between a and b, so the paste goes in at 1 and ends at 1 + 600 = 601.
    Key(VK_LEFT);
    Type("\x16");
    EXPECT_EQ(std::string(own->GetText()), "a" + big + "b");
    EXPECT_EQ(own->GetCaret(), 601u);
    delete own;

    char fixed[8] = "ab";
    CEditCtl* caller = Edit(EDS_MULTILINE, fixed, sizeof fixed, 200);
    // An empty selection only places the caret. The 8-byte buffer holds 7 characters and the
    // closing NUL; two are taken, so 5 of the 600 q fit, and the z typed afterwards finds no room.
    caller->Select(1, 1);
    Type("\x16");
    EXPECT_STREQ(fixed, "aqqqqqb");
    EXPECT_EQ(caller->GetLength(), 7u);
    Type("z");
    EXPECT_STREQ(fixed, "aqqqqqb");
}

TEST_F(Controls, CutCopyPasteAndChangeNotes)
{
    CEditCtl* e = Edit(0);
    Type("hello");
    // Select takes a start and an end that is not included, so 1 to 3 covers the two letters e and
    // l. The cut leaves the caret at 1, and two pastes there turn hlo into h, elel, lo.
    e->Select(1, 3);
    Type("\x18");  // cut "el"
    EXPECT_STREQ(e->GetText(), "hlo");
    EXPECT_EQ(CEditCtl::CutBuffer(), "el");
    Type("\x16\x16");
    EXPECT_STREQ(e->GetText(), "helello");
    e->SetText("new");
    EXPECT_STREQ(e->GetText(), "new");
    EXPECT_EQ(e->GetCaret(), 0u);
}

// Text handed back from the control itself (all of it, or its tail) is
// read before the buffer changes.
TEST_F(Controls, SetTextTakesTheControlsOwnText)
{
    char fixed[32] = "caller text";
    CEditCtl* edits[] = {Edit(EDS_MULTILINE, nullptr, 0, 200), Edit(EDS_MULTILINE, fixed, sizeof fixed, 200)};
    edits[0]->SetText("own text");
    for (CEditCtl* e : edits) {
        // Copied before the call, because GetText points into the very buffer that SetText is
        // about to change.
        const std::string was = e->GetText();
        e->SetText(e->GetText());
        EXPECT_EQ(std::string(e->GetText()), was);
        // The source now starts inside the buffer being written: "own text" has to become "text"
        // and "caller text" has to become "er text". Clearing the buffer first would lose both.
        e->SetText(e->GetText() + 4);
        EXPECT_EQ(std::string(e->GetText()), was.substr(4));
        EXPECT_EQ(e->GetLength(), was.size() - 4);
    }
    const TRect rc{0, 0, 99, 19};
    auto* t = new CTextCtl(app.get(), &rc, WS_VISIBLE, 78);
    t->SetText("static text");
    t->SetText(t->GetText());
    EXPECT_STREQ(t->GetText(), "static text");
    t->SetText(t->GetText() + 7);
    EXPECT_STREQ(t->GetText(), "text");
}

// A paste that puts nothing in still replaces the selection: the text has
// changed, so the target hears of it.
TEST_F(Controls, PasteOfNothingOverASelectionIsAChange)
{
    // A parent window that counts the MSG_EDITCHANGED messages reaching it and then handles them
    // as usual.
    struct Notes : CWindow {
        using CWindow::CWindow;
        u32 changes = 0;
        uintptr_t HandleMessage(TMessage* msg) override
        {
            changes += msg->dwCode == MSG_EDITCHANGED ? 1 : 0;
            return CWindow::HandleMessage(msg);
        }
    };
    struct Case {
        const char* what;
        bool callerBuffer;
    };
    const Case cases[] = {{"own buffer", false}, {"caller's buffer", true}};
    for (const Case& c : cases) {
        const TRect all{0, 0, 639, 479};
        auto* notes = new Notes(app.get(), &all, WS_VISIBLE | WS_TRANSPARENT);
        char fixed[16] = "";
        const TRect rc{100, 100, 299, 139};
        auto* e = new CEditCtl(notes, &rc, WS_VISIBLE, 77);
        e->Setup(c.callerBuffer ? fixed : nullptr, sizeof fixed, font, 0x000000, 0xFFFFFF, 96, 0x808080);
        mem.Pump(1);
        mem.Click(105, 105);
        Type("hello");
        e->Select(1, 3);
        CEditCtl::CutBuffer().clear();
        mem.Pump(2);
        // Typing hello sends notes of its own; the pump above delivers them and this drops them,
        // so the count that follows belongs to the paste alone.
        notes->changes = 0;
        Type("\x16");
        mem.Pump(2);
        EXPECT_STREQ(e->GetText(), "hlo") << c.what;
        EXPECT_EQ(e->GetCaret(), 1u) << c.what;
        EXPECT_EQ(notes->changes, 1u) << c.what;
        delete notes;
    }
}

// The edit control tells its bars apart by the sender: a bar deleted
// before its move is delivered moves nothing, where it would otherwise be
// taken for the vertical one.
TEST_F(Controls, EditScrollsByTheBarThatMovedAndIgnoresABarThatIsGone)
{
    const TRect vr{300, 100, 309, 139}, hr{100, 140, 299, 149};
    struct Case {
        const char* what;
        bool horizontal;
        bool deleteFirst;
        u32 firstLine;
        i32 hOffset;
    };
    const Case cases[] = {
        {"vertical bar", false, false, 4, 0},
        {"horizontal bar", true, false, 0, 4},
        {"vertical bar gone", false, true, 0, 0},
        {"horizontal bar gone", true, true, 0, 0},
    };
    for (const Case& c : cases) {
        CEditCtl* e = Edit(EDS_MULTILINE, nullptr, 0, 200);
        auto* v = new CUIScroll(app.get(), &vr, WS_VISIBLE, 31, 77);
        auto* h = new CUIScroll(app.get(), &hr, WS_VISIBLE, 32, 77);
        e->SetScrollBars(31, 32);
        mem.Pump(2);
        ASSERT_EQ(e->GetFirstLine(), 0u) << c.what;
        ASSERT_EQ(e->GetHOffset(), 0) << c.what;
        CUIScroll* bar = c.horizontal ? h : v;
        // Posting only queues the message, which leaves the gap in which the bar can be deleted
        // before the pump delivers it.
        bar->PostMessage(e, MSG_SCROLLTRACK, 4, 0, 0);
        if (c.deleteFirst) {
            // The pointer is set to null as well, because both bars are deleted below and deleting
            // null does nothing.
            delete bar;
            (c.horizontal ? h : v) = nullptr;
        }
        mem.Pump(2);
        EXPECT_EQ(e->GetFirstLine(), c.firstLine) << c.what;
        EXPECT_EQ(e->GetHOffset(), c.hOffset) << c.what;
        delete v;
        delete h;
        delete e;
    }
}

TEST_F(Controls, AddListItemsAppendsEachStringOfAList)
{
    struct Case {
        const char* what;
        std::string list;  // NUL-separated, closed by one more NUL
        i32 selected;
        std::vector<std::string> texts;
        std::vector<bool> picked;
    };
    using namespace std::string_literals;
    // The s suffix keeps the NULs inside the literals; a plain character pointer would end at the
    // first. The selected index counts within the list, so 1 picks Accessories although it stands
    // in row 2 of the box, behind the row already there.
    const Case cases[] = {
        {"three, the second selected", "Games\0Accessories\0Tools\0\0"s, 1,
         {"old", "Games", "Accessories", "Tools"}, {false, false, true, false}},
        {"none selected", "One\0Two\0\0"s, -1, {"old", "One", "Two"}, {false, false, false}},
        {"an empty string ends the list", "A\0\0B\0\0"s, 0, {"old", "A"}, {false, true}},
        {"the empty list", "\0\0"s, 0, {"old"}, {false}},
    };
    for (const Case& c : cases) {
        const TRect rc{50, 50, 149, 109};
        auto* box = new CLBoxCtl(app.get(), &rc, WS_VISIBLE, 5, 0, LBS_TEXTS | LBS_ROWS, 100, 10);
        box->AddItem("old", nullptr, 0, 99, true);
        AddListItems(box, c.list.data(), c.selected);
        std::vector<std::string> texts;
        std::vector<bool> picked;
        for (i32 i = 0; i < box->GetCount(); ++i) {
            texts.push_back(box->GetItem(i).text);
            picked.push_back(box->IsSelected(i));
            // Row 0 is the one added by hand with data 99; the appended rows carry their index
            // from 0, which is their row less 1.
            if (i > 0) {
                EXPECT_EQ(box->GetItem(i).data, static_cast<uintptr_t>(i - 1)) << c.what << ": the index in the list";
            }
        }
        EXPECT_EQ(texts, c.texts) << c.what;
        EXPECT_EQ(picked, c.picked) << c.what;
        AddListItems(box, nullptr, 0);
        EXPECT_EQ(box->GetCount(), static_cast<i32>(c.texts.size())) << c.what << ": no list adds nothing";
        delete box;
    }
}

TEST_F(Controls, InstallTypeListKeepsExactlyOneSelected)
{
    const TRect rc{50, 50, 149, 109};
    auto* list = new CInstallTypeList(app.get(), &rc, WS_VISIBLE, 5, 0, LBS_TEXTS | LBS_ROWS, 100, 10);
    list->SetFont(font);
    list->AddItem("Full", nullptr, LBF_SELECTED, 0, true);
    list->AddItem("Small", nullptr, 0, 1, true);
    list->AddItem("Custom", nullptr, 0, 2, true);
    mem.Pump(1);
    // With rows of 10 pixels from 50 down, y 65 falls in row 1 and y 100 in row 5, which has no
    // item. The first click moves the selection, and the second must not clear it.
    mem.Move(60, 65);
    mem.Click(60, 65);  // the second item
    mem.Pump(2);
    EXPECT_FALSE(list->IsSelected(0));
    EXPECT_TRUE(list->IsSelected(1));
    EXPECT_FALSE(list->IsSelected(2));
    mem.Move(60, 100);
    mem.Click(60, 100);  // below the last item
    mem.Pump(2);
    EXPECT_TRUE(list->IsSelected(1));
    EXPECT_FALSE(list->IsSelected(0));
    EXPECT_FALSE(list->IsSelected(2));
    EXPECT_EQ(list->GetChosen(), 1);
}

// A field without a background of its own (as install.ini's EDIT lines
// are) shows exactly what it holds after each change, as the whole screen
// drawn anew shows it: a long name scrolled back by Home and Left, and a
// shorter text put in place of a longer one, leave nothing of the old text.
TEST_F(Controls, AFieldShowsExactlyWhatItHolds)
{
    const TRect field{100, 100, 159, 109};
    auto pixels = [&] {
        std::vector<u32> out;
        for (i16 y = field.top; y <= field.bottom; ++y)
            for (i16 x = field.left; x <= field.right; ++x)
                out.push_back(mem.Screen(x, y));
        return out;
    };
    // The field as it shows now, then drawn anew with everything behind it.
    auto shownAndRedrawn = [&] {
        mem.desktop->SetFocus(nullptr);  // no caret in either picture
        mem.Pump(2);
        const std::vector<u32> shown = pixels();
        // The first picture holds just what the control repainted for its own change. Redrawing
        // the desktop builds the same area up from the back, so old pixels left in the first
        // picture show up as a difference.
        mem.desktop->Invalidate(nullptr, false);
        mem.Pump(2);
        return std::make_pair(shown, pixels());
    };
    char buf[64] = "";
    CEditCtl* edit = MakeEditLine(app.get(), "\"100 100 159 109\" 0 \"200,200,200\" \"90,90,90\"", buf, sizeof buf,
                                  WS_VISIBLE, 77, 0);
    ASSERT_NE(edit, nullptr);
    mem.Pump(2);
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"Home on a scrolled name",
         [&] {
             Type("A folder name far wider than the field");
             ASSERT_GT(edit->GetHOffset(), 0);
             Key(36);  // Home
             ASSERT_EQ(edit->GetHOffset(), 0);
         }},
        {"Left back along a scrolled name",
         [&] {
             Key(35);  // End
             // The name has 38 characters and the field shows about ten, so 30 steps back from the
             // end force the view to scroll.
             for (int i = 0; i < 30; ++i)
                 Key(VK_LEFT);
         }},
        {"a shorter text", [&] {
             // The longer text has to be painted first, hence the pump between; its last three
             // letters cover ground that the shorter one must wipe out.
             edit->SetText("Marbleby");
             mem.Pump(2);
             edit->SetText("Tools");
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Taking the pictures dropped the focus, so it is won back before each step.
        mem.Click(105, 105);
        mem.Pump(2);
        step.change();
        const auto [shown, redrawn] = shownAndRedrawn();
        EXPECT_EQ(shown, redrawn) << "the field shows what it held before";
    }
    EXPECT_STREQ(buf, "Tools");
}

// The chosen row of an install.ini list stands out whatever its colours and
// whatever lies behind the list: here the chosen text's colour is the
// background's (black), and it shows on a bar of the other rows' colour;
// the other rows have no bar, and a row no longer chosen loses its bar.
TEST_F(Controls, TheChosenRowOfAListStandsOut)
{
    CInstallTypeList* list =
        MakeListBox(app.get(), "\"50 50 149 79\" 0 \"0,0,0\" \"200,200,200\" 0", WS_VISIBLE, 5, 0);
    ASSERT_NE(list, nullptr);
    for (const char* text : {"Full", "Small", "Custom"})
        list->AddItem(text, nullptr, 0, 0, true);
    mem.Pump(2);
    const i32 rowH = font->GetHeight() + 2;
    // Pixels of a row that are not the background's.
    auto lit = [&](int row) {
        int n = 0;
        for (i16 y = static_cast<i16>(50 + row * rowH); y < 50 + (row + 1) * rowH; ++y)
            for (i16 x = 50; x <= 149; ++x)
                n += mem.Screen(x, y) != 0;
        return n;
    };
    const int rowArea = 100 * rowH;
    const int plain = lit(0);
    EXPECT_GT(plain, 0) << "the rows' texts show";
    EXPECT_LT(plain, rowArea / 3);
    // Row 2 is chosen after row 1, so the second round also shows that row 1 lost its bar.
    for (const int row : {1, 2}) {
        SCOPED_TRACE(row);
        mem.Move(60, 50 + row * rowH + 2);
        mem.Click(60, 50 + row * rowH + 2);
        mem.Pump(2);
        ASSERT_TRUE(list->IsSelected(row));
        // The bar fills most of the row but not all of it, because the text is drawn on it in the
        // background's black.
        EXPECT_GT(lit(row), rowArea * 2 / 3) << "the chosen row stands out";
        EXPECT_LT(lit(row), rowArea) << "its text shows on its bar";
        for (const int other : {0, 1, 2}) {
            if (other != row) {
                EXPECT_LT(lit(other), rowArea / 3) << "row " << other << " is not chosen";
            }
        }
    }
}

TEST_F(Controls, FactoriesCheckTheirValues)
{
    setuptest::SavePicture("C:\\b.bmp", 10, 10, 4, [](int, int) -> u8 { return 1; });
    setuptest::SavePicture("C:\\t.bmp", 10, 10, 4, [](int, int) -> u8 { return 2; });
    char buf[32] = "";
    struct Case {
        const char* what;
        bool ok;
        const char* box;
    };
    AutoReset();
    // The factories run while this table is filled, and a braced list is evaluated from first to
    // last, so the recorded messages stand in the order of the failing cases.
    const Case cases[] = {
        {"bar", MakeScrollBar(app.get(), "C:\\b.bmp C:\\b.bmp C:\\t.bmp \"10 10 19 100\" 1 1", false, WS_VISIBLE, 3, 0) != nullptr,
         nullptr},
        {"bar too small", MakeScrollBar(app.get(), "C:\\b.bmp C:\\b.bmp C:\\t.bmp \"10 10 19 25\" 1 1", false, WS_VISIBLE, 3,
                                        0) != nullptr,
         "Error making scroll bar in section RECTS"},
        {"bar of 5", MakeScrollBar(app.get(), "a b c d e", true, WS_VISIBLE, 3, 0) != nullptr,
         "Syntax Error: \"a b c d e\""},
        {"list", MakeListBox(app.get(), "\"0 0 99 99\" 0 \"1,2,3\" \"4,5,6\" x", WS_VISIBLE, 4, 0) != nullptr, nullptr},
        {"list colour", MakeListBox(app.get(), "\"0 0 99 99\" 0 red \"4,5,6\" x", WS_VISIBLE, 4, 0) != nullptr,
         "Invlaid RGB Format: red in section \"\"0 0 99 99\" 0 red \"4,5,6\" x\""},
        {"edit", MakeEditLine(app.get(), "\"0 0 99 9\" C:\\f.fnt \"1,2,3\" \"4,5,6\"", buf, sizeof buf, WS_VISIBLE, 6, 0) != nullptr,
         nullptr},
        {"edit of 3", MakeEditLine(app.get(), "\"0 0 99 9\" 0 \"1,2,3\"", buf, sizeof buf, WS_VISIBLE, 6, 0) != nullptr,
         "Syntax Error: \"\"0 0 99 9\" 0 \"1,2,3\"\""},
    };
    size_t boxes = 0;
    for (const Case& c : cases) {
        // A case may succeed only where no message is expected. boxes counts the messages matched
        // so far, and the check after the loop makes sure that none is left over.
        EXPECT_EQ(c.ok, c.box == nullptr) << c.what;
        if (c.box) {
            ASSERT_GT(AutoBoxesShown().size(), boxes) << c.what;
            EXPECT_EQ(AutoBoxesShown()[boxes].text, c.box) << c.what;
            ++boxes;
        }
    }
    EXPECT_EQ(AutoBoxesShown().size(), boxes);
}

}  // namespace

namespace {

TEST_F(Controls, ComponentTreeShowsSizesBelowTheRoot)
{
    TComponentNode rootInfo, childInfo;
    rootInfo.qwSizeKB = 999;
    childInfo.qwSizeKB = 1234;
    char rootText[] = "Game", childText[] = "Sounds", plainText[] = "Sounds (1234K)";
    TTreeNode root{}, child{}, plain{};
    root.pText = rootText;
    // The node reaches its component record through this number, which is the record's address, so
    // the record has to exist whenever the label is asked for.
    root.dwUserData = reinterpret_cast<uintptr_t>(&rootInfo);
    child.pText = childText;
    child.pParent = &root;
    child.dwUserData = reinterpret_cast<uintptr_t>(&childInfo);
    root.pFirstChild = &child;
    plain.pText = plainText;
    EXPECT_EQ(CComponentTree::Label(&root), "Game");
    EXPECT_EQ(CComponentTree::Label(&child), "Sounds (1234K)");
    const TRect rc{0, 0, 199, 99};
    auto* tree = new CComponentTree(app.get(), &rc, WS_VISIBLE, 9, 0);
    tree->SetFont(font);
    EXPECT_EQ(tree->GetNodeWidth(&child), tree->GetNodeWidth(&plain));
    // The labels have 4 and 14 characters of 6 pixels, so the root is 60 pixels narrower while the
    // rest of the row is the same. The root's 999 KB is not part of its label.
    EXPECT_EQ(tree->GetNodeWidth(&root), 4 * 6 + tree->GetNodeWidth(&plain) - 14 * 6);
    EXPECT_STREQ(child.pText, "Sounds");
}

}  // namespace

namespace {

// The caret blinks by messages the control posts to itself every 250 ms
// while it has the focus; losing the focus stops it.
TEST_F(Controls, CaretBlinksWhileFocused)
{
    CEditCtl* e = Edit(0);
    EXPECT_TRUE(e->CaretShown());
    std::vector<bool> seen;
    for (int i = 0; i < 4; ++i) {
        // The clock counts microseconds, so this is one blink of 250 ms, and the pump then
        // delivers the message that has come due. The caret starts out shown, so the first blink
        // hides it.
        AutoClockAdvance(250 * 1000);
        mem.Pump(1);
        seen.push_back(e->CaretShown());
    }
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true}));
    mem.desktop->SetFocus(nullptr);
    mem.Pump(1);
    EXPECT_FALSE(e->CaretShown());
    AutoClockAdvance(1000 * 1000);
    mem.Pump(2);
    EXPECT_FALSE(e->CaretShown());
}

}  // namespace

namespace {

TEST_F(Controls, TreeViews)
{
    setuptest::SavePicture("C:\\icons.bmp", 30, 10, 4, [](int, int) -> u8 { return 1; });
    setuptest::SavePicture("C:\\checks.bmp", 30, 10, 4, [](int, int) -> u8 { return 2; });
    setuptest::SavePicture("C:\\sb.bmp", 10, 10, 4, [](int, int) -> u8 { return 3; });
    const std::string bar = "SCROLLBARVER = C:\\sb.bmp C:\\sb.bmp C:\\sb.bmp \"200 0 209 99\" 1 1\r\n";
    // Eight values serve a folder tree as they are; a component tree needs two more, the
    // check-mark picture and the number after it.
    const std::string head = "\"0 0 199 99\" \"C:\\icons.bmp 3\" \"0,0,0\" \"9,9,9\" \"1,1,1\" 0 268 12";
    // Comp and Browse are good definitions. Short has the folder tree's eight values but is asked
    // for as a component tree, BadRect gives two numbers for its rectangle, and BadIcons leaves
    // out the number after the picture.
    Start("[Comp]\r\nTREEVIEW = " + head + " C:\\checks.bmp 3\r\n" + bar + "[Browse]\r\nTREEVIEW = " + head +
          "\r\nVT_FIXED = C:\\icons.bmp\r\nVT_REMOTE = 0\r\n" + bar + "[Short]\r\nTREEVIEW = " + head + "\r\n" + bar +
          "[BadRect]\r\nTREEVIEW = \"0 0\" \"C:\\icons.bmp 3\" \"0,0,0\" \"9,9,9\" \"1,1,1\" 0 1 1 C:\\checks.bmp 3\r\n" +
          bar + "[BadIcons]\r\nTREEVIEW = \"0 0 9 9\" \"C:\\icons.bmp\" \"0,0,0\" \"9,9,9\" \"1,1,1\" 0 1 1 C:\\checks.bmp 3\r\n" + bar);
    char rootText[] = "Game";
    TTreeNode root{};
    root.pText = rootText;
    // One loader makes both kinds and returns their common base type: the flag true asks for the
    // component tree, and false for the folder tree, which here is given no root node. KindCast
    // then tells which kind came back.
    CCommonTreeBox* comp = LoadTreeView(app->m_pIni.get(), "Comp", app.get(), true, &root, WS_VISIBLE, 5, 0);
    ASSERT_NE(comp, nullptr);
    EXPECT_NE(KindCast<COptionTreeBox>(comp), nullptr);
    CCommonTreeBox* dirs = LoadTreeView(app->m_pIni.get(), "Browse", app.get(), false, nullptr, WS_VISIBLE, 6, 0);
    ASSERT_NE(dirs, nullptr);
    EXPECT_NE(KindCast<CDirTreeBox>(dirs), nullptr);
    EXPECT_TRUE(AutoBoxesShown().empty());
    struct Case {
        const char* section;
        const char* box;
    };
    const Case cases[] = {
        {"Short", "Syntax Error: \"\"0 0 199 99\" \"C:\\icons.bmp 3\" \"0,0,0\" \"9,9,9\" \"1,1,1\" 0 268 12\""},
        {"BadRect", "Error Loading rect: TREEVIEWRECT."},
        {"BadIcons", "Syntax Error: \"C:\\icons.bmp\""},
    };
    for (const Case& c : cases) {
        AutoReset();
        EXPECT_EQ(LoadTreeView(app->m_pIni.get(), c.section, app.get(), true, &root, WS_VISIBLE, 7, 0), nullptr);
        const auto boxes = AutoBoxesShown();
        // The first message names the cause and the last one names the section, so there are at
        // least two; others may stand between them.
        ASSERT_GE(boxes.size(), 2u) << c.section;
        EXPECT_EQ(boxes.front().text, c.box) << c.section;
        EXPECT_EQ(boxes.back().text, std::string("Error loading file :") + c.section) << c.section;
    }
}

// The tree boxes draw with pixels: their text colour reaches the 8-bit
// screen as the nearest palette entry (the fixture's grey ramp), not as the
// colour's low byte (the blue 200).
TEST_F(Controls, TreeTextTakesThePaletteEntryOfItsColour)
{
    setuptest::SavePicture("C:\\icons.bmp", 30, 10, 4, [](int, int) -> u8 { return 1; });
    setuptest::SavePicture("C:\\checks.bmp", 30, 10, 4, [](int, int) -> u8 { return 2; });
    setuptest::SavePicture("C:\\sb.bmp", 10, 10, 4, [](int, int) -> u8 { return 3; });
    Start("[Comp]\r\nTREEVIEW = \"0 0 199 99\" \"C:\\icons.bmp 3\" \"10,20,200\" \"250,240,230\" \"1,1,1\" 0 268 12 "
          "C:\\checks.bmp 3\r\nSCROLLBARVER = C:\\sb.bmp C:\\sb.bmp C:\\sb.bmp \"200 0 209 99\" 1 1\r\n");
    char rootText[] = "Game";
    TTreeNode root{};
    root.pText = rootText;
    ASSERT_NE(LoadTreeView(app->m_pIni.get(), "Comp", app.get(), true, &root, WS_VISIBLE, 5, 0), nullptr);
    mem.Pump(2);
    std::set<u32> seen;
    for (i16 y = 0; y < 12; ++y)
        for (i16 x = 0; x < 200; ++x)
            seen.insert(mem.Screen(x, y));
    // At 105 the three distances are 95, 85 and 95, so the largest is 95; at 104 or 106 it is 96.
    // The 200 looked for next would be the low byte of 10,20,200 taken as a palette index.
    EXPECT_TRUE(seen.count(105)) << "max(|g - 10|, |g - 20|, |g - 200|) is least at grey 105";
    EXPECT_FALSE(seen.count(200));
}

// A tree that fails once its scroll bar is made leaves neither the bar nor
// its buttons behind on the parent.
TEST_F(Controls, AFailedTreeTakesItsScrollBarAway)
{
    setuptest::SavePicture("C:\\icons.bmp", 30, 10, 4, [](int, int) -> u8 { return 1; });
    setuptest::SavePicture("C:\\sb.bmp", 10, 10, 4, [](int, int) -> u8 { return 3; });
    const std::string bar = "SCROLLBARVER = C:\\sb.bmp C:\\sb.bmp C:\\sb.bmp \"200 0 209 99\" 1 1\r\n";
    const std::string head = "\"0 0 199 99\" \"C:\\icons.bmp 3\" \"0,0,0\" \"9,9,9\" \"1,1,1\" 0 ";
    struct Case {
        const char* section;
        bool components;
    };
    const Case cases[] = {
        {"NoChecks", true},     // the check-mark picture does not load
        {"NoFolder", false},    // nor the folder picture
        {"NoRowHeight", true},  // the tree refuses a row height of 0
    };
    Start("[NoChecks]\r\nTREEVIEW = " + head + "268 12 C:\\missing.bmp 3\r\n" + bar +
          "[NoFolder]\r\nTREEVIEW = " + head + "268 12\r\nVT_DIRECTORY = C:\\missing.bmp\r\n" + bar +
          "[NoRowHeight]\r\nTREEVIEW = " + head + "256 12 C:\\icons.bmp 3\r\n" + bar);
    char rootText[] = "Game";
    TTreeNode root{};
    root.pText = rootText;
    for (const Case& c : cases) {
        // Each case gets a parent of its own, so the check for a first child sees what this one
        // call left behind and nothing from the cases before.
        const TRect all{0, 0, 639, 479};
        auto* parent = new CWindow(app.get(), &all, WS_VISIBLE | WS_TRANSPARENT);
        AutoReset();
        EXPECT_EQ(LoadTreeView(app->m_pIni.get(), c.section, parent, c.components, &root, WS_VISIBLE, 7, 0), nullptr)
            << c.section;
        EXPECT_FALSE(AutoBoxesShown().empty()) << c.section;
        EXPECT_EQ(parent->FirstChild(), nullptr) << c.section;
        delete parent;
    }
}

// The chosen row of a tree view shows on the selection colour its
// definition names (the fixture's grey ramp takes 250,240,230 as grey 240),
// on the folder tree as on the component tree; the rows not chosen do not.
TEST_F(Controls, TheChosenRowOfATreeViewShowsOnItsSelectionColour)
{
    setuptest::SavePicture("C:\\icons.bmp", 30, 10, 4, [](int, int) -> u8 { return 1; });
    setuptest::SavePicture("C:\\checks.bmp", 30, 10, 4, [](int, int) -> u8 { return 2; });
    setuptest::SavePicture("C:\\sb.bmp", 10, 10, 4, [](int, int) -> u8 { return 3; });
    // Makes a folder for the folder tree to show below its first node; the component tree gets its
    // child from the nodes built further down.
    sb.Put("Games/x.txt", "");
    const std::string bar = "SCROLLBARVER = C:\\sb.bmp C:\\sb.bmp C:\\sb.bmp \"200 0 209 99\" 1 1\r\n";
    const std::string head = "\"0 0 199 99\" \"C:\\icons.bmp 3\" \"10,20,200\" \"250,240,230\" \"1,1,1\" 0 12 12";
    Start("[Comp]\r\nTREEVIEW = " + head + " C:\\checks.bmp 3\r\n" + bar + "[Browse]\r\nTREEVIEW = " + head + "\r\n" +
          bar);
    char rootText[] = "Game", childText[] = "Part";
    TTreeNode root{}, child{};
    root.pText = rootText;
    root.dwFlags = TN_EXPANDED;
    root.pFirstChild = &child;
    child.pText = childText;
    child.pParent = &root;
    auto greys = [&](i16 top) {
        // Counts the pixels of one 12-pixel row that have the selection colour; the text and the
        // pictures have other values.
        int n = 0;
        for (i16 y = top; y < top + 12; ++y)
            for (i16 x = 0; x < 200; ++x)
                n += mem.Screen(x, y) == 240;
        return n;
    };
    for (const bool components : {true, false}) {
        SCOPED_TRACE(components ? "component tree" : "folder tree");
        const TRect all{0, 0, 639, 479};
        auto* parent = new CWindow(app.get(), &all, WS_VISIBLE | WS_TRANSPARENT);
        CCommonTreeBox* tree =
            LoadTreeView(app->m_pIni.get(), components ? "Comp" : "Browse", parent, components, &root, WS_VISIBLE, 5, 0);
        ASSERT_NE(tree, nullptr);
        TTreeNode* first = tree->GetFirst();
        ASSERT_NE(first, nullptr);
        // The folder tree is not showing the nodes built above, so its child is only looked for
        // after the first node has been expanded.
        tree->Expand(first, false, true);
        ASSERT_NE(first->pFirstChild, nullptr);
        mem.Pump(2);
        EXPECT_EQ(greys(0), 0);
        tree->Select(first->pFirstChild);
        mem.Pump(2);
        EXPECT_EQ(greys(0), 0);
        EXPECT_GT(greys(12), 0) << "the chosen second row";
        delete parent;
    }
}

// A bar shows, with its two buttons, only while there is something to
// scroll: an empty list or a text that fits its field has none beside it;
// one that outgrows its box brings it back.
TEST_F(Controls, BarsShowOnlyWhereThereIsSomethingToScroll)
{
    setuptest::SavePicture("C:\\sb.bmp", 10, 10, 4, [](int, int) -> u8 { return 3; });
    // Each part on a parent of its own, where the bars' buttons are found
    // by their ids.
    const TRect all{0, 0, 639, 479};
    auto shown = [](CWindow* parent, u32 barId, bool horizontal) {
        // One character each for the bar, its back button and its forward button: V is visible, -
        // is hidden and ? is not found, so a button that was not made cannot pass for a hidden
        // one.
        std::string s;
        for (u32 id : {barId, horizontal ? SB_HBACK : SB_VBACK, horizontal ? SB_HFORWARD : SB_VFORWARD}) {
            CWindow* w = parent->FindChild(id);
            s += !w ? '?' : w->IsVisible() ? 'V' : '-';
        }
        return s;
    };
    // Rows of 10 pixels (the font's 8 and 2) in a box of 40: four show.
    auto* lists = new CWindow(app.get(), &all, WS_VISIBLE | WS_TRANSPARENT);
    CInstallTypeList* list = MakeListBox(lists, "\"10 10 100 49\" 0 \"1,2,3\" \"4,5,6\" x", WS_VISIBLE, 11, 0);
    ASSERT_NE(MakeScrollBar(lists, "C:\\sb.bmp C:\\sb.bmp C:\\sb.bmp \"105 10 114 49\" 1 1", false, WS_VISIBLE, 12, 11),
              nullptr);
    list->SetScrollBarId(12);
    // The list is empty and nothing has changed in it since it got its bar, so the layout that
    // hides the bar is asked for by hand; the rows added later need no such call.
    list->Layout();
    EXPECT_EQ(shown(lists, 12, false), "---") << "an empty list";
    for (const char* item : {"a", "b", "c", "d"})
        list->AddItem(item, nullptr, 0, 0, true);
    EXPECT_EQ(shown(lists, 12, false), "---") << "four rows in four";
    list->AddItem("e", nullptr, 0, 0, true);
    EXPECT_EQ(shown(lists, 12, false), "VVV") << "five rows in four";
    delete lists;

    // A text of several lines with both bars, as the licence shows it.
    auto* texts = new CWindow(app.get(), &all, WS_VISIBLE | WS_TRANSPARENT);
    char text[512] = "A short text.";
    CEditCtl* edit = MakeEditLine(texts, "\"200 10 299 49\" 0 \"1,2,3\" \"4,5,6\"", text, sizeof text,
                                  WS_VISIBLE | EDS_MULTILINE | EDS_READONLY, 20, 0);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(MakeScrollBar(texts, "C:\\sb.bmp C:\\sb.bmp C:\\sb.bmp \"300 10 309 49\" 1 1", false, WS_VISIBLE, 21, 20),
              nullptr);
    ASSERT_NE(MakeScrollBar(texts, "C:\\sb.bmp C:\\sb.bmp C:\\sb.bmp \"200 50 299 59\" 1 1", true, WS_VISIBLE, 22, 20),
              nullptr);
    edit->SetScrollBars(21, 22);
    EXPECT_EQ(shown(texts, 21, false) + shown(texts, 22, true), "------") << "a text that fits";
    // Six lines do not fit in 40 pixels of height, but the longest, of 5 letters, takes 30 pixels
    // of a width of 100, so only the vertical bar comes back.
    edit->SetText("one\ntwo\nthree\nfour\nfive\nsix");
    EXPECT_EQ(shown(texts, 21, false) + shown(texts, 22, true), "VVV---") << "lines below";
    delete texts;
}

}  // namespace
