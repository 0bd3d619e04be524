// Visual objects: world objects that occupy a rectangle of a plane view,
// are drawn, hit by the mouse, stacked in z order and moved.
//
// CVVisualObject joins the z-buffer's part of an object (CZObj, in
// zbuffer.h) with the world-object base CVObject; it is the base of the hot
// spot and of every kind built on it.
//
// An object's rectangle and z change only through the z-buffer that holds
// it, so that its cells stay in step with the object; the owner sets both
// before the object is added (InitPlace).
//
// The object's "Polygon" value is text from the project ("x,y;x,y;..."): it
// is parsed with every number and separator checked, and a text that does
// not give every vertex it announces leaves the object without a polygon,
// never with part of one.
#pragma once

#include "game/polygon.h"
#include "game/vobject.h"
#include "game/zbuffer.h"
#include "srclib/gfx/graphics.h"

class CVViewWindow;

// Codes of HandleMouse besides the window events (0x101 move, 0x111 left
// down, ...): the pointer entered or left the object, or the object lost
// the mouse it held.
inline constexpr u32 VMOUSE_ENTER = 1;
inline constexpr u32 VMOUSE_LEAVE = 2;
inline constexpr u32 VMOUSE_CAPTURE_LOST = 3;

class CVVisualObject : public CVObject, public CZObj {
    DECLARE_CLASS(CVVisualObject, 0)
public:
    // Reads "Pos", "ZOrder", "Visible", "Attach", "Modal", "Solid", "Area"
    // and "Polygon" (own data, then the template's). The rectangle is
    // "Pos" widened by the polygon's vertices as they are read; z is the
    // low 8 bits of "ZOrder". Not yet active for hits: the hot spot copies
    // the world object's active flag.
    CVVisualObject(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, CVViewWindow* pOwnerView = nullptr);
    // Every CVisualRef to the object becomes null, and the owner view
    // forgets it wherever it keeps it (rollover, mouse, selected, attached).
    ~CVVisualObject() override;

    // Mouse events from the plane view; nothing here.
    virtual void HandleMouse(u32 dwCode, const TPoint* pViewPoint);
    // The object's new rectangle, through its z-buffer (MoveInView).
    virtual void SetRect(TRect rc);
    virtual void MoveBy(i16 dx, i16 dy);
    // Every pixel of the image equal to from (as a byte) becomes to; the
    // window is not invalidated.
    virtual void ReplaceColor(u32 dwFrom, u32 dwTo);
    // The kinds with pictures load the image; nothing here.
    virtual ERR SetImage(const char* pszName);
    // The edit-mode outline; nothing here.
    virtual void Draw(CDC* dc, const TPoint* pt);
    // A key of how the object looks at the view point, which a press that
    // changes its look there changes: here the picture it shows (frames of
    // an animation run through one picture and are no change).
    virtual u64 LookAt(const TPoint& ptView) const;
    // CVObject's update, then the handler "CalcPos" (void, int* x, int*
    // y) may move the object's top-left corner; a move goes through
    // MoveInView and the owner view updates.
    void Update() override;

    // Inside the polygon when there is one, else inside the rectangle.
    bool ContainsPoint(const TPoint* pViewPoint) const;

    // Edit-mode shape operations, each saved into the object's own data
    // (SaveShape). AddVertex starts from the rectangle's corners when there
    // is no polygon; BUFFERTOOSMALL at 15 vertices leaves the object as it
    // was. Removing a triangle's vertex drops the polygon.
    ERR AddVertex(const TPoint* pt);
    ERR RemoveVertex(u32 i);
    // "Pos" and "Polygon" ("%d,%d" then ";%d,%d" per further vertex) into
    // the own data; without a polygon "Polygon" is deleted there.
    ERR SaveShape();

    // The object's place becomes rc through the z-buffer holding it (plain
    // rectangle change when it is in none). In the z-buffer's cell mode the
    // owner view's window is invalidated over the old and the new
    // rectangle, as the view's own move does, so no stale picture stays.
    ERR MoveInView(const TRect& rc);

    // The "Polygon" text parsed: *pRect (the "Pos" rectangle) widened by
    // the coordinates as they are read. False when the text gives fewer
    // vertices than its ';' announce (or fewer than 3): *pPoly is then
    // cleared, while a widening already done stays.
    static bool ParsePolygon(const char* pszText, TPolygon* pPoly, TRect* pRect);
    // The "Polygon" text of a polygon; the size it needs (with its zero)
    // when the buffer is too small or null.
    static u32 FormatPolygon(const TPolygon& poly, char* pszOut, u32 dwSize);

    CVViewWindow* GetOwnerView() const { return m_pOwnerView; }
    void SetOwnerView(CVViewWindow* pView) { m_pOwnerView = pView; }
    const TPolygon& GetPolygon() const { return m_Polygon; }
    // The edit-mode drag moves vertices in place.
    TPolygon& GetPolygon() { return m_Polygon; }
    bool IsAttach() const { return m_bAttach != 0; }
    // The modal level at which the object takes input; -1: every level.
    i32 GetModal() const { return m_nModal; }
    // Scripts move an object between levels (ChangeModal).
    void SetModal(i32 nModal) { m_nModal = nModal; }

protected:
    TPolygon m_Polygon{};
    CVViewWindow* m_pOwnerView = nullptr;
    u32 m_bAttach = 0;
    i32 m_nModal = 0;
};

// A weak reference to a visual object: it becomes null when the object is
// deleted. Handlers run scripts, and a script may release the very object
// whose event it handles; whoever goes on after a handler holds the object
// through one of these. References live on the stack, a few at a time.
class CVisualRef {
public:
    explicit CVisualRef(CVVisualObject* pObject = nullptr);
    ~CVisualRef();
    CVisualRef(const CVisualRef&) = delete;
    CVisualRef& operator=(const CVisualRef&) = delete;

    CVVisualObject* Get() const { return m_pObject; }
    void Set(CVVisualObject* pObject) { m_pObject = pObject; }

private:
    friend class CVVisualObject;
    CVVisualObject* m_pObject;
    CVisualRef* m_pNext;
    CVisualRef* m_pPrev = nullptr;
};

// The pointer position in the main window's client coordinates, under the
// current plane view's pointer restriction (g_pfnPointerRestriction); true
// when the pointer is over the main window.
bool GetGameMousePos(TPoint* pt);
// The plane view's restriction of a pointer position (a line, or an area
// mask); installed by the plane view's module, null: none.
extern void (*g_pfnPointerRestriction)(TPoint* pt);

// Shows the system pointer 10 ms later (a show message through the desktop
// queue, so a hide in between cancels it) or hides it at once; nothing when
// it is in that state already. The state is g_btCursorState. The pointer
// the game draws (a drag image) follows the same state, in play too.
void ShowMousePointer(bool bShow);
