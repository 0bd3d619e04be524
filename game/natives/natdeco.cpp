// Natives of decorations, the mouse restriction, paint objects, the modal
// level, animations, sprite columns and colours. Each finds its object,
// hands the values on to the kind's operation and, where the kind does not
// do it itself, has the object repainted.
#include <algorithm>
#include <cstring>

#include "game/animobj.h"
#include "game/decofile.h"
#include "game/decoration.h"
#include "game/natives/natives.h"
#include "game/paint.h"
#include "game/planeview.h"
#include "game/sprite.h"
#include "game/world.h"

namespace {

// The plane view that a handler's restriction concerns: the view of the
// current object when it is a visual object, else the current object
// itself when it is a plane view (a handler of the view).
CVPlaneViewWindow* HandlerPlaneView()
{
    CVObject* cur = CurrentObject();
    if (auto* vis = KindCast<CVVisualObject>(cur))
        return KindCast<CVPlaneViewWindow>(vis->GetOwnerView());
    return KindCast<CVPlaneViewWindow>(cur);
}

// The paint object and the sprite of a paint native, found in one pass over
// the world's list: an object of the paint's name is taken as the paint,
// any other of the sprite's name as the sprite, and where several share a
// name the last one counts. Both null unless both are there and of their
// kinds.
struct TPaintPair {
    CPaint* pPaint = nullptr;
    CVSprite* pSprite = nullptr;
};
TPaintPair FindPaintAndSprite(const char* pszPaint, const char* pszSprite)
{
    CVObject* paint = nullptr;
    CVObject* sprite = nullptr;
    if (!g_pWorld || !pszPaint || !pszSprite)
        return {};
    for (CVObject* o = g_pWorld->GetFirstObject(); o; o = o->GetNext()) {
        if (std::strcmp(o->GetName(), pszPaint) == 0)
            paint = o;
        else if (std::strcmp(o->GetName(), pszSprite) == 0)
            sprite = o;
    }
    TPaintPair pair{KindCast<CPaint>(paint), KindCast<CVSprite>(sprite)};
    if (!pair.pPaint || !pair.pSprite)
        return {};
    return pair;
}

// The paint natives that name a sprite: the paint object and the sprite's
// shown image (which PaintSetStamp and PaintSetMap need).
template <class F>
u8* WithPaintAndSprite(u8* sp, bool bNeedImage, F use)
{
    NativeArgs a(sp, 12);
    NativeStr paint = a.Str();
    NativeStr sprite = a.Str();
    const i32 key = a.Int();
    const TPaintPair pair = FindPaintAndSprite(paint.Text(), sprite.Text());
    if (pair.pPaint && (!bNeedImage || pair.pSprite->GetImage()))
        use(pair.pPaint, pair.pSprite->GetImage(), key);
    return a.Void();
}

// The paint natives of one object and no further arguments.
template <class F>
u8* WithPaint(u8* sp, F use)
{
    NativeArgs a(sp, 4);
    NativeStr name = a.Str();
    if (CPaint* paint = FindWorldObjectOf<CPaint>(name.Text()))
        use(paint);
    return a.Void();
}

// The paint natives of one object and a file name (nothing for a null one).
template <ERR (CPaint::*F)(const char*)>
u8* WithPaintFile(u8* sp)
{
    NativeArgs a(sp, 8);
    NativeStr name = a.Str();
    NativeStr file = a.Str();
    CPaint* paint = FindWorldObjectOf<CPaint>(name.Text());
    if (paint && file.Text())
        (paint->*F)(file.Text());
    return a.Void();
}

// The current view re-asks which object is under the pointer.
void RecheckCurrentView()
{
    if (CVViewWindow* view = g_pWorld ? g_pWorld->GetCurrentView() : nullptr)
        view->RecheckRollover(nullptr);
}

void SetModalOf(CVObject* pObject, i32 nValue)
{
    if (auto* vis = KindCast<CVVisualObject>(pObject))
        vis->SetModal(nValue);
    RecheckCurrentView();
}

void PlayAnim(CVObject* pObject, i32 bOn)
{
    if (g_bActivityDisabled)
        return;
    if (auto* anim = KindCast<CAnim>(pObject))
        anim->Play(bOn != 0);
}

void RescaleAnim(CVObject* pObject, i32 a, i32 b)
{
    if (auto* anim = KindCast<CAnim>(pObject))
        anim->SetScale(static_cast<u32>(a), static_cast<u32>(b));
}

void Repaint(CVVisualObject* pObject)
{
    if (CVViewWindow* view = pObject->GetOwnerView())
        view->InvalidateObject(pObject);
}

void SetColumnOf(CVObject* pObject, i32 nColumn)
{
    auto* sprite = KindCast<CVSprite>(pObject);
    if (!sprite)
        return;
    // A column the strip does not have (a negative one too) is refused by
    // the sprite itself.
    sprite->SetColumn(static_cast<u16>(std::clamp<i32>(nColumn, -1, 0xFFFF)));
    Repaint(sprite);
}

i32 ColumnOf(CVObject* pObject)
{
    auto* sprite = KindCast<CVSprite>(pObject);
    return sprite ? sprite->GetColumn() : 0;
}

// A palette index from a script: values outside 0 to 255 match no pixel.
bool IsIndex(i32 n) { return n >= 0 && n <= 255; }

// The replacement in the sprite's shown image, inside the area when given;
// a change is repainted.
void ReplaceInSpriteArea(CVObject* pObject, i32 from, i32 to, const TRect* pArea)
{
    auto* sprite = KindCast<CVSprite>(pObject);
    if (!sprite || from == to || !IsIndex(from))
        return;
    if (sprite->ReplaceColorInImage(static_cast<u8>(from), static_cast<u8>(to), pArea))
        Repaint(sprite);
}

void ReplaceInSprite(CVObject* pObject, i32 from, i32 to) { ReplaceInSpriteArea(pObject, from, to, nullptr); }

// The natives that act on one object, named by their first argument or the
// current one, with one or two ints.
template <void (*F)(CVObject*, i32)>
u8* OfNamed(u8* sp)
{
    NativeArgs a(sp, 8);
    NativeStr name = a.Str();
    const i32 v = a.Int();
    F(FindWorldObject(name.Text()), v);
    return a.Void();
}
template <void (*F)(CVObject*, i32)>
u8* OfCurrent(u8* sp)
{
    NativeArgs a(sp, 4);
    F(CurrentObject(), a.Int());
    return a.Void();
}
template <void (*F)(CVObject*, i32, i32)>
u8* OfNamed(u8* sp)
{
    NativeArgs a(sp, 12);
    NativeStr name = a.Str();
    const i32 v = a.Int();
    const i32 w = a.Int();
    F(FindWorldObject(name.Text()), v, w);
    return a.Void();
}
template <void (*F)(CVObject*, i32, i32)>
u8* OfCurrent(u8* sp)
{
    NativeArgs a(sp, 8);
    const i32 v = a.Int();
    const i32 w = a.Int();
    F(CurrentObject(), v, w);
    return a.Void();
}

}  // namespace

