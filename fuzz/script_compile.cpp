// Handlers are typed by authors: any signature text and any source must
// compile or fail without fault, every block that comes out must pass the
// checks that stored blocks pass, and it must run (up to an instruction
// limit, loops may not end) through the call interface without fault,
// leaving the arena's stack region as it was and freeing no block twice.
// Compiled again with a debug table, the same text gives the same header
// (but its flag) and code around a table whose records stay inside it, and
// runs to the same values.
// The input is the signature, a NUL, then the source.
#include <cstring>
#include <vector>

#include "fuzz/support.h"
#include "script/callscript.h"
#include "script/decode.h"
#include "script/runtime.h"
#include "script/scriptstr.h"
#include "srclib/core/random.h"
#include "srclib/core/memalloc.h"
#include "srclib/files/memfile.h"

namespace {

struct TOut {
    ERR e;
    std::vector<u8> bytes;
    bool operator==(const TOut&) const = default;
};

// Calls the block with a plain argument for each type of its header, on
// both machines; what the caller got.
TOut Run(const u8* block, u32 size)
{
    ScriptCodeHeader h;
    ScriptReadHeader(block, &h);
    std::vector<ScriptCallArg> args;
    i32 ints[17] = {};
    double floats[17] = {};
    TPoint points[17] = {};
    u32 bools[17] = {};
    TRect rects[17] = {};
    char texts[17][40] = {};
    for (u32 i = 0; i <= h.wParamCount; ++i) {
        const u16 t = i == 0 ? h.wResultType : h.wParamTypes[i - 1];
        if (i == 0 && t == 0)
            continue;
        switch (t) {
        case STYPE_INT: args.push_back(ScriptCallArg::Int(7)); break;
        case STYPE_FLOAT: args.push_back(ScriptCallArg::Float(0.5)); break;
        case STYPE_TPOINT: args.push_back(ScriptCallArg::Point({1, 2})); break;
        case STYPE_BOOL: args.push_back(ScriptCallArg::Bool(1)); break;
        case STYPE_TRECT: args.push_back(ScriptCallArg::Rect({1, 2, 3, 4})); break;
        case STYPE_PSTR: args.push_back(ScriptCallArg::Pstr("pstr")); break;
        case STYPE_STR: args.push_back(ScriptCallArg::Str("str")); break;
        case STYPE_INT | STYPE_ADDR: args.push_back(ScriptCallArg::IntPtr(&ints[i])); break;
        case STYPE_FLOAT | STYPE_ADDR: args.push_back(ScriptCallArg::FloatPtr(&floats[i])); break;
        case STYPE_TPOINT | STYPE_ADDR: args.push_back(ScriptCallArg::PointPtr(&points[i])); break;
        case STYPE_BOOL | STYPE_ADDR: args.push_back(ScriptCallArg::BoolPtr(&bools[i])); break;
        case STYPE_TRECT | STYPE_ADDR: args.push_back(ScriptCallArg::RectPtr(&rects[i])); break;
        case STYPE_PSTR | STYPE_ADDR: args.push_back(ScriptCallArg::PstrBuf(texts[i], sizeof texts[i])); break;
        case STYPE_STR | STYPE_ADDR: args.push_back(ScriptCallArg::StrBuf(texts[i], sizeof texts[i])); break;
        default: args.push_back(ScriptCallArg::Word(t, 0)); break;
        }
    }
    CScriptArena* arena = ScriptArena();
    const u32 mark = arena->GetMark();
    // Once on the byte-code machine, once on the decoded one, each from a
    // new heap: both give the caller the same values.
    TOut outs[2];
    for (u32 run = 0; run < 2; ++run) {
        arena->ResetHeap();
        // A string the run does not own: no release of the run's may reach it.
        const SRef kept = ScriptStrCreate("kept");
        g_bScriptDecoding = run == 1;
        SRand15(1);
        std::memset(ints, 0, sizeof ints);
        std::memset(floats, 0, sizeof floats);
        std::memset(points, 0, sizeof points);
        std::memset(bools, 0, sizeof bools);
        std::memset(rects, 0, sizeof rects);
        std::memset(texts, 0, sizeof texts);
        outs[run].e = CallScript(block, size, args.data(), static_cast<u32>(args.size()), 20000);
        g_bScriptDecoding = TRUE;
        // Too many by-address copies for the scratch area are refused.
        fuzz::Check(outs[run].e == ERR_NOERR || outs[run].e == BADPARAMS);
        fuzz::Check(arena->GetMark() == mark && g_pScriptContext == nullptr);
        fuzz::Check(ScriptStrCount(kept) == 1 && std::strcmp(ScriptStrText(kept), "kept") == 0);
        auto add = [&](const void* p, size_t n) {
            outs[run].bytes.insert(outs[run].bytes.end(), static_cast<const u8*>(p), static_cast<const u8*>(p) + n);
        };
        add(ints, sizeof ints);
        add(floats, sizeof floats);
        add(points, sizeof points);
        add(bools, sizeof bools);
        add(rects, sizeof rects);
        add(texts, sizeof texts);
    }
    fuzz::Check(outs[0] == outs[1]);
    return outs[0];
}

}  // namespace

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
    CScriptLexer again(text.data(), FALSE, 2);
    u32 tracedSize = 0;
    c->SetDebugTables(TRUE);
    u8* traced = c->Compile(&again, &tracedSize, &log, &s);
    c->SetDebugTables(FALSE);
    fuzz::Check(!block == !traced);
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
        const TOut plain = Run(block, blockSize);

        fuzz::Check(ScriptCheckBlock(traced, tracedSize) == ERR_NOERR && traced[1] == 1);
        const u32 table = ScriptDebugTableSize(traced + SCRIPT_HEADER_SIZE);
        fuzz::Check(table <= SCRIPT_DEBUG_TABLE && tracedSize == blockSize + table);
        fuzz::Check(std::memcmp(traced, block, 1) == 0 &&
                    std::memcmp(traced + 2, block + 2, SCRIPT_HEADER_SIZE - 2) == 0);
        fuzz::Check(std::memcmp(traced + SCRIPT_HEADER_SIZE + table, block + start, blockSize - start) == 0);
        fuzz::Check(Run(traced, tracedSize) == plain);
        g_pPtrPool->Free(traced);
        g_pPtrPool->Free(block);
    }
    return 0;
}
