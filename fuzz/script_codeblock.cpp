// Code blocks come from project files: any bytes must pass or fail the block
// check without fault, in an accepted block every instruction the machine
// walks over must have a length and a dump text that stay inside the code,
// and the machine must refuse or run the block against the built-ins (up
// to an instruction limit) without fault: sp and pc stay where they
// belong and the context gives its stack back to the arena.
#include <cstring>

#include "fuzz/support.h"
#include "script/codeblock.h"
#include "script/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFF)
        return 0;
    // An exact copy, so that reading one byte past the block is caught.
    u8* block = new u8[size ? size : 1];
    if (size)
        std::memcpy(block, data, size);
    const u32 n = static_cast<u32>(size);
    if (ScriptCheckBlock(block, n) == ERR_NOERR) {
        const u32 start = ScriptCodeOffset(block);
        const u32 end = start + ReadU32LE(block + 10);
        fuzz::Check(start >= SCRIPT_HEADER_SIZE && end <= n && start <= end);
        char text[300];
        for (u32 pos = start; pos < end;) {
            const u32 len = ScriptInstrLength(block + pos, end - pos);
            const u32 dumped = ScriptDumpInstr(block + pos, end - pos, text, sizeof text);
            fuzz::Check(len <= end - pos && dumped <= end - pos && std::strlen(text) < sizeof text);
            // The dump knows every instruction the machine knows, but DROP_CALL.
            fuzz::Check(!len || dumped == len || (block[pos] & 0x7F) == OP_DROP_CALL);
            if (!len)
                break;
            pos += len;
        }
    }
    static const bool started = g_ScriptRuntime.Start(nullptr, 0) == ERR_NOERR;
    fuzz::Check(started);
    CScriptArena* arena = ScriptArena();
    const u32 mark = arena->GetMark();
    {
        // Write lines and dumps go nowhere; the dumps' stdout text is short.
        CScriptContext ctx(block, n, g_ScriptRuntime.m_apfnNatives);
        if (ctx.m_err == ERR_NOERR) {
            const u32 count = ctx.Run(10000);
            fuzz::Check(count <= 10000 && g_pScriptContext == nullptr);
            fuzz::Check(ctx.m_pSp >= ctx.m_pStackBase && ctx.m_pSp <= ctx.m_pStackBase + ctx.m_dwStackSize);
            fuzz::Check(ctx.m_pPc >= ctx.m_pCodeStart && ctx.m_pPc <= ctx.m_pCodeStart + ctx.m_header.dwCodeSize);
        }
    }
    fuzz::Check(arena->GetMark() == mark);
    delete[] block;
    return 0;
}
