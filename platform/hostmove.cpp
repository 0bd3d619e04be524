// Host windows' moves: the places asked for, told apart from the host's own
// reports of where a window is, and the pointer on the host's screen; and
// automation's window manager that lets the moves arrive late, as a real one
// does.
#include "platform/hostmove.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/automation.h"
#include "platform/dispmode.h"
#include "platform/video.h"
#include "platform/wndtable.h"

namespace winimpl {
namespace {

// More places than this in flight at once are not a window manager's delay.
constexpr size_t kMaxAsked = 64;

struct Moves {
    const Wnd* window = nullptr;
    std::deque<PlatPoint> asked;     // not yet reported, oldest first
    std::deque<PlatPoint> toArrive;  // automation's late host: not yet reached
};

struct HostMoves {
    std::vector<Moves> windows;
    bool late = false;             // automation holds the moves back
    bool pointerKnown = false;     // automation says where the pointer is
    PlatPoint pointer;
};

HostMoves& H()
{
    static auto* h = new HostMoves;
    return *h;
}

Moves& Of(const Wnd* w)
{
    for (Moves& m : H().windows)
        if (m.window == w)
            return m;
    H().windows.push_back(Moves{w, {}, {}});
    return H().windows.back();
}

bool Same(PlatPoint a, PlatPoint b) { return a.x == b.x && a.y == b.y; }

bool OnX()
{
    const char* driver = VideoOk() ? SDL_GetCurrentVideoDriver() : nullptr;
    return driver && std::strcmp(driver, "x11") == 0;
}

}  // namespace

void HostMove(Wnd* w, int x, int y)
{
    if (!w->sdl)
        return;
    Moves& m = Of(w);
    const PlatPoint to{x, y};
    if (m.asked.empty() || !Same(m.asked.back(), to)) {
        if (m.asked.size() >= kMaxAsked)
            m.asked.pop_front();
        m.asked.push_back(to);
        if (H().late)
            m.toArrive.push_back(to);
    }
    if (!H().late)
        SDL_SetWindowPosition(w->sdl, x, y);
}

bool HostMoveArrived(Wnd* w, int x, int y)
{
    Moves& m = Of(w);
    const auto at = std::find_if(m.asked.begin(), m.asked.end(), [&](PlatPoint p) { return Same(p, PlatPoint{x, y}); });
    if (at == m.asked.end()) {
        // Put there by someone else: nothing asked before counts any more.
        m.asked.clear();
        return false;
    }
    m.asked.erase(m.asked.begin(), at + 1);
    return true;
}

PlatPoint HostPlace(Wnd* w)
{
    PlatPoint p{w->rect.left, w->rect.top};
    if (w->sdl)
        SDL_GetWindowPosition(w->sdl, &p.x, &p.y);
    return p;
}

bool HostPointerOnScreen(PlatPoint* pt)
{
    if (ScreenIsVirtual())
        return false;
    if (H().pointerKnown) {
        *pt = H().pointer;
        return true;
    }
    if (!OnX())
        return false;
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    *pt = PlatPoint{x, y};
    return true;
}

void ForgetWindowMoves(const Wnd* w)
{
    auto& all = H().windows;
    all.erase(std::remove_if(all.begin(), all.end(), [w](const Moves& m) { return m.window == w; }), all.end());
}

void HostMovesReset() { H() = HostMoves{}; }

}  // namespace winimpl

using namespace winimpl;

void AutoHostMovesLate(bool on) { H().late = on; }

int AutoHostMovesArrive(int count)
{
    int arrived = 0;
    // One place at a time, each window's in the order they were asked for,
    // as a window manager works through a window's requests.
    while (count < 0 || arrived < count) {
        Moves* next = nullptr;
        for (Moves& m : H().windows)
            if (!m.toArrive.empty() && IsLive(m.window)) {
                next = &m;
                break;
            }
        if (!next)
            break;
        Wnd* w = const_cast<Wnd*>(next->window);
        const PlatPoint to = next->toArrive.front();
        next->toArrive.pop_front();
        if (!w->sdl)
            continue;
        SDL_SetWindowPosition(w->sdl, to.x, to.y);
        SDL_Event ev;
        SDL_zero(ev);
        ev.type = SDL_WINDOWEVENT;
        ev.window.windowID = w->sdlId;
        ev.window.event = SDL_WINDOWEVENT_MOVED;
        ev.window.data1 = to.x;
        ev.window.data2 = to.y;
        ev.common.timestamp = SDL_GetTicks();
        SDL_PushEvent(&ev);
        ++arrived;
    }
    return arrived;
}

namespace autoimpl {

void HostPointerAt(int x, int y)
{
    H().pointerKnown = true;
    H().pointer = PlatPoint{x, y};
}

}  // namespace autoimpl
