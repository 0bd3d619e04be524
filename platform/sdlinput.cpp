// The host's input turned into the system's messages: SDL events become
// raw input in the order they happened (pointer motion merged per pass), and
// raw input becomes messages only when the program takes it, so that the hit
// test, capture, modality and key state are those of that moment.
#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/cursorshow.h"
#include "platform/focus.h"
#include "platform/hostinput.h"
#include "platform/hostmove.h"
#include "platform/menutrack.h"
#include "platform/present.h"
#include "platform/sysdrag.h"
#include "platform/video.h"
#include "platform/wndclass.h"
#include "platform/wndtable.h"

namespace winimpl {
namespace {

struct Input {
    std::deque<RawInput> input;
    PlatPoint cursor;
    Wnd* pointerOver = nullptr;
    uint8_t keySync[256] = {};   // 0x80 down, 0x01 toggled
    uint8_t keyAsync[256] = {};
    bool hostFocusLost = false;  // the host took the focus away; settled after the batch
    uint32_t keyAlone = 0;       // the key last pressed, while nothing else was

    struct Click {
        int button = 0;
        uint32_t time = 0;
        PlatPoint pt;
        Wnd* window = nullptr;
        intptr_t hit = 0;
        bool wasDouble = false;
    } lastClick;

    // Button events automation made, by their number: when each was made.
    std::deque<std::pair<uint32_t, uint32_t>> injected;
    uint32_t injectedCount = 0;
};

// A host event older than this has a stamp of another clock.
constexpr uint32_t kMaxEventAgeMs = 10000;
constexpr size_t kMaxInjectedButtons = 256;

Input& I()
{
    static Input* i = new Input;
    return *i;
}

// ---- Keys

uint32_t VkFromScancode(SDL_Scancode sc, bool* extended)
{
    *extended = false;
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return 'A' + (sc - SDL_SCANCODE_A);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return '1' + (sc - SDL_SCANCODE_1);
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return VK_F1 + (sc - SDL_SCANCODE_F1);
    if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24)
        return VK_F1 + 12 + (sc - SDL_SCANCODE_F13);
    switch (sc) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN: return VK_RETURN;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
    case SDL_SCANCODE_NONUSHASH: return VK_OEM_5;
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_NONUSBACKSLASH: return VK_OEM_102;
    case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
    case SDL_SCANCODE_PRINTSCREEN: *extended = true; return VK_SNAPSHOT;
    case SDL_SCANCODE_SCROLLLOCK: return VK_SCROLL;
    case SDL_SCANCODE_PAUSE: return VK_PAUSE;
    case SDL_SCANCODE_INSERT: *extended = true; return VK_INSERT;
    case SDL_SCANCODE_HOME: *extended = true; return VK_HOME;
    case SDL_SCANCODE_PAGEUP: *extended = true; return VK_PRIOR;
    case SDL_SCANCODE_DELETE: *extended = true; return VK_DELETE;
    case SDL_SCANCODE_END: *extended = true; return VK_END;
    case SDL_SCANCODE_PAGEDOWN: *extended = true; return VK_NEXT;
    case SDL_SCANCODE_RIGHT: *extended = true; return VK_RIGHT;
    case SDL_SCANCODE_LEFT: *extended = true; return VK_LEFT;
    case SDL_SCANCODE_DOWN: *extended = true; return VK_DOWN;
    case SDL_SCANCODE_UP: *extended = true; return VK_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR: *extended = true; return VK_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE: *extended = true; return VK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_ENTER: *extended = true; return VK_RETURN;
    case SDL_SCANCODE_APPLICATION: *extended = true; return VK_APPS;
    case SDL_SCANCODE_HELP: return VK_HELP;
    case SDL_SCANCODE_LCTRL: return VK_CONTROL;
    case SDL_SCANCODE_RCTRL: *extended = true; return VK_CONTROL;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return VK_SHIFT;
    case SDL_SCANCODE_LALT: return VK_MENU;
    case SDL_SCANCODE_RALT: *extended = true; return VK_MENU;
    case SDL_SCANCODE_LGUI: *extended = true; return VK_LWIN;
    case SDL_SCANCODE_RGUI: *extended = true; return VK_RWIN;
    default: return 0;
    }
}

