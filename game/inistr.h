// Script strings as values of a hashed ini text (savegames, the script
// arrays' ini form). The ini reader ends a value at a line break and at the
// first ';', trims blanks and tabs at both ends and reads lines of at most
// HASHINI_LINE_MAX characters, so a string such as "  Mia  " or "a;b" would
// come back changed. Such a string keeps its value as the reader would give
// it, so that every reader of the format sees what it always saw, and
// carries the whole text in the entry's comment, quoted:
//
//   Hero=Mia ;"  Mia  "
//
// Read back, the comment's text counts only while the value still is what
// the reader makes of it; a value changed by hand, or a comment that is no
// such quote, leaves the value as it reads. Texts that need no quote are
// written as before, byte for byte.
#pragma once

#include <string>

#include "srclib/data/hashini.h"

// Appends the entry (CHashIni::SetEntry). A text that holds a line break,
// or whose line would pass the reader's limit, is cut (to before the break,
// then to what fits); *pKept (when given) gets the characters kept.
ERR IniPutStr(CHashIni* pIni, const char* pszSection, const char* pszKey, const char* pszText, u32* pKept);

// The entry's text as IniPutStr wrote it; an entry written otherwise gives
// its value.
std::string IniGetStr(CHashIni* pIni, THashIniEntry* pEntry);
