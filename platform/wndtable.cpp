// The table of living windows in their order on the screen, and the geometry
// of a window's picture.
#include "platform/wndtable.h"

#include <algorithm>

namespace winimpl {
namespace {

struct Table {
    std::vector<PlatWindow*> windows;  // front first
    int nextNumber = 1;
};

Table& T()
{
    // Never destroyed: windows may still be asked about while statics go.
    static Table* t = new Table;
    return *t;
}

}  // namespace

const std::vector<PlatWindow*>& Windows() { return T().windows; }

void AddWindow(PlatWindow* w)
{
    Table& t = T();
    w->number = t.nextNumber++;
    t.windows.insert(t.windows.begin(), w);
}

void RemoveWindow(PlatWindow* w)
{
    auto& list = T().windows;
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

void MoveToFront(PlatWindow* w)
{
    RemoveWindow(w);
    T().windows.insert(T().windows.begin(), w);
}

void MoveToBack(PlatWindow* w)
{
    RemoveWindow(w);
    T().windows.push_back(w);
}

void MoveBehind(PlatWindow* w, PlatWindow* after)
{
    RemoveWindow(w);
    auto& list = T().windows;
    list.insert(std::find(list.begin(), list.end(), after) + 1, w);
}

bool IsLive(const PlatWindow* w)
{
    if (!w)
        return false;
    for (PlatWindow* x : T().windows)
        if (x == w)
            return true;
    return false;
}

PlatWindow* FromSdlId(uint32_t id)
{
    for (PlatWindow* x : T().windows)
        if (x->sdlId == id && id)
            return x;
    return nullptr;
}

PlatWindow* FromNumber(int number)
{
    Table& s = T();
    if (number == 0) {
        // The oldest window there is.
        PlatWindow* oldest = nullptr;
        for (PlatWindow* x : s.windows)
            if (!oldest || x->number < oldest->number)
                oldest = x;
        return oldest;
    }
    for (PlatWindow* x : s.windows)
        if (x->number == number)
            return x;
    return nullptr;
}

intptr_t Send(PlatWindow* w, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!IsLive(w))
        return 0;
    if (w->proc)
        return w->proc(w, message, wParam, lParam);
    return PlatDefWindowProc(w, message, wParam, lParam);
}

int MenuBarHeight(const PlatWindow* w) { return w->menu ? kMenuBarHeight : 0; }

PlatRect ClientInImage(const PlatWindow* w)
{
    PlatRect r{0, MenuBarHeight(w), w->imageW, w->imageH};
    if (w->vbar.shown)
        r.right -= kScrollBarSize;
    if (w->hbar.shown)
        r.bottom -= kScrollBarSize;
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    if (r.top > w->imageH)
        r.top = r.bottom = w->imageH;
    return r;
}

PlatRect BarInImage(const PlatWindow* w, int bar)
{
    PlatRect c = ClientInImage(w);
    if (bar == SB_VERT)
        return w->vbar.shown ? PlatRect{c.right, c.top, c.right + kScrollBarSize, c.bottom} : PlatRect{};
    return w->hbar.shown ? PlatRect{c.left, c.bottom, c.right, c.bottom + kScrollBarSize} : PlatRect{};
}

PlatRect Intersect(const PlatRect& a, const PlatRect& b)
{
    PlatRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
    if (r.Empty())
        return PlatRect{};
    return r;
}

PlatRect Union(const PlatRect& a, const PlatRect& b)
{
    if (a.Empty())
        return b;
    if (b.Empty())
        return a;
    return PlatRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom)};
}

}  // namespace winimpl
