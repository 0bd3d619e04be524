/*
 * Reports which object lies under the mouse pointer and gives a view its default behaviour as a
 * window that owns its non-drawing objects. Rollover checks run through UpdateRollover, which asks
 * ObjectAtPoint for the object, reports leave and enter, and then stores it in m_pRollover. A
 * plain view finds no object there; a derived view changes that by overriding the lookup. Visual
 * objects are only pointed at, so ForgetObject must run when one goes, while the objects in the
 * array are released with the view.
 */
#include "game/viewwnd.h"

#include <cstring>
#include <new>

#include "game/log.h"
#include "game/runstate.h"
#include "game/valuebase.h"
#include "game/viewset.h"
#include "game/visobj.h"
#include "game/world.h"

IMPLEMENT_CLASS(CVViewWindow, CVObject, CWindow)

u8 g_nRolloverDepth = 0;

CVViewWindow::CVViewWindow(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, CWindow* pParent,
                           const TRect* pRect, u32 dwStyle)
    : CVObject(pWorld, pNode, pTemplate), CWindow(pParent, pRect, dwStyle)
{
}

CVViewWindow::~CVViewWindow()
{
    for (u16 i = 0; i < m_wObjects; ++i)
        CGameWorld::ReleaseObject(m_apObjects[i]);
    m_wObjects = 0;
    // The set may have been linked to another view meanwhile, so it is cleared only while it still
    // names this one.
    if (m_pViewSet && m_pViewSet->GetView() == this)
        m_pViewSet->LinkView(nullptr);
}

CVObject* CVViewWindow::Create(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr)
{
    CVViewWindow* view = nullptr;
    // Without a world or root view nothing is allocated, and view stays null just as after a
    // failed allocation, so both end as ALLOCFAIL.
    if (pWorld && pWorld->GetRootView()) {
        const TRect rc = pWorld->GetViewRect();
        view = new (std::nothrow) CVViewWindow(pWorld, pNode, pTemplate, pWorld->GetRootView(), &rc, 0);
    }
    if (pErr)
        *pErr = view ? ERR_NOERR : ALLOCFAIL;
    return view;
}

// ---- view operations --------------------------------------------------------------

ERR CVViewWindow::SetMouseObject(CVVisualObject*, i32) { return ERR_NOERR; }

// Calls the virtual InvalidateRect, so a derived view that overrides only that one also repaints
// for objects. A null object is no error.
ERR CVViewWindow::InvalidateObject(CVVisualObject* pObject)
{
    if (!pObject)
        return ERR_NOERR;
    const TRect rc = pObject->GetObjRect();
    return InvalidateRect(&rc);
}

ERR CVViewWindow::InvalidateRect(const TRect*) { return ERR_NOERR; }
ERR CVViewWindow::MoveObject(CVVisualObject*, const TRect*) { return ERR_NOERR; }
ERR CVViewWindow::AddObject(CVVisualObject*) { return ERR_NOERR; }

CVVisualObject* CVViewWindow::ObjectAtPoint(const TPoint*, const TPoint*, CVVisualObject*) { return nullptr; }

void CVViewWindow::RecheckRollover(const TPoint* pViewPoint) { UpdateRollover(pViewPoint, false); }

void CVViewWindow::PointerLeft(const TPoint& ptView) { UpdateRollover(&ptView, true); }

bool CVViewWindow::TakesPointAt(const TPoint& ptDrawing)
{
    CDesktop* desktop = GetDesktop();
    if (!desktop)
        return true;
    // The desktop's own rule (a modal window takes every point), so that
    // the view has the pointer exactly where the desktop sends it the mouse.
    const TPoint pt{static_cast<i16>(ptDrawing.x + desktop->GetOrigin().x),
                    static_cast<i16>(ptDrawing.y + desktop->GetOrigin().y)};
    CCursor* cursor = nullptr;
    return desktop->GetCursor(pt, &cursor) == static_cast<CWindow*>(this);
}

// Every call adds one to the shared counter and every pass takes one off. If a handler asks once
// during the first pass, the count goes from 1 to 2, drops to 1 after that pass, and a second pass
// brings it to 0. The loop must therefore never be left by a return, or later checks would only
// count.
void CVViewWindow::UpdateRollover(const TPoint* pViewPoint, bool bGone)
{
    // A handler that re-checks while this call reports only counts: the
    // running call looks once more for it, so events never nest.
    if (g_nRolloverDepth++ != 0)
        return;
    do {
        TPoint pt{};
        bool over = true;
        bool here = !bGone;
        if (pViewPoint) {
            pt = *pViewPoint;
        } else {
            over = GetGameMousePos(&pt);
            // This test needs the point in drawing-area coordinates, so it comes before the view's
            // corner is subtracted.
            here = TakesPointAt(pt);
            pt.x = static_cast<i16>(pt.x - Rect().left);
            pt.y = static_cast<i16>(pt.y - Rect().top);
        }
        // Once the pointer has gone, a pass a handler asks for looks where
        // the pointer is: the point it went at lies on another window.
        if (bGone) {
            bGone = false;
            pViewPoint = nullptr;
        }
        // In a do loop, continue goes to the condition, so this pass is still counted off;
        // m_pRollover keeps its object.
        if (!over)
            continue;
        // With the view's left edge at 100 and a view x of 30, the desktop x is 130.
        const TPoint desk{static_cast<i16>(pt.x + Rect().left), static_cast<i16>(pt.y + Rect().top)};
        // The leave's handlers may release the object the pointer is now
        // over: it is held so that it is entered only while it lives.
        CVisualRef ref(here ? ObjectAtPoint(&desk, &pt, nullptr) : nullptr);
        CVVisualObject* obj = ref.Get();
        if (obj != m_pRollover) {
            char name[VOBJ_NAME_SIZE];
            if (CVVisualObject* old = m_pRollover) {
                // The name is copied first because the leave handler may release the object, and
                // OnMouseExit still has to report it.
                std::strcpy(name, old->GetName());
                old->HandleMouse(VMOUSE_LEAVE, &pt);
                if (m_pRollover != old)
                    LogPrintf(LOG_ENGINE, "Last rollover changed on leave!!!\n");
                CallHandler(this, "OnMouseExit", "void, int, int, str",
                            {ScriptCallArg::Int(pt.x), ScriptCallArg::Int(pt.y), ScriptCallArg::Str(name)});
            }
            obj = ref.Get();
            if (obj) {
                CVVisualObject* before = m_pRollover;
                std::strcpy(name, obj->GetName());
                obj->HandleMouse(VMOUSE_ENTER, &pt);
                if (m_pRollover != before)
                    LogPrintf(LOG_ENGINE, "Last rollover changed on enter!!!\n");
                CallHandler(this, "OnMouseEnter", "void, int, int, str",
                            {ScriptCallArg::Int(pt.x), ScriptCallArg::Int(pt.y), ScriptCallArg::Str(name)});
            }
        }
        // Read from the reference once more, since the enter handlers may have released the
        // object; the view then keeps null.
        m_pRollover = ref.Get();
    } while (--g_nRolloverDepth != 0);
}

