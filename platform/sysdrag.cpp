// The system's own drags: moving or sizing a window by its frame, and the
// scroll bar's thumb and arrows. The pointer is followed outside the window
// until the button goes up; Escape puts things back as they were.
#include "platform/sysdrag.h"

#include <SDL.h>

#include <algorithm>

#include "platform/focus.h"
#include "platform/hostinput.h"
#include "platform/hostmove.h"
#include "platform/dispmode.h"
#include "platform/present.h"
#include "platform/scrollbar.h"
#include "platform/video.h"
#include "platform/wndtable.h"

namespace winimpl {
namespace {

struct DragState {
    enum Kind { None, Move, Size, Thumb, Arrow } kind = None;
    Wnd* window = nullptr;
    intptr_t hit = 0;
    PlatPoint start;      // screen point where it began
    PlatRect startRect;   // window rectangle then
    PlatMinMaxInfo limits;
    int bar = 0;          // scroll bars: SB_HORZ or SB_VERT
    int thumbOffset = 0;  // pointer offset within the thumb
    int trackPos = 0;
};

DragState& Drag()
{
    static DragState* d = new DragState;
    return *d;
}

// The default limits of dragging a window's size.
void DefaultMinMax(Wnd* w, PlatMinMaxInfo* mmi)
{
    int sw = ScreenWidth(), sh = ScreenHeight();
    mmi->maxSize = PlatPoint{sw, sh};
    mmi->maxPosition = PlatPoint{0, 0};
    mmi->minTrackSize = PlatPoint{2 * kScrollBarSize, MenuBarHeight(w) + 1};
    mmi->maxTrackSize = PlatPoint{std::max(sw, w->rect.Width()), std::max(sh, w->rect.Height())};
}

void EndDrag()
{
    Drag() = DragState{};
    if (VideoOk() && !CaptureWindow())
        SDL_CaptureMouse(SDL_FALSE);
}

}  // namespace

void StartDrag(Wnd* w, intptr_t hit, PlatPoint screen)
{
    DragState d;
    d.window = w;
    d.hit = hit;
    d.start = screen;
    d.startRect = w->rect;
    if (hit == HTCAPTION) {
        d.kind = DragState::Move;
    } else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
        d.kind = DragState::Size;
        DefaultMinMax(w, &d.limits);
        Send(w, WM_GETMINMAXINFO, 0, reinterpret_cast<intptr_t>(&d.limits));
        if (!IsLive(w))
            return;
    } else if (hit == HTVSCROLL || hit == HTHSCROLL) {
        d.bar = hit == HTVSCROLL ? SB_VERT : SB_HORZ;
        int along = d.bar == SB_VERT ? screen.y - w->rect.top : screen.x - w->rect.left;
        int part = BarPart(w, d.bar, along);
        if (part == 2) {
            d.kind = DragState::Thumb;
            d.thumbOffset = along - LayoutBar(w, d.bar).thumb;
            d.trackPos = (d.bar == SB_VERT ? w->vbar : w->hbar).pos;
        } else {
            d.kind = DragState::Arrow;
            static const uint32_t kCodes[5] = {SB_LINEUP, SB_PAGEUP, 0, SB_PAGEDOWN, SB_LINEDOWN};
            Drag() = d;
            if (VideoOk())
                SDL_CaptureMouse(SDL_TRUE);
            SendScroll(w, d.bar, kCodes[part], 0);
            return;
        }
    } else {
        return;
    }
    Drag() = d;
    // The pointer is followed outside the window until the button goes up.
    if (VideoOk())
        SDL_CaptureMouse(SDL_TRUE);
}

