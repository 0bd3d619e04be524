// Menus: resources, the item tree, the strip and pop-ups drawn over a
// window, and the menu mode that runs them while the program keeps pumping.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "platform/menu.h"
#include "platform/canvas.h"
#include "platform/hostinput.h"
#include "platform/menutrack.h"
#include "platform/present.h"
#include "platform/scrollbar.h"
#include "platform/wndtable.h"

// Keeps registered menu descriptions, builds item trees from them and runs one menu at a time over
// a window. Registration stores a flat list coded by depth; loading turns it into nodes that
// LiveMenus lists, so a pointer can be tested before use. The one Track record holds the running
// menu: input reaches it through MenuInput, moves the selection, tells the window and redraws.
// Sending a message runs program code that may destroy the window or end the menu, so the steps
// look at Track again before going on. A choice ends the mode first and posts WM_COMMAND
// afterwards.
struct PlatMenu {
    struct Item {
        std::string text;
        bool separator = false;
        uint32_t id = 0;
        uint32_t flags = 0;  // MF_GRAYED, MF_CHECKED
        // Owned by the item and freed with it by FreeTree; null for a plain command or a
        // separator.
        PlatMenu* sub = nullptr;
    };
    std::vector<Item> items;
};

namespace winimpl {
namespace {

// ---- Resources and the tree

struct MenuResource {
    // One entry of the flat list. The entries of a pop-up follow their parent with a depth one
    // greater: depths 0, 1, 1, 0 give two strip items, the first with a pop-up of two.
    struct Def {
        int depth;
        bool separator;
        std::string text;
        uint32_t id;
        uint32_t flags;
    };
    std::vector<Def> items;
};

// Makes the registry's key, so names match without regard to ASCII case. Null becomes the empty
// name, which PlatRegisterMenu refuses, so looking it up finds nothing.
std::string FoldName(const char* name)
{
    std::string s = name ? name : "";
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Created on first use and never deleted, so it stays usable whatever the order of static
// construction and destruction.
std::map<std::string, MenuResource>& Resources()
{
    static auto* r = new std::map<std::string, MenuResource>;
    return *r;
}

// Holds pop-up nodes as well as top-level menus; Build and PlatLoadMenu add to it and FreeTree
// takes out.
std::vector<PlatMenu*>& LiveMenus()
{
    static auto* v = new std::vector<PlatMenu*>;
    return *v;
}

// Compares the pointer only and never reads through it, so a menu that has been freed can be asked
// about.
bool IsMenu(const PlatMenu* m) { return m && std::find(LiveMenus().begin(), LiveMenus().end(), m) != LiveMenus().end(); }

// Builds the items of one level from position i on; answers the position
// after them.
size_t Build(PlatMenu* menu, const MenuResource& res, size_t i, int depth)
{
    // An entry of a smaller depth ends this level and is left to the caller. With depths 0, 1, 1,
    // 0 the outer call takes entry 0, the inner one takes 1 and 2 and answers 3, and the outer
    // loop goes on with entry 3.
    while (i < res.items.size() && res.items[i].depth == depth) {
        const MenuResource::Def& d = res.items[i];
        PlatMenu::Item item;
        item.text = d.text;
        item.separator = d.separator;
        item.id = d.id;
        // Only these two states are stored; ItemFlags derives the pop-up and separator bits from
        // the item itself.
        item.flags = d.flags & (MF_GRAYED | MF_CHECKED);
        ++i;
        if (i < res.items.size() && res.items[i].depth == depth + 1) {
            item.sub = new PlatMenu;
            LiveMenus().push_back(item.sub);
            i = Build(item.sub, res, i, depth + 1);
        }
        menu->items.push_back(std::move(item));
    }
    return i;
}

// Frees the pop-ups below first, then strikes the node from LiveMenus so that IsMenu refuses it
// from now on. Windows and Track are not touched here; PlatDestroyMenu has to detach them
// beforehand.
void FreeTree(PlatMenu* m)
{
    for (PlatMenu::Item& it : m->items)
        if (it.sub)
            FreeTree(it.sub);
    auto& live = LiveMenus();
    live.erase(std::remove(live.begin(), live.end(), m), live.end());
    delete m;
}

// Searches depth first and answers the first command with this id. Separators and items that open
// a pop-up are never matched by id, only searched through. The pointer leads into the menu's own
// vector and lasts no longer than the tree.
PlatMenu::Item* FindItem(PlatMenu* m, uint32_t id)
{
    if (!IsMenu(m))
        return nullptr;
    for (PlatMenu::Item& it : m->items) {
        if (!it.separator && !it.sub && it.id == id)
            return &it;
        if (it.sub)
            if (PlatMenu::Item* f = FindItem(it.sub, id))
                return f;
    }
    return nullptr;
}

// The mnemonic of a text, upper case; 0 when it has none.
unsigned char Fold(unsigned char c)
{
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned char>(c - 32);
    // The accented small letters of Latin-1 also lie 32 above their capitals (0xE4 becomes 0xC4);
    // 0xF7 is the division sign and has no capital.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<unsigned char>(c - 32);
    return c;
}

// A doubled '&' stands for the character itself and is stepped over as a pair, so "Save && E&xit"
// gives 'X'. A single '&' at the very end marks nothing.
unsigned char Mnemonic(const std::string& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '&') {
            if (text[i + 1] == '&') {
                ++i;
                continue;
            }
            return Fold(static_cast<unsigned char>(text[i + 1]));
        }
    }
    return 0;
}

// The label and the shortcut of an item text.
void SplitText(const std::string& text, std::string* label, std::string* shortcut)
{
    // "&Open\tCtrl+O" gives "&Open" and "Ctrl+O"; without a tab the whole text is the label.
    size_t tab = text.find('\t');
    *label = text.substr(0, tab);
    *shortcut = tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

// ---- Layout

constexpr int kBarPad = 6;       // around a strip label
constexpr int kItemHeight = 17;
constexpr int kSeparatorHeight = 8;
// Reserved in each pop-up whether or not an item is checked, so the labels line up.
constexpr int kCheckColumn = 18;
constexpr int kArrowColumn = 18;

// The rectangles run parallel to menu->items, separators included, so one index serves both. They
// are fixed when the pop-up opens and do not follow a later change of text.
struct Popup {
    PlatMenu* menu = nullptr;
    PlatRect rect;                  // image coordinates
    std::vector<PlatRect> items;    // image coordinates
    int sel = -1;
};

// The menu mode runs exactly while window is set. popups[0] hangs from the strip and each further
// one from an item of the one before it.
struct Track {
    Wnd* window = nullptr;
    PlatMenu* bar = nullptr;
    int barSel = -1;
    std::vector<Popup> popups;
    bool pressing = false;   // the button that opened or moved in the menu is still down
    int pressOpened = -1;    // the strip item that press opened
    PlatRect drawn;          // where pop-ups were drawn last
    // Outlasts the menu mode: End leaves it and drawn alone, so that the next frame still covers
    // the place the pop-ups have left.
    Wnd* drawnOn = nullptr;
};

Track& T()
{
    static Track* t = new Track;
    return *t;
}

// Computed from the current texts on each call, one rectangle per item, so a changed label moves
// the ones after it at once. With a text width of 30 the first label spans 2 to 44 (30 plus twice
// 6) and the next starts at 44.
std::vector<PlatRect> BarItems(Wnd* w)
{
    std::vector<PlatRect> out;
    if (!w->menu)
        return out;
    int x = 2;
    for (const PlatMenu::Item& it : w->menu->items) {
        std::string label, shortcut;
        SplitText(it.text, &label, &shortcut);
        int width = it.separator ? kBarPad : TextWidth(label.c_str(), true) + 2 * kBarPad;
        out.push_back(PlatRect{x, 1, x + width, kMenuBarHeight - 1});
        x += width;
    }
    return out;
}

int ItemAt(const std::vector<PlatRect>& rects, int x, int y)
{
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].Contains(x, y))
            return static_cast<int>(i);
    return -1;
}

