#include "tool/toolwnd.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/runstate.h"
#include "platform/window.h"
#include "platform/winmsg.h"
#include "sound/mixer.h"
#include "srclib/core/sysmain.h"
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

// The main window on the screen: its drawing area, widened by its frame,
// caption and menu, whose sizes the window rectangle keeps.
bool GameWindowRect(TRect* out)
{
    if (!g_pMainWindow || g_pMainWindow->m_bFullScreen)
        return false;
    TRect drawing, outer;
    g_pMainWindow->GetRect(&drawing, true);
    g_pMainWindow->GetRect(&outer, false);
    TPoint corner{0, 0};
    g_pMainWindow->ClientToScreen(&corner);
    const i16 border = static_cast<i16>(std::max(0, (RectWidth(outer) - RectWidth(drawing)) / 2));
    const i16 above = static_cast<i16>(std::max(0, RectHeight(outer) - RectHeight(drawing) - border));
    *out = TRect{static_cast<i16>(corner.x - border), static_cast<i16>(corner.y - above),
                 static_cast<i16>(corner.x + drawing.right + border),
                 static_cast<i16>(corner.y + drawing.bottom + border)};
    return true;
}

// The tool window's rectangle for the screen and the game's window.
TRect FitOnScreen(const TRect& want, bool keepApart)
{
    const TRect screen = ScreenRect();
    if (screen.right < 0)
        return want;
    TRect game;
    return PlaceToolRect(want, screen, keepApart && GameWindowRect(&game) ? &game : nullptr);
}

i32 Overlap(const TRect& a, const TRect& b)
{
    TRect common;
    return IntersectRect(&common, a, b) ? RectArea(common) : 0;
}

bool IsBlank(char c) { return c == ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

TRect PlaceToolRect(const TRect& want, const TRect& screen, const TRect* game)
{
    const i32 width = std::min<i32>(RectWidth(want), RectWidth(screen));
    const i32 height = std::min<i32>(RectHeight(want), RectHeight(screen));
    auto at = [&](i32 x, i32 y) {
        x = std::clamp<i32>(x, screen.left, screen.right - width + 1);
        y = std::clamp<i32>(y, screen.top, screen.bottom - height + 1);
        return TRect{static_cast<i16>(x), static_cast<i16>(y), static_cast<i16>(x + width - 1),
                     static_cast<i16>(y + height - 1)};
    };
    TRect best = at(want.left, want.top);
    if (!game)
        return best;
    const TRect tries[] = {
        at(game->right + 1, want.top),
        at(game->left - width, want.top),
        at(want.left, game->bottom + 1),
        at(want.left, game->top - height),
    };
    auto distance = [&](const TRect& r) { return std::abs(r.left - want.left) + std::abs(r.top - want.top); };
    for (const TRect& r : tries) {
        const i32 covers = Overlap(r, *game), bestCovers = Overlap(best, *game);
        if (covers < bestCovers || (covers == bestCovers && distance(r) < distance(best)))
            best = r;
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
    rc = FitOnScreen(rc, true);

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

void RestoreDialogRect(CUIDialog* dialog, const char* key)
{
    COSWindow* os = OwnOSWindow(dialog);
    if (!g_pEngineIni || !key || !os)
        return;
    const char* value = g_pEngineIni->GetString(DLGRECT_SECTION, key);
    TRect rc;
    if (!value || !TmplParseRect(value, &rc) || rc.right < rc.left || rc.bottom < rc.top)
        return;
    rc = FitOnScreen(rc, false);
    os->SetPlacement(&rc, true);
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
