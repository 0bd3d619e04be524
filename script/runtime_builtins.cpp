// The runtime's own registrar: the base types, the built-in operators and
// their natives. The registration order fixes native indexes 0 to 92, which
// stored byte code uses, so the order below is a stored format.
//
// A native finds its arguments just below sp (the last on top), pops them,
// writes its result where the first argument began and returns the position
// after it. Stack values are unaligned, so everything goes through the
// little-endian helpers. Addresses are SRefs; a native reaches the arena
// only through ScriptPtr with the bytes it touches, and skips what is null.
#include <cstdio>
#include <cstring>

#include "script/decode.h"
#include "script/runtime.h"
#include "script/scriptstr.h"
#include "srclib/core/debug.h"
#include "srclib/core/random.h"

namespace {

inline i32 I(const u8* p) { return ReadI32LE(p); }
inline void PutI(u8* p, i32 v) { WriteU32LE(p, static_cast<u32>(v)); }
using script_vm::Get32;
using script_vm::GetF;
using script_vm::Put32;
using script_vm::PutF;
inline SRef R(const u8* p) { return ReadU32LE(p); }
inline u8* At(SRef ref, u32 bytes) { return static_cast<u8*>(ScriptPtr(ref, bytes)); }

void WriteLine(const char* text)
{
    // With no writer hooked in, the text is dropped without an error, so the Write natives still
    // pop their argument.
    if (g_pfnScriptWrite)
        g_pfnScriptWrite(text);
}

// ---- default and literal natives ----
u8* Load(u8* sp, ScriptArg a)
{
    // An address that does not resolve loads 0 rather than failing. Four bytes are pushed either
    // way, so the stack layout that the code was compiled for holds.
    const u8* p = At(a.ref, 4);
    WriteU32LE(sp, p ? ReadU32LE(p) : 0);
    return sp + 4;
}
// Moves sp and nothing else. A str slot needs StrDestr instead, because dropping its word would
// leave the block's count too high.
u8* Drop(u8* sp, ScriptArg) { return sp - 4; }
u8* IntLiteral(u8* sp, ScriptArg a)
{
    PutI(sp, a.i);
    return sp + 4;
}
u8* FloatLiteral(u8* sp, ScriptArg a)
{
    PutF(sp, a.f);
    return sp + 8;
}
u8* StrLiteral(u8* sp, ScriptArg a)
{
    // The new block has count 1 and that one reference belongs to the stack slot. Text that is too
    // long, or a failed allocation, gives 0, the null string.
    WriteU32LE(sp, ScriptStrCreate(a.text));
    return sp + 4;
}
u8* BoolLiteral(u8* sp, ScriptArg a)
{
    *sp = a.b ? 1 : 0;
    // A bool takes one byte, so whatever is pushed after it starts at an odd offset. This is one
    // reason the stack is unaligned.
    return sp + 1;
}

// Constructors and destructors of plain values of N bytes.
template <u32 N>
u8* VoidConstr(u8* sp, ScriptArg)
{
    // Makes room without writing: the N bytes keep whatever the stack held before. TPoint and
    // TRect use ZeroConstr and start at zero.
    return sp + N;
}
template <u32 N>
u8* ZeroConstr(u8* sp, ScriptArg)
{
    std::memset(sp, 0, N);
    return sp + N;
}
template <u32 N>
u8* AddrConstr(u8* sp, ScriptArg a)
{
    const u8* p = At(a.ref, N);
    // Broken code can name bytes that overlap the copy (an offset near sp).
    if (p)
        std::memmove(sp, p, N);
    else
        std::memset(sp, 0, N);
    return sp + N;
}
template <u32 N>
u8* Destr(u8* sp, ScriptArg)
{
    return sp - N;
}
// "=" of a plain value of N bytes: (T*, T).
template <u32 N>
u8* Assign(u8* sp, ScriptArg)
{
    // The 4-byte address lies below the N-byte value: with N = 8 the address is at sp - 12 and the
    // value at sp - 8.
    u8* base = sp - N - 4;
    u8* p = At(R(base), N);
    // If the target does not resolve, the store is skipped but both operands are still popped.
    if (p)
        std::memmove(p, base + 4, N);
    return base;
}

// ---- int ----
BOOL IntIsTrue(u8** psp)
{
    *psp -= 4;
    // The value is popped through psp because the return value is already taken by the answer. The
    // read uses the lowered pointer, which now points at the condition.
    return I(*psp) != 0;
}
u8* IntToFloat(u8* sp, ScriptArg) { return script_vm::IntToReal(sp); }
// The operators the machines carry out are their own steps (decode.h), so
// that carried out or called they are the same. Arithmetic wraps as the
// machine's 32-bit words did.
template <u8 K>
u8* IntOp(u8* sp, ScriptArg)
{
    return script_vm::IntStep<K>(sp);
}
u8* IntNeg(u8* sp, ScriptArg)
{
    // The subtraction is done unsigned because negating the lowest int would overflow as signed.
    // Here -2147483648 gives itself again. The result replaces the operand, so sp stays.
    PutI(sp - 4, static_cast<i32>(0u - static_cast<u32>(I(sp - 4))));
    return sp;
}
u8* IntRand(u8* sp, ScriptArg)
{
    PutI(sp, static_cast<i32>(Rand15()));
    return sp + 4;
}
u8* IntWrite(u8* sp, ScriptArg)
{
    // The longest text is "-2147483648", 11 characters and the NUL, so 16 bytes are enough.
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%d", I(sp - 4));
    WriteLine(buf);
    return sp - 4;
}

// ---- float ----
// The real operators likewise.
template <u8 K>
u8* FloatOp(u8* sp, ScriptArg)
{
    return script_vm::RealStep<K>(sp);
}
u8* FloatWrite(u8* sp, ScriptArg)
{
    char buf[64];
    // The 8-byte value is narrowed to single precision before printing, so 16777217 is written as
    // 16777216.000000. The largest finite float needs a sign, 39 digits, a point and 6 decimals,
    // which fits buf.
    std::snprintf(buf, sizeof(buf), "%f", static_cast<double>(static_cast<float>(GetF(sp - 8))));
    WriteLine(buf);
    return sp - 8;
}

// ---- bool ----
BOOL BoolIsTrue(u8** psp)
{
    *psp -= 1;
    return **psp != 0;
}
u8* BoolToPstr(u8* sp, ScriptArg)
{
    u8* p = sp - 1;
    // The text must be chosen before the memset, since the bool's own byte becomes the length byte
    // of the result and is cleared with the rest.
    const char* text = *p ? "true" : "false";
    std::memset(p, 0, PSTR_SIZE);
    // A pstr is a length byte followed by its characters: true becomes 4, then t, r, u, e, then
    // zeros up to PSTR_SIZE.
    p[0] = static_cast<u8>(std::strlen(text));
    std::memcpy(p + 1, text, p[0]);
    return p + PSTR_SIZE;
}
u8* BoolToInt(u8* sp, ScriptArg)
{
    // The flag is read before PutI writes over it. One byte becomes four, hence sp - 1 + 4 = sp +
    // 3.
    PutI(sp - 1, sp[-1] ? 1 : 0);
    return sp + 3;
}
u8* BoolNot(u8* sp, ScriptArg)
{
    sp[-1] = sp[-1] ? 0 : 1;
    return sp;
}
template <int OP>
u8* BoolLogic(u8* sp, ScriptArg)
{
    // Both operands are already on the stack, so && and || do not short-circuit here. Each is
    // reduced to 0 or 1 first, so XOR of the bytes 2 and 1 is false although the bytes differ.
    const BOOL a = sp[-2] != 0, b = sp[-1] != 0;
    sp[-2] = (OP == 0 ? (a && b) : OP == 1 ? (a || b) : (a != b)) ? 1 : 0;
    return sp - 1;
}

// ---- pstr ----
u8* PstrVoidConstr(u8* sp, ScriptArg)
{
    // A zero length is enough to make the text empty; the character bytes behind it are left as
    // they were.
    sp[0] = 0;
    return sp + PSTR_SIZE;
}
u8* PstrWrite(u8* sp, ScriptArg)
{
    char buf[PSTR_SIZE];
    // WriteLine takes a C string, while a pstr carries a length byte in front, so the text goes
    // through buf.
    ScriptGetPstr(sp - PSTR_SIZE, buf, sizeof(buf));
    WriteLine(buf);
    return sp - PSTR_SIZE;
}
u8* PstrAssign(u8* sp, ScriptArg)
{
    u8* base = sp - PSTR_SIZE - 4;
    const u8* src = base + 4;
    // Just the length byte and the used characters are copied: a 4-character text moves 5 bytes.
    // The target has to resolve for those bytes alone, and what lies behind them in it stays
    // unchanged.
    const u32 n = src[0] + 1u;
    u8* p = At(R(base), n);
    if (p)
        std::memmove(p, src, n);
    return base;
}

// ---- str ----
u8* StrVoidConstr(u8* sp, ScriptArg)
{
    WriteU32LE(sp, 0);
    return sp + 4;
}
u8* StrAddrConstr(u8* sp, ScriptArg a)
{
    const u8* p = At(a.ref, 4);
    const SRef s = p ? R(p) : 0;
    // Variable and stack copy now both name the block, so the copy takes its own reference.
    // StrDestr, or the native that consumes the argument, gives it back.
    ScriptStrAddRef(s);
    WriteU32LE(sp, s);
    return sp + 4;
}
u8* StrDestr(u8* sp, ScriptArg)
{
    ScriptStrRelease(R(sp - 4));
    return sp - 4;
}
u8* PstrToStr(u8* sp, ScriptArg)
{
    u8* base = sp - PSTR_SIZE;
    // Joining with an empty second text turns counted characters into a block. The join has copied
    // them by the time the reference is written over the first bytes of the pstr.
    WriteU32LE(base, ScriptStrJoin(reinterpret_cast<const char*>(base + 1), base[0], "", 0));
    return base + 4;
}
u8* StrWrite(u8* sp, ScriptArg)
{
    const SRef s = R(sp - 4);
    // A null string does not call the writer at all, whereas an empty string with a block writes
    // an empty text.
    if (s)
        WriteLine(ScriptStrText(s));
    ScriptStrRelease(s);
    return sp - 4;
}
u8* StrAssign(u8* sp, ScriptArg)
{
    u8* base = sp - 8;
    const SRef s = R(base + 4);
    u8* p = At(R(base), 4);
    if (p) {
        // The stack's reference moves into the variable, so no count is added. Assigning a
        // variable to itself works because the block then has two references, the variable's and
        // the stack's, and this release drops one of them.
        ScriptStrRelease(R(p));
        WriteU32LE(p, s);
    } else {
        // With no variable to take it over, the stack's reference must be given back or the block
        // would stay live.
        ScriptStrRelease(s);
    }
    return base;
}
template <BOOL FOLD>
u8* StrCompare(u8* sp, ScriptArg)
{
    u8* base = sp - 8;
    const SRef a = R(base), b = R(base + 4);
    // ScriptStrText gives "" for null, so StrCmp treats null and an empty string as equal.
    // StrEqual tells them apart.
    const u8* x = reinterpret_cast<const u8*>(ScriptStrText(a));
    const u8* y = reinterpret_cast<const u8*>(ScriptStrText(b));
    i32 r = 0;
    for (;; ++x, ++y) {
        // Bytes compare unsigned, so characters from 128 up sort after ASCII. "Ab" against "aB"
        // gives -1 in StrCmp (65 < 97) and 0 in StrICmp, which folds just A to Z.
        u8 cx = *x, cy = *y;
        if (FOLD) {
            if (cx >= 'A' && cx <= 'Z')
                cx = static_cast<u8>(cx + 32);
            if (cy >= 'A' && cy <= 'Z')
                cy = static_cast<u8>(cy + 32);
        }
        if (cx != cy) {
            r = cx < cy ? -1 : 1;
            break;
        }
        if (!cx)
            break;
    }
    // The references are given back after the loop because x and y point into the blocks, and a
    // release can free them.
    ScriptStrRelease(a);
    ScriptStrRelease(b);
    PutI(base, r);
    return base + 4;
}
template <BOOL EQ>
u8* StrEqual(u8* sp, ScriptArg)
{
    u8* base = sp - 8;
    const SRef a = R(base), b = R(base + 4);
    // The same reference is equal without reading text, which also covers two nulls. Null against
    // an empty string that has a block is unequal.
    const BOOL same = a == b || (a && b && std::strcmp(ScriptStrText(a), ScriptStrText(b)) == 0);
    ScriptStrRelease(a);
    ScriptStrRelease(b);
    base[0] = (same == EQ) ? 1 : 0;
    return base + 1;
}
u8* StrConcat(u8* sp, ScriptArg)
{
    u8* base = sp - 8;
    const SRef a = R(base), b = R(base + 4);
    SRef r;
    if (!a) {
        // With one side null, the other operand's reference becomes the result as it stands,
        // without a copy or a change of count. Two nulls give null.
        r = b;
    } else if (!b) {
        r = a;
    } else {
        u32 na, nb;
        const char* ta = ScriptStrTextLen(a, &na);
        const char* tb = ScriptStrTextLen(b, &nb);
        // The join reads from both blocks, so the releases come after it. A result over the 16-bit
        // size limit comes back as 0, and the operands are still released.
        r = ScriptStrJoin(ta, na, tb, nb);
        ScriptStrRelease(a);
        ScriptStrRelease(b);
    }
    WriteU32LE(base, r);
    return base + 4;
}
}  // namespace

