// Scroll bars: the range and position a window keeps for each of its two
// bars, and their layout and drawing beside the client area.
#include "platform/scrollbar.h"

#include <algorithm>

#include "platform/canvas.h"
#include "platform/present.h"
#include "platform/wndtable.h"

namespace winimpl {

// Measures along the bar in image coordinates. The thumb is as long as an arrow, so its travel is
// the length less three such sizes. If the size were 16, a bar of 148 would leave 100, and
// position 25 in a range of 0 to 50 would put the thumb 50 past the first arrow.
BarLayout LayoutBar(const Wnd* w, int bar)
{
    PlatRect r = BarInImage(w, bar);
    const ScrollBar& sb = bar == SB_VERT ? w->vbar : w->hbar;
    BarLayout l;
    l.start = bar == SB_VERT ? r.top : r.left;
    l.length = bar == SB_VERT ? r.Height() : r.Width();
    int track = l.length - 3 * kScrollBarSize;
    int range = sb.maxPos - sb.minPos;
    l.thumb = l.start + kScrollBarSize;
    // Without room or range the thumb rests against the first arrow, which also avoids a division
    // by zero. The product is taken in 64 bits, as position times track can exceed an int.
    if (track > 0 && range > 0)
        l.thumb += static_cast<int>(static_cast<long long>(sb.pos - sb.minPos) * track / range);
    return l;
}

// Takes an image coordinate and answers 0 for the first arrow, 1 for the track before the thumb, 2
// for the thumb, 3 for the track after it and 4 for the last arrow. The arrows are tested first,
// so they win over the thumb on a bar too short for all three.
int BarPart(const Wnd* w, int bar, int along)
{
    BarLayout l = LayoutBar(w, bar);
    if (along < l.start + kScrollBarSize)
        return 0;
    if (along >= l.start + l.length - kScrollBarSize)
        return 4;
    if (along < l.thumb)
        return 1;
    if (along < l.thumb + kScrollBarSize)
        return 2;
    return 3;
}

void SendScroll(Wnd* w, int bar, uint32_t code, int pos)
{
    Send(w, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MakeLong(code, static_cast<uint32_t>(pos)), 0);
}

// Changes only the image and marks it dirty; the caller has to present it.
void DrawScrollBars(Wnd* w)
{
    Canvas c = ImageCanvas(w);
    for (int bar = SB_HORZ; bar <= SB_VERT; ++bar) {
        PlatRect r = BarInImage(w, bar);
        if (r.Empty())
            continue;
        const ScrollBar& sb = bar == SB_VERT ? w->vbar : w->hbar;
        c.Fill(r, 0xE0E0E0);
        bool vert = bar == SB_VERT;
        int len = vert ? r.Height() : r.Width();
        PlatRect first = vert ? PlatRect{r.left, r.top, r.right, r.top + kScrollBarSize}
                              : PlatRect{r.left, r.top, r.left + kScrollBarSize, r.bottom};
        PlatRect second = vert ? PlatRect{r.left, r.bottom - kScrollBarSize, r.right, r.bottom}
                               : PlatRect{r.right - kScrollBarSize, r.top, r.right, r.bottom};
        // With an empty range the arrows are drawn in the lighter ink and the thumb is left out.
        bool enabled = sb.maxPos > sb.minPos;
        for (int k = 0; k < 2; ++k) {
            PlatRect b = k ? second : first;
            c.Fill(b, kFace);
            c.Frame3D(b, false);
            // The arrow: a small triangle pointing away from the track.
            int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
            uint32_t ink = enabled ? kDark : kShadow;
            for (int i = 0; i < 4; ++i) {
                // Half the width of the triangle's line i: it grows from 0 to 3 for the first
                // arrow and shrinks from 3 to 0 for the second.
                int d = k ? 3 - i : i;
                if (vert)
                    c.HLine(cx - d, cx + d + 1, cy - 2 + i, ink);
                else
                    c.VLine(cx - 2 + i, cy - d, cy + d + 1, ink);
            }
        }
        // At exactly three sizes the thumb still fits, but cannot move.
        if (enabled && len >= 3 * kScrollBarSize) {
            int off = LayoutBar(w, bar).thumb - (vert ? r.top : r.left);
            PlatRect t = vert ? PlatRect{r.left, r.top + off, r.right, r.top + off + kScrollBarSize}
                              : PlatRect{r.left + off, r.top, r.left + off + kScrollBarSize, r.bottom};
            c.Fill(t, kFace);
            c.Frame3D(t, false);
        }
        MarkDirty(w, r);
    }
    // The square where the two bars meet belongs to neither of them.
    if (w->hbar.shown && w->vbar.shown) {
        PlatRect corner{BarInImage(w, SB_VERT).left, BarInImage(w, SB_HORZ).top, w->imageW,
                        BarInImage(w, SB_HORZ).bottom};
        c.Fill(corner, kFace);
        MarkDirty(w, corner);
    }
}

}  // namespace winimpl

