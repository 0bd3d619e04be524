/*
 * Reduces a bitmap's colours to a palette by two separate routes. In the first, CountColors15 or
 * CountColors24 turns pixels into a list of distinct colours with counts, MedianCut splits such a
 * list into boxes and averages each, MergeNearestColors can shrink a list by joining close
 * colours, and QuantColorsToPalette builds the palette. List coordinates are weighted 2 for red, 3
 * for green and 1 for blue, so distances lean towards green until the last step divides the
 * weights out. In the second, NeuralQuantize trains a TColorNet on the pixels themselves. Finished
 * lists are g_pPtrPool blocks handed to the caller.
 */
#include "srclib/gfx/quantize.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "srclib/core/ptrpool.h"
#include "srclib/data/quicksort.h"

namespace {

// A zeroed array from the shared pool. A request for no elements still asks for one byte, so
// callers can take null to mean that the allocation failed.
template <class T>
T* PoolArray(u32 n)
{
    void* p = g_pPtrPool->Alloc(std::max<u32>(n * static_cast<u32>(sizeof(T)), 1));
    if (p)
        std::memset(p, 0, std::max<u32>(n * static_cast<u32>(sizeof(T)), 1));
    return static_cast<T*>(p);
}

// The area to scan: the whole bitmap, or the rectangle when it lies inside
// it and is not empty.
bool AreaOf(CBitmap* b, const TRect* r, int* left, int* top, int* width, int* height)
{
    if (!r) {
        *left = *top = 0;
        *width = b->GetWidth();
        *height = b->GetHeight();
        return true;
    }
    // Right and bottom are inclusive, so they must stay below the width and height, and a
    // rectangle with left 2 and right 5 is 4 pixels wide.
    if (r->left < 0 || r->top < 0 || r->right < r->left || r->bottom < r->top || r->right >= b->GetWidth() ||
        r->bottom >= b->GetHeight())
        return false;
    *left = r->left;
    *top = r->top;
    *width = r->right - r->left + 1;
    *height = r->bottom - r->top + 1;
    return true;
}

// Holds the bitmap's bits locked for a scope, so every early return unlocks them. Check p before
// reading pixels: it is null when the lock failed, and then nothing is unlocked. Copying is barred
// because two holders would unlock twice.
struct TBitsLock {
    CBitmap* b;
    u8* p;
    explicit TBitsLock(CBitmap* bitmap) : b(bitmap), p(bitmap->LockBits()) {}
    ~TBitsLock()
    {
        if (p)
            b->UnlockBits();
    }
    TBitsLock(const TBitsLock&) = delete;
    TBitsLock& operator=(const TBitsLock&) = delete;
};

struct TPoolFree {
    void operator()(void* p) const { g_pPtrPool->Free(p); }
};
template <class T>
using TPoolPtr = std::unique_ptr<T, TPoolFree>;

// A node of the 24-bit counter's bucket trees.
struct TColorNode {
    u32 key;  // blue | green << 8 | red << 16
    u32 count;
    // Subtrees of smaller and larger keys within the same bucket.
    TColorNode* lower;
    TColorNode* higher;
    TColorNode* older;  // the node made before this one
};

u16 Extent(u16 lo, u16 hi) { return static_cast<u16>(hi - lo); }

// Needs at least one entry in the box, since the first one seeds the limits. Call it again
// whenever the box's range of the list changes, because the choosers and the cut rely on these
// fields.
void SetBounds(TQuantBox* box, const TQuantColor* list)
{
    const TQuantColor* e = list + box->dwFirst;
    u16 r0 = e->wRed, r1 = e->wRed, g0 = e->wGreen, g1 = e->wGreen, b0 = e->wBlue, b1 = e->wBlue;
    for (u32 i = 1; i < box->dwCount; ++i) {
        const TQuantColor c = e[i];
        r0 = std::min(r0, c.wRed);
        r1 = std::max(r1, c.wRed);
        g0 = std::min(g0, c.wGreen);
        g1 = std::max(g1, c.wGreen);
        b0 = std::min(b0, c.wBlue);
        b1 = std::max(b1, c.wBlue);
    }
    box->wMinRed = r0;
    box->wMaxRed = r1;
    box->wMinGreen = g0;
    box->wMaxGreen = g1;
    box->wMinBlue = b0;
    box->wMaxBlue = b1;
    const u32 dr = Extent(r0, r1), dg = Extent(g0, g1), db = Extent(b0, b1);
    // The squared diagonal of the box. It is zero exactly when all its entries share one colour,
    // which marks a box that cannot be cut.
    box->dwSpread = dr * dr + dg * dg + db * db;
}

// Sums run in 64 bits: a box or a merged colour of many million pixels
// would wrap a 32-bit sum of coordinate x count.
u16 Weighted(u64 sum, u64 total) { return static_cast<u16>((sum + total / 2) / total); }

// The mean of the box's colours, each weighted by its pixel count and rounded to nearest: reds 10
// (1 pixel) and 20 (3 pixels) sum to 70, and (70 + 2) / 4 gives 18. A box without pixels yields
// zeros instead of a division by zero.
TQuantColor BoxAverage(const TQuantBox& box, const TQuantColor* list)
{
    u64 total = 0, r = 0, g = 0, b = 0;
    for (u32 i = 0; i < box.dwCount; ++i) {
        const TQuantColor c = list[box.dwFirst + i];
        total += c.dwCount;
        r += static_cast<u64>(c.wRed) * c.dwCount;
        g += static_cast<u64>(c.wGreen) * c.dwCount;
        b += static_cast<u64>(c.wBlue) * c.dwCount;
    }
    TQuantColor out{0, 0, 0, static_cast<u32>(total)};
    if (total) {
        out.wRed = Weighted(r, total);
        out.wGreen = Weighted(g, total);
        out.wBlue = Weighted(b, total);
    }
    return out;
}

u16 Coord(const TQuantColor& c, int channel) { return channel == 0 ? c.wRed : channel == 1 ? c.wGreen : c.wBlue; }

// The first box with the largest value, or null when every value is 0, which is how a chooser
// reports that nothing can be split.
template <class Better>
TQuantBox* PickBest(TQuantBox* boxes, u32 k, Better value)
{
    TQuantBox* best = nullptr;
    u32 bestValue = 0;
    for (u32 i = 0; i < k; ++i) {
        const u32 v = value(boxes[i]);
        if (v > bestValue) {
            best = boxes + i;
            bestValue = v;
        }
    }
    return best;
}

int Abs(int v) { return v < 0 ? -v : v; }

// A new palette of count entries in *ppPalette with its entries locked;
// after a failure nothing is left behind and *ppPalette is null.
ERR NewPalette(CPalette** ppPalette, u32 count, TLockedBlock* entries)
{
    auto* pal = new CPalette;
    ERR err = pal->SetSize(count);
    // An empty palette has no entries to lock, so a count of 0 succeeds without one.
    if (err == ERR_NOERR && count && !entries->Lock(pal->m_hColors))
        err = LOCKFAIL;
    if (err != ERR_NOERR) {
        delete pal;
        pal = nullptr;
    }
    *ppPalette = pal;
    return err;
}

}  // namespace

