#include "tool/toolwnd.h"

#include <cstdio>
#include <cstring>

#include "game/gamemain.h"
#include "platform/winmsg.h"
#include "sound/mixer.h"
#include "srclib/sysmain.h"
#include "srclib/uitmpl.h"
#include "srclib/winoswnd.h"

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

bool IsBlank(char c) { return c == ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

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
    char caption[128];
    std::snprintf(caption, sizeof caption, "Error (0x%08x)",
                  static_cast<unsigned>(static_cast<u32>(reinterpret_cast<uintptr_t>(error))));
    SysMessageBox(caption, text, MB_OK | MB_TASKMODAL);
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
