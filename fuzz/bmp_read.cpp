// BMP files come from the CD, from savegames and from whatever a child
// opens in the tool. Input: a whole BMP file. Whatever the headers say, the
// reader must refuse the file or give a bitmap whose every pixel byte can be
// read through a lock (compressed pixels decoded within their block), whose
// sizes agree with each other, and that draws and writes back without
// touching memory outside its blocks.
#include "fuzz/support.h"
#include "srclib/gfx/bmp.h"
#include "srclib/gfx/memdc.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemFile* file = fuzz::MemFileOf(data, size, static_cast<u32>(size));
    if (!file)
        return 0;
    ERR err = ERR_UNKNOWN;
    CBitmap* head = BMPRead(file, &err, TRUE);
    Check((head != nullptr) == (err == ERR_NOERR));
    delete head;
    file->Seek(0, 0);
    CBitmap* b = BMPRead(file, &err, FALSE);
    delete file;
    Check((b != nullptr) == (err == ERR_NOERR));
    if (!b)
        return 0;

    Check(b->m_nWidth > 0 && b->m_nHeight > 0);
    Check(b->m_dwSize == static_cast<u32>(b->m_nPitch < 0 ? -b->m_nPitch : b->m_nPitch) * b->m_nHeight);
    Check(b->m_nFormat == PF_8 || b->m_nFormat == PF_555 || b->m_nFormat == PF_565 || b->m_nFormat == PF_24);
    Check(!b->m_pPalette || (b->m_nFormat == PF_8 && b->m_pPalette->GetCount() <= 256));
    u8* block = static_cast<u8*>(HLock(b->m_hBits));
    Check(block != nullptr);
    u32 sum = 0;
    for (u32 i = 0; i < b->m_dwSize; ++i)
        sum += block[i];
    Check(HLock(b->m_hBits) == block);
    HUnlock(b->m_hBits);
    HUnlock(b->m_hBits);
    (void)sum;

    // Drawn into a small surface of its own format, then written back.
    CBitmap target;
    if (target.Create(16, 16, b->m_nFormat, nullptr) == ERR_NOERR) {
        CMemoryDC dc(&target);
        dc.DrawBitmap(b, -3, -3, b->m_nWidth, b->m_nHeight, 0, 0, NO_TRANSPARENT, TColorMap::None());
    }
    CMemFile* out = new CMemFile(0, 4096, 0xFFFFFFFF, 4096, TRUE);
    Check(BMPWrite(out, b, BL_BACKWARD) == ERR_NOERR);
    // A 5-6-5 bitmap is written with its three masks.
    const u32 masks = b->m_nFormat == PF_565 ? 12 : 0;
    Check(out->GetSize() == 54 + masks + 4 * (b->m_pPalette ? b->m_pPalette->GetCount() : 0) + b->m_dwSize);
    delete out;
    delete b;
    return 0;
}