bool DragInput(const RawInput& in)
{
    DragState& d = Drag();
    if (d.kind == DragState::None)
        return false;
    Wnd* w = d.window;
    if (!IsLive(w)) {
        EndDrag();
        return false;
    }
    bool end = (in.kind == RawInput::Button && in.button == 1 && !in.down);
    bool cancel = in.kind == RawInput::Key && in.down && in.vk == VK_ESCAPE;
    // A window that moves reaches the host late: the event's point, relative
    // to where the host window stood, turned to the screen by where the
    // program has put it since, would run ahead of the pointer. Where the
    // host can say where the pointer is on the screen, that is taken; the
    // drag's start stays the press's point, made while the window was still.
    PlatPoint now = in.pt;
    const bool moving = d.kind == DragState::Move || d.kind == DragState::Size;
    const bool fromHost = moving && (in.kind == RawInput::Move || end) && HostPointerOnScreen(&now);
    int dx = now.x - d.start.x, dy = now.y - d.start.y;
    switch (d.kind) {
    case DragState::Move:
        if (cancel)
            PlatSetWindowPos(Handle(w), nullptr, d.startRect.left, d.startRect.top, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        else if (in.kind == RawInput::Move || end)
            PlatSetWindowPos(Handle(w), nullptr, d.startRect.left + dx, d.startRect.top + dy, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    case DragState::Size: {
        PlatRect r = d.startRect;
        if (cancel) {
            // back to where it was
        } else if (in.kind == RawInput::Move || end) {
            int code = static_cast<int>(d.hit);
            bool left = code == HTLEFT || code == HTTOPLEFT || code == HTBOTTOMLEFT;
            bool right = code == HTRIGHT || code == HTTOPRIGHT || code == HTBOTTOMRIGHT;
            bool top = code == HTTOP || code == HTTOPLEFT || code == HTTOPRIGHT;
            bool bottom = code == HTBOTTOM || code == HTBOTTOMLEFT || code == HTBOTTOMRIGHT;
            const PlatMinMaxInfo& m = d.limits;
            auto clampSize = [&](int size, int lo, int hi) {
                if (hi >= 0 && size > hi)
                    size = hi;
                if (size < lo)
                    size = lo;
                return size;
            };
            if (left)
                r.left = r.right - clampSize(r.Width() - dx, m.minTrackSize.x, m.maxTrackSize.x);
            if (right)
                r.right = r.left + clampSize(r.Width() + dx, m.minTrackSize.x, m.maxTrackSize.x);
            if (top)
                r.top = r.bottom - clampSize(r.Height() - dy, m.minTrackSize.y, m.maxTrackSize.y);
            if (bottom)
                r.bottom = r.top + clampSize(r.Height() + dy, m.minTrackSize.y, m.maxTrackSize.y);
        }
        PlatSetWindowPos(Handle(w), nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    }
    case DragState::Thumb: {
        const ScrollBar& sb = d.bar == SB_VERT ? w->vbar : w->hbar;
        BarLayout l = LayoutBar(w, d.bar);
        int along = (d.bar == SB_VERT ? in.pt.y - w->rect.top : in.pt.x - w->rect.left) - d.thumbOffset;
        int track = l.length - 3 * kScrollBarSize;
        int range = sb.maxPos - sb.minPos;
        int pos = sb.minPos;
        if (track > 0)
            pos += static_cast<int>((static_cast<long long>(along - l.start - kScrollBarSize) * range +
                                     track / 2) / track);
        pos = std::clamp(pos, sb.minPos, std::max(sb.minPos, sb.maxPos));
        if (cancel)
            pos = d.trackPos;
        if (in.kind == RawInput::Move && pos != d.trackPos) {
            d.trackPos = pos;
            SendScroll(w, d.bar, SB_THUMBTRACK, pos);
        }
        if (end || cancel) {
            int bar = d.bar;
            EndDrag();
            SendScroll(w, bar, SB_THUMBPOSITION, pos);
            SendScroll(w, bar, SB_ENDSCROLL, 0);
            return true;
        }
        break;
    }
    case DragState::Arrow:
        if (end || cancel) {
            int bar = d.bar;
            EndDrag();
            SendScroll(w, bar, SB_ENDSCROLL, 0);
            return true;
        }
        break;
    default:
        break;
    }
    // The pointer is where the host says, over the window that moved there.
    if (fromHost)
        MovePointer(now);
    if (end || cancel)
        EndDrag();
    return true;
}

bool DragRunning() { return Drag().kind != DragState::None; }

void CancelDrag() { Drag() = DragState{}; }

void ForgetWindowDrag(const Wnd* w)
{
    if (Drag().window == w)
        CancelDrag();
}

}  // namespace winimpl
