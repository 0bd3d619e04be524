/*
 * Holds palettes, bitmaps, cursors and the base drawing context. A palette keeps its colours in
 * one memory block and derives lookup tables from it: candidate lists per colour cell shorten the
 * nearest search and feed the inverse table, and a changed colour or size throws the tables away.
 * A bitmap stores its rows in either vertical order, told by the sign of the pitch, and hands out
 * its top row when locked. The drawing context keeps origin, clip and bounds, and composes frames,
 * tiling and sliced bitmaps from Line and DrawBitmap, whose base versions do nothing.
 */
#include "srclib/gfx/graphics.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "srclib/core/debug.h"
#include "srclib/core/primitives.h"
#include "srclib/ui/uivariant.h"

IMPLEMENT_CLASS(CPalette, CObject)
IMPLEMENT_CLASS(CBitmap, CObject)
IMPLEMENT_CLASS(CCursor, CObject)
IMPLEMENT_CLASS(CDC, CObject)

namespace {

void FreeHandle(HMEM* h)
{
    if (*h) {
        HFree(*h);
        *h = 0;
    }
}

// Nearest-entry search over a run of 4-byte items (blue, green, red, x):
// the distance is the largest channel difference; an item must beat the best
// in every channel, so the first of equally near items wins. Answers the
// position of the item found, -1 when none beat *best (then unchanged).
int SearchRun(const u8* items, u32 n, const TColorRec& c, int* best)
{
    int found = -1;
    int b = *best;
    for (u32 i = 0; i < n; ++i, items += 4) {
        int dr = std::abs(c.red - items[2]);
        if (dr >= b)
            continue;
        int dg = std::abs(c.green - items[1]);
        if (dg >= b)
            continue;
        int db = std::abs(c.blue - items[0]);
        if (db >= b)
            continue;
        found = static_cast<int>(i);
        // An item that differs by 4, 0 and 2 lowers the limit to 4, and later items must stay
        // below 4 in each channel. An exact match lowers it to 0, which nothing can beat.
        b = std::max({dr, dg, db});
    }
    *best = b;
    return found;
}

// Candidate list of the colour cell whose channel bases are r0, g0, b0: the
// entries that can be nearest to a colour with channels from base to
// base + 24. Items are blue, green, red, palette index. minDist is scratch
// of count values. Answers the number of items written to out.
u32 CellCandidates(const u8* entries, u32 count, int r0, int g0, int b0, u8* out, i32* minDist)
{
    // Smallest and largest difference between an entry's channel, lying d above the base, and
    // colour channels from base to base + 24. d = -5 gives 5 and 29, d = 10 gives 0 and 14, d = 40
    // gives 16 and 40.
    auto range = [](int d, int* mn, int* mx) {
        if (d < 0) {
            *mn = -d;
            *mx = 24 - d;
        } else if (d <= 24) {
            *mn = 0;
            *mx = d <= 12 ? 24 - d : d;
        } else {
            *mn = d - 24;
            *mx = d;
        }
    };
    int bound = INT_MAX;
    const u8* e = entries;
    for (u32 i = 0; i < count; ++i, e += 4) {
        int mnB, mxB, mnG, mxG, mnR, mxR;
        range(e[0] - b0, &mnB, &mxB);
        range(e[1] - g0, &mnG, &mxG);
        range(e[2] - r0, &mnR, &mxR);
        minDist[i] = std::max({mnB, mnG, mnR});
        bound = std::min(bound, std::max({mxB, mxG, mxR}));
    }
    u32 n = 0;
    e = entries;
    for (u32 i = 0; i < count; ++i, e += 4) {
        // An entry that never comes closer than bound cannot beat the one that set it. With an
        // entry 10 above the base in each channel, bound is 14 or less, so one 40 above in red, 16
        // away at least, is left out. The entry that set bound has a smaller minimum itself, so
        // the list is empty for an empty palette only.
        if (minDist[i] < bound) {
            out[0] = e[0];
            out[1] = e[1];
            out[2] = e[2];
            out[3] = static_cast<u8>(i);
            out += 4;
            ++n;
        }
    }
    return n;
}

// The top three bits of each channel make a cell from 0 to 511: red 200, green 100, blue 50 give 6
// * 64 + 3 * 8 + 1 = 409.
inline int CellOf(const TColorRec& c) { return (c.red >> 5) * 64 + (c.green >> 5) * 8 + (c.blue >> 5); }

// A start offset for each of the 512 cells and one more for the end of the last list.
constexpr u32 kIndexOffsets = 513 * 4;
constexpr u32 kIndexStep = 131072;

}  // namespace

