// Delimited text to and from tables: cells separated by one delimiter byte,
// rows by line ends (CR LF, LF CR, or a lone CR or LF). The text comes from
// outside: cells are handed on by start and length and never copied whole.
#pragma once

#include "srclib/data/table.h"

// (table, row, column, cell text, length) -> nonzero to go on, 0 to stop.
using TTableCellProc = BOOL (*)(CTable* pTable, u32 dwRow, u32 dwColumn, const char* pText, u32 dwLength);

// Empty cells are skipped but still count as columns; with bMerge a run of
// delimiters counts as one. Without a routine the cells go to
// CTable::SetText. FALSE at the first cell refused; what was written stays.
BOOL TableImportText(const char* pText, u32 dwSize, CTable* pTable, u8 btDelimiter, BOOL bMerge,
                     TTableCellProc pfnCell);
// The whole file, read from offset 0.
BOOL TableImportFile(CFile* pFile, CTable* pTable, u8 btDelimiter, BOOL bMerge, TTableCellProc pfnCell);
// Every row, its cells separated by the delimiter and ended by CR LF; an
// integer cell is written with the terminating 0 byte its text carries.
BOOL TableExportText(CTable* pTable, CFile* pFile, u8 btDelimiter);
