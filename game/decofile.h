// The decoration file of the scripts: a value of theirs, then the
// decoration's placed items.
//
// Layout (little-endian):
//   0   4   the script's value (u32)
//   4       the decoration's "DCRN" block (game/dcrnblock.h)
//
// A save writes the whole file beside the old one and puts it in its place
// at once, so a save that fails half-way keeps the old file. A file comes
// from wherever the scripts saved it: the block is checked whole before the
// items are replaced, and a file too short for the value leaves the
// script's variable as it was.
#pragma once

#include "srclib/files/file.h"

class CDecoration;

// The value and the decoration's items into the file: 0, or the error of
// the step that failed (the old file then stays as it was).
ERR SaveDecorationFile(CDecoration* pDecoration, const char* pszPath, i32 nValue);
// The file's value into *pValue and its block into the decoration. 0 when
// both were read. *pbValue says whether the value was read (a block that
// then fails leaves the items as they were, and the value read).
ERR LoadDecorationFile(CDecoration* pDecoration, const char* pszPath, i32* pValue, bool* pbValue);