// ---- decorations and the mouse restriction ------------------------------------------

u8* N340_ClearDecoration(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    NativeStr name = a.Str();
    if (CDecoration* deco = FindWorldObjectOf<CDecoration>(name.Text()))
        deco->Clear();
    return a.Void();
}

namespace {
u8* AddDecoration(u8* sp, u32 dwArgBytes, bool bAnimated)
{
    NativeArgs a(sp, dwArgBytes);
    NativeStr name = a.Str();
    const i32 x = a.Int();
    const i32 y = a.Int();
    NativeStr item = a.Str();
    i32 mode = 0, frames = 0, delay = 0;
    if (bAnimated) {
        mode = a.Int();
        frames = a.Int();
        delay = a.Int();
    }
    CDecoration* deco = FindWorldObjectOf<CDecoration>(name.Text());
    if (deco && item.Text())
        deco->AddItem(item.Text(), static_cast<i16>(x), static_cast<i16>(y), static_cast<i16>(mode),
                      static_cast<u16>(frames), static_cast<u16>(delay));
    return a.Void();
}
}  // namespace

u8* N341_AddDecoration(u8* sp, ScriptArg) { return AddDecoration(sp, 16, false); }
u8* N342_AddDecoration(u8* sp, ScriptArg) { return AddDecoration(sp, 28, true); }

u8* N343_GetDecoration(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 16);
    NativeStr name = a.Str();
    const i32 x = a.Int();
    const i32 y = a.Int();
    const SRef out = a.Addr();
    CDecoration* deco = FindWorldObjectOf<CDecoration>(name.Text());
    const char* picked = deco ? deco->RemoveItemAt(static_cast<i16>(x), static_cast<i16>(y)) : nullptr;
    return a.Bool(picked && NativeSetStr(out, picked));
}

