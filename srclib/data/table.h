// Tables: grids of typed cells reached by row and column number, kept in two
// files. The data file holds the rows with free extents between them; the
// index file holds the header, the column types, the position of every row
// and the free extents. Cells are read and written in place; a row that
// outgrows its place moves to the first free extent large enough or to the
// end of the data file.
//
// Index file, little-endian:
//   0   4  magic "CJT" 0x1A
//   4   4  row count
//   8   4  flags: bit 0 row positions and free list follow the descriptors,
//          bit 1 a row index is wanted, bit 2 asked for by the creator
//   12  4  number of free extents
//   16  4  number of column descriptors
//   20  4  row type, 24 4 default column type
//   28  8 x descriptors {u32 column, u32 type}
//   then, with bit 0: u32 position per row, {u32 start, u32 length} per
//   free extent in ascending order. Bytes after the lists are ignored.
//
// Data file: no header. A row of a text type (length width k) is a k-byte
// content size S and S bytes of cells; a "FIXED" n row takes n bytes; a
// "FIXEDCOLS" n row is exactly the cells of columns 0 to n - 1. A text cell
// is its k-byte length and that many bytes (no terminator); a "FIXED" n
// cell n bytes; an integer cell its width.
//
// Both files come from outside: the index is checked whole when a table is
// opened (counts against the file's size, types, extents in order), and a
// table whose index did not read holds no rows and refuses every change, so
// it never writes back what it did not read. Lengths read from the data
// file are worked out in 64 bits and never size a copy on their own: callers
// pass their buffer's size.
//
// The index is written back at the end of every operation that changed it
// (the header, the row positions from the first one changed, the free list),
// so a table that is never destroyed loses nothing, and a failed write makes
// the operation fail.
#pragma once

#include "srclib/core/memalloc.h"
#include "srclib/files/file.h"

// Type codes: the low byte is the kind, bits 8 and up a size.
using TDT = u32;
inline constexpr TDT TDT_BSTR = 0x101;
inline constexpr TDT TDT_WSTR = 0x201;
inline constexpr TDT TDT_DWSTR = 0x401;
inline constexpr TDT TDT_BYTE = 0x103;
inline constexpr TDT TDT_WORD = 0x203;
inline constexpr TDT TDT_DWORD = 0x403;
inline constexpr u32 TDT_TEXT = 1;       // k-byte length, then the bytes
inline constexpr u32 TDT_FIXED = 2;      // n bytes
inline constexpr u32 TDT_INTEGER = 3;    // an unsigned integer of the size's width (DWORD: signed)
inline constexpr u32 TDT_FIXEDCOLS = 4;  // a row of exactly n cells
inline constexpr TDT TdtFixed(u32 n) { return n * 256 + TDT_FIXED; }
inline constexpr TDT TdtFixedCols(u32 n) { return n * 256 + TDT_FIXEDCOLS; }
inline constexpr u32 TdtKind(TDT t) { return t & 0xFF; }
inline constexpr u32 TdtSize(TDT t) { return t >> 8; }

// Reads a type text ("BSTR", "fixed(12)", ...) as a row type or a column
// type; 0 when it is not one.
TDT TableTypeOf(const char* pszText, BOOL bRowType);
BOOL IsRowType(TDT t);
BOOL IsColumnType(TDT t);

inline constexpr u8 TABLE_MAGIC[4] = {0x43, 0x4A, 0x54, 0x1A};
inline constexpr u32 TABLE_HEADER_SIZE = 28;
inline constexpr u32 TABLE_MAX_COLTYPES = 32;
inline constexpr u32 TABLE_NONE = 0xFFFFFFFF;

enum : u32 {
    TABLE_HASINDEX = 1,
    TABLE_WANTINDEX = 2,
    TABLE_CREATED = 4,
};

struct TColumnDescr {
    u32 dwColumn;
    TDT type;
};

class CTable;

