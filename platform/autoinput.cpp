// Automation's input: events pushed into SDL's queue as a user's would
// arrive, with the buttons and modifiers they hold, and the reset that
// starts each test with no input, no drag and the host's display modes.
#include <SDL.h>

#include <algorithm>

#include "platform/automation.h"
#include "platform/clock.h"
#include "platform/dispmode.h"
#include "platform/focus.h"
#include "platform/hostinput.h"
#include "platform/hostmove.h"
#include "platform/msgqueue.h"
#include "platform/present.h"
#include "platform/sysdrag.h"
#include "platform/video.h"
#include "platform/wndtable.h"

using namespace winimpl;

namespace {

// SDL events carry the whole button mask and modifier set, while a request names one button or
// key, so what is still held is remembered here between calls.
struct AutoPointer {
    uint32_t buttons = 0;  // SDL button mask held by injected input
    SDL_Keymod mods = KMOD_NONE;
};
AutoPointer& Injected()
{
    static AutoPointer* p = new AutoPointer;
    return *p;
}

// Any other key gives KMOD_NONE, which changes nothing when added or masked out, so the key cases
// call this without checking first.
SDL_Keymod ModOf(SDL_Keycode k)
{
    switch (k) {
    case SDLK_LSHIFT: return KMOD_LSHIFT;
    case SDLK_RSHIFT: return KMOD_RSHIFT;
    case SDLK_LCTRL: return KMOD_LCTRL;
    case SDLK_RCTRL: return KMOD_RCTRL;
    case SDLK_LALT: return KMOD_LALT;
    case SDLK_RALT: return KMOD_RALT;
    default: return KMOD_NONE;
    }
}

}  // namespace

