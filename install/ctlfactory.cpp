#include "install/ctlfactory.h"

#include <algorithm>
#include <memory>
#include <vector>
#include <string>

#include "install/comptree.h"
#include "install/cursors.h"
#include "install/setupdlg.h"
#include "install/setupgfx.h"
#include "install/setupmsg.h"
#include "install/setuputil.h"
#include "install/tokens.h"
#include "srclib/core/primitives.h"
#include "srclib/gfx/font.h"
#include "srclib/gfx/graphics.h"
#include "srclib/gfx/memdc.h"
#include "srclib/ui/uibutton.h"
#include "srclib/win/oswnd.h"

namespace {

// The line width of an edit line that scrolls: the widest text a 16-bit
// coordinate measures.
constexpr i16 kUnlimitedLineWidth = 0x7FFF;

// A control rectangle relative to the parent: four numbers.
bool ControlRect(const char* text, CWindow* parent, TRect* out)
{
    if (!ParseRect(text, out, 0, 0, nullptr))
        return false;
    OffsetRect(out, parent->Rect().left, parent->Rect().top);
    return true;
}

std::string Cut8(const char* s) { return std::string(s).substr(0, 8); }

// A font token: "0" is the default font; a font that fails is reported and
// the default font taken.
CFont* FontToken(const char* token)
{
    if (std::string(token) == "0")
        return GetDefaultFont();
    if (CFont* f = GetFont(token))
        return f;
    ShowSetupMessage(ERR_LOADFONT, {token});
    return GetDefaultFont();
}

bool Colour(const char* token, const char* value, u32* out)
{
    if (ColourFromText(token, out, false) == 0)
        return true;
    ShowSetupMessage(ERR_RGB, {token, value});
    return false;
}

template <class Fn>
auto FromEntry(CIniText* ini, const char* section, const char* key, Fn make) -> decltype(make(""))
{
    std::string value;
    if (ReadIniValue(ini, section, key, &value) != ERR_NOERR) {
        ShowSetupMessage(ERR_MISSSEC, {section, key});
        return nullptr;
    }
    return make(value.c_str());
}

// The head that list boxes and edit lines share: control rectangle, font,
// two colours. okCount says whether the token count is acceptable.
struct TControlHead {
    CTokens t;
    TRect rc{};
    CFont* font = nullptr;
    u32 colour1 = 0, colour2 = 0;
};

bool ReadControlHead(const char* value, CWindow* parent, bool (*okCount)(u32), TControlHead* h)
{
    h->t.Split(value);
    if (!okCount(h->t.Count())) {
        ShowSetupMessage(ERR_SYNTAXERROR, {value});
        return false;
    }
    if (!ControlRect(h->t[0], parent, &h->rc))
        return false;
    h->font = FontToken(h->t[1]);
    return Colour(h->t[2], value, &h->colour1) && Colour(h->t[3], value, &h->colour2);
}

}  // namespace

namespace {

// The back and forward buttons MakeScrollBar made for the bar: they were
// made just before it, so they lie right behind it among the parent's
// children, aimed at the bar's id.
std::vector<CUIButton*> BarButtons(CUIScroll* bar)
{
    std::vector<CUIButton*> buttons;
    CWindow* w = bar->NextSibling();
    for (int i = 0; i < 2 && w; ++i, w = w->NextSibling()) {
        auto* button = KindCast<CUIButton>(w);
        if (!button || button->GetTargetId() != bar->GetId())
            break;
        const u32 id = button->GetId();
        if (id != SB_VBACK && id != SB_VFORWARD && id != SB_HBACK && id != SB_HFORWARD)
            break;
        buttons.push_back(button);
    }
    return buttons;
}

// The installer's bars show only while there is something to scroll: a
// text that fits its field, or a list that fits its box, has no bar beside
// it. The library's bar at most disables itself; this one hides itself and
// its buttons while its range is empty. Every change of the range places
// the thumb again through SetPos, so the look follows each one.
class CSetupScrollBar : public CUIScroll {
public:
    using CUIScroll::CUIScroll;

    void SetPos(i32 pos, bool redraw) override
    {
        CUIScroll::SetPos(pos, redraw);
        const bool scrolls = GetMax() > GetMin();
        // A change of style lays the track out again, which places the
        // thumb through here once more.
        if (m_bShowing || scrolls == ((Style() & WS_VISIBLE) != 0))
            return;
        m_bShowing = true;
        const u32 set = scrolls ? WS_VISIBLE : 0, clear = scrolls ? 0 : WS_VISIBLE;
        for (CUIButton* button : BarButtons(this))
            button->ModifyStyle(set, clear, true);
        ModifyStyle(set, clear, true);
        m_bShowing = false;
    }

private:
    bool m_bShowing = false;
};

}  // namespace