// Measures all the rows before placing the pop-up. The height is the rows plus 2 pixels above and
// below: two commands around a separator take 2 + 17 + 8 + 17 + 2 = 46. A non-null avoid is the
// parent pop-up's rectangle.
Popup LayoutPopup(Wnd* w, PlatMenu* menu, int x, int y, const PlatRect* avoid)
{
    Popup p;
    p.menu = menu;
    int labelW = 0, shortW = 0, h = 2;
    for (const PlatMenu::Item& it : menu->items) {
        std::string label, shortcut;
        SplitText(it.text, &label, &shortcut);
        labelW = std::max(labelW, TextWidth(label.c_str(), true));
        shortW = std::max(shortW, TextWidth(shortcut.c_str(), false));
        h += it.separator ? kSeparatorHeight : kItemHeight;
    }
    h += 2;
    int width = 2 + kCheckColumn + labelW + (shortW ? 12 + shortW : 0) + kArrowColumn + 2;
    // Kept inside the window; a pop-up that does not fit to the right of
    // its parent opens to the left of it.
    if (x + width > w->imageW) {
        // The flipped pop-up still overlaps its parent by 3 pixels: with the parent at 200 and a
        // width of 120 it runs from 83 to 203.
        x = avoid ? avoid->left - width + 3 : w->imageW - width;
    }
    if (y + h > w->imageH)
        y = w->imageH - h;
    // This has to come last: a pop-up larger than the window got a negative corner above, and the
    // clamp keeps its top left in view at the cost of the far end.
    x = std::max(x, 0);
    y = std::max(y, 0);
    p.rect = PlatRect{x, y, x + width, y + h};
    int iy = y + 2;
    for (const PlatMenu::Item& it : menu->items) {
        int ih = it.separator ? kSeparatorHeight : kItemHeight;
        p.items.push_back(PlatRect{x + 2, iy, x + width - 2, iy + ih});
        iy += ih;
    }
    return p;
}

// ---- Drawing

void DrawCheck(Canvas& c, int x, int y, uint32_t ink)
{
    // Each byte is one row, with the leftmost dot in bit 6.
    static const uint8_t kRows[7] = {0x01, 0x03, 0x47, 0x6E, 0x7C, 0x38, 0x10};
    for (int r = 0; r < 7; ++r)
        for (int b = 0; b < 7; ++b)
            if (kRows[r] & (0x40 >> b))
                c.Fill(PlatRect{x + b, y + r, x + b + 1, y + r + 1}, ink);
}

