/*
 * Keeps the values of one storage block as variable-length records laid end to end in a heap
 * buffer, and edits them there. Read checks a block and takes its records in; look-ups go by id
 * through a hash index built on first use; SetById passes a checked payload to Place, which
 * overwrites, reuses a hole or packs the buffer. Removal only clears an id, so holes stay until
 * Place fills them or Flush writes a packed image. Walks step by the size fields, so records must
 * tile the buffer after an edit. The base class turns names into ids and adds typed access.
 */
#include "game/container.h"

#include <cstring>
#include <initializer_list>

#include "game/valuebase.h"
#include "srclib/core/debug.h"
#include "srclib/core/handlepool.h"
#include "srclib/core/memalloc.h"

IMPLEMENT_CLASS(CContainer, CObject)
IMPLEMENT_CLASS(CVBContainer, CContainer)

namespace {

// Cannot be a real offset: Place refuses to let the buffer grow past 0xFFFFFFF0 bytes.
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kMaxSize = 0xFFFF;  // a record's size field
constexpr u32 kNewBuffer = 256;   // the buffer of a new, empty container

// The size a record of a fixed-size type must have; 0 for the others.
u32 FixedSize(u16 type)
{
    // The sizes count the 4 bytes of size and type, so a rectangle of four 16-bit fields gives 4 +
    // 8 = 12.
    switch (type) {
    case VBT_CONTAINER:
    case VBT_LONG:
    case VBT_POINT:
        return 8;
    case VBT_RECT:
    case VBT_SCRIPT:
        return 12;
    default:
        return 0;
    }
}

// A payload to store that may lie inside the buffer the store moves.
class CPayloadCopy {
public:
    // The range to test is the whole allocation, not just the tiled part. The object must outlive
    // the store, since Get may point into m_small.
    CPayloadCopy(const u8* p, u32 n, const u8* bufStart, u32 bufBytes) : m_p(p)
    {
        // Two ranges overlap when each starts before the other ends. Without the copy, a
        // reallocation or a compaction in Place would pull the payload away before WriteRecord
        // reads it.
        if (n && p + n > bufStart && p < bufStart + bufBytes) {
            m_pCopy = n <= sizeof m_small ? m_small : static_cast<u8*>(g_pPtrPool->Alloc(n));
            if (m_pCopy)
                std::memcpy(m_pCopy, p, n);
            // Null after a failed allocation; SetById tells that from an empty payload by the
            // size.
            m_p = m_pCopy;
        }
    }
    ~CPayloadCopy()
    {
        if (m_pCopy && m_pCopy != m_small)
            g_pPtrPool->Free(m_pCopy);
    }
    // A copied object would point into the other's m_small or free the same block twice.
    CPayloadCopy(const CPayloadCopy&) = delete;
    CPayloadCopy& operator=(const CPayloadCopy&) = delete;
    const u8* Get() const { return m_p; }

private:
    const u8* m_p;
    u8* m_pCopy = nullptr;
    u8 m_small[64];
};

// A record whose payload is these fields, 16 or 32 bits each, in order.
template <class T>
TVBRecordBuf Fields(u16 type, std::initializer_list<T> fields)
{
    // The branch below writes 32 bits for anything that is not 16 bits wide, so other widths must
    // not compile.
    static_assert(sizeof(T) == 2 || sizeof(T) == 4);
    // The buffer has room for 12 payload bytes and the loop does not check, so callers must stay
    // within that. Four i16 give a payload of 8 and a size field of 12.
    TVBRecordBuf r(type, static_cast<u16>(sizeof(T) * fields.size()));
    u8* p = r.raw + 4;
    for (T v : fields) {
        if constexpr (sizeof(T) == 2)
            WriteU16LE(p, static_cast<u16>(v));
        else
            WriteU32LE(p, static_cast<u32>(v));
        p += sizeof(T);
    }
    return r;
}

}  // namespace

