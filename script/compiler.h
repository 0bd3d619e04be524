// The one-pass compiler of the script language and the tables it compiles
// against.
//
// The language has no operators, types or functions of its own: everything a
// script can name is registered at start-up into these tables (the runtime's
// registry), and overload resolution picks the native for every call and
// operator, with at most one conversion per argument. The parser emits byte
// code as it reads tokens; conversions between operands already emitted are
// inserted with the code buffer's fix-ups. There is no syntax tree.
//
// Where trust ends: the signature and source texts are whatever an author
// typed. Every name is bounded before it is copied or formatted, message
// lines are bounded, nesting is counted (past 256 levels the compilation
// fails instead of exhausting the C stack), and a code buffer that cannot
// grow fails the compilation instead of storing truncated code.
#pragma once

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "script/codebuf.h"
#include "script/lexer.h"
#include "script/values.h"

class CHashIni;

// Script-module errors.
DECLARE_ERR(NOINIT, "NOINIT", 0x0503)
DECLARE_ERR(BADKEYVAL, "BADKEYVAL", 0x0504)
DECLARE_ERR(NOSECTION, "NOSECTION", 0x0505)
DECLARE_ERR(NOKEY, "NOKEY", 0x0506)

inline constexpr u32 SCRIPT_NAME_MAX = 31;
inline constexpr u32 SCRIPT_MAX_CASTS = 16;
inline constexpr u32 SCRIPT_MAX_OPERATORS = 20;
inline constexpr u32 SCRIPT_MAX_LOOPS = 8;
inline constexpr u32 SCRIPT_MAX_NESTING = 256;
inline constexpr u32 SCRIPT_TOKEN_BUFFER = 1024;

// Token ids of the table the compiler hands to the lexer.
enum : u32 {
    TOK_DOT = 0x20001,
    TOK_COMMA = 0x20002,
    TOK_SEMICOLON = 0x20003,
    TOK_LPAREN = 0x20004,
    TOK_RPAREN = 0x20005,
    TOK_LBRACE = 0x20008,
    TOK_RBRACE = 0x20009,
    TOK_IF = 0x2000A,
    TOK_THEN = 0x2000B,
    TOK_ELSE = 0x2000C,
    TOK_WHILE = 0x2000D,
    TOK_DO = 0x2000E,
    TOK_RETURN = 0x2000F,
    TOK_FALSE = 0x20012,
    TOK_TRUE = 0x20013,
    TOK_BREAK = 0x20014,
    TOK_CONTINUE = 0x20015,
    TOK_TYPE = 0x80000,      // + type id
    TOK_OPERATOR = 0x40000,  // + index of the first operator record of the symbol
    TOK_CLOSING = 0x100000,  // + index of the index operator
    TOK_END = 0x1232,
};

enum : u8 { OPK_PREFIX = 1, OPK_INFIX = 2, OPK_POSTFIX = 3, OPK_INDEX = 4 };

// Names compared as the tables are searched, most told apart by their first
// character without a call.
inline bool ScriptSameName(const char* a, const char* b) { return a[0] == b[0] && std::strcmp(a, b) == 0; }
enum : u8 { OPA_LEFT = 1, OPA_RIGHT = 2 };

// Conversion codes of overload resolution; any other value is a cast native.
inline constexpr u32 CONV_NONE = 0;
inline constexpr u32 CONV_MAKEADDR = 0x10000;
inline constexpr u32 CONV_TAKEVALUE = 0x20000;

struct ScriptCast {
    u16 wTarget;
    u16 wNative;
    u16 wWeight;
};

struct ScriptTypeInfo {
    char szName[32];  // empty: an unused id
    u16 wId;
    u16 wSize;
    u16 wVoidConstr;  // 0: none
    u16 wAddrConstr;
    u16 wDestr;
    u16 wIsTrue;      // 0: none
    ScriptCast casts[SCRIPT_MAX_CASTS];
    u16 wCastCount;
};

struct ScriptFuncInfo {
    char szName[32];
    u16 wArgCount;
    u16 wArgTypes[SCRIPT_MAX_PARAMS];
    u16 wResultType;
    u16 wNative;
};

