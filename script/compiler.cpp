// The compiler's driver, signatures, declarations, statements and returns.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "script/compiler.h"
#include "srclib/core/memalloc.h"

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
        // Characters past the limit are still consumed, so the next read does not begin in the
        // middle of a word.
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

// Builds "source(line, column): text" in m_szMessage and writes it to the log when there is one.
// Without a lexer the position is 0, 0 and the name empty.
void CScriptCompiler::FormatMessage(const char* pszFormat, va_list args)
{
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
    // snprintf returns the length it wanted, which can exceed the buffer; the check keeps the
    // start and the remaining size of the second write inside it.
    if (static_cast<u32>(n) < sizeof(m_szMessage))
        std::vsnprintf(m_szMessage + n, sizeof(m_szMessage) - n, pszFormat, args);
    if (m_pLog) {
        m_pLog->Write(m_szMessage, static_cast<u32>(std::strlen(m_szMessage)), nullptr);
        m_pLog->Write("\r\n", 2, nullptr);
    }
}

// The result is FALSE throughout, so a caller can report and fail in one return statement.
BOOL CScriptCompiler::ReportError(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    FormatMessage(pszFormat, args);
    va_end(args);
    return FALSE;
}

void CScriptCompiler::ReportWarning(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    FormatMessage(pszFormat, args);
    va_end(args);
    // The text is copied because m_szMessage is overwritten by the next message. Compilation goes
    // on after a warning.
    m_warnings.emplace_back(m_szMessage);
}

// Reads a result type, then comma-separated pairs of type and name. The result is stored with
// STYPE_ADDR because the script receives the address to write it to. On failure pSig may be partly
// filled.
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
        // A star standing apart from the type word, as in "T *name", is taken here; one that
        // belongs to the word itself is left to FindType.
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
    // Text left over, such as a third word after a parameter's name, stops the loop without a
    // comma and makes the signature invalid.
    return *p == 0;
}

void CScriptCompiler::FreeVariables()
{
    while (m_pScope) {
        // The link is read before the record that holds it is freed.
        ScriptVarInfo* next = m_pScope->pNext;
        g_pPtrPool->Free(m_pScope);
        m_pScope = next;
    }
}

// ---- the driver ----

BOOL CScriptCompiler::Enter()
{
    // A refused level takes its own count back, because the caller returns before its NestingGuard
    // exists.
    if (++m_dwNesting > SCRIPT_MAX_NESTING) {
        --m_dwNesting;
        return ReportError("Nesting deeper than %u levels.", SCRIPT_MAX_NESTING);
    }
    return TRUE;
}

BOOL CScriptCompiler::Emit(BOOL bOk)
{
    // A buffer that cannot grow would store truncated code: fail instead.
    if (!bOk)
        m_bFailed = TRUE;
    // The result passes through unchanged, while m_bFailed stays set until the next Compile. No
    // block is made then, even if a caller overlooks the FALSE.
    return bOk;
}

// Follows the stack depth at compile time; n is negative when values leave. Only the peak is kept,
// and it becomes the stack size in the block's header.
void CScriptCompiler::StackGrow(i32 n)
{
    m_lStackDepth += n;
    if (m_lStackDepth > static_cast<i32>(m_dwStackMax))
        m_dwStackMax = static_cast<u32>(m_lStackDepth);
}

BOOL CScriptCompiler::NextToken()
{
    const LexResult r = m_pLexer->NextToken(m_pTokenBuf, SCRIPT_TOKEN_BUFFER);
    if (r == LEX_OK)
        return TRUE;
    // The end of the source becomes an ordinary TOK_END token, so the parser can test for it like
    // any other and may ask again after it.
    if (r == LexErr(ERR_EOF)) {
        WriteU32LE(m_pTokenBuf, TOK_END);
        return TRUE;
    }
    char words[192];
    DescribeLexError(r, words, sizeof words);
    return ReportError("The token generator returned an error code (%ld).%s", static_cast<long>(r), words);
}