bool AutoSdlPush(const AutoSdlEvent& e)
{
    if (!EnsureVideo())
        return false;
    Wnd* w = FromNumber(e.window);
    if (!w || !w->sdl)
        return false;
    AutoPointer& inj = Injected();
    SDL_Event ev;
    // Fields that a case below does not set, such as the wheel's sideways steps, are then 0.
    SDL_zero(ev);
    uint32_t id = w->sdlId;
    PlatPoint at = e.picture ? ImageToHost(w, e.x, e.y) : PlatPoint{e.x, e.y};
    // Runs after the picture mapping, so screen wins where both are set. With the host window's
    // corner at 100, 50, the screen point 130, 70 becomes 30, 20 in the event.
    if (e.screen) {
        const PlatPoint corner = HostPlace(w);
        at = PlatPoint{e.x - corner.x, e.y - corner.y};
        autoimpl::HostPointerAt(e.x, e.y);
    }
    switch (e.kind) {
    case AutoSdlKind::MouseMove:
        ev.type = SDL_MOUSEMOTION;
        ev.motion.windowID = id;
        ev.motion.x = at.x;
        ev.motion.y = at.y;
        ev.motion.state = inj.buttons;
        break;
    case AutoSdlKind::MouseDown:
    case AutoSdlKind::MouseUp: {
        bool down = e.kind == AutoSdlKind::MouseDown;
        ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        ev.button.windowID = id;
        ev.button.button = static_cast<uint8_t>(e.button);
        ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        // SDL keeps the count in a byte: 0 is raised to 1, and 300 becomes 255 instead of wrapping
        // to 44.
        ev.button.clicks = static_cast<uint8_t>(std::clamp(e.clicks, 1, 255));
        ev.button.x = at.x;
        ev.button.y = at.y;
        // SDL's field for the mouse id carries what NoteInjectedButton answers for the platform's
        // tick count. The timestamp set at the end is SDL's own time and does not follow a virtual
        // clock.
        ev.button.which = NoteInjectedButton(PlatTickCount());
        // SDL_BUTTON(n) is bit n - 1: left and right held give 1 + 4 = 5, and releasing left
        // leaves 4 for the next motion event.
        if (down)
            inj.buttons |= SDL_BUTTON(e.button);
        else
            inj.buttons &= ~SDL_BUTTON(e.button);
        break;
    }
    case AutoSdlKind::Wheel:
        ev.type = SDL_MOUSEWHEEL;
        ev.wheel.windowID = id;
        ev.wheel.y = e.wheel;
        ev.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        break;
    case AutoSdlKind::KeyDown:
    case AutoSdlKind::KeyUp: {
        // Looked up before the modifiers change, so an unknown name leaves them as they were.
        SDL_Keycode sym = SDL_GetKeyFromName(e.key.c_str());
        if (sym == SDLK_UNKNOWN)
            return false;
        bool down = e.kind == AutoSdlKind::KeyDown;
        // Updated before the event is filled in: the press of Left Ctrl already carries its own
        // bit, a Z after it carries it too, and the release of Left Ctrl no longer does.
        if (down)
            inj.mods = static_cast<SDL_Keymod>(inj.mods | ModOf(sym));
        else
            inj.mods = static_cast<SDL_Keymod>(inj.mods & ~ModOf(sym));
        ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.windowID = id;
        ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        ev.key.repeat = e.repeat ? 1 : 0;
        ev.key.keysym.sym = sym;
        ev.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        ev.key.keysym.mod = static_cast<Uint16>(inj.mods);
        break;
    }
    case AutoSdlKind::Moved:
        // The SDL window is asked to move as well, so its real place can agree with the event.
        // Here x and y are used as given, not the mapped point.
        SDL_SetWindowPosition(w->sdl, e.x, e.y);
        ev.type = SDL_WINDOWEVENT;
        ev.window.windowID = id;
        ev.window.event = SDL_WINDOWEVENT_MOVED;
        ev.window.data1 = e.x;
        ev.window.data2 = e.y;
        break;
    case AutoSdlKind::Resized:
        SDL_SetWindowSize(w->sdl, e.x, e.y);
        ev.type = SDL_WINDOWEVENT;
        ev.window.windowID = id;
        // SDL sends this event for a size change from any cause, and SDL_WINDOWEVENT_RESIZED only
        // for those from outside the program.
        ev.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        ev.window.data1 = e.x;
        ev.window.data2 = e.y;
        break;
    case AutoSdlKind::Text:
        ev.type = SDL_TEXTINPUT;
        ev.text.windowID = id;
        // The event's text is a fixed array, so longer text is cut to fit with its closing zero.
        SDL_strlcpy(ev.text.text, e.text.c_str(), sizeof(ev.text.text));
        break;
    // The remaining kinds differ only in the window event's code. A new kind without a case of its
    // own would go out as an expose.
    default: {
        ev.type = SDL_WINDOWEVENT;
        ev.window.windowID = id;
        switch (e.kind) {
        case AutoSdlKind::Close: ev.window.event = SDL_WINDOWEVENT_CLOSE; break;
        case AutoSdlKind::FocusGained: ev.window.event = SDL_WINDOWEVENT_FOCUS_GAINED; break;
        case AutoSdlKind::FocusLost: ev.window.event = SDL_WINDOWEVENT_FOCUS_LOST; break;
        case AutoSdlKind::Enter: ev.window.event = SDL_WINDOWEVENT_ENTER; break;
        case AutoSdlKind::Leave: ev.window.event = SDL_WINDOWEVENT_LEAVE; break;
        default: ev.window.event = SDL_WINDOWEVENT_EXPOSED; break;
        }
        break;
    }
    }
    ev.common.timestamp = SDL_GetTicks();
    return SDL_PushEvent(&ev) == 1;
}

namespace autoimpl {

// AutoReset calls this with automation's lock held, so nothing reached from here may call back
// into a function that takes that lock.
void DisplayReset()
{
    QueueReset();
    InputReset();
    CancelDrag();
    HostMovesReset();
    FocusReset();
    Injected() = AutoPointer{};
    if (VideoOk()) {
        // Whatever a test left in SDL's queue is not for the next one.
        SDL_PumpEvents();
        // Flushing drops only what is already in SDL's queue, which is why the pump comes first to
        // fetch what the host still holds.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    DisplayModesReset();
    PresentReset();
}

}  // namespace autoimpl
