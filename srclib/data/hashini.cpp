/*
 * Keeps an ini file in memory as section and entry nodes, each reachable in two ways: through
 * linked lists in file order and through two hash tables by name. Read cuts a file into lines and
 * builds the nodes with NewSection and NewEntry; Write walks the lists to put the text back,
 * comments included. Values stay text, and the typed getters parse them at each call. Every change
 * goes through the node functions, which must keep lists and tables in step, and nodes are freed
 * to the pool they came from.
 */
#include "srclib/data/hashini.h"

#include "srclib/files/replacefile.h"

#include "srclib/data/containers.h"
#include "srclib/core/primitives.h"
#include "srclib/core/ptrpool.h"

#include <cstddef>
#include <initializer_list>
#include <new>

namespace {

// An entry is found by its section node and its key: the two fields of the
// node from pSection on, and a lookup builds the same pair.
struct TEntryKey {
    THashIniSection* pSection;
    const char* pKey;
};
// The entry table knows only the offset of pSection, and CompareEntry and HashEntry read that
// address as a TEntryKey. A field put between the two would make them take something else for
// pKey.
static_assert(offsetof(THashIniEntry, pKey) - offsetof(THashIniEntry, pSection) == offsetof(TEntryKey, pKey));

// Stands for an absent value or comment; NewNode copies the text, so no node points here.
char s_szEmpty[1] = {0};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Trims blanks and tabs at both ends, in place.
char* Trim(char* p)
{
    while (IsBlank(*p))
        ++p;
    char* end = p + StrLen(p);
    while (end > p && IsBlank(end[-1]))
        --end;
    *end = 0;
    return p;
}

// These three step over terminators and rely on the order in which NewNode lays out the texts. For
// key "a", value "1", comment "x" the bytes are a 0 1 0 x 0, so the value is at 2 and the comment
// at 4.
const char* SectionComment(const THashIniSection* s) { return s->pName + StrLen(s->pName) + 1; }
const char* EntryValue(const THashIniEntry* e) { return e->pKey + StrLen(e->pKey) + 1; }
const char* EntryComment(const THashIniEntry* e)
{
    const char* v = EntryValue(e);
    return v + StrLen(v) + 1;
}

u32 HashSection(const void* pKey, u32 dwBuckets)
{
    // The key is the address of a name pointer, since the table passes the address of a node's
    // pName field; FindSection imitates that with &pSection.
    return CHashIni::HashName(*static_cast<const char* const*>(pKey)) % dwBuckets;
}

i16 CompareSection(const void* pKey, const void* pItemKey)
{
    return StrCmpI(*static_cast<const char* const*>(pKey), *static_cast<const char* const*>(pItemKey));
}

u32 HashEntry(const void* pKey, u32 dwBuckets)
{
    const TEntryKey* k = static_cast<const TEntryKey*>(pKey);
    // Hashing an entry reads its section's name, so the section node must outlive its entries'
    // stay in the table.
    return (CHashIni::HashName(k->pSection->pName) + CHashIni::HashName(k->pKey)) % dwBuckets;
}

i16 CompareEntry(const void* pKey, const void* pItemKey)
{
    const TEntryKey* a = static_cast<const TEntryKey*>(pKey);
    const TEntryKey* b = static_cast<const TEntryKey*>(pItemKey);
    // Sections match by node, not by name: two sections of the same name keep their entries apart.
    // The 1 says only "different" and gives no order.
    if (a->pSection != b->pSection)
        return 1;
    return StrCmpI(a->pKey, b->pKey);
}

// Number text as GetInt reads it, limited to n characters.
ERR ParseNumber(const char* p, u32 n, i32* pValue)
{
    // A value is stored even on failure: "12ab" gives 12 with INVALIDFORMAT. Empty text gives 0
    // without an error, and trailing blanks count as an error, so callers trim first.
    const char* end = p + n;
    while (p < end && IsBlank(*p))
        ++p;
    bool neg = false;
    if (p < end && (*p == '-' || *p == '+'))
        neg = *p++ == '-';
    u32 base = 10;
    // Only a lower-case "0x" switches to hexadecimal, and it may follow a sign: "-0x10" gives -16.
    if (end - p >= 2 && p[0] == '0' && p[1] == 'x') {
        base = 16;
        p += 2;
    }
    u32 v = 0;
    ERR err = ERR_NOERR;
    for (; p < end; ++p) {
        const u8 c = static_cast<u8>(*p);
        const int d = base == 16 ? AsciiHexValue(c) : AsciiIsDigit(c) ? c - '0' : -1;
        if (d < 0) {
            err = INVALIDFORMAT;
            break;
        }
        // Arithmetic is modulo 2^32, so "0xFFFFFFFF" is read as -1.
        v = v * base + static_cast<u32>(d);
    }
    *pValue = static_cast<i32>(neg ? 0u - v : v);
    return err;
}

// Walks the comma-separated items of a value, each trimmed of blanks and
// tabs.
struct ListReader {
    const char* p;
    // Set as soon as the last item has been handed out, so a caller can tell that nothing follows.
    // Empty text still yields one empty item, and "a," yields "a" and then an empty one.
    bool done = false;

