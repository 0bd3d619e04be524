// The remaining natives: drawing into sprites, pixels, texts, the user and
// the date, volume, paths, pictures, the pointer, recording, file names,
// the palette, stopping activity, stopwatch, simulated clicks, the build.
//
// DisableAll and SimClick run handlers (deactivations, animation stops,
// clicks), and a handler may release any world object: they take their
// objects first and ask before each call whether the object still lives.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/animobj.h"
#include "game/gamesound.h"
#include "game/lentpalette.h"
#include "game/mainloop.h"
#include "game/natives/natives.h"
#include "game/planeview.h"
#include "game/runstate.h"
#include "game/signin.h"
#include "game/sprite.h"
#include "game/textobj.h"
#include "game/timerobj.h"
#include "game/visobj.h"
#include "game/world.h"
#include "game/zbuffer.h"
#include "srclib/core/debug.h"
#include "srclib/core/random.h"
#include "srclib/gfx/bmp.h"
#include "srclib/gfx/memdc.h"
#include "srclib/win/desktop.h"
#include "srclib/win/oswnd.h"

u32 g_dwTimeRef = 0;

namespace {

// Script coordinates come as ints; the drawing calls take 16 bits.
i16 Coord(i32 v) { return static_cast<i16>(std::clamp<i32>(v, -32768, 32767)); }

// The image of the named visual object, null without one.
CBitmap* ImageOf(const char* pszName)
{
    CVVisualObject* o = FindWorldObjectOf<CVVisualObject>(pszName);
    return o ? o->GetImage() : nullptr;
}

// The fixed channels that Mute empties.
constexpr u16 kMutedChannels = 8;

// The row of the darkest palette index in the column between top and
// bottom; of several such rows the one nearest the reference, the upper one
// of two at the same distance. -1 for a column or range the picture refuses.
i32 FindPathRow(CBitmap* pPicture, i32 column, i32 top, i32 bottom, i32 reference)
{
    if (!pPicture || pPicture->GetFormat() != PF_8)
        return -1;
    // Column 0 is refused with those outside the picture.
    if (column <= 0 || column >= pPicture->GetWidth())
        return -1;
    const i32 height = pPicture->GetHeight();
    if (top < 1)
        top = 0;
    if (bottom >= height - 1)
        bottom = height - 1;
    if (!(top < reference && reference < bottom))
        return -1;
    CBitmapPixels pixels(pPicture);
    if (!pixels)
        return -1;
    u32 darkest = 255;
    i32 row = -1;
    for (i32 y = top; y < bottom; ++y) {
        const u32 v = *pixels.At(column, y);
        if (v < darkest) {
            darkest = v;
            row = y;
        } else if (v == darkest && row >= 0 && std::abs(y - reference) < std::abs(row - reference)) {
            row = y;
        }
    }
    return row;
}

// A picture of the view as the screen shows it, the size of its
// background and in the background's palette, saved as a BMP file.
void SaveViewPicture(CVPlaneViewWindow* pView, const char* pszFile)
{
    CZObj* background = pView->GetBackground();
    CBitmap* picture = background ? background->GetImage() : nullptr;
    if (!picture)
        return;
    CBitmap shot;
    if (shot.Create(picture->GetWidth(), picture->GetHeight(), PF_8, nullptr) == ERR_NOERR) {
        // The palette stays the background's.
        const CLentPalette lent(&shot, picture->GetPalette());
        {
            CMemoryDC dc(&shot);
            // The view draws itself where it lies on the screen: the
            // picture starts at the view's corner and takes in the whole
            // background, also where a smaller view rectangle cuts it.
            const TRect& rc = pView->Rect();
            TRect whole;
            SetRectWH(&whole, rc.left, rc.top, picture->GetWidth(), picture->GetHeight());
            dc.OffsetOrigin(static_cast<i16>(-rc.left), static_cast<i16>(-rc.top));
            pView->Draw(&dc, &whole);
        }
        BMPSave(pszFile, &shot, 0);
    }
}

// What DisableAll stops, taken before any handler runs: the active objects
// of the view's array, and the z-buffer's objects in list order.
struct TActivity {
    std::vector<CVObject*> nonVisual;
    std::vector<CVVisualObject*> stacked;
};
TActivity ActivityOf(CVPlaneViewWindow* pView)
{
    TActivity all;
    for (u16 i = 0; i < pView->GetObjectCount(); ++i)
        if (CVObject* o = pView->GetObject(i); o && o->IsActive())
            all.nonVisual.push_back(o);
    if (const ZBuffer* zb = pView->GetZBuffer())
        for (const TZNode* n = zb->GetDrawHead(); n; n = n->pNext)
            if (auto* v = KindCast<CVVisualObject>(n->pObj))
                all.stacked.push_back(v);
    return all;
}

}  // namespace

