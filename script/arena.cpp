#include "script/arena.h"

#include <algorithm>
#include <cstring>

#include "platform/addrrange.h"

#if defined(__SANITIZE_ADDRESS__)
#define ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARENA_ASAN 1
#endif
#endif

#ifdef ARENA_ASAN
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr u32 kStackCommitStep = 0x10000;
constexpr u32 kHeapCommitStep = 0x40000;
constexpr u32 kAlign = CScriptArena::ALIGN;

// 16 to 128 in steps of 16, then four classes to each doubling up to
// MAX_SMALL: no block wastes more than a fifth of itself.
struct TClassTable {
    u32 size[48] = {};
    // Division by a class size as a multiply: exact for offsets within a span.
    u64 inverse[48] = {};
    u32 perSpan[48] = {};  // blocks of the class in a span, without a division per look-up
    u32 count = 0;
    u8 lookup[CScriptArena::MAX_SMALL / 16 + 1] = {};  // by (bytes + 15) / 16

    TClassTable()
    {
        for (u32 s = 16; s <= 128; s += 16)
            size[count++] = s;
        for (u32 base = 128; base < CScriptArena::MAX_SMALL; base *= 2)
            for (u32 q = 1; q <= 4; ++q)
                size[count++] = base + base / 4 * q;
        for (u32 i = 0; i < count; ++i) {
            inverse[i] = ((u64{1} << 32) + size[i] - 1) / size[i];
            perSpan[i] = CScriptArena::SPAN / size[i];
        }
        u32 c = 0;
        for (u32 i = 0; i <= CScriptArena::MAX_SMALL / 16; ++i) {
            while (size[c] < i * 16)
                ++c;
            lookup[i] = static_cast<u8>(c);
        }
    }
};
const TClassTable g_classTable;

u32 BlockIndex(u32 within, u8 btClass)
{
    return static_cast<u32>((within * g_classTable.inverse[btClass]) >> 32);
}

u32 RoundUp(u64 v, u32 step) { return static_cast<u32>((v + step - 1) / step * step); }

}  // namespace

CScriptArena::CScriptArena(u32 dwStackBytes, u32 dwHeapBytes)
{
    m_dwPage = static_cast<u32>(PlatPageSize());
    const u64 stack = RoundUp(std::max<u32>(dwStackBytes, kAlign), SPAN);
    const u64 heap = RoundUp(std::max<u32>(dwHeapBytes, SPAN), SPAN);
    // The first page stays out of use; the stack region starts at the next
    // span so that both regions are span aligned.
    const u64 total = SPAN + stack + heap;
    if (total > 0xFFFFFFFFull)
        return;
    m_pBase = static_cast<u8*>(PlatReserveRange(total));
    if (!m_pBase)
        return;
    m_qwReserved = total;
    m_dwStackBase = SPAN;
    m_dwStackEnd = static_cast<u32>(SPAN + stack);
    m_dwStackTop = m_dwStackCommitted = m_dwStackBase;
    m_dwHeapBase = m_dwStackEnd;
    m_dwHeapEnd = static_cast<u32>(total);
    m_dwHeapCommitted = m_dwHeapBase;
    m_spans.resize(heap / SPAN);
    for (TSpan& s : m_spans)
        s.btClass = SPAN_FREE;
    m_classes.resize(g_classTable.count);
}

CScriptArena::~CScriptArena()
{
    if (!m_pBase)
        return;
    // The shadow of these addresses must be clean before they go back to the
    // system, or the next mapping there would start out poisoned.
    UNPOISON(m_pBase + m_dwStackBase, m_dwStackCommitted - m_dwStackBase);
    UNPOISON(m_pBase + m_dwHeapBase, m_dwHeapCommitted - m_dwHeapBase);
    PlatReleaseRange(m_pBase, m_qwReserved);
}

