/*
 * Runs dialogs whose controls come from a template file and whose behaviour follows from the
 * number ranges of the control ids. Load reads the file and creates the children through
 * LoadObjects; InitControls then shows page 1, runs the base set-up and passes on the caption.
 * From then on HandleMessage reacts to clicks and changed texts and OnKey to Tab, and what they do
 * not consume goes on to CUIDialog. Radio state is kept in the buttons' rows and page visibility
 * in the children's style bits, so the methods walk the sibling list to read or change them.
 */
#include "srclib/ui/uiinidlg.h"

#include "srclib/core/primitives.h"
#include "srclib/data/hashini.h"
#include "srclib/ui/uibutton.h"
#include "srclib/ui/uitext.h"

namespace {

constexpr u16 VK_TAB = 9;

// 0x03000012 is on page 3; 0x00020001 is on page 0, which means no page.
u32 PageOf(u32 id) { return id >> 24; }

// Ids of one radio group differ only in the low byte.
bool SameGroup(u32 a, u32 b) { return (a & ~0xFFu) == (b & ~0xFFu); }

}  // namespace

CUIIniDialog::CUIIniDialog(CWindow* parent) : CUIDialog(parent, nullptr, WS_VISIBLE) {}

CUIIniDialog::~CUIIniDialog() = default;

ERR CUIIniDialog::LoadObjects(TTmplContext* ctx) { return TmplLoadObjects(this, ctx, nullptr, g_aTmplKinds); }

ERR CUIIniDialog::Load(const char* path, const char* section, const char* params)
{
    if (!path || !*path)
        return BADPARAMS;
    // Declared outside the block below because section may point into it until the objects are
    // loaded; paramsName is outside its block for the same reason.
    char name[40];
    if (!section) {
        // "ui/shop.ini" gives the section "shop", and with it the parameters "shop Params". The
        // name is cut at its first dot.
        const char* file = StrRChr(path, '/');
        file = file ? file + 1 : path;
        StrNCpy(name, file, 39);
        name[39] = 0;
        if (char* dot = StrChr(name, '.'))
            *dot = 0;
        section = name;
    }
    // At most 32 characters of the section are kept: with the 7 of the suffix and the final zero
    // that makes 40, within the 41 bytes here.
    char paramsName[33 + sizeof " Params"];
    if (!params) {
        StrNCpy(paramsName, section, 32);
        paramsName[32] = 0;
        StrAppend(paramsName, " Params");
        params = paramsName;
    }
    CHashIni ini(100, 1000);
    if (ERR err = ini.Load(path))
        return err;
    TTmplContext ctx;
    TmplOpen(&ctx, &ini, params, section);
    const ERR err = LoadObjects(&ctx);
    // The context is closed whether or not the objects loaded; the error is held back until the
    // layout is saved.
    TmplClose(&ctx);
    // The template's places are the layout: a dialog moved before its
    // controls are initialised (onto an OS window of its own) re-aligns
    // them from these, not from the empty rectangle it was made with.
    SaveLayout();
    return err;
}

void CUIIniDialog::ShowPage(u32 page)
{
    for (CWindow* c = FirstChild(); c; c = c->NextSibling()) {
        const u32 p = PageOf(c->GetId());
        if (!p)
            continue;
        if (p == page) {
            // CTL_PAGEHIDDEN marks controls that paging itself hid. One hidden for another reason
            // while its page was shown carries no mark, so it stays hidden when the page returns.
            if (c->Style() & CTL_PAGEHIDDEN)
                c->ModifyStyle(WS_VISIBLE, CTL_PAGEHIDDEN, false);
        } else if (c->Style() & WS_VISIBLE) {
            c->ModifyStyle(CTL_PAGEHIDDEN, WS_VISIBLE, false);
        }
    }
    Invalidate(nullptr, false);
    m_dwPage = page;
}

void CUIIniDialog::SelectRadio(u32 id, u32 member)
{
    // Id 0x20100 with member 3 selects 0x20103; member 0 means that id already names the button,
    // as it does for a click. If no button has the resulting id, the whole group goes off.
    const u32 key = member ? (id & ~0xFFu) | (member & 0xFF) : id;
    for (CWindow* c = FirstChild(); c; c = c->NextSibling()) {
        CUIButton* b = KindCast<CUIButton>(c);
        if (b && SameGroup(b->GetId(), key))
            b->SetRow(b->GetId() == key ? 1 : 0, true);
    }
}

