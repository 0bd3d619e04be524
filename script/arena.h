// The script arena: all memory that a script can address.
//
// Scripts keep 4-byte address and str slots, so whatever they can point at
// (machine stacks, call scratch areas, string blocks, game variables, arrays,
// inventory items) lives in one reserved address range and a slot holds the
// 32-bit offset into it, an SRef. The range is reserved once and never moves:
// a host pointer made from an SRef stays valid while natives run, also across
// a nested script. Offset 0 is null, and the whole first page is never handed
// out nor committed, so small forged offsets fault instead of reading data.
//
// Layout of the range:
//   [0, page)                  never committed
//   [page, page + stack)       the stack region: nested stacks and scratch
//                              areas, last in, first out, committed as it
//                              grows
//   [page + stack, end)        the heap: size classes carved from 64 KiB
//                              spans, larger blocks as runs of whole spans
//
// Where trust ends: scripts write freely into the bytes of their blocks, so
// nothing the allocator relies on is kept there. Block sizes, kinds and free
// lists live in side tables in host memory; a freed or forged offset is found
// out by looking it up (GetKind), never by reading a header in the arena.
// Under AddressSanitizer every byte that is not handed out is poisoned, so
// the host's own slips inside the range are caught as well.
#pragma once

#include <memory>
#include <vector>

#include "srclib/core/types.h"

using SRef = u32;  // offset into the arena; 0 = null

// What a heap block holds; the string routines accept only AK_STRING blocks.
enum : u8 {
    AK_FREE = 0,  // not a live block
    AK_STRING = 1,
    AK_VARS = 2,
    AK_ARRAY = 3,
    AK_ITEM = 4,
    AK_OTHER = 5,
};

class CScriptArena {
public:
    static constexpr u32 SPAN = 0x10000;  // heap span
    static constexpr u32 MAX_SMALL = 0x8000;  // larger blocks take whole spans
    static constexpr u32 ALIGN = 16;  // of what the stack region hands out
    // n rounded up to ALIGN, in 64 bits: a size near 4 GiB must not round
    // to nothing.
    static constexpr u64 AlignUp(u64 n) { return (n + ALIGN - 1) & ~u64{ALIGN - 1}; }

    // Reserves the range; IsValid tells whether that worked. Sizes are
    // rounded up to whole spans; the total must stay below 4 GiB.
    CScriptArena(u32 dwStackBytes, u32 dwHeapBytes);
    ~CScriptArena();
    CScriptArena(const CScriptArena&) = delete;
    CScriptArena& operator=(const CScriptArena&) = delete;

    BOOL IsValid() const { return m_pBase != nullptr; }

    // The host address of bytes at ref, or null unless the whole range lies
    // in what is handed out: below the stack region's top, or inside one
    // live heap block.
    void* Ptr(SRef ref, u32 dwBytes) const
    {
        // The stack region inline: scripts store through addresses of the
        // call's scratch area and of outer stacks all the time.
        if (ref >= m_dwStackBase && ref < m_dwStackEnd)
            return static_cast<u64>(ref) + dwBytes <= m_dwStackTop ? m_pBase + ref : nullptr;
        return HeapPtr(ref, dwBytes);
    }
    // The offset of a host address inside the arena, or 0.
    SRef RefOf(const void* p) const;

    // Stack region. A mark is the current top; Push hands out the next bytes
    // (16-byte aligned) or 0 when the region is full; Release(mark) gives
    // back everything pushed since the mark was taken, whoever pushed it.
    u32 GetMark() const { return m_dwStackTop; }
    SRef Push(u32 dwBytes)
    {
        // Inline within the committed part (every call of a script pushes
        // and releases); committing and poisoning out of line.
        const u64 end = m_dwStackTop + AlignUp(dwBytes ? dwBytes : 1);
        if (kPoisons || end > m_dwStackCommitted)
            return PushCommitting(dwBytes);
        const SRef ref = m_dwStackTop;
        m_dwStackTop = static_cast<u32>(end);
        return ref;
    }
    // Push, with the host address of the bytes (null when Push fails).
    u8* PushBytes(u32 dwBytes, SRef* pRef)
    {
        *pRef = Push(dwBytes);
        return *pRef ? m_pBase + *pRef : nullptr;
    }
    void Release(u32 dwMark)
    {
        if (dwMark < m_dwStackBase || dwMark >= m_dwStackTop)
            return;
        if (kPoisons)
            Poison(dwMark);
        m_dwStackTop = dwMark;
    }

    // Heap. Alloc's bytes are not cleared; all GetBlockSize bytes of a block
    // may be used. Free of 0, of a freed block or of
    // an offset that starts no block does nothing.
    SRef Alloc(u32 dwBytes, u8 btKind);
    // Alloc with the block's host address in *pp (null when it fails).
    SRef AllocBytes(u32 dwBytes, u8 btKind, u8** pp)
    {
        const SRef ref = Alloc(dwBytes, btKind);
        *pp = ref ? m_pBase + ref : nullptr;
        return ref;
    }
    void Free(SRef ref);
    // Free of a block that Lookup has just found live: no second look-up.
    void FreeLive(SRef ref);
    // What Alloc(dwHeld, btKind), the head and tail bytes written into that
    // block, Alloc(dwBytes, btKind) and FreeLive of the first block leave
    // (every address, list and byte alike): the second block and its
    // address in *pp (0 and null when it cannot be had), the first in
    // *pHeld (0 when it could not be had: nothing happened then). A block
    // made only to be read and let go costs no bookkeeping this way.
    SRef AllocPast(u32 dwHeld, const void* pHead, u32 dwHead, const void* pTail, u32 dwTail, u32 dwBytes, u8 btKind,
                   SRef* pHeld, u8** pp);
    // The kind of the live block that starts at ref, AK_FREE for anything else.
    u8 GetKind(SRef ref) const;
    // Usable bytes of the live block that starts at ref (at least what was
    // asked for), 0 for anything else.
    u32 GetBlockSize(SRef ref) const;
    // Both in one look-up, and the block's address: its kind (AK_FREE
    // for anything but a live block, with *ppBlock null and *pdwSize 0).
    u8 Lookup(SRef ref, u8** ppBlock, u32* pdwSize) const
    {
        // The blocks looked up or made last answer in line: a string is
        // looked up several times by the natives of one statement.
        const TSeen& e = m_seen[SeenSlot(ref)];
        if (e.ref == ref && e.btKind != AK_FREE) {
            *ppBlock = m_pBase + ref;
            *pdwSize = e.dwSize;
            return e.btKind;
        }
        return LookupSlow(ref, ppBlock, pdwSize);
    }

