// Natives of views and objects: view changes, the cursor and the examine
// text, state values and data values of objects, moving and placing visual
// objects, handlers run by name, switching objects on and off and making
// objects from templates.
//
// Handlers that these natives run (Exec, Update, Activate's SetActive, a
// created object's Enter) may release any world object, also one that a
// walk over several objects has still to come to. Such walks take their
// objects first and ask before each call whether the object still lives.
#include <cstring>
#include <string>
#include <vector>

#include "game/natives/natives.h"
#include "game/planeview.h"
#include "game/project.h"
#include "game/valuebase.h"
#include "game/viewchange.h"
#include "game/viewset.h"
#include "game/viewwnd.h"
#include "game/visobj.h"
#include "game/world.h"

namespace {

// Every live object of that name, in list order.
std::vector<CVObject*> AllNamed(const char* pszName)
{
    std::vector<CVObject*> found;
    for (CVObject* o = FindWorldObject(pszName); o; o = FindWorldObject(pszName, o))
        found.push_back(o);
    return found;
}

CVPlaneViewWindow* PlaneViewOf(CVVisualObject* pObject)
{
    return pObject ? KindCast<CVPlaneViewWindow>(pObject->GetOwnerView()) : nullptr;
}

u8* ChangeView(u8* sp, u32 dwDissolve)
{
    NativeArgs a(sp, 12);
    const NativeStr view = a.Str();
    const i16 x = static_cast<i16>(a.Int());
    const i16 y = static_cast<i16>(a.Int());
    // The dissolve keeps the old picture on the screen until it runs.
    if (view.Text())
        RequestViewChange(view.Text(), PackViewPoint(x, y), dwDissolve, dwDissolve == 0);
    return a.Void();
}

// The value readers: the value of that key and type in the object's data,
// else its template's, into the out-argument; false, the argument
// unchanged, when there is none.
bool ReadLong(CVObject* pObject, const char* pszKey, SRef out)
{
    ERR err = ERR_UNKNOWN;
    const i32 v = pObject && pszKey ? pObject->GetLong(pszKey, &err) : 0;
    return err == ERR_NOERR && NativeSetInt(out, v);
}
bool ReadPoint(CVObject* pObject, const char* pszKey, SRef out)
{
    ERR err = ERR_UNKNOWN;
    const TPoint pt = pObject && pszKey ? pObject->GetPoint(pszKey, &err) : TPoint{0, 0};
    return err == ERR_NOERR && NativeSetPoint(out, pt);
}
bool ReadRect(CVObject* pObject, const char* pszKey, SRef out)
{
    ERR err = ERR_UNKNOWN;
    const TRect rc = pObject && pszKey ? pObject->GetRect(pszKey, &err) : TRect{0, 0, -1, -1};
    return err == ERR_NOERR && NativeSetRect(out, rc);
}
bool ReadString(CVObject* pObject, const char* pszKey, SRef out)
{
    const char* text = pObject && pszKey ? pObject->GetString(pszKey) : nullptr;
    return text && NativeSetStr(out, text);
}

// The handle of a container in the object's own data only: a template's
// sub-container is shared by every object made from it.
bool ReadOwnHandle(CVObject* pObject, const char* pszKey, SRef out)
{
    CContainer* own = pObject ? pObject->GetContainer() : nullptr;
    const TVBRecord* rec = own && pszKey ? own->FindByName(pszKey, VBT_CONTAINER) : nullptr;
    return rec && NativeSetInt(out, static_cast<i32>(rec->Handle()));
}

// A reader's native of the current object (key, out) and of a named one
// (name, key, out).
using TValueReader = bool (*)(CVObject* pObject, const char* pszKey, SRef out);
template <TValueReader Read>
u8* ReadOfCurrent(u8* sp)
{
    NativeArgs a(sp, 8);
    const NativeStr key = a.Str();
    return a.Bool(Read(CurrentObject(), key.Text(), a.Addr()));
}
template <TValueReader Read>
u8* ReadOfNamed(u8* sp)
{
    NativeArgs a(sp, 12);
    const NativeStr name = a.Str();
    const NativeStr key = a.Str();
    return a.Bool(Read(FindWorldObject(name.Text()), key.Text(), a.Addr()));
}

// Runs the handler with signature "void". The name is copied: the handler
// keeps it as the running handler's name, and the script's string may go.
void RunHandler(CVObject* pObject, const char* pszHandler)
{
    const std::string name(pszHandler);
    CVObject::CallHandler(pObject, name.c_str(), "void", nullptr, 0);
}

// Makes the object of the container of that name in the holder's data (its
// own, then its template's) when the container is left to scripts (its
// "NoAutoLoad" is present); null when there is none or it cannot be made.
CVObject* CreateFromHolder(CVObject* pHolder, const char* pszName)
{
    CValueBase* vb = g_pWorld->GetValueBase();
    const u32 h = pHolder->GetHandle(pszName);
    CContainer* c = h && vb ? vb->GetContainer(h) : nullptr;
    if (!c)
        return nullptr;
    if (CProject::IsAutoLoad(c)) {
        vb->ReleaseContainer(c);
        return nullptr;
    }
    return g_pWorld->CreateObject(pszName, c, g_pPlaneViewKinds, nullptr);
}

// The visual object's view takes the rectangle; true when it did.
bool Place(CVVisualObject* pObject, const TRect& rc)
{
    CVPlaneViewWindow* view = PlaneViewOf(pObject);
    return view && view->MoveObject(pObject, &rc) == ERR_NOERR;
}

// The visual object's top-left corner to (x, y), its size kept.
bool MoveTo(CVVisualObject* pObject, i16 x, i16 y)
{
    if (!pObject)
        return false;
    TRect rc = pObject->GetObjRect();
    const i16 dx = static_cast<i16>(x - rc.left), dy = static_cast<i16>(y - rc.top);
    rc.left = static_cast<i16>(rc.left + dx);
    rc.right = static_cast<i16>(rc.right + dx);
    rc.top = static_cast<i16>(rc.top + dy);
    rc.bottom = static_cast<i16>(rc.bottom + dy);
    return Place(pObject, rc);
}

bool GetPos(CVVisualObject* pObject, SRef out) { return pObject && NativeSetRect(out, pObject->GetObjRect()); }

}  // namespace