// The size is stored in *pdwSize even when the call fails, so callers must look at the error
// first.
ERR VBReadHead(CHandlePool* pPool, u32 h, u8 (&head)[8], u32* pdwSize)
{
    *pdwSize = pPool->GetSize(h);
    ERR err = pPool->GetLastError();
    if (err == ERR_NOERR && *pdwSize < 8)
        err = INVALIDFORMAT;
    return err != ERR_NOERR ? err : pPool->Read(h, head, 0, 8);
}

bool VBRecordValid(u32 size, u16 type, const u8* payload)
{
    // The size field counts itself and the type, hence at least 4. A smaller one would make the
    // payload length wrap below zero.
    if (size < 4 || size > kMaxSize)
        return false;
    const u32 fixed = FixedSize(type);
    if (fixed)
        return size == fixed;
    // The payload is size - 4 bytes long, so its last byte is at size - 5. The text "abc" has size
    // 8 and its zero at payload[3].
    if (type == VBT_STRING)
        return size >= 5 && payload[size - 5] == 0;
    return true;
}

TVBRecordBuf TVBRecordBuf::Container(u32 h) { return Fields<u32>(VBT_CONTAINER, {h}); }
TVBRecordBuf TVBRecordBuf::Long(i32 v) { return Fields<i32>(VBT_LONG, {v}); }
TVBRecordBuf TVBRecordBuf::Point(i16 x, i16 y) { return Fields<i16>(VBT_POINT, {x, y}); }
TVBRecordBuf TVBRecordBuf::Rect(i16 left, i16 top, i16 right, i16 bottom)
{
    return Fields<i16>(VBT_RECT, {left, top, right, bottom});
}
TVBRecordBuf TVBRecordBuf::Script(u32 hSource, u32 hCode) { return Fields<u32>(VBT_SCRIPT, {hSource, hCode}); }

// ---------------------------------------------------------------- CContainer

ERR CContainer::Flush() { return ERR_NOERR; }
ERR CContainer::ReservedOp1(uintptr_t) { return ERR_NOTIMPLEMENTED; }
ERR CContainer::ReservedOp2(uintptr_t) { return ERR_NOTIMPLEMENTED; }

// Answers 0 for every failure, which works as "no id" because 0 marks a free record. The value
// size must be 4 because v has room for no more.
u32 CContainer::IdOf(const char* pszName) const
{
    u8 v[4];
    if (!m_pNames || !pszName || m_pNames->GetValueSize() != 4 || m_pNames->Get(pszName, v) != ERR_NOERR)
        return 0;
    return ReadU32LE(v);
}

// Plain walk over Next, for classes without an index. The first record with the id decides: if its
// type is wrong, later ones with the same id are not tried.
TVBRecord* CContainer::FindById(u32 dwId, u16 wType)
{
    TVBRecord* r = nullptr;
    u32 id;
    while (Next(&r, &id) == ERR_NOERR)
        if (id == dwId)
            return !wType || r->Type() == wType ? r : nullptr;
    return nullptr;
}

TVBRecord* CContainer::FindByName(const char* pszName, u16 wType)
{
    const u32 id = IdOf(pszName);
    return id ? FindById(id, wType) : nullptr;
}

ERR CContainer::SetTypedById(u32 dwId, u16 wType, const void* pPayload)
{
    const u8* p = static_cast<const u8*>(pPayload);
    u32 size;
    if (wType == VBT_STRING) {
        // Measured as size_t so that a huge text cannot wrap the sum. The longest text accepted is
        // 65530 characters: 65530 + 5 = 0xFFFF.
        const size_t n = std::strlen(static_cast<const char*>(pPayload));
        if (n + 5 > kMaxSize)
            return BADPARAMS;
        size = static_cast<u32>(n + 5);
    } else if (wType >= VBT_CONTAINER && wType <= VBT_RECT) {
        size = FixedSize(wType);
    } else {
        return ERR_NOTIMPLEMENTED;
    }
    // Built in one block so that a long text needs no second copy.
    u8 small[4 + 64];
    // The 68 bytes on the stack hold a text of up to 63 characters with its zero and the record
    // head.
    u8* rec = size <= sizeof small ? small : static_cast<u8*>(g_pPtrPool->Alloc(size));
    if (!rec)
        return ALLOCFAIL;
    WriteU16LE(rec, static_cast<u16>(size));
    WriteU16LE(rec + 2, wType);
    std::memcpy(rec + 4, p, size - 4);
    ERR err = SetById(dwId, reinterpret_cast<const TVBRecord*>(rec));
    if (rec != small)
        g_pPtrPool->Free(rec);
    return err;
}

