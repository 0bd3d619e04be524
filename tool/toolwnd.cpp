#include "tool/toolwnd.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/runstate.h"
#include "game/world.h"
#include "platform/window.h"
#include "platform/winmsg.h"
#include "sound/mixer.h"
#include "srclib/core/sysmain.h"
#include "srclib/ui/uiinidlg.h"
#include "srclib/ui/uitmpl.h"
#include "srclib/win/winoswnd.h"

namespace {

// The palette's own OS window; null while it still lives in a shared
// desktop, whose window is not the palette's to move.
COSWindow* OwnOSWindow(CUIDialog* dialog)
{
    if (!dialog || !dialog->HasStyle(DLG_OSWINDOW))
        return nullptr;
    CDesktop* desktop = dialog->GetDesktop();
    return desktop ? desktop->GetOSWindow() : nullptr;
}

// The screen, as windows are placed on it; empty when it cannot say.
TRect ScreenRect()
{
    const int width = PlatGetSystemMetrics(SM_CXSCREEN), height = PlatGetSystemMetrics(SM_CYSCREEN);
    if (width <= 0 || height <= 0)
        return TRect{0, 0, -1, -1};
    return TRect{0, 0, static_cast<i16>(width - 1), static_cast<i16>(height - 1)};
}

PlatWindow* HandleOf(COSWindow* os)
{
    uintptr_t handle = 0;
    if (os)
        os->GetProperty(OSPROP_HANDLE, &handle);
    return reinterpret_cast<PlatWindow*>(handle);
}

TRect FromPlat(const PlatRect& r)
{
    return TRect{static_cast<i16>(r.left), static_cast<i16>(r.top), static_cast<i16>(r.right - 1),
                 static_cast<i16>(r.bottom - 1)};
}

// The game's visible window, null in full screen or before it shows.
PlatWindow* ShownGameWindow()
{
    PlatWindow* main = g_pMainWindow ? HandleOf(g_pMainWindow) : nullptr;
    return main && !g_pMainWindow->m_bFullScreen && PlatIsWindowVisible(main) ? main : nullptr;
}

// The line the game shows its texts on, on the screen: the running game's,
// else where the next game's will be, so that a window placed before a game
// runs is not in its way once one does. Empty without one.
TRect GameTextLine(PlatWindow* main)
{
    TRect r = ExamineLinePlace(g_pRootView);
    if (IsRectEmpty(r))
        return r;
    PlatPoint corner{0, 0};
    PlatClientToScreen(main, &corner);
    OffsetRect(&r, static_cast<i16>(corner.x), static_cast<i16>(corner.y));
    return r;
}

// The screen, the game's window with its frame, caption and text line, and
// the tool's windows on it but the one being placed.
TToolPlaces PlacesAround(COSWindow* placed)
{
    TToolPlaces around;
    around.screen = ScreenRect();
    PlatWindow* main = ShownGameWindow();
    PlatRect frame;
    if (main && PlatGetFrameRect(main, &frame)) {
        around.hasGame = true;
        around.game = FromPlat(frame);
        // Everything above the drawing area: the host's caption and the
        // menu strip, which the author must reach.
        PlatPoint corner{0, 0};
        PlatClientToScreen(main, &corner);
        around.caption = TRect{around.game.left, around.game.top, around.game.right,
                               static_cast<i16>(std::max(corner.y, frame.top + 1) - 1)};
        around.text = GameTextLine(main);
    }
    for (COSWindow* os = g_pTerminal ? g_pTerminal->m_pFirstWindow : nullptr; os; os = os->m_pNext) {
        PlatWindow* handle = HandleOf(os);
        uintptr_t owner = 0;
        os->GetProperty(OSPROP_PARENT, &owner);
        // A window with a caption of its own is kept clear of with it.
        if (os == placed || os == g_pMainWindow || !handle || !PlatIsWindowVisible(handle) || !main ||
            owner != reinterpret_cast<uintptr_t>(main) || !PlatGetFrameRect(handle, &frame))
            continue;
        around.others.push_back(FromPlat(frame));
    }
    return around;
}

// The smallest size a palette may be given to fit beside the game: the
// least its template lets the author size it to; a palette that names none
// keeps its size.
TPoint LeastSize(CUIDialog* dialog, const TRect& want)
{
    const TPoint& least = dialog ? dialog->GetMinSize() : TPoint{0, 0};
    if (least.x <= 0 || least.y <= 0)
        return TPoint{RectWidth(want), RectHeight(want)};
    return least;
}

// The tool window's rectangle for the screen, the game's window and the
// tool's other windows.
TRect FitOnScreen(COSWindow* placed, const TRect& want, const TPoint& least)
{
    const TToolPlaces around = PlacesAround(placed);
    if (around.screen.right < 0)
        return want;
    return PlaceToolRect(want, least, around);
}

i32 Overlap(const TRect& a, const TRect& b)
{
    TRect common;
    return IntersectRect(&common, a, b) ? RectArea(common) : 0;
}

// The parts of the screen beside the game's window on each side: left and
// right of it from the screen's top to its bottom, above and below it
// across the whole screen. Empty ones are left out.
std::vector<TRect> BesideTheGame(const TToolPlaces& around)
{
    const TRect& s = around.screen;
    const TRect& g = around.game;
    std::vector<TRect> out;
    for (const TRect& r : {TRect{s.left, s.top, static_cast<i16>(g.left - 1), s.bottom},
                           TRect{static_cast<i16>(g.right + 1), s.top, s.right, s.bottom},
                           TRect{s.left, s.top, s.right, static_cast<i16>(g.top - 1)},
                           TRect{s.left, static_cast<i16>(g.bottom + 1), s.right, s.bottom}}) {
        TRect inside;
        if (IntersectRect(&inside, r, s))
            out.push_back(inside);
    }
    return out;
}

bool IsBlank(char c) { return c == ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

TRect PlaceToolRect(const TRect& want, TPoint least, const TToolPlaces& around)
{
    const TRect& screen = around.screen;
    const i32 width = std::min<i32>(RectWidth(want), RectWidth(screen));
    const i32 height = std::min<i32>(RectHeight(want), RectHeight(screen));
    least.x = static_cast<i16>(std::clamp<i32>(least.x, 1, width));
    least.y = static_cast<i16>(std::clamp<i32>(least.y, 1, height));
    // A rectangle of the size at the place, moved inside the area.
    auto at = [](const TRect& area, i32 w, i32 h, i32 x, i32 y) {
        x = std::clamp<i32>(x, area.left, area.right - w + 1);
        y = std::clamp<i32>(y, area.top, area.bottom - h + 1);
        return TRect{static_cast<i16>(x), static_cast<i16>(y), static_cast<i16>(x + w - 1),
                     static_cast<i16>(y + h - 1)};
    };
    // What a place covers, worst first: the caption, the game's text line,
    // the other windows, the game's window; then how much smaller than
    // wanted the window is and how far it lies from the wanted place. On a
    // small screen a window goes over the game's picture or another tool
    // window, which the author can move, rather than over what the game says
    // or the menu that runs it; where there is room beside the game, a
    // smaller window there leaves the children's game free to play.
    using TCost = std::array<i64, 6>;
    auto cost = [&](const TRect& r) {
        TCost c{0, 0, 0, 0, i64(width) * height - RectArea(r),
                std::abs(r.left - want.left) + std::abs(r.top - want.top)};
        if (around.hasGame) {
            c[0] = Overlap(r, around.caption);
            c[1] = Overlap(r, around.text);
            c[3] = Overlap(r, around.game);
        }
        for (const TRect& other : around.others)
            c[2] += Overlap(r, other);
        return c;
    };
    // The places worth trying lie against an edge of the screen or of
    // something to keep clear of, or at the wanted place, in each direction.
    std::vector<i32> xs{want.left, screen.left, screen.right - width + 1};
    std::vector<i32> ys{want.top, screen.top, screen.bottom - height + 1};
    auto beside = [&](const TRect& r) {
        xs.insert(xs.end(), {r.right + 1, r.left - width, r.left, r.right - width + 1});
        ys.insert(ys.end(), {r.bottom + 1, r.top - height, r.top, r.bottom - height + 1});
    };
    // The window at its size anywhere on the screen, and as large as fits
    // in each part of the screen beside the game where its least size does.
    std::vector<std::pair<TRect, TPoint>> areas{{screen, TPoint{static_cast<i16>(width), static_cast<i16>(height)}}};
    if (around.hasGame) {
        beside(around.game);
        beside(around.caption);
        if (!IsRectEmpty(around.text))
            beside(around.text);
        for (const TRect& area : BesideTheGame(around)) {
            const TPoint size{static_cast<i16>(std::min<i32>(width, RectWidth(area))),
                              static_cast<i16>(std::min<i32>(height, RectHeight(area)))};
            if (size.x >= least.x && size.y >= least.y && (size.x < width || size.y < height))
                areas.emplace_back(area, size);
        }
    }
    for (const TRect& other : around.others)
        beside(other);
    TRect best = at(screen, width, height, want.left, want.top);
    TCost bestCost = cost(best);
    for (const auto& [area, size] : areas)
        for (i32 y : ys)
            for (i32 x : xs) {
                // A smaller window stands where the full one would, or
                // against the thing it is placed beside.
                for (i32 px : {x, x + width - size.x})
                    for (i32 py : {y, y + height - size.y}) {
                        const TRect r = at(area, size.x, size.y, px, py);
                        const TCost c = cost(r);
                        if (c < bestCost) {
                            best = r;
                            bestCost = c;
                        }
                    }
            }
    return best;
}

void SetupToolWindow(CUIDialog* dialog)
{
    if (!dialog || !g_pTerminal)
        return;
    COSWindow* os = g_pTerminal->CreateWindow();
    if (!os)
        return;
    // Owned by the main window, the palette stays in front of it and goes
    // with it.
    uintptr_t mainHandle = 0;
    if (g_pRootView && g_pRootView->GetOSWindow())
        g_pRootView->GetOSWindow()->GetProperty(OSPROP_HANDLE, &mainHandle);
    os->SetProperty(OSPROP_PARENT, mainHandle);

    // The palette's place in the desktop it was made in, moved to the screen
    // at its own size.
    TRect rc = dialog->Rect();
    const i16 width = static_cast<i16>(rc.right - rc.left + 1);
    const i16 height = static_cast<i16>(rc.bottom - rc.top + 1);
    TPoint corner{rc.left, rc.top};
    if (CDesktop* desktop = dialog->GetDesktop())
        if (COSWindow* from = desktop->GetOSWindow())
            from->ClientToScreen(&corner);
    SetRectWH(&rc, corner.x, corner.y, width, height);
    rc = FitOnScreen(os, rc, LeastSize(dialog, rc));

    os->m_bFullScreen = 0;
    os->SetPlacement(&rc, true);
    os->SetProperty(OSPROP_STYLE, WS_POPUP | WS_SYSVISIBLE);
    os->SetBackBuffer(PF_555);
    // The move re-aligns the controls from the layout, which a template's
    // controls have not given yet (they are made empty and placed after):
    // their places as loaded become the layout, so they come along.
    dialog->SaveLayout();
    // Without a desktop of its own the window would stay empty on the
    // screen; the display takes it back.
    if (dialog->AttachOSWindow(os) != ERR_NOERR && !dialog->GetParent())
        g_pTerminal->DestroyWindow(os);
}

void PlaceToolOSWindow(COSWindow* window, TRect* rect)
{
    if (!window || !rect)
        return;
    // The frame the window manager will draw, as it draws the game's: the
    // new window is not shown yet and cannot say.
    PlatWindow* main = ShownGameWindow();
    PlatRect frame, outer;
    TRect grow{0, 0, 0, 0};
    if (main && PlatGetFrameRect(main, &frame) && PlatGetWindowRect(main, &outer))
        grow = TRect{static_cast<i16>(outer.left - frame.left), static_cast<i16>(outer.top - frame.top),
                     static_cast<i16>(frame.right - outer.right), static_cast<i16>(frame.bottom - outer.bottom)};
    const TRect want{static_cast<i16>(rect->left - grow.left), static_cast<i16>(rect->top - grow.top),
                     static_cast<i16>(rect->right + grow.right), static_cast<i16>(rect->bottom + grow.bottom)};
    const TRect placed = FitOnScreen(window, want, TPoint{RectWidth(want), RectHeight(want)});
    *rect = TRect{static_cast<i16>(placed.left + grow.left), static_cast<i16>(placed.top + grow.top),
                  static_cast<i16>(placed.right - grow.right), static_cast<i16>(placed.bottom - grow.bottom)};
}

void RestoreDialogRect(CUIDialog* dialog, const char* key)
{
    COSWindow* os = OwnOSWindow(dialog);
    if (!g_pEngineIni || !key || !os)
        return;
    const char* value = g_pEngineIni->GetString(DLGRECT_SECTION, key);
    TRect rc;
    if (!value || !TmplParseRect(value, &rc) || rc.right < rc.left || rc.bottom < rc.top)
        return;
    const TToolPlaces around = PlacesAround(os);
    if (around.screen.right >= 0) {
        // Where the author put it, inside the screen of today; but a place
        // kept from another screen, or from before the game's window moved,
        // may lie over the game's caption, menu or text line, which the
        // author must reach: then the window is placed anew, at its size.
        TToolPlaces screen;
        screen.screen = around.screen;
        const TPoint least = LeastSize(dialog, rc);
        rc = PlaceToolRect(rc, least, screen);
        if (around.hasGame && (Overlap(rc, around.caption) || Overlap(rc, around.text)))
            rc = PlaceToolRect(rc, least, around);
    }
    os->SetPlacement(&rc, true);
}

void BringToolWindowToFront(CUIDialog* dialog)
{
    if (COSWindow* os = OwnOSWindow(dialog); os && g_pTerminal)
        g_pTerminal->SetFocus(os);
}

void SaveDialogRect(CUIDialog* dialog, const char* key)
{
    COSWindow* os = OwnOSWindow(dialog);
    if (!g_pEngineIni || !key || !os)
        return;
    TRect rc;
    os->GetRect(&rc, true);
    TPoint corner{rc.left, rc.top};
    os->ClientToScreen(&corner);
    OffsetRect(&rc, static_cast<i16>(corner.x - rc.left), static_cast<i16>(corner.y - rc.top));
    char text[64];
    std::snprintf(text, sizeof text, "%d, %d, %d, %d", rc.left, rc.top, rc.right, rc.bottom);
    g_pEngineIni->SetString(DLGRECT_SECTION, key, text);
}

void ShowErrorBox(const char* text, ERR error)
{
    // An error is the text of its name: the caption names it, without the
    // quotes that the generic errors carry.
    std::string name = ErrText(error);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    const std::string caption = "Error (" + name + ")";
    SysMessageBox(caption.c_str(), text, MB_OK | MB_TASKMODAL);
}

ERR ReadTextToken(const char** cursor, char* out, u32 outSize)
{
    if (!cursor || !*cursor || !out)
        return ERR_UNKNOWN;
    const char* p = *cursor;
    while (IsBlank(*p))
        ++p;
    const char* end = p;
    while (*end && *end != ',')
        ++end;
    const char* after = end;
    while (end > p && IsBlank(end[-1]))
        --end;
    const u32 length = static_cast<u32>(end - p);
    if (length == 0 || length + 1 > outSize) {
        *cursor = p;
        return ERR_UNKNOWN;
    }
    std::memcpy(out, p, length);
    out[length] = '\0';
    if (*after == ',')
        ++after;
    *cursor = after;
    return ERR_NOERR;
}

ERR ReadIntToken(const char** cursor)
{
    if (!cursor || !*cursor)
        return ERR_UNKNOWN;
    const char* p = *cursor;
    while (IsBlank(*p))
        ++p;
    if (!IsDigit(*p))
        return ERR_UNKNOWN;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        while (IsHexDigit(*p))
            ++p;
    } else {
        while (IsDigit(*p))
            ++p;
    }
    while (IsBlank(*p))
        ++p;
    if (!*p)
        return ERR_UNKNOWN;
    if (*p == ',')
        ++p;
    *cursor = p;
    return ERR_NOERR;
}