void* CScriptArena::HeapPtr(SRef ref, u32 dwBytes) const
{
    // Only bytes handed out: a forged or stale address must not reach the
    // arena's free memory, where it would clobber what is handed out next.
    if (!m_pBase || ref < m_dwStackBase)
        return nullptr;
    const u64 end = static_cast<u64>(ref) + dwBytes;
    if (ref < m_dwHeapBase)
        return nullptr;
    const u32 off = HeapOffset(ref);
    if (off >= m_dwSpansUsed * SPAN)
        return nullptr;
    u32 first = off / SPAN;
    const TSpan* span = &m_spans[first];
    if (span->btClass == SPAN_TAIL) {
        first = span->dwCount;  // a tail span records its head
        span = &m_spans[first];
    }
    u64 blockStart, blockEnd;
    if (span->btClass == SPAN_LARGE) {
        blockStart = static_cast<u64>(first) * SPAN;
        blockEnd = blockStart + span->dwBytes;
    } else if (span->btClass < g_classTable.count) {
        const u32 size = g_classTable.size[span->btClass];
        const u32 index = BlockIndex(off % SPAN, span->btClass);
        if (index >= g_classTable.perSpan[span->btClass] || span->pKinds[index] == AK_FREE)
            return nullptr;
        blockStart = static_cast<u64>(first) * SPAN + static_cast<u64>(index) * size;
        blockEnd = blockStart + size;
    } else {
        return nullptr;
    }
    return end - m_dwHeapBase <= blockEnd && off >= blockStart ? m_pBase + ref : nullptr;
}

SRef CScriptArena::RefOf(const void* p) const
{
    const u8* b = static_cast<const u8*>(p);
    if (!m_pBase || b < m_pBase + m_dwStackBase || b >= m_pBase + m_qwReserved)
        return 0;
    return static_cast<SRef>(b - m_pBase);
}

// --- stack region ------------------------------------------------------------

SRef CScriptArena::PushCommitting(u32 dwBytes)
{
    if (!m_pBase)
        return 0;
    const u64 end = m_dwStackTop + AlignUp(std::max<u32>(dwBytes, 1));
    if (end > m_dwStackEnd)
        return 0;
    if (end > m_dwStackCommitted) {
        const u32 newEnd = std::min<u32>(RoundUp(end, kStackCommitStep), m_dwStackEnd);
        if (!PlatCommitRange(m_pBase + m_dwStackCommitted, newEnd - m_dwStackCommitted))
            return 0;
        POISON(m_pBase + m_dwStackCommitted, newEnd - m_dwStackCommitted);
        m_dwStackCommitted = newEnd;
    }
    const SRef ref = m_dwStackTop;
    // The alignment padding too: Ptr hands out every byte below the top.
    UNPOISON(m_pBase + ref, static_cast<u32>(end) - ref);
    m_dwStackTop = static_cast<u32>(end);
    return ref;
}

void CScriptArena::Poison(u32 dwMark) { POISON(m_pBase + dwMark, m_dwStackTop - dwMark); }

// --- heap ----------------------------------------------------------------------

BOOL CScriptArena::CommitHeap(u32 dwEnd)
{
    if (dwEnd <= m_dwHeapCommitted)
        return TRUE;
    const u32 newEnd = std::min<u32>(RoundUp(dwEnd, kHeapCommitStep), m_dwHeapEnd);
    if (!PlatCommitRange(m_pBase + m_dwHeapCommitted, newEnd - m_dwHeapCommitted))
        return FALSE;
    POISON(m_pBase + m_dwHeapCommitted, newEnd - m_dwHeapCommitted);
    m_dwHeapCommitted = newEnd;
    return TRUE;
}

// The first span of dwCount free ones in a row: a free run first (first
// fit), else above the bump point. -1 when the heap is full.
i64 CScriptArena::TakeSpans(u32 dwCount)
{
    for (size_t i = 0; i < m_freeRuns.size(); ++i) {
        auto& [first, count] = m_freeRuns[i];
        if (count < dwCount)
            continue;
        const u32 got = first;
        if (count == dwCount)
            m_freeRuns.erase(m_freeRuns.begin() + static_cast<std::ptrdiff_t>(i));
        else {
            first += dwCount;
            count -= dwCount;
        }
        return got;
    }
    if (static_cast<u64>(m_dwSpansUsed) + dwCount > m_spans.size())
        return -1;
    if (!CommitHeap(m_dwHeapBase + (m_dwSpansUsed + dwCount) * SPAN))
        return -1;
    const u32 got = m_dwSpansUsed;
    m_dwSpansUsed += dwCount;
    return got;
}

void CScriptArena::GiveSpans(u32 dwFirst, u32 dwCount)
{
    for (u32 i = 0; i < dwCount; ++i)
        m_spans[dwFirst + i].btClass = SPAN_FREE;
    // Kept sorted by first span, neighbours merged, the run at the bump
    // point given back to it.
    auto it = std::lower_bound(m_freeRuns.begin(), m_freeRuns.end(), std::make_pair(dwFirst, 0u));
    it = m_freeRuns.insert(it, {dwFirst, dwCount});
    if (it + 1 != m_freeRuns.end() && it->first + it->second == (it + 1)->first) {
        it->second += (it + 1)->second;
        m_freeRuns.erase(it + 1);
    }
    if (it != m_freeRuns.begin() && (it - 1)->first + (it - 1)->second == it->first) {
        (it - 1)->second += it->second;
        it = m_freeRuns.erase(it) - 1;
    }
    if (it->first + it->second == m_dwSpansUsed) {
        m_dwSpansUsed = it->first;
        m_freeRuns.erase(it);
    }
}