// Watches one table. The table sends the row notifications; the results
// are not looked at.
class CTableSearch : public virtual CObject {
    DECLARE_CLASS(CTableSearch, 0)
public:
    // Joins the front of the table's list; from then on the table owns the
    // search and deletes it with itself.
    explicit CTableSearch(CTable* pTable);
    // Leaves the table's list, so that a search deleted early leaves no
    // dangling link behind.
    virtual ~CTableSearch();
    virtual u32 OnReserved1(u32);
    virtual u32 OnReserved2(u32);
    virtual u32 OnRowAdded(u32 dwRow);
    virtual u32 OnRowDeleted(u32 dwRow);
    virtual u32 OnRowChanged(u32 dwRow);

    CTable* GetTable() const { return m_pTable; }
    BOOL IsChanged() const { return m_bChanged; }
    void ClearChanged() { m_bChanged = FALSE; }

private:
    friend class CTable;
    CTable* m_pTable;
    BOOL m_bChanged = FALSE;
    CTableSearch* m_pPrev = nullptr;
    CTableSearch* m_pNext = nullptr;
};

class CTable final : public virtual CObject {
    DECLARE_CLASS(CTable, 0)
public:
    // Takes both files and reads the index (see IsValid).
    CTable(CFile* pDataFile, CFile* pIndexFile);
    // Deletes the data file, writes the index back when a write is still
    // owed, deletes the index file and every search.
    ~CTable();
    CTable(const CTable&) = delete;
    CTable& operator=(const CTable&) = delete;

    // Writes a new index (0 rows; flags 2, or 6 with bCreated) and makes a
    // table on the two files; null when memory fails (the files are then
    // deleted).
    static CTable* Create(CFile* pDataFile, CFile* pIndexFile, TDT rowType, TDT defColType, BOOL bCreated,
                          u32 dwDescrCount, const TColumnDescr* pDescr);

    u32 GetRowCount() const { return m_dwRowCount; }
    // The index was read whole (and a wanted row index built).
    BOOL IsIndexRead() const { return m_bIndexRead; }
    // False also while a row is rewritten in place and after such a rewrite
    // failed.
    BOOL IsValid() const { return m_bValid; }
    u32 GetFlags() const { return m_dwFlags; }
    TDT GetRowType() const { return m_rowType; }
    TDT GetColumnType(u32 dwColumn) const;

    // Text cells are copied without a terminator: up to nSize bytes (the
    // whole stored length for a negative size, so pass the buffer's size).
    // Integer cells come as decimal text with a terminator, cut to nSize - 1
    // characters; the result counts the terminator. nSize -1 is allowed only
    // for integer cells.
    i32 GetText(u32 dwRow, u32 dwColumn, char* pBuf, i32 nSize);
    i32 GetNumber(u32 dwRow, u32 dwColumn);
    // dwLength all ones: the text's length. Rows up to the one written are
    // appended as needed; a row so far beyond the count that the empty rows
    // could never all be held, or a column past what a row can hold, is
    // refused before anything is written.
    // Answers the bytes taken (0: nothing written).
    i32 SetText(u32 dwRow, u32 dwColumn, const char* pText, u32 dwLength);
    BOOL SetNumber(u32 dwRow, u32 dwColumn, i32 nValue);
    // An empty row at dwRow (at most the row count).
    BOOL InsertRow(u32 dwRow);
    BOOL DeleteRow(u32 dwRow);
    // The stored length of a text cell, the width of another; 0 for a cell
    // that does not exist.
    u32 GetCellSize(u32 dwRow, u32 dwColumn);
    u32 GetCellCount(u32 dwRow);
    u32 GetLastColumn();
    u32 ReadCell(u32 dwRow, u32 dwColumn, void* pBuf, i32 nSize);
    u32 WriteCell(u32 dwRow, u32 dwColumn, const void* pBytes, u32 dwLength);

private:
    friend class CTableSearch;

    // The current row: its place and the offsets of its cells from its
    // position (m_pOffsets[i] for cell i, m_pOffsets[m_dwCells] the end of
    // the last cell). A row of up to ROW_CACHE bytes is kept whole in
    // pBytes (dwBytes is its size then, else 0): its cells are read from
    // there and a change to it is written as one transfer. Only the table
    // writes its data file, so the copy stays true.
    struct TRow {
        u32 dwRow = TABLE_NONE;
        u32 dwPos = 0;
        u64 qwSize = 0;
        u32 dwCells = 0;
        u32 dwRoom = 0;
        u64* pOffsets = nullptr;
        u8* pBytes = nullptr;
        u32 dwBytes = 0;
    };
    static constexpr u32 ROW_CACHE = 4096;

