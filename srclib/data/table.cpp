/*
 * Keeps a table in two files: rows of cells in a data file, and an index file with a header,
 * column descriptors, row positions and a list of free extents. The constructor reads and checks
 * the index, and Create first writes a bare header for it to read. Cell reads go through LoadRow,
 * which works out one row's cell offsets and holds them in m_cur; cell writes go through
 * WriteCell, which appends a row or rewrites it in place or in free space. Rows start out end to
 * end, and the position list becomes necessary once a row moves, changes size or leaves file
 * order. The editing calls tell the linked searches what changed and finish by writing the changed
 * part of the index back.
 */
#include "srclib/data/table.h"

#include <algorithm>
#include <new>

#include "srclib/core/primitives.h"
#include "srclib/core/random.h"

IMPLEMENT_CLASS(CTableSearch, CObject)
IMPLEMENT_CLASS(CTable, CObject)

namespace {

// Both steps count entries, not bytes: a step of row positions takes 2048 bytes and a step of free
// extents 4096.
constexpr u32 kRowStep = 512;
constexpr u32 kFreeStep = 512;
constexpr u32 kCopyBuffer = 32768;
constexpr u32 kAppendPiece = 65536;
// Positions in the data file are 32 bits wide, so space for a row is accepted only if it ends at
// or below this bound. Sums are made in 64 bits and compared with it before they are cut to u32.
constexpr u64 k4G = 0x100000000ull;

// The largest content a row's or a text cell's length field can hold.
u64 FieldMax(u32 k) { return k == 1 ? 0xFFull : k == 2 ? 0xFFFFull : 0xFFFFFFFFull; }

// k must be 1, 2 or 4. IsRowType and IsColumnType let no other length field through when the index
// is read, so the last branch can take 4 for granted.
u32 ReadField(const u8* p, u32 k) { return k == 1 ? p[0] : k == 2 ? ReadU16LE(p) : ReadU32LE(p); }

void WriteField(u8* p, u32 k, u32 v)
{
    if (k == 1)
        p[0] = static_cast<u8>(v);
    else if (k == 2)
        WriteU16LE(p, static_cast<u16>(v));
    else
        WriteU32LE(p, v);
}

// Without g_pLang no byte counts as a letter or a digit. NumberAfterWord then runs to the end of
// the text and returns 0, so sized types such as "FIXED 10" are not recognised.
bool IsLetter(u8 c) { return g_pLang && (g_pLang->abClass[c] & (LANG_LOWER | LANG_UPPER)); }
bool IsDigitClass(u8 c) { return g_pLang && (g_pLang->abClass[c] & LANG_DIGIT); }

// "WORD" + digits after the rule of the type texts: no letter right after
// the word, then anything but digits skipped, then the digits.
u32 NumberAfterWord(const char* text, u32 wordLen)
{
    // For "FIXED (12)" the scan starts at the blank, skips " (" and reads 1, then 12, and stops at
    // the bracket. "FIXEDX12" gives 0 because of the letter. A result of 0 also stands for a
    // missing number, so callers treat it as no type.
    const u8* p = reinterpret_cast<const u8*>(text) + wordLen;
    if (IsLetter(*p))
        return 0;
    while (*p && !IsDigitClass(*p))
        ++p;
    u64 n = 0;
    for (; *p && IsDigitClass(*p); ++p) {
        // The limit is tested after each digit, so n never grows far past 24 bits and cannot
        // overflow, however many digits follow.
        n = n * 10 + (*p - '0');
        if (n > 0xFFFFFF)
            return 0;  // the size would not fit the type code
    }
    return static_cast<u32>(n);
}

bool PrefixIs(const char* text, const char* word, u32 len)
{
    // The length is tested first so that the comparison never reads past the end of a shorter
    // text.
    return StrLen(text) >= len && LangMemCmpI(text, word, len) == 0;
}

}  // namespace

BOOL IsRowType(TDT t)
{
    // For a text kind the size is the width of the length field, for the fixed kinds a count of
    // bytes or columns. A count of 0 is refused: such a row would take no space, and a walk over
    // the file could not advance.
    u32 size = TdtSize(t);
    switch (TdtKind(t)) {
    case TDT_TEXT:
        return size == 1 || size == 2 || size == 4;
    case TDT_FIXED:
    case TDT_FIXEDCOLS:
        return size != 0;
    default:
        return FALSE;
    }
}

BOOL IsColumnType(TDT t)
{
    u32 size = TdtSize(t);
    switch (TdtKind(t)) {
    case TDT_TEXT:
    case TDT_INTEGER:
        return size == 1 || size == 2 || size == 4;
    case TDT_FIXED:
        return size != 0;
    default:
        return FALSE;
    }
}

// Turns a type word into its code, or 0 if it is not understood. The plain words must match the
// whole text, while the two sized forms need only begin with their word. Integer types describe
// cells, so they are skipped when a row type is asked for.
TDT TableTypeOf(const char* pszText, BOOL bRowType)
{
    static const struct {
        const char* name;
        TDT type;
        bool column;
    } words[] = {{"BSTR", TDT_BSTR, false},  {"WSTR", TDT_WSTR, false}, {"DWSTR", TDT_DWSTR, false},
                 {"BYTE", TDT_BYTE, true},   {"WORD", TDT_WORD, true},  {"DWORD", TDT_DWORD, true}};
    if (!pszText)
        return 0;
    for (const auto& w : words)
        if ((!w.column || !bRowType) && StrCmpI(pszText, w.name) == 0)
            return w.type;
    // "FIXEDCOLS" has to be tried before "FIXED", since it begins with the same five letters. For
    // a column type this test is skipped, and "FIXEDCOLS 3" then fails below because a letter
    // follows "FIXED".
    if (bRowType && PrefixIs(pszText, "FIXEDCOLS", 9)) {
        u32 n = NumberAfterWord(pszText, 9);
        return n ? TdtFixedCols(n) : 0;
    }
    if (PrefixIs(pszText, "FIXED", 5)) {
        u32 n = NumberAfterWord(pszText, 5);
        return n ? TdtFixed(n) : 0;
    }
    return 0;
}

// ---------------------------------------------------------------- searches

CTableSearch::CTableSearch(CTable* pTable) : m_pTable(pTable)
{
    if (!pTable)
        return;
    // A new search goes in at the head of the table's list. The destructor takes a null m_pPrev to
    // mean the head, so the old head must get its back link here.
    m_pNext = pTable->m_pSearches;
    if (m_pNext)
        m_pNext->m_pPrev = this;
    pTable->m_pSearches = this;
}

CTableSearch::~CTableSearch()
{
    if (!m_pTable)
        return;
    // Unlinking has to move the table's head pointer when this search is the first, because the
    // table's destructor deletes the head repeatedly until the list is empty.
    if (m_pPrev)
        m_pPrev->m_pNext = m_pNext;
    else
        m_pTable->m_pSearches = m_pNext;
    if (m_pNext)
        m_pNext->m_pPrev = m_pPrev;
}

u32 CTableSearch::OnReserved1(u32)
{
    m_bChanged = FALSE;
    return 0;
}
u32 CTableSearch::OnReserved2(u32)
{
    m_bChanged = FALSE;
    return 0;
}
// The three row events only raise m_bChanged, whichever row they concern. Notify drops the
// returned value, so it has no effect on the table's own work.
u32 CTableSearch::OnRowAdded(u32)
{
    m_bChanged = TRUE;
    return 1;
}
u32 CTableSearch::OnRowDeleted(u32)
{
    m_bChanged = TRUE;
    return 1;
}
u32 CTableSearch::OnRowChanged(u32)
{
    m_bChanged = TRUE;
    return 1;
}

// A search may delete itself while it is told.
void CTable::Notify(u32 (CTableSearch::*pfn)(u32), u32 dwRow)
{
    // The next link is fetched before the call. The search being told may therefore go, but the
    // one after it must stay alive until its own turn.
    for (CTableSearch *s = m_pSearches, *next; s; s = next) {
        next = s->m_pNext;
        (s->*pfn)(dwRow);
    }
}

// ---------------------------------------------------------------- life

CTable::CTable(CFile* pDataFile, CFile* pIndexFile) : m_pDataFile(pDataFile), m_pIndexFile(pIndexFile)
{
    // The data size has to be known before ReadIndex runs, because the stored row positions are
    // checked against it.
    m_dwDataSize = m_pDataFile ? m_pDataFile->GetSize() : 0;
    BOOL ok = m_pDataFile && m_pIndexFile && ReadIndex();
    // This is the state Create leaves behind: an index is wanted but none is there yet. With an
    // empty data file the walk ends at once and yields an index of zero rows.
    if (ok && !(m_dwFlags & TABLE_HASINDEX) && (m_dwFlags & TABLE_WANTINDEX))
        ok = BuildRowIndex();
    m_bValid = ok;
    m_bIndexRead = ok;
    // A built index is written back now; a read-only index file keeps the
    // write owed (the destructor tries again).
    if (ok && m_bDirty)
        WriteIndex(FALSE);
    // m_bIndexRead stays FALSE here, which makes WriteCell, DeleteRow and InsertRow refuse and
    // keeps the destructor from writing over an index file that could not be understood. The table
    // still owns both files.
    if (!ok) {
        // Nothing that was read is trusted: no rows, no lists.
        HFree(m_hDescr);
        HFree(m_hRows);
        HFree(m_hFree);
        m_hDescr = m_hRows = m_hFree = 0;
        m_dwRowCount = m_dwFreeCount = m_dwDescrCount = 0;
        m_dwRowRoom = 0;
        m_bDirty = FALSE;
    }
}

