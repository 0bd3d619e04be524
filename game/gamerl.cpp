/*
 * Turns a cache request for an animation into a CAnimStream opened on the locator and passes other
 * types to the sound functions, which hand on whatever is not a streamed sound to the default
 * loader. GetGameResourceSize makes the same three-way split, so a type added to Load needs its
 * branch in Unload and in the size function too.
 */
#include "game/gamerl.h"

#include <new>

#include "game/animstream.h"
#include "game/gamesound.h"
#include "sound/sound.h"

namespace {

constexpr u32 kSoundOverhead = 90;
constexpr u32 kAnimOverhead = 104;

}  // namespace

ERR CGameRL::Load(u32 dwType, const char* pLocation, void** ppResult, i32 nHint)
{
    if (dwType != RT_ANIMATION)
        return LoadSoundResource(this, dwType, pLocation, ppResult, nHint);
    *ppResult = nullptr;
    auto* stream = new (std::nothrow) CAnimStream;
    if (!stream)
        return ALLOCFAIL;
    if (ERR err = stream->Open(pLocation)) {
        delete stream;
        return err;
    }
    *ppResult = stream;
    return ERR_NOERR;
}

ERR CGameRL::Unload(u32 dwType, void** ppResource)
{
    if (dwType != RT_ANIMATION)
        return FreeSoundResource(this, dwType, ppResource);
    delete static_cast<CAnimStream*>(*ppResource);
    *ppResource = nullptr;
    return ERR_NOERR;
}

BOOL GetGameResourceSize(u32 dwType, void* pResource, u32* pdwSize, u16* pwFlags)
{
    // A reader with a 1000-byte read cache and a 307200-byte frame counts as 1000 + 104 + 307200 =
    // 308304 bytes.
    if (dwType == RT_ANIMATION) {
        // Each user steps a reader of its own: a locked one is not shared.
        if (auto* s = static_cast<CAnimStream*>(pResource))
            *pdwSize = s->m_dwCacheSize + kAnimOverhead + (s->m_pFrame ? s->m_pFrame->m_dwSize : 0);
        *pwFlags = RLF_NOSHARE;
        return TRUE;
    }
    if (dwType != RT_SOUNDSTREAM)
        return CRLCache::DefaultSize(dwType, pResource, pdwSize, pwFlags);
    if (pResource)
        *pdwSize = static_cast<CFileSound*>(pResource)->m_dwRingSize + kSoundOverhead;
    *pwFlags = 0;
    return TRUE;
}