    // Every heap block freed at once and the heap as a new arena's, its
    // committed bytes cleared: where two runs must find the same heap (the
    // fuzz targets that hold the two machines against each other). Only for
    // an owner of every live block.
    void ResetHeap();

    u32 GetHeapUsed() const { return m_dwHeapUsed; }      // usable bytes of live blocks
    u32 GetHeapBlocks() const { return m_dwHeapBlocks; }  // live blocks

private:
    struct TSpan {
        u8 btClass;       // a size class, or one of the SPAN_ codes
        u8 btKind;        // of a large block
        u32 dwCount;      // spans of a large block or of a free run
        u32 dwBytes;      // bytes of a large block
        std::unique_ptr<u8[]> pKinds;  // one per block of a class span
    };
    enum : u8 { SPAN_FREE = 0xFF, SPAN_LARGE = 0xFE, SPAN_TAIL = 0xFD };

#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kPoisons = true;  // what is not handed out is poisoned
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    static constexpr bool kPoisons = true;
#else
    static constexpr bool kPoisons = false;
#endif
#else
    static constexpr bool kPoisons = false;
#endif
    SRef PushCommitting(u32 dwBytes);
    u8 LookupSlow(SRef ref, u8** ppBlock, u32* pdwSize) const;

    // Live blocks seen last, by a hash of their address (blocks of a class
    // lie a class size apart, often a multiple of 128); an entry goes when
    // its block is freed.
    struct TSeen {
        SRef ref = 0;
        u32 dwSize = 0;
        u8 btKind = AK_FREE;
    };
    // 64 entries: with 8, a string and the literal joined to it often
    // shared an entry and pushed each other out on every statement.
    static constexpr u32 kSeenBits = 6;
    static constexpr u32 kSeen = 1u << kSeenBits;  // the hash's top bits
    static u32 SeenSlot(SRef ref) { return (ref * 0x9E3779B1u) >> (32 - kSeenBits); }
    void Seen(SRef ref, u32 dwSize, u8 btKind) const { m_seen[SeenSlot(ref)] = {ref, dwSize, btKind}; }
    mutable TSeen m_seen[kSeen];
    void Poison(u32 dwMark);  // the stack region from dwMark to the top

    u32 HeapOffset(SRef ref) const { return ref - m_dwHeapBase; }
    void* HeapPtr(SRef ref, u32 dwBytes) const;  // Ptr of anything outside the stack region
    BOOL CommitHeap(u32 dwEnd);
    i64 TakeSpans(u32 dwCount);
    void GiveSpans(u32 dwFirst, u32 dwCount);
    // A block of the class carved from its span (a new span when that is
    // used up).
    [[gnu::noinline]] SRef AllocSmall(u8 btClass, u8 btKind);
    [[gnu::noinline]] SRef AllocLarge(u32 dwBytes, u8 btKind);
    // The bookkeeping of a block of the class given out at ref.
    SRef HandOut(SRef ref, u8 btClass, u8 btKind);
    [[gnu::noinline]] static void PushGrowing(std::vector<SRef>& freeRefs, SRef ref);

    u8* m_pBase = nullptr;
    u64 m_qwReserved = 0;
    u32 m_dwPage = 0;

    u32 m_dwStackBase = 0, m_dwStackEnd = 0;
    u32 m_dwStackTop = 0;        // first free byte of the stack region
    u32 m_dwStackCommitted = 0;  // end of its committed part

    u32 m_dwHeapBase = 0, m_dwHeapEnd = 0;
    u32 m_dwHeapCommitted = 0;   // end of the heap's committed part
    u32 m_dwSpansUsed = 0;       // spans below the heap's bump point
    std::vector<TSpan> m_spans;
    // Free runs of spans below the bump point: first span -> count.
    std::vector<std::pair<u32, u32>> m_freeRuns;

    struct TClass {
        std::vector<SRef> freeRefs;  // freed blocks, reused last first
        SRef carve = 0;              // next uncarved block of the current span
        SRef carveEnd = 0;
    };
    std::vector<TClass> m_classes;

    u32 m_dwHeapUsed = 0;
    u32 m_dwHeapBlocks = 0;
};

// The program's one arena, made on first use (64 MiB of stack region and
// 960 MiB of heap reserved, committed as used). Null when it cannot be had.
// Inline: every script call and many natives ask for it.
CScriptArena* ScriptArenaMake();  // for ScriptArena only: a new arena, or null
inline CScriptArena* ScriptArena()
{
    // Never deleted: natives may hold its addresses until the very end.
    static CScriptArena* const s_pArena = ScriptArenaMake();
    return s_pArena;
}

// The host address of bytes at ref in the program's arena, or null.
inline void* ScriptPtr(SRef ref, u32 dwBytes)
{
    CScriptArena* p = ScriptArena();
    return p ? p->Ptr(ref, dwBytes) : nullptr;
}
