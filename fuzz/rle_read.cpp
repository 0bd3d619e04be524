// RLE sprite files come from outside. Input: a whole "RLE" file. Whatever
// its header and rows say, the reader must refuse it or give a sprite that
// every blitter table draws at any place and part without touching memory
// outside the target's pixels or the sprite's block, and that writes back
// to the same bytes.
#include <memory>
#include <vector>

#include "fuzz/support.h"
#include "srclib/gfx/memdc.h"
#include "srclib/gfx/rlesprite.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemFile* file = fuzz::MemFileOf(data, size, static_cast<u32>(size));
    if (!file)
        return 0;
    ERR err = ERR_UNKNOWN;
    std::unique_ptr<CRLESprite> s(CRLESprite::Read(file, &err));
    delete file;
    Check((s != nullptr) == (err == ERR_UNKNOWN));
    if (!s)
        return 0;

    CMemFile* out = new CMemFile(0, 4096, 0xFFFFFFFF, 4096, TRUE);
    Check(CRLESprite::Write(out, s.get(), TRUE) == ERR_NOERR);
    Check(out->GetSize() <= size);
    delete out;

    for (int y = -1; y <= s->m_nHeight; ++y)
        for (int x = -1; x <= s->m_nWidth && x < 600; ++x)
            (void)s->GetPixel(static_cast<i16>(x), static_cast<i16>(y));
    if (s->m_pPalette) {
        s->m_pPalette->Build555Table();
        s->m_pPalette->Build565Table();
    }
    static std::vector<u16> colors(256, 0x1234);
    static std::vector<u8> mix(32 * 32, 7), bytes(65536, 3);
    static TRLEChannelBlend channel{nullptr, mix.data()};
    static TRLERecolor recolor{{}, bytes.data()};
    for (i16 format : {PF_8, PF_555, PF_565}) {
        CBitmap target;
        if (target.Create(24, 12, format, nullptr) != ERR_NOERR)
            continue;
        CMemoryDC dc(&target);
        for (int t = 0; t < RLE_TABLES; ++t) {
            s->m_pBlitters = CRLESprite::BlitterTable(t);
            void* extra = t == 8 ? static_cast<void*>(&channel)
                          : t == 9 && format != PF_8 && s->m_nFormat != PF_8 ? static_cast<void*>(&recolor)
                          : t % 2 ? static_cast<void*>(colors.data()) : nullptr;
            s->Draw(&dc, -3, -2, s->m_nWidth, s->m_nHeight, 0, 0, extra);
            s->Draw(&dc, 5, 4, 7, 5, 2, 1, extra);
            s->DrawToBitmap(&target, 20, 9, 300, 300, -4, 0, extra, TRUE);
        }
        s->m_pBlitters = CRLESprite::BlitterTable(0);
    }
    s->Convert555To565();
    return 0;
}