// Positions come from the layout, texts and flags from the live menu. Pairing them by index holds
// because no item is added or removed once Build is done.
void DrawPopup(Canvas& c, const Popup& p)
{
    const PlatRect& r = p.rect;
    c.Fill(r, kFace);
    c.HLine(r.left, r.right, r.top, kFace);
    c.VLine(r.left, r.top, r.bottom, kFace);
    c.HLine(r.left, r.right, r.bottom - 1, kDark);
    c.VLine(r.right - 1, r.top, r.bottom, kDark);
    c.Frame3D(PlatRect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, false);
    for (size_t i = 0; i < p.menu->items.size(); ++i) {
        const PlatMenu::Item& it = p.menu->items[i];
        const PlatRect& ir = p.items[i];
        if (it.separator) {
            int my = ir.top + kSeparatorHeight / 2 - 1;
            c.HLine(ir.left + 1, ir.right - 1, my, kShadow);
            c.HLine(ir.left + 1, ir.right - 1, my + 1, kHilight);
            continue;
        }
        bool selected = static_cast<int>(i) == p.sel;
        bool grey = it.flags & MF_GRAYED;
        uint32_t ink = selected ? (grey ? kFace : kHilight) : kDark;
        if (selected)
            c.Fill(ir, kSelect);
        std::string label, shortcut;
        SplitText(it.text, &label, &shortcut);
        int ty = ir.top + (kItemHeight - kFontHeight) / 2;
        int tx = ir.left + kCheckColumn;
        if (grey && !selected) {
            // Grey text is embossed: a light copy below and to the right.
            c.Text(tx + 1, ty + 1, label.c_str(), kHilight, true);
            ink = kShadow;
        }
        c.Text(tx, ty, label.c_str(), ink, true);
        if (!shortcut.empty()) {
            // Right-aligned against the arrow column, so shortcuts of different lengths end at the
            // same place.
            int sx = ir.right - kArrowColumn - TextWidth(shortcut.c_str(), false);
            if (grey && !selected)
                c.Text(sx + 1, ty + 1, shortcut.c_str(), kHilight, false);
            c.Text(sx, ty, shortcut.c_str(), ink, false);
        }
        if (it.flags & MF_CHECKED)
            DrawCheck(c, ir.left + 5, ir.top + 5, ink);
        if (it.sub) {
            // Four columns of 7, 5, 3 and 1 pixels make a triangle that points right.
            int ax = ir.right - 10, ay = ir.top + kItemHeight / 2;
            for (int k = 0; k < 4; ++k)
                c.VLine(ax + k, ay - 3 + k, ay + 4 - k, ink);
        }
    }
}

// ---- The menu mode

void Redraw()
{
    Track& t = T();
    if (!IsLive(t.window))
        return;
    // The strip is drawn again too, because the frame of its selected label depends on whether a
    // pop-up is open.
    DrawMenuBar(t.window);
    Present(t.window);
}

// The level is the number of pop-ups that stay open: 0 closes all, 1 keeps the one below the
// strip. Nothing is redrawn here.
void ClosePopupsFrom(size_t level)
{
    Track& t = T();
    if (t.popups.size() > level)
        t.popups.resize(level);
}

uint32_t ItemFlags(const PlatMenu::Item& it)
{
    uint32_t f = it.flags & (MF_GRAYED | MF_CHECKED);
    if (it.sub)
        f |= MF_POPUP;
    if (it.separator)
        f |= MF_SEPARATOR;
    return f;
}

// Ends the mode and tells the window. Pass false for redraw when the window or its menu is gone.
void End(bool redraw)
{
    Track& t = T();
    Wnd* w = t.window;
    // Track is cleared before any message goes out, so a handler that asks about menus or starts
    // one finds none running.
    t.window = nullptr;
    t.bar = nullptr;
    t.barSel = -1;
    t.popups.clear();
    t.pressing = false;
    t.pressOpened = -1;
    DropMenuHosts();
    if (!IsLive(w))
        return;
    // Flags of 0xFFFF with no menu are how Windows reports that the menu has closed.
    Send(w, WM_MENUSELECT, MakeLong(0, 0xFFFF), 0);
    if (IsLive(w))
        Send(w, WM_EXITMENULOOP, 0, 0);
    if (redraw && IsLive(w)) {
        DrawMenuBar(w);
        Present(w);
    }
}

// Tells the window which item is highlighted; false when the window went.
bool Highlight(PlatMenu* menu, int index, bool mouse)
{
    Track& t = T();
    const PlatMenu::Item& it = menu->items[static_cast<size_t>(index)];
    // As in Windows, an item with a pop-up is reported by its position and a command by its id.
    uint32_t item = it.sub ? static_cast<uint32_t>(index) : it.id;
    uint32_t flags = ItemFlags(it) | MF_HILITE | (mouse ? MF_MOUSESELECT : 0);
    Wnd* w = t.window;
    Send(w, WM_MENUSELECT, MakeLong(item, flags), reinterpret_cast<intptr_t>(menu));
    // The handler may have destroyed the window, ended the mode or started another menu. On false
    // the caller must stop, as the items and pop-ups it was working with may be gone.
    if (!IsLive(w) || T().window != w) {
        if (T().window == w)
            End(false);
        return false;
    }
    return true;
}

