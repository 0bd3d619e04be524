// Natives of visual objects: image, z, visibility and animation frame of the
// current or a named object, carrying an object on the pointer, and a new
// sound file for a sound object.
#include <cstring>

#include "game/animobj.h"
#include "game/crash.h"
#include "game/natives/natives.h"
#include "game/planeview.h"
#include "game/soundobj.h"
#include "game/visobj.h"
#include "game/world.h"
#include "game/zbuffer.h"

namespace {

// Answers null when the current object is not of kind T; the natives below hand that on, and their
// helpers or getters treat it as nothing to do.
template <class T>
T* Current()
{
    return KindCast<T>(CurrentObject());
}

// Null for a null object as well as for an owner view of another kind, so callers need only test
// the view.
CVPlaneViewWindow* PlaneViewOf(CVVisualObject* pObject)
{
    return pObject ? KindCast<CVPlaneViewWindow>(pObject->GetOwnerView()) : nullptr;
}

// The z value of an object that has none, as the getters answer it.
constexpr i32 NO_Z = 100;

// An image change that a script asked for: an animation tells it from the
// engine's own changes by the flag.
void SetImageByScript(CVVisualObject* pObject, const char* pszImage)
{
    if (!pObject || !pszImage)
        return;
    // The earlier value goes back rather than a plain 0: a call that begins with the flag at 1
    // also leaves it at 1.
    const i32 old = g_bScriptSetsImage;
    g_bScriptSetsImage = 1;
    pObject->SetImage(pszImage);
    g_bScriptSetsImage = old;
}

void SetZ(CVVisualObject* pObject, i32 z)
{
    CVPlaneViewWindow* view = PlaneViewOf(pObject);
    ZBuffer* zb = view ? view->GetZBuffer() : nullptr;
    // A null object has already given a null view and so a null zb, which ends the test before
    // pObject is used. An object that is not in its view's own z-buffer keeps its z.
    if (!zb || pObject->GetZBuffer() != zb)
        return;
    // Only the low eight bits of the script's number count: 300 arrives as 44, -1 as 255.
    zb->SetZ(pObject, static_cast<u8>(z));
    // The object now lies over or under others where it stands.
    view->InvalidateObject(pObject);
}

void SetVisible(CVVisualObject* pObject, bool bOn)
{
    if (CVPlaneViewWindow* view = PlaneViewOf(pObject))
        view->SetObjectVisible(pObject, bOn);
}

void SetFrame(CAnim* pAnim, i32 frame)
{
    if (pAnim)
        pAnim->SetFrame(frame);
}

}  // namespace

u8* N300_SetObjImage(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    // Each read takes the next argument, so the reads follow the script's parameter order. They
    // stand in statements of their own because C++ does not fix the order in which the arguments
    // of one call are evaluated.
    const NativeStr name = a.Str();
    const NativeStr image = a.Str();
    SetImageByScript(FindWorldObjectOf<CVVisualObject>(name.Text()), image.Text());
    return a.Void();
}

u8* N301_SetImage(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    const NativeStr image = a.Str();
    SetImageByScript(Current<CVVisualObject>(), image.Text());
    g_bScriptSetsImage = 0;
    return a.Void();
}

u8* N302_GetID(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 0);
    return a.Str(CurrentObject() ? ScriptStrCreate(CurrentObject()->GetName()) : 0);
}

u8* N303_SetZ(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    SetZ(Current<CVVisualObject>(), a.Int());
    return a.Void();
}

u8* N304_SetObjZ(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    const NativeStr name = a.Str();
    SetZ(FindWorldObjectOf<CVVisualObject>(name.Text()), a.Int());
    return a.Void();
}

u8* N305_GetZ(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 0);
    const CVVisualObject* o = Current<CVVisualObject>();
    // A script also gets 100 when the current object is missing or not visual, so that answer does
    // not prove that there is an object.
    return a.Int(o ? o->GetZ() : NO_Z);
}

u8* N306_GetZ(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    const NativeStr name = a.Str();
    const CVVisualObject* o = FindWorldObjectOf<CVVisualObject>(name.Text());
    return a.Int(o ? o->GetZ() : NO_Z);
}