void CScriptCompiler::DescribeLexError(LexResult r, char* pszOut, u32 dwSize)
{
    // The number alone tells an author nothing: the error in words, and
    // where the token began (an open string has moved the position on to
    // the next line by the time it is reported).
    u32 line = 0, column = 0, startLine = 0, startColumn = 0;
    m_pLexer->GetPosition(&line, &column);
    m_pLexer->GetTokenStart(&startLine, &startColumn);
    const char* text = TokenText();
    switch (r) {
    case LEX_OPENSTRING:
        // A line break inside the string would have moved the position to the next line. If both
        // lines are equal, the source itself ended inside the string.
        if (line == startLine)
            std::snprintf(pszOut, dwSize,
                          " The script ends inside the string that begins at line %u, column %u: its"
                          " closing \" is missing, or the script is cut short (a TextSize too small).",
                          startLine, startColumn);
        else
            std::snprintf(pszOut, dwSize, " The string that begins at line %u, column %u has no closing \" on its line.",
                          startLine, startColumn);
        break;
    case LEX_TOOLONG:
        std::snprintf(pszOut, dwSize, " The word or string at line %u, column %u is too long.", startLine, startColumn);
        break;
    case LEX_BADESCAPE:
        std::snprintf(pszOut, dwSize,
                      " The string that begins at line %u, column %u has a \\ that starts no known escape,"
                      " or one above 255.",
                      startLine, startColumn);
        break;
    case LEX_BADCHAR:
        std::snprintf(pszOut, dwSize, " The character in single quotes at line %u, column %u is not one character.",
                      startLine, startColumn);
        break;
    case LEX_NOTOKEN:
        std::snprintf(pszOut, dwSize, " The character \"%.1s\" at line %u, column %u belongs to no word or sign.", text,
                      startLine, startColumn);
        break;
    case LEX_OPENCOMMENT:
        std::snprintf(pszOut, dwSize, " A comment opened with /* is not closed with */.");
        break;
    // An unknown code adds no words, and the caller's message ends after the number.
    default: pszOut[0] = 0; break;
    }
}

ScriptVarInfo* CScriptCompiler::FindVariable(const char* pszName)
{
    // New variables go to the head of the list, so the innermost one of a name is found first. The
    // empty name finds the hidden result variable.
    for (ScriptVarInfo* v = m_pScope; v; v = v->pNext)
        if (ScriptSameName(v->szName, pszName))
            return v;
    return nullptr;
}

// A null result has two meanings: with *pbExists TRUE the name is taken, with FALSE the allocation
// failed.
ScriptVarInfo* CScriptCompiler::AddVariable(const char* pszName, u16 wType, u32 dwOffset, BOOL* pbExists)
{
    *pbExists = FALSE;
    ScriptVarInfo* old = FindVariable(pszName);
    // Only a variable of an outer block may be shadowed. With x at depth 0, a second x at depth 0
    // is refused but one at depth 1 is accepted. Parameters are added at depth 0 as well, so the
    // body's own variables cannot reuse their names.
    if (old && old->wBlockDepth >= m_wBlockDepth) {
        *pbExists = TRUE;
        return nullptr;
    }
    ScriptVarInfo* v = static_cast<ScriptVarInfo*>(g_pPtrPool->Alloc(sizeof(ScriptVarInfo)));
    if (!v)
        return nullptr;
    std::memset(v, 0, sizeof(*v));
    std::strncpy(v->szName, pszName, SCRIPT_NAME_MAX);
    v->wType = wType;
    v->wOne = 1;
    v->dwFrameOffset = dwOffset;
    v->wBlockDepth = m_wBlockDepth;
    // Newest first is also the order in which destructors must run, since the newest variable lies
    // on top of the stack.
    v->pNext = m_pScope;
    v->pShadowed = old;
    m_pScope = v;
    AddDebugRecord(v);
    return v;
}

void CScriptCompiler::AddDebugRecord(const ScriptVarInfo* pVar)
{
    if (!(m_wOptions & 4))
        return;
    const u16 count = ReadU16LE(m_debugTable + SCRIPT_DEBUG_COUNT);
    // Record 22 starts at 140 + 40 * 21 = 980 and ends at 1020; one more would end at 1060, beyond
    // the table.
    const u32 at = SCRIPT_DEBUG_HEAD + SCRIPT_DEBUG_RECORD * count;
    // The table keeps to its 1,024 bytes: the 23rd and later go unrecorded.
    if (at + SCRIPT_DEBUG_RECORD > SCRIPT_DEBUG_TABLE)
        return;
    u8* r = m_debugTable + at;
    // The table is reused between compilations, so clearing the record keeps the rest of an older,
    // longer name out of the stored block.
    std::memset(r, 0, SCRIPT_DEBUG_RECORD);
    std::memcpy(r, pVar->szName, std::min<size_t>(std::strlen(pVar->szName), SCRIPT_NAME_MAX));
    WriteU16LE(r + 32, pVar->wType);
    WriteU32LE(r + 34, pVar->dwFrameOffset);
    WriteU16LE(r + 38, pVar->wBlockDepth);
    WriteU16LE(m_debugTable + SCRIPT_DEBUG_COUNT, static_cast<u16>(count + 1));
}

