/*
 * Fills the natives table and the compiler's tables of types, operators, functions and variables,
 * all in one order-dependent pass. Start makes the compiler, then runs the registrars, which call
 * back into the Register and Set methods; each of those checks its input, takes the next table
 * index through TakeSlot and stores that index in a compiler record. Errors go through Note, so
 * Start sees the first one even when a registrar ignores it. A type must be registered before its
 * constructors, destructor, truth test or casts, because their stack effect is read from its size.
 * Stop saves the log and empties everything.
 */
#include "script/runtime.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "srclib/core/debug.h"
#include "srclib/core/memalloc.h"
#include "srclib/files/memfile.h"

CScriptRuntime g_ScriptRuntime;
CFile* g_pScriptLog = nullptr;
CScriptContext* g_pScriptContext = nullptr;
void (*g_pfnScriptWrite)(const char* text) = nullptr;

namespace {

// Type ids index the table directly and id 0 is refused, so 20 records leave ids 1 to 19.
constexpr u32 kTypeLimit = 20;
constexpr u32 kGrowStep = 10;

// Tables grow by ten records whenever the count reaches a multiple of ten.
template <class T>
BOOL GrowTable(T** ppTable, u32 dwCount)
{
    // With a table in place, counts 1 to 9 fit the first ten records; count 10 asks for twenty. A
    // null table is always allocated, whatever the count.
    if (dwCount % kGrowStep != 0 && *ppTable)
        return TRUE;
    // The caller's pointer is replaced only on success. New records are not cleared here, so each
    // caller zeroes the one it fills.
    void* p = g_pPtrPool->Realloc(*ppTable, static_cast<u32>((dwCount + kGrowStep) * sizeof(T)));
    if (!p)
        return FALSE;
    *ppTable = static_cast<T*>(p);
    return TRUE;
}

// The destination needs SCRIPT_NAME_MAX + 1 bytes: strncpy writes no terminator when the source
// fills the limit, so the last byte is set by hand and a longer name is cut.
void CopyName(char* dst, const char* src)
{
    std::strncpy(dst, src, SCRIPT_NAME_MAX);
    dst[SCRIPT_NAME_MAX] = 0;
}

}  // namespace

// Passes the error through unchanged, so callers can return it directly. It is remembered only
// while Start runs the registrars, and later errors do not replace the first; outside Start the
// return value is the only report.
ERR CScriptRuntime::Note(ERR e)
{
    if (e != ERR_NOERR && m_bStarting && m_errFirst == ERR_NOERR)
        m_errFirst = e;
    return e;
}

// Hands out indexes in strict sequence. On a full table it returns ERR_UNKNOWN and leaves *pIndex
// untouched, which is why callers that ignore the result check for room first.
ERR CScriptRuntime::TakeSlot(u8 btKind, ScriptNative pfn, ScriptIsTrueNative pfnIsTrue, u16 wPopped, u16 wPushed,
                             u16* pIndex)
{
    if (m_wNativeCount >= SCRIPT_NATIVES)
        return ERR_UNKNOWN;
    ScriptNativeSlot& s = m_apfnNatives[m_wNativeCount];
    s.btKind = btKind;
    // A new slot is always called through its native until MarkFast says otherwise.
    s.btFast = FAST_NONE;
    s.pfn = pfn;
    s.pfnIsTrue = pfnIsTrue;
    s.variable = 0;
    s.wPopped = wPopped;
    s.wPushed = wPushed;
    CScriptNativesCount::Moved();
    *pIndex = m_wNativeCount++;
    return ERR_NOERR;
}

void CScriptRuntime::ClearNatives()
{
    for (ScriptNativeSlot& s : m_apfnNatives)
        s = ScriptNativeSlot();
    // Counted as a change even if the table was already empty, so anything kept for an earlier
    // count is no longer taken as current.
    CScriptNativesCount::Moved();
    m_wNativeCount = 0;
}

