/*
 * Turns the mouse events a view passes on into calls of script handlers, and in edit mode into
 * changes of the object's rectangle or polygon. HandleMouse is the entry for both: it hands over
 * to EditMouse while g_bEditMode is set, and otherwise filters by modal level and carried item
 * before it picks a handler. Handlers go through Run, whose result says whether the object
 * outlived the script. Update makes up the exit handler for an object deactivated under the
 * pointer. The look-ups at the end read named values, an object's own before its template's.
 */
#include "game/hotspot.h"

#include <new>

#include "game/container.h"
#include "game/planeview.h"
#include "game/project.h"
#include "game/runstate.h"
#include "game/viewwnd.h"
#include "game/world.h"
#include "script/values.h"
#include "srclib/win/oswnd.h"

IMPLEMENT_CLASS(CVHotSpot, CVVisualObject)

namespace {

constexpr u16 kOutlinePattern = 0xFFFF;

// Runs the object's handler; false when the handler released the object,
// which must then not be touched again.
bool Run(CVHotSpot* pObject, const char* pszName, const char* pszSignature, std::initializer_list<ScriptCallArg> args)
{
    // The raw pointer would look unchanged after a release, so a reference taken before the call
    // is what gets asked afterwards.
    CVisualRef self(pObject);
    CVObject::CallHandler(pObject, pszName, pszSignature, args);
    return self.Get() != nullptr;
}

// pt is dereferenced, so an event that can come without a position must not end in this call.
bool RunAt(CVHotSpot* pObject, const char* pszName, const TPoint* pt)
{
    return Run(pObject, pszName, "void, int x, int y", {ScriptCallArg::Int(pt->x), ScriptCallArg::Int(pt->y)});
}

// Takes the world instead of the object, so it can follow a handler without reading a member.
void SetDefaultCursor(CGameWorld* pWorld)
{
    if (pWorld)
        pWorld->SetCursor("");
}

}  // namespace

CVHotSpot::CVHotSpot(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, CVViewWindow* pOwnerView)
    : CVVisualObject(pWorld, pNode, pTemplate, pOwnerView)
{
    SetHitActive(IsActive() != 0);
}

CVHotSpot::~CVHotSpot() = default;

CVObject* CreateHotSpot(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr)
{
    // No owner view is passed here, so m_pOwnerView has to be tested before it is used.
    CVHotSpot* spot = new (std::nothrow) CVHotSpot(pWorld, pNode, pTemplate);
    if (pErr)
        *pErr = spot ? ERR_NOERR : ALLOCFAIL;
    return spot;
}

void CVHotSpot::DefaultCursor() { SetDefaultCursor(m_pWorld); }

// ---- play --------------------------------------------------------------------------

