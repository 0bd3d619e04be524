// Pointer shapes from masks, the standard shapes and the show count.
#include "platform/cursor.h"

#include <SDL.h>

#include <cstring>
#include <vector>

#include "platform/automation.h"
#include "platform/cursorshow.h"
#include "platform/hostinput.h"
#include "platform/menutrack.h"
#include "platform/sysdrag.h"
#include "platform/video.h"
#include "platform/window.h"
#include "platform/wndtable.h"

// The shared shapes leave both masks empty and have SDL draw them; a made shape holds its own copy
// of the caller's masks. The SDL cursor is built when the shape is first applied, not when it is
// made.
struct PlatCursor {
    bool arrow = false;
    int width = 0, height = 0, hotX = 0, hotY = 0;
    std::vector<uint8_t> andMask, xorMask;
    SDL_Cursor* sdl = nullptr;
};

namespace winimpl {
namespace {

struct Cursors {
    PlatCursor* current = nullptr;
    bool everSet = false;
    // Starts at 0, which shows the pointer; a single hide takes it to -1 and the pointer goes.
    int count = 0;
    SDL_Cursor* applied = nullptr;
    // Matches neither SDL_ENABLE nor SDL_DISABLE, so the first ApplyCursor with video running
    // hands SDL the show state whatever it is.
    int appliedShow = -1;
    PlatCursor shapes[5];  // arrow, size west-east, north-south, north-west, north-east
};

Cursors& C()
{
    // Made on first use and never freed, so pointers to the shared shapes handed to callers hold
    // until the process ends.
    static Cursors* c = [] {
        Cursors* n = new Cursors;
        for (PlatCursor& s : n->shapes)
            s.arrow = true;
        n->shapes[0].width = n->shapes[0].height = 32;
        n->current = &n->shapes[0];
        return n;
    }();
    return *c;
}

bool IsShared(const PlatCursor* c)
{
    for (const PlatCursor& s : C().shapes)
        if (&s == c)
            return true;
    return false;
}

void BuildSdl(PlatCursor* c)
{
    // Built once per shape. Without video the pointer stays null, so a later ApplyCursor tries
    // again.
    if (c->sdl || !VideoOk())
        return;
    if (IsShared(c)) {
        static const SDL_SystemCursor kIds[5] = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_SIZEWE,
                                                 SDL_SYSTEM_CURSOR_SIZENS, SDL_SYSTEM_CURSOR_SIZENWSE,
                                                 SDL_SYSTEM_CURSOR_SIZENESW};
        // The index is the shape's place in the array, so kIds must keep the same order as
        // Cursors::shapes.
        c->sdl = SDL_CreateSystemCursor(kIds[c - C().shapes]);
        return;
    }
    // SDL wants whole bytes per row: the padding shows the screen.
    int rowIn = (c->width + 7) / 8;
    int rowOut = rowIn;
    std::vector<Uint8> data(static_cast<size_t>(rowOut) * c->height, 0), mask(data.size(), 0);
    for (int y = 0; y < c->height; ++y) {
        for (int x = 0; x < c->width; ++x) {
            size_t i = static_cast<size_t>(y) * rowIn + x / 8;
            uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
            bool a = c->andMask[i] & bit, o = c->xorMask[i] & bit;
            size_t j = static_cast<size_t>(y) * rowOut + x / 8;
            // SDL reads data 1 with mask 1 as black, data 0 with mask 1 as white, and mask 0 as
            // screen or inverted. So AND 0, XOR 0 gives data 1, mask 1 (black); AND 0, XOR 1 gives
            // data 0, mask 1 (white); AND 1, XOR 0 leaves both bits clear (screen).
            if (a == o)
                data[j] |= bit;  // black, or inverted where the screen shows
            if (!a)
                mask[j] |= bit;
        }
    }
    // The width goes up to whole bytes: a shape 20 wide has rows of 3 bytes and becomes an SDL
    // cursor 24 wide, whose last four columns keep both bits clear.
    c->sdl = SDL_CreateCursor(data.data(), mask.data(), rowOut * 8, c->height, c->hotX, c->hotY);
}

// Whether the pointer stands over the client area of a window that draws a
// pointer of its own there. A menu open or a frame dragged takes the pointer
// away from what the window draws, so it shows then.
bool OverOwnPointer()
{
    Wnd* w = PointerOver();
    if (!IsLive(w) || !w->hidesPointer || MenuTracking() || DragRunning())
        return false;
    const PlatPoint p = PointerPos();
    const PlatRect c = ClientInImage(w);
    // The pointer is in screen coordinates and the client rectangle in those of the window's
    // image, so the window's corner is taken off first.
    return c.Contains(p.x - w->rect.left, p.y - w->rect.top);
}

}  // namespace

