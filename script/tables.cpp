// The compiler's tables: look-ups, overload resolution, the operator order
// and the token table handed to the lexer.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "script/compiler.h"
#include "srclib/memalloc.h"

namespace {

BOOL IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
BOOL IsDigit(char c) { return c >= '0' && c <= '9'; }

const ScriptTokenEntry kFixedTokens[] = {
    {".", TOK_DOT},       {",", TOK_COMMA},      {";", TOK_SEMICOLON}, {"(", TOK_LPAREN},
    {")", TOK_RPAREN},    {"{", TOK_LBRACE},     {"}", TOK_RBRACE},    {"if", TOK_IF},
    {"then", TOK_THEN},   {"else", TOK_ELSE},    {"while", TOK_WHILE}, {"do", TOK_DO},
    {"return", TOK_RETURN}, {"false", TOK_FALSE}, {"true", TOK_TRUE},  {"break", TOK_BREAK},
    {"continue", TOK_CONTINUE},
};
constexpr u32 kFixedCount = sizeof(kFixedTokens) / sizeof(kFixedTokens[0]);

}  // namespace

BOOL IsValidScriptName(const char* pszText)
{
    if (!pszText || !(IsLetter(pszText[0]) || pszText[0] == '_'))
        return FALSE;
    u32 n = 1;
    while (IsLetter(pszText[n]) || IsDigit(pszText[n]) || pszText[n] == '_')
        ++n;
    if (n > SCRIPT_NAME_MAX)
        return FALSE;
    for (const char* p = pszText + n; *p; ++p)
        if (*p != ' ' && *p != '\t')
            return FALSE;
    return TRUE;
}

CScriptCompiler::CScriptCompiler()
{
    if (!m_code.Create())
        m_err = ALLOCFAIL;
}

CScriptCompiler::~CScriptCompiler()
{
    FreeTables();
}

void CScriptCompiler::FreeTables()
{
    FreeVariables();
    for (u32 i = 0; i < m_dwLoopDepth; ++i)
        g_pPtrPool->Free(m_loops[i].pBreaks);
    m_dwLoopDepth = 0;
    g_pPtrPool->Free(m_pTypes);
    g_pPtrPool->Free(m_pFuncs);
    g_pPtrPool->Free(m_pGlobals);
    g_pPtrPool->Free(m_pVariables);
    g_pPtrPool->Free(m_pTokenTable);
    g_pPtrPool->Free(m_pTokenBuf);
    m_pTypes = nullptr;
    m_pFuncs = nullptr;
    m_pGlobals = m_pVariables = nullptr;
    m_pTokenTable = nullptr;
    m_pTokenBuf = nullptr;
    m_dwFuncCount = m_dwGlobalCount = m_dwVariableCount = 0;
    m_wOpCount = 0;
    m_code.Free();
}

ScriptTypeInfo* CScriptCompiler::FindType(const char* pszText, BOOL* pbAddress)
{
    if (!m_pTypes || !pszText)
        return nullptr;
    for (u32 id = 1; id < m_dwTypeLimit; ++id) {
        ScriptTypeInfo* t = &m_pTypes[id];
        if (!t->szName[0])
            continue;
        const size_t n = std::strlen(t->szName);
        if (std::strncmp(pszText, t->szName, n) != 0)
            continue;
        if (pszText[n] == 0) {
            if (pbAddress)
                *pbAddress = FALSE;
            return t;
        }
        if (pszText[n] == '*' && pszText[n + 1] == 0) {
            if (pbAddress)
                *pbAddress = TRUE;
            return t;
        }
    }
    return nullptr;
}

ScriptTypeInfo* CScriptCompiler::TypeOf(u16 wType)
{
    const u16 id = wType & STYPE_VALUE_MASK;
    if (!m_pTypes || id == 0 || id >= m_dwTypeLimit || !m_pTypes[id].szName[0])
        return nullptr;
    return &m_pTypes[id];
}

u32 CScriptCompiler::CountNamedTypes()
{
    u32 n = 0;
    for (u32 id = 1; m_pTypes && id < m_dwTypeLimit; ++id)
        if (m_pTypes[id].szName[0])
            ++n;
    return n;
}

