// Hot spots: the clickable areas of a plane view (world-object kind
// "HotSpot"), and the base of every other visual kind (sprites, animations,
// decorations, paint areas, texts), which take its mouse handling over
// unchanged.
//
// The plane view decides which hot spot an event reaches; the hot spot
// decides which of its script handlers runs. In play the left-button press
// trusts the view's hit test (rectangle and image), while the double
// clicks, the right press, the combine with a carried item and the check
// after a release ask the click polygon. In the tool's edit mode the same
// events drag the object, one of its corners or one of its vertices, and a
// release saves the new shape into the object's own data.
//
// Handlers run scripts, and a script may release the object whose handler
// runs (a native deletes it, the view lets it go): the hot spot touches
// nothing of itself after a handler that could have done so.
#pragma once

#include "game/visobj.h"

// The handle of an edit-mode drag that moves the whole object.
inline constexpr i16 HOTSPOT_WHOLE = -1;

class CVHotSpot : public CVVisualObject {
    DECLARE_CLASS(CVHotSpot, 0)
public:
    // A visual object whose hit test follows the world object's active flag
    // from the start.
    CVHotSpot(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, CVViewWindow* pOwnerView = nullptr);
    ~CVHotSpot() override;

    // In play: the object's handlers for the event (see the table in the
    // source); in edit mode: the running drag's steps.
    void HandleMouse(u32 dwCode, const TPoint* pViewPoint) override;
    // Edit mode: the outline in blue (the polygon, else the rectangle).
    void Draw(CDC* dc, const TPoint* pt) override;
    // CVObject's: the first update is queued.
    ERR Enter() override;
    // The visual object's update; an object deactivated while the pointer
    // is over it then runs "OnMouseExit" and gives the cursor back.
    void Update() override;
    // The hit test follows the flag; the owner view looks again at what is
    // under the pointer.
    void SetActive(i32 bActive) override;

    // Edit mode: the plane view starts a drag at the view point, of the
    // vertex or corner handle or of the whole object (HOTSPOT_WHOLE).
    void StartDrag(const TPoint& ptView, i16 nHandle);
    bool IsDragging() const { return m_bDragging != 0; }
    bool HasMoved() const { return m_bMoved != 0; }
    // Between "OnMouseEnter" and "OnMouseExit".
    bool IsInside() const { return m_bInside != 0; }

private:
    // The default game cursor (an empty name), when there is a world.
    void DefaultCursor();
    void EditMouse(u32 dwCode, const TPoint* pViewPoint);

    char m_szCursor[16] = "";
    u32 m_bSuppressed = 0;  // entering and leaving run no handlers; nothing sets it
    u32 m_bInside = 0;
    u32 m_bDragging = 0;
    u32 m_bMoved = 0;
    TPoint m_ptLast{0, 0};
    i16 m_nHandle = HOTSPOT_WHOLE;
};

// The loader of kind "HotSpot": the object, or null with the reason in
// *pErr (ALLOCFAIL when it cannot be made); *pErr 0 on success. pErr may be
// null.
CVObject* CreateHotSpot(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr);

// A value of that name (or name id) from the own container, else from the
// template's: the string's text or null; the long, or 0 with NOTFOUND in
// *pErr (when given) when neither has it. Either container may be null.
const char* FindStringValue(const char* pszName, CContainer* pOwn, CContainer* pTemplate);
i32 FindLongValue(const char* pszName, CContainer* pOwn, CContainer* pTemplate, ERR* pErr);
i32 FindLongValueEx(u32 dwNameId, CContainer* pOwn, CContainer* pTemplate, ERR* pErr);
