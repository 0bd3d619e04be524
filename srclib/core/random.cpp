/*
 * Small services over plain data: random number generators, a shuffle, calendar dates, sorted
 * lists of 32-bit extents, and byte tables for case and comparison. The CRandom classes differ in
 * how they step their state; CRandCRT and CRandLCG map a raw value to a range through RandScale,
 * CRandShift by remainder. CRandCRT objects share the one state behind Rand15, so seeding one
 * changes the sequence of the others. The extent functions own the handle passed to them: they
 * create, resize and free it, and keep the pairs sorted and apart. The text functions read the
 * table behind g_pLang, so LangInit must run before them.
 */
#include "srclib/core/random.h"

#include <algorithm>
#include <iterator>

// ---------------------------------------------------------------------------
// Random numbers

namespace {
// The classic 15-bit linear congruential generator; an unseeded program
// starts as if seeded with 1.
u32 g_dwRand15 = 1;
}  // namespace

void SRand15(u32 seed) { g_dwRand15 = seed; }

u32 Rand15()
{
    // Unsigned arithmetic wraps at 2^32, as the generator needs. From state 1 the new state is
    // 2745024, whose upper half gives 41.
    g_dwRand15 = g_dwRand15 * 214013u + 2531011u;
    return (g_dwRand15 >> 16) & RAND15_MAX;
}

// Maps 0 to the smaller bound and maxRaw to the larger, rounding to the nearest step; a and b may
// come in either order. For 1 to 6 with maxRaw 32767, raw 10000 gives 50000: step 1, remainder
// 17233, above the half of 16383, so step 2 and result 3. maxRaw must not be 0.
i32 RandScale(u32 raw, u32 maxRaw, i32 a, i32 b)
{
    if (a == b)
        return a;
    const i64 base = std::min(a, b);
    const u64 span = static_cast<u64>(static_cast<i64>(std::max(a, b)) - base);
    // A 32-bit product overflows as soon as raw * span passes 2^31; with
    // 64 bits raw <= maxRaw keeps the result within the span.
    const u64 r = static_cast<u64>(raw) * span;
    u64 step = r / maxRaw;
    if (r % maxRaw > maxRaw / 2)
        ++step;
    return static_cast<i32>(base + static_cast<i64>(step));
}

void CRandom::Reset() { Seed(m_dwSeed); }

// Takes the seed from the first four bytes, low byte first, and ignores the rest; a null or
// shorter state changes nothing.
void CRandom::SetState(const void* state, u32 size)
{
    if (state && size >= 4)
        Seed(ReadU32LE(state));
}

u32 CRandom::GetSeed() { return m_dwSeed; }

namespace {
// Keeps the low 12 bits of the time in seconds, so seeds run from 0 to 4095.
u32 CalendarSeed() { return static_cast<u32>(std::time(nullptr)) & 0xFFF; }
}  // namespace

void CRandCRT::Seed(u32 seed)
{
    m_dwSeed = seed;
    SRand15(seed);
}

i32 CRandCRT::Range(i32 a, i32 b)
{
    if (a == b)
        return a;  // draws nothing
    return RandScale(Rand15(), m_dwMaxRaw, a, b);
}

void CRandCRT::Randomize() { Seed(CalendarSeed()); }

CRandLCG::CRandLCG(u16 multiplier, u16 addend) : CRandom(0xFFFF), m_wMul(multiplier), m_wAdd(addend) {}

void CRandLCG::Seed(u32 seed)
{
    // The full seed is kept for Reset and GetSeed, though only its low 16 bits reach the state:
    // 0x12345 starts at 0x2345.
    m_dwSeed = seed;
    m_wState = static_cast<u16>(seed);
}

u16 CRandLCG::Next()
{
    // The cast makes the product unsigned; two 16-bit factors would otherwise be multiplied as
    // int, which 0xFFFF * 0xFFFF overflows.
    m_wState = static_cast<u16>(static_cast<u32>(m_wMul) * m_wState + m_wAdd);
    return m_wState;
}

i32 CRandLCG::Range(i32 a, i32 b)
{
    if (a == b)
        return a;
    return RandScale(Next(), m_dwMaxRaw, a, b);
}

void CRandLCG::Randomize() { Seed(CalendarSeed()); }

void CRandShift::SetState(const void*, u32) {}

void CRandShift::Seed(u32 seed)
{
    m_dwSeed = seed;
    m_dwState = seed;
}

// Gives the running state, not the last seed, so passing it to Seed later resumes the sequence at
// this point. Reset still goes back to m_dwSeed.
u32 CRandShift::GetSeed() { return m_dwState; }

