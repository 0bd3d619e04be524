// A converter as the mixer builds one, for tests and fuzz targets that
// render sounds without a mixer.
#pragma once

#include "sound/kernels.h"
#include "srclib/core/memalloc.h"

namespace soundtest {

// Routines that run the converter's kernel of their mode with its table, as
// the mixer installs them.
template <u32 Mode>
void KernelRoutine(void* pDst, const void* pSrc, u32 n, u32 s, SoundConverter* c)
{
    if (c->pfnKernel[Mode] && c->pVolTable)
        c->pfnKernel[Mode](pDst, pSrc, c->pVolTable, n, s);
}

// A converter from src to dst at the given volume: kernels with their
// tables where the pair has them (unless generic is asked for), else the
// generic routines. Release() frees the table.
struct Converter : SoundConverter {
    Converter(SoundFormat dst, SoundFormat src, u16 volume = 4096, bool generic = false) : SoundConverter{}
    {
        dwSrcFormat = src;
        dwDstFormat = dst;
        wLeft = wRight = volume;
        if (!generic && SelectKernels(dst, src, &pfnKernel[0], &pfnKernel[1], &pfnKernel[2])) {
            const u32 sides = SoundChannels(dst);
            if (src & SF_16BIT) {
                pVolTable = g_pPtrPool->Alloc(sides * VOLTABLE16_ENTRIES * 2);
                for (u32 i = 0; i < sides; ++i)
                    BuildVolumeTable16(static_cast<i16*>(pVolTable) + i * VOLTABLE16_ENTRIES, volume);
            } else {
                pVolTable = g_pPtrPool->Alloc(sides * VOLTABLE8_ENTRIES);
                for (u32 i = 0; i < sides; ++i)
                    BuildVolumeTable8(static_cast<u8*>(pVolTable) + i * VOLTABLE8_ENTRIES, volume);
            }
            pfnConvert[0] = KernelRoutine<0>;
            pfnConvert[1] = KernelRoutine<1>;
            pfnConvert[2] = KernelRoutine<2>;
        } else {
            pfnConvert[0] = GenericAdd;
            pfnConvert[1] = GenericSet;
            pfnConvert[2] = GenericOut;
        }
    }
    ~Converter() { g_pPtrPool->Free(pVolTable); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
};

}  // namespace soundtest