CTable::~CTable()
{
    // An owed index is written whole before its file is deleted and before the handles are freed,
    // because WriteIndex takes the descriptors, positions and extents from them. The data file
    // plays no part in that write and can go first.
    delete m_pDataFile;
    if (m_bDirty && m_bIndexRead)
        WriteIndex(TRUE);
    delete m_pIndexFile;
    HFree(m_hDescr);
    HFree(m_hRows);
    HFree(m_hFree);
    g_pPtrPool->Free(m_cur.pOffsets);
    g_pPtrPool->Free(m_cur.pBytes);
    g_pPtrPool->Free(m_pHighCols);
    while (m_pSearches)
        delete m_pSearches;  // leaves the list
}

// Takes over both files: they belong to the new table, or are deleted here if it cannot be
// allocated. A returned table may still have m_bValid FALSE, for instance when rowType is one that
// IsRowType refuses, so callers have to look at it.
CTable* CTable::Create(CFile* pDataFile, CFile* pIndexFile, TDT rowType, TDT defColType, BOOL bCreated,
                       u32 dwDescrCount, const TColumnDescr* pDescr)
{
    // The sum needs 64 bits: 0x20000000 descriptors of 8 bytes make exactly 4 GB, which in 32 bits
    // would wrap to 0 and leave a buffer for the header alone.
    const u64 bytes = TABLE_HEADER_SIZE + 8ull * dwDescrCount;
    u8* head = bytes <= 0xFFFFFFFFull ? static_cast<u8*>(g_pPtrPool->Alloc(static_cast<u32>(bytes))) : nullptr;
    if (head) {
        MemCpy(head, TABLE_MAGIC, 4);
        WriteU32LE(head + 4, 0);
        WriteU32LE(head + 8, bCreated ? TABLE_WANTINDEX | TABLE_CREATED : TABLE_WANTINDEX);
        WriteU32LE(head + 12, 0);
        WriteU32LE(head + 16, dwDescrCount);
        WriteU32LE(head + 20, rowType);
        WriteU32LE(head + 24, defColType);
        for (u32 i = 0; i < dwDescrCount; ++i) {
            WriteU32LE(head + TABLE_HEADER_SIZE + 8 * i, pDescr[i].dwColumn);
            WriteU32LE(head + TABLE_HEADER_SIZE + 8 * i + 4, pDescr[i].type);
        }
        // Write errors are left to the table, which reads the index back.
        pIndexFile->WriteAt(head, 0, static_cast<u32>(bytes), nullptr);
        g_pPtrPool->Free(head);
    }
    CTable* t = new (std::nothrow) CTable(pDataFile, pIndexFile);
    if (!t) {
        delete pDataFile;
        delete pIndexFile;
    }
    return t;
}

BOOL CTable::ReadIndex()
{
    u32 indexSize = m_pIndexFile->GetSize();
    u8 head[TABLE_HEADER_SIZE];
    u32 got = 0;
    if (m_pIndexFile->ReadAt(head, 0, TABLE_HEADER_SIZE, &got) != ERR_NOERR || got != TABLE_HEADER_SIZE ||
        MemCmp(head, TABLE_MAGIC, 4) != 0)
        return FALSE;
    // The members are filled before they are checked. If CheckIndex then refuses them, the
    // constructor resets the counts and frees the lists.
    m_dwRowCount = ReadU32LE(head + 4);
    m_dwFlags = ReadU32LE(head + 8);
    m_dwFreeCount = ReadU32LE(head + 12);
    m_dwDescrCount = ReadU32LE(head + 16);
    m_rowType = ReadU32LE(head + 20);
    m_defColType = ReadU32LE(head + 24);
    if (!(m_dwFlags & TABLE_HASINDEX))
        m_dwFreeCount = 0;  // there is no list to read
    return CheckIndex(indexSize);
}

// The index file holds the header, 8 bytes per descriptor, 4 per row position and 8 per free
// extent, in that order. With 2 descriptors, 1000 rows and 3 extents it must have at least the
// header plus 16 + 4000 + 24 bytes. A longer file is accepted.
BOOL CTable::CheckIndex(u32 dwIndexSize)
{
    const bool lists = m_dwFlags & TABLE_HASINDEX;
    u64 need = TABLE_HEADER_SIZE + 8ull * m_dwDescrCount;
    if (lists)
        need += 4ull * m_dwRowCount + 8ull * m_dwFreeCount;
    // This test also bounds the counts: once the 64-bit sum is known to fit the file's 32-bit
    // size, the 32-bit products used below for allocations, offsets and reads cannot overflow.
    if (need > dwIndexSize || !IsRowType(m_rowType) || !IsColumnType(m_defColType))
        return FALSE;

    if (m_dwDescrCount) {
        if (!(m_hDescr = HAlloc(8 * m_dwDescrCount)))
            return FALSE;
        auto* d = static_cast<u8*>(HLock(m_hDescr));
        u32 got = 0;
        BOOL ok = m_pIndexFile->ReadAt(d, TABLE_HEADER_SIZE, 8 * m_dwDescrCount, &got) == ERR_NOERR &&
                  got == 8 * m_dwDescrCount;
        // Kept as read: little-endian records, written back as they are.
        for (u32 i = 0; ok && i < m_dwDescrCount; ++i)
            ok = IsColumnType(ReadU32LE(d + 8 * i + 4));
        HUnlock(m_hDescr);
        if (!ok)
            return FALSE;
    }
    if (!MakeColumnTable())
        return FALSE;
    if (!lists)
        return TRUE;

    u32 at = TABLE_HEADER_SIZE + 8 * m_dwDescrCount;
    if (!SetRowRoom(m_dwRowCount))
        return FALSE;
    u32* rows = LockRows();
    u32 got = 0;
    BOOL ok = m_pIndexFile->ReadAt(rows, at, 4 * m_dwRowCount, &got) == ERR_NOERR && got == 4 * m_dwRowCount;
    // Positions are turned from little-endian to native order in place. Only the start of a row is
    // checked here; whether its length stays inside the data file is found out when the row is
    // loaded.
    for (u32 i = 0; ok && i < m_dwRowCount; ++i) {
        rows[i] = ReadU32LE(&rows[i]);
        ok = rows[i] <= m_dwDataSize;
    }
    UnlockRows();
    if (!ok)
        return FALSE;
    // A value equal to the row count means that no position differs from the file, so the next
    // partial write starts behind the last row.
    m_dwFirstChanged = m_dwRowCount;
    if (!m_dwFreeCount)
        return TRUE;

    // The room is rounded up so that at least one spare pair is left: 511 extents get room for
    // 512, and 512 get room for 1024. The step must be the one later handed to AddExtent and
    // RemoveExtent.
    u32 room = (m_dwFreeCount / kFreeStep + 1) * kFreeStep;
    if (!(m_hFree = HAlloc(room * 8)))
        return FALSE;
    auto* pairs = static_cast<TExtent*>(HLock(m_hFree));
    ok = m_pIndexFile->ReadAt(pairs, at + 4 * m_dwRowCount, 8 * m_dwFreeCount, &got) == ERR_NOERR &&
         got == 8 * m_dwFreeCount;
    // The extent list's own operations rely on pairs in order that neither
    // overlap nor touch.
    u64 end = 0;
    // With {100, 50} first, a second extent at 150 is refused because it touches the first, while
    // one at 151 passes. The first extent may begin at 0, which is why the order test skips it.
    for (u32 i = 0; ok && i < m_dwFreeCount; ++i) {
        u32 start = ReadU32LE(&pairs[i].dwStart), len = ReadU32LE(&pairs[i].dwLength);
        pairs[i] = {start, len};
        ok = len && (i == 0 || start > end) && start + static_cast<u64>(len) <= k4G;
        end = start + static_cast<u64>(len);
    }
    HUnlock(m_hFree);
    return ok;
}