    explicit ListReader(const char* text) : p(text) {}

    // The next item; false after the last one.
    bool Next(const char** ppItem, u32* pLen)
    {
        if (done)
            return false;
        const char* start = p;
        while (*p && *p != ',')
            ++p;
        const char* end = p;
        if (*p == ',')
            ++p;
        else
            done = true;
        while (start < end && IsBlank(*start))
            ++start;
        while (end > start && IsBlank(end[-1]))
            --end;
        *ppItem = start;
        *pLen = static_cast<u32>(end - start);
        return true;
    }

    ERR NextNumber(i32* pValue, i32 lo, i32 hi)
    {
        const char* item;
        u32 n;
        // An empty item is refused here because ParseNumber would take it for 0.
        if (!Next(&item, &n) || n == 0)
            return INVALIDFORMAT;
        if (ERR err = ParseNumber(item, n, pValue))
            return err;
        return (*pValue < lo || *pValue > hi) ? INVALIDFORMAT : ERR_NOERR;
    }

    ERR NextFlags(const TIniFlag* pTable, u32* pFlags)
    {
        u32 flags = 0;
        const char* item;
        u32 n;
        while (Next(&item, &n)) {
            // An empty item passes only as the end of a list that has set no flag: "" gives 0,
            // while "A,,B" is INVALIDFORMAT.
            if (n == 0) {
                if (done && flags == 0)
                    break;  // an empty list
                return INVALIDFORMAT;
            }
            const TIniFlag* f = pTable;
            // Flag names must match in length and in every byte, so case counts here. The table
            // ends with an entry whose pName is null.
            while (f->pName && !(StrLen(f->pName) == n && MemCmp(f->pName, item, n) == 0))
                ++f;
            if (!f->pName)
                return NOTINLIST;
            flags |= f->dwValue;
        }
        *pFlags = flags;
        return ERR_NOERR;
    }
};

// One node in one allocation: the fields, then the texts one after another,
// each with its terminator.
void* NewNode(CPtrPool* pPool, u32 dwFields, std::initializer_list<const char*> texts)
{
    // The size is summed in 64 bits so that long texts cannot wrap it into a block that is too
    // small.
    u64 size = dwFields;
    for (const char* t : texts)
        size += StrLen(t) + 1;
    if (size > 0xFFFFFFFF)
        return nullptr;
    u8* p = static_cast<u8*>(pPool->Alloc(static_cast<u32>(size)));
    if (!p)
        return nullptr;
    // The texts start right behind the fields, where NewSection and NewEntry expect the first one
    // at s + 1 and e + 1. The fields themselves are left for the caller to fill.
    char* out = reinterpret_cast<char*>(p + dwFields);
    for (const char* t : texts) {
        u32 n = StrLen(t) + 1;
        MemCpy(out, t, n);
        out += n;
    }
    return p;
}

// Item n (0 first) of a comma list; false when the list is shorter.
bool NthItem(const char* pText, u32 n, const char** ppItem, u32* pLen)
{
    ListReader list(pText);
    // Reaching item n takes n + 1 calls: for "a,b", n = 1 gives "b" and n = 2 fails.
    for (u32 i = 0; i <= n; ++i)
        if (!list.Next(ppItem, pLen))
            return false;
    return true;
}

// Takes exactly this item out of the table. Items with equal keys share a
// chain behind the first of them, which Find gives with the link that refers
// to it; both tables link through the node's first field.
void UnlinkItem(CHashTable* pTable, const void* pKey, void* pItem)
{
    void** ppLink = nullptr;
    void* cur = pTable->Find(pKey, &ppLink);
    // The search goes on by address because equal keys cannot be told apart by comparing. In a
    // chain A, B, C, removing B stops with ppLink at A's link, which then receives C.
    while (cur && cur != pItem) {
        ppLink = static_cast<void**>(cur);
        cur = *ppLink;
    }
    if (cur) {
        *ppLink = *static_cast<void**>(pItem);
        // The link was changed behind the table's back, so its count has to be lowered by hand.
        --pTable->m_dwCount;
    }
}

// Copies n characters into a buffer of nSize bytes as GetStringCopy does.
void CopyBounded(char* pBuf, i32 nSize, const char* p, u32 n)
{
    u32 size = static_cast<u32>(nSize);
    // Needs nSize of at least 1, which CheckBuffer ensures. Size 4 with "hello" gives "hel" and a
    // terminator; with "h" the other three bytes become 0.
    u32 copy = n < size - 1 ? n : size - 1;
    MemCpy(pBuf, p, copy);
    MemSet(pBuf + copy, 0, size - copy);
}

ERR CheckBuffer(const char* pBuf, i32 nSize)
{
    // Callers run this before any lookup, so a bad buffer is reported even when the entry is
    // missing too.
    if (!pBuf || nSize == 0)
        return ERR_UNKNOWN;
    return nSize < 0 ? BADPARAMS : ERR_NOERR;
}

// Collects written text and hands it to the file in large pieces, keeping
// the first error.
class CIniWriter {
public:
    explicit CIniWriter(CFile* pFile) : m_pFile(pFile) {}

