// The plane view, the one kind of view the game builds (world-object kind
// "PlaneView"): a background picture with the view's world objects on it.
// It loads the background and the objects when the world enters it, paints
// them in z order through its z-buffer, answers the object operations of
// every view, steps its animations on each update, keeps the pointer on a
// line or inside an area when a script asks for it, and lets everything go
// when the world leaves it.
//
// The background comes locked from the resource cache and must be 8-bit
// with 256 colours; its palette's entry 0 becomes white and entry 255 black
// and goes to the main window. A Load that fails has released what it took
// by the time it returns, so the release that follows frees nothing twice.
//
// Cell mode is the view's own: the z-buffer keeps the lists and the view
// paints every object over the background. Pixel mode, which only tests and
// the benchmark choose, lets the z-buffer paint into a view bitmap of the
// window's size and invalidates the rectangles it merged.
//
// Area masks come from the project: they may be smaller than the screen,
// so a point outside the mask's picture is never inside the area.
#pragma once

#include "game/viewwnd.h"

class CZObj;
class ZBuffer;

// A view whose background is no 8-bit picture of 256 colours.
DECLARE_ERR(INVALIDVALUE, "INVALIDVALUE", 0)

// Messages to the view's window: the arrow-key steps along a line (every
// 10 ms while the key is held) and the end of the input block.
inline constexpr u32 PLANEVIEW_STEP_LEFT = 0x17030001;
inline constexpr u32 PLANEVIEW_STEP_RIGHT = 0x17030002;
inline constexpr u32 PLANEVIEW_UNBLOCK = 0x17040000;
inline constexpr i16 PLANEVIEW_ARROW_STEP = 5;
inline constexpr u32 PLANEVIEW_ARROW_MS = 10;

// The letters that form the switch chords with Ctrl: Ctrl+K runs the
// view's "SecretSwitch", Ctrl+L its "SecretSwitch2".
inline constexpr u16 PLANEVIEW_SWITCH_KEY1 = 'K';
inline constexpr u16 PLANEVIEW_SWITCH_KEY2 = 'L';

// Pointer restriction modes.
inline constexpr u8 RESTRICT_NONE = 0;
inline constexpr u8 RESTRICT_LINE = 1;
inline constexpr u8 RESTRICT_AREA = 2;

// Clock time taken at loading and at each update: the animations' time base.
extern u32 g_dwAnimClock;
// Set when a view becomes current, cleared by the view's own message, so
// that presses queued before then are dropped (and their releases).
extern i32 g_bInputBlocked;
// The modal level that the natives set; objects take input only at theirs.
extern i32 g_nModalLevel;
// The left button is held on a plane view (the text object reads it).
extern i32 g_bLeftButtonDown;
// A detach is running: one started from its own "OnDetach" does nothing.
extern i32 g_bDetaching;
// The switch chords: bit 0 Ctrl held, bit 1 the chord's letter held.
extern i32 g_nSwitchKeys1;
extern i32 g_nSwitchKeys2;

// The kinds of the objects a plane view makes when it loads (its
// "plane-view kinds"); a test may point at a table of its own.
extern const TObjectKind g_aPlaneViewKinds[];
extern const TObjectKind* g_pPlaneViewKinds;

// What the view needs of animations, which their own module installs: the
// class test, whether one is stopped, and its hide (which also lets go of
// its frames). Their update and entry are the world object's own.
struct TAnimHooks {
    bool (*pfnIsAnim)(CVVisualObject* pObject);
    bool (*pfnIsStopped)(CVVisualObject* pObject);
    void (*pfnHide)(CVVisualObject* pObject);
};
extern TAnimHooks g_AnimHooks;

class CVPlaneViewWindow : public CVViewWindow {
    DECLARE_CLASS(CVPlaneViewWindow, 0)
public:
    // A visible child of the parent over the rectangle; installs the view's
    // hit filter (PlaneViewHitFilter).
    CVPlaneViewWindow(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, CWindow* pParent,
                      const TRect* pRect);
    // Releases whatever a Leave did not.
    ~CVPlaneViewWindow() override;

    // Tests and the benchmark: the next Load works in pixel mode.
    void UsePixelMode(bool bPixel) { m_bPixelMode = bPixel; }
    bool IsPixelMode() const { return m_bPixelMode; }

