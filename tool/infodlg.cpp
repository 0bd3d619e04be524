/*
 * Shows the mouse position, the selected object, its rectangle and the current view in a palette,
 * and lets the user go to a view by typing its name. The InfoShow functions are the way in for the
 * rest of the program: they find the palette through Palette() and do nothing when there is none.
 * A typed name is handed to the world, and the view line is put back when the name leads nowhere.
 */
#include "tool/infodlg.h"

#include <cstdio>

#include "game/viewwnd.h"
#include "game/world.h"
#include "srclib/core/primitives.h"
#include "srclib/ui/uimsg.h"
#include "srclib/ui/uitext.h"
#include "tool/toolstate.h"
#include "tool/toolwnd.h"

namespace {

constexpr char kNoView[] = "NONE";
constexpr char kNoObject[] = "No selected object.";
// Room for the longest line (an object name of 127 characters after its
// label); the field then keeps what its own buffer holds.
constexpr u32 kLineSize = 160;

// The palette that exists, whatever else the tool's global may hold.
CInfoDialog* s_pPalette = nullptr;

// The global counts only if it is the palette that registered itself here; any other value gives
// null and is never called through.
CInfoDialog* Palette() { return g_pInfoDialog && g_pInfoDialog == s_pPalette ? s_pPalette : nullptr; }

}  // namespace

CInfoDialog::CInfoDialog(CWindow* parent) : CUIIniDialog(parent)
{
    s_pPalette = this;
    Load(INFODLG_TEMPLATE);
    SetupToolWindow(this);
    InitControls();
    CVViewWindow* view = g_pWorld ? g_pWorld->GetCurrentView() : nullptr;
    // Without a view only the view line is written; the other lines keep what the template gave
    // them.
    if (!view) {
        ShowViewName(kNoView);
        return;
    }
    ShowViewName(view->GetName());
    ShowSelectedObject(nullptr);
    ShowObjectRect(nullptr);
}

CInfoDialog::~CInfoDialog()
{
    // A palette made later has already taken this place, so an older one that goes must not clear
    // it.
    if (s_pPalette == this)
        s_pPalette = nullptr;
}

// A template without the field is accepted and the text is dropped.
void CInfoDialog::SetLine(u32 id, const char* text)
{
    if (CUIText* field = GetChild<CUIText>(id))
        field->SetText(text, true);
}

void CInfoDialog::ShowMousePos(const TPoint* p)
{
    if (!p)
        return;
    char line[kLineSize];
    std::snprintf(line, sizeof line, "Mouse pos: %d, %d", p->x, p->y);
    SetLine(INFODLG_MOUSE, line);
}

void CInfoDialog::ShowSelectedObject(const char* name)
{
    char line[kLineSize];
    if (name)
        std::snprintf(line, sizeof line, "Selected object: %s", name);
    // line is filled only when there is a name, so the fixed text has to stand in for it
    // otherwise.
    SetLine(INFODLG_OBJECT, name ? line : kNoObject);
}

void CInfoDialog::ShowObjectRect(const TRect* r)
{
    char line[kLineSize];
    if (r)
        std::snprintf(line, sizeof line, "Object rectangle: %d, %d, %d, %d", r->left, r->top, r->right, r->bottom);
    SetLine(INFODLG_OBJRECT, r ? line : kNoObject);
}

void CInfoDialog::ShowViewName(const char* name)
{
    if (!name)
        name = "";
    // The member keeps the last name shown, cut to its size, while the field is free to hold what
    // the user types.
    std::snprintf(m_szViewName, sizeof m_szViewName, "%s", name);
    SetLine(INFODLG_VIEW, m_szViewName);
}

uintptr_t CInfoDialog::HandleMessage(TMessage* msg) { return OnCommand(msg); }

uintptr_t CInfoDialog::OnCommand(TMessage* msg)
{
    CWindow* viewField = FindChild(INFODLG_VIEW);
    // Enter and Escape count only in the view field; from another control they go on to the base
    // class.
    const bool fromView = viewField && msg->dwSender == reinterpret_cast<uintptr_t>(viewField);
    switch (msg->dwCode) {
    case MSG_BUTTONCLICK:
        if (msg->dwParam1 != INFODLG_CLOSEBUTTON)
            break;
        Close(0);
        return 0;
    case MSG_TEXTENTER: {
        if (!fromView)
            break;
        CUIText* field = GetChild<CUIText>(INFODLG_VIEW);
        char name[INFODLG_NAME_SIZE];
        // Copied out first, because going to a view can bring a call of ShowViewName that rewrites
        // the field's text.
        std::snprintf(name, sizeof name, "%s", field && field->GetBuffer() ? field->GetBuffer() : "");
        // Without a world there is nowhere to go; the world itself says
        // which view is current once it has changed.
        if (g_pWorld && g_pWorld->GetViewTemplate(name))
            g_pWorld->GoToView(name, nullptr, FALSE);
        else
            RestoreViewName();
        return 0;
    }
    case MSG_TEXTESCAPE:
        if (!fromView)
            break;
        RestoreViewName();
        return 0;
    default:
        break;
    }
    return CUIIniDialog::HandleMessage(msg);
}

void InfoShowMousePos(const TPoint* p)
{
    if (CInfoDialog* palette = Palette())
        palette->ShowMousePos(p);
}

void InfoShowSelectedObject(const char* name)
{
    if (CInfoDialog* palette = Palette())
        palette->ShowSelectedObject(name);
}

void InfoShowObjectRect(const TRect* r)
{
    if (CInfoDialog* palette = Palette())
        palette->ShowObjectRect(r);
}

void InfoShowViewName(const char* name)
{
    if (CInfoDialog* palette = Palette())
        palette->ShowViewName(name);
}
