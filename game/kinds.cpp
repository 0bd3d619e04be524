// The tables of object kinds: the one place that knows every kind of world
// object. The world, the views and the sets make their objects through these
// tables (and the map hooks), so none of them includes the objects it makes.
#include "game/animobj.h"
#include "game/decoration.h"
#include "game/hotspot.h"
#include "game/mapobj.h"
#include "game/paint.h"
#include "game/planeview.h"
#include "game/soundobj.h"
#include "game/sprite.h"
#include "game/textobj.h"
#include "game/timerobj.h"
#include "game/viewset.h"
#include "game/viewwnd.h"
#include "game/world.h"

namespace {

CVObject* LoadPlaneView(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr)
{
    return g_pfnPlaneViewLoader(pWorld, pNode, pTemplate, pErr);
}

}  // namespace

const TObjectKind g_aWorldTopKinds[] = {{"ViewSet", CVViewSet::Create}, {nullptr, nullptr}};
const TObjectKind g_aViewKinds[] = {{"PlaneView", LoadPlaneView}, {"ViewSet", CVViewSet::Create}, {nullptr, nullptr}};
// What a set makes on entry.
const TObjectKind g_aViewSetKinds[] = {
    {"HotSpot", CreateHotSpot},
    {"Sound", CVSound::Create},
    {"Map", CVMapObj::Create},
    {nullptr, nullptr},
};

const TObjectKind g_aPlaneViewKinds[] = {
    {"HotSpot", CreateHotSpot},
    {"Sprite", CVSprite::Create},
    {"Animation", CAnim::Create},
    {"Sound", CVSound::Create},
    {"Map", CVMapObj::Create},
    {"Decoration", CDecoration::Create},
    {"Paint", CPaint::Create},
    {"Timer", CVTimerObj::Create},
    {"Text", CText::Create},
    {nullptr, nullptr},
};
const TObjectKind* g_pPlaneViewKinds = g_aPlaneViewKinds;

TMapKind g_MapKind = {CVMapObj::Create, IsMapObject};