ScriptGlobalInfo* CScriptCompiler::FindGlobal(const char* pszName, BOOL bVariables)
{
    for (u32 i = 0; i < m_dwGlobalCount; ++i)
        if (std::strcmp(m_pGlobals[i].szName, pszName) == 0)
            return &m_pGlobals[i];
    if (bVariables)
        for (u32 i = 0; i < m_dwVariableCount; ++i)
            if (std::strcmp(m_pVariables[i].szName, pszName) == 0)
                return &m_pVariables[i];
    return nullptr;
}

i32 CScriptCompiler::FindOperatorVariant(i32 index, u8 btKind, u8 btPriority)
{
    if (index < 0 || index >= m_wOpCount)
        return -1;
    const ScriptOperatorInfo& first = m_ops[index];
    for (i32 i = index; i < m_wOpCount; ++i) {
        if (std::strcmp(m_ops[i].szSymbol, first.szSymbol) != 0)
            break;
        if (m_ops[i].btKind == btKind && m_ops[i].btPriority == btPriority)
            return i;
    }
    return -1;
}

ScriptFuncInfo* CScriptCompiler::FindFunction(u16 wNative)
{
    for (u32 i = 0; i < m_dwFuncCount; ++i)
        if (m_pFuncs[i].wNative == wNative)
            return &m_pFuncs[i];
    return nullptr;
}

u32 CScriptCompiler::ValueSize(u16 wType)
{
    if (wType == 0)
        return 0;
    if (wType & STYPE_ADDR)
        return 4;
    const ScriptTypeInfo* t = TypeOf(wType);
    return t ? t->wSize : 0;
}

i32 CScriptCompiler::MatchCost(const ScriptFuncInfo* pCall, const ScriptFuncInfo* pCand, BOOL bWantResult,
                               u32* pConversions)
{
    if (pCall->wArgCount != pCand->wArgCount || std::strcmp(pCall->szName, pCand->szName) != 0)
        return -1;
    i32 cost = 0;
    for (u32 i = 0; i < pCall->wArgCount; ++i) {
        const u16 have = pCall->wArgTypes[i];
        const u16 want = pCand->wArgTypes[i];
        u32 conv = CONV_NONE;
        if (have == want) {
        } else if (have == 0) {
            return -1;
        } else if (have & STYPE_ADDR) {
            if ((want & STYPE_ADDR) || static_cast<u16>(want + STYPE_ADDR) != have)
                return -1;
            conv = CONV_TAKEVALUE;
            cost += 10;
        } else if (static_cast<u16>(have + STYPE_ADDR) == want) {
            conv = CONV_MAKEADDR;
            cost += 10;
        } else {
            const ScriptTypeInfo* t = TypeOf(have);
            const ScriptCast* found = nullptr;
            for (u32 c = 0; t && c < t->wCastCount; ++c)
                if (t->casts[c].wTarget == want) {
                    found = &t->casts[c];
                    break;
                }
            if (!found)
                return -1;
            conv = found->wNative;
            cost += found->wWeight;
        }
        if (pConversions)
            pConversions[i] = conv;
    }
    u32 resultConv = CONV_NONE;
    const u16 wanted = pCall->wResultType;
    const u16 r = pCand->wResultType;
    if (bWantResult && wanted != r) {
        if (r == 0)
            return -1;
        if (!(r & STYPE_ADDR)) {
            if (wanted & STYPE_ADDR)
                return -1;
            const ScriptTypeInfo* t = TypeOf(r);
            const ScriptCast* found = nullptr;
            for (u32 c = 0; t && c < t->wCastCount; ++c)
                if (t->casts[c].wTarget == wanted) {
                    found = &t->casts[c];
                    break;
                }
            if (!found)
                return -1;
            resultConv = found->wNative;
            cost += found->wWeight;
        } else {
            if ((wanted & STYPE_ADDR) || static_cast<u16>(wanted + STYPE_ADDR) != r)
                return -1;
            resultConv = CONV_TAKEVALUE;
            cost += 10;
        }
    }
    if (pConversions)
        pConversions[pCall->wArgCount] = resultConv;
    return cost;
}

