/*
 * Feeds short script sources to the preprocessor and compares its results, written out as one line
 * of text, with an expected string. Most tests go through a fixture method that writes the main
 * source, reads results until the end and joins their descriptions; the others drive a
 * preprocessor object directly to look at positions, open sections or character reads. Included
 * files must be in place before the main source is read, since they are opened as the directives
 * are met. The last tests hand the preprocessor to the script compiler as its lexer and need the
 * global runtime started around them.
 */
#include "script/preproc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "script/compiler.h"
#include "script/runtime.h"
#include "script/tokentable.h"
#include "script/tokentext.h"
#include "srclib/core/memalloc.h"
#include "support/filelayer.h"
#include "support/vecfile.h"

namespace {

using scripttest::PreprocTokenTable;

// The table with "#" and the directive words, which the builtin table lacks; without them the
// preprocessor refuses to become ready.
const ScriptTokenEntry* Table() { return PreprocTokenTable().data(); }

// Turns one result and its buffer into text: an integer 5 reads "int:5", a name x "id:x", an error
// "err:" with its code in hex or a named code, the end "eof". The buffer has to be the one the
// same call filled.
std::string Describe(LexResult r, const u8* buf) { return scripttest::DescribeToken(r, buf); }

// One source and the whole result sequence it must give, closing "eof" included, so an extra or
// missing token fails as surely as a wrong one.
struct Case {
    const char* what;
    const char* source;
    const char* want;
};

class PreprocTest : public testsupport::FileLayerTest {
protected:
    // Each case gets a new preprocessor from Run, so macros and open sections do not carry over
    // from one row to the next. The check is not fatal: a failing row is reported with its label
    // and source, and the rows after it still run.
    void RunCases(const std::vector<Case>& cases)
    {
        for (const Case& c : cases)
            EXPECT_EQ(Run(c.source), c.want) << c.what << ":\n" << c.source;
    }