u32 CRandShift::Next()
{
    // An all-zero register would stay zero through every shift; the added 1 lets state 0 move on.
    u32 x = m_dwState + 1;
    for (int i = 0; i < 32; ++i) {
        x <<= 1;
        // Feeds the exclusive or of the top two bits back into bit 0, which the shift has just
        // cleared, so the increment sets that bit and carries no further.
        if (((x >> 31) ^ (x >> 30)) & 1)
            ++x;
    }
    m_dwState = x;
    return x;
}

i32 CRandShift::Range(i32 a, i32 b)
{
    // Reversed bounds are not swapped here: a is returned and nothing is drawn.
    if (a >= b)
        return a;
    // Unsigned subtraction gives the number of values even across zero: -2 to 3 is 6 wide, and a
    // remainder of 5 leads back to 3.
    const u32 width = static_cast<u32>(b) - static_cast<u32>(a) + 1;
    // The full i32 range has 2^32 values: the width wraps to 0, and every
    // raw value is already in range.
    const u32 step = width ? Next() % width : Next();
    return static_cast<i32>(static_cast<u32>(a) + step);
}

// Uses no clock: the new seed follows from the current state, and Reset then returns to this
// point.
void CRandShift::Randomize() { Seed(Next()); }

void Shuffle(void* items, u32 count, u32 itemSize, CRandom& rnd)
{
    if (!items || count < 2)
        return;
    u8* base = static_cast<u8*>(items);
    for (u32 i = 0; i + 1 < count; ++i) {
        // Each place takes an item drawn from itself and those after it, so places already filled
        // stay fixed. The items are swapped byte by byte and so must not depend on their own
        // address.
        const u32 j = static_cast<u32>(rnd.Range(static_cast<i32>(i), static_cast<i32>(count - 1)));
        if (j != i)
            std::swap_ranges(base + static_cast<size_t>(i) * itemSize, base + static_cast<size_t>(i + 1) * itemSize,
                             base + static_cast<size_t>(j) * itemSize);
    }
}

// ---------------------------------------------------------------------------
// Dates

void GetDateOf(std::time_t when, u16* year, u16* month, u16* day)
{
    // One thread uses the library, so the shared result of localtime is safe.
    const std::tm* t = std::localtime(&when);
    // A time that cannot be converted gives 0 for all three; month 0 tells it from a real date.
    // Otherwise the year counts from 1900, so 2024 comes out as 124, while the month runs from 1
    // to 12.
    if (!t) {
        *year = *month = *day = 0;
        return;
    }
    *year = static_cast<u16>(t->tm_year);
    *month = static_cast<u16>(t->tm_mon + 1);
    *day = static_cast<u16>(t->tm_mday);
}

void GetToday(u16* year, u16* month, u16* day) { GetDateOf(std::time(nullptr), year, month, day); }

// ---------------------------------------------------------------------------
// Extent lists

namespace {

constexpr u64 kEndOfRange = 0x100000000ull;  // offsets are 32-bit

// Computed in 64 bits because an extent may end exactly at 2^32, which would wrap to 0.
u64 EndOf(const TExtent& e) { return static_cast<u64>(e.dwStart) + e.dwLength; }

// Pairs of room the handle has for a count: whole granules, at least one.
u64 RoomFor(u32 count, u32 granule)
{
    // With a granule of 8, 9 pairs get room for 16, and 0 pairs still get 8.
    const u64 granules = count ? (static_cast<u64>(count) + granule - 1) / granule : 1;
    return granules * granule;
}

// Resizes the (unlocked) handle when the new count needs another room.
BOOL Resize(HMEM list, u32 oldCount, u32 newCount, u32 granule)
{
    const u64 room = RoomFor(newCount, granule);
    // Most changes stay within the same granules and leave the handle untouched.
    if (room == RoomFor(oldCount, granule))
        return TRUE;
    if (room * sizeof(TExtent) > 0xFFFFFFFFu)
        return FALSE;
    return HRealloc(list, static_cast<u32>(room * sizeof(TExtent)));
}

}  // namespace