u8* N200_GoToView(u8* sp, ScriptArg) { return ChangeView(sp, 0); }

u8* N201_StartConversation(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    a.Str();
    return a.Void();
}

u8* N202_SetCursor(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    const NativeStr name = a.Str();
    if (g_pWorld && name.Text())
        g_pWorld->SetCursor(name.Text());
    return a.Void();
}

u8* N203_UpdateAll(u8* sp, ScriptArg)
{
    std::vector<CVObject*> all;
    for (CVObject* o = g_pWorld ? g_pWorld->GetFirstObject() : nullptr; o; o = o->GetNext())
        all.push_back(o);
    for (CVObject* o : all)
        if (IsLive(o))
            o->Update();
    return sp;
}

u8* N204_DissolveToView(u8* sp, ScriptArg) { return ChangeView(sp, 1); }

u8* N205_DissolveToImage(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    const NativeStr image = a.Str();
    if (g_pWorld && image.Text())
        g_pWorld->DissolveToImage(image.Text());
    return a.Void();
}

u8* N206_SetExamineText(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    const NativeStr text = a.Str();
    const i32 ms = a.Int();
    if (g_pWorld && text.Text())
        g_pWorld->ShowExamineText(text.Text(), static_cast<u32>(ms));
    return a.Void();
}

u8* N207_GetInt(u8* sp, ScriptArg) { return ReadOfCurrent<ReadLong>(sp); }

u8* N208_GetSubHandle(u8* sp, ScriptArg) { return ReadOfCurrent<ReadOwnHandle>(sp); }

u8* N209_GetStr(u8* sp, ScriptArg) { return ReadOfCurrent<ReadString>(sp); }

u8* N213_UpdateObject(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    const NativeStr name = a.Str();
    if (CVObject* o = FindWorldObject(name.Text()))
        o->Update();
    return a.Void();
}

u8* N214_Update(u8* sp, ScriptArg)
{
    if (CVObject* o = CurrentObject())
        o->Update();
    return sp;
}

u8* N226_GetState(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 0);
    return a.Int(CurrentObject() ? CurrentObject()->GetState() : 0);
}

u8* N227_GetState(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    const NativeStr name = a.Str();
    const CVObject* o = FindWorldObject(name.Text());
    return a.Int(o ? o->GetState() : 0);
}

u8* N228_SetState(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    const i32 v = a.Int();
    if (CVObject* o = CurrentObject())
        o->SetState(v);
    return a.Void();
}

u8* N229_SetState(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    const NativeStr name = a.Str();
    const i32 v = a.Int();
    if (CVObject* o = FindWorldObject(name.Text()))
        o->SetState(v);
    return a.Void();
}

u8* N243_SetExamineText(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    const NativeStr text = a.Str();
    const NativeStr sound = a.Str();
    // Without a sound the text shows alone.
    if (g_pWorld && text.Text())
        g_pWorld->ShowExamineTextWithSound(text.Text(), sound.Text());
    return a.Void();
}

