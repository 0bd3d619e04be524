// The text control on the memory display: keys and mouse injected through
// the display, time through the automation clock, notifications read at the
// owning dialog, drawing read back from the presented screen.
//
// The font is 10 pixels per character and 8 high, spacing 0; every visible
// character but the space is a solid block.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "srclib/ui/uibutton.h"
#include "srclib/ui/uiscroll.h"
#include "srclib/ui/uitext.h"
#include "support/memterm.h"
#include "support/rects.h"
#include "texttest.h"

using testsupport::MemDesktop;
using testsupport::MemInputKind;
using testsupport::Rc;

namespace {

constexpr u32 VK_BACK = 8, VK_RETURN = 13, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_ESCAPE = 27, VK_PRIOR = 33,
              VK_NEXT = 34, VK_END = 35, VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40,
              VK_DELETE = 46;
constexpr u32 ENTER_ID = 7;
// Pixel values on the 8-bit screen. The selection's background differs from both the white ink and
// the black of selected text, so one pixel tells which of the three was drawn.
constexpr u8 WHITE = 255, SELBK = 100;

// The dialog that owns the field: it hears the notifications.
struct Owner : CUIDialog {
    explicit Owner(CWindow* parent) : CUIDialog(parent, nullptr, WS_VISIBLE | WS_TRANSPARENT) {}
    uintptr_t HandleMessage(TMessage* m) override
    {
        // Logged before the dialog acts on it, and then passed on: the dialog's own handling has
        // to run for Enter to end in a click of the button set with SetEnterId.
        log.push_back({m->dwCode, m->dwParam1});
        return CUIDialog::HandleMessage(m);
    }
    // Counts what arrived since the log was last cleared, which Set and Focus both do at their
    // end.
    int Count(u32 code) const
    {
        int n = 0;
        for (const auto& e : log)
            n += e.first == code;
        return n;
    }
    std::vector<std::pair<u32, uintptr_t>> log;
};

struct Field {
    // The buffer is 16 bytes longer than the size the control is told, and filled with '#'. A
    // write past the end shows as a changed '#'. The default rectangle is 100 x 30, room for 10
    // characters across and 3 whole lines.
    explicit Field(u32 style, u32 size = 64, TRect r = Rc(10, 10, 109, 39), int lineGap = 0)
        : font(texttest::BlockFont(10, 8, 0, lineGap)), buf(size + 16, '#')
    {
        owner = new Owner(d.desktop);
        owner->SetRect(&full, false, false);
        text = new CUIText(owner, &r, WS_VISIBLE | style, 1, 0);
        // The control edits the caller's memory in place and gets the font as a plain pointer, so
        // buf must not be resized while the control is in use.
        EXPECT_EQ(text->SetBuffer(buf.data(), size, font.get(), nullptr), ERR_NOERR);
        const TColorRec white{WHITE, WHITE, WHITE, 0}, bk{SELBK, SELBK, SELBK, 0}, black{0, 0, 0, 0};
        // The order is text, selected text, selected background.
        text->SetColors(white, black, bk);
        const TRect br = Rc(140, 80, 150, 90);
        // The pointer is not kept: the button belongs to its parent, and the tests reach it by its
        // id alone.
        new CUIButton(owner, &br, WS_VISIBLE, ENTER_ID, 0);
        owner->SetEnterId(ENTER_ID);
        // Has to follow the creation of the controls, since this is where ids are turned into
        // windows; tests that add a scroll bar later call it again.
        owner->InitControls();
        d.Pump();
    }
    void Set(const char* s, i16 lineWidth = 32000)
    {
        // The width is set ahead of the text so that the text is laid out with it. 32000 is far
        // wider than any text used here, so lines then end only at line breaks.
        text->SetLineWidth(lineWidth);
        text->SetText(s, true);
        d.Pump();
        // Cleared after the pump, so that messages posted by SetText itself are gone too and a
        // test counts only what it causes.
        owner->log.clear();
    }
    void Focus()
    {
        d.desktop->SetFocus(text);
        d.Pump();
        owner->log.clear();
    }
    void Type(const std::string& s)
    {
        // The cast keeps bytes above 127 positive on their way in. Control characters such as 0x1a
        // for Ctrl+Z travel this way as well, not as key presses.
        for (char c : s)
            d.Input(MemInputKind::Char, 0, 0, static_cast<u8>(c));
        d.Pump();
    }
    // Sends a press and a release but no character message. Enter, Backspace and Escape are
    // therefore tested as keys, letters through Type.
    void Key(u32 vk)
    {
        d.Input(MemInputKind::KeyDown, 0, 0, vk);
        d.Input(MemInputKind::KeyUp, 0, 0, vk);
        d.Pump();
    }
    // Leaves the key down until Release is called with the same code; a missing Release would turn
    // the next keys into Shift or Ctrl combinations.
    void Hold(u32 vk) { d.Input(MemInputKind::KeyDown, 0, 0, vk); }
    void Release(u32 vk) { d.Input(MemInputKind::KeyUp, 0, 0, vk); }
    std::string Text() const { return text->GetBuffer(); }
    // Desktop point of a character's left edge on a line.
    TPoint At(int column, int line) const
    {
        return TPoint{static_cast<i16>(text->Rect().left + column * 10 + 2),
                      static_cast<i16>(text->Rect().top + line * 8 + 3)};
    }