    void Put(const char* p, u32 n)
    {
        // After an error the remaining text is dropped, so callers need not check each Put. With
        // 8190 bytes held, a Put of 10 copies 2, drains the full buffer and copies the other 8.
        while (n && !m_err) {
            if (m_dwUsed == sizeof(m_buf))
                Drain();
            u32 room = sizeof(m_buf) - m_dwUsed;
            u32 take = n < room ? n : room;
            MemCpy(m_buf + m_dwUsed, p, take);
            m_dwUsed += take;
            p += take;
            n -= take;
        }
    }
    void Put(const char* p) { Put(p, StrLen(p)); }

    // Has to be called at the end: the last partial buffer is written here and nowhere else.
    ERR Finish()
    {
        Drain();
        return m_err;
    }

private:
    void Drain()
    {
        if (m_err || m_dwUsed == 0)
            return;
        u32 done = 0;
        m_err = m_pFile->Write(m_buf, m_dwUsed, &done);
        // A write that reports success but took fewer bytes counts as a failure.
        if (!m_err && done != m_dwUsed)
            m_err = WRITEFAIL;
        m_dwUsed = 0;
    }

    CFile* m_pFile;
    ERR m_err = ERR_NOERR;
    u32 m_dwUsed = 0;
    char m_buf[8192];
};

}  // namespace

const char* SkipBlanks(const char* pText)
{
    while (IsBlank(*pText))
        ++pText;
    return pText;
}

CHashIni::CHashIni(u32 dwSectionBuckets, u32 dwEntryBuckets, CPtrPool* pPool, BOOL bOwnPool)
    : m_pPool(pPool), m_bOwnPool(bOwnPool)
{
    // Without a given pool the ini makes and owns one; if that fails it shares g_pPtrPool, and
    // m_bOwnPool stays clear of it so the destructor does not delete the shared pool.
    if (!m_pPool) {
        m_pPool = NewNodePool();
        m_bOwnPool = m_pPool != nullptr;
        if (!m_pPool)
            m_pPool = g_pPtrPool;
    }
    // A bucket count of 0 becomes 1 because the hash functions divide by it. UnlinkItem needs
    // pHashNext to be the first field of both node types.
    m_pSections = new CHashTable(dwSectionBuckets ? dwSectionBuckets : 1, HashSection, CompareSection, nullptr,
                                 offsetof(THashIniSection, pHashNext), offsetof(THashIniSection, pName));
    m_pEntries = new CHashTable(dwEntryBuckets ? dwEntryBuckets : 1, HashEntry, CompareEntry, nullptr,
                                offsetof(THashIniEntry, pHashNext), offsetof(THashIniEntry, pSection));
}

CHashIni::~CHashIni()
{
    // The nodes go back to the pool first, so the pool has to be deleted last.
    Clear();
    delete m_pSections;
    delete m_pEntries;
    if (m_bOwnPool)
        delete m_pPool;
}

CPtrPool* CHashIni::NewNodePool()
{
    // Each ini keeps its nodes in a sized pool of its own, which it deletes
    // with itself; 0 (no memory) leaves it on the system pool.
    return new (std::nothrow) CSizedPtrPool;
}

u32 CHashIni::HashName(const char* pText)
{
    u32 v = 0, sum = 0;
    for (const u8* p = reinterpret_cast<const u8*>(pText); *p; ++p) {
        u8 c = AsciiToUpper(*p);
        // v holds the last four characters as a sliding window, and sum adds every state of it.
        // Letters are folded to upper case, so spellings that differ only in ASCII case hash
        // alike.
        v = v * 256 + static_cast<u32>(static_cast<i32>(static_cast<i8>(c)));
        sum += v;
    }
    // Pushing the window empty makes every character count once in each byte position. "ab" gives
    // (0x41 + 0x42) * 0x01010101 = 0x83838383, and so does "ba": names with the same letters share
    // a bucket and are told apart by the compare.
    while (v) {
        v *= 256;
        sum += v;
    }
    return sum;
}

