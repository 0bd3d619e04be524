#include "script/callscript.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "script/decode.h"
#include "script/scriptstr.h"
#include "srclib/core/memalloc.h"

ScriptMarshal g_pfnScriptMarshal = nullptr;
ScriptMarshalScratch g_pfnScriptMarshalScratch = nullptr;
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

// How the call passes a value of a type, found once per block.
enum : u8 {
    PASS_INT,       // most handlers take ints and give an int through its address
    PASS_INT_ADDR,
    PASS_VALUE,
    PASS_ADDR,      // a pointer to the caller's variable, which must be given
    PASS_ADDR_BUF,  // a text buffer and its size: no buffer only with size 0
    PASS_HOOK,
};

// The caller's text in an out buffer, which need not end inside its size.
std::string BufferText(const ScriptCallArg& a)
{
    if (!a.out.buf)
        return std::string();
    return std::string(a.out.buf, strnlen(a.out.buf, a.out.size));
}

// What a call needs of a block, found once (the check passed, the header,
// the types in calling order and how each is passed) and kept for blocks
// that are called again, together with the code's decoded form.
//
// A kept plan is used only for a block at the same address, of the same
// size and with the same bytes (header, debug table and code: all that the
// check and the machine read), with the same natives table and natives
// state, and with the same hook stating scratch room: memory is reused, and
// blocks may be changed in place. Blocks that lie in the arena are never
// kept (a call writes there before it runs).
// A plan in use by a running call is counted and outlives its replacement
// in the cache (a native may call scripts).
struct TCallPlan {
    u32 refs = 0;
    const u8* block = nullptr;
    u32 size = 0;
    const ScriptNativeSlot* natives = nullptr;
    u64 gen = 0;
    std::vector<u8> bytes;  // the block's first codeEnd bytes as they were
    ScriptCodeHeader h;
    u16 types[SCRIPT_MAX_PARAMS + 1] = {};
    u8 passes[SCRIPT_MAX_PARAMS + 1] = {};
    u32 dwTypes = 0;
    u64 knownPushed = 0;   // stack bytes of all but the hook's types
    u64 scratch = 0;       // scratch bytes of the by-address copies
    u32 rooms[SCRIPT_MAX_PARAMS + 1] = {};  // scratch bytes of each hook type
    ScriptMarshalScratch hookScratch = nullptr;  // what stated them
    BOOL hasHook = FALSE;
    ScriptDecoded* decoded = nullptr;  // counted; filled by the first run

    TCallPlan() = default;
    TCallPlan(const TCallPlan&) = delete;
    TCallPlan& operator=(const TCallPlan&) = delete;
    ~TCallPlan() { ScriptDecodedRelease(decoded); }
};

void ReleasePlan(TCallPlan* p)
{
    if (p && --p->refs == 0)
        delete p;
}

// Blocks larger than this are planned for each call and not kept (a plan
// keeps a copy of the block's bytes).
constexpr u32 kPlanMaxBytes = 0x40000;
constexpr u32 kPlanSlots = 32;
TCallPlan* g_plans[kPlanSlots];

// Frees what the cache still holds at exit.
struct TPlanOwner {
    ~TPlanOwner()
    {
        for (TCallPlan*& p : g_plans) {
            ReleasePlan(p);
            p = nullptr;
        }
    }
} g_planOwner;

