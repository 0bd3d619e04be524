/*
 * Looks at and acts on the program's windows through the X server, as another client would.
 * Functions that take a title, and AskToClose, open a short-lived connection of their own; those
 * that only take windows otherwise use SDL's connection, reached through Info. Window ids hold for
 * the whole server, so an id read from SDL can be used or compared on either connection. The menu
 * functions start from SDL's own window list, and ClickMenuHost puts its events straight into
 * SDL's queue without passing the server.
 */
#include "xoutside.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/wndtable.h"

namespace xoutside {

namespace {

// Fails for a window without an SDL window behind it and under a video driver other than X11, so
// callers may read info.x11 only after true.
bool Info(PlatWindow* w, SDL_SysWMinfo* info)
{
    const winimpl::Wnd* rec = winimpl::Rec(w);
    if (!rec || !rec->sdl)
        return false;
    // SDL reads the version to learn which layout of the struct the caller was built with, so it
    // must be set before the call.
    SDL_VERSION(&info->version);
    return SDL_GetWindowWMInfo(rec->sdl, info) && info->subsystem == SDL_SYSWM_X11;
}

}  // namespace

namespace {

// The close request a window manager's close button sends.
bool SendClose(Display* other, Window window)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(other, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server hands the event to the client that created the window.
    // The result only says that the request could be made, not that the window closed.
    const bool sent = XSendEvent(other, window, False, NoEventMask, &e) != 0;
    // Flushes the request and waits until the server has handled it, before the caller closes the
    // connection.
    XSync(other, False);
    return sent;
}

// The window's name: the old property, else the one in UTF-8 that newer
// clients (SDL's message box) set alone.
std::string NameOf(Display* d, Window w)
{
    std::string out;
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        out = name;
        XFree(name);
        return out;
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is counted in units of 32 bits, so 1024 reads at most 4096 bytes of the name.
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
        data) {
        if (format == 8)
            out.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return out;
}

// A window below the root (any client's) whose name is the title; 0 when
// none.
Window Titled(Display* d, Window under, const std::string& title)
{
    // Searches depth first, each child before its own children, and stops at the first match. A
    // window without a name compares equal to an empty title, so the title must not be empty.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, under, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        if (NameOf(d, children[i]) == title)
            found = children[i];
        if (!found)
            found = Titled(d, children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

}  // namespace

bool AskToClose(PlatWindow* w)
{
    SDL_SysWMinfo info;
    if (!Info(w, &info))
        return false;
    Display* other = XOpenDisplay(nullptr);
    if (!other)
        return false;
    const bool sent = SendClose(other, info.info.x11.window);
    XCloseDisplay(other);
    return sent;
}

bool HasTitled(const std::string& title)
{
    // A fresh connection for each call lets a helper thread poll this while the main thread uses
    // SDL's connection.
    Display* other = XOpenDisplay(nullptr);
    if (!other)
        return false;
    const bool found = Titled(other, DefaultRootWindow(other), title) != 0;
    XCloseDisplay(other);
    return found;
}

bool CloseTitled(const std::string& title)
{
    Display* other = XOpenDisplay(nullptr);
    if (!other)
        return false;
    const Window w = Titled(other, DefaultRootWindow(other), title);
    const bool sent = w && SendClose(other, w);
    XCloseDisplay(other);
    return sent;
}

bool TitledOwnedBy(const std::string& title, PlatWindow* owner)
{
    SDL_SysWMinfo ownerInfo;
    if (!Info(owner, &ownerInfo))
        return false;
    Display* other = XOpenDisplay(nullptr);
    if (!other)
        return false;
    const Window w = Titled(other, DefaultRootWindow(other), title);
    Window named = 0;
    const bool owned = w && XGetTransientForHint(other, w, &named) && named == ownerInfo.info.x11.window;
    XCloseDisplay(other);
    return owned;
}

bool WaitsOnSdlConnection(PlatWindow* w, int ms)
{
    SDL_SysWMinfo info;
    if (!Info(w, &info))
        return false;
    // Sees only bytes still unread on the socket; an event that Xlib has already moved into its
    // queue does not count. A hang-up also makes poll return 1, hence the test for POLLIN.
    pollfd p{ConnectionNumber(info.info.x11.display), POLLIN, 0};
    return poll(&p, 1, ms) == 1 && (p.revents & POLLIN);
}

void RoundTripOnSdlConnection(PlatWindow* w)
{
    SDL_SysWMinfo info;
    // False keeps the events that were read in the queue; True would discard them.
    if (Info(w, &info))
        XSync(info.info.x11.display, False);
}

bool OwnedBy(PlatWindow* w, PlatWindow* owner)
{
    SDL_SysWMinfo info, ownerInfo;
    if (!Info(w, &info) || !Info(owner, &ownerInfo))
        return false;
    Window named = 0;
    return XGetTransientForHint(info.info.x11.display, info.info.x11.window, &named) &&
           named == ownerInfo.info.x11.window;
}

namespace {

// The child of the root that holds the window: its frame, when a window
// manager put one around it.
Window TopLevel(Display* d, Window w)
{
    // Climbs until the parent is the root. For a client inside a frame this gives the frame, and
    // without a window manager the window itself. The child list is not needed but has to be freed
    // at each step.
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return w;
        w = parent;
    }
}

}  // namespace

namespace {

// Whether the child of the root that holds w lies above the one that holds
// other.
bool TopAbove(Display* d, Window w, Window other)
{
    // Only children of the same parent have a stacking order to compare, so both windows are first
    // replaced by their top-level ones.
    const Window top = TopLevel(d, w), otherTop = TopLevel(d, other);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!top || !otherTop || !XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
        return false;
    // Bottom first.
    int at = -1, otherAt = -1;
    for (unsigned i = 0; i < count; ++i) {
        if (children[i] == top)
            at = static_cast<int>(i);
        if (children[i] == otherTop)
            otherAt = static_cast<int>(i);
    }
    if (children)
        XFree(children);
    // A later place is higher: at 2 and otherAt 0 gives true. Two windows in one frame get equal
    // places and give false, as does one that is not in the list (-1).
    return at >= 0 && otherAt >= 0 && at > otherAt;
}

}  // namespace

bool StackedAbove(PlatWindow* w, PlatWindow* other)
{
    SDL_SysWMinfo info, otherInfo;
    if (!Info(w, &info) || !Info(other, &otherInfo))
        return false;
    return TopAbove(info.info.x11.display, info.info.x11.window, otherInfo.info.x11.window);
}

bool TitledStackedAbove(const std::string& upper, const std::string& lower)
{
    Display* other = XOpenDisplay(nullptr);
    if (!other)
        return false;
    const Window u = Titled(other, DefaultRootWindow(other), upper), l = Titled(other, DefaultRootWindow(other), lower);
    const bool above = u && l && TopAbove(other, u, l);
    XCloseDisplay(other);
    return above;
}

bool PlaceOnScreen(PlatWindow* w, int* x, int* y)
{
    SDL_SysWMinfo info;
    if (!Info(w, &info))
        return false;
    Display* d = info.info.x11.display;
    Window child = 0;
    // Translates the window's own origin (0, 0) into root coordinates, which leaves any frame out
    // of the result.
    return XTranslateCoordinates(d, info.info.x11.window, DefaultRootWindow(d), 0, 0, x, y, &child) != 0;
}

namespace {

// SDL's pop-up menu window that covers the screen point; null for none.
SDL_Window* MenuHostAt(int x, int y)
{
    // Tries the ids in turn, as SDL counts them up from 1; windows with ids from 4096 on are not
    // found. Where two pop-ups overlap, the lower id wins, not the one in front.
    for (Uint32 id = 1; id < 4096; ++id) {
        SDL_Window* w = SDL_GetWindowFromID(id);
        if (!w || !(SDL_GetWindowFlags(w) & SDL_WINDOW_POPUP_MENU) || !(SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN))
            continue;
        int left = 0, top = 0, width = 0, height = 0;
        SDL_GetWindowPosition(w, &left, &top);
        SDL_GetWindowSize(w, &width, &height);
        // Right and bottom edges are outside: left 100 and width 50 cover 100 to 149.
        if (x >= left && y >= top && x < left + width && y < top + height)
            return w;
    }
    return nullptr;
}

}  // namespace

bool MenuHostInFront(int x, int y)
{
    SDL_Window* host = MenuHostAt(x, y);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!host || !SDL_GetWindowWMInfo(host, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    // The server's own answer: the window in front at the point.
    Display* d = info.info.x11.display;
    Window front = 0;
    int fx = 0, fy = 0;
    // From root to root the point stays the same; what matters is the child of the root reported
    // there. It can equal the host window only if that is itself a child of the root, without a
    // frame.
    return XTranslateCoordinates(d, DefaultRootWindow(d), DefaultRootWindow(d), x, y, &fx, &fy, &front) &&
           front == info.info.x11.window;
}

bool ClickMenuHost(int x, int y)
{
    SDL_Window* host = MenuHostAt(x, y);
    if (!host)
        return false;
    int left = 0, top = 0;
    SDL_GetWindowPosition(host, &left, &top);
    // The motion goes first, so the pointer is at the item before the press. Coordinates are
    // relative to the host: with the host at 40, 60 the point 70, 92 becomes 30, 32.
    SDL_Event e{};
    e.motion.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(host);
    e.motion.x = x - left;
    e.motion.y = y - top;
    // SDL_PushEvent gives 1 only when the event was queued; 0 means an event filter dropped it.
    // The caller must still pump for the click to take effect.
    if (SDL_PushEvent(&e) != 1)
        return false;
    for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        e = SDL_Event{};
        e.button.type = type;
        e.button.windowID = SDL_GetWindowID(host);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x - left;
        e.button.y = y - top;
        if (SDL_PushEvent(&e) != 1)
            return false;
    }
    return true;
}

bool EndServer()
{
    const char* display = std::getenv("DISPLAY");
    // Takes only a local display such as ":99", since the process of a server on another host
    // could not be signalled from here.
    if (!display || display[0] != ':')
        return false;
    // atoi stops at the dot, so ":99.0" leads to /tmp/.X99-lock.
    std::ifstream lock(std::string("/tmp/.X") + std::to_string(std::atoi(display + 1)) + "-lock");
    long pid = 0;
    // Ids of 1 and below are refused, as kill takes 0 and negative values for groups of processes.
    // True means the signal was sent; the server may still be running for a moment.
    return (lock >> pid) && pid > 1 && kill(static_cast<pid_t>(pid), SIGTERM) == 0;
}

}  // namespace xoutside