ERR CContainer::SetTypedByName(const char* pszName, u16 wType, const void* pPayload)
{
    const u32 id = IdOf(pszName);
    return id ? SetTypedById(id, wType, pPayload) : NOTFOUND;
}

ERR CContainer::SetByName(const char* pszName, const TVBRecord* pRec)
{
    const u32 id = IdOf(pszName);
    return id ? SetById(id, pRec) : NOTFOUND;
}

// The base version can only overwrite a record of exactly the same size, since it knows nothing of
// the layout around it. The type may change with the contents.
ERR CContainer::SetById(u32 dwId, const TVBRecord* pRec)
{
    if (!pRec)
        return RemoveById(dwId);
    TVBRecord* r = FindById(dwId, 0);
    if (!r || r->Size() != pRec->Size())
        return ERR_NOTIMPLEMENTED;
    m_bModified = TRUE;
    // memmove, because pRec may be the very record found.
    std::memmove(r->raw, pRec->raw, pRec->Size());
    return ERR_NOERR;
}

ERR CContainer::RemoveByName(const char* pszName)
{
    const u32 id = IdOf(pszName);
    return id ? RemoveById(id) : NOTFOUND;
}

ERR CContainer::RemoveById(u32) { return ERR_NOTIMPLEMENTED; }

// Both names must have ids already; the override in CVBContainer asks the value base for the new
// one instead.
ERR CContainer::RenameByName(const char* pszOld, const char* pszNew)
{
    const u32 oldId = IdOf(pszOld), newId = IdOf(pszNew);
    if (!oldId || !newId)
        return NOTFOUND;
    return RenameById(oldId, newId);
}

ERR CContainer::RenameById(u32, u32) { return ERR_NOTIMPLEMENTED; }

ERR CContainer::Next(TVBRecord** ppRec, u32*)
{
    *ppRec = nullptr;
    return ERR_NOTIMPLEMENTED;
}

// The text can be used as a C string because VBRecordValid demands the final zero both at load and
// at store.
const char* CContainer::GetStringById(u32 dwId)
{
    TVBRecord* r = FindById(dwId, VBT_STRING);
    return r ? reinterpret_cast<const char*>(r->Payload()) : nullptr;
}

const char* CContainer::GetString(const char* pszName)
{
    const u32 id = IdOf(pszName);
    return id ? GetStringById(id) : nullptr;
}

// A stored -1 looks the same as a missing value; use FindById where the difference matters.
i32 CContainer::GetLongById(u32 dwId)
{
    TVBRecord* r = FindById(dwId, VBT_LONG);
    return r ? ReadI32LE(r->Payload()) : -1;
}

i32 CContainer::GetLong(const char* pszName)
{
    const u32 id = IdOf(pszName);
    return id ? GetLongById(id) : -1;
}

TPoint CContainer::GetPointById(u32 dwId)
{
    TVBRecord* r = FindById(dwId, VBT_POINT);
    if (!r)
        return {-1, -1};
    return {ReadI16LE(r->Payload()), ReadI16LE(r->Payload() + 2)};
}

TPoint CContainer::GetPoint(const char* pszName)
{
    const u32 id = IdOf(pszName);
    return id ? GetPointById(id) : TPoint{-1, -1};
}

TRect CContainer::GetRectById(u32 dwId)
{
    TVBRecord* r = FindById(dwId, VBT_RECT);
    if (!r)
        return {-1, -1, -1, -1};
    const u8* p = r->Payload();
    return {ReadI16LE(p), ReadI16LE(p + 2), ReadI16LE(p + 4), ReadI16LE(p + 6)};
}

