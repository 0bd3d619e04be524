/*
 * Connects the tool to the game by storing its functions in the game's hook table and then
 * registering the menu. The log functions look up the palette's global at each call, so they can
 * be installed before that palette exists and answer false or null while there is none.
 */
#include "tool/toolinit.h"

#include "game/log.h"
#include "game/runstate.h"
#include "srclib/ui/uitext.h"
#include "tool/infodlg.h"
#include "tool/msgwnd.h"
#include "tool/toolcmd.h"
#include "tool/toolhook.h"
#include "tool/toolmenu.h"
#include "tool/toolstate.h"
#include "tool/toolwnd.h"

namespace {

// The cast is unchecked, so the global may hold nothing but a CMessageWindow or null.
CMessageWindow* LogWindow() { return static_cast<CMessageWindow*>(g_pLogWindow); }

bool LogToPalette(u32 dwCategory, const char* pszLine)
{
    CMessageWindow* window = LogWindow();
    if (!window)
        return false;
    // Passed as an argument, so a percent sign in the line stays plain text.
    window->AddLine(dwCategory, "%s", pszLine);
    return true;
}

const char* LogText()
{
    CMessageWindow* window = LogWindow();
    CUIText* text = window ? window->GetText() : nullptr;
    return text ? text->GetBuffer() : nullptr;
}

}  // namespace

bool InstallToolHooks()
{
    g_ToolHooks.pfnDeletePalettes = DeleteToolPalettes;
    g_ToolHooks.pfnDeleteLogWindow = DeleteLogPalette;
    g_ToolHooks.pfnQueueHook = ToolQueueHook;
    g_ToolHooks.pfnLogText = LogText;
    g_ToolHooks.pfnShowViewName = InfoShowViewName;
    g_ToolHooks.pfnShowMousePos = InfoShowMousePos;
    g_ToolHooks.pfnShowSelectedObject = InfoShowSelectedObject;
    g_ToolHooks.pfnShowObjectRect = InfoShowObjectRect;
    g_ToolHooks.pfnEditValuePath = EditValuePath;
    g_ToolHooks.pfnExit = ExitTool;
    g_ToolHooks.pfnAskToQuit = CloseProjectAsking;
    g_ToolHooks.pfnPlaceToolWindow = PlaceToolOSWindow;
    g_pfnLogToPalette = LogToPalette;
    return RegisterToolMenu();
}