// ---- CPalette -------------------------------------------------------------

CPalette::CPalette() = default;

u32 CPalette::NextIdentity()
{
    static u32 s_dwLast = 0;
    return ++s_dwLast;
}

CPalette::CPalette(const CPalette& src) : CObject()
{
    if (SetSize(src.m_dwColors) != ERR_NOERR)
        return;
    TLockedBlock from(src.m_hColors);
    TLockedBlock to(m_hColors);
    if (from && to)
        MemCpy(to.get(), from.get(), m_dwColors * 4);
}

CPalette::~CPalette()
{
    FreeHandle(&m_hColors);
    FreeTables();
}

void CPalette::FreeTables()
{
    FreeHandle(&m_hInverse);
    FreeHandle(&m_hNearest);
    FreeHandle(&m_h555);
    FreeHandle(&m_h565);
}

ERR CPalette::SetSize(u32 count)
{
    if (count == m_dwColors)
        return ERR_NOERR;
    FreeHandle(&m_hColors);
    FreeTables();
    ++m_dwStamp;
    m_dwColors = count;
    // Entry counts beyond this could not be addressed in 32 bits.
    m_hColors = count <= 0x3FFFFFFF ? HAlloc(count * 4) : 0;
    return m_hColors ? ERR_NOERR : PALNOMEM;
}

ERR CPalette::GetEntry(u32 index, TColorRec* out)
{
    if (index >= m_dwColors)
        return PALBIGINDEX;
    TLockedBlock p(m_hColors);
    if (!p)
        return ERR_UNKNOWN;
    MemCpy(out, p.get() + index * 4, 4);
    return ERR_NOERR;
}

ERR CPalette::SetEntry(u32 index, const TColorRec* c)
{
    if (index >= m_dwColors)
        return PALBIGINDEX;
    TLockedBlock p(m_hColors);
    if (!p)
        return ERR_UNKNOWN;
    u8* entry = p.get() + index * 4;
    // The tables map colours to indices and back: a changed colour makes
    // them wrong, so they go and are built again on their next use.
    bool changed = std::memcmp(entry, c, 3) != 0;
    // The comparison has to come before this copy. It leaves out the fourth byte, which the tables
    // do not use, so a change there keeps them.
    MemCpy(entry, c, 4);
    p.Unlock();
    if (changed) {
        FreeTables();
        ++m_dwStamp;
    }
    return ERR_NOERR;
}

ERR CPalette::FindNearestInRange(const TColorRec* c, u32 first, u32 last, u32* index, i16* distance)
{
    // distance is input as well as output: an entry must be nearer than the value passed in, or
    // index and distance stay unchanged. A caller can so search several ranges in turn and keep
    // the best.
    ASSERT_SETUP_AS(m_dwColors, "dwColors");
    if (first >= m_dwColors)
        return INDEXOUTOFRANGE;
    if (last > m_dwColors - 1)
        last = m_dwColors - 1;
    if (last < first)
        return BADPARAMS;
    TLockedBlock p(m_hColors);
    if (!p)
        return ERR_NOERR;
    int best = *distance;
    int pos = SearchRun(p.get() + first * 4, last - first + 1, *c, &best);
    if (pos >= 0) {
        *index = first + static_cast<u32>(pos);
        *distance = static_cast<i16>(best);
    }
    return ERR_NOERR;
}

ERR CPalette::FindNearest(const TColorRec* c, u32* index)
{
    ASSERT_SETUP_AS(m_dwColors, "dwColors");
    if (m_hNearest) {
        TLockedBlock idx(m_hNearest);
        if (idx) {
            int cell = CellOf(*c);
            u32 from = ReadU32LE(idx.get() + cell * 4);
            u32 to = ReadU32LE(idx.get() + (cell + 1) * 4);
            int best = 32000;
            int pos = SearchRun(idx.get() + from, (to - from) / 4, *c, &best);
            if (pos >= 0)
                *index = idx.get()[from + static_cast<u32>(pos) * 4 + 3];
            return ERR_NOERR;
        }
    }
    TLockedBlock p(m_hColors);
    if (p) {
        int best = 32000;
        int pos = SearchRun(p.get(), m_dwColors, *c, &best);
        if (pos >= 0)
            *index = static_cast<u32>(pos);
    }
    return ERR_NOERR;
}