void CHashIni::Clear()
{
    // The hash chains run through the nodes, so the tables let go of them before their memory is
    // freed. Node and text pointers handed out earlier are dead after this.
    m_pSections->RemoveAll();
    m_pEntries->RemoveAll();
    THashIniSection* s = m_pFirst;
    while (s) {
        THashIniEntry* e = s->pFirst;
        while (e) {
            THashIniEntry* next = e->pNext;
            m_pPool->Free(e);
            e = next;
        }
        THashIniSection* next = s->pNext;
        m_pPool->Free(s);
        s = next;
    }
    m_pFirst = m_pLast = nullptr;
}

// ---- reading ----------------------------------------------------------------

int CHashIni::GetByte()
{
    // Gives 0 to 255, or -1 at the end. A read error also looks like the end here; it is kept in
    // m_errRead, which Read looks at afterwards.
    if (m_dwReadPos == m_dwReadLen) {
        if (m_bReadEnd)
            return -1;
        u32 got = 0;
        ERR err = m_pReadFile->Read(m_pReadBuf, HASHINI_READ_BUFFER, &got);
        // Bytes that arrive together with ERR_EOF are still used.
        if (err && err != ERR_EOF) {
            m_errRead = err;
            m_bReadEnd = TRUE;
            got = 0;
        }
        if (got == 0) {
            m_bReadEnd = TRUE;
            return -1;
        }
        m_dwReadLen = got;
        m_dwReadPos = 0;
    }
    return m_pReadBuf[m_dwReadPos++];
}

BOOL CHashIni::ReadLine(char* pLine, char** ppKey, char** ppValue, char** ppComment)
{
    int c;
    // Skipping a whole run of line ends swallows both the pair CR LF and empty lines.
    do
        c = GetByte();
    while (c == '\r' || c == '\n');
    if (c < 0) {
        pLine[0] = 0;
        *ppKey = *ppValue = *ppComment = pLine;
        return FALSE;
    }

    // FALSE says that the input has ended, not that the line is empty: a last line without a line
    // end comes back filled together with FALSE.
    BOOL bMore = TRUE;
    u32 n = 0;
    while (c != '\r' && c != '\n') {
        if (n == HASHINI_LINE_MAX)
            break;  // the character after a full line is lost
        pLine[n++] = static_cast<char>(c);
        c = GetByte();
        if (c < 0) {
            bMore = FALSE;
            break;
        }
    }
    pLine[n] = 0;

    char* end = pLine + n;
    // The comment is cut off before the search for '=', so an '=' inside it does not count. "Key =
    // a=b ;note" gives key "Key", value "a=b" and comment "note"; the comment alone is not
    // trimmed.
    char* semi = StrChr(pLine, ';');
    if (semi && semi < end) {
        *semi = 0;
        *ppComment = semi + 1;
    } else {
        *ppComment = end;
    }
    // Only the first '=' separates. Missing parts point at the line's terminator and so read as
    // empty text, never null.
    char* eq = StrChr(pLine, '=');
    if (eq && *eq == '=') {
        *eq = 0;
        *ppValue = Trim(eq + 1);
    } else {
        *ppValue = end;
    }
    *ppKey = Trim(pLine);
    return bMore;
}

namespace {
// The section name of a header key "[name]" (cut in place), or null.
char* HeaderName(char* pKey)
{
    u32 n = StrLen(pKey);
    // "[]" is a header with an empty name. ReadLine has already split at '=', so "[a=b]" arrives
    // as key "[a" and is taken for an entry.
    if (n < 2 || pKey[0] != '[' || pKey[n - 1] != ']')
        return nullptr;
    pKey[n - 1] = 0;
    return pKey + 1;
}
}  // namespace