// The four natives one after the other: the copy's reference is taken and
// given back around the join (ScriptStrJoinLiteral), so it is not taken.
bool script_vm::StrJoinLiteralInto(u8* sp, u8* base, SRef stackRef, u32 dst, u32 src, const char* text, u32 nText)
{
    // Single moves: the byte-wise helpers come out as shifts here.
    Put32(sp, stackRef + dst);
    // Read after the address is pushed, as the copy reads it.
    const SRef v = Get32(base + src);
    SRef lit, joined;
    // Refused when v names no live string, when the literal cannot be made, or when taking and
    // giving back a reference would not leave the count as it was: 0 would end in a free, and one
    // below SCRIPTSTR_STUCK would stick. At that point the word at sp is written but the variable
    // is untouched.
    if (!ScriptStrJoinLiteral(v, text, nText, &lit, &joined))
        return false;
    // These words end up as separate natives would leave them: the result where the copy began,
    // and above it the literal's reference, whose block has already been freed.
    Put32(sp + 4, joined);
    Put32(sp + 8, lit);
    u8* p = base + dst;
    // The joined text was built before this release, so dst and src may be the same variable. The
    // joined block's single reference moves into the variable; 0, for a text too long, makes it
    // null.
    ScriptStrRelease(Get32(p));
    Put32(p, joined);
    return true;
}

