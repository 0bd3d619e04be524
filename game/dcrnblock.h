// The "DCRN" block: the placed items of a decoration, saved into a file of
// the scripts' choosing (a value of theirs may come before it) and loaded
// back.
//
// Layout (little-endian, at the file's position):
//   0   4   "DCRN"
//   4   4   item count n
//   8   68n items in the order they were placed, each: u16 left, u16 top,
//           char name[64] (ended by a zero; the bytes after it are zeros
//           when written and carry no meaning when read)
//
// The file comes from outside, so a block is checked whole before anything
// is taken from it: the tag, a count that the rest of the file can hold,
// and every name ended inside its 64 bytes. A reader that finds less gets
// INVALIDFORMAT and nothing else, so a decoration never replaces its items
// with part of a block.
#pragma once

#include <vector>

#include "srclib/files/file.h"

inline constexpr u32 DCRN_HEADER_SIZE = 8;
inline constexpr u32 DCRN_NAME_SIZE = 64;
inline constexpr u32 DCRN_ITEM_SIZE = 4 + DCRN_NAME_SIZE;

// One item as the block holds it.
struct TDcrnEntry {
    i16 x = 0;
    i16 y = 0;
    char szName[DCRN_NAME_SIZE] = {};
};

// Reads a whole block from the file's position into *pEntries (replaced
// only on success). INVALIDFORMAT for another tag, a count past the end of
// the file, an item cut short or a name without its zero; a failing read
// gives the file's own error.
ERR DcrnRead(CFile* pFile, std::vector<TDcrnEntry>* pEntries);

// Writes the block at the file's position: every name is cut to 63
// characters and padded with zeros. The file's error, else 0.
ERR DcrnWrite(CFile* pFile, const TDcrnEntry* pEntries, u32 dwCount);