ERR CHashIni::Read(CFile* pFile)
{
    if (!pFile)
        return BADPARAMS;
    // The old contents go before the first byte is read, so a failed read leaves an empty ini; a
    // null file leaves it as it was.
    Clear();
    m_pReadBuf = static_cast<u8*>(g_pPtrPool->Alloc(HASHINI_READ_BUFFER));
    if (!m_pReadBuf)
        return ALLOCFAIL;
    m_dwReadLen = m_dwReadPos = 0;
    m_pReadFile = pFile;
    m_bReadEnd = FALSE;
    m_errRead = ERR_NOERR;

    char line[HASHINI_LINE_MAX + 1];
    char *key, *value, *comment;
    ERR err = ERR_NOERR;
    char* name = nullptr;
    // Lines before the first header belong to no section and are dropped.
    while (ReadLine(line, &key, &value, &comment)) {
        if ((name = HeaderName(key)) != nullptr)
            break;
    }
    // name is set only if the loop above stopped at a header; otherwise the ini stays empty
    // without an error.
    if (name) {
        THashIniSection* section = NewSection(name, comment);
        BOOL bMore = TRUE;
        while (section && bMore) {
            // The line is handled before bMore is tested again, so a last line without a line end
            // still counts.
            bMore = ReadLine(line, &key, &value, &comment);
            // Lines with neither key nor comment, such as blanks or "=5", leave no trace in the
            // ini.
            if (!*key && !*comment)
                continue;
            // A repeated header gets a node of its own instead of joining the earlier section. A
            // line with just a comment becomes an entry with an empty key, which keeps its place
            // for Write.
            if ((name = HeaderName(key)) != nullptr)
                section = NewSection(name, comment);
            else if (!NewEntry(section, key, *key ? value : s_szEmpty, comment, nullptr))
                section = nullptr;
        }
        if (!section)
            err = ALLOCFAIL;
    }

    g_pPtrPool->Free(m_pReadBuf);
    m_pReadBuf = nullptr;
    m_pReadFile = nullptr;
    // A failed allocation takes precedence over a read error.
    if (!err)
        err = m_errRead;
    // Half an ini read must not pass for the file: saved again, it would
    // lose the rest.
    if (err)
        Clear();
    return err;
}

ERR CHashIni::Load(const char* pPath)
{
    ERR err = ERR_FILE;  // stays when no file system takes the path
    CFile* pFile = g_pfnFileOpen(pPath, FM_READ | FM_SHAREREAD | FM_SHAREWRITE, &err);
    // A null file is never reported as success. The present contents survive a failed open, since
    // only Read clears them.
    if (!pFile)
        return err ? err : ERR_FILE;
    err = Read(pFile);
    delete pFile;
    return err;
}

// ---- writing ----------------------------------------------------------------

ERR CHashIni::Write(CFile* pFile)
{
    if (!pFile)
        return BADPARAMS;
    CIniWriter out(pFile);
    for (THashIniSection* s = m_pFirst; s; s = s->pNext) {
        out.Put("[");
        out.Put(s->pName);
        const char* sc = SectionComment(s);
        // The output reads back to the same parts: Trim removes the blank before ';', and the
        // comment follows it unchanged because ReadLine does not trim it.
        if (*sc) {
            out.Put("] ;");
            out.Put(sc);
            out.Put("\r\n");
        } else {
            out.Put("]\r\n");
        }
        for (THashIniEntry* e = s->pFirst; e; e = e->pNext) {
            const char* c = EntryComment(e);
            // An empty key marks a comment line, so its value is not written.
            if (!*e->pKey) {
                out.Put(";");
                out.Put(c);
            } else {
                out.Put(e->pKey);
                out.Put("=");
                out.Put(EntryValue(e));
                if (*c) {
                    out.Put(" ;");
                    out.Put(c);
                }
            }
            out.Put("\r\n");
        }
        // This empty line is only for the eye; ReadLine skips it.
        out.Put("\r\n");
    }
    return out.Finish();
}

ERR CHashIni::Save(const char* pPath)
{
    // The lambda captures nothing; the ini travels as the void pointer, and Write's result goes
    // back to FSWriteReplacing.
    return FSWriteReplacing(pPath, FM_WRITE | FM_CREATE | FM_TRUNCATE | FM_SEQUENTIAL,
                            [](CFile* pFile, void* pIni) { return static_cast<CHashIni*>(pIni)->Write(pFile); },
                            this);
}

// ---- nodes ------------------------------------------------------------------

THashIniSection* CHashIni::NewSection(const char* pName, const char* pComment)
{
    auto* s = static_cast<THashIniSection*>(NewNode(m_pPool, sizeof(THashIniSection), {pName, pComment}));
    if (!s)
        return nullptr;
    s->pHashNext = nullptr;
    s->pNext = nullptr;
    s->pPrev = m_pLast;
    s->pFirst = s->pLast = nullptr;
    // The name has to be in place before Insert, which hashes it.
    s->pName = reinterpret_cast<const char*>(s + 1);
    // Entering the table comes before linking into the list, so on failure only the node has to be
    // freed. Names already present are not looked for.
    if (m_pSections->Insert(s)) {
        m_pPool->Free(s);
        return nullptr;
    }
    if (m_pLast)
        m_pLast->pNext = s;
    else
        m_pFirst = s;
    m_pLast = s;
    return s;
}