// Counts in a table with one slot for each of the 32768 possible 15-bit values, then lists the
// used slots in rising order of value.
ERR CountColors15(TQuantColor** ppList, u32* pdwCount, CBitmap* pBitmap, const TRect* pRect)
{
    if (!ppList || !pdwCount || !pBitmap)
        return BADPARAMS;
    if (!pBitmap->HasBits())
        return ERR_UNKNOWN;
    int left, top, width, height;
    if (pBitmap->GetBytesPerPixel() != 2 || !AreaOf(pBitmap, pRect, &left, &top, &width, &height))
        return BADPARAMS;
    TPoolPtr<u32> counters(PoolArray<u32>(32768));
    if (!counters)
        return ALLOCFAIL;
    TBitsLock lock(pBitmap);
    if (!lock.p)
        return LOCKFAIL;
    u32* table = counters.get();
    const u8* row = pBitmap->GetPixelAddress(static_cast<i16>(left), static_cast<i16>(top));
    for (int y = 0; y < height; ++y, row += pBitmap->GetPitch())
        for (int x = 0; x < width; ++x)
            ++table[ReadU16LE(row + 2 * x) & 0x7FFF];
    u32 n = 0;
    for (u32 v = 0; v < 32768; ++v)
        n += table[v] != 0;
    *pdwCount = n;
    TQuantColor* list = PoolArray<TQuantColor>(n);
    *ppList = list;
    if (!list)
        return ALLOCFAIL;
    for (u32 v = 0; v < 32768; ++v)
        if (table[v])
            *list++ = TQuantColor{static_cast<u16>(((v >> 10) & 31) * 8 * 2), static_cast<u16>(((v >> 5) & 31) * 8 * 3),
                                  static_cast<u16>((v & 31) * 8), table[v]};
    return ERR_NOERR;
}

