/*
 * Searches the project's value base by name or string text, and steps through scripts the compiler
 * rejects. The dialog's Find builds a walker in g_pNameFinder, sets it to the root and posts
 * CMD_FIND_NEXT; each FindNextCommand then resumes that walker and hands the path of the hit to
 * the data tree window. A walk that ends deletes the walker, so the next command opens the dialog
 * again. The bad-script command keeps no walker between calls and takes its start from the tree's
 * selection.
 */
#include "tool/vbfind.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "game/runstate.h"
#include "game/project.h"
#include "game/vbcompile.h"
#include "srclib/core/debug.h"
#include "srclib/win/desktop.h"
#include "srclib/core/primitives.h"
#include "srclib/ui/uimsg.h"
#include "srclib/ui/uitext.h"
#include "srclib/core/sysmain.h"
#include "tool/toolcmd.h"
#include "tool/toolmenu.h"
#include "tool/toolstate.h"
#include "tool/toolwnd.h"
#include "tool/vbedit.h"

CVBNameFinder* g_pNameFinder = nullptr;

namespace {

// The data tree palette shows a value found: made when it is not open.
void ShowFoundPath(const char* path, const char* why = nullptr)
{
    if (CValueBaseWindow* tree = OpenDataTree())
        tree->SelectPath(path, why);
}

}  // namespace

void DeleteNameFinder()
{
    delete g_pNameFinder;
    g_pNameFinder = nullptr;
}

// ---- CVBNameFinder ----------------------------------------------------------------

CVBNameFinder::CVBNameFinder(CValueBase* pVB, const char* pszText, u16 wKinds) : CVBWalker(pVB), m_wKinds(wKinds)
{
    // A null text counts as empty. An 80-character text gives n = 63, so the terminator goes to
    // index 63, the last byte of the array.
    const size_t n = pszText ? std::min<size_t>(std::strlen(pszText), FIND_TEXT_MAX) : 0;
    if (n)
        std::memcpy(m_szText, pszText, n);
    m_szText[n] = 0;
}

// Returning 1 stops the walk at this value, 0 lets it go on. A string value can hit twice over, by
// its name under FIND_NAMES or by its text under FIND_STRINGS.
int CVBNameFinder::Visit(CContainer* /*pContainer*/, const char* pszName, const TVBRecord* pRec)
{
    const bool container = pRec->Type() == VBT_CONTAINER;
    if ((m_wKinds & FIND_CONTAINERS) && container && StrCmpI(pszName, m_szText) == 0)
        return 1;
    if ((m_wKinds & FIND_NAMES) && !container && StrCmpI(pszName, m_szText) == 0)
        return 1;
    if ((m_wKinds & FIND_STRINGS) && pRec->Type() == VBT_STRING && pRec->PayloadSize() > 0) {
        // The record's text ends at its terminator, or at its end in a
        // damaged one.
        const char* text = reinterpret_cast<const char*>(pRec->Payload());
        const u32 n = static_cast<u32>(strnlen(text, pRec->PayloadSize()));
        // The lengths must agree first, because comparing n characters alone would accept a
        // prefix: a stored "Do" has n = 2 and would match a search for "Door".
        if (n == std::strlen(m_szText) && StrNCmpI(text, m_szText, n) == 0)
            return 1;
    }
    return 0;
}

// ---- CVBFindDialog ----------------------------------------------------------------

CVBFindDialog::CVBFindDialog(CWindow* parent) : CUIIniDialog(parent)
{
    Load(FINDDLG_TEMPLATE);
    SetupToolWindow(this);
    InitControls();
    RestoreDialogRect(this, DLGRECT_FIND);
}

uintptr_t CVBFindDialog::Close(u32 result)
{
    // Saved before the base class closes the window, while it still has its place.
    SaveDialogRect(this, DLGRECT_FIND);
    return CUIIniDialog::Close(result);
}

void CVBFindDialog::Find()
{
    // The old search ends even when no new one can be made, so Find next cannot go on with the
    // previous text.
    DeleteNameFinder();
    CUIText* text = GetChild<CUIText>(FINDDLG_TEXT);
    if (!text)
        return;
    CValueBase* vb = g_pProject ? g_pProject->GetValueBase() : nullptr;
    // The finder copies the text into its own array, so it does not depend on the field once the
    // dialog closes.
    if (vb)
        g_pNameFinder = new (std::nothrow) CVBNameFinder(vb, text->GetBuffer() ? text->GetBuffer() : "", m_wKinds);
    if (g_pNameFinder) {
        g_pNameFinder->SetPath("/", 1);
        // Find next runs in a later pass of the queue, as if chosen.
        if (g_pRootView)
            g_pRootView->PostMessage(g_pRootView, EV_COMMAND, CMD_FIND_NEXT, 0, 0);
    }
    Close(0);
}

uintptr_t CVBFindDialog::HandleMessage(TMessage* msg)
{
    if (msg->dwCode == MSG_BUTTONCLICK) {
        switch (msg->dwParam1) {
        case FINDDLG_CONTAINERS:
        case FINDDLG_NAMES:
        case FINDDLG_STRINGS: {
            // The button ids run in the order of the FIND_ bits, so the offset is the bit number:
            // FINDDLG_STRINGS is 2 past FINDDLG_CONTAINERS, and 1 << 2 is FIND_STRINGS.
            // Renumbering either set breaks this.
            const u16 bit = static_cast<u16>(1u << (msg->dwParam1 - FINDDLG_CONTAINERS));
            if (msg->dwParam2 == 0)
                m_wKinds = static_cast<u16>(m_wKinds | bit);
            else
                m_wKinds = static_cast<u16>(m_wKinds & ~bit);
            return 0;
        }
        case FINDDLG_FIND:
            // The dialog is gone afterwards, unless it has no text field.
            Find();
            return 0;
        case FINDDLG_CANCEL: Close(0); return 0;
        default: break;
        }
    }
    return CUIIniDialog::HandleMessage(msg);
}

// ---- the commands -------------------------------------------------------------------

void FindCommand()
{
    if (g_pProject && g_pRootView)
        new (std::nothrow) CVBFindDialog(g_pRootView);
}

void FindNextCommand()
{
    if (!g_pProject)
        return;
    if (!g_pNameFinder) {
        FindCommand();
        return;
    }
    // Any result but ERR_NOERR counts as the end of the walk.
    if (g_pNameFinder->Walk() != ERR_NOERR) {
        DeleteNameFinder();
        SysMessageBox("Search result", "No more hits.", MB_OK);
        return;
    }
    ShowFoundPath(g_pNameFinder->GetPath());
}

void NextBadScriptCommand()
{
    CValueBase* vb = g_pProject ? g_pProject->GetValueBase() : nullptr;
    CValueBaseWindow* tree = KindCast<CValueBaseWindow>(g_pVBEditor);
    if (!vb || !tree)
        return;
    // Progress between calls is carried by the tree: ShowFoundPath selects the script found, and
    // the next call starts from that selection.
    CVBScriptCompiler walker(vb);
    char path[VB_PATH_MAX];
    tree->GetSelectedPath(path, sizeof path);
    TracePrintf("\nSearch starts from [%s]\n", path);
    // No Walk follows: when SetPath succeeds, the walker already stands on the script to show and
    // Why holds its reason.
    if (walker.SetPath(path, 0) != ERR_NOERR) {
        SysMessageBox("Search result", "There are no more incorrect scripts.", MB_OK);
        return;
    }
    // The script opens with the reason in its status line, as if Compile
    // had been pressed on it.
    ShowFoundPath(walker.GetPath(), walker.Why().c_str());
}