// Lays out the parameter area from offset 0 and enters its variables in the scope list. With a
// result and parameters of 4 and 8 bytes, the result address is at 0, the parameters at 4 and 8,
// and the area is 16 bytes. A repeated parameter name fails. Variables added before a failure are
// freed by Compile.
BOOL CScriptCompiler::DeclareSignature(const ScriptSignature* pSig)
{
    if (!pSig || pSig->wParamCount > SCRIPT_MAX_PARAMS)
        return FALSE;
    BOOL exists = FALSE;
    m_dwFrameOffset = 0;
    if (pSig->wResultType) {
        // The result address is a variable with an empty name; CompileReturn and CompileBody look
        // it up to learn whether a value is due.
        if (!TypeOf(pSig->wResultType) || !AddVariable("", pSig->wResultType, 0, &exists))
            return FALSE;
        m_dwFrameOffset = 4;
    }
    for (u32 i = 0; i < pSig->wParamCount; ++i) {
        const u16 type = pSig->params[i].wType;
        if (!TypeOf(type) || !AddVariable(pSig->params[i].szName, type, m_dwFrameOffset, &exists))
            return FALSE;
        m_header.wParamTypes[i] = type;
        m_dwFrameOffset += ValueSize(type);
    }
    m_header.wResultType = pSig->wResultType;
    m_header.wParamCount = pSig->wParamCount;
    m_header.dwParamBytes = m_dwFrameOffset;
    // Locals follow the parameters directly. Depth and peak start at the same size, so the stack
    // size in the header cannot be less than the parameter area.
    m_dwLocalsEnd = m_dwFrameOffset;
    m_lStackDepth = static_cast<i32>(m_dwFrameOffset);
    m_dwStackMax = m_dwFrameOffset;
    return TRUE;
}

// Resets the state left by an earlier run, declares the signature, compiles the tokens into m_code
// and packs the result into a block. Returns null on any failure; *pSize is written only on
// success. The block comes from g_pPtrPool and passes to the caller.
u8* CScriptCompiler::Compile(CScriptLexer* pLexer, u32* pSize, CFile* pLog, const ScriptSignature* pSig)
{
    if (!pLexer || !m_pTokenBuf || !m_pTokenTable)
        return nullptr;
    m_pLog = pLog;
    m_pLexer = pLexer;
    m_warnings.clear();
    FreeVariables();
    m_lStackDepth = 0;
    m_dwStackMax = 0;
    m_wBlockDepth = 0;
    m_wBraceDepth = 0;
    m_dwLoopDepth = 0;
    m_wOptions = m_bDebugTables ? 2 | 4 : 2;
    // Setting the count to 0 is enough to empty the table, since records past the count are not
    // stored.
    WriteU16LE(m_debugTable + SCRIPT_DEBUG_COUNT, 0);  // the rest of the head stays 0
    m_bFailed = FALSE;
    m_dwNesting = 0;
    m_header = ScriptCodeHeader();
    u8* block = nullptr;
    if (!DeclareSignature(pSig)) {
        static const char msg[] = "Params info incorrect.\n";
        if (pLog)
            pLog->Write(msg, sizeof(msg) - 1, nullptr);
        std::fputs(msg, stdout);
        FreeVariables();
        m_pLexer = nullptr;
        return nullptr;
    }
    BOOL ok = pLexer->SetTokenTable(m_pTokenTable);
    if (ok) {
        m_code.Reset();
        ok = NextToken();
    }
    if (ok) {
        // A script may be a bare body or stand in braces as a whole. In braces, the 16-bit depth
        // 0xFFFF wraps to 0 when the block opens, so both forms compile their body at depth 0.
        if (Token() == TOK_LBRACE) {
            m_wBlockDepth = 0xFFFF;  // the block statement raises it to the body's 0
            BOOL ret = FALSE, expr = FALSE;
            u32 start = 0;
            u16 type = 0;
            ok = CompileStatement(FALSE, &ret, &expr, &start, &type);
        } else {
            ok = CompileBody();
        }
    }
    // After an error the scope list still holds variables; after success the body has already
    // emptied it.
    FreeVariables();
    ok = ok && !m_bFailed;
    if (ok) {
        m_header.dwStackSize = m_dwStackMax;
        m_header.dwCodeSize = m_code.GetSize();
        m_header.btDebug = (m_wOptions & 4) ? 1 : 0;
        u32 size = 0;
        block = ScriptMakeBlock(m_header, m_header.btDebug ? m_debugTable : nullptr, m_code.GetData(),
                                m_code.GetSize(), &size);
        if (block && pSize)
            *pSize = size;
    }
    // Loops are still open here only after an error, and their lists of break positions have to be
    // given back.
    for (u32 i = 0; i < m_dwLoopDepth; ++i) {
        g_pPtrPool->Free(m_loops[i].pBreaks);
        m_loops[i].pBreaks = nullptr;
    }
    m_dwLoopDepth = 0;
    // The buffer is kept for the next compilation and must not hold on to positions owned by a
    // call that has ended.
    m_code.ClearFixups();
    m_wOptions = 0;
    m_pLexer = nullptr;
    return block;
}

