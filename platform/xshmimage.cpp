// The shared-memory host surface under X. The images travel on a display
// connection of our own, beside SDL's: the server answers each hand-over
// with a completion event, and on SDL's connection that answer would wake
// the main loop, which sleeps on that connection, once more per frame. On
// ours it waits unread until the image is about to be written again; only
// when the server has not yet answered by then (it is still reading a
// large frame) does the writer wait for it.
#include "platform/xshmimage.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

#include <cstdlib>
#include <cstring>

namespace winimpl {

#if defined(SDL_VIDEO_DRIVER_X11)

struct XShmImage {
    XShmSegmentInfo segment{};
    XImage* image = nullptr;
    GC gc = nullptr;
    Window window = 0;
    SDL_Surface* surface = nullptr;
    unsigned long lastPut = 0;  // request number of the last hand-over; 0: none
};

namespace {

struct Connection {
    bool tried = false;
    Display* display = nullptr;  // null: the path is not available
    bool failed = false;         // the server refused something: SDL's surface serves
};

Connection& C()
{
    static auto* c = new Connection;
    return *c;
}

bool g_xerror = false;

int NoteError(Display*, XErrorEvent*)
{
    g_xerror = true;
    return 0;
}

// Errors that our connection's replies bring are ours to handle: the handler
// that SDL sets would end the program. Only this thread reads our connection.
class CatchErrors {
public:
    CatchErrors() : m_old(XSetErrorHandler(NoteError)) { g_xerror = false; }
    ~CatchErrors() { XSetErrorHandler(m_old); }
    bool Failed() const { return g_xerror; }

private:
    int (*m_old)(Display*, XErrorEvent*);
};

// SDL's texture behind the window surface, asked for in the environment,
// is taken as asked.
bool TextureOff()
{
    const char* v = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    return !v || !*v || std::strcmp(v, "0") == 0 || SDL_strcasecmp(v, "false") == 0;
}

// A display on this machine: shared memory means nothing to a server
// elsewhere.
bool Local(const char* name)
{
    return name && (name[0] == ':' || std::strncmp(name, "unix:", 5) == 0);
}

// Our connection, opened on the first window: null where the path is not
// to be taken or cannot be.
Display* Open(SDL_Window* window, Window* xwindow)
{
    Connection& c = C();
    if (c.tried && (!c.display || c.failed))
        return nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0 || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) {
        c.tried = true;
        return nullptr;
    }
    *xwindow = info.info.x11.window;
    if (c.tried)
        return c.display;
    c.tried = true;
    const char* mine = std::getenv("PLAT_XSHM");
    if ((mine && std::strcmp(mine, "0") == 0) || !TextureOff())
        return nullptr;
    const char* name = DisplayString(info.info.x11.display);
    if (!Local(name))
        return nullptr;
    Display* d = XOpenDisplay(name);
    if (!d)
        return nullptr;
    fcntl(ConnectionNumber(d), F_SETFD, FD_CLOEXEC);
    if (!XShmQueryExtension(d)) {
        XCloseDisplay(d);
        return nullptr;
    }
    c.display = d;
    return d;
}

void Free(Display* d, XShmImage* m, bool attached)
{
    if (m->surface)
        SDL_FreeSurface(m->surface);
    if (attached)
        XShmDetach(d, &m->segment);
    if (m->gc)
        XFreeGC(d, m->gc);
    if (m->image) {
        m->image->data = nullptr;  // the segment is not Xlib's to free
        XDestroyImage(m->image);
    }
    if (m->segment.shmaddr && m->segment.shmaddr != reinterpret_cast<char*>(-1))
        shmdt(m->segment.shmaddr);
    delete m;
}

// An image of the window's visual that SDL can write as 32-bit pixels.
XShmImage* Make(Display* d, Window xwindow, int width, int height)
{
    CatchErrors guard;
    XWindowAttributes a;
    // Xvfb's default visual at 24 bits is DirectColor: the same pixels as
    // TrueColor, which is what SDL's own surface writes too.
    if (!XGetWindowAttributes(d, xwindow, &a) || guard.Failed() || !a.visual ||
        (a.visual->c_class != TrueColor && a.visual->c_class != DirectColor) || (a.depth != 24 && a.depth != 32) ||
        a.visual->red_mask != 0xFF0000 || a.visual->green_mask != 0xFF00 || a.visual->blue_mask != 0xFF)
        return nullptr;
    auto* m = new XShmImage;
    m->window = xwindow;
    m->image = XShmCreateImage(d, a.visual, static_cast<unsigned>(a.depth), ZPixmap, nullptr, &m->segment,
                               static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!m->image || m->image->bits_per_pixel != 32 || m->image->byte_order != LSBFirst ||
        m->image->bytes_per_line % 4 != 0) {
        Free(d, m, false);
        return nullptr;
    }
    const size_t bytes = static_cast<size_t>(m->image->bytes_per_line) * static_cast<size_t>(height);
    m->segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (m->segment.shmid < 0) {
        Free(d, m, false);
        return nullptr;
    }
    m->segment.shmaddr = static_cast<char*>(shmat(m->segment.shmid, nullptr, 0));
    m->image->data = m->segment.shmaddr;
    m->segment.readOnly = True;
    const bool mapped = m->segment.shmaddr != reinterpret_cast<char*>(-1);
    const bool attached = mapped && XShmAttach(d, &m->segment);
    if (attached)
        XSync(d, False);
    // Marked for removal now, so the segment goes with the last of us and
    // the server that has it attached, however the program ends.
    shmctl(m->segment.shmid, IPC_RMID, nullptr);
    if (!attached || guard.Failed()) {
        Free(d, m, attached && !guard.Failed());
        return nullptr;
    }
    m->gc = XCreateGC(d, xwindow, 0, nullptr);
    const Uint32 format = a.depth == 32 ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888;
    m->surface = SDL_CreateRGBSurfaceWithFormatFrom(m->segment.shmaddr, width, height, 32,
                                                    m->image->bytes_per_line, format);
    if (!m->surface || guard.Failed()) {
        Free(d, m, true);
        return nullptr;
    }
    return m;
}

// Until the server has read the image: the answers that came meanwhile are
// taken without waiting; a wait only while the last hand-over is unanswered.
void WaitRead(Display* d, XShmImage* m)
{
    if (!m->lastPut)
        return;
    CatchErrors guard;
    while (XEventsQueued(d, QueuedAfterReading) > 0) {
        XEvent e;
        XNextEvent(d, &e);
    }
    if (LastKnownRequestProcessed(d) < m->lastPut)
        XSync(d, False);
    m->lastPut = 0;
    if (guard.Failed())
        C().failed = true;
}

}  // namespace

