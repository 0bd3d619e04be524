// The world's own records: its objects and how they are made by kind, the
// visited views, the game variables and the clock. What the world shows (the
// views, the cursor, the examine text) is in worldview.cpp, above the views.
#include "game/world.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "game/log.h"
#include "game/runstate.h"
#include "game/valuebase.h"
#include "game/vbcompile.h"
#include "game/vobject.h"
#include "script/arena.h"
#include "script/values.h"
#include "srclib/core/primitives.h"
#include "srclib/data/containers.h"

// Keeps the world's records as plain linked lists and borrowed arrays, searched from the front. An
// object starts as a node handle from ObjectNodes; CreateNodeObject opens it and CreateObject
// finds its template, matches the template's type in a table of kinds and runs that kind's loader.
// Container references are released on each path, whether or not an object results. InitGlobals
// must run before the variable lookups can find anything, and it also restarts the clock that
// GetGameTime advances by differences.
CGameWorld* g_pWorld = nullptr;

namespace {

// CreateNodeObject tells a missing template from other failures by comparing the error with this
// same constant, so both places must use it.
const char kNoTemplate[] = "\"No such template in the templates directory\"";

}  // namespace

// ---- objects ----------------------------------------------------------------------

bool CGameWorld::HasObject(const CVObject* pObject) const
{
    // Only addresses are compared and pObject is never dereferenced, so a caller may ask about an
    // object that has since been deleted.
    for (const CVObject* o = m_pObjects; o; o = o->GetNext())
        if (o == pObject)
            return true;
    return false;
}

void CGameWorld::AddObject(CVObject* pObject)
{
    // The object must not be in the list yet: adding the current head again would link it to
    // itself and walks would never end.
    pObject->m_pNext = m_pObjects;
    m_pObjects = pObject;
}

void CGameWorld::RemoveObject(CVObject* pObject)
{
    // Walking the links rather than the objects lets the head be unlinked like any other entry; an
    // object not in the list changes nothing.
    for (CVObject** pp = &m_pObjects; *pp; pp = &(*pp)->m_pNext) {
        if (*pp == pObject) {
            *pp = pObject->m_pNext;
            pObject->m_pNext = nullptr;
            return;
        }
    }
}

CVObject* CGameWorld::CreateObject(const char* pszName, CContainer* pNode, const TObjectKind* pKinds, ERR* pErr)
{
    // *pErr is left untouched on this path, so a caller that reads it must set it beforehand, as
    // CreateNodeObject does.
    if (!pNode || !pKinds || !m_pValueBase) {
        if (pNode && m_pValueBase)
            m_pValueBase->ReleaseContainer(pNode);
        return nullptr;
    }
    CContainer* tmpl = g_pProject ? g_pProject->FindTemplate(pNode) : FindTemplateIn(m_pValueBase, pNode);
    if (!tmpl) {
        if (pErr)
            *pErr = kNoTemplate;
        m_pValueBase->ReleaseContainer(pNode);
        return nullptr;
    }
    const char* type = tmpl->GetString("Type");
    const TObjectKind* kind = pKinds;
    // The null name that ends the table stops the search, and a null type skips it; both cases are
    // sorted out below.
    while (type && kind->pszKind && StrCmpI(kind->pszKind, type) != 0)
        ++kind;
    if (!type || !kind->pszKind) {
        if (pErr)
            *pErr = "\"No loader function for this type of object\"";
        m_pValueBase->ReleaseContainer(pNode);
        m_pValueBase->ReleaseContainer(tmpl);
        return nullptr;
    }
    ERR err = ERR_NOERR;
    CVObject* obj = kind->pfnLoader(this, pNode, tmpl, &err);
    if (pErr)
        *pErr = err;
    if (obj)
        obj->SetName(pszName);
    // The loader holds references of its own, so these two go whether it succeeded or failed.
    m_pValueBase->ReleaseContainer(pNode);
    m_pValueBase->ReleaseContainer(tmpl);
    return obj;
}

std::vector<CGameWorld::TObjectNode> CGameWorld::ObjectNodes(CContainer* pOwn)
{
    std::vector<TObjectNode> nodes;
    TVBRecord* rec = nullptr;
    u32 id = 0;
    // Handles are kept instead of record pointers, which might not outlast a change to the
    // container. A null container gives an empty list.
    while (pOwn && pOwn->Next(&rec, &id) == ERR_NOERR && rec)
        if (rec->Type() == VBT_CONTAINER)
            nodes.push_back({rec->Handle(), id});
    return nodes;
}

