// A view: at the same time a world object (data, a template, script
// handlers) and a window of the window tree (it occupies the screen and
// takes mouse and key events). CVViewWindow is the base of every view; the
// world makes a view when it changes to it, makes it current, and lets it
// go again (Exit, then release).
//
// A view keeps the objects that do not draw (timers, sounds and the like)
// in an array of its own and releases them with itself, and it knows the
// innermost view set of its chain, which keeps the view's set pointer true
// when either of them goes first.
#pragma once

#include "game/vobject.h"
#include "game/world.h"
#include "srclib/win/desktop.h"

class CBitmap;
class CVViewSet;
class CVVisualObject;

inline constexpr u16 VIEW_MAX_OBJECTS = 512;

DECLARE_ERR(OBJTOOMANY, "OBJTOOMANY", 0)

class CVViewWindow : public CVObject, public CWindow {
    DECLARE_CLASS(CVViewWindow, 0)
public:
    // The object part from the world, node and template; the window part a
    // child of the parent with the rectangle and style.
    CVViewWindow(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, CWindow* pParent,
                 const TRect* pRect, u32 dwStyle);
    // Releases every object of the array through the world, leaves its set
    // without a view, then the window part and the object part go.
    ~CVViewWindow() override;

    // The factory of a plain view: a hidden window over the world's view
    // rectangle on the world's root view; *pErr ALLOCFAIL when it cannot be
    // made (or the world has no root view), else 0.
    static CVObject* Create(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr);

    // ---- The view operations that the world, the natives and the objects
    // call. A plain view holds no visual objects: these answer 0 and do
    // nothing, except as said.

    // The object that takes every mouse event between a press and its
    // release (bSet 0 lets go of it).
    virtual ERR SetMouseObject(CVVisualObject* pObject, i32 bSet);
    // The object's rectangle to InvalidateRect.
    virtual ERR InvalidateObject(CVVisualObject* pObject);
    // A rectangle of the view (view coordinates) to repaint.
    virtual ERR InvalidateRect(const TRect* pRect);
    virtual ERR MoveObject(CVVisualObject* pObject, const TRect* pRect);
    virtual ERR AddObject(CVVisualObject* pObject);
    // The object at the point (desktop and view coordinates of one point),
    // below the given one where a view steps through stacked objects.
    virtual CVVisualObject* ObjectAtPoint(const TPoint* pDesktopPoint, const TPoint* pViewPoint,
                                          CVVisualObject* pAfter);
    // Asks again which object is under the pointer (at the view point, or
    // where the game's pointer is) and reports a change: the old object's
    // leave and "OnMouseExit", the new one's enter and "OnMouseEnter". A
    // handler that re-checks meanwhile only makes the running call look
    // once more; off the main window nothing changes. Where another window
    // lies over the view at the game's pointer, no object is under it.
    virtual void RecheckRollover(const TPoint* pViewPoint);
    // The pointer went to another window (one opened over the view, or away
    // from the game's window): the object it was over is left as a move off
    // it leaves it, reported with the view point it went at.
    void PointerLeft(const TPoint& ptView);
    // The root view's keyboard focus goes to the view's window.
    virtual void MakeCurrent(i32 bFlag);
    // A picture of the view for a savegame; a view has none: both outputs
    // 0 (the flag only when given).
    virtual void GetThumbnail(CBitmap** ppBitmap, u8* pbFlag);

    // A visual object of the view is going: every pointer the view keeps
    // to it becomes null.
    virtual void ForgetObject(CVVisualObject* pObject);

    // Appends to the object array; OBJTOOMANY when 512 are there (the
    // object is then not kept, and the caller still owns it).
    ERR AddNonVisual(CVObject* pObject);
    u16 GetObjectCount() const { return m_wObjects; }
    CVObject* GetObject(u16 i) const { return i < m_wObjects ? m_apObjects[i] : nullptr; }

    // Edit mode: the selected object's name and rectangle to the info
    // palette (none of both without a selection), or with bFull 0 only its
    // rectangle again. Nothing without the palette.
    void ShowSelectionInfo(i32 bFull);
    // The map of the view: the object its "MapName" names, made here (the
    // caller owns it; *pbByName 1), else the first map among the view's
    // objects, those of its sets from the innermost outwards and those of
    // the world's top set (*pbByName 0). Null when there is none.
    CVObject* FindMapObject(i32* pbByName);

    // The innermost view set that encloses the view, or null; the view set
    // keeps it (on linking and on its own destruction).
    CVViewSet* GetViewSet() const { return m_pViewSet; }
    void SetViewSet(CVViewSet* pSet) { m_pViewSet = pSet; }
    // The object under the pointer as the rollover events last reported it.
    CVVisualObject* GetRolloverObject() const { return m_pRollover; }
    void SetRolloverObject(CVVisualObject* pObject) { m_pRollover = pObject; }
    CVVisualObject* GetMouseObject() const { return m_pMouseObject; }
    // Edit mode: the object selected for editing.
    CVVisualObject* GetSelectedObject() const { return m_pSelected; }
    void SetSelectedObject(CVVisualObject* pObject) { m_pSelected = pObject; }

protected:
    // The rollover pass of both: with bGone the first pass finds nothing
    // under the pointer, the passes a handler asks for look where it is.
    void UpdateRollover(const TPoint* pViewPoint, bool bGone);
    // Whether the desktop gives the pointer at that point of the drawing
    // area to this view, and not to a window over it.
    bool TakesPointAt(const TPoint& ptDrawing);

    CVObject* m_apObjects[VIEW_MAX_OBJECTS] = {};
    u16 m_wObjects = 0;
    CVVisualObject* m_pRollover = nullptr;
    CVVisualObject* m_pMouseObject = nullptr;
    CVViewSet* m_pViewSet = nullptr;
    CVVisualObject* m_pSelected = nullptr;
};

// The nesting of RecheckRollover: calls from inside a running one only
// count.
extern u8 g_nRolloverDepth;

// For sorting visual objects by ascending z: -1, 0 or 1 as the first
// object's z is below, equal to or above the second's.
i16 CompareObjectZ(CVVisualObject* const* ppFirst, CVVisualObject* const* ppSecond);

// The map kind: its loader and its class test (the map's own, CVMapObj); a
// test may put a kind of its own here. Without one a view finds no map.
struct TMapKind {
    TObjectLoader pfnLoader;
    bool (*pfnIsMap)(CVObject* pObject);
};
extern TMapKind g_MapKind;

// The loader of the world-object kind "PlaneView" (CreatePlaneView); a test
// may put a loader of its own here.
extern TObjectLoader g_pfnPlaneViewLoader;
