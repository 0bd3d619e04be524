/*
 * Loads a background picture and the world objects placed on it, stacks them in a z-buffer, paints
 * them, steps the animations and can hold the pointer to a line or to a masked area. Enter takes
 * the background, the z-buffer and the objects in that order, runs the entry handler and makes the
 * view current; ReleaseLoaded undoes this for Exit, the destructor and a failed load alike. The
 * object operations branch on the z-buffer's mode: in pixel mode they mark the z-buffer, in cell
 * mode they invalidate the window. MakeCurrent blocks input until a message it posts comes back
 * through HandleMessage. The restriction setters store a mode and a point, which RestrictPoint and
 * RestrictMove then apply.
 */
#include "game/planeview.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "game/gamesound.h"
#include "game/log.h"
#include "game/runstate.h"
#include "game/visobj.h"
#include "game/world.h"
#include "game/zbuffer.h"
#include "platform/clock.h"
#include "srclib/gfx/resload.h"
#include "srclib/win/oswnd.h"

IMPLEMENT_CLASS(CVPlaneViewWindow, CVViewWindow)

u32 g_dwAnimClock = 0;
i32 g_bInputBlocked = 0;
i32 g_nModalLevel = 0;
i32 g_nSwitchKeys1 = 0;
i32 g_nSwitchKeys2 = 0;
TAnimHooks g_AnimHooks = {nullptr, nullptr, nullptr};
TObjectLoader g_pfnPlaneViewLoader = CreatePlaneView;