THashIniEntry* CHashIni::NewEntry(THashIniSection* pSection, const char* pKey, const char* pValue,
                                  const char* pComment, THashIniEntry* pBefore)
{
    auto* e = static_cast<THashIniEntry*>(NewNode(m_pPool, sizeof(THashIniEntry), {pKey, pValue, pComment}));
    if (!e)
        return nullptr;
    e->pHashNext = nullptr;
    e->pSection = pSection;
    e->pKey = reinterpret_cast<const char*>(e + 1);
    // Comment lines stay out of the table, so no lookup finds them; RemoveEntry makes the same
    // distinction. pSection and pKey are set before this because the hash reads both.
    if (*e->pKey && m_pEntries->Insert(e)) {
        m_pPool->Free(e);
        return nullptr;
    }
    // In front of pBefore, or behind the last entry.
    e->pNext = pBefore;
    // Putting e before C in A, C takes A as pPrev, then sets A's pNext and C's pPrev to e. In an
    // empty section both pFirst and pLast become e. pBefore must belong to pSection.
    e->pPrev = pBefore ? pBefore->pPrev : pSection->pLast;
    (e->pPrev ? e->pPrev->pNext : pSection->pFirst) = e;
    (pBefore ? pBefore->pPrev : pSection->pLast) = e;
    return e;
}

void CHashIni::UnhashEntry(THashIniEntry* pEntry)
{
    // The key finds the chain and the address picks the node, so another entry with the same key
    // stays in the table.
    TEntryKey key{pEntry->pSection, pEntry->pKey};
    UnlinkItem(m_pEntries, &key, pEntry);
}

void CHashIni::RemoveEntry(THashIniEntry* pEntry)
{
    if (!pEntry)
        return;
    // Unhashing reads the node's key and section, so it has to come before the node is freed.
    if (*pEntry->pKey)
        UnhashEntry(pEntry);
    THashIniSection* s = pEntry->pSection;
    if (pEntry->pPrev)
        pEntry->pPrev->pNext = pEntry->pNext;
    else
        s->pFirst = pEntry->pNext;
    if (pEntry->pNext)
        pEntry->pNext->pPrev = pEntry->pPrev;
    else
        s->pLast = pEntry->pPrev;
    m_pPool->Free(pEntry);
}

void CHashIni::RemoveSection(THashIniSection* pSection)
{
    if (!pSection)
        return;
    // Entries left behind would keep pointing at the freed node.
    while (pSection->pFirst)
        RemoveEntry(pSection->pFirst);
    // Comes after the entries are gone, since unhashing them needs this node's name, and before
    // the node itself is freed.
    UnlinkItem(m_pSections, &pSection->pName, pSection);
    if (pSection->pPrev)
        pSection->pPrev->pNext = pSection->pNext;
    else
        m_pFirst = pSection->pNext;
    if (pSection->pNext)
        pSection->pNext->pPrev = pSection->pPrev;
    else
        m_pLast = pSection->pPrev;
    m_pPool->Free(pSection);
}

// ---- lookup and change ------------------------------------------------------

THashIniSection* CHashIni::FindSection(const char* pSection)
{
    // Null is accepted and finds nothing, which lets callers such as DeleteSection answer
    // NOTFOUND.
    if (!pSection)
        return nullptr;
    return static_cast<THashIniSection*>(m_pSections->Find(&pSection, nullptr));
}

THashIniEntry* CHashIni::FindEntry(const char* pSection, const char* pKey)
{
    THashIniSection* s = FindSection(pSection);
    if (!s || !pKey)
        return nullptr;
    TEntryKey key{s, pKey};
    return static_cast<THashIniEntry*>(m_pEntries->Find(&key, nullptr));
}

const char* CHashIni::GetString(const char* pSection, const char* pKey)
{
    THashIniEntry* e = FindEntry(pSection, pKey);
    // The text lies inside the node: it lasts until the entry is replaced or removed, or the ini
    // is cleared. SetString replaces the node even for an unchanged value.
    return e ? EntryValue(e) : nullptr;
}

ERR CHashIni::GetStringCopy(const char* pSection, const char* pKey, char* pBuf, i32 nSize)
{
    if (ERR err = CheckBuffer(pBuf, nSize))
        return err;
    const char* v = GetString(pSection, pKey);
    if (!v)
        return NOTFOUND;
    // A value that does not fit is shortened without an error.
    CopyBounded(pBuf, nSize, v, StrLen(v));
    return ERR_NOERR;
}

ERR CHashIni::GetInt(const char* pSection, const char* pKey, i32* pValue)
{
    const char* v = GetString(pSection, pKey);
    if (!v)
        return NOTFOUND;
    // Unlike NOTFOUND, INVALIDFORMAT leaves the digits read so far in *pValue.
    return ParseNumber(v, StrLen(v), pValue);
}

