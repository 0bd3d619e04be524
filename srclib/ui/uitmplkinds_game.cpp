// The readers and releasers of the template kinds.
//
// A control's destroy callback runs from the control base's destructor,
// when the derived parts of the control are gone already, so a releaser
// cannot ask the control for its bitmap or font. What a reader takes is
// therefore recorded here, keyed by the control, and the releaser gives back
// exactly that.
#include "srclib/ui/uitmpl.h"

#include <cstdio>
#include <string>
#include <unordered_map>

#include "srclib/core/primitives.h"
#include "srclib/core/ptrpool.h"
#include "srclib/gfx/font.h"
#include "srclib/gfx/image.h"
#include "srclib/gfx/resload.h"
#include "srclib/ui/uibutton.h"
#include "srclib/ui/uiframe.h"
#include "srclib/ui/uilist.h"
#include "srclib/ui/uiscroll.h"
#include "srclib/ui/uitext.h"
#include "srclib/ui/uitreebox.h"

namespace {

// What a reader took for one control.
struct THeld {
    CBitmap* bitmap = nullptr;  // given back as type 9
    CFont* font = nullptr;      // given back as type 10
    CImage* image = nullptr;    // deleted
    void* buffer = nullptr;     // freed to g_pPtrPool
};

// The table is made at first use. Its key is the address of the CUIControl part, which a derived
// pointer converts to on insertion and which the destroy callback receives, so the lookup does not
// touch the dying control.
std::unordered_map<const CUIControl*, THeld>& Held()
{
    static std::unordered_map<const CUIControl*, THeld> held;
    return held;
}

// The resource comes by value, so the caller's own pointer is not cleared and has to be dropped or
// overwritten by the caller.
void GiveBack(u32 type, void* resource)
{
    if (resource && g_pRLCache)
        g_pRLCache->Unload(type, &resource);
}

void Release(CUIControl* control)
{
    auto it = Held().find(control);
    // A control that took nothing has no entry, which is no error.
    if (it == Held().end())
        return;
    // The entry is copied and erased before anything is given back, so a second call for the same
    // control finds nothing to release.
    THeld held = it->second;
    Held().erase(it);
    GiveBack(RT_BITMAP, held.bitmap);
    // The image goes before the font, because a text image made by TmplReadImageButton refers to
    // that font without owning it.
    delete held.image;
    GiveBack(RT_FONT, held.font);
    if (held.buffer)
        g_pPtrPool->Free(held.buffer);
}

// Three 16-bit numbers, all or nothing.
bool GetTriple(TTmplContext* ctx, const char* key, i16 out[3])
{
    char buf[TMPL_VALUE_SIZE];
    if (TmplGetValue(ctx, key, buf, sizeof buf) != ERR_NOERR)
        return false;
    char token[TMPL_VALUE_SIZE];
    const char* p = buf;
    // Collected here first, so that a value such as "1,2" leaves the caller's array untouched.
    i16 v[3];
    for (int i = 0; i < 2; ++i) {
        TmplNextToken(p, token, sizeof token, &p);
        if (!TmplParseI16(token, &v[i]))
            return false;
    }
    if (!TmplParseI16(p, &v[2]))
        return false;
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
    return true;
}

// A missing value and an empty one both give an empty string; present tells them apart where that
// matters, as for a button's "Text" or a scroll bar's "ImageType".
std::string GetText(TTmplContext* ctx, const char* key, bool* present = nullptr)
{
    char buf[TMPL_VALUE_SIZE];
    const bool ok = TmplGetValue(ctx, key, buf, sizeof buf) == ERR_NOERR;
    if (present)
        *present = ok;
    return ok ? std::string(buf) : std::string();
}

// Makes the object of a kind when the caller gave none.
template <class T, class... Args>
ERR Make(CWindow** pp, CWindow* parent, Args... args)
{
    // A reader of a derived kind makes its object first, so when the base readers call Make in
    // turn they find it and merely check its kind. An object of another kind is refused, not
    // replaced. What was made stays in *pp even if the reader fails later.
    if (*pp)
        return KindCast<T>(*pp) ? ERR_NOERR : BADPARAMS;
    if (!parent)
        return BADPARAMS;
    *pp = new T(parent, nullptr, args...);
    return ERR_NOERR;
}

// The ten state records of an image: the plain key for all, then key0 to
// key9 for one each.
template <class T, class Parse>
void ReadRecords(TTmplContext* ctx, const char* key, T (&records)[IMAGE_CELL_RECORDS], Parse parse)
{
    T all;
    if (parse(ctx, key, &all))
        for (T& r : records)
            r = all;
    char numbered[64];
    // A numbered key overrides the plain one for its record, and a missing one leaves the record
    // alone. With FontColor=255,255,255 and FontColor3=128,128,128, record 3 is grey and the other
    // nine are white.
    for (u32 i = 0; i < IMAGE_CELL_RECORDS; ++i) {
        std::snprintf(numbered, sizeof numbered, "%s%u", key, i);
        parse(ctx, numbered, &records[i]);
    }
}

// Calls fn(k) with record k of the image made current.
template <class Fn>
void ForEachRecord(CImage* image, Fn fn)
{
    const i32 gx = image->GetGridX(), gy = image->GetGridY();
    // A grid of one row with a column per record makes cell (k, 0) stand for record k, so fn can
    // use setters that act on the current cell. The image's own grid is put back afterwards, with
    // its first cell current.
    image->SetGrid(static_cast<i32>(IMAGE_CELL_RECORDS), 1);
    for (u32 k = 0; k < IMAGE_CELL_RECORDS; ++k) {
        image->SetCell(static_cast<i32>(k), 0);
        fn(k);
    }
    image->SetGrid(gx, gy);
    image->SetCell(0, 0);
}

}  // namespace