TRect CContainer::GetRect(const char* pszName)
{
    const u32 id = IdOf(pszName);
    return id ? GetRectById(id) : TRect{-1, -1, -1, -1};
}

// ---------------------------------------------------------------- CVBContainer

CVBContainer::CVBContainer(CValueBase* pVB, u32 h, CDict* pNames) : CContainer(pNames), m_pVB(pVB), m_hBlock(h) {}

CVBContainer* CVBContainer::Read(CValueBase* pVB, u32 h, CDict* pNames, ERR* pErr)
{
    *pErr = ERR_NOERR;
    CHandlePool* pool = pVB->GetStorage();
    u32 dwSize;
    u8 head[8];
    ERR err = VBReadHead(pool, h, head, &dwSize);
    if (err != ERR_NOERR) {
        *pErr = err;
        return nullptr;
    }
    // An empty block gets a fresh buffer that is one free record: 4 bytes of id plus a size field
    // of 252 make 256. The walks then need no special case for an empty container.
    const u32 bytes = dwSize == 8 ? kNewBuffer : dwSize - 8;
    u8* buf = static_cast<u8*>(g_pPtrPool->Alloc(bytes));
    if (!buf) {
        *pErr = ALLOCFAIL;
        return nullptr;
    }
    if (dwSize == 8) {
        WriteU32LE(buf, 0);
        WriteU16LE(buf + 4, kNewBuffer - 4);
        WriteU16LE(buf + 6, 0);
    } else {
        err = pool->Read(h, buf, 8, bytes);
        // The records must tile the block exactly, each one whole.
        for (u32 off = 0; err == ERR_NOERR && off < bytes;) {
            if (bytes - off < 8) {
                err = INVALIDFORMAT;
                break;
            }
            const u32 size = ReadU16LE(buf + off + 4);
            // The size is compared with the bytes left before VBRecordValid runs, because that
            // reads the last byte of a string. Sizes under 4 are refused there, so the loop always
            // moves on.
            if (size > bytes - off - 4 || !VBRecordValid(size, ReadU16LE(buf + off + 6), buf + off + 8))
                err = INVALIDFORMAT;
            off += 4 + size;
        }
    }
    if (err != ERR_NOERR) {
        g_pPtrPool->Free(buf);
        *pErr = err;
        return nullptr;
    }
    auto* c = new CVBContainer(pVB, h, pNames);
    c->m_pBuf = buf;
    c->m_dwBufSize = c->m_dwAlloc = bytes;
    c->m_dwRefs = ReadU32LE(head + 4);
    // An empty block counts as changed from the start, so its first flush writes it even if
    // nothing was stored.
    c->m_bModified = dwSize == 8;
    return c;
}

// Only sets the flag: the destructor then frees the memory and leaves the block and the children
// alone.
void CVBContainer::Forget()
{
    m_bForgotten = TRUE;
}

CVBContainer::~CVBContainer()
{
    if (!m_bForgotten) {
        if (m_dwRefs) {
            // A virtual call from a destructor runs this class's own version, as does Next below.
            // An error can only be traced here, and the changes in memory are then lost.
            ERR err = Flush();
            if (err != ERR_NOERR)
                TracePrintf("Container %u not written back: %s\n", m_hBlock, ErrText(err));
        } else {
            // Nothing refers to it any longer: the sub-tree goes with it.
            m_pVB->BeginDestroy(m_hBlock);
            // The children's handles are read from the buffer, so the buffer is freed only after
            // this walk.
            TVBRecord* r = nullptr;
            u32 id;
            while (Next(&r, &id) == ERR_NOERR)
                if (r->Type() == VBT_CONTAINER)
                    m_pVB->Release(r->Handle());
            m_pVB->GetStorage()->Free(m_hBlock);
            m_pVB->EndDestroy(m_hBlock);
        }
    }
    g_pPtrPool->Free(m_pBuf);
    g_pPtrPool->Free(m_pIndex);
}

namespace {
// The multiplication wraps on purpose and scatters neighbouring ids: with 8 slots, 0x1000 lands in
// slot 0 and 0x1001 in slot 3. The mask needs a power of two.
u32 IndexSlot(u32 id, u32 slots) { return (id * 0x9E3779B1u) >> 7 & (slots - 1); }
}  // namespace