u8* CScriptCompiler::CompileWithSignatureText(CScriptLexer* pLexer, u32* pSize, CFile* pLog,
                                              const char* pszSignature)
{
    ScriptSignature sig;
    // No lexer is set yet, so the message is fixed text without a position, sent to the log and to
    // standard output.
    if (!ParseSignature(&sig, pszSignature)) {
        static const char msg[] = "Can't parse parameter string.\n";
        if (pLog)
            pLog->Write(msg, sizeof(msg) - 1, nullptr);
        std::fputs(msg, stdout);
        return nullptr;
    }
    return Compile(pLexer, pSize, pLog, &sig);
}

// ---- declarations, statements, returns ----

BOOL CScriptCompiler::EmitDestructor(const ScriptVarInfo* pVar)
{
    // An address variable only has its pointer dropped; the value it points to is not destroyed.
    // The tracked stack depth stays as it is, because break and return emit these calls on one
    // path while later code still has the variables.
    if (pVar->wType & STYPE_ADDR)
        return Emit(m_code.AppendCall(m_wDropNative));
    const ScriptTypeInfo* t = TypeOf(pVar->wType);
    return Emit(m_code.AppendCall(t ? t->wDestr : m_wDropNative));
}

BOOL CScriptCompiler::DropValue(u16 wType)
{
    // A void expression leaves nothing on the stack, so it needs neither a warning nor a call.
    if (wType == 0)
        return TRUE;
    if (wType & STYPE_ADDR) {
        ReportWarning("Warning: Returned pointer not used - removed from stack.");
        StackGrow(-4);
        return Emit(m_code.AppendCall(m_wDropNative));
    }
    ReportWarning("Warning: Returned value not used - removed from stack");
    const ScriptTypeInfo* t = TypeOf(wType);
    // The compile-time depth falls by the same size that the emitted destructor call takes off at
    // run time.
    StackGrow(-static_cast<i32>(ValueSize(wType)));
    return Emit(m_code.AppendCall(t ? t->wDestr : m_wDropNative));
}