namespace {

u8* StrCat(u8* sp, ScriptArg)
{
    u8* base = sp - 8;
    const SRef b = R(base + 4);
    u8* p = At(R(base), 4);
    // Nothing to append, and a null string holds no reference to give back.
    if (!b)
        return base;
    if (!p) {
        ScriptStrRelease(b);
        return base;
    }
    const SRef a = R(p);
    if (!a) {
        // A null variable simply takes over the stack's reference, so there is no release here.
        WriteU32LE(p, b);
        return base;
    }
    u32 na, nb;
    ScriptStrTextLen(a, &na);
    ScriptStrTextLen(b, &nb);
    // Four bytes of header, both texts, the NUL and a spare byte. Texts of 3 and 2 characters need
    // 11 bytes: the second starts at offset 7 and its NUL is at 9. Over 0xFFFF the variable keeps
    // its old text.
    const u32 size = na + nb + 6;
    if (size <= 0xFFFF) {
        // A stale or forged variable may name b's own block: b is held
        // across the resize, which releases the old block when it copies.
        ScriptStrAddRef(b);
        // An unshared block that is already larger comes back as it is and is extended in place.
        // Otherwise a new block is made and the variable's reference to a is given back, so other
        // holders of a keep their text.
        const SRef n = ScriptStrResize(a, static_cast<u16>(size));
        u8* q = At(n, size);
        if (q) {
            std::memcpy(q + 4 + na, ScriptStrText(b), nb);
            q[4 + na + nb] = 0;
            WriteU32LE(p, n);
        }
        ScriptStrRelease(b);
    }
    // Gives back the stack's own reference; the release inside the branch pairs with the
    // ScriptStrAddRef before the resize.
    ScriptStrRelease(b);
    return base;
}
u8* StrFindChr(u8* sp, ScriptArg)
{
    u8* base = sp - 8;
    const SRef s = R(base);
    const char c = static_cast<char>(I(base + 4) & 0xFF);
    const char* t = ScriptStrText(s);
    // The low 8 bits of the int are searched for, so 321 finds 'A' (65). Searching for 0 finds the
    // terminator and so returns the length. Positions count from 0, and -1 means not found.
    const char* f = std::strchr(t, c);
    const i32 r = f ? static_cast<i32>(f - t) : -1;
    ScriptStrRelease(s);
    PutI(base, r);
    return base + 4;
}
u8* StrGetChr(u8* sp, ScriptArg)
{
    u8* base = sp - 8;
    const SRef s = R(base);
    const i32 i = I(base + 4);
    // 0 is the answer for a null string and for an index outside the bounds.
    i32 r = 0;
    const u16 size = ScriptStrSize(s);
    // The character is sign-extended, so the byte 0xE9 comes back as -23.
    if (s && size && i >= 0 && i < static_cast<i32>(size) - 6)
        r = static_cast<i8>(ScriptStrText(s)[i]);
    ScriptStrRelease(s);
    PutI(base, r);
    return base + 4;
}
u8* StrIsNull(u8* sp, ScriptArg)
{
    u8* base = sp - 4;
    const SRef s = R(base);
    ScriptStrRelease(s);
    // After the release s is used merely as a number, so the test does not touch the block. An
    // empty string that has a block is not null.
    base[0] = s == 0 ? 1 : 0;
    return base + 1;
}
// A private copy that keeps every character (a block made from C text has
// no spare byte, so a copy of the same size would lose the last one).
template <BOOL UPPER>
u8* StrCase(u8* sp, ScriptArg)
{
    u8* base = sp - 4;
    u8* p = At(R(base), 4);
    const SRef s = p ? R(p) : 0;
    if (!s || !ScriptStrSize(s))
        return base;
    const u32 len = static_cast<u32>(std::strlen(ScriptStrText(s)));
    u32 size = ScriptStrSize(s);
    // ScriptStrResize copies at most size - 6 characters. "abc" made by StrLiteral has 8 bytes,
    // which would keep 2 of them; 9 bytes keep all 3.
    if (size < len + 6)
        size = len + 6;
    if (size > 0xFFFF)
        return base;
    // The size asked for is not below the present one, so the resize makes a new block even when s
    // is unshared. It also gives back the variable's reference to s, which is why no release
    // follows.
    const SRef n = ScriptStrResize(s, static_cast<u16>(size));
    u8* q = At(n, size);
    if (!q)
        return base;
    for (u32 i = 0; i < len; ++i) {
        u8& c = q[4 + i];
        if (UPPER && c >= 'a' && c <= 'z')
            c = static_cast<u8>(c - 32);
        if (!UPPER && c >= 'A' && c <= 'Z')
            c = static_cast<u8>(c + 32);
    }
    WriteU32LE(p, n);
    return base;
}

// ---- TPoint and TRect ----
inline i32 H(const u8* p) { return ReadI16LE(p); }
// Keeps the low 16 bits: 40000 is stored without an error and H reads it back as -25536.
inline void PutH(u8* p, i32 v) { WriteU16LE(p, static_cast<u16>(v)); }

template <u32 OFF>
u8* PtGet(u8* sp, ScriptArg)
{
    // x is the 16-bit half at offset 0, y the one at offset 2. The int has the size of the point
    // it replaces, so sp does not move.
    PutI(sp - 4, H(sp - 4 + OFF));
    return sp;
}
u8* PtSet(u8* sp, ScriptArg)
{
    u8* base = sp - 12;
    u8* p = At(R(base), 4);
    if (p) {
        PutH(p, I(base + 4));
        PutH(p + 2, I(base + 8));
    }
    return base;
}
u8* PtInRect(u8* sp, ScriptArg)
{
    u8* base = sp - 12;
    const i32 x = H(base), y = H(base + 2);
    const i32 l = H(base + 4), t = H(base + 6), r = H(base + 8), b = H(base + 10);
    // The edges belong to the rectangle: (10, 5) is inside 0, 0, 10, 5. When left exceeds right,
    // or top exceeds bottom, no point is inside.
    base[0] = (l <= x && x <= r && t <= y && y <= b) ? 1 : 0;
    return base + 1;
}
template <u32 OFF>
u8* RcGet(u8* sp, ScriptArg)
{
    PutI(sp - 8, H(sp - 8 + OFF));
    return sp - 4;
}
u8* RcSet(u8* sp, ScriptArg)
{
    // An address and four ints make 20 bytes. The ints go to offsets 0, 2, 4 and 6 as left, top,
    // right and bottom.
    u8* base = sp - 20;
    u8* p = At(R(base), 8);
    if (p)
        for (u32 i = 0; i < 4; ++i)
            PutH(p + 2 * i, I(base + 4 + 4 * i));
    return base;
}
template <BOOL INTERSECT>
u8* RcCombine(u8* sp, ScriptArg)
{
    u8* a = sp - 16;
    const u8* b = sp - 8;
    for (u32 i = 0; i < 4; ++i) {
        const i32 x = H(a + 2 * i), y = H(b + 2 * i);
        // Entries 0 and 1 are left and top. For 0, 0, 10, 10 and 5, 5, 20, 20 the intersection is
        // 5, 5, 10, 10 and the sum 0, 0, 20, 20. Rectangles that do not meet give an intersection
        // with left past right or top past bottom, which PtInRect finds empty.
        const BOOL takeLarger = (i < 2) == INTERSECT;
        PutH(a + 2 * i, takeLarger ? (x > y ? x : y) : (x < y ? x : y));
    }
    return sp - 8;
}
u8* RcGetCenter(u8* sp, ScriptArg)
{
    u8* base = sp - 8;
    const i32 l = H(base), t = H(base + 2), r = H(base + 4), b = H(base + 6);
    // All four edges were read first, because the center is written over left and top. The sum is
    // 32-bit and cannot overflow; the halving rounds toward zero, so -3 and 0 give -1.
    PutH(base, (l + r) / 2);
    PutH(base + 2, (t + b) / 2);
    return base + 4;
}

// ---- debugging aids ----
// At most the top words: one instruction must cost a bounded time, or an
// instruction limit would not bound a run (a deep stack dumped in a loop
// writes hundreds of megabytes).
constexpr u32 kDumpWords = 64;
u8* DumpStack(u8* sp, ScriptArg)
{
    std::fputs("Stack content:\n", stdout);
    const CScriptContext* ctx = g_pScriptContext;
    if (ctx && ctx->m_pStackBase && sp >= ctx->m_pStackBase) {
        // Words from the base, as the full dump would show them.
        const u64 words = static_cast<u64>(sp - ctx->m_pStackBase) / 4;
        // With 100 words on the stack the dump starts at word 36. Counting from the base keeps the
        // words on the same boundaries whatever sp is, and up to 3 odd bytes at the top are not
        // shown.
        const u8* p = ctx->m_pStackBase + 4 * (words > kDumpWords ? words - kDumpWords : 0);
        for (; p + 4 <= sp; p += 4)
            std::printf("%x  ", ReadU32LE(p));
    }
    std::fputs("\n", stdout);
    return sp;
}
u8* DumpCode(u8* sp, ScriptArg)
{
    const i32 n = I(sp - 4);
    const CScriptContext* ctx = g_pScriptContext;
    if (!ctx || !ctx->m_pCodeStart || !ctx->m_pPc)
        return sp - 4;
    const u8* code = ctx->m_pCodeStart;
    const u32 size = ctx->m_header.dwCodeSize;
    u32 pos = static_cast<u32>(ctx->m_pPc - code);
    TracePrintf("Code at offset %d:\n", static_cast<i32>(pos));
    i32 done = 0;
    // A count of zero or less dumps nothing, and the end of the code ends the dump early.
    while (done < n && pos < size) {
        char text[300];
        // The decoder is told how many bytes remain. A length of 0 has to end the loop, since the
        // start of the next instruction is then unknown.
        const u32 len = ScriptDumpInstr(code + pos, size - pos, text, sizeof(text));
        if (!len) {
            TracePrintf("Invalid instruction code found:%u.\n", static_cast<u32>(code[pos]));
            break;
        }
        TracePrintf("%u: %s", pos, text);
        pos += len;
        ++done;
    }
    TracePrintf("Instructions dumped: %d.\n", done);
    return sp - 4;
}

// ---- registration ----
void Native(CScriptRuntime* rt, ScriptNative pfn, const char* name, u16 result, std::initializer_list<u16> args)
{
    rt->RegisterNative(pfn, name, result, static_cast<u16>(args.size()), args.begin());
}
// An operator the machines carry out: its native is their step of kind K,
// marked K.
template <u8 K>
void StepNative(CScriptRuntime* rt, const char* name, u16 result, std::initializer_list<u16> args)
{
    // The choice is made at compile time, so the step template of the other family is not
    // instantiated for K.
    if constexpr (ScriptIsRealKind(K))
        Native(rt, FloatOp<K>, name, result, args);
    else
        Native(rt, IntOp<K>, name, result, args);
    // The mark carries no index and applies to the native registered just before, so nothing may
    // be registered between the two calls.
    rt->MarkFast(K);
}

}  // namespace

