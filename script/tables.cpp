// The compiler's tables: look-ups, overload resolution, the operator order
// and the token table handed to the lexer.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "script/compiler.h"
#include "srclib/core/debug.h"
#include "srclib/core/memalloc.h"
#include "srclib/core/primitives.h"
#include "srclib/data/hashini.h"

namespace {

// These two tests compare plain ASCII ranges instead of using the C library's character functions,
// so the result does not depend on the locale and a byte above 0x7F is neither a letter nor a
// digit.
BOOL IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
BOOL IsDigit(char c) { return c >= '0' && c <= '9'; }

// BuildTokenTable copies these 17 entries to the front of the token table. The texts are literals,
// so the copied pointers stay good for the life of the program.
const ScriptTokenEntry kFixedTokens[] = {
    {".", TOK_DOT},       {",", TOK_COMMA},      {";", TOK_SEMICOLON}, {"(", TOK_LPAREN},
    {")", TOK_RPAREN},    {"{", TOK_LBRACE},     {"}", TOK_RBRACE},    {"if", TOK_IF},
    {"then", TOK_THEN},   {"else", TOK_ELSE},    {"while", TOK_WHILE}, {"do", TOK_DO},
    {"return", TOK_RETURN}, {"false", TOK_FALSE}, {"true", TOK_TRUE},  {"break", TOK_BREAK},
    {"continue", TOK_CONTINUE},
};
constexpr u32 kFixedCount = sizeof(kFixedTokens) / sizeof(kFixedTokens[0]);

}  // namespace