// ---- Releasers ---------------------------------------------------------------------------

void TmplHoldBitmap(CUIControl* c, CBitmap* bitmap)
{
    CBitmap*& held = Held()[c].bitmap;
    // A different bitmap held before is given back here; holding the same one again must not
    // release it. A null bitmap just empties the place.
    if (held != bitmap)
        GiveBack(RT_BITMAP, held);
    held = bitmap;
}

// The releasers share one routine, since the record itself says what was taken; a kind whose
// reader takes nothing more can use any of them.
void TmplReleaseButton(CUIControl* c) { Release(c); }
void TmplReleaseImageButton(CUIControl* c) { Release(c); }
void TmplReleaseFrame(CUIControl* c) { Release(c); }
void TmplReleaseScroll(CUIControl* c) { Release(c); }
void TmplReleaseList(CUIControl* c) { Release(c); }
void TmplReleaseTree(CUIControl* c) { Release(c); }
void TmplReleaseText(CUIControl* c) { Release(c); }

// ---- Readers -------------------------------------------------------------------------------

ERR TmplReadControl(CWindow** pp, CWindow* parent, TTmplContext* ctx)
{
    if (ERR err = Make<CUIControl>(pp, parent, WS_VISIBLE, 0u, 0u, PFNCTLDESTROY(nullptr)))
        return err;
    if (ERR err = TmplReadWindow(pp, parent, ctx))
        return err;
    CUIControl* c = KindCast<CUIControl>(*pp);
    // Derived readers record what they take under the control and rely on this callback to give it
    // back. It comes from the kind in the context, not from the reader that is running.
    c->SetDestroyCallback(ctx->pKind ? ctx->pKind->pfnRelease : nullptr);
    i16 w[3];
    if (GetTriple(ctx, "HAlign", w))
        c->SetHAlign(w[0], w[1], w[2]);
    if (GetTriple(ctx, "VAlign", w))
        c->SetVAlign(w[0], w[1], w[2]);
    u32 v = 0;
    if (TmplGetU32(ctx, "Id", &v))
        c->SetId(v);
    // "Id" above has to be a number, while "TargetId" may also name the section of another object
    // and take that section's "Id".
    if (TmplGetId(ctx, "TargetId", &v))
        c->SetTargetId(v);
    if (TmplGetU32(ctx, "UserData", &v))
        c->SetUserData(v);
    return ERR_NOERR;
}

