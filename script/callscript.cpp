#include "script/callscript.h"

#include <cstring>
#include <iterator>
#include <string>

#include "script/scriptstr.h"
#include "srclib/memalloc.h"

ScriptMarshal g_pfnScriptMarshal = nullptr;
BOOL g_bRecordingVoice = FALSE;

namespace {

// Bytes a value of the type takes on the stack, and in the scratch area
// when it is passed by address; 0 for types only the hook knows.
constexpr u8 kNone = 0;
constexpr u16 kKnownSize[20] = {kNone, 4, kNone, 8, kNone, kNone, 4, 1, 8, kNone, PSTR_SIZE, 4};
inline u32 KnownSize(u16 wType) { return wType < std::size(kKnownSize) ? kKnownSize[wType] : 0; }

inline BOOL IsKnownAddr(u16 wType)
{
    return (wType & STYPE_ADDR) && KnownSize(static_cast<u16>(wType & ~STYPE_ADDR));
}

// How the call passes a value of a type, found once per call.
enum : u8 { PASS_VALUE, PASS_ADDR, PASS_HOOK };

// The caller's text in an out buffer, which need not end inside its size.
std::string BufferText(const ScriptCallArg& a)
{
    if (!a.out.buf)
        return std::string();
    return std::string(a.out.buf, strnlen(a.out.buf, a.out.size));
}

// Checks the array against the header: one element per type, each tagged
// with its type, its pointers given, copies within the scratch area and
// pushes within the stack. *pScratch gets the scratch bytes needed.
ERR CheckArgs(const ScriptCodeHeader& h, const u16* types, u32 dwTypes, const ScriptCallArg* pArgs, u32 dwCount,
              u8* passes, u32* pScratch)
{
    if (dwCount != dwTypes || (dwCount && !pArgs))
        return BADPARAMS;
    u64 pushed = 0, scratch = 0;
    for (u32 i = 0; i < dwTypes; ++i) {
        const ScriptCallArg& a = pArgs[i];
        const u16 t = types[i];
        if (a.wType != t)
            return BADPARAMS;
        if (const u32 size = KnownSize(t)) {
            passes[i] = PASS_VALUE;
            pushed += size;
        } else if (IsKnownAddr(t)) {
            passes[i] = PASS_ADDR;
            pushed += 4;
            scratch += KnownSize(t & STYPE_VALUE_MASK);
            const u16 v = t & STYPE_VALUE_MASK;
            if (v == STYPE_PSTR || v == STYPE_STR) {
                if (!a.out.buf && a.out.size)
                    return BADPARAMS;
            } else if (!a.p) {
                return BADPARAMS;
            }
        } else {
            passes[i] = PASS_HOOK;
            CScriptCompiler* c = g_ScriptRuntime.m_pCompiler;
            pushed += c ? c->ValueSize(t) : 4;
        }
    }
    if (scratch > SCRIPT_CALL_SCRATCH || pushed > h.dwStackSize)
        return BADPARAMS;
    *pScratch = static_cast<u32>(scratch);
    return ERR_NOERR;
}

// Pushes one argument of a known type; by-address values are copied to
// the scratch cursor, whose arena address the script gets.
void PushKnown(u16 t, const ScriptCallArg& a, u8** psp, u8** pScratch, SRef scratchRef, const u8* scratchBase)
{
    // The int and its address first: most handlers take and give ints.
    if (t == STYPE_INT) {
        ScriptPushInt(psp, a.i);
        return;
    }
    if (t == (STYPE_INT | STYPE_ADDR)) {
        ScriptPushAddr(psp, scratchRef + static_cast<u32>(*pScratch - scratchBase));
        ScriptPushInt(pScratch, *static_cast<const i32*>(a.p));
        return;
    }
    if (!(t & STYPE_ADDR)) {
        switch (t) {
        case STYPE_INT: ScriptPushInt(psp, a.i); break;
        case STYPE_FLOAT: ScriptPushFloat(psp, a.f); break;
        case STYPE_TPOINT: ScriptPushPoint(psp, a.word); break;
        case STYPE_BOOL: ScriptPushBool(psp, a.word); break;
        case STYPE_TRECT: ScriptPushRect(psp, a.rect.leftTop, a.rect.rightBottom); break;
        case STYPE_PSTR: ScriptPushPstr(psp, a.text); break;
        case STYPE_STR: ScriptPushStr(psp, a.text); break;
        default: break;
        }
        return;
    }
    ScriptPushAddr(psp, scratchRef + static_cast<u32>(*pScratch - scratchBase));
    u8* s = *pScratch;
    switch (t & STYPE_VALUE_MASK) {
    case STYPE_INT: ScriptPushInt(pScratch, *static_cast<const i32*>(a.p)); break;
    case STYPE_FLOAT: ScriptPushFloat(pScratch, *static_cast<const double*>(a.p)); break;
    case STYPE_TPOINT: {
        const TPoint& pt = *static_cast<const TPoint*>(a.p);
        ScriptPushPoint(pScratch, static_cast<u16>(pt.x) | static_cast<u32>(static_cast<u16>(pt.y)) << 16);
        break;
    }
    case STYPE_BOOL: ScriptPushBool(pScratch, *static_cast<const u32*>(a.p)); break;
    case STYPE_TRECT: {
        const TRect& rc = *static_cast<const TRect*>(a.p);
        ScriptPushRect(pScratch, static_cast<u16>(rc.left) | static_cast<u32>(static_cast<u16>(rc.top)) << 16,
                       static_cast<u16>(rc.right) | static_cast<u32>(static_cast<u16>(rc.bottom)) << 16);
        break;
    }
    case STYPE_PSTR: {
        // At most 255 characters of a buffer that may not be terminated.
        const std::string text = BufferText(a);
        const u32 n = static_cast<u32>(text.size() < PSTR_SIZE - 1 ? text.size() : PSTR_SIZE - 1);
        std::memset(s, 0, PSTR_SIZE);
        s[0] = static_cast<u8>(n);
        std::memcpy(s + 1, text.data(), n);
        *pScratch += PSTR_SIZE;
        break;
    }
    case STYPE_STR: ScriptPushStr(pScratch, BufferText(a).c_str()); break;
    default: break;
    }
}

// Copies one by-address value of a known type back to the caller.
void CopyBack(u16 t, const ScriptCallArg& a, u8** pScratch)
{
    const u8* s = *pScratch;
    if (t == (STYPE_INT | STYPE_ADDR)) {
        *static_cast<i32*>(a.p) = ScriptGetInt(s);
        *pScratch += 4;
        return;
    }
    switch (t & STYPE_VALUE_MASK) {
    case STYPE_INT: *static_cast<i32*>(a.p) = ScriptGetInt(s); break;
    case STYPE_FLOAT: *static_cast<double*>(a.p) = ScriptGetFloat(s); break;
    case STYPE_TPOINT: *static_cast<TPoint*>(a.p) = ScriptGetPoint(s); break;
    case STYPE_BOOL: *static_cast<u32*>(a.p) = ScriptGetBool(s); break;
    case STYPE_TRECT: *static_cast<TRect*>(a.p) = ScriptGetRect(s); break;
    case STYPE_PSTR: ScriptGetPstr(s, a.out.buf, a.out.buf ? a.out.size : 0); break;
    case STYPE_STR:
        ScriptGetStr(s, a.out.buf, a.out.buf ? a.out.size : 0);
        ScriptStrRelease(ScriptGetAddr(s));
        break;
    default: break;
    }
    *pScratch += KnownSize(t & STYPE_VALUE_MASK);
}

// Pushes the arguments by the header's types; the count pushed (all of
// them unless the hook refused one, and then nothing may run: the strings
// pushed by value are given back).
u32 PushArgs(CScriptContext* ctx, const u16* types, const u8* passes, u32 dwTypes, const ScriptCallArg* pArgs,
             u8* scratch, SRef scratchRef)
{
    u8* cursor = scratch;
    u8* strs[SCRIPT_MAX_PARAMS + 1];
    u32 dwStrs = 0;
    u8* const stackEnd = ctx->m_pStackBase + ctx->m_dwStackSize;
    for (u32 i = 0; i < dwTypes; ++i) {
        const u16 t = types[i];
        const ScriptCallArg& a = pArgs[i];
        if (passes[i] != PASS_HOOK) {
            if (t == STYPE_STR)
                strs[dwStrs++] = ctx->m_pSp;
            PushKnown(t, a, &ctx->m_pSp, &cursor, scratchRef, scratch);
            continue;
        }
        u8* before = ctx->m_pSp;
        bool ok = g_pfnScriptMarshal && g_pfnScriptMarshal(t, &ctx->m_pSp, &cursor, &a);
        // A hook that went outside the stack has broken it: nothing runs.
        if (ok && (ctx->m_pSp < before || ctx->m_pSp > stackEnd)) {
            ctx->m_pSp = before;
            ok = false;
        }
        if (!ok) {
            for (u32 k = 0; k < dwStrs; ++k)
                ScriptStrRelease(ScriptGetAddr(strs[k]));
            return i;
        }
    }
    return dwTypes;
}

}  // namespace