ERR CPalette::BuildNearestIndex()
{
    // Lays out 513 offsets, then the candidate lists in cell order. The offsets count from the
    // start of the block, so they hold when it is copied to a larger one or resized. The member is
    // set at the end, so a failure leaves no index and FindNearest scans the whole palette
    // instead.
    if (!m_hColors)
        return ERR_UNKNOWN;
    FreeHandle(&m_hNearest);
    HMEM h = HAlloc(kIndexOffsets + kIndexStep);
    void* scratch = g_pPtrPool->Alloc(m_dwColors ? m_dwColors * 4 : 4);
    TLockedBlock entries(m_hColors);
    if (!h || !scratch || !entries) {
        if (h)
            HFree(h);
        g_pPtrPool->Free(scratch);
        return ALLOCFAIL;
    }
    u32 capacity = kIndexOffsets + kIndexStep;
    u8* block = static_cast<u8*>(HLock(h));
    // A cell's list can hold every entry; the block grows before a cell
    // whose list might not fit.
    const u32 need = std::max<u32>(1024, m_dwColors * 4);
    u32 pos = kIndexOffsets;
    for (int cell = 0; cell < 512; ++cell) {
        // CellCandidates writes without a test of its own, so the room is made here: 1,024 bytes
        // for 256 entries. A failed HLock comes this way too, finds h2 at 0 and leaves through the
        // same exit.
        if (!block || capacity - pos < need) {
            HMEM h2 = block ? HAlloc(capacity + std::max(kIndexStep, need)) : 0;
            u8* b2 = h2 ? static_cast<u8*>(HLock(h2)) : nullptr;
            if (!b2) {
                if (h2)
                    HFree(h2);
                if (block)
                    HUnlock(h);
                HFree(h);
                g_pPtrPool->Free(scratch);
                return ALLOCFAIL;
            }
            MemCpy(b2, block, pos);
            HUnlock(h);
            HFree(h);
            h = h2;
            block = b2;
            capacity += std::max(kIndexStep, need);
        }
        WriteU32LE(block + cell * 4, pos);
        // Undoes CellOf: cell 409 gives 192, 96 and 32.
        int r = (cell >> 6) * 32, g = ((cell >> 3) & 7) * 32, b = (cell & 7) * 32;
        pos += 4 * CellCandidates(entries.get(), m_dwColors, r, g, b, block + pos, static_cast<i32*>(scratch));
    }
    WriteU32LE(block + 512 * 4, pos);
    HUnlock(h);
    HRealloc(h, pos);  // shrinking; the contents stay valid either way
    g_pPtrPool->Free(scratch);
    m_hNearest = h;
    return ERR_NOERR;
}

namespace {

// Fills the inverse table: for each cell the candidate list (from the index,
// or computed) is searched for the 64 sample colours that fall in the cell.
ERR FillInverse(u8* inv, const u8* entries, u32 count, const u8* index)
{
    u8* list = nullptr;
    i32* dist = nullptr;
    if (!index) {
        list = static_cast<u8*>(g_pPtrPool->Alloc(count ? count * 4 : 4));
        dist = static_cast<i32*>(g_pPtrPool->Alloc(count ? count * 4 : 4));
        if (!list || !dist) {
            g_pPtrPool->Free(list);
            g_pPtrPool->Free(dist);
            return ALLOCFAIL;
        }
    }
    for (int cell = 0; cell < 512; ++cell) {
        int R = (cell >> 6) * 32, G = ((cell >> 3) & 7) * 32, B = (cell & 7) * 32;
        const u8* items = list;
        u32 n;
        if (index) {
            u32 from = ReadU32LE(index + cell * 4);
            items = index + from;
            n = (ReadU32LE(index + (cell + 1) * 4) - from) / 4;
        } else {
            n = CellCandidates(entries, count, R, G, B, list, dist);
        }
        // Steps of 8 reach 0 to 24 above the base, the range CellCandidates covers. In cell 409, i
        // = 1, j = 0 and k = 2 stand for red 200, green 96 and blue 48 and fill place 25 << 10 |
        // 12 << 5 | 6 = 25,990.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 4; ++k) {
                    TColorRec c{static_cast<u8>(B + 8 * k), static_cast<u8>(G + 8 * j), static_cast<u8>(R + 8 * i), 0};
                    int best = 32767;
                    int pos = SearchRun(items, n, c, &best);
                    inv[(R / 8 + i) << 10 | (G / 8 + j) << 5 | (B / 8 + k)] = pos >= 0 ? items[pos * 4 + 3] : 0;
                }
    }
    g_pPtrPool->Free(list);
    g_pPtrPool->Free(dist);
    return ERR_NOERR;
}

}  // namespace