u8* N244_Activate(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 5);
    const NativeStr name = a.Str();
    const bool on = a.Bool();
    if (g_bActivityDisabled)
        return a.Void();
    for (CVObject* o : AllNamed(name.Text()))
        if (IsLive(o) && (o->IsActive() != 0) != on)
            o->SetActive(on ? 1 : 0);
    return a.Void();
}

u8* N245_IsActive(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    const NativeStr name = a.Str();
    for (CVObject* o = FindWorldObject(name.Text()); o; o = FindWorldObject(name.Text(), o))
        if (o->IsActive())
            return a.Bool(true);
    return a.Bool(false);
}

u8* N255_GetInt(u8* sp, ScriptArg) { return ReadOfNamed<ReadLong>(sp); }

u8* N256_GetStr(u8* sp, ScriptArg) { return ReadOfNamed<ReadString>(sp); }

u8* N257_GetPos(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    return a.Bool(GetPos(KindCast<CVVisualObject>(CurrentObject()), a.Addr()));
}

u8* N258_GetPos(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    const NativeStr name = a.Str();
    return a.Bool(GetPos(FindWorldObjectOf<CVVisualObject>(name.Text()), a.Addr()));
}

u8* N259_Move(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    const i16 x = static_cast<i16>(a.Int());
    const i16 y = static_cast<i16>(a.Int());
    return a.Bool(MoveTo(KindCast<CVVisualObject>(CurrentObject()), x, y));
}

u8* N260_Move(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 12);
    const NativeStr name = a.Str();
    const i16 x = static_cast<i16>(a.Int());
    const i16 y = static_cast<i16>(a.Int());
    return a.Bool(MoveTo(FindWorldObjectOf<CVVisualObject>(name.Text()), x, y));
}

u8* N261_GetRect(u8* sp, ScriptArg) { return ReadOfCurrent<ReadRect>(sp); }

u8* N262_GetRect(u8* sp, ScriptArg) { return ReadOfNamed<ReadRect>(sp); }

u8* N263_GetPoint(u8* sp, ScriptArg) { return ReadOfCurrent<ReadPoint>(sp); }

u8* N264_GetPoint(u8* sp, ScriptArg) { return ReadOfNamed<ReadPoint>(sp); }

u8* N265_ShowMouse(u8* sp, ScriptArg)
{
    ShowMousePointer(true);
    return sp;
}

u8* N266_HideMouse(u8* sp, ScriptArg)
{
    ShowMousePointer(false);
    return sp;
}

u8* N269_Exec(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    const NativeStr handler = a.Str();
    const char* text = handler.Text();
    if (!text || text[0] == '\\')
        return a.Void();
    if (text[0] == '/') {
        if (CVViewWindow* view = g_pWorld ? g_pWorld->GetCurrentView() : nullptr)
            RunHandler(view, text + 1);
    } else if (CVObject* o = CurrentObject()) {
        RunHandler(o, text);
    }
    return a.Void();
}

u8* N270_Exec(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    const NativeStr name = a.Str();
    const NativeStr handler = a.Str();
    if (handler.Text())
        for (CVObject* o : AllNamed(name.Text()))
            if (IsLive(o))
                RunHandler(o, handler.Text());
    return a.Void();
}

u8* N272_SetPos(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    const TRect rc = a.Rect();
    return a.Bool(Place(KindCast<CVVisualObject>(CurrentObject()), rc));
}

u8* N273_SetPos(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 12);
    const NativeStr name = a.Str();
    const TRect rc = a.Rect();
    return a.Bool(Place(FindWorldObjectOf<CVVisualObject>(name.Text()), rc));
}

u8* N274_CreateObject(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    const NativeStr arg = a.Str();
    CVViewWindow* view = g_pWorld ? g_pWorld->GetCurrentView() : nullptr;
    if (!arg.Text() || !view || FindWorldObject(arg.Text()))
        return a.Bool(false);
    // The loaders keep the name; the script's string goes with the native.
    const std::string name(arg.Text());
    // The view's data first, then each set around it, the innermost first.
    CVObject* obj = CreateFromHolder(view, name.c_str());
    for (CVViewSet* set = view->GetViewSet(); !obj && set; set = set->GetParent())
        obj = CreateFromHolder(set, name.c_str());
    if (!obj)
        return a.Bool(false);
    // Kept nowhere, an object would never leave nor be released with the
    // view: one that the view does not take goes at once.
    CVVisualObject* visual = KindCast<CVVisualObject>(obj);
    CVPlaneViewWindow* plane = KindCast<CVPlaneViewWindow>(view);
    if (visual && plane) {
        plane->AddObject(visual);
    } else if (visual || view->AddNonVisual(obj) != ERR_NOERR) {
        CGameWorld::ReleaseObject(obj);
        return a.Bool(false);
    }
    obj->Enter();
    return a.Bool(true);
}
