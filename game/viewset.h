// A view set (world-object kind "ViewSet") groups views: the views of a
// region of the world lie below it in the value base, and whatever the set
// holds (sounds, hot spots, a map) lives while the player is in any of
// them. Sets nest, so a view sits at the bottom of a chain of sets, linked
// outwards (parent) and inwards (child, and the view in the innermost). The
// world's top set "World" is a view set too.
//
// A set makes its objects when it is entered and removes them when it is
// left; the world decides which sets of a chain enter and leave.
#pragma once

#include "game/vobject.h"
#include "game/world.h"

class CVViewWindow;

inline constexpr u32 VIEWSET_MAX_OBJECTS = 16;
// Paths of views are at most this long; a longer one makes no view.
inline constexpr u32 VIEW_PATH_MAX = 79;

// The kinds a set makes its objects by (g_aViewSetKinds); a test may point
// at a table of its own.
extern const TObjectKind* g_pViewSetKinds;

class CVViewSet : public CVObject {
    DECLARE_CLASS(CVViewSet, 0)
public:
    CVViewSet(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate);
    // Leaves the chain whole: the parent takes over the set's child and
    // view, the child's parent becomes the set's parent, and a view that
    // saw this set as its own sees the parent.
    ~CVViewSet() override;

    // The loader of the kind: a set without links or objects. *pErr
    // ALLOCFAIL when memory runs out, else 0.
    static CVObject* Create(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr);

    // Makes the set's objects from the containers of its own node (at most
    // 16; one with a long "NoAutoLoad" is left for a script to make) and,
    // in play, runs "OnEntry". Always 0.
    ERR Enter() override;
    // In play runs "OnExit", then the objects leave and are released.
    ERR Exit() override;

    CVViewSet* GetParent() const { return m_pParent; }
    CVViewSet* GetChild() const { return m_pChild; }
    CVViewWindow* GetView() const { return m_pView; }
    CVObject* GetObject(u32 i) const { return i < VIEWSET_MAX_OBJECTS ? m_apObjects[i] : nullptr; }

    // Links inner under this set: a set as its child, or the view at the
    // bottom of the chain (the view's set pointer follows).
    void LinkChild(CVViewSet* pChild);
    void LinkView(CVViewWindow* pView);
    // Out of every link without touching its neighbours' other links (the
    // chain it came from is being put together again).
    void Detach();

private:
    CVViewSet* m_pParent = nullptr;
    CVViewSet* m_pChild = nullptr;
    CVViewWindow* m_pView = nullptr;
    CVObject* m_apObjects[VIEWSET_MAX_OBJECTS] = {};
};

// Builds the view of a path below the container hRoot ("set/set/view") and
// the chain of its view sets, each linked to its parent, child and view;
// the sets are not entered. Null when the view cannot be made (no such
// container, not a view, a path longer than 79 characters, which is logged:
// cut short it would name another view). A "/" at the end
// or before a space is passed over once; a level that is missing or not a
// view set ends the chain there.
CVViewWindow* ResolveViewPath(CGameWorld* pWorld, const char* pszPath, u32 hRoot);
