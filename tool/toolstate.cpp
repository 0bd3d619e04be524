#include "tool/toolstate.h"

#include "game/gamemain.h"
#include "game/project.h"
#include "game/world.h"
#include "game/zorderwin.h"
#include "sound/mixer.h"
#include "srclib/debugwnd.h"
#include "srclib/desktop.h"
#include "srclib/resload.h"
#include "srclib/uitext.h"
#include "tool/scriptwnd.h"
#include "tool/vbfind.h"

char g_szClipText[TOOL_CLIP_SIZE] = {};
CUIDialog* g_pVBEditor = nullptr;
CUIDialog* g_pLogWindow = nullptr;
CUIDialog* g_pInfoDialog = nullptr;
CUIDialog* g_pStateDialog = nullptr;
CMemWindow* g_pMemStatWindow = nullptr;
CFont* g_pMemStatFont = nullptr;

CUIText* FocusedText()
{
    COSWindow* os = g_pTerminal ? g_pTerminal->GetFocus() : nullptr;
    // A desktop receives its OS window's events as window messages.
    if (!os || os->m_wEventKind != MSGKIND_WINDOW || !os->m_dwEventTarget)
        return nullptr;
    auto* desktop = reinterpret_cast<CDesktop*>(os->m_dwEventTarget);
    return KindCast<CUIText>(desktop->GetFocus());
}

void DestroyPalette(CUIDialog* dialog)
{
    if (!dialog)
        return;
    CDesktop* desktop = dialog->GetDesktop();
    COSWindow* os = desktop ? desktop->GetOSWindow() : nullptr;
    if ((dialog->Style() & DLG_OSWINDOW) && os && desktop->GetDisplay()) {
        os->m_pHitTestOwner = nullptr;
        // The window deletes its desktop, and the desktop the palette.
        desktop->GetDisplay()->DestroyWindow(os);
        return;
    }
    delete dialog;
}

void CloseProjectWithPalettes()
{
    // The script editors and the search hold the project's value base.
    CloseScriptWindows();
    DeleteNameFinder();
    DestroyPalette(g_pVBEditor);
    g_pVBEditor = nullptr;
    DestroyPalette(g_pStateDialog);
    g_pStateDialog = nullptr;
    delete g_pWorld;
    g_pWorld = nullptr;
    CloseStartProject();
}

void DeleteToolPalettes()
{
    CloseScriptWindows();
    DeleteNameFinder();
    DestroyPalette(g_pVBEditor);
    g_pVBEditor = nullptr;
    DestroyPalette(g_pStateDialog);
    g_pStateDialog = nullptr;
    DestroyPalette(g_pInfoDialog);
    g_pInfoDialog = nullptr;
    CloseMemoryWindow();
    CloseZOrderWindow();
}

void CloseMemoryWindow()
{
    if (g_pMemStatWindow) {
        g_pMemStatWindow->Invalidate(nullptr, false);
        delete g_pMemStatWindow;
        g_pMemStatWindow = nullptr;
    }
    if (g_pMemStatFont) {
        void* p = g_pMemStatFont;
        g_pMemStatFont = nullptr;
        if (g_pRLCache)
            g_pRLCache->Unload(RT_FONT, &p);
    }
}

void DeleteLogPalette()
{
    DestroyPalette(g_pLogWindow);
    g_pLogWindow = nullptr;
}