// ---- texts and file names ----

u8* N349_StrLeft(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    NativeStr text = a.Str();
    const i32 n = std::max(a.Int(), 0);
    u32 len = 0;
    const char* p = ScriptStrTextLen(text.Ref(), &len);
    if (!text.Text())
        return a.Str(0);
    // More than the text has: the text itself.
    if (static_cast<u32>(n) > len)
        return a.Str(text.Take());
    return a.Str(ScriptStrJoin(p, static_cast<u32>(n), "", 0));
}

u8* N350_StrRight(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    NativeStr text = a.Str();
    const i32 n = std::max(a.Int(), 0);
    u32 len = 0;
    const char* p = ScriptStrTextLen(text.Ref(), &len);
    if (!text.Text() || static_cast<u32>(n) > len)
        return a.Str(0);
    return a.Str(ScriptStrJoin(p + n, len - static_cast<u32>(n), "", 0));
}

u8* N416_MakeFN(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 12);
    std::string joined;
    for (int i = 0; i < 3; ++i) {
        const NativeStr part = a.Str();
        if (part.Text())
            joined += part.Text();
    }
    // A join too long for a script string is the null string.
    return a.Str(ScriptStrCreate(joined.c_str()));
}

// ---- pictures ----

u8* N402_DrawSprite(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 28);
    const NativeStr sprite = a.Str();
    const NativeStr source = a.Str();
    const i16 x = Coord(a.Int()), y = Coord(a.Int()), sx = Coord(a.Int()), sy = Coord(a.Int());
    const u32 transparent = static_cast<u32>(a.Int());
    CVSprite* target = FindWorldObjectOf<CVSprite>(sprite.Text());
    CBitmap* into = target ? target->GetImage() : nullptr;
    CBitmap* from = ImageOf(source.Text());
    if (!into || !from)
        return a.Void();
    CMemoryDC dc(into);
    dc.DrawBitmap(from, x, y, from->GetWidth(), from->GetHeight(), sx, sy, transparent, TColorMap::None());
    return a.Void();
}

u8* N403_GetPixel(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 12);
    const NativeStr name = a.Str();
    const i32 x = a.Int(), y = a.Int();
    CBitmap* image = ImageOf(name.Text());
    if (!image || x < 0 || y < 0 || x >= image->GetWidth() || y >= image->GetHeight())
        return a.Int(-1);
    return a.Int(static_cast<i32>(image->GetPixel(static_cast<i16>(x), static_cast<i16>(y))));
}

u8* N411_SaveBmp(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    const NativeStr name = a.Str();
    const NativeStr file = a.Str();
    CBitmap* image = ImageOf(name.Text());
    // The file takes the old one's place only when it is whole.
    if (image && file.Text())
        BMPSave(file.Text(), image, 0);
    return a.Void();
}

u8* N422_Snapshot(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    const NativeStr file = a.Str();
    CVPlaneViewWindow* view = CurrentPlaneView();
    if (view && file.Text())
        SaveViewPicture(view, file.Text());
    return a.Void();
}

