/*
 * Shows log lines in a text control and lets the user switch their categories on and off. AddLine
 * tests a line's category against the mask, formats the line and appends it. The filter menu is
 * opened by one message and answered by a later one, so its pointer waits in a global in between,
 * and the choice flips one bit of the mask. Its font and bitmaps come from the resource cache and
 * have to be handed back whenever the menu goes or cannot be made.
 */
#include "tool/msgwnd.h"

#include <cstdarg>

#include "game/log.h"
#include "srclib/core/memalloc.h"
#include "srclib/gfx/resload.h"
#include "srclib/ui/uilist.h"
#include "srclib/ui/uimenu.h"
#include "srclib/ui/uimsg.h"
#include "srclib/ui/uitext.h"
#include "tool/toolstate.h"
#include "tool/toolwnd.h"

// A category's bit serves as its menu item's command too, so the answer's first parameter can be
// flipped in the mask as it is.
const TLogCategory g_aLogCategories[] = {
    {"Tool       ", LOG_TOOL},       {"Engine", LOG_ENGINE}, {"Scripts", LOG_SCRIPTS},
    {"Resource", LOG_RESOURCE}, {"Warning", LOG_WARNING},   {nullptr, 0},
};

CUIMenu* g_pLogFilterMenu = nullptr;

namespace {

constexpr char kFramePath[] = "/Tool Interface/Shared/frame.bmp";
constexpr char kFontPath[] = "/Tool Interface/Shared/arial10.fnt";
constexpr char kCheckPath[] = "/Tool Interface/Shared/check.bmp";
constexpr i16 kMenuSize = 101;
constexpr i16 kMenuBorder = 3;
constexpr i16 kMenuIndent = 15;

// Ignores null, so failure paths may pass whatever Lock gave them. Unload gets the address of the
// parameter: the caller's own pointer keeps its old value.
void Release(u32 dwType, void* p)
{
    if (p && g_pRLCache)
        g_pRLCache->Unload(dwType, &p);
}

void* Lock(u32 dwType, const char* pszPath)
{
    void* p = nullptr;
    if (!g_pRLCache || g_pRLCache->Load(dwType, pszPath, &p, -1) != ERR_NOERR)
        return nullptr;
    return p;
}

}  // namespace

CMessageWindow::CMessageWindow(CWindow* parent) : CUIIniDialog(parent)
{
    Load(MSGDLG_TEMPLATE);
    SetupToolWindow(this);
    InitControls();
    RestoreDialogRect(this, DLGRECT_LOG);
    CUIText* text = GetText();
    if (text && LogBufferLength()) {
        // The taken buffer is ours to free, once the control has the text.
        char* buffer = TakeLogBuffer();
        text->SetText(buffer, true);
        g_pPtrPool->Free(buffer);
    }
}

CMessageWindow::~CMessageWindow()
{
    // No line may reach a palette that is half gone.
    if (g_pLogWindow == this)
        g_pLogWindow = nullptr;
    // The menu pointer is global, so it may belong to another palette; only our own is closed.
    if (g_pLogFilterMenu && g_pLogFilterMenu->GetParent() == this)
        CloseFilterMenu();
    if (CUIText* text = GetText()) {
        const char* buffer = text->GetBuffer();
        if (buffer && *buffer)
            SetLogBuffer(buffer);
        else
            FreeLogBuffer();
    }
}

CUIText* CMessageWindow::GetText() { return GetChild<CUIText>(MSGDLG_TEXT); }

void CMessageWindow::AddLine(u32 dwCategory, const char* pszFormat, ...)
{
    if (!(m_dwFilter & dwCategory))
        return;
    CUIText* text = GetText();
    if (!text || !text->GetBuffer())
        return;
    // A longer line is cut, as LogPrintf cuts it: the buffer is a line's.
    char line[LOG_LINE_MAX + 1];
    va_list args;
    va_start(args, pszFormat);
    const int n = LogFormatLine(line, pszFormat, args);
    va_end(args);
    if (n < 0)
        return;
    // Start and end both at the text's length make the replacement an insertion at the end; the
    // caret follows only when it was accepted.
    const u32 end = text->TextLength();
    if (text->ReplaceText(end, end, line, 0xFFFFFFFF, true, UNDO_ALWAYS) == 0)
        text->SetCaret(text->TextLength(), true, false);
}

void CMessageWindow::SetFilter(u32 dwMask)
{
    m_dwFilter = dwMask;
    // The line is tested against the new mask: switching LOG_TOOL off suppresses its own notice.
    AddLine(LOG_TOOL, "Filter changed to 0x%08X.", dwMask);
}

uintptr_t CMessageWindow::Close(u32 result)
{
    SaveDialogRect(this, DLGRECT_LOG);
    return CUIIniDialog::Close(result);
}