u8* N307_SetVisible(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 1);
    SetVisible(Current<CVVisualObject>(), a.Bool());
    return a.Void();
}

u8* N308_SetObjVisible(u8* sp, ScriptArg)
{
    // The size counts argument bytes: four for the name and one for the bool.
    NativeArgs a(sp, 5);
    const NativeStr name = a.Str();
    SetVisible(FindWorldObjectOf<CVVisualObject>(name.Text()), a.Bool());
    return a.Void();
}

u8* N309_IsVisible(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 0);
    const CVVisualObject* o = Current<CVVisualObject>();
    // False means hidden or no visual object; the script cannot tell which.
    return a.Bool(o && o->IsVisible());
}

u8* N310_IsObjVisible(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    const NativeStr name = a.Str();
    const CVVisualObject* o = FindWorldObjectOf<CVVisualObject>(name.Text());
    return a.Bool(o && o->IsVisible());
}

u8* N313_SetFrame(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    SetFrame(Current<CAnim>(), a.Int());
    return a.Void();
}

u8* N314_SetObjFrame(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    const NativeStr name = a.Str();
    SetFrame(FindWorldObjectOf<CAnim>(name.Text()), a.Int());
    return a.Void();
}

u8* N315_AttachToCursor(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 12);
    const NativeStr name = a.Str();
    const i16 x = static_cast<i16>(a.Int());
    const i16 y = static_cast<i16>(a.Int());
    CVVisualObject* o = FindWorldObjectOf<CVVisualObject>(name.Text());
    CVPlaneViewWindow* view = PlaneViewOf(o);
    // This covers a name that finds no visual object too, so o is not null below.
    if (!view)
        return a.Bool(false);
    // Whatever attaching does to the current object, the script goes on with the one it had.
    CVObject* const current = g_pCurObject;
    const bool attached = view->AttachToCursor(o, TPoint{x, y});
    g_pCurObject = current;
    return a.Bool(attached);
}

u8* N316_IsAttached(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 0);
    // N315 attaches through the object's owner view, but this asks the current plane view; an
    // object carried in a different view does not count here.
    const CVPlaneViewWindow* view = CurrentPlaneView();
    return a.Bool(view && view->GetAttachedObject());
}

u8* N317_IsAttached(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    const NativeStr name = a.Str();
    const CVPlaneViewWindow* view = CurrentPlaneView();
    const CVVisualObject* attached = view ? view->GetAttachedObject() : nullptr;
    // The comparison is by exact name, not by object, so another object of the same name also
    // answers true. Both null tests must come before strcmp.
    return a.Bool(attached && name.Text() && std::strcmp(attached->GetName(), name.Text()) == 0);
}

u8* N318_DetachFromCursor(u8* sp, ScriptArg)
{
    if (CVPlaneViewWindow* view = CurrentPlaneView()) {
        CVObject* const current = g_pCurObject;
        view->DetachFromCursor(nullptr, nullptr);
        g_pCurObject = current;
    }
    return sp;
}

u8* N319_SetSnd(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    const NativeStr name = a.Str();
    const NativeStr file = a.Str();
    // A report does not end the native: two null arguments give two reports, and a null file then
    // leaves sound null.
    if (!file.Text())
        ReportScriptError("FileName is NULL");
    if (!name.Text())
        ReportScriptError("SndObj is NULL");
    CVSound* sound = file.Text() ? FindWorldObjectOf<CVSound>(name.Text()) : nullptr;
    if (!sound)
        return a.Void();
    // The order matters: switch off, look the object up again, change the file, then Enter() only
    // if the change succeeded. After SetActive the old pointer is just compared with the new
    // lookup until that confirms it.
    if (sound->IsActive())
        sound->SetActive(0);
    // Its handlers may have released the object meanwhile.
    if (FindWorldObjectOf<CVSound>(name.Text()) == sound && sound->ChangeSound(file.Text()) == ERR_NOERR)
        sound->Enter();
    return a.Void();
}