// Sorts pixels into 32768 buckets by the top five bits of each channel, each bucket being a binary
// tree ordered by the full 24-bit key. The tree nodes are also chained by age, so the list can be
// written without walking the trees and comes out latest-found colour first. A fourth byte per
// pixel is ignored.
ERR CountColors24(TQuantColor** ppList, u32* pdwCount, CBitmap* pBitmap, const TRect* pRect)
{
    if (!ppList || !pdwCount || !pBitmap)
        return BADPARAMS;
    *ppList = nullptr;
    *pdwCount = 0;
    if (!pBitmap->HasBits())
        return ERR_UNKNOWN;
    const int bytes = pBitmap->GetFormat() == PF_24 ? 3 : pBitmap->GetFormat() == PF_32 ? 4 : 0;
    if (!bytes)
        return ERR_NOTIMPLEMENTED;
    int left, top, width, height;
    if (!AreaOf(pBitmap, pRect, &left, &top, &width, &height))
        return BADPARAMS;

    // A node holds two links more than a 32-bit node did, so the blocks are
    // the node's own size rather than 20 bytes.
    FSPtrPool nodes;
    nodes.Setup(sizeof(TColorNode), 1024);
    TPoolPtr<TColorNode*> roots(PoolArray<TColorNode*>(32768));
    if (!roots)
        return ALLOCFAIL;
    TColorNode* newest = nullptr;
    u32 distinct = 0;
    {
        TBitsLock lock(pBitmap);
        if (!lock.p)
            return LOCKFAIL;
        const u8* row = pBitmap->GetPixelAddress(static_cast<i16>(left), static_cast<i16>(top));
        for (int y = 0; y < height; ++y, row += pBitmap->GetPitch())
            for (int x = 0; x < width; ++x) {
                const u8* p = row + x * bytes;
                const u32 key = p[0] | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16;
                // Bytes 8, 16, 24 (blue, green, red) give 3 << 10 | 2 << 5 | 1, which is bucket
                // 3137.
                const u32 bucket = (p[2] >> 3) << 10 | (p[1] >> 3) << 5 | (p[0] >> 3);
                // Points at the link rather than the node, so when the search ends on null the new
                // node can be hung there, at the root or below it.
                TColorNode** link = roots.get() + bucket;
                while (*link && (*link)->key != key)
                    link = key < (*link)->key ? &(*link)->lower : &(*link)->higher;
                if (*link) {
                    ++(*link)->count;
                    continue;
                }
                auto* node = static_cast<TColorNode*>(nodes.Alloc(sizeof(TColorNode)));
                if (!node)
                    return ALLOCFAIL;
                *node = TColorNode{key, 1, nullptr, nullptr, newest};
                *link = newest = node;
                ++distinct;
            }
    }
    if (!distinct)
        return ERR_UNKNOWN;
    TQuantColor* list = PoolArray<TQuantColor>(distinct);
    if (!list)
        return ALLOCFAIL;
    TQuantColor* out = list;
    for (const TColorNode* n = newest; n; n = n->older)
        *out++ = TQuantColor{static_cast<u16>(((n->key >> 16) & 255) * 2), static_cast<u16>(((n->key >> 8) & 255) * 3),
                             static_cast<u16>(n->key & 255), n->count};
    *ppList = list;
    *pdwCount = distinct;
    return ERR_NOERR;
}

