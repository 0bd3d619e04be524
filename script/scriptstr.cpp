#include "script/scriptstr.h"

#include <algorithm>
#include <cstring>

namespace {

// The header and text of a live string block with its trustworthy size: the
// size field, or the block's real size when the field claims more (a script
// wrote it); the field is set back to what is true.
struct TStrBlock {
    u8* p = nullptr;
    u32 dwSize = 0;
};

TStrBlock Find(SRef s)
{
    CScriptArena* arena = ScriptArena();
    TStrBlock b;
    u32 real;
    if (!arena || arena->Lookup(s, &b.p, &real) != AK_STRING) {
        b.p = nullptr;
        return b;
    }
    b.dwSize = ReadU16LE(b.p);
    if (b.dwSize > real) {
        b.dwSize = std::min<u32>(real, 0xFFFF);
        WriteU16LE(b.p, static_cast<u16>(b.dwSize));
    }
    return b;
}

// A header of a block of dwSize bytes, count 1.
void WriteHead(u8* p, u32 dwSize)
{
    WriteU16LE(p, static_cast<u16>(dwSize));
    WriteU16LE(p + 2, 1);
}

// A block with its header written, count 1; *pp gets its address.
SRef NewBlock(u32 dwSize, u8** pp)
{
    CScriptArena* arena = ScriptArena();
    u8* p;
    const SRef s = arena ? arena->AllocBytes(dwSize, AK_STRING, &p) : 0;
    if (!s)
        return 0;
    WriteHead(p, dwSize);
    *pp = p;
    return s;
}

// A block whose text is empty and whose spare bytes are zero.
SRef NewEmptyBlock(u32 dwSize, u8** pp)
{
    const SRef s = NewBlock(dwSize, pp);
    if (s)
        std::memset(*pp + SCRIPTSTR_HEAD, 0, dwSize - SCRIPTSTR_HEAD);
    return s;
}

// The text of a join into a block of size bytes whose header is written.
void WriteJoin(u8* p, u32 size, const char* a, u32 na, const char* b, u32 nb)
{
    // Cleared past the text only: the texts may be long.
    std::memcpy(p + SCRIPTSTR_HEAD, a, na);
    std::memcpy(p + SCRIPTSTR_HEAD + na, b, nb);
    std::memset(p + SCRIPTSTR_HEAD + na + nb, 0, size - SCRIPTSTR_HEAD - na - nb);
}

// Characters of the text, never counting past the block.
u32 TextLength(const TStrBlock& b)
{
    if (b.dwSize <= SCRIPTSTR_HEAD)
        return 0;
    const u8* t = b.p + SCRIPTSTR_HEAD;
    const void* nul = std::memchr(t, 0, b.dwSize - SCRIPTSTR_HEAD);
    return nul ? static_cast<u32>(static_cast<const u8*>(nul) - t) : b.dwSize - SCRIPTSTR_HEAD;
}

}  // namespace

SRef ScriptStrCreate(const char* text)
{
    if (!text)
        text = "";
    const size_t len = std::strlen(text);
    if (len > SCRIPTSTR_MAXLEN)
        return 0;
    u8* p;
    const SRef s = NewBlock(static_cast<u32>(len) + 5, &p);
    if (s)
        std::memcpy(p + SCRIPTSTR_HEAD, text, len + 1);
    return s;
}

SRef ScriptStrResize(SRef s, u16 newSize)
{
    // Below 6 bytes the text would not even hold its NUL and the spare byte.
    const TStrBlock b = Find(s);
    u8* p;
    if (!b.p)
        return NewEmptyBlock(std::max<u32>(newSize, 6), &p);
    const u16 count = ReadU16LE(b.p + 2);
    if (count <= 1 && (newSize == 0 || newSize < b.dwSize))
        return s;
    const u32 target = std::max<u32>(newSize ? newSize : b.dwSize, 6);
    const SRef n = NewEmptyBlock(target, &p);
    if (n) {
        // The allocation may commit more of the arena but never moves it,
        // so b.p still points at s.
        const u32 copy = std::min(TextLength(b), target - 6);
        std::memcpy(p + SCRIPTSTR_HEAD, b.p + SCRIPTSTR_HEAD, copy);
    }
    // The caller's reference goes with the call, also when the copy failed:
    // it carries on with the null string.
    ScriptStrRelease(s);
    return n;
}