SDL_Surface* XShmSurface(SDL_Window* window, XShmImage** image, int width, int height)
{
    Connection& c = C();
    if (XShmImage* m = *image) {
        if (XShmKeeps(m, width, height)) {
            WaitRead(c.display, m);
            if (!c.failed)
                return m->surface;
        }
        // Taken down behind what was handed over: the server reads requests
        // in order.
        Free(c.display, m, true);
        *image = nullptr;
    }
    Window xwindow = 0;
    Display* d = window && width > 0 && height > 0 ? Open(window, &xwindow) : nullptr;
    if (!d)
        return nullptr;
    XShmImage* m = Make(d, xwindow, width, height);
    if (!m) {
        c.failed = true;
        return nullptr;
    }
    *image = m;
    return m->surface;
}

SDL_Surface* XShmCurrent(const XShmImage* image) { return image ? image->surface : nullptr; }

bool XShmKeeps(const XShmImage* m, int width, int height)
{
    return !m || (!C().failed && m->surface->w == width && m->surface->h == height);
}

namespace {

// Hands what Xlib holds for the connection to the server. XFlush would also
// read whatever answers have come, two system calls more a frame, and
// outside the catch of errors: the answers are read once, by WaitRead,
// before the image is written again.
void SendNow(Display* d)
{
    LockDisplay(d);
    _XSend(d, nullptr, 0);
    UnlockDisplay(d);
}

}  // namespace

void XShmShow(XShmImage* m, const SDL_Rect* rects, int count)
{
    Display* d = C().display;
    if (!m || !d || count <= 0)
        return;
    for (int i = 0; i < count; ++i) {
        const SDL_Rect& r = rects[i];
        // The server answers the last one only: it reads them in order.
        if (i == count - 1)
            m->lastPut = NextRequest(d);
        XShmPutImage(d, m->window, m->gc, m->image, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                     static_cast<unsigned>(r.h), i == count - 1 ? True : False);
    }
    SendNow(d);
}

void XShmForget(XShmImage** image)
{
    XShmImage* m = *image;
    if (!m)
        return;
    *image = nullptr;
    Display* d = C().display;
    WaitRead(d, m);
    Free(d, m, true);
    CatchErrors guard;
    XSync(d, False);
}

#else

struct XShmImage {};

SDL_Surface* XShmSurface(SDL_Window*, XShmImage**, int, int) { return nullptr; }
SDL_Surface* XShmCurrent(const XShmImage*) { return nullptr; }
bool XShmKeeps(const XShmImage*, int, int) { return true; }
void XShmShow(XShmImage*, const SDL_Rect*, int) {}
void XShmForget(XShmImage**) {}

#endif

}  // namespace winimpl