ERR CPalette::BuildInverseTable()
{
    if (!m_hColors)
        return ERR_UNKNOWN;
    FreeHandle(&m_hInverse);
    HMEM h = HAlloc(INVERSE_SIZE);
    if (!h)
        return ALLOCFAIL;
    ERR e = ALLOCFAIL;
    {
        TLockedBlock table(h);
        TLockedBlock entries(m_hColors);
        TLockedBlock index(m_hNearest);
        if (table && entries)
            e = FillInverse(table.get(), entries.get(), m_dwColors, index.get());
    }
    if (e) {
        HFree(h);
        return e;
    }
    m_hInverse = h;
    return ERR_NOERR;
}

ERR CPalette::LockInverseTable(TLockedBlock* lock)
{
    // Built on first use and again after SetEntry or SetSize has dropped it. Both can free the
    // table, so a caller should let go of the lock before calling them.
    if (!m_hInverse) {
        if (ERR e = BuildInverseTable())
            return e;
    }
    return lock->Lock(m_hInverse) ? ERR_NOERR : ERR_UNKNOWN;
}

// The 16-bit tables have a value for every possible 8-bit index: pixels past
// the entry count read black instead of memory past the table.
ERR CPalette::BuildPixelTable(HMEM* ph, bool is565)
{
    // A block already there still fits, because SetSize frees the tables whenever the count
    // changes.
    if (!*ph) {
        *ph = HAlloc(std::max(m_dwColors, PIXEL_TABLE_ENTRIES) * 2);
        if (!*ph)
            return ERR_UNKNOWN;
    }
    TLockedBlock table(*ph);
    TLockedBlock entries(m_hColors);
    if (!table || !entries)
        return ERR_UNKNOWN;
    u16* t = reinterpret_cast<u16*>(table.get());
    const u8* e = entries.get();
    for (u32 i = 0; i < m_dwColors; ++i, e += 4) {
        u32 b = e[0], g = e[1], r = e[2];
        // Red 255, green 128 and blue 8 become 0xFC01 in 5-6-5 (31, 32, 1) and 0x7E01 in 5-5-5
        // (31, 16, 1).
        t[i] = static_cast<u16>(is565 ? (r >> 3) << 11 | (g >> 2) << 5 | b >> 3 : (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
    }
    for (u32 i = m_dwColors; i < PIXEL_TABLE_ENTRIES; ++i)
        t[i] = 0;
    return ERR_NOERR;
}

ERR CPalette::Build555Table() { return BuildPixelTable(&m_h555, false); }
ERR CPalette::Build565Table() { return BuildPixelTable(&m_h565, true); }

// ---- CBitmap --------------------------------------------------------------

CBitmap::CBitmap() = default;

CBitmap::CBitmap(const CBitmap& src) : CObject()
{
    // A bitmap deletes its palette, so the copy needs one of its own; Create takes it over even
    // when it fails.
    CPalette* pal = src.m_pPalette ? new CPalette(*src.m_pPalette) : nullptr;
    // Bytes past the rows go along as extra and the pitch's sign picks the layout, so the block
    // can be copied as it stands.
    u32 rows = static_cast<u32>(std::abs(src.m_nPitch)) * static_cast<u32>(std::max<i16>(src.m_nHeight, 0));
    if (Create(src.m_nWidth, src.m_nHeight, src.m_nFormat, pal, src.m_nPitch >= 0 ? BL_FORWARD : BL_BACKWARD,
               src.m_dwSize > rows ? src.m_dwSize - rows : 0) != ERR_NOERR ||
        !src.m_hBits)
        return;
    TLockedBlock from(src.m_hBits);
    TLockedBlock to(m_hBits);
    if (from && to)
        MemCpy(to.get(), from.get(), std::min(m_dwSize, src.m_dwSize));
}

CBitmap::~CBitmap()
{
    delete m_pPalette;
    FreeHandle(&m_hBits);
}

ERR CBitmap::Create(i16 width, i16 height, i16 format, CPalette* palette, i16 layout, u32 extra)
{
    // The palette already held may be passed again and must not be deleted then. Block, pitch and
    // size are reset before the first test, so a failed call leaves no pixels behind.
    if (m_pPalette != palette)
        delete m_pPalette;
    FreeHandle(&m_hBits);
    m_nFormat = format;
    m_nWidth = width;
    m_nHeight = height;
    m_pPalette = palette;
    m_nPitch = 0;
    m_dwSize = 0;
    int bits = FormatBits(format);
    if (format == PF_565 && !kUI.has565)
        bits = 0;
    m_nBitsPerPixel = static_cast<i16>(bits);
    if (!bits)
        return BMPBADTYPE;
    ASSERT_SETUP_AS(layout == BL_FORWARD || layout == BL_BACKWARD,
                    "nBitsLayout == BL_FORWARD || nBitsLayout == BL_BACKWARD");
    if (width < 0 || height < 0 || (layout != BL_FORWARD && layout != BL_BACKWARD))
        return BADPARAMS;
    const u32 rowBytes = BitmapRowBytes(static_cast<u32>(bits), static_cast<u32>(width));
    // The pitch is a signed 16-bit value: a 16-bit bitmap 16,384 wide needs 32,768 bytes a row and
    // is refused.
    if (rowBytes > 0x7FFF)
        return BADPARAMS;
    u64 size = static_cast<u64>(rowBytes) * static_cast<u64>(height) + extra;
    if (size > 0xFFFFFFFFull)
        return BMPNOMEM;
    m_nPitch = static_cast<i16>(layout * rowBytes);
    m_dwSize = static_cast<u32>(size);
    m_hBits = HAlloc(m_dwSize);
    return m_hBits ? ERR_NOERR : BMPNOMEM;
}

ERR CBitmap::MakeBitsPlain()
{
    THandleInfo rec;
    // Only a block with pfnLoad set and btRefCon at 0 is replaced by a copy from HAlloc; anything
    // else stays and counts as success. SetBitsLayout and Convert555To565 call this before they
    // lock, because m_hBits may change.
    if (!m_hBits || !GetHandleInfo(g_hHandleInfo, m_hBits - 1, &rec) || !rec.pfnLoad || rec.btRefCon)
        return ERR_NOERR;
    u32 size = m_dwSize;
    HMEM plain = HAlloc(size ? size : 1);
    if (!plain)
        return BMPNOMEM;
    {
        TLockedBlock from(m_hBits);
        TLockedBlock to(plain);
        if (!from || !to) {
            to.Unlock();
            HFree(plain);
            return LOCKFAIL;
        }
        MemCpy(to.get(), from.get(), size);
    }
    FreeHandle(&m_hBits);
    m_hBits = plain;
    return ERR_NOERR;
}

ERR CBitmap::SetBitsLayout(i16 layout)
{
    if (layout * m_nPitch >= 0 || !m_hBits)
        return ERR_NOERR;
    if (ERR err = MakeBitsPlain())
        return err;
    TLockedBlock p(m_hBits);
    if (p) {
        size_t rowBytes = static_cast<size_t>(std::abs(m_nPitch));
        int h = m_nHeight;
        // Rows swap from the outside in: of 5, 0 and 4 trade places, then 1 and 3, and 2 stays.
        // With the pitch's sign turned as well, the picture is the same.
        for (int top = 0, bottom = h - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(p.get() + top * rowBytes, p.get() + (top + 1) * rowBytes, p.get() + bottom * rowBytes);
        m_nPitch = static_cast<i16>(-m_nPitch);
    }
    return ERR_NOERR;
}

ERR CBitmap::Convert555To565()
{
    if (!kUI.has565 || m_nFormat != PF_555 || !m_hBits)
        return BMPBADTYPE;
    if (ERR err = MakeBitsPlain())
        return err;
    TLockedBlock p(m_hBits);
    if (!p)
        return BMPBADTYPE;
    u8* w = p.get();
    for (u32 i = 0; i < m_dwSize / 2; ++i, w += 2) {
        u32 v = ReadU16LE(w);
        // Red and green move up one bit, blue stays and the new lowest green bit is 0: 0x7FFF
        // becomes 0xFFDF. The cast drops what was in bit 15.
        WriteU16LE(w, static_cast<u16>((v & 0xFFE0) << 1 | (v & 0x1F)));
    }
    m_nFormat = PF_565;
    return ERR_NOERR;
}

u8* CBitmap::GetPixelAddress(i16 x, i16 y)
{
    // Takes no lock, so there is nothing to give back, and does not test x and y: they have to lie
    // inside the bitmap.
    u8* block = m_hBits ? static_cast<u8*>(HGetPtr(m_hBits)) : nullptr;
    if (!block)
        return nullptr;
    return TopRow(block) + static_cast<ptrdiff_t>(y) * m_nPitch + static_cast<ptrdiff_t>(x) * (m_nBitsPerPixel / 8);
}

u8* CBitmap::LockBits()
{
    // Row y lies y times the signed pitch from the answer, in either layout. Each answer other
    // than null needs one UnlockBits.
    u8* block = m_hBits ? static_cast<u8*>(HLock(m_hBits)) : nullptr;
    return block ? TopRow(block) : nullptr;
}

void CBitmap::UnlockBits()
{
    if (m_hBits)
        HUnlock(m_hBits);
}

u32 CBitmap::GetPixel(i16 x, i16 y)
{
    if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight || !m_hBits)
        return 0xFFFFFFFF;
    u8* row = LockBits();
    if (!row)
        return 0xFFFFFFFF;
    const u8* p = row + static_cast<ptrdiff_t>(y) * m_nPitch;
    u32 v;
    switch (m_nBitsPerPixel) {
    case 8: v = p[x]; break;
    case 16: v = ReadU16LE(p + 2 * x); break;
    case 24: v = p[3 * x] | p[3 * x + 1] << 8 | p[3 * x + 2] << 16; break;
    case 32: v = ReadU32LE(p + 4 * x); break;
    default: v = 0xFFFFFFFF; break;
    }
    UnlockBits();
    return v;
}

void CBitmap::SetPixel(i16 x, i16 y, u32 value)
{
    if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight || !m_hBits)
        return;
    u8* row = LockBits();
    if (!row)
        return;
    u8* p = row + static_cast<ptrdiff_t>(y) * m_nPitch;
    switch (m_nBitsPerPixel) {
    case 8: p[x] = static_cast<u8>(value); break;
    case 16: WriteU16LE(p + 2 * x, static_cast<u16>(value)); break;
    case 24:
        p[3 * x] = static_cast<u8>(value);
        p[3 * x + 1] = static_cast<u8>(value >> 8);
        p[3 * x + 2] = static_cast<u8>(value >> 16);
        break;
    case 32: WriteU32LE(p + 4 * x, value); break;
    default: break;
    }
    UnlockBits();
}

TRect* CBitmap::GetRect(TRect* out) const
{
    // Edges are inclusive: 640 by 480 gives 639 and 479, and a width of 0 gives a right edge of
    // -1.
    return SetRect(out, 0, 0, static_cast<i16>(m_nWidth - 1), static_cast<i16>(m_nHeight - 1));
}

// ---- CCursor --------------------------------------------------------------

CCursor::CCursor(CBitmap* bitmap, const TPoint* hotSpot, u32 transparent)
    : m_pBitmap(bitmap), m_ptHotSpot(hotSpot ? *hotSpot : TPoint{0, 0}), m_dwTransparent(transparent)
{
}

TRect* CCursor::GetRect(TRect* out, const TPoint* at) const
{
    if (!m_pBitmap)
        return SetRectEmpty(out);
    m_pBitmap->GetRect(out);
    // Puts the hot spot on the point: with at (100, 80), hot spot (3, 5) and a 16 by 16 bitmap,
    // the rectangle runs from (97, 75) to (112, 90).
    return OffsetRect(out, static_cast<i16>(at->x - m_ptHotSpot.x), static_cast<i16>(at->y - m_ptHotSpot.y));
}

// ---- CDC ------------------------------------------------------------------

CDC::CDC() : m_rcClip{0, 0, 0, 0}, m_rcBounds{0, 0, 0, 0}, m_ptOrigin{0, 0} {}

CDC::~CDC() = default;

void CDC::GetOrigin(TPoint* out) { *out = m_ptOrigin; }

void CDC::OffsetOrigin(i16 dx, i16 dy)
{
    m_ptOrigin.x = static_cast<i16>(m_ptOrigin.x + dx);
    m_ptOrigin.y = static_cast<i16>(m_ptOrigin.y + dy);
}

void CDC::GetClipRect(TRect* out)
{
    *out = m_rcClip;
    OffsetRect(out, static_cast<i16>(-m_ptOrigin.x), static_cast<i16>(-m_ptOrigin.y));
}

void CDC::SetClipRect(const TRect* r)
{
    // The new clip is limited by the bounds, not by the clip before it. A rectangle outside the
    // bounds leaves left > right or top > bottom, an empty clip.
    TRect c = *r;
    OffsetRect(&c, m_ptOrigin.x, m_ptOrigin.y);
    m_rcClip.left = std::max(c.left, m_rcBounds.left);
    m_rcClip.top = std::max(c.top, m_rcBounds.top);
    m_rcClip.right = std::min(c.right, m_rcBounds.right);
    m_rcClip.bottom = std::min(c.bottom, m_rcBounds.bottom);
}

void CDC::GetBounds(TRect* out) { *out = m_rcBounds; }
void CDC::GetReservedRect1(TRect* out) { SetRectEmpty(out); }
void CDC::GetReservedRect2(TRect* out) { SetRectEmpty(out); }
void CDC::MapColor(const TColorRec*, u32*) {}
void CDC::UnmapColor(const u32*, TColorRec*) {}
u32 CDC::GetPixel(i16, i16) { return 0; }
void CDC::SetPixel(i16, i16, u32) {}
void CDC::Line(i16, i16, i16, i16, u32, u16) {}
void CDC::FillRect(const TRect*, u32) {}
void CDC::DrawCircle(i16, i16, i16, u32) {}
void CDC::CopyBitmap(CBitmap*, i16, i16, i16, i16, i16, i16) {}
void CDC::DrawBitmap(CBitmap*, i16, i16, i16, i16, i16, i16, u32, TColorMap) {}
void CDC::ReservedOp1(u32, u32) {}
void CDC::DrawBitmapConv(CBitmap*, PIXELCONV*, i16, i16, i16, i16, i16, i16, u32, TColorMap) {}
void CDC::ReservedOp2(u32, u32, u32, u32) {}
void CDC::ReservedOp3(u32) {}
// Without a bitmap to write to, CSFont::Draw returns with nothing drawn.
CBitmap* CDC::GetBitmap() { return nullptr; }

void CDC::FrameRect(const TRect* r, u32 pixel, u16 pattern)
{
    // The dashes run on around each corner, whose pixel belongs to two edges.
    unsigned w = static_cast<unsigned>(r->right - r->left);   // length - 1
    unsigned h = static_cast<unsigned>(r->bottom - r->top);
    Line(r->left, r->top, r->right, r->top, pixel, pattern);
    // The next edge starts on the last pixel of this one, so the pattern moves on by 10 for an
    // edge from 0 to 10, which has 11 pixels.
    pattern = RotatePattern(pattern, w);
    Line(r->right, r->top, r->right, r->bottom, pixel, pattern);
    pattern = RotatePattern(pattern, h);
    Line(r->right, r->bottom, r->left, r->bottom, pixel, pattern);
    pattern = RotatePattern(pattern, w);
    Line(r->left, r->bottom, r->left, r->top, pixel, pattern);
}

void CDC::FrameRect2(const TRect* r, u32 pixelTopLeft, u32 pixelBottomRight)
{
    // 0xFFFF sets every pattern bit, for unbroken lines. Edges share their corner pixels, so the
    // order decides: the top right corner ends up with pixelBottomRight and the bottom left corner
    // with pixelTopLeft.
    Line(r->left, r->top, r->right, r->top, pixelTopLeft, 0xFFFF);
    Line(r->right, r->top, r->right, r->bottom, pixelBottomRight, 0xFFFF);
    Line(r->right, r->bottom, r->left, r->bottom, pixelBottomRight, 0xFFFF);
    Line(r->left, r->bottom, r->left, r->top, pixelTopLeft, 0xFFFF);
}

void CDC::DrawCursor(CCursor* cursor, const TPoint* at)
{
    if (!cursor->m_pBitmap)
        return;
    DrawBitmap(cursor->m_pBitmap, static_cast<i16>(at->x - cursor->m_ptHotSpot.x),
               static_cast<i16>(at->y - cursor->m_ptHotSpot.y), 32000, 32000, 0, 0, cursor->m_dwTransparent,
               TColorMap::None());
}

void CDC::TileBitmap(TRect dst, CBitmap* bitmap, const TRect* src, u32 transparent, TColorMap map, i16 offsetX,
                     i16 offsetY)
{
    int w = src->right - src->left + 1;
    int h = src->bottom - src->top + 1;
    // w and h are divisors below. This is also the way out for the empty pieces DrawSlicedBitmap
    // passes when a part has size 0.
    if (w <= 0 || h <= 0)
        return;
    OffsetRect(&dst, m_ptOrigin.x, m_ptOrigin.y);
    // The absolute value puts the anchor at or before the edge of dst whatever the sign, so the
    // remainders below are never negative.
    int ax = dst.left - std::abs(static_cast<int>(offsetX));
    int ay = dst.top - std::abs(static_cast<int>(offsetY));
    TRect saved = m_rcClip;
    TRect clip;
    if (!IntersectRect(&clip, saved, dst))
        return;
    // Narrowed so that the outer tiles are cut at the edges of dst; it has to be put back after
    // the loops.
    m_rcClip = clip;
    // The tile that covers the clip's left edge comes first: with ax 10, w 16 and clip.left 47, 37
    // % 16 is 5 and x0 is 42. Up to a clip.right of 100 this makes (100 - 42) / 16 + 1 = 4
    // columns.
    int x0 = clip.left - (clip.left - ax) % w;
    int y0 = clip.top - (clip.top - ay) % h;
    int cols = (clip.right - x0) / w + 1;
    int rows = (clip.bottom - y0) / h + 1;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            DrawBitmap(bitmap, static_cast<i16>(x0 + c * w - m_ptOrigin.x), static_cast<i16>(y0 + r * h - m_ptOrigin.y),
                       static_cast<i16>(w), static_cast<i16>(h), src->left, src->top, transparent, map);
    m_rcClip = saved;
}

void CDC::DrawSlicedBitmap(const TRect* dst, CBitmap* bitmap, const TRect* src, i16 leftW, i16 midW, i16 topH,
                           i16 midH, u32 transparent, TColorMap map)
{
    auto I = [](int v) { return static_cast<i16>(v); };
    // The last column and row get what the others leave: a source 32 wide with leftW 8 and midW 16
    // has rightW 8. On a destination from 0 to 99, the corners take 0 to 7 and 92 to 99, and 8 to
    // 91 is tiled.
    int rightW = (src->right - src->left + 1) - leftW - midW;
    int bottomH = (src->bottom - src->top + 1) - topH - midH;
    int sx0 = src->left, sx1 = sx0 + leftW, sx2 = sx1 + midW;
    int sy0 = src->top, sy1 = sy0 + topH, sy2 = sy1 + midH;
    int dl = dst->left, dt = dst->top, dr = dst->right, db = dst->bottom;
    auto tile = [&](int l, int t, int r, int b, int sx, int sy, int sw, int sh) {
        TRect d{I(l), I(t), I(r), I(b)};
        TRect s{I(sx), I(sy), I(sx + sw - 1), I(sy + sh - 1)};
        TileBitmap(d, bitmap, &s, transparent, map, 0, 0);
    };
    DrawBitmap(bitmap, I(dl), I(dt), leftW, topH, I(sx0), I(sy0), transparent, map);
    tile(dl + leftW, dt, dr - rightW, dt + topH - 1, sx1, sy0, midW, topH);
    DrawBitmap(bitmap, I(dr - rightW + 1), I(dt), I(rightW), topH, I(sx2), I(sy0), transparent, map);
    tile(dl, dt + topH, dl + leftW - 1, db - bottomH, sx0, sy1, leftW, midH);
    tile(dl + leftW, dt + topH, dr - rightW, db - bottomH, sx1, sy1, midW, midH);
    tile(dr - rightW + 1, dt + topH, dr, db - bottomH, sx2, sy1, rightW, midH);
    DrawBitmap(bitmap, I(dl), I(db - bottomH + 1), leftW, I(bottomH), I(sx0), I(sy2), transparent, map);
    tile(dl + leftW, db - bottomH + 1, dr - rightW, db, sx1, sy2, midW, bottomH);
    DrawBitmap(bitmap, I(dr - rightW + 1), I(db - bottomH + 1), I(rightW), I(bottomH), I(sx2), I(sy2), transparent,
               map);
}
