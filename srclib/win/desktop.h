// This folder, srclib/win/, holds windows and desktop: the display and its OS
// windows, the window tree, the desktop with its message queue, cursors,
// screen transitions, the clipboard, drag and drop and the debug windows. The
// library's other areas, each a folder of srclib/: core/ (memory and pools,
// and the base every module stands on), data/ (tables and containers), files/
// (files and mounts), gfx/ (drawing and images), ui/ (controls and dialogs).
//
// The window tree, its desktop and the desktop's message queue.
//
// Every engine window is a CWindow in a tree under one CDesktop. A window
// has a rectangle in desktop coordinates, a style word and a z-order among
// its siblings (the first child is in front). Windows never paint on their
// own: they invalidate, the desktop collects at most 50 dirty rectangles and
// repaints them into the OS window's back buffer in the idle step, then
// presents them. The desktop also routes input (modal window, capture,
// hover, focus). CDesktopQueue delivers window messages (kind 16) to their
// target's HandleMessage.
#pragma once

#include <type_traits>
#include <vector>

#include "srclib/win/oswnd.h"

class CDesktop;
class CDDServer;
class CDDClient;

// What a window offers to drag and drop (dragdrop.h). The game's sources and
// targets have no class record, so a window answers with its source or
// target part itself; the installer's are numbered classes, and a window
// answers with the object, whose kind the manager asks.
using TDragSource = std::conditional_t<variant::kSetup, CObject, CDDServer>;
using TDropTarget = std::conditional_t<variant::kSetup, CObject, CDDClient>;

DECLARE_ERR(WINDOWSYSTEM, "WINDOWSYSTEM", 0x2010000)

// ---- Style bits of all windows ------------------------------------------------
inline constexpr u32 WS_TRANSPARENT = 0x1;    // does not cover what lies behind it
inline constexpr u32 WS_VISIBLE = 0x2;        // shown, hit-testable and painted
inline constexpr u32 WS_SETCURSOR = 0x4;      // its cursor applies unless a child under the pointer sets one
inline constexpr u32 WS_FORCECURSOR = 0x8;    // its cursor applies where no child is under the pointer
inline constexpr u32 WS_COLORUPDATE = 0x10;   // must map its colours again before drawing
inline constexpr u32 WS_COLORAWARE = 0x20;    // keeps mapped colours: gets COLORUPDATE after palette changes
inline constexpr u32 WS_NOTPRESENTED = 0x40;  // its area is left out of the region the engine presents

// Desktop style bits.
inline constexpr u32 DS_TRIMDIRTY = 0x100;        // dirty rectangles are trimmed by the windows in front
inline constexpr u32 DS_FRAMEPAINT = 0x200;       // every painted rectangle gets a frame (a debugging aid)
inline constexpr u32 DS_NOREDRAW = 0x400;         // redraw suspended
inline constexpr u32 DS_NOPRESENT = 0x800;        // redraw paints the back buffer but presents nothing
inline constexpr u32 DS_LEFTDOWNHOVER = 0x1000;   // the last left button down went to the hover window
inline constexpr u32 DS_RIGHTDOWNHOVER = 0x2000;  // the same for the right button
inline constexpr u32 DS_KEEPRECT = 0x4000;        // keeps its rectangle when the drawing area changes

// Codes of CWindow::OnMouse besides the engine mouse events.
inline constexpr u32 MOUSE_ENTER = 1;
inline constexpr u32 MOUSE_LEAVE = 2;
inline constexpr u32 MOUSE_CAPTURELOST = 3;
// Codes of CWindow::OnKey besides the engine key events. The key argument
// is 1 when the change came from the system window, 0 from the engine.
inline constexpr u32 KEY_FOCUSGAINED = 0x204;
inline constexpr u32 KEY_FOCUSLOST = 0x205;

// Window messages of the desktop.
inline constexpr u32 MSG_FOCUSREMOVED = 0x2897122;    // posted to the desktop: the focus window went away
inline constexpr u32 MSG_DESKTOPRESIZED = 0x2897123;  // sent to each direct child: new drawing-area size
inline constexpr u32 MSG_REGIONCHANGED = 0x2D98E92;   // sent to the desktop: param1 the region counter

// Counts every window message posted; the sequence number of each.
extern u32 g_dwMessageSeq;
// One guard shared by all desktops: a pointer update is running.
extern u32 g_bInRedraw;