u8* N344_SaveDecoration(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 12);
    NativeStr name = a.Str();
    NativeStr file = a.Str();
    const i32 value = a.Int();
    CDecoration* deco = FindWorldObjectOf<CDecoration>(name.Text());
    return a.Bool(deco && file.Text() && SaveDecorationFile(deco, file.Text(), value) == ERR_NOERR);
}

u8* N345_LoadDecoration(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 12);
    NativeStr name = a.Str();
    NativeStr file = a.Str();
    const SRef out = a.Addr();
    CDecoration* deco = FindWorldObjectOf<CDecoration>(name.Text());
    if (!deco || !file.Text())
        return a.Bool(false);
    i32 value = 0;
    bool read = false;
    const ERR err = LoadDecorationFile(deco, file.Text(), &value, &read);
    // The value is the script's once its 4 bytes were read, also when the
    // block after them fails.
    if (read)
        NativeSetInt(out, value);
    return a.Bool(err == ERR_NOERR);
}

u8* N346_SetMRHLine(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 12);
    const i32 y = a.Int();
    const i32 xMin = a.Int();
    const i32 xMax = a.Int();
    if (CVPlaneViewWindow* view = HandlerPlaneView())
        view->SetLineRestriction(static_cast<i16>(y), static_cast<i16>(xMin), static_cast<i16>(xMax));
    return a.Void();
}

u8* N347_SetMRMask(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 12);
    NativeStr name = a.Str();
    const i32 x = a.Int();
    const i32 y = a.Int();
    CVPlaneViewWindow* view = CurrentPlaneView();
    auto* area = FindWorldObjectOf<CVVisualObject>(name.Text());
    if (view && area)
        view->SetAreaRestriction(static_cast<i16>(x), static_cast<i16>(y), area);
    return a.Void();
}

u8* N348_MRRemove(u8* sp, ScriptArg)
{
    if (CVPlaneViewWindow* view = HandlerPlaneView())
        view->RemoveRestriction();
    return sp;
}

// ---- paint ------------------------------------------------------------------------

u8* N351_PaintReset(u8* sp, ScriptArg)
{
    return WithPaint(sp, [](CPaint* p) { p->Reset(); });
}

u8* N352_PaintSetStamp(u8* sp, ScriptArg)
{
    return WithPaintAndSprite(sp, true, [](CPaint* p, CBitmap* b, i32 key) { p->SetStamp(b, key); });
}

u8* N353_PaintSetBrush(u8* sp, ScriptArg)
{
    return WithPaintAndSprite(sp, false, [](CPaint* p, CBitmap* b, i32 key) { p->SetBrush(b, key); });
}

u8* N354_PaintSetFillPattern(u8* sp, ScriptArg)
{
    return WithPaintAndSprite(sp, false, [](CPaint* p, CBitmap* b, i32 key) { p->SetFillPattern(b, key); });
}

u8* N355_PaintSetRubber(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 12);
    NativeStr name = a.Str();
    const i32 w = a.Int();
    const i32 h = a.Int();
    if (CPaint* paint = FindWorldObjectOf<CPaint>(name.Text()))
        paint->SetRubber(static_cast<i16>(w), static_cast<i16>(h));
    return a.Void();
}

u8* N356_PaintSetMap(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    NativeStr paint = a.Str();
    NativeStr sprite = a.Str();
    const TPaintPair pair = FindPaintAndSprite(paint.Text(), sprite.Text());
    if (pair.pPaint && pair.pSprite->GetImage())
        pair.pPaint->SetMap(pair.pSprite->GetImage());
    return a.Void();
}

u8* N357_PaintSetColor(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    NativeStr name = a.Str();
    const i32 colour = a.Int();
    if (CPaint* paint = FindWorldObjectOf<CPaint>(name.Text()))
        paint->SetColor(colour);
    return a.Void();
}

u8* N358_PaintSelectBrush(u8* sp, ScriptArg)
{
    return WithPaint(sp, [](CPaint* p) { p->SelectBrush(); });
}

u8* N359_PaintSelectStamp(u8* sp, ScriptArg)
{
    return WithPaint(sp, [](CPaint* p) { p->SelectStamp(); });
}

u8* N360_PaintSelectFill(u8* sp, ScriptArg)
{
    return WithPaint(sp, [](CPaint* p) { p->SelectFill(); });
}