// Linear probing that ends at the id or at the first empty slot. It would loop for ever in a full
// table, so IndexAdd keeps half the slots empty. Slots are not emptied when an id loses its last
// record, as that would cut the chain to ids placed behind it.
u32 CVBContainer::Probe(u32 dwId) const
{
    u32 k = IndexSlot(dwId, m_dwIndexSlots);
    while (m_pIndex[2 * k] && m_pIndex[2 * k] != dwId)
        k = (k + 1) & (m_dwIndexSlots - 1);
    return k;
}

// Counts the records in use, sizes the table to at least twice that, then enters them in a second
// walk. Five records need 16 slots, as 8 is less than 10. Repeated ids are counted each time,
// which only makes the table roomier.
bool CVBContainer::MakeIndex()
{
    u32 n = 0;
    for (u32 off = 0; off < m_dwBufSize; off += 4 + SizeAt(off))
        n += IdAt(off) != 0;
    u32 slots = 8;
    while (slots < 2 * n)
        slots *= 2;
    if (slots != m_dwIndexSlots) {
        g_pPtrPool->Free(m_pIndex);
        m_pIndex = static_cast<u32*>(g_pPtrPool->Alloc(slots * 8));
        m_dwIndexSlots = m_pIndex ? slots : 0;
        if (!m_pIndex)
            return false;
    }
    std::memset(m_pIndex, 0, slots * 8);
    m_dwIndexUsed = 0;
    // Set before the walk because IndexAdd does nothing while it is false.
    m_bIndexed = TRUE;
    for (u32 off = 0; off < m_dwBufSize; off += 4 + SizeAt(off))
        if (IdAt(off))
            IndexAdd(IdAt(off), off);
    return true;
}

// Keeps the lowest offset for an id, so that the index agrees with a walk from the front. With 8
// slots the fifth different id gives the index up; ids without records still count until it is
// rebuilt.
void CVBContainer::IndexAdd(u32 dwId, u32 off)
{
    if (!m_bIndexed)
        return;
    const u32 k = Probe(dwId);
    if (!m_pIndex[2 * k]) {
        // Kept at most half full; past that it is made again, larger, at
        // the next look-up.
        if (2 * (m_dwIndexUsed + 1) > m_dwIndexSlots) {
            m_bIndexed = FALSE;
            return;
        }
        m_pIndex[2 * k] = dwId;
        m_pIndex[2 * k + 1] = off;
        ++m_dwIndexUsed;
    } else if (m_pIndex[2 * k + 1] == kNone || off < m_pIndex[2 * k + 1]) {
        m_pIndex[2 * k + 1] = off;
    }
}

// Matters only when the lost record was the one indexed; then the next one with the same id takes
// over, or kNone. The search starts behind off and steps by its size field, so call this before
// that size changes.
void CVBContainer::IndexDrop(u32 dwId, u32 off)
{
    if (!m_bIndexed)
        return;
    const u32 k = Probe(dwId);
    if (m_pIndex[2 * k + 1] == off)
        m_pIndex[2 * k + 1] = FindOffset(dwId, off + 4 + SizeAt(off));
}

// Id 0 is refused because it would match free records. Without memory for the index the answer is
// the same, only found by a walk.
u32 CVBContainer::FirstOffset(u32 dwId)
{
    if (!dwId)
        return kNone;
    if (!m_bIndexed && !MakeIndex())
        return FindOffset(dwId, 0);
    const u32 k = Probe(dwId);
    return m_pIndex[2 * k] ? m_pIndex[2 * k + 1] : kNone;
}

TVBRecord* CVBContainer::FindById(u32 dwId, u16 wType)
{
    const u32 at = FirstOffset(dwId);
    if (at == kNone)
        return nullptr;
    auto* r = reinterpret_cast<TVBRecord*>(m_pBuf + at + 4);
    return !wType || r->Type() == wType ? r : nullptr;
}