// The drag-and-drop layer may change the pointer shape the desktop settles on.
using PFNDRAGCURSOR = void (*)(CCursor** cursor);
extern PFNDRAGCURSOR g_pfnDragCursor;

// ---- CWindow -----------------------------------------------------------------

class CWindow : public virtual CObject {
    DECLARE_CLASS(CWindow, 0x2010000)
public:
    // Added as the parent's front-most child; parent must not be null. A
    // null rectangle makes the empty one (1, 1, 0, 0).
    CWindow(CWindow* parent, const TRect* rect, u32 style);
    // Deletes the subtree, leaves the parent without repainting, cancels its
    // queued messages and lets the desktop forget it.
    virtual ~CWindow();
    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;

    virtual TRect* GetRect(TRect* out);
    virtual void SetRect(const TRect* rect, bool redraw, bool moveChildren);
    virtual u32 GetStyle();
    virtual void SetStyle(u32 style, bool redraw);
    virtual void SetParent(CWindow* parent, bool redraw);
    virtual void SetDesktop(CDesktop* desktop);
    virtual u32 GetId();
    // The front-most direct child with that id.
    virtual CWindow* FindChild(u32 id);
    // Own content, before the children; the clip is in desktop coordinates
    // and the context is clipped to it already.
    virtual void Draw(CDC* dc, const TRect* clip);
    // After the children.
    virtual void DrawOver(CDC* dc, const TRect* clip);
    // Null: the whole window. withWindow: clipped by the window itself and not
    // trimmed by its own area.
    virtual void Invalidate(const TRect* rect, bool withWindow);
    virtual bool HitTest(const TPoint& pt);
    virtual CWindow* ChildFromPoint(const TPoint& pt);
    virtual CWindow* WindowFromPoint(const TPoint& pt);
    virtual bool IsRectUnobscured(const TRect* rect);
    // *count: the capacity on entry, the rectangles written on return.
    virtual ERR GetVisibleRects(TRect* out, i16* count, const TRect* clip);
    // The rectangles the window covers completely; room for 16.
    virtual ERR GetOpaqueRects(TRect* out, i16* count);
    // The window that decided the cursor; *cursor is left alone when no
    // window sets one.
    virtual CWindow* GetCursor(const TPoint& pt, CCursor** cursor);
    virtual uintptr_t HandleMessage(TMessage* msg);
    virtual void OnKey(u32 code, u16 key, u16 ch);
    virtual void OnMouse(u32 code, const TPoint& pt);
    virtual TDragSource* GetDragSource(const TPoint& pt);
    virtual TDropTarget* GetDropTarget(const TPoint& pt);
    // A key of what the window shows at the point (desktop coordinates), for
    // the desktop to tell whether a press changed what lies under the
    // pointer: a window whose content there changes without another window
    // taking its place (a picked object, an animation moved on) answers
    // another key. Selection and pressed looks are no change: a click that
    // selects must still become a double click. 0 here.
    virtual u64 ContentAt(const TPoint& pt);

    static constexpr i16 MAX_OPAQUE_RECTS = 16;
    static constexpr i16 MAX_VISIBLE_RECTS = 128;

    bool HasStyle(u32 mask) { return (GetStyle() & mask) == mask; }
    void ModifyStyle(u32 set, u32 clear, bool redraw) { SetStyle((GetStyle() & ~clear) | set, redraw); }
    bool IsVisible() const { return (m_dwStyle & WS_VISIBLE) != 0; }

    // The rectangle in desktop coordinates and the style word as they are
    // stored, whatever the virtual GetRect and GetStyle of a derived window
    // answer.
    const TRect& Rect() const { return m_rc; }
    u32 Style() const { return m_dwStyle; }
    // The pointer shape of SETCURSOR and FORCECURSOR; null at first.
    CCursor* GetWindowCursor() const { return m_pCursor; }
    void SetWindowCursor(CCursor* cursor) { m_pCursor = cursor; }

    void ClientToDesktop(TPoint* pt) const;
    void ClientToDesktopRect(TRect* r) const;
    void DesktopToClient(TPoint* pt) const;
    void DesktopToClientRect(TRect* r) const;

