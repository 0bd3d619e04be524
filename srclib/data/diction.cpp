/*
 * Keeps a sorted word list in one movable memory block, with fixed-size user data behind each
 * word. A record is a length byte, a count of leading characters shared with the word before, the
 * remaining characters and the user data, so a word can only be rebuilt by walking on from a known
 * one. StartWalk picks the starting point, from a sparse index where there is one, and Seek walks
 * on from there; lookups by word, Insert and Delete rest on this pair. Insert and Delete move
 * records and therefore drop the index, which must be built or loaded again before lookups can use
 * it.
 */
#include "srclib/data/diction.h"

#include <cstring>

#include "srclib/core/primitives.h"

namespace {

constexpr u32 kGrowStep = 1024;

// Keeps a movable block locked for one operation.
class Locked {
public:
    // Code that may resize the block has to end this scope first, as Insert and Delete do with
    // their inner braces; pointers from Get() are good only while the lock is held.
    explicit Locked(HMEM h) : m_h(h), m_p(h ? static_cast<u8*>(HLock(h)) : nullptr) {}
    ~Locked()
    {
        if (m_p)
            HUnlock(m_h);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    u8* Get() const { return m_p; }
    // A missing block is an empty one; only a failed lock is a failure.
    bool Ok() const { return !m_h || m_p; }

private:
    HMEM m_h;
    u8* m_p;
};

// n must not exceed the length of either word, as no terminator is looked for.
u32 Common(const u8* a, const u8* b, u32 n)
{
    u32 i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// Byte order, a word before its own extensions.
int Compare(const u8* a, u32 na, const u8* b, u32 nb)
{
    const u32 n = na < nb ? na : nb;
    const u32 c = Common(a, b, n);
    if (c < n)
        return a[c] < b[c] ? -1 : 1;
    return na < nb ? -1 : na > nb ? 1 : 0;
}

void PutWord(char* out, const u8* word, u32 n)
{
    // A null out lets a caller ask only whether there is such a word; otherwise out needs n + 1
    // bytes.
    if (!out)
        return;
    std::memcpy(out, word, n);
    out[n] = 0;
}

}  // namespace

// A walk along the list: the record at `off` is the next one to look at and
// `prev` is the whole word before it.
struct CDiction::TWalk {
    // An offset rather than a pointer, so Insert can carry the walk over a reallocation that moves
    // the block.
    u32 off = 0;
    u32 ordinal = 0;
    u32 prevLen = 0;
    u32 matched = 0;     // leading characters of the key equal to prev (prev < key)
    u32 nextShared = 0;  // Before: what the record at off shares with the key
    // Set by StartWalk on an exact index hit; off is then at the key's own record, and prev,
    // prevLen and matched are not filled.
    bool startFound = false;
    u8 prev[DICT_MAXWORD + 1];
};

CDiction::CDiction(u16 wUserSize, u8 btItemSize, HMEM hData, u32 dwDataSize, u32 dwCount, HMEM hIndex,
                   u32 dwIndexSize, u32 dwIndexStep)
    : m_hData(hData), m_wUserSize(wUserSize), m_btItemSize(btItemSize), m_dwIndexStep(dwIndexStep)
{
    if (!hData)
        return;
    // CheckList measures against m_dwUsed, so it is set before the check and goes back to 0 if the
    // list is refused.
    m_dwCapacity = m_dwUsed = dwDataSize;
    u32 counted = 0;
    {
        Locked data(m_hData);
        // A dwCount of 0 means the count is not known; any other value has to agree with the
        // records found.
        if (!data.Ok() || !CheckList(data.Get(), &counted) || (dwCount && dwCount != counted)) {
            m_bValid = FALSE;
            m_dwUsed = 0;
            return;
        }
    }
    m_dwCount = counted;
    // A saved index goes first, and if LoadIndex refuses it none is built instead: words are then
    // found by walking from the first record. LoadIndex copies what it needs and does not free
    // hIndex.
    if (hIndex && dwIndexSize >= 8)
        LoadIndex(hIndex, dwIndexSize);
    else if (m_dwUsed && dwIndexStep)
        BuildIndex(static_cast<u16>(dwIndexStep > 0xFFFF ? 0xFFFF : dwIndexStep));
}

CDiction::~CDiction()
{
    FreeIndex();
    // Grow sets m_bOwnsData when it allocates the block itself; resizing a block given to the
    // constructor does not change who frees it.
    if (m_bOwnsData && m_hData)
        HFree(m_hData);
}

// Two header bytes, the stored characters and the user data: "cart" after "car" is kept as 4, 3,
// "t", which makes 3 bytes plus m_wUserSize.
u32 CDiction::RecordSize(const u8* pRec) const { return 2u + (pRec[0] - pRec[1]) + m_wUserSize; }

// Every record must lie inside the data, share no more than the previous
// word has and come after it; the shared count must be the longest one, and
// words hold no 0 byte.
BOOL CDiction::CheckList(const u8* pData, u32* pdwCount) const
{
    u8 prev[DICT_MAXWORD + 1];
    u32 prevLen = 0, count = 0;
    // 64 bits wide, so that adding a record's size near the 4 GB end cannot wrap round and pass
    // the bounds test.
    u64 off = 0;
    while (off < m_dwUsed) {
        if (m_dwUsed - off < 2)
            return FALSE;
        const u8* rec = pData + off;
        const u32 len = rec[0], shared = rec[1];
        if (shared > prevLen || shared > len)
            return FALSE;
        const u32 tail = len - shared;
        if (off + 2 + tail + m_wUserSize > m_dwUsed)
            return FALSE;
        if (count > 0) {
            if (tail == 0)
                return FALSE;  // equal to or a prefix of the word before
            // After "cart", the record 3, 2, "t" is "cat" and passes because 't' comes after 'r'.
            // An 'r' there would mean that 3 characters are shared, and a smaller one that the
            // word belongs earlier; Seek relies on neither happening.
            if (shared < prevLen && rec[2] <= prev[shared])
                return FALSE;  // out of order, or sharing more than it says
        }
        if (std::memchr(rec + 2, 0, tail))
            return FALSE;  // no text could ask for it
        std::memcpy(prev + shared, rec + 2, tail);
        prevLen = len;
        off += 2 + tail + m_wUserSize;
        ++count;
    }
    *pdwCount = count;
    return TRUE;
}

void CDiction::StartWalk(const u8* pData, const u8* pKey, u32 nKey, TWalk& w)
{
    w = TWalk{};
    if (!m_hIndex || !m_dwIndexCount)
        return;
    // If the index cannot be locked, the walk starts at the first record, which takes longer but
    // finds the same place.
    Locked index(m_hIndex);
    if (!index.Ok())
        return;
    const TIndexEntry* e = reinterpret_cast<const TIndexEntry*>(index.Get());
    // The last entry whose word does not order after the key.
    u32 lo = 0, hi = m_dwIndexCount;
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        const u8* word = reinterpret_cast<const u8*>(e[mid].pszWord);
        if (Compare(word, StrLen(e[mid].pszWord), pKey, nKey) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0)
        return;
    const TIndexEntry& at = e[lo - 1];
    const u32 n = StrLen(at.pszWord);
    w.off = at.dwOffset;
    // Entry i stands for word i * m_dwIndexStep, so the position needs no field of its own.
    w.ordinal = (lo - 1) * m_dwIndexStep;
    if (Compare(reinterpret_cast<const u8*>(at.pszWord), n, pKey, nKey) == 0) {
        w.startFound = true;
        return;
    }
    // The entry's word orders before the key, so it serves as the word before, and the walk goes
    // on at the next record. With step 4 and entry 2, that is word 9.
    std::memcpy(w.prev, at.pszWord, n);
    w.prevLen = n;
    w.matched = Common(w.prev, pKey, n < nKey ? n : nKey);
    w.off += RecordSize(pData + at.dwOffset);
    w.ordinal += 1;
}

// Walks to the key: Found leaves w.off at its record, Before at the first
// word that orders after it (its place), End at the end of the list.
CDiction::Stop CDiction::Seek(const u8* pData, const u8* pKey, u32 nKey, TWalk& w)
{
    if (w.startFound)
        return Stop::Found;
    // Looking for "cat" in "car", "cart", "cat": "car" raises matched to 2, "cart" shares 3 and is
    // passed without comparing, and "cat" shares 2, so just its "t" is compared and the word is
    // found.
    while (w.off < m_dwUsed) {
        const u8* rec = pData + w.off;
        const u32 len = rec[0], shared = rec[1];
        const u8* tail = rec + 2;
        const u32 tailLen = len - shared;
        if (shared < w.matched) {
            // Differs from the word before inside the part the key shares
            // with it, and comes after it: after the key as well.
            w.nextShared = shared;
            return Stop::Before;
        }
        if (shared == w.matched) {
            const u32 rest = nKey - w.matched;
            const u32 c = Common(tail, pKey + w.matched, tailLen < rest ? tailLen : rest);
            if (c == tailLen && c == rest)
                return Stop::Found;
            // The word orders before the key when the key extends it or when its first differing
            // character is the smaller one.
            const bool before = c == tailLen || (c < rest && tail[c] < pKey[w.matched + c]);
            if (!before) {
                // The number of characters the key and this word have in common. Insert writes it
                // into this record's header, and FindPrefix compares it with the length of its
                // text.
                w.nextShared = w.matched + c;
                return Stop::Before;
            }
            w.matched += c;
        }
        // Shares more with the word before than the key does: still before
        // the key, like that word.
        std::memcpy(w.prev + shared, tail, tailLen);
        w.prevLen = len;
        w.off += RecordSize(rec);
        ++w.ordinal;
    }
    return Stop::End;
}

u8* CDiction::UserDataOf(u8* pData, const char* pszWord)
{
    // A null word gets a length over the limit, so the next test turns it away together with words
    // that are too long.
    const u32 n = pszWord ? StrLen(pszWord) : DICT_MAXWORD + 1;
    if (!m_dwCount || n > DICT_MAXWORD || !pData)
        return nullptr;
    const u8* key = reinterpret_cast<const u8*>(pszWord);
    TWalk w;
    StartWalk(pData, key, n, w);
    if (Seek(pData, key, n, w) != Stop::Found)
        return nullptr;
    // The result points into the block, so the caller has to hold the lock for as long as it uses
    // it.
    u8* rec = pData + w.off;
    return rec + 2 + (rec[0] - rec[1]);
}

BOOL CDiction::Find(const char* pszWord, void* pUserData)
{
    Locked data(m_hData);
    const u8* user = UserDataOf(data.Get(), pszWord);
    if (!user)
        return FALSE;
    if (pUserData)
        std::memcpy(pUserData, user, m_wUserSize);
    return TRUE;
}

BOOL CDiction::SetUserData(const char* pszWord, const void* pUserData)
{
    if (!pUserData)
        return FALSE;
    Locked data(m_hData);
    u8* user = UserDataOf(data.Get(), pszWord);
    if (!user)
        return FALSE;
    // User data has a fixed size, so overwriting it moves no record and the index stays good.
    std::memcpy(user, pUserData, m_wUserSize);
    return TRUE;
}

BOOL CDiction::FindPrefix(const char* pszText, char* pszWord, u32* pdwOrdinal)
{
    // Words that begin with the text follow directly on the text's own place, so the one found
    // there is the first of them. For "ca" in "car", "cart", "cat", Seek stops before "car" with
    // nextShared 2, the length of the text, and the result is "car" with ordinal 0. Null counts as
    // empty text and gives the first word.
    const u32 n = pszText ? StrLen(pszText) : 0;
    if (!m_dwCount || n > DICT_MAXWORD)
        return FALSE;
    Locked data(m_hData);
    if (!data.Get())
        return FALSE;
    const u8* key = reinterpret_cast<const u8*>(pszText ? pszText : "");
    TWalk w;
    StartWalk(data.Get(), key, n, w);
    const Stop s = Seek(data.Get(), key, n, w);
    if (s == Stop::End || (s == Stop::Before && w.nextShared < n))
        return FALSE;
    if (s == Stop::Found) {
        PutWord(pszWord, key, n);
    } else {
        // The word at the place begins with the text.
        const u8* rec = data.Get() + w.off;
        std::memcpy(w.prev + rec[1], rec + 2, rec[0] - rec[1]);
        PutWord(pszWord, w.prev, rec[0]);
    }
    if (pdwOrdinal)
        *pdwOrdinal = w.ordinal;
    return TRUE;
}

BOOL CDiction::NextWord(const char* pszWord, char* pszNext)
{
    if (!m_dwCount)
        return FALSE;
    Locked data(m_hData);
    if (!data.Get())
        return FALSE;
    TWalk w;
    u32 next = 0;
    // Null asks for the first word, whose record at offset 0 shares nothing and so needs no prev.
    if (pszWord) {
        const u32 n = StrLen(pszWord);
        if (n > DICT_MAXWORD)
            return FALSE;
        const u8* key = reinterpret_cast<const u8*>(pszWord);
        StartWalk(data.Get(), key, n, w);
        if (Seek(data.Get(), key, n, w) != Stop::Found)
            return FALSE;
        // The next record is coded against this word, while prev still holds an earlier one, or
        // nothing after an index hit. The key is not read after this copy, so pszNext may be the
        // same buffer as pszWord.
        std::memcpy(w.prev, key, n);
        next = w.off + RecordSize(data.Get() + w.off);
        if (next >= m_dwUsed)
            return FALSE;
    }
    const u8* rec = data.Get() + next;
    std::memcpy(w.prev + rec[1], rec + 2, rec[0] - rec[1]);
    PutWord(pszNext, w.prev, rec[0]);
    return TRUE;
}

BOOL CDiction::GetWord(u32 dwOrdinal, char* pszWord)
{
    if (dwOrdinal >= m_dwCount)
        return FALSE;
    Locked data(m_hData);
    if (!data.Get())
        return FALSE;
    TWalk w;
    if (m_hIndex && m_dwIndexCount && m_dwIndexStep) {
        Locked index(m_hIndex);
        if (index.Ok()) {
            const TIndexEntry* e = reinterpret_cast<const TIndexEntry*>(index.Get());
            u32 i = dwOrdinal / m_dwIndexStep;
            // BuildIndex leaves the last words without an entry. With 11 words and step 4 there
            // are entries for words 0 and 4; word 9 gives 9 / 4 = 2, is held to entry 1, and the
            // walk starts at word 5.
            if (i >= m_dwIndexCount)
                i = m_dwIndexCount - 1;
            const u32 n = StrLen(e[i].pszWord);
            if (static_cast<u64>(i) * m_dwIndexStep == dwOrdinal) {
                PutWord(pszWord, reinterpret_cast<const u8*>(e[i].pszWord), n);
                return TRUE;
            }
            std::memcpy(w.prev, e[i].pszWord, n);
            w.off = e[i].dwOffset + RecordSize(data.Get() + e[i].dwOffset);
            w.ordinal = i * m_dwIndexStep + 1;
        }
    }
    // Needs no test for the end of the list, because dwOrdinal is below m_dwCount, the number of
    // records.
    for (;;) {
        const u8* rec = data.Get() + w.off;
        std::memcpy(w.prev + rec[1], rec + 2, rec[0] - rec[1]);
        if (w.ordinal == dwOrdinal) {
            PutWord(pszWord, w.prev, rec[0]);
            return TRUE;
        }
        w.off += RecordSize(rec);
        ++w.ordinal;
    }
}

BOOL CDiction::Grow(u32 dwNeeded)
{
    // Grows in whole steps from the present capacity: from 1000 bytes, a need for 1010 gives 2024.
    // The 64-bit sum cannot wrap before the limit is tested.
    u64 cap = m_dwCapacity;
    while (cap < dwNeeded)
        cap += kGrowStep;
    if (cap > 0xFFFFFFFFu)
        return FALSE;
    if (!m_hData) {
        m_hData = HAlloc(static_cast<u32>(cap));
        if (!m_hData)
            return FALSE;
        m_bOwnsData = TRUE;
    } else if (!HRealloc(m_hData, static_cast<u32>(cap))) {
        return FALSE;
    }
    m_dwCapacity = static_cast<u32>(cap);
    return TRUE;
}

BOOL CDiction::Insert(const char* pszWord, const void* pUserData)
{
    if (!m_bValid || !pszWord)
        return FALSE;
    const u32 n = StrLen(pszWord);
    // The length is stored in one byte, so DICT_MAXWORD may not go above 255.
    if (n > DICT_MAXWORD)
        return FALSE;
    const u8* key = reinterpret_cast<const u8*>(pszWord);

    // Find the place and what the new record and the one after it need.
    TWalk w;
    u32 growth = 0, shrink = 0, recSize = 0;
    {
        Locked data(m_hData);
        if (!data.Ok())
            return FALSE;
        StartWalk(data.Get(), key, n, w);
        const Stop s = Seek(data.Get(), key, n, w);
        // A word already in the list is refused and keeps its user data; SetUserData is the way to
        // change that.
        if (s == Stop::Found)
            return FALSE;
        // Without user data, "do" put between "car" and "dog" needs 2 + 2 = 4 bytes, while "dog"
        // goes from 3, 0, "dog" to 3, 2, "g" and gives back 2, so the list grows by 2.
        recSize = 2 + (n - w.matched) + m_wUserSize;
        if (s == Stop::Before)
            shrink = w.nextShared - data.Get()[w.off + 1];
        growth = recSize - shrink;
    }
    const u64 needed = static_cast<u64>(m_dwUsed) + growth;
    if (needed > 0xFFFFFFFFu || (needed > m_dwCapacity && !Grow(static_cast<u32>(needed))))
        return FALSE;

    // Locked afresh, since Grow may have moved the block.
    Locked data(m_hData);
    if (!data.Get())
        return FALSE;
    u8* p = data.Get() + w.off;
    if (w.off < m_dwUsed) {
        // The next record shares more with the new word than with the one
        // before: its stored characters lose as many.
        const u8 nextLen = p[0];
        // Leaves out the next record's old header and the characters it loses, and has to come
        // before the new record is written over that space.
        std::memmove(p + recSize + 2, p + 2 + shrink, m_dwUsed - (w.off + 2 + shrink));
        p[recSize] = nextLen;
        p[recSize + 1] = static_cast<u8>(w.nextShared);
    }
    p[0] = static_cast<u8>(n);
    p[1] = static_cast<u8>(w.matched);
    std::memcpy(p + 2, key + w.matched, n - w.matched);
    if (pUserData)
        std::memcpy(p + 2 + (n - w.matched), pUserData, m_wUserSize);
    else
        std::memset(p + 2 + (n - w.matched), 0, m_wUserSize);
    m_dwUsed += growth;
    ++m_dwCount;
    FreeIndex();
    return TRUE;
}

BOOL CDiction::InsertMany(const TDictItem* pItems, u32 dwCount)
{
    // Stops at the first item that fails, a duplicate for instance, and leaves the items before it
    // in the list. Each insertion drops the index, so later items are placed by walking from the
    // first record.
    for (u32 i = 0; i < dwCount; ++i)
        if (!Insert(pItems[i].pszWord, pItems[i].pUserData))
            return FALSE;
    return TRUE;
}

BOOL CDiction::Delete(const char* pszWord)
{
    if (!m_dwCount || !pszWord)
        return FALSE;
    const u32 n = StrLen(pszWord);
    if (n > DICT_MAXWORD)
        return FALSE;
    const u8* key = reinterpret_cast<const u8*>(pszWord);
    {
        Locked data(m_hData);
        if (!data.Get())
            return FALSE;
        TWalk w;
        StartWalk(data.Get(), key, n, w);
        if (Seek(data.Get(), key, n, w) != Stop::Found)
            return FALSE;
        u8* p = data.Get() + w.off;
        const u32 shared = p[1];
        const u32 size = RecordSize(p);
        const u32 next = w.off + size;
        u32 removed = size;
        if (next < m_dwUsed) {
            // The next record is coded against the word before the removed
            // one: it shares at most what the removed word shared, and gets
            // the characters it took from the removed word back.
            const u8 nextLen = data.Get()[next];
            // Both header bytes are read before the move, which can overwrite them. Taking "do"
            // out of "car", "do", "dog" gives back = 2 - 0 = 2: "dog" is stored in full again and,
            // without user data, the list shrinks by 4 - 2 = 2 bytes.
            const u32 nextShared = data.Get()[next + 1];
            const u32 back = nextShared > shared ? nextShared - shared : 0;
            std::memmove(p + 2 + back, p + size + 2, m_dwUsed - (next + 2));
            p[0] = nextLen;
            p[1] = static_cast<u8>(nextShared < shared ? nextShared : shared);
            std::memcpy(p + 2, key + shared, back);
            removed = size - back;
        }
        m_dwUsed -= removed;
        --m_dwCount;
    }
    // The index refers to offsets that have moved.
    FreeIndex();
    // Gives back one step per call once more than 1024 bytes are spare; if the resize fails, the
    // capacity stays as it was and the deletion still counts.
    if (m_dwCapacity - m_dwUsed > kGrowStep && HRealloc(m_hData, m_dwCapacity - kGrowStep))
        m_dwCapacity -= kGrowStep;
    return TRUE;
}

HMEM CDiction::AllocIndex(u32 dwEntries)
{
    const u64 bytes = static_cast<u64>(dwEntries) * sizeof(TIndexEntry);
    return bytes <= 0xFFFFFFFFu ? HAlloc(static_cast<u32>(bytes)) : 0;
}

void CDiction::DiscardIndex(HMEM h, TIndexEntry* e, u32 dwMade)
{
    // dwMade is the number of entries that already have a word copy, so a half-built index can be
    // dropped too. A null e stands for a failed lock, with nothing to unlock.
    if (e) {
        for (u32 i = 0; i < dwMade; ++i)
            g_pPtrPool->Free(e[i].pszWord);
        HUnlock(h);
    }
    HFree(h);
}

void CDiction::FreeIndex()
{
    if (!m_hIndex)
        return;
    DiscardIndex(m_hIndex, static_cast<TIndexEntry*>(HLock(m_hIndex)), m_dwIndexCount);
    m_hIndex = 0;
    m_dwIndexCount = 0;
}

BOOL CDiction::BuildIndex(u16 wStep)
{
    FreeIndex();
    if (wStep == 0 || wStep > m_dwCount)
        return FALSE;
    // Whole steps only, so up to wStep - 1 words at the end add no entry and are reached by
    // walking on from the last one.
    const u32 entries = m_dwCount / wStep;
    HMEM h = AllocIndex(entries);
    if (!h)
        return FALSE;
    Locked data(m_hData);
    TIndexEntry* e = static_cast<TIndexEntry*>(HLock(h));
    if (!data.Get() || !e) {
        DiscardIndex(h, e, 0);
        return FALSE;
    }
    u8 word[DICT_MAXWORD + 1];
    u32 off = 0, made = 0;
    bool ok = true;
    // Records between the entries are decoded as well, since each is coded against the one before.
    // The last entry's word number is below m_dwCount, so the loop ends inside the list.
    for (u32 ordinal = 0; made < entries; ++ordinal) {
        const u8* rec = data.Get() + off;
        std::memcpy(word + rec[1], rec + 2, rec[0] - rec[1]);
        if (ordinal == made * wStep) {
            char* copy = static_cast<char*>(g_pPtrPool->Alloc(rec[0] + 1u));
            if (!copy) {
                ok = false;
                break;
            }
            PutWord(copy, word, rec[0]);
            e[made++] = {off, copy};
        }
        off += RecordSize(rec);
    }
    if (!ok) {
        DiscardIndex(h, e, made);
        return FALSE;
    }
    HUnlock(h);
    // Set only once all entries are made, so a build that fails leaves the dictionary without an
    // index rather than with part of one.
    m_hIndex = h;
    m_dwIndexCount = entries;
    m_dwIndexStep = wStep;
    return TRUE;
}

HMEM CDiction::SaveIndex(u32* pdwSize)
{
    if (pdwSize)
        *pdwSize = 0;
    if (!m_hIndex || !m_dwIndexCount)
        return 0;
    Locked index(m_hIndex);
    if (!index.Get())
        return 0;
    const TIndexEntry* e = reinterpret_cast<const TIndexEntry*>(index.Get());
    // The saved form is the entry count, then for each entry a length byte, the characters without
    // a terminator, and the offset, numbers low byte first. A lone "car" takes 4 + 1 + 3 + 4 = 12
    // bytes. The step is not saved; LoadIndex works it out again.
    u32 size = 4;
    for (u32 i = 0; i < m_dwIndexCount; ++i)
        size += 1 + StrLen(e[i].pszWord) + 4;
    HMEM h = HAlloc(size);
    if (!h)
        return 0;
    u8* p = static_cast<u8*>(HLock(h));
    if (!p) {
        HFree(h);
        return 0;
    }
    WriteU32LE(p, m_dwIndexCount);
    u32 at = 4;
    for (u32 i = 0; i < m_dwIndexCount; ++i) {
        const u32 n = StrLen(e[i].pszWord);
        p[at] = static_cast<u8>(n);
        std::memcpy(p + at + 1, e[i].pszWord, n);
        WriteU32LE(p + at + 1 + n, e[i].dwOffset);
        at += 1 + n + 4;
    }
    HUnlock(h);
    if (pdwSize)
        *pdwSize = size;
    // The block goes to the caller unlocked, and the dictionary keeps no handle to it.
    return h;
}

BOOL CDiction::LoadIndex(HMEM hIndex, u32 dwSize)
{
    FreeIndex();
    if (!m_bValid || !hIndex || dwSize < 4 || !m_dwCount)
        return FALSE;
    Locked saved(hIndex);
    Locked data(m_hData);
    if (!saved.Get() || !data.Get())
        return FALSE;
    const u8* in = saved.Get();
    const u32 entries = ReadU32LE(in);
    // Each entry takes at least 5 bytes, and names a word of the list.
    if (entries == 0 || entries > m_dwCount || static_cast<u64>(entries) * 5 > dwSize - 4)
        return FALSE;
    HMEM h = AllocIndex(entries);
    if (!h)
        return FALSE;
    TIndexEntry* e = static_cast<TIndexEntry*>(HLock(h));
    if (!e) {
        DiscardIndex(h, e, 0);
        return FALSE;
    }

    // Every entry must be the start of a record in list order, and hold that
    // record's word; positions must be steps of one width from word 0.
    u8 word[DICT_MAXWORD + 1];
    u64 at = 4;
    u32 off = 0, ordinal = 0, made = 0, step = 0;
    bool ok = true;
    while (ok && made < entries) {
        // The first test keeps in[at] inside the block, and the second does the same for the
        // characters and the offset behind it.
        if (at + 1 > dwSize || at + 1 + in[at] + 4 > dwSize) {
            ok = false;
            break;
        }
        const u32 n = in[at];
        const u8* text = in + at + 1;
        const u32 target = ReadU32LE(in + at + 1 + n);
        at += 1 + n + 4;
        // off only moves forward, so one pass over the list checks all entries. An entry that
        // points backwards or into the middle of a record leaves off different from target.
        while (off < m_dwUsed && off < target) {
            const u8* rec = data.Get() + off;
            std::memcpy(word + rec[1], rec + 2, rec[0] - rec[1]);
            off += RecordSize(rec);
            ++ordinal;
        }
        if (off != target || off >= m_dwUsed) {
            ok = false;
            break;
        }
        const u8* rec = data.Get() + off;
        std::memcpy(word + rec[1], rec + 2, rec[0] - rec[1]);
        if (rec[0] != n || std::memcmp(word, text, n) != 0) {
            ok = false;
            break;
        }
        // The second entry's position is the step: with entries at words 0, 4 and 8 it becomes 4,
        // and the third has to be at 2 * 4. StartWalk and GetWord compute word numbers from it.
        if (made == 1)
            step = ordinal;
        if ((made == 0 && ordinal != 0) || (made > 1 && ordinal != static_cast<u64>(made) * step)) {
            ok = false;
            break;
        }
        char* copy = static_cast<char*>(g_pPtrPool->Alloc(n + 1));
        if (!copy) {
            ok = false;
            break;
        }
        PutWord(copy, word, n);
        e[made++] = {off, copy};
        off += RecordSize(rec);
        ++ordinal;
    }
    if (!ok) {
        DiscardIndex(h, e, made);
        return FALSE;
    }
    HUnlock(h);
    m_hIndex = h;
    m_dwIndexCount = entries;
    // A single entry tells no step. Any but 0 will do, since that entry is word 0 and GetWord
    // holds its entry number to the last one; with 0, GetWord would pass over the index.
    if (entries > 1)
        m_dwIndexStep = step;
    else if (!m_dwIndexStep)
        m_dwIndexStep = 1;
    return TRUE;
}
