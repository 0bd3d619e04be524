// The game's resource loader: it stands at the end of the resource cache's
// chain and makes the game's own resource types (streamed sounds, through
// the game's sound services) and hands every other type to the default
// loader it is. GetGameResourceSize is the cache's size function for what
// it makes.
#pragma once

#include "srclib/resload.h"

class CGameRL : public CDefRL {
public:
    CGameRL() : CDefRL(nullptr) {}

    ERR Load(u32 dwType, const char* pLocation, void** ppResult, i32 nHint) override;
    ERR Unload(u32 dwType, void** ppResource) override;
};

// Sounds: their stream buffer + 90 bytes, shared by name while locked;
// other types as the cache's default measures them. The size stays as it
// is without a resource; the flags are set in any case.
BOOL GetGameResourceSize(u32 dwType, void* pResource, u32* pdwSize, u16* pwFlags);