u8* N417_GetImage(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    const NativeStr name = a.Str();
    const CAnim* anim = FindWorldObjectOf<CAnim>(name.Text());
    return a.Str(ScriptStrCreate(anim ? anim->GetImageName() : ""));
}

u8* N418_FixColor(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 16);
    const i32 index = a.Int();
    TColorRec c{};
    c.red = static_cast<u8>(a.Int());
    c.green = static_cast<u8>(a.Int());
    c.blue = static_cast<u8>(a.Int());
    COSWindow* os = g_pRootView ? g_pRootView->GetOSWindow() : nullptr;
    if (!os || index < 0)
        return a.Void();
    CPalette palette;
    if (os->GetPalette(&palette) == ERR_NOERR && palette.SetEntry(static_cast<u32>(index), &c) == ERR_NOERR)
        os->SetPalette(&palette, 0, 0, -1);
    return a.Void();
}

u8* N410_HPathFind(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 16);
    const i32 column = a.Int(), top = a.Int(), bottom = a.Int(), reference = a.Int();
    CVPlaneViewWindow* view = CurrentPlaneView();
    CZObj* background = view ? view->GetBackground() : nullptr;
    return a.Int(FindPathRow(background ? background->GetImage() : nullptr, column, top, bottom, reference));
}

// ---- text objects ----

u8* N404_TextOut(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    const NativeStr name = a.Str();
    const NativeStr text = a.Str();
    CText* t = FindWorldObjectOf<CText>(name.Text());
    if (t && text.Text())
        t->SetText(text.Text());
    return a.Void();
}

u8* N405_SetTextHLChar(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 12);
    const NativeStr name = a.Str();
    const i32 letter = a.Int(), colour = a.Int();
    CText* t = FindWorldObjectOf<CText>(name.Text());
    if (!t) {
        TracePrintf("C++ : SetTextChar: can't find %s\n", name.Text() ? name.Text() : "");
        return a.Void();
    }
    t->SetHighlight(static_cast<u32>(letter), colour);
    t->Redraw();
    return a.Void();
}

// ---- the user, the date, sound and the pointer ----

// The signed-in player's name; the null string before anyone signed in.
u8* N406_GetUserID(u8* sp, ScriptArg) { return NativeArgs(sp, 0).Str(g_szUserID ? ScriptStrCreate(g_szUserID) : 0); }

u8* N407_GetDate(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 12);
    const SRef year = a.Addr(), month = a.Addr(), day = a.Addr();
    u16 y = 0, m = 0, d = 0;
    GetToday(&y, &m, &d);
    NativeSetInt(year, y);
    NativeSetInt(month, m);
    NativeSetInt(day, d);
    return a.Void();
}

u8* N408_GetMasterVolume(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    const SRef left = a.Addr(), right = a.Addr();
    u16 l = 0, r = 0;
    if (g_pMixer && g_pMixer->GetVolume(&l, &r) == ERR_NOERR) {
        NativeSetInt(left, l);
        NativeSetInt(right, r);
    }
    return a.Void();
}

u8* N409_SetMasterVolume(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    const i32 left = a.Int(), right = a.Int();
    if (g_pMixer)
        g_pMixer->SetVolume(static_cast<u16>(left), static_cast<u16>(right));
    return a.Void();
}

u8* N412_SetMousePos(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    // The vertical position comes first.
    const i16 y = Coord(a.Int()), x = Coord(a.Int());
    if (g_pRootView)
        MoveCursorToPoint(g_pRootView, TPoint{x, y});
    return a.Void();
}

u8* N415_Record(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    const NativeStr file = a.Str();
    // The main loop or a click in the view ends it and runs the view's
    // "OnRecordStop".
    if (file.Text())
        StartRecording(file.Text());
    return a.Void();
}

u8* N421_NOP(u8* sp, ScriptArg)
{
    // Long scripts call it so that the sound does not run dry meanwhile.
    if (g_pMixer && g_pMixer->m_bRunning) {
        const i32 was = g_bInMixerStep;
        g_bInMixerStep = 1;
        g_pMixer->Process();
        g_bInMixerStep = was;
    }
    g_dwAnimClock = GameClock();
    return sp;
}