uintptr_t CMessageWindow::HandleMessage(TMessage* msg)
{
    switch (msg->dwCode) {
    case MSG_BUTTONCLICK:
        if (msg->dwParam1 == MSGDLG_CLOSEBUTTON) {
            Close(0);
            return 0;
        }
        if (msg->dwParam1 == MSGDLG_FILTERBUTTON && !g_pLogFilterMenu)
            OpenFilterMenu();
        break;
    case MSG_MENUCHOSEN:
    case MSG_MENUCANCEL:
        if (g_pLogFilterMenu && msg->dwSender == reinterpret_cast<uintptr_t>(static_cast<CWindow*>(g_pLogFilterMenu))) {
            // The answer is read before the menu, which sent the message, is deleted. Choosing 0x4
            // under 0xFFFFFFFF gives 0xFFFFFFFB, and choosing it again brings the bit back.
            const bool chosen = msg->dwCode == MSG_MENUCHOSEN;
            const u32 bit = static_cast<u32>(msg->dwParam1);
            CloseFilterMenu();
            if (chosen)
                SetFilter(m_dwFilter ^ bit);
            else
                Invalidate(nullptr, false);
        }
        break;
    default:
        break;
    }
    return CUIIniDialog::HandleMessage(msg);
}

void CMessageWindow::OpenFilterMenu()
{
    CWindow* button = FindChild(MSGDLG_FILTERBUTTON);
    if (!button)
        return;
    auto* frame = static_cast<CBitmap*>(Lock(RT_BITMAP, kFramePath));
    auto* font = static_cast<CFont*>(Lock(RT_FONT, kFontPath));
    // The menu needs frame and font; the check mark loaded below is passed on even when null.
    if (!frame || !font) {
        Release(RT_BITMAP, frame);
        Release(RT_FONT, font);
        return;
    }
    auto* check = static_cast<CBitmap*>(Lock(RT_BITMAP, kCheckPath));
    const TRect& b = button->Rect();
    TRect rc;
    // With both edges counted, a button whose left is 20 gives 35 to 135, which is 101 pixels.
    rc.left = static_cast<i16>(b.left + 15);
    rc.top = static_cast<i16>(b.bottom - 1);
    rc.right = static_cast<i16>(rc.left + kMenuSize - 1);
    rc.bottom = static_cast<i16>(rc.top + kMenuSize - 1);
    auto* menu = new (std::nothrow) CUIMenu(this, &rc, WS_VISIBLE, 0, 0);
    if (!menu) {
        Release(RT_BITMAP, frame);
        Release(RT_FONT, font);
        Release(RT_BITMAP, check);
        return;
    }
    g_pLogFilterMenu = menu;
    menu->Setup(font, frame, kMenuBorder, static_cast<i16>(frame->GetWidth() - kMenuBorder), kMenuBorder,
                static_cast<i16>(frame->GetHeight() - kMenuBorder), -1, -1, kMenuIndent, nullptr, check);
    for (const TLogCategory* c = g_aLogCategories; c->pszText; ++c) {
        auto* item = new (std::nothrow) TMenuItem;
        // Running out of memory shortens the menu, which still opens with the items it has.
        if (!item)
            break;
        item->pszText = UIStrDup(c->pszText);
        item->dwCommand = c->dwBit;
        item->wFlags = (m_dwFilter & c->dwBit) ? MENUITEM_CHECKED : 0;
        menu->InsertItem(item, -1);
    }
    SendMessage(menu, MSG_DLGCREATED, 0, 0, 0);
    if (CDesktop* desktop = GetDesktop()) {
        desktop->SetModalWindow(menu);
        desktop->SetFocus(menu);
    }
}

void CMessageWindow::CloseFilterMenu()
{
    CUIMenu* menu = g_pLogFilterMenu;
    // Cleared before the delete, so a message arriving during the teardown finds no menu to close
    // a second time.
    g_pLogFilterMenu = nullptr;
    if (!menu)
        return;
    menu->Invalidate(nullptr, false);
    // The objects are the resource cache's: taken back before the menu goes,
    // so its destructor does not delete them under the cache.
    CFont* font = menu->TakeFont();
    CBitmap* frame = menu->TakeFrame();
    CBitmap* marker = menu->TakeMarker();
    CBitmap* check = menu->TakeCheck();
    delete menu;
    Release(RT_BITMAP, frame);
    Release(RT_FONT, font);
    Release(RT_BITMAP, marker);
    Release(RT_BITMAP, check);
    if (CDesktop* desktop = GetDesktop()) {
        desktop->SetModalWindow(nullptr);
        if (CWindow* text = FindChild(MSGDLG_TEXT))
            desktop->SetFocus(text);
    }
}