ERR TmplReadDialog(CWindow** pp, CWindow* parent, TTmplContext* ctx)
{
    if (ERR err = Make<CUIDialog>(pp, parent, 0u))
        return err;
    if (ERR err = TmplReadWindow(pp, parent, ctx))
        return err;
    CUIDialog* d = KindCast<CUIDialog>(*pp);
    TPoint pt;
    if (TmplGetPoint(ctx, "MinSize", &pt))
        d->SetMinSize(pt);
    if (TmplGetPoint(ctx, "MaxSize", &pt))
        d->SetMaxSize(pt);
    // The ids are found in the ini, not among the windows, so "Focus", "Esc" and "Enter" may name
    // children that do not exist yet: TmplLoadObjects reads the dialog before its children.
    u32 id;
    if (TmplGetId(ctx, "Focus", &id))
        d->SetFocusId(id);
    if (TmplGetId(ctx, "Esc", &id))
        d->SetEscId(id);
    if (TmplGetId(ctx, "Enter", &id))
        d->SetEnterId(id);
    return ERR_NOERR;
}

ERR TmplReadButton(CWindow** pp, CWindow* parent, TTmplContext* ctx)
{
    if (ERR err = Make<CUIButton>(pp, parent, WS_VISIBLE, 0u, 0u))
        return err;
    // An error here is kept and returned at the end, but the button is still filled in as far as
    // it can be.
    ERR err = TmplReadControl(pp, parent, ctx);
    CUIButton* b = KindCast<CUIButton>(*pp);
    if (!b)
        return err ? err : BADPARAMS;
    CBitmap* bmp = nullptr;
    // A point of -1, -1 stands for no transparent pixel and survives when the locator has no
    // numbers.
    TPoint pt{-1, -1};
    TmplGetImage(ctx, "Image", &bmp, &pt);
    if (bmp)
        Held()[b].bitmap = bmp;
    i16 rows = 1;
    TmplGetI16(ctx, "Rows", &rows);
    const std::string map = GetText(ctx, "ImageType");
    b->SetImage(bmp, pt.x, pt.y, map.c_str(), rows);
    i16 row;
    if (TmplGetI16(ctx, "InitialRow", &row))
        b->SetRow(row, false);
    return err;
}

