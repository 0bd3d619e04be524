/*
 * Drives a script lexer over literal texts and in-memory streams and compares its tokens, result
 * codes, positions and written bytes with expectations. Most checks feed NextToken a buffer, where
 * a token's 4-byte id comes first and its value or text follows, and turn the result into words
 * such as "id:a" so that a whole input compares as one string. Other tests cover token tables,
 * buffer limits, line-level reading, ownership and read errors. The last ones run a text lexer and
 * a stream lexer side by side and need no written expectations, since each is the other's
 * reference.
 */
#include "script/lexer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "script/tokentable.h"
#include "script/tokentext.h"
#include "srclib/core/memalloc.h"
#include "srclib/files/memfile.h"
#include "support/corpus.h"

namespace {

using scripttest::BuiltinTokenTable;
using scripttest::TokenId;

const ScriptTokenEntry* Table() { return BuiltinTokenTable().data(); }

std::string Describe(LexResult r, const u8* buf) { return scripttest::DescribeToken(r, buf); }

// Every token up to the end (or 100 of them), blank-separated.
std::string LexAll(CScriptLexer& lx, u32 size = 300)
{
    std::string out;
    for (int i = 0; i < 100; ++i) {
        // The array is fixed, so a caller's size must not exceed 300; a larger one would let the
        // lexer write past it.
        u8 buf[300];
        std::memset(buf, 0xCC, sizeof buf);
        const LexResult r = lx.NextToken(buf, size);
        out += (out.empty() ? "" : " ") + Describe(r, buf);
        // Only the end of input stops the loop. Other errors are recorded and reading goes on,
        // which lets a case show how the lexer recovers, as in "err:5020004 id:c eof".
        if (r == LexErr(ERR_EOF))
            break;
    }
    return out;
}

std::string LexText(const char* text, const ScriptTokenEntry* table = Table())
{
    CScriptLexer lx(text, FALSE, 2);
    // A null table leaves the lexer with none at all, while leaving the argument out selects the
    // built-in one.
    if (table) {
        EXPECT_TRUE(lx.SetTokenTable(table));
    }
    return LexAll(lx);
}

// A memory file holding the bytes; the lexer takes it over.
CFile* MemStream(const std::string& bytes)
{
    // Empty input still allocates one byte to get a real handle; the length given to the file
    // below stays 0.
    HMEM h = HAlloc(bytes.empty() ? 1 : static_cast<u32>(bytes.size()));
    if (!bytes.empty()) {
        std::memcpy(HLock(h), bytes.data(), bytes.size());
        HUnlock(h);
    }
    return new CMemFile(h, static_cast<u32>(bytes.size()), static_cast<u32>(bytes.size()), 256, TRUE);
}

TEST(ScriptLexer, TokensByTheirOwnRulesAndByTheTable)
{
    // Integers wrap at 32 bits: 4294967297 is 2^32 + 1 and gives 1. Escapes must not wrap:
    // \4294967361 is 2^32 + 65, yet it is an error and not "A". In a string \300 is refused, while
    // '\300' yields 300. A bad escape ends the string token on the spot, so its closing quote
    // opens a new, unterminated string: "\0x12345" stops after four hex digits, then gives int:5
    // and err:5020002. A bad character literal is instead skipped whole, so 'ab' c goes on at c.
    const struct {
        const char* text;
        const char* tokens;
    } cases[] = {
        {"a<>b", "id:a tok:<> id:b eof"},
        {"a< >b", "id:a tok:< tok:> id:b eof"},
        {"iffy if(", "id:iffy tok:if tok:( eof"},
        {"NOTE NOT(x) XOR1 XOR", "id:NOTE tok:NOT tok:( id:x tok:) id:XOR1 tok:XOR eof"},
        {"int* intx _int int", "tok:int tok:* id:intx id:_int tok:int eof"},
        {"a[1]=b==c", "id:a tok:[ int:1 tok:] tok:= id:b tok:== id:c eof"},
        {"0x1F 0xg 0x", "int:31 int:0 id:xg int:0 id:x eof"},
        {"0xFFFFFFFFF 4294967297 007", "int:4294967295 int:1 int:7 eof"},
        {"7 7. 1.25 12.5.5", "int:7 real:7 real:1.25 real:12.5 tok:. int:5 eof"},
        // The table is tried before numbers, and it holds the point.
        {".5", "tok:. int:5 eof"},
        {"\"\" \"a b\" \"\\0x41\\65\\t\"", "str: str:a b str:AA\t eof"},
        {"\"\\\"\\'\\?\\\\\\a\\b\\f\\n\\r\\v\"", "str:\"'?\\\a\b\f\n\r\v eof"},
        {"\"\\300\" x", "err:5020003 err:5020002 eof"},
        {"\"\\4294967361\"", "err:5020003 err:5020002 eof"},
        {"\"\\0x12345\"", "err:5020003 int:5 err:5020002 eof"},
        {"\"\\0x\"", "err:5020003 err:5020002 eof"},
        {"\"\\q\"", "err:5020003 id:q err:5020002 eof"},
        {"\"open\n  x", "err:5020002 id:x eof"},
        {"\"open", "err:5020002 eof"},
        {"'a' '\\n' '\\300' '\\0x41' ''' '\"'", "int:97 int:10 int:300 int:65 int:39 int:34 eof"},
        {"'ab' c", "err:5020004 id:c eof"},
        {"'\\z' c", "err:5020004 id:c eof"},
        {"'\nc", "err:5020004 id:c eof"},
        {"'", "err:5020004 eof"},
        {"/* open", "err:5020006 eof"},
        {"a /* x \n y */ b", "id:a id:b eof"},
        {"a // x \\\n swallowed\nb", "id:a id:b eof"},
        {"a // x \\\r\n swallowed\r\nb", "id:a id:b eof"},
        {"a // x\n b // end", "id:a id:b eof"},
        {"a/b", "id:a tok:/ id:b eof"},
        {"@ $x \x7f \xe9", "bad:@ bad:$ id:x bad:\x7f bad:\xe9 eof"},
        {"", "eof"},
        {"  \t\r\n ", "eof"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LexText(c.text), c.tokens) << c.text;
}

TEST(ScriptLexer, APointBeforeADigitIsARealWhereTheTableHasNoPoint)
{
    // A null text ends a token table, so each hand-made table needs this last entry.
    const ScriptTokenEntry noPoint[] = {{";", 0x20003}, {nullptr, 0}};
    EXPECT_EQ(LexText(".5;", noPoint), "real:0.5 tok:; eof");
    EXPECT_EQ(LexText(".x", noPoint), "bad:. id:x eof");
    // Without any table, everything but literals starts no token.
    CScriptLexer lx("a;", FALSE, 2);
    EXPECT_FALSE(lx.IsReady());
    EXPECT_EQ(LexAll(lx), "id:a bad:; eof");
}

TEST(ScriptLexer, LongerTextsAreTriedFirstAndEqualTextsKeepTableOrder)
{
    const ScriptTokenEntry table[] = {{"<", 1}, {"<<=", 2}, {"<<", 3}, {"<", 4}, {"ab", 5}, {"abc", 6}, {"", 7}, {nullptr, 0}};
    CScriptLexer lx("<<<<=<abc ab", FALSE, 2);
    ASSERT_TRUE(lx.SetTokenTable(table));
    u8 buf[16];
    std::vector<u32> ids;
    // Traced: "<<" (3) since "<<<" is not "<<=", then "<<=" (2), then "<" (1, the earlier of two
    // equal entries), "abc" (6) and "ab" (5). The empty text's 7 must not turn up, as it would
    // match anywhere without using up input.
    while (lx.NextToken(buf, sizeof buf) == LEX_OK)
        ids.push_back(ReadU32LE(buf));
    EXPECT_EQ(ids, (std::vector<u32>{3, 2, 1, 6, 5}));
}

TEST(ScriptLexer, TablesItCannotIndexAreRefused)
{
    const std::string longText(CScriptLexer::MAX_ENTRY_TEXT + 1, 'a');
    const ScriptTokenEntry tooLong[] = {{longText.c_str(), 1}, {nullptr, 0}};
    CScriptLexer lx("a", FALSE, 2);
    EXPECT_FALSE(lx.SetTokenTable(tooLong));
    EXPECT_FALSE(lx.IsReady());
    // A refused table does no lasting harm: the same lexer accepts a good one afterwards.
    EXPECT_TRUE(lx.SetTokenTable(Table()));
    EXPECT_TRUE(lx.IsReady());
}

TEST(ScriptLexer, LinesAndColumns)
{
    // text -> line and token column after each token
    const struct {
        const char* text;
        std::vector<std::pair<u32, u32>> positions;
    } cases[] = {
        {"\t\tx", {{1, 5}}},
        {"a b\tc", {{1, 1}, {1, 3}, {1, 6}}},
        {"a\r\nb\n\rc\r\rd\n\ne", {{1, 1}, {2, 1}, {3, 1}, {5, 1}, {7, 1}}},
        {"/* \n\n */ x", {{3, 5}}},
        {"\"ab\"  'c'", {{1, 1}, {1, 7}}},
        {"x\n\t  yy", {{1, 1}, {2, 5}}},
    };
    for (const auto& c : cases) {
        CScriptLexer lx(c.text, FALSE, 2);
        lx.SetTokenTable(Table());
        u8 buf[64];
        for (const auto& [line, col] : c.positions) {
            ASSERT_EQ(lx.NextToken(buf, sizeof buf), LEX_OK) << c.text;
            u32 l = 0, k = 0;
            lx.GetPosition(&l, &k);
            EXPECT_EQ(l, line) << c.text;
            EXPECT_EQ(k, col) << c.text;
        }
        EXPECT_EQ(lx.NextToken(buf, sizeof buf), LexErr(ERR_EOF));
    }
    // The third argument is the tab width, so one tab of 4 moves x from column 1 to 5.
    CScriptLexer tabs4("\tx", FALSE, 4);
    u8 buf[16];
    tabs4.NextToken(buf, sizeof buf);
    u32 l, k;
    tabs4.GetPosition(&l, &k);
    EXPECT_EQ(k, 5u);
}

TEST(ScriptLexer, NoTokenIsWrittenPastTheBuffer)
{
    // text, smallest size that holds its first token, result below it
    const struct {
        const char* text;
        // Sizes include the 4-byte id: integers add 4 bytes, reals 8, and the string "abc" a
        // 4-byte length, three characters and a NUL, 12 in all.
        u32 fits;
        LexResult below;
    } cases[] = {
        {"abcdef", 11, LEX_TOOLONG},  // id, 6 characters, NUL
        {"12", 8, LEX_TOOLONG},       {"0x12", 8, LEX_TOOLONG},
        {"1.5", 12, LEX_TOOLONG},     {"'a'", 8, LEX_TOOLONG},
        {"\"abc\"", 12, LEX_TOOLONG}, {"==", 4, LEX_TOOLONG},
        {"@", 6, LEX_TOOLONG},
    };
    for (const auto& c : cases) {
        for (u32 size = 0; size <= c.fits; ++size) {
            SCOPED_TRACE(testing::Message() << c.text << " in " << size);
            // The 16 extra bytes are a guard zone: the lexer is told only size, so a changed 0xCC
            // behind it reveals an overrun.
            std::vector<u8> buf(size + 16, 0xCC);
            CScriptLexer lx(c.text, FALSE, 2);
            lx.SetTokenTable(Table());
            const LexResult r = lx.NextToken(buf.data(), size);
            if (size == c.fits)
                EXPECT_TRUE(r == LEX_OK || r == LEX_NOTOKEN);
            else
                EXPECT_EQ(r, c.below);
            for (u32 i = size; i < buf.size(); ++i)
                ASSERT_EQ(buf[i], 0xCC) << i;
        }
    }
    // A long identifier leaves its rest unread; a long string is skipped to its quote.
    CScriptLexer lx("abcdefgh \"abcdefgh\" z", FALSE, 2);
    lx.SetTokenTable(Table());
    u8 buf[12];
    // Nine bytes hold the id, four characters and a NUL, so "efgh" is left for the next call.
    EXPECT_EQ(lx.NextToken(buf, 9), LEX_TOOLONG);
    EXPECT_STREQ(reinterpret_cast<char*>(buf + 4), "abcd");
    EXPECT_EQ(lx.NextToken(buf, sizeof buf), LEX_OK);
    EXPECT_STREQ(reinterpret_cast<char*>(buf + 4), "efgh");
    // The string would need 4 + 4 + 8 + 1 = 17 bytes. Its unread rest is dropped, so z follows and
    // no fragment of the string.
    EXPECT_EQ(lx.NextToken(buf, sizeof buf), LEX_TOOLONG);
    EXPECT_EQ(lx.NextToken(buf, sizeof buf), LEX_OK);
    EXPECT_STREQ(reinterpret_cast<char*>(buf + 4), "z");
}

TEST(ScriptLexer, LineLevelReading)
{
    CScriptLexer lx("  <file.h> rest\n  name\nnext \"q\n x y\nlast", FALSE, 2);
    u8 buf[64];
    EXPECT_EQ(lx.ReadUntil(buf, sizeof buf, '>'), LEX_OK);
    // The blanks are skipped, "<" is the first character read.
    EXPECT_EQ(ReadU32LE(buf + 4), 8u);
    EXPECT_STREQ(reinterpret_cast<char*>(buf + 8), "<file.h");
    // Without the delimiter on this line the text read so far is still delivered, under a
    // different code.
    EXPECT_EQ(lx.ReadUntil(buf, sizeof buf, '>'), LEX_NODELIM);
    EXPECT_STREQ(reinterpret_cast<char*>(buf + 8), "rest");
    // Of 11 bytes, 8 go to the header and one to the NUL, which leaves room for "na".
    EXPECT_EQ(lx.ReadUntil(buf, 11, '#'), LEX_TOOLONG);
    EXPECT_STREQ(reinterpret_cast<char*>(buf + 8), "na");
    EXPECT_EQ(lx.ReadUntil(buf, 8, '#'), LEX_TOOLONG);
    lx.SkipLine();
    EXPECT_TRUE(lx.SkipTo('"'));
    EXPECT_FALSE(lx.SkipTo('y'));  // the line ends first
    u32 line, col;
    lx.GetPosition(&line, &col);
    EXPECT_EQ(line, 4u);
    EXPECT_TRUE(lx.SkipTo('y'));
    char ch = 0;
    EXPECT_EQ(lx.NextChar(&ch), LEX_OK);
    EXPECT_EQ(ch, '\n');
    EXPECT_EQ(lx.ReadUntil(buf, sizeof buf, '#'), LEX_OK);  // the end of a text is no error
    EXPECT_STREQ(reinterpret_cast<char*>(buf + 8), "last");
    EXPECT_EQ(lx.NextChar(&ch), LexErr(ERR_EOF));
    EXPECT_FALSE(lx.SkipTo('x'));
    lx.SkipLine();
    EXPECT_STREQ(lx.GetSourceName(), "");
}

TEST(ScriptLexer, OwnedTextsAndStreamsGoWithTheLexer)
{
    // TRUE in the constructor below hands this block to the lexer, so it is taken from the pool
    // and not freed here. Four bytes hold "abc" and its NUL.
    char* text = static_cast<char*>(g_pPtrPool->Alloc(4));
    std::memcpy(text, "abc", 4);
    {
        CScriptLexer lx(text, TRUE, 2);
        EXPECT_EQ(LexAll(lx), "id:abc eof");
    }
    {
        CScriptLexer lx(Table(), MemStream("x y"), TRUE, 2);
        EXPECT_TRUE(lx.IsReady());
        EXPECT_STREQ(lx.GetSourceName(), "");
        EXPECT_EQ(LexAll(lx), "id:x id:y eof");
    }
    // A default-built lexer has neither table nor input, so it reports the end at once.
    CScriptLexer minimal;
    EXPECT_FALSE(minimal.IsReady());
    u8 buf[16];
    EXPECT_EQ(minimal.NextToken(buf, sizeof buf), LexErr(ERR_EOF));
    // Leak checks at exit find anything the lexers kept.
}

// A stream that fails after a number of bytes.
class FailingFile : public CFile {
public:
    // good must not exceed the number of bytes, because Read copies up to it without looking at
    // the string's length.
    FailingFile(std::string bytes, u32 good) : m_bytes(std::move(bytes)), m_good(good) {}
    ERR Read(void* pBuf, u32 dwCount, u32* pRead) override
    {
        // m_pos never passes m_good, so this unsigned subtraction cannot wrap.
        const u32 n = std::min<u32>(dwCount, m_good - m_pos);
        std::memcpy(pBuf, m_bytes.data() + m_pos, n);
        m_pos += n;
        if (pRead)
            *pRead = n;
        // A short read delivers its bytes together with the error. A request that ends exactly at
        // m_good still succeeds, and the next one fails.
        return n < dwCount ? READFAIL : ERR_NOERR;
    }

private:
    std::string m_bytes;
    u32 m_good, m_pos = 0;
};

TEST(ScriptLexer, AStreamsReadErrorEndsItsTokens)
{
    // 600 blanks and the five letters of "alpha" make the 605 good bytes, so the failure falls
    // right behind a complete word.
    std::string text(600, ' ');
    text += "alpha beta gamma";
    CScriptLexer lx(Table(), new FailingFile(text, 605), TRUE, 2);
    u8 buf[32];
    EXPECT_EQ(lx.NextToken(buf, sizeof buf), LEX_OK);
    EXPECT_STREQ(reinterpret_cast<char*>(buf + 4), "alpha");  // the last bytes read
    // The error replaces the end of input, so a caller can tell a broken stream from a finished
    // one, and it is reported again by later calls.
    EXPECT_EQ(lx.NextToken(buf, sizeof buf), LexErr(READFAIL));
    EXPECT_EQ(lx.ReadUntil(buf, sizeof buf, ';'), LexErr(READFAIL));
}

// Every token, code, position and written byte of the two kinds of lexer
// on the same bytes.
void ExpectSameAsStream(const std::string& text, u32 size = 300)
{
    // This lexer reads text in place up to its first NUL, while the stream below receives all the
    // bytes. An embedded NUL must therefore end the stream's tokens too.
    CScriptLexer a(text.c_str(), FALSE, 2);
    a.SetTokenTable(Table());
    CScriptLexer b(Table(), MemStream(text), TRUE, 2);
    for (int i = 0; i < 5000; ++i) {
        u8 ba[300], bb[300];
        std::memset(ba, 0xCC, sizeof ba);
        std::memset(bb, 0xCC, sizeof bb);
        const LexResult ra = a.NextToken(ba, size), rb = b.NextToken(bb, size);
        u32 la, ca, lb, cb;
        a.GetPosition(&la, &ca);
        b.GetPosition(&lb, &cb);
        ASSERT_EQ(ra, rb) << "token " << i;
        ASSERT_EQ(Describe(ra, ba), Describe(rb, bb)) << "token " << i;
        // Comparing the whole arrays also covers the untouched 0xCC bytes, so a stray write by
        // just one of the lexers shows.
        ASSERT_EQ(0, std::memcmp(ba, bb, sizeof ba)) << "token " << i;
        ASSERT_EQ(la, lb) << "token " << i;
        ASSERT_EQ(ca, cb) << "token " << i;
        if (ra == LexErr(ERR_EOF) || ra == LEX_OPENCOMMENT)
            return;
    }
}

const char* const kSamples[] = {
    "void, int x, int y\n{\n\tint n = 0x1F;\n\tif (x <> y) then n = n + 1;\n}\n",
    "str s = \"a\\tb\\65\\0x41\"; pstr p = \"\"; float f = 1.5 * .25;",
    "// comment \\\ncontinued\r\n/* block\n comment */ TRect r; TPoint p; bool b = NOT true XOR false;",
    "'a' '\\n' '\\300' 'ab' \"open\n @ \"\\300\" \"\\0x12345\" 4294967297 0x",
    "a[1] = b[c] && d || e; while (i < 10) do i = i + 1; return;",
};

TEST(ScriptLexer, TextAndStreamGiveTheSameTokens)
{
    for (const char* s : kSamples)
        ExpectSameAsStream(s);
    ExpectSameAsStream(std::string("abc\0def", 7));
    ExpectSameAsStream("/* open");
    // Each piece holds 300 - 4 - 1 = 295 characters, so ten are too long and the last 50
    // characters fit.
    ExpectSameAsStream(std::string(3000, 'x') + " y", 300);  // an identifier longer than the buffer
}

// Random token texts, shifted one byte at a time past the first refill so
// that every token crosses the end of the stream's buffer.
TEST(ScriptLexer, TokensCrossingTheRefillReadAlike)
{
    static const char* const kPieces[] = {
        "identifier", "x1", "_under", "if", "iffy", "NOT", "NOTE", "int", "TInvItem", "0x1f", "0xg", "123",
        "4.5", ".5", "7.", "\"str\"", "\"e\\0x41\\65\\n\"", "'c'", "'\\t'", "<>", "<", ">", "==", "=", "&&",
        "||", "(", ")", "[", "]", "{", "}", ";", ",", "// line\n", "// cont \\\n more\n", "/* a\n b */",
        "\r\n", "\n\r", "\n", "\t", " ", "@", "\"bad\\300\"", "'ab'", "\"open\n",
    };
    // The fixed seed makes each run build the same texts, so a failing round and shift can be
    // repeated.
    corpus::Rng rng(512);
    for (int round = 0; round < 3; ++round) {
        std::string body;
        while (body.size() < 700) {
            body += kPieces[rng.Next() % (sizeof kPieces / sizeof *kPieces)];
            // Some pieces get no blank after them, so neighbours can merge into other tokens, such
            // as "<" and ">" into "<>".
            if (rng.Next() % 3)
                body += ' ';
        }
        for (u32 shift = 0; shift < 90; ++shift) {
            const std::string text = std::string(450 + shift, ' ') + body;
            SCOPED_TRACE(testing::Message() << "round " << round << " shift " << shift);
            ExpectSameAsStream(text);
            // A failed ASSERT returns only from the helper, so without this check the loops would
            // go on and repeat the failure for later shifts.
            if (HasFatalFailure())
                return;
        }
    }
}

}  // namespace
