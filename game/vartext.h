// Game variables as text: the line the tool's game-status palette shows and
// edits, and the value a savegame stores. Variables of type int, TInvItem,
// TPoint, TRect and str have a text form; float, item, bool and pstr have
// none.
//
// Where trust ends: a variable's value lives in the script arena, which
// scripts write, and the text to set comes from a savegame or the author's
// typing. Values are reached through the arena's bounds checks (a record
// whose value is not in the arena has no text and takes none), and texts are
// read to their end without a limit of their own.
#pragma once

#include "game/project.h"
#include "script/scriptstr.h"

// The longest text VarToText gives, terminator included: a name of 31
// characters with "(item)" and a tab, and the longest script string.
inline constexpr u32 VARTEXT_MAX = 31 + 6 + 1 + SCRIPTSTR_MAXLEN + 1;

// The variable's text, with its name and a tab first when withName is not 0:
//   int      "Score\t42"          "42"
//   TInvItem "Key(item)\tIn inventory: YES" (or NO)   "item\tIn inventory: YES"
//   TPoint   "Spot\t3, 4"         "3, 4"
//   TRect    "Area\t1, 2, 3, 4"   "1, 2, 3, 4"
//   str      "Hero\tMia"          "Mia" (no string: "Hero\t" and "")
// The text is in a static buffer that the next call overwrites; every
// string fits whole. Null for a type without a text form.
const char* VarToText(const GameVarRecord* pVar, int withName);

// Sets the variable from the text: int as atol reads it (blanks, a sign,
// digits up to the first other character, 0 without any); TInvItem's
// in-inventory flag set for a non-zero number, cleared for 0, its other
// flags and its item id kept; TPoint from "x, y" and TRect from
// "l, t, r, b" only when all the numbers are there and nothing follows; str
// made a private copy of the text. 1 for these types, also when the text
// did not fit and the value stayed as it was (a text too long for a script
// string, or no memory for it); 0 for any other type, nothing changed.
int TextToVar(const char* pszText, GameVarRecord* pVar);
