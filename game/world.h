// The game world: one running game of the open project. There is at most
// one, g_pWorld.
//
// For now the world is what its objects stand on: the value base they read
// and the list of live world objects, which each object joins when it is
// made and leaves when it is deleted. The natives find a named object by a
// walk of that list.
#pragma once

#include "srclib/types.h"

class CValueBase;
class CVObject;

class CGameWorld {
public:
    explicit CGameWorld(CValueBase* pValueBase) : m_pValueBase(pValueBase) {}
    CGameWorld(const CGameWorld&) = delete;
    CGameWorld& operator=(const CGameWorld&) = delete;

    // The objects' own bookkeeping (the object's constructor and destructor
    // call these): new objects go to the head of the list.
    void AddObject(CVObject* pObject);
    void RemoveObject(CVObject* pObject);

    CValueBase* GetValueBase() const { return m_pValueBase; }
    CVObject* GetFirstObject() const { return m_pObjects; }

private:
    CValueBase* m_pValueBase;
    CVObject* m_pObjects = nullptr;  // linked through each object's next field
};

extern CGameWorld* g_pWorld;