u8* N361_PaintSelectRubber(u8* sp, ScriptArg)
{
    return WithPaint(sp, [](CPaint* p) { p->SelectRubber(); });
}

u8* N362_PaintFill(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    NativeStr name = a.Str();
    const i32 region = a.Int();
    CPaint* paint = FindWorldObjectOf<CPaint>(name.Text());
    // Region numbers are pixel values of the map: others fill nothing.
    if (paint && IsIndex(region)) {
        paint->Fill(static_cast<u8>(region));
        if (CVViewWindow* view = g_pWorld->GetCurrentView())
            view->InvalidateObject(paint);
    }
    return a.Void();
}

u8* N379_PaintSave(u8* sp, ScriptArg)
{
    return WithPaint(sp, [](CPaint* p) { p->Save(); });
}

u8* N380_PaintSaveImage(u8* sp, ScriptArg) { return WithPaintFile<&CPaint::SaveImage>(sp); }
u8* N381_PaintLoadImage(u8* sp, ScriptArg) { return WithPaintFile<&CPaint::LoadImage>(sp); }

u8* N382_PaintClear(u8* sp, ScriptArg)
{
    return WithPaint(sp, [](CPaint* p) { p->Clear(); });
}

// ---- the modal level, animations, sprite columns and colours ------------------------

u8* N363_SetModal(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    g_nModalLevel = a.Int();
    RecheckCurrentView();
    return a.Void();
}

u8* N364_ChangeModal(u8* sp, ScriptArg) { return OfNamed<SetModalOf>(sp); }
u8* N365_ChangeModal(u8* sp, ScriptArg) { return OfCurrent<SetModalOf>(sp); }

u8* N366_GetModal(u8* sp, ScriptArg) { return NativeArgs(sp, 0).Int(g_nModalLevel); }

u8* N367_PlayAnimation(u8* sp, ScriptArg) { return OfNamed<PlayAnim>(sp); }
u8* N368_PlayAnimation(u8* sp, ScriptArg) { return OfCurrent<PlayAnim>(sp); }
u8* N369_AnimRescale(u8* sp, ScriptArg) { return OfNamed<RescaleAnim>(sp); }
u8* N370_AnimRescale(u8* sp, ScriptArg) { return OfCurrent<RescaleAnim>(sp); }
u8* N371_SetColumn(u8* sp, ScriptArg) { return OfNamed<SetColumnOf>(sp); }
u8* N372_SetColumn(u8* sp, ScriptArg) { return OfCurrent<SetColumnOf>(sp); }

u8* N383_GetColumn(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    NativeStr name = a.Str();
    return a.Int(ColumnOf(FindWorldObject(name.Text())));
}

u8* N384_GetColumn(u8* sp, ScriptArg) { return NativeArgs(sp, 0).Int(ColumnOf(CurrentObject())); }

u8* N373_ReplaceColor(u8* sp, ScriptArg) { return OfCurrent<ReplaceInSprite>(sp); }
u8* N374_ReplaceColor(u8* sp, ScriptArg) { return OfNamed<ReplaceInSprite>(sp); }

u8* N375_RReplaceColor(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 16);
    const i32 from = a.Int();
    const i32 to = a.Int();
    const TRect area = a.Rect();
    ReplaceInSpriteArea(CurrentObject(), from, to, &area);
    return a.Void();
}

u8* N376_RReplaceColor(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 20);
    NativeStr name = a.Str();
    const i32 from = a.Int();
    const i32 to = a.Int();
    const TRect area = a.Rect();
    ReplaceInSpriteArea(FindWorldObject(name.Text()), from, to, &area);
    return a.Void();
}

u8* N377_BReplaceColor(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 12);
    NativeStr name = a.Str();
    const i32 from = a.Int();
    const i32 to = a.Int();
    CVSprite* sprite = FindWorldObjectOf<CVSprite>(name.Text());
    if (sprite && IsIndex(from))
        sprite->ReplaceColorInStrip(static_cast<u8>(from), static_cast<u8>(to));
    return a.Void();
}

u8* N378_PReplaceColor(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 12);
    NativeStr name = a.Str();
    const i32 from = a.Int();
    const i32 to = a.Int();
    if (CVVisualObject* obj = FindWorldObjectOf<CVVisualObject>(name.Text()))
        obj->ReplaceColor(static_cast<u32>(from), static_cast<u32>(to));
    return a.Void();
}
