// The compiler's driver, signatures, declarations, statements and returns.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "script/compiler.h"
#include "srclib/memalloc.h"

namespace {

BOOL IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One word of a signature: up to 31 characters up to a blank, a comma or the
// end; the rest of a longer word is skipped, then the blanks after it.
const char* ReadWord(const char* p, char* word)
{
    while (IsBlank(*p))
        ++p;
    u32 n = 0;
    while (*p && !IsBlank(*p) && *p != ',') {
        if (n < SCRIPT_NAME_MAX)
            word[n++] = *p;
        ++p;
    }
    word[n] = 0;
    while (IsBlank(*p))
        ++p;
    return p;
}

}  // namespace

BOOL CScriptCompiler::ReportError(const char* pszFormat, ...)
{
    if (!m_pLog)
        return FALSE;
    u32 line = 0, column = 0;
    const char* name = "";
    if (m_pLexer) {
        m_pLexer->GetPosition(&line, &column);
        name = m_pLexer->GetSourceName();
        if (!name)
            name = "";
    }
    int n = std::snprintf(m_szMessage, sizeof(m_szMessage), "%.64s(%u, %u): ", name, line, column);
    if (n < 0)
        n = 0;
    if (static_cast<u32>(n) < sizeof(m_szMessage)) {
        va_list args;
        va_start(args, pszFormat);
        std::vsnprintf(m_szMessage + n, sizeof(m_szMessage) - n, pszFormat, args);
        va_end(args);
    }
    m_pLog->Write(m_szMessage, static_cast<u32>(std::strlen(m_szMessage)), nullptr);
    m_pLog->Write("\r\n", 2, nullptr);
    return FALSE;
}

BOOL CScriptCompiler::ParseSignature(ScriptSignature* pSig, const char* pszText)
{
    if (!pSig || !pszText)
        return FALSE;
    std::memset(pSig, 0, sizeof(*pSig));
    char word[SCRIPT_NAME_MAX + 1];
    const char* p = ReadWord(pszText, word);
    if (std::strcmp(word, "void") == 0) {
        pSig->wResultType = 0;
    } else {
        BOOL addr = FALSE;
        const ScriptTypeInfo* t = FindType(word, &addr);
        if (!t)
            return FALSE;
        pSig->wResultType = t->wId | STYPE_ADDR;
    }
    while (*p == ',') {
        ++p;
        p = ReadWord(p, word);
        BOOL addr = FALSE;
        if (*p == '*') {
            addr = TRUE;
            ++p;
        }
        BOOL wordAddr = FALSE;
        const ScriptTypeInfo* t = FindType(word, &wordAddr);
        if (!t)
            return FALSE;
        if (pSig->wParamCount >= SCRIPT_MAX_PARAMS)
            return FALSE;
        p = ReadWord(p, word);
        if (!IsValidScriptName(word))
            return FALSE;
        auto& param = pSig->params[pSig->wParamCount++];
        param.wType = t->wId | ((addr || wordAddr) ? STYPE_ADDR : 0);
        std::strcpy(param.szName, word);
    }
    return *p == 0;
}

void CScriptCompiler::FreeVariables()
{
    while (m_pScope) {
        ScriptVarInfo* next = m_pScope->pNext;
        g_pPtrPool->Free(m_pScope);
        m_pScope = next;
    }
}
