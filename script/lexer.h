// The token generator of the script language.
//
// It reads a NUL-terminated text held in memory, or a stream through a
// 512-byte buffer that is refilled as tokens are read, skips blanks and
// comments, and returns one token at a time: literals and identifiers by
// their own rules, everything else by the longest match in a token table
// that the compiler hands over. Lines and columns are kept for messages.
//
// A token buffer starts with the u32 token id, followed by:
//   TOK_INT     u32 value
//   TOK_REAL    f64 value
//   TOK_STRING  u32 length + 1, the characters, NUL
//   TOK_IDENT   the characters, NUL
//   table ids   nothing (the buffer keeps its old bytes)
//
// Where trust ends: the source is whatever an author typed or a file holds.
// No token is written past the buffer size given, however small; nothing is
// read past the text's NUL or the stream's end (a NUL byte in a stream ends
// it as well, so both kinds read the same bytes alike); escape values are
// counted without wrapping.
//
// Results are pointer-wide: 0, one of the lexer's own numbers below, or a
// library ERR (ERR_EOF at the end, or the stream's read error) as LexErr(e).
#pragma once

#include "srclib/files/file.h"

struct ScriptTokenEntry {
    const char* pszText;  // a null text ends the table
    u32 dwId;
};

enum : u32 {
    TOK_INT = 0x1001,
    TOK_REAL = 0x1002,
    TOK_STRING = 0x1003,
    TOK_IDENT = 0x1004,
};

using LexResult = uintptr_t;
enum : uintptr_t {
    LEX_OK = 0,
    LEX_TOOLONG = 0x5020001,      // the token does not fit the buffer
    LEX_OPENSTRING = 0x5020002,   // a string reaches a line end or the end
    LEX_BADESCAPE = 0x5020003,    // bad escape in a string, or a value above 255
    LEX_BADCHAR = 0x5020004,      // bad character literal
    LEX_NOTOKEN = 0x5020005,      // a character that starts no token
    LEX_OPENCOMMENT = 0x5020006,  // a block comment is not closed
    LEX_NODELIM = 0x5020007,      // ReadUntil met a line end first
};
inline LexResult LexErr(ERR e) { return reinterpret_cast<LexResult>(e); }

class CScriptLexer {
public:
    static constexpr u32 BUFFER_SIZE = 512;
    static constexpr u32 MAX_ENTRY_TEXT = 255;  // longer table texts are refused

    // Minimal: no input, not ready (the base of other generators).
    CScriptLexer();
    // Over a NUL-terminated text (freed through g_pPtrPool when owned);
    // ready once a token table is set.
    CScriptLexer(const char* pszText, BOOL bOwns, u32 dwTabWidth);
    // Over a stream (deleted when owned); ready at once with a table.
    CScriptLexer(const ScriptTokenEntry* pTable, CFile* pStream, BOOL bOwns, u32 dwTabWidth);
    virtual ~CScriptLexer();
    CScriptLexer(const CScriptLexer&) = delete;
    CScriptLexer& operator=(const CScriptLexer&) = delete;

    // Remembers the table (kept by the caller) and indexes it; 0 when the
    // index cannot be made or an entry is too long.
    virtual BOOL SetTokenTable(const ScriptTokenEntry* pTable);
    virtual LexResult NextToken(void* pBuf, u32 dwSize);
    // The next character as it is, line ends included (the line is not counted).
    virtual LexResult NextChar(char* pch);
    // The current line and the column where the last token started.
    virtual void GetPosition(u32* pLine, u32* pColumn);
    // Where the last token started, line and column: unlike GetPosition
    // this stays put when a string runs into a line end, so a message can
    // name where the open string began.
    virtual void GetTokenStart(u32* pLine, u32* pColumn);
    // Library files give no name, so this is "" for every lexer.
    virtual const char* GetSourceName();
    virtual BOOL IsReady();
    // Blanks on the line skipped, then the characters up to the delimiter
    // into the buffer after an 8-byte head whose u32 at offset 4 is the
    // count + 1. 0 at the delimiter (consumed), LEX_NODELIM at a line end
    // (consumed), LEX_TOOLONG when full, the stream's last read result at the
    // end of the input (0 for a text).
    virtual LexResult ReadUntil(void* pBuf, u32 dwSize, char chDelim);
    // To the next c on the line: 1 past it; 0 past a line end or at the end.
    virtual BOOL SkipTo(char c);
    virtual void SkipLine();

protected:
    BOOL BuildIndex();
    // The table entry at the position, or -1.
    i32 MatchTable();
    LexResult ReadString(u8* pBuf, u32 dwSize);
    LexResult ReadCharLiteral(u8* pBuf, u32 dwSize);
    // After a backslash; 0 when the escape is invalid.
    BOOL ReadEscape(u32* pValue);
    BOOL Refill();

    // The byte k places ahead, 0 at (or past) the end of the input.
    u8 Peek(u32 k)
    {
        if (static_cast<size_t>(m_pEnd - m_pPos) > k || Fill(k + 1))
            return m_pPos[k];
        return 0;
    }
    BOOL Fill(u32 dwBytes);
    void Advance();  // one character that is no line end
    void LineEnd();  // "\n", "\r", "\r\n" or "\n\r"
    LexResult EndResult() const;

    BOOL m_bReady = FALSE;
    CFile* m_pStream = nullptr;
    BOOL m_bOwns = FALSE;
    const u8* m_pStart = nullptr;
    const u8* m_pEnd = nullptr;
    const u8* m_pPos = nullptr;
    const ScriptTokenEntry* m_pTable = nullptr;
    u16* m_pIndex = nullptr;  // 256 chain heads, then the next entry of each entry
    ERR m_errPending = ERR_NOERR;
    u32 m_dwLine = 1;
    u32 m_dwTokenColumn = 1;
    u32 m_dwTokenLine = 1;       // where the last token started
    u32 m_dwTokenStartColumn = 1;
    u32 m_dwColumn = 1;
    u32 m_dwTabWidth = 2;

private:
    u8* m_pBuffer = nullptr;  // the stream's refill buffer
    const char* m_pszOwnedText = nullptr;
    BOOL m_bStreamDone = FALSE;
};