i32 CUIIniDialog::GetRadioValue(u32 groupId)
{
    for (CWindow* c = FirstChild(); c; c = c->NextSibling()) {
        CUIButton* b = KindCast<CUIButton>(c);
        if (b && SameGroup(b->GetId(), groupId) && b->GetRow() != 0)
            return static_cast<i32>(b->GetId() & 0xFF);
    }
    return -1;
}

i32 CUIIniDialog::GetButtonState(u32 id)
{
    CUIButton* b = GetChild<CUIButton>(id);
    return b ? b->GetState() : -1;
}

uintptr_t CUIIniDialog::HandleMessage(TMessage* msg)
{
    if (msg->dwCode == MSG_BUTTONCLICK) {
        const u32 id = static_cast<u32>(msg->dwParam1);
        // The whole id is compared, so 0x10082 closes with result 2, but the same low bytes under
        // a page number do not match.
        if (id >= IDD_CLOSE_FIRST && id <= IDD_CLOSE_LAST) {
            // The dialog may be gone when Close returns.
            Close(id - IDD_CLOSE_FIRST);
            return 0;
        }
        // The mask ignores the page byte, so 0x01020103 on page 1 is a radio button as well.
        // SameGroup does compare that byte, which keeps groups on different pages apart.
        if ((id & IDD_RADIO_MASK) == IDD_RADIO) {
            SelectRadio(id, 0);
            return 0;
        }
    }
    if (msg->dwCode == MSG_TEXTCHANGED && (Style() & DLG_OSWINDOW)) {
        // The sender is only compared with the children, and is used through c once it has matched
        // one.
        CWindow* sender = reinterpret_cast<CWindow*>(msg->dwSender);
        for (CWindow* c = FirstChild(); c; c = c->NextSibling())
            if (c == sender && c->GetId() == IDD_CAPTION)
                TakeCaption(c);
    }
    return CUIDialog::HandleMessage(msg);
}

void CUIIniDialog::OnKey(u32 code, u16 key, u16 ch)
{
    if ((code == EV_KEYUP || code == EV_KEYUP + EV_FORWARDED) && key == VK_TAB) {
        CDesktop* desktop = GetDesktop();
        CWindow* focus = desktop ? desktop->GetFocus() : nullptr;
        // The walk below follows siblings, so it needs a focus that is a direct child; otherwise
        // Tab goes to CUIDialog like other keys.
        if (focus && focus->GetParent() == this) {
            // Later template objects lie in front, so walking frontwards goes
            // through the controls in template order.
            for (CWindow* c = focus;;) {
                // Past the front the walk wraps to the last child. Coming back to the focus ends
                // it, so a lone tab stop keeps the focus and the loop always finishes.
                c = c->PrevSibling() ? c->PrevSibling() : LastChild();
                if (c == focus)
                    break;
                if (c->Style() & CTL_TABSTOP) {
                    desktop->SetFocus(c);
                    break;
                }
            }
            return;
        }
    }
    CUIDialog::OnKey(code, key, ch);
}

i16 CUIIniDialog::NcHitTest(const TPoint* pt, CCursor**)
{
    CWindow* child = pt ? ChildFromPoint(*pt) : nullptr;
    const u32 id = child ? child->GetId() : 0;
    // 0x10005 answers 5. No child under the point gives id 0, which is outside the range and
    // answers 0.
    return id >= IDD_BORDER_FIRST && id <= IDD_BORDER_LAST ? static_cast<i16>(id - 0x10000) : 0;
}

void CUIIniDialog::TakeCaption(CWindow* window)
{
    CUIText* text = KindCast<CUIText>(window);
    COSWindow* os = GetDesktop() ? GetDesktop()->GetOSWindow() : nullptr;
    if (text && os)
        os->SetTitle(text->GetBuffer() ? text->GetBuffer() : "");
}

ERR CUIIniDialog::InitControls()
{
    // The page is chosen before the base set-up, so page visibility is settled when the layout is
    // taken and the focus is set.
    ShowPage(1);
    CUIDialog::InitControls();
    // HandleMessage passes on only later changes, so the text the caption already has is taken
    // here.
    if (Style() & DLG_OSWINDOW)
        if (CWindow* caption = FindChild(IDD_CAPTION))
            TakeCaption(caption);
    return ERR_NOERR;
}