CUIScroll* MakeScrollBar(CWindow* pParent, const char* pValue, bool bHorizontal, u32 dwStyle, u32 dwId,
                         u32 dwTarget)
{
    CTokens t(pValue);
    if (t.Count() != 6) {
        ShowSetupMessage(ERR_SYNTAXERROR, {pValue});
        return nullptr;
    }
    std::unique_ptr<CBitmap> pics[3];
    for (int i = 0; i < 3; ++i) {
        pics[i].reset(LoadBitmapFile(t[static_cast<u32>(i)]));
        if (!pics[i]) {
            ShowSetupMessage(ERR_LOADBMP, {t[static_cast<u32>(i)]});
            return nullptr;
        }
    }
    TRect rc{};
    if (!ControlRect(t[3], pParent, &rc))
        return nullptr;
    const std::string buttonMap = Cut8(t[4]), thumbMap = Cut8(t[5]);
    const u32 backId = bHorizontal ? SB_HBACK : SB_VBACK, forwardId = bHorizontal ? SB_HFORWARD : SB_VFORWARD;
    auto* back = new CUIButton(pParent, nullptr, WS_VISIBLE | WS_SETCURSOR, backId, dwId);
    back->SetImage(pics[0].get(), -1, -1, buttonMap.c_str(), 1);
    auto* forward = new CUIButton(pParent, nullptr, WS_VISIBLE | WS_SETCURSOR, forwardId, dwId);
    forward->SetImage(pics[1].get(), -1, -1, buttonMap.c_str(), 1);
    const i16 bw = back->GetCellWidth(), bh = back->GetCellHeight();
    const i16 fw = forward->GetCellWidth(), fh = forward->GetCellHeight();
    TRect rb{}, rf{}, bar = rc;
    if (bHorizontal) {
        rb = TRect{rc.left, rc.top, static_cast<i16>(rc.left + bw - 1), static_cast<i16>(rc.top + bh - 1)};
        rf = TRect{static_cast<i16>(rc.right - fw + 1), rc.top, rc.right, static_cast<i16>(rc.top + fh - 1)};
        bar.left = static_cast<i16>(rb.right + 1);
        bar.right = static_cast<i16>(rf.left - 1);
    } else {
        rb = TRect{rc.left, rc.top, static_cast<i16>(rc.left + bw - 1), static_cast<i16>(rc.top + bh - 1)};
        rf = TRect{rc.left, static_cast<i16>(rc.bottom - fh + 1), static_cast<i16>(rc.left + fw - 1), rc.bottom};
        bar.top = static_cast<i16>(rb.bottom + 1);
        bar.bottom = static_cast<i16>(rf.top - 1);
    }
    if (bar.right < bar.left || bar.bottom < bar.top) {
        delete back;
        delete forward;
        ShowSetupMessage(ERR_SB, {"RECTS"});
        return nullptr;
    }
    back->SetRect(&rb, false, false);
    forward->SetRect(&rf, false, false);
    back->SetWindowCursor(g_pCurPowerHand);
    forward->SetWindowCursor(g_pCurPowerHand);
    OwnControlBitmap(back, pics[0].release());
    OwnControlBitmap(forward, pics[1].release());
    auto* scroll = new CSetupScrollBar(pParent, &bar, dwStyle | (bHorizontal ? 0u : SBS_VSCROLL), dwId, dwTarget);
    scroll->SetImage(backId, forwardId, pics[2].get(), -1, -1, thumbMap.c_str());
    OwnControlBitmap(scroll, pics[2].release());
    return scroll;
}

CUIScroll* LoadScrollBar(CIniText* pIni, const char* pSection, const char* pKey, CWindow* pParent,
                         bool bHorizontal, u32 dwStyle, u32 dwId, u32 dwTarget)
{
    return FromEntry(pIni, pSection, pKey, [&](const char* value) -> CUIScroll* {
        CUIScroll* bar = MakeScrollBar(pParent, value, bHorizontal, dwStyle, dwId, dwTarget);
        if (!bar)
            ShowSetupMessage(ERR_SB, {pSection});
        return bar;
    });
}

CInstallTypeList* MakeListBox(CWindow* pParent, const char* pValue, u32 dwStyle, u32 dwId, u32 dwTarget)
{
    TControlHead h;
    if (!ReadControlHead(pValue, pParent, [](u32 n) { return n == 5; }, &h))
        return nullptr;
    const TRect& rc = h.rc;
    CFont* font = h.font;
    const u32 selected = h.colour1, other = h.colour2;
    const i16 itemH = static_cast<i16>((font ? font->GetHeight() : 0) + 2);
    auto* list = new CInstallTypeList(pParent, &rc, dwStyle, dwId, dwTarget, LBS_TEXTS | LBS_ROWS,
                                      static_cast<i16>(rc.right - rc.left + 1), itemH);
    list->SetFont(font);
    list->SetTextColours(other, selected);
    return list;
}

