// The preprocessor of script sources: a token generator that stands in for
// the lexer and puts C-style preprocessing in front of it. Source files with
// includes (one stream lexer per open source), macros with and without
// parameters, conditional sections, line control and user errors. Its user
// gets the same tokens as from the lexer, with directive lines removed and
// macros expanded.
//
// The token table handed over must hold every text of SCRIPT_PP_TOKENS; the
// preprocessor recognises directives by those ids.
//
// Where trust ends: sources and the files they include are whatever an
// author wrote. Include names and joined include paths longer than
// PATH_MAX_CHARS give LEX_TOOLONG; at most MAX_SOURCES sources are open at
// once (a file that includes itself ends with PP_NOLEXER instead of running
// out of files); names copied into fixed fields (the file name of __FILE__,
// macro names) are cut to the field; the macro table holds MACRO_SLOTS
// macros and gives its own code when full; a directive never runs while a
// macro is being expanded, so no list in use is freed under the reader.
//
// Results are those of the lexer (LexResult): 0, the lexer's numbers, the
// numbers below, library errors as LexErr(e) (ERR_EOF at the end of the main
// source, FILENOTFOUND once no source is left, NOTENOUGHMEM, BADPARAMS, the
// file layer's open errors), or the macro table's codes (RHT_...).
#pragma once

#include "script/lexer.h"
#include "srclib/data/recordhash.h"

enum : uintptr_t {
    PP_NOLEXER = 0x8A00001,       // a source's stream lexer cannot be made or is not ready
    PP_NOTABLE = 0x8A00002,       // no token table
    PP_NOTFOUND = 0x8A00003,      // include file not found (the file layer named no error)
    PP_BADINCLUDE = 0x8A00005,    // the include name starts with neither '"' nor '<'
    PP_NOLIST = 0x8A00006,        // a token list is missing where one is appended to
    PP_BADDIRECTIVE = 0x8A00007,  // unknown word after '#'
    PP_NOSECTION = 0x8A00008,     // elif/else/endif with no open section, or a source ends in one
    PP_NOMACRO = 0x8A00009,       // no macro table, or a macro record missing
    PP_BADDEFINE = 0x8A0000B,     // bad character right after the name in define
    PP_NEEDINT = 0x8A0000D,
    PP_NEEDSTRING = 0x8A0000E,
    PP_NEEDIDENT = 0x8A0000F,
    PP_NEEDCOMPARE = 0x8A00010,
    PP_NEEDCOMMA = 0x8A00011,     // in a parameter list a ',' or ')' is required
    PP_ARGSPASTEND = 0x8A00014,   // a macro's argument list runs past the end of a source
    PP_USERERROR = 0x8A10000,     // + (n modulo 0x10000) for "#error n"
};

// The texts the token table must hold, in the order of the special ids.
inline constexpr const char* SCRIPT_PP_TOKENS[] = {
    "#",     "<",       ">",    "\\",    "define", "if", "ifdef", "ifndef", "elif", "else", "endif",
    "include", "line", "undef", "error", "==",     "!=", ">=",    "<=",     "(",    ")",    ",",
};
inline constexpr u32 SCRIPT_PP_TOKEN_COUNT = sizeof(SCRIPT_PP_TOKENS) / sizeof(SCRIPT_PP_TOKENS[0]);

// A token list node: a copy of one token (dwSize bytes follow the node), or,
// with the id SCRIPT_TOKEN_LIST, one macro argument whose tokens hang at pList.
inline constexpr u32 SCRIPT_TOKEN_LIST = 0x8000002;
struct ScriptTokenNode {
    ScriptTokenNode* pNext;
    ScriptTokenNode* pList;
    u32 dwSize;
    u8* Token() { return reinterpret_cast<u8*>(this + 1); }
};

// A macro; the macro table finds it by its name, cut to 32 characters.
struct ScriptMacroInfo {
    char szName[34];
    ScriptMacroInfo* pBelow;          // the macro under it on the expansion stack
    ScriptTokenNode* pParams;         // null: the macro takes no arguments
    ScriptTokenNode* pArgs;           // one SCRIPT_TOKEN_LIST node per argument
    ScriptTokenNode* pReplacement;
    ScriptTokenNode* pReplCursor;
    ScriptTokenNode* pArgCursor;
    u32 dwExpanding;
    u32 dwArgsOwned;
};

class CSourceLexer;

class CScriptPreprocessor : public CScriptLexer {
public:
    static constexpr u32 MAX_SOURCES = 32;
    static constexpr u16 MACRO_SLOTS = 100;
    static constexpr u32 MACRO_NAME_MAX = 32;
    static constexpr u32 PATH_MAX_CHARS = 259;
    static constexpr u32 FILE_NAME_MAX = 255;  // the text of __FILE__

    // With a token table: maps the special ids, sets the include folders
    // (';'-separated) and pushes the main source, ready when all succeed.
    // Without one these steps wait for SetTokenTable. The main stream is
    // deleted with the preprocessor only when bOwns.
    CScriptPreprocessor(const ScriptTokenEntry* pTable, CFile* pMain, BOOL bOwns, const char* pszIncludePath,
                        u32 dwCapacity = 4, u32 dwGrowth = 4);
    ~CScriptPreprocessor() override;