struct ScriptOperatorInfo {
    char szSymbol[8];  // an index operator: opening text, NUL, closing text, NUL
    u8 btPriority;
    u8 btKind;
    u8 btAssoc;
};

struct ScriptGlobalInfo {
    char szName[32];
    u16 wSlot;
    u16 wType;
    u16 wOne;
};

struct ScriptSignature {
    u16 wResultType;
    u16 wParamCount;
    struct {
        u16 wType;
        char szName[32];
    } params[SCRIPT_MAX_PARAMS];
};

struct ScriptVarInfo {
    char szName[32];
    u16 wType;
    u16 wOne;
    u32 dwFrameOffset;
    u16 wBlockDepth;
    ScriptVarInfo* pNext;
    ScriptVarInfo* pShadowed;
};

// Valid names: a letter or "_", then letters, digits or "_", then only
// blanks to the end; at most 31 characters before the blanks.
BOOL IsValidScriptName(const char* pszText);

class CScriptCompiler {
public:
    CScriptCompiler();
    ~CScriptCompiler();
    CScriptCompiler(const CScriptCompiler&) = delete;
    CScriptCompiler& operator=(const CScriptCompiler&) = delete;

    // The ini set-up path: the same tables from a definition text.
    explicit CScriptCompiler(const char* pszIniPath);
    explicit CScriptCompiler(CHashIni* pIni);
    ERR LoadDefinition(CHashIni* pIni);
    // The tables as text lines.
    void DumpTables(CFile* pOut);

    // ---- tables ----
    ERR m_err = NOINIT;
    ScriptTypeInfo* m_pTypes = nullptr;
    u32 m_dwTypeLimit = 0;
    struct {
        u16 wNative;
        u16 wType;
    } m_constConstr[4] = {};  // int, real, string, bool literals
    u16 m_wLoadNative = 0;
    u16 m_wDropNative = 0;
    ScriptFuncInfo* m_pFuncs = nullptr;
    u32 m_dwFuncCount = 0;
    ScriptGlobalInfo* m_pGlobals = nullptr;
    ScriptGlobalInfo* m_pVariables = nullptr;
    u32 m_dwGlobalCount = 0;
    u32 m_dwVariableCount = 0;
    ScriptOperatorInfo m_ops[SCRIPT_MAX_OPERATORS] = {};
    u16 m_wOpCount = 0;
    u32 m_dwAssignToken = 0;
    ScriptTokenEntry* m_pTokenTable = nullptr;
    u8 m_btHighestPriority = 0;

    // Lookups (tables.cpp).
    ScriptTypeInfo* FindType(const char* pszText, BOOL* pbAddress);
    ScriptTypeInfo* TypeOf(u16 wType);  // the named record of a code (address bit ignored), or null
    u32 CountNamedTypes();
    ScriptGlobalInfo* FindGlobal(const char* pszName, BOOL bVariables);
    i32 FindOperatorVariant(i32 index, u8 btKind, u8 btPriority)
    {
        // In line: asked at every level of every operand.
        if (m_wRunsFor == m_wOpCount && index >= 0 && index < m_wOpCount && btKind >= OPK_PREFIX &&
            btKind <= OPK_INDEX)
            return m_opVariant[index][btKind - OPK_PREFIX][btPriority];
        return FindOperatorVariantSlow(index, btKind, btPriority);
    }
    i32 FindOperatorVariantSlow(i32 index, u8 btKind, u8 btPriority);
    ScriptFuncInfo* FindFunction(u16 wNative);
    // A call descriptor is laid out as a function record.
    ScriptFuncInfo* ResolveFunction(const ScriptFuncInfo* pCall, BOOL bWantResult, u32* pConversions);
    i32 MatchCost(const ScriptFuncInfo* pCall, const ScriptFuncInfo* pCand, BOOL bWantResult, u32* pConversions);
    i32 CallStackDelta(const ScriptFuncInfo* pFunc);
    BOOL EmitNativeCall(const ScriptFuncInfo* f, u16* pwType);
    ScriptFuncInfo* FindExactFunction(const ScriptFuncInfo* pCall, BOOL bWithResult);
    // The size a value of the code takes on the stack (4 for an address).
    u32 ValueSize(u16 wType);
    void SortOperators();
    void BuildTokenTable();