// Resumes from the caller's record, whose address must lie in the present buffer; a store may move
// records or the buffer and so ends a walk. A record removed meanwhile keeps its size field, so
// stepping on from it works.
ERR CVBContainer::Next(TVBRecord** ppRec, u32* pdwId)
{
    u32 off = 0;
    if (*ppRec) {
        // Records are handed out from their size field, 4 bytes past the id where the record
        // starts.
        const u32 at = static_cast<u32>((*ppRec)->raw - m_pBuf) - 4;
        off = at + 4 + SizeAt(at);
    }
    for (; off < m_dwBufSize; off += 4 + SizeAt(off)) {
        const u32 id = IdAt(off);
        if (id) {
            *ppRec = reinterpret_cast<TVBRecord*>(m_pBuf + off + 4);
            if (pdwId)
                *pdwId = id;
            return ERR_NOERR;
        }
    }
    *ppRec = nullptr;
    return NOTFOUND;
}

u32 CVBContainer::FindOffset(u32 dwId, u32 from) const
{
    for (u32 off = from; off < m_dwBufSize; off += 4 + SizeAt(off))
        if (IdAt(off) == dwId)
            return off;
    return kNone;
}

u32 CVBContainer::GetUsedBytes() const
{
    u32 total = 0;
    for (u32 off = 0; off < m_dwBufSize; off += 4 + SizeAt(off))
        if (IdAt(off))
            total += 4 + SizeAt(off);
    return total;
}

void CVBContainer::MakeFree(u32 off, u32 bytes)
{
    // A size field holds at most 0xFFFF, so a long run of free bytes is
    // several free records, none under 4 bytes.
    while (bytes > 4 + kMaxSize) {
        u32 take = 4 + kMaxSize;
        if (bytes - take < 4)
            take = bytes - 4;
        WriteU32LE(m_pBuf + off, 0);
        WriteU16LE(m_pBuf + off + 4, static_cast<u16>(take - 4));
        off += take;
        bytes -= take;
    }
    WriteU32LE(m_pBuf + off, 0);
    WriteU16LE(m_pBuf + off + 4, static_cast<u16>(bytes - 4));
}

// Writes just this record; when it is shorter than the space it goes into, the caller must cover
// the rest with MakeFree or the tiling breaks. The payload must not lie in a part of the buffer
// already changed.
void CVBContainer::WriteRecord(u32 off, u32 dwId, u16 size, u16 type, const u8* payload)
{
    WriteU32LE(m_pBuf + off, dwId);
    WriteU16LE(m_pBuf + off + 4, size);
    WriteU16LE(m_pBuf + off + 6, type);
    if (size > 4)
        std::memcpy(m_pBuf + off + 8, payload, size - 4u);
    IndexAdd(dwId, off);
}

// Slides the records in use down over the holes. The bytes from the returned offset to m_dwBufSize
// are no longer valid records, so the caller must cover or cut them off before any walk.
u32 CVBContainer::Compact()
{
    u32 to = 0;
    for (u32 off = 0; off < m_dwBufSize;) {
        const u32 n = 4 + SizeAt(off);
        if (IdAt(off)) {
            if (to != off) {
                std::memmove(m_pBuf + to, m_pBuf + off, n);
                // The records keep their order, so a first record stays first.
                if (m_bIndexed) {
                    // Only the entry of an id's first record is moved; a later record with the
                    // same id has another offset and leaves it alone.
                    const u32 k = Probe(IdAt(to));
                    if (m_pIndex[2 * k + 1] == off)
                        m_pIndex[2 * k + 1] = to;
                }
            }
            to += n;
        }
        off += n;
    }
    return to;
}

