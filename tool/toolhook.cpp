/*
 * Keeps the tool's menu in step with what is open and turns shortcut keys into the commands the
 * menu uses. ToolQueueHook rewrites a matching key press as an EV_COMMAND and posts it again;
 * commands in the tool's range go on to RunToolCommand. UpdateToolMenu works out the items when a
 * menu opens, so nothing else here has to track changes. g_szClipText is filled from the clipboard
 * on activation, put back on deactivation, and decides with the focused text whether Paste is
 * enabled.
 */
#include "tool/toolhook.h"

#include "game/project.h"
#include "game/runstate.h"
#include "game/world.h"
#include "sound/mixer.h"
#include "srclib/ui/uitext.h"
#include "srclib/win/clipboard.h"
#include "srclib/win/desktop.h"
#include "srclib/win/winoswnd.h"
#include "tool/toolcmd.h"
#include "tool/toolmenu.h"
#include "tool/toolstate.h"

namespace {

// Uses g_pMainWindow unchecked; UpdateToolMenu tests it before the first call.
void SetItem(u32 dwCommand, bool bEnabled, bool bChecked, bool bCheckable)
{
    TMenuItemRecord item{dwCommand, bEnabled ? 1u : 0u, bChecked ? 1u : 0u, nullptr};
    g_pMainWindow->SetProperty(OSPROP_ITEMSTATE, reinterpret_cast<uintptr_t>(&item));
    if (bCheckable)
        g_pMainWindow->SetProperty(OSPROP_ITEMCHECK, reinterpret_cast<uintptr_t>(&item));
}

}  // namespace

void UpdateToolMenu()
{
    if (!g_pMainWindow)
        return;
    const bool project = g_pProject != nullptr;
    const bool world = g_pWorld != nullptr;
    SetItem(CMD_SAVE_PROJECT, project, false, false);
    SetItem(CMD_SAVE_PROJECT_AS, project, false, false);
    SetItem(CMD_CLOSE_PROJECT, project, false, false);
    SetItem(CMD_DATA_TREE, project, g_pVBEditor != nullptr, true);
    SetItem(CMD_LOG_PALETTE, world, g_pLogWindow != nullptr, true);
    SetItem(CMD_INFO_PALETTE, world, g_pInfoDialog != nullptr, true);
    SetItem(CMD_STATE_PALETTE, world, g_pStateDialog != nullptr, true);
    CUIText* text = FocusedText();
    // Equal ends are a bare caret, with nothing to cut or copy.
    const bool selection = text && text->GetSelStart() != text->GetSelEnd();
    SetItem(CMD_CUT, selection, false, false);
    SetItem(CMD_COPY, selection, false, false);
    SetItem(CMD_PASTE, text && g_szClipText[0], false, false);
    const bool tree = project && g_pVBEditor;
    SetItem(CMD_EXPORT, tree, false, false);
    SetItem(CMD_IMPORT, tree, false, false);
}

u32 ToolQueueHook(TMessage* msg, uintptr_t* /*result*/)
{
    // A modal dialog (a file dialog) runs a loop of its own, and the command
    // that opened it waits for its answer: a command run meanwhile could
    // close the very project or world that command goes on with. Its keys
    // are the dialog's, and commands are dropped as a grey menu drops them.
    const bool modal = g_pTerminal && g_pTerminal->m_pModalWindow;
    switch (msg->dwCode) {
    case EV_DEACTIVATE:
        // An empty text is not put out, so it does not replace what the clipboard holds.
        if (g_szClipText[0])
            ClipboardPutText(g_szClipText);
        return 1;
    case EV_ACTIVATE:
        // Emptied first, so no text from before stays if the clipboard gives none.
        g_szClipText[0] = 0;
        ClipboardGetText(g_szClipText, TOOL_CLIP_SIZE);
        return 1;
    case EV_KEYDOWN: {
        if (msg->wClass != MSGCLASS_OSWINDOW || modal)
            return 1;
        // Looked up before dwParam1 is overwritten with the command below.
        const u32 command = FindToolAccel(static_cast<u32>(msg->dwParam2), static_cast<u16>(msg->dwParam1 >> 16));
        if (!command || !g_pDesktopQueue)
            return 1;
        msg->wKind = MSGKIND_EVENT;
        msg->dwCode = EV_COMMAND;
        msg->dwParam1 = command;
        // Posted rather than run here, so the command meets the modal test under EV_COMMAND when
        // its turn comes.
        g_pDesktopQueue->Post(msg);
        return 0;
    }
    case EV_MENUOPEN:
        UpdateToolMenu();
        return 0;
    case EV_COMMAND:
        if (!modal && msg->dwParam1 >= CMD_TOOL_FIRST && msg->dwParam1 <= CMD_TOOL_LAST)
            RunToolCommand(static_cast<u32>(msg->dwParam1));
        return 1;
    default:
        return 1;
    }
}