    BOOL SetTokenTable(const ScriptTokenEntry* pTable) override;
    // The preprocessed token stream: ERR_EOF at the end of the main source,
    // FILENOTFOUND once no source is left.
    LexResult NextToken(void* pBuf, u32 dwSize) override;
    // These act on the innermost source.
    LexResult NextChar(char* pch) override;
    void GetPosition(u32* pLine, u32* pColumn) override;
    void GetTokenStart(u32* pLine, u32* pColumn) override;
    // The name the innermost source was pushed with ("" for the main
    // source); null with no source.
    const char* GetSourceName() override;
    LexResult ReadUntil(void* pBuf, u32 dwSize, char chDelim) override;
    BOOL SkipTo(char c) override;
    void SkipLine() override;

    virtual LexResult SetIncludePath(const char* pszPath);
    virtual BOOL MapSpecialTokens(const ScriptTokenEntry* pTable);
    virtual LexResult Include(const char* pszName, BOOL bAngle);
    // Takes the stream (the main source's follows the owns flag).
    virtual LexResult PushSource(CFile* pStream, const char* pszName);
    virtual LexResult PopSource();
    virtual LexResult ProcessDirective(u8* pBuf, u32 dwSize);
    virtual LexResult ExpandMacro(u8* pBuf, u32 dwSize);
    virtual LexResult ReadToken(u8* pBuf, u32 dwSize);
    virtual LexResult Define(const char* pszName, u8* pBuf, u32 dwSize);
    virtual LexResult Undefine(const char* pszName);
    virtual LexResult ReadMacroDefinition(ScriptMacroInfo* pMacro, u8* pBuf, u32 dwSize);
    virtual LexResult LineDirective(u8* pBuf, u32 dwSize);
    virtual LexResult SetLine(const char* pszName, i32 lLine);
    virtual LexResult SkipFalseSection(u8* pBuf, u32 dwSize);
    virtual LexResult SkipToEndif(u8* pBuf, u32 dwSize);
    virtual LexResult ReadMacroArguments(ScriptMacroInfo* pMacro, u8* pBuf, u32 dwSize);

    u32 GetSourceCount() const { return m_dwSources; }
    // The open conditional sections of the innermost source.
    u32 GetOpenSections() const;

private:
    // A place the innermost source's lexer gives; 0, 0 with no source.
    void TopPlace(void (CScriptLexer::*pfnPlace)(u32*, u32*), u32* pLine, u32* pColumn);
    enum Special : u32 {
        SP_HASH, SP_LT, SP_GT, SP_BACKSLASH, SP_DEFINE, SP_IF, SP_IFDEF, SP_IFNDEF, SP_ELIF, SP_ELSE, SP_ENDIF,
        SP_INCLUDE, SP_LINE, SP_UNDEF, SP_ERROR, SP_EQ, SP_NE, SP_GE, SP_LE, SP_LPAREN, SP_RPAREN, SP_COMMA,
    };
    struct Source {
        CSourceLexer* pLexer;
        char* pszName;     // owned copy; null for the main source
        u32 dwNewLine;     // the next token counts as the first of its line
        i32 lLineOffset;   // added to the physical line for __LINE__
        char szFile[FILE_NAME_MAX + 1];
        u16 wOpenSections;
        u32 dwSavedSkip;
    };

    u32 Id(Special s) const { return m_dwSpecial[s]; }
    Source* Top() const { return m_dwSources ? &m_pSources[m_dwSources - 1] : nullptr; }
    ScriptMacroInfo* FindMacro(const char* pszName);
    // Finds the macro or makes an empty one.
    LexResult AddMacro(const char* pszName, ScriptMacroInfo** ppMacro);
    void FreeMacroLists(ScriptMacroInfo* pMacro);
    void PopMacro();
    void PopAllMacros();
    LexResult PushBack(const u8* pTok, u32 dwSize);
    void DropPushedBack();
    LexResult ReadOperand(u8* pBuf, u32 dwSize, u32 dwLine, BOOL bExpand, LexResult lineEnded);
    LexResult ReadInt(u8* pBuf, u32 dwSize, u32 dwLine, BOOL bExpand, i32* plValue);
    // Both operands of "elif" are expanded as those of "if" are.
    LexResult EvalCondition(u8* pBuf, u32 dwSize, u32 dwLine, BOOL* pbTrue);
    LexResult IncludeDirective(u8* pBuf, u32 dwSize);
    LexResult NextDirectiveLine(u8* pBuf, u32 dwSize, u32* pdwWord);
    void SyncPosition();
    void SkipRestOfLine();

    u32 m_dwSpecial[SCRIPT_PP_TOKEN_COUNT] = {};
    char** m_ppFolders = nullptr;  // null-terminated; one block with the texts
    char* m_pszPathText = nullptr;  // kept until a token table arrives
    CFile* m_pMainStream = nullptr;
    BOOL m_bOwnsMain = FALSE;
    BOOL m_bMainPushed = FALSE;
    Source* m_pSources = nullptr;
    u32 m_dwSources = 0;
    u32 m_dwCapacity = 0;
    u32 m_dwGrowth = 0;
    CRecordHashTable* m_pMacros = nullptr;
    ScriptMacroInfo* m_pExpanding = nullptr;
    u8* m_pPushedBack = nullptr;
    u32 m_dwPushedSize = 0;
    BOOL m_bPushedFromSource = FALSE;
    u32 m_dwPushedLine = 0;
    BOOL m_bExpand = TRUE;
    BOOL m_bInDirective = FALSE;
    BOOL m_bInOperands = FALSE;
    BOOL m_bCollecting = FALSE;
    BOOL m_bSkipRest = FALSE;
    BOOL m_bFromSource = FALSE;  // the token last read came from a source
    u32 m_dwLastLine = 0;        // line of the last token delivered
};