    // Load: the background ("ImageName"; NOTFOUND without it, INVALIDVALUE
    // when it is no 8-bit picture of 256 colours), the z-buffer (its error),
    // every object container of the view's own data but those with
    // "NoAutoLoad", "OnEntry" in play, then current.
    ERR Enter() override;
    // Leave: "OnExit" in play, every object left and released, the
    // z-buffer and the background released.
    ERR Exit() override;
    // The view's own update, then every animation steps on the clock just
    // taken; pixel mode flushes the z-buffer.
    void Update() override;

    ERR SetMouseObject(CVVisualObject* pObject, i32 bSet) override;
    ERR InvalidateObject(CVVisualObject* pObject) override;
    ERR InvalidateRect(const TRect* pRect) override;
    // Invalidates the old and the new rectangle (cell mode), then moves the
    // object in the z-buffer; its answer.
    ERR MoveObject(CVVisualObject* pObject, const TRect* pRect) override;
    // The object becomes the view's, joins the z-buffer and is painted.
    ERR AddObject(CVVisualObject* pObject) override;
    // Also the attached object and the area object.
    void ForgetObject(CVVisualObject* pObject) override;
    // In play the front-most object that takes a click there; in edit mode
    // the next object whose rectangle holds the point, below pAfter.
    CVVisualObject* ObjectAtPoint(const TPoint* pDesktopPoint, const TPoint* pViewPoint,
                                  CVVisualObject* pAfter) override;
    // The focus, in play with flag 0 the default cursor, an update, and the
    // input blocked until the view's own message comes back; in play that
    // message asks the rollover under the pointer again. A view made
    // current changes what lies under the pointer (ContentAt), so the
    // desktop keeps the rest of a burst of clicks that led to it from it;
    // made current for play, the view gets not the release of a press held
    // over the change.
    void MakeCurrent(i32 bFlag) override;
    // Shows or hides the object (nothing when it is so already); an
    // animation hidden while stopped lets go of its frames, one shown
    // enters; the rollover is asked again where the change concerns it; the
    // attached object takes the system pointer's place.
    void SetObjectVisible(CVVisualObject* pObject, bool bVisible);

    // Pixel mode: the z-buffer redraws its changed cells and the merged
    // rectangles are invalidated; nothing in cell mode.
    void FlushZBuffer();

    // The pointer stays on the line y from xMin to xMax (desktop
    // coordinates); it moves there at once.
    void SetLineRestriction(i16 y, i16 xMin, i16 xMax);
    // The pointer stays where the area object's picture has its transparent
    // colour; it moves to (x, y), the first allowed point.
    void SetAreaRestriction(i16 x, i16 y, CVVisualObject* pArea);
    void RemoveRestriction() { m_btRestriction = RESTRICT_NONE; }
    u8 GetRestriction() const { return m_btRestriction; }
    // A pointer position (desktop coordinates) as the restriction allows
    // it: on the line, or moved back into the area.
    void RestrictPoint(TPoint* pt);
    // A move's pointer position kept on the line, or in the area along the
    // straight way from the last allowed point (which it becomes); the
    // system pointer follows where the position changed. True then.
    bool RestrictMove(TPoint* pt);

    // The mouse in play: rollover events, "OnClick", the object's own
    // events, carrying an object on the pointer and dropping it; in edit
    // mode selecting, moving and reshaping objects.
    void OnMouse(u32 code, const TPoint& pt) override;
    // In play: the view made current, the object that takes a click at the
    // point and that object's look there. In edit mode only the view: a
    // press that selects or moves an object changes nothing a double click
    // could hit by mistake.
    u64 ContentAt(const TPoint& pt) override;
    // The object goes on the pointer, the pointer at the grab offset inside
    // it; its "OnAttach" may change the offset or refuse (false). An object
    // already carried is detached first, and stays when it refuses.
    bool AttachToCursor(CVVisualObject* pObject, TPoint ptGrab);
    // The carried object leaves the pointer for the rectangle (its own when
    // null; its size is kept) and the holder's name ("" when null); its
    // "OnDetach" may change the rectangle or refuse (false). True when
    // nothing is carried, and inside another detach.
    bool DetachFromCursor(const char* pszHolder, const TRect* pRect);
    // The next object at the view point, after the given one (null: the
    // front-most), that could take the carried object: one of the modal
    // level, hit there, with an "Accept" handler.
    CVVisualObject* NextDropTarget(const TPoint* pDesktopPoint, const TPoint* pViewPoint, CVVisualObject* pAfter);

