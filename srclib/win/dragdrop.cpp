/*
 * Turns the mouse messages that pass through a queue hook into drags between windows. MessageHook
 * filters them and asks the window tree for a source or a target; OnMouse then runs the watch,
 * with m_wButtonState 0 for idle, 1 for left and 2 for right. Crossing the threshold leads to
 * StartDrag, later moves to SetDropTarget and the matching release to EndDrag. They share
 * g_pDDManager: before InstallDragDrop and after RemoveDragDrop it is null, and the hook, the
 * cursor callback and the destructors of sources and targets then do nothing.
 */
#include "srclib/win/dragdrop.h"

#include <cstdlib>
#include <new>

#include "srclib/win/oswnd.h"

IMPLEMENT_CLASS(CDDObject, CObject)

CDDManager* g_pDDManager = nullptr;
// The OS window that sent the last left press; null again after the left release, or once a
// different window is modal.
COSWindow* g_pDDPressWindow = nullptr;

namespace {

#ifdef VARIANT_SETUP
// The installer's library asks the window tree for the source once, when a
// watch begins, and finds sources and targets by their class numbers.
constexpr bool kSourceAtPress = true;
template <class T>
T* As(CObject* o)
{
    return KindCast<T>(o);
}
#else
// The game's windows answer with the source or target part itself.
constexpr bool kSourceAtPress = false;
template <class T>
T* As(T* part)
{
    return part;
}
#endif

bool IsPress(u32 code) { return code == EV_LBUTTONDOWN || code == EV_RBUTTONDOWN; }

void DragCursor(CCursor** cursor)
{
    if (g_pDDManager)
        g_pDDManager->GetCursor(cursor);
}

}  // namespace

// ---- Sources, targets, objects -------------------------------------------------

CDDServer::~CDDServer()
{
    CDDManager* m = g_pDDManager;
    if (m && m->m_pPressSource == this)
        m->m_pPressSource = nullptr;
    if (m && m->m_pDragObject && m->m_pDragObject->m_pSource == this) {
        delete m->m_pDragObject;
        m->m_pDragObject = nullptr;
        // Back to idle, so the button's later release finds no drag to end.
        m->m_wButtonState = 0;
    }
}

CDDObject* CDDServer::CreateDragObject(const TPoint&) { return nullptr; }
void CDDServer::OnDragDone(CDDObject*) {}
void CDDServer::OnDragCancel(CDDObject*) {}

CDDClient::~CDDClient()
{
    // The drag goes on without a target: the next move may find another, and a release before that
    // cancels.
    CDDManager* m = g_pDDManager;
    if (m && m->m_pDragObject && m->m_pDragObject->m_pTarget == this)
        m->m_pDragObject->m_pTarget = nullptr;
}

u32 CDDClient::Drop(CDDObject*) { return 0; }
u32 CDDClient::Enter(CDDObject*) { return 0; }
void CDDClient::Leave(CDDObject*) {}

CDDObject::CDDObject(u32 type, u32 tag, u32 data, u32 param)
    : m_dwType(type), m_dwData(data), m_dwParam(param), m_dwTag(tag)
{
}

// ---- The manager ------------------------------------------------------------------

CDDManager::~CDDManager() { delete m_pDragObject; }

// The answer reflects only the flag, even when a drag already runs and the object is not taken, so
// StartDrag compares m_pDragObject instead. A right-button watch passes 2, and 2 & 1 is 0:
// refused.
u16 CDDManager::SetDragObject(CDDObject* object, u32 flags)
{
    if (!m_pDragObject && object && (flags & 1)) {
        m_pDragObject = object;
        m_wButtonState = 1;
    }
    return static_cast<u16>(flags & 1);
}