bool OpenPopup(PlatMenu* menu, int index, int x, int y, const PlatRect* avoid, bool selectFirst)
{
    Track& t = T();
    Wnd* w = t.window;
    // Sent before the layout, so that checks, greying and texts the program sets in reply are
    // measured and drawn. The handler may also destroy the menu, hence the IsMenu test after it.
    Send(w, WM_INITMENUPOPUP, reinterpret_cast<uintptr_t>(menu), MakeLong(static_cast<uint32_t>(index), 0));
    if (!IsLive(w) || T().window != w || !IsMenu(menu))
        return false;
    Popup p = LayoutPopup(w, menu, x, y, avoid);
    t.popups.push_back(p);
    // Keyboard use highlights the first item that is not a separator, greyed or not; with the
    // mouse nothing is highlighted until the pointer gets there.
    if (selectFirst) {
        Popup& q = t.popups.back();
        for (size_t i = 0; i < menu->items.size(); ++i) {
            if (!menu->items[i].separator) {
                q.sel = static_cast<int>(i);
                return Highlight(menu, q.sel, false);
            }
        }
    }
    return true;
}

// Selects a strip item and, when open is true, opens its pop-up. The window
// hears of the highlight before anything is drawn.
void SelectBar(int b, bool open, bool mouse, bool selectFirst)
{
    Track& t = T();
    if (!t.bar || b < 0 || b >= static_cast<int>(t.bar->items.size()))
        return;
    // Pop-ups of the label selected before go first, since they belong to another branch of the
    // tree.
    ClosePopupsFrom(0);
    t.barSel = b;
    if (!Highlight(t.bar, b, mouse))
        return;
    const PlatMenu::Item& it = t.bar->items[static_cast<size_t>(b)];
    if (open && it.sub) {
        std::vector<PlatRect> items = BarItems(t.window);
        if (static_cast<size_t>(b) < items.size()) {
            const PlatRect& r = items[static_cast<size_t>(b)];
            // Opens flush with the label's left edge, right below the strip. There is no parent to
            // avoid, so one that is too wide is pushed back to the window's right edge.
            if (!OpenPopup(it.sub, b, r.left, kMenuBarHeight, nullptr, selectFirst))
                return;
        }
    }
    Redraw();
}

// True only when w still runs the mode with the same menu after both messages; otherwise the
// caller must leave everything alone.
bool Begin(Wnd* w)
{
    Track& t = T();
    // Only one menu runs at a time, so an earlier one is closed with its own farewell messages.
    if (t.window)
        End(true);
    if (!IsLive(w) || !w->menu || w->menu->items.empty())
        return false;
    // Set before the first message, so handlers already see the menu as running.
    t.window = w;
    t.bar = w->menu;
    Send(w, WM_ENTERMENULOOP, 0, 0);
    if (!IsLive(w) || T().window != w)
        return false;
    Send(w, WM_INITMENU, reinterpret_cast<uintptr_t>(w->menu), 0);
    return IsLive(w) && T().window == w && w->menu == t.bar;
}

// The window is read before End clears it. The command is posted rather than sent, so the
// program's handler does not run while the callers further up still hold references to items.
void Choose(uint32_t id)
{
    Wnd* w = T().window;
    End(true);
    if (IsLive(w))
        PlatPostMessage(Handle(w), WM_COMMAND, MakeLong(id, 0), 0);
}

// Acts on an item of the innermost pop-up: opens its pop-up or chooses it.
void ActOn(size_t level, int index, bool mouse)
{
    Track& t = T();
    Popup& p = t.popups[level];
    const PlatMenu::Item& it = p.menu->items[static_cast<size_t>(index)];
    if (it.separator || (it.flags & MF_GRAYED))
        return;
    if (it.sub) {
        // When a deeper pop-up is already open there is nothing to do.
        if (t.popups.size() == level + 1) {
            PlatRect ir = p.items[static_cast<size_t>(index)];
            // The pop-up starts 2 pixels above the row, which its upper margin makes up for, so
            // its first row is level with the row that opened it. From the keyboard its first item
            // is highlighted as well.
            OpenPopup(it.sub, index, ir.right - 3, ir.top - 2, &p.rect, !mouse);
            Redraw();
        }
        return;
    }
    Choose(it.id);
}

// Moves the highlight in a pop-up; opens or closes sub-menus as the mouse
// passes.
void SelectInPopup(size_t level, int index, bool mouse)
{
    Track& t = T();
    Popup& p = t.popups[level];
    if (p.sel == index) {
        // The item is selected already: its own pop-up stays and deeper ones close. At level 0 an
        // item with a pop-up keeps two open, a plain one keeps one.
        ClosePopupsFrom(level + 1 + (index >= 0 && p.menu->items[static_cast<size_t>(index)].sub ? 1 : 0));
        return;
    }
    ClosePopupsFrom(level + 1);
    p.sel = index;
    // The pointer is on a separator or the border; the highlight goes without a message to the
    // window.
    if (index < 0) {
        Redraw();
        return;
    }
    if (!Highlight(p.menu, index, mouse))
        return;
    const PlatMenu::Item& it = p.menu->items[static_cast<size_t>(index)];
    // Only the mouse opens a sub-menu by passing over it; the keyboard moves across and leaves
    // opening to ActOn.
    if (mouse && it.sub && !(it.flags & MF_GRAYED)) {
        // Looked up afresh because a handler has run, and the rectangles are copied because
        // OpenPopup adds to the vector that holds them.
        Popup& q = T().popups[level];
        PlatRect ir = q.items[static_cast<size_t>(index)];
        PlatRect parent = q.rect;
        if (!OpenPopup(it.sub, index, ir.right - 3, ir.top - 2, &parent, false))
            return;
    }
    Redraw();
}