// dwCount here is the number of list entries in the box, not of pixels.
TQuantBox* PickBoxByCount(TQuantBox* boxes, u32 k, u32)
{
    // Counts start at 1, so "more than the best so far" also skips boxes
    // that cannot be split.
    return PickBest(boxes, k, [](const TQuantBox& b) { return b.dwSpread ? b.dwCount : 0; });
}

TQuantBox* PickBoxBySpread(TQuantBox* boxes, u32 k, u32)
{
    return PickBest(boxes, k, [](const TQuantBox& b) { return b.dwSpread; });
}

// Balances both measures: 10 entries with a spread of 50 (500) win over 2 entries with a spread of
// 200 (400).
TQuantBox* PickBoxByProduct(TQuantBox* boxes, u32 k, u32)
{
    return PickBest(boxes, k, [](const TQuantBox& b) { return b.dwCount * b.dwSpread; });
}

TQuantBox* PickBoxMixed(TQuantBox* boxes, u32 k, u32 wanted)
{
    // With 16 wanted, boxes 1 to 8 are split by count and 9 to 15 by spread. The doubling is done
    // in 64 bits so that a large k cannot wrap.
    return static_cast<u64>(k) * 2 <= wanted ? PickBoxByCount(boxes, k, wanted) : PickBoxBySpread(boxes, k, wanted);
}

// Each box is a range of pList. A cut reorders that range in place, so the caller's list keeps its
// entries but not their order. pList stays the caller's; the averages go into a new list.
ERR MedianCut(TQuantColor** ppOut, u32* pdwOut, TQuantColor* pList, u32 dwCount, u32 dwMax, PFNPICKBOX pfnPick)
{
    if (!ppOut || !pdwOut)
        return BADPARAMS;
    *ppOut = nullptr;
    *pdwOut = 0;
    if (!pList || !dwCount || !dwMax || !pfnPick)
        return BADPARAMS;
    // Every box must keep at least one entry, so there can be no more boxes than entries.
    const u32 wanted = std::min(dwCount, dwMax);
    TPoolPtr<TQuantBox> boxes(PoolArray<TQuantBox>(wanted));
    if (!boxes)
        return ALLOCFAIL;
    TQuantBox* bx = boxes.get();
    bx[0].dwFirst = 0;
    bx[0].dwCount = dwCount;
    SetBounds(bx, pList);
    u32 k = 1;
    while (k < wanted) {
        TQuantBox* b = pfnPick(bx, k, wanted);
        // A chooser may find nothing to split (repeated colours) or pick a
        // box outside the ones made; neither can be cut.
        if (!b || b < bx || b >= bx + k || !b->dwSpread)
            return BADPARAMS;
        const u32 er = Extent(b->wMinRed, b->wMaxRed), eg = Extent(b->wMinGreen, b->wMaxGreen),
                  eb = Extent(b->wMinBlue, b->wMaxBlue);
        // Cuts across the channel with the largest weighted extent. On a tie green wins over red,
        // and blue must be strictly larger than both.
        int channel = er > eg ? 0 : 1;
        u32 chosen = channel == 0 ? er : eg;
        u16 lo = channel == 0 ? b->wMinRed : b->wMinGreen, hi = channel == 0 ? b->wMaxRed : b->wMaxGreen;
        if (eb > chosen) {
            channel = 2;
            lo = b->wMinBlue;
            hi = b->wMaxBlue;
        }
        // Rounds down, so lo <= mid < hi whenever the extent is not zero: limits 10 and 11 give
        // 10. Thus the lowest entry falls on one side and the highest on the other, and neither
        // half is empty, as SetBounds requires.
        const u16 mid = static_cast<u16>((lo + hi) / 2);
        // Signed 64-bit indexes let back step below a box that starts at entry 0.
        i64 front = b->dwFirst, back = static_cast<i64>(b->dwFirst) + b->dwCount - 1;
        for (;;) {
            while (front <= back && Coord(pList[front], channel) <= mid)
                ++front;
            while (back >= front && Coord(pList[back], channel) > mid)
                --back;
            if (front >= back)
                break;
            std::swap(pList[front], pList[back]);
            ++front;
            --back;
        }
        // front now stands on the first entry above mid, so the old box keeps the entries before
        // it and the new box takes the rest.
        const u32 low = static_cast<u32>(front) - b->dwFirst;
        bx[k].dwFirst = static_cast<u32>(front);
        bx[k].dwCount = b->dwCount - low;
        b->dwCount = low;
        SetBounds(b, pList);
        SetBounds(bx + k, pList);
        ++k;
    }
    TQuantColor* out = PoolArray<TQuantColor>(k);
    if (!out)
        return ALLOCFAIL;
    for (u32 i = 0; i < k; ++i)
        out[i] = BoxAverage(bx[i], pList);
    *ppOut = out;
    *pdwOut = k;
    return ERR_NOERR;
}