// Compiles declarations, then statements, up to a closing brace or the end, which it leaves for
// the caller. Runs for the script's body at depth 0 and for each nested block.
BOOL CScriptCompiler::CompileBody()
{
    if (!Enter())
        return FALSE;
    NestingGuard guard{this};
    u32 line = 0, column = 0;
    // Declarations come first.
    while (Token() > TOK_TYPE && Token() < TOK_TYPE + m_dwTypeLimit && TypeOf(static_cast<u16>(Token() - TOK_TYPE))) {
        const ScriptTypeInfo* t = TypeOf(static_cast<u16>(Token() - TOK_TYPE));
        if (!NextToken())
            return FALSE;
        m_pLexer->GetPosition(&line, &column);
        if (!Emit(m_code.AppendSrcLine(line)) || !CompileDeclaration(t))
            return FALSE;
    }
    BOOL wasReturn = FALSE;
    // The first statement of the script's body may be a plain expression whose value is the
    // result. If nothing follows it, as in "a + b;", it is compiled like a return; if more code
    // follows, the value is dropped.
    if (m_wBlockDepth == 0) {
        BOOL expr = FALSE;
        u32 start = 0;
        u16 type = 0;
        if (!CompileStatement(TRUE, &wasReturn, &expr, &start, &type))
            return FALSE;
        if (expr) {
            if (Token() == TOK_RBRACE && m_wBraceDepth == 0)
                return ReportError("Closing } without correspond opening.");
            if (Token() == TOK_RBRACE || Token() == TOK_END) {
                if (!CompileReturn(start, type, FALSE))
                    return FALSE;
                wasReturn = TRUE;
            } else if (!DropValue(type)) {
                return FALSE;
            }
        }
    }
    // wasReturn is set only by a return directly in this body. One inside an if, a while or an
    // inner block goes to other flags, so the statements after it are still compiled.
    while (!wasReturn && Token() != TOK_RBRACE && Token() != TOK_END) {
        BOOL expr = FALSE;
        u32 start = 0;
        u16 type = 0;
        if (!CompileStatement(FALSE, &wasReturn, &expr, &start, &type))
            return FALSE;
    }
    if (wasReturn && Token() != TOK_RBRACE && Token() != TOK_END) {
        ReportWarning("Code after return operator - skipped.");
        u32 open = 0;
        // Skipped tokens are not parsed, only read. Counting the braces opened on the way makes
        // the loop stop at the brace that closes this block.
        while (Token() != TOK_END && !(Token() == TOK_RBRACE && open == 0)) {
            if (Token() == TOK_LBRACE)
                ++open;
            else if (Token() == TOK_RBRACE)
                --open;
            if (!NextToken())
                return FALSE;
        }
    }
    if (Token() == TOK_RBRACE && m_wBraceDepth == 0)
        return ReportError("Closing } without correspond opening.");
    // A nested block removes just its own variables, which form an unbroken run at the head of the
    // list. After a return their destructors are already in the code, but the compile-time records
    // must still go.
    if (m_wBlockDepth >= 1) {
        if (!wasReturn)
            for (ScriptVarInfo* v = m_pScope; v && v->wBlockDepth == m_wBlockDepth; v = v->pNext)
                if (!EmitDestructor(v))
                    return FALSE;
        while (m_pScope && m_pScope->wBlockDepth == m_wBlockDepth) {
            ScriptVarInfo* v = m_pScope;
            const u32 size = ValueSize(v->wType);
            // Lowering the end of the locals lets the next block use the same frame offsets.
            m_dwLocalsEnd -= size;
            StackGrow(-static_cast<i32>(size));
            m_pScope = v->pNext;
            g_pPtrPool->Free(v);
        }
        return TRUE;
    }
    // Reaching the end of the script's body without a return is allowed only when no result was
    // declared.
    if (FindVariable("") && !wasReturn)
        return ReportError("Missing return value.");
    // The list also holds the parameters, so the script destroys them along with its own locals.
    for (ScriptVarInfo* v = m_pScope; v; v = v->pNext)
        if (!EmitDestructor(v))
            return FALSE;
    FreeVariables();
    return TRUE;
}

// Handles the names after a type up to the semicolon. A local has no separate storage step: its
// constructor leaves the value on the stack, at the offset recorded for the variable.
BOOL CScriptCompiler::CompileDeclaration(const ScriptTypeInfo* pType)
{
    for (;;) {
        if (Token() != TOK_IDENT)
            return ReportError("Identifier expected");
        const char* name = TokenText();
        if (std::strlen(name) > SCRIPT_NAME_MAX)
            return ReportError("Too long variable name: %s", name);
        BOOL exists = FALSE;
        if (!AddVariable(name, pType->wId, m_dwLocalsEnd, &exists))
            return exists ? ReportError("Variable already declared: %s", name)
                          : ReportError("Memory allocation fail.");
        // The name lies in the token buffer, which the next NextToken overwrites; the error
        // message below still needs it.
        char saved[SCRIPT_NAME_MAX + 1];
        std::strcpy(saved, name);
        m_dwLocalsEnd += pType->wSize;
        if (!NextToken())
            return ReportError("Unexpected end of file.");
        if (Token() == m_dwAssignToken) {
            if (!NextToken())
                return FALSE;
            const u32 t = Token();
            // An initial value must be a single constant token; expressions are refused here.
            if (t != TOK_INT && t != TOK_REAL && t != TOK_STRING && t != TOK_FALSE && t != TOK_TRUE)
                return ReportError("Constant expected after %s=", saved);
            u16 type = 0;
            if (!CompileConstant(pType->wId, &type)) {
                // When the buffer could not grow, the constant is not to blame, so the type
                // message is left out.
                if (m_bFailed)
                    return FALSE;
                return ReportError("Type %s can not be constructed with this constant", pType->szName);
            }
        } else {
            // A type without a void constructor has 0 here, and its variables need an initial
            // value.
            if (!pType->wVoidConstr)
                return ReportError("Variable of type %s hasn't void constructor.", pType->szName);
            if (!Emit(m_code.AppendConsV(pType->wVoidConstr)))
                return FALSE;
            StackGrow(pType->wSize);
        }
        if (Token() == TOK_SEMICOLON)
            return NextToken();
        if (Token() != TOK_COMMA)
            return ReportError("Comma or semicolon expected.");
        if (!NextToken())
            return ReportError("Variable name expected after comma.");
    }
}