// Wraps at both ends and skips separators: with five items, down from 4 gives (4 + 1 + 5) % 5 = 0
// and up from 0 gives 4. With nothing selected, down starts at the first item and up at the last.
// At most n tries, so a menu of separators alone ends the loop.
void MoveInPopup(int step)
{
    Track& t = T();
    Popup& p = t.popups.back();
    int n = static_cast<int>(p.menu->items.size());
    int i = p.sel;
    for (int k = 0; k < n; ++k) {
        i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
        if (!p.menu->items[static_cast<size_t>(i)].separator) {
            SelectInPopup(t.popups.size() - 1, i, false);
            return;
        }
    }
}

// False for a press that ends the menu and goes on to the window.
bool MouseInput(const RawInput& in)
{
    Track& t = T();
    Wnd* w = t.window;
    // From screen to image coordinates, the ones layout uses.
    int x = in.pt.x - w->rect.left, y = in.pt.y - w->rect.top;
    // The innermost pop-up under the pointer.
    int level = -1, index = -1;
    // Searched from the last opened back, since that one is drawn on top where pop-ups overlap.
    for (int k = static_cast<int>(t.popups.size()) - 1; k >= 0; --k) {
        if (t.popups[static_cast<size_t>(k)].rect.Contains(x, y)) {
            level = k;
            index = ItemAt(t.popups[static_cast<size_t>(k)].items, x, y);
            // A separator is never highlighted.
            if (index >= 0 && t.popups[static_cast<size_t>(k)].menu->items[static_cast<size_t>(index)].separator)
                index = -1;
            break;
        }
    }
    // The strip counts only when no pop-up is under the pointer, because a tall pop-up may have
    // been moved up over it.
    int bar = level < 0 && in.pt.y - w->rect.top < kMenuBarHeight && in.pt.y >= w->rect.top
                  ? ItemAt(BarItems(w), x, y)
                  : -1;
    bool down = in.kind == RawInput::Button && in.down;
    bool up = in.kind == RawInput::Button && !in.down;
    if (in.kind == RawInput::Move) {
        if (level >= 0) {
            SelectInPopup(static_cast<size_t>(level), index, true);
        } else if (bar >= 0 && bar != t.barSel && (!t.popups.empty() || t.pressing)) {
            // The selection follows the pointer along the strip only while a pop-up is open or the
            // button is held; mere passing does not open menus.
            SelectBar(bar, true, true, false);
        } else if (!t.popups.empty() && t.popups.back().sel >= 0 && !t.popups.back().menu->items.empty() &&
                   !t.popups.back().menu->items[static_cast<size_t>(t.popups.back().sel)].sub) {
            // Off the pop-ups a plain item loses its highlight, while an item that leads to a
            // sub-menu keeps it.
            t.popups.back().sel = -1;
            Redraw();
        }
        return true;
    }
    if (down) {
        t.pressing = true;
        if (bar >= 0) {
            if (bar == t.barSel && !t.popups.empty()) {
                // A second press on the label of an open menu closes it.
                End(true);
            } else {
                SelectBar(bar, true, true, false);
                // Remembered so that the release of this same press is not taken for a new action
                // on the label.
                T().pressOpened = bar;
            }
        } else if (level >= 0) {
            SelectInPopup(static_cast<size_t>(level), index, true);
        } else {
            // A press anywhere else ends the menu. While a pop-up was open it
            // only closes it, as the user saw it; with none open (Escape closed
            // it, or Alt alone chose the strip) nothing showed a menu there,
            // and the press goes where it was aimed.
            const bool shown = !t.popups.empty();
            End(true);
            return shown;
        }
        return true;
    }
    if (up) {
        t.pressing = false;
        if (level >= 0 && index >= 0) {
            // Releasing on an item acts on it, whether the button went down there or was dragged
            // from the strip.
            ActOn(static_cast<size_t>(level), index, true);
        } else if (bar >= 0 && bar == t.pressOpened) {
            t.pressOpened = -1;
            const PlatMenu::Item& it = t.bar->items[static_cast<size_t>(bar)];
            // The release that follows the opening press leaves a pop-up open; a label without one
            // is a command and is chosen now.
            if (!it.sub && !it.separator && !(it.flags & MF_GRAYED))
                Choose(it.id);
        } else if (bar >= 0 && bar == t.barSel) {
            const PlatMenu::Item& it = t.bar->items[static_cast<size_t>(bar)];
            if (!it.sub && !it.separator && !(it.flags & MF_GRAYED))
                Choose(it.id);
        }
        t.pressOpened = -1;
    }
    return true;
}

