// The game's resource loader: it stands at the end of the resource cache's
// chain and makes the game's own resource types (animation readers, and
// streamed sounds through the game's sound services) and hands every other type to the default
// loader it is. GetGameResourceSize is the cache's size function for what
// it makes.
#pragma once

#include "srclib/gfx/resload.h"

// RLM animation readers (CAnimStream opened on the locator).
inline constexpr u32 RT_ANIMATION = 0x066139E4;

class CGameRL : public CDefRL {
public:
    CGameRL() : CDefRL(nullptr) {}

    ERR Load(u32 dwType, const char* pLocation, void** ppResult, i32 nHint) override;
    ERR Unload(u32 dwType, void** ppResource) override;
};

// Animations: their read cache + 104 bytes + their frame's pixels, never
// shared while locked; sounds: their stream buffer + 90 bytes, shared by
// name while locked;
// other types as the cache's default measures them. The size stays as it
// is without a resource; the flags are set in any case.
BOOL GetGameResourceSize(u32 dwType, void* pResource, u32* pdwSize, u16* pwFlags);