void ScriptStrAddRef(SRef s)
{
    const TStrBlock b = Find(s);
    if (!b.p)
        return;
    const u16 count = ReadU16LE(b.p + 2);
    if (count != SCRIPTSTR_STUCK)
        WriteU16LE(b.p + 2, static_cast<u16>(count + 1));
}

int ScriptStrRelease(SRef s)
{
    const TStrBlock b = Find(s);
    if (!b.p)
        return 0;
    const u16 count = ReadU16LE(b.p + 2);
    if (count == SCRIPTSTR_STUCK)
        return 1;
    if (count <= 1) {
        ScriptArena()->FreeLive(s);
        return 0;
    }
    WriteU16LE(b.p + 2, static_cast<u16>(count - 1));
    return 1;
}

namespace {

// The text of a block Find gave, with its length.
const char* TextOf(const TStrBlock& b, u32* pLen)
{
    *pLen = 0;
    if (!b.p || b.dwSize <= SCRIPTSTR_HEAD)
        return "";
    char* t = reinterpret_cast<char*>(b.p + SCRIPTSTR_HEAD);
    const void* nul = std::memchr(t, 0, b.dwSize - SCRIPTSTR_HEAD);
    if (nul) {
        *pLen = static_cast<u32>(static_cast<const char*>(nul) - t);
    } else {
        // A script overwrote the terminator: the text ends with the block.
        *pLen = b.dwSize - SCRIPTSTR_HEAD - 1;
        t[*pLen] = 0;
    }
    return t;
}

}  // namespace

const char* ScriptStrTextLen(SRef s, u32* pLen) { return TextOf(Find(s), pLen); }

const char* ScriptStrText(SRef s)
{
    u32 len;
    return ScriptStrTextLen(s, &len);
}

SRef ScriptStrJoin(const char* a, u32 na, const char* b, u32 nb)
{
    const u32 size = na + nb + 6;
    if (size > 0xFFFF)
        return 0;
    u8* p;
    const SRef s = NewBlock(size, &p);
    if (s)
        WriteJoin(p, size, a, na, b, nb);
    return s;
}

u16 ScriptStrSize(SRef s)
{
    const TStrBlock b = Find(s);
    return b.p ? static_cast<u16>(b.dwSize) : 0;
}

u16 ScriptStrCount(SRef s)
{
    const TStrBlock b = Find(s);
    return b.p ? ReadU16LE(b.p + 2) : 0;
}

BOOL ScriptStrJoinLiteral(SRef s, const char* text, u32 nText, SRef* pLit, SRef* pJoined)
{
    const TStrBlock b = Find(s);
    if (!b.p)
        return FALSE;
    const u16 count = ReadU16LE(b.p + 2);
    if (count == 0 || count == SCRIPTSTR_STUCK - 1 || nText > SCRIPTSTR_MAXLEN)
        return FALSE;
    u32 na;
    const char* ta = TextOf(b, &na);
    const u32 size = na + nText + 6;
    u8* p;
    if (size > 0xFFFF) {
        // No join: the literal's block alone, made and freed.
        const SRef lit = NewBlock(nText + 5, &p);
        if (!lit)
            return FALSE;
        std::memcpy(p + SCRIPTSTR_HEAD, text, nText + 1);
        ScriptArena()->FreeLive(lit);
        *pLit = lit;
        *pJoined = 0;
        return TRUE;
    }
    // The literal's block with its header and text, the join made while it
    // is held, and the literal's block freed.
    u8 head[SCRIPTSTR_HEAD];
    WriteHead(head, nText + 5);
    const SRef joined =
        ScriptArena()->AllocPast(nText + 5, head, SCRIPTSTR_HEAD, text, nText + 1, size, AK_STRING, pLit, &p);
    if (!*pLit)
        return FALSE;
    *pJoined = joined;
    if (joined) {
        WriteHead(p, size);
        WriteJoin(p, size, ta, na, text, nText);
    }
    return TRUE;
}