ERR CScriptRuntime::Start(const ScriptRegistrar* pRegistrars, u32 dwCount)
{
    // Starting over a running compiler first goes through Stop, which also writes out the old log.
    if (m_pCompiler)
        Stop();
    m_pCompiler = new (std::nothrow) CScriptCompiler();
    if (!m_pCompiler || m_pCompiler->m_err == ALLOCFAIL) {
        delete m_pCompiler;
        m_pCompiler = nullptr;
        return ALLOCFAIL;
    }
    CScriptCompiler* c = m_pCompiler;
    ClearNatives();
    m_dwStamp = 0;
    c->m_err = ERR_NOERR;
    c->m_dwTypeLimit = kTypeLimit;
    c->m_pTypes = static_cast<ScriptTypeInfo*>(g_pPtrPool->Alloc(kTypeLimit * sizeof(ScriptTypeInfo)));
    ERR err = ERR_NOERR;
    if (!c->m_pTypes) {
        err = ALLOCFAIL;
    } else {
        std::memset(static_cast<void*>(c->m_pTypes), 0, kTypeLimit * sizeof(ScriptTypeInfo));
        c->m_btHighestPriority = 0;
        m_errFirst = ERR_NOERR;
        // From here until the registrars are done, Note records refusals; m_errFirst is reset just
        // before so an earlier Start cannot fail this one.
        m_bStarting = TRUE;
        m_dwStamp += RegisterBuiltins(this);
        // Errors can arrive two ways: the compiler's own m_err, which takes precedence, or a
        // refusal recorded by Note. The same test after each registrar ends the loop, so none runs
        // after a failed one.
        err = c->m_err != ERR_NOERR ? c->m_err : m_errFirst;
        for (u32 i = 0; err == ERR_NOERR && i < dwCount; ++i) {
            m_dwStamp += pRegistrars[i](this);
            err = c->m_err != ERR_NOERR ? c->m_err : m_errFirst;
        }
        m_bStarting = FALSE;
    }
    if (err == ERR_NOERR) {
        c->SortOperators();
        c->BuildTokenTable();
        err = c->m_err;
    }
    if (err == ERR_NOERR) {
        c->m_pTokenBuf = static_cast<u8*>(g_pPtrPool->Alloc(SCRIPT_TOKEN_BUFFER));
        if (!c->m_pTokenBuf)
            err = c->m_err = ALLOCFAIL;
    }
    // The log is made last, so no earlier failure has a log to undo, and its own failure deletes
    // it here.
    if (err == ERR_NOERR) {
        g_pScriptLog = new (std::nothrow) CMemFile(0, 0, 0xFFFFFFFF, 1024, TRUE);
        if (!g_pScriptLog || !g_pScriptLog->m_bOpen) {
            delete g_pScriptLog;
            g_pScriptLog = nullptr;
            err = ERR_UNKNOWN;
        }
    }
    if (err != ERR_NOERR) {
        // Nothing half-made stays behind: the caller may start again.
        delete m_pCompiler;
        m_pCompiler = nullptr;
        ClearNatives();
        return err;
    }
    TracePrintf("Compiler OK. Time stamp = %u.\n", m_dwStamp);
    return ERR_NOERR;
}

// Can be called when nothing is running: the log and compiler pointers may be null, and the table
// is simply cleared again.
void CScriptRuntime::Stop()
{
    if (g_pScriptLog) {
        const u32 size = g_pScriptLog->GetSize();
        if (size > 0) {
            void* image = nullptr;
            // The image belongs to the log, so it is released before the log is deleted, whether
            // or not the output file could be opened.
            if (g_pScriptLog->GetMemImage(0, size, &image) == ERR_NOERR && image) {
                ERR err = ERR_NOERR;
                CFile* out = g_pfnFileOpen ? g_pfnFileOpen("comp_err.txt", FM_WRITE | FM_CREATE | FM_TRUNCATE, &err) : nullptr;
                if (out) {
                    out->Write(image, size, nullptr);
                    delete out;
                }
                g_pScriptLog->ReleaseMemImage(image);
            }
        }
        delete g_pScriptLog;
        g_pScriptLog = nullptr;
    }
    delete m_pCompiler;
    m_pCompiler = nullptr;
    ClearNatives();
}

// Moves the next index forward only, leaving the skipped slots free. With 93 natives taken, 200 is
// accepted and 92 is refused; 1024 is refused as past the last slot.
ERR CScriptRuntime::SetFirstNativeIndex(u16 wIndex)
{
    if (wIndex < m_wNativeCount || wIndex >= SCRIPT_NATIVES)
        return Note(BADPARAMS);
    m_wNativeCount = wIndex;
    return ERR_NOERR;
}