    CWindow* GetParent() const { return m_pParent; }
    CDesktop* GetDesktop() const { return m_Desktop; }
    bool IsChild(const CWindow* window) const { return window && window->m_pParent == this; }
    void AddChild(CWindow* child, bool redraw);
    void AddChildBack(CWindow* child, bool redraw);
    // The child stays alive and keeps its desktop pointer, until it is added
    // again or the desktop goes (then the pointer is cleared in its subtree).
    bool RemoveChild(CWindow* child, bool redraw);
    bool BringChildToFront(CWindow* child, bool redraw);
    bool SendChildToBack(CWindow* child, bool redraw);
    // Back-most to front-most: Draw, the child's children, DrawOver.
    void DrawChildren(CDC* dc, const TRect* clip);

    // Runs from the queue at the display's clock + delay, after messages due
    // at the same time that were posted earlier. MHFULLHEAP when the queue is
    // full; nothing and ERR_NOERR without a queue.
    ERR PostMessage(CWindow* target, u32 code, uintptr_t param1, uintptr_t param2, u32 delay);
    // Processed at once (hooks, then the target); 0 without a queue.
    uintptr_t SendMessage(CWindow* target, u32 code, uintptr_t param1, uintptr_t param2, u32 delay);

    CWindow* FirstChild() const { return m_pFirstChild; }
    CWindow* LastChild() const { return m_pLastChild; }
    CWindow* NextSibling() const { return m_pNext; }  // behind
    CWindow* PrevSibling() const { return m_pPrev; }  // in front

protected:
    // The desktop's own: no desktop, no parent, style visible, COLORUPDATE and
    // COLORAWARE.
    CWindow();

    // The queue of the window's desktop, or null.
    CMsgHeap* GetQueue() const;
    void TouchDesktop(bool layout) const;

    // Derived windows choose their shape here or through SetWindowCursor.
    CCursor* m_pCursor = nullptr;

private:
    // The desktop keeps the tree's links and the windows' places in order.
    friend class CDesktop;

    void Unlink();
    void InsertChild(CWindow* child, bool front, bool redraw);

    CDesktop* m_Desktop = nullptr;
    CWindow* m_pParent = nullptr;
    TRect m_rc{1, 1, 0, 0};
    CWindow* m_pNext = nullptr;
    CWindow* m_pPrev = nullptr;
    CWindow* m_pFirstChild = nullptr;
    CWindow* m_pLastChild = nullptr;
    u32 m_dwStyle = 0;
};

// ---- Watching windows across calls out ------------------------------------------
// A handler called by the desktop may delete any window, the desktop
// included. A CWindowRef is a window pointer the desktop forgets for us: it
// becomes null when that window leaves the desktop, and Alive() turns false
// when the desktop itself goes.
class CWindowRef {
public:
    CWindowRef(CDesktop* desktop, CWindow* window);
    ~CWindowRef();
    CWindowRef(const CWindowRef&) = delete;
    CWindowRef& operator=(const CWindowRef&) = delete;

    CWindow* Get() const { return m_pWindow; }
    void Set(CWindow* window) { m_pWindow = window; }
    bool Alive() const { return m_pDesktop != nullptr; }

private:
    friend class CDesktop;
    CDesktop* m_pDesktop;
    CWindow* m_pWindow;
    CWindowRef* m_pNextRef = nullptr;
};

// ---- CDesktop ----------------------------------------------------------------

class CDesktop : public CWindow {
    DECLARE_CLASS(CDesktop, 0x2020000)
public:
    // Becomes the OS window's event receiver; its rectangle is the drawing
    // area at 0, 0.
    explicit CDesktop(COSWindow* osWindow);
    ~CDesktop() override;

    void Draw(CDC* dc, const TRect* clip) override;
    CWindow* GetCursor(const TPoint& pt, CCursor** cursor) override;
    uintptr_t HandleMessage(TMessage* msg) override;

    virtual void SetModalWindow(CWindow* window);
    virtual CWindow* GetCapture();
    virtual void SetCapture(CWindow* window);
    virtual void UpdateMouse(bool force);
    virtual CWindow* GetFocus();
    virtual void SetFocus(CWindow* window);
    virtual void AddDirtyRect(const TRect* rect, CWindow* window, bool withWindow);
    virtual void UpdateOSRegion(bool force);
    virtual void Redraw(u32 unused = 0);
    virtual void PaintRectSplit(CDC* dc, const TRect* rect, CWindow* from);
    virtual void PaintRect(CDC* dc, const TRect* rect, CWindow* from);
    virtual void MarkColorUpdate();
    virtual void OnWindowRemoved(CWindow* window);