ERR CHashIni::SetEntry(const char* pSection, const char* pKey, const char* pValue, const char* pComment,
                       THashIniEntry* pBefore)
{
    if (!pSection || !pKey || !pValue)
        return BADPARAMS;
    THashIniSection* s = FindSection(pSection);
    // Tested before a section is made, so a refusal changes nothing. If the section does not
    // exist, s is null and any pBefore is refused.
    if (pBefore && pBefore->pSection != s)
        return BADPARAMS;
    if (!s && !(s = NewSection(pSection, s_szEmpty)))
        return ALLOCFAIL;
    // No search for an existing key is made here, so this can add a second entry with the same
    // key; SetString is the one that replaces.
    if (!NewEntry(s, pKey, pValue, pComment ? pComment : s_szEmpty, pBefore))
        return ALLOCFAIL;
    return ERR_NOERR;
}

ERR CHashIni::SetString(const char* pSection, const char* pKey, const char* pValue)
{
    if (!pSection || !pKey || !pValue)
        return BADPARAMS;
    THashIniEntry* old = FindEntry(pSection, pKey);
    if (!old)
        return SetEntry(pSection, pKey, pValue, nullptr, nullptr);
    // The new node goes in front of the old one, which is removed only afterwards. That keeps the
    // position and the comment, lets pValue point into the old node, and leaves the old value in
    // place when memory runs out.
    if (!NewEntry(old->pSection, pKey, pValue, EntryComment(old), old))
        return ALLOCFAIL;
    RemoveEntry(old);
    return ERR_NOERR;
}

ERR CHashIni::SetInt(const char* pSection, const char* pKey, i32 nValue)
{
    char text[NUMTEXT_MAX];
    return SetString(pSection, pKey, NumToText(nValue, text));
}

ERR CHashIni::DeleteEntry(const char* pSection, const char* pKey)
{
    // One call removes one entry; a further entry with the same key stays.
    THashIniEntry* e = FindEntry(pSection, pKey);
    if (!e)
        return NOTFOUND;
    RemoveEntry(e);
    return ERR_NOERR;
}

ERR CHashIni::DeleteSection(const char* pSection)
{
    THashIniSection* s = FindSection(pSection);
    if (!s)
        return NOTFOUND;
    RemoveSection(s);
    return ERR_NOERR;
}

// ---- enumeration ------------------------------------------------------------

THashIniSection* CHashIni::GetNextSection(THashIniSection* pSection) { return pSection ? pSection->pNext : nullptr; }

// A missing section and an empty one both give null.
THashIniEntry* CHashIni::GetFirstEntryOf(const char* pSection) { return GetFirstEntry(FindSection(pSection)); }

THashIniEntry* CHashIni::GetFirstEntry(THashIniSection* pSection) { return pSection ? pSection->pFirst : nullptr; }

// Follows file order and includes comment lines, whose name is "". Fetch the next entry before
// removing the current one.
THashIniEntry* CHashIni::GetNextEntry(THashIniEntry* pEntry) { return pEntry ? pEntry->pNext : nullptr; }

const char* CHashIni::GetSectionName(THashIniSection* pSection) { return pSection ? pSection->pName : nullptr; }

const char* CHashIni::GetEntryName(THashIniEntry* pEntry) { return pEntry ? pEntry->pKey : nullptr; }

const char* CHashIni::GetEntryValue(THashIniEntry* pEntry) { return pEntry ? EntryValue(pEntry) : nullptr; }
const char* CHashIni::GetEntryComment(THashIniEntry* pEntry) { return pEntry ? EntryComment(pEntry) : nullptr; }

// ---- comma lists ------------------------------------------------------------

namespace {
// A list of exactly n numbers, each within [lo, hi]; NOTFOUND for no text.
ERR ReadNumbers(const char* pText, i32* pOut, u32 n, i32 lo, i32 hi)
{
    if (!pText)
        return NOTFOUND;
    ListReader list(pText);
    // Numbers are stored one by one, so a failure can leave pOut partly filled; the callers read
    // into a local array and touch their result only on success.
    for (u32 i = 0; i < n; ++i)
        if (list.NextNumber(&pOut[i], lo, hi))
            return INVALIDFORMAT;
    // Nothing may follow the last number: for n = 3 both "1,2" and "1,2,3," are INVALIDFORMAT.
    return list.done ? ERR_NOERR : INVALIDFORMAT;
}
}  // namespace

ERR CHashIni::GetColor(const char* pSection, const char* pKey, u8 color[4])
{
    i32 rgb[3];
    if (ERR err = ReadNumbers(GetString(pSection, pKey), rgb, 3, 0, 255))
        return err;
    // The text lists red, green, blue and the bytes are stored the other way round: "255,128,0"
    // becomes 0, 128, 255, 0.
    color[0] = static_cast<u8>(rgb[2]);
    color[1] = static_cast<u8>(rgb[1]);
    color[2] = static_cast<u8>(rgb[0]);
    color[3] = 0;
    return ERR_NOERR;
}

