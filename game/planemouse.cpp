// The plane view's mouse: in play the object under the pointer, the
// rollover events, "OnClick", the object's own events, an object carried on
// the pointer (attach, move, drop with "Accept", detach) and the stop of a
// voice recording; in the tool's edit mode selecting, moving and reshaping
// objects.
//
// A press reaches only the view it was aimed at: a press queued before the
// view became current (while its input is blocked) does nothing, nor does
// its release, and the release of a press held while another view was made
// current does nothing in that view. A burst of presses whose first one
// changed what lies under the pointer (another view, an object that
// appears, an object's look) is one act: ContentAt tells the desktop, which
// keeps the rest of the burst from everyone.
//
// Every handler here runs a script, and a script may release any object,
// the one whose event it handles included. Releasing a visual object clears
// the view's own pointers to it (ForgetObject); an object the dispatch
// holds in a local goes through a CVisualRef and is checked again after
// each handler before it is touched.
#include <cstdio>
#include <cstring>

#include "game/gamesound.h"
#include "game/hotspot.h"
#include "game/planeview.h"
#include "game/runstate.h"
#include "game/world.h"
#include "game/zbuffer.h"
#include "platform/winmsg.h"
#include "srclib/core/timestat.h"

i32 g_bLeftButtonDown = 0;
i32 g_bDetaching = 0;

namespace {

constexpr u16 kSlotSetRect = 10;

const char* const kViewEventSignature = "void, int, int, str";

bool KeyHeld(u32 vk) { return g_pTerminal && g_pTerminal->GetKeyState(vk); }

// The name of a live object, copied before the handlers that may end it.
struct TName {
    explicit TName(const CVObject* p = nullptr) { Set(p); }
    void Set(const CVObject* p)
    {
        std::snprintf(sz, sizeof sz, "%s", p ? p->GetName() : "");
    }
    char sz[VOBJ_NAME_SIZE] = "";
};

bool IsLeftPress(u32 code) { return code == EV_LBUTTONDOWN || code == EV_LBUTTONDBLCLK; }

// Buttons (1 left, 2 right) whose next release is of a press no view took.
u32 s_dropUp = 0;
// The right button's press was taken as a left one: so is its release, or
// what takes a pressed look on the press would never come up nor act.
bool s_rightAsLeft = false;

// A press queued before the view was made current reached it while its
// input is blocked: it is not this view's, and neither is its release.
bool IsBlockedClick(u32 code)
{
    const u32 up = code == EV_LBUTTONUP ? 1 : code == EV_RBUTTONUP ? 2 : 0;
    if (up & s_dropUp) {
        s_dropUp &= ~up;
        if (up == 1)
            g_bLeftButtonDown = 0;
        return true;
    }
    if (!IsLeftPress(code))
        return false;
    s_dropUp = g_bInputBlocked ? s_dropUp | 1 : s_dropUp & ~1u;
    return g_bInputBlocked != 0;
}

// Two keys made one, so that a change of either changes the key.
u64 MixKey(u64 key, u64 part) { return (key ^ part) * 0x100000001B3ull + (key >> 29); }

}  // namespace

u64 CVPlaneViewWindow::ContentAt(const TPoint& pt)
{
    u64 key = m_dwShown;
    if (g_bEditMode)
        return key;
    TPoint at = pt;
    TPoint view{static_cast<i16>(pt.x - Rect().left), static_cast<i16>(pt.y - Rect().top)};
    CVVisualObject* obj = ObjectAtPoint(&at, &view, nullptr);
    key = MixKey(key, reinterpret_cast<uintptr_t>(obj));
    return obj ? MixKey(key, obj->LookAt(view)) : key;
}

