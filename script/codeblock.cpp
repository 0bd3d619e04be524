/*
 * Lays out, checks and decodes a compiled script block: a little-endian header, an optional debug
 * table, then the code. A block that comes from elsewhere must pass the check first, because the
 * header and offset readers take no size and rely on the fields being in range. Instructions are
 * decoded one at a time by a shared decoder that is bounded by the bytes left; it gives the
 * instruction's length, or 0 for one that is unknown or cut off.
 */
#include "script/codeblock.h"

#include <cstdio>
#include <cstring>

#include "srclib/core/memalloc.h"

void ScriptWriteHeader(const ScriptCodeHeader& h, u8* out)
{
    out[0] = 0xFF;
    out[1] = h.btDebug;
    WriteU32LE(out + 2, h.dwParamBytes);
    WriteU32LE(out + 6, h.dwStackSize);
    WriteU32LE(out + 10, h.dwCodeSize);
    WriteU16LE(out + 14, h.wResultType);
    // Slots past the count are written as 0, so leftover types in the struct never reach the
    // block. Sixteen 2-byte slots fit before the count at offset 48.
    for (u32 i = 0; i < SCRIPT_MAX_PARAMS; ++i)
        WriteU16LE(out + 16 + 2 * i, i < h.wParamCount ? h.wParamTypes[i] : 0);
    WriteU16LE(out + 48, h.wParamCount);
}

void ScriptReadHeader(const u8* in, ScriptCodeHeader* h)
{
    h->btDebug = in[1];
    h->dwParamBytes = ReadU32LE(in + 2);
    h->dwStackSize = ReadU32LE(in + 6);
    h->dwCodeSize = ReadU32LE(in + 10);
    h->wResultType = ReadU16LE(in + 14);
    for (u32 i = 0; i < SCRIPT_MAX_PARAMS; ++i)
        h->wParamTypes[i] = ReadU16LE(in + 16 + 2 * i);
    // Taken without a limit: a count over SCRIPT_MAX_PARAMS would send a loop over wParamTypes
    // past its end, which ScriptCheckBlock rules out beforehand.
    h->wParamCount = ReadU16LE(in + 48);
}

ERR ScriptCheckBlock(const u8* block, u32 size)
{
    if (!block || size < SCRIPT_HEADER_SIZE || block[0] != 0xFF || block[1] > 1)
        return INVALIDFORMAT;
    u64 start = SCRIPT_HEADER_SIZE;
    if (block[1]) {
        // The table's head must lie inside the block before its size is worked out from it.
        if (size < SCRIPT_HEADER_SIZE + SCRIPT_DEBUG_HEAD)
            return INVALIDFORMAT;
        start += ScriptDebugTableSize(block + SCRIPT_HEADER_SIZE);
    }
    // Summed in 64 bits: with a start of 100, a code size of 0xFFFFFFFF would wrap to 99 in 32
    // bits and pass. Extra bytes after the code are accepted.
    if (start + ReadU32LE(block + 10) > size)
        return INVALIDFORMAT;
    if (ReadU16LE(block + 48) > SCRIPT_MAX_PARAMS || ReadU32LE(block + 2) > ReadU32LE(block + 6))
        return INVALIDFORMAT;
    return ERR_NOERR;
}

u32 ScriptCodeOffset(const u8* block)
{
    if (!block[1])
        return SCRIPT_HEADER_SIZE;
    return SCRIPT_HEADER_SIZE + ScriptDebugTableSize(block + SCRIPT_HEADER_SIZE);
}

// The block comes from g_pPtrPool and goes back there when freed. On a null return *pSize is left
// as it was.
u8* ScriptMakeBlock(const ScriptCodeHeader& h, const u8* debug, const u8* code, u32 codeSize, u32* pSize)
{
    const u32 debugSize = debug ? ScriptDebugTableSize(debug) : 0;
    const u64 total = u64{SCRIPT_HEADER_SIZE} + debugSize + codeSize;
    if (total > 0xFFFFFFFFu)
        return nullptr;
    u8* block = static_cast<u8*>(g_pPtrPool->Alloc(static_cast<u32>(total)));
    if (!block)
        return nullptr;
    // The debug flag and code size are set from what is copied below, not from the caller's
    // header, so the offsets readers compute match the layout.
    ScriptCodeHeader w = h;
    w.btDebug = debug ? 1 : 0;
    w.dwCodeSize = codeSize;
    ScriptWriteHeader(w, block);
    if (debugSize)
        std::memcpy(block + SCRIPT_HEADER_SIZE, debug, debugSize);
    if (codeSize)
        std::memcpy(block + SCRIPT_HEADER_SIZE + debugSize, code, codeSize);
    if (pSize)
        *pSize = static_cast<u32>(total);
    return block;
}

namespace {

// Fixed lengths by opcode, 0 for CONS_S (counted from its text) and invalid codes.
constexpr u8 kLength[28] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            3, 7, 5, 3, 3, 7, 11, 0, 7, 5, 5, 7, 7, 1, 5, 4, 3, 1};