ERR TmplReadImageButton(CWindow** pp, CWindow* parent, TTmplContext* ctx)
{
    if (ERR err = Make<CUIImageButton>(pp, parent, WS_VISIBLE, 0u, 0u))
        return err;
    ERR err = TmplReadButton(pp, parent, ctx);
    // The static cast relies on Make above, which made a CUIImageButton or checked that the object
    // given is one; KindCast here proves no more than CUIButton.
    auto* b = static_cast<CUIImageButton*>(KindCast<CUIButton>(*pp));
    if (!b)
        return err ? err : BADPARAMS;
    // The entry is made if TmplReadButton left none. The reference stays valid while the map
    // grows, as an unordered_map moves no elements on a rehash.
    THeld& held = Held()[b];
    const std::string map = GetText(ctx, "ImageType");
    u32 xFrames = 1, yFrames = 1;
    TmplGetU32(ctx, "XFrames", &xFrames);
    TmplGetU32(ctx, "YFrames", &yFrames);
    CImage* image = nullptr;
    auto* bi = held.bitmap ? new CBitmapImage : nullptr;
    if (bi && bi->SetBitmap(held.bitmap, static_cast<i32>(xFrames), static_cast<i32>(yFrames), TRUE) == ERR_NOERR) {
        // The image owns the strip from now on, with the transparent pixel
        // the template names; the button draws through it.
        TPoint pt{-1, -1};
        char name[TMPL_VALUE_SIZE];
        const char* rest = nullptr;
        // TmplReadButton did not keep the transparent point, so the value is read and split once
        // more.
        const std::string value = GetText(ctx, "Image");
        TmplNextToken(value.c_str(), name, sizeof name, &rest);
        if (TmplParsePoint(rest, &pt) && pt.x >= 0 && pt.y >= 0)
            bi->SetProperty(IMGPROP_TRANSPARENT, held.bitmap->GetPixel(pt.x, pt.y));
        // The strip now belongs to the image, so Release must not give it back as well. The base
        // button still points to it and is cleared next.
        held.bitmap = nullptr;
        b->CUIButton::SetImage(nullptr, 0, 0, map.c_str(), 1);
        image = bi;
    } else if (bi) {
        // A grid the strip cannot be cut into: the plain button stays.
        delete bi;
    } else {
        auto* bi = new CButtonImage;
        // Without a bitmap the button is drawn from colours, at the size of its rectangle, which
        // TmplReadWindow has set by now. Records without a colour key stay at zero.
        bi->Setup(RectWidth(b->Rect()), RectHeight(b->Rect()), static_cast<i32>(xFrames), static_cast<i32>(yFrames));
        TColorRec left[IMAGE_CELL_RECORDS] = {}, right[IMAGE_CELL_RECORDS] = {}, fill[IMAGE_CELL_RECORDS] = {};
        ReadRecords(ctx, "ColorLeft", left, TmplGetColor);
        ReadRecords(ctx, "ColorRight", right, TmplGetColor);
        ReadRecords(ctx, "ColorFill", fill, TmplGetColor);
        ForEachRecord(bi, [&](u32 k) { bi->SetColors(&left[k], &right[k], &fill[k]); });
        image = bi;
    }
    void* font = nullptr;
    TmplGetFont(ctx, "Font", RT_FONT, &font);
    bool hasText = false;
    const std::string text = GetText(ctx, "Text", &hasText);
    if (hasText) {
        auto* ti = new CTextImage;
        // The font is locked in the cache and given back by Release, so the text image must not
        // dispose of it.
        ti->SetOwnsFont(FALSE);
        ti->SetText(text.c_str(), static_cast<CFont*>(font), image);
        TColorRec colors[IMAGE_CELL_RECORDS] = {};
        TPoint offsets[IMAGE_CELL_RECORDS] = {};
        ReadRecords(ctx, "FontColor", colors, TmplGetColor);
        ReadRecords(ctx, "TextOffset", offsets, TmplGetPoint);
        ForEachRecord(ti, [&](u32 k) { ti->SetTextStyle(offsets[k], &colors[k]); });
        image = ti;
    }
    held.font = static_cast<CFont*>(font);
    // This records the outermost image: the text image when there is a text, else the one made
    // above. The text image received that one as its third argument.
    held.image = image;
    b->SetImage(image, map.c_str());
    return err;
}

ERR TmplReadFrame(CWindow** pp, CWindow* parent, TTmplContext* ctx)
{
    if (ERR err = Make<CUIFrame>(pp, parent, WS_VISIBLE, 0u, 0u))
        return err;
    ERR err = TmplReadControl(pp, parent, ctx);
    CUIFrame* f = KindCast<CUIFrame>(*pp);
    if (!f)
        return err ? err : BADPARAMS;
    CBitmap* bmp = nullptr;
    TPoint pt{-1, -1};
    TmplGetImage(ctx, "Image", &bmp, &pt);
    TRect cut{0, 0, 0, 0};
    TmplGetRect(ctx, "Dividers", &cut);
    i16 rows = 1;
    TmplGetI16(ctx, "Rows", &rows);
    // Without a picture the frame keeps none and draws nothing.
    if (bmp) {
        // Recorded as soon as it is taken, so the lock is returned with the control whatever
        // SetImage makes of the picture.
        Held()[f].bitmap = bmp;
        f->SetImage(bmp, pt.x, pt.y, rows, cut.left, cut.top, cut.right, cut.bottom);
    }
    i16 row;
    if (TmplGetI16(ctx, "InitialRow", &row))
        f->SetFrame(row, true);
    return err;
}

