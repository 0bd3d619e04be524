// The pop-up menu on the memory display: its size, the current item under
// keys and pointer, the answers its target hears, and a target that deletes
// the menu inside its own answer.
//
// The font is 8 pixels per character and 10 high; the frame a 12 x 12 bitmap
// cut 3, 8, 3, 8, so the items start 3 pixels below the menu's top.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "srclib/core/memalloc.h"
#include "srclib/ui/uimenu.h"
#include "support/memterm.h"
#include "support/rects.h"
#include "texttest.h"

using testsupport::MemDesktop;
using testsupport::MemInputKind;
using testsupport::Rc;

namespace {

constexpr u32 VK_BACK = 8, VK_RETURN = 13, VK_ESCAPE = 27, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
              VK_DOWN = 0x28;
constexpr u16 DIS = MENUITEM_DISABLED, SEP = MENUITEM_SEPARATOR;
constexpr u32 TARGET_ID = 5;
constexpr u8 FRAME = 50, CORNER = 77, CHECK = 200, EDGE = 90;

using Answers = std::vector<std::pair<u32, uintptr_t>>;

TMenuItem* Item(const char* text, u32 command, u16 flags)
{
    auto* item = new TMenuItem;
    item->pszText = static_cast<char*>(g_pPtrPool->Alloc(static_cast<u32>(std::strlen(text) + 1)));
    std::strcpy(item->pszText, text);
    item->dwCommand = command;
    item->wFlags = flags;
    return item;
}

CBitmap* Block(i16 w, i16 h, u8 value)
{
    auto* b = new CBitmap;
    EXPECT_EQ(b->Create(w, h, PF_8, nullptr, BL_BACKWARD), ERR_NOERR);
    for (i16 y = 0; y < h; ++y)
        for (i16 x = 0; x < w; ++x)
            b->SetPixel(x, y, value);
    return b;
}

// The window that hears the menu's answers; like the tool mode, it may
// delete the menu on either answer.
struct Target : CWindow {
    Target(CWindow* parent, const TRect& r) : CWindow(parent, &r, WS_VISIBLE) {}
    u32 GetId() override { return TARGET_ID; }
    uintptr_t HandleMessage(TMessage* m) override
    {
        if (m->dwCode == MSG_MENUCHOSEN || m->dwCode == MSG_MENUCANCEL) {
            answers.push_back({m->dwCode, m->dwParam1});
            if (deleteMenu && *deleteMenu) {
                CUIMenu* menu = *deleteMenu;
                *deleteMenu = nullptr;
                menu->Invalidate(nullptr, false);
                GetDesktop()->SetModalWindow(nullptr);
                delete menu;
            }
        }
        return 0;
    }
    Answers answers;
    CUIMenu** deleteMenu = nullptr;
};

struct Scene {
    // Items: one character per item, '-' a separator; flags per item.
    // With edges, the frame's border (outside its inner edges 3 and 8) is
    // EDGE round a FRAME fill.
    explicit Scene(const std::vector<u16>& flags = {0, 0, 0}, bool created = true, i16 tx = -1, bool edges = false)
    {
        const TRect tr = Rc(150, 0, 199, 20);
        target = new Target(d.desktop, tr);
        const TRect mr = Rc(20, 20, 20, 20);
        menu = new CUIMenu(d.desktop, &mr, WS_VISIBLE, 9, TARGET_ID);
        CBitmap* frame = Block(12, 12, FRAME);
        for (i16 y = 0; y < 12 && edges; ++y)
            for (i16 x = 0; x < 12; ++x)
                if (x < 3 || x >= 8 || y < 3 || y >= 8)
                    frame->SetPixel(x, y, EDGE);
        frame->SetPixel(0, 0, CORNER);
        EXPECT_EQ(menu->Setup(texttest::BlockFont(8, 10).release(), frame, 3, 8, 3, 8, tx, 0, 6, nullptr,
                              Block(4, 4, CHECK)),
                  ERR_NOERR);
        for (size_t i = 0; i < flags.size(); ++i) {
            const char text[] = {static_cast<char>('A' + i), 'b', 'c', 0};
            menu->InsertItem(Item(text, 100 + static_cast<u32>(i), flags[i]), -1);
        }
        if (created) {
            TMessage m{};
            m.dwCode = MSG_DLGCREATED;
            menu->HandleMessage(&m);
        }
        d.desktop->SetModalWindow(menu);
        d.desktop->SetFocus(menu);
        d.Pump();
    }
    void Key(u32 vk)
    {
        d.Input(MemInputKind::KeyDown, 0, 0, vk);
        d.Input(MemInputKind::KeyUp, 0, 0, vk);
    }