SRef CScriptArena::HandOut(SRef ref, u8 btClass, u8 btKind)
{
    const u32 size = g_classTable.size[btClass];
    const u32 off = HeapOffset(ref);
    m_spans[off / SPAN].pKinds[BlockIndex(off % SPAN, btClass)] = btKind;
    UNPOISON(m_pBase + ref, size);
    m_dwHeapUsed += size;
    ++m_dwHeapBlocks;
    Seen(ref, size, btKind);
    return ref;
}

SRef CScriptArena::AllocSmall(u8 btClass, u8 btKind)
{
    TClass& cls = m_classes[btClass];
    const u32 size = g_classTable.size[btClass];
    if (cls.carve == cls.carveEnd) {
        const i64 s = TakeSpans(1);
        if (s < 0)
            return 0;
        TSpan& span = m_spans[s];
        span.btClass = btClass;
        span.dwCount = 1;
        // A span that served this class before keeps its kind table.
        if (!span.pKinds)
            span.pKinds.reset(new (std::nothrow) u8[SPAN / 16]);
        if (!span.pKinds) {
            GiveSpans(static_cast<u32>(s), 1);
            return 0;
        }
        std::memset(span.pKinds.get(), AK_FREE, SPAN / size);
        cls.carve = m_dwHeapBase + static_cast<u32>(s) * SPAN;
        cls.carveEnd = cls.carve + SPAN / size * size;
    }
    const SRef ref = cls.carve;
    cls.carve += size;
    return HandOut(ref, btClass, btKind);
}

SRef CScriptArena::AllocLarge(u32 dwBytes, u8 btKind)
{
    const u32 count = static_cast<u32>((static_cast<u64>(dwBytes) + SPAN - 1) / SPAN);
    const i64 s = TakeSpans(count);
    if (s < 0)
        return 0;
    TSpan& head = m_spans[s];
    head.btClass = SPAN_LARGE;
    head.btKind = btKind;
    head.dwCount = count;
    head.dwBytes = dwBytes;
    for (u32 i = 1; i < count; ++i) {
        m_spans[s + i].btClass = SPAN_TAIL;
        m_spans[s + i].dwCount = static_cast<u32>(s);  // the head, for Ptr
    }
    const SRef ref = m_dwHeapBase + static_cast<u32>(s) * SPAN;
    UNPOISON(m_pBase + ref, dwBytes);
    m_dwHeapUsed += dwBytes;
    ++m_dwHeapBlocks;
    Seen(ref, dwBytes, btKind);
    return ref;
}

SRef CScriptArena::Alloc(u32 dwBytes, u8 btKind)
{
    if (!m_pBase || btKind == AK_FREE)
        return 0;
    if (dwBytes > MAX_SMALL)
        return AllocLarge(dwBytes, btKind);
    const u8 btClass = g_classTable.lookup[(std::max<u32>(dwBytes, 1) + 15) / 16];
    // A freed block of the class in line; carving (and taking a span) out
    // of line, so that this path keeps to a few registers.
    std::vector<SRef>& freeRefs = m_classes[btClass].freeRefs;
    if (freeRefs.empty())
        return AllocSmall(btClass, btKind);
    const SRef ref = freeRefs.back();
    freeRefs.pop_back();
    return HandOut(ref, btClass, btKind);
}

SRef CScriptArena::AllocPast(u32 dwHeld, const void* pHead, u32 dwHead, const void* pTail, u32 dwTail, u32 dwBytes,
                             u8 btKind, SRef* pHeld, u8** pp)
{
    *pHeld = 0;
    *pp = nullptr;
    if (!m_pBase || btKind == AK_FREE)
        return 0;
    auto classOf = [](u32 n) { return g_classTable.lookup[(std::max<u32>(n, 1) + 15) / 16]; };
    // A freed block on top of its class's list goes back there: taking it
    // and freeing it again changes nothing but its bytes, as long as the
    // second block is of another class (else it would be the one under it).
    const u8 heldClass = dwHeld <= MAX_SMALL ? classOf(dwHeld) : u8{0xFF};
    SRef held = 0;
    const bool listed = heldClass != 0xFF && !m_classes[heldClass].freeRefs.empty() &&
                        (dwBytes > MAX_SMALL || classOf(dwBytes) != heldClass);
    if (listed) {
        held = m_classes[heldClass].freeRefs.back();
        UNPOISON(m_pBase + held, g_classTable.size[heldClass]);
    } else {
        held = Alloc(dwHeld, btKind);
        if (!held)
            return 0;
    }
    std::memcpy(m_pBase + held, pHead, dwHead);
    std::memcpy(m_pBase + held + dwHead, pTail, dwTail);
    const SRef ref = AllocBytes(dwBytes, btKind, pp);
    if (listed)
        POISON(m_pBase + held, g_classTable.size[heldClass]);
    else
        FreeLive(held);
    *pHeld = held;
    return ref;
}

