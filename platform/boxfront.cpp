// Apart from the rest of the window system because the X headers define
// common names.
#include "platform/boxfront.h"

#include <SDL.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>
#endif

namespace winimpl {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// The whole of a property (at most 64 KB), as bytes; empty when missing.
std::vector<unsigned char> Property(Display* d, Window w, Atom name, Atom type = AnyPropertyType)
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned char> out;
    if (XGetWindowProperty(d, w, name, 0, 16384, False, type, &actual, &format, &count, &after, &data) != Success ||
        !data)
        return out;
    const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
    out.assign(data, data + count * unit);
    XFree(data);
    return out;
}

// The atoms of a property of 32-bit items (Xlib hands them over as longs).
std::vector<Atom> Atoms(Display* d, Window w, Atom name)
{
    const std::vector<unsigned char> bytes = Property(d, w, name, XA_ATOM);
    std::vector<Atom> atoms(bytes.size() / sizeof(long));
    for (size_t i = 0; i < atoms.size(); ++i) {
        long v = 0;
        std::memcpy(&v, bytes.data() + i * sizeof(long), sizeof v);
        atoms[i] = static_cast<Atom>(v);
    }
    return atoms;
}

bool Holds(const std::vector<Atom>& atoms, Atom a)
{
    for (Atom x : atoms)
        if (x == a)
            return true;
    return false;
}

// Errors about windows that went away between an event and a question
// about them are expected here; they must not end the process.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

struct CBoxInFront::Watch {
    Display* d = nullptr;
    Window root = 0;
    std::string caption;
    Window box = 0;
    int stop[2] = {-1, -1};
    XErrorHandler oldHandler = nullptr;
    std::thread thread;
    Atom netName = 0, type = 0, dialog = 0, state = 0, above = 0, fullscreen = 0, active = 0;

    bool IsBox(Window w)
    {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, w, &a) || a.map_state == IsUnmapped)
            return false;
        if (!Holds(Atoms(d, w, type), dialog))
            return false;
        for (Atom name : {netName, static_cast<Atom>(XA_WM_NAME)}) {
            const std::vector<unsigned char> bytes = Property(d, w, name);
            if (std::string(bytes.begin(), bytes.end()) == caption)
                return true;
        }
        return false;
    }

    void SendState(Window w, Atom what)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = state;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 1;  // add
        e.xclient.data.l[1] = static_cast<long>(what);
        e.xclient.data.l[3] = 2;  // asked for by the user's side, as a pager does
        XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }

    // Whether the window covers the whole screen: a full-screen window, as
    // the window manager rates one, whether it says so or not.
    bool CoversScreen(Window w)
    {
        if (Holds(Atoms(d, w, state), fullscreen))
            return true;
        XWindowAttributes a, r;
        int x = 0, y = 0;
        Window child = 0;
        if (!XGetWindowAttributes(d, w, &a) || !XGetWindowAttributes(d, root, &r) ||
            !XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child))
            return false;
        return x <= 0 && y <= 0 && x + a.width >= r.width && y + a.height >= r.height;
    }

    // A full-screen window made active rises over every window kept above
    // the others: the box takes the activation back, which puts it in
    // front again. Another box (kept above itself) keeps it.
    void KeepInFront()
    {
        const std::vector<unsigned char> bytes = Property(d, root, active, XA_WINDOW);
        if (bytes.size() < sizeof(long))
            return;
        long v = 0;
        std::memcpy(&v, bytes.data(), sizeof v);
        const Window now = static_cast<Window>(v);
        if (now == 0 || now == box || Holds(Atoms(d, now, state), above) || !CoversScreen(now))
            return;
        Activate();
    }

    // Asks for the box to be the active window, which raises it to the top
    // of its layer.
    void Activate()
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = box;
        e.xclient.message_type = active;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2;  // from a pager: the window manager does as asked
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }

    void Look(Window w)
    {
        if (box || !IsBox(w))
            return;
        box = w;
        SendState(box, above);
        // Moved among the windows kept above the others, the box may land
        // under one that was there before (another box that still waits):
        // the newest box is the one in front, and the one that takes keys.
        Activate();
    }

    void Handle(const XEvent& e)
    {
        switch (e.type) {
        case CreateNotify:
            if (box || e.xcreatewindow.parent != root || e.xcreatewindow.override_redirect)
                return;
            XSelectInput(d, e.xcreatewindow.window, StructureNotifyMask | PropertyChangeMask);
            // It may have been mapped before it was watched.
            Look(e.xcreatewindow.window);
            return;
        case MapNotify:
            Look(e.xmap.window);
            return;
        case PropertyNotify:
            if (e.xproperty.window == root) {
                if (box && e.xproperty.atom == active)
                    KeepInFront();
            } else {
                Look(e.xproperty.window);
            }
            return;
        default: return;
        }
    }

    // Works while it holds busy, and lets go of it only to wait.
    void Run(std::unique_lock<std::mutex>& busy)
    {
        for (;;) {
            while (XPending(d)) {
                XEvent e;
                XNextEvent(d, &e);
                Handle(e);
            }
            XFlush(d);
            pollfd p[2] = {{ConnectionNumber(d), POLLIN, 0}, {stop[0], POLLIN, 0}};
            busy.unlock();
            const int ready = poll(p, 2, -1);
            const int error = errno;
            busy.lock();
            if (ready < 0 && error != EINTR)
                return;
            if (p[1].revents)
                return;
            if (p[0].revents & (POLLERR | POLLHUP))
                return;
        }
    }
};