// The head shared by if and while: the condition, its keyword, and a
// jump-if-false whose distance is patched once the body's end is known.
// *pdwJump is where that jump sits, *pdwBodyStart where the body begins.
BOOL CScriptCompiler::CompileConditionJump(const char* pszMissing, const char* pszNoTrue, u32 dwKeyword,
                                           const char* pszNoKeyword, u32* pdwJump, u32* pdwBodyStart)
{
    u16 isTrue = 0;
    u32 size = 0;
    if (!CompileCondition(&isTrue, &size, pszMissing, pszNoTrue))
        return FALSE;
    if (Token() != dwKeyword)
        return ReportError("%s", pszNoKeyword);
    if (!NextToken())
        return FALSE;
    // The conditional jump consumes the value whichever way it goes, so the body and the code
    // after it both start without it.
    StackGrow(-static_cast<i32>(size));
    *pdwJump = m_code.GetSize();
    if (!Emit(m_code.AppendJFalse(isTrue, 0)))
        return FALSE;
    *pdwBodyStart = m_code.GetSize();
    return TRUE;
}

// Compiles an expression whose value can decide a jump. Void and addresses are refused, as is a
// type without an is-true function. pszNoTrue is a format that takes the type's name, while
// pszMissing is printed as it stands.
BOOL CScriptCompiler::CompileCondition(u16* pwIsTrue, u32* pdwSize, const char* pszMissing, const char* pszNoTrue)
{
    u16 type = 0;
    if (!CompileExpression(m_btHighestPriority, &type))
        return FALSE;
    if (type == 0 || (type & STYPE_ADDR))
        return ReportError("%s", pszMissing);
    const ScriptTypeInfo* t = TypeOf(type);
    if (!t || !t->wIsTrue)
        return ReportError(pszNoTrue, t ? t->szName : "");
    *pwIsTrue = t->wIsTrue;
    *pdwSize = t->wSize;
    return TRUE;
}