// Orders by red, then green, then blue. Counts are ignored, so entries of the same colour compare
// equal whatever their counts.
i16 CompareQuantColors(const TQuantColor* a, const TQuantColor* b)
{
    const TQuantColor x = *a, y = *b;
    for (int c = 0; c < 3; ++c) {
        if (Coord(x, c) != Coord(y, c))
            return Coord(x, c) < Coord(y, c) ? -1 : 1;
    }
    return 0;
}

// Repeatedly folds the least used colour into its nearest neighbour, in place, until dwTarget
// entries are left. A target of 0 is refused because the last entry would have no partner. A list
// already short enough is still sorted.
ERR MergeNearestColors(TQuantColor* pList, u32* pdwCount, u32 dwTarget)
{
    if (!pdwCount || (*pdwCount && !pList) || !dwTarget)
        return BADPARAMS;
    QuickSortOf(pList, *pdwCount, [](const TQuantColor* a, const TQuantColor* b) {
        const u32 ca = a->dwCount, cb = b->dwCount;
        return ca > cb ? -1 : ca < cb ? 1 : 0;
    });
    u32 n = *pdwCount;
    while (n > dwTarget) {
        const TQuantColor last = pList[n - 1];
        // Larger than any coordinate difference (green reaches 765), so the first candidate is
        // always taken.
        int best = 32767;
        u32 nearest = 0;
        for (u32 i = 0; i + 1 < n; ++i) {
            const TQuantColor c = pList[i];
            const int dr = Abs(c.wRed - last.wRed), dg = Abs(c.wGreen - last.wGreen), db = Abs(c.wBlue - last.wBlue);
            // Distance is the largest of the three channel differences: 4, 9, 2 counts as 9, and a
            // later colour must stay below 9 in every channel to replace it. Ties therefore stay
            // with the more used colour.
            if (dr < best && dg < best && db < best) {
                best = std::max({dr, dg, db});
                nearest = i;
            }
        }
        --n;
        TQuantColor into = pList[nearest];
        const u64 total = static_cast<u64>(into.dwCount) + last.dwCount;
        into.wRed = Weighted(static_cast<u64>(into.wRed) * into.dwCount + static_cast<u64>(last.wRed) * last.dwCount, total);
        into.wGreen =
            Weighted(static_cast<u64>(into.wGreen) * into.dwCount + static_cast<u64>(last.wGreen) * last.dwCount, total);
        into.wBlue =
            Weighted(static_cast<u64>(into.wBlue) * into.dwCount + static_cast<u64>(last.wBlue) * last.dwCount, total);
        into.dwCount = static_cast<u32>(total);
        // The merged entry may now outrank its predecessors. Moving it up keeps counts falling, so
        // the next round again finds the least used colour at the end.
        u32 at = nearest;
        while (at > 0 && pList[at - 1].dwCount < into.dwCount) {
            pList[at] = pList[at - 1];
            --at;
        }
        pList[at] = into;
    }
    *pdwCount = n;
    return ERR_NOERR;
}