CInstallTypeList* LoadListBox(CIniText* pIni, const char* pSection, const char* pKey, CWindow* pParent,
                              u32 dwStyle, u32 dwId, u32 dwTarget)
{
    return FromEntry(pIni, pSection, pKey,
                     [&](const char* value) { return MakeListBox(pParent, value, dwStyle, dwId, dwTarget); });
}

CEditCtl* MakeEditLine(CWindow* pParent, const char* pValue, char* pBuffer, u32 dwCapacity, u32 dwStyle, u32 dwId,
                       u32 dwTarget)
{
    TControlHead h;
    if (!ReadControlHead(pValue, pParent, [](u32 n) { return n >= 4; }, &h))
        return nullptr;
    const CTokens& t = h.t;
    const TRect& rc = h.rc;
    CFont* font = h.font;
    const u32 text = h.colour1, selection = h.colour2;
    // Without a width of its own a line scrolls sideways to take a longer
    // text, as long as the buffer holds it: a name cut at the field's edge
    // without a sign would install where nobody typed. A text of several
    // lines wraps at the control's width.
    const i16 width = t.Count() > 4               ? static_cast<i16>(TextToNum(t[4]))
                      : (dwStyle & EDS_MULTILINE) ? static_cast<i16>(rc.right - rc.left + 1)
                                                  : kUnlimitedLineWidth;
    auto* edit = new CEditCtl(pParent, &rc, dwStyle | WS_SETCURSOR, dwId);
    edit->SetTargetId(dwTarget);
    edit->Setup(pBuffer, dwCapacity, font, text, SETUP_NOCOLOUR, width, selection);
    edit->SetWindowCursor(g_pCurIBeam);
    return edit;
}

CEditCtl* LoadEditLine(CIniText* pIni, const char* pSection, const char* pKey, CWindow* pParent, char* pBuffer,
                       u32 dwCapacity, u32 dwStyle, u32 dwId, u32 dwTarget)
{
    return FromEntry(pIni, pSection, pKey, [&](const char* value) {
        return MakeEditLine(pParent, value, pBuffer, dwCapacity, dwStyle, dwId, dwTarget);
    });
}

namespace {

// Deletes a bar that MakeScrollBar made, with its two buttons.
void DeleteScrollBar(CUIScroll* bar)
{
    for (CUIButton* button : BarButtons(bar))
        delete button;
    delete bar;
}

// The tree boxes draw with pixels of the surface, where every other control
// maps its colours at its paint: a colour of install.ini (a base colour, or
// red, green and blue when the setup has no palette) is mapped here for the
// window's back buffer, so that no colour reaches it unmapped.
u32 SurfacePixel(CWindow* window, u32 colour)
{
    CDesktop* desktop = window->GetDesktop();
    COSWindow* os = desktop ? desktop->GetOSWindow() : nullptr;
    if (!os || !os->m_pBackBuffer)
        return colour;
    CMemoryDC dc(os->m_pBackBuffer);
    return SetupColourPixel(&dc, colour);
}

// The pictures a tree view shows, owned by the tree (its destroy callback
// frees them).
struct TTreePictures {
    std::vector<std::unique_ptr<CBitmap>> owned;
    TDirTreeBitmaps dir{};

