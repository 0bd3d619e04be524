/*
 * Moves cells between delimited text and a table. Import scans the bytes once, counting rows and
 * columns, and hands each non-empty field to the callback or to SetText; the file variant loads
 * the whole file and runs the same scan. Export walks the rows through the table's read calls.
 * Fields are neither quoted nor escaped.
 */
#include "srclib/data/tabletext.h"

#include "srclib/core/memalloc.h"

BOOL TableImportText(const char* pText, u32 dwSize, CTable* pTable, u8 btDelimiter, BOOL bMerge,
                     TTableCellProc pfnCell)
{
    u32 row = 0, col = 0, i = 0;
    while (i < dwSize) {
        const u32 start = i;
        while (i < dwSize && static_cast<u8>(pText[i]) != btDelimiter && pText[i] != '\r' && pText[i] != '\n')
            ++i;
        // An empty field stores nothing but still counts as a column: with ',' as delimiter,
        // "a,,b" fills columns 0 and 2, or 0 and 1 when bMerge is set.
        if (i > start) {
            BOOL go = pfnCell ? pfnCell(pTable, row, col, pText + start, i - start)
                              : pTable->SetText(row, col, pText + start, i - start) != 0;
            // Cells stored before the failure stay in the table.
            if (!go)
                return FALSE;
        }
        if (i == dwSize)
            break;
        const u8 c = static_cast<u8>(pText[i++]);
        if (c == btDelimiter) {
            ++col;
            if (bMerge)
                while (i < dwSize && static_cast<u8>(pText[i]) == btDelimiter)
                    ++i;
        } else {
            // CR LF and LF CR are one row end; any other CR or LF is one.
            if (i < dwSize && (pText[i] == '\r' || pText[i] == '\n') && pText[i] != static_cast<char>(c))
                ++i;
            ++row;
            col = 0;
        }
    }
    return TRUE;
}

BOOL TableImportFile(CFile* pFile, CTable* pTable, u8 btDelimiter, BOOL bMerge, TTableCellProc pfnCell)
{
    u32 size = pFile->GetSize();
    if (size == 0)
        return TRUE;
    char* text = static_cast<char*>(g_pPtrPool->Alloc(size));
    if (!text)
        return FALSE;
    u32 got = 0;
    // A short read fails before any cell is stored.
    BOOL ok = pFile->ReadAt(text, 0, size, &got) == ERR_NOERR && got == size &&
              TableImportText(text, size, pTable, btDelimiter, bMerge, pfnCell);
    g_pPtrPool->Free(text);
    return ok;
}

BOOL TableExportText(CTable* pTable, CFile* pFile, u8 btDelimiter)
{
    auto put = [pFile](const void* p, u32 n) {
        u32 done = 0;
        return pFile->Write(p, n, &done) == ERR_NOERR && done == n;
    };
    for (u32 r = 0; r < pTable->GetRowCount(); ++r) {
        const u32 cells = pTable->GetCellCount(r);
        for (u32 c = 0; c < cells; ++c) {
            if (c && !put(&btDelimiter, 1))
                return FALSE;
            // An empty cell leaves just its delimiter, so later cells keep their column.
            const u32 size = pTable->GetCellSize(r, c);
            if (!size)
                continue;
            // An integer cell reports its width, not its digits: a 4-byte cell may need 11
            // characters for -2147483648, so 20 is the minimum.
            const u32 room = size > 20 ? size : 20;
            // GetText takes a signed size, and a negative one would lift its limit on the copy.
            if (room == 0xFFFFFFFF || room > 0x7FFFFFFF)
                return FALSE;
            char* block = static_cast<char*>(g_pPtrPool->Alloc(room + 1));
            if (!block)
                return FALSE;
            const i32 n = pTable->GetText(r, c, block, static_cast<i32>(room));
            const BOOL ok = n <= 0 || put(block, static_cast<u32>(n));
            g_pPtrPool->Free(block);
            if (!ok)
                return FALSE;
        }
        if (!put("\r\n", 2))
            return FALSE;
    }
    return TRUE;
}
