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
#include "srclib/desktop.h"

class CBitmap;
class CVViewSet;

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

    // The root view's keyboard focus goes to the view's window.
    virtual void MakeCurrent(i32 bFlag);
    // A picture of the view for a savegame; a plain view has none: both
    // outputs 0 (the flag only when given).
    virtual void GetThumbnail(CBitmap** ppBitmap, u8* pbFlag);

    // Appends to the object array; OBJTOOMANY when 512 are there (the
    // object is then not kept, and the caller still owns it).
    ERR AddNonVisual(CVObject* pObject);
    u16 GetObjectCount() const { return m_wObjects; }
    CVObject* GetObject(u16 i) const { return i < m_wObjects ? m_apObjects[i] : nullptr; }

    // The innermost view set that encloses the view, or null; the view set
    // keeps it (on linking and on its own destruction).
    CVViewSet* GetViewSet() const { return m_pViewSet; }
    void SetViewSet(CVViewSet* pSet) { m_pViewSet = pSet; }

private:
    CVObject* m_apObjects[VIEW_MAX_OBJECTS] = {};
    u16 m_wObjects = 0;
    CVViewSet* m_pViewSet = nullptr;
};

// The loader of the world-object kind "PlaneView". The kind's own window
// puts its loader here; until then a view of that kind is a plain view
// (CVViewWindow::Create).
extern TObjectLoader g_pfnPlaneViewLoader;