// Whether n (at least 16) bytes are the same, 16 at a time with no branch
// but the loop's (the last 16 overlapping): kept blocks are almost always
// unchanged, so stopping early gains nothing, and the library's compare
// costs more in setting up than this loop takes.
static_assert(SCRIPT_HEADER_SIZE >= 16);
bool SameBytes(const u8* a, const u8* b, size_t n)
{
    using V = u64 __attribute__((vector_size(16)));
    const auto load = [](const u8* p) {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    V diff = load(a + n - 16) ^ load(b + n - 16);
    for (size_t i = 0; i + 16 < n; i += 16)
        diff |= load(a + i) ^ load(b + i);
    return (diff[0] | diff[1]) == 0;
}

// Fills the plan's header, types and passes from a block that passed the
// check.
void MakePlan(const u8* pBlock, TCallPlan* p)
{
    ScriptReadHeader(pBlock, &p->h);
    p->hookScratch = g_pfnScriptMarshalScratch;
    const ScriptCodeHeader& h = p->h;
    if (h.wResultType)
        p->types[p->dwTypes++] = h.wResultType;
    for (u32 i = 0; i < h.wParamCount; ++i)
        p->types[p->dwTypes++] = h.wParamTypes[i];
    for (u32 i = 0; i < p->dwTypes; ++i) {
        const u16 t = p->types[i];
        if (const u32 size = KnownSize(t)) {
            p->passes[i] = t == STYPE_INT ? PASS_INT : PASS_VALUE;
            p->knownPushed += size;
        } else if (IsKnownAddr(t)) {
            const u16 v = t & STYPE_VALUE_MASK;
            p->passes[i] = v == STYPE_INT ? PASS_INT_ADDR : v == STYPE_PSTR || v == STYPE_STR ? PASS_ADDR_BUF : PASS_ADDR;
            p->knownPushed += 4;
            p->scratch += KnownSize(v);
        } else {
            p->passes[i] = PASS_HOOK;
            p->hasHook = TRUE;
            // Anything over the whole area is refused by the check anyway.
            const u32 room = p->hookScratch ? p->hookScratch(t) : 0;
            p->rooms[i] = room < SCRIPT_CALL_SCRATCH ? room : SCRIPT_CALL_SCRATCH + 1;
            p->scratch += p->rooms[i];
        }
    }
}

// The kept plan of the block (counted), or null when there is none to be
// had; *pErr gets the check's error of a block that fails it (a null
// return without an error is for a block that passed).
TCallPlan* KeptPlan(const u8* pBlock, u32 dwSize, ERR* pErr)
{
    *pErr = ERR_NOERR;
    const ScriptNativeSlot* natives = g_ScriptRuntime.Natives();
    const u64 gen = ScriptNativesGeneration();
    TCallPlan*& slot = g_plans[(reinterpret_cast<uintptr_t>(pBlock) >> 4) % kPlanSlots];
    TCallPlan* p = slot;
    // A kept plan has a block and a size that passed the check.
    if (p && p->block == pBlock && p->size == dwSize && p->natives == natives && p->gen == gen &&
        p->hookScratch == g_pfnScriptMarshalScratch && SameBytes(p->bytes.data(), pBlock, p->bytes.size())) {
        ++p->refs;
        return p;
    }
    const ERR check = ScriptCheckBlock(pBlock, dwSize);
    if (check != ERR_NOERR) {
        *pErr = check;
        return nullptr;
    }
    const u32 codeEnd = ScriptCodeOffset(pBlock) + ReadU32LE(pBlock + 10);
    CScriptArena* arena = ScriptArena();
    if (codeEnd > kPlanMaxBytes || (arena && arena->RefOf(pBlock)))
        return nullptr;
    std::unique_ptr<TCallPlan> fresh(new (std::nothrow) TCallPlan);
    if (!fresh)
        return nullptr;
    try {
        fresh->bytes.assign(pBlock, pBlock + codeEnd);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    fresh->block = pBlock;
    fresh->size = dwSize;
    fresh->natives = natives;
    fresh->gen = gen;
    MakePlan(pBlock, fresh.get());
    ReleasePlan(slot);
    slot = fresh.release();
    slot->refs = 2;  // the cache's and the caller's
    return slot;
}

// Checks the array against the plan: one element per type, each tagged
// with its type, its pointers given, copies within the scratch area and
// pushes within the stack.
ERR CheckArgs(const TCallPlan& p, const ScriptCallArg* pArgs, u32 dwCount)
{
    if (dwCount != p.dwTypes || (dwCount && !pArgs))
        return BADPARAMS;
    u64 pushed = p.knownPushed;
    for (u32 i = 0; i < dwCount; ++i) {
        const ScriptCallArg& a = pArgs[i];
        const u16 t = p.types[i];
        if (a.wType != t)
            return BADPARAMS;
        const u8 pass = p.passes[i];
        if (pass == PASS_INT || pass == PASS_VALUE)
            continue;
        if (pass == PASS_INT_ADDR || pass == PASS_ADDR) {
            if (!a.p)
                return BADPARAMS;
        } else if (pass == PASS_ADDR_BUF) {
            if (!a.out.buf && a.out.size)
                return BADPARAMS;
        } else {
            CScriptCompiler* c = g_ScriptRuntime.m_pCompiler;
            pushed += c ? c->ValueSize(t) : 4;
        }
    }
    if (p.scratch > SCRIPT_CALL_SCRATCH || pushed > p.h.dwStackSize)
        return BADPARAMS;
    return ERR_NOERR;
}

// Pushes one argument of a known type; by-address values are copied to
// the scratch cursor, whose arena address the script gets.
void PushKnown(u16 t, const ScriptCallArg& a, u8** psp, u8** pScratch, SRef scratchRef, const u8* scratchBase)
{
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

// The hook for argument i (psp null: the copy-back), its cursor at the room
// the plan gives that argument (none: null); *pCursor moves past the room.
// Whether the hook handled it and its cursor stayed in the room.
bool CallHook(const TCallPlan& plan, u32 i, u8** psp, u8** pCursor, const ScriptCallArg* pArg)
{
    u8* const at = *pCursor;
    const u32 room = plan.rooms[i];
    u8* hookCur = room ? at : nullptr;
    const bool ok = g_pfnScriptMarshal && g_pfnScriptMarshal(plan.types[i], psp, &hookCur, pArg);
    *pCursor = at + room;
    return ok && (room ? hookCur >= at && hookCur <= at + room : hookCur == nullptr);
}

// Pushes the arguments by the header's types; the count pushed (all of
// them unless the hook refused one, and then nothing may run: the strings
// pushed by value are given back).
u32 PushArgs(CScriptContext* ctx, const TCallPlan& plan, const ScriptCallArg* pArgs, u8* scratch, SRef scratchRef)
{
    const u16* const types = plan.types;
    const u8* const passes = plan.passes;
    const u32 dwTypes = plan.dwTypes;
    // sp and the scratch cursor stay in registers: only copies of them are
    // handed out by address.
    u8* sp = ctx->m_pSp;
    u8* cursor = scratch;
    u8* strs[SCRIPT_MAX_PARAMS + 1];
    u32 dwStrs = 0;
    u8* const stackEnd = ctx->m_pStackBase + ctx->m_dwStackSize;
    for (u32 i = 0; i < dwTypes; ++i) {
        const u16 t = types[i];
        const ScriptCallArg& a = pArgs[i];
        const u8 pass = passes[i];
        if (pass == PASS_INT) {
            ScriptPushInt(&sp, a.i);
            continue;
        }
        if (pass == PASS_INT_ADDR) {
            ScriptPushAddr(&sp, scratchRef + static_cast<u32>(cursor - scratch));
            ScriptPushInt(&cursor, *static_cast<const i32*>(a.p));
            continue;
        }
        u8* cur = cursor;
        if (pass != PASS_HOOK) {
            if (t == STYPE_STR)
                strs[dwStrs++] = sp;
            u8* next = sp;
            PushKnown(t, a, &next, &cur, scratchRef, scratch);
            sp = next;
            cursor = cur;
            continue;
        }
        ctx->m_pSp = sp;
        // A hook that went outside the stack or its room has broken them:
        // nothing runs.
        if (!CallHook(plan, i, &ctx->m_pSp, &cursor, &a) || ctx->m_pSp < sp || ctx->m_pSp > stackEnd) {
            ctx->m_pSp = sp;
            for (u32 k = 0; k < dwStrs; ++k)
                ScriptStrRelease(ScriptGetAddr(strs[k]));
            return i;
        }
        sp = ctx->m_pSp;
    }
    ctx->m_pSp = sp;
    return dwTypes;
}

// The call by a plan of the block; kept tells whether the plan is a kept
// one, whose decoded form may be handed to the machine.
ERR CallPlanned(TCallPlan& plan, BOOL kept, const u8* pBlock, const ScriptCallArg* pArgs, u32 dwCount,
                u32 dwMax)
{
    const ERR bad = CheckArgs(plan, pArgs, dwCount);
    if (bad != ERR_NOERR)
        return bad;

    CScriptArena* arena = ScriptArena();
    const u32 stackSize = plan.h.dwStackSize;
    if (!arena || stackSize > SCRIPT_MAX_STACK)
        return ALLOCFAIL;
    // The scratch area and then the context's stack, in one push, laid out
    // as two pushes would lay them out. The scratch area lies below the
    // stack, so it outlives the context for the copy-back.
    const u32 mark = arena->GetMark();
    const u32 scratchBytes = static_cast<u32>(plan.scratch);
    const u32 stackOffset = static_cast<u32>(CScriptArena::AlignUp(scratchBytes));
    SRef ref = 0;
    u8* bytes = arena->PushBytes(stackOffset + stackSize + CScriptContext::kStackSlack, &ref);
    if (!bytes) {
        arena->Release(mark);
        return ALLOCFAIL;
    }
    u8* scratch = scratchBytes ? bytes : nullptr;
    const SRef scratchRef = scratchBytes ? ref : 0;
    u8* stack = bytes + stackOffset;
    CScriptContext::ClearStack(stack, stackSize);

    u32 pushed = 0;
    {
        // The context lives on the C stack: a call makes no heap allocation
        // of its own. The kept plan has just compared the code and the
        // natives' state, so its decoded form is current, unless a hook
        // runs before the script does.
        CScriptContext ctx(pBlock, plan.h, g_ScriptRuntime.Natives(), stack, ref + stackOffset,
                           kept && !plan.hasHook ? &plan.decoded : nullptr);
        pushed = PushArgs(&ctx, plan, pArgs, scratch, scratchRef);
        if (pushed == plan.dwTypes) {
            ctx.Run(dwMax);
            ctx.Reset();
        }
    }
    arena->Release(mark + stackOffset);

    u8* cursor = scratch;
    for (u32 i = 0; i < pushed; ++i) {
        const u16 t = plan.types[i];
        const u8 pass = plan.passes[i];
        if (pass == PASS_INT || pass == PASS_VALUE)
            continue;
        if (pass == PASS_INT_ADDR) {
            *static_cast<i32*>(pArgs[i].p) = ScriptGetInt(cursor);
            cursor += 4;
            continue;
        }
        u8* cur = cursor;
        if (pass != PASS_HOOK) {
            CopyBack(t, pArgs[i], &cur);
            cursor = cur;
            continue;
        }
        if (!CallHook(plan, i, nullptr, &cursor, &pArgs[i]))
            break;
    }
    arena->Release(mark);
    return ERR_NOERR;
}

// A checked block that is not kept is planned for this one call (out of
// the way of the kept plans' path, whose frame stays small).
[[gnu::noinline]] ERR CallUnkept(const u8* pBlock, const ScriptCallArg* pArgs, u32 dwCount, u32 dwMax)
{
    TCallPlan plan;
    MakePlan(pBlock, &plan);
    return CallPlanned(plan, FALSE, pBlock, pArgs, dwCount, dwMax);
}

}  // namespace

ERR CallScript(const u8* pBlock, u32 dwSize, const ScriptCallArg* pArgs, u32 dwCount, u32 dwMax)
{
    if (g_bRecordingVoice)
        return ERR_NOERR;
    ERR err = ERR_NOERR;
    TCallPlan* kept = KeptPlan(pBlock, dwSize, &err);
    if (err != ERR_NOERR)
        return err;
    if (!kept)
        return CallUnkept(pBlock, pArgs, dwCount, dwMax);
    err = CallPlanned(*kept, TRUE, pBlock, pArgs, dwCount, dwMax);
    ReleasePlan(kept);
    return err;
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