void CVHotSpot::HandleMouse(u32 dwCode, const TPoint* pViewPoint)
{
    // Edit mode comes first, so neither the modal level nor a carried item holds up a drag. In
    // play, an m_nModal of -1 lets events through even when the object is inactive; any other
    // value must equal g_nModalLevel on an active object.
    if (g_bEditMode) {
        EditMouse(dwCode, pViewPoint);
        return;
    }
    // A leave always comes through, so that an object deactivated under the
    // pointer still hears that the pointer went.
    if (dwCode != VMOUSE_LEAVE && m_nModal != -1 && !(IsActive() && m_nModal == g_nModalLevel))
        return;

    // While the child carries an item, only a press on the click area
    // counts: it combines the item with the object.
    if (const u32 item = m_pWorld ? m_pWorld->GetSelectedItem() : 0) {
        if (dwCode == EV_LBUTTONDOWN && ContainsPoint(pViewPoint)) {
            // An item the world does not find is passed as address 0; OnCombine runs all the same.
            const GameVarRecord* var = m_pWorld->FindItemById(item);
            Run(this, "OnCombine", "void, item SelectedItem", {ScriptCallArg::Word(STYPE_ITEM, var ? var->address : 0)});
        }
        return;
    }

    CGameWorld* world = m_pWorld;
    switch (dwCode) {
    case EV_LBUTTONDOWN:
        // The view has hit-tested with the rectangle and the image.
        RunAt(this, "OnLButtonDown", pViewPoint);
        break;
    case EV_LBUTTONDBLCLK:
        if (ContainsPoint(pViewPoint)) {
            m_bSuppressed = 0;
            RunAt(this, "OnLDoubleClick", pViewPoint);
        }
        break;
    case EV_RBUTTONDOWN:
        if (ContainsPoint(pViewPoint))
            RunAt(this, "OnRButtonDown", pViewPoint);
        break;
    // Unlike the press, the release is not tested against the click area, so it also runs when the
    // pointer has moved off since.
    case EV_RBUTTONUP: RunAt(this, "OnRButtonUp", pViewPoint); break;
    case EV_RBUTTONDBLCLK:
        if (ContainsPoint(pViewPoint))
            RunAt(this, "OnRDoubleClick", pViewPoint);
        break;
    case VMOUSE_ENTER:
        // Written before the handler, because the script may release the object.
        m_bInside = 1;
        if (!m_bSuppressed) {
            m_szCursor[0] = 0;
            // Before the handler, so that a cursor the script sets in OnMouseEnter stays.
            DefaultCursor();
            Run(this, "OnMouseEnter", "void", {});
        }
        break;
    case VMOUSE_LEAVE:
        m_bInside = 0;
        // Here the cursor comes after the handler, so the default replaces whatever the script
        // set.
        if (!m_bSuppressed && Run(this, "OnMouseExit", "void", {}))
            SetDefaultCursor(world);
        break;
    case EV_LBUTTONUP:
    case VMOUSE_CAPTURE_LOST: {
        // Asked before OnLButtonUp, which may move or release the object: what counts is where the
        // button came up.
        const bool in = ContainsPoint(pViewPoint);
        m_bSuppressed = 0;
        if (dwCode == EV_LBUTTONUP) {
            if (m_pOwnerView)
                m_pOwnerView->SetMouseObject(this, 0);
            // A lost capture skips this handler and goes straight to the check below. When the
            // script released the object, IsActive could no longer be asked.
            if (!RunAt(this, "OnLButtonUp", pViewPoint))
                break;
        }
        // Released inside an object that is still active, the pointer is still over it and nothing
        // is left to do. Released outside, or after the handler deactivated the object, the
        // pointer counts as gone.
        if (!(in && IsActive())) {
            SetDefaultCursor(world);
            Run(this, "OnMouseExit", "void", {});
        }
        break;
    }
    default: break;
    }
}

// ---- edit mode ---------------------------------------------------------------------

void CVHotSpot::StartDrag(const TPoint& ptView, i16 nHandle)
{
    m_bDragging = 1;
    m_bMoved = 0;
    // EditMouse measures each step from the last point, not from the start of the drag.
    m_ptLast = ptView;
    m_nHandle = nHandle;
}

// One step of a drag begun by StartDrag. From (10, 10) to (14, 8) the step is dx 4, dy -2: the
// whole object shifts by that, while handle 0 of a plain rectangle moves only left by 4 and top by
// -2. The point is then stored, so the steps add up to the full way.
void CVHotSpot::EditMouse(u32 dwCode, const TPoint* pViewPoint)
{
    if (!m_bDragging || (dwCode != EV_MOUSEMOVE && dwCode != EV_LBUTTONUP && dwCode != VMOUSE_CAPTURE_LOST))
        return;
    // A lost capture comes without a pointer position: the drag ends where
    // the last move left it instead of jumping towards the view's corner.
    const TPoint at = dwCode == VMOUSE_CAPTURE_LOST ? m_ptLast : *pViewPoint;
    const i16 dx = static_cast<i16>(at.x - m_ptLast.x), dy = static_cast<i16>(at.y - m_ptLast.y);
    if (dx || dy) {
        TRect rc = GetObjRect();
        if (m_nHandle == HOTSPOT_WHOLE) {
            OffsetRect(&rc, dx, dy);
            if (m_Polygon.m_dwCount)
                m_Polygon.Offset(dx, dy);
        } else if (GetImage()) {
            // A picture keeps its size: only the whole object moves.
            m_ptLast = at;
            m_bMoved = 1;
            if (dwCode != EV_MOUSEMOVE)
                m_bDragging = 0;
            return;
        } else if (m_Polygon.m_dwCount) {
            m_Polygon.MoveVertex(static_cast<u32>(m_nHandle), dx, dy);
            // With a polygon the rectangle is derived: it becomes the bounds of the vertices and
            // may grow or shrink with each step.
            m_Polygon.GetBounds(&rc);
        } else {
            // The handles count the corners clockwise from the top left, and each moves just the
            // two sides that meet there.
            switch (m_nHandle) {
            case 0: rc.left = static_cast<i16>(rc.left + dx), rc.top = static_cast<i16>(rc.top + dy); break;
            case 1: rc.top = static_cast<i16>(rc.top + dy), rc.right = static_cast<i16>(rc.right + dx); break;
            case 2: rc.right = static_cast<i16>(rc.right + dx), rc.bottom = static_cast<i16>(rc.bottom + dy); break;
            case 3: rc.left = static_cast<i16>(rc.left + dx), rc.bottom = static_cast<i16>(rc.bottom + dy); break;
            default: break;
            }
        }
        MoveInView(rc);
        m_ptLast = at;
        m_bMoved = 1;
    }
    // The release's own movement has been applied above, so the shape is saved once, at its final
    // place, and not with each move.
    if (dwCode != EV_MOUSEMOVE) {
        m_bDragging = 0;
        SaveShape();
    }
}