ERR QuantColorsToPalette(CPalette** ppPalette, const TQuantColor* pList, u32 dwCount)
{
    if (!ppPalette || (dwCount && !pList))
        return BADPARAMS;
    TLockedBlock entries;
    if (ERR err = NewPalette(ppPalette, dwCount, &entries))
        return err;
    for (u32 i = 0; i < dwCount; ++i) {
        const TQuantColor c = pList[i];
        // Takes the weights out again, dropping fractions: a green of 764 becomes 254.
        const TColorRec rec{static_cast<u8>(c.wBlue), static_cast<u8>(c.wGreen / 3), static_cast<u8>(c.wRed / 2), 0};
        std::memcpy(entries.get() + 4 * i, &rec, 4);
    }
    return ERR_NOERR;
}

// ---- Neural-net quantizer ------------------------------------------------------

int TColorNet::Contest(i32 r, i32 g, i32 b)
{
    i32 bestDist = 0, bestBiasDist = 0;
    int best = 0, bestBias = 0;
    for (u32 i = 0; i < count; ++i) {
        const i32* n = network[i];
        const i32 dist = std::abs(n[0] - r) + std::abs(n[1] - g) + std::abs(n[2] - b);
        // A bias of 65536 takes 16 off the distance, and one of -65536 adds 16, so a frequent
        // winner looks farther away.
        const i32 biasDist = dist - (bias[i] >> 12);
        if (i == 0 || dist < bestDist) {
            bestDist = dist;
            best = static_cast<int>(i);
        }
        if (i == 0 || biasDist < bestBiasDist) {
            bestBiasDist = biasDist;
            bestBias = static_cast<int>(i);
        }
        const i32 f = freq[i] >> 10;
        freq[i] -= f;
        bias[i] += f << 10;
    }
    freq[best] += 64;
    bias[best] -= 65536;
    return bestBias;
}

ERR TColorNet::GetPalette(CPalette** ppPalette) const
{
    TLockedBlock entries;
    if (ERR err = NewPalette(ppPalette, count, &entries))
        return err;
    for (u32 i = 0; i < count; ++i) {
        // Network values carry four fraction bits, and the channels are stored red, green, blue.
        const TColorRec rec{static_cast<u8>(network[i][2] >> 4), static_cast<u8>(network[i][1] >> 4),
                            static_cast<u8>(network[i][0] >> 4), 0};
        std::memcpy(entries.get() + 4 * i, &rec, 4);
    }
    return ERR_NOERR;
}

namespace {

// Moves an entry towards the sample by weight / 2^shift: from 100 towards 200 with weight 512 and
// shift 10 it reaches 150. Weights up to 2^shift never overshoot, so values stay within 0 to 4080,
// and the product fits 32 bits even at shift 18.
void Move(i32* n, const i32* s, i32 weight, int shift)
{
    for (int c = 0; c < 3; ++c)
        n[c] -= ((n[c] - s[c]) * weight) >> shift;
}

}  // namespace