ERR TmplReadBackground(CWindow** pp, CWindow* parent, TTmplContext* ctx)
{
    if (ERR err = Make<CUIBkgnd>(pp, parent, WS_VISIBLE, 0u, 0u))
        return err;
    if (ERR err = TmplReadControl(pp, parent, ctx))
        return err;
    CUIBkgnd* b = KindCast<CUIBkgnd>(*pp);
    // The two bits are added after the template's "Style" was applied, so a template cannot switch
    // them off.
    b->CWindow::SetStyle(b->Style() | WS_COLORUPDATE | WS_COLORAWARE, false);
    TColorRec fill, frame1, frame2;
    const bool hasFill = TmplGetColor(ctx, "BkColor", &fill);
    const bool has1 = TmplGetColor(ctx, "FrameColor1", &frame1);
    const bool has2 = TmplGetColor(ctx, "FrameColor2", &frame2);
    // A colour that is missing or malformed goes in as null, since its record may be unset or half
    // filled.
    return b->SetColors(hasFill ? &fill : nullptr, has1 ? &frame1 : nullptr, has2 ? &frame2 : nullptr);
}

ERR TmplReadScroll(CWindow** pp, CWindow* parent, TTmplContext* ctx)
{
    if (ERR err = Make<CUIScroll>(pp, parent, WS_VISIBLE, 0u, 0u))
        return err;
    if (ERR err = TmplReadControl(pp, parent, ctx))
        return err;
    CUIScroll* s = KindCast<CUIScroll>(*pp);
    s->ModifyStyle(WS_TRANSPARENT, 0, true);
    CBitmap* thumb = nullptr;
    TPoint pt{-1, -1};
    TmplGetImage(ctx, "Thumb", &thumb, &pt);
    // Recorded before the "ImageType" test below, whose early return would otherwise leave the
    // thumb locked for good.
    if (thumb)
        Held()[s].bitmap = thumb;
    // Without a step button the bar gets id 0, which names none.
    u32 back = 0, forward = 0;
    TmplGetId(ctx, "BackID", &back);
    TmplGetId(ctx, "ForwardID", &forward);
    bool hasMap = false;
    const std::string map = GetText(ctx, "ImageType", &hasMap);
    if (!hasMap)
        return NOTFOUND;
    return s->SetImage(back, forward, thumb, pt.x, pt.y, map.c_str());
}

ERR TmplReadList(CWindow** pp, CWindow* parent, TTmplContext* ctx)
{
    if (!*pp) {
        if (!parent)
            return BADPARAMS;
        *pp = new CUISList(parent, nullptr, 0x32, 0, 0, 0, 12, 12);
    }
    ERR err = TmplReadControl(pp, parent, ctx);
    CUISList* l = KindCast<CUISList>(*pp);
    // The list is not made through Make, so this is where an object of another kind is noticed.
    if (!l)
        return err ? err : BADPARAMS;
    u32 style = l->Style() | WS_TRANSPARENT;
    // A template that names neither bit gets both; one that names either keeps its choice.
    if (!(style & (LS_ICONONLY | LS_TEXTONLY)))
        style |= LS_ICONONLY | LS_TEXTONLY;
    l->CWindow::SetStyle(style, false);
    // One item fills the width of the list less the spacing: a list 200 wide with a spacing of 4
    // gets items 196 wide. The rectangle has to be read before this.
    if (style & LS_SINGLE)
        l->SetItemSize(static_cast<i16>(RectWidth(l->Rect()) - l->GetSpacingX()), l->GetItemHeight());
    // The drawing and measuring routines go together; a list that measures for one layout and
    // draws the other would place its items wrongly.
    if (style & LS_ICONSONTOP) {
        l->ModifyStyle(0, LS_ICONSONTOP, true);
        l->SetItemRoutines(ListDrawIconAbove, ListMeasureIconAbove);
    } else {
        l->SetItemRoutines(ListDrawIconBeside, ListMeasureIconBeside);
    }
    const TColorRec white{255, 255, 255, 0}, black{0, 0, 0, 0};
    // States 4 to 7 are the selected ones, by bit 4 of the loop below. They start as white on
    // black, before the template's colours are read.
    for (u32 s = 4; s < 8; ++s)
        l->SetStateColors(s, white, black);
    for (u32 i = 0; i < 8; ++i) {
        // The bits of the state number spell the key: 4 is Selected, 2 Rollover, 1 Focus. State 5
        // reads "SelectedFocusFontColor" and "SelectedFocusBkColor", state 0 plain "FontColor" and
        // "BkColor". A missing key keeps the state's present colour.
        std::string prefix = std::string(i & 4 ? "Selected" : "") + (i & 2 ? "Rollover" : "") + (i & 1 ? "Focus" : "");
        TColorRec text = l->GetStateTextColor(i), back = l->GetStateBkColor(i);
        TmplGetColor(ctx, (prefix + "FontColor").c_str(), &text);
        TmplGetColor(ctx, (prefix + "BkColor").c_str(), &back);
        l->SetStateColors(i, text, back);
    }
    i16 textOffs = l->GetTextOffs(), iconOffs = l->GetIconOffs();
    TmplGetI16(ctx, "TextOffs", &textOffs);
    TmplGetI16(ctx, "IconOffs", &iconOffs);
    // The current offsets were read first, so a template may give one and keep the other. The icon
    // offset is the first argument.
    l->SetOffsets(iconOffs, textOffs);
    void* font = nullptr;
    if (TmplGetFont(ctx, "Font", RT_FONT, &font)) {
        l->SetFont(static_cast<CFont*>(font));
        Held()[l].font = static_cast<CFont*>(font);
    }
    u32 id;
    if (TmplGetId(ctx, "ScrollID", &id))
        l->SetScrollId(id);
    return err;
}