    TRect full = Rc(0, 0, 159, 99);
    // The font and the buffer are declared ahead of the display, so they are destroyed after it,
    // when nothing on the display can use them any more.
    std::unique_ptr<CBMPFont> font;
    std::vector<char> buf;
    MemDesktop d{160, 100};
    Owner* owner;
    CUIText* text;
};

// The end is exclusive: 1 to 3 of "abc" is "bc".
void ExpectSelection(CUIText* t, u32 start, u32 end)
{
    EXPECT_EQ(t->GetSelStart(), start);
    EXPECT_EQ(t->GetSelEnd(), end);
}

}  // namespace

// Positions are byte offsets, and a break made by Enter takes two bytes, CR and LF. That is why
// the caret goes from 1 to 3 on Enter, and from 3 to 1 when Backspace removes such a break.
TEST(TextControl, EditsByKeys)
{
    // An arrow key over a selection still takes its step after going to the selection's edge: for
    // 3..7, Left ends at 3 - 1 = 2 and Right at 7 + 1 = 8.
    struct Case {
        const char* name;
        u32 style;
        const char* text;
        std::function<void(Field&)> act;
        const char* after;
        u32 caret, selStart, selEnd;  // an empty range: no selection
        std::vector<u32> posted;     // each at least once
        std::vector<u32> notPosted;
    } cases[] = {
        {"Backspace at 0 changes nothing but still tells", TS_EDIT, "abc",
         [](Field& f) { f.Key(VK_BACK); }, "abc", 0, 0, 0, {MSG_TEXTCHANGED}, {}},
        {"Backspace deletes before the caret", TS_EDIT, "abc",
         [](Field& f) { f.text->SetCaret(2, true, false); f.Key(VK_BACK); }, "ac", 1, 1, 1, {MSG_TEXTCHANGED}, {}},
        {"Backspace takes a line break whole", TS_EDIT | TS_MULTILINE, "a\r\nb",
         [](Field& f) { f.text->SetCaret(3, true, false); f.Key(VK_BACK); }, "ab", 1, 1, 1, {}, {}},
        {"Delete with Shift does nothing", TS_EDIT, "abc",
         [](Field& f) { f.Hold(VK_SHIFT); f.Key(VK_DELETE); f.Release(VK_SHIFT); }, "abc", 0, 0, 0, {},
         {MSG_TEXTCHANGED}},
        {"Ctrl+Z undoes three typed characters", TS_EDIT | TS_UNDO, "abc",
         [](Field& f) { f.text->SetCaret(3, true, false); f.Type("xyz\x1a"); }, "abc", 3, 3, 3, {}, {}},
        {"a second Ctrl+Z brings them back", TS_EDIT | TS_UNDO, "abc",
         [](Field& f) { f.text->SetCaret(3, true, false); f.Type("xyz\x1a\x1a"); }, "abcxyz", 6, 6, 6, {}, {}},
        {"typing replaces the selection", TS_EDIT, "abcdef",
         [](Field& f) { f.text->SetSelection(1, 4, true); f.Type("X"); }, "aXef", 2, 0, 0, {}, {}},
        {"Left over a selection 3..7 puts the caret at 2", TS_EDIT, "abcdefghij",
         [](Field& f) { f.text->SetCaret(7, true, false); f.text->SetSelection(3, 7, true); f.Key(VK_LEFT); },
         "abcdefghij", 2, 3, 3, {MSG_TEXTCARET}, {}},
        {"Right over a selection ends behind it", TS_EDIT, "abcdefghij",
         [](Field& f) { f.text->SetCaret(3, true, false); f.text->SetSelection(3, 7, true); f.Key(VK_RIGHT); },
         "abcdefghij", 8, 7, 7, {}, {}},
        {"Shift+Right selects", TS_EDIT, "abc",
         [](Field& f) { f.Hold(VK_SHIFT); f.Key(VK_RIGHT); f.Key(VK_RIGHT); f.Release(VK_SHIFT); }, "abc", 2, 0, 2,
         {MSG_TEXTSELECTION}, {}},
        {"Esc collapses the selection onto the caret", TS_EDIT, "abcdef",
         [](Field& f) { f.text->SetCaret(4, true, false); f.text->SetSelection(1, 4, true); f.Key(VK_ESCAPE); },
         "abcdef", 4, 4, 4, {MSG_TEXTESCAPE}, {}},
        {"NUMBER ignores a letter without telling", TS_EDIT | TS_NUMBER, "12",
         [](Field& f) { f.text->SetCaret(2, true, false); f.Type("x5"); }, "125", 3, 3, 3, {}, {MSG_TEXTREFUSED}},
        {"control characters are ignored", TS_EDIT, "ab",
         [](Field& f) { f.Type("\x02\x1f"); }, "ab", 0, 0, 0, {}, {MSG_TEXTCHANGED}},
        {"Ctrl+A selects the whole text, the caret at its end", TS_EDIT, "abc",
         [](Field& f) { f.text->SetCaret(1, true, false); f.Type("\x01"); }, "abc", 3, 0, 3, {MSG_TEXTSELECTION},
         {MSG_TEXTCHANGED}},
        {"what is typed after Ctrl+A takes the whole text's place", TS_EDIT, "*.qpj",
         [](Field& f) { f.text->SetCaret(5, true, false); f.Type("\x01my.qpj"); }, "my.qpj", 6, 6, 6,
         {MSG_TEXTCHANGED}, {}},
        {"Ctrl+A selects nothing where nothing can be selected", TS_CURSOR, "abc", [](Field& f) { f.Type("\x01"); },
         "abc", 0, 0, 0, {}, {MSG_TEXTSELECTION}},
        {"Enter in a single-line field", TS_EDIT, "ab", [](Field& f) { f.Key(VK_RETURN); }, "ab", 0, 0, 0,
         {MSG_TEXTENTER, MSG_BUTTONCLICK}, {MSG_TEXTCHANGED}},
        {"Ctrl+Enter in a multi-line field", TS_EDIT | TS_MULTILINE, "ab",
         [](Field& f) { f.Hold(VK_CONTROL); f.Key(VK_RETURN); f.Release(VK_CONTROL); }, "ab", 0, 0, 0,
         {MSG_TEXTENTER, MSG_BUTTONCLICK}, {MSG_TEXTCHANGED}},
        {"Enter in a multi-line field breaks the line", TS_EDIT | TS_MULTILINE, "ab",
         [](Field& f) { f.text->SetCaret(1, true, false); f.Key(VK_RETURN); }, "a\r\nb", 3, 3, 3,
         {MSG_TEXTCHANGED}, {MSG_TEXTENTER}},
        {"Up on the first line keeps the caret at its column", TS_EDIT | TS_MULTILINE, "abcdef\r\nab",
         [](Field& f) { f.text->SetCaret(4, true, false); f.Key(VK_UP); }, "abcdef\r\nab", 4, 4, 4, {},
         {MSG_TEXTUP}},
        {"down to a short line and back keeps the column", TS_EDIT | TS_MULTILINE, "abcdef\r\nab",
         [](Field& f) { f.text->SetCaret(4, true, false); f.Key(VK_DOWN); f.Key(VK_UP); }, "abcdef\r\nab", 4, 4, 4,
         {}, {}},
        {"Up in a single-line field tells the owner", TS_EDIT, "ab", [](Field& f) { f.Key(VK_UP); }, "ab", 0, 0, 0,
         {MSG_TEXTUP}, {}},
        {"End and Home", TS_EDIT | TS_MULTILINE, "abc\r\nde",
         [](Field& f) { f.Key(VK_DOWN); f.Key(VK_END); }, "abc\r\nde", 7, 7, 7, {}, {}},
        {"a paste longer than the buffer", TS_EDIT, "abc",
         [](Field& f) { EXPECT_EQ(f.text->InsertText("0123456789abcdef"), -1); }, "abc", 0, 0, 0, {MSG_TEXTFULL},
         {MSG_TEXTCHANGED}},
        {"a paste into a single-line field stops at its first break", TS_EDIT, "ab",
         [](Field& f) { EXPECT_EQ(f.text->InsertText("xy\r\nz"), 0); }, "xyab", 2, 2, 2, {MSG_TEXTCHANGED}, {}},
        {"typing into a full buffer", TS_EDIT, "abcdefghijklmno", [](Field& f) { f.Type("x"); }, "abcdefghijklmno", 0, 0, 0,
         {MSG_TEXTFULL}, {MSG_TEXTCHANGED}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 16 bytes hold 15 characters and the closing null. The case of a full buffer starts with
        // exactly 15 letters, and the 16 pasted ones are refused as a whole instead of being cut.
        Field f(c.style, 16);
        f.Set(c.text);
        // The focus comes after the text because keys go to the focused window. The caret is then
        // at 0, which the cases without a SetCaret rely on.
        f.Focus();
        c.act(f);
        // Some cases call the control directly and do not pump, so their notifications are still
        // waiting here.
        f.d.Pump();
        EXPECT_EQ(f.Text(), c.after);
        EXPECT_EQ(f.text->GetCaret(), c.caret);
        // With equal bounds the numbers are not compared, only the absence of a selection; the
        // case where typing replaces one gives 0, 0 although the caret is at 2.
        if (c.selStart < c.selEnd)
            ExpectSelection(f.text, c.selStart, c.selEnd);
        else
            EXPECT_FALSE(f.text->HasSelection());
        for (u32 code : c.posted)
            EXPECT_GE(f.owner->Count(code), 1) << std::hex << code;
        for (u32 code : c.notPosted)
            EXPECT_EQ(f.owner->Count(code), 0) << std::hex << code;
        EXPECT_EQ(std::string(f.buf.begin() + 16, f.buf.end()), std::string(16, '#')) << "past the buffer";
    }
}

// A leading '-' bars the listed characters and a leading '+' admits nothing else. Unlike
// TS_NUMBER, which drops a letter silently, a filter reports every character it refuses.
TEST(TextControl, Filters)
{
    struct Case {
        const char* filter;
        const char* typed;
        const char* after;
        std::vector<uintptr_t> refused;
    } cases[] = {
        {"-xyz", "axbz", "ab", {'x', 'z'}},
        {"+0123456789", "a7b3", "73", {'a', 'b'}},
        {"-\xE9", "\xE9", "", {static_cast<uintptr_t>(static_cast<intptr_t>(-23))}},  // sign-extended
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        Field f(TS_EDIT);
        // The filter is in place before any key arrives; the empty text set next gives every case
        // the same start.
        f.text->SetFilter(c.filter);
        f.Set("");
        f.Focus();
        f.Type(c.typed);
        EXPECT_EQ(f.Text(), c.after);
        // Collected in order of arrival with the character as the parameter. 0xE9 arrives as 233 -
        // 256 = -23, widened with its sign, and the comparison expects it in that form.
        std::vector<uintptr_t> refused;
        for (const auto& e : f.owner->log)
            if (e.first == MSG_TEXTREFUSED)
                refused.push_back(e.second);
        EXPECT_EQ(refused, c.refused);
    }
}

TEST(TextControl, SetTextCutsWhatDoesNotFitAndPutsTheCaretAtTheStart)
{
    Field f(TS_EDIT, 8);
    f.Set("abc");
    f.Focus();
    f.text->SetCaret(3, true, false);
    f.d.desktop->SetFocus(nullptr);
    f.d.Pump();
    // 8 bytes hold 7 characters and the null, so "abcdefg" remains. The call still returns 0: a
    // cut counts as success, whereas InsertText returns -1 for a text that does not fit.
    EXPECT_EQ(f.text->SetText("abcdefghijkl", true), 0);
    EXPECT_EQ(f.Text(), "abcdefg");
    EXPECT_EQ(std::string(f.buf.begin() + 8, f.buf.end()), std::string(16, '#'));
    EXPECT_EQ(f.text->GetCaret(), 0u);

    // The selection's end is 63, the buffer size less one, and not the text's length of 5. Code
    // that reads GetSelEnd has to limit it to the text first.
    Field all(TS_EDIT | TS_SELECTONFOCUS);
    all.Focus();
    all.text->SetText("hello", true);
    // A new text in a focused field is selected whole.
    ExpectSelection(all.text, 0, 63);
}

TEST(TextControl, SetCaretWithoutTheFocusHidesTheCaret)
{
    Field f(TS_EDIT);
    f.Set("abcdef");
    f.Focus();
    f.text->SetCaret(2, true, false);
    EXPECT_TRUE(f.text->HasStyle(TS_CURSORVISIBLE));
    EXPECT_LE(f.text->GetCaretRect().left, f.text->GetCaretRect().right);
    f.d.desktop->SetFocus(nullptr);
    f.d.Pump();
    // Without the focus the call hides the caret and does not move it, so the position stays at 2.
    f.text->SetCaret(5, true, false);
    EXPECT_EQ(f.text->GetCaret(), 2u);
    EXPECT_FALSE(f.text->HasStyle(TS_CURSORVISIBLE));
    // A hidden caret has an empty rectangle, its right edge lying left of its left one. The check
    // further up makes sure that a visible caret's rectangle is not empty.
    EXPECT_EQ(testsupport::RectText(f.text->GetCaretRect()), "(0,0,-1,-1)");
}

TEST(TextControl, SetCaretLineColStopsAtTheLineEnd)
{
    Field f(TS_EDIT | TS_MULTILINE);
    f.Set("ab\r\ncd\r\nefghi\r\nxyz");
    f.Focus();
    f.text->SetCaretLineCol(2, 99, true, false);
    EXPECT_EQ(f.text->GetCaret(), 13u);
    f.text->SetCaretLineCol(9, 0, true, false);
    EXPECT_EQ(f.text->GetCaret(), 13u) << "no such line: nothing";
    f.text->SetCaretLineCol(1, 1, true, false);
    EXPECT_EQ(f.text->GetCaret(), 5u);
}

TEST(TextControl, CopiesAndCutsTheSelection)
{
    Field f(TS_EDIT | TS_SELECTONFOCUS, 64);
    f.Set("abc");
    f.Focus();  // selects all: to the buffer's last byte
    ExpectSelection(f.text, 0, 63);
    char out[8];
    // Filled so that a call which writes nothing can be told from one that writes an empty string.
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(f.text->CopySelection(out, 4), 0) << "only the text's own bytes are copied";
    EXPECT_STREQ(out, "abc");
    // The size includes the closing null: "abc" needs 4 bytes, and with 3 the call fails rather
    // than copying a part.
    EXPECT_EQ(f.text->CopySelection(out, 3), -1);

    f.text->SetSelection(1, 3, true);
    EXPECT_EQ(f.text->CopySelection(out, 2), -1) << "two bytes need three";
    EXPECT_EQ(f.text->CutSelection(out, 3), 0);
    EXPECT_STREQ(out, "bc");
    EXPECT_EQ(f.Text(), "a");

    std::memset(out, '#', sizeof out);
    f.text->SetSelection(0, 0, true);
    EXPECT_EQ(f.text->CopySelection(out, 8), 0);
    EXPECT_EQ(out[0], '#') << "an empty selection leaves the output alone";
}

TEST(TextControl, PagingWithALineHeightOfZero)
{
    // Line gap -8 with a font 8 high: the lines are 0 apart.
    Field f(TS_EDIT | TS_MULTILINE, 64, Rc(10, 10, 109, 39), -8);
    f.Set("ab\r\ncd\r\nef");
    f.Focus();
    // A count of shown lines taken as height over line height would divide by zero here. The keys
    // must get through, and the caret must stay within the text's 10 bytes: three pairs of letters
    // and two breaks.
    for (u32 vk : {VK_NEXT, VK_PRIOR, VK_DOWN, VK_UP, VK_END, VK_HOME})
        f.Key(vk);
    EXPECT_LE(f.text->GetCaret(), 10u);
}

TEST(TextControl, PagesThroughALongText)
{
    // 3 lines shown (30 / 8), 10 lines of text.
    Field f(TS_EDIT | TS_MULTILINE | TS_TIGHTVSCROLL, 128, Rc(10, 10, 109, 33));
    // A lone CR breaks a line too and takes one byte, so line n starts at offset 3 n and the text
    // is 9 x 3 + 2 = 29 bytes long.
    f.Set("l0\rl1\rl2\rl3\rl4\rl5\rl6\rl7\rl8\rl9");
    f.Focus();
    f.Key(VK_NEXT);
    EXPECT_EQ(f.text->GetScrollLine(), 3);
    f.Key(VK_NEXT);
    f.Key(VK_NEXT);
    f.Key(VK_NEXT);
    // The pages lead from 0 to 3, 6 and 8, and the fourth changes nothing. 8 is 11 - 3, the same
    // limit the bound scroll bar gets for this text further down.
    EXPECT_EQ(f.text->GetScrollLine(), 8) << "TIGHTVSCROLL: the last line at the bottom";
    EXPECT_EQ(f.text->GetCaret(), 29u) << "the text's end";
}

TEST(TextControl, CaretBlinksWhileFocused)
{
    // Set before the field exists, so that its timers start from a known time. The unit is a
    // microsecond: 400000 is one blink phase of 400 ms.
    AutoClockSet(1000000);
    Field f(TS_EDIT);
    f.Set("abc");
    f.Focus();
    EXPECT_TRUE(f.text->HasStyle(TS_CURSORVISIBLE));
    std::vector<bool> phases;
    // The caret is visible to begin with, so the first phase hides it and the four readings
    // alternate.
    for (int i = 0; i < 4; ++i) {
        AutoClockAdvance(400000);
        f.d.Pump();
        phases.push_back(f.text->HasStyle(TS_CURSORVISIBLE));
    }
    EXPECT_EQ(phases, (std::vector<bool>{false, true, false, true}));
    f.Type("x");  // every caret move starts the chain again, visible
    // 300 ms is less than a phase, so the caret is still in the visible phase that the typed
    // character began.
    AutoClockAdvance(300000);
    f.d.Pump();
    EXPECT_TRUE(f.text->HasStyle(TS_CURSORVISIBLE));
    f.d.desktop->SetFocus(nullptr);
    f.d.Pump();
    // Three full phases without the focus: a blink chain that went on would show the caret in at
    // least one of them.
    for (int i = 0; i < 3; ++i) {
        AutoClockAdvance(400000);
        f.d.Pump();
        EXPECT_FALSE(f.text->HasStyle(TS_CURSORVISIBLE));
    }
    EXPECT_EQ(f.owner->Count(MSG_TEXTBLUR), 1);
}

TEST(TextControl, FastTypingLosesNoNotification)
{
    // Every key restarts the 400 ms blink chain; the chains it replaces must
    // not fill the queue while the clock stands.
    Field f(TS_EDIT, 512);
    f.Set("");
    f.Focus();
    f.Type(std::string(300, 'a'));
    EXPECT_EQ(f.owner->Count(MSG_TEXTCHANGED), 300);
    EXPECT_EQ(f.Text().size(), 300u);
}

TEST(TextControl, SelectsWithTheMouse)
{
    Field f(TS_EDIT);
    f.Set("one two three");
    TPoint p = f.At(1, 0);
    f.d.Click(p.x, p.y);
    EXPECT_TRUE(f.text->HasFocus()) << "the first click gives the focus";
    // The click before gave the field its focus; this press sets the caret and starts the drag
    // that the move and the release complete.
    f.d.Input(MemInputKind::LeftDown, p.x, p.y);
    EXPECT_EQ(f.text->GetCaret(), 1u);
    const TPoint q = f.At(6, 0);
    f.d.Move(q.x, q.y);
    f.d.Input(MemInputKind::LeftUp, q.x, q.y);
    ExpectSelection(f.text, 1, 6);

    // A double click on a word selects it whole.
    p = f.At(5, 0);
    // The double click event takes the place of the second press: down, up, double click, up.
    f.d.Input(MemInputKind::LeftDown, p.x, p.y);
    f.d.Input(MemInputKind::LeftUp, p.x, p.y);
    f.d.Input(MemInputKind::LeftDoubleClick, p.x, p.y);
    f.d.Input(MemInputKind::LeftUp, p.x, p.y);
    ExpectSelection(f.text, 4, 7);

    // A press outside takes the focus away.
    f.d.Input(MemInputKind::LeftDown, 150, 5);
    f.d.Input(MemInputKind::LeftUp, 150, 5);
    EXPECT_FALSE(f.text->HasFocus());
    EXPECT_EQ(f.owner->Count(MSG_TEXTBLUR), 1);
}

TEST(TextControl, ScrollsWhileTheButtonIsHeldBelowTheView)
{
    AutoClockSet(1000000);
    Field f(TS_EDIT | TS_MULTILINE, 128, Rc(10, 10, 109, 33));  // 3 lines shown
    f.Set("l0\rl1\rl2\rl3\rl4\rl5\rl6\rl7\rl8\rl9");
    f.Focus();
    const TPoint p = f.At(0, 0);
    f.d.Input(MemInputKind::LeftDown, p.x, p.y);
    // The button is still down and row 60 is below the field's last row, 33. From here on no mouse
    // event arrives, so further scrolling has to come from the clock.
    f.d.Move(p.x, 60);  // below the control
    // Taken after the move, so the later comparison shows growth through the timed scrolling and
    // not through the move.
    const u32 selEnd = f.text->GetSelEnd();
    for (int i = 0; i < 3; ++i) {
        AutoClockAdvance(150000);
        f.d.Pump();
    }
    EXPECT_GE(f.text->GetScrollLine(), 3);
    EXPECT_GT(f.text->GetSelEnd(), selEnd);
    f.d.Input(MemInputKind::LeftUp, p.x, 60);
    const i16 line = f.text->GetScrollLine();
    // A full second, many times the 150 ms steps used above, in which the released button must
    // bring no further scrolling.
    AutoClockAdvance(1000000);
    f.d.Pump();
    EXPECT_EQ(f.text->GetScrollLine(), line) << "the chain ends with the capture";
}

namespace {

// Columns of the screen row that hold ink (white).
std::string InkRow(Field& f, int y, int from, int to)
{
    std::string s;
    for (int x = from; x <= to; ++x)
        s += f.d.Screen(static_cast<i16>(x), static_cast<i16>(y)) == WHITE ? '#' : '.';
    return s;
}

}  // namespace

TEST(TextControl, DrawsLinesAsLaidOut)
{
    Field f(TS_SELECTION, 64, Rc(10, 10, 69, 49));
    // Four characters take 40 pixels and a fifth would pass 45, so each line breaks behind its
    // space: "aaa ", "bbb ", "ccc".
    f.Set("aaa bbb ccc", 45);
    // A block is 9 pixels from the cell's second column; 'a' at x 10..19.
    const std::string three = ".#########.#########.#########" + std::string(10, '.');
    // Row 13 is three pixels into the first line, as in At, and the lines are 8 apart. The space's
    // cell is the last 10 dots.
    for (int line = 0; line < 3; ++line)
        EXPECT_EQ(InkRow(f, 13 + 8 * line, 10, 49), three) << line;
    EXPECT_EQ(InkRow(f, 13 + 8 * 3, 10, 49), std::string(40, '.'));

    // The selected part is drawn on its background.
    f.text->SetSelection(1, 2, true);
    f.d.Pump();
    // The selected character's cell is x 20..29. Its first column holds no ink and shows the
    // background, while the block itself begins at 21. The field has no focus here, and the
    // selection is drawn all the same.
    EXPECT_EQ(f.d.Screen(20, 13), SELBK);
    EXPECT_EQ(f.d.Screen(21, 13), 0u) << "selected text in black";
}

TEST(TextControl, SecureShowsStarsAndNeverBreaksAtSpaces)
{
    struct Case {
        u32 style;
        std::string row0, row1;
    } cases[] = {
        // Three stars, then the fourth: cut by width alone.
        {TS_SECURE, ".#########.#########.#########", ".#########" + std::string(20, '.')},
        // Plain: the space has no glyph, and the line breaks after it.
        {0, ".#########" + std::string(20, '.'), ".#########.#########" + std::string(10, '.')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Field f(c.style, 64, Rc(10, 10, 69, 49));
        // With 35 pixels a line holds three cells. Secure text shows a star for the space as well
        // and is cut into 3 + 1; plain text breaks behind the space into "a " and "bc".
        f.Set("a bc", 35);
        EXPECT_EQ(InkRow(f, 13, 10, 39), c.row0);
        EXPECT_EQ(InkRow(f, 21, 10, 39), c.row1);
    }
}

// Random operations on random styles, with the rules of the buffer, the caret and the selection
// checked after each one. The seeds are fixed numbers and appear in the trace, so a failing run
// can be repeated.
TEST(TextControl, KeepsItsInvariantsUnderRandomInput)
{
    for (u32 seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        AutoClockSet(1000000);
        std::mt19937 rng(seed);
        // 16 to 63 bytes. The starting text has 21 characters, so the smallest buffers begin with
        // a text that was cut.
        const u32 size = 16 + rng() % 48;
        const u32 style = TS_EDIT | (rng() % 2 ? TS_MULTILINE : 0) | (rng() % 2 ? TS_UNDO : 0) |
                          (rng() % 3 ? 0 : TS_SECURE) | (rng() % 2 ? TS_SELECTONFOCUS : 0) |
                          ((rng() % 4) << 24);
        Field f(style, size, Rc(10, 10, 69, 33));
        f.Set("some words\r\nand lines", static_cast<i16>(rng() % 2 ? 45 : 32000));
        f.Focus();
        const u32 keys[] = {VK_BACK,  VK_RETURN, VK_ESCAPE, VK_PRIOR, VK_NEXT,  VK_END,
                            VK_HOME,  VK_LEFT,   VK_UP,     VK_RIGHT, VK_DOWN,  VK_DELETE};
        // Larger than the largest buffer, so any selection can fit. The cut and copy sizes of 0 to
        // 79 cover both refusal and success.
        char out[80];
        for (int op = 0; op < 800; ++op) {
            // Weights out of 100: 35 for characters, 25 for keys, 3 for keys with a modifier, 20
            // for the mouse down, move and up, and so on down to 6 for letting time pass.
            const u32 r = rng() % 100;
            // The field covers 10..69 by 10..33, so many points fall outside it: presses there
            // take the focus away, and drags there start the timed scrolling.
            const int x = static_cast<int>(rng() % 90), y = static_cast<int>(rng() % 50);
            if (r < 35) {
                // Two thirds are letters, two ninths spaces and one ninth code 26, which is
                // Ctrl+Z.
                f.d.Input(MemInputKind::Char, 0, 0, rng() % 3 ? 'a' + rng() % 26 : rng() % 3 ? ' ' : 26);
            } else if (r < 60) {
                f.Key(keys[rng() % std::size(keys)]);
            } else if (r < 63) {
                // The modifier is released within the same operation. The mouse button is not: its
                // press and release are separate operations, so edits also happen in the middle of
                // a drag.
                const u32 mod = rng() % 2 ? VK_SHIFT : VK_CONTROL;
                f.Hold(mod);
                f.Key(keys[rng() % std::size(keys)]);
                f.Release(mod);
            } else if (r < 70) {
                f.d.Input(MemInputKind::LeftDown, x, y);
            } else if (r < 77) {
                f.d.Move(x, y);
            } else if (r < 82) {
                f.d.Input(MemInputKind::LeftUp, x, y);
            } else if (r < 84) {
                f.d.Input(MemInputKind::LeftDoubleClick, x, y);
            } else if (r < 88) {
                f.text->InsertText(rng() % 2 ? "pasted\r\ntext" : "x");
            } else if (r < 90) {
                f.text->CutSelection(out, rng() % sizeof out);
            } else if (r < 92) {
                f.text->CopySelection(out, rng() % sizeof out);
            } else if (r < 94) {
                // Brings the focus back after a press outside; without it the rest of the run
                // would hardly edit anything.
                f.d.desktop->SetFocus(f.text);
            } else {
                // 50 to 450 ms, so a single advance may fall short of a blink phase or complete
                // one.
                AutoClockAdvance(50000 + rng() % 400000);
            }
            f.d.Pump();
            const u32 len = f.text->TextLength();
            // Asserted rather than expected, because later operations would only build on a broken
            // state; the operation's number is printed.
            ASSERT_LT(len, size) << op;
            ASSERT_EQ(f.buf[len], 0) << op;
            ASSERT_EQ(std::string(f.buf.begin() + size, f.buf.end()), std::string(16, '#')) << op;
            ASSERT_LE(f.text->GetCaret(), len) << op;
            ASSERT_LE(f.text->GetSelStart(), f.text->GetSelEnd()) << op;
            // The caret is held to the text's length, but the selection's end only to the buffer
            // size less one, because TS_SELECTONFOCUS selects up to there.
            ASSERT_LE(f.text->GetSelEnd(), size - 1) << op;
        }
    }
}

TEST(TextControl, FollowsItsBoundScrollBar)
{
    // 3 lines shown, 10 lines of text; the vertical bar is a sibling, the
    // "horizontal" id names a button, which is no scroll bar.
    Field f(TS_EDIT | TS_MULTILINE | TS_TIGHTVSCROLL, 128, Rc(10, 10, 109, 33));
    const TRect br = Rc(110, 10, 119, 33);
    // The bar's own id is 20 and its messages go to id 1, the text control. It is created without
    // SBS_AUTOMOVE and SBS_AUTODISABLE; binding adds both.
    auto* bar = new CUIScroll(f.owner, &br, WS_VISIBLE | SBS_VSCROLL, 20, 1);
    // The horizontal id comes first, the vertical one second. InitControls has to run again
    // afterwards to look the ids up.
    f.text->SetScrollIds(ENTER_ID, 20);
    f.owner->InitControls();
    EXPECT_EQ(f.text->GetVScroll(), bar);
    EXPECT_EQ(f.text->GetHScroll(), nullptr);
    EXPECT_TRUE(bar->HasStyle(SBS_AUTOMOVE | SBS_AUTODISABLE));

    f.Set("l0\rl1\rl2\rl3\rl4\rl5\rl6\rl7\rl8\rl9");
    // For this text the control counts 11 lines, one more than the ten written out, of which 3 are
    // shown.
    EXPECT_EQ(bar->GetMax(), 11 - 3);
    EXPECT_EQ(bar->GetPage(), 3);
    f.Focus();
    f.text->SetCaret(18, true, false);  // line 6
    f.text->ScrollToChar(18, true);
    EXPECT_EQ(f.text->GetScrollLine(), 4);
    EXPECT_EQ(bar->GetPos(), 4) << "the bar follows the text";

    // The parameters are the new position 1 and the old one 4, as the bar itself would report
    // them.
    bar->Notify(1, MSG_SCROLLTRACK, 1, 4, 0);
    f.d.Pump();
    EXPECT_EQ(f.text->GetScrollLine(), 1) << "the text follows the bar";
    // The same message from anyone else is no bar's.
    f.owner->PostMessage(f.text, MSG_SCROLLTRACK, 6, 1, 0);
    f.d.Pump();
    EXPECT_EQ(f.text->GetScrollLine(), 1);

    // The control must let go of the bar as it dies; the character typed next would otherwise
    // update a deleted window.
    delete bar;  // a dialog deletes its children one by one
    EXPECT_EQ(f.text->GetVScroll(), nullptr);
    f.Type("x");
    EXPECT_EQ(f.owner->Count(MSG_TEXTCHANGED), 1);
}

TEST(TextControl, AutoWidthFollowsTheControlOrTheText)
{
    struct Case {
        const char* name;
        bool hbar;
        i16 lineWidth;
        i16 x0;  // where a centred "ab" starts
    } cases[] = {
        {"without a bar: the control's width less one", false, 99, (99 - 20) / 2},
        {"with a bar: the widest line plus one", true, 41, (41 - 20) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Field f(TS_AUTOWIDTH | TS_ALIGN_CENTER, 64, Rc(10, 10, 109, 33));
        if (c.hbar) {
            const TRect br = Rc(10, 34, 109, 39);
            new CUIScroll(f.owner, &br, WS_VISIBLE, 20, 1);
            // The id 0 stands for no vertical bar.
            f.text->SetScrollIds(20, 0);
            f.owner->InitControls();
        }
        f.Set("ab\rabcd");
        // The width of 32000 that Set hands over does not last: with TS_AUTOWIDTH the layout puts
        // in its own.
        f.text->UpdateLayout(false);
        // The field is 100 wide, which gives 99 without a bar. With one, "abcd" is the widest line
        // at 40 pixels, which gives 41.
        EXPECT_EQ(f.text->GetLineWidth(), c.lineWidth);
        i16 x = -1;
        EXPECT_EQ(f.text->GetCharPos(0, &x, nullptr, nullptr), ERR_NOERR);
        // The position counts from the control's left edge: (99 - 20) / 2 = 39 and (41 - 20) / 2 =
        // 10, both rounded down.
        EXPECT_EQ(x, c.x0);
    }
}

TEST(TextControl, KeepsItsBarWhenItsDialogMovesToAWindowOfItsOwn)
{
    Field f(TS_EDIT | TS_MULTILINE | TS_TIGHTVSCROLL, 128, Rc(10, 10, 109, 33));
    const TRect br = Rc(110, 10, 119, 33);
    auto* bar = new CUIScroll(f.owner, &br, WS_VISIBLE | SBS_VSCROLL, 20, 1);
    f.text->SetScrollIds(0, 20);
    f.owner->InitControls();
    f.Set("l0\rl1\rl2\rl3\rl4\rl5\rl6\rl7\rl8\rl9");

    auto* os = static_cast<testsupport::CMemOSWindow*>(f.d.terminal.CreateWindow());
    // The window is prepared before the dialog is attached: not full screen, placed at the
    // dialog's own size of 160 x 100, and given an 8-bit back buffer.
    os->m_bFullScreen = 0;
    const TRect place = Rc(0, 0, 159, 99);
    os->SetPlacement(&place, true);
    os->SetBackBuffer(PF_8);
    ASSERT_EQ(f.owner->AttachOSWindow(os), ERR_NOERR);
    // The very same bar must still be bound after the move, without another InitControls from the
    // test.
    EXPECT_EQ(f.text->GetVScroll(), bar);
    f.text->ScrollToChar(18, true);
    EXPECT_EQ(bar->GetPos(), f.text->GetScrollLine());
    // Keeps the comparison above from passing merely because both sides stayed at 0.
    EXPECT_GT(bar->GetPos(), 0);
    EXPECT_EQ(f.owner->Close(0), 0u);
}
