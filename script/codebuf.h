// The compiler's output buffer of byte code.
//
// Instructions are appended as the compiler walks the source; conversion code
// is inserted between operands compiled earlier, which moves everything after
// it, so the caller hands over the positions it still needs (the fix-up list)
// and an insertion moves them along. A variable first compiled as a copy of
// its value becomes a push of its address in place (MakeAddress), so that no
// position moves.
#pragma once

#include "script/codeblock.h"

class ScriptCodeBuffer {
public:
    static constexpr u32 STEP = 1024;

    ScriptCodeBuffer() = default;
    ~ScriptCodeBuffer() { Free(); }
    ScriptCodeBuffer(const ScriptCodeBuffer&) = delete;
    ScriptCodeBuffer& operator=(const ScriptCodeBuffer&) = delete;

    // Takes the first 1024 bytes; 0 when they cannot be had.
    BOOL Create();
    // Size 0 and no fix-ups; the memory is kept for the next compilation.
    void Reset();
    // Gives the memory back; size and capacity 0.
    void Free();

    const u8* GetData() const { return m_pData; }
    u32 GetSize() const { return m_dwSize; }
    u32 GetCapacity() const { return m_dwCapacity; }

    // Positions that insertions keep up to date, owned by the caller.
    void SetFixups(u32* pPositions, u32 dwCount)
    {
        m_pFixups = pPositions;
        m_dwFixups = dwCount;
    }
    void ClearFixups() { SetFixups(nullptr, 0); }

    // Appending grows the buffer by one step when needed; 0 when it cannot
    // (nothing is appended then).
    BOOL AppendCall(u16 f);
    BOOL AppendDbgCall(u16 f, i32 spChange);
    BOOL AppendPushA(u32 frameOffset);
    BOOL AppendPushE(u16 slot);
    BOOL AppendConsV(u16 f);
    BOOL AppendConsI(u16 f, i32 value);
    BOOL AppendConsF(u16 f, double value);
    BOOL AppendConsS(u16 f, const char* text);  // cut at 252 characters
    BOOL AppendConsA(u16 f, u32 frameOffset);
    BOOL AppendConsE(u16 f, u16 slot);
    BOOL AppendJump(i32 d);
    BOOL AppendJFalse(u16 f, i32 d);
    BOOL AppendJTrue(u16 f, i32 d);
    BOOL AppendEnd();
    BOOL AppendSrcLine(u32 line);
    BOOL AppendConsB(u16 f, u8 value);
    BOOL AppendDropCall(u16 f);
    BOOL AppendNull();

    // Inserts at pos (appends at or past the end), moving the fix-up
    // positions at or after pos. 0 when the buffer cannot grow: then nothing
    // changed, fix-ups included.
    BOOL InsertCall(u32 pos, u16 f);
    BOOL InsertDropCall(u32 pos, u16 f);
    BOOL InsertConsA(u32 pos, u16 f, u32 frameOffset);

    // Sets the displacement of the JUMP, JFALSE or JTRUE at pos; 0 at any
    // other opcode or at or past the end.
    BOOL PatchJump(u32 pos, i32 d);

    // When [start, end) is exactly one CONS_A (or CONS_E), it becomes PUSH_A
    // (PUSH_E) of the same offset (slot) and two NULL_INSTR: 1. Anything
    // else: 0 and nothing changes.
    BOOL MakeAddress(u32 start, u32 end);

private:
    BOOL Reserve(u32 dwLength);
    BOOL Append(const u8* pInstr, u32 dwLength);
    BOOL Insert(u32 pos, const u8* pInstr, u32 dwLength);

    u8* m_pData = nullptr;
    u32 m_dwSize = 0;
    u32 m_dwCapacity = 0;
    u32* m_pFixups = nullptr;
    u32 m_dwFixups = 0;
};
