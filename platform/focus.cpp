// Activation, the keyboard focus and the mouse capture, with the messages
// the system sends when they move; the screen saver's question to the active
// window.
#include "platform/focus.h"

#include <vector>

#include "platform/automation.h"
#include "platform/clock.h"
#include "platform/hostinput.h"
#include "platform/menutrack.h"
#include "platform/sysdrag.h"
#include "platform/video.h"
#include "platform/wndtable.h"

namespace winimpl {
namespace {

// The window pointers are not owned; ForgetWindowFocus must clear them when a window goes, or they
// dangle. appActive can be true while active is null, as during the first WM_ACTIVATEAPP
// broadcast.
struct Focus {
    Wnd* active = nullptr;
    Wnd* focus = nullptr;
    Wnd* capture = nullptr;
    bool appActive = false;

    bool saverAsked = false;
    uint32_t saverAskTime = 0;
    bool saverDefaultReached = false;
    bool saverAllowed = true;
};

Focus& F()
{
    static Focus* f = new Focus;
    return *f;
}

void BroadcastActivateApp(bool active)
{
    std::vector<Wnd*> all = Windows();
    for (Wnd* x : all)
        Send(x, WM_ACTIVATEAPP, active ? 1 : 0, 0);
}

// The front-most visible window other than w, to activate when w goes.
Wnd* NextToActivate(Wnd* w)
{
    for (Wnd* x : Windows())
        if (x != w && x->visible && !x->destroying)
            return x;
    return nullptr;
}

}  // namespace

Wnd* ActiveWindow() { return F().active; }
Wnd* FocusWindow() { return F().focus; }
Wnd* CaptureWindow() { return F().capture; }
bool AppActive() { return F().appActive; }

// Takes activation and focus away from a window that is hidden or going.
void LeaveWindow(Wnd* w)
{
    Focus& s = F();
    if (MenuTrackingWindow() == w)
        MenuCancel();
    ForgetWindowDrag(w);
    if (s.capture == w) {
        s.capture = nullptr;
        SDL_CaptureMouse(SDL_FALSE);
        Send(w, WM_CAPTURECHANGED, 0, 0);
    }
    if (s.focus == w) {
        s.focus = nullptr;
        Send(w, WM_KILLFOCUS, 0, 0);
    }
    if (s.active == w) {
        Wnd* next = NextToActivate(w);
        Send(w, WM_NCACTIVATE, 0, 0);
        Send(w, WM_ACTIVATE, MakeLong(WA_INACTIVE, 0), reinterpret_cast<intptr_t>(Handle(next)));
        if (s.active == w)
            s.active = nullptr;
        // With no successor and no active window the application counts as inactive, so the next
        // Activate broadcasts WM_ACTIVATEAPP again.
        if (next && s.appActive)
            Activate(next, WA_ACTIVE, false);
        else if (!s.active)
            s.appActive = false;
    }
}

// Switches in a fixed order: the application becomes active, the old window is told it lost, then
// w is told it gained. A Send may run code that destroys w or activates something else, so w is
// checked again before its own messages. The focus is not set here.
void Activate(Wnd* w, uint32_t how, bool fromHost)
{
    Focus& s = F();
    if (!IsLive(w) || w->destroying)
        return;
    if (s.active == w && s.appActive)
        return;
    if (!s.appActive) {
        s.appActive = true;
        BroadcastActivateApp(true);
        if (!IsLive(w))
            return;
    }
    Wnd* old = s.active;
    // Taken now, because old may be destroyed before WM_ACTIVATE below names it.
    PlatWindow* oldHandle = Handle(old);
    s.active = w;
    s.saverAsked = false;
    // The active window comes to the front.
    MoveToFront(w);
    if (old && old != w && IsLive(old)) {
        if (MenuTrackingWindow() == old)
            MenuCancel();
        Send(old, WM_NCACTIVATE, 0, 0);
        Send(old, WM_ACTIVATE, MakeLong(WA_INACTIVE, 0), reinterpret_cast<intptr_t>(Handle(w)));
    }
    if (!IsLive(w) || s.active != w)
        return;
    if (!fromHost && w->sdl && w->visible)
        SDL_RaiseWindow(w->sdl);
    Send(w, WM_NCACTIVATE, 1, 0);
    Send(w, WM_ACTIVATE, MakeLong(how, w->minimized ? 1 : 0), reinterpret_cast<intptr_t>(oldHandle));
}

// Menu, drag, capture and focus end while the window is still active; the broadcast comes last,
// when PlatGetActiveWindow already returns null. A second call returns at once and sends nothing.
void DeactivateApp()
{
    Focus& s = F();
    if (!s.appActive)
        return;
    MenuCancel();
    CancelDrag();
    if (Wnd* c = s.capture) {
        s.capture = nullptr;
        SDL_CaptureMouse(SDL_FALSE);
        Send(c, WM_CAPTURECHANGED, 0, 0);
    }
    if (Wnd* f = s.focus) {
        s.focus = nullptr;
        Send(f, WM_KILLFOCUS, 0, 0);
    }
    if (Wnd* a = s.active) {
        Send(a, WM_NCACTIVATE, 0, 0);
        Send(a, WM_ACTIVATE, MakeLong(WA_INACTIVE, 0), 0);
    }
    s.active = nullptr;
    s.appActive = false;
    s.saverAsked = false;
    ReleaseHeldKeys();
    BroadcastActivateApp(false);
}

// Compares addresses only, so w need not point to a usable record. appActive keeps its value even
// when the active window is forgotten.
void ForgetWindowFocus(const Wnd* w)
{
    Focus& s = F();
    if (s.capture == w)
        s.capture = nullptr;
    if (s.focus == w)
        s.focus = nullptr;
    if (s.active == w)
        s.active = nullptr;
}

void AskScreenSaver()
{
    Focus& s = F();
    uint32_t now = PlatTickCount();
    // Unsigned subtraction survives a wrap of the tick count: asked at 0xFFFFFF00 and now at
    // 0x100, the difference is 0x200, or 512, still below 1000.
    if (s.saverAsked && now - s.saverAskTime < 1000)
        return;
    bool first = !s.saverAsked;
    s.saverAsked = true;
    s.saverAskTime = now;
    // The system asks the active window before it starts the screen saver;
    // the saver may run only when the request reaches the default handling.
    bool allowed = true;
    if (Wnd* fg = AppActive() ? ActiveWindow() : nullptr) {
        // Lowered before asking; only NoteScreenSaverDefault raises it. A window that handles the
        // command itself therefore leaves it false and keeps the saver off.
        s.saverDefaultReached = false;
        Send(fg, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
        allowed = s.saverDefaultReached;
    }
    // SDL is told when the answer changes; first forces a call after a reset or a change of
    // activation even if it did not.
    if (allowed != s.saverAllowed || first) {
        s.saverAllowed = allowed;
        if (VideoOk()) {
            if (allowed)
                SDL_EnableScreenSaver();
            else
                SDL_DisableScreenSaver();
        }
    }
}

void NoteScreenSaverDefault() { F().saverDefaultReached = true; }

bool ScreenSaverAllowed() { return F().saverAllowed; }

void FocusReset() { F().saverAsked = false; }

}  // namespace winimpl

using namespace winimpl;

PlatWindow* PlatSetFocus(PlatWindow* hWnd)
{
    Wnd* w = Rec(hWnd);
    Focus& s = F();
    PlatWindow* hOld = Handle(s.focus);
    if (hWnd == hOld)
        return hOld;
    if (hWnd && (!w || w->destroying))
        return nullptr;
    if (w && (s.active != w || !s.appActive)) {
        Activate(w, WA_ACTIVE, false);
        // A handler run by the activation may have given w the focus already. Returning here
        // reports the holder from before the call; going on would report w itself.
        if (s.focus == w || !IsLive(w))
            return hOld;
    }
    Wnd* old = s.focus;
    // Read again, as activation may have moved the focus to a third window.
    hOld = Handle(old);
    if (w == old)
        return hOld;
    s.focus = w;
    if (old)
        Send(old, WM_KILLFOCUS, reinterpret_cast<uintptr_t>(hWnd), 0);
    // The WM_KILLFOCUS handler may have destroyed w or moved the focus on.
    if (w && IsLive(w) && s.focus == w)
        Send(w, WM_SETFOCUS, reinterpret_cast<uintptr_t>(hOld), 0);
    return hOld;
}

PlatWindow* PlatGetFocus() { return Handle(F().focus); }

PlatWindow* PlatGetForegroundWindow() { return F().appActive ? Handle(F().active) : nullptr; }

bool PlatSetForegroundWindow(PlatWindow* hWnd)
{
    Wnd* w = Rec(hWnd);
    if (!IsLive(w))
        return false;
    // Activate ignores a window being destroyed, and handlers may redirect it, so true means only
    // that the window was live.
    Activate(w, WA_ACTIVE, false);
    return true;
}

PlatWindow* PlatGetActiveWindow() { return F().appActive ? Handle(F().active) : nullptr; }

PlatWindow* PlatSetCapture(PlatWindow* hWnd)
{
    Wnd* w = Rec(hWnd);
    Focus& s = F();
    Wnd* old = s.capture;
    PlatWindow* hOld = Handle(old);
    // An unknown handle changes nothing, while null goes on and releases the capture.
    if (hWnd && !w)
        return hOld;
    s.capture = w;
    if (VideoOk())
        SDL_CaptureMouse(w ? SDL_TRUE : SDL_FALSE);
    if (old && old != w)
        Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<intptr_t>(hWnd));
    return hOld;
}

bool PlatReleaseCapture()
{
    Focus& s = F();
    Wnd* old = s.capture;
    s.capture = nullptr;
    if (VideoOk())
        SDL_CaptureMouse(SDL_FALSE);
    if (old && IsLive(old))
        Send(old, WM_CAPTURECHANGED, 0, 0);
    return true;
}

PlatWindow* PlatGetCapture() { return Handle(F().capture); }

bool AutoScreenSaverAllowed() { return ScreenSaverAllowed(); }