void CVViewWindow::MakeCurrent(i32)
{
    if (CDesktop* desktop = GetDesktop())
        desktop->SetFocus(this);
}

void CVViewWindow::GetThumbnail(CBitmap** ppBitmap, u8* pbFlag)
{
    if (ppBitmap)
        *ppBitmap = nullptr;
    if (pbFlag)
        *pbFlag = 0;
}

// ---- objects ----------------------------------------------------------------------

void CVViewWindow::ForgetObject(CVVisualObject* pObject)
{
    // One object can fill several of these roles at once, so each pointer is tested on its own.
    if (m_pRollover == pObject)
        m_pRollover = nullptr;
    if (m_pMouseObject == pObject)
        m_pMouseObject = nullptr;
    if (m_pSelected == pObject)
        m_pSelected = nullptr;
}

ERR CVViewWindow::AddNonVisual(CVObject* pObject)
{
    if (m_wObjects >= VIEW_MAX_OBJECTS)
        return OBJTOOMANY;
    m_apObjects[m_wObjects++] = pObject;
    return ERR_NOERR;
}

void CVViewWindow::ShowSelectionInfo(i32 bFull)
{
    if (!g_ToolHooks.pfnShowSelectedObject || !g_ToolHooks.pfnShowObjectRect)
        return;
    const TRect* rc = m_pSelected ? &m_pSelected->GetObjRect() : nullptr;
    if (bFull) {
        g_ToolHooks.pfnShowSelectedObject(m_pSelected ? m_pSelected->GetName() : nullptr);
        g_ToolHooks.pfnShowObjectRect(rc);
    } else if (rc) {
        // Without a selection a partial update calls no hook; only a full one passes null on.
        g_ToolHooks.pfnShowObjectRect(rc);
    }
}

CVObject* CVViewWindow::FindMapObject(i32* pbByName)
{
    if (pbByName)
        *pbByName = 0;
    if (!g_MapKind.pfnLoader || !g_MapKind.pfnIsMap)
        return nullptr;
    // A "MapName" that leads to no map ends the search with null; the view's own objects and sets
    // are not tried instead.
    if (const char* path = GetString("MapName")) {
        CValueBase* vb = m_pWorld ? m_pWorld->GetValueBase() : nullptr;
        CContainer* c = vb ? vb->GetContainerByPath(path, 0) : nullptr;
        if (!c)
            return nullptr;
        const TObjectKind kinds[] = {{"Map", g_MapKind.pfnLoader}, {nullptr, nullptr}};
        CVObject* map = m_pWorld->CreateObject(path, c, kinds, nullptr);
        if (!map || !g_MapKind.pfnIsMap(map)) {
            // Made here and no map: nobody else would ever let it go.
            CGameWorld::ReleaseObject(map);
            return nullptr;
        }
        if (pbByName)
            *pbByName = 1;
        return map;
    }
    for (u16 i = 0; i < m_wObjects; ++i)
        if (g_MapKind.pfnIsMap(m_apObjects[i]))
            return m_apObjects[i];
    auto firstMapOf = [](CVViewSet* set) -> CVObject* {
        for (u32 i = 0; i < VIEWSET_MAX_OBJECTS; ++i)
            if (CVObject* o = set->GetObject(i); o && g_MapKind.pfnIsMap(o))
                return o;
        return nullptr;
    };
    for (CVViewSet* set = m_pViewSet; set; set = set->GetParent())
        if (CVObject* o = firstMapOf(set))
            return o;
    // The chain of parents may end before the world's top set, so that one is asked separately. If
    // the chain did reach it, asking again only finds nothing a second time.
    CVViewSet* top = m_pWorld ? m_pWorld->GetTopViewSet() : nullptr;
    return top ? firstMapOf(top) : nullptr;
}

i16 CompareObjectZ(CVVisualObject* const* ppFirst, CVVisualObject* const* ppSecond)
{
    const u8 a = (*ppFirst)->GetZ(), b = (*ppSecond)->GetZ();
    return static_cast<i16>(a < b ? -1 : a > b ? 1 : 0);
}
