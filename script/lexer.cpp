/*
 * Turns script text, held in memory or read from a stream, into tokens written to the caller's
 * buffer. NextToken skips blanks and comments, then tries the indexed token table, identifiers,
 * numbers, strings and character literals in that order. Input is looked at through Peek, which
 * calls Fill and Refill when a stream's buffer runs short, and consumed through Advance and
 * LineEnd, which keep column and line in step. A refill moves the unread bytes, so a pointer into
 * the buffer does not outlive the next Peek. The line-level readers share the same position and
 * can be mixed with NextToken.
 */
#include "script/lexer.h"

#include <algorithm>
#include <cstring>

#include "srclib/core/memalloc.h"
#include "srclib/core/primitives.h"

namespace {

// Ends a chain in the index, so it can never be an entry's number.
constexpr u16 kNone = 0xFFFF;

bool IsLetter(u8 c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(u8 c) { return c >= '0' && c <= '9'; }
bool IsWordChar(u8 c) { return IsLetter(c) || IsDigit(c); }
bool IsLineEnd(u8 c) { return c == '\n' || c == '\r'; }

// Tells keywords from operators in the table: a letter or underscore first, then word characters
// only. Empty text is no word.
bool IsWord(const char* text)
{
    if (!IsLetter(static_cast<u8>(*text)))
        return false;
    while (*++text)
        if (!IsWordChar(static_cast<u8>(*text)))
            return false;
    return true;
}

int CompareBytes(const char* a, const char* b)
{
    const int r = std::strcmp(a, b);  // compares as unsigned char
    return (r > 0) - (r < 0);
}

}  // namespace

CScriptLexer::CScriptLexer() = default;

// m_pEnd points at the NUL, so Peek finds no byte there, fails to refill without a stream and
// returns 0. A null text is replaced by a literal, which must not reach the pool, hence the
// cleared bOwns.
CScriptLexer::CScriptLexer(const char* pszText, BOOL bOwns, u32 dwTabWidth)
    : m_bOwns(bOwns), m_dwTabWidth(dwTabWidth)
{
    if (!pszText) {
        pszText = "";
        bOwns = FALSE;
    }
    if (bOwns)
        m_pszOwnedText = pszText;
    m_pStart = m_pPos = reinterpret_cast<const u8*>(pszText);
    m_pEnd = m_pStart + std::strlen(pszText);
}

CScriptLexer::CScriptLexer(const ScriptTokenEntry* pTable, CFile* pStream, BOOL bOwns, u32 dwTabWidth)
    : m_pStream(pStream), m_bOwns(bOwns), m_dwTabWidth(dwTabWidth)
{
    m_pBuffer = static_cast<u8*>(g_pPtrPool->Alloc(BUFFER_SIZE));
    // The buffer starts out empty, so the first Peek does the first read.
    m_pStart = m_pEnd = m_pPos = m_pBuffer;
    if (!m_pBuffer || !pStream)
        m_bStreamDone = TRUE;
    // A virtual call in a constructor runs this class's own SetTokenTable, not an override in a
    // derived class.
    if (m_pBuffer && pTable)
        SetTokenTable(pTable);
}

CScriptLexer::~CScriptLexer()
{
    if (m_pIndex)
        g_pPtrPool->Free(m_pIndex);
    if (m_pBuffer)
        g_pPtrPool->Free(m_pBuffer);
    // m_bOwns may also be set for a text lexer; its null m_pStream keeps this branch out.
    if (m_bOwns && m_pStream)
        delete m_pStream;
    if (m_pszOwnedText)
        g_pPtrPool->Free(const_cast<char*>(m_pszOwnedText));
}

BOOL CScriptLexer::SetTokenTable(const ScriptTokenEntry* pTable)
{
    m_pTable = pTable;
    m_bReady = BuildIndex();
    return m_bReady;
}

// One chain per first byte, each in descending byte order of the texts, so
// that of two texts where one begins the other the longer is tried first;
// equal texts keep table order, and the first of them wins.
BOOL CScriptLexer::BuildIndex()
{
    // The old index goes first, so after a failure no chains are left that belong to another
    // table. NextToken then matches no table entry and goes by the literal rules alone.
    if (m_pIndex) {
        g_pPtrPool->Free(m_pIndex);
        m_pIndex = nullptr;
    }
    if (!m_pTable)
        return FALSE;
    u32 count = 0;
    // Entry numbers are stored as u16 and stay below kNone: 65535 entries pass (numbers 0 to
    // 0xFFFE), one more is refused. The limit on text length keeps MatchTable's lookahead, at most
    // 255 bytes and the one after, well inside the 512-byte buffer.
    for (const ScriptTokenEntry* e = m_pTable; e->pszText; ++e, ++count)
        if (count >= kNone || std::strlen(e->pszText) > MAX_ENTRY_TEXT)
            return FALSE;
    u16* index = static_cast<u16*>(g_pPtrPool->Alloc((256 + count) * sizeof(u16)));
    if (!index)
        return FALSE;
    u16* heads = index;
    u16* next = index + 256;
    std::fill(heads, heads + 256, kNone);
    for (u32 i = 0; i < count; ++i) {
        const char* text = m_pTable[i].pszText;
        next[i] = kNone;
        if (!*text)
            continue;  // could never match: a NUL ends the input
        // Insertion through a pointer to the link, so that the head and the middle of a chain are
        // handled alike. With "<" in the chain, "<=" compares greater, the walk stops at once and
        // "<=" goes in front. An equal text is walked past, which puts the later one behind.
        u16* link = &heads[static_cast<u8>(*text)];
        while (*link != kNone && CompareBytes(m_pTable[*link].pszText, text) >= 0)
            link = &next[*link];
        next[i] = *link;
        *link = static_cast<u16>(i);
    }
    m_pIndex = index;
    return TRUE;
}

BOOL CScriptLexer::IsReady() { return m_bReady; }

const char* CScriptLexer::GetSourceName() { return ""; }

void CScriptLexer::GetPosition(u32* pLine, u32* pColumn)
{
    if (pLine)
        *pLine = m_dwLine;
    if (pColumn)
        *pColumn = m_dwTokenColumn;
}

void CScriptLexer::GetTokenStart(u32* pLine, u32* pColumn)
{
    if (pLine)
        *pLine = m_dwTokenLine;
    if (pColumn)
        *pColumn = m_dwTokenStartColumn;
}

// --- input -------------------------------------------------------------------

BOOL CScriptLexer::Refill()
{
    if (!m_pStream || !m_pBuffer || m_bStreamDone)
        return FALSE;
    // The unread tail moves to the front, and the read fills the space after it: with 10 bytes
    // left, up to 502 are asked for. With a full buffer there is no room to read into, so the
    // lookahead cannot grow past BUFFER_SIZE.
    const u32 rest = static_cast<u32>(m_pEnd - m_pPos);
    if (rest == BUFFER_SIZE)
        return FALSE;
    std::memmove(m_pBuffer, m_pPos, rest);
    u32 got = 0;
    const u32 want = BUFFER_SIZE - rest;
    // Bytes that arrive together with an error are still handed out; only later refills are
    // refused. The count is cut to what was asked for, so m_pEnd stays inside the buffer.
    m_errPending = m_pStream->Read(m_pBuffer + rest, want, &got);
    got = std::min(got, want);
    // An error (the end of the file among them) or an empty read ends the
    // stream; its last result stays pending.
    if (got == 0 || m_errPending != ERR_NOERR)
        m_bStreamDone = TRUE;
    m_pStart = m_pPos = m_pBuffer;
    m_pEnd = m_pBuffer + rest + got;
    return got > 0;
}

BOOL CScriptLexer::Fill(u32 dwBytes)
{
    // A read may deliver fewer bytes than wanted, so this goes on until enough are there or the
    // stream is done.
    while (static_cast<u32>(m_pEnd - m_pPos) < dwBytes)
        if (!Refill())
            return FALSE;
    return TRUE;
}

void CScriptLexer::Advance()
{
    // Needs a byte at m_pPos, so callers Peek first. A tab adds the fixed width and does not go to
    // a tab stop: with width 4, column 3 becomes 7.
    m_dwColumn += *m_pPos == '\t' ? m_dwTabWidth : 1;
    ++m_pPos;
}

void CScriptLexer::LineEnd()
{
    const u8 c = Peek(0);
    ++m_pPos;
    // This Peek may refill, so a pair split across two reads still counts as one line end. Two
    // equal characters, as in "\n\n", are two line ends.
    const u8 d = Peek(0);
    if ((c == '\r' && d == '\n') || (c == '\n' && d == '\r'))
        ++m_pPos;
    ++m_dwLine;
    m_dwColumn = m_dwTokenColumn = 1;
}

LexResult CScriptLexer::EndResult() const
{
    // A NUL byte can end a stream whose last read went well; that is reported as the end of the
    // file too. The position does not move, so further calls give the same result.
    return LexErr(m_errPending != ERR_NOERR ? m_errPending : ERR_EOF);
}

// --- tokens ------------------------------------------------------------------

LexResult CScriptLexer::NextToken(void* pBuf, u32 dwSize)
{
    u8* buf = static_cast<u8*>(pBuf);
    for (;;) {
        u8 c = Peek(0);
        while (c == ' ' || c == '\t' || IsLineEnd(c)) {
            if (IsLineEnd(c))
                LineEnd();
            else
                Advance();
            c = Peek(0);
        }
        if (!c)
            return EndResult();
        if (c != '/')
            break;
        if (Peek(1) == '*') {
            Advance();
            Advance();
            for (;;) {
                const u8 d = Peek(0);
                if (!d)
                    return LEX_OPENCOMMENT;
                if (d == '*' && Peek(1) == '/') {
                    Advance();
                    Advance();
                    break;
                }
                if (IsLineEnd(d))
                    LineEnd();
                else
                    Advance();
            }
        } else if (Peek(1) == '/') {
            // A backslash just before the line end carries the comment on.
            u8 last = 0;
            for (u8 d; (d = Peek(0)) != 0;) {
                if (IsLineEnd(d)) {
                    // The line end stays unread for the blank-skipping loop above. After a
                    // carried-on line, last is cleared, so an empty line that follows ends the
                    // comment.
                    if (last != '\\')
                        break;
                    LineEnd();
                    last = 0;
                    continue;
                }
                last = d;
                Advance();
            }
        } else {
            break;
        }
    }
    m_dwTokenColumn = m_dwTokenStartColumn = m_dwColumn;
    m_dwTokenLine = m_dwLine;
    const u8 c = Peek(0);

    // The table comes before the literal rules, so a keyword wins over an identifier.
    const i32 entry = m_pIndex ? MatchTable() : -1;
    if (entry >= 0) {
        // MatchTable only looks ahead; the text is consumed here. That happens before the size
        // check, so a token that does not fit is skipped, not met again.
        for (const char* t = m_pTable[entry].pszText; *t; ++t)
            Advance();
        if (dwSize < 4)
            return LEX_TOOLONG;
        WriteU32LE(buf, m_pTable[entry].dwId);
        return LEX_OK;
    }

    if (IsLetter(c)) {
        if (dwSize < 5)
            return LEX_TOOLONG;
        // Four bytes of id and the NUL leave dwSize - 5 for characters. With dwSize 8, "abcd"
        // gives "abc" and LEX_TOOLONG, and the "d" stays in the input for the next call.
        const u32 room = dwSize - 5;
        u32 n = 0;
        while (IsWordChar(Peek(0)) && n < room) {
            buf[4 + n++] = *m_pPos;
            Advance();
        }
        WriteU32LE(buf, TOK_IDENT);
        buf[4 + n] = 0;
        return IsWordChar(Peek(0)) ? LEX_TOOLONG : LEX_OK;
    }

    // Without a hex digit after it, "0x" is no hex number: the 0 is read as an integer and the x
    // starts the next token.
    if (c == '0' && Peek(1) == 'x' && AsciiHexValue(Peek(2)) >= 0) {
        Advance();
        Advance();
        u32 value = 0;
        for (int h; (h = AsciiHexValue(Peek(0))) >= 0; Advance())
            value = value * 16 + static_cast<u32>(h);
        if (dwSize < 8)
            return LEX_TOOLONG;
        WriteU32LE(buf, TOK_INT);
        WriteU32LE(buf + 4, value);
        return LEX_OK;
    }

    // A point makes the number real, with digits on either side optional: "1." is 1.0 and ".5" is
    // 0.5, but a lone "." is no number. There is no exponent: "1e5" reads as 1 and then the
    // identifier e5.
    if (IsDigit(c) || (c == '.' && IsDigit(Peek(1)))) {
        u32 value = 0;
        for (; IsDigit(Peek(0)); Advance())
            value = value * 10 + static_cast<u32>(*m_pPos - '0');
        if (Peek(0) != '.') {
            if (dwSize < 8)
                return LEX_TOOLONG;
            WriteU32LE(buf, TOK_INT);
            WriteU32LE(buf + 4, value);
            return LEX_OK;
        }
        Advance();
        double real = value, step = 1;
        // Each digit adds a tenth of the step before: 1.25 is 1 + 2 * 0.1 + 5 * 0.01.
        for (; IsDigit(Peek(0)); Advance()) {
            step /= 10;
            real += (*m_pPos - '0') * step;
        }
        if (dwSize < 12)
            return LEX_TOOLONG;
        WriteU32LE(buf, TOK_REAL);
        const u64 bits = std::bit_cast<u64>(real);
        WriteU32LE(buf + 4, static_cast<u32>(bits));
        WriteU32LE(buf + 8, static_cast<u32>(bits >> 32));
        return LEX_OK;
    }

    if (c == '"')
        return ReadString(buf, dwSize);
    if (c == '\'')
        return ReadCharLiteral(buf, dwSize);

    // The character is consumed even though it starts no token, so a caller that carries on after
    // the error moves forward. It is left as a short string at offset 4 for a message; the id is
    // not written.
    Advance();
    if (dwSize < 6)
        return LEX_TOOLONG;
    buf[4] = c;
    buf[5] = 0;
    return LEX_NOTOKEN;
}

i32 CScriptLexer::MatchTable()
{
    // Entries that match here all begin one another, so the chain's descending order makes the
    // first match the longest.
    for (u16 i = m_pIndex[Peek(0)]; i != kNone; i = m_pIndex[256 + i]) {
        const char* text = m_pTable[i].pszText;
        u32 k = 0;
        while (text[k] && Peek(k) == static_cast<u8>(text[k]))
            ++k;
        if (text[k])
            continue;
        // A keyword that goes on as a word is an identifier; no shorter
        // entry is tried.
        if (IsWord(text) && IsWordChar(Peek(k)))
            return -1;
        return i;
    }
    return -1;
}

BOOL CScriptLexer::ReadEscape(u32* pValue)
{
    // Digits without "0x" are decimal, not octal: \101 is 101 and \0x41 is 65. A fifth hex digit
    // makes the escape invalid.
    const u8 c = Peek(0);
    if (c == '0' && Peek(1) == 'x') {
        Advance();
        Advance();
        u32 value = 0, digits = 0;
        for (int h; (h = AsciiHexValue(Peek(0))) >= 0; Advance()) {
            if (++digits > 4)
                return FALSE;
            value = value * 16 + static_cast<u32>(h);
        }
        *pValue = value;
        return digits > 0;
    }
    if (IsDigit(c)) {
        // The whole value counts: a long run of digits must not wrap round
        // to a small character.
        u64 value = 0;
        // The cap holds the value at 0xFFFFFFFF while the remaining digits are still consumed, so
        // ReadString's check against 255 refuses it.
        for (; IsDigit(Peek(0)); Advance())
            value = std::min<u64>(value * 10 + (*m_pPos - '0'), 0xFFFFFFFFu);
        *pValue = static_cast<u32>(value);
        return TRUE;
    }
    static const struct {
        char c;
        u8 value;
    } kNamed[] = {{'"', 34}, {'\'', 39}, {'?', 63}, {'\\', 92}, {'a', 7}, {'b', 8},
                  {'f', 12}, {'n', 10},  {'r', 13}, {'t', 9},   {'v', 11}};
    for (const auto& n : kNamed)
        if (c == static_cast<u8>(n.c)) {
            Advance();
            *pValue = n.value;
            return TRUE;
        }
    return FALSE;
}

LexResult CScriptLexer::ReadString(u8* pBuf, u32 dwSize)
{
    Advance();
    if (dwSize < 9) {
        SkipTo('"');
        return LEX_TOOLONG;
    }
    // Eight bytes of head and the NUL are set aside. The closing quote is tested before the room,
    // so a string of exactly room characters fits.
    const u32 room = dwSize - 9;
    u32 n = 0;
    for (;;) {
        const u8 c = Peek(0);
        if (!c)
            return LEX_OPENSTRING;
        if (IsLineEnd(c)) {
            // The line end and any blanks and empty lines after it are consumed, so the next token
            // starts at the following text. LineEnd resets m_dwTokenColumn but not the start kept
            // for GetTokenStart.
            LineEnd();
            for (u8 d = Peek(0); d == ' ' || d == '\t' || IsLineEnd(d); d = Peek(0)) {
                if (IsLineEnd(d))
                    LineEnd();
                else
                    Advance();
            }
            return LEX_OPENSTRING;
        }
        if (c == '"') {
            Advance();
            break;
        }
        if (n == room) {
            SkipTo('"');
            return LEX_TOOLONG;
        }
        u32 value = c;
        // The escape is read whole here, so an escaped quote never reaches the closing test above.
        if (c == '\\') {
            Advance();
            if (!ReadEscape(&value) || value > 255)
                return LEX_BADESCAPE;
        } else {
            Advance();
        }
        pBuf[8 + n++] = static_cast<u8>(value);
    }
    WriteU32LE(pBuf, TOK_STRING);
    // The count includes the NUL: "ab" stores 3. An escape can put a 0 byte inside the string, so
    // the count, not the first NUL, tells its length.
    WriteU32LE(pBuf + 4, n + 1);
    pBuf[8 + n] = 0;
    return LEX_OK;
}

LexResult CScriptLexer::ReadCharLiteral(u8* pBuf, u32 dwSize)
{
    Advance();
    const u8 c = Peek(0);
    u32 value = c;
    // At the end of the input or a line end nothing may be consumed as the character, since
    // Advance needs a byte and does not count lines.
    bool ok = c != 0 && !IsLineEnd(c);
    if (ok) {
        Advance();
        // Unlike in a string, an escape above 255 is accepted, since the result is an integer
        // token: '\300' gives 300.
        if (c == '\\')
            ok = ReadEscape(&value);
    }
    if (!ok || Peek(0) != '\'') {
        SkipTo('\'');
        return LEX_BADCHAR;
    }
    Advance();
    if (dwSize < 8)
        return LEX_TOOLONG;
    WriteU32LE(pBuf, TOK_INT);
    WriteU32LE(pBuf + 4, value);
    return LEX_OK;
}

// --- line-level reading --------------------------------------------------------

LexResult CScriptLexer::NextChar(char* pch)
{
    const u8 c = Peek(0);
    if (!c)
        return EndResult();
    *pch = static_cast<char>(c);
    Advance();
    return LEX_OK;
}

BOOL CScriptLexer::SkipTo(char ch)
{
    for (u8 c; (c = Peek(0)) != 0;) {
        // Tested before the general line-end case, so a line end can itself be the character
        // looked for.
        if (c == static_cast<u8>(ch)) {
            if (IsLineEnd(c))
                LineEnd();
            else
                Advance();
            return TRUE;
        }
        if (IsLineEnd(c)) {
            LineEnd();
            return FALSE;
        }
        Advance();
    }
    return FALSE;
}

void CScriptLexer::SkipLine()
{
    for (u8 c; (c = Peek(0)) != 0; Advance())
        if (IsLineEnd(c)) {
            LineEnd();
            return;
        }
}

LexResult CScriptLexer::ReadUntil(void* pBuf, u32 dwSize, char chDelim)
{
    for (u8 c = Peek(0); c == ' ' || c == '\t'; c = Peek(0))
        Advance();
    if (dwSize < 9)
        return LEX_TOOLONG;
    u8* buf = static_cast<u8*>(pBuf);
    const u32 room = dwSize - 9;
    u32 n = 0;
    LexResult r;
    for (;;) {
        const u8 c = Peek(0);
        if (!c) {
            // Not EndResult: at the end of a text this is 0, so a last piece without its delimiter
            // counts as read.
            r = LexErr(m_errPending);
            break;
        }
        if (c == static_cast<u8>(chDelim)) {
            Advance();
            r = LEX_OK;
            break;
        }
        if (IsLineEnd(c)) {
            LineEnd();
            r = LEX_NODELIM;
            break;
        }
        // The rest of the line stays unread here, unlike in ReadString, so the caller can go on
        // from this character or call SkipLine.
        if (n == room) {
            r = LEX_TOOLONG;
            break;
        }
        buf[8 + n++] = c;
        Advance();
    }
    // Reached on each way out of the loop, so the buffer holds a counted, terminated piece even
    // after an error. The first four bytes are left as they were.
    WriteU32LE(buf + 4, n + 1);
    buf[8 + n] = 0;
    return r;
}