// The number pad gives digits with Num Lock on and moves the caret without.
uint32_t NumPadVk(SDL_Scancode sc, bool numLock)
{
    static const uint32_t kWithout[10] = {VK_INSERT, VK_END, VK_DOWN, VK_NEXT, VK_LEFT,
                                          VK_CLEAR,  VK_RIGHT, VK_HOME, VK_UP, VK_PRIOR};
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_0) {
        int digit = sc == SDL_SCANCODE_KP_0 ? 0 : 1 + (sc - SDL_SCANCODE_KP_1);
        return numLock ? VK_NUMPAD0 + digit : kWithout[digit];
    }
    if (sc == SDL_SCANCODE_KP_PERIOD)
        return numLock ? VK_DECIMAL : VK_DELETE;
    return 0;
}

// Letters, digits and punctuation follow the key's meaning on the host's
// layout; the other keys their position.
uint32_t VkFromKeysym(const SDL_Keysym& k, bool* extended)
{
    *extended = false;
    if (uint32_t vk = NumPadVk(k.scancode, (I().keyAsync[VK_NUMLOCK] & 1) != 0))
        return vk;
    SDL_Keycode sym = k.sym;
    if (sym >= 'a' && sym <= 'z')
        return static_cast<uint32_t>(sym - 'a' + 'A');
    if (sym >= '0' && sym <= '9' && k.scancode >= SDL_SCANCODE_1 && k.scancode <= SDL_SCANCODE_0)
        return static_cast<uint32_t>(sym);
    switch (sym) {
    case ';': return VK_OEM_1;
    case '=': return VK_OEM_PLUS;
    case ',': return VK_OEM_COMMA;
    case '-': return VK_OEM_MINUS;
    case '.': return VK_OEM_PERIOD;
    case '/': return VK_OEM_2;
    case '`': return VK_OEM_3;
    case '[': return VK_OEM_4;
    case '\\': return VK_OEM_5;
    case ']': return VK_OEM_6;
    case '\'': return VK_OEM_7;
    default: break;
    }
    return VkFromScancode(k.scancode, extended);
}

// The left and right forms of the modifiers are kept beside the plain one.
uint32_t SideVk(const SDL_Keysym& k)
{
    switch (k.scancode) {
    case SDL_SCANCODE_LSHIFT: return VK_LSHIFT;
    case SDL_SCANCODE_RSHIFT: return VK_RSHIFT;
    case SDL_SCANCODE_LCTRL: return VK_LCONTROL;
    case SDL_SCANCODE_RCTRL: return VK_RCONTROL;
    case SDL_SCANCODE_LALT: return VK_LMENU;
    case SDL_SCANCODE_RALT: return VK_RMENU;
    default: return 0;
    }
}

bool IsToggle(uint32_t vk) { return vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL; }

// A key's change on a state table. The plain modifier is down while either
// side is.
void ApplyKey(uint8_t* keys, uint32_t vk, uint32_t side, bool down, bool repeat)
{
    if (down) {
        if (!repeat && IsToggle(vk))
            keys[vk] ^= 1;
        keys[vk] |= 0x80;
        if (side)
            keys[side] |= 0x80;
    } else {
        if (side) {
            keys[side] &= ~0x80;
            uint32_t other = side ^ 1;  // the pairs are neighbours: A0/A1, A2/A3, A4/A5
            if (keys[other] & 0x80)
                return;
        }
        keys[vk] &= ~0x80;
    }
}

uint32_t ButtonVk(int button)
{
    switch (button) {
    case 1: return VK_LBUTTON;
    case 2: return VK_RBUTTON;
    case 3: return VK_MBUTTON;
    default: return 0;
    }
}

void ApplyInput(uint8_t* keys, const RawInput& in)
{
    if (in.kind == RawInput::Key)
        ApplyKey(keys, in.vk, static_cast<uint32_t>(in.scan >> 16), in.down, in.repeat);
    else if (in.kind == RawInput::Button)
        ApplyKey(keys, ButtonVk(in.button), 0, in.down, false);
}

