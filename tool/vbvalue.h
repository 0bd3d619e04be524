// The data tree palette's text forms of values and its naming rules.
//
// A value shows as one line: a number, "x, y", "l, t, r, b", a string as it
// is, or a script's first line. An author's edit is read back by the same
// forms; text after the numbers (other than blanks) makes it invalid, so a
// typo never stores half a value. A number must fit its field: an Int is 32
// bits, the parts of a point or a rectangle 16 bits; one past that is as
// invalid as a typo, never cut or wrapped to something else.
#pragma once

#include "game/container.h"

class CValueBase;

// Value names, terminator included (the name table's field).
inline constexpr u32 VBNAME_SIZE = HDIC_NAMEFIELD;
// A string value's characters: its record is built in 1,028 bytes.
inline constexpr u32 VBEDIT_STRING_MAX = 1023;
// A script's first line shows from at most this many bytes of its source.
inline constexpr u32 VBEDIT_SCRIPT_PEEK = 64;
// A signature string, without its terminator.
inline constexpr u32 VBEDIT_DESCR_MAX = 127;

// The value's text, in a static buffer (a string's text is its own): valid
// until the next call. A script shows "Script: " and the first line of its
// source (from the storage of the value base), "..." where the line ends
// within the bytes read; only "Script: " when the source cannot be read.
const char* FormatVBValue(CValueBase* pVB, const TVBRecord* pRec);

// Reads the text into the value with that id and marks the container
// changed; 1 accepted, 0 refused (no such value, a kind that is not edited
// as text, a text that is no value of its kind, a string over 1,023
// characters, or no room for it).
int ParseVBValue(CContainer* pContainer, u32 dwNameId, const char* pszText);
// What a value of the kind is typed as, in the words of the kind menu, for
// the box that refuses a text; empty for a kind that is not typed.
const char* VBValueForm(u16 wType);

// out = base, or "base (2)", "base (3)" ... until the container has no value
// of that name.
void MakeUniqueName(CContainer* pContainer, const char* pszBase, char (&out)[VBNAME_SIZE]);
// While the container has a value of that name, "(2)", "(3)" ... is written
// directly behind the name as given; the buffer holds the name and its
// suffix.
void MakeUniqueNameSuffix(CContainer* pContainer, char* pszName, u32 dwSize);

// The signature of the script value: the string "<name> Descr" of the
// container, else of its template; empty when neither has one of at most
// 127 characters (a longer one is never used cut). A static buffer.
const char* GetScriptDescr(CContainer* pContainer, const char* pszName);

class CHashIni;

// Imports the ini's section "/" into a fresh container of the value base
// and, only when the whole import succeeded, puts its values in place of the
// container's (sections move with their reference counts unchanged). A
// failed import leaves the container as it was and frees what it read.
ERR ImportVBIniReplacing(CContainer* pContainer, CHashIni* pIni);