// *ppPalette is read as well as written, so it must be null or a palette. A given palette seeds
// the net and is then deleted; BADPARAMS leaves it with the caller, while a later failure leaves
// null.
ERR NeuralQuantize(CPalette** ppPalette, u32 n, CBitmap* pBitmap, i32 cycles)
{
    if (!ppPalette)
        return BADPARAMS;
    CPalette* start = *ppPalette;
    const u64 total = pBitmap ? static_cast<u64>(std::max<int>(pBitmap->GetWidth(), 0)) *
                                    static_cast<u64>(std::max<int>(pBitmap->GetHeight(), 0))
                              : 0;
    // cycles may not exceed the pixel count, or delta would be 0 and the remainder below would
    // divide by it.
    if (!pBitmap || n < 1 || n > 256 || cycles < 1 || static_cast<u64>(cycles) > total ||
        pBitmap->GetFormat() != PF_24 || (start && start->GetCount() < n))
        return BADPARAMS;

    auto net = std::make_unique<TColorNet>();
    std::memset(net.get(), 0, sizeof(TColorNet));
    net->count = n;
    for (u32 i = 0; i < n; ++i) {
        net->freq[i] = static_cast<i32>(65536 / n);
        if (start) {
            TColorRec c{};
            start->GetEntry(i, &c);
            net->network[i][0] = c.red * 16;
            net->network[i][1] = c.green * 16;
            net->network[i][2] = c.blue * 16;
        } else {
            // Without a seed the entries start as an even grey ramp: of 4 entries, the second
            // starts at 1024 in each channel.
            for (int k = 0; k < 3; ++k)
                net->network[i][k] = static_cast<i32>((i * 4096) / n);
        }
    }
    delete start;
    *ppPalette = nullptr;

    // radius is rad with six fraction bits (32 << 6), so it can shrink by less than a whole
    // neighbour per cycle.
    i32 radius = 2048, rad = 32, alpha = 1024;
    for (i32 i = 0; i < 32; ++i)
        net->radpower[i] = ((1024 - i * i) * 256 / 1024) * 1024;
    const u32 pixels = static_cast<u32>(total);
    const u32 delta = pixels / static_cast<u32>(cycles);
    u32 step = 487;
    // A prime that does not divide the pixel count makes the walk visit each pixel exactly once,
    // in scattered order. With 10 pixels, 503 acts as a step of 3: 0, 3, 6, 9, 2 and so on.
    for (u32 prime : {503u, 499u, 491u, 487u})
        if (pixels % prime) {
            step = prime;
            break;
        }

    TBitsLock lock(pBitmap);
    if (!lock.p)
        return LOCKFAIL;
    const u8* origin = pBitmap->GetPixelAddress(0, 0);
    const u32 width = static_cast<u32>(pBitmap->GetWidth());
    u32 pos = 0;
    for (u32 i = 0; i < pixels; ++i) {
        const u8* p = origin + static_cast<ptrdiff_t>(pos / width) * pBitmap->GetPitch() + (pos % width) * 3;
        pos += step;
        // A loop, because in a small bitmap one step can pass the end several times.
        while (pos >= pixels)
            pos -= pixels;
        const i32 s[3] = {p[2] * 16, p[1] * 16, p[0] * 16};
        const int j = net->Contest(s[0], s[1], s[2]);
        Move(net->network[j], s, alpha, 10);
        if (rad > 0) {
            // Both limits are exclusive and clamped to the net's ends. The distance m therefore
            // stays below rad and inside radpower; it starts at 1 because the winner has already
            // moved.
            const int lo = std::max(j - rad, -1), hi = std::min(j + rad, static_cast<int>(n));
            int a = j + 1, b = j - 1, m = 1;
            while (a < hi || b > lo) {
                const i32 w = net->radpower[m];
                if (a < hi)
                    Move(net->network[a++], s, w, 18);
                if (b > lo)
                    Move(net->network[b--], s, w, 18);
                ++m;
            }
        }
        // Closes a cycle: strength and reach each lose about a thirtieth, so alpha goes 1024 to
        // 990 and radius 2048 to 1980, which makes rad 30.
        if ((i + 1) % delta == 0) {
            alpha -= alpha / 30;
            radius -= radius / 30;
            rad = radius >> 6;
            // A reach of 1 covers no neighbour, and 0 switches off both the neighbour moves and
            // the table loop, whose division needs a nonzero rad.
            if (rad <= 1)
                rad = 0;
            for (i32 k = 0; k < rad; ++k)
                net->radpower[k] = ((rad * rad - k * k) * 256 / (rad * rad)) * alpha;
        }
    }
    return net->GetPalette(ppPalette);
}