uint32_t MouseKeyBits()
{
    const uint8_t* k = I().keySync;
    uint32_t bits = 0;
    if (k[VK_LBUTTON] & 0x80)
        bits |= MK_LBUTTON;
    if (k[VK_RBUTTON] & 0x80)
        bits |= MK_RBUTTON;
    if (k[VK_MBUTTON] & 0x80)
        bits |= MK_MBUTTON;
    if (k[VK_SHIFT] & 0x80)
        bits |= MK_SHIFT;
    if (k[VK_CONTROL] & 0x80)
        bits |= MK_CONTROL;
    return bits;
}

// ---- Host events to raw input

void PushPointer(RawInput in)
{
    Input& s = I();
    // Motion is merged until something else happens.
    if (in.kind == RawInput::Move && !s.input.empty() && s.input.back().kind == RawInput::Move) {
        s.input.back() = in;
        return;
    }
    s.input.push_back(in);
}

void TrackPointer(Wnd* w, PlatPoint pt, bool offPicture)
{
    Input& s = I();
    s.cursor = pt;
    // The bars around a picture shown scaled are the host's alone: the
    // pointer there is over no window of the program.
    if (offPicture) {
        s.pointerOver = nullptr;
        return;
    }
    if (w && w->visible && (w->rect.Contains(pt.x, pt.y) || w->scaled)) {
        s.pointerOver = w;
        return;
    }
    s.pointerOver = nullptr;
    for (Wnd* x : Windows()) {
        if (x->visible && x->rect.Contains(pt.x, pt.y)) {
            s.pointerOver = x;
            break;
        }
    }
}

int OurButton(uint8_t sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    default: return 0;
    }
}

// The window a pointer event of the host window goes to, and its screen
// point: an open pop-up's own host window's go to the window whose menu it
// shows.
Wnd* PointerTarget(uint32_t sdlId, int x, int y, PlatPoint* pt, bool* offPicture)
{
    bool inPicture = true;
    Wnd* w = FromSdlId(sdlId);
    if (w)
        *pt = HostToScreen(w, x, y, &inPicture);
    else
        w = MenuHostPoint(sdlId, x, y, pt);
    *offPicture = !inPicture;
    return w;
}