// Changes the allocation, not m_dwBufSize: the extra bytes belong to no record until Place extends
// the tiled part. A request for 300 bytes allocates 450. Pointers into the old buffer are invalid
// afterwards.
ERR CVBContainer::Reserve(u32 bytes)
{
    if (bytes <= m_dwAlloc)
        return ERR_NOERR;
    // Room for some growth beyond, so that a run of additions does not
    // reallocate each time.
    u64 want = static_cast<u64>(bytes) + bytes / 2;
    if (want > 0xFFFFFFF0)
        want = bytes;
    u8* p = static_cast<u8*>(g_pPtrPool->Realloc(m_pBuf, static_cast<u32>(want)));
    if (!p)
        return REALLOCFAIL;
    m_pBuf = p;
    m_dwAlloc = static_cast<u32>(want);
    return ERR_NOERR;
}

// Tries the cheapest place first: the old record's own space, then a hole, then the end of the
// packed buffer. The payload must lie outside the buffer, and dwId must not be 0.
ERR CVBContainer::Place(u32 dwId, u16 size, u16 type, const u8* payload)
{
    const u32 n = size;
    // Room for the worst case first, so that a failed allocation leaves the
    // container as it was instead of losing the old value.
    if (static_cast<u64>(m_dwBufSize) + n + 4 > 0xFFFFFFF0)
        return ALLOCFAIL;
    ERR err = Reserve(m_dwBufSize + n + 4);
    if (err != ERR_NOERR)
        return err;

    const u32 at = FirstOffset(dwId);
    if (at != kNone) {
        const u32 m = SizeAt(at);
        if (m == n) {
            WriteRecord(at, dwId, size, type, payload);
            return ERR_NOERR;
        }
        // The rest must hold at least the 8 bytes of a record head. Putting size 12 over size 24
        // uses 16 of the 28 bytes and leaves a free record of 12 with size field 8.
        if (n + 8 <= m) {
            WriteRecord(at, dwId, size, type, payload);
            MakeFree(at + 4 + n, m - n);
            return ERR_NOERR;
        }
        WriteU32LE(m_pBuf + at, 0);
        IndexDrop(dwId, at);
    }

    // First fit, merging a free record with a free one right behind it
    // once per visit.
    for (u32 off = 0; off < m_dwBufSize; off += 4 + SizeAt(off)) {
        if (IdAt(off))
            continue;
        const u32 next = off + 4 + SizeAt(off);
        // Joining gains the second record's 4 id bytes too: sizes 12 and 20 become 36. The sum
        // must still fit the 16-bit size field.
        if (next < m_dwBufSize && !IdAt(next) && SizeAt(off) + SizeAt(next) + 4 <= kMaxSize)
            WriteU16LE(m_pBuf + off + 4, static_cast<u16>(SizeAt(off) + SizeAt(next) + 4));
        const u32 f = SizeAt(off);
        // Exact fit, or enough left over for another record head; a rest in between could not be
        // described as a free record.
        if (f == n || f >= n + 8) {
            WriteRecord(off, dwId, size, type, payload);
            if (f > n)
                MakeFree(off + 4 + n, f - n);
            return ERR_NOERR;
        }
    }

    // No single hole was suitable, so all free space is gathered at the end.
    const u32 used = Compact();
    const u32 free = m_dwBufSize - used;
    if (free == n + 4) {
        WriteRecord(used, dwId, size, type, payload);
    } else if (free >= n + 12) {
        WriteRecord(used, dwId, size, type, payload);
        MakeFree(used + 4 + n, free - n - 4);
    } else {
        // Reached when the free space is too small or would leave under 8 bytes, so the tiled part
        // ends with the new record. With 100 bytes used and size 12 it becomes 116, whether it was
        // 108 or 120 before. The allocation was secured above.
        m_dwBufSize = used + n + 4;
        WriteRecord(used, dwId, size, type, payload);
    }
    return ERR_NOERR;
}

// Checks the record by the same rules as Read, so that what is stored can be loaded again.
ERR CVBContainer::SetById(u32 dwId, const TVBRecord* pRec)
{
    m_bModified = TRUE;
    if (!pRec)
        return RemoveById(dwId);
    if (!dwId)
        return BADPARAMS;
    const u32 size = pRec->Size();
    if (!VBRecordValid(size, pRec->Type(), pRec->Payload()))
        return BADPARAMS;
    CPayloadCopy payload(pRec->Payload(), size - 4, m_pBuf, m_dwAlloc);
    if (!payload.Get() && size > 4)
        return ALLOCFAIL;
    return Place(dwId, static_cast<u16>(size), pRec->Type(), payload.Get());
}