    // ---- compiling (compiler.cpp, compiler_expr.cpp) ----
    BOOL ParseSignature(ScriptSignature* pSig, const char* pszText);
    u8* Compile(CScriptLexer* pLexer, u32* pSize, CFile* pLog, const ScriptSignature* pSig);
    u8* CompileWithSignatureText(CScriptLexer* pLexer, u32* pSize, CFile* pLog, const char* pszSignature);
    BOOL ReportError(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    // A message line as ReportError writes it, for a message after which
    // the compilation goes on; the line is kept among Warnings() too.
    void ReportWarning(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    // The warning lines of the last compilation ("(line, column): " and the
    // message), in the order written. A compilation that succeeds may still
    // have compiled something other than what its author meant (a missing
    // ";" lets a call swallow the next one), and only these say so.
    const std::vector<std::string>& Warnings() const { return m_warnings; }
    // The last message line ReportError wrote ("(line, column): " and the
    // message, after the source's name), kept until the next one or a clear.
    const char* LastMessage() const { return m_szMessage; }
    void ClearMessage() { m_szMessage[0] = 0; }
    // Where messages go outside a compilation (the ambiguity message of a
    // resolution); Compile sets its own log.
    void SetLog(CFile* pLog) { m_pLog = pLog; }
    // Every compilation starts with the options that write no debug table;
    // this hook (for a debugger, or a test) adds the table to those that
    // follow: a record of each declared variable while the table has room.
    void SetDebugTables(BOOL bOn) { m_bDebugTables = bOn; }

    u8* m_pTokenBuf = nullptr;  // SCRIPT_TOKEN_BUFFER bytes
    ScriptCodeBuffer m_code;

private:
    // Candidates of a call are the functions of its name, so resolution walks
    // only those: one chain per hash of the name, in registration order
    // (which decides nothing but keeps the walk the same as a full scan).
    void IndexFunctions();
    static u32 NameHash(const char* pszName);
    std::vector<u32> m_funcNext;
    u32 m_funcHeads[256] = {};
    u32 m_dwIndexed = 0xFFFFFFFF;  // function count the index was built for
    const ScriptFuncInfo* m_pIndexedFuncs = nullptr;

    // The answers of FindOperatorVariant, asked at every priority level of
    // every operand: per operator record, kind (prefix to index) and
    // priority, the first record from it on with the same symbol, or -1.
    // Kept for m_wRunsFor records (0xFFFF: to be rebuilt).
    i8 m_opVariant[SCRIPT_MAX_OPERATORS][4][256] = {};
    u16 m_wRunsFor = 0xFFFF;
    BOOL m_bAmbiguous = FALSE;  // the last resolution failed on a tie, already reported

    void FreeTables();
    ERR LoadTypes(CHashIni* pIni);
    ERR LoadOperators(CHashIni* pIni);
    ERR LoadGlobals(CHashIni* pIni);
    ERR LoadFunctions(CHashIni* pIni);

    // Parse state.
    BOOL DeclareSignature(const ScriptSignature* pSig);
    BOOL NextToken();
    // The token generator's error in words, with where it happened.
    void DescribeLexError(LexResult r, char* pszOut, u32 dwSize);
    // Formats the message line (LastMessage) and writes it to the log.
    void FormatMessage(const char* pszFormat, va_list args) __attribute__((format(printf, 2, 0)));
    u32 Token() const { return ReadU32LE(m_pTokenBuf); }
    const char* TokenText() const { return reinterpret_cast<const char*>(m_pTokenBuf + 4); }
    ScriptVarInfo* FindVariable(const char* pszName);
    ScriptVarInfo* AddVariable(const char* pszName, u16 wType, u32 dwOffset, BOOL* pbExists);
    void AddDebugRecord(const ScriptVarInfo* pVar);
    void FreeVariables();
    BOOL Emit(BOOL bOk);
    BOOL EmitDestructor(const ScriptVarInfo* pVar);
    BOOL DropValue(u16 wType);
    BOOL Enter();
    void Leave() { --m_dwNesting; }
    // Leaves the nesting level Enter took when the scope ends.
    struct NestingGuard {
        CScriptCompiler* c;
        ~NestingGuard() { c->Leave(); }
    };

    BOOL CompileBody();
    BOOL CompileDeclaration(const ScriptTypeInfo* pType);
    BOOL CompileStatement(BOOL bFirst, BOOL* pbReturn, BOOL* pbExpr, u32* pdwExprStart, u16* pwExprType);
    BOOL CompileCondition(u16* pwIsTrue, u32* pdwSize, const char* pszMissing, const char* pszNoTrue);
    BOOL CompileConditionJump(const char* pszMissing, const char* pszNoTrue, u32 dwKeyword, const char* pszNoKeyword,
                              u32* pdwJump, u32* pdwBodyStart);
    BOOL CompileReturn(u32 dwStart, u16 wType, BOOL bExplicit);
    BOOL CompileExpression(u8 btLevel, u16* pwType);
    BOOL CompileUnary(u8 btLevel, u16* pwType);
    // The parts of the two after their operand (code from start on, of
    // type wFirst): the postfix and prefix operator of the level, and the
    // infix and index operators of the level.
    BOOL UnaryTail(u8 btLevel, i32 prefix, u32 start, u16 wFirst, u16* pwType);
    BOOL ExpressionTail(u8 btLevel, u32 start, u16 wFirst, u16* pwType);
    // Whether the current token is a prefix operator at any level from 1
    // to btLevel.
    BOOL PrefixUpTo(u8 btLevel);
    BOOL CompileFactor(u16* pwType);
    BOOL CompileCall(u16* pwType);
    BOOL CompileConstant(u16 wWanted, u16* pwType);
    // One operand's conversion: its code spans [dwStart, dwEnd); conversion
    // code goes at dwEnd (appended with bAppend).
    // 1 done, 0 failed, -1 the operand cannot become an address (the
    // caller reports that with its own message).
    i32 ApplyConversion(u32 dwConv, u16 wHave, u16 wWant, u32 dwStart, u32 dwEnd, BOOL bAppend);
    // Resolves and calls a binary operator over [start, end1) and [end1, end2).
    // dwPeak2: the deepest the stack went while operand 2 was compiled; a
    // conversion that grows operand 1 runs before operand 2 and deepens all
    // of it by as much.
    BOOL ApplyBinary(i32 op, const u16* pTypes, u32 dwStart, u32 dwEnd1, u32 dwEnd2, u32 dwPeak2,
                     const char* pszResolveMsg, u16* pwType);
    // Compiles an operand or argument (through pfnCompile at btLevel) and
    // answers the deepest the stack went in it in *pdwPeak.
    BOOL CompileMeasured(BOOL (CScriptCompiler::*pfnCompile)(u8, u16*), u8 btLevel, u16* pwType, u32* pdwPeak);
    BOOL ApplyUnary(i32 op, BOOL bPrefix, u16 wType, u32 dwStart, u16* pwType);
    BOOL IsOperatorToken(u32 tok) const { return tok >= TOK_OPERATOR && tok < TOK_OPERATOR + m_wOpCount; }
    void StackGrow(i32 n);

    ScriptVarInfo* m_pScope = nullptr;
    u32 m_dwFrameOffset = 0;
    u32 m_dwLocalsEnd = 0;
    u32 m_dwStackMax = 0;
    i32 m_lStackDepth = 0;
    ScriptCodeHeader m_header;
    CScriptLexer* m_pLexer = nullptr;
    u16 m_wBlockDepth = 0;
    u16 m_wBraceDepth = 0;
    CFile* m_pLog = nullptr;
    char m_szMessage[256] = {};
    std::vector<std::string> m_warnings;
    u16 m_wOptions = 0;  // 2: SRC_LINE is emitted; 4: a debug table is written
    BOOL m_bDebugTables = FALSE;
    u8 m_debugTable[SCRIPT_DEBUG_TABLE] = {};
    BOOL m_bFailed = FALSE;  // a message ended the compilation, or the code could not grow
    u32 m_dwNesting = 0;
    struct TLoop {
        u16 wBlockDepth;
        u32 dwStart;
        u32* pBreaks;
        u16 wBreakCount;
        u16 wBreakCapacity;
    } m_loops[SCRIPT_MAX_LOOPS] = {};
    u32 m_dwLoopDepth = 0;
};