void HostWindowEvent(const SDL_WindowEvent& e)
{
    Input& s = I();
    Wnd* w = FromSdlId(e.windowID);
    if (!w) {
        // A pop-up's own host window takes no focus from the program's
        // windows where the host gives it one (no window manager).
        if (MenuHostEvent(e.windowID, e.event == SDL_WINDOWEVENT_EXPOSED) && e.event == SDL_WINDOWEVENT_FOCUS_GAINED)
            s.hostFocusLost = false;
        return;
    }
    switch (e.event) {
    case SDL_WINDOWEVENT_EXPOSED:
        MarkDirty(w, PlatRect{0, 0, w->imageW, w->imageH});
        Present(w);
        break;
    case SDL_WINDOWEVENT_MOVED:
        // A window manager puts the frame of a window it shows for the first
        // time where the window was asked for, so the drawing area lands
        // lower by the caption: it goes back where the program put it, now
        // that the host knows the frame and moves the window by it.
        if (w->framing) {
            w->framing = false;
            if (!w->scaled && w->visible && (e.data1 != w->rect.left || e.data2 != w->rect.top)) {
                HostMove(w, w->rect.left, w->rect.top);
                break;
            }
        }
        // A place the program asked for, reported late: the program may
        // have moved the window on since (a drag), and must not go back.
        if (HostMoveArrived(w, e.data1, e.data2))
            break;
        // The user moved the window; a window shown scaled or over the whole
        // screen stays where the program put it.
        if (!w->scaled && w->visible && (e.data1 != w->rect.left || e.data2 != w->rect.top))
            PlatSetWindowPos(Handle(w), nullptr, e.data1, e.data2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (w->scaled) {
            MarkDirty(w, PlatRect{0, 0, w->imageW, w->imageH});
            Present(w);
        } else if (w->visible && (e.data1 != w->rect.Width() || e.data2 != w->rect.Height())) {
            PlatSetWindowPos(Handle(w), nullptr, 0, 0, e.data1, e.data2, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        w->minimized = true;
        Send(w, WM_SIZE, SIZE_MINIMIZED, 0);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        if (w->minimized) {
            w->minimized = false;
            PlatRect c = ClientInImage(w);
            Send(w, WM_SIZE, SIZE_RESTORED,
                 static_cast<intptr_t>(MakeLong(static_cast<uint32_t>(c.Width()), static_cast<uint32_t>(c.Height()))));
            MarkDirty(w, PlatRect{0, 0, w->imageW, w->imageH});
            Present(w);
        }
        break;
    case SDL_WINDOWEVENT_ENTER:
        s.pointerOver = w;
        break;
    case SDL_WINDOWEVENT_LEAVE:
        if (s.pointerOver == w && CaptureWindow() != w)
            s.pointerOver = nullptr;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        s.hostFocusLost = false;
        if (ActiveWindow() != w || !AppActive())
            Activate(w, WA_ACTIVE, true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (ActiveWindow() == w)
            s.hostFocusLost = true;
        break;
    case SDL_WINDOWEVENT_CLOSE:
        PlatPostMessage(Handle(w), WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    default:
        break;
    }
}

// When the user made a button event, on the platform's clock: a program busy
// for a while (a view loading) takes the host's events late, and a double
// click is measured by the times the presses were made. Automation's events
// were made when it pushed them.
uint32_t ButtonTime(const SDL_MouseButtonEvent& b, uint32_t now)
{
    uint32_t made = 0;
    if ((b.which & 0xC0000000u) == kInjectedButtonMark && TakeInjectedButtonTime(b.which, &made))
        return static_cast<int32_t>(now - made) >= 0 ? made : now;
    const uint32_t age = SDL_GetTicks() - b.timestamp;
    return age <= kMaxEventAgeMs ? now - age : now;
}

void HostEvent(const SDL_Event& ev)
{
    Input& s = I();
    uint32_t now = PlatTickCount();
    switch (ev.type) {
    case SDL_MOUSEMOTION: {
        PlatPoint pt;
        bool off = false;
        Wnd* w = PointerTarget(ev.motion.windowID, ev.motion.x, ev.motion.y, &pt, &off);
        if (!w)
            break;
        RawInput in;
        in.kind = RawInput::Move;
        in.window = w;
        in.pt = pt;
        in.offPicture = off;
        in.time = now;
        TrackPointer(w, in.pt, off);
        PushPointer(in);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        PlatPoint pt;
        bool off = false;
        Wnd* w = PointerTarget(ev.button.windowID, ev.button.x, ev.button.y, &pt, &off);
        int button = OurButton(ev.button.button);
        if (!w || !button)
            break;
        RawInput in;
        in.kind = RawInput::Button;
        in.window = w;
        in.pt = pt;
        in.offPicture = off;
        in.button = button;
        in.down = ev.type == SDL_MOUSEBUTTONDOWN;
        in.time = ButtonTime(ev.button, now);
        TrackPointer(w, in.pt, off);
        ApplyInput(s.keyAsync, in);
        PushPointer(in);
        break;
    }
    case SDL_MOUSEWHEEL: {
        Wnd* w = FromSdlId(ev.wheel.windowID);
        if (!w || ev.wheel.y == 0)
            break;
        RawInput in;
        in.kind = RawInput::Wheel;
        in.window = w;
        in.pt = s.cursor;
        in.wheel = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.y : ev.wheel.y;
        in.time = now;
        PushPointer(in);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        bool extended = false;
        uint32_t vk = VkFromKeysym(ev.key.keysym, &extended);
        if (!vk)
            break;
        RawInput in;
        in.kind = RawInput::Key;
        in.vk = vk;
        in.down = ev.type == SDL_KEYDOWN;
        in.repeat = ev.key.repeat != 0;
        in.extended = extended;
        // The low half carries the host's scan code, the high half the
        // modifier's side.
        in.scan = (static_cast<uint32_t>(ev.key.keysym.scancode) & 0xFF) | (SideVk(ev.key.keysym) << 16);
        in.time = now;
        ApplyInput(s.keyAsync, in);
        s.input.push_back(in);
        break;
    }
    case SDL_TEXTINPUT: {
        std::string text = PlatUtf8ToCodePage(ev.text.text);
        for (unsigned char c : text) {
            RawInput in;
            in.kind = RawInput::Char;
            in.ch = c;
            in.time = now;
            s.input.push_back(in);
        }
        break;
    }
    case SDL_WINDOWEVENT:
        HostWindowEvent(ev.window);
        break;
    case SDL_QUIT: {
        // The host asks the program to end (a signal, the session closing):
        // as if the user closed its first window.
        Wnd* first = FromNumber(0);
        if (first)
            PlatPostMessage(Handle(first), WM_SYSCOMMAND, SC_CLOSE, 0);
        else
            PlatPostQuitMessage(0);
        break;
    }
    default:
        break;
    }
}

// The window a pointer input is for: the capturing window, else the one
// under the point.
Wnd* PointerTarget(const RawInput& in)
{
    if (Wnd* capture = CaptureWindow(); IsLive(capture))
        return capture;
    if (in.window && IsLive(in.window) && in.window->visible &&
        (in.window->rect.Contains(in.pt.x, in.pt.y) || in.window->scaled))
        return in.window;
    for (Wnd* w : Windows())
        if (w->visible && w->rect.Contains(in.pt.x, in.pt.y))
            return w;
    return nullptr;
}

bool MouseMessage(const RawInput& in, PlatMsg* msg)
{
    Input& s = I();
    // Moving in the bars around a scaled picture moves over nothing of the
    // program's (its window hears that the pointer left when it next looks);
    // a click there still reaches the picture's edge, as a child means it.
    if (in.kind == RawInput::Move && in.offPicture && !IsLive(CaptureWindow()))
        return false;
    Wnd* target = PointerTarget(in);
    if (!target)
        return false;
    if (in.kind == RawInput::Wheel) {
        Wnd* to = FocusWindow() ? FocusWindow() : target;
        msg->window = Handle(to);
        msg->message = WM_MOUSEWHEEL;
        msg->wParam = MakeLong(MouseKeyBits(), static_cast<uint32_t>(static_cast<int16_t>(in.wheel * 120)));
        msg->lParam = PackPointParam(in.pt.x, in.pt.y);
        msg->time = in.time;
        return true;
    }
    intptr_t hit = HTCLIENT;
    bool captured = CaptureWindow() == target;
    if (!captured) {
        hit = Send(target, WM_NCHITTEST, 0, PackPointParam(in.pt.x, in.pt.y));
        if (!IsLive(target))
            return false;
        if (hit != HTCLIENT)
            ShowArrowForHit(hit);
    }
    if (in.kind == RawInput::Button && in.down) {
        s.keyAlone = 0;
        if (!captured && (ActiveWindow() != target || !AppActive()) && hit != HTNOWHERE && hit != HTERROR) {
            Activate(target, WA_CLICKACTIVE, false);
            if (!IsLive(target))
                return false;
        }
    }
    uint32_t message;
    if (in.kind == RawInput::Move) {
        message = hit == HTCLIENT ? WM_MOUSEMOVE : WM_NCMOUSEMOVE;
    } else {
        static const uint32_t kClient[3][3] = {{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK},
                                               {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK},
                                               {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK}};
        int kind = in.down ? 0 : 1;
        if (in.down) {
            // A second press soon and near the first on the same window is
            // a double click; the press after a double click starts anew.
            Input::Click& c = s.lastClick;
            bool dbl = !c.wasDouble && c.button == in.button && c.window == target &&
                       (c.hit == HTCLIENT) == (hit == HTCLIENT) &&
                       PlatIsDoubleClickNear(in.time - c.time, in.pt.x - c.pt.x, in.pt.y - c.pt.y);
            c.button = in.button;
            c.time = in.time;
            c.pt = in.pt;
            c.window = target;
            c.hit = hit;
            c.wasDouble = dbl;
            if (dbl && (hit != HTCLIENT || (target->cls->style & CS_DBLCLKS)))
                kind = 2;
        }
        message = kClient[in.button - 1][kind];
        if (hit != HTCLIENT)
            message = message - WM_LBUTTONDOWN + WM_NCLBUTTONDOWN;
    }
    msg->window = Handle(target);
    msg->message = message;
    msg->time = in.time;
    if (hit == HTCLIENT) {
        PlatPoint p = in.pt;
        PlatScreenToClient(Handle(target), &p);
        msg->wParam = MouseKeyBits();
        msg->lParam = PackPointParam(p.x, p.y);
    } else {
        msg->wParam = static_cast<uintptr_t>(hit);
        msg->lParam = PackPointParam(in.pt.x, in.pt.y);
    }
    return true;
}

bool KeyMessage(const RawInput& in, PlatMsg* msg)
{
    Input& s = I();
    Wnd* target = FocusWindow() ? FocusWindow() : (AppActive() ? ActiveWindow() : nullptr);
    if (!IsLive(target))
        return false;
    bool alt = (s.keySync[VK_MENU] & 0x80) != 0;
    bool ctrl = (s.keySync[VK_CONTROL] & 0x80) != 0;
    msg->window = Handle(target);
    msg->time = in.time;
    if (in.kind == RawInput::Char) {
        msg->message = alt && !ctrl ? WM_SYSCHAR : WM_CHAR;
        msg->wParam = in.ch;
        msg->lParam = 1 | (alt ? (1 << 29) : 0);
        return true;
    }
    bool sys = in.vk == VK_F10 || in.vk == VK_MENU || (alt && !ctrl);
    if (in.down)
        msg->message = sys ? WM_SYSKEYDOWN : WM_KEYDOWN;
    else
        msg->message = sys ? WM_SYSKEYUP : WM_KEYUP;
    msg->wParam = in.vk;
    uint32_t lp = 1 | ((in.scan & 0xFF) << 16);
    if (in.extended)
        lp |= 1u << 24;
    if (alt)
        lp |= 1u << 29;
    if (!in.down || in.repeat)
        lp |= 1u << 30;
    if (!in.down)
        lp |= 1u << 31;
    msg->lParam = static_cast<intptr_t>(static_cast<int32_t>(lp));
    return true;
}

}  // namespace

void PumpHost(bool askHost)
{
    Input& s = I();
    if (!VideoOk())
        return;
    SDL_Event ev;
    if (askHost) {
        while (SDL_PollEvent(&ev))
            HostEvent(ev);
    } else {
        while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
            HostEvent(ev);
    }
    if (s.hostFocusLost) {
        // The focus went to another program: no window of ours took it.
        s.hostFocusLost = false;
        DeactivateApp();
    }
    // The pointer may have crossed into or out of a window's own pointer.
    ApplyCursor();
}

namespace {

std::vector<SDL_Event>& KeptUnderBox()
{
    static auto* kept = new std::vector<SDL_Event>;
    return *kept;
}

// What a user does to the program's windows, as opposed to what lets go of
// a key or button held from before the box.
bool IsUserInput(const SDL_Event& ev)
{
    switch (ev.type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEWHEEL:
    case SDL_KEYDOWN:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
        return true;
    default:
        return false;
    }
}

}  // namespace

void PumpUnderBox()
{
    if (!VideoOk())
        return;
    SDL_PumpEvents();
    SDL_Event ev;
    while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        // Showing the window's own picture again runs none of the
        // program's code: safe while the program waits for the box.
        if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_EXPOSED)
            HostWindowEvent(ev.window);
        else if (!IsUserInput(ev))
            KeptUnderBox().push_back(ev);
    }
}

void EndPumpUnderBox()
{
    for (SDL_Event& ev : KeptUnderBox())
        SDL_PushEvent(&ev);
    KeptUnderBox().clear();
}

bool TakeInput(PlatMsg* msg)
{
    Input& s = I();
    while (!s.input.empty()) {
        RawInput in = s.input.front();
        s.input.pop_front();
        // Key state as of this input, whoever takes it.
        ApplyInput(s.keySync, in);
        if (in.kind == RawInput::Key && in.down && !in.repeat)
            s.keyAlone = in.vk;
        if (MenuTracking() && MenuInput(in))
            continue;
        if (DragRunning() && in.kind != RawInput::Char && DragInput(in))
            continue;
        *msg = PlatMsg{};
        bool made = (in.kind == RawInput::Key || in.kind == RawInput::Char) ? KeyMessage(in, msg)
                                                                             : MouseMessage(in, msg);
        if (made)
            return true;
    }
    return false;
}

bool InputWaiting() { return !I().input.empty(); }

void ForgetWindowInput(const Wnd* w)
{
    Input& s = I();
    for (RawInput& in : s.input)
        if (in.window == w)
            in.window = nullptr;
    if (s.lastClick.window == w)
        s.lastClick = Input::Click{};
    if (s.pointerOver == w)
        s.pointerOver = nullptr;
}

PlatPoint PointerPos() { return I().cursor; }

Wnd* PointerOver() { return I().pointerOver; }

void MovePointer(PlatPoint pt)
{
    Input& s = I();
    s.cursor = pt;
    s.pointerOver = nullptr;
    for (Wnd* w : Windows()) {
        if (w->visible && w->rect.Contains(pt.x, pt.y)) {
            s.pointerOver = w;
            break;
        }
    }
    ApplyCursor();
}

uint32_t KeyAlone() { return I().keyAlone; }

void ReleaseHeldKeys() { std::memset(I().keyAsync, 0, sizeof(I().keyAsync)); }

void InputReset()
{
    Input& s = I();
    s.input.clear();
    std::memset(s.keySync, 0, sizeof(s.keySync));
    std::memset(s.keyAsync, 0, sizeof(s.keyAsync));
    s.lastClick = Input::Click{};
    s.keyAlone = 0;
    s.injected.clear();
}

uint32_t NoteInjectedButton(uint32_t time)
{
    Input& s = I();
    const uint32_t which = kInjectedButtonMark | (s.injectedCount++ & 0x3FFFFFFFu);
    // Events the host never delivered (a full queue) leave no trail.
    if (s.injected.size() >= kMaxInjectedButtons)
        s.injected.pop_front();
    s.injected.emplace_back(which, time);
    return which;
}

bool TakeInjectedButtonTime(uint32_t which, uint32_t* time)
{
    Input& s = I();
    for (auto it = s.injected.begin(); it != s.injected.end(); ++it) {
        if (it->first != which)
            continue;
        *time = it->second;
        s.injected.erase(it);
        return true;
    }
    return false;
}

}  // namespace winimpl

using namespace winimpl;

bool PlatGetCursorPos(PlatPoint* pt)
{
    if (!pt)
        return false;
    *pt = I().cursor;
    return true;
}

int16_t PlatGetKeyState(uint32_t vk)
{
    uint8_t v = I().keySync[vk & 0xFF];
    return static_cast<int16_t>(((v & 0x80) ? 0x8000 : 0) | (v & 1));
}

int16_t PlatGetAsyncKeyState(uint32_t vk)
{
    uint8_t v = I().keyAsync[vk & 0xFF];
    return static_cast<int16_t>(((v & 0x80) ? 0x8000 : 0) | (v & 1));
}

uint32_t PlatMapVirtualKeyToChar(uint32_t vk)
{
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return vk;
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        return '0' + (vk - VK_NUMPAD0);
    switch (vk) {
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_RETURN: return 13;
    case VK_ESCAPE: return 27;
    case VK_SPACE: return ' ';
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case VK_OEM_1: return ';';
    case VK_OEM_PLUS: return '=';
    case VK_OEM_COMMA: return ',';
    case VK_OEM_MINUS: return '-';
    case VK_OEM_PERIOD: return '.';
    case VK_OEM_2: return '/';
    case VK_OEM_3: return '`';
    case VK_OEM_4: return '[';
    case VK_OEM_5: return '\\';
    case VK_OEM_6: return ']';
    case VK_OEM_7: return '\'';
    case VK_OEM_102: return '\\';
    default: return 0;
    }
}
