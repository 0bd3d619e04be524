// Reference-counted string blocks of the script language.
//
// A block lives in the script arena (kind AK_STRING) and is named by its SRef:
//   offset 0  u16  block size in bytes, header included
//   offset 2  u16  reference count
//   offset 4  n+1  the characters, NUL-terminated
// Blocks made from C text have size = length + 5; blocks made by resizing
// carry spare bytes, and natives derive lengths from the size field, so it is
// kept as made here.
//
// Where trust ends: the header and text sit in memory that scripts write, and
// a str slot can hold any 32-bit value. Every routine here first asks the
// arena whether the reference starts a live string block, and treats anything
// else as null; sizes and texts are bounded by the block's real size, never
// by the header alone.
#pragma once

#include "script/arena.h"

inline constexpr u32 SCRIPTSTR_HEAD = 4;
inline constexpr u32 SCRIPTSTR_MAXLEN = 0xFFFF - 5;  // the size field is 16 bits
inline constexpr u16 SCRIPTSTR_STUCK = 0xFFFF;       // a count that no longer moves

// A new block holding the text (null text = empty), count 1; 0 when the
// allocation fails or the text is longer than SCRIPTSTR_MAXLEN.
SRef ScriptStrCreate(const char* text);

// The block to write into for a string of up to newSize - 5 characters:
// a null (or unknown) s gives a new empty block of max(newSize, 6) bytes; a
// private block larger than newSize (or any private block when newSize is 0)
// comes back unchanged; otherwise a copy of newSize bytes (s's size when
// newSize is 0, at least 6) takes over the text. s's reference goes with the
// call in every case: 0 when an allocation fails, and s is released then too
// (a caller that must keep s holds a reference of its own).
SRef ScriptStrResize(SRef s, u16 newSize);

// One more reference. A count that reaches 0xFFFF stays there: such a block
// is never freed, rather than freed while references remain.
void ScriptStrAddRef(SRef s);

// One reference less: 0 when s is null or the block was freed, 1 when it lives on.
int ScriptStrRelease(SRef s);

// The block's text ("" for null or unknown references), valid until the block
// is freed. The text always ends inside the block.
const char* ScriptStrText(SRef s);
// The same with its length, found in the same pass.
const char* ScriptStrTextLen(SRef s, u32* pLen);

// A new block of the two texts one after the other and one spare byte
// (na + nb + 6 bytes, zero past the text), count 1; 0 when it cannot be
// made or would not fit the 16-bit size field.
SRef ScriptStrJoin(const char* a, u32 na, const char* b, u32 nb);

// What a copy of s held by a variable, joined to a literal text (nText
// characters) and let go, makes: the literal's block (made first, freed
// once joined: *pLit names what it was) and the join (*pJoined, 0 when it
// cannot be made), as ScriptStrCreate, ScriptStrJoin and ScriptStrRelease
// make and free them, in the same order and at the same addresses. s's
// count is where it was. FALSE, with nothing changed, where the copy's
// reference would move the count for good (s no string block, a count of 0
// or one short of sticking) or the literal cannot be made.
BOOL ScriptStrJoinLiteral(SRef s, const char* text, u32 nText, SRef* pLit, SRef* pJoined);

// The size and count fields of a live block; 0 for anything else.
u16 ScriptStrSize(SRef s);
u16 ScriptStrCount(SRef s);