u8* ScriptIntShiftLeft(u8* sp, ScriptArg);
// Not registered: no stored code can name it.
u8* ScriptIntShiftLeft(u8* sp, ScriptArg)
{
    // The count is taken modulo 32, since a larger shift is undefined in C++: 33 shifts by 1. The
    // value is shifted unsigned so that bits may run into the sign.
    PutI(sp - 8, static_cast<i32>(static_cast<u32>(I(sp - 8)) << (I(sp - 4) & 31)));
    return sp - 4;
}

u32 RegisterBuiltins(CScriptRuntime* rt)
{
    // A is added to a type code to mean the address of such a variable: INT + A is the target of
    // an int assignment.
    constexpr u16 INT = STYPE_INT, FLT = STYPE_FLOAT, PT = STYPE_TPOINT, BOOLT = STYPE_BOOL, RC = STYPE_TRECT,
                  PSTR = STYPE_PSTR, STR = STYPE_STR, A = STYPE_ADDR;
    // These sizes must agree with the byte counts in the template arguments below, such as
    // AddrConstr<4> for int, or the natives would move sp by the wrong amount.
    rt->RegisterType("int", INT, 4);
    rt->RegisterType("float", FLT, 8);
    rt->RegisterType("TPoint", PT, 4);
    rt->RegisterType("bool", BOOLT, 1);
    rt->RegisterType("TRect", RC, 8);
    rt->RegisterType("pstr", PSTR, 256);
    rt->RegisterType("str", STR, 4);

    // The number is the binding level, smaller binding tighter: "*" at 1 goes before "+" at 2, and
    // "=" at 10 comes last. Types and operators take no native index.
    rt->RegisterOperator("*", 1, OPK_INFIX, OPA_LEFT);
    rt->RegisterOperator("/", 1, OPK_INFIX, OPA_LEFT);
    rt->RegisterOperator("-", 1, OPK_PREFIX, OPA_LEFT);
    rt->RegisterOperator("+", 1, OPK_PREFIX, OPA_LEFT);
    rt->RegisterOperator("+", 2, OPK_INFIX, OPA_LEFT);
    rt->RegisterOperator("-", 2, OPK_INFIX, OPA_LEFT);
    rt->RegisterOperator("==", 3, OPK_INFIX, OPA_LEFT);
    rt->RegisterOperator("<>", 3, OPK_INFIX, OPA_LEFT);
    rt->RegisterOperator("<", 3, OPK_INFIX, OPA_LEFT);
    rt->RegisterOperator(">", 3, OPK_INFIX, OPA_LEFT);
    rt->RegisterOperator("NOT", 4, OPK_PREFIX, OPA_LEFT);
    rt->RegisterOperator("&&", 5, OPK_INFIX, OPA_LEFT);
    rt->RegisterOperator("||", 6, OPK_INFIX, OPA_LEFT);
    rt->RegisterOperator("XOR", 6, OPK_INFIX, OPA_LEFT);
    rt->RegisterOperator("=", 10, OPK_INFIX, OPA_RIGHT);
    // The name holds two C strings, the opening and the closing bracket; natives are registered
    // under the first, "[".
    rt->RegisterOperator("[\0]", 0, OPK_INDEX, OPA_LEFT);

    rt->SetDefaultNatives(Load, Drop);                                             // 0, 1
    rt->MarkFast(FAST_LOAD4, 2);
    rt->MarkFast(FAST_POP4);
    rt->SetConstantConstructors(IntLiteral, FloatLiteral, StrLiteral, BoolLiteral);  // 2 to 5
    // One call registered four natives, so the second argument counts back from the last: 4 is
    // IntLiteral, 3 FloatLiteral, 2 StrLiteral, and the default is BoolLiteral.
    rt->MarkFast(FAST_INT_LIT, 4);
    rt->MarkFast(FAST_FLT_LIT, 3);
    rt->MarkFast(FAST_BOOL_LIT);
    rt->MarkFast(FAST_STR_LIT, 2);

    rt->SetIsTrue(INT, IntIsTrue);                          // 6
    rt->MarkFast(FAST_INT_ISTRUE);
    rt->SetVoidConstructor(INT, VoidConstr<4>);             // 7
    rt->SetAddrConstructor(INT, AddrConstr<4>);             // 8
    // AddrConstr<4> does what Load does, including 0 for an address that does not resolve, so the
    // two can share a kind.
    rt->MarkFast(FAST_LOAD4);
    rt->SetDestructor(INT, Destr<4>);                       // 9
    rt->MarkFast(FAST_POP4);
    rt->RegisterCast(INT, FLT, IntToFloat, 30);             // 10
    rt->MarkFast(FAST_INT_TO_FLT);
    StepNative<FAST_INT_ADD>(rt, "+", INT, {INT, INT});     // 11
    StepNative<FAST_INT_SUB>(rt, "-", INT, {INT, INT});     // 12
    Native(rt, IntNeg, "-", INT, {INT});                    // 13
    Native(rt, Assign<4>, "=", 0, {INT + A, INT});          // 14
    rt->MarkFast(FAST_ASSIGN4);
    StepNative<FAST_INT_MUL>(rt, "*", INT, {INT, INT});     // 15
    StepNative<FAST_INT_DIV>(rt, "/", INT, {INT, INT});     // 16
    StepNative<FAST_INT_EQ>(rt, "==", BOOLT, {INT, INT});   // 17
    StepNative<FAST_INT_NE>(rt, "<>", BOOLT, {INT, INT});   // 18
    StepNative<FAST_INT_LT>(rt, "<", BOOLT, {INT, INT});    // 19
    StepNative<FAST_INT_GT>(rt, ">", BOOLT, {INT, INT});    // 20
    Native(rt, IntRand, "rand", INT, {});                   // 21
    Native(rt, IntWrite, "Write", 0, {INT});                // 22
    // The same multiplication as native 15, but registered through Native and left unmarked.
    Native(rt, IntOp<FAST_INT_MUL>, "[", INT, {INT, INT});  // 23

    rt->SetVoidConstructor(FLT, VoidConstr<8>);            // 24
    rt->SetAddrConstructor(FLT, AddrConstr<8>);            // 25
    rt->MarkFast(FAST_LOAD8);
    rt->SetDestructor(FLT, Destr<8>);                      // 26
    rt->MarkFast(FAST_POP8);
    StepNative<FAST_FLT_ADD>(rt, "+", FLT, {FLT, FLT});    // 27
    StepNative<FAST_FLT_SUB>(rt, "-", FLT, {FLT, FLT});    // 28
    StepNative<FAST_FLT_NEG>(rt, "-", FLT, {FLT});         // 29
    Native(rt, Assign<8>, "=", 0, {FLT + A, FLT});         // 30
    rt->MarkFast(FAST_ASSIGN8);
    StepNative<FAST_FLT_MUL>(rt, "*", FLT, {FLT, FLT});    // 31
    StepNative<FAST_FLT_DIV>(rt, "/", FLT, {FLT, FLT});    // 32
    StepNative<FAST_FLT_EQ>(rt, "==", BOOLT, {FLT, FLT});  // 33
    StepNative<FAST_FLT_NE>(rt, "<>", BOOLT, {FLT, FLT});  // 34
    StepNative<FAST_FLT_LT>(rt, "<", BOOLT, {FLT, FLT});   // 35
    StepNative<FAST_FLT_GT>(rt, ">", BOOLT, {FLT, FLT});   // 36
    Native(rt, FloatWrite, "Write", 0, {FLT});             // 37

    rt->SetVoidConstructor(BOOLT, VoidConstr<1>);            // 38
    rt->SetAddrConstructor(BOOLT, AddrConstr<1>);            // 39
    rt->SetDestructor(BOOLT, Destr<1>);                      // 40
    rt->SetIsTrue(BOOLT, BoolIsTrue);                        // 41
    rt->MarkFast(FAST_BOOL_ISTRUE);
    rt->RegisterCast(BOOLT, PSTR, BoolToPstr, 50);           // 42
    rt->RegisterCast(BOOLT, INT, BoolToInt, 15);             // 43
    Native(rt, Assign<1>, "=", 0, {BOOLT + A, BOOLT});       // 44
    Native(rt, BoolNot, "NOT", BOOLT, {BOOLT});              // 45
    Native(rt, BoolLogic<0>, "&&", BOOLT, {BOOLT, BOOLT});   // 46
    Native(rt, BoolLogic<1>, "||", BOOLT, {BOOLT, BOOLT});   // 47
    Native(rt, BoolLogic<2>, "XOR", BOOLT, {BOOLT, BOOLT});  // 48

    rt->SetVoidConstructor(PSTR, PstrVoidConstr);      // 49
    rt->SetAddrConstructor(PSTR, AddrConstr<PSTR_SIZE>);  // 50
    rt->SetDestructor(PSTR, Destr<PSTR_SIZE>);         // 51
    rt->SetVoidConstructor(STR, StrVoidConstr);        // 52
    // A str is 4 bytes like an int, but it needs its own constructor and destructor because copies
    // are counted.
    rt->SetAddrConstructor(STR, StrAddrConstr);        // 53
    rt->MarkFast(FAST_STR_COPY);
    rt->SetDestructor(STR, StrDestr);                  // 54
    rt->RegisterCast(PSTR, STR, PstrToStr, 15);        // 55
    Native(rt, PstrWrite, "Write", 0, {PSTR});          // 56
    Native(rt, PstrAssign, "=", 0, {PSTR + A, PSTR});   // 57
    Native(rt, StrWrite, "Write", 0, {STR});            // 58
    Native(rt, StrAssign, "=", 0, {STR + A, STR});      // 59
    rt->MarkFast(FAST_STR_ASSIGN);
    Native(rt, StrCompare<FALSE>, "StrCmp", INT, {STR, STR});   // 60
    Native(rt, StrCompare<TRUE>, "StrICmp", INT, {STR, STR});   // 61
    Native(rt, StrEqual<TRUE>, "==", BOOLT, {STR, STR});        // 62
    Native(rt, StrEqual<FALSE>, "<>", BOOLT, {STR, STR});       // 63
    Native(rt, StrConcat, "+", STR, {STR, STR});                // 64
    rt->MarkFast(FAST_STR_JOIN);
    Native(rt, StrCat, "StrCat", 0, {STR + A, STR});            // 65
    Native(rt, StrFindChr, "FindChrPos", INT, {STR, INT});      // 66
    Native(rt, StrGetChr, "GetChr", INT, {STR, INT});           // 67
    Native(rt, StrIsNull, "IsNull", BOOLT, {STR});              // 68
    Native(rt, StrCase<TRUE>, "ToUpper", 0, {STR + A});         // 69
    Native(rt, StrCase<FALSE>, "ToLower", 0, {STR + A});        // 70

    rt->SetVoidConstructor(PT, ZeroConstr<4>);  // 71
    rt->SetAddrConstructor(PT, AddrConstr<4>);  // 72
    rt->MarkFast(FAST_LOAD4);
    rt->SetDestructor(PT, Destr<4>);            // 73
    rt->MarkFast(FAST_POP4);
    rt->SetVoidConstructor(RC, ZeroConstr<8>);  // 74
    // The same template instance as for float, here without a fast mark; the rectangle's "=" at 90
    // is likewise unmarked.
    rt->SetAddrConstructor(RC, AddrConstr<8>);  // 75
    rt->SetDestructor(RC, Destr<8>);            // 76
    Native(rt, PtGet<0>, "ptGetX", INT, {PT});                     // 77
    Native(rt, PtGet<2>, "ptGetY", INT, {PT});                     // 78
    Native(rt, PtSet, "ptSet", 0, {PT + A, INT, INT});             // 79
    Native(rt, PtInRect, "ptInRect", BOOLT, {PT, RC});             // 80
    Native(rt, RcGet<0>, "rcLeft", INT, {RC});                     // 81
    Native(rt, RcGet<2>, "rcTop", INT, {RC});                      // 82
    Native(rt, RcGet<4>, "rcRight", INT, {RC});                    // 83
    Native(rt, RcGet<6>, "rcBottom", INT, {RC});                   // 84
    Native(rt, RcSet, "rcSet", 0, {RC + A, INT, INT, INT, INT});   // 85
    Native(rt, RcCombine<TRUE>, "rcIntersect", RC, {RC, RC});      // 86
    Native(rt, RcCombine<FALSE>, "rcAdd", RC, {RC, RC});           // 87
    Native(rt, RcGetCenter, "rcGetCenter", PT, {RC});              // 88
    // The same function as native 14 under a second index, because natives are told apart by
    // argument types.
    Native(rt, Assign<4>, "=", 0, {PT + A, PT});                   // 89
    rt->MarkFast(FAST_ASSIGN4);
    Native(rt, Assign<8>, "=", 0, {RC + A, RC});                   // 90
    Native(rt, DumpStack, "DumpStack", 0, {});                     // 91
    Native(rt, DumpCode, "DumpCode", 0, {INT});                    // 92

    // The result is fixed by the literal: its 24 characters add up to 1440, far below the modulus.
    // Any edit to the text changes what the caller gets.
    u32 sum = 0;
    for (const char* p = "Tue Jul 18 21:01:04 2000"; *p; ++p)
        sum += static_cast<u32>(static_cast<i32>(static_cast<i8>(*p)));
    return sum % 0x10000000;
}
