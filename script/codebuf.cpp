/*
 * Encodes byte-code instructions and keeps them in one growing block of pool memory. Each
 * instruction is built whole in a TInstr on the stack before Append or Insert copies it, so a
 * failed allocation leaves no half-written instruction behind. PatchJump and MakeAddress overwrite
 * bytes already stored and leave the size alone, so positions stay valid. Insert moves the
 * caller's fix-up positions along with the code, but not the displacements already written into
 * jumps.
 */
#include "script/codebuf.h"

#include <cstring>

#include "srclib/core/memalloc.h"

namespace {

// One instruction built in a small record before it goes into the buffer.
struct TInstr {
    // Sized for the longest instruction, a full CONS_S: 1 opcode byte, 2 for f, 252 characters and
    // the NUL make 256. The array starts uninitialised; only the first n bytes are copied out.
    u8 b[SCRIPT_MAX_CONS_S + 4];
    u32 n = 0;

    explicit TInstr(u8 op) { b[n++] = op; }
    TInstr& U8(u8 v)
    {
        b[n++] = v;
        return *this;
    }
    TInstr& U16(u16 v)
    {
        WriteU16LE(b + n, v);
        n += 2;
        return *this;
    }
    TInstr& U32(u32 v)
    {
        WriteU32LE(b + n, v);
        n += 4;
        return *this;
    }
};

}  // namespace

BOOL ScriptCodeBuffer::Create()
{
    Free();
    m_pData = static_cast<u8*>(g_pPtrPool->Alloc(STEP));
    if (!m_pData)
        return FALSE;
    m_dwCapacity = STEP;
    return TRUE;
}

void ScriptCodeBuffer::Reset()
{
    m_dwSize = 0;
    ClearFixups();
}

void ScriptCodeBuffer::Free()
{
    if (m_pData)
        g_pPtrPool->Free(m_pData);
    m_pData = nullptr;
    m_dwSize = m_dwCapacity = 0;
}

BOOL ScriptCodeBuffer::Reserve(u32 dwLength)
{
    // With 1020 bytes used of 1024, a 7-byte instruction needs 1027, so the capacity goes to 2048.
    if (m_dwSize + dwLength <= m_dwCapacity)
        return TRUE;
    // No instruction is longer than a step, so one step always makes room.
    const u32 cap = m_dwCapacity + STEP;
    u8* p = static_cast<u8*>(m_pData ? g_pPtrPool->Realloc(m_pData, cap) : g_pPtrPool->Alloc(cap));
    if (!p)
        return FALSE;
    // Pointer and capacity change only once the allocation has succeeded, so a failure leaves the
    // buffer as it was.
    m_pData = p;
    m_dwCapacity = cap;
    return TRUE;
}

BOOL ScriptCodeBuffer::Append(const u8* pInstr, u32 dwLength)
{
    if (!Reserve(dwLength))
        return FALSE;
    std::memcpy(m_pData + m_dwSize, pInstr, dwLength);
    m_dwSize += dwLength;
    return TRUE;
}

BOOL ScriptCodeBuffer::Insert(u32 pos, const u8* pInstr, u32 dwLength)
{
    if (pos >= m_dwSize)
        return Append(pInstr, dwLength);
    // Room comes first: if it fails, neither the fix-ups nor the code have been touched.
    if (!Reserve(dwLength))
        return FALSE;
    for (u32 i = 0; i < m_dwFixups; ++i)
        if (m_pFixups[i] >= pos)
            m_pFixups[i] += dwLength;
    // Source and destination overlap, hence memmove. A fix-up equal to pos has moved too, because
    // the instruction it named now follows the inserted one.
    std::memmove(m_pData + pos + dwLength, m_pData + pos, m_dwSize - pos);
    std::memcpy(m_pData + pos, pInstr, dwLength);
    m_dwSize += dwLength;
    return TRUE;
}

// Contains the return, so each function using it ends there with Append's result.
#define APPEND(instr)                   \
    do {                                \
        const TInstr t = (instr);       \
        return Append(t.b, t.n);        \
    } while (0)