// Accepts a letter or underscore followed by letters, digits or underscores, then optional
// trailing blanks. A caller that wants the bare name must look for a trailing space itself, as the
// loaders below do with strchr. Null and empty text are refused.
BOOL IsValidScriptName(const char* pszText)
{
    if (!pszText || !(IsLetter(pszText[0]) || pszText[0] == '_'))
        return FALSE;
    // The first character is already checked, so counting starts at 1. The loop needs no end test
    // because the NUL is neither letter, digit nor underscore. Trailing blanks do not count
    // towards SCRIPT_NAME_MAX.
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

// A constructor cannot return an error, so failure is left in m_err. The two loading constructors
// run this one first and stop when they find ALLOCFAIL there.
CScriptCompiler::CScriptCompiler()
{
    if (!m_code.Create())
        m_err = ALLOCFAIL;
}

CScriptCompiler::~CScriptCompiler()
{
    FreeTables();
}

// Returns the object to its empty state, both for the destructor and for LoadDefinition before a
// new load. Pointers and counts are reset along with the memory, so a second call finds nothing
// left to free. m_code goes too, so it has to be created again before further use.
void CScriptCompiler::FreeTables()
{
    FreeVariables();
    // Loops still open each own a list of breaks, which has to be freed before the depth that
    // counts them is cleared.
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
    // No function count equals this mark, so the next ResolveFunction builds its index again. The
    // count and array address alone would not do: a new table could have the same length and be
    // given the same address.
    m_dwIndexed = 0xFFFFFFFF;
    m_pIndexedFuncs = nullptr;
    m_wOpCount = 0;
    m_wRunsFor = 0xFFFF;
    m_code.Free();
}

// Looks up a type by its exact, case-sensitive name, with an optional single "*" directly behind
// it for the address form. On failure *pbAddress is left as it was. A null pbAddress is allowed,
// but then the caller cannot tell "T*" from "T".
ScriptTypeInfo* CScriptCompiler::FindType(const char* pszText, BOOL* pbAddress)
{
    if (!m_pTypes || !pszText)
        return nullptr;
    for (u32 id = 1; id < m_dwTypeLimit; ++id) {
        ScriptTypeInfo* t = &m_pTypes[id];
        if (!t->szName[0])
            continue;
        // Comparing only the table name's length leaves the rest of the text to be judged below.
        // With a type "int", the text "integer" passes this test but has 'e' at position 3, so the
        // search goes on to the next type.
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

// Finds the entry for a type code, with or without the address bit, since the mask drops that bit
// first. Code 0 means no type, and ids past the limit or without a name give null.
ScriptTypeInfo* CScriptCompiler::TypeOf(u16 wType)
{
    const u16 id = wType & STYPE_VALUE_MASK;
    if (!m_pTypes || id == 0 || id >= m_dwTypeLimit || !m_pTypes[id].szName[0])
        return nullptr;
    return &m_pTypes[id];
}

// Counts the slots in use. A slot is free while its name is empty, and slot 0 is left out because
// id 0 stands for no type.
u32 CScriptCompiler::CountNamedTypes()
{
    u32 n = 0;
    for (u32 id = 1; m_pTypes && id < m_dwTypeLimit; ++id)
        if (m_pTypes[id].szName[0])
            ++n;
    return n;
}

// Globals are searched before variables, so a global wins over a variable of the same name. The
// pointer goes into a growing array and should not be kept across an addition to it.
ScriptGlobalInfo* CScriptCompiler::FindGlobal(const char* pszName, BOOL bVariables)
{
    for (u32 i = 0; i < m_dwGlobalCount; ++i)
        if (ScriptSameName(m_pGlobals[i].szName, pszName))
            return &m_pGlobals[i];
    if (bVariables)
        for (u32 i = 0; i < m_dwVariableCount; ++i)
            if (ScriptSameName(m_pVariables[i].szName, pszName))
                return &m_pVariables[i];
    return nullptr;
}

// Answers which operator record with the given kind and priority comes at or after index among the
// records of the same symbol, or -1. The answers for all records are computed together on the
// first call and reused until the operator count changes or SortOperators resets m_wRunsFor. It
// relies on equal symbols standing next to each other.
i32 CScriptCompiler::FindOperatorVariantSlow(i32 index, u8 btKind, u8 btPriority)
{
    if (index < 0 || index >= m_wOpCount)
        return -1;
    if (btKind < OPK_PREFIX || btKind > OPK_INDEX)
        return -1;
    if (m_wRunsFor != m_wOpCount) {
        // From the last record back: a record answers for its own kind and
        // priority, and the rest as the next record of its symbol does.
        for (u32 i = m_wOpCount; i-- > 0;) {
            // If records 4 and 5 are both "-", infix at priority 5 and prefix at priority 2, row 5
            // knows only itself, while row 4 copies row 5 and adds its own cell. Asking from 4 for
            // prefix 2 gives 5, but asking from 5 for infix 5 gives -1.
            if (i + 1 < m_wOpCount && std::strcmp(m_ops[i].szSymbol, m_ops[i + 1].szSymbol) == 0)
                std::memcpy(m_opVariant[i], m_opVariant[i + 1], sizeof m_opVariant[i]);
            else
                std::memset(m_opVariant[i], -1, sizeof m_opVariant[i]);
            // The record's own cell is written after the copy, so the earliest of several equal
            // records wins. The index is stored as an i8, so operator indices must not go above
            // 127.
            const u8 k = m_ops[i].btKind;
            if (k >= OPK_PREFIX && k <= OPK_INDEX)
                m_opVariant[i][k - OPK_PREFIX][m_ops[i].btPriority] = static_cast<i8>(i);
        }
        m_wRunsFor = m_wOpCount;
    }
    return m_opVariant[index][btKind - OPK_PREFIX][btPriority];
}

// Several overloads may be bound to the same native; the first in table order is returned, or null
// when there is none.
ScriptFuncInfo* CScriptCompiler::FindFunction(u16 wNative)
{
    for (u32 i = 0; i < m_dwFuncCount; ++i)
        if (m_pFuncs[i].wNative == wNative)
            return &m_pFuncs[i];
    return nullptr;
}

// Gives the bytes a value of this type takes: 4 for an address whatever it points to, the type's
// own Size for a plain value, and 0 for void or an unknown type.
u32 CScriptCompiler::ValueSize(u16 wType)
{
    if (wType == 0)
        return 0;
    if (wType & STYPE_ADDR)
        return 4;
    const ScriptTypeInfo* t = TypeOf(wType);
    return t ? t->wSize : 0;
}

// Prices a call against one candidate: -1 when it cannot match, otherwise the sum of the
// conversions needed, 0 being an exact fit. pConversions, when given, needs wArgCount + 1 entries,
// one per argument and the last for the result. Entries are written as the arguments are passed,
// so after -1 they may be partly filled.
i32 CScriptCompiler::MatchCost(const ScriptFuncInfo* pCall, const ScriptFuncInfo* pCand, BOOL bWantResult,
                               u32* pConversions)
{
    if (pCall->wArgCount != pCand->wArgCount || !ScriptSameName(pCall->szName, pCand->szName))
        return -1;
    i32 cost = 0;
    for (u32 i = 0; i < pCall->wArgCount; ++i) {
        const u16 have = pCall->wArgTypes[i];
        const u16 want = pCand->wArgTypes[i];
        u32 conv = CONV_NONE;
        // The cases run from exact match to declared cast, and one argument gets at most one step.
        // For type 3, the address of 3 passed for a value of 3 costs 10, and so does a value
        // passed for its address. The address of 3 passed for a value of type 4 is refused, even
        // if 3 has a cast to 4.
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
            // The cast list is searched in ini order and the first entry with this target wins,
            // whatever its weight. An unknown type leaves t null, so the loop does not run and the
            // candidate is refused.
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
    // When the caller does not want the result, its type is ignored and its entry stays CONV_NONE.
    u32 resultConv = CONV_NONE;
    const u16 wanted = pCall->wResultType;
    const u16 r = pCand->wResultType;
    if (bWantResult && wanted != r) {
        if (r == 0)
            return -1;
        // Here the conversion runs the other way, from what the candidate returns to what the call
        // wants. A returned value may be cast and a returned address may be read, but a value is
        // not turned into an address as an argument can be.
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

// Picks one of 256 chains for a name. The bytes are read as unsigned so that characters above 0x7F
// do not depend on the sign of char. For "ab" the sum is 97 * 31 + 98 = 3105, and the low byte is
// 33. Different names may share a chain, which is harmless because MatchCost compares the names.
u32 CScriptCompiler::NameHash(const char* pszName)
{
    u32 h = 0;
    for (const u8* p = reinterpret_cast<const u8*>(pszName); *p; ++p)
        h = h * 31 + *p;
    return h & 0xFF;
}

// Builds the hash chains over m_pFuncs. They hold indices, with 0xFFFFFFFF as the end mark.
void CScriptCompiler::IndexFunctions()
{
    m_funcNext.assign(m_dwFuncCount, 0xFFFFFFFF);
    std::fill(std::begin(m_funcHeads), std::end(m_funcHeads), 0xFFFFFFFF);
    // Each function is put at the head of its chain, so going from last to first leaves the chains
    // in table order.
    for (u32 i = m_dwFuncCount; i-- > 0;) {
        const u32 h = NameHash(m_pFuncs[i].szName);
        m_funcNext[i] = m_funcHeads[h];
        m_funcHeads[h] = i;
    }
    // The count and address of the indexed array are kept so that ResolveFunction can notice both
    // added functions and an array moved by Realloc.
    m_dwIndexed = m_dwFuncCount;
    m_pIndexedFuncs = m_pFuncs;
}

// Picks the overload with the lowest MatchCost. Null means either that nothing fits or that the
// best cost is shared; m_bAmbiguous tells the two apart, and only the shared case is reported
// here. pCall may have at most SCRIPT_MAX_PARAMS arguments, since conv has room for those and the
// result.
ScriptFuncInfo* CScriptCompiler::ResolveFunction(const ScriptFuncInfo* pCall, BOOL bWantResult, u32* pConversions)
{
    ScriptFuncInfo* best = nullptr;
    i32 bestCost = -1;
    u32 ties = 0;
    u32 conv[SCRIPT_MAX_PARAMS + 1];
    if (m_dwIndexed != m_dwFuncCount || m_pIndexedFuncs != m_pFuncs)
        IndexFunctions();
    for (u32 i = m_funcHeads[NameHash(pCall->szName)]; i != 0xFFFFFFFF; i = m_funcNext[i]) {
        const i32 cost = MatchCost(pCall, &m_pFuncs[i], bWantResult, conv);
        if (cost < 0)
            continue;
        // A cheaper candidate starts the tie count afresh: costs 20, 20, 10 end with one best at
        // 10, while 10, 20, 10 end in a tie. The conversions are copied out of the scratch array
        // only here, so a dearer or refused candidate cannot overwrite those of the best one.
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
    m_bAmbiguous = best && ties > 1;
    if (m_bAmbiguous) {
        ReportError("Can not resolve function call for %.31s", pCall->szName);
        return nullptr;
    }
    return best;
}

// Gives the net change in stack bytes of a call: the result is added and the arguments are taken
// away. A function with a 4-byte result and two address arguments gives 4 - 4 - 4 = -4.
i32 CScriptCompiler::CallStackDelta(const ScriptFuncInfo* pFunc)
{
    i32 delta = static_cast<i32>(ValueSize(pFunc->wResultType));
    for (u32 i = 0; i < pFunc->wArgCount; ++i)
        delta -= static_cast<i32>(ValueSize(pFunc->wArgTypes[i]));
    return delta;
}

// Finds a function with the same name and the same argument types, without conversions or the hash
// chains. With bWithResult the result type has to agree too. The first match in table order is
// returned.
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

// Brings records of one symbol together, which both FindOperatorVariantSlow and BuildTokenTable
// depend on. The sort is stable, so records of the same symbol keep their order of definition.
// Operator indices change here, so anything that stores them has to be made afterwards.
void CScriptCompiler::SortOperators()
{
    // Sorting leaves the operator count as it was, so the count alone would not show that the
    // variant table is out of date.
    m_wRunsFor = 0xFFFF;
    std::stable_sort(m_ops, m_ops + m_wOpCount, [](const ScriptOperatorInfo& a, const ScriptOperatorInfo& b) {
        return std::strcmp(a.szSymbol, b.szSymbol) < 0;
    });
}

// Makes the lexer's table from the fixed tokens, the named types and the operators, ended by a
// null text. Type and operator texts are not copied but point into m_pTypes and m_ops, so the
// table has to be built again when those change. Failure is reported through m_err.
void CScriptCompiler::BuildTokenTable()
{
    g_pPtrPool->Free(m_pTokenTable);
    m_pTokenTable = nullptr;
    u32 closing = 0;
    for (u32 i = 0; i < m_wOpCount; ++i)
        if (m_ops[i].btKind == OPK_INDEX)
            ++closing;
    // This is an upper bound, since operators that share a symbol get a single entry below. With 3
    // types, 10 operators and 1 index operator it is 17 + 3 + 10 + 1 + 1 = 32, the last being the
    // end mark.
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
        // Only the first record of a symbol gets a token, and its number carries that record's
        // index. The other variants of the symbol are reached from there by searching forward.
        if (i == 0 || std::strcmp(sym, m_ops[i - 1].szSymbol) != 0) {
            m_pTokenTable[n++] = {sym, TOK_OPERATOR + i};
            if (std::strcmp(sym, "=") == 0)
                m_dwAssignToken = TOK_OPERATOR + i;
        }
        // An index operator keeps two strings in szSymbol, the closing one right behind the NUL of
        // the opening one. Each index record adds its own closing token, even when the opening
        // symbol is shared.
        if (m_ops[i].btKind == OPK_INDEX)
            m_pTokenTable[n++] = {sym + std::strlen(sym) + 1, TOK_CLOSING + i};
    }
    m_pTokenTable[n] = {nullptr, 0};
    // Token 0 means that no "=" was found among the operators. The table is complete by then, but
    // the error makes LoadDefinition fail.
    if (!m_dwAssignToken) {
        std::fputs("Assignment operator must be defined.\n", stdout);
        m_err = BADKEYVAL;
    }
}

// ---- the ini set-up path ----

namespace {

// A native index or a number from the text: decimal or "0x" hexadecimal,
// optional sign; the rest of the text is returned in *ppEnd.
BOOL ParseNumber(const char* p, i32* pValue, const char** ppEnd)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    BOOL neg = FALSE;
    if (*p == '-' || *p == '+')
        neg = *p++ == '-';
    // The value is held in 64 bits and the loops stop once it passes 0x7FFFFFFF, so one more digit
    // cannot overflow it. For "0x1F" it goes from 1 to 1 * 16 + 15 = 31.
    i64 v = 0;
    u32 digits = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        for (;; ++p, ++digits) {
            const char c = *p;
            const int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (d < 0 || v > 0x7FFFFFFF)
                break;
            v = v * 16 + d;
        }
    } else {
        for (; *p >= '0' && *p <= '9' && v <= 0x7FFFFFFF; ++p, ++digits)
            v = v * 10 + (*p - '0');
    }
    // A lone sign or "0x" has no digits and is refused. The limit is tested before the sign is
    // applied, so the range is -2147483647 to 2147483647. On failure both outputs are left
    // untouched.
    if (!digits || v > 0x7FFFFFFF)
        return FALSE;
    // Blanks behind the number are skipped too, so callers can test *ppEnd directly for a comma or
    // the end of the text.
    while (*p == ' ' || *p == '\t')
        ++p;
    *pValue = static_cast<i32>(neg ? -v : v);
    *ppEnd = p;
    return TRUE;
}

// A whole value that is one number.
BOOL WholeNumber(const char* text, i32* pValue)
{
    // For "12x" the value 12 is already stored when the test for the end fails, so the result has
    // to be checked before the value is used.
    const char* end = nullptr;
    return text && ParseNumber(text, pValue, &end) && *end == 0;
}

// Natives are numbered 0 to 1023. Passing this test also means that the later casts to u16 lose
// nothing.
BOOL IsNativeIndex(i32 v) { return v >= 0 && v < 1024; }

// A type word of the ini: trimmed, at most 31 characters and a "*".
void TrimWord(const char* p, char* out, u32 size)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    // At most size - 1 characters are copied, which leaves room for the NUL, so size must be at
    // least 1. A longer word is cut without notice, and trailing blanks are removed after the cut.
    u32 n = 0;
    while (*p && n + 1 < size)
        out[n++] = *p++;
    while (n && (out[n - 1] == ' ' || out[n - 1] == '\t'))
        --n;
    out[n] = 0;
}

}  // namespace

// Loads the definition from a file. The ini lives only until this constructor returns, so the
// loaders copy the names and symbols they keep. The outcome is in m_err.
CScriptCompiler::CScriptCompiler(const char* pszIniPath) : CScriptCompiler()
{
    if (m_err == ALLOCFAIL)
        return;
    CHashIni ini(16, 64);
    if (!pszIniPath || ini.Load(pszIniPath) != ERR_NOERR) {
        TracePrintf("Error on ini file loading.\n");
        m_err = NOSECTION;
        return;
    }
    m_err = LoadDefinition(&ini);
}

// The same from an ini that is already loaded. It stays the caller's and is not needed once the
// constructor returns.
CScriptCompiler::CScriptCompiler(CHashIni* pIni) : CScriptCompiler()
{
    if (m_err == ALLOCFAIL)
        return;
    m_err = LoadDefinition(pIni);
}

// Replaces the whole definition. Types are loaded first because globals and functions look up
// their types by name. When a later step fails, what was loaded so far stays in place until the
// next load or the destructor, so m_err has to be checked before the tables are used.
ERR CScriptCompiler::LoadDefinition(CHashIni* pIni)
{
    auto fail = [this](ERR e, const char* message) {
        TracePrintf("%s", message);
        m_err = e;
        return e;
    };
    // A null ini is refused before anything is freed, so the former tables survive that call.
    if (!pIni)
        return fail(NOSECTION, "Error on ini file loading.\n");
    FreeTables();
    if (!m_code.Create())
        return fail(ALLOCFAIL, "Error on ini file loading.\n");
    m_err = ERR_NOERR;
    m_dwTypeLimit = 0;
    m_btHighestPriority = 0;
    // The registry's first two natives are always the load and drop natives.
    m_wLoadNative = 0;
    m_wDropNative = 1;
    ERR e = LoadTypes(pIni);
    if (e == ERR_NOERR)
        e = LoadOperators(pIni);
    if (e == ERR_NOERR)
        e = LoadGlobals(pIni);
    if (e == ERR_NOERR)
        e = LoadFunctions(pIni);
    if (e != ERR_NOERR)
        return m_err = e;
    // The sort has to come before the token table, whose token numbers contain operator indices.
    // Neither call returns a result, so m_err is tested afterwards.
    SortOperators();
    BuildTokenTable();
    if (m_err != ERR_NOERR)
        return m_err;
    m_pTokenBuf = static_cast<u8*>(g_pPtrPool->Alloc(SCRIPT_TOKEN_BUFFER));
    if (!m_pTokenBuf)
        return m_err = ALLOCFAIL;
    return ERR_NOERR;
}

// Reads the types in two passes, first the types themselves and then their casts, and last the
// constructors for constants. Each failure traces a message and returns its code, leaving the
// table to be freed by FreeTables.
ERR CScriptCompiler::LoadTypes(CHashIni* ini)
{
    auto fail = [](ERR e, const char* message) {
        TracePrintf("%s", message);
        return e;
    };
    if (!ini->FindSection("BaseTypes"))
        return fail(NOSECTION, "Required section BaseTypes not available.\n");
    const char* limit = ini->GetString("BaseTypes", "MaxUserTypes");
    if (!limit)
        return fail(NOKEY, "MaxUserTypes key in BaseTypes section is required.\n");
    // The limit is exclusive and id 0 is not used, so a value of 2 allows one type and the highest
    // value, 256, allows ids 1 to 255.
    i32 n = 0;
    // Type ids must stay below the address bit.
    if (!WholeNumber(limit, &n) || n < 2 || n > 0x100)
        return fail(BADKEYVAL, "MaxUserTypes key have invalid value.\n");
    THashIniSection* types = ini->FindSection("DataTypes");
    if (!types)
        return fail(NOSECTION, "Required section DataTypes not available.\n");
    m_pTypes = static_cast<ScriptTypeInfo*>(g_pPtrPool->Alloc(static_cast<u32>(n) * sizeof(ScriptTypeInfo)));
    if (!m_pTypes)
        return fail(ALLOCFAIL, "Can't allocate memory for types array.\n");
    // Zeroing marks all slots as free through their empty names. It also gives the optional keys
    // and the cast counts their starting value of 0.
    std::memset(static_cast<void*>(m_pTypes), 0, static_cast<u32>(n) * sizeof(ScriptTypeInfo));
    m_dwTypeLimit = static_cast<u32>(n);

    for (THashIniEntry* e = ini->GetFirstEntry(types); e; e = ini->GetNextEntry(e)) {
        const char* name = ini->GetEntryName(e);
        if (!name || !name[0])
            continue;  // a comment line
        // IsValidScriptName lets trailing blanks pass, hence the extra test for a space. FindType
        // catches a name that is already taken.
        if (!IsValidScriptName(name) || std::strchr(name, ' ') || FindType(name, nullptr))
            return fail(BADKEYVAL, "Invalid type name.\n");
        if (!ini->FindSection(name))
            return fail(NOSECTION, "Type section not available.\n");
        const char* idText = ini->GetString(name, "TypeID");
        if (!idText)
            return fail(NOKEY, "Missing TypeID key.\n");
        i32 id = 0;
        // The id is checked against the limit before it is used as an index into m_pTypes.
        if (!WholeNumber(idText, &id) || id <= 0 || static_cast<u32>(id) >= m_dwTypeLimit)
            return fail(BADKEYVAL, "Invalid type ID.\n");
        ScriptTypeInfo& t = m_pTypes[id];
        if (t.szName[0])
            return fail(BADKEYVAL, "Type ID duplicates.\n");
        const char* sizeText = ini->GetString(name, "Size");
        if (!sizeText)
            return fail(NOKEY, "Required key Size in type section not available.\n");
        i32 size = 0;
        if (!WholeNumber(sizeText, &size) || size <= 0 || size > 0xFFFF)
            return fail(BADKEYVAL, "Value of Size key incorrect.\n");
        // The three required natives share one check. A missing key gives NOKEY and a bad number
        // BADKEYVAL, both with the same message.
        const struct {
            const char* key;
            u16* field;
            const char* message;
        } natives[] = {{"VoidConstr", &t.wVoidConstr, "VoidConstr key is required for all types.\n"},
                       {"AddrConstr", &t.wAddrConstr, "AddrConstr key is required for all types.\n"},
                       {"Destr", &t.wDestr, "Destr key is required for all types.\n"}};
        for (const auto& k : natives) {
            const char* text = ini->GetString(name, k.key);
            i32 v = 0;
            if (!text)
                return fail(NOKEY, k.message);
            if (!WholeNumber(text, &v) || !IsNativeIndex(v))
                return fail(BADKEYVAL, k.message);
            *k.field = static_cast<u16>(v);
        }
        // This key is optional, and without it wIsTrue stays 0.
        if (const char* text = ini->GetString(name, "IsTrue")) {
            i32 v = 0;
            if (!WholeNumber(text, &v) || !IsNativeIndex(v))
                return fail(BADKEYVAL, "Invalid type ID.\n");
            t.wIsTrue = static_cast<u16>(v);
        }
        // The name is written after all keys have passed, so a slot counts as taken only when its
        // type is complete. strncpy adds no NUL to a name of exactly SCRIPT_NAME_MAX characters;
        // the zeroed entry supplies it.
        std::strncpy(t.szName, name, SCRIPT_NAME_MAX);
        t.wId = static_cast<u16>(id);
        t.wSize = static_cast<u16>(size);
    }
    // Casts name their targets by name, which may be defined further on.
    for (u32 id = 1; id < m_dwTypeLimit; ++id) {
        ScriptTypeInfo& t = m_pTypes[id];
        if (!t.szName[0])
            continue;
        // The keys are numbered without gaps: with Cast1 and Cast3 but no Cast2, reading stops
        // after Cast1.
        for (u32 k = 1; k <= SCRIPT_MAX_CASTS; ++k) {
            char key[16];
            std::snprintf(key, sizeof(key), "Cast%u", k);
            const char* text = ini->GetString(t.szName, key);
            if (!text)
                break;
            char target[64];
            // A cast reads "target, native, weight" with the weight optional. "float*, 12, 50"
            // stores float's id with the address bit, native 12 and weight 50.
            const char* comma = std::strchr(text, ',');
            const u32 len = comma ? static_cast<u32>(comma - text) : static_cast<u32>(std::strlen(text));
            char raw[64];
            std::snprintf(raw, sizeof(raw), "%.*s", static_cast<int>(len < 63 ? len : 63), text);
            TrimWord(raw, target, sizeof(target));
            BOOL addr = FALSE;
            const ScriptTypeInfo* to = FindType(target, &addr);
            if (!to)
                return fail(BADKEYVAL, "Incorrect cast target type.\n");
            if (!comma)
                return fail(BADKEYVAL, "Incorrect cast info: no function index.\n");
            i32 index = 0;
            const char* end = nullptr;
            if (!ParseNumber(comma + 1, &index, &end) || !IsNativeIndex(index) || (*end && *end != ','))
                return fail(BADKEYVAL, "Incorrect cast info: bad function index.\n");
            // The default makes a cast ten times as dear as taking or reading an address, so an
            // overload that needs only one of those is preferred.
            i32 weight = 100;
            if (*end == ',' && (!WholeNumber(end + 1, &weight) || weight < 0 || weight > 0xFFFF))
                return fail(BADKEYVAL, "Incorrect cast info: bad function index.\n");
            t.casts[t.wCastCount++] = {static_cast<u16>(to->wId | (addr ? STYPE_ADDR : 0)), static_cast<u16>(index),
                                       static_cast<u16>(weight)};
        }
    }
    // The position in this list is the index into m_constConstr, so the order must not change
    // without its users.
    const char* constKeys[4] = {"IntConst", "FloatConst", "StrConst", "BoolConst"};
    for (u32 i = 0; i < 4; ++i) {
        char message[80];
        const char* text = ini->GetString("BaseTypes", constKeys[i]);
        if (!text) {
            std::snprintf(message, sizeof(message), "Required key %s in BaseTypes section not available.\n",
                          constKeys[i]);
            return fail(NOKEY, message);
        }
        i32 index = 0;
        const char* end = nullptr;
        char typeName[64];
        const ScriptTypeInfo* t = nullptr;
        // A bad number, a bad native index, a missing comma and an unknown type all leave t null
        // and share the one error below.
        if (ParseNumber(text, &index, &end) && IsNativeIndex(index) && *end == ',') {
            TrimWord(end + 1, typeName, sizeof(typeName));
            t = FindType(typeName, nullptr);
        }
        if (!t) {
            std::snprintf(message, sizeof(message), "Incorrect key %s in BaseTypes section.\n", constKeys[i]);
            return fail(BADKEYVAL, message);
        }
        m_constConstr[i] = {static_cast<u16>(index), t->wId};
    }
    return ERR_NOERR;
}

// Reads the operators in two passes. A key is a priority, alone for infix or behind "pref" or
// "postf", and its value is a list of quoted symbols. Each symbol becomes one record, so a symbol
// used in several ways has several records.
ERR CScriptCompiler::LoadOperators(CHashIni* ini)
{
    auto fail = [](ERR e, const char* message) {
        TracePrintf("%s", message);
        return e;
    };
    THashIniSection* ops = ini->FindSection("Operators");
    if (!ops)
        return fail(NOSECTION, "Operators section is required.\n");
    m_wOpCount = 0;
    for (THashIniEntry* e = ini->GetFirstEntry(ops); e; e = ini->GetNextEntry(e)) {
        const char* key = ini->GetEntryName(e);
        if (!key || !key[0])
            continue;
        u8 kind = OPK_INFIX;
        const char* digits = key;
        if (std::strncmp(key, "assoc", 5) == 0)
            continue;  // applied below, once every operator is known
        if (std::strncmp(key, "pref", 4) == 0) {
            kind = OPK_PREFIX;
            digits = key + 4;
        } else if (std::strncmp(key, "postf", 5) == 0) {
            kind = OPK_POSTFIX;
            digits = key + 5;
        }
        i32 priority = 0;
        // ParseNumber would skip a blank in front of the digits, so "pref 3" needs the last test
        // to be refused. The range is that of the u8 field.
        if (!WholeNumber(digits, &priority) || priority < 0 || priority > 255 || *digits == ' ')
            return fail(BADKEYVAL, "Invalid operators key.\n");
        const char* p = ini->GetEntryValue(e);
        // The value "+", "-" with its quotes gives two records of the same kind and priority.
        // There is no escape, so a symbol cannot contain a quote. A missing value simply adds
        // nothing.
        while (p && *p) {
            while (*p == ' ' || *p == '\t')
                ++p;
            if (*p != '"')
                return fail(BADKEYVAL, "Operator symbol must be quoted.\n");
            const char* start = ++p;
            while (*p && *p != '"')
                ++p;
            if (!*p)
                return fail(BADKEYVAL, "Operator symbol must be quoted.\n");
            const u32 len = static_cast<u32>(p - start);
            // Seven characters at most, and the memset of the record below provides the closing
            // NUL.
            if (len == 0 || len > 7)
                return fail(BADKEYVAL, "Too long operator symbol.\n");
            ++p;
            while (*p == ' ' || *p == '\t')
                ++p;
            if (*p && *p != ',')
                return fail(BADKEYVAL, "Invalid symbol after quoted op symbol.\n");
            if (*p == ',')
                ++p;
            if (m_wOpCount >= SCRIPT_MAX_OPERATORS)
                return fail(BADKEYVAL, "Invalid operators key.\n");
            ScriptOperatorInfo& op = m_ops[m_wOpCount++];
            std::memset(&op, 0, sizeof(op));
            std::memcpy(op.szSymbol, start, len);
            op.btPriority = static_cast<u8>(priority);
            op.btKind = kind;
            op.btAssoc = OPA_LEFT;
            if (op.btPriority > m_btHighestPriority)
                m_btHighestPriority = op.btPriority;
        }
    }
    // The associativity keys get a pass of their own because they may stand before the operators
    // they apply to. They work on a whole priority level, but only on its infix records. Values
    // other than "right" leave the default of left.
    for (THashIniEntry* e = ini->GetFirstEntry(ops); e; e = ini->GetNextEntry(e)) {
        const char* key = ini->GetEntryName(e);
        if (!key || std::strncmp(key, "assoc", 5) != 0)
            continue;
        i32 priority = 0;
        const char* value = ini->GetEntryValue(e);
        if (!WholeNumber(key + 5, &priority) || !value)
            return fail(BADKEYVAL, "Invalid operators key.\n");
        if (StrCmpI(value, "right") != 0)
            continue;
        for (u32 i = 0; i < m_wOpCount; ++i)
            if (m_ops[i].btPriority == priority && m_ops[i].btKind == OPK_INFIX)
                m_ops[i].btAssoc = OPA_RIGHT;
    }
    return ERR_NOERR;
}

// Reads entries of the form "slot, type", so "5, int*" is slot 5 holding the address of an int.
// The section is optional, unlike the others.
ERR CScriptCompiler::LoadGlobals(CHashIni* ini)
{
    auto fail = [](ERR e, const char* message) {
        TracePrintf("%s", message);
        return e;
    };
    THashIniSection* globals = ini->FindSection("GlobalVars");
    if (!globals)
        return ERR_NOERR;
    for (THashIniEntry* e = ini->GetFirstEntry(globals); e; e = ini->GetNextEntry(e)) {
        const char* name = ini->GetEntryName(e);
        if (!name || !name[0])
            continue;
        // Variables are searched as well, so a global cannot take a name that either list already
        // has.
        if (!IsValidScriptName(name) || std::strchr(name, ' ') || FindGlobal(name, TRUE))
            return fail(BADKEYVAL, "Invalid name for global variable.\n");
        const char* value = ini->GetEntryValue(e);
        i32 index = 0;
        const char* end = nullptr;
        if (!value || !ParseNumber(value, &index, &end))
            return fail(NOKEY, "Global variable index missing.\n");
        if (!IsNativeIndex(index) || *end != ',')
            return fail(BADKEYVAL, "Global variable index incorrect.\n");
        char typeName[64];
        TrimWord(end + 1, typeName, sizeof(typeName));
        BOOL addr = FALSE;
        const ScriptTypeInfo* t = FindType(typeName, &addr);
        if (!t)
            return fail(BADKEYVAL, "Invalid type name for global variable.\n");
        // The array grows ten entries at a time, exactly when the count reaches a multiple of ten.
        // Any other code that adds entries has to keep to the same step. The result goes through p
        // so that a failed call does not overwrite the pointer FreeTables needs.
        if (m_dwGlobalCount % 10 == 0) {
            void* p = g_pPtrPool->Realloc(m_pGlobals, (m_dwGlobalCount + 10) * sizeof(ScriptGlobalInfo));
            if (!p)
                return fail(ALLOCFAIL, "Not enough mem for GLOBALS.\n");
            m_pGlobals = static_cast<ScriptGlobalInfo*>(p);
        }
        ScriptGlobalInfo& g = m_pGlobals[m_dwGlobalCount++];
        std::memset(&g, 0, sizeof(g));
        std::strncpy(g.szName, name, SCRIPT_NAME_MAX);
        g.wSlot = static_cast<u16>(index);
        g.wType = static_cast<u16>(t->wId | (addr ? STYPE_ADDR : 0));
        g.wOne = 1;
    }
    return ERR_NOERR;
}

// Each entry of Functions names a section that describes one function. Overloads come from several
// sections with the same Name key; without that key the section's own name is used. Equal
// signatures are not refused here.
ERR CScriptCompiler::LoadFunctions(CHashIni* ini)
{
    auto fail = [](ERR e, const char* message) {
        TracePrintf("%s", message);
        return e;
    };
    THashIniSection* funcs = ini->FindSection("Functions");
    if (!funcs)
        return fail(NOSECTION, "Required section Functions not available.\n");
    for (THashIniEntry* e = ini->GetFirstEntry(funcs); e; e = ini->GetNextEntry(e)) {
        const char* section = ini->GetEntryName(e);
        if (!section || !section[0])
            continue;
        if (!ini->FindSection(section))
            return fail(NOSECTION, "Function definition section not available.\n");
        ScriptFuncInfo f;
        std::memset(&f, 0, sizeof(f));
        const char* name = ini->GetString(section, "Name");
        std::strncpy(f.szName, name ? name : section, SCRIPT_NAME_MAX);
        const char* result = ini->GetString(section, "Result");
        if (!result)
            return fail(NOKEY, "Result key is required for functions.\n");
        char word[64];
        TrimWord(result, word, sizeof(word));
        // For "void" the result type stays 0 from the memset, which ValueSize and MatchCost read
        // as no result.
        if (std::strcmp(word, "void") != 0) {
            BOOL addr = FALSE;
            const ScriptTypeInfo* t = FindType(word, &addr);
            if (!t)
                return fail(BADKEYVAL, "Invalid return type name.\n");
            f.wResultType = static_cast<u16>(t->wId | (addr ? STYPE_ADDR : 0));
        }
        const char* indexText = ini->GetString(section, "Index");
        i32 index = 0;
        if (!indexText || !WholeNumber(indexText, &index) || !IsNativeIndex(index))
            return fail(NOKEY, "Index key is required for functions.\n");
        f.wNative = static_cast<u16>(index);
        // As with casts, the first missing number ends the list, so arguments behind a gap are not
        // read.
        for (u32 a = 1; a <= SCRIPT_MAX_PARAMS; ++a) {
            char key[16];
            std::snprintf(key, sizeof(key), "Arg%u", a);
            const char* text = ini->GetString(section, key);
            if (!text)
                break;
            TrimWord(text, word, sizeof(word));
            BOOL addr = FALSE;
            const ScriptTypeInfo* t = FindType(word, &addr);
            if (!t)
                return fail(BADKEYVAL, "Invalid argument type name.\n");
            f.wArgTypes[f.wArgCount++] = static_cast<u16>(t->wId | (addr ? STYPE_ADDR : 0));
        }
        // The function is put together in f and added only when complete, so an error above leaves
        // no half-filled entry. Growth may move the array, which ResolveFunction notices by its
        // address.
        if (m_dwFuncCount % 10 == 0) {
            void* p = g_pPtrPool->Realloc(m_pFuncs, (m_dwFuncCount + 10) * sizeof(ScriptFuncInfo));
            if (!p)
                return fail(ALLOCFAIL, "Not enough mem for FUNCTIONS.\n");
            m_pFuncs = static_cast<ScriptFuncInfo*>(p);
        }
        m_pFuncs[m_dwFuncCount++] = f;
    }
    return ERR_NOERR;
}

// Writes the types with their casts, the operator count and the functions as text lines. A null
// file is ignored.
void CScriptCompiler::DumpTables(CFile* pOut)
{
    if (!pOut)
        return;
    char line[160];
    // snprintf returns the length the full text would have had, so a cut line is written with the
    // 159 characters that are really in the buffer, without the NUL. An error result writes
    // nothing.
    auto put = [&](int n) {
        if (n > 0)
            pOut->Write(line, static_cast<u32>(n < static_cast<int>(sizeof(line)) ? n : sizeof(line) - 1), nullptr);
    };
    put(std::snprintf(line, sizeof(line), "Types max count = %d\r\n", static_cast<i32>(m_dwTypeLimit)));
    for (u32 id = 1; m_pTypes && id < m_dwTypeLimit; ++id) {
        const ScriptTypeInfo& t = m_pTypes[id];
        if (!t.szName[0])
            continue;
        put(std::snprintf(line, sizeof(line), "Name:%s ID:%d Size:%d\r\n", t.szName, t.wId, t.wSize));
        put(std::snprintf(line, sizeof(line), "Constr: void=%d addr=%d Destr=%d IsTrue=%d\r\n", t.wVoidConstr,
                          t.wAddrConstr, t.wDestr, t.wIsTrue));
        for (u32 k = 0; k < t.wCastCount; ++k)
            put(std::snprintf(line, sizeof(line), "Cast%d: type=%d func=%d weight=%d\r\n", k + 1, t.casts[k].wTarget,
                              t.casts[k].wNative, t.casts[k].wWeight));
    }
    put(std::snprintf(line, sizeof(line), "Operators count = %d\r\n", m_wOpCount));
    put(std::snprintf(line, sizeof(line), "Functions count = %d\r\n", static_cast<i32>(m_dwFuncCount)));
    for (u32 i = 0; i < m_dwFuncCount; ++i) {
        const ScriptFuncInfo& f = m_pFuncs[i];
        put(std::snprintf(line, sizeof(line), "Name:%s Idx:%d RetTypeID:%d ParCount:%d\r\n", f.szName, f.wNative,
                          f.wResultType, f.wArgCount));
    }
}