// Compiles one statement. With bFirst a plain expression keeps its value on the stack and is
// described through the last three outputs, so that CompileBody can decide its use; otherwise the
// value is dropped. *pbReturn becomes TRUE only when this statement is itself a return.
BOOL CScriptCompiler::CompileStatement(BOOL bFirst, BOOL* pbReturn, BOOL* pbExpr, u32* pdwExprStart, u16* pwExprType)
{
    if (!Enter())
        return FALSE;
    NestingGuard guard{this};
    *pbReturn = FALSE;
    *pbExpr = FALSE;
    u32 line = 0, column = 0;
    BOOL dummyRet = FALSE, dummyExpr = FALSE;
    u32 dummyStart = 0;
    u16 dummyType = 0;
    switch (Token()) {
    case TOK_SEMICOLON:
        return NextToken();
    case TOK_LBRACE:
        // The two depths differ: braces are counted to recognise a stray closing one, blocks to
        // scope variables. A while raises the block depth without a brace.
        ++m_wBraceDepth;
        if (!NextToken())
            return FALSE;
        ++m_wBlockDepth;
        if (!CompileBody())
            return FALSE;
        --m_wBlockDepth;
        if (Token() != TOK_RBRACE)
            return ReportError("Right bracket } expected.");
        --m_wBraceDepth;
        return NextToken();
    case TOK_IF: {
        if (!NextToken())
            return FALSE;
        m_pLexer->GetPosition(&line, &column);
        if (!Emit(m_code.AppendSrcLine(line)))
            return FALSE;
        u32 j = 0;
        u32 s0 = 0;
        if (!CompileConditionJump("Missing value or pointer in if-then-else.", "%s type can not be used in if-then-else",
                                  TOK_THEN, "then is expected after if expression", &j, &s0))
            return FALSE;
        if (!CompileStatement(FALSE, &dummyRet, &dummyExpr, &dummyStart, &dummyType))
            return FALSE;
        // Forward distances count from the end of the jump. With the 7-byte JFALSE at 20, the body
        // from 27 to 37 gives 10, and 20 + 10 + 7 = 37.
        if (Token() != TOK_ELSE)
            return Emit(m_code.PatchJump(j, static_cast<i32>(m_code.GetSize() - s0)));
        if (!NextToken())
            return FALSE;
        const u32 k = m_code.GetSize();
        // The false case must also pass the 5-byte JUMP that ends the then part. With the body
        // from 27 to 37 the distance is 15, and 20 + 15 + 7 = 42, where the else part starts.
        if (!Emit(m_code.AppendJump(0)) || !Emit(m_code.PatchJump(j, static_cast<i32>(k - s0 + 5))))
            return FALSE;
        const u32 s1 = m_code.GetSize();
        if (!CompileStatement(FALSE, &dummyRet, &dummyExpr, &dummyStart, &dummyType))
            return FALSE;
        return Emit(m_code.PatchJump(k, static_cast<i32>(m_code.GetSize() - s1)));
    }
    case TOK_WHILE: {
        if (!NextToken())
            return FALSE;
        m_pLexer->GetPosition(&line, &column);
        if (!Emit(m_code.AppendSrcLine(line)))
            return FALSE;
        if (m_dwLoopDepth >= SCRIPT_MAX_LOOPS)
            return ReportError("Too much nested loops");
        TLoop& loop = m_loops[m_dwLoopDepth++];
        // The loop starts at the condition, after the SRC_LINE, so repeating it does not run that
        // instruction again.
        loop = TLoop{m_wBlockDepth, m_code.GetSize(), nullptr, 0, 0};
        u32 j = 0;
        u32 s0 = 0;
        if (!CompileConditionJump("Missing value or pointer in while-do.", "%s type can not be used in while-do", TOK_DO,
                                  "do is expected after while expression", &j, &s0))
            return FALSE;
        ++m_wBlockDepth;
        if (!CompileStatement(FALSE, &dummyRet, &dummyExpr, &dummyStart, &dummyType))
            return FALSE;
        --m_wBlockDepth;
        // The extra 5 bytes are the JUMP back to the condition, which is appended next; a false
        // condition has to land behind it.
        if (!Emit(m_code.PatchJump(j, static_cast<i32>(m_code.GetSize() - s0 + 5))))
            return FALSE;
        const u32 back = m_code.GetSize();
        // Backward distances count from the start of the jump. The unsigned difference wraps to a
        // negative i32: from 60 back to 30 it is -30.
        if (!Emit(m_code.AppendJump(static_cast<i32>(loop.dwStart - back))))
            return FALSE;
        // The exit is known only now. A break at 50 with the loop's code ending at 65 gets 65 - 50
        // - 5 = 10.
        for (u32 i = 0; i < loop.wBreakCount; ++i) {
            const u32 b = loop.pBreaks[i];
            if (!Emit(m_code.PatchJump(b, static_cast<i32>(m_code.GetSize() - b - 5))))
                return FALSE;
        }
        g_pPtrPool->Free(loop.pBreaks);
        loop.pBreaks = nullptr;
        --m_dwLoopDepth;
        return TRUE;
    }
    case TOK_BREAK:
    case TOK_CONTINUE: {
        const BOOL isBreak = Token() == TOK_BREAK;
        if (m_dwLoopDepth == 0)
            return ReportError("break and continue can't be used outside of loop body");
        if (!NextToken())
            return FALSE;
        if (Token() != TOK_SEMICOLON)
            return ReportError("Semicolon is expected after break/continue");
        TLoop& loop = m_loops[m_dwLoopDepth - 1];
        // Leaving the body early must destroy what was declared inside it. The variables stay in
        // the list, because the code after this statement can still use them.
        for (ScriptVarInfo* v = m_pScope; v && v->wBlockDepth > loop.wBlockDepth; v = v->pNext)
            if (!EmitDestructor(v))
                return FALSE;
        if (isBreak) {
            if (loop.wBreakCount == loop.wBreakCapacity) {
                // The new pointer is stored only on success; otherwise the old list stays with the
                // loop, and Compile frees it.
                void* p = g_pPtrPool->Realloc(loop.pBreaks, (loop.wBreakCapacity + 4u) * sizeof(u32));
                if (!p)
                    return ReportError("Can't register break operator ! ");
                loop.pBreaks = static_cast<u32*>(p);
                loop.wBreakCapacity = static_cast<u16>(loop.wBreakCapacity + 4);
            }
            // The position is taken before the JUMP is appended, so it names the opcode that
            // PatchJump will look for.
            loop.pBreaks[loop.wBreakCount++] = m_code.GetSize();
            if (!Emit(m_code.AppendJump(0)))
                return FALSE;
        } else if (!Emit(m_code.AppendJump(static_cast<i32>(loop.dwStart - m_code.GetSize())))) {
            return FALSE;
        }
        return NextToken();
    }
    case TOK_RETURN: {
        if (!NextToken())
            return FALSE;
        m_pLexer->GetPosition(&line, &column);
        if (!Emit(m_code.AppendSrcLine(line)))
            return FALSE;
        // Taken after the SRC_LINE, so it marks the first byte of the value, where CompileReturn
        // inserts the destination address.
        const u32 p = m_code.GetSize();
        u16 type = 0;
        if (Token() != TOK_SEMICOLON && !CompileExpression(m_btHighestPriority, &type))
            return FALSE;
        if (!CompileReturn(p, type, TRUE))
            return FALSE;
        *pbReturn = TRUE;
        return NextToken();
    }
    default: {
        const u32 start = m_code.GetSize();
        m_pLexer->GetPosition(&line, &column);
        if (!Emit(m_code.AppendSrcLine(line)))
            return FALSE;
        u16 type = 0;
        if (!CompileExpression(m_btHighestPriority, &type))
            return FALSE;
        if (bFirst) {
            *pbExpr = TRUE;
            *pdwExprStart = start;
            *pwExprType = type;
        } else if (!DropValue(type)) {
            return FALSE;
        }
        return NextToken();
    }
    }
}