ERR TmplReadText(CWindow** pp, CWindow* parent, TTmplContext* ctx)
{
    if (ERR err = Make<CUIText>(pp, parent, 0x33u, 0u, 0u))
        return err;
    ERR err = TmplReadControl(pp, parent, ctx);
    CUIText* t = KindCast<CUIText>(*pp);
    if (!t)
        return err ? err : BADPARAMS;
    t->CWindow::SetStyle(t->Style() | WS_TRANSPARENT | WS_COLORUPDATE | WS_COLORAWARE, false);
    i16 width;
    if (TmplGetI16(ctx, "Width", &width))
        t->SetLineWidth(width);
    else if (t->Style() & TS_ALIGN_MASK)
        t->ModifyStyle(TS_AUTOWIDTH, 0, true);
    void* font = nullptr;
    TmplGetFont(ctx, "Font", RT_FONT, &font);
    // 128 bytes unless the template says otherwise; a "BufSize" of 0 leaves the control without a
    // buffer.
    u32 size = 128;
    TmplGetU32(ctx, "BufSize", &size);
    THeld& held = Held()[t];
    held.font = static_cast<CFont*>(font);
    // The text is laid out in lines of the font's height: without a font
    // the control gets no buffer and shows nothing.
    if (font && size) {
        held.buffer = g_pPtrPool->Alloc(size);
        if (held.buffer) {
            // The buffer has to hold a terminated, empty text before the control gets it.
            static_cast<char*>(held.buffer)[0] = 0;
            t->SetBuffer(static_cast<char*>(held.buffer), size, static_cast<CFont*>(font), nullptr);
        }
    }
    // "Text" and "Edit" share this reader, so the type is read again to tell them apart, without
    // regard to case as in the kind lookup.
    if (StrCmpI(GetText(ctx, "Type").c_str(), "Edit") == 0)
        t->CWindow::SetStyle(t->Style() | TS_EDIT, false);
    // The control's own defaults stand for the colours not given.
    TColorRec text{0, 0, 0, 0}, selText{255, 255, 255, 0}, selBk{0, 0, 0, 0};
    TmplGetColor(ctx, "TextColor", &text);
    TmplGetColor(ctx, "SelTextColor", &selText);
    TmplGetColor(ctx, "SelBkColor", &selBk);
    t->SetColors(text, selText, selBk);
    u32 h = 0, v = 0;
    TmplGetId(ctx, "HScrollID", &h);
    TmplGetId(ctx, "VScrollID", &v);
    t->SetScrollIds(h, v);
    bool hasText = false;
    // The initial text comes last, when buffer, font, width and colours are in place.
    const std::string initial = GetText(ctx, "Text", &hasText);
    if (hasText)
        t->SetText(initial.c_str(), true);
    return err;
}