void CVPlaneViewWindow::LetGoOfHeldPresses(bool bPlay)
{
    if (!bPlay) {
        s_dropUp = 0;
        return;
    }
    // A press held over the change is not this view's: it drags nothing
    // here, and its release does nothing.
    const bool left = g_pTerminal ? g_pTerminal->GetKeyState(VK_LBUTTON) : g_bLeftButtonDown != 0;
    const bool right = g_pTerminal && g_pTerminal->GetKeyState(VK_RBUTTON);
    g_bLeftButtonDown = 0;
    s_dropUp = (left ? 1u : 0u) | (right ? 2u : 0u);
}

void CVPlaneViewWindow::OnMouse(u32 code, const TPoint& pt)
{
    const bool rightAsLeft = code == EV_RBUTTONUP && s_rightAsLeft;
    if (code == EV_RBUTTONUP)
        s_rightAsLeft = false;
    if (IsBlockedClick(code))
        return;
    if (rightAsLeft)
        code = EV_LBUTTONUP;
    if (code == EV_LBUTTONDOWN)
        g_bLeftButtonDown = 1;
    else if (code == EV_LBUTTONUP || code == MOUSE_CAPTURELOST)
        g_bLeftButtonDown = 0;

    TPoint at = pt;
    TPoint view{static_cast<i16>(pt.x - Rect().left), static_cast<i16>(pt.y - Rect().top)};
    if (g_bEditMode) {
        EditMouse(code, at, view);
        return;
    }
    if (g_pRecorder) {
        if (code == EV_LBUTTONDOWN) {
            StopRecording();
            CallHandler(this, "OnRecordStop", "void", nullptr, 0);
        }
        return;
    }
    if (IsLeftPress(code)) {
        PlayMouse(EV_LBUTTONDOWN, at, view);
        return;
    }
    if (g_bGameMode && code == EV_RBUTTONDOWN) {
        code = EV_LBUTTONDOWN;
        s_rightAsLeft = true;
    }
    PlayMouse(code, at, view);
}

void CVPlaneViewWindow::PlayMouse(u32 code, TPoint at, TPoint view)
{
    switch (code) {
    // The desktop tells of the pointer going to another window and coming
    // back whether the pointer moved or a window over the view opened or
    // closed under it: the look it has follows what it is over at once.
    case MOUSE_LEAVE:
        if (m_pAttached && m_pAttached->IsVisible())
            ShowMousePointer(true);
        PointerLeft(view);
        return;
    case MOUSE_ENTER:
        if (m_pAttached && m_pAttached->IsVisible())
            ShowMousePointer(false);
        RecheckRollover(&view);
        return;
    case MOUSE_CAPTURELOST:
        if (m_pWorld)
            m_pWorld->SetCursor(nullptr);
        if (CVVisualObject* holder = m_pMouseObject) {
            m_pMouseObject = nullptr;
            const TPoint origin{0, 0};
            holder->HandleMouse(VMOUSE_CAPTURE_LOST, &origin);
        }
        return;
    default: break;
    }

    if (code == EV_MOUSEMOVE && RestrictMove(&at))
        view = TPoint{static_cast<i16>(at.x - Rect().left), static_cast<i16>(at.y - Rect().top)};

    if (CVVisualObject* holder = m_pMouseObject) {
        holder->HandleMouse(code, &view);
        return;
    }

    // The rollover events as the re-check reports them, so that a handler
    // that re-checks meanwhile (hiding an object, deactivating one) only
    // makes it look once more instead of reporting twice.
    CVisualRef obj(ObjectAtPoint(&at, &view, nullptr));
    RecheckRollover(&view);

    if (!m_pAttached) {
        Click(obj.Get(), code, view);
        return;
    }
    switch (code) {
    case EV_MOUSEMOVE:
        MoveAttached(view);
        ObjectMouse(obj.Get(), code, view);
        break;
    case EV_LBUTTONDOWN: {
        const CVVisualObject* carried = m_pAttached;
        Drop(at, view);
        if (obj.Get() == carried)
            obj.Set(nullptr);
        Click(obj.Get(), code, view);
        break;
    }
    default: ObjectMouse(obj.Get(), code, view); break;
    }
}