    CBitmap* Keep(CBitmap* b)
    {
        owned.emplace_back(b);
        return b;
    }
};

void DeleteTreePictures(CUIControl* control)
{
    delete reinterpret_cast<TTreePictures*>(control->GetUserData());
    control->SetUserData(0);
}

// A picture entry of the section ("0" or missing: none); false when it
// names a bitmap that does not load.
bool OptionalPicture(CIniText* ini, const char* section, const char* key, TTreePictures* pics, CBitmap** out)
{
    *out = nullptr;
    std::string name;
    if (ReadIniValue(ini, section, key, &name, 255) != ERR_NOERR || name == "0" || name.empty())
        return true;
    CBitmap* b = LoadBitmapFile(name.c_str());
    if (!b) {
        ShowSetupMessage(ERR_LOADBMP, {name});
        return false;
    }
    *out = pics->Keep(b);
    return true;
}

CCommonTreeBox* BuildTree(CIniText* ini, const char* section, CWindow* parent, bool components, TTreeNode* root,
                          u32 style, u32 id, u32 target)
{
    std::string value;
    if (ReadIniValue(ini, section, "TREEVIEW", &value) != ERR_NOERR) {
        ShowSetupMessage(ERR_MISSSEC, {section, "TREEVIEW"});
        return nullptr;
    }
    CTokens t(value.c_str());
    if (t.Count() < (components ? 10u : 8u)) {
        ShowSetupMessage(ERR_SYNTAXERROR, {value});
        return nullptr;
    }
    TRect rc{};
    if (!ParseRect(t[0], &rc, 0, 0, nullptr, false)) {
        ShowSetupMessage(ERR_COORD, {"TREEVIEWRECT"});
        return nullptr;
    }
    OffsetRect(&rc, parent->Rect().left, parent->Rect().top);
    CTokens icon(t[1]);
    if (icon.Count() != 2 || TextToNum(icon[1]) < 1) {
        ShowSetupMessage(ERR_SYNTAXERROR, {t[1]});
        return nullptr;
    }
    auto pics = std::make_unique<TTreePictures>();
    CBitmap* nodeIcon = LoadBitmapFile(icon[0]);
    if (!nodeIcon) {
        ShowSetupMessage(ERR_LOADBMP, {icon[0]});
        return nullptr;
    }
    pics->Keep(nodeIcon);
    u32 colours[3] = {};
    for (u32 i = 0; i < 3; ++i)
        if (!Colour(t[2 + i], value.c_str(), &colours[i]))
            return nullptr;
    CFont* font = FontToken(t[5]);
    const i16 rowHeight = static_cast<i16>(TextToNum(t[6]) & 0xFF), indent = static_cast<i16>(TextToNum(t[7]) & 0xFF);
    CUIScroll* bar = LoadScrollBar(ini, section, "SCROLLBARVER", parent, false, WS_VISIBLE, TREEVIEW_VSCROLL, id);
    if (!bar)
        return nullptr;
    // The bar and its buttons are the parent's children already: a tree
    // that is not made takes them away again.
    auto fail = [bar]() -> CCommonTreeBox* {
        DeleteScrollBar(bar);
        return nullptr;
    };
    const i16 columns = static_cast<i16>(TextToNum(icon[1]));
    // The chosen row shows on the selection colour the definition names.
    style |= TS_DRAWSELECTION;
    CCommonTreeBox* tree = nullptr;
    ERR err = ERR_UNKNOWN;
    if (components) {
        CBitmap* checks = LoadBitmapFile(t[8]);
        if (!checks) {
            ShowSetupMessage(ERR_LOADBMP, {t[8]});
            return fail();
        }
        pics->Keep(checks);
        // The check boxes take a margin column one check mark wide, left of
        // the rows' buttons.
        const i32 checkColumns = std::max<i32>(TextToNum(t[9]), 1);
        const i16 margin = static_cast<i16>(std::min<i32>(checks->GetWidth() / checkColumns, 255));
        auto* c = new CComponentTree(parent, &rc, style, id, target);
        err = c->Setup(checks, margin, font, root, nodeIcon, colours[2], rowHeight, indent, columns, 0, bar, nullptr);
        tree = c;
    } else {
        if (!OptionalPicture(ini, section, "VT_FIXED", pics.get(), &pics->dir.pFixed) ||
            !OptionalPicture(ini, section, "VT_REMOTE", pics.get(), &pics->dir.pRemote) ||
            !OptionalPicture(ini, section, "VT_DIRECTORY", pics.get(), &pics->dir.pFolder))
            return fail();
        // Fixed and network drives, and their folders.
        pics->dir.dwMasks = (VF_FIXED | VF_REMOTE) | (u32{FA_DIRECTORY} << 16);
        auto* d = new CDirTreeBox(parent, &rc, style, id, target);
        err = d->Setup(&pics->dir, font, nodeIcon, colours[2], rowHeight, indent, columns, 0, bar, nullptr, 0);
        tree = d;
    }
    tree->SetUserData(reinterpret_cast<uintptr_t>(pics.release()));
    tree->SetDestroyCallback(DeleteTreePictures);
    if (err != ERR_NOERR) {
        delete tree;
        return fail();
    }
    tree->SetTextPixel(SurfacePixel(parent, colours[0]));
    tree->SetSelPixel(SurfacePixel(parent, colours[1]));
    return tree;
}

}  // namespace

CCommonTreeBox* LoadTreeView(CIniText* pIni, const char* pSection, CWindow* pParent, bool bComponents,
                             TTreeNode* pRoot, u32 dwStyle, u32 dwId, u32 dwTarget)
{
    CCommonTreeBox* tree = BuildTree(pIni, pSection, pParent, bComponents, pRoot, dwStyle, dwId, dwTarget);
    if (!tree)
        ShowSetupMessage(29, {bComponents ? pSection : "Browse"});
    return tree;
}
