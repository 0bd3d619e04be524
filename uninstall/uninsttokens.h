// The uninstaller's token line: the installer's splitter (install/tokens.h)
// into one array of its own, and the shortcut lines of zuninst.ini.
//
// A shortcut line is ten fields, each in double quotes, separated by single
// blanks: arguments, link name, icon file, icon index, target, working
// folder, group folder, spare text, spare number, desktop flag; an empty
// text is written "0". The installer writes fields of up to 255 characters,
// so a line is split whole, and a longer field means the line was not
// written by it: malformed, never cut.
#pragma once

#include "install/shortcut.h"

// Frees the previous tokens, then splits the whole line.
void UninstSplitTokens(const char* pLine);
void UninstFreeTokens();
u32 UninstTokenCount();
// Token i, "" past the last.
const char* UninstToken(u32 i);

// At least 9 tokens (a 10th is the desktop flag), each at most 255
// characters, "0" meaning an empty text: 0 and the record; else 4 and the
// record untouched.
u32 UninstParseShortcut(const char* pLine, TShortcut* pSct);