ERR TmplReadTree(CWindow** pp, CWindow* parent, TTmplContext* ctx)
{
    if (ERR err = Make<CCommonTreeBox>(pp, parent, WS_VISIBLE, 0u, 0u))
        return err;
    (*pp)->CWindow::SetStyle((*pp)->Style() | WS_TRANSPARENT, false);
    // The transparent bit was set before this call, unlike in the other readers, so the template's
    // "Style" is applied on top of it.
    ERR err = TmplReadControl(pp, parent, ctx);
    CCommonTreeBox* t = KindCast<CCommonTreeBox>(*pp);
    if (!t)
        return err ? err : BADPARAMS;
    TColorRec c;
    if (TmplGetColor(ctx, "FontColor", &c))
        t->SetTextColor(c);
    if (TmplGetColor(ctx, "SelBkColor", &c))
        t->SetSelColor(c);
    if (TmplGetColor(ctx, "LineColor", &c))
        t->SetLineColor(c);
    // The tree's present ids are the defaults. Its SetScrollIds takes the vertical id first, the
    // text control's the horizontal one.
    u32 h = t->GetHScrollId(), v = t->GetVScrollId();
    TmplGetId(ctx, "HScrollID", &h);
    TmplGetId(ctx, "VScrollID", &v);
    t->SetScrollIds(v, h);
    void* font = nullptr;
    if (TmplGetFont(ctx, "Font", RT_FONT, &font)) {
        t->SetFont(static_cast<CFont*>(font));
        Held()[t].font = static_cast<CFont*>(font);
    }
    CBitmap* icon = nullptr;
    TPoint pt{-1, -1};
    if (TmplGetImage(ctx, "NodeIcon", &icon, &pt)) {
        // The transparent colour is the one found at the given pixel. Both coordinates are needed:
        // "icon,3" leaves y at -1 and the icon gets NO_TRANSPARENT.
        t->SetNodeIcon(icon, pt.x >= 0 && pt.y >= 0 ? icon->GetPixel(pt.x, pt.y) : NO_TRANSPARENT);
        Held()[t].bitmap = icon;
    }
    return err;
}

ERR TmplReadOptionList(CWindow** pp, CWindow* parent, TTmplContext* ctx)
{
    // Making the derived tree here is the whole difference; TmplReadTree then finds an object of a
    // kind it accepts and fills it.
    if (ERR err = Make<COptionTreeBox>(pp, parent, WS_VISIBLE, 0u, 0u))
        return err;
    return TmplReadTree(pp, parent, ctx);
}

// ---- The kind table --------------------------------------------------------------------------

const TTmplKind g_aTmplKinds[] = {
    {"Window", TmplReadWindow, nullptr, g_aTmplStylesWindow},
    {"Control", TmplReadControl, nullptr, g_aTmplStylesControl},
    {"Dialog", TmplReadDialog, nullptr, g_aTmplStylesDialog},
    {"Button", TmplReadButton, TmplReleaseButton, g_aTmplStylesButton},
    {"Frame", TmplReadFrame, TmplReleaseFrame, g_aTmplStylesControl},
    {"Background", TmplReadBackground, nullptr, g_aTmplStylesControl},
    {"Scroll", TmplReadScroll, TmplReleaseScroll, g_aTmplStylesScroll},
    {"List", TmplReadList, TmplReleaseList, g_aTmplStylesList},
    {"Text", TmplReadText, TmplReleaseText, g_aTmplStylesText},
    {"Edit", TmplReadText, TmplReleaseText, g_aTmplStylesText},
    {"Tree", TmplReadTree, TmplReleaseTree, g_aTmplStylesTree},
    {"OptionList", TmplReadOptionList, TmplReleaseTree, g_aTmplStylesTree},
    {"ImageButton", TmplReadImageButton, TmplReleaseImageButton, g_aTmplStylesControl},
    {nullptr, nullptr, nullptr, nullptr},
};