// Column types are fixed once the index is read: columns 0 to 31 get a
// table, the rest of the descriptors a list sorted by column (the first of
// a column number wins), and rows of fixed size get their size now.
BOOL CTable::MakeColumnTable()
{
    for (TDT& t : m_colTypes)
        t = m_defColType;
    if (m_hDescr) {
        const u8* d = static_cast<const u8*>(HLock(m_hDescr));
        u32 high = 0;
        // Walking backwards lets the first descriptor of a column win, because it is stored last.
        // If column 5 is listed twice, the second type is written first and then replaced by the
        // first.
        for (u32 i = m_dwDescrCount; i-- > 0;) {
            u32 col = ReadU32LE(d + 8 * i);
            if (col < TABLE_MAX_COLTYPES)
                m_colTypes[col] = ReadU32LE(d + 8 * i + 4);
            else
                ++high;
        }
        if (high && !(m_pHighCols = static_cast<TColumnDescr*>(g_pPtrPool->Alloc(high * sizeof(TColumnDescr))))) {
            HUnlock(m_hDescr);
            return FALSE;
        }
        for (u32 i = 0; i < m_dwDescrCount; ++i)
            if (u32 col = ReadU32LE(d + 8 * i); col >= TABLE_MAX_COLTYPES)
                m_pHighCols[m_dwHighCols++] = {col, ReadU32LE(d + 8 * i + 4)};
        HUnlock(m_hDescr);
        // The sort has to be stable: descriptors of the same column keep their file order, and
        // GetColumnType's search lands on the first of them. An unstable sort could change the
        // type of a column listed twice.
        std::stable_sort(m_pHighCols, m_pHighCols + m_dwHighCols,
                         [](const TColumnDescr& a, const TColumnDescr& b) { return a.dwColumn < b.dwColumn; });
    }
    m_dwFixedRowSize = 0;
    const u32 n = TdtSize(m_rowType);
    if (TdtKind(m_rowType) == TDT_FIXED) {
        m_dwFixedRowSize = n;
    } else if (TdtKind(m_rowType) == TDT_FIXEDCOLS) {
        // Columns 32 and up without a descriptor all have the default type.
        u64 sum = 0;
        bool text = false;
        for (u32 c = 0; c < n && c < TABLE_MAX_COLTYPES; ++c) {
            sum += TdtSize(m_colTypes[c]);
            text = text || TdtKind(m_colTypes[c]) == TDT_TEXT;
        }
        if (n > TABLE_MAX_COLTYPES) {
            // rest counts the columns past the table that have no descriptor of their own. In a
            // row of 40 columns it starts at 8; descriptors for columns 33 and 35 bring it to 6,
            // and these six are added at the default size. Repeated descriptors and columns
            // outside the row are skipped so that no column counts twice.
            u64 rest = n - TABLE_MAX_COLTYPES;
            for (u32 i = 0; i < m_dwHighCols; ++i) {
                if (m_pHighCols[i].dwColumn >= n || (i && m_pHighCols[i].dwColumn == m_pHighCols[i - 1].dwColumn))
                    continue;
                --rest;
                sum += TdtSize(m_pHighCols[i].type);
                text = text || TdtKind(m_pHighCols[i].type) == TDT_TEXT;
            }
            sum += rest * TdtSize(m_defColType);
            text = text || (rest && TdtKind(m_defColType) == TDT_TEXT);
        }
        // A text column adds only its length field to the empty row. A 4-byte number, a 2-byte
        // number and a text cell with a 1-byte length make 7 bytes. Because the text can grow,
        // m_dwFixedRowSize then stays 0 and row sizes must be found by walking the cells.
        m_qwEmptyRow = sum;
        if (!text && sum <= 0xFFFFFFFFull)
            m_dwFixedRowSize = static_cast<u32>(sum);
    }
    return TRUE;
}