void ApplyCursor()
{
    Cursors& cs = C();
    if (!VideoOk())
        return;
    PlatCursor* c = cs.current;
    if (c) {
        BuildSdl(c);
        // SDL is called only on a change. Where no SDL cursor could be built, the one applied
        // before stays.
        if (c->sdl && c->sdl != cs.applied) {
            SDL_SetCursor(c->sdl);
            cs.applied = c->sdl;
        }
    }
    int show = (c && cs.count >= 0 && !OverOwnPointer()) ? SDL_ENABLE : SDL_DISABLE;
    if (show != cs.appliedShow) {
        SDL_ShowCursor(show);
        cs.appliedShow = show;
    }
}

void ShowArrowForHit(intptr_t hit)
{
    Cursors& cs = C();
    int shape = 0;
    switch (hit) {
    case HTLEFT:
    case HTRIGHT: shape = 1; break;
    case HTTOP:
    case HTBOTTOM: shape = 2; break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: shape = 3; break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: shape = 4; break;
    default: break;
    }
    // Hits that are no edge or corner keep shape 0, the arrow. PlatSetCursor also makes the shape
    // current, so it replaces what the program had set.
    PlatSetCursor(&cs.shapes[shape]);
}

}  // namespace winimpl

using namespace winimpl;

PlatCursor* PlatCreateCursor(PlatModule*, int hotX, int hotY, int width, int height, const uint8_t* andMask,
                             const uint8_t* xorMask)
{
    if (width <= 0 || height <= 0 || width > 1024 || height > 1024 || !andMask || !xorMask)
        return nullptr;
    PlatCursor* c = new PlatCursor;
    c->width = width;
    c->height = height;
    c->hotX = hotX;
    c->hotY = hotY;
    size_t bytes = static_cast<size_t>((width + 7) / 8) * height;
    c->andMask.assign(andMask, andMask + bytes);
    c->xorMask.assign(xorMask, xorMask + bytes);
    return c;
}

PlatCursor* PlatLoadArrowCursor() { return &C().shapes[0]; }

bool PlatDestroyCursor(PlatCursor* cursor)
{
    Cursors& cs = C();
    // A shared shape answers true and stays as it is; null answers false.
    if (!cursor || IsShared(cursor))
        return cursor != nullptr;
    if (cs.current == cursor) {
        // The system keeps showing a shape; the arrow takes its place.
        cs.current = &cs.shapes[0];
        // Moves SDL on to the arrow before the shape's own SDL cursor is freed below.
        ApplyCursor();
    }
    if (cursor->sdl) {
        // Still set when the shape was not current, as after a null cursor was set. Forgetting it
        // matters because a later SDL cursor could get the same address and be taken for one
        // already applied.
        if (cs.applied == cursor->sdl)
            cs.applied = nullptr;
        SDL_FreeCursor(cursor->sdl);
    }
    delete cursor;
    return true;
}

PlatCursor* PlatSetCursor(PlatCursor* cursor)
{
    Cursors& cs = C();
    PlatCursor* old = cs.current;
    cs.current = cursor;
    cs.everSet = true;
    ApplyCursor();
    return old;
}

PlatCursor* PlatGetCursor() { return C().current; }

int PlatShowCursor(bool show)
{
    Cursors& cs = C();
    // The count has no limits: two hides from 0 give -2, and it takes two shows to bring the
    // pointer back.
    cs.count += show ? 1 : -1;
    ApplyCursor();
    return cs.count;
}

void PlatHideCursorOver(PlatWindow* window, bool hidden)
{
    Wnd* w = Rec(window);
    if (!IsLive(w))
        return;
    w->hidesPointer = hidden;
    ApplyCursor();
}

int AutoCursorShowCount() { return C().count; }

bool AutoCursorShown()
{
    Cursors& cs = C();
    // The same test as in ApplyCursor, worked out afresh without asking SDL, so it answers even
    // when no video is running.
    return cs.current && cs.count >= 0 && !OverOwnPointer();
}

AutoCursorShape AutoCursorCurrent()
{
    AutoCursorShape s;
    PlatCursor* c = C().current;
    // With no current shape the answer keeps its defaults, and set is not turned on.
    if (!c)
        return s;
    s.set = true;
    s.arrow = c == &C().shapes[0];
    s.width = c->width;
    s.height = c->height;
    s.hotX = c->hotX;
    s.hotY = c->hotY;
    s.andMask = c->andMask;
    s.xorMask = c->xorMask;
    return s;
}