// Binary search by start. Without an exact match it returns the place where value would be
// inserted: for starts 10, 20, 30 the value 25 gives 2. An empty list gives 0.
u32 FindExtent(const TExtent* pairs, u32 count, u32 value)
{
    u32 lo = 0, hi = count;
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        if (pairs[mid].dwStart == value)
            return mid;
        if (pairs[mid].dwStart < value)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

BOOL AddExtent(HMEM* list, u32* count, u32 start, u32 length, u32 granule)
{
    if (!granule)
        granule = 1;
    const u64 end = static_cast<u64>(start) + length;
    // Rejected before anything is touched; an end of exactly 2^32 is still allowed.
    if (end > kEndOfRange)
        return FALSE;
    if (!length)
        return TRUE;
    bool made = false;
    if (!*list || !*count) {
        if (!*list) {
            const u64 bytes = RoomFor(1, granule) * sizeof(TExtent);
            if (bytes > 0xFFFFFFFFu || !(*list = HAlloc(static_cast<u32>(bytes))))
                return FALSE;
            made = true;
        }
        *count = 0;
    }
    TExtent* pairs = static_cast<TExtent*>(HLock(*list));
    if (!pairs) {
        // Only a handle made by this call is undone, so the caller's own list survives a failed
        // lock.
        if (made) {
            HFree(*list);
            *list = 0;
        }
        return FALSE;
    }
    const u32 n = *count;
    // The run of pairs that overlap or touch [start, end): lo is the first
    // that ends at or after start, hi one past the last that starts at or
    // before end. Usually at most the two neighbours, but a wide extent may
    // swallow more, and leaving those would break the no-overlap rule.
    u32 lo = FindExtent(pairs, n, start);
    // Uses >= so that an extent ending exactly at start is joined too. With 10..15 and 20..25
    // stored, adding 15..20 selects both and leaves the single pair 10..25.
    while (lo > 0 && EndOf(pairs[lo - 1]) >= start)
        --lo;
    u32 hi = lo;
    while (hi < n && pairs[hi].dwStart <= end)
        ++hi;

    if (lo == hi) {
        // Resize wants the handle unlocked and may move the block, so the pointer is fetched again
        // afterwards. The count changes last: a failure up to then leaves the list as it was.
        HUnlock(*list);
        if (!Resize(*list, n, n + 1, granule))
            return FALSE;
        pairs = static_cast<TExtent*>(HLock(*list));
        if (!pairs)
            return FALSE;
        // Copies from the end, because source and target overlap and a forward copy would
        // overwrite pairs not yet moved.
        std::copy_backward(pairs + lo, pairs + n, pairs + n + 1);
        pairs[lo] = {start, length};
        *count = n + 1;
        HUnlock(*list);
        return TRUE;
    }

    const u64 first = std::min<u64>(start, pairs[lo].dwStart);
    const u64 last = std::max(end, EndOf(pairs[hi - 1]));
    pairs[lo] = {static_cast<u32>(first), static_cast<u32>(last - first)};
    std::copy(pairs + hi, pairs + n, pairs + lo + 1);
    // The run of hi - lo pairs becomes one: 5 pairs with a run of 3 leave 3.
    const u32 newCount = n - (hi - lo - 1);
    *count = newCount;
    HUnlock(*list);
    // A failed shrink only leaves spare room.
    Resize(*list, n, newCount, granule);
    return TRUE;
}

BOOL RemoveExtent(HMEM* list, u32* count, u32 start, u32 length, u32 granule)
{
    if (!granule)
        granule = 1;
    if (!*list || !*count || !length)
        return TRUE;
    const u64 end = std::min(static_cast<u64>(start) + length, kEndOfRange);
    TExtent* pairs = static_cast<TExtent*>(HLock(*list));
    if (!pairs)
        return FALSE;
    const u32 n = *count;
    u32 lo = FindExtent(pairs, n, start);
    // Strict comparison here and below: a pair that merely touches the removed range is left
    // alone.
    if (lo > 0 && EndOf(pairs[lo - 1]) > start)
        --lo;
    u32 hi = lo;
    while (hi < n && pairs[hi].dwStart < end)
        ++hi;
    if (lo == hi) {
        HUnlock(*list);
        return TRUE;
    }

    // The parts of the outer pairs that survive. Removing 15..20 from 10..30 keeps 10..15 and
    // 20..30; they are held in locals because the pairs are shifted before these are written back.
    TExtent kept[2];
    u32 keep = 0;
    if (pairs[lo].dwStart < start)
        kept[keep++] = {pairs[lo].dwStart, start - pairs[lo].dwStart};
    if (EndOf(pairs[hi - 1]) > end)
        kept[keep++] = {static_cast<u32>(end), static_cast<u32>(EndOf(pairs[hi - 1]) - end)};
    const u32 newCount = n - (hi - lo) + keep;

    // An emptied list gives up its handle; AddExtent makes a new one when it finds 0.
    if (newCount == 0) {
        HUnlock(*list);
        HFree(*list);
        *list = 0;
        *count = 0;
        return TRUE;
    }
    // Happens only when the range lies strictly inside one pair, so the list grows by exactly one.
    // If the resize fails, the stored pairs are still whole.
    if (newCount > n) {
        // Splitting one pair in two may need a larger handle first.
        HUnlock(*list);
        if (!Resize(*list, n, newCount, granule))
            return FALSE;
        if (!(pairs = static_cast<TExtent*>(HLock(*list))))
            return FALSE;
        std::copy_backward(pairs + hi, pairs + n, pairs + newCount);
    } else {
        std::copy(pairs + hi, pairs + n, pairs + lo + keep);
    }
    std::copy(kept, kept + keep, pairs + lo);
    *count = newCount;
    HUnlock(*list);
    if (newCount < n)
        Resize(*list, n, newCount, granule);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Language table

namespace {
TLangTable g_Lang;
}  // namespace

TLangTable* g_pLang = &g_Lang;

// Letters, digits and blanks are classed for ASCII only; bytes from 128 up get class 0 and map to
// themselves. Collation weights equal the byte values, so comparisons follow byte order.
void LangInit()
{
    TLangTable& t = *g_pLang;
    const char name[] = "English";
    std::fill(std::begin(t.szName), std::end(t.szName), '\0');
    // The array's end includes the terminating zero, so that is copied as well.
    std::copy(std::begin(name), std::end(name), t.szName);
    for (int c = 0; c < 256; ++c) {
        t.abCollate[c] = static_cast<u8>(c);
        u8 cls = 0;
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ')
            cls |= LANG_BLANK;
        if (c >= '0' && c <= '9')
            cls |= LANG_DIGIT;
        if (c >= 'a' && c <= 'z')
            cls |= LANG_LOWER;
        if (c >= 'A' && c <= 'Z')
            cls |= LANG_UPPER;
        t.abClass[c] = cls;
        t.abUpper[c] = static_cast<u8>((cls & LANG_LOWER) ? c - 32 : c);
        t.abLower[c] = static_cast<u8>((cls & LANG_UPPER) ? c + 32 : c);
    }
}

void InitLanguageTables() { LangInit(); }

namespace {
void MapBytes(u8* p, u32 count, const u8* map)
{
    for (u32 i = 0; i < count; ++i)
        p[i] = map[p[i]];
}

void MapText(char* text, const u8* map)
{
    // Read as unsigned bytes, since a plain char above 127 could be negative and index before the
    // table.
    for (u8* p = reinterpret_cast<u8*>(text); *p; ++p)
        *p = map[*p];
}

i16 Sign(int d) { return static_cast<i16>(d < 0 ? -1 : d > 0 ? 1 : 0); }

// Collation weight of a byte, after the case map when one is given.
inline int Weight(u8 c, const u8* fold) { return g_pLang->abCollate[fold ? fold[c] : c]; }

i16 CompareText(const char* a, const char* b, const u8* fold)
{
    const u8* pa = reinterpret_cast<const u8*>(a);
    const u8* pb = reinterpret_cast<const u8*>(b);
    for (;; ++pa, ++pb) {
        // The end is tested before the weights, so a text that is the beginning of another sorts
        // first: "ab" against "abc" gives -1, and two texts ending together give 0.
        if (!*pa || !*pb)
            return Sign(static_cast<int>(*pa != 0) - static_cast<int>(*pb != 0));
        const int d = Weight(*pa, fold) - Weight(*pb, fold);
        if (d)
            return Sign(d);
    }
}

// Compares exactly count bytes; a zero byte is ordinary data here, and a count of 0 gives 0.
i16 CompareBytes(const void* a, const void* b, u32 count, const u8* fold)
{
    const u8* pa = static_cast<const u8*>(a);
    const u8* pb = static_cast<const u8*>(b);
    for (u32 i = 0; i < count; ++i) {
        const int d = Weight(pa[i], fold) - Weight(pb[i], fold);
        if (d)
            return Sign(d);
    }
    return 0;
}
}  // namespace

char* LangStrUpr(char* text)
{
    MapText(text, g_pLang->abUpper);
    return text;
}

char* LangStrLwr(char* text)
{
    MapText(text, g_pLang->abLower);
    return text;
}

void* LangMemUpr(void* buffer, u32 count)
{
    MapBytes(static_cast<u8*>(buffer), count, g_pLang->abUpper);
    return buffer;
}

void* LangMemLwr(void* buffer, u32 count)
{
    MapBytes(static_cast<u8*>(buffer), count, g_pLang->abLower);
    return buffer;
}

i16 LangStrCmp(const char* a, const char* b) { return CompareText(a, b, nullptr); }
// Folding to upper case decides where signs between the two alphabets fall: '_' (95) sorts after
// every letter (65 to 90), where lower case would put it before them.
i16 LangStrCmpI(const char* a, const char* b) { return CompareText(a, b, g_pLang->abUpper); }
i16 LangMemCmp(const void* a, const void* b, u32 count) { return CompareBytes(a, b, count, nullptr); }
i16 LangMemCmpI(const void* a, const void* b, u32 count) { return CompareBytes(a, b, count, g_pLang->abUpper); }