u8* N423_Mute(u8* sp, ScriptArg)
{
    for (u16 i = 0; i < kMutedChannels; ++i)
        EmptyChannel(i);
    return sp;
}

// ---- the view's activity, the pointer's object and clicks ----

u8* N419_DisableAll(u8* sp, ScriptArg)
{
    CVPlaneViewWindow* view = CurrentPlaneView();
    if (g_bActivityDisabled || !view)
        return sp;
    // Handlers that the stops run cannot start anything meanwhile.
    g_bActivityDisabled = 1;
    const TActivity all = ActivityOf(view);
    for (CVObject* o : all.nonVisual) {
        const auto* timer = KindCast<CVTimerObj>(o);
        if (IsLive(o) && !(timer && timer->IsSafe()))
            o->SetActive(0);
    }
    for (CVVisualObject* o : all.stacked) {
        auto* anim = KindCast<CAnim>(o);
        if (!IsLive(o) || (anim && anim->IsSafe()))
            continue;
        o->SetActive(0);
        if (anim && IsLive(anim) && !anim->IsStopped())
            anim->Play(false);
    }
    g_bActivityDisabled = 0;
    return sp;
}

u8* N420_GetMouseOver(u8* sp, ScriptArg)
{
    CVPlaneViewWindow* view = CurrentPlaneView();
    const CVVisualObject* over = view ? view->GetRolloverObject() : nullptr;
    return NativeArgs(sp, 0).Str(ScriptStrCreate(over ? over->GetName() : ""));
}

u8* N427_SimClick(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 12);
    const NativeStr name = a.Str();
    TPoint pt{Coord(a.Int()), Coord(a.Int())};
    CVPlaneViewWindow* view = CurrentPlaneView();
    if (!view)
        return a.Void();
    CVVisualObject* target = nullptr;
    if (!name.Text() || !*name.Text()) {
        const TPoint desktop{static_cast<i16>(pt.x + view->Rect().left), static_cast<i16>(pt.y + view->Rect().top)};
        target = view->ObjectAtPoint(&desktop, &pt, nullptr);
        if (!target)
            return a.Void();
        pt.x = static_cast<i16>(pt.x - target->GetObjRect().left);
        pt.y = static_cast<i16>(pt.y - target->GetObjRect().top);
    } else {
        target = FindWorldObjectOf<CVVisualObject>(name.Text());
        if (!target)
            return a.Void();
    }
    CVisualRef held(target);
    // The name goes to the script as a copy: the handler may end the object.
    const std::string targetName = target->GetName();
    CVObject::CallHandler(view, "OnClick", "void, int, int, str",
                          {ScriptCallArg::Int(pt.x), ScriptCallArg::Int(pt.y), ScriptCallArg::Str(targetName.c_str())});
    if (held.Get() && IsLive(held.Get()))
        CVObject::CallHandler(held.Get(), "OnLButtonDown", "void, int x, int y",
                              {ScriptCallArg::Int(pt.x), ScriptCallArg::Int(pt.y)});
    return a.Void();
}

// ---- the stopwatch ----

u8* N424_InitTime(u8* sp, ScriptArg)
{
    g_dwTimeRef = GameClock();
    return sp;
}

u8* N425_GetTime(u8* sp, ScriptArg)
{
    const u32 now = GameClock();
    const u32 elapsed = now - g_dwTimeRef;
    g_dwTimeRef = now;
    return NativeArgs(sp, 0).Int(static_cast<i32>(elapsed));
}

// ---- the build ----

// The build label and the platform: content compares the platform's name.
u8* N428_GetExeVer(u8* sp, ScriptArg) { return NativeArgs(sp, 0).Str(ScriptStrCreate("QT GMC6")); }
u8* N429_Platform(u8* sp, ScriptArg) { return NativeArgs(sp, 0).Str(ScriptStrCreate("PC")); }