    CWindow* GetModalWindow() const { return m_pModal; }
    CWindow* GetHover() const { return m_pHover; }
    i16 GetDirtyCount() const { return m_nDirty; }
    const TRect* GetDirtyRects() const { return m_arcDirty; }
    // Drops the rectangles collected so far without painting them.
    void DiscardDirty() { m_nDirty = 0; }
    // Null once the OS window is gone.
    COSWindow* GetOSWindow() const { return m_pOSWindow; }
    COSTerminal* GetDisplay() const { return m_pDisplay; }
    // The scroll origin: the desktop point shown at the drawing area's corner.
    const TPoint& GetOrigin() const { return m_ptOrigin; }
    // The pixel the desktop fills with, in the back buffer's format.
    u32 GetBackground() const { return m_dwBackground; }
    void SetBackground(u32 pixel) { m_dwBackground = pixel; }
    // Counts the regions handed to the OS window.
    u32 GetRegionCount() const { return m_dwRegionCount; }

    static constexpr i16 MAX_DIRTY = 50;
    static constexpr i16 MAX_REGION = 50;

    // What the user hears is a click's doing as much as what it shows: a
    // sound started under the cause of a watched press (the queue's cause
    // while its press, its release or a message they posted runs) makes
    // that press's burst one act. Nothing for any other cause.
    static void ClickActed(u32 cause);

private:
    // Windows reach the desktop's flags, queue and detached list.
    friend class CWindow;
    friend class CWindowRef;
    void MouseEvent(TMessage* msg);
    // A burst of clicks whose first one changed what lies under the pointer
    // is one act: see desktop.cpp. The first press of a burst is watched,
    // under a cause of its own, until a second press can no longer come.
    CWindow* WindowAt(const TPoint& pt);
    // A point of this desktop on the screen, where a double click's
    // distance is measured.
    TPoint ScreenPoint(const TPoint& pt);
    // The cause a press starts, 0 for none; the cause of the first release
    // of the watched press, 0 for any other release.
    u32 BeginClick(const TPoint& pt, u32 code, u32 time);
    u32 ReleaseCause(u32 code);
    // Looks at what lies under the watched press: a change counts for the
    // click when it came from a handling under its cause, otherwise it is
    // only taken as the new measure.
    void WatchClick(u32 cause);
    static void WatchClicks(CMsgHeap* queue, u32 cause);
    // Nothing is looked for past the double-click time from the first press.
    void EndClickWatchBy(u32 time);
    // Runs the due messages of the watched press's cause before a press that
    // may be the next of its burst is judged.
    void RunClickMessages(u32 code, const TPoint& pt, u32 time);
    bool IsRestOfBurst(u32 code, const TPoint& pt, u32 time);
    void SizeChanged();
    void AddMerged(TRect r);
    void ClearHover();
    // Marks the colour-aware windows of the subtree, with no other change.
    static void MarkColorTree(CWindow* w);
    // A window taken out of the tree with its subtree, which keeps its desktop
    // pointer until it is added again or the desktop goes.
    void AddDetached(CWindow* window);
    void RemoveDetached(CWindow* window);
    static void ForgetDesktop(CWindow* w);

    COSWindow* m_pOSWindow;
    COSTerminal* m_pDisplay;
    TRect m_arcDirty[MAX_DIRTY];
    i16 m_nDirty = 0;
    TRect m_arcRedraw[MAX_DIRTY];
    i16 m_nDirtyRedraw = 0;
    u32 m_dwRedrawCount = 0xFFFFFFFF;
    CWindow* m_pHover = nullptr;
    CWindow* m_pCapture = nullptr;
    CWindow* m_pFocus = nullptr;
    CWindow* m_pRestoreFocus = nullptr;
    CWindow* m_pModal = nullptr;
    u32 m_dwRegionCount = 0xFFFFFFFF;
    u32 m_bMouseChanged = 1;
    u32 m_bLayoutChanged = 1;
    u32 m_dwBackground = 0;
    TPoint m_ptLastMouse{-1, -1};
    u32 m_bMouseInside = 0;
    TPoint m_ptOrigin{0, 0};
    CWindowRef* m_pRefs = nullptr;
    std::vector<CWindow*> m_detached;
};

// ---- CDesktopQueue -------------------------------------------------------------

class CDesktopQueue : public CMsgHeap {
public:
    CDesktopQueue(i16 messages, i16 hooks);
    // Window messages go to their target's HandleMessage (0 without one).
    uintptr_t Dispatch(TMessage* msg) override;
};
