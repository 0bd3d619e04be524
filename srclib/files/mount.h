// Mounting the file systems that a section of the engine configuration
// names: one entry per mount, the key being the mount prefix exactly as
// written (/CD/, /HDD/) and the value a keyword, an optional comma and an
// argument:
//   Pack, <path of a pack file>
//   HPFS, <path of a pool file beginning "HPFS" or "POOL">
//   Trans, <a place already reachable through the mount table>
// Keywords match case-insensitively over their own length, after leading
// blanks and tabs; nothing is required behind them ("Packed, x" is Pack with
// the argument "ed, x"). The argument is used unchanged, trailing blanks
// included. Entries are mounted in file order, so a Trans entry may name a
// place inside an earlier entry's file system.
#pragma once

#include <string>

#include "srclib/files/file.h"

class CHashIni;

// Mounts every entry of the section; an entry that fails does not stop the
// others. The last error met, or 0; BADPARAMS for a null argument. An HPFS
// entry whose file is of another kind is skipped without an error. With a
// base folder (ending in a separator), an argument that is a relative path
// (no drive, no leading separator) counts from that folder instead of the
// current one: the game passes its program folder, so an installation that
// names its folders relative to itself plays in its own folders wherever it
// is copied and whatever folder it is started from.
ERR FSMountIni(CHashIni* pIni, const char* pSection, const char* pBase = nullptr);
// The path an argument names with that base folder (see FSMountIni).
std::string FSMountPath(const char* pBase, const char* pArg);
// Unmounts what FSMountIni mounted for the section: Pack entries through
// PackUnmount, HPFS and Trans entries by their exact prefix (NOTFOUND when it
// is not mounted, or not by such an entry). The last error, or 0.
ERR FSUnmountIni(CHashIni* pIni, const char* pSection);

// Moves *ppText over blanks and tabs.
void SkipBlanks(const char** ppText);
// 1 when pText (after blanks and tabs) starts with pKeyword, with *ppRest
// behind it, past blanks, one comma and blanks; 0 otherwise (*ppRest is then
// pText).
BOOL MatchKeyword(const char* pText, const char* pKeyword, const char** ppRest);