ScriptFuncInfo* CScriptCompiler::ResolveFunction(const ScriptFuncInfo* pCall, BOOL bWantResult, u32* pConversions)
{
    ScriptFuncInfo* best = nullptr;
    i32 bestCost = -1;
    u32 ties = 0;
    u32 conv[SCRIPT_MAX_PARAMS + 1];
    for (u32 i = 0; i < m_dwFuncCount; ++i) {
        const i32 cost = MatchCost(pCall, &m_pFuncs[i], bWantResult, conv);
        if (cost < 0)
            continue;
        if (!best || cost < bestCost) {
            best = &m_pFuncs[i];
            bestCost = cost;
            ties = 1;
            if (pConversions)
                std::memcpy(pConversions, conv, sizeof(u32) * (pCall->wArgCount + 1u));
        } else if (cost == bestCost) {
            ++ties;
        }
    }
    if (best && ties > 1) {
        ReportError("Can not resolve function call for %.31s", pCall->szName);
        return nullptr;
    }
    return best;
}

i32 CScriptCompiler::CallStackDelta(const ScriptFuncInfo* pFunc)
{
    i32 delta = static_cast<i32>(ValueSize(pFunc->wResultType));
    for (u32 i = 0; i < pFunc->wArgCount; ++i)
        delta -= static_cast<i32>(ValueSize(pFunc->wArgTypes[i]));
    return delta;
}

ScriptFuncInfo* CScriptCompiler::FindExactFunction(const ScriptFuncInfo* pCall, BOOL bWithResult)
{
    for (u32 i = 0; i < m_dwFuncCount; ++i) {
        const ScriptFuncInfo& f = m_pFuncs[i];
        if (std::strcmp(f.szName, pCall->szName) != 0 || f.wArgCount != pCall->wArgCount)
            continue;
        if (!std::equal(f.wArgTypes, f.wArgTypes + f.wArgCount, pCall->wArgTypes))
            continue;
        if (bWithResult && f.wResultType != pCall->wResultType)
            continue;
        return &m_pFuncs[i];
    }
    return nullptr;
}

void CScriptCompiler::SortOperators()
{
    std::stable_sort(m_ops, m_ops + m_wOpCount, [](const ScriptOperatorInfo& a, const ScriptOperatorInfo& b) {
        return std::strcmp(a.szSymbol, b.szSymbol) < 0;
    });
}

void CScriptCompiler::BuildTokenTable()
{
    g_pPtrPool->Free(m_pTokenTable);
    m_pTokenTable = nullptr;
    u32 closing = 0;
    for (u32 i = 0; i < m_wOpCount; ++i)
        if (m_ops[i].btKind == OPK_INDEX)
            ++closing;
    const u32 entries = kFixedCount + CountNamedTypes() + m_wOpCount + closing + 1;
    m_pTokenTable = static_cast<ScriptTokenEntry*>(g_pPtrPool->Alloc(entries * sizeof(ScriptTokenEntry)));
    if (!m_pTokenTable) {
        m_err = ALLOCFAIL;
        return;
    }
    u32 n = 0;
    for (const ScriptTokenEntry& e : kFixedTokens)
        m_pTokenTable[n++] = e;
    for (u32 id = 1; id < m_dwTypeLimit; ++id)
        if (m_pTypes[id].szName[0])
            m_pTokenTable[n++] = {m_pTypes[id].szName, TOK_TYPE + id};
    m_dwAssignToken = 0;
    for (u32 i = 0; i < m_wOpCount; ++i) {
        const char* sym = m_ops[i].szSymbol;
        if (i == 0 || std::strcmp(sym, m_ops[i - 1].szSymbol) != 0) {
            m_pTokenTable[n++] = {sym, TOK_OPERATOR + i};
            if (std::strcmp(sym, "=") == 0)
                m_dwAssignToken = TOK_OPERATOR + i;
        }
        if (m_ops[i].btKind == OPK_INDEX)
            m_pTokenTable[n++] = {sym + std::strlen(sym) + 1, TOK_CLOSING + i};
    }
    m_pTokenTable[n] = {nullptr, 0};
    if (!m_dwAssignToken) {
        std::fputs("Assignment operator must be defined.\n", stdout);
        m_err = BADKEYVAL;
    }
}
