#include "game/gamerl.h"

#include "game/gamesound.h"
#include "sound/sound.h"

namespace {

constexpr u32 kSoundOverhead = 90;

}  // namespace

ERR CGameRL::Load(u32 dwType, const char* pLocation, void** ppResult, i32 nHint)
{
    return LoadSoundResource(this, dwType, pLocation, ppResult, nHint);
}

ERR CGameRL::Unload(u32 dwType, void** ppResource) { return FreeSoundResource(this, dwType, ppResource); }

BOOL GetGameResourceSize(u32 dwType, void* pResource, u32* pdwSize, u16* pwFlags)
{
    if (dwType != RT_SOUNDSTREAM)
        return CRLCache::DefaultSize(dwType, pResource, pdwSize, pwFlags);
    if (pResource)
        *pdwSize = static_cast<CFileSound*>(pResource)->m_dwRingSize + kSoundOverhead;
    *pwFlags = 0;
    return TRUE;
}