BOOL ScriptCodeBuffer::AppendCall(u16 f) { APPEND(TInstr(OP_CALL).U16(f)); }
BOOL ScriptCodeBuffer::AppendDbgCall(u16 f, i32 spChange) { APPEND(TInstr(OP_DBG_CALL).U16(f).U32(static_cast<u32>(spChange))); }
BOOL ScriptCodeBuffer::AppendPushA(u32 frameOffset) { APPEND(TInstr(OP_PUSH_A).U32(frameOffset)); }
BOOL ScriptCodeBuffer::AppendPushE(u16 slot) { APPEND(TInstr(OP_PUSH_E).U16(slot)); }
BOOL ScriptCodeBuffer::AppendConsV(u16 f) { APPEND(TInstr(OP_CONS_V).U16(f)); }
BOOL ScriptCodeBuffer::AppendConsI(u16 f, i32 value) { APPEND(TInstr(OP_CONS_I).U16(f).U32(static_cast<u32>(value))); }
BOOL ScriptCodeBuffer::AppendConsF(u16 f, double value)
{
    // Low half first, then high half, which gives the eight bytes of the double in little-endian
    // order.
    const u64 bits = std::bit_cast<u64>(value);
    APPEND(TInstr(OP_CONS_F).U16(f).U32(static_cast<u32>(bits)).U32(static_cast<u32>(bits >> 32)));
}
BOOL ScriptCodeBuffer::AppendConsS(u16 f, const char* text)
{
    TInstr t(OP_CONS_S);
    t.U16(f);
    // A null text is stored as an empty string. The limit leaves one byte of the record for the
    // NUL.
    const size_t n = text ? strnlen(text, SCRIPT_MAX_CONS_S) : 0;
    if (n)
        std::memcpy(t.b + t.n, text, n);
    t.n += static_cast<u32>(n);
    t.U8(0);
    return Append(t.b, t.n);
}
BOOL ScriptCodeBuffer::AppendConsA(u16 f, u32 frameOffset) { APPEND(TInstr(OP_CONS_A).U16(f).U32(frameOffset)); }
BOOL ScriptCodeBuffer::AppendConsE(u16 f, u16 slot) { APPEND(TInstr(OP_CONS_E).U16(f).U16(slot)); }
BOOL ScriptCodeBuffer::AppendJump(i32 d) { APPEND(TInstr(OP_JUMP).U32(static_cast<u32>(d))); }
BOOL ScriptCodeBuffer::AppendJFalse(u16 f, i32 d) { APPEND(TInstr(OP_JFALSE).U16(f).U32(static_cast<u32>(d))); }
BOOL ScriptCodeBuffer::AppendJTrue(u16 f, i32 d) { APPEND(TInstr(OP_JTRUE).U16(f).U32(static_cast<u32>(d))); }
BOOL ScriptCodeBuffer::AppendEnd() { APPEND(TInstr(OP_END)); }
BOOL ScriptCodeBuffer::AppendSrcLine(u32 line) { APPEND(TInstr(OP_SRC_LINE).U32(line)); }
BOOL ScriptCodeBuffer::AppendConsB(u16 f, u8 value) { APPEND(TInstr(OP_CONS_B).U16(f).U8(value)); }
BOOL ScriptCodeBuffer::AppendDropCall(u16 f) { APPEND(TInstr(OP_DROP_CALL).U16(f)); }
BOOL ScriptCodeBuffer::AppendNull() { APPEND(TInstr(OP_NULL_INSTR)); }

#undef APPEND

BOOL ScriptCodeBuffer::InsertCall(u32 pos, u16 f)
{
    const TInstr t = TInstr(OP_CALL).U16(f);
    return Insert(pos, t.b, t.n);
}

BOOL ScriptCodeBuffer::InsertDropCall(u32 pos, u16 f)
{
    const TInstr t = TInstr(OP_DROP_CALL).U16(f);
    return Insert(pos, t.b, t.n);
}

BOOL ScriptCodeBuffer::InsertConsA(u32 pos, u16 f, u32 frameOffset)
{
    const TInstr t = TInstr(OP_CONS_A).U16(f).U32(frameOffset);
    return Insert(pos, t.b, t.n);
}

BOOL ScriptCodeBuffer::PatchJump(u32 pos, i32 d)
{
    if (pos >= m_dwSize)
        return FALSE;
    // The displacement follows the opcode directly in JUMP, but comes after the u16 f in JFALSE
    // and JTRUE.
    u32 at;
    switch (m_pData[pos]) {
    case OP_JUMP: at = pos + 1; break;
    case OP_JFALSE:
    case OP_JTRUE: at = pos + 3; break;
    default: return FALSE;
    }
    if (at + 4 > m_dwSize)
        return FALSE;
    WriteU32LE(m_pData + at, static_cast<u32>(d));
    return TRUE;
}

BOOL ScriptCodeBuffer::MakeAddress(u32 start, u32 end)
{
    if (start >= end || end > m_dwSize)
        return FALSE;
    u8* p = m_pData + start;
    // CONS_A takes 7 bytes and PUSH_A 5; CONS_E takes 5 and PUSH_E 3. Both leave exactly two bytes
    // to fill. The operand is read before it is written back, as old and new places overlap.
    if (end - start == 7 && p[0] == OP_CONS_A) {
        const u32 offset = ReadU32LE(p + 3);
        p[0] = OP_PUSH_A;
        WriteU32LE(p + 1, offset);
    } else if (end - start == 5 && p[0] == OP_CONS_E) {
        const u16 slot = ReadU16LE(p + 3);
        p[0] = OP_PUSH_E;
        WriteU16LE(p + 1, slot);
    } else {
        return FALSE;
    }
    p[end - start - 2] = OP_NULL_INSTR;
    p[end - start - 1] = OP_NULL_INSTR;
    return TRUE;
}