void CVHotSpot::Draw(CDC* dc, const TPoint*)
{
    TColorRec blue{};
    blue.blue = 255;
    u32 pixel = 0;
    dc->MapColor(&blue, &pixel);
    if (m_Polygon.m_dwCount)
        m_Polygon.Draw(dc, pixel, kOutlinePattern);
    else
        dc->FrameRect(&GetObjRect(), pixel, kOutlinePattern);
}

// ---- world object ------------------------------------------------------------------

ERR CVHotSpot::Enter() { return CVObject::Enter(); }

void CVHotSpot::Update()
{
    // The base update may already release the object, so its members are read only after the
    // reference was asked.
    CVisualRef self(this);
    CVVisualObject::Update();
    if (!self.Get() || IsActive() || !m_bInside)
        return;
    CGameWorld* world = m_pWorld;
    // Cleared before the handler, so the next update does not run OnMouseExit again and nothing is
    // written to an object the script released.
    m_bInside = 0;
    if (Run(this, "OnMouseExit", "void", {}))
        SetDefaultCursor(world);
}

void CVHotSpot::SetActive(i32 bActive)
{
    CVObject::SetActive(bActive);
    SetHitActive(bActive != 0);
    // Last, so that the view's look already meets the new flag and hit state.
    if (m_pOwnerView)
        m_pOwnerView->RecheckRollover(nullptr);
}

// ---- value look-ups ----------------------------------------------------------------

namespace {

// Searches by name when pszName is given, otherwise by dwId. The own container comes first, so an
// object's value hides the template's value of the same name.
const TVBRecord* FindValue(const char* pszName, u32 dwId, u16 wType, CContainer* pOwn, CContainer* pTemplate)
{
    for (CContainer* c : {pOwn, pTemplate}) {
        if (!c)
            continue;
        if (const TVBRecord* r = pszName ? c->FindByName(pszName, wType) : c->FindById(dwId, wType))
            return r;
    }
    return nullptr;
}

// A stored 0 and a missing value both return 0; only *pErr tells them apart.
i32 LongOf(const TVBRecord* r, ERR* pErr)
{
    if (pErr)
        *pErr = r ? ERR_NOERR : NOTFOUND;
    return r ? ReadI32LE(r->Payload()) : 0;
}

}  // namespace

const char* FindStringValue(const char* pszName, CContainer* pOwn, CContainer* pTemplate)
{
    const TVBRecord* r = FindValue(pszName, 0, VBT_STRING, pOwn, pTemplate);
    // The text is not copied: the pointer leads into the record and is good only as long as the
    // record is.
    return r ? reinterpret_cast<const char*>(r->Payload()) : nullptr;
}

i32 FindLongValue(const char* pszName, CContainer* pOwn, CContainer* pTemplate, ERR* pErr)
{
    return LongOf(FindValue(pszName, 0, VBT_LONG, pOwn, pTemplate), pErr);
}

i32 FindLongValueEx(u32 dwNameId, CContainer* pOwn, CContainer* pTemplate, ERR* pErr)
{
    return LongOf(FindValue(nullptr, dwNameId, VBT_LONG, pOwn, pTemplate), pErr);
}