    MemDesktop d{200, 150};
    Target* target;
    CUIMenu* menu;
};

u32 Pack(int x, int y) { return static_cast<u32>(x) | static_cast<u32>(y) << 16; }

}  // namespace

TEST(Menu, SizesItselfToItsItems)
{
    // Three items of 3 characters (24 pixels), check column 6, no marker.
    Scene s;
    EXPECT_EQ(testsupport::RectText(s.menu->Rect()), testsupport::RectText(Rc(20, 20, 20 + (24 + 2 + 6 + 7) - 1, 56)));
    EXPECT_EQ(s.menu->Rect().bottom - s.menu->Rect().top + 1, 37);

    // A separator takes the frame's lower and upper edges: 12 - 8 + 3.
    s.menu->InsertItem(Item("x", 1, SEP), 0);
    EXPECT_EQ(s.menu->Rect().bottom - s.menu->Rect().top + 1, 44);
    EXPECT_EQ(s.menu->GetItem(0)->dwCommand, 1u);
    // Types 3 to 15 take no room.
    s.menu->InsertItem(Item("wide text", 2, 5), -1);
    EXPECT_EQ(s.menu->Rect().bottom - s.menu->Rect().top + 1, 44);
}

TEST(Menu, InsertsAndRemovesByPosition)
{
    Scene s(std::vector<u16>{});
    auto commands = [&] {
        std::vector<u32> v;
        for (u32 i = 0; TMenuItem* it = s.menu->GetItem(i); ++i)
            v.push_back(it->dwCommand);
        return v;
    };
    s.menu->InsertItem(Item("a", 1, 0), 5);   // an empty list takes it
    s.menu->InsertItem(Item("b", 2, 0), -1);  // appends
    s.menu->InsertItem(Item("c", 3, 0), 0);   // first
    s.menu->InsertItem(Item("d", 4, 0), 1);   // behind the first
    EXPECT_EQ(commands(), (std::vector<u32>{3, 4, 1, 2}));
    s.menu->RemoveItems(1, 2);  // the two behind the first
    EXPECT_EQ(commands(), (std::vector<u32>{3, 2}));
    s.menu->RemoveItems(9, 1);  // behind the last: nothing
    s.menu->RemoveItems(0, 9);  // all, stopping at the end
    EXPECT_EQ(commands(), std::vector<u32>{});
    EXPECT_EQ(s.menu->GetItem(0), nullptr);
}