ERR CallScript(const u8* pBlock, u32 dwSize, const ScriptCallArg* pArgs, u32 dwCount, u32 dwMax)
{
    if (g_bRecordingVoice)
        return ERR_NOERR;
    const ERR check = ScriptCheckBlock(pBlock, dwSize);
    if (check != ERR_NOERR)
        return check;
    ScriptCodeHeader h;
    ScriptReadHeader(pBlock, &h);
    u16 types[SCRIPT_MAX_PARAMS + 1];
    u32 dwTypes = 0;
    if (h.wResultType)
        types[dwTypes++] = h.wResultType;
    for (u32 i = 0; i < h.wParamCount; ++i)
        types[dwTypes++] = h.wParamTypes[i];
    u8 passes[SCRIPT_MAX_PARAMS + 1];
    u32 scratchBytes = 0;
    const ERR bad = CheckArgs(h, types, dwTypes, pArgs, dwCount, passes, &scratchBytes);
    if (bad != ERR_NOERR)
        return bad;

    CScriptArena* arena = ScriptArena();
    if (!arena)
        return ALLOCFAIL;
    // The scratch area lies below the context's stack in the arena's stack
    // region, so it outlives the context for the copy-back.
    const u32 mark = arena->GetMark();
    SRef scratchRef = 0;
    u8* scratch = nullptr;
    if (scratchBytes) {
        scratch = arena->PushBytes(scratchBytes, &scratchRef);
        if (!scratch) {
            arena->Release(mark);
            return ALLOCFAIL;
        }
    }

    u32 pushed = 0;
    {
        // The context lives on the C stack: a call makes no heap allocation
        // of its own.
        CScriptContext ctx(pBlock, h, g_ScriptRuntime.m_apfnNatives);
        if (ctx.m_err != ERR_NOERR) {
            const ERR e = ctx.m_err;
            arena->Release(mark);
            return e;
        }
        pushed = PushArgs(&ctx, types, passes, dwTypes, pArgs, scratch, scratchRef);
        if (pushed == dwTypes) {
            ctx.Run(dwMax);
            ctx.Reset();
        }
    }

    u8* cursor = scratch;
    for (u32 i = 0; i < pushed; ++i) {
        const u16 t = types[i];
        if (passes[i] == PASS_VALUE)
            continue;
        if (passes[i] == PASS_ADDR) {
            CopyBack(t, pArgs[i], &cursor);
            continue;
        }
        if (!g_pfnScriptMarshal || !g_pfnScriptMarshal(t, nullptr, &cursor, &pArgs[i]))
            break;
    }
    arena->Release(mark);
    return ERR_NOERR;
}