// Ends the script at this point: copies the value to the result address through the "=" function,
// destroys all variables and appends OP_END. bExplicit tells a return statement from a closing
// expression, whose value is dropped with a warning when the script has no result.
BOOL CScriptCompiler::CompileReturn(u32 dwStart, u16 wType, BOOL bExplicit)
{
    const ScriptVarInfo* result = FindVariable("");
    if (wType == 0) {
        if (bExplicit && result)
            return ReportError("No value in return statement.");
    } else if (result) {
        // The destination address is inserted below a value that is already compiled, so each
        // depth reached while evaluating it is 4 bytes higher. The peak is therefore raised
        // directly: 20 becomes 24, which StackGrow at the present depth might not do.
        m_lStackDepth += 4;
        m_dwStackMax += 4;
        ScriptFuncInfo call;
        std::memset(&call, 0, sizeof(call));
        std::strcpy(call.szName, "=");
        call.wArgCount = 2;
        call.wArgTypes[0] = result->wType;
        call.wArgTypes[1] = wType;
        u32 conv[SCRIPT_MAX_PARAMS + 1] = {};
        const ScriptFuncInfo* f = ResolveFunction(&call, FALSE, conv);
        if (!f && m_bAmbiguous)
            return FALSE;
        // The destination must match exactly, since only the value, argument 1, is converted
        // below.
        if (!f || f->wArgTypes[0] != result->wType)
            return ReportError("Can not copy return value");
        // A negative answer means that an address was needed, and 0 means that the conversion
        // failed.
        const i32 r = ApplyConversion(conv[1], wType, f->wArgTypes[1], dwStart, m_code.GetSize(), FALSE);
        if (r < 0)
            return ReportError("Return expression must be address");
        if (r == 0)
            return FALSE;
        // The insertion comes after the conversion, which needs dwStart to be the start of the
        // value. Frame offset 0 is where DeclareSignature placed the result address.
        if (!Emit(m_code.InsertConsA(dwStart, m_wLoadNative, 0)) || !Emit(m_code.AppendCall(f->wNative)))
            return FALSE;
        StackGrow(CallStackDelta(f));
        // What "=" itself returns is not wanted; it is removed here without the warning that
        // DropValue would give.
        if (f->wResultType) {
            const ScriptTypeInfo* t = TypeOf(f->wResultType);
            StackGrow(-static_cast<i32>(ValueSize(f->wResultType)));
            if (!Emit(m_code.AppendCall((f->wResultType & STYPE_ADDR) || !t ? m_wDropNative : t->wDestr)))
                return FALSE;
        }
    } else {
        if (bExplicit)
            return ReportError("Unexpected return value.");
        if (!DropValue(wType))
            return FALSE;
    }
    // Variables of all open blocks are destroyed, parameters included. The list itself is kept,
    // because a return inside an if is followed by code that still uses them.
    for (ScriptVarInfo* v = m_pScope; v; v = v->pNext)
        if (!EmitDestructor(v))
            return FALSE;
    return Emit(m_code.AppendEnd());
}