using namespace winimpl;

namespace {

// Null for a window no longer live or an unknown bar number; the public calls below rely on this
// one check.
ScrollBar* Bar(Wnd* w, int bar)
{
    if (!IsLive(w))
        return nullptr;
    if (bar == SB_HORZ)
        return &w->hbar;
    if (bar == SB_VERT)
        return &w->vbar;
    return nullptr;
}

void BarsChanged(Wnd* w, bool layout)
{
    if (layout) {
        // The client area changed size: the system tells the window.
        PlatRect c = ClientInImage(w);
        PlatInvalidateRect(Handle(w), nullptr, true);
        Send(w, WM_SIZE, SIZE_RESTORED,
             static_cast<intptr_t>(MakeLong(static_cast<uint32_t>(c.Width()), static_cast<uint32_t>(c.Height()))));
        // The WM_SIZE handler may have destroyed the window, so it is checked again before
        // anything is drawn.
        if (!IsLive(w))
            return;
    }
    DrawScrollBars(w);
    Present(w);
}

}  // namespace

bool PlatShowScrollBar(PlatWindow* hWnd, int bar, bool show)
{
    Wnd* w = Rec(hWnd);
    ScrollBar* b = Bar(w, bar);
    if (!b)
        return false;
    // Only a real change sends WM_SIZE. As the flag is set before the message, a handler that
    // repeats the same call does not recurse.
    if (b->shown != show) {
        b->shown = show;
        BarsChanged(w, true);
    }
    return true;
}

bool PlatSetScrollRange(PlatWindow* hWnd, int bar, int minPos, int maxPos, bool redraw)
{
    Wnd* w = Rec(hWnd);
    ScrollBar* b = Bar(w, bar);
    if (!b)
        return false;
    b->minPos = minPos;
    b->maxPos = maxPos;
    // std::clamp needs its lower bound not above the upper one, so a reversed range collapses to
    // its minimum: 10 to 5 gives position 10.
    b->pos = std::clamp(b->pos, minPos, std::max(minPos, maxPos));
    if (redraw)
        BarsChanged(w, false);
    return true;
}

bool PlatGetScrollRange(PlatWindow* hWnd, int bar, int* minPos, int* maxPos)
{
    Wnd* w = Rec(hWnd);
    ScrollBar* b = Bar(w, bar);
    if (!b)
        return false;
    if (minPos)
        *minPos = b->minPos;
    if (maxPos)
        *maxPos = b->maxPos;
    return true;
}

int PlatSetScrollPos(PlatWindow* hWnd, int bar, int pos, bool redraw)
{
    Wnd* w = Rec(hWnd);
    ScrollBar* b = Bar(w, bar);
    if (!b)
        return 0;
    // Answers the position from before the call; 0 can also mean that there is no such bar.
    int old = b->pos;
    b->pos = std::clamp(pos, b->minPos, std::max(b->minPos, b->maxPos));
    if (redraw)
        BarsChanged(w, false);
    return old;
}

int PlatGetScrollPos(PlatWindow* hWnd, int bar)
{
    Wnd* w = Rec(hWnd);
    ScrollBar* b = Bar(w, bar);
    return b ? b->pos : 0;
}