ERR CVBContainer::SetByName(const char* pszName, const TVBRecord* pRec)
{
    u32 id;
    ERR err = m_pVB->NameToId(pszName, TRUE, &id);
    return err != ERR_NOERR ? err : SetById(id, pRec);
}

ERR CVBContainer::RemoveById(u32 dwId)
{
    m_bModified = TRUE;
    const u32 at = FirstOffset(dwId);
    if (at == kNone)
        return NOTFOUND;
    const bool bChild = ReadU16LE(m_pBuf + at + 6) == VBT_CONTAINER;
    const u32 hChild = ReadU32LE(m_pBuf + at + 8);
    // The record goes first: releasing the child may load and destroy
    // containers, and none of that must find the record still here.
    WriteU32LE(m_pBuf + at, 0);
    // The size field stays, so walks step over the hole and Place can use it again.
    IndexDrop(dwId, at);
    if (bChild)
        m_pVB->Release(hChild);
    return ERR_NOERR;
}

// The old name is only looked up, so an unknown one ends with NOTFOUND before the value base is
// asked about the new name.
ERR CVBContainer::RenameByName(const char* pszOld, const char* pszNew)
{
    const u32 oldId = IdOf(pszOld);
    if (!oldId)
        return NOTFOUND;
    u32 newId;
    ERR err = m_pVB->NameToId(pszNew, TRUE, &newId);
    return err != ERR_NOERR ? err : RenameById(oldId, newId);
}

// If an earlier record already has the new id, look-ups keep finding that one, and the renamed
// record shows only in a walk.
ERR CVBContainer::RenameById(u32 dwOldId, u32 dwNewId)
{
    m_bModified = TRUE;
    const u32 at = FirstOffset(dwOldId);
    if (at == kNone)
        return NOTFOUND;
    // Id 0 would turn the record into a free one and lose its value.
    if (!dwNewId)
        return BADPARAMS;
    WriteU32LE(m_pBuf + at, dwNewId);
    // Dropping before adding matters when both ids are equal: the drop takes the record out of the
    // index and the add puts it back.
    IndexDrop(dwOldId, at);
    IndexAdd(dwNewId, at);
    return ERR_NOERR;
}

// Builds the whole block image first: a zero word, the reference count, then the records in use.
// The buffer itself keeps its holes, so record pointers held by callers stay valid.
ERR CVBContainer::Flush()
{
    if (!m_bModified)
        return ERR_NOERR;
    const u32 total = GetUsedBytes();
    CHandlePool* pool = m_pVB->GetStorage();
    u8* out = static_cast<u8*>(g_pPtrPool->Alloc(total + 8));
    if (!out)
        return ALLOCFAIL;
    WriteU32LE(out, 0);
    WriteU32LE(out + 4, m_dwRefs);
    u32 to = 8;
    for (u32 off = 0; off < m_dwBufSize; off += 4 + SizeAt(off))
        if (IdAt(off)) {
            std::memcpy(out + to, m_pBuf + off, 4 + SizeAt(off));
            to += 4 + SizeAt(off);
        }
    ERR err = ERR_NOERR;
    // The block is resized only when its length differs. The pool may answer with a new handle,
    // which replaces m_hBlock before the write; a failed resize is reported as REALLOCFAIL if the
    // pool gives no reason.
    if (pool->GetSize(m_hBlock) != total + 8) {
        const u32 h = pool->Realloc(m_hBlock, total + 8);
        if (!h)
            err = pool->GetLastError() != ERR_NOERR ? pool->GetLastError() : REALLOCFAIL;
        else
            m_hBlock = h;
    }
    if (err == ERR_NOERR)
        err = pool->Write(m_hBlock, out, 0, total + 8);
    g_pPtrPool->Free(out);
    // A failed write keeps the flag, so that the next flush tries again.
    if (err == ERR_NOERR)
        m_bModified = FALSE;
    return err;
}
