// Compiled scripts: the stored code block and its instructions.
//
// A code block is stored byte for byte in projects:
//   offset 0   u8      0xFF
//   offset 1   u8      debug-table flag (0 or 1)
//   offset 2   u32     parameter-area bytes (result address + parameters)
//   offset 6   u32     stack size in bytes (at least the parameter area)
//   offset 10  u32     code size in bytes
//   offset 14  u16     result type (0 void, else a type code with STYPE_ADDR)
//   offset 16  u16x16  parameter types; entries past the count are written 0
//   offset 48  u16     parameter count (0 to 16)
//   offset 50          with the flag: a 140-byte debug head whose u16 at 128
//                      counts the 40-byte variable records that follow it
//                      (char name[32], u16 type, u32 frame offset, u16 block
//                      depth); the rest of the head is written 0
//   then               the code
// Every instruction is one opcode byte and its operands, little-endian and
// unaligned.
//
// Where trust ends: blocks come from project files. Nothing reads a stored
// block before ScriptCheckBlock accepted it, and nothing decodes an
// instruction without the number of code bytes left after it.
#pragma once

#include "srclib/core/object.h"

inline constexpr u32 SCRIPT_HEADER_SIZE = 50;
inline constexpr u32 SCRIPT_DEBUG_HEAD = 140;
inline constexpr u32 SCRIPT_DEBUG_RECORD = 40;
inline constexpr u32 SCRIPT_DEBUG_COUNT = 128;   // offset of the record count in the head
inline constexpr u32 SCRIPT_DEBUG_TABLE = 1024;  // the compiler's table: the head and at most 22 records
inline constexpr u32 SCRIPT_MAX_PARAMS = 16;
inline constexpr u32 SCRIPT_MAX_CONS_S = 252;  // characters of a string constant

struct ScriptCodeHeader {
    u8 btDebug = 0;
    u32 dwParamBytes = 0;
    u32 dwStackSize = 0;
    u32 dwCodeSize = 0;
    u16 wResultType = 0;
    u16 wParamTypes[SCRIPT_MAX_PARAMS] = {};
    u16 wParamCount = 0;
};

// Writes the 50 bytes (the 0xFF first; parameter types past the count as 0).
void ScriptWriteHeader(const ScriptCodeHeader& h, u8* out);
// Reads the 50 bytes as they are, all sixteen parameter types included.
void ScriptReadHeader(const u8* in, ScriptCodeHeader* h);

// Accepts a stored block of the given size: at least 50 bytes, byte 0 0xFF,
// flag 0 or 1, header, debug table and code inside the size (storage may
// round the size up), at most 16 parameters, parameter area within the stack
// size. INVALIDFORMAT otherwise.
ERR ScriptCheckBlock(const u8* block, u32 size);
// Where the code of a checked block starts.
u32 ScriptCodeOffset(const u8* block);

// The bytes of a debug table: its head and the records it counts.
inline u32 ScriptDebugTableSize(const u8* table)
{
    return SCRIPT_DEBUG_HEAD + SCRIPT_DEBUG_RECORD * ReadU16LE(table + SCRIPT_DEBUG_COUNT);
}

// A whole block from g_pPtrPool: the header (code size set from codeSize,
// the flag 1 when a debug table is given, else 0), the table's head and
// records, then the code; *pSize gets its size. Null when the allocation
// fails.
u8* ScriptMakeBlock(const ScriptCodeHeader& h, const u8* debug, const u8* code, u32 codeSize, u32* pSize);
inline u8* ScriptMakeBlock(const ScriptCodeHeader& h, const u8* code, u32 codeSize, u32* pSize)
{
    return ScriptMakeBlock(h, nullptr, code, codeSize, pSize);
}

// Opcodes. 0x80 added to CALL..JTRUE and SRC_LINE..DROP_CALL gives the same
// instruction; every other byte is invalid.
enum ScriptOpcode : u8 {
    OP_CALL = 10,        // u16 f
    OP_DBG_CALL = 11,    // u16 f, i32 expected change of sp
    OP_PUSH_A = 12,      // u32 frame offset
    OP_PUSH_E = 13,      // u16 slot
    OP_CONS_V = 14,      // u16 f
    OP_CONS_I = 15,      // u16 f, i32
    OP_CONS_F = 16,      // u16 f, f64
    OP_CONS_S = 17,      // u16 f, characters, NUL
    OP_CONS_A = 18,      // u16 f, u32 frame offset
    OP_CONS_E = 19,      // u16 f, u16 slot
    OP_JUMP = 20,        // i32 d
    OP_JFALSE = 21,      // u16 f, i32 d
    OP_JTRUE = 22,       // u16 f, i32 d
    OP_END = 23,
    OP_SRC_LINE = 24,    // u32 line
    OP_CONS_B = 25,      // u16 f, u8
    OP_DROP_CALL = 26,   // u16 f
    OP_NULL_INSTR = 27,
};

// One decoded instruction.
struct ScriptInstr {
    u8 btOp = 0;           // the opcode, alias bit taken off
    u16 wNative = 0;       // f
    u32 dwOperand = 0;     // frame offset, slot, line, displacement, int or bool value
    double dValue = 0;     // CONS_F
    const char* pszText = nullptr;  // CONS_S, inside the code
    u32 dwLength = 0;
};

// The machine's view of the instruction at code[0] with avail code bytes
// from there: its length, or 0 when the opcode is invalid or its operands
// (a CONS_S text with its NUL) do not fit.
u32 ScriptDecode(const u8* code, u32 avail, ScriptInstr* out);
u32 ScriptInstrLength(const u8* code, u32 avail);

// The dump's view of the same bytes: the opcode masked with 0x7F, the text
// into text (cut to size, always terminated when size > 0) and the length;
// DROP_CALL and anything unknown have no text and length 0.
u32 ScriptDumpInstr(const u8* code, u32 avail, char* text, u32 size);

// The next position after a jump at pos with displacement d and the jump's
// length: forward from the jump's end, backward from its start.
inline u32 ScriptJumpTarget(u32 pos, i32 d, u32 length)
{
    return d >= 0 ? pos + static_cast<u32>(d) + length : pos + static_cast<u32>(d);
}
