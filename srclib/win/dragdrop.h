// Drag and drop between the windows of a desktop.
//
// The manager watches, through a hook on the desktop queue, the mouse
// events an OS window sends its desktop. A left press held for 2,000 ms or
// moved 5 pixels asks the window tree for a source at the press point
// (CWindow::GetDragSource answers a CDDServer); the source makes the drag
// object; moves find drop targets (CWindow::GetDropTarget, a CDDClient) and
// the release lets the target take the drop.
// Sources and targets deleted during a drag take themselves out of it.
//
// In the installer's library the four classes are numbered
// classes, and the manager asks for the source only once, at the press: a
// press beside every source starts nothing, however far the pointer moves.
#pragma once

#include "srclib/core/object.h"
#include "srclib/win/desktop.h"
#include "srclib/win/msgheap.h"

inline constexpr u32 kClsDDManager = 0x02030001;
inline constexpr u32 kClsDDServer = 0x02030002;
inline constexpr u32 kClsDDClient = 0x02030003;
inline constexpr u32 kClsDDObject = 0x02030004;

class CDDObject;

#ifndef VARIANT_SETUP
class CDDServer {
#else
class CDDServer : public virtual CObject {
    DECLARE_CLASS(CDDServer, kClsDDServer)
#endif
public:
    virtual ~CDDServer();
    // Null: nothing to drag here.
    virtual CDDObject* CreateDragObject(const TPoint& pt);
    // A target took the drop.
    virtual void OnDragDone(CDDObject* object);
    // The drag ended without a drop.
    virtual void OnDragCancel(CDDObject* object);
};

#ifndef VARIANT_SETUP
class CDDClient {
#else
class CDDClient : public virtual CObject {
    DECLARE_CLASS(CDDClient, kClsDDClient)
#endif
public:
    virtual ~CDDClient();
    // Non-zero when the drop is taken.
    virtual u32 Drop(CDDObject* object);
    // Non-zero when the target accepts the object.
    virtual u32 Enter(CDDObject* object);
    virtual void Leave(CDDObject* object);
};

class CDDObject : public virtual CObject {
    DECLARE_CLASS(CDDObject, kClsDDObject)
public:
    CDDObject(u32 type, u32 tag, u32 data, u32 param);
    // Sources hand out derived objects; the manager deletes them.
    virtual ~CDDObject() = default;
    virtual u32 GetType() { return m_dwType; }
    virtual u32 GetData() { return m_dwData; }
    virtual u32 GetParam() { return m_dwParam; }

    u32 m_dwType;
    u32 m_dwData;
    u32 m_dwParam;
    CDDServer* m_pSource = nullptr;
    CDDClient* m_pTarget = nullptr;
    u32 m_bAccepted = 0;
    TPoint m_ptStart{0, 0};
    TPoint m_ptCurrent{0, 0};
    // Null: the manager's own shape.
    CCursor* m_pNoTargetCursor = nullptr;
    CCursor* m_pAcceptCursor = nullptr;
    CCursor* m_pRefuseCursor = nullptr;
    CCursor* m_pOverrideCursor = nullptr;  // cleared whenever the target changes
    u32 m_dwTag;
};

#ifndef VARIANT_SETUP
class CDDManager {
#else
class CDDManager : public virtual CObject {
    DECLARE_CLASS(CDDManager, kClsDDManager)
#endif
public:
    CDDManager() = default;
    // Deletes a drag in progress (no one is told).
    virtual ~CDDManager();
    CDDManager(const CDDManager&) = delete;
    CDDManager& operator=(const CDDManager&) = delete;

    // Answers flags & 1: only a left-button drag is taken.
    virtual u16 SetDragObject(CDDObject* object, u32 flags);
    virtual void StartDrag(CDDServer* source, const TPoint& pt, u32 flags);
    virtual void SetDropTarget(CDDObject* object, CDDClient* target, const TPoint& pt);
    // Leaves *cursor alone without a drag.
    virtual void GetCursor(CCursor** cursor);
    virtual void OnMouse(CDDServer* source, CDDClient* target, u32 code, const TPoint& pt, u32 time);

    static u32 MessageHook(TMessage* msg, uintptr_t* result);

    CDDObject* GetDragObject() const { return m_pDragObject; }
    u16 GetButtonState() const { return m_wButtonState; }

    // Index 0 unused; then no target, accepting target, refusing target.
    CCursor* m_apCursors[4] = {};
    u32 m_dwTimeThreshold = 2000;
    i16 m_anDistance[2] = {5, 5};

private:
    friend class CDDServer;
    friend class CDDClient;
    // Ends the drag: the target's answer decides who hears what.
    void EndDrag();

    CDDObject* m_pDragObject = nullptr;
    u16 m_wButtonState = 0;
    u32 m_dwPressTime = 0;
    TPoint m_ptPress{0, 0};
    // The source the press found, where it is asked only then.
    CDDServer* m_pPressSource = nullptr;
};

extern CDDManager* g_pDDManager;
extern COSWindow* g_pDDPressWindow;

// Both answer 0. The hook stays in the queue after the removal and does
// nothing.
u32 InstallDragDrop(CMsgHeap* queue);
u32 RemoveDragDrop();