ERR CScriptRuntime::RegisterType(const char* pszName, u16 wId, u16 wSize)
{
    CScriptCompiler* c = m_pCompiler;
    if (!c || !c->m_pTypes || wId == 0 || wId > c->m_dwTypeLimit - 1 || !IsValidScriptName(pszName) ||
        c->FindType(pszName, nullptr) || std::strchr(pszName, ' ') || std::strchr(pszName, '\t'))
        return Note(BADPARAMS);
    // The record is cleared whole, so reusing an id under a new name drops the constructors and
    // casts set for it before.
    ScriptTypeInfo& t = c->m_pTypes[wId];
    std::memset(static_cast<void*>(&t), 0, sizeof(t));
    CopyName(t.szName, pszName);
    t.wId = wId;
    t.wSize = wSize;
    return ERR_NOERR;
}

// The native takes nothing and leaves one value, so the slot records 0 bytes popped and the type's
// size pushed. The index goes straight into the type's record.
ERR CScriptRuntime::SetVoidConstructor(u16 wType, ScriptNative pfn)
{
    ScriptTypeInfo* t = m_pCompiler ? m_pCompiler->TypeOf(wType) : nullptr;
    if (!t)
        return Note(BADPARAMS);
    return Note(TakeSlot(NATIVE_CALL, pfn, nullptr, 0, t->wSize, &t->wVoidConstr));
}

ERR CScriptRuntime::SetAddrConstructor(u16 wType, ScriptNative pfn)
{
    ScriptTypeInfo* t = m_pCompiler ? m_pCompiler->TypeOf(wType) : nullptr;
    if (!t)
        return Note(BADPARAMS);
    // The address is the instruction's operand, not a stack value.
    return Note(TakeSlot(NATIVE_CALL, pfn, nullptr, 0, t->wSize, &t->wAddrConstr));
}

ERR CScriptRuntime::SetDestructor(u16 wType, ScriptNative pfn)
{
    ScriptTypeInfo* t = m_pCompiler ? m_pCompiler->TypeOf(wType) : nullptr;
    if (!t)
        return Note(BADPARAMS);
    return Note(TakeSlot(NATIVE_CALL, pfn, nullptr, t->wSize, 0, &t->wDestr));
}

ERR CScriptRuntime::SetIsTrue(u16 wType, ScriptIsTrueNative pfn)
{
    ScriptTypeInfo* t = m_pCompiler ? m_pCompiler->TypeOf(wType) : nullptr;
    if (!t)
        return Note(BADPARAMS);
    // The function goes in pfnIsTrue and pfn stays null, because its signature differs; the slot
    // kind tells callers which to use. The truth is returned rather than pushed, hence 0 bytes
    // pushed.
    return Note(TakeSlot(NATIVE_ISTRUE, nullptr, pfn, t->wSize, 0, &t->wIsTrue));
}

ERR CScriptRuntime::RegisterCast(u16 wFrom, u16 wTo, ScriptNative pfn, u16 wWeight)
{
    CScriptCompiler* c = m_pCompiler;
    if (!c || !c->m_pTypes)
        return Note(BADPARAMS);
    // Only the value bits of the source type pick the record; the target is stored as given.
    const u16 from = wFrom & STYPE_VALUE_MASK;
    ScriptTypeInfo* t = from < c->m_dwTypeLimit ? &c->m_pTypes[from] : nullptr;
    if (m_wNativeCount >= SCRIPT_NATIVES || (t && t->wCastCount >= SCRIPT_MAX_CASTS))
        return Note(ERR_UNKNOWN);
    if (!t || !t->szName[0])
        return Note(BADPARAMS);
    u16 index = 0;
    // The result can be ignored because a full table was refused above. The cast pops the source's
    // size and pushes the target's.
    TakeSlot(NATIVE_CALL, pfn, nullptr, t->wSize, static_cast<u16>(c->ValueSize(wTo)), &index);
    t->casts[t->wCastCount++] = {wTo, index, wWeight};
    return ERR_NOERR;
}

