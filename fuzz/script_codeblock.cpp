// Code blocks come from project files: any bytes must pass or fail the block
// check without fault, and in an accepted block every instruction the machine
// walks over must have a length and a dump text that stay inside the code.
#include <cstring>

#include "fuzz/support.h"
#include "script/codeblock.h"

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
    delete[] block;
    return 0;
}
