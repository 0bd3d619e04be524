// Code blocks come from project files: any bytes must pass or fail the block
// check without fault, in an accepted block every instruction the machine
// walks over must have a length and a dump text that stay inside the code,
// and the machine must refuse or run the block against the built-ins (up
// to an instruction limit) without fault: sp and pc stay where they
// belong and the context gives its stack back to the arena. The decoded
// machine and the byte-code machine must stop alike: the same count,
// error, pc, sp, line, last native and stack bytes (string references
// included), after a first run to a limit the input picks and after a
// second one on from there. Each machine starts from a new heap, so that
// strings (and what string natives do to words that are no strings) land
// at the same addresses in both runs.
#include <cstring>
#include <vector>

#include "fuzz/support.h"
#include "script/codeblock.h"
#include "script/decode.h"
#include "script/runtime.h"
#include "srclib/core/random.h"

namespace {

struct TStop {
    u32 count;
    ERR err;
    i64 pc, sp;
    u32 line;
    u16 native;
    std::vector<u8> stack;
    bool operator==(const TStop&) const = default;
};

// Two runs of the block under one machine; false when it was refused.
bool RunTwice(const u8* block, u32 n, BOOL decoded, u32 first, TStop out[2])
{
    g_bScriptDecoding = decoded;
    SRand15(1);
    ScriptArena()->ResetHeap();
    CScriptContext ctx(block, n, g_ScriptRuntime.Natives());
    if (ctx.m_err != ERR_NOERR) {
        g_bScriptDecoding = TRUE;
        return false;
    }
    const u32 limits[2] = {first, 10000 - first};
    for (u32 i = 0; i < 2; ++i) {
        const u32 count = ctx.Run(limits[i]);
        fuzz::Check(count <= limits[i] && g_pScriptContext == nullptr);
        fuzz::Check(ctx.m_pSp >= ctx.m_pStackBase && ctx.m_pSp <= ctx.m_pStackBase + ctx.m_dwStackSize);
        fuzz::Check(ctx.m_pPc >= ctx.m_pCodeStart && ctx.m_pPc <= ctx.m_pCodeStart + ctx.m_header.dwCodeSize);
        out[i] = {count,
                  ctx.m_err,
                  ctx.m_pPc - ctx.m_pCodeStart,
                  ctx.m_pSp - ctx.m_pStackBase,
                  ctx.m_dwLine,
                  ctx.m_wNative,
                  std::vector<u8>(ctx.m_pStackBase, ctx.m_pStackBase + ctx.m_dwStackSize)};
    }
    g_bScriptDecoding = TRUE;
    return true;
}

}  // namespace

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
    // Write lines and dumps go nowhere; the dumps' stdout text is short.
    const u32 first = size ? 1 + data[size - 1] % 64 : 1;
    TStop byteCode[2], threaded[2];
    if (RunTwice(block, n, FALSE, first, byteCode)) {
        fuzz::Check(RunTwice(block, n, TRUE, first, threaded));
        fuzz::Check(byteCode[0] == threaded[0] && byteCode[1] == threaded[1]);
    }
    fuzz::Check(arena->GetMark() == mark);
    delete[] block;
    return 0;
}