void CScriptArena::Free(SRef ref)
{
    if (GetKind(ref) != AK_FREE)
        FreeLive(ref);
}

void CScriptArena::PushGrowing(std::vector<SRef>& freeRefs, SRef ref) { freeRefs.push_back(ref); }

void CScriptArena::FreeLive(SRef ref)
{
    if (m_seen[SeenSlot(ref)].ref == ref)
        m_seen[SeenSlot(ref)] = TSeen();
    const u32 off = HeapOffset(ref);
    TSpan& span = m_spans[off / SPAN];
    if (span.btClass == SPAN_LARGE) {
        POISON(m_pBase + ref, span.dwBytes);
        m_dwHeapUsed -= span.dwBytes;
        --m_dwHeapBlocks;
        GiveSpans(off / SPAN, span.dwCount);
        return;
    }
    const u32 size = g_classTable.size[span.btClass];
    span.pKinds[BlockIndex(off % SPAN, span.btClass)] = AK_FREE;
    POISON(m_pBase + ref, size);
    // Growing the free list out of line, as carving.
    std::vector<SRef>& freeRefs = m_classes[span.btClass].freeRefs;
    if (freeRefs.size() == freeRefs.capacity())
        PushGrowing(freeRefs, ref);
    else
        freeRefs.push_back(ref);
    m_dwHeapUsed -= size;
    --m_dwHeapBlocks;
}

void CScriptArena::ResetHeap()
{
    if (!m_pBase)
        return;
    UNPOISON(m_pBase + m_dwHeapBase, m_dwHeapCommitted - m_dwHeapBase);
    std::memset(m_pBase + m_dwHeapBase, 0, m_dwHeapCommitted - m_dwHeapBase);
    POISON(m_pBase + m_dwHeapBase, m_dwHeapCommitted - m_dwHeapBase);
    for (TSpan& s : m_spans)
        s.btClass = SPAN_FREE;
    m_freeRuns.clear();
    m_dwSpansUsed = 0;
    for (TClass& c : m_classes)
        c = TClass();
    m_dwHeapUsed = 0;
    m_dwHeapBlocks = 0;
    for (TSeen& e : m_seen)
        e = TSeen();
}

u8 CScriptArena::LookupSlow(SRef ref, u8** ppBlock, u32* pdwSize) const
{
    *ppBlock = nullptr;
    *pdwSize = 0;
    if (ref < m_dwHeapBase || !m_pBase)
        return AK_FREE;
    const u32 off = HeapOffset(ref);
    if (off >= m_dwSpansUsed * SPAN)
        return AK_FREE;
    const TSpan& span = m_spans[off / SPAN];
    u8 kind;
    u32 size;
    if (span.btClass == SPAN_LARGE) {
        if (off % SPAN != 0)
            return AK_FREE;
        kind = span.btKind;
        size = span.dwBytes;
    } else {
        if (span.btClass >= g_classTable.count)
            return AK_FREE;
        const u32 within = off % SPAN;
        const u32 index = BlockIndex(within, span.btClass);
        size = g_classTable.size[span.btClass];
        if (index * size != within || index >= g_classTable.perSpan[span.btClass])
            return AK_FREE;
        kind = span.pKinds[index];
    }
    if (kind != AK_FREE) {
        *ppBlock = m_pBase + ref;
        *pdwSize = size;
        Seen(ref, size, kind);
    }
    return kind;
}

u8 CScriptArena::GetKind(SRef ref) const
{
    u8* p;
    u32 size;
    return Lookup(ref, &p, &size);
}

u32 CScriptArena::GetBlockSize(SRef ref) const
{
    u8* p;
    u32 size;
    Lookup(ref, &p, &size);
    return size;
}

CScriptArena* ScriptArenaMake()
{
    CScriptArena* p = new CScriptArena(64u << 20, 960u << 20);
    if (p->IsValid())
        return p;
    delete p;
    return nullptr;
}

