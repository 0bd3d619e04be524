/*
 * Owns the tool's global palettes and takes them down in a fixed order, either with the project or
 * at shut-down. Closing a project runs from the questions to the author, through an optional save,
 * to the palettes, the world and last the project itself. Both ways down share DestroyPalette and
 * clear each global after it.
 */
#include "tool/toolstate.h"

#include <string>

#include "game/intro.h"
#include "game/project.h"
#include "game/world.h"
#include "game/zorderwin.h"
#include "sound/mixer.h"
#include "srclib/win/debugwnd.h"
#include "srclib/win/desktop.h"
#include "srclib/gfx/resload.h"
#include "srclib/ui/uitext.h"
#include "srclib/core/sysmain.h"
#include "tool/scriptwnd.h"
#include "tool/vbfind.h"

char g_szClipText[TOOL_CLIP_SIZE] = {};
CUIDialog* g_pVBEditor = nullptr;
CUIDialog* g_pLogWindow = nullptr;
CUIDialog* g_pInfoDialog = nullptr;
CUIDialog* g_pStateDialog = nullptr;
CMemWindow* g_pMemStatWindow = nullptr;
CFont* g_pMemStatFont = nullptr;

// Follows the focus in two steps, from the OS window to its desktop and on to the control; a
// focused control of another kind gives null.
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
        // The palette is already gone with its window here; going on to the delete would free it
        // twice.
        return;
    }
    delete dialog;
}

void ShowProjectSaveError(const char* pszPath, ERR err)
{
    if (!pszPath && g_pProject)
        pszPath = g_pProject->GetPath().c_str();
    const std::string text = ProjectSaveError(pszPath, err) + "\nThe project stays open with all its changes: " +
                             ProjectSaveRemedy(err) + ".";
    SysMessageBox(PROJECT_SAVE_CAPTION, text.c_str(), MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

// The commit comes last, so when it fails the palettes and the world are already gone and only the
// project remains.
bool CloseProjectWithPalettes(bool bCommit)
{
    // The script editors and the search hold the project's value base.
    CloseScriptWindows();
    DeleteNameFinder();
    DestroyPalette(g_pVBEditor);
    g_pVBEditor = nullptr;
    DestroyPalette(g_pStateDialog);
    g_pStateDialog = nullptr;
    // The intro and the sign-in play the project that goes.
    EndStartScreens();
    delete g_pWorld;
    g_pWorld = nullptr;
    if (const ERR err = CloseStartProject(bCommit ? TRUE : FALSE)) {
        ShowProjectSaveError(nullptr, err);
        return false;
    }
    return true;
}

bool CloseProjectAsking()
{
    if (!g_pProject)
        return CloseProjectWithPalettes();
    // Scripts come first, so that text stored here can count among the unsaved changes tested
    // below. The project is looked up again because it was last checked before the questions ran.
    if (!AskToStoreScripts() || !g_pProject)
        return false;
    bool bCommit = true;
    if (g_pProject->HasUnsavedChanges()) {
        const std::string text =
            "The project " + g_pProject->GetPath() + " has changes that are not saved.\nSave them?";
        switch (SysMessageBox("Save project?", text.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION | MB_TASKMODAL)) {
        case IDYES:
            if (const ERR err = g_pProject->Save(TRUE)) {
                ShowProjectSaveError(nullptr, err);
                return false;
            }
            break;
        case IDNO: bCommit = false; break;
        // Cancel and any other answer end here, before anything is closed.
        default: return false;
        }
    }
    return CloseProjectWithPalettes(bCommit);
}

// Goes further than closing a project: the info palette, the memory window and the Z-order window
// go too, while world and project are left alone.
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

// The window goes before the font it draws with.
void CloseMemoryWindow()
{
    if (g_pMemStatWindow) {
        g_pMemStatWindow->Invalidate(nullptr, false);
        delete g_pMemStatWindow;
        g_pMemStatWindow = nullptr;
    }
    if (g_pMemStatFont) {
        // Unload takes the address of a pointer, so a local copy serves it and the global is
        // already null by then.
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