void KeyInput(const RawInput& in)
{
    Track& t = T();
    // Characters are matched against mnemonics, on the strip while no pop-up is open and otherwise
    // in the innermost pop-up only; one that matches nothing is dropped. Navigation goes by key
    // presses further down.
    if (in.kind == RawInput::Char) {
        unsigned char ch = Fold(static_cast<unsigned char>(in.ch));
        if (t.popups.empty()) {
            for (size_t b = 0; b < t.bar->items.size(); ++b) {
                if (Mnemonic(t.bar->items[b].text) == ch) {
                    const PlatMenu::Item& it = t.bar->items[b];
                    if (it.sub)
                        SelectBar(static_cast<int>(b), true, false, true);
                    else if (!(it.flags & MF_GRAYED))
                        Choose(it.id);
                    return;
                }
            }
            return;
        }
        size_t level = t.popups.size() - 1;
        PlatMenu* m = t.popups[level].menu;
        for (size_t i = 0; i < m->items.size(); ++i) {
            if (!m->items[i].separator && Mnemonic(m->items[i].text) == ch) {
                SelectInPopup(level, static_cast<int>(i), false);
                // Selecting sends a message whose handler may end the menu or close this pop-up,
                // so both are checked before acting.
                if (T().window && T().popups.size() > level)
                    ActOn(level, static_cast<int>(i), false);
                return;
            }
        }
        return;
    }
    if (!in.down)
        return;
    // Never 0, since Begin refuses an empty menu; the arrow keys divide by it.
    size_t n = t.bar->items.size();
    switch (in.vk) {
    case VK_ESCAPE:
        // Escape goes back one step at a time: from a sub-menu to its parent, from the last pop-up
        // to the bare strip, and from there out of the mode.
        if (t.popups.size() > 1) {
            ClosePopupsFrom(t.popups.size() - 1);
            Redraw();
        } else if (t.popups.size() == 1) {
            ClosePopupsFrom(0);
            Redraw();
        } else {
            End(true);
        }
        break;
    case VK_MENU:
    case VK_F10:
        End(true);
        break;
    case VK_LEFT:
        if (t.popups.size() > 1) {
            ClosePopupsFrom(t.popups.size() - 1);
            Redraw();
        } else {
            // Adding n - 1 steps left without going below zero: from label 0 of 4 it gives 3. The
            // neighbour opens its pop-up only if one was open before the move.
            SelectBar(static_cast<int>((static_cast<size_t>(t.barSel) + n - 1) % n), !t.popups.empty(), false,
                      true);
        }
        break;
    case VK_RIGHT:
        // Right enters the highlighted item's sub-menu when it has one, else goes on to the next
        // label.
        if (!t.popups.empty() && t.popups.back().sel >= 0 &&
            t.popups.back().menu->items[static_cast<size_t>(t.popups.back().sel)].sub) {
            ActOn(t.popups.size() - 1, t.popups.back().sel, false);
        } else {
            SelectBar(static_cast<int>((static_cast<size_t>(t.barSel) + 1) % n), !t.popups.empty(), false, true);
        }
        break;
    case VK_UP:
    case VK_DOWN:
        if (t.popups.empty())
            SelectBar(t.barSel, true, false, true);
        else
            MoveInPopup(in.vk == VK_DOWN ? 1 : -1);
        break;
    case VK_RETURN:
        if (t.popups.empty()) {
            const PlatMenu::Item& it = t.bar->items[static_cast<size_t>(t.barSel)];
            if (it.sub)
                SelectBar(t.barSel, true, false, true);
            else if (!it.separator && !(it.flags & MF_GRAYED))
                Choose(it.id);
        } else if (t.popups.back().sel >= 0) {
            ActOn(t.popups.size() - 1, t.popups.back().sel, false);
        }
        break;
    default:
        break;
    }
}

}  // namespace

bool MenuTracking() { return T().window != nullptr; }

Wnd* MenuTrackingWindow() { return T().window; }

// Everything that arrives during the menu mode is swallowed, except a press that MouseInput gives
// back for the window.
bool MenuInput(const RawInput& in)
{
    Track& t = T();
    // The window or the menu may have gone since the last input. The mode ends without drawing,
    // and this input is dropped.
    if (!IsLive(t.window) || !IsMenu(t.bar)) {
        End(false);
        return true;
    }
    if (in.kind == RawInput::Key || in.kind == RawInput::Char)
        KeyInput(in);
    else if (in.kind == RawInput::Move || in.kind == RawInput::Button)
        return MouseInput(in);
    return true;
}

void MenuStartMouse(Wnd* w, PlatPoint screen)
{
    if (!IsLive(w) || !w->menu)
        return;
    int b = ItemAt(BarItems(w), screen.x - w->rect.left, screen.y - w->rect.top);
    if (b < 0 || w->menu->items[static_cast<size_t>(b)].separator)
        return;
    if (!Begin(w))
        return;
    // A button still held lets the user drag along the strip or into the pop-up and choose by
    // releasing.
    T().pressing = (PlatGetKeyState(VK_LBUTTON) & 0x8000) != 0;
    SelectBar(b, true, true, false);
    // Opening sends messages that may have ended the mode, so the press is recorded only if this
    // window still runs it.
    if (T().window == w)
        T().pressOpened = b;
}

void MenuStartKey(Wnd* w, uint32_t ch)
{
    if (!IsLive(w) || !w->menu || w->menu->items.empty())
        return;
    // Without a character the first label is selected and no pop-up opens. With one, the label
    // must carry that mnemonic, or the mode is not entered and the window hears nothing.
    int found = 0;
    if (ch) {
        found = -1;
        unsigned char f = Fold(static_cast<unsigned char>(ch));
        for (size_t b = 0; b < w->menu->items.size(); ++b)
            if (Mnemonic(w->menu->items[b].text) == f)
                found = static_cast<int>(b);
        if (found < 0)
            return;
    }
    if (!Begin(w))
        return;
    // Read after Begin, because the program may have greyed the item in answer to WM_INITMENU.
    const PlatMenu::Item& it = w->menu->items[static_cast<size_t>(found)];
    if (ch && !it.sub) {
        if (!(it.flags & MF_GRAYED))
            Choose(it.id);
        else
            End(true);
        return;
    }
    SelectBar(found, ch != 0, false, true);
}

