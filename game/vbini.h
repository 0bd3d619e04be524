// The value base's ini text form: a sub-tree written out as ini sections
// and read back. The exported container is the section "/"; every container
// below it is a section named by its path with a trailing '/' (/World/,
// /World/Hall/). A container's section holds one key per value, in record
// order:
//   container   "container" (and the child's own section)
//   long        "long:<n>"          string  "str:<text>"
//   rect        "rect:<l>, <t>, <r>, <b>"   point "point:<x>, <y>"
//   script      "script" and a section <section><name>: Size=12, Type=34,
//               TextSize=<length + 1> and the text as lines 1, 2, ... each
//               "." and the text with ';' as \s, '\' as \\, and a trailing
//               '\' where a line longer than 252 characters was split
//   other       "other" and a section <section><name>: Size, Type and the
//               payload as lines of up to 16 bytes "0A 1F 00"
// A value is read by the first prefix that matches without regard to case.
//
// The text comes from files an author may have edited: numbers are read
// into 32 bits (saturating) and point and rectangle fields into 16; a
// script section with TextSize below 1, an other section with Size below 4
// or above 1024, or with a Type that would forge a handle or a record of a
// known type with a wrong size (1 to 5, 0x22, or beyond 16 bits) is refused
// with ERR_BADFORMAT. The export refuses (BADPARAMS) a value whose line the
// ini reader would not read back whole: longer than HASHINI_LINE_MAX, or
// holding a line end.
#pragma once

#include "game/container.h"
#include "srclib/data/hashini.h"

DECLARE_ERR(ERR_BADFORMAT, "ERR_BADFORMAT", 0)

inline constexpr u32 VBINI_SECTION_MAX = 127;  // a section name (path)
inline constexpr u32 VBINI_STRING_MAX = 1023;  // a string value's characters
inline constexpr u32 VBINI_OTHER_MAX = 1024;   // an other value's size field
inline constexpr u32 VBINI_SCRIPT_LINE = 253;  // a script line is split from here

// Blanks, a sign, decimal digits: the number, exact while it fits 32 bits;
// a longer one is read only until it is plainly past that range (its size
// stays below 2^36), so a caller can still tell it is out of range. The
// text after the number; null when there is no digit.
const char* ScanDecimal(const char* p, i64* pValue);
// "%ld" into 32 bits: ScanDecimal, saturating at the 32-bit range as a
// 32-bit strtol does.
const char* ScanI32(const char* p, i32* pValue);

// Imports the keys of one section into the container, recursing into the
// sections of "container" keys; stops at the first error and returns it.
ERR ValueBaseFromIni(CHashIni* pIni, const char* pszSection, CContainer* pContainer);
// Exports the container into the section, recursing into its children.
ERR ValueBaseToIni(CHashIni* pIni, const char* pszSection, CContainer* pContainer);
// The value base's cache first lets go of what it keeps (changed
// containers are written back), then the section "/" is imported.
ERR ImportVBIni(CContainer* pContainer, CHashIni* pIni);
ERR ExportVBIni(CContainer* pContainer, CHashIni* pIni);

// Readers: (ini, section, key, the key's value text, container); each
// stores its value under the key (new names get ids).
ERR ReadIniLong(CHashIni* pIni, const char* pszSection, const char* pszKey, const char* pszValue, CContainer* c);
ERR ReadIniString(CHashIni* pIni, const char* pszSection, const char* pszKey, const char* pszValue, CContainer* c);
ERR ReadIniRect(CHashIni* pIni, const char* pszSection, const char* pszKey, const char* pszValue, CContainer* c);
ERR ReadIniPoint(CHashIni* pIni, const char* pszSection, const char* pszKey, const char* pszValue, CContainer* c);
// A section whose Type is not 34 is passed over without error.
ERR ReadIniScript(CHashIni* pIni, const char* pszSection, const char* pszKey, const char* pszValue, CContainer* c);
ERR ReadIniOther(CHashIni* pIni, const char* pszSection, const char* pszKey, const char* pszValue, CContainer* c);

// Writers: (ini, section, the value's name, its record, and for scripts the
// storage that holds the source text).
ERR WriteIniLong(CHashIni* pIni, const char* pszSection, const char* pszName, const TVBRecord* pRec);
ERR WriteIniString(CHashIni* pIni, const char* pszSection, const char* pszName, const TVBRecord* pRec);
ERR WriteIniRect(CHashIni* pIni, const char* pszSection, const char* pszName, const TVBRecord* pRec);
ERR WriteIniPoint(CHashIni* pIni, const char* pszSection, const char* pszName, const TVBRecord* pRec);
ERR WriteIniScript(CHashIni* pIni, const char* pszSection, const char* pszName, const TVBRecord* pRec,
                   CHandlePool* pStorage);
ERR WriteIniOther(CHashIni* pIni, const char* pszSection, const char* pszName, const TVBRecord* pRec);
