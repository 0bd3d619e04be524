// Handlers are typed by authors: any signature text and any source must
// compile or fail without fault, and every block that comes out must pass
// the checks that stored blocks pass. The input is the signature, a NUL,
// then the source.
#include <cstring>
#include <vector>

#include "fuzz/support.h"
#include "script/runtime.h"
#include "srclib/memalloc.h"
#include "srclib/memfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x40000)
        return 0;
    static const bool started = g_ScriptRuntime.Start(nullptr, 0) == ERR_NOERR;
    fuzz::Check(started);
    CScriptCompiler* c = g_ScriptRuntime.m_pCompiler;
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t sigLen = nul ? static_cast<size_t>(nul - data) : 0;
    std::vector<char> sig(data, data + sigLen);
    sig.push_back(0);
    const uint8_t* src = nul ? nul + 1 : data;
    std::vector<char> text(src, data + size);
    text.push_back(0);

    ScriptSignature s;
    if (!c->ParseSignature(&s, sig.data()))
        std::memset(&s, 0, sizeof(s));  // a void script with no parameters
    fuzz::Check(s.wParamCount <= SCRIPT_MAX_PARAMS);
    CScriptLexer lexer(text.data(), FALSE, 2);
    CMemFile log(0, 0, 0xFFFFFFFF, 1024, TRUE);
    u32 blockSize = 0;
    u8* block = c->Compile(&lexer, &blockSize, &log, &s);
    if (block) {
        fuzz::Check(ScriptCheckBlock(block, blockSize) == ERR_NOERR);
        // The code decodes instruction by instruction to its end.
        const u32 start = ScriptCodeOffset(block);
        u32 pos = start;
        while (pos < blockSize) {
            const u32 len = ScriptInstrLength(block + pos, blockSize - pos);
            fuzz::Check(len != 0);
            pos += len;
        }
        fuzz::Check(pos == blockSize);
        g_pPtrPool->Free(block);
    }
    return 0;
}
