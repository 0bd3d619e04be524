#include "game/world.h"

#include "game/vobject.h"

CGameWorld* g_pWorld = nullptr;

void CGameWorld::AddObject(CVObject* pObject)
{
    pObject->m_pNext = m_pObjects;
    m_pObjects = pObject;
}

void CGameWorld::RemoveObject(CVObject* pObject)
{
    for (CVObject** pp = &m_pObjects; *pp; pp = &(*pp)->m_pNext) {
        if (*pp == pObject) {
            *pp = pObject->m_pNext;
            pObject->m_pNext = nullptr;
            return;
        }
    }
}