void CDDManager::StartDrag(CDDServer* source, const TPoint& pt, u32 flags)
{
    if (m_pDragObject || !source)
        return;
    CDDObject* object = source->CreateDragObject(pt);
    if (!object)
        return;
    object->m_ptStart = object->m_ptCurrent = m_ptPress = pt;
    object->m_pSource = source;
    object->m_pTarget = nullptr;
    SetDragObject(object, flags);
    // An object the manager did not take would be lost.
    if (m_pDragObject != object)
        delete object;
}

void CDDManager::SetDropTarget(CDDObject* object, CDDClient* target, const TPoint& pt)
{
    // The object is only tested for null; the work is done on the drag in progress.
    if (!object || !m_pDragObject)
        return;
    CDDObject* o = m_pDragObject;
    if (o->m_pTarget != target) {
        if (o->m_pTarget)
            o->m_pTarget->Leave(o);
        o->m_pTarget = target;
        // Cleared before Enter, so that the new target can set its own override there.
        o->m_pOverrideCursor = nullptr;
        o->m_bAccepted = 0;
        if (target)
            o->m_bAccepted = target->Enter(o);
    }
    // Set last: Leave and Enter still see the previous point.
    o->m_ptCurrent = pt;
}

void CDDManager::GetCursor(CCursor** cursor)
{
    const CDDObject* o = m_pDragObject;
    if (!o || !cursor)
        return;
    if (o->m_pTarget) {
        if (o->m_pOverrideCursor)
            *cursor = o->m_pOverrideCursor;
        else if (o->m_bAccepted)
            *cursor = o->m_pAcceptCursor ? o->m_pAcceptCursor : m_apCursors[2];
        else
            *cursor = o->m_pRefuseCursor ? o->m_pRefuseCursor : m_apCursors[3];
    } else {
        *cursor = o->m_pNoTargetCursor ? o->m_pNoTargetCursor : m_apCursors[1];
    }
}

void CDDManager::EndDrag()
{
    CDDObject* o = m_pDragObject;
    // Detached before the callbacks, so they find no drag in progress. The object is deleted at
    // the end, so no callback may keep it.
    m_pDragObject = nullptr;
    // Drop is asked even if Enter refused; its own answer decides between done and cancel.
    if (o->m_pTarget && o->m_pTarget->Drop(o)) {
        if (o->m_pSource)
            o->m_pSource->OnDragDone(o);
    } else if (o->m_pSource) {
        o->m_pSource->OnDragCancel(o);
    }
    delete o;
}

void CDDManager::OnMouse(CDDServer* source, CDDClient* target, u32 code, const TPoint& pt, u32 time)
{
    switch (code) {
    case EV_LBUTTONDOWN:
    case EV_RBUTTONDOWN:
        if (m_wButtonState == 0) {
            m_wButtonState = code == EV_LBUTTONDOWN ? 1 : 2;
            m_dwPressTime = time;
            m_ptPress = pt;
            if (kSourceAtPress)
                m_pPressSource = source;
        }
        break;
    case EV_MOUSEMOVE:
        if (m_wButtonState == 0)
            break;
        if (m_pDragObject) {
            SetDropTarget(m_pDragObject, target, pt);
            break;
        }
        // Either axis or the time is enough. From a press at (100, 100), a move to (104, 104)
        // after 1999 ms keeps waiting, while (105, 100) starts at once. The unsigned difference
        // stays right when the clock wraps.
        if (std::abs(m_ptPress.x - pt.x) < m_anDistance[0] && std::abs(m_ptPress.y - pt.y) < m_anDistance[1] &&
            time - m_dwPressTime < m_dwTimeThreshold)
            break;
        if (kSourceAtPress) {
            // The press's answer is the only one: without a source the watch
            // ends here.
            source = m_pPressSource;
            m_pPressSource = nullptr;
        } else if (!source) {
            // The press stays watched and the next move asks again.
            break;
        }
        // The drag starts from the press point, not the current one. This move sets no target; the
        // next one does.
        StartDrag(source, m_ptPress, m_wButtonState);
        if (!m_pDragObject)
            m_wButtonState = 0;
        break;
    case EV_LBUTTONUP:
    case EV_RBUTTONUP:
        if (m_wButtonState == 0)
            break;
        // Only the button that began the watch ends it: in state 1 a right release changes
        // nothing.
        if ((m_wButtonState == 1 && code == EV_LBUTTONUP) || (m_wButtonState == 2 && code == EV_RBUTTONUP))
            m_wButtonState = 0;
        if (m_wButtonState == 0 && m_pDragObject)
            EndDrag();
        break;
    default:
        break;
    }
}