void MenuCancel()
{
    if (T().window)
        End(true);
}

// Paints the strip into the window's image and marks it dirty; showing it is left to the caller.
void DrawMenuBar(Wnd* w)
{
    if (!w->menu || w->imageH <= 0)
        return;
    Canvas c = ImageCanvas(w);
    // Cut to the image's height for a window lower than the strip.
    PlatRect strip{0, 0, w->imageW, std::min(kMenuBarHeight, w->imageH)};
    c.clip = strip;
    c.Fill(strip, kFace);
    Track& t = T();
    std::vector<PlatRect> items = BarItems(w);
    for (size_t i = 0; i < items.size(); ++i) {
        const PlatMenu::Item& it = w->menu->items[i];
        if (it.separator)
            continue;
        const PlatRect& r = items[i];
        if (t.window == w && static_cast<int>(i) == t.barSel)
            c.Frame3D(r, !t.popups.empty());
        std::string label, shortcut;
        SplitText(it.text, &label, &shortcut);
        int tx = r.left + kBarPad, ty = (kMenuBarHeight - kFontHeight) / 2;
        if (it.flags & MF_GRAYED) {
            c.Text(tx + 1, ty + 1, label.c_str(), kHilight, true);
            c.Text(tx, ty, label.c_str(), kShadow, true);
        } else {
            c.Text(tx, ty, label.c_str(), kDark, true);
        }
    }
    MarkDirty(w, strip);
}

// Stays true after the pop-ups have closed until one more frame has been drawn without them.
bool MenuOverlayOn(Wnd* w)
{
    Track& t = T();
    return t.drawnOn == w || (t.window == w && !t.popups.empty());
}

void MenuOverlayArea(Wnd* w, PlatRect* area)
{
    Track& t = T();
    // The area grows by the old place as well as the new, so what a closed or moved pop-up covered
    // is renewed. The caller passes in a valid rectangle to extend.
    if (t.drawnOn == w)
        *area = Union(*area, t.drawn);
    if (t.window == w)
        for (const Popup& p : t.popups)
            *area = Union(*area, p.rect);
}

void DrawMenuOverlay(Wnd* w, uint32_t* frame)
{
    Track& t = T();
    // The old record is dropped first; it is built anew below only if pop-ups are still open on
    // this window.
    if (t.drawnOn == w) {
        t.drawn = PlatRect{};
        t.drawnOn = nullptr;
    }
    if (t.window != w || t.popups.empty()) {
        ShowMenuHosts(w, frame, {});
        return;
    }
    Canvas c;
    c.px = frame;
    c.w = w->imageW;
    c.h = w->imageH;
    c.clip = PlatRect{0, 0, w->imageW, w->imageH};
    std::vector<PlatRect> open;
    // Outermost first, so sub-menus lie over their parents, the reverse of the order in which
    // MouseInput looks for the pointer.
    for (const Popup& p : t.popups) {
        DrawPopup(c, p);
        t.drawn = Union(t.drawn, p.rect);
        open.push_back(p.rect);
    }
    t.drawnOn = w;
    ShowMenuHosts(w, frame, open);
}

// Drops all links to the window without sending it anything, unlike End.
void ForgetWindowMenu(Wnd* w)
{
    Track& t = T();
    if (t.window == w) {
        t.window = nullptr;
        t.bar = nullptr;
        t.popups.clear();
        t.barSel = -1;
        DropMenuHosts();
    }
    if (t.drawnOn == w) {
        t.drawnOn = nullptr;
        t.drawn = PlatRect{};
    }
}

}  // namespace winimpl

using namespace winimpl;

// Checks the whole list before storing it, so a refused one leaves the registry as it was. Texts
// are copied and need not outlive the call.
bool PlatRegisterMenu(const char* name, const PlatMenuItemDef* items, size_t count)
{
    if (!name || !*name || !items || count == 0 || items[0].depth != 0)
        return false;
    MenuResource res;
    for (size_t i = 0; i < count; ++i) {
        const PlatMenuItemDef& d = items[i];
        // Depth may fall by any amount but rise only by one: 0, 1, 2, 0 is accepted and 0, 2
        // refused. Build relies on this to reach every entry.
        if (d.depth < 0 || (i > 0 && d.depth > items[i - 1].depth + 1))
            return false;
        // A separator cannot hold a pop-up.
        if (i > 0 && d.depth == items[i - 1].depth + 1 && !items[i - 1].text)
            return false;
        res.items.push_back(MenuResource::Def{d.depth, d.text == nullptr, d.text ? d.text : "", d.id, d.flags});
    }
    // A name registered before, in whatever case, is replaced; menus already loaded keep their own
    // copies.
    Resources()[FoldName(name)] = std::move(res);
    return true;
}