ERR CScriptRuntime::SetConstantConstructors(ScriptNative pfnInt, ScriptNative pfnFloat, ScriptNative pfnStr,
                                            ScriptNative pfnBool)
{
    CScriptCompiler* c = m_pCompiler;
    if (!c)
        return Note(BADPARAMS);
    // Room for all four is checked first, so either all are taken or none: a count of 1020 still
    // fits, 1021 does not.
    if (m_wNativeCount + 4u > SCRIPT_NATIVES)
        return Note(c->m_err = ERR_UNKNOWN);
    const ScriptNative pfns[4] = {pfnInt, pfnFloat, pfnStr, pfnBool};
    const u16 types[4] = {STYPE_INT, STYPE_FLOAT, STYPE_STR, STYPE_BOOL};
    const u16 sizes[4] = {4, 8, 4, 1};
    for (u32 i = 0; i < 4; ++i) {
        // The text constructor gets its own kind because its operand is a pointer into the code.
        TakeSlot(types[i] == STYPE_STR ? NATIVE_TEXT : NATIVE_CALL, pfns[i], nullptr, 0, sizes[i],
                 &c->m_constConstr[i].wNative);
        c->m_constConstr[i].wType = types[i];
    }
    return ERR_NOERR;
}

ERR CScriptRuntime::SetDefaultNatives(ScriptNative pfnLoad, ScriptNative pfnDrop)
{
    CScriptCompiler* c = m_pCompiler;
    if (!c)
        return Note(BADPARAMS);
    if (m_wNativeCount + 2u > SCRIPT_NATIVES)
        return Note(c->m_err = ERR_UNKNOWN);
    TakeSlot(NATIVE_CALL, pfnLoad, nullptr, 0, 4, &c->m_wLoadNative);
    TakeSlot(NATIVE_CALL, pfnDrop, nullptr, 4, 0, &c->m_wDropNative);
    return ERR_NOERR;
}

ERR CScriptRuntime::RegisterOperator(const char* pszSymbol, u8 btPriority, u8 btKind, u8 btAssoc)
{
    CScriptCompiler* c = m_pCompiler;
    if (!c || !pszSymbol || !pszSymbol[0])
        return Note(BADPARAMS);
    const size_t n1 = std::strlen(pszSymbol);
    size_t total = n1 + 1;
    // An index operator carries two strings back to back. For "[\0]" n1 is 1 and n2 is 1, so total
    // is 2 + 2 = 4 bytes with both terminators; an empty closing text is refused.
    if (btKind == OPK_INDEX) {
        const size_t n2 = std::strlen(pszSymbol + n1 + 1);
        if (n2 == 0)
            return Note(BADPARAMS);
        total += n2 + 1;
    }
    if (n1 > 7 || total > sizeof(ScriptOperatorInfo::szSymbol))
        return Note(BADPARAMS);
    if (c->m_wOpCount >= SCRIPT_MAX_OPERATORS)
        return Note(ERR_UNKNOWN);
    ScriptOperatorInfo& op = c->m_ops[c->m_wOpCount++];
    std::memset(&op, 0, sizeof(op));
    std::memcpy(op.szSymbol, pszSymbol, total);
    op.btPriority = btPriority;
    op.btKind = btKind;
    op.btAssoc = btAssoc;
    if (btPriority > c->m_btHighestPriority)
        c->m_btHighestPriority = btPriority;
    return ERR_NOERR;
}

ERR CScriptRuntime::RegisterNative(ScriptNative pfn, const char* pszName, u16 wResult, u16 wArgCount,
                                   const u16* pArgTypes)
{
    CScriptCompiler* c = m_pCompiler;
    if (!c)
        return Note(BADPARAMS);
    if (m_wNativeCount >= SCRIPT_NATIVES)
        return Note(ERR_UNKNOWN);
    if (!pszName || std::strlen(pszName) > SCRIPT_NAME_MAX || wArgCount > SCRIPT_MAX_PARAMS ||
        (wArgCount && !pArgTypes) || (wResult != 0 && !c->TypeOf(wResult)))
        return Note(BADPARAMS);
    // The table grows before a slot is taken, so a failed allocation uses up no index.
    if (!GrowTable(&c->m_pFuncs, c->m_dwFuncCount))
        return Note(REALLOCFAIL);
    ScriptFuncInfo& f = c->m_pFuncs[c->m_dwFuncCount];
    std::memset(&f, 0, sizeof(f));
    CopyName(f.szName, pszName);
    f.wArgCount = wArgCount;
    // The argument sizes add up to what the call takes off the stack: two 4-byte arguments give 8.
    u32 popped = 0;
    for (u32 i = 0; i < wArgCount; ++i) {
        f.wArgTypes[i] = pArgTypes[i];
        popped += c->ValueSize(pArgTypes[i]);
    }
    f.wResultType = wResult;
    TakeSlot(NATIVE_CALL, pfn, nullptr, static_cast<u16>(popped), static_cast<u16>(c->ValueSize(wResult)),
             &f.wNative);
    // Counted only once the record is complete.
    ++c->m_dwFuncCount;
    return ERR_NOERR;
}

