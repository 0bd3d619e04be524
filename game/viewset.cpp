/*
 * Builds and maintains the chain of view sets that encloses a view. ResolveViewPath makes the view
 * for a path, then walks the path upwards and makes one set per level, linking each to the one
 * inside it; the innermost set is linked to the view itself. A set creates its objects in Enter
 * and releases them in Exit, and a set that is destroyed joins its neighbours together.
 */
#include "game/viewset.h"

#include <cstring>
#include <new>

#include "game/log.h"
#include "game/project.h"
#include "game/runstate.h"
#include "game/valuebase.h"
#include "game/viewwnd.h"
#include "game/world.h"

IMPLEMENT_CLASS(CVViewSet, CVObject)

const TObjectKind* g_pViewSetKinds = g_aViewSetKinds;

CVViewSet::CVViewSet(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate)
    : CVObject(pWorld, pNode, pTemplate)
{
}

// Takes the set out of the chain: with A around B around C, deleting B leaves A around C. If B was
// innermost, A inherits the view and becomes the view's set.
CVViewSet::~CVViewSet()
{
    if (m_pParent) {
        m_pParent->m_pChild = m_pChild;
        m_pParent->m_pView = m_pView;
    }
    if (m_pChild)
        m_pChild->m_pParent = m_pParent;
    if (m_pView && m_pView->GetViewSet() == this)
        m_pView->SetViewSet(m_pParent);
    // Objects of a set that was never left go with it.
    for (CVObject*& obj : m_apObjects) {
        CGameWorld::ReleaseObject(obj);
        obj = nullptr;
    }
}

CVObject* CVViewSet::Create(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr)
{
    CVViewSet* set = new (std::nothrow) CVViewSet(pWorld, pNode, pTemplate);
    if (pErr)
        *pErr = set ? ERR_NOERR : ALLOCFAIL;
    return set;
}

ERR CVViewSet::Enter()
{
    CVObject::Enter();
    u32 made = 0;
    if (m_pWorld) {
        for (const CGameWorld::TObjectNode& node : CGameWorld::ObjectNodes(m_pContainer)) {
            if (made >= VIEWSET_MAX_OBJECTS)
                break;
            if (CVObject* obj = m_pWorld->CreateNodeObject(node, "untitled_viewset_obj", g_pViewSetKinds)) {
                // Slots are filled without gaps; a node that yields no object uses none up.
                m_apObjects[made++] = obj;
                obj->Enter();
            }
        }
    }
    for (u32 i = made; i < VIEWSET_MAX_OBJECTS; ++i)
        m_apObjects[i] = nullptr;
    // OnEntry runs after the objects are made and OnExit before they are released, so both
    // handlers run while the set's objects exist.
    if (!g_bEditMode)
        CallHandler(this, "OnEntry", "void", nullptr, 0);
    return ERR_NOERR;
}

ERR CVViewSet::Exit()
{
    if (!g_bEditMode)
        CallHandler(this, "OnExit", "void", nullptr, 0);
    for (CVObject*& obj : m_apObjects) {
        if (obj) {
            obj->Exit();
            CGameWorld::ReleaseObject(obj);
            obj = nullptr;
        }
    }
    return CVObject::Exit();
}

void CVViewSet::LinkChild(CVViewSet* pChild)
{
    m_pChild = pChild;
    if (pChild)
        pChild->m_pParent = this;
}

void CVViewSet::LinkView(CVViewWindow* pView)
{
    m_pView = pView;
    if (pView)
        pView->SetViewSet(this);
}

// Clears this set's own links, so its destructor then relinks nothing. The neighbouring sets'
// pointers to it are not changed here.
void CVViewSet::Detach()
{
    if (m_pView && m_pView->GetViewSet() == this)
        m_pView->SetViewSet(nullptr);
    m_pParent = nullptr;
    m_pChild = nullptr;
    m_pView = nullptr;
}

namespace {

// The object of the kinds that build chains, named pszName and made from
// the container at the path below hRoot; null when there is none.
CVObject* MakeLevel(CGameWorld* pWorld, const char* pszName, const char* pszPath, u32 hRoot)
{
    CContainer* node = pWorld->GetValueBase()->GetContainerByPath(pszPath, hRoot);
    return node ? pWorld->CreateObject(pszName, node, g_aViewKinds, nullptr) : nullptr;
}

}  // namespace

CVViewWindow* ResolveViewPath(CGameWorld* pWorld, const char* pszPath, u32 hRoot)
{
    if (!pWorld || !pWorld->GetValueBase() || !pszPath)
        return nullptr;
    if (std::strlen(pszPath) > VIEW_PATH_MAX) {
        LogPrintf(LOG_WARNING, "Error: View path longer than %u characters: %.*s...\n", VIEW_PATH_MAX, 60, pszPath);
        return nullptr;
    }
    char path[VIEW_PATH_MAX + 1];
    std::strcpy(path, pszPath);

    // A last "/" followed by a space is passed over once, as a trailing one
    // is: "/A/B/C/ " is the view /A/B/C (the container lookup would take the
    // blanks for a name). The view keeps the path it was asked for as its
    // name.
    char* slash = std::strrchr(path, '/');
    // Without this, the first cut of "/A/B/C/" would give "/A/B/C", the view itself, and the walk
    // would stop there because that is no set.
    const bool passOver = slash && (slash[1] == 0 || slash[1] == ' ');
    const bool blankTail = passOver && slash[1] == ' ' && slash[1 + std::strspn(slash + 1, " ")] == 0;
    if (blankTail)
        *slash = 0;
    CVObject* obj = MakeLevel(pWorld, pszPath, path, hRoot);
    CVViewWindow* view = KindCast<CVViewWindow>(obj);
    if (!view) {
        CGameWorld::ReleaseObject(obj);
        return nullptr;
    }
    if (passOver) {
        *slash = 0;
        slash = std::strrchr(path, '/');
    }
    CVViewSet* inner = nullptr;
    while (slash) {
        *slash = 0;
        obj = MakeLevel(pWorld, path, path, hRoot);
        CVViewSet* set = KindCast<CVViewSet>(obj);
        // The chain ends at the first level that is not a view set; the sets linked so far stay.
        if (!set) {
            CGameWorld::ReleaseObject(obj);
            break;
        }
        // For "/A/B/C", the set /A/B comes first and gets the view, then /A gets /A/B as its
        // child.
        if (inner)
            set->LinkChild(inner);
        else
            set->LinkView(view);
        inner = set;
        slash = std::strrchr(path, '/');
    }
    return view;
}