// Each call builds a separate tree, so changing one loaded menu does not affect another.
// PlatDestroyMenu frees it.
PlatMenu* PlatLoadMenu(PlatModule*, const char* name)
{
    auto it = Resources().find(FoldName(name));
    if (it == Resources().end())
        return nullptr;
    PlatMenu* m = new PlatMenu;
    LiveMenus().push_back(m);
    Build(m, it->second, 0, 0);
    return m;
}

bool PlatDestroyMenu(PlatMenu* menu)
{
    if (!IsMenu(menu))
        return false;
    // The mode must end while the tree still exists, since Track and its pop-ups point into it;
    // for the same reason the windows let go of it before it is freed.
    if (T().bar == menu)
        MenuCancel();
    for (Wnd* w : Windows())
        if (w->menu == menu)
            w->menu = nullptr;
    FreeTree(menu);
    return true;
}

// A null menu takes the strip away. The menu set before is not freed.
bool PlatSetMenu(PlatWindow* hWnd, PlatMenu* menu)
{
    Wnd* w = Rec(hWnd);
    if (!IsLive(w) || (menu && !IsMenu(menu)))
        return false;
    if (T().window == w)
        MenuCancel();
    // Only gaining or losing a strip changes the client area; swapping one menu for another needs
    // no WM_SIZE.
    bool layout = (w->menu != nullptr) != (menu != nullptr);
    w->menu = menu;
    DrawMenuBar(w);
    DrawScrollBars(w);
    if (layout) {
        PlatRect c = ClientInImage(w);
        PlatInvalidateRect(Handle(w), nullptr, true);
        MarkDirty(w, PlatRect{0, 0, w->imageW, w->imageH});
        Send(w, WM_SIZE, SIZE_RESTORED,
             static_cast<intptr_t>(MakeLong(static_cast<uint32_t>(c.Width()), static_cast<uint32_t>(c.Height()))));
    }
    // The WM_SIZE handler may have destroyed the window.
    if (IsLive(w))
        Present(w);
    return true;
}

PlatMenu* PlatGetMenu(PlatWindow* hWnd)
{
    Wnd* w = Rec(hWnd);
    return w ? w->menu : nullptr;
}

bool PlatDrawMenuBar(PlatWindow* hWnd)
{
    Wnd* w = Rec(hWnd);
    if (!IsLive(w))
        return false;
    DrawMenuBar(w);
    Present(w);
    return true;
}

namespace {

// A change of an item shows at once in the strip and in open pop-ups.
void Refresh()
{
    // Goes through all windows because a menu keeps no link to those that show it.
    std::vector<Wnd*> all = Windows();
    for (Wnd* w : all) {
        if (w->menu) {
            DrawMenuBar(w);
            Present(w);
        } else if (T().window == w) {
            Present(w);
        }
    }
}

}  // namespace

// Answers the former MF_CHECKED bit, 0 when it was unchecked, or -1 when no command has this id.
int PlatCheckMenuItem(PlatMenu* menu, uint32_t id, bool checked)
{
    PlatMenu::Item* it = FindItem(menu, id);
    if (!it)
        return -1;
    int old = static_cast<int>(it->flags & MF_CHECKED);
    it->flags = checked ? (it->flags | MF_CHECKED) : (it->flags & ~MF_CHECKED);
    Refresh();
    return old;
}

// The answer is the former MF_GRAYED bit, so a non-zero value other than -1 means the item was
// disabled before.
int PlatEnableMenuItem(PlatMenu* menu, uint32_t id, bool enabled)
{
    PlatMenu::Item* it = FindItem(menu, id);
    if (!it)
        return -1;
    int old = static_cast<int>(it->flags & MF_GRAYED);
    it->flags = enabled ? (it->flags & ~MF_GRAYED) : (it->flags | MF_GRAYED);
    Refresh();
    return old;
}

// The text may carry a '&' mnemonic and a shortcut after a tab; null empties it.
bool PlatSetMenuItemText(PlatMenu* menu, uint32_t id, const char* text)
{
    PlatMenu::Item* it = FindItem(menu, id);
    if (!it)
        return false;
    it->text = text ? text : "";
    // Open pop-ups keep their size until they open again.
    Refresh();
    return true;
}

int PlatGetMenuItemCount(PlatMenu* menu) { return IsMenu(menu) ? static_cast<int>(menu->items.size()) : -1; }

// Null both for a bad position and for an item without a pop-up. The result still belongs to its
// parent menu.
PlatMenu* PlatGetSubMenu(PlatMenu* menu, int position)
{
    if (!IsMenu(menu) || position < 0 || static_cast<size_t>(position) >= menu->items.size())
        return nullptr;
    return menu->items[static_cast<size_t>(position)].sub;
}

// 0xFFFFFFFF stands for a bad position and for an item that opens a pop-up, which has no command
// of its own.
uint32_t PlatGetMenuItemId(PlatMenu* menu, int position)
{
    if (!IsMenu(menu) || position < 0 || static_cast<size_t>(position) >= menu->items.size())
        return 0xFFFFFFFF;
    const PlatMenu::Item& it = menu->items[static_cast<size_t>(position)];
    return it.sub ? 0xFFFFFFFF : it.id;
}

// FindItem answers commands only, so the result holds just the grey and check bits; 0 means
// enabled and unchecked.
uint32_t PlatGetMenuState(PlatMenu* menu, uint32_t id)
{
    PlatMenu::Item* it = FindItem(menu, id);
    return it ? ItemFlags(*it) : 0xFFFFFFFF;
}