// SDL shows the box from a child it forks while the watch runs. A fork made
// while the watch's thread works (allocates, talks to the display) would
// leave the child locks that no thread of it ever lets go, the memory
// allocator's among them, and the box would never show: a fork waits until
// the watch is between two rounds of its work.
std::mutex g_watchBusy;

void HoldWatchesForFork()
{
    static std::once_flag once;
    std::call_once(once, [] {
        pthread_atfork([] { g_watchBusy.lock(); }, [] { g_watchBusy.unlock(); }, [] { g_watchBusy.unlock(); });
    });
}

CBoxInFront::CBoxInFront(const std::string& caption)
{
    // SDL shows the box on X unless its video runs on another driver (or is
    // told to): a program that never started its video still shows boxes.
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : std::getenv("SDL_VIDEODRIVER");
    if (driver && *driver && std::strcmp(driver, "x11") != 0)
        return;
    auto w = std::make_unique<Watch>();
    w->d = XOpenDisplay(nullptr);
    if (!w->d)
        return;
    if (pipe2(w->stop, O_CLOEXEC) != 0) {
        XCloseDisplay(w->d);
        return;
    }
    w->oldHandler = XSetErrorHandler(IgnoreErrors);
    w->caption = caption;
    w->root = DefaultRootWindow(w->d);
    w->netName = XInternAtom(w->d, "_NET_WM_NAME", False);
    w->type = XInternAtom(w->d, "_NET_WM_WINDOW_TYPE", False);
    w->dialog = XInternAtom(w->d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    w->state = XInternAtom(w->d, "_NET_WM_STATE", False);
    w->above = XInternAtom(w->d, "_NET_WM_STATE_ABOVE", False);
    w->fullscreen = XInternAtom(w->d, "_NET_WM_STATE_FULLSCREEN", False);
    w->active = XInternAtom(w->d, "_NET_ACTIVE_WINDOW", False);
    // Watched from here on: the box is made after this returns.
    XSelectInput(w->d, w->root, SubstructureNotifyMask | PropertyChangeMask);
    XSync(w->d, False);
    HoldWatchesForFork();
    // The thread has started (and holds the lock) when this returns, so the
    // box's fork that follows waits for it.
    Watch* raw = w.get();
    std::promise<void> started;
    std::future<void> running = started.get_future();
    w->thread = std::thread([raw, started = std::move(started)]() mutable {
        std::unique_lock<std::mutex> busy(g_watchBusy);
        started.set_value();
        raw->Run(busy);
    });
    running.wait();
    m_watch = std::move(w);
}

CBoxInFront::~CBoxInFront()
{
    if (!m_watch)
        return;
    const char byte = 0;
    while (write(m_watch->stop[1], &byte, 1) < 0 && errno == EINTR) {
    }
    m_watch->thread.join();
    close(m_watch->stop[0]);
    close(m_watch->stop[1]);
    XCloseDisplay(m_watch->d);
    XSetErrorHandler(m_watch->oldHandler);
}

#else

struct CBoxInFront::Watch {};
CBoxInFront::CBoxInFront(const std::string&) {}
CBoxInFront::~CBoxInFront() = default;

#endif

}  // namespace winimpl
