// Script sources are typed by authors and read from files: any bytes must
// lex without fault, and the text lexer and the stream lexer (refilled 512
// bytes at a time) must give the same results, tokens, bytes written and
// positions. The first byte chooses the token buffer's size, so small
// buffers are tried too.
#include <cstring>
#include <vector>

#include "fuzz/support.h"
#include "script/lexer.h"
#include "tests/script/tokentable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0x100000)
        return 0;
    const u32 bufSize = data[0] < 0xC0 ? 300 : data[0] - 0xC0;
    ++data;
    --size;
    const ScriptTokenEntry* table = scripttest::BuiltinTokenTable().data();
    std::vector<char> text(data, data + size);
    text.push_back(0);
    CScriptLexer a(text.data(), FALSE, 2);
    fuzz::Check(a.SetTokenTable(table));
    CMemFile* file = fuzz::MemFileOf(data, size, static_cast<u32>(size));
    if (!file)
        return 0;
    CScriptLexer b(table, file, TRUE, 2);
    fuzz::Check(b.IsReady());
    // Exact sizes, so that a write past the size given is caught.
    std::vector<u8> ba(bufSize + 1), bb(bufSize + 1);
    for (size_t i = 0; i < 4 * size + 16; ++i) {
        std::memset(ba.data(), 0xCC, ba.size());
        std::memset(bb.data(), 0xCC, bb.size());
        const LexResult ra = a.NextToken(ba.data(), bufSize);
        const LexResult rb = b.NextToken(bb.data(), bufSize);
        u32 la, ca, lb, cb;
        a.GetPosition(&la, &ca);
        b.GetPosition(&lb, &cb);
        fuzz::Check(ra == rb && la == lb && ca == cb && ba == bb);
        fuzz::Check(ba[bufSize] == 0xCC);
        if (ra == LexErr(ERR_EOF) || ra == LEX_OPENCOMMENT)
            break;
        fuzz::Check(ra == LEX_OK || (ra >= LEX_TOOLONG && ra <= LEX_OPENCOMMENT));
    }
    return 0;
}