// Each path returns 1, so CMsgHeap::Process goes on to later hooks and the normal dispatch; the
// drag code only listens.
u32 CDDManager::MessageHook(TMessage* msg, uintptr_t*)
{
    CDDManager* m = g_pDDManager;
    if (!m || !msg || msg->wKind != MSGKIND_WINDOW || msg->wClass != MSGCLASS_OSWINDOW || !msg->dwTarget ||
        !msg->dwSender)
        return 1;
    // The OS window's receiver: a window (the desktop).
    auto* receiver = reinterpret_cast<CWindow*>(msg->dwTarget);
    auto* sender = reinterpret_cast<COSWindow*>(msg->dwSender);
    CDesktop* desktop = KindCast<CDesktop>(receiver);
    u32 code = msg->dwCode;
    if (code == EV_MOUSELEAVE)
        code = EV_MOUSEMOVE;
    if (code < 0x100 || code > 0x1FF)
        return 1;
    TPoint pt = UnpackPoint(msg->dwParam1);
    if (desktop) {
        pt.x = static_cast<i16>(pt.x + desktop->GetOrigin().x);
        pt.y = static_cast<i16>(pt.y + desktop->GetOrigin().y);
    }
    if (code == EV_LBUTTONUP) {
        g_pDDPressWindow = nullptr;
        // Without a drag, the cleared press window makes the sender test below return early, so
        // OnMouse never sees this release and the watch must end here.
        if (!m->m_pDragObject)
            m->m_wButtonState = 0;
    } else if (code == EV_LBUTTONDOWN) {
        g_pDDPressWindow = sender;
    }
    if (g_pDDPressWindow && desktop && desktop->GetDisplay() && desktop->GetDisplay()->m_pModalWindow &&
        desktop->GetDisplay()->m_pModalWindow != g_pDDPressWindow)
        g_pDDPressWindow = nullptr;
    // Once a drag runs, messages from other OS windows count too, which lets it cross between
    // them.
    if (g_pDDPressWindow != sender && !m->m_pDragObject)
        return 1;
    // A modal window is asked in place of the desktop, so windows outside it offer no source or
    // target.
    CWindow* asked = desktop && desktop->GetModalWindow() ? desktop->GetModalWindow() : receiver;
    CDDServer* source = nullptr;
    CDDClient* target = nullptr;
    if (m->m_pDragObject)
        target = As<CDDClient>(asked->GetDropTarget(pt));
    else if (!kSourceAtPress)
        source = As<CDDServer>(asked->GetDragSource(m->m_ptPress));
    else if (IsPress(code) && m->m_wButtonState == 0)
        source = As<CDDServer>(asked->GetDragSource(pt));
    m->OnMouse(source, target, code, pt, msg->dwDueTime);
    return 1;
}

u32 InstallDragDrop(CMsgHeap* queue)
{
    if (!g_pDDManager)
        g_pDDManager = new (std::nothrow) CDDManager;
    // The hook outlives a removal: one entry in the queue is enough.
    if (g_pDDManager && queue) {
        queue->RemoveHook(&CDDManager::MessageHook);
        queue->AddHook(&CDDManager::MessageHook, 0);
    }
    g_pfnDragCursor = DragCursor;
    return 0;
}

u32 RemoveDragDrop()
{
    delete g_pDDManager;
    // Nulled so that sources and targets destroyed later do not reach into the deleted manager.
    g_pDDManager = nullptr;
    g_pfnDragCursor = nullptr;
    return 0;
}