// Decodes the instruction whose opcode (alias bit already off) is op.
u32 DecodeAs(u8 op, const u8* code, u32 avail, ScriptInstr* out)
{
    // This range also keeps op a valid index into kLength, whose last entry is 27.
    if (op < OP_CALL || op > OP_NULL_INSTR)
        return 0;
    ScriptInstr in;
    in.btOp = op;
    u32 len = kLength[op];
    if (op == OP_CONS_S) {
        // The opcode, the two-byte native and at least a terminator; this also keeps avail - 3
        // from wrapping.
        if (avail < 4)
            return 0;
        const void* nul = std::memchr(code + 3, 0, avail - 3);
        if (!nul)
            return 0;
        // Points into the code, so it lasts only as long as that memory. For the text "ab" the
        // terminator is at offset 5 and the length is 6.
        in.pszText = reinterpret_cast<const char*>(code + 3);
        len = static_cast<u32>(static_cast<const u8*>(nul) - code) + 1;
    }
    // Must come before the operand reads below, which have no bounds of their own.
    if (avail < len)
        return 0;
    switch (op) {
    case OP_PUSH_A:
    case OP_JUMP:
    case OP_SRC_LINE:
        in.dwOperand = ReadU32LE(code + 1);
        break;
    case OP_PUSH_E:
        in.dwOperand = ReadU16LE(code + 1);
        break;
    case OP_END:
    case OP_NULL_INSTR:
        break;
    default:
        // The native sits at offset 1 and any operand at offset 3. CONS_F reads its double as two
        // words, low one first, which makes 3 + 8 = 11 bytes.
        in.wNative = ReadU16LE(code + 1);
        if (len == 7)  // DBG_CALL, CONS_I, CONS_A, JFALSE, JTRUE
            in.dwOperand = ReadU32LE(code + 3);
        else if (op == OP_CONS_E)
            in.dwOperand = ReadU16LE(code + 3);
        else if (op == OP_CONS_B)
            in.dwOperand = code[3];
        else if (op == OP_CONS_F)
            in.dValue = std::bit_cast<double>(static_cast<u64>(ReadU32LE(code + 3)) |
                                              static_cast<u64>(ReadU32LE(code + 7)) << 32);
        break;
    }
    in.dwLength = len;
    // Written only on success; a failed decode leaves *out untouched.
    if (out)
        *out = in;
    return len;
}

}  // namespace

u32 ScriptDecode(const u8* code, u32 avail, ScriptInstr* out)
{
    if (avail == 0)
        return 0;
    const u8 op = code[0];
    // 151 (END) and 155 (NULL_INSTR) have no alias.
    if ((op & 0x80) && (op == (0x80 | OP_END) || op == (0x80 | OP_NULL_INSTR)))
        return 0;
    // An alias decodes like its plain code: 138 becomes 10, and btOp holds 10.
    return DecodeAs(op & 0x7F, code, avail, out);
}

// A loop that steps by this must stop at 0, or it never advances.
u32 ScriptInstrLength(const u8* code, u32 avail) { return ScriptDecode(code, avail, nullptr); }

u32 ScriptDumpInstr(const u8* code, u32 avail, char* text, u32 size)
{
    // Emptied first, so a 0 return leaves an empty string.
    if (size)
        text[0] = 0;
    if (avail == 0)
        return 0;
    ScriptInstr in;
    // Calls DecodeAs directly, so 151 and 155 are printed here although ScriptDecode refuses them.
    const u32 len = DecodeAs(code[0] & 0x7F, code, avail, &in);
    if (!len || in.btOp == OP_DROP_CALL)
        return 0;
    const int f = in.wNative;
    // Operands print as signed: 0xFFFFFFFF shows as -1.
    const int v = static_cast<int>(in.dwOperand);
    switch (in.btOp) {
    case OP_CALL: std::snprintf(text, size, "CALL\t\tf:%d\n", f); break;
    case OP_DBG_CALL: std::snprintf(text, size, "DBG_CALL\t\tf:%d, st:%d\n", f, v); break;
    case OP_PUSH_A: std::snprintf(text, size, "PUSH_A\t\tst:%d\n", v); break;
    case OP_PUSH_E: std::snprintf(text, size, "PUSH_E\t\tidx:%d\n", v); break;
    case OP_CONS_V: std::snprintf(text, size, "CONS_V\t\tf:%d\n", f); break;
    case OP_CONS_I: std::snprintf(text, size, "CONS_I\t\tf:%d, %d\n", f, v); break;
    case OP_CONS_F: std::snprintf(text, size, "CONS_F\t\tf:%d, %f\n", f, in.dValue); break;
    case OP_CONS_S: std::snprintf(text, size, "CONS_S\t\tf:%d, \"%s\"\n", f, in.pszText); break;
    case OP_CONS_A: std::snprintf(text, size, "CONS_A\t\tf:%d, st:%d\n", f, v); break;
    case OP_CONS_E: std::snprintf(text, size, "CONS_E\t\tf:%d, idx:%d\n", f, v); break;
    case OP_JUMP: std::snprintf(text, size, "JUMP\t\tcodeoff:%d\n", v); break;
    case OP_JFALSE: std::snprintf(text, size, "JFALSE\t\tf:%d, codeoff:%d\n", f, v); break;
    case OP_JTRUE: std::snprintf(text, size, "JTRUE\t\tf:%d, codeoff:%d\n", f, v); break;
    case OP_END: std::snprintf(text, size, "END\n"); break;
    case OP_SRC_LINE: std::snprintf(text, size, "\n\tSRC_LINE - %d\n", v); break;
    case OP_CONS_B: std::snprintf(text, size, "CONS_B\t\tf:%d, %s\n", f, v ? "true" : "false"); break;
    case OP_NULL_INSTR: std::snprintf(text, size, "NULL_INSTR\n"); break;
    default: return 0;
    }
    // The instruction's length in code bytes, even when the text was cut to fit size.
    return len;
}
