// The table of living windows in their order on the screen, and the geometry
// of a window's picture.
#include "platform/wndtable.h"

#include <algorithm>

namespace winimpl {
namespace {

// A handle: the slot's number plus one and its generation, above the low
// bits so that no handle is null or one of the special values.
constexpr int kSlotShift = 4;
// The generation fills the upper half of the value, so handles need a 64-bit uintptr_t. The slot
// number plus one has the 28 bits from 4 to 31.
constexpr int kGenerationShift = 32;

struct Slot {
    Wnd* window = nullptr;
    uint32_t generation = 0;
};

struct Table {
    std::vector<Wnd*> windows;  // front first
    std::vector<Slot> slots;
    std::vector<uint32_t> freeSlots;
    std::vector<Wnd*> buried;   // gone, freed when no procedure runs
    // Counts the calls of Send now running, nested ones included; records are freed only at 0.
    int sendDepth = 0;
    int nextNumber = 1;
};

Table& T()
{
    // Never destroyed: windows may still be asked about while statics go.
    static Table* t = new Table;
    return *t;
}

PlatWindow* MakeHandle(uint32_t slot, uint32_t generation)
{
    // Slot 2 in generation 5 gives 0x500000030: 5 in the upper half and 2 + 1 = 3 shifted left by
    // 4.
    uintptr_t v = (static_cast<uintptr_t>(generation) << kGenerationShift) |
                  (static_cast<uintptr_t>(slot + 1) << kSlotShift);
    return reinterpret_cast<PlatWindow*>(v);
}

void FreeBuried()
{
    Table& t = T();
    if (t.sendDepth != 0)
        return;
    for (Wnd* w : t.buried)
        delete w;
    t.buried.clear();
}

}  // namespace

const std::vector<Wnd*>& Windows() { return T().windows; }

void AddWindow(Wnd* w)
{
    Table& t = T();
    FreeBuried();
    uint32_t slot;
    // A reused slot already had its generation raised by RemoveWindow, so the new handle differs
    // from the old one.
    if (!t.freeSlots.empty()) {
        slot = t.freeSlots.back();
        t.freeSlots.pop_back();
    } else {
        slot = static_cast<uint32_t>(t.slots.size());
        t.slots.push_back(Slot{});
    }
    t.slots[slot].window = w;
    w->handle = MakeHandle(slot, t.slots[slot].generation);
    // Numbers are not given out again, so the lowest one marks the oldest window in FromNumber.
    w->number = t.nextNumber++;
    t.windows.insert(t.windows.begin(), w);
}

void RemoveWindow(Wnd* w)
{
    Table& t = T();
    // A second removal ends here, because the first one made the handle stale. The record must
    // still exist, so call this before FreeWindow.
    Wnd* found = Rec(w->handle);
    if (found != w)
        return;
    t.windows.erase(std::remove(t.windows.begin(), t.windows.end(), w), t.windows.end());
    uint32_t slot = static_cast<uint32_t>((reinterpret_cast<uintptr_t>(w->handle) >> kSlotShift) & 0x0FFFFFFF) - 1;
    t.slots[slot].window = nullptr;
    // This is what kills every copy of the old handle: Rec compares generations.
    ++t.slots[slot].generation;
    t.freeSlots.push_back(slot);
}

void FreeWindow(Wnd* w)
{
    T().buried.push_back(w);
    FreeBuried();
}

namespace {

void Unlink(Wnd* w)
{
    auto& list = T().windows;
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

}  // namespace

void MoveToFront(Wnd* w)
{
    Unlink(w);
    T().windows.insert(T().windows.begin(), w);
    // Its owned windows stay in front of it, in their order, as the host's
    // window manager keeps them.
    std::vector<Wnd*> owned;
    // The owned windows are collected first because the recursive calls reorder the list this loop
    // walks.
    for (Wnd* other : T().windows)
        if (other != w && other->parent && Rec(other->parent) == w)
            owned.push_back(other);
    // Back to front, since each move goes to the very front: for owned A, B the loop moves B, then
    // A, leaving A, B, w.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it)
        MoveToFront(*it);
}

void MoveToBack(Wnd* w)
{
    Unlink(w);
    T().windows.push_back(w);
}

void MoveBehind(Wnd* w, Wnd* after)
{
    Unlink(w);
    auto& list = T().windows;
    // The window after must be in the list and differ from w, which has just been unlinked;
    // otherwise find returns end() and there is no place behind it.
    list.insert(std::find(list.begin(), list.end(), after) + 1, w);
}

Wnd* Rec(const PlatWindow* handle)
{
    uintptr_t v = reinterpret_cast<uintptr_t>(handle);
    uintptr_t slot = (v >> kSlotShift) & 0x0FFFFFFF;
    // Rejects null and any value with one of the low four bits set, which MakeHandle leaves clear.
    if (slot == 0 || (v & ((uintptr_t{1} << kSlotShift) - 1)) != 0)
        return nullptr;
    const Table& t = T();
    if (slot > t.slots.size())
        return nullptr;
    const Slot& s = t.slots[slot - 1];
    // An empty slot or another generation means the handle's window is gone, even if the slot has
    // been filled again.
    if (!s.window || (v >> kGenerationShift) != s.generation)
        return nullptr;
    return s.window;
}

PlatWindow* Handle(const Wnd* w) { return w ? w->handle : nullptr; }

bool IsLive(const Wnd* w)
{
    if (!w)
        return false;
    // Compares addresses without reading the record, so w may point to a window already freed.
    for (Wnd* x : T().windows)
        if (x == w)
            return true;
    return false;
}

Wnd* FromSdlId(uint32_t id)
{
    // An id of 0 matches nothing, as windows without a host window carry 0.
    for (Wnd* x : T().windows)
        if (x->sdlId == id && id)
            return x;
    return nullptr;
}

Wnd* FromNumber(int number)
{
    Table& s = T();
    if (number == 0) {
        // The oldest window there is.
        Wnd* oldest = nullptr;
        for (Wnd* x : s.windows)
            if (!oldest || x->number < oldest->number)
                oldest = x;
        return oldest;
    }
    for (Wnd* x : s.windows)
        if (x->number == number)
            return x;
    return nullptr;
}

intptr_t Send(Wnd* w, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!IsLive(w))
        return 0;
    Table& t = T();
    ++t.sendDepth;
    // The procedure may remove and free its own window, so w is not read after this call; the
    // raised sendDepth keeps the record in memory until the outermost Send returns.
    intptr_t r = w->proc ? w->proc(w->handle, message, wParam, lParam)
                         : PlatDefWindowProc(w->handle, message, wParam, lParam);
    --t.sendDepth;
    FreeBuried();
    return r;
}

int MenuBarHeight(const Wnd* w) { return w->menu ? kMenuBarHeight : 0; }

PlatRect ClientInImage(const Wnd* w)
{
    // A 100 by 80 image with a menu and both bars gives {0, 20, 84, 64}.
    PlatRect r{0, MenuBarHeight(w), w->imageW, w->imageH};
    if (w->vbar.shown)
        r.right -= kScrollBarSize;
    if (w->hbar.shown)
        r.bottom -= kScrollBarSize;
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    // In an image shorter than the menu bar the client area collapses onto the bottom edge: height
    // 10 gives top = bottom = 10.
    if (r.top > w->imageH)
        r.top = r.bottom = w->imageH;
    return r;
}

PlatRect BarInImage(const Wnd* w, int bar)
{
    // The bars lie just outside the client area. In the 100 by 80 example the vertical one is {84,
    // 20, 100, 64} and the horizontal one {0, 64, 84, 80}; the corner square belongs to neither.
    PlatRect c = ClientInImage(w);
    if (bar == SB_VERT)
        return w->vbar.shown ? PlatRect{c.right, c.top, c.right + kScrollBarSize, c.bottom} : PlatRect{};
    return w->hbar.shown ? PlatRect{c.left, c.bottom, c.right, c.bottom + kScrollBarSize} : PlatRect{};
}

}  // namespace winimpl
