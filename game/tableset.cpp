/*
 * Keeps the ini tables and table sets that scripts refer to by name, in two linked lists headed by
 * globals, with a third list of open tables inside each set. The template helpers do the finding,
 * unlinking and inserting for all three. A set must be defined before tables are opened in it, and
 * each table goes back to the manager that opened it before that manager is destroyed with its
 * set.
 */
#include "game/tableset.h"

#include <cstring>
#include <new>
#include <vector>

#include "srclib/core/primitives.h"

TIniTable* g_pIniTables = nullptr;
TTableSet* g_pTableSets = nullptr;

namespace {

// The three registries are singly linked lists of records with a name.
template <class T>
T* FindNamed(T* pHead, const char* pszName, T** ppPrev)
{
    if (ppPrev)
        *ppPrev = nullptr;
    // Comparing a std::string with a null pointer is undefined, so null is stopped here for every
    // lookup.
    if (!pszName)
        return nullptr;
    T* prev = nullptr;
    // prev trails p by one record and is still null when the first one matches.
    for (T* p = pHead; p; prev = p, p = p->m_pNext)
        if (p->m_pszName == pszName) {
            if (ppPrev)
                *ppPrev = prev;
            return p;
        }
    return nullptr;
}

// Takes the record of that name out of its list; null when there is none.
template <class T>
T* Unlinked(T** ppHead, const char* pszName)
{
    T* prev = nullptr;
    T* p = FindNamed(*ppHead, pszName, &prev);
    // In a list C, B, A, taking out B makes C point to A; taking out C, which has no predecessor,
    // moves the head to B. The caller then owns the record.
    if (p)
        (prev ? prev->m_pNext : *ppHead) = p->m_pNext;
    return p;
}

// The name is copied into the record's std::string, so the caller's text need not outlive the
// call. Callers check for null and for duplicates first.
template <class T>
void PushFront(T** ppHead, T* p, const char* pszName)
{
    p->m_pszName = pszName;
    p->m_pNext = *ppHead;
    *ppHead = p;
}

// Plain byte ranges, so the result does not depend on the locale and bytes from 128 up are never
// letters.
BOOL IsAsciiAlnum(u8 c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void ReleaseTables(TTableSet* pSet)
{
    // The head moves on before the record is deleted, as its m_pNext cannot be read afterwards.
    // The set itself is left to the caller.
    while (TTableRef* ref = pSet->m_pTables) {
        pSet->m_pTables = ref->m_pNext;
        pSet->m_pDBMan->ReleaseTable(ref->m_pTable);
        delete ref;
    }
}

}  // namespace

TIniTable* FindIniTable(const char* pszName, TIniTable** ppPrev) { return FindNamed(g_pIniTables, pszName, ppPrev); }

TTableSet* FindTableSet(const char* pszName, TTableSet** ppPrev) { return FindNamed(g_pTableSets, pszName, ppPrev); }

TTableRef* FindTable(const char* pszSet, const char* pszTable, TTableSet** ppSet, TTableRef** ppPrev)
{
    TTableSet* set = FindTableSet(pszSet, nullptr);
    // Filled in even when the table is not found; OpenTableRef uses this to tell a missing set
    // from a table that is not open yet.
    if (ppSet)
        *ppSet = set;
    if (!set) {
        if (ppPrev)
            *ppPrev = nullptr;
        return nullptr;
    }
    return FindNamed(set->m_pTables, pszTable, ppPrev);
}

CTable* FindOpenTable(const char* pszSet, const char* pszTable)
{
    TTableRef* ref = FindTable(pszSet, pszTable, nullptr, nullptr);
    return ref ? ref->m_pTable : nullptr;
}

BOOL LoadIniTable(const char* pszPath)
{
    if (!pszPath || FindIniTable(pszPath, nullptr))
        return FALSE;
    auto* rec = new (std::nothrow) TIniTable;
    if (!rec)
        return FALSE;
    rec->m_pIni.reset(new (std::nothrow) CHashIni(100, 1000));
    // The record joins the list only after a successful load, so a failure just deletes it, and
    // the ini with it.
    if (!rec->m_pIni || rec->m_pIni->Load(pszPath) != ERR_NOERR) {
        delete rec;
        return FALSE;
    }
    PushFront(&g_pIniTables, rec, pszPath);
    return TRUE;
}

// An unknown name yields null, which delete ignores.
void FreeIniTable(const char* pszName) { delete Unlinked(&g_pIniTables, pszName); }

const char* GetIniTableValue(const char* pszName, const char* pszSection, const char* pszKey)
{
    TIniTable* rec = FindIniTable(pszName, nullptr);
    if (!rec || !pszSection || !pszKey)
        return nullptr;
    CHashIni* ini = rec->m_pIni.get();
    for (THashIniEntry* e = ini->GetFirstEntryOf(pszSection); e; e = ini->GetNextEntry(e)) {
        const char* key = ini->GetEntryName(e);
        if (key && std::strcmp(key, pszKey) == 0)
            return ini->GetEntryValue(e);
    }
    return nullptr;
}

ERR DefineTableSet(const char* pszName)
{
    if (!pszName)
        return BADPARAMS;
    if (FindTableSet(pszName, nullptr))
        return ERR_NOERR;
    // Held by a unique_ptr so that the manager is freed if the set's allocation fails below.
    std::unique_ptr<CDBMan> dbman(new (std::nothrow) CDBMan(pszName));
    if (!dbman)
        return ALLOCFAIL;
    auto* set = new (std::nothrow) TTableSet;
    if (!set)
        return ALLOCFAIL;
    set->m_pDBMan = std::move(dbman);
    PushFront(&g_pTableSets, set, pszName);
    return ERR_NOERR;
}

void FreeTableSet(const char* pszName)
{
    TTableSet* set = Unlinked(&g_pTableSets, pszName);
    if (!set)
        return;
    // Must come before the delete, which destroys the manager the tables are handed back to.
    ReleaseTables(set);
    delete set;
}

ERR OpenTableRef(const char* pszSet, const char* pszTable, u32 dwFlags)
{
    TTableSet* set = nullptr;
    if (!pszTable)
        return BADPARAMS;
    if (FindTable(pszSet, pszTable, &set, nullptr))
        return BADPARAMS;
    if (!set)
        return NOTFOUND;
    ERR err = ERR_NOERR;
    CTable* table = set->m_pDBMan->OpenTable(pszTable, dwFlags, &err);
    // A null table with no error set becomes ERR_UNKNOWN, so success is never reported without an
    // open table.
    if (!table)
        return err ? err : ERR_UNKNOWN;
    auto* ref = new (std::nothrow) TTableRef;
    if (!ref) {
        // No record will remember this table, so it goes back to the manager at once.
        set->m_pDBMan->ReleaseTable(table);
        return ALLOCFAIL;
    }
    ref->m_pTable = table;
    PushFront(&set->m_pTables, ref, pszTable);
    return ERR_NOERR;
}

void CloseTableRef(const char* pszSet, const char* pszTable)
{
    TTableSet* set = FindTableSet(pszSet, nullptr);
    TTableRef* ref = set ? Unlinked(&set->m_pTables, pszTable) : nullptr;
    if (!ref)
        return;
    set->m_pDBMan->ReleaseTable(ref->m_pTable);
    delete ref;
}

u32 TableOpenFlags(const char* pszFlags)
{
    if (!pszFlags)
        return 0;
    // The whole text is compared, so the two flags cannot be combined: "WRITEABLE NOIMPORT"
    // matches neither and gives 0.
    if (std::strcmp(pszFlags, "NOIMPORT") == 0)
        return DBOPEN_NOIMPORT;
    if (std::strcmp(pszFlags, "WRITEABLE") == 0)
        return DBOPEN_WRITE;
    return 0;
}

void FreeTableRegistries()
{
    // Each head is advanced before its record is deleted, which leaves both globals null at the
    // end.
    while (g_pTableSets) {
        TTableSet* set = g_pTableSets;
        g_pTableSets = set->m_pNext;
        ReleaseTables(set);
        delete set;
    }
    while (g_pIniTables) {
        TIniTable* rec = g_pIniTables;
        g_pIniTables = rec->m_pNext;
        delete rec;
    }
}

std::string TableCellText(CTable* pTable, u32 dwRow, u32 dwColumn, u32 nMax)
{
    if (!pTable || nMax == 0)
        return std::string();
    u32 size = pTable->GetCellSize(dwRow, dwColumn);
    if (size == 0)
        return std::string();
    // An integer cell's size is its width; its text has up to NUMTEXT_MAX
    // characters and comes with a terminator that the room must hold.
    const BOOL number = TdtKind(pTable->GetColumnType(dwColumn)) == TDT_INTEGER;
    if (number)
        size = NUMTEXT_MAX;
    // With nMax 5, a text cell of 20 bytes gives size 5, a buffer of 6 and a room of 5 for
    // GetText; an integer cell gets a room of 6, its terminator included.
    if (size > nMax)
        size = nMax;
    std::vector<char> buf(static_cast<size_t>(size) + 1);
    const i32 n = pTable->GetText(dwRow, dwColumn, buf.data(), static_cast<i32>(number ? size + 1 : size));
    // Text gets its terminator here, in the extra byte when the room is full. A zero or negative
    // count puts it at the start, giving an empty string.
    if (!number)
        buf[n > 0 ? static_cast<u32>(n) : 0] = 0;
    return std::string(buf.data());
}

std::string FilterText(const char* pszText, const char* pszFilter)
{
    std::string out;
    if (!pszText)
        return out;
    // The loop ends at the terminator, so strchr is never asked for 0, which it would find at the
    // end of any filter. "a-b c" with the filter "-" gives "a-bc".
    for (const char* p = pszText; *p; ++p)
        if (IsAsciiAlnum(static_cast<u8>(*p)) || (pszFilter && std::strchr(pszFilter, *p)))
            out += *p;
    return out;
}