TEST(Menu, Keys)
{
    struct Case {
        const char* name;
        std::vector<u16> flags;
        u32 start;
        std::vector<u32> keys;
        u32 current;
        Answers answers;
    } cases[] = {
        {"Down on the last item keeps it", {0, 0, 0}, 2, {VK_DOWN}, 2, {}},
        {"Down passes a disabled item", {0, DIS, 0}, 0, {VK_DOWN}, 2, {}},
        {"Up passes it too", {0, DIS, 0}, 2, {VK_UP}, 0, {}},
        {"Down turns at the end and comes back", {0, DIS, DIS}, 0, {VK_DOWN}, 0, {}},
        {"nothing to stop on: the current item stays", {DIS, SEP, DIS}, 1, {VK_DOWN, VK_UP}, 1, {}},
        {"a separator first: Up turns at the top", {SEP, 0, 0}, 0, {VK_UP}, 1, {}},
        {"keys can make types 3 to 15 current", {0, 3, 0}, 0, {VK_DOWN}, 1, {}},
        {"Enter chooses the current item", {0, 0, 0}, 1, {VK_RETURN}, 1, {{MSG_MENUCHOSEN, 101}}},
        {"Right chooses it as well", {0, 0, 0}, 1, {VK_RIGHT}, 1, {{MSG_MENUCHOSEN, 101}}},
        {"Right on a separator does nothing", {SEP, 0}, 0, {VK_RIGHT}, 0, {}},
        {"Enter on a separator sends its command", {SEP, 0}, 0, {VK_RETURN}, 0, {{MSG_MENUCHOSEN, 100}}},
        {"Esc cancels", {0}, 0, {VK_ESCAPE}, 0, {{MSG_MENUCANCEL, 0}}},
        {"Backspace cancels", {0}, 0, {VK_BACK}, 0, {{MSG_MENUCANCEL, 0}}},
        {"Left cancels", {0}, 0, {VK_LEFT}, 0, {{MSG_MENUCANCEL, 0}}},
        {"an empty menu: Enter and Right report nothing", {}, 0, {VK_RETURN, VK_RIGHT, VK_DOWN}, 0, {}},
        {"no item at the current index", {0, 0}, 5, {VK_RETURN, VK_RIGHT}, 5, {}},
        {"keys from past the end still find an item", {0, DIS, 0}, 7, {VK_UP}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(c.flags);
        s.menu->SetCurrent(c.start);
        for (u32 k : c.keys)
            s.Key(k);
        EXPECT_EQ(s.menu->GetCurrent(), c.current);
        EXPECT_EQ(s.target->answers, c.answers);
    }
}

TEST(Menu, Pointer)
{
    struct Case {
        const char* name;
        std::vector<u16> flags;
        std::vector<TPoint> moves;
        TPoint click;
        u32 current;
        Answers answers;
    } cases[] = {
        {"a click chooses the item the pointer made current", {0, 0, 0}, {{30, 48}}, {30, 48}, 2,
         {{MSG_MENUCHOSEN, 102}}},
        {"off the items the highlight stays", {0, 0, 0}, {{30, 38}, {30, 21}}, {160, 140}, 1,
         {{MSG_MENUCANCEL, Pack(160, 140)}}},
        {"a click on a disabled item cancels with its point", {0, DIS, 0}, {}, {30, 38}, 0,
         {{MSG_MENUCANCEL, Pack(30, 38)}}},
        {"a click on a separator chooses the current item", {0, SEP, 0}, {{30, 28}}, {30, 38}, 0,
         {{MSG_MENUCHOSEN, 100}}},
        {"an item's top row belongs to the one above", {0, 0, 0}, {{30, 33}}, {30, 33}, 0,
         {{MSG_MENUCHOSEN, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(c.flags);
        for (const TPoint& p : c.moves)
            s.d.Move(p.x, p.y);
        s.d.Input(MemInputKind::LeftDown, c.click.x, c.click.y);
        s.d.Input(MemInputKind::LeftUp, c.click.x, c.click.y);
        EXPECT_EQ(s.menu->GetCurrent(), c.current);
        EXPECT_EQ(s.target->answers, c.answers);
    }
}

TEST(Menu, FocusLostCancels)
{
    Scene s;
    s.d.desktop->SetModalWindow(nullptr);
    s.d.desktop->SetFocus(s.target);
    EXPECT_EQ(s.target->answers, (Answers{{MSG_MENUCANCEL, 0}}));
}

TEST(Menu, WithoutATargetItsAnswersGoNowhere)
{
    Scene s({0, 0}, false);
    EXPECT_EQ(s.menu->GetTargetWindow(), nullptr);
    s.Key(VK_RETURN);
    s.Key(VK_ESCAPE);
    s.d.Click(30, 28);
    EXPECT_TRUE(s.target->answers.empty());

    // A target that goes first is not answered either.
    Scene gone;
    delete gone.target;
    gone.Key(VK_RETURN);
    EXPECT_EQ(gone.menu->GetTargetWindow(), nullptr);
}

TEST(Menu, TargetDeletesTheMenuInsideItsAnswer)
{
    struct Case {
        const char* name;
        std::function<void(Scene&)> act;
        u32 code;
    } cases[] = {
        {"Enter", [](Scene& s) { s.Key(VK_RETURN); }, MSG_MENUCHOSEN},
        {"Esc", [](Scene& s) { s.Key(VK_ESCAPE); }, MSG_MENUCANCEL},
        {"a click on an item", [](Scene& s) { s.d.Click(30, 28); }, MSG_MENUCHOSEN},
        {"a click outside", [](Scene& s) { s.d.Click(160, 140); }, MSG_MENUCANCEL},
        {"the focus going away", [](Scene& s) { s.d.desktop->SetFocus(s.target); }, MSG_MENUCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.target->deleteMenu = &s.menu;
        c.act(s);
        s.d.Pump(2);
        EXPECT_EQ(s.menu, nullptr);
        ASSERT_EQ(s.target->answers.size(), 1u);
        EXPECT_EQ(s.target->answers[0].first, c.code);
        // The desktop goes on with the menu gone.
        s.d.Click(30, 28);
        s.Key(VK_RETURN);
        EXPECT_EQ(s.target->answers.size(), 1u);
    }
}

// The frame is cut at its inner edges, as the menu's size counts it: the
// border keeps its width on every side and only the fill is tiled, however
// wide the menu.
TEST(Menu, ItsFrameIsCutAtItsInnerEdges)
{
    Scene s({0, 0, 0}, true, -1, true);
    s.d.Pump();
    const TRect& r = s.menu->Rect();
    ASSERT_GT(r.right - r.left + 1, 24) << "wider than two frames";
    const i16 row = static_cast<i16>(r.top + 3 + 10 + 5);  // the second item, not current
    auto at = [&](int x, int y) { return s.d.Screen(static_cast<i16>(x), static_cast<i16>(y)); };
    for (int x = r.left + 1; x < r.left + 3; ++x)
        EXPECT_EQ(at(x, row), EDGE) << "left border at " << x - r.left;
    // Between the border and the text: the fill, as wide as the check column.
    for (int x = r.left + 3; x < r.left + 3 + 6; ++x)
        EXPECT_EQ(at(x, row), FRAME) << "fill at " << x - r.left;
    for (int x = r.right - 3; x <= r.right; ++x)
        EXPECT_EQ(at(x, row), EDGE) << "right border at " << r.right - x << " from the right";
    for (int y = r.bottom - 3; y <= r.bottom; ++y)
        EXPECT_EQ(at(r.left + 5, y), EDGE) << "bottom border at " << r.bottom - y << " from the bottom";
    for (int x = r.left + 3; x <= r.right - 4; ++x)
        EXPECT_EQ(at(x, r.top + 1), EDGE) << "top border at " << x - r.left;
}

TEST(Menu, OwnerTakesBackWhatItLent)
{
    // Objects lent from a cache: the owner takes them back before it deletes
    // the menu, and the menu must not delete them.
    std::unique_ptr<CBMPFont> font = texttest::BlockFont(8, 10);
    std::unique_ptr<CBitmap> frame(Block(12, 12, FRAME)), check(Block(4, 4, CHECK)), marker(Block(5, 5, CHECK));
    {
        MemDesktop d;
        auto* menu = new CUIMenu(d.desktop, nullptr, WS_VISIBLE, 9, 0);
        ASSERT_EQ(menu->Setup(font.get(), frame.get(), 3, 8, 3, 8, -1, 0, 6, marker.get(), check.get()), ERR_NOERR);
        menu->InsertItem(Item("abc", 1, MENUITEM_MARKER), -1);
        EXPECT_EQ(menu->TakeFont(), font.get());
        EXPECT_EQ(menu->TakeFrame(), frame.get());
        EXPECT_EQ(menu->TakeMarker(), marker.get());
        EXPECT_EQ(menu->TakeCheck(), check.get());
        delete menu;
    }
    EXPECT_EQ(font->GetHeight(), 10) << "still alive";
}

TEST(Menu, Draws)
{
    for (i16 tx : {-1, 0}) {
        SCOPED_TRACE(tx);
        Scene s({MENUITEM_CHECKED, 0, 0}, true, tx);
        s.d.Pump();
        // The frame's corner pixel, drawn or left out as the transparent one.
        EXPECT_EQ(s.d.Screen(20, 20), tx == -1 ? CORNER : 0u);
        EXPECT_EQ(s.d.Screen(21, 21), FRAME);
        // The check mark at the item's left; none on the next item.
        EXPECT_EQ(s.d.Screen(23, 23), CHECK);
        EXPECT_EQ(s.d.Screen(23, 33), FRAME);
        // The current item's row is highlighted to the end of the text column.
        const i16 right = s.menu->Rect().right;
        const u32 hi = s.d.Screen(right - 4, 25);
        EXPECT_NE(hi, FRAME);
        EXPECT_EQ(s.d.Screen(right - 4, 35), FRAME);
        EXPECT_EQ(s.d.Screen(right - 3, 25), FRAME) << "the frame's right column";
        // Moving to the next item moves the highlight.
        s.d.Move(30, 38);
        EXPECT_EQ(s.d.Screen(right - 4, 35), hi);
        EXPECT_EQ(s.d.Screen(right - 4, 25), FRAME);
    }
}