    // Every result of the preprocessor over C:\main.s up to the end (errors
    // do not stop it; at most 200 results), blank-separated.
    std::string Run(const std::string& main, const char* folders = nullptr, CScriptPreprocessor** keep = nullptr)
    {
        // Written anew on each call, so a test calling Run several times prepares only the files
        // to be included.
        sb.Put("main.s", main);
        CFile* f = Open("C:\\main.s");
        if (!f)
            return "<no main>";
        // Allocated on the heap because it may outlive this call when the caller asks for it
        // through keep.
        auto* pp = new CScriptPreprocessor(Table(), f, TRUE, folders);
        // Not an ASSERT, because gtest's fatal checks need a function returning void and this one
        // returns the text.
        EXPECT_TRUE(pp->IsReady());
        std::string out;
        u8 buf[1024];
        // The limit keeps a preprocessor that never reports the end from hanging the test. The end
        // result is appended before the loop is left, which is why the expected strings finish
        // with "eof".
        for (int i = 0; i < 200; ++i) {
            const LexResult r = pp->NextToken(buf, sizeof buf);
            out += (out.empty() ? "" : " ") + Describe(r, buf);
            if (r == LexErr(ERR_EOF) || pp->GetSourceCount() == 0)
                break;
        }
        // With keep the object passes to the caller, who must delete it; without keep it ends
        // here.
        if (keep)
            *keep = pp;
        else
            delete pp;
        return out;
    }
};

// A name is not replaced again while its own replacement is being read: with A defined as B and B
// as A, A becomes B, then A, and stops there as id:A. A call with the wrong number of arguments
// gives BADPARAMS and is dropped whole, so z comes next.
TEST_F(PreprocTest, Macros)
{
    RunCases(
             {
                 {"plain tokens pass", "a 1 \"s\" (", "id:a int:1 str:s tok:( eof"},
                 {"object macro", "#define N 5\nN + N", "int:5 tok:+ int:5 eof"},
                 {"not expanded inside itself", "#define A A 1\nA", "id:A int:1 eof"},
                 {"nor through another", "#define A B\n#define B A\nA B", "id:A id:B eof"},
                 {"parameters in order", "#define F(x, y) y x\nF(1, 2)", "int:2 int:1 eof"},
                 {"commas inside parentheses", "#define F(x) [x]\nF((1,2))",
                  "tok:[ tok:( int:1 tok:, int:2 tok:) tok:] eof"},
                 {"arguments are expanded", "#define F(x) x x\n#define N 7\nF(N)", "int:7 int:7 eof"},
                 {"a call made by a replacement", "#define G(x) x\n#define M G(4)\nM", "int:4 eof"},
                 {"a call split over lines", "#define F(x) x\nF\n(\n3\n)", "int:3 eof"},
                 {"name without ( stays", "#define F(x) x\nF + 1", "id:F tok:+ int:1 eof"},
                 {"too few arguments", "#define F(x, y) x\nF(1) z", "BADPARAMS id:z eof"},
                 {"no arguments", "#define F(x, y) x\nF() z", "BADPARAMS id:z eof"},
                 {"empty arguments count", "#define F(x, y) [x y]\nF(,)", "tok:[ tok:] eof"},
                 {"empty definition", "#define E\nE", "str: eof"},
                 {"redefinition", "#define N 1\n#define N 2\nN", "int:2 eof"},
                 {"undef", "#define N 1\n#undef N\nN", "id:N eof"},
                 {"undef of an unknown name", "#undef Q\nx", "id:x eof"},
                 {"continued replacement", "#define S 1 \\\n 2\nS", "int:1 int:2 eof"},
                 {"continued parameters", "#define F(a, \\\n b) b\nF(1,2)", "int:2 eof"},
                 {"backslash right after the name", "#define S\\\n 9\nS", "int:9 eof"},
                 {"names cut to 32 characters",
                  "#define ABCDEFGHIJKLMNOPQRSTUVWXYZ012345xx 1\nABCDEFGHIJKLMNOPQRSTUVWXYZ012345yy", "int:1 eof"},
                 {"a # from a macro is no directive", "#define H #\nH error 5", "tok:# tok:error int:5 eof"},
                 {"__LINE__", "a\n\n__LINE__", "id:a int:3 eof"},
                 {"__LINE__ through a macro", "#define L __LINE__\n\nL", "int:3 eof"},
                 {"__FILE__ of the main source", "__FILE__", "str: eof"},
                 {"line directive", "#line 10 \"f.s\"\n__LINE__ __FILE__", "int:11 str:f.s eof"},
                 {"defined names of the line counter", "#ifdef __LINE__\ny\n#endif", "id:y eof"},
             });
}

// Once a section of an if chain has been taken, later elif and else parts are skipped even when
// their condition holds. Skipped text is still followed closely enough to pair nested conditionals
// and to see comments, but its lexical errors are not reported.
TEST_F(PreprocTest, Conditionals)
{
    // 0xFFFFFFFF < 0 holds because operands compare as signed 32-bit numbers, making it -1. In the
    // operator row 2 <= 1 is false, so e is missing from the result. In the row with a comment
    // after "#if 1 == 1", the comment runs over the line end and swallows the first #endif; were
    // that one counted, the last #endif would give an error.
    RunCases(
             {
                 {"if true", "#if 1 == 1\na\n#endif\nb", "id:a id:b eof"},
                 {"if false", "#if 1 == 2\na\n#endif\nb", "id:b eof"},
                 {"signed comparison", "#if 0xFFFFFFFF < 0\nneg\n#endif", "id:neg eof"},
                 {"every operator",
                  "#if 1 < 2\na\n#endif\n#if 2 > 1\nb\n#endif\n#if 1 != 2\nc\n#endif\n"
                  "#if 2 >= 2\nd\n#endif\n#if 2 <= 1\ne\n#endif",
                  "id:a id:b id:c id:d eof"},
                 {"macros in the comparison", "#define V 2\n#if V >= 2\na\n#endif", "id:a eof"},
                 {"ifdef of an undefined name", "#ifdef U\na\n#endif\nb", "id:b eof"},
                 {"ifndef of a defined name", "#define D\n#ifndef D\na\n#endif\nb", "id:b eof"},
                 {"ifdef true, else skipped", "#define D\n#ifdef D\na\n#else\nb\n#endif\nc", "id:a id:c eof"},
                 {"false if around a nested conditional", "#if 1 > 2\n#if 1 == 1\na\n#endif\nb\n#endif\nc",
                  "id:c eof"},
                 {"taken if, else holding a complete ifndef",
                  "#if 1 == 1\na\n#else\n#ifndef Q\nb\n#endif\nc\n#endif\nd", "id:a id:d eof"},
                 {"first true elif", "#if 1 == 2\na\n#elif 2 == 3\nb\n#elif 2 == 2\nc\n#else\nd\n#endif\ne",
                  "id:c id:e eof"},
                 {"else after false elifs", "#if 1 == 2\na\n#elif 2 == 3\nb\n#else\nd\n#endif", "id:d eof"},
                 {"elif after a taken section", "#if 1 == 1\na\n#elif 1 == 1\nb\n#endif\nc", "id:a id:c eof"},
                 {"a macro as elif's first operand", "#define V 3\n#if V == 1\na\n#elif V == 3\nb\n#endif",
                  "id:b eof"},
                 {"tokens after operands ignored", "#if 1 == 1 junk (\nx\n#endif junk\n#undef A B\ny",
                  "id:x id:y eof"},
                 {"a comment ending a directive line", "#if 1 == 1 /* a\n#endif */\nx\n#endif", "id:x eof"},
                 {"a directive in a skipped comment", "#if 1 == 2\n/*\n#endif\n*/\nx\n#endif\ny", "id:y eof"},
                 {"lexical errors in skipped text", "#if 1 == 2\n\"open\n@ 'ab'\n#endif\ny", "id:y eof"},
                 {"# alone, word on the next line", "#\nx", "id:x eof"},
                 {"# in the middle of a line", "a # define", "id:a tok:# tok:define eof"},
             });
}

// Errors are results like tokens, and reading goes on after them. A failed directive loses the
// rest of its line, so the next result comes from the following line, and a failed define leaves
// its name undefined: F then comes back as id:F.
TEST_F(PreprocTest, Errors)
{
    // Codes are in hex. For "#error n" the low 16 bits of n are added to 8a10000: 5 gives 8a10005,
    // and 0x12345 keeps 0x2345 and gives 8a12345. A line ending too early gives 5020007 in define,
    // if and include, but ifdef at a line end reports the missing name, 8a0000f, instead.
    RunCases(
             {
                 {"endif without if", "#endif\nx", "err:8a00008 id:x eof"},
                 {"else without if", "#else\nx", "err:8a00008 id:x eof"},
                 {"source ends in a taken section", "#if 1 == 1\nx", "id:x err:8a00008 eof"},
                 {"source ends in a skipped section", "#if 1 == 2\nx", "err:8a00008 eof"},
                 {"error n", "#error 5\nx", "err:8a10005 id:x eof"},
                 {"error n modulo 0x10000", "#error 0x12345", "err:8a12345 eof"},
                 {"error without a number", "#error x", "err:8a0000d eof"},
                 {"unknown directive", "#pragma x\ny", "err:8a00007 id:y eof"},
                 {"define at a line end", "#define\nx", "err:5020007 id:x eof"},
                 {"define of a non-name", "#define 5 x\ny", "err:8a0000f id:y eof"},
                 {"bad character after the name", "#define F+1\ny", "err:8a0000b id:y eof"},
                 {"( right after (", "#define F() x\ny", "err:8a0000f id:y eof"},
                 {"two names without a comma", "#define F(a b) x\ny", "err:8a0000f id:y eof"},
                 {"another token after a name", "#define F(a + b) x\nF", "err:8a00011 id:F eof"},
                 {"line end in the parameters", "#define F(a\nx\nF", "err:5020007 id:x id:F eof"},
                 // A failed if opens no section.
                 {"if without an integer", "#if x == 1\n#endif", "err:8a0000d err:8a00008 eof"},
                 {"if without a comparison", "#if 1 + 1\nx", "err:8a00010 id:x eof"},
                 {"if with a line end early", "#if 1 ==\nx", "err:5020007 id:x eof"},
                 {"ifdef without a name", "#ifdef 5\nx", "err:8a0000f id:x eof"},
                 {"ifdef at a line end", "#ifdef\nx", "err:8a0000f id:x eof"},
                 {"line without a string", "#line 3 x\ny", "err:8a0000e id:y eof"},
                 {"line without a number", "#line \"x\"\ny", "err:8a0000d id:y eof"},
                 {"include of a word", "#include x\ny", "err:8a00005 id:y eof"},
                 {"include name without its end", "#include \"abc\ny", "err:5020007 id:y eof"},
                 {"lexical error", "a @ b", "id:a bad:@ id:b eof"},
             });
}

// While a false section is skipped, a nested #if and its #endif must cancel out. If they did not,
// the nested #endif would close the skipped section too early or the count of open sections would
// drift.
TEST_F(PreprocTest, SkippedNestingLeavesTheSectionCountAsItWas)
{
    CScriptPreprocessor* pp = nullptr;
    // Trace: the outer if is taken, "1 > 2" is skipped along with the nested if holding a, its
    // #else yields b, and the second #endif closes it. Then c follows, and the outer if, never
    // closed, gives 8a00008 at the end.
    EXPECT_EQ(Run("#if 1 == 1\n#if 1 > 2\n#if 1 == 1\na\n#endif\n#else\nb\n#endif\nc\n", nullptr, &pp),
              "id:b id:c err:8a00008 eof");
    // Run handed the object over through its last argument, so it is deleted here.
    delete pp;
    // One section stays open (the outer if) until the end of the source.
    sb.Put("main.s", "#if 1 == 1\n#if 1 > 2\n#if 1 == 1\na\n#endif\n#endif\nc\n");
    // Built directly rather than through Run, which reads to the end of the source; the count has
    // to be looked at while c is the current token.
    CScriptPreprocessor p2(Table(), Open("C:\\main.s"), TRUE, nullptr);
    u8 buf[64];
    ASSERT_EQ(p2.NextToken(buf, sizeof buf), LEX_OK);
    EXPECT_EQ(Describe(LEX_OK, buf), "id:c");
    // Only the outer if remains: the skipped one was closed by the second #endif, and the one
    // nested in it was never counted.
    EXPECT_EQ(p2.GetOpenSections(), 1u);
}

// A token produced by a macro is reported at the place where the macro name stands in the source,
// not where its replacement was defined.
TEST_F(PreprocTest, PositionIsTheSourceLine)
{
    sb.Put("main.s", "#define X \\\n  1\n\n  X y\n");
    CScriptPreprocessor pp(Table(), Open("C:\\main.s"), TRUE, nullptr);
    u8 buf[64];
    u32 line = 0, column = 0;
    ASSERT_EQ(pp.NextToken(buf, sizeof buf), LEX_OK);
    // Called right after NextToken, since the position asked for is that of the token just
    // returned.
    pp.GetPosition(&line, &column);
    EXPECT_EQ(Describe(LEX_OK, buf), "int:1");
    EXPECT_EQ(line, 4u);
    EXPECT_EQ(column, 3u);
    ASSERT_EQ(pp.NextToken(buf, sizeof buf), LEX_OK);
    pp.GetPosition(&line, &column);
    EXPECT_EQ(line, 4u);
    EXPECT_EQ(column, 5u);
    EXPECT_STREQ(pp.GetSourceName(), "");
}

// Overfilling the macro table must give an error for the definition that does not fit and leave
// the earlier ones working.
TEST_F(PreprocTest, MacroTableHoldsAHundred)
{
    // __LINE__ and __FILE__ take two of the 100 slots.
    std::string src;
    // 98 slots are left, so M0 to M97 fit and M98, the 99th definition, is refused.
    for (int i = 0; i < 99; ++i)
        src += "#define M" + std::to_string(i) + " " + std::to_string(i) + "\n";
    src += "M97 M98\n";
    // The error comes first because the definitions precede the uses. M97 still expands to 97,
    // while M98 passes through as a plain name.
    EXPECT_EQ(Run(src), "err:8040003 int:97 id:M98 eof");
}

// A preprocessor may be built before its token table is known. This is how the compile tests use
// it, where the compiler supplies the table later.
TEST_F(PreprocTest, WithoutTableNotReadyUntilOneIsSet)
{
    sb.Put("main.s", "#define N 4\nN");
    CScriptPreprocessor pp(nullptr, Open("C:\\main.s"), TRUE, nullptr);
    EXPECT_FALSE(pp.IsReady());
    u8 buf[64];
    // The failed call consumes no source: after the table is set, the define on the first line is
    // still seen and N gives 4.
    EXPECT_EQ(pp.NextToken(buf, sizeof buf), PP_NOTABLE);
    // A refused table leaves the object as unready as before, and a later call with a suitable
    // table still succeeds.
    EXPECT_FALSE(pp.SetTokenTable(scripttest::BuiltinTokenTable().data()));  // lacks "#" and the words
    EXPECT_FALSE(pp.IsReady());
    EXPECT_TRUE(pp.SetTokenTable(Table()));
    EXPECT_TRUE(pp.IsReady());
    ASSERT_EQ(pp.NextToken(buf, sizeof buf), LEX_OK);
    EXPECT_EQ(Describe(LEX_OK, buf), "int:4");
    EXPECT_EQ(pp.NextToken(buf, sizeof buf), LexErr(ERR_EOF));
}

// With a null main file the object can still be built and called. The reads report FILENOTFOUND,
// and the other calls answer with FALSE, null or zeros.
TEST_F(PreprocTest, NoMainSourceNoTokens)
{
    CScriptPreprocessor pp(Table(), nullptr, TRUE, "C:\\inc");
    EXPECT_FALSE(pp.IsReady());
    u8 buf[64];
    EXPECT_EQ(pp.NextToken(buf, sizeof buf), LexErr(FILENOTFOUND));
    char c = 0;
    EXPECT_EQ(pp.NextChar(&c), LexErr(FILENOTFOUND));
    EXPECT_EQ(pp.ReadUntil(buf, sizeof buf, ';'), LexErr(FILENOTFOUND));
    EXPECT_FALSE(pp.SkipTo(';'));
    EXPECT_EQ(pp.GetSourceName(), nullptr);
    // Preset to 9 so that the zeros below prove GetPosition writes both values even without a
    // source.
    u32 line = 9, column = 9;
    pp.GetPosition(&line, &column);
    EXPECT_EQ(line, 0u);
    EXPECT_EQ(column, 0u);
}

// Character reads continue exactly where the last token ended, in the included file while it is
// open. When that file runs out, token reading returns to the main source.
TEST_F(PreprocTest, CharacterLevelReadsGoToTheInnermostSource)
{
    sb.Put("inc.s", "a\nname; rest\nlast");
    sb.Put("main.s", "#include \"inc.s\"\nz");
    CScriptPreprocessor pp(Table(), Open("C:\\main.s"), TRUE, nullptr);
    u8 buf[64];
    ASSERT_EQ(pp.NextToken(buf, sizeof buf), LEX_OK);  // "a", from inc.s
    char c = 0;
    // The token "a" left the line end after it unread, so that is the next character.
    ASSERT_EQ(pp.NextChar(&c), LEX_OK);
    EXPECT_EQ(c, '\n');
    ASSERT_EQ(pp.ReadUntil(buf, sizeof buf, ';'), LEX_OK);
    // The text that ReadUntil collects starts 8 bytes into the buffer, and the delimiter is not
    // part of it.
    EXPECT_STREQ(reinterpret_cast<const char*>(buf + 8), "name");
    // Drops " rest", so the next token is the first one on the last line of inc.s.
    pp.SkipLine();
    EXPECT_EQ(Describe(pp.NextToken(buf, sizeof buf), buf), "id:last");
    EXPECT_EQ(Describe(pp.NextToken(buf, sizeof buf), buf), "id:z");
}

// --- includes -------------------------------------------------------------------------

TEST_F(PreprocTest, IncludeSearchOrder)
{
    sb.Put("a.s", "root");
    sb.Put("lib1/a.s", "lib1");
    sb.Put("lib2/a.s", "lib2");
    sb.Put("lib2/b.s", "b2");
    sb.Put("lib1/c.s", "c1");
    // One folder ends in a backslash and the other does not; both forms must join correctly with
    // the file name.
    const char* folders = "C:\\lib1;C:\\lib2\\";
    // The same name holds different text in different places, so the token returned tells which
    // file was opened. Quoted names try the name as given and then the folders; names in angle
    // brackets do it the other way round. After a failed include the rest of its line, here x, is
    // dropped.
    struct Row {
        const char* source;
        const char* want;
    } rows[] = {
        {"#include \"a.s\"", "id:root eof"},   // the name as given first
        {"#include <a.s>", "id:lib1 eof"},     // the folders first
        {"#include \"b.s\"", "id:b2 eof"},     // then the folders in order
        {"#include <c.s>", "id:c1 eof"},
        {"#include <lib2/b.s>", "id:b2 eof"},  // the name as given last
        {"#include \"none.s\" x", "FILENOTFOUND eof"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Run(r.source, folders), r.want) << r.source;
}

// Macros defined in an included file stay defined after it ends, while __FILE__ and __LINE__
// follow the source being read and go back to the including one afterwards.
TEST_F(PreprocTest, IncludedSourceNamesAndLines)
{
    sb.Put("inc/defs.s", "#define TWICE(x) x x\nname __FILE__ __LINE__\n");
    sb.Put("inc/deep.s", "#include <defs.s>\n");
    CScriptPreprocessor* pp = nullptr;
    sb.Put("main.s", "");
    EXPECT_EQ(Run("a\n#include <deep.s> trailing words\n__LINE__ __FILE__ TWICE(1)", "C:\\inc", &pp),
              "id:a id:name str:C:\\inc\\defs.s int:2 int:3 str: int:1 int:1 eof");
    delete pp;
    // Inside the included source, position and name are its own.
    sb.Put("main.s", "#include \"inc/defs.s\"\n");
    CScriptPreprocessor p2(Table(), Open("C:\\main.s"), TRUE, nullptr);
    u8 buf[64];
    ASSERT_EQ(p2.NextToken(buf, sizeof buf), LEX_OK);
    u32 line = 0, column = 0;
    p2.GetPosition(&line, &column);
    EXPECT_EQ(line, 2u);
    EXPECT_EQ(column, 1u);
    // The name is the one the file was opened by: as written here, but joined with the folder when
    // found through the search path, as in the result above.
    EXPECT_STREQ(p2.GetSourceName(), "inc/defs.s");
    // The main source and defs.s, which is still open because its last line has not been read to
    // the end.
    EXPECT_EQ(p2.GetSourceCount(), 2u);
}

// Conditionals and macro calls may not run past the end of an included file. The error is reported
// there, and the including source goes on with y.
TEST_F(PreprocTest, IncludeErrors)
{
    sb.Put("open.s", "#if 1 == 1\nx\n");
    sb.Put("args.s", "#define F(x) x\nF(1 ");
    // 260 characters are too long even as given, while 255 pass. With the folder, 6 characters of
    // "C:\lib", a separator and 255 make 262, so the same name fails in the last row.
    const std::string longName(260, 'n');
    const std::string fits(255, 'f');
    sb.Put(fits, "fits");
    struct Row {
        std::string source;
        const char* folders;
        const char* want;
    } rows[] = {
        {"#include \"open.s\"\ny", nullptr, "id:x err:8a00008 id:y eof"},
        {"#include \"args.s\"\ny", nullptr, "err:8a00014 id:y eof"},
        {"#include \"" + longName + "\"\ny", nullptr, "err:5020001 id:y eof"},
        {"#include \"" + fits + "\"\ny", nullptr, "id:fits id:y eof"},
        // Folder and name joined pass 259 characters.
        {"#include <" + fits + ">\ny", "C:\\lib", "err:5020001 id:y eof"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Run(r.source, r.folders), r.want) << r.source.substr(0, 40);
}

// A file including itself has to be stopped by the depth limit, since nothing in it ends the
// recursion.
TEST_F(PreprocTest, SelfIncludeStopsAtThirtyTwoSources)
{
    CScriptPreprocessor* pp = nullptr;
    sb.Put("self.s", "#include \"self.s\"\nx\n");
    const std::string out = Run("#include \"self.s\"\n", nullptr, &pp);
    // The main source and 31 copies of self.s make 32 open sources. The innermost copy's include
    // is refused, which gives the single error; then each copy, from the inside out, goes on to
    // its own x.
    std::string want = "err:8a00001";
    for (int i = 0; i < 31; ++i)
        want += " id:x";
    EXPECT_EQ(out, want + " eof");
    // The included copies have been closed and the main source remains, even after the end was
    // reported.
    EXPECT_EQ(pp->GetSourceCount(), 1u);
    delete pp;
}

// --- the compiler reading preprocessed source ----------------------------------------

// The compiler hands its own table, which lacks the directive words; this
// generator adds them before the preprocessor takes the table.
class CCompilerPreproc : public CScriptPreprocessor {
public:
    using CScriptPreprocessor::CScriptPreprocessor;
    // Virtual calls made by a base constructor do not reach this override, so the tests build the
    // object with a null table and let the compiler set one.
    BOOL SetTokenTable(const ScriptTokenEntry* pTable) override
    {
        // Kept in a member because the base class gets a pointer into it, which must stay valid
        // after this call returns.
        m_table = scripttest::WithPreprocTokens(pTable);
        return CScriptPreprocessor::SetTokenTable(m_table.data());
    }

private:
    std::vector<ScriptTokenEntry> m_table;
};

// Adds a started runtime to the preprocessor fixture, because the compiler used here is the
// runtime's own and exists only between Start and Stop.
class PreprocCompileTest : public PreprocTest {
protected:
    void SetUp() override
    {
        PreprocTest::SetUp();
        ASSERT_EQ(g_ScriptRuntime.Start(nullptr, 0), ERR_NOERR);
    }
    void TearDown() override
    {
        // The reverse order of SetUp, so the runtime stops while the file layer is still there.
        // gtest calls this even when the ASSERT in SetUp failed.
        g_ScriptRuntime.Stop();
        PreprocTest::TearDown();
    }
    // Compiles what the lexer delivers as a function with an int parameter x and a bool result.
    // Returns a copy of the code block, or an empty vector when the compiler gave none; the text
    // of the log replaces what the caller's string held.
    std::vector<u8> Compile(CScriptLexer* lexer, std::string* log)
    {
        ScriptSignature sig;
        CScriptCompiler* c = g_ScriptRuntime.m_pCompiler;
        EXPECT_TRUE(c->ParseSignature(&sig, "bool, int x"));
        testsupport::CVecFile logFile;
        u32 size = 0;
        u8* block = c->Compile(lexer, &size, &logFile, &sig);
        log->assign(logFile.data.begin(), logFile.data.end());
        std::vector<u8> out;
        if (block) {
            out.assign(block, block + size);
            // The block belongs to the caller of the compiler and goes back to the pointer pool
            // once its bytes are copied.
            g_pPtrPool->Free(block);
        }
        return out;
    }
};

// MIN is defined, so the first section is taken and ABOVE(x, MIN) expands to x > 5. Compiling that
// text with the plain lexer must give the same bytes.
TEST_F(PreprocCompileTest, PreprocessedSourceCompilesAsItsExpansion)
{
    sb.Put("inc/limits.s", "#define MIN 5\n#define ABOVE(v, m) v > m\n");
    sb.Put("main.s", "#include <limits.s>\n#ifdef MIN\nABOVE(x, MIN)\n#else\nx < 0\n#endif\n");
    CCompilerPreproc pp(nullptr, Open("C:\\main.s"), TRUE, "C:\\inc");
    std::string log;
    const std::vector<u8> got = Compile(&pp, &log);
    EXPECT_EQ(log, "");
    CScriptLexer plain("x > 5", FALSE, 2);
    std::string plainLog;
    const std::vector<u8> want = Compile(&plain, &plainLog);
    // Makes sure there is a real block to compare with; otherwise two failed compilations would
    // count as equal.
    ASSERT_FALSE(want.empty()) << plainLog;
    EXPECT_EQ(testing::PrintToString(got), testing::PrintToString(want));
}

// An error result from the preprocessor makes the compilation fail, although the expression after
// it would compile. The log writes the code in decimal: 0x8A10000 + 7 is 144769031.
TEST_F(PreprocCompileTest, PreprocessorErrorsReachTheCompileLog)
{
    sb.Put("main.s", "#error 7\nx > 5\n");
    CCompilerPreproc pp(nullptr, Open("C:\\main.s"), TRUE, nullptr);
    std::string log;
    EXPECT_TRUE(Compile(&pp, &log).empty());
    EXPECT_NE(log.find("error code (" + std::to_string(0x8A10007) + ")"), std::string::npos) << log;
}

}  // namespace