void CVPlaneViewWindow::Click(CVVisualObject* pObject, u32 code, const TPoint& ptView)
{
    CVisualRef obj(pObject);
    if (code == EV_LBUTTONDOWN) {
        const TName name(pObject);
        CallHandler(this, "OnClick", kViewEventSignature,
                    {ScriptCallArg::Int(ptView.x), ScriptCallArg::Int(ptView.y), ScriptCallArg::Str(name.sz)});
        if (!name.sz[0])
            return;
        // The handler may have released the object or put another of the
        // name in its place: the click goes to the one that bears it now.
        if (!obj.Get() || !(m_pWorld && m_pWorld->HasObject(obj.Get())) || std::strcmp(obj.Get()->GetName(), name.sz) != 0) {
            obj.Set(nullptr);
            for (CVObject* o = m_pWorld ? m_pWorld->GetFirstObject() : nullptr; o; o = o->GetNext()) {
                if (std::strcmp(o->GetName(), name.sz) == 0) {
                    obj.Set(KindCast<CVVisualObject>(o));
                    break;
                }
            }
            if (!obj.Get())
                return;
        }
    }
    ObjectMouse(obj.Get(), code, ptView);
}

void CVPlaneViewWindow::ObjectMouse(CVVisualObject* pObject, u32 code, const TPoint& ptView)
{
    if (!pObject)
        return;
    CVisualRef obj(pObject);
    pObject->HandleMouse(code, &ptView);
    if (code != EV_LBUTTONDOWN || !obj.Get() || !obj.Get()->IsAttach())
        return;
    const TRect& rc = obj.Get()->GetObjRect();
    AttachToCursor(obj.Get(), TPoint{static_cast<i16>(ptView.x - rc.left), static_cast<i16>(ptView.y - rc.top)});
}

void CVPlaneViewWindow::MoveAttached(const TPoint& ptView)
{
    if (!m_pAttached)
        return;
    TRect rc = m_pAttached->GetObjRect();
    OffsetRect(&rc, static_cast<i16>(ptView.x - m_ptGrab.x - rc.left), static_cast<i16>(ptView.y - m_ptGrab.y - rc.top));
    TimeStatStart(kSlotSetRect);
    MoveObject(m_pAttached, &rc);
    TimeStatStop(kSlotSetRect);
}

void CVPlaneViewWindow::Drop(const TPoint& pt, const TPoint& ptView)
{
    CVisualRef carried(m_pAttached);
    const TName name(carried.Get());
    TName holder;
    TRect rc = carried.Get()->GetObjRect();
    const i32 w = rc.right - rc.left + 1, h = rc.bottom - rc.top + 1;
    bool accepted = false;
    CVisualRef target(NextDropTarget(&pt, &ptView, nullptr));
    while (target.Get() && carried.Get()) {
        i32 x = carried.Get()->GetObjRect().left, y = carried.Get()->GetObjRect().top;
        u32 result = 0;
        const TName targetName(target.Get());
        const ERR err = CallHandler(target.Get(), "Accept", "bool, str id, int* x, int* y, int w, int h",
                                    {ScriptCallArg::BoolPtr(&result), ScriptCallArg::Str(name.sz),
                                     ScriptCallArg::IntPtr(&x), ScriptCallArg::IntPtr(&y), ScriptCallArg::Int(w),
                                     ScriptCallArg::Int(h)});
        if (err == ERR_NOERR && result) {
            rc = TRect{static_cast<i16>(x), static_cast<i16>(y), static_cast<i16>(x + w - 1),
                       static_cast<i16>(y + h - 1)};
            holder = targetName;
            accepted = true;
            break;
        }
        // A target its own handler released has no place to go on from.
        if (!target.Get())
            break;
        target.Set(NextDropTarget(&pt, &ptView, target.Get()));
    }
    // The carried object's handler-less targets, and a handler that let it
    // go, leave nothing to put back.
    if (!carried.Get() || carried.Get() != m_pAttached)
        return;
    if (!accepted) {
        const TRect pos = carried.Get()->GetRect("Pos");
        rc = carried.Get()->GetObjRect();
        OffsetRect(&rc, static_cast<i16>(pos.left - rc.left), static_cast<i16>(pos.top - rc.top));
    }
    DetachFromCursor(holder.sz, &rc);
}

