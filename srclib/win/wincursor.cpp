/*
 * Turns an engine cursor's 8-bit picture into a system pointer shape through two one-bit masks.
 * ShowCursorShape runs the conversion only when the cursor differs from the caller's current one,
 * so showing the same cursor again reuses its shape. The caller keeps both the cursor and the
 * shape between calls, and the two must change together.
 */
#include "srclib/win/wincursor.h"

#include <cstring>
#include <new>

#include "platform/cursor.h"
#include "srclib/core/sysmain.h"

PlatCursor* CreateCursorFromBitmap(CCursor* cursor)
{
    if (!cursor || !cursor->m_pBitmap || cursor->m_pBitmap->GetFormat() != PF_8)
        return PlatLoadArrowCursor();
    CBitmap* bm = cursor->m_pBitmap;
    // The masks are as large as the cursor's own picture, whatever size the
    // system's standard pointers have.
    const int w = bm->GetWidth(), h = bm->GetHeight();
    if (w <= 0 || h <= 0)
        return PlatLoadArrowCursor();
    const int rowBytes = (w + 7) / 8;
    // One bit a pixel with each row rounded up to whole bytes: a width of 10 takes 2.
    const size_t bytes = static_cast<size_t>(rowBytes) * static_cast<size_t>(h);
    u8* andMask = new (std::nothrow) u8[bytes];
    u8* xorMask = new (std::nothrow) u8[bytes];
    PlatCursor* result = nullptr;
    if (andMask && xorMask && bm->LockBits()) {
        std::memset(andMask, 0xFF, bytes);
        std::memset(xorMask, 0, bytes);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                u8 v = *bm->GetPixelAddress(static_cast<i16>(x), static_cast<i16>(y));
                if (v == cursor->m_dwTransparent)
                    continue;
                // Pixel x = 10 lies in byte 1 of its row under bit 0x20. Clearing the AND bit
                // makes it opaque; the XOR bit then picks white.
                size_t i = static_cast<size_t>(y) * rowBytes + x / 8;
                u8 bit = static_cast<u8>(0x80 >> (x % 8));
                andMask[i] &= static_cast<u8>(~bit);
                if (v != 0)
                    xorMask[i] |= bit;
            }
        }
        bm->UnlockBits();
        result = PlatCreateCursor(g_hInstance, cursor->m_ptHotSpot.x, cursor->m_ptHotSpot.y, w, h, andMask, xorMask);
    }
    delete[] andMask;
    delete[] xorMask;
    return result;
}

void ShowCursorShape(CCursor* cursor, CCursor** current, PlatCursor** shape)
{
    if (cursor != *current) {
        PlatDestroyCursor(*shape);
        *current = cursor;
        *shape = CreateCursorFromBitmap(cursor);
        // The caller is left with the arrow when the system cannot make the shape.
        if (!*shape)
            *shape = PlatLoadArrowCursor();
    }
    PlatSetCursor(*shape);
}