    BOOL ReadIndex();
    BOOL CheckIndex(u32 dwIndexSize);
    BOOL MakeColumnTable();
    BOOL BuildRowIndex();
    BOOL EnsureRowIndex();
    BOOL SetRowRoom(u32 dwRows);
    u32* LockRows() { return static_cast<u32*>(HLock(m_hRows)); }
    void UnlockRows() { HUnlock(m_hRows); }
    void SetRowPos(u32 dwRow, u32 dwPos);
    void RowsChangedFrom(u32 dwRow);

    u32 FixedRowSize() const { return m_dwFixedRowSize; }  // 0 when rows differ in size
    u32 SizeFieldWidth() const { return TdtKind(m_rowType) == TDT_TEXT ? TdtSize(m_rowType) : 0; }
    BOOL RowSizeAt(u32 dwPos, u64* pSize);
    BOOL RowPos(u32 dwRow, u32* pPos);
    BOOL WalkCells(u32 dwPos, u64 qwRowSize, BOOL bToEnd, TRow* pRow, const u8* pHead = nullptr, u32 dwHead = 0);
    BOOL LoadRow(u32 dwRow);
    void ForgetRow()
    {
        m_cur.dwRow = TABLE_NONE;
        m_cur.dwBytes = 0;
    }
    BOOL ReserveOffsets(TRow* pRow, u32 dwCount);
    u32 EmptySize(u32 dwColumn) const;

    BOOL ReadAt(u32 dwPos, void* pBuf, u32 dwCount);
    BOOL WriteAt(u32 dwPos, const void* pBuf, u32 dwCount);
    BOOL CopyWithin(u32 dwDest, u32 dwSrc, u64 qwSize);
    u32 FindSpace(u64 qwSize, BOOL* pOk);
    BOOL CanGrowInPlace(u32 dwRow, u64 qwGrowth);
    // Whether the empty rows from the row count up to dwRow, and dwRow
    // itself, could be appended at all.
    BOOL GapFits(u32 dwRow) const;
    // Whether a row of the table's type could hold cells up to dwColumn.
    BOOL ColumnFits(u32 dwColumn) const;
    BOOL AppendRow(u32 dwColumn, const void* pBytes, u32 dwLength, BOOL bWithCell);
    BOOL RewriteRow(u32 dwRow, u32 dwPos, u32 dwColumn, const void* pBytes, u32 dwLength);
    BOOL FreeExtent(u32 dwStart, u64 qwLength);
    BOOL TakeExtent(u32 dwStart, u64 qwLength);
    void CutTail();
    BOOL WriteIndex(BOOL bWhole);
    BOOL Finish(BOOL bOk);

    void Notify(u32 (CTableSearch::*pfn)(u32), u32 dwRow);

    CFile* m_pDataFile;
    CFile* m_pIndexFile;
    u32 m_dwRowCount = 0;
    u32 m_dwFlags = 0;
    u32 m_dwFreeCount = 0;
    u32 m_dwDescrCount = 0;
    TDT m_rowType = 0;
    TDT m_defColType = 0;
    HMEM m_hDescr = 0;
    HMEM m_hRows = 0;  // room for a multiple of 512 positions
    HMEM m_hFree = 0;  // extent list, 512 pairs a step
    TRow m_cur;
    BOOL m_bDirty = FALSE;
    BOOL m_bValid = FALSE;
    CTableSearch* m_pSearches = nullptr;

    BOOL m_bIndexRead = FALSE;
    u32 m_dwRowRoom = 0;
    u32 m_dwFirstChanged = 0;  // first row position not yet written back
    u32 m_dwDataSize = 0;      // the data file's size, kept as it changes
    TDT m_colTypes[TABLE_MAX_COLTYPES] = {};  // the types of columns 0 to 31
    TColumnDescr* m_pHighCols = nullptr;      // the types of columns from 32, by column
    u32 m_dwHighCols = 0;
    u32 m_dwFixedRowSize = 0;
    u64 m_qwEmptyRow = 0;  // the cells of an empty "FIXEDCOLS" row
};