// Both tables share one path and one sequence of slots; bSecond picks the table that
// ClearVariables can empty later.
ERR CScriptRuntime::AddVariable(BOOL bSecond, const char* pszName, SRef address, u16 wType)
{
    CScriptCompiler* c = m_pCompiler;
    if (!c || !IsValidScriptName(pszName) || c->FindGlobal(pszName, TRUE) || !c->TypeOf(wType))
        return Note(BADPARAMS);
    if (m_wNativeCount >= SCRIPT_NATIVES)
        return Note(ERR_UNKNOWN);
    ScriptGlobalInfo** table = bSecond ? &c->m_pVariables : &c->m_pGlobals;
    u32* count = bSecond ? &c->m_dwVariableCount : &c->m_dwGlobalCount;
    if (!GrowTable(table, *count))
        return Note(REALLOCFAIL);
    ScriptGlobalInfo& g = (*table)[*count];
    std::memset(&g, 0, sizeof(g));
    CopyName(g.szName, pszName);
    g.wType = wType;
    g.wOne = 1;
    TakeSlot(NATIVE_VARIABLE, nullptr, nullptr, 0, 0, &g.wSlot);
    m_apfnNatives[g.wSlot].variable = address;
    // TakeSlot counted its change before the address was written, so this further change to the
    // slot is counted too.
    CScriptNativesCount::Moved();
    ++*count;
    return ERR_NOERR;
}

ERR CScriptRuntime::RegisterVariable(const char* pszName, SRef address, u16 wType)
{
    return AddVariable(TRUE, pszName, address, wType);
}

ERR CScriptRuntime::RegisterGlobal(const char* pszName, SRef address, u16 wType)
{
    return AddVariable(FALSE, pszName, address, wType);
}

// Example: five variables in slots 430 to 434 with a next index of 435 give 434 - 430 + 1 = 5, so
// the next index returns to 430. If a native had since taken 435, the five slots would still be
// emptied but the index would stay at 436.
void CScriptRuntime::ClearVariables()
{
    CScriptCompiler* c = m_pCompiler;
    if (!c)
        return;
    // Code compiled against a dropped variable must not reach its old address.
    u32 lowest = SCRIPT_NATIVES, highest = 0;
    for (u32 i = 0; i < c->m_dwVariableCount; ++i) {
        const u16 s = c->m_pVariables[i].wSlot;
        if (s >= SCRIPT_NATIVES)
            continue;
        m_apfnNatives[s] = ScriptNativeSlot();
        lowest = std::min<u32>(lowest, s);
        highest = std::max<u32>(highest, s);
    }
    CScriptNativesCount::Moved();
    // Only a run of slots that holds nothing but these variables goes back:
    // a native registered among them keeps its index.
    if (c->m_dwVariableCount && highest + 1 == m_wNativeCount && highest - lowest + 1 == c->m_dwVariableCount)
        m_wNativeCount = static_cast<u16>(lowest);
    g_pPtrPool->Free(c->m_pVariables);
    c->m_pVariables = nullptr;
    c->m_dwVariableCount = 0;
}

// Turns the parsed signature into the plain type list that RegisterNative takes, which does the
// remaining checks. With no parameters the array stays unset, and RegisterNative does not read it.
ERR CScriptRuntime::RegisterNativeBySignature(ScriptNative pfn, const char* pszName, const char* pszSignature)
{
    CScriptCompiler* c = m_pCompiler;
    ScriptSignature sig;
    if (!c || !pszName || std::strlen(pszName) > SCRIPT_NAME_MAX || !c->ParseSignature(&sig, pszSignature))
        return Note(BADPARAMS);
    u16 types[SCRIPT_MAX_PARAMS];
    for (u32 i = 0; i < sig.wParamCount; ++i)
        types[i] = sig.params[i].wType;
    return RegisterNative(pfn, pszName, sig.wResultType, sig.wParamCount, types);
}