bool CVPlaneViewWindow::AttachToCursor(CVVisualObject* pObject, TPoint ptGrab)
{
    if (!pObject)
        return false;
    CVisualRef obj(pObject);
    u32 result = 1;
    i32 x = ptGrab.x, y = ptGrab.y;
    CallHandler(pObject, "OnAttach", "bool, int* x, int* y",
                {ScriptCallArg::BoolPtr(&result), ScriptCallArg::IntPtr(&x), ScriptCallArg::IntPtr(&y)});
    if (!result || !obj.Get())
        return false;
    const TPoint grab{static_cast<i16>(x), static_cast<i16>(y)};
    if (obj.Get() == m_pAttached) {
        m_ptGrab = grab;
        return true;
    }
    if (m_pAttached && !DetachFromCursor(nullptr, nullptr))
        return false;
    // The detached object's handler may have released this one, or carried
    // another.
    if (!obj.Get() || m_pAttached)
        return false;
    m_pAttached = obj.Get();
    m_ptGrab = grab;
    if (m_pAttached->IsVisible())
        ShowMousePointer(false);
    TPoint mouse{};
    if (GetGameMousePos(&mouse))
        MoveAttached(TPoint{static_cast<i16>(mouse.x - Rect().left), static_cast<i16>(mouse.y - Rect().top)});
    return true;
}

bool CVPlaneViewWindow::DetachFromCursor(const char* pszHolder, const TRect* pRect)
{
    if (g_bDetaching || !m_pAttached)
        return true;
    g_bDetaching = 1;
    CVisualRef obj(m_pAttached);
    TRect rc = pRect ? *pRect : obj.Get()->GetObjRect();
    u32 result = 1;
    CallHandler(obj.Get(), "OnDetach", "bool, str idHolder, TRect* rc",
                {ScriptCallArg::BoolPtr(&result), ScriptCallArg::Str(pszHolder ? pszHolder : ""),
                 ScriptCallArg::RectPtr(&rc)});
    // Released by its handler: it is no longer carried (the view forgot it).
    if (!obj.Get()) {
        g_bDetaching = 0;
        return true;
    }
    if (!result) {
        g_bDetaching = 0;
        return false;
    }
    const TRect& now = obj.Get()->GetObjRect();
    rc.right = static_cast<i16>(rc.left + (now.right - now.left));
    rc.bottom = static_cast<i16>(rc.top + (now.bottom - now.top));
    MoveObject(obj.Get(), &rc);
    if (obj.Get() == m_pAttached) {
        if (obj.Get()->IsVisible())
            ShowMousePointer(true);
        m_pAttached = nullptr;
    }
    g_bDetaching = 0;
    return true;
}

CVVisualObject* CVPlaneViewWindow::NextDropTarget(const TPoint*, const TPoint* pViewPoint, CVVisualObject* pAfter)
{
    if (!m_pZBuffer || !pViewPoint)
        return nullptr;
    for (CZObj* z = m_pZBuffer->FindAt(*pViewPoint, pAfter); z; z = m_pZBuffer->FindAt(*pViewPoint, z)) {
        CVVisualObject* v = KindCast<CVVisualObject>(z);
        if (!v || (v->GetModal() != -1 && v->GetModal() != g_nModalLevel))
            continue;
        if (!v->IsSolid() && v->GetImage() && !m_pZBuffer->IsHitPixel(v, pViewPoint->x, pViewPoint->y))
            continue;
        CContainer* own = v->GetContainer();
        CContainer* tmpl = v->GetTemplate();
        if ((own && own->FindByName("Accept", VBT_SCRIPT)) || (tmpl && tmpl->FindByName("Accept", VBT_SCRIPT)))
            return v;
    }
    return nullptr;
}