namespace {

// Windows virtual-key codes, as OnKey receives them in its key argument.
constexpr u16 VK_CONTROL = 0x11;
constexpr u16 VK_LEFT = 0x25;
constexpr u16 VK_RIGHT = 0x27;
constexpr u16 ARROW_RIGHT = 1;
constexpr u16 ARROW_LEFT = 2;

u32 Now() { return g_pTerminal ? g_pTerminal->GetTime() : PlatTickCount(); }

// Until the animation hooks are installed no object counts as an animation, so Update steps none
// and SetObjectVisible skips its animation branch.
bool IsAnim(CVVisualObject* pObject) { return g_AnimHooks.pfnIsAnim && g_AnimHooks.pfnIsAnim(pObject); }

// A pixel of the mask that has the value; none outside the picture.
bool Probe(CBitmap* pMask, i32 x, i32 y, u32 dwValue)
{
    // The test runs on the wide values before they are narrowed for GetPixel. Searches do probe
    // outside the picture: FindAreaPoint looks two pixels around a point, which for x 0 can mean x
    // -2.
    if (x < 0 || y < 0 || x >= pMask->GetWidth() || y >= pMask->GetHeight())
        return false;
    return pMask->GetPixel(static_cast<i16>(x), static_cast<i16>(y)) == dwValue;
}

i32 Sign(i32 v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// Null without a world, and also when the current view is of another class, so callers must test
// the result.
CVPlaneViewWindow* CurrentPlaneView()
{
    return g_pWorld ? KindCast<CVPlaneViewWindow>(g_pWorld->GetCurrentView()) : nullptr;
}

// The pointer restriction that GetGameMousePos applies.
void RestrictCurrentView(TPoint* pt)
{
    if (CVPlaneViewWindow* view = CurrentPlaneView())
        view->RestrictPoint(pt);
}

// Null while the window has no desktop; callers then go on without a system window.
COSWindow* OSWindowOf(CWindow* pWindow)
{
    CDesktop* desktop = pWindow->GetDesktop();
    return desktop ? desktop->GetOSWindow() : nullptr;
}

}  // namespace

// ---- construction -----------------------------------------------------------------

CVPlaneViewWindow::CVPlaneViewWindow(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate,
                                     CWindow* pParent, const TRect* pRect)
    : CVViewWindow(pWorld, pNode, pTemplate, pParent, pRect, WS_VISIBLE)
{
    // Both hooks are global and hold no pointer to this view: the filter reads the modal level and
    // the restriction looks up the current view on each call. Another view installs the same
    // functions, and destroying one leaves nothing dangling in them.
    g_pfnHitFilter = PlaneViewHitFilter;
    g_pfnPointerRestriction = RestrictCurrentView;
}

CVPlaneViewWindow::~CVPlaneViewWindow() { ReleaseLoaded(); }

CVObject* CreatePlaneView(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr)
{
    CVPlaneViewWindow* view = nullptr;
    // The new view becomes a child of the root view, so without a world or a root view nothing is
    // made, and the error is ALLOCFAIL just as when memory runs out.
    if (pWorld && pWorld->GetRootView()) {
        const TRect rc = pWorld->GetViewRect();
        view = new (std::nothrow) CVPlaneViewWindow(pWorld, pNode, pTemplate, pWorld->GetRootView(), &rc);
    }
    if (pErr)
        *pErr = view ? ERR_NOERR : ALLOCFAIL;
    return view;
}

bool PlaneViewHitFilter(CZObj* pObj)
{
    CVVisualObject* v = KindCast<CVVisualObject>(pObj);
    return !v || v->GetModal() == g_nModalLevel || v->GetModal() == -1;
}

void OnZBufferDirtyRect(const TRect* pRect, void* pView)
{
    auto* view = static_cast<CVPlaneViewWindow*>(pView);
    // Works on a copy, since the z-buffer's rectangle is const. For a view whose corner is at
    // (100, 50), a dirty rectangle starting at (10, 10) is invalidated from (110, 60).
    TRect rc = *pRect;
    OffsetRect(&rc, view->Rect().left, view->Rect().top);
    view->CWindow::Invalidate(&rc, true);
}

// ---- loading and leaving ----------------------------------------------------------

ERR CVPlaneViewWindow::Enter()
{
    g_dwAnimClock = Now();
    CVObject::Enter();
    g_nModalLevel = 0;
    LogPrintf(LOG_ENGINE, "----> %s\n", GetName());

    // LoadBackground returns with whatever it had taken still in the members, so a failure must
    // pass through ReleaseLoaded. The entry handler and MakeCurrent are then skipped.
    if (ERR err = LoadBackground()) {
        ReleaseLoaded();
        return err;
    }
    LoadObjects();

    // Taken again because loading takes time: the entry handler and the first update should not
    // start from the clock of before the load.
    g_dwAnimClock = Now();
    if (!g_bEditMode)
        CallHandler(this, "OnEntry", "void", nullptr, 0);
    MakeCurrent(1);
    return ERR_NOERR;
}

ERR CVPlaneViewWindow::LoadBackground()
{
    ERR err = ERR_NOERR;
    // Any error in reading the colour, not just a missing value, leaves the view without a
    // transparent colour.
    const i32 tcolor = GetLong("TColor", &err);
    m_dwTransparent = err == ERR_NOERR ? static_cast<u32>(tcolor) : NO_TRANSPARENT;

    const char* image = GetString("ImageName");
    if (!image)
        return NOTFOUND;
    void* p = nullptr;
    // A missing cache, a failed load and a picture of the wrong format all end in INVALIDVALUE
    // below; NOTFOUND is kept for a view that names no image.
    if (g_pRLCache && g_pRLCache->Load(RT_BITMAP, image, &p, -1) == ERR_NOERR && p) {
        auto* bitmap = static_cast<CBitmap*>(p);
        if (bitmap->GetFormat() == PF_8 && bitmap->GetPalette() && bitmap->GetPalette()->GetCount() == 256) {
            // From here on the member stands for the lock in the cache, which ReleaseLoaded gives
            // back with Unload.
            m_pBackgroundBitmap = bitmap;
        } else {
            LogPrintf(LOG_ENGINE, "Ivalid view background bitmap: %s\n", image);
            g_pRLCache->Unload(RT_BITMAP, &p);
        }
    }
    if (!m_pBackgroundBitmap)
        return INVALIDVALUE;

    // The view paints black until its picture is in, and the picture's
    // palette has white and black at its ends whatever the file said.
    CWindow::Invalidate(nullptr, false);
    // Draw fills its clip with black as long as there is no z-buffer, so this redraw has to come
    // before the z-buffer is made.
    if (m_pWorld && m_pWorld->GetRootView())
        m_pWorld->GetRootView()->Redraw();
    CPalette* palette = m_pBackgroundBitmap->GetPalette();
    const TColorRec white{255, 255, 255, 0}, black{0, 0, 0, 0};
    palette->SetEntry(0, &white);
    palette->SetEntry(255, &black);
    if (COSWindow* os = OSWindowOf(this))
        os->SetPalette(palette, 0, 0, -1);

    // Stored in the members at once: if just one of the two allocations succeeds, ReleaseLoaded
    // still frees it.
    m_pBackground = new (std::nothrow) CZObj;
    m_pZBuffer = new (std::nothrow) ZBuffer;
    if (!m_pBackground || !m_pZBuffer)
        return ALLOCFAIL;
    m_pBackground->SetBitmap(m_pBackgroundBitmap);
    m_pBackground->SetTransparent(NO_TRANSPARENT);
    TRect rc;
    m_pBackground->InitPlace(*m_pBackgroundBitmap->GetRect(&rc), 1);
    m_pBackground->SetArea(false);

    if (m_bPixelMode) {
        m_pZBuffer->SetMode(ZBuffer::MODE_PIXEL);
        auto* own = new (std::nothrow) CBitmap;
        if (!own)
            return ALLOCFAIL;
        // Handed to the member before the steps that can fail, so that ReleaseLoaded deletes the
        // bitmap on each error return below. The palette is copied after its end entries were set,
        // so both bitmaps show the same colours.
        m_pViewBitmap = own;
        // The bitmap owns its palette.
        auto* copy = new (std::nothrow) CPalette(*palette);
        if (!copy)
            return ALLOCFAIL;
        // The rectangle's right and bottom edges are inclusive, hence the added one: left 0 and
        // right 639 give a width of 640.
        const i16 w = static_cast<i16>(Rect().right - Rect().left + 1);
        const i16 h = static_cast<i16>(Rect().bottom - Rect().top + 1);
        if (ERR e = own->Create(w, h, PF_8, copy))
            return e;
    } else {
        m_pViewBitmap = m_pBackgroundBitmap;
    }
    if (ERR e = m_pZBuffer->Init(m_pViewBitmap))
        return e;
    return m_pZBuffer->AddObject(m_pBackground);
}

void CVPlaneViewWindow::LoadObjects()
{
    if (!m_pWorld)
        return;
    g_dwAnimClock = Now();
    for (const CGameWorld::TObjectNode& node : CGameWorld::ObjectNodes(m_pContainer)) {
        CVObject* obj = m_pWorld->CreateNodeObject(node, "untitled_plane_vis_obj", g_pPlaneViewKinds);
        if (!obj)
            continue;
        // An object joins the view before its Enter runs, so whatever Enter starts already finds
        // it in the z-buffer or the list of non-visual objects. The clock is read again after each
        // one, as an Enter may take a while.
        if (CVVisualObject* visual = KindCast<CVVisualObject>(obj)) {
            AddObject(visual);
        } else if (AddNonVisual(obj) != ERR_NOERR) {
            // Not kept anywhere, so never left nor released with the view.
            CGameWorld::ReleaseObject(obj);
            continue;
        }
        obj->Enter();
        g_dwAnimClock = Now();
    }
}

ERR CVPlaneViewWindow::Exit()
{
    LogPrintf(LOG_ENGINE, "<---- %s\n", GetName());
    // The exit handler runs first, while the objects and the background are still there for it to
    // use.
    if (!g_bEditMode)
        CallHandler(this, "OnExit", "void", nullptr, 0);
    // The system pointer is hidden while a visible object is carried. It must be given back before
    // ReleaseLoaded, which clears the attached object without touching the pointer.
    if (m_pAttached) {
        if (m_pAttached->IsVisible())
            ShowMousePointer(true);
        m_pAttached = nullptr;
    }
    m_pRollover = nullptr;
    ReleaseLoaded();
    return CVObject::Exit();
}

void CVPlaneViewWindow::ReleaseLoaded()
{
    // Cleared first, so that no Exit called below can reach an object through these members once
    // it has been released.
    m_pRollover = nullptr;
    m_pMouseObject = nullptr;
    m_pSelected = nullptr;
    m_pAttached = nullptr;
    m_pAreaObject = nullptr;
    m_btRestriction = RESTRICT_NONE;
    if (m_pZBuffer) {
        // The head is read anew on each pass because leaving an object may change the list.
        // RemoveObject is what moves the loop forward, and it comes before the release so that the
        // list never holds a freed object. A plain z object such as the background is just taken
        // off here.
        while (const TZNode* head = m_pZBuffer->GetDrawHead()) {
            CZObj* z = head->pObj;
            CVVisualObject* visual = KindCast<CVVisualObject>(z);
            if (visual)
                visual->Exit();
            m_pZBuffer->RemoveObject(z);
            if (visual)
                CGameWorld::ReleaseObject(visual);
        }
    }
    for (u16 i = 0; i < m_wObjects; ++i) {
        m_apObjects[i]->Exit();
        CGameWorld::ReleaseObject(m_apObjects[i]);
        m_apObjects[i] = nullptr;
    }
    m_wObjects = 0;
    if (m_pZBuffer) {
        m_pZBuffer->FreeCells();
        m_pZBuffer->Destroy();
        delete m_pZBuffer;
        m_pZBuffer = nullptr;
    }
    // In cell mode both members point to the same cached bitmap, which is not the view's to
    // delete; only pixel mode has a bitmap of its own.
    if (m_pViewBitmap != m_pBackgroundBitmap)
        delete m_pViewBitmap;
    m_pViewBitmap = nullptr;
    if (m_pBackgroundBitmap) {
        void* p = m_pBackgroundBitmap;
        if (g_pRLCache)
            g_pRLCache->Unload(RT_BITMAP, &p);
        m_pBackgroundBitmap = nullptr;
    }
    // Deleted last, after the z-buffer that listed it is gone. Every member is null or zero by the
    // end, which is what makes a second call harmless.
    delete m_pBackground;
    m_pBackground = nullptr;
}

// ---- update and current -----------------------------------------------------------

void CVPlaneViewWindow::Update()
{
    CVObject::Update();
    g_dwAnimClock = Now();
    if (m_pZBuffer && g_AnimHooks.pfnIsAnim) {
        // An animation's handlers may take objects out of the view: each is
        // stepped only while it is still in the draw list.
        std::vector<CVVisualObject*> anims;
        for (const TZNode* n = m_pZBuffer->GetDrawHead(); n; n = n->pNext)
            if (CVVisualObject* v = KindCast<CVVisualObject>(n->pObj); v && IsAnim(v))
                anims.push_back(v);
        // The list was copied because a handler may change the z-buffer's own list during the
        // walk. Each pointer is compared with the entries still listed before anything is called
        // on it, and the z-buffer is tested again because a handler may have led to its release.
        for (CVVisualObject* a : anims) {
            bool present = false;
            for (const TZNode* n = m_pZBuffer ? m_pZBuffer->GetDrawHead() : nullptr; n && !present; n = n->pNext)
                present = n->pObj == static_cast<CZObj*>(a);
            if (present)
                a->Update();
        }
    }
    FlushZBuffer();
}

void CVPlaneViewWindow::FlushZBuffer()
{
    if (m_pZBuffer && !m_pZBuffer->IsCellMode() && m_pZBuffer->Update())
        m_pZBuffer->Invalidate(OnZBufferDirtyRect, this);
}

void CVPlaneViewWindow::MakeCurrent(i32 bFlag)
{
    CVViewWindow::MakeCurrent(bFlag);
    if (!g_bEditMode && !bFlag && m_pWorld)
        m_pWorld->SetCursor(nullptr);
    Update();
    // The flag and the message belong together: HandleMessage clears the flag when the message
    // arrives, so setting it without posting would leave input blocked.
    g_bInputBlocked = 1;
    PostMessage(this, PLANEVIEW_UNBLOCK, 0, 0, 0);
    ++m_dwShown;
    LetGoOfHeldPresses(bFlag && !g_bEditMode);
}

// ---- object operations ------------------------------------------------------------

ERR CVPlaneViewWindow::SetMouseObject(CVVisualObject* pObject, i32 bSet)
{
    // Letting go ignores the object given and sends no event; the capture-lost event goes out only
    // when another object takes over.
    if (!bSet) {
        m_pMouseObject = nullptr;
        return ERR_NOERR;
    }
    if (pObject != m_pMouseObject) {
        // The old object is told while it is still the mouse object. Setting the same object again
        // sends nothing.
        if (CVVisualObject* old = m_pMouseObject) {
            const TPoint origin{0, 0};
            old->HandleMouse(VMOUSE_CAPTURE_LOST, &origin);
        }
        m_pMouseObject = pObject;
    }
    return ERR_NOERR;
}

void CVPlaneViewWindow::InvalidateView(const TRect& rcView)
{
    TRect rc = rcView;
    OffsetRect(&rc, Rect().left, Rect().top);
    CWindow::Invalidate(&rc, true);
}

ERR CVPlaneViewWindow::InvalidateRect(const TRect* pRect)
{
    // A null rectangle is accepted and invalidates nothing.
    if (!pRect)
        return ERR_NOERR;
    if (m_pZBuffer && !m_pZBuffer->IsCellMode())
        m_pZBuffer->MarkRect(pRect, 255);
    else
        InvalidateView(*pRect);
    return ERR_NOERR;
}

ERR CVPlaneViewWindow::InvalidateObject(CVVisualObject* pObject)
{
    if (!pObject)
        return ERR_NOERR;
    if (m_pZBuffer && !m_pZBuffer->IsCellMode())
        m_pZBuffer->MarkRect(&pObject->GetObjRect(), pObject->GetZ());
    else
        InvalidateView(pObject->GetObjRect());
    return ERR_NOERR;
}

ERR CVPlaneViewWindow::MoveObject(CVVisualObject* pObject, const TRect* pRect)
{
    // Without a z-buffer this answers ERR_NOERR although nothing moved, so success alone does not
    // prove a new position.
    if (!pObject || !pRect || !m_pZBuffer)
        return ERR_NOERR;
    // The old place is read from the object and must be invalidated before the move, or its
    // picture would stay behind there.
    if (m_pZBuffer->IsCellMode()) {
        InvalidateView(pObject->GetObjRect());
        InvalidateView(*pRect);
    }
    return m_pZBuffer->MoveObject(pObject, pRect);
}

ERR CVPlaneViewWindow::AddObject(CVVisualObject* pObject)
{
    if (!pObject || !m_pZBuffer)
        return ERR_NOERR;
    pObject->SetOwnerView(this);
    const ERR err = m_pZBuffer->AddObject(pObject);
    // In both modes: an object a script adds later must show at once, not
    // when its area happens to be repainted.
    InvalidateObject(pObject);
    return err;
}

void CVPlaneViewWindow::ForgetObject(CVVisualObject* pObject)
{
    CVViewWindow::ForgetObject(pObject);
    if (m_pAttached == pObject) {
        // The pointer was hidden for the object that took its place.
        if (pObject->IsVisible())
            ShowMousePointer(true);
        m_pAttached = nullptr;
    }
    // The area mode reads its mask through this object on each pointer move, so the mode ends
    // together with the object.
    if (m_pAreaObject == pObject) {
        m_pAreaObject = nullptr;
        m_btRestriction = RESTRICT_NONE;
    }
}

CVVisualObject* CVPlaneViewWindow::ObjectAtPoint(const TPoint*, const TPoint* pViewPoint, CVVisualObject* pAfter)
{
    if (!m_pZBuffer || !pViewPoint)
        return nullptr;
    // In play pAfter has no effect: the hit test gives one answer for a point, and only edit mode
    // can step down through a stack of objects. A plain z object, such as the background, comes
    // out as null.
    CZObj* found = g_bEditMode ? m_pZBuffer->FindAt(*pViewPoint, pAfter) : m_pZBuffer->HitTest(pViewPoint->x, pViewPoint->y);
    return KindCast<CVVisualObject>(found);
}

void CVPlaneViewWindow::SetObjectVisible(CVVisualObject* pObject, bool bVisible)
{
    if (!pObject || pObject->IsVisible() == bVisible)
        return;
    if (m_pZBuffer && !m_pZBuffer->IsCellMode()) {
        m_pZBuffer->SetVisible(pObject, bVisible);
    } else {
        pObject->SetVisibleFlag(bVisible);
        InvalidateObject(pObject);
    }
    // An animation that is hidden while still running keeps its frames, as the hide hook is called
    // only for a stopped one. Showing one calls its Enter again.
    if (IsAnim(pObject)) {
        if (!bVisible) {
            if (g_AnimHooks.pfnIsStopped && g_AnimHooks.pfnIsStopped(pObject) && g_AnimHooks.pfnHide)
                g_AnimHooks.pfnHide(pObject);
            RecheckRollover(nullptr);
        } else {
            pObject->Enter();
        }
    }
    // An object that takes hits changes what lies under a resting pointer when it appears or
    // vanishes.
    if (pObject->IsHitActive())
        RecheckRollover(nullptr);
    // Hiding the carried object gives the pointer back here, which is why Exit and ForgetObject
    // show the pointer only when the carried object is visible.
    if (pObject == m_pAttached)
        ShowMousePointer(!bVisible);
}

// ---- drawing ----------------------------------------------------------------------

void CVPlaneViewWindow::Draw(CDC* dc, const TRect* clip)
{
    if (!m_pZBuffer || !m_pViewBitmap) {
        const TColorRec black{0, 0, 0, 0};
        u32 pixel = 0;
        dc->MapColor(&black, &pixel);
        dc->FillRect(clip, pixel);
        return;
    }
    // The origin moves to the view's corner so that objects draw in view coordinates, and the clip
    // moves the other way to match. With the view at left 100, a clip starting at 120 becomes 20.
    // The origin must be put back at the end, or later drawing with this context would be shifted.
    const i16 left = Rect().left, top = Rect().top;
    dc->OffsetOrigin(left, top);
    TRect viewClip = *clip;
    OffsetRect(&viewClip, static_cast<i16>(-left), static_cast<i16>(-top));
    // Cell mode paints the objects, pixel mode copies what the z-buffer
    // painted into the view bitmap.
    m_pZBuffer->DrawObjects(dc, &viewClip);
    if (g_bEditMode) {
        for (const TZNode* n = m_pZBuffer->GetDrawHead(); n; n = n->pNext) {
            if (CVVisualObject* v = KindCast<CVVisualObject>(n->pObj)) {
                const TPoint corner{v->GetObjRect().left, v->GetObjRect().top};
                v->Draw(dc, &corner);
            }
        }
        if (m_pSelected) {
            // The marks go on a local copy, at the polygon's vertices when it has any and
            // otherwise at the corners of the object's rectangle. They are drawn last so that no
            // object covers them.
            TPolygon marks{};
            if (m_pSelected->GetPolygon().m_dwCount)
                marks.Copy(&m_pSelected->GetPolygon());
            else
                marks.SetRect(&m_pSelected->GetObjRect());
            TColorRec blue{};
            blue.blue = 255;
            u32 pixel = 0;
            dc->MapColor(&blue, &pixel);
            marks.DrawVertexMarks(dc, pixel);
        }
    }
    dc->OffsetOrigin(static_cast<i16>(-left), static_cast<i16>(-top));
}

// ---- keys, messages and the pointer restriction -----------------------------------

void CVPlaneViewWindow::OnKey(u32 code, u16 key, u16)
{
    if (code == EV_KEYDOWN || code == EV_KEYUP) {
        const bool down = code == EV_KEYDOWN;
        // Ctrl is bit 1 in both words and each letter is bit 2 in its own, so a full chord reads
        // 3. Ctrl down makes both words 1, K down makes the first 1 | 2 = 3, and K up brings it
        // back to 3 & ~2 = 1.
        auto bit = [down](i32* keys, i32 mask) { *keys = down ? (*keys | mask) : (*keys & ~mask); };
        switch (key) {
        case VK_CONTROL:
            bit(&g_nSwitchKeys1, 1);
            bit(&g_nSwitchKeys2, 1);
            break;
        case PLANEVIEW_SWITCH_KEY1: bit(&g_nSwitchKeys1, 2); break;
        case PLANEVIEW_SWITCH_KEY2: bit(&g_nSwitchKeys2, 2); break;
        case VK_LEFT:
        case VK_RIGHT: {
            const u16 mask = key == VK_LEFT ? ARROW_LEFT : ARROW_RIGHT;
            // Must be tested before the bit is set below: keyboard repeat sends more key-downs
            // while the key is held, and only the first may start the steps.
            if (down && !(m_wArrowKeys & mask))
                PostMessage(this, key == VK_LEFT ? PLANEVIEW_STEP_LEFT : PLANEVIEW_STEP_RIGHT, 0, 0, 0);
            m_wArrowKeys = static_cast<u16>(down ? (m_wArrowKeys | mask) : (m_wArrowKeys & ~mask));
            break;
        }
        default: break;
        }
    }
    // Every key event while a chord is held runs its handler again.
    if (g_nSwitchKeys1 == 3)
        CallHandler(this, "SecretSwitch", "void", nullptr, 0);
    if (g_nSwitchKeys2 == 3)
        CallHandler(this, "SecretSwitch2", "void", nullptr, 0);
}

uintptr_t CVPlaneViewWindow::HandleMessage(TMessage* msg)
{
    const uintptr_t result = CWindow::HandleMessage(msg);
    switch (msg->dwCode) {
    case PLANEVIEW_STEP_LEFT:
        // Each step posts the next one, so the chain ends here once the key is up or the line
        // restriction is gone. A key held all the while does not start it again; it has to be
        // released and pressed anew.
        if (m_btRestriction == RESTRICT_LINE && (m_wArrowKeys & ARROW_LEFT))
            StepAlongLine(true);
        break;
    case PLANEVIEW_STEP_RIGHT:
        if (m_btRestriction == RESTRICT_LINE && (m_wArrowKeys & ARROW_RIGHT))
            StepAlongLine(false);
        break;
    case PLANEVIEW_UNBLOCK:
        g_bInputBlocked = 0;
        // A pointer that has not moved since the view came (or since a
        // window over it went) is over whatever is there now: asked here,
        // after the entry's handlers, or the pointer keeps the look the
        // entry gave it until the mouse moves.
        if (!g_bEditMode)
            RecheckRollover(nullptr);
        break;
    default: break;
    }
    return result;
}

void CVPlaneViewWindow::StepAlongLine(bool bLeft)
{
    TPoint pt{};
    if (COSWindow* os = OSWindowOf(this))
        os->GetMousePos(&pt);
    // Clamped to the end of the line in the direction of travel: with the largest x at 300, a step
    // right from 298 gives 303 and so 300. At the end the steps go on without moving the pointer
    // until the key is released.
    pt.x = bLeft ? std::max<i16>(static_cast<i16>(pt.x - PLANEVIEW_ARROW_STEP), m_nRestrictX)
                 : std::min<i16>(static_cast<i16>(pt.x + PLANEVIEW_ARROW_STEP), m_nMaxX);
    pt.y = m_nRestrictY;
    MoveCursorToPoint(this, pt);
    PostMessage(this, bLeft ? PLANEVIEW_STEP_LEFT : PLANEVIEW_STEP_RIGHT, 0, 0, PLANEVIEW_ARROW_MS);
}

void CVPlaneViewWindow::SetLineRestriction(i16 y, i16 xMin, i16 xMax)
{
    m_btRestriction = RESTRICT_LINE;
    m_nRestrictY = y;
    m_nRestrictX = xMin;
    m_nMaxX = xMax;
    TPoint pt{};
    if (COSWindow* os = OSWindowOf(this))
        os->GetMousePos(&pt);
    // std::clamp needs an upper bound no smaller than the lower one. With xMin 200 and xMax 150
    // the bounds become 200 and 200, so a reversed range pins the pointer at xMin.
    pt.x = std::clamp<i16>(pt.x, xMin, std::max(xMin, xMax));
    pt.y = y;
    MoveCursorToPoint(this, pt);
}

void CVPlaneViewWindow::SetAreaRestriction(i16 x, i16 y, CVVisualObject* pArea)
{
    // The point given must itself lie in the area, because RestrictMove traces each move from it.
    // A trace that starts outside stops at its first pixel and puts the pointer back on this
    // point.
    m_btRestriction = RESTRICT_AREA;
    m_nRestrictX = x;
    m_nRestrictY = y;
    m_pAreaObject = pArea;
    MoveCursorToPoint(this, TPoint{x, y});
}

void CVPlaneViewWindow::RestrictPoint(TPoint* pt)
{
    if (m_btRestriction == RESTRICT_LINE) {
        pt->x = std::clamp<i16>(pt->x, m_nRestrictX, std::max(m_nRestrictX, m_nMaxX));
        pt->y = m_nRestrictY;
    } else if (m_btRestriction == RESTRICT_AREA && m_pAreaObject && m_pAreaObject->GetImage()) {
        CBitmap* mask = m_pAreaObject->GetImage();
        // The point is used as a mask pixel without any offset, so the area's picture is read as
        // if its corner lay at the origin. Unlike RestrictMove, this leaves the last allowed point
        // as it was.
        const u32 allowed = m_pAreaObject->GetTransparent();
        if (!Probe(mask, pt->x, pt->y, allowed))
            FindAreaPoint(TPoint{m_nRestrictX, m_nRestrictY}, pt, mask, allowed);
    }
}

bool CVPlaneViewWindow::RestrictMove(TPoint* pt)
{
    // On a line the pointer is set and the answer is true for each move, even one that was already
    // on the line.
    if (m_btRestriction == RESTRICT_LINE) {
        RestrictPoint(pt);
        MoveCursorToPoint(this, *pt);
        return true;
    }
    if (m_btRestriction != RESTRICT_AREA || !m_pAreaObject || !m_pAreaObject->GetImage())
        return false;
    CBitmap* mask = m_pAreaObject->GetImage();
    const u32 allowed = m_pAreaObject->GetTransparent();
    const TPoint from{m_nRestrictX, m_nRestrictY};
    bool moved = false;
    // If the search finds no allowed pixel the point stays outside, and the trace below then stops
    // at the last allowed pixel before it.
    if (!Probe(mask, pt->x, pt->y, allowed)) {
        FindAreaPoint(from, pt, mask, allowed);
        moved = true;
    }
    // The pointer may not jump across a gap of the area either.
    if (!TraceAreaPath(from, pt, mask, allowed))
        moved = true;
    if (moved)
        MoveCursorToPoint(this, *pt);
    // The next move is traced from here, so the stored point must be the corrected one, not the
    // position the mouse reported.
    m_nRestrictX = pt->x;
    m_nRestrictY = pt->y;
    return moved;
}

bool TraceAreaPath(TPoint from, TPoint* pTo, CBitmap* pMask, u32 dwValue)
{
    if (from.x == pTo->x && from.y == pTo->y)
        return true;
    // A Bresenham walk: err starts at half the longer distance, loses the shorter one at each
    // step, and moves the other axis when it drops below zero. From (0, 0) to (4, 2) it probes (0,
    // 0), (1, 0), (2, 1), (3, 1) and (4, 2).
    const i32 dx = std::abs(pTo->x - from.x), dy = std::abs(pTo->y - from.y);
    const i32 sx = Sign(pTo->x - from.x), sy = Sign(pTo->y - from.y);
    // The longer axis steps every pixel; a tie takes y.
    const bool xMain = dx > dy;
    const i32 major = xMain ? dx : dy, minor = xMain ? dy : dx;
    i32 x = from.x, y = from.y;
    i32 err = major / 2;
    TPoint last = from;
    // Runs major + 1 times, so that both end points are probed.
    for (i32 i = 0; i <= major; ++i) {
        if (!Probe(pMask, x, y, dwValue)) {
            *pTo = last;
            return false;
        }
        last = TPoint{static_cast<i16>(x), static_cast<i16>(y)};
        err -= minor;
        if (err < 0) {
            err += major;
            if (xMain)
                y += sy;
            else
                x += sx;
        }
        if (xMain)
            x += sx;
        else
            y += sy;
    }
    return true;
}

void FindAreaPoint(TPoint from, TPoint* pPoint, CBitmap* pMask, u32 dwValue)
{
    const i32 sx0 = Sign(from.x - pPoint->x), sy0 = Sign(from.y - pPoint->y);
    i32 sx = sx0, sy = sy0;
    i32 x = pPoint->x, y = pPoint->y;
    // Tries the point's row and column in turn, one pixel further each time. From (10, 10) with
    // the point at (13, 12) it probes (12, 12), (13, 11), (11, 12), (13, 10) and so on. A hit
    // changes just one coordinate of the point.
    while (sx != 0 && sy != 0) {
        x += sx;
        if (Probe(pMask, x, pPoint->y, dwValue)) {
            pPoint->x = static_cast<i16>(x);
            return;
        }
        if (x == from.x + sx)
            sx = 0;
        y += sy;
        if (Probe(pMask, pPoint->x, y, dwValue)) {
            pPoint->y = static_cast<i16>(y);
            return;
        }
        if (y == from.y + sy)
            sy = 0;
    }
    // Around from, two pixels towards the point.
    std::vector<TPoint> around;
    // The signs lead from the point to from, so subtracting them goes towards the point. With from
    // (100, 100) and the point (110, 95), sx0 is -1 and sy0 is 1, and the candidates begin (102,
    // 100), (102, 98), (102, 102), (100, 98).
    auto at = [&](i32 px, i32 py) { around.push_back(TPoint{static_cast<i16>(px), static_cast<i16>(py)}); };
    if (sx0 != 0) {
        at(from.x - 2 * sx0, from.y);
        at(from.x - 2 * sx0, from.y - 2 * sy0);
        at(from.x - 2 * sx0, from.y + 2 * sy0);
    }
    if (sy0 != 0) {
        at(from.x, from.y - 2 * sy0);
        at(from.x - 2 * sx0, from.y - 2 * sy0);
        at(from.x + 2 * sx0, from.y - 2 * sy0);
    }
    // The order of the list is the order of preference, since the first pixel with the value wins.
    // A candidate listed twice does no harm.
    for (const TPoint& p : around) {
        if (Probe(pMask, p.x, p.y, dwValue)) {
            *pPoint = p;
            return;
        }
    }
}