TDT CTable::GetColumnType(u32 dwColumn) const
{
    if (dwColumn < TABLE_MAX_COLTYPES)
        return m_colTypes[dwColumn];
    // The search narrows down to the first entry whose column is not below dwColumn. That entry
    // may belong to a higher column or lie past the end of the list, so it is compared once more
    // before its type is used.
    u32 lo = 0, hi = m_dwHighCols;
    while (lo < hi) {
        u32 mid = (lo + hi) / 2;
        if (m_pHighCols[mid].dwColumn < dwColumn)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < m_dwHighCols && m_pHighCols[lo].dwColumn == dwColumn ? m_pHighCols[lo].type : m_defColType;
}

// Gives the column of the last descriptor in file order, which need not be the highest column
// number. TABLE_NONE means there are no descriptors.
u32 CTable::GetLastColumn()
{
    if (!m_dwDescrCount || !m_hDescr)
        return TABLE_NONE;
    const u8* d = static_cast<const u8*>(HLock(m_hDescr));
    u32 col = ReadU32LE(d + 8 * (m_dwDescrCount - 1));
    HUnlock(m_hDescr);
    return col;
}

u32 CTable::EmptySize(u32 dwColumn) const
{
    TDT t = GetColumnType(dwColumn);
    return TdtSize(t);  // k for a text cell's length, n or the width otherwise
}

// ---------------------------------------------------------------- row index

BOOL CTable::SetRowRoom(u32 dwRows)
{
    // The result always leaves at least one spare entry: 511 rows get 512 entries and 512 rows get
    // 1024. Even zero rows get a block, so LockRows has something to lock. The same rule shrinks
    // the block when rows go away.
    u64 want = (static_cast<u64>(dwRows) / kRowStep + 1) * kRowStep;
    if (want * 4 > 0xFFFFFFFFull)
        return FALSE;
    if (want == m_dwRowRoom && m_hRows)
        return TRUE;
    if (!m_hRows) {
        if (!(m_hRows = HAlloc(static_cast<u32>(want * 4))))
            return FALSE;
    } else if (!HRealloc(m_hRows, static_cast<u32>(want * 4))) {
        return FALSE;
    }
    m_dwRowRoom = static_cast<u32>(want);
    return TRUE;
}

void CTable::RowsChangedFrom(u32 dwRow)
{
    // m_dwFirstChanged only moves down between two index writes. WriteIndex then sends the
    // positions from there to the end, so several edits need one write that covers them all.
    if (dwRow < m_dwFirstChanged)
        m_dwFirstChanged = dwRow;
    m_bDirty = TRUE;
}

void CTable::SetRowPos(u32 dwRow, u32 dwPos)
{
    u32* rows = LockRows();
    if (rows[dwRow] != dwPos) {
        rows[dwRow] = dwPos;
        RowsChangedFrom(dwRow);
    }
    UnlockRows();
}

// Finds the rows by stepping through the data file from the start, each row's size giving the next
// row's position. This holds only while the rows lie end to end without gaps, which is also why
// the old free list is dropped first.
BOOL CTable::BuildRowIndex()
{
    m_bDirty = TRUE;
    const bool keep = m_dwFlags & (TABLE_WANTINDEX | TABLE_CREATED);
    HFree(m_hFree);
    m_hFree = 0;
    m_dwFreeCount = 0;
    if (!keep) {
        HFree(m_hRows);
        m_hRows = 0;
        m_dwRowRoom = 0;
        m_dwFlags &= ~TABLE_HASINDEX;
    } else if (!SetRowRoom(0)) {
        return FALSE;
    }
    u32 n = 0;
    // pos is 64 bits wide so that a last row ending near 4 GB cannot wrap it back to the start. A
    // size of 0 stops the walk, as it would otherwise stay at the same place forever.
    for (u64 pos = 0; pos < m_dwDataSize; ++n) {
        u64 size = 0;
        if (!RowSizeAt(static_cast<u32>(pos), &size) || size == 0)
            return FALSE;
        if (keep) {
            if (!SetRowRoom(n + 1))
                return FALSE;
            LockRows()[n] = static_cast<u32>(pos);
            UnlockRows();
        }
        pos += size;
    }
    // The row count and the flag are set only after the whole file has been walked, so a failed
    // walk leaves the old count in force and RowPos does not use a half-filled list.
    m_dwRowCount = n;
    if (keep) {
        m_dwFlags |= TABLE_HASINDEX;
        m_dwFirstChanged = 0;
    }
    return TRUE;
}

BOOL CTable::EnsureRowIndex()
{
    if (m_dwFlags & TABLE_HASINDEX)
        return TRUE;
    // A data file that cannot be walked keeps the table as it was: a wanted
    // index that cannot be built would make it unopenable.
    const u32 flags = m_dwFlags;
    // BuildRowIndex raises m_bDirty before it knows whether the walk succeeds. The old value is
    // put back on failure together with the flags, so that an unchanged index is not written
    // because of the attempt.
    const BOOL dirty = m_bDirty;
    m_dwFlags |= TABLE_WANTINDEX;
    if (BuildRowIndex())
        return TRUE;
    m_dwFlags = flags;
    m_bDirty = dirty;
    return FALSE;
}

// ---------------------------------------------------------------- rows and cells

BOOL CTable::ReadAt(u32 dwPos, void* pBuf, u32 dwCount)
{
    u32 got = 0;
    return m_pDataFile->ReadAt(pBuf, dwPos, dwCount, &got) == ERR_NOERR && got == dwCount;
}

BOOL CTable::WriteAt(u32 dwPos, const void* pBuf, u32 dwCount)
{
    u32 put = 0;
    // A failed write may still have lengthened the file, so the size is asked for again instead of
    // being assumed unchanged. CopyWithin does the same.
    if (m_pDataFile->WriteAt(pBuf, dwPos, dwCount, &put) != ERR_NOERR || put != dwCount) {
        m_dwDataSize = m_pDataFile->GetSize();
        return FALSE;
    }
    if (dwPos + static_cast<u64>(dwCount) > m_dwDataSize)
        m_dwDataSize = dwPos + dwCount;
    return TRUE;
}

BOOL CTable::CopyWithin(u32 dwDest, u32 dwSrc, u64 qwSize)
{
    if (!qwSize || dwDest == dwSrc)
        return TRUE;
    // RewriteRow uses this to shift the end of a row by a few bytes, so source and destination can
    // overlap. The file's own CopyWithin has to cope with that in both directions.
    if (m_pDataFile->CopyWithin(dwDest, dwSrc, static_cast<u32>(qwSize), kCopyBuffer, nullptr) != ERR_NOERR) {
        m_dwDataSize = m_pDataFile->GetSize();
        return FALSE;
    }
    if (dwDest + qwSize > m_dwDataSize)
        m_dwDataSize = static_cast<u32>(dwDest + qwSize);
    return TRUE;
}

BOOL CTable::ReserveOffsets(TRow* pRow, u32 dwCount)
{
    if (dwCount <= pRow->dwRoom)
        return TRUE;
    // Ten more at a time for the short rows tables hold, by half again for
    // long ones so that walking a wide row stays linear.
    u64 room = (static_cast<u64>(dwCount) + 9) / 10 * 10;
    // A first request for 3 entries gives 10. A row with room for 100 that needs 101 would get 110
    // by tens, but half again gives 150, so the larger one is taken. On failure the row keeps its
    // old array and room.
    if (room < pRow->dwRoom + pRow->dwRoom / 2)
        room = pRow->dwRoom + pRow->dwRoom / 2;
    if (room * sizeof(u64) > 0xFFFFFFFFull)
        return FALSE;
    void* p = pRow->pOffsets ? g_pPtrPool->Realloc(pRow->pOffsets, static_cast<u32>(room * sizeof(u64)))
                             : g_pPtrPool->Alloc(static_cast<u32>(room * sizeof(u64)));
    if (!p)
        return FALSE;
    pRow->pOffsets = static_cast<u64*>(p);
    pRow->dwRoom = static_cast<u32>(room);
    return TRUE;
}

// Works out the cell offsets of the row at dwPos. With bToEnd the cells run
// while they begin before qwRowSize; otherwise (a "FIXEDCOLS" row) exactly
// its n cells are walked and the row's size is where they end. Length fields
// come from the row's first bytes when the caller read them (pHead), else
// through a small window, so that a row of short cells costs one read.
BOOL CTable::WalkCells(u32 dwPos, u64 qwRowSize, BOOL bToEnd, TRow* pRow, const u8* pHead, u32 dwHead)
{
    const u64 limit = m_dwDataSize > dwPos ? m_dwDataSize - dwPos : 0;  // a row never passes the file's end
    u8 window[256];
    u64 winStart = 0, winLen = 0;
    u64 off = SizeFieldWidth();
    const u32 fixedCols = TdtKind(m_rowType) == TDT_FIXEDCOLS ? TdtSize(m_rowType) : 0;
    u32 n = 0;
    // Offsets count from the row's first byte and begin behind its size field. With a 2-byte size
    // field and two text cells of 3 and 5 bytes, each with a 1-byte length, they are 2, 6 and 12.
    // The extra last entry is where the last cell ends.
    pRow->dwCells = 0;
    while (bToEnd ? off < qwRowSize : n < fixedCols) {
        // Two more entries than the cells done so far: one for where this cell begins and one for
        // where it ends.
        if (!ReserveOffsets(pRow, n + 2))
            return FALSE;
        pRow->pOffsets[n] = off;
        TDT t = GetColumnType(n);
        u32 k = TdtSize(t);
        u64 size = k;
        if (TdtKind(t) == TDT_TEXT) {
            if (off + k > limit)
                return FALSE;
            if (off + k <= dwHead) {
                size += ReadField(pHead + off, k);
            } else {
                // The window is read again from the current cell whenever the length field is not
                // wholly inside it. The check against limit above makes sure that the file still
                // has those k bytes, and k is at most 4, so the new window always holds the field.
                if (off < winStart || off + k > winStart + winLen) {
                    winStart = off;
                    winLen = limit - off < sizeof window ? limit - off : sizeof window;
                    if (!ReadAt(static_cast<u32>(dwPos + off), window, static_cast<u32>(winLen)))
                        return FALSE;
                }
                size += ReadField(window + (off - winStart), k);
            }
        }
        off += size;
        ++n;
        if (off > limit)
            return FALSE;
    }
    pRow->dwCells = n;
    if (!ReserveOffsets(pRow, n + 1))
        return FALSE;
    // With bToEnd this last offset may differ from qwRowSize, because a cell that begins inside
    // the row can claim to end beyond it. WriteCell compares the two before it changes such a row.
    pRow->pOffsets[n] = off;
    pRow->qwSize = bToEnd ? qwRowSize : off;
    return TRUE;
}

// Takes the cheapest way the row type allows: the stored size field, the size shared by all rows,
// or a walk over the cells. A row that would pass the end of the data file counts as a failure.
BOOL CTable::RowSizeAt(u32 dwPos, u64* pSize)
{
    u32 k = SizeFieldWidth();
    if (k) {
        u8 f[4];
        if (dwPos + static_cast<u64>(k) > m_dwDataSize || !ReadAt(dwPos, f, k))
            return FALSE;
        *pSize = k + static_cast<u64>(ReadField(f, k));
    } else if (u32 fixed = FixedRowSize()) {
        *pSize = fixed;
    } else {
        // The walk fills a row of its own and leaves m_cur alone. RewriteRow depends on this: it
        // may build the index while it still needs the current row's offsets.
        TRow scratch;
        BOOL ok = WalkCells(dwPos, 0, FALSE, &scratch);
        *pSize = scratch.qwSize;
        g_pPtrPool->Free(scratch.pOffsets);
        if (!ok)
            return FALSE;
    }
    return dwPos + *pSize <= m_dwDataSize;
}

// The row number equal to the count is allowed and gives the end of the data. With an index the
// position is looked up; with a common size of 7 bytes row 3 starts at 21; otherwise the sizes of
// the rows before it are added up.
BOOL CTable::RowPos(u32 dwRow, u32* pPos)
{
    if (dwRow > m_dwRowCount)
        return FALSE;
    if (dwRow == m_dwRowCount) {
        *pPos = m_dwDataSize;
        return TRUE;
    }
    if (m_dwFlags & TABLE_HASINDEX) {
        *pPos = LockRows()[dwRow];
        UnlockRows();
        return TRUE;
    }
    if (u32 fixed = FixedRowSize()) {
        u64 pos = static_cast<u64>(fixed) * dwRow;
        *pPos = static_cast<u32>(pos);
        return pos <= m_dwDataSize;
    }
    u64 pos = 0;
    u32 r = 0;
    if (m_cur.dwRow != TABLE_NONE && m_cur.dwRow < dwRow) {
        r = m_cur.dwRow + 1;
        pos = m_cur.dwPos + m_cur.qwSize;
    }
    for (; r < dwRow; ++r) {
        u64 size = 0;
        if (pos >= m_dwDataSize || !RowSizeAt(static_cast<u32>(pos), &size))
            return FALSE;
        pos += size;
    }
    *pPos = static_cast<u32>(pos);
    return pos <= m_dwDataSize;
}

BOOL CTable::LoadRow(u32 dwRow)
{
    if (dwRow == m_cur.dwRow)
        return TRUE;
    // The old row is forgotten before anything can fail, and m_cur.dwRow is set only at the very
    // end. A failed load therefore leaves no current row instead of a mixture of two.
    ForgetRow();
    u32 pos = 0;
    if (dwRow >= m_dwRowCount || !RowPos(dwRow, &pos))
        return FALSE;
    // One read of the row's first bytes gives its size field, its length
    // fields and, for a short row, the whole row.
    if (!m_cur.pBytes && !(m_cur.pBytes = static_cast<u8*>(g_pPtrPool->Alloc(ROW_CACHE))))
        return FALSE;
    const u32 head = m_dwDataSize - pos < ROW_CACHE ? m_dwDataSize - pos : ROW_CACHE;
    if (head && !ReadAt(pos, m_cur.pBytes, head))
        return FALSE;
    const u32 k = SizeFieldWidth();
    u64 size = 0;
    BOOL ok;
    if (TdtKind(m_rowType) == TDT_FIXEDCOLS) {
        ok = WalkCells(pos, 0, FALSE, &m_cur, m_cur.pBytes, head);
    } else if (k) {
        ok = k <= head;
        if (ok) {
            size = k + static_cast<u64>(ReadField(m_cur.pBytes, k));
            ok = pos + size <= m_dwDataSize && WalkCells(pos, size, TRUE, &m_cur, m_cur.pBytes, head);
        }
    } else {
        ok = RowSizeAt(pos, &size) && WalkCells(pos, size, TRUE, &m_cur, m_cur.pBytes, head);
    }
    if (!ok || pos + m_cur.qwSize > m_dwDataSize)
        return FALSE;
    m_cur.dwRow = dwRow;
    m_cur.dwPos = pos;
    // dwBytes is set only if pBytes holds the complete row; 0 sends later reads to the file. Rows
    // of a fixed byte size are never marked as held here.
    m_cur.dwBytes = m_cur.qwSize <= head && TdtKind(m_rowType) != TDT_FIXED ? static_cast<u32>(m_cur.qwSize) : 0;
    return TRUE;
}

u32 CTable::GetCellCount(u32 dwRow) { return LoadRow(dwRow) ? m_cur.dwCells : 0; }

u32 CTable::GetCellSize(u32 dwRow, u32 dwColumn)
{
    if (!LoadRow(dwRow) || dwColumn >= m_cur.dwCells)
        return 0;
    // The space between two offsets includes a text cell's length field, which is taken off below.
    // A cell from 2 to 6 with a 1-byte length has a size of 3. A missing cell and an empty one
    // both give 0.
    u64 size = m_cur.pOffsets[dwColumn + 1] - m_cur.pOffsets[dwColumn];
    TDT t = GetColumnType(dwColumn);
    if (TdtKind(t) == TDT_TEXT)
        size -= TdtSize(t);
    return size > 0xFFFFFFFFull ? 0xFFFFFFFF : static_cast<u32>(size);
}

u32 CTable::ReadCell(u32 dwRow, u32 dwColumn, void* pBuf, i32 nSize)
{
    if (nSize == 0 || !LoadRow(dwRow) || dwColumn >= m_cur.dwCells)
        return 0;
    // The stored length comes from the offsets worked out when the row
    // became current, so a read is a single transfer.
    TDT t = GetColumnType(dwColumn);
    u64 start = m_cur.pOffsets[dwColumn], stored = m_cur.pOffsets[dwColumn + 1] - start;
    if (TdtKind(t) == TDT_TEXT) {
        start += TdtSize(t);
        stored -= TdtSize(t);
    }
    if (stored == 0)
        return 0;
    // A negative nSize asks for the whole cell, so pBuf must then be large enough for it. A
    // positive one cuts the read: 2 bytes asked from a 5-byte cell return 2.
    u64 n = nSize > 0 && static_cast<u64>(nSize) < stored ? static_cast<u64>(nSize) : stored;
    if (start + n <= m_cur.dwBytes) {
        MemCpy(pBuf, m_cur.pBytes + start, static_cast<u32>(n));
        return static_cast<u32>(n);
    }
    u64 at = m_cur.dwPos + start;
    if (at + n > m_dwDataSize || n > 0xFFFFFFFFull)
        return 0;
    return ReadAt(static_cast<u32>(at), pBuf, static_cast<u32>(n)) ? static_cast<u32>(n) : 0;
}

i32 CTable::GetText(u32 dwRow, u32 dwColumn, char* pBuf, i32 nSize)
{
    if (nSize == 0)
        return 0;
    TDT t = GetColumnType(dwColumn);
    // Cells that are not numbers are copied as stored, and no terminating zero is added. Only the
    // number path below ends the text with a zero and counts that zero in its result.
    if (TdtKind(t) != TDT_INTEGER)
        return static_cast<i32>(ReadCell(dwRow, dwColumn, pBuf, nSize));
    // The unused high bytes stay 0, so numbers of 1 and 2 bytes are read as unsigned: a stored
    // byte 0xFF gives 255. A 4-byte number keeps its sign.
    u8 raw[4] = {};
    u32 w = TdtSize(t);
    if (ReadCell(dwRow, dwColumn, raw, static_cast<i32>(w)) != w)
        return 0;
    char text[NUMTEXT_MAX];
    NumToText(static_cast<i32>(ReadU32LE(raw)), text);
    u32 len = StrLen(text);
    // Any negative size is taken as -1: the text of a number is bounded.
    if (nSize > 0 && static_cast<u32>(nSize) < len + 1)
        len = static_cast<u32>(nSize) - 1;
    MemCpy(pBuf, text, len);
    pBuf[len] = 0;
    return static_cast<i32>(len + 1);
}

i32 CTable::GetNumber(u32 dwRow, u32 dwColumn)
{
    TDT t = GetColumnType(dwColumn);
    if (TdtKind(t) == TDT_INTEGER) {
        u8 raw[4] = {};
        u32 w = TdtSize(t);
        return ReadCell(dwRow, dwColumn, raw, static_cast<i32>(w)) == w ? static_cast<i32>(ReadU32LE(raw)) : 0;
    }
    char text[16];
    // Fifteen bytes leave room for the zero that TextToNum needs, as stored text may have none. A
    // missing or empty cell reads as an empty text.
    u32 n = ReadCell(dwRow, dwColumn, text, 15);
    text[n] = 0;
    return TextToNum(text);
}

i32 CTable::SetText(u32 dwRow, u32 dwColumn, const char* pText, u32 dwLength)
{
    if (dwLength == 0xFFFFFFFF)
        dwLength = StrLen(pText);
    TDT t = GetColumnType(dwColumn);
    if (TdtKind(t) != TDT_INTEGER)
        return static_cast<i32>(WriteCell(dwRow, dwColumn, pText, dwLength));
    // A number is taken from at most the first 15 characters, copied so that they can be ended
    // with a zero. The result is the count of characters used, not the bytes stored in the cell.
    u32 m = dwLength < 15 ? dwLength : 15;
    char text[16];
    MemCpy(text, pText, m);
    text[m] = 0;
    u8 raw[4];
    // The low byte comes first, so writing only w bytes keeps the low part of the number: 300 put
    // into a 1-byte cell is stored as 44. SetNumber cuts in the same way.
    WriteU32LE(raw, static_cast<u32>(TextToNum(text)));
    u32 w = TdtSize(t);
    return WriteCell(dwRow, dwColumn, raw, w) == w ? static_cast<i32>(m) : 0;
}

BOOL CTable::SetNumber(u32 dwRow, u32 dwColumn, i32 nValue)
{
    TDT t = GetColumnType(dwColumn);
    if (TdtKind(t) == TDT_INTEGER) {
        u8 raw[4];
        WriteU32LE(raw, static_cast<u32>(nValue));
        u32 w = TdtSize(t);
        return WriteCell(dwRow, dwColumn, raw, w) == w;
    }
    char text[NUMTEXT_MAX];
    NumToText(nValue, text);
    // The terminating zero is stored with the digits, unlike in SetText with a length found by
    // StrLen. TRUE requires the text and its zero to fit, since WriteCell returns the shortened
    // length for a cell that is too narrow.
    u32 len = StrLen(text) + 1;
    return WriteCell(dwRow, dwColumn, text, len) == len;
}

// ---------------------------------------------------------------- space

u32 CTable::FindSpace(u64 qwSize, BOOL* pOk)
{
    // The first free extent that is long enough is chosen, otherwise the end of the data. Nothing
    // is reserved here: the extent stays in the list until the caller has written the row and
    // calls TakeExtent.
    u32 at = m_dwDataSize;
    if (m_hFree && m_dwFreeCount) {
        const auto* pairs = static_cast<const TExtent*>(HLock(m_hFree));
        for (u32 i = 0; i < m_dwFreeCount; ++i)
            if (pairs[i].dwLength >= qwSize) {
                at = pairs[i].dwStart;
                break;
            }
        HUnlock(m_hFree);
    }
    *pOk = at + qwSize <= k4G;
    return at;
}

BOOL CTable::CanGrowInPlace(u32 dwRow, u64 qwGrowth)
{
    // The row must be the current one, as its position and size come from m_cur. Without an index
    // rows lie in file order, so only the last one can grow where it is.
    const u64 end = m_cur.dwPos + m_cur.qwSize;
    if (!(m_dwFlags & TABLE_HASINDEX))
        return dwRow + 1 == m_dwRowCount;
    if (end >= m_dwDataSize)
        return TRUE;  // no row lies after it
    // The bytes after the row must be a free extent of at least the growth,
    // and no row may begin inside the grown row.
    u64 next = k4G;
    // The index follows row numbers, not file order, so the whole list is searched for the nearest
    // row behind this one. For a row from 100 to 120 with the next row at 150, a growth of 30
    // passes if a free extent of 30 bytes starts at 120; a growth of 31 does not.
    const u32* rows = LockRows();
    for (u32 i = 0; i < m_dwRowCount; ++i)
        if (rows[i] > m_cur.dwPos && rows[i] < next)
            next = rows[i];
    UnlockRows();
    if (next == k4G)
        return TRUE;
    if (next < end + qwGrowth || !m_hFree)
        return FALSE;
    const auto* pairs = static_cast<const TExtent*>(HLock(m_hFree));
    u32 i = FindExtent(pairs, m_dwFreeCount, static_cast<u32>(end));
    BOOL ok = i < m_dwFreeCount && pairs[i].dwStart == end && pairs[i].dwLength >= qwGrowth;
    HUnlock(m_hFree);
    return ok;
}

BOOL CTable::FreeExtent(u32 dwStart, u64 qwLength)
{
    if (!qwLength)
        return TRUE;
    m_bDirty = TRUE;
    return AddExtent(&m_hFree, &m_dwFreeCount, dwStart, static_cast<u32>(qwLength), kFreeStep);
}

BOOL CTable::TakeExtent(u32 dwStart, u64 qwLength)
{
    if (!qwLength || !m_dwFreeCount)
        return TRUE;
    // Space that no free extent overlaps changes nothing to write back (a
    // row growing at the file's end).
    const auto* pairs = static_cast<const TExtent*>(HLock(m_hFree));
    u32 i = FindExtent(pairs, m_dwFreeCount, dwStart);
    // Space can overlap the list in two ways: the extent before it reaches past its start, or the
    // next one begins before its end. With {100, 50} free, taking space from 150 on touches
    // neither, because the extent ends exactly there.
    const bool before = i > 0 && pairs[i - 1].dwStart + static_cast<u64>(pairs[i - 1].dwLength) > dwStart;
    const bool at = i < m_dwFreeCount && pairs[i].dwStart < dwStart + qwLength;
    HUnlock(m_hFree);
    if (!before && !at)
        return TRUE;
    m_bDirty = TRUE;
    return RemoveExtent(&m_hFree, &m_dwFreeCount, dwStart, static_cast<u32>(qwLength), kFreeStep);
}

void CTable::CutTail()
{
    if (!m_dwFreeCount || !m_hFree)
        return;
    const auto* pairs = static_cast<const TExtent*>(HLock(m_hFree));
    // One look at the last extent is enough: extents neither overlap nor touch, so once it is cut
    // off the one before cannot reach the new end. With 500 bytes of data and a last extent of
    // {450, 50}, the file is cut to 450 and the extent removed.
    TExtent last = pairs[m_dwFreeCount - 1];
    HUnlock(m_hFree);
    if (last.dwStart + static_cast<u64>(last.dwLength) < m_dwDataSize)
        return;
    if (last.dwStart < m_dwDataSize && FileTruncateAt(m_pDataFile, last.dwStart) != ERR_NOERR)
        return;  // the extent stays free inside the file
    if (last.dwStart < m_dwDataSize)
        m_dwDataSize = last.dwStart;
    RemoveExtent(&m_hFree, &m_dwFreeCount, last.dwStart, last.dwLength, kFreeStep);
    m_bDirty = TRUE;
}

// ---------------------------------------------------------------- writing

BOOL CTable::AppendRow(u32 dwColumn, const void* pBytes, u32 dwLength, BOOL bWithCell)
{
    // Lays the row out, writes it to free space, enters it in the index and only then raises the
    // row count. A failure before that leaves the count as it was, so the bytes or the index entry
    // already written belong to no row.
    const u32 k = SizeFieldWidth();
    const u32 kind = TdtKind(m_rowType), n = TdtSize(m_rowType);
    // A cell in column 3 of a text row makes four cells, the first three empty. A row of fixed
    // columns always gets all its n cells, wherever the written one is.
    u64 cols = bWithCell ? static_cast<u64>(dwColumn) + 1 : 0;
    if (kind == TDT_FIXEDCOLS && cols < n)
        cols = n;
    // A row of fixed columns needs its cells worked out only up to the one
    // written (the empty row's size is known): a row of many columns then
    // costs no walk over all of them.
    const u64 walk = kind == TDT_FIXEDCOLS ? (bWithCell ? dwColumn + 1ull : 0) : cols;
    TRow row;
    row.dwCells = 0;
    u64 off = k;
    for (u32 c = 0; c < walk; ++c) {
        if (!ReserveOffsets(&row, c + 2)) {
            g_pPtrPool->Free(row.pOffsets);
            return FALSE;
        }
        row.pOffsets[c] = off;
        off += EmptySize(c);
        if (bWithCell && c == dwColumn && TdtKind(GetColumnType(c)) == TDT_TEXT)
            off += dwLength;
        if (off > k4G)
            break;
    }
    const bool partial = walk < cols;
    // For 1000 columns of 2 bytes and a write to column 3, only four offsets are worked out and
    // the size of 2000 comes from m_qwEmptyRow. The last offset is then the end of the row instead
    // of the end of cell 3, so these offsets cannot be kept for later reads.
    if (partial)
        off = m_qwEmptyRow + (bWithCell && TdtKind(GetColumnType(dwColumn)) == TDT_TEXT ? dwLength : 0);
    u64 size = off;
    if (kind == TDT_FIXED)
        size = off <= n ? n : k4G;  // the row's cells must fit its n bytes
    // A row size field covers the content without itself: with a 1-byte field the content may have
    // 255 bytes and the whole row 256. A layout that broke off above, or a fixed row that is too
    // small for its cells, also ends here.
    if (size >= k4G || (k && size - k > FieldMax(k)) || !ReserveOffsets(&row, static_cast<u32>(partial ? walk : cols) + 1)) {
        g_pPtrPool->Free(row.pOffsets);
        return FALSE;
    }
    row.dwCells = static_cast<u32>(partial ? walk : cols);
    row.pOffsets[row.dwCells] = off;
    row.qwSize = size;

    BOOL ok = TRUE;
    u32 pos = FindSpace(size, &ok);
    // A row placed before the end of the data no longer lies in file order, so an index must exist
    // first. Building it drops the free list, hence the second search for space.
    if (ok && !(m_dwFlags & TABLE_HASINDEX) && pos < m_dwDataSize) {
        if (EnsureRowIndex())
            pos = FindSpace(size, &ok);
        else
            ok = FALSE;
    }
    // The row goes out in pieces of at most kAppendPiece bytes (one piece for
    // any usual row): empty cells are zeros (a length of 0, a number 0), the
    // written cell its bytes. A row that a damaged index makes huge never
    // needs a buffer of its size.
    const u64 piece = size < kAppendPiece ? size : kAppendPiece;
    u8* buf = ok && size ? static_cast<u8*>(g_pPtrPool->Alloc(static_cast<u32>(piece))) : nullptr;
    if (!ok || (size && !buf)) {
        g_pPtrPool->Free(row.pOffsets);
        return FALSE;
    }
    // Holds two separate fields: bytes 0 to 3 are for the row's size, bytes 4 to 7 for the length
    // of the written cell. They are placed independently, as they can fall into different pieces.
    u8 head[8];
    u32 headLen = 0;
    u64 cellAt = 0;
    if (k)
        WriteField(head, k, static_cast<u32>(size - k));
    if (bWithCell) {
        const TDT t = GetColumnType(dwColumn);
        cellAt = row.pOffsets[dwColumn];
        if (TdtKind(t) == TDT_TEXT) {
            WriteField(head + 4, TdtSize(t), dwLength);
            headLen = TdtSize(t);
        }
    }
    // The part of [from, from + len) of the row that [at, at + n) of src covers.
    auto place = [](u8* dst, u64 from, u64 len, const void* src, u64 at, u64 n) {
        // For the piece from 65536 on and a source of 10 bytes at 65530, lo is 65536 and hi is
        // 65540: the last 4 bytes of the source go to the start of the buffer. The first 6 went
        // out with the piece before.
        const u64 lo = at > from ? at : from, hi = at + n < from + len ? at + n : from + len;
        if (lo < hi)
            MemCpy(dst + (lo - from), static_cast<const u8*>(src) + (lo - at), static_cast<u32>(hi - lo));
    };
    for (u64 from = 0; ok && from < size; from += piece) {
        const u64 len = size - from < piece ? size - from : piece;
        // The buffer is used again for each piece, so it must be cleared each time, or bytes of
        // the piece before would appear in cells that should be empty.
        MemSet(buf, 0, static_cast<u32>(len));
        place(buf, from, len, head, 0, k);
        if (bWithCell) {
            place(buf, from, len, head + 4, cellAt, headLen);
            if (dwLength)
                place(buf, from, len, pBytes, cellAt + headLen, dwLength);
        }
        ok = WriteAt(static_cast<u32>(pos + from), buf, static_cast<u32>(len));
    }
    if (ok && (m_dwFlags & TABLE_HASINDEX)) {
        ok = SetRowRoom(m_dwRowCount + 1);
        if (ok) {
            LockRows()[m_dwRowCount] = pos;
            UnlockRows();
            RowsChangedFrom(m_dwRowCount);
        }
    }
    if (ok)
        ok = TakeExtent(pos, size);
    if (!ok) {
        g_pPtrPool->Free(buf);
        g_pPtrPool->Free(row.pOffsets);
        ForgetRow();
        return FALSE;
    }
    ++m_dwRowCount;
    m_bDirty = TRUE;
    // The new row becomes the current one. Its offset array passes to m_cur and must not be freed
    // here, while the old array is freed and the old byte buffer is kept for the new row.
    g_pPtrPool->Free(m_cur.pOffsets);
    row.pBytes = m_cur.pBytes;
    m_cur = row;
    m_cur.dwRow = m_dwRowCount - 1;
    m_cur.dwPos = pos;
    m_cur.dwBytes = 0;
    if (!m_cur.pBytes)
        m_cur.pBytes = static_cast<u8*>(g_pPtrPool->Alloc(ROW_CACHE));
    if (m_cur.pBytes && size <= ROW_CACHE) {
        // buf holds only the last piece written, so this copy is right only while ROW_CACHE does
        // not exceed kAppendPiece and such a row goes out as one piece.
        MemCpy(m_cur.pBytes, buf, static_cast<u32>(size));
        m_cur.dwBytes = static_cast<u32>(size);
    }
    g_pPtrPool->Free(buf);
    if (kind == TDT_FIXED || partial)
        ForgetRow();  // its cells are worked out when it is next used
    return TRUE;
}

BOOL CTable::GapFits(u32 dwRow) const
{
    // Each row of the gap takes at least its empty size in the data file, so
    // a row that neither the row count, the row index nor the file's 32-bit
    // positions could reach is refused before the first row is appended (a
    // row number that came from a negative one would otherwise fill the disk
    // row after row until something gave way).
    if (dwRow == TABLE_NONE)
        return FALSE;
    const u32 kind = TdtKind(m_rowType);
    const u64 empty = kind == TDT_FIXEDCOLS ? m_qwEmptyRow : kind == TDT_FIXED ? TdtSize(m_rowType) : SizeFieldWidth();
    // The caller must pass a row number not below the count, or this would wrap. With 10 rows and
    // a write to row 13, three rows are missing and the written one makes four, so four empty rows
    // must fit into what is left below 4 GB.
    const u64 rows = static_cast<u64>(dwRow) - m_dwRowCount;
    if (empty && rows + 1 > (k4G - 1 - m_dwDataSize) / empty)
        return FALSE;
    return !(m_dwFlags & TABLE_HASINDEX) || (static_cast<u64>(dwRow) / kRowStep + 1) * kRowStep * 4 <= 0xFFFFFFFFull;
}

BOOL CTable::ColumnFits(u32 dwColumn) const
{
    // Every cell takes at least one byte, so the cells up to this column
    // take at least its number + 1: a column that no row of the type can
    // hold is refused before its missing cells are worked out one by one
    // (column -1 of a script would otherwise be walked four billion times).
    const u64 cells = static_cast<u64>(dwColumn) + 1;
    // With a 1-byte row size field at most 255 cells can fit, so column 254 is the last one let
    // through. The sum above is made in 64 bits so that column 0xFFFFFFFF does not wrap to 0
    // cells.
    const u32 k = SizeFieldWidth();
    switch (TdtKind(m_rowType)) {
    case TDT_TEXT: return cells <= FieldMax(k) && k + cells < k4G;
    case TDT_FIXED: return cells <= TdtSize(m_rowType);
    default: return cells < k4G;
    }
}

// Stores a cell and returns how many bytes of pBytes it kept, which can be fewer than given. 0
// stands for a failure and also for an empty write. Missing rows and columns before the cell are
// created empty.
u32 CTable::WriteCell(u32 dwRow, u32 dwColumn, const void* pBytes, u32 dwLength)
{
    if (!m_bIndexRead)
        return 0;
    const u32 rowKind = TdtKind(m_rowType), n = TdtSize(m_rowType);
    if ((rowKind == TDT_FIXEDCOLS && dwColumn >= n) || !ColumnFits(dwColumn))
        return 0;
    if (dwRow > m_dwRowCount && !GapFits(dwRow))
        return 0;
    while (dwRow > m_dwRowCount) {
        // Rows added before a failure stay in the table. Finish is called even then, so that the
        // index file records them, and the searches have been told of each one as it came.
        if (!AppendRow(0, nullptr, 0, FALSE))
            return Finish(FALSE);
        Notify(&CTableSearch::OnRowAdded, m_dwRowCount - 1);
    }
    const TDT t = GetColumnType(dwColumn);
    const u32 k = TdtKind(t) == TDT_TEXT ? TdtSize(t) : 0;
    u32 L = dwLength;
    // Input that is too long is cut, not refused: 300 bytes for a text cell with a 1-byte length
    // become 255, and a cell of fixed width takes at most its width.
    u64 cap = k ? FieldMax(k) : TdtSize(t);
    if (L > cap)
        L = static_cast<u32>(cap);
    if (dwRow == m_dwRowCount) {
        if (!AppendRow(dwColumn, pBytes, L, TRUE))
            return Finish(FALSE);
        Notify(&CTableSearch::OnRowAdded, dwRow);
        return Finish(TRUE) ? L : 0;
    }
    if (!LoadRow(dwRow))
        return 0;
    const u64 e = m_cur.pOffsets[m_cur.dwCells];
    // A row whose cells do not end where the row does is damaged; it is
    // left alone rather than written through.
    if (rowKind == TDT_FIXED ? e > m_cur.qwSize : e != m_cur.qwSize)
        return 0;
    const u64 newCell = k ? k + static_cast<u64>(L) : TdtSize(t);
    u64 newEnd, add = 0;
    if (dwColumn < m_cur.dwCells) {
        // The old cell's space is taken out and the new one's put in. With offsets 2, 6, 12 and 5
        // bytes written to the first cell, the row ends at 12 - 4 + 6 = 14.
        newEnd = e - (m_cur.pOffsets[dwColumn + 1] - m_cur.pOffsets[dwColumn]) + newCell;
    } else {
        for (u32 c = m_cur.dwCells; c < dwColumn; ++c)
            add += EmptySize(c);
        newEnd = e + add + newCell;
    }
    // An empty text cell that stays empty needs no write. Number and fixed-width cells never
    // change their size, so for an existing one of these an empty write leaves the old value as it
    // is.
    if (newEnd == e && L == 0)
        return 0;
    const u32 rk = SizeFieldWidth();
    u64 newSize = newEnd;
    if (rowKind == TDT_FIXED && newEnd > n)
        return 0;
    if (rowKind == TDT_FIXED)
        newSize = n;
    if ((rk && newSize - rk > FieldMax(rk)) || newSize >= k4G)
        return 0;
    u32 pos = m_cur.dwPos;
    // A row that shrinks or keeps its size stays where it is. One that grows moves only if the
    // space behind it cannot be used.
    if (newSize > m_cur.qwSize && !CanGrowInPlace(dwRow, newSize - m_cur.qwSize)) {
        BOOL ok = TRUE;
        pos = FindSpace(newSize, &ok);
        if (!ok)
            return 0;
    }
    if (!RewriteRow(dwRow, pos, dwColumn, pBytes, L))
        return Finish(FALSE);
    Notify(&CTableSearch::OnRowChanged, dwRow);
    return Finish(TRUE) ? L : 0;
}

BOOL CTable::RewriteRow(u32 dwRow, u32 dwPos, u32 dwColumn, const void* pBytes, u32 dwLength)
{
    const TDT t = GetColumnType(dwColumn);
    const u32 k = TdtKind(t) == TDT_TEXT ? TdtSize(t) : 0, w = TdtSize(t);
    // The row is treated as three parts: the cells before the written one, the cell itself and the
    // tail behind it. All offsets below count from the row's start, so the same numbers serve for
    // the old and the new position.
    const u32 m = m_cur.dwCells, oldPos = m_cur.dwPos;
    const u64 oldSize = m_cur.qwSize, e = m_cur.pOffsets[m];
    const u64 newCell = k ? k + static_cast<u64>(dwLength) : w;
    const bool existing = dwColumn < m;
    const u64 cellAt = existing ? m_cur.pOffsets[dwColumn] : e;
    u64 add = 0;
    for (u32 c = m; c < dwColumn; ++c)
        add += EmptySize(c);
    // A new column goes behind the last cell and the empty cells that fill the gap. Writing column
    // 4 of a row with two cells ending at 12, where an empty cell takes 1 byte, gives add = 2 and
    // newAt = 14.
    const u64 newAt = existing ? cellAt : e + add;
    const u64 tailFrom = existing ? m_cur.pOffsets[dwColumn + 1] : e;
    const u64 newTail = newAt + newCell;
    const u64 newEnd = newTail + (e - tailFrom);
    const bool fixedRow = TdtKind(m_rowType) == TDT_FIXED;
    const u64 newSize = fixedRow ? oldSize : newEnd;
    const u32 rk = SizeFieldWidth();

    // Without an index a row's place follows from the sizes of those before it, so a move or a new
    // size needs stored positions first. This comes before any write to the data file, while the
    // rows can still be walked.
    if ((dwPos != oldPos || newSize != oldSize) && !EnsureRowIndex())
        return FALSE;
    const bool inPlace = dwPos == oldPos;
    // Writing in place destroys the old row as it goes, so m_bValid is down until the new one is
    // complete, and a write that fails halfway leaves it FALSE. A row that moves keeps its old
    // bytes until the index points to the new ones.
    if (inPlace)
        m_bValid = FALSE;

    // The cell's bytes: its length field, the bytes, zeros to its width (a
    // number or a "FIXED" cell is written whole, so what the file held there
    // never shows through).
    u8* cell = static_cast<u8*>(g_pPtrPool->Alloc(static_cast<u32>(newCell)));
    if (!cell)
        return FALSE;
    MemSet(cell, 0, static_cast<u32>(newCell));
    if (k)
        WriteField(cell, k, dwLength);
    if (dwLength)
        MemCpy(cell + k, pBytes, dwLength);

    BOOL ok = TRUE;
    // The short way needs the complete old row in memory and a new one that fits image. It also
    // refreshes pBytes, so the row can be read afterwards without going to the file.
    const bool whole = !fixedRow && m_cur.dwBytes == oldSize && newSize <= ROW_CACHE;
    if (whole) {
        // The row is at hand: its new image goes out in one transfer.
        u8 image[ROW_CACHE];
        const u8* old = m_cur.pBytes;
        MemCpy(image, old, static_cast<u32>(existing ? cellAt : e));
        MemSet(image + e, 0, static_cast<u32>(existing ? 0 : add));
        MemCpy(image + newAt, cell, static_cast<u32>(newCell));
        MemCpy(image + newTail, old + tailFrom, static_cast<u32>(e - tailFrom));
        if (rk)
            WriteField(image, rk, static_cast<u32>(newSize - rk));
        ok = WriteAt(dwPos, image, static_cast<u32>(newSize));
        if (ok)
            MemCpy(m_cur.pBytes, image, static_cast<u32>(newSize));
        g_pPtrPool->Free(cell);
        if (!ok) {
            ForgetRow();
            return FALSE;
        }
    }
    if (!whole && !inPlace)
        ok = CopyWithin(dwPos, oldPos, existing ? cellAt : e);  // the cells before it
    // The tail must move before the cell is written. If a cell from 2 to 6 grows to 6 bytes in
    // place, it covers the bytes up to 8 and would overwrite the first two bytes of the tail.
    if (!whole && ok && tailFrom < e)
        ok = CopyWithin(static_cast<u32>(dwPos + newTail), static_cast<u32>(oldPos + tailFrom), e - tailFrom);
    if (!whole && ok && add) {
        u8 zeros[256] = {};
        for (u64 at = e; ok && at < e + add; at += sizeof zeros) {
            u64 chunk = e + add - at < sizeof zeros ? e + add - at : sizeof zeros;
            ok = WriteAt(static_cast<u32>(dwPos + at), zeros, static_cast<u32>(chunk));
        }
    }
    if (!whole && ok)
        ok = WriteAt(static_cast<u32>(dwPos + newAt), cell, static_cast<u32>(newCell));
    if (!whole && ok && fixedRow && newEnd < e) {
        // Cells that moved down leave zeros behind, which read as empty cells.
        u8 zeros[256] = {};
        for (u64 at = newEnd; ok && at < e; at += sizeof zeros) {
            u64 chunk = e - at < sizeof zeros ? e - at : sizeof zeros;
            ok = WriteAt(static_cast<u32>(dwPos + at), zeros, static_cast<u32>(chunk));
        }
    }
    if (!whole) {
        g_pPtrPool->Free(cell);
        // The size field comes after the cells. A moved row got its first bytes by copying, so
        // until this write it still carries the old size.
        if (ok && rk) {
            u8 f[4];
            WriteField(f, rk, static_cast<u32>(newSize - rk));
            ok = WriteAt(dwPos, f, rk);
        }
        if (!ok) {
            ForgetRow();
            return FALSE;
        }
        m_cur.dwBytes = 0;  // the copy no longer holds the row
    } else {
        m_cur.dwBytes = static_cast<u32>(newSize);
    }
    m_bValid = TRUE;
    // A row of fixed byte size never changes its size, so WriteCell never moves it. There is no
    // position or extent to record, and it can return here.
    if (fixedRow) {
        ForgetRow();  // its cells run on to its n bytes: worked out again
        return TRUE;
    }

    // The row's new layout.
    const i64 delta = static_cast<i64>(newTail) - static_cast<i64>(tailFrom);
    // Only the offsets behind the written cell move, all by the same amount. If the first cell of
    // 2, 6, 12 grows by 2 bytes, the result is 2, 8, 14.
    if (existing) {
        for (u32 c = dwColumn + 1; c <= m; ++c)
            m_cur.pOffsets[c] = static_cast<u64>(static_cast<i64>(m_cur.pOffsets[c]) + delta);
    } else {
        if (!ReserveOffsets(&m_cur, dwColumn + 2)) {
            ForgetRow();
            return FALSE;
        }
        u64 at = e;
        for (u32 c = m; c < dwColumn; ++c) {
            m_cur.pOffsets[c] = at;
            at += EmptySize(c);
        }
        m_cur.pOffsets[dwColumn] = newAt;
        m_cur.pOffsets[dwColumn + 1] = newTail;
        m_cur.dwCells = dwColumn + 1;
    }
    m_cur.dwPos = dwPos;
    m_cur.qwSize = newSize;
    if (dwPos == oldPos && newSize == oldSize)
        return TRUE;
    if (m_dwFlags & TABLE_HASINDEX)
        SetRowPos(dwRow, dwPos);
    // The lists are changed only after the row's bytes are in place. A move frees the whole old
    // space and takes the new one, a shorter row frees its end, and a longer one takes the bytes
    // behind it. CutTail then gives up free space at the file's end.
    if (dwPos != oldPos)
        ok = FreeExtent(oldPos, oldSize) && TakeExtent(dwPos, newSize);
    else if (newSize < oldSize)
        ok = FreeExtent(static_cast<u32>(dwPos + newSize), oldSize - newSize);
    else
        ok = TakeExtent(static_cast<u32>(dwPos + oldSize), newSize - oldSize);
    CutTail();
    return ok;
}

BOOL CTable::DeleteRow(u32 dwRow)
{
    // The row is loaded because its position and size are needed to free its space after its index
    // entry is gone.
    if (!m_bIndexRead || dwRow >= m_dwRowCount || !LoadRow(dwRow))
        return FALSE;
    const u32 pos = m_cur.dwPos;
    const u64 size = m_cur.qwSize;
    // The last row can go without an index, since the others still lie end to end. Any other row
    // leaves a gap that only stored positions can skip.
    if (dwRow + 1 != m_dwRowCount) {
        if (!EnsureRowIndex())
            return Finish(FALSE);
    }
    if (m_dwFlags & TABLE_HASINDEX) {
        u32* rows = LockRows();
        MemMove(rows + dwRow, rows + dwRow + 1, 4 * (m_dwRowCount - dwRow - 1));
        UnlockRows();
        RowsChangedFrom(dwRow);
        SetRowRoom(m_dwRowCount - 1);  // shrinking cannot fail in a way that matters
    }
    --m_dwRowCount;
    BOOL ok = FreeExtent(pos, size);
    CutTail();
    m_bDirty = TRUE;
    // The searches are told when the count is already lower and the later rows have moved up, so
    // dwRow now names the row that followed the deleted one, if there was one.
    Notify(&CTableSearch::OnRowDeleted, dwRow);
    ForgetRow();
    return Finish(ok);
}

BOOL CTable::InsertRow(u32 dwRow)
{
    if (!m_bIndexRead || dwRow > m_dwRowCount)
        return FALSE;
    // Inserting before an existing row makes row order differ from file order, so the index must
    // exist before the new row is appended.
    if (dwRow < m_dwRowCount && !EnsureRowIndex())
        return Finish(FALSE);
    if (!AppendRow(0, nullptr, 0, FALSE))
        return Finish(FALSE);
    m_bDirty = TRUE;
    if (dwRow + 1 != m_dwRowCount) {
        // No row data moves. The new row is written to free space or the end of the data, and its
        // position is moved to the wanted place in the list. With positions 0, 10, 20 and a new
        // row at 30, inserting at 1 gives 0, 30, 10, 20.
        u32* rows = LockRows();
        u32 pos = rows[m_dwRowCount - 1];
        MemMove(rows + dwRow + 1, rows + dwRow, 4 * (m_dwRowCount - 1 - dwRow));
        rows[dwRow] = pos;
        UnlockRows();
        RowsChangedFrom(dwRow);
        // AppendRow left the new row current under the last row number. That number now belongs to
        // another row, so the cached row must go.
        ForgetRow();
    }
    Notify(&CTableSearch::OnRowAdded, dwRow);
    return Finish(TRUE);
}

// ---------------------------------------------------------------- index file

BOOL CTable::WriteIndex(BOOL bWhole)
{
    // Writes the header in each case, and with bWhole everything else too. A partial write relies
    // on the descriptors and the unchanged positions already being in the file, which holds only
    // if they were read from it.
    if (!m_bIndexRead && !bWhole)
        return FALSE;
    u8 head[TABLE_HEADER_SIZE];
    MemCpy(head, TABLE_MAGIC, 4);
    WriteU32LE(head + 4, m_dwRowCount);
    WriteU32LE(head + 8, m_dwFlags);
    WriteU32LE(head + 12, m_dwFreeCount);
    WriteU32LE(head + 16, m_dwDescrCount);
    WriteU32LE(head + 20, m_rowType);
    WriteU32LE(head + 24, m_defColType);
    u32 put = 0;
    if (m_pIndexFile->WriteAt(head, 0, TABLE_HEADER_SIZE, &put) != ERR_NOERR || put != TABLE_HEADER_SIZE)
        return FALSE;
    const u32 descrBytes = 8 * m_dwDescrCount;
    if (bWhole && m_dwDescrCount) {
        // The descriptors are kept as they were read: little-endian records.
        const void* d = HLock(m_hDescr);
        ERR err = m_pIndexFile->WriteAt(d, TABLE_HEADER_SIZE, descrBytes, &put);
        HUnlock(m_hDescr);
        if (err != ERR_NOERR || put != descrBytes)
            return FALSE;
    }
    if (m_dwFlags & TABLE_HASINDEX) {
        // The changed row positions and the free list behind them, in one
        // transfer.
        const u32 first = bWhole ? 0 : (m_dwFirstChanged < m_dwRowCount ? m_dwFirstChanged : m_dwRowCount);
        // With 1000 rows changed from 990 on and 3 free extents, 40 + 24 bytes go out, starting
        // 3960 bytes into the position list. The extents are sent even if no position changed,
        // because they lie behind the positions and shift with the row count.
        const u32 rows = m_dwRowCount - first, pairs = m_hFree ? m_dwFreeCount : 0;
        const u64 bytes = 4ull * rows + 8ull * pairs;
        if (bytes) {
            if (bytes > 0xFFFFFFFFull)
                return FALSE;
            u8* buf = static_cast<u8*>(g_pPtrPool->Alloc(static_cast<u32>(bytes)));
            if (!buf)
                return FALSE;
            if (rows) {
                const u32* pos = LockRows();
                for (u32 i = 0; i < rows; ++i)
                    WriteU32LE(buf + 4 * i, pos[first + i]);
                UnlockRows();
            }
            if (pairs) {
                const auto* p = static_cast<const TExtent*>(HLock(m_hFree));
                for (u32 i = 0; i < pairs; ++i) {
                    WriteU32LE(buf + 4 * rows + 8 * i, p[i].dwStart);
                    WriteU32LE(buf + 4 * rows + 8 * i + 4, p[i].dwLength);
                }
                HUnlock(m_hFree);
            }
            ERR err = m_pIndexFile->WriteAt(buf, TABLE_HEADER_SIZE + descrBytes + 4 * first,
                                            static_cast<u32>(bytes), &put);
            g_pPtrPool->Free(buf);
            if (err != ERR_NOERR || put != bytes)
                return FALSE;
        }
    }
    // The index counts as written only after all parts have gone out. On an earlier return
    // m_bDirty and m_dwFirstChanged stay as they are, so the next Finish or the destructor writes
    // the same range again.
    m_bDirty = FALSE;
    m_dwFirstChanged = m_dwRowCount;
    return TRUE;
}

BOOL CTable::Finish(BOOL bOk)
{
    // An edit that failed partway may still have changed rows or extents, so the index is written
    // whatever bOk says. If that write fails, a successful edit is reported as failed too,
    // although the table in memory has changed.
    if (m_bDirty && !WriteIndex(FALSE))
        return FALSE;
    return bOk;
}