CVObject* CGameWorld::CreateNodeObject(const TObjectNode& node, const char* pszUntitled, const TObjectKind* pKinds)
{
    CContainer* c = m_pValueBase ? m_pValueBase->GetContainer(node.hNode) : nullptr;
    if (!c)
        return nullptr;
    // CreateObject is not reached here, so the reference must be released on the spot.
    if (!CProject::IsAutoLoad(c)) {
        m_pValueBase->ReleaseContainer(c);
        return nullptr;
    }
    char name[64];
    if (GetValueName(m_pValueBase, node.dwNameId, name, sizeof name) != ERR_NOERR)
        std::snprintf(name, sizeof name, "%s", pszUntitled);
    // The template's name goes with the container, which CreateObject lets go.
    const char* named = c->GetString("Template");
    const std::string tmpl = named ? named : "";
    ERR err = ERR_NOERR;
    CVObject* obj = CreateObject(name, c, pKinds, &err);
    // An object whose template is not there (a misspelt name) is simply
    // missing in play: the log names it. Containers of other kinds (a set's
    // views, data without a template) are passed over by design, unlogged.
    if (!obj && err == kNoTemplate && !tmpl.empty())
        LogPrintf(LOG_WARNING, "Object %s skipped: its template %s is not in Templates.\n", name, tmpl.c_str());
    return obj;
}

// The object's destructor takes it off the world's list, which is what lets the world's own
// destructor loop until the list is empty.
void CGameWorld::ReleaseObject(CVObject* pObject) { delete pObject; }

// ---- visited views ----------------------------------------------------------------

void CGameWorld::RememberVisitedView(const char* pszName)
{
    // A name of 127 characters still fits with its terminator; one of 128 does not.
    if (!pszName || std::strlen(pszName) >= VISITED_NAME_SIZE)
        return;
    for (TVisitedView* v = m_pVisited; v; v = v->pNext) {
        if (std::strcmp(v->szName, pszName) == 0) {
            ++v->wCount;
            return;
        }
    }
    AddVisitedView(pszName, 1);
}

// No search for duplicates is made: a second record of the same name would hide the older one from
// lookups, which stop at the first match.
void CGameWorld::AddVisitedView(const char* pszName, u16 wCount)
{
    if (!pszName || std::strlen(pszName) >= VISITED_NAME_SIZE)
        return;
    auto* v = new (std::nothrow) TVisitedView;
    if (!v)
        return;
    std::strcpy(v->szName, pszName);
    v->wCount = wCount;
    v->pNext = m_pVisited;
    m_pVisited = v;
}

u16 CGameWorld::IsViewVisited(const char* pszName) const
{
    if (!pszName || std::strlen(pszName) >= VISITED_NAME_SIZE)
        return 0;
    for (const TVisitedView* v = m_pVisited; v; v = v->pNext)
        if (std::strcmp(v->szName, pszName) == 0)
            return v->wCount;
    return 0;
}

void CGameWorld::FreeVisitedViews()
{
    while (TVisitedView* v = m_pVisited) {
        // The head moves on first, since the next pointer is gone once the record is deleted.
        m_pVisited = v->pNext;
        delete v;
    }
}

// ---- variables and clock ----------------------------------------------------------

void CGameWorld::InitGlobals(CProject* pProject)
{
    m_dwGameTime = 0;
    m_dwLastClock = GameClock();
    FreeVisitedViews();
    m_dwSelectedItem = 0;
    m_dwVarCount = pProject->GetVarCount();
    // The array stays the project's and is not copied, so writes through these records reach the
    // project's own.
    m_pVars = const_cast<GameVarRecord*>(pProject->GetVars());
}

u8* GameVarValue(const GameVarRecord* pVar, u32 dwBytes)
{
    return static_cast<u8*>(ScriptPtr(pVar->address, dwBytes));
}

GameVarRecord* CGameWorld::FindItemById(u32 dwItemId) const
{
    for (u32 i = 0; i < m_dwVarCount; ++i) {
        GameVarRecord* v = &m_pVars[i];
        if (v->wType != STYPE_TINVITEM)
            continue;
        // The value is two 32-bit words, flags and count first, then the id at byte 4; a record
        // without 8 readable bytes is passed over.
        const u8* value = GameVarValue(v, 8);
        if (value && ReadU32LE(value + 4) == dwItemId)
            return v;
    }
    return nullptr;
}

GameVarRecord* CGameWorld::FindItem(const char* pszName) const
{
    for (u32 i = 0; i < m_dwVarCount; ++i)
        if (m_pVars[i].wType == STYPE_TINVITEM && std::strcmp(m_pVars[i].szName, pszName) == 0)
            return &m_pVars[i];
    return nullptr;
}

GameVarRecord* CGameWorld::FindGlobal(const char* pszName) const
{
    for (u32 i = 0; i < m_dwVarCount; ++i)
        if (std::strcmp(m_pVars[i].szName, pszName) == 0)
            return &m_pVars[i];
    return nullptr;
}

u32 CGameWorld::GetGameTime()
{
    const u32 now = GameClock();
    // Unsigned subtraction survives a wrap: from 0xFFFFFFF0 to 0x10 gives 0x20, so 32 is added.
    m_dwGameTime += now - m_dwLastClock;
    m_dwLastClock = now;
    return m_dwGameTime;
}

void CGameWorld::SetGameTime(u32 dwTime)
{
    m_dwGameTime = dwTime;
    // Without this, the time since the previous reading would be added to the loaded time at the
    // next GetGameTime.
    m_dwLastClock = GameClock();
}