    void Draw(CDC* dc, const TRect* clip) override;
    uintptr_t HandleMessage(TMessage* msg) override;
    void OnKey(u32 code, u16 key, u16 ch) override;

    ZBuffer* GetZBuffer() const { return m_pZBuffer; }
    CZObj* GetBackground() const { return m_pBackground; }
    CBitmap* GetViewBitmap() const { return m_pViewBitmap; }
    // The transparent colour of the view ("TColor", NO_TRANSPARENT without
    // it) that its objects take when they have none of their own.
    u32 GetTransparent() const { return m_dwTransparent; }
    CVVisualObject* GetAttachedObject() const { return m_pAttached; }
    void SetAttachedObject(CVVisualObject* pObject, TPoint ptGrab)
    {
        m_pAttached = pObject;
        m_ptGrab = ptGrab;
    }
    TPoint GetGrabOffset() const { return m_ptGrab; }

private:
    // The background and the z-buffer: what Load takes before the objects.
    ERR LoadBackground();
    // Everything Load took, released in the reverse order; safe to repeat.
    void ReleaseLoaded();
    void LoadObjects();
    void InvalidateView(const TRect& rcView);
    // The parts of OnMouse: the edit mode's dispatch, the object's own
    // event with the attach a press asks for, the click reported to the
    // view and found again, the drop of the carried object.
    void EditMouse(u32 code, const TPoint& pt, const TPoint& ptView);
    // The play dispatch of an event that is this view's.
    void PlayMouse(u32 code, TPoint pt, TPoint ptView);
    // The presses held as a view is made current: in play their releases
    // are kept from the view; otherwise nothing is kept from it.
    static void LetGoOfHeldPresses(bool bPlay);
    void ObjectMouse(CVVisualObject* pObject, u32 code, const TPoint& ptView);
    void Click(CVVisualObject* pObject, u32 code, const TPoint& ptView);
    void Drop(const TPoint& pt, const TPoint& ptView);
    // The carried object's move (timing slot "SetRect").
    void MoveAttached(const TPoint& ptView);
    void StepAlongLine(bool bLeft);

    CZObj* m_pBackground = nullptr;
    u32 m_dwShown = 0;  // counts the times the view was made current
    CBitmap* m_pBackgroundBitmap = nullptr;  // locked in the resource cache
    u32 m_dwTransparent = NO_TRANSPARENT;
    ZBuffer* m_pZBuffer = nullptr;
    CBitmap* m_pViewBitmap = nullptr;  // the background (cell mode) or the view's own (pixel mode)
    CVVisualObject* m_pAttached = nullptr;
    TPoint m_ptGrab{0, 0};
    u8 m_btRestriction = RESTRICT_NONE;
    i16 m_nRestrictY = 0;  // line: its y; area: y of the last allowed point
    i16 m_nRestrictX = 0;  // line: its smallest x; area: x of the last allowed point
    i16 m_nMaxX = 0;
    CVVisualObject* m_pAreaObject = nullptr;
    u16 m_wArrowKeys = 0;  // bit 0 Right held, bit 1 Left held
    bool m_bPixelMode = false;
};

// The loader of the kind: a visible plane view over the world's view
// rectangle on its root view; ALLOCFAIL when it cannot be made.
CVObject* CreatePlaneView(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr);

// The z-buffer's hit filter: objects that are no visual objects pass, a
// visual object when its modal value is the current level or -1.
bool PlaneViewHitFilter(CZObj* pObj);
// The z-buffer's merged rectangle (view pixels) to the view's window.
void OnZBufferDirtyRect(const TRect* pRect, void* pView);

// Walks the line from one point to another (the longer axis steps every
// pixel, a tie steps y), probing each pixel of the mask from the first:
// true when all have the value (and when the points are one); otherwise
// false with *pTo the last pixel that had it (pFrom itself when the first
// did not). Pixels outside the mask never have it.
bool TraceAreaPath(TPoint from, TPoint* pTo, CBitmap* pMask, u32 dwValue);
// Moves a point outside the area to a nearby one inside it: first along
// the axes from the point towards from, then at distance 2 around from
// towards the point; it stays when nothing there has the value.
void FindAreaPoint(TPoint from, TPoint* pPoint, CBitmap* pMask, u32 dwValue);