// ---- edit mode ---------------------------------------------------------------------

void CVPlaneViewWindow::EditMouse(u32 code, const TPoint& pt, const TPoint& ptView)
{
    if (g_ToolHooks.pfnShowMousePos)
        g_ToolHooks.pfnShowMousePos(&ptView);
    switch (code) {
    case EV_LBUTTONDBLCLK: {
        if (!m_pSelected || !m_pSelected->ContainsPoint(&ptView)) {
            m_pSelected = KindCast<CVHotSpot>(ObjectAtPoint(&pt, &ptView, nullptr));
            ShowSelectionInfo(1);
            CWindow::Invalidate(nullptr, false);
        }
        if (m_pSelected && g_ToolHooks.pfnEditValuePath) {
            char path[2 * VOBJ_NAME_SIZE + 16];
            std::snprintf(path, sizeof path, "/World/%s/%s", GetName(), m_pSelected->GetName());
            g_ToolHooks.pfnEditValuePath(path);
        }
        break;
    }
    case EV_LBUTTONDOWN: {
        if (CDesktop* desktop = GetDesktop(); desktop && desktop->GetFocus() != this)
            desktop->SetFocus(this);
        CVVisualObject* after = nullptr;
        if (CVHotSpot* sel = KindCast<CVHotSpot>(m_pSelected)) {
            const TPolygon& poly = sel->GetPolygon();
            if (KeyHeld(VK_CONTROL)) {
                sel->AddVertex(&ptView);
                ShowSelectionInfo(0);
                CWindow::Invalidate(nullptr, false);
                return;
            }
            if (KeyHeld(VK_MENU)) {
                const u16 i = poly.m_dwCount ? poly.FindVertex(ptView) : POLY_NO_VERTEX;
                if (i != POLY_NO_VERTEX) {
                    sel->RemoveVertex(i);
                    ShowSelectionInfo(0);
                    CWindow::Invalidate(nullptr, false);
                }
                return;
            }
            if (!KeyHeld(VK_SHIFT)) {
                TPolygon handles{};
                if (poly.m_dwCount)
                    handles.Copy(&poly);
                else
                    handles.SetRect(&sel->GetObjRect());
                const u16 handle = handles.FindVertex(ptView);
                if (handle != POLY_NO_VERTEX || sel->ContainsPoint(&ptView)) {
                    SetMouseObject(sel, 1);
                    if (m_pMouseObject == sel)
                        sel->StartDrag(ptView, handle == POLY_NO_VERTEX ? HOTSPOT_WHOLE : static_cast<i16>(handle));
                    return;
                }
            } else {
                after = sel;
            }
        }
        m_pSelected = KindCast<CVHotSpot>(ObjectAtPoint(&pt, &ptView, after));
        ShowSelectionInfo(1);
        CWindow::Invalidate(nullptr, false);
        break;
    }
    case EV_MOUSEMOVE:
    case EV_LBUTTONUP:
    case MOUSE_CAPTURELOST:
        if (CVVisualObject* holder = m_pMouseObject) {
            if (code != EV_MOUSEMOVE)
                m_pMouseObject = nullptr;
            holder->HandleMouse(code, &ptView);
            ShowSelectionInfo(0);
            CWindow::Invalidate(nullptr, false);
        }
        break;
    case MOUSE_LEAVE:
        if (CVVisualObject* holder = m_pMouseObject) {
            m_pMouseObject = nullptr;
            holder->HandleMouse(EV_LBUTTONUP, &ptView);
        }
        break;
    default: break;
    }
}