ERR CHashIni::GetPoint(const char* pSection, const char* pKey, i16 point[2])
{
    i32 xy[2];
    if (ERR err = ReadNumbers(GetString(pSection, pKey), xy, 2, -32768, 32767))
        return err;
    point[0] = static_cast<i16>(xy[0]);
    point[1] = static_cast<i16>(xy[1]);
    return ERR_NOERR;
}

// Rectangle fields are 16-bit: signed or unsigned spellings both fit.
ERR CHashIni::GetRect(const char* pSection, const char* pKey, u16 rect[4])
{
    i32 r[4];
    // The range covers both spellings, so -1 and 65535 are stored as the same 0xFFFF.
    if (ERR err = ReadNumbers(GetString(pSection, pKey), r, 4, -32768, 65535))
        return err;
    for (int i = 0; i < 4; ++i)
        rect[i] = static_cast<u16>(r[i]);
    return ERR_NOERR;
}

ERR CHashIni::GetRectWH(const char* pSection, const char* pKey, u16 rect[4])
{
    ERR err = GetRect(pSection, pKey, rect);
    if (err)
        return err;
    // Width and height become the last column and row inside the rectangle: "10,20,30,40" gives
    // 10, 20, 39, 59. The sums are cut to 16 bits.
    rect[2] = static_cast<u16>(rect[0] + rect[2] - 1);
    rect[3] = static_cast<u16>(rect[1] + rect[3] - 1);
    return ERR_NOERR;
}

ERR CHashIni::GetFlags(const char* pSection, const char* pKey, const TIniFlag* pTable, u32* pFlags)
{
    const char* v = GetString(pSection, pKey);
    if (!v)
        return NOTFOUND;
    ListReader list(v);
    // An entry with an empty value succeeds with no flags set.
    return list.NextFlags(pTable, pFlags);
}

ERR CHashIni::GetNameAndFlags(const char* pSection, const char* pKey, char* pName, i32 nNameSize, i32* pNumber,
                              const TIniFlag* pTable, u32* pFlags)
{
    if (ERR err = CheckBuffer(pName, nNameSize))
        return err;
    const char* v = GetString(pSection, pKey);
    if (!v)
        return NOTFOUND;
    ListReader list(v);
    const char* item;
    u32 n;
    // If the first item is already the last one, the number is missing.
    if (!list.Next(&item, &n) || list.done)
        return INVALIDFORMAT;
    i32 number;
    if (ERR err = list.NextNumber(&number, INT32_MIN, INT32_MAX))
        return err;
    u32 flags = 0;
    // The flags are optional: "box, 7" and "box, 7," both give flags 0.
    if (!list.done)
        if (ERR err = list.NextFlags(pTable, &flags))
            return err;
    // The results are written only after all parts have been parsed, so an error leaves the
    // caller's variables untouched.
    CopyBounded(pName, nNameSize, item, n);
    *pNumber = number;
    *pFlags = flags;
    return ERR_NOERR;
}

ERR CHashIni::GetListNumber(const char* pSection, const char* pKey, u32 n, i32* pValue)
{
    const char* v = GetString(pSection, pKey);
    if (!v)
        return NOTFOUND;
    const char* item;
    u32 len;
    if (!NthItem(v, n, &item, &len))
        return NOTFOUND;
    // A list that is too short is NOTFOUND, but an item that is there and empty, like item 1 of
    // "1,,3", is INVALIDFORMAT.
    if (len == 0)
        return INVALIDFORMAT;
    return ParseNumber(item, len, pValue);
}

ERR CHashIni::GetListText(const char* pSection, const char* pKey, u32 n, char* pBuf, i32 nSize)
{
    if (ERR err = CheckBuffer(pBuf, nSize))
        return err;
    const char* v = GetString(pSection, pKey);
    if (!v)
        return NOTFOUND;
    const char* item;
    u32 len;
    if (!NthItem(v, n, &item, &len))
        return NOTFOUND;
    // An empty item is a valid answer here and fills the buffer with zeros, unlike in
    // GetListNumber.
    CopyBounded(pBuf, nSize, item, len);
    return ERR_NOERR;
}

ERR CHashIni::GetId(const char* pSection, const char* pKey, i32* pValue)
{
    const char* v = GetString(pSection, pKey);
    if (!v)
        return NOTFOUND;
    // A value that starts with a digit is the number itself; anything else names a section whose
    // "ID" entry holds it. "Door" leads to ID=12 under [Door] and gives 12. A leading '-' also
    // counts as a name.
    if (AsciiIsDigit(static_cast<u8>(*v)))
        return GetInt(pSection, pKey, pValue);
    // Only one step is followed: the "ID" value must itself be a number.
    return GetInt(v, "ID", pValue);
}