u8* CompileScriptText(const char* pszText, const char* pszSignature, u32* pSize)
{
    CScriptCompiler* c = g_ScriptRuntime.m_pCompiler;
    ScriptSignature sig;
    if (!c || !pszText || !c->ParseSignature(&sig, pszSignature))
        return nullptr;
    CScriptLexer lexer(pszText, FALSE, 2);
    return c->Compile(&lexer, pSize, g_pScriptLog, &sig);
}

BOOL CheckScriptText(const char* pszText, const char* pszSignature)
{
    u32 size = 0;
    u8* block = CompileScriptText(pszText, pszSignature, &size);
    if (!block)
        return FALSE;
    g_pPtrPool->Free(block);
    return TRUE;
}

ERR CompileAndCall(const char* pszText, const ScriptSignature* pSig, const ScriptCallArg* pArgs, u32 dwCount)
{
    CScriptCompiler* c = g_ScriptRuntime.m_pCompiler;
    if (!c || !pszText || !pSig)
        return SYNTAX;
    CScriptLexer lexer(pszText, FALSE, 2);
    u32 size = 0;
    u8* block = c->Compile(&lexer, &size, g_pScriptLog, pSig);
    if (!block)
        return SYNTAX;
    const ERR e = CallScript(block, size, pArgs, dwCount);
    g_pPtrPool->Free(block);
    return e;
}

ERR CallScriptText(const char* pszText, const char* pszSignature, const ScriptCallArg* pArgs, u32 dwCount)
{
    CScriptCompiler* c = g_ScriptRuntime.m_pCompiler;
    ScriptSignature sig;
    if (!c || !c->ParseSignature(&sig, pszSignature))
        return BAD_PARAM_STRING;
    return CompileAndCall(pszText, &sig, pArgs, dwCount);
}

ERR CallScriptText(const char* pszText, const char* pszSignature, std::initializer_list<ScriptCallArg> args)
{
    return CallScriptText(pszText, pszSignature, args.begin(), static_cast<u32>(args.size()));
}

ERR CallScriptTyped(const char* pszText, const ScriptSignature* pSig, std::initializer_list<ScriptCallArg> args)
{
    return CompileAndCall(pszText, pSig, args.begin(), static_cast<u32>(args.size()));
}
