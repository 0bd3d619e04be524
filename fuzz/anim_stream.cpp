// RLM animations come from outside. Input: one byte of options (index file,
// cache, looping, scale), for an index file a u16 of its length and its
// bytes, then the animation file. Whatever the records say, opening, going to
// times forwards, backwards and past the end, and jumping through the index
// must end, stay inside the frame and the shared buffer, and keep the
// frame's size the header's.
#include <memory>

#include "fuzz/support.h"
#include "game/animstream.h"
#include "game/runstate.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 0x100000)
        return 0;
    const u8 opts = data[0];
    ++data, --size;
    size_t indexSize = 0;
    if (opts & 1) {
        if (size < 2)
            return 0;
        indexSize = std::min<size_t>(ReadU16LE(data), size - 2);
        data += 2, size -= 2;
    }
    static const u32 caches[4] = {32768, 64, 0, 0x100000};
    g_dwAnimCacheSize = caches[(opts >> 1) & 3];
    g_dwAnimReadLimit = opts & 0x40 ? 700 : 0xFFFFFFFF;
    auto s = std::make_unique<CAnimStream>();
    CMemFile* file = fuzz::MemFileOf(data + indexSize, size - indexSize);
    if (!file)
        return 0;
    if (s->OpenFile(file) != ERR_NOERR) {
        Check(s->m_pFrame == nullptr);
        return 0;
    }
    if (opts & 1) {
        CMemFile* index = fuzz::MemFileOf(data, indexSize);
        if (index)
            Check(s->OpenIndexFromFile(index) == ERR_NOERR);
    }
    s->m_bLooping = (opts >> 3) & 1;
    s->m_dwScaleNum = (opts & 0x10) ? 3 : 1;
    s->m_dwScaleDen = (opts & 0x20) ? 0 : 1;
    static const u32 times[] = {0, 40, 100, 1000, 30, 5000, 0xFFFFFFFF, 250, 100000, 7};
    for (u32 t : times) {
        s->NextFrame(t);
        s->SeekFrame(t + 500);
        if (s->m_pFrame) {
            Check(s->m_pFrame->GetWidth() == s->m_wWidth && s->m_pFrame->GetHeight() == s->m_wHeight);
            Check(s->m_pFrame->GetPalette() == s->m_pPalette);
        }
    }
    return 0;
}
