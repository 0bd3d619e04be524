/*
 * Feeds short scripts to the script compiler and pins down the exact bytes and messages that come
 * out. Apart from the test of signature texts, the tests go through the fixture's Compile, which
 * parses a signature, runs the lexer and compiler over the source, checks the block and hands back
 * a copy of it with the log. They share the global runtime and its one compiler, so the runtime is
 * started before each test and stopped after it, and settings made on the compiler must be put
 * back. The debug table test goes further and runs the compiled blocks on the byte-code and the
 * decoded machine, comparing their final states.
 */
#include "script/compiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "script/decode.h"
#include "script/runtime.h"
#include "srclib/core/memalloc.h"
#include "support/vecfile.h"

namespace {

// An empty block is the only sign of failure; a log alone proves nothing, since a script with
// warnings has both a log and a block.
struct Result {
    std::vector<u8> block;  // empty when nothing compiled
    std::string log;
};

class CompilerTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test touches m_pCompiler of
    // a runtime that did not start.
    void SetUp() override { ASSERT_EQ(g_ScriptRuntime.Start(nullptr, 0), ERR_NOERR); }
    void TearDown() override { g_ScriptRuntime.Stop(); }

    // Compiles source as a script with the given signature. A refused signature returns before the
    // lexer is built, with the marker "<signature>" as its log, so a mistyped signature in a test
    // shows up as a log mismatch rather than as a compiler message.
    Result Compile(const char* signature, const std::string& source)
    {
        Result r;
        CScriptCompiler* c = g_ScriptRuntime.m_pCompiler;
        ScriptSignature sig;
        if (!c->ParseSignature(&sig, signature)) {
            r.log = "<signature>";
            return r;
        }
        CScriptLexer lexer(source.c_str(), FALSE, 2);
        testsupport::CVecFile log;
        u32 size = 0;
        // The switch sits on the shared compiler, not on this call, so it is set just before
        // compiling and cleared straight after. Otherwise a test that asked for tables would leave
        // them on for code that uses the compiler directly.
        c->SetDebugTables(m_bDebugTables);
        u8* block = c->Compile(&lexer, &size, &log, &sig);
        c->SetDebugTables(FALSE);
        r.log.assign(log.data.begin(), log.data.end());
        if (block) {
            // EXPECT and not ASSERT: the ASSERT macros cannot be used in a function that returns a
            // value, and after a failed check the block must still be copied and freed.
            EXPECT_EQ(ScriptCheckBlock(block, size), ERR_NOERR);
            r.block.assign(block, block + size);
            // The compiler hands over ownership of a pool block; it is freed here, after the copy,
            // so tests hold plain vectors and never the compiler's memory.
            g_pPtrPool->Free(block);
        }
        return r;
    }
    // Cuts off the fixed header. This is the code alone only for a block without a debug table,
    // because a table lies between header and code. A failed compilation has an empty block and
    // gives an empty vector, so no iterator is formed past the end.
    static std::vector<u8> Code(const Result& r)
    {
        return r.block.size() > SCRIPT_HEADER_SIZE ? std::vector<u8>(r.block.begin() + SCRIPT_HEADER_SIZE, r.block.end())
                                                   : std::vector<u8>();
    }
    BOOL m_bDebugTables = FALSE;  // what Compile asks the compiler's hook for
};

TEST_F(CompilerTest, WorkedExampleWithAndWithoutSemicolon)
{
    const std::vector<u8> code = {0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x01, 0x00, 0x00, 0x00,
                                  0x12, 0x08, 0x00, 0x04, 0x00, 0x00, 0x00, 0x0F, 0x02, 0x00, 0x05, 0x00,
                                  0x00, 0x00, 0x0A, 0x14, 0x00, 0x0A, 0x2C, 0x00, 0x0A, 0x09, 0x00, 0x0A,
                                  0x01, 0x00, 0x17, 0x0A, 0x09, 0x00, 0x0A, 0x01, 0x00};
    // Starts as zeros, so the lines below need to set only the bytes that are not zero; the wider
    // fields are stored low byte first.
    std::vector<u8> header(SCRIPT_HEADER_SIZE, 0);
    header[0] = 0xFF;
    // The 8 bytes are the address of the result at frame offset 0 and x at offset 4, the same
    // places the debug table test expects for this script.
    header[2] = 8;    // parameter area
    header[6] = 20;   // stack size
    header[10] = 45;  // code size
    // Together with the next byte this is 0x0107, the value SignatureTexts expects for a bool
    // result.
    header[14] = 0x07;
    header[15] = 0x01;
    header[16] = 1;  // x: int
    header[48] = 1;
    std::vector<u8> want = header;
    want.insert(want.end(), code.begin(), code.end());
    // 50 bytes of header and 45 of code. A slip in the handwritten bytes is caught here, before it
    // could look like a fault of the compiler.
    ASSERT_EQ(want.size(), 95u);
    // The semicolon, the braces around the whole script and the spacing must leave no trace in the
    // block. The value of the closing expression becomes the result without a return statement.
    for (const char* source : {"x > 5", "x > 5;", "{ x > 5; }", "  x>5 ; "}) {
        const Result r = Compile("bool, int x", source);
        EXPECT_EQ(r.block, want) << source << "\n" << r.log;
        EXPECT_EQ(r.log, "") << source;
    }
}

// One row: signature, source -> the log (empty when it compiled quietly)
// and whether a block came out.
struct Case {
    const char* signature;
    const char* source;
    const char* log;
    bool compiles;
};

TEST_F(CompilerTest, EdgeCases)
{
    // Positions are line and column, both from 1, and often name the token at which the compiler
    // noticed the error, not the one that caused it: in "return 1;" the unexpected value is at
    // column 8 but column 9, the semicolon, is reported. The rows on redeclaring x show that
    // braces around the whole script open no new scope for names, while a block after a statement
    // does. Declarations are taken only at the start of a block, so "int j" after a statement is
    // an error.
    const Case cases[] = {
        {"bool, int x", "if x > 5 then return true;", "(1, 26): Missing return value.\r\n", false},
        {"void", "", "(1, 1): Unexpected starting token for factor.\r\n", false},
        {"void", "// nothing", "(1, 1): Unexpected starting token for factor.\r\n", false},
        {"void, int i", "Write(i); int j;", "(1, 11): Unexpected starting token for factor.\r\n", false},
        {"void", "int i = 1.5;", "(1, 9): Type int can not be constructed with this constant\r\n", false},
        {"void", "float f = 2; Write(f);", "", true},
        {"void", "return 1;", "(1, 9): Unexpected return value.\r\n", false},
        {"bool", "return;", "(1, 7): No value in return statement.\r\n", false},
        {"bool, int x", "Write(x)", "", true},
        {"void", "int i; i = 1 + 2.5;", "(1, 19): Infix operator = can not be applied.\r\n", false},
        {"void, int i, int j", "float f; f = i + j + 2.5;", "", true},
        {"void, int a, int b", "Write(a - -b);", "", true},
        {"void, int a, int b", "Write(- -b);", "(1, 9): Unexpected starting token for factor.\r\n", false},
        {"void, int a", "Write(a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a);",
         "(1, 53): Too many parameters for function.\r\n", false},
        {"void", "Write;", "(1, 6): Left bracket expected for possible function name Write\r\n", false},
        {"void", "Nothing();", "(1, 10): No matching function with name Nothing\r\n", false},
        {"void, int x, int x", "Write(x);", "<params>", false},
        {"void, int x", "int x; Write(x);", "(1, 5): Variable already declared: x\r\n", false},
        {"void, int x", "{ int x; x = 1; }", "(1, 7): Variable already declared: x\r\n", false},
        {"void, int x", "x = 1; { int x; x = 2; }", "", true},
        {"void, int x", "x = 1; return; x = 2;", "(1, 16): Code after return operator - skipped.\r\n", true},
        {"void, int x", "x;", "(1, 2): Warning: Returned value not used - removed from stack\r\n", true},
        {"void, int x", "x = 1; x;", "(1, 9): Warning: Returned value not used - removed from stack\r\n", true},
        {"void, float f", "while f do f = 1.0;", "(1, 9): float type can not be used in while-do\r\n", false},
        {"void", "break;", "(1, 1): break and continue can't be used outside of loop body\r\n", false},
        {"void, int i", "while i do { i = i - 1; break; }", "", true},
        {"void, int i", "if i then i = 1 else i = 2;", "", true},
        {"void", "x = 1;", "(1, 3): Left bracket expected for possible function name x\r\n", false},
        {"void", "Write(\"a\" + 1);", "(1, 14): Infix operator + can not be applied.\r\n", false},
        {"void", "Write((1);", "(1, 10): Right bracket or comma expected\r\n", false},
        {"void", "}", "(1, 1): Unexpected starting token for factor.\r\n", false},
        {"void, int x", "x = 1; }", "(1, 8): Closing } without correspond opening.\r\n", false},
        // The token after a statement is taken unchecked, so "Write" goes unseen:
        // before a call of one value only a warning tells, before a call of
        // two the line after fails, before a "}" the end of the script does.
        {"void", "Write(1) Write(2);", "(1, 18): Warning: Returned value not used - removed from stack\r\n", true},
        {"void", "Write(1)\nWrite(1, 2);", "(2, 8): Missing right bracket.\r\n", false},
        {"void, int x", "if x then {\n  Write(1)\n}\nWrite(2);\n", "(5, 1): Right bracket } expected.\r\n", false},
        {"void", "Write(1 @ 2);",
         "(1, 9): The token generator returned an error code (84017157). The character \"@\" at line 1, column 9"
         " belongs to no word or sign.\r\n",
         false},
        {"void", "int i; i = 1; int j;", "(1, 15): Unexpected starting token for factor.\r\n", false},
    };
    for (const Case& k : cases) {
        const Result r = Compile(k.signature, k.source);
        // The marker "<params>" stands for no real log text: such a row leaves the log unchecked
        // and tests only that no block came out.
        if (std::string(k.log) != "<params>") {
            EXPECT_EQ(r.log, k.log) << k.signature << " | " << k.source;
        }
        EXPECT_EQ(!r.block.empty(), k.compiles) << k.signature << " | " << k.source << "\n" << r.log;
    }
}

// The lexer's numbers in words, and where: the number is kept as it was,
// the position in front stays the compiler's (an open string has gone on to
// the next line by then), and the words name where the token began.
TEST_F(CompilerTest, TokenErrorsSayInWordsWhatAndWhere)
{
    const struct {
        const char* source;
        const char* log;
    } cases[] = {
        {"Write(1);\nWrite(\"abc);\nWrite(2);",
         "(3, 1): The token generator returned an error code (84017154). The string that begins at line 2, column 7"
         " has no closing \" on its line.\r\n"},
        {"Write(1);\n  Write(\"Hello, s",
         "(2, 9): The token generator returned an error code (84017154). The script ends inside the string that"
         " begins at line 2, column 9: its closing \" is missing, or the script is cut short (a TextSize too"
         " small).\r\n"},
        {"Write(\"a\\qb\");",
         "(1, 7): The token generator returned an error code (84017155). The string that begins at line 1, column 7"
         " has a \\ that starts no known escape, or one above 255.\r\n"},
        {"Write('ab');",
         "(1, 7): The token generator returned an error code (84017156). The character in single quotes at line 1,"
         " column 7 is not one character.\r\n"},
        {"Write(1); /* open",
         "(1, 9): The token generator returned an error code (84017158). A comment opened with /* is not closed"
         " with */.\r\n"},
    };
    for (const auto& k : cases) {
        const Result r = Compile("void", k.source);
        EXPECT_EQ(r.log, k.log) << k.source;
        EXPECT_TRUE(r.block.empty()) << k.source;
    }
    // The message line the editor shows is the same line.
    EXPECT_STREQ(g_ScriptRuntime.m_pCompiler->LastMessage(),
                 "(1, 9): The token generator returned an error code (84017158). A comment opened with /* is not"
                 " closed with */.");
}

// A missing ";" compiles, swallowing the call after it: the warnings of a
// compilation are kept for whoever shows them, and each compilation starts
// with none. Errors are no warnings.
TEST_F(CompilerTest, WarningsOfTheLastCompilationAreKept)
{
    CScriptCompiler* c = g_ScriptRuntime.m_pCompiler;
    const Result swallowed = Compile("void, int x", "Write(1)\nWrite(2);\nx;\nreturn;\nx = 1;");
    EXPECT_FALSE(swallowed.block.empty()) << swallowed.log;
    EXPECT_EQ(c->Warnings(), (std::vector<std::string>{
                                 "(2, 9): Warning: Returned value not used - removed from stack",
                                 "(3, 2): Warning: Returned value not used - removed from stack",
                                 "(5, 1): Code after return operator - skipped.",
                             }));
    // The same two calls with the semicolon in place give no warning, and the three kept from
    // before must be gone.
    const Result quiet = Compile("void, int x", "Write(1);\nWrite(2);");
    EXPECT_FALSE(quiet.block.empty()) << quiet.log;
    EXPECT_TRUE(c->Warnings().empty());
    // An error reaches LastMessage but not the list of warnings, so a caller cannot take an empty
    // list for success.
    const Result failed = Compile("void", "Nothing();");
    EXPECT_TRUE(failed.block.empty());
    EXPECT_TRUE(c->Warnings().empty()) << "an error is no warning";
    EXPECT_STREQ(c->LastMessage(), "(1, 10): No matching function with name Nothing");
}

TEST_F(CompilerTest, AmbiguousCallHasOneMessage)
{
    // Registering the same name with the same parameters twice is accepted; the clash appears only
    // when a call has to choose between them. The position is that of the semicolon, after the
    // whole argument list has been read. The stub is never run, since the script is only compiled.
    const u16 intArg[] = {STYPE_INT};
    auto stub = [](u8* sp, ScriptArg) { return sp; };
    ASSERT_EQ(g_ScriptRuntime.RegisterNative(stub, "Twice", 0, 1, intArg), ERR_NOERR);
    ASSERT_EQ(g_ScriptRuntime.RegisterNative(stub, "Twice", 0, 1, intArg), ERR_NOERR);
    const Result r = Compile("void", "Twice(1);");
    EXPECT_TRUE(r.block.empty());
    EXPECT_EQ(r.log, "(1, 9): Can not resolve function call for Twice\r\n");
}

TEST_F(CompilerTest, SixteenArgumentsAtMost)
{
    // The rows below count on this limit being 16, in their argument counts as well as in their
    // columns.
    u16 ints[SCRIPT_MAX_PARAMS];
    std::fill(std::begin(ints), std::end(ints), STYPE_INT);
    auto stub = [](u8* sp, ScriptArg) { return sp; };
    ASSERT_EQ(g_ScriptRuntime.RegisterNative(stub, "Sixteen", 0, SCRIPT_MAX_PARAMS, ints), ERR_NOERR);
    // "Sixteen(a, a, ..." puts argument k (from 0) at column 9 + 3k; what
    // follows n arguments starts at column 9 + 3n - 1.
    const struct {
        // With 16 arguments the last "a" is at column 9 + 45 = 54, so a semicolon or comma
        // directly after it is at 55, and an "a" after a space at 56. With 15 arguments the
        // semicolon is at 52. After the sixteenth argument anything but the right bracket gives
        // the message about too many parameters, even a semicolon; after the fifteenth the same
        // semicolon gives the ordinary one.
        int args;
        const char* after;
        const char* log;
    } cases[] = {
        {16, ");", ""},
        {16, ";", "(1, 55): Too many parameters for function.\r\n"},
        {16, ", a);", "(1, 55): Too many parameters for function.\r\n"},
        {16, " a);", "(1, 56): Too many parameters for function.\r\n"},
        {16, "\r\n  , a);", "(2, 3): Too many parameters for function.\r\n"},
        {15, ";", "(1, 52): Right bracket or comma expected\r\n"},
    };
    for (const auto& k : cases) {
        std::string source = "Sixteen(a";
        // Counts from 1 because the opening text already holds the first argument.
        for (int i = 1; i < k.args; ++i)
            source += ", a";
        source += k.after;
        const Result r = Compile("void, int a", source);
        EXPECT_EQ(r.log, k.log) << source;
        // No row here expects a mere warning, so a message in the table always means that no block
        // may come out.
        EXPECT_EQ(r.block.empty(), *k.log != 0) << source;
    }
}

TEST_F(CompilerTest, SignatureTexts)
{
    CScriptCompiler* c = g_ScriptRuntime.m_pCompiler;
    ScriptSignature sig;
    // An address adds 0x100 to the type: int is 1 and "int*" is 0x101. A result is returned
    // through an address, so a plain "int" result also reads 0x101 and "bool" 0x107, while void is
    // 0. The refused rows cover parameters without names, an unknown type, a name starting with a
    // digit, a trailing comma and a stray word.
    const struct {
        const char* text;
        bool ok;
        u16 result, count, first;
    } cases[] = {
        {"void", true, 0, 0, 0},
        {"bool, int* x, int *y", true, 0x107, 2, 0x101},
        {"  int  ,  str  s  ", true, 0x101, 1, 11},
        {"void, int, int, str", false, 0, 0, 0},
        {"long", false, 0, 0, 0},
        {"void, int 9x", false, 0, 0, 0},
        {"void, int x,", false, 0, 0, 0},
        {"void, int x y", false, 0, 0, 0},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(c->ParseSignature(&sig, k.text) != 0, k.ok) << k.text;
        // After a refusal the contents of sig are not looked at, so nothing here promises what a
        // failed parse leaves in it.
        if (!k.ok)
            continue;
        EXPECT_EQ(sig.wResultType, k.result) << k.text;
        EXPECT_EQ(sig.wParamCount, k.count) << k.text;
        if (k.count) {
            EXPECT_EQ(sig.params[0].wType, k.first) << k.text;
        }
    }
    // Sixteen parameters, p0 to p15, must pass and one more must fail. The extra one is called q,
    // so that it is refused for the number and not for a repeated name.
    std::string sixteen = "void";
    for (int i = 0; i < 16; ++i)
        sixteen += ", int p" + std::to_string(i);
    EXPECT_TRUE(c->ParseSignature(&sig, sixteen.c_str()));
    EXPECT_FALSE(c->ParseSignature(&sig, (sixteen + ", int q").c_str()));
}

TEST_F(CompilerTest, VariableReadBecomesAnAddressInPlace)
{
    // i = 7: CONS_A of i becomes PUSH_A and two NULL_INSTR; the implicit
    // return of the void value ends the code, then the body's destructors.
    const Result r = Compile("void, int i", "i = 7;");
    // The read takes 7 bytes, the address push that replaces it 5, and the two fillers make up the
    // difference. The code keeps its length, so what has already been written after it need not
    // move.
    const std::vector<u8> want = {0x18, 0x01, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x1B, 0x1B, 0x0F,
                                  0x02, 0x00, 0x07, 0x00, 0x00, 0x00, 0x0A, 0x0E, 0x00, 0x0A, 0x09, 0x00, 0x17, 0x0A, 0x09, 0x00};
    EXPECT_EQ(Code(r), want) << r.log;
    // Stack: 4 (i), +4 for the read, 0 for the address, +4 the literal.
    EXPECT_EQ(ReadU32LE(r.block.data() + 6), 12u);
}

TEST_F(CompilerTest, CastInsertedBetweenOperands)
{
    // f = i + j + 2.5: the int sum is cast before the float "+".
    const Result r = Compile("void, int i, int j", "float f; f = i + j + 2.5;");
    const std::vector<u8> code = Code(r);
    // Only this stretch is searched for, not the whole code compared: the cast must come right
    // after the int sum and before 2.5 is pushed, since it converts the value then on top of the
    // stack.
    const std::vector<u8> tail = {0x0A, 0x0B, 0x00, 0x0A, 0x0A, 0x00, 0x10, 0x03, 0x00};
    ASSERT_FALSE(code.empty()) << r.log;
    EXPECT_NE(std::search(code.begin(), code.end(), tail.begin(), tail.end()), code.end());
}

TEST_F(CompilerTest, NestingIsBounded)
{
    // 100 lies well below the limit of 256 levels and 300 above it; 20000 is there to show that
    // deep input ends in an error and not in a crash. The comparisons with 250 merely separate 100
    // from the other two, so the exact limit is not pinned down.
    for (int depth : {100, 300, 20000}) {
        const std::string parens = "Write(" + std::string(depth, '(') + "1" + std::string(depth, ')') + ");";
        const Result r = Compile("void", parens);
        EXPECT_EQ(!r.block.empty(), depth < 250) << depth;
        if (depth > 256) {
            EXPECT_NE(r.log.find("Nesting deeper than 256 levels."), std::string::npos);
        }
        std::string blocks = std::string(depth, '{') + "Write(1);" + std::string(depth, '}');
        EXPECT_EQ(!Compile("void", blocks).block.empty(), depth < 250) << depth;
        // "x = x = ... 1;" nests to the right, one level for each assignment. Whether it compiles
        // is left open.
        std::string chain = "int x; ";
        for (int i = 0; i < depth; ++i)
            chain += "x = ";
        chain += "1;";
        Compile("void", chain);  // must not exhaust the stack
        // The text looks flat, but each "if" is the else branch of the one before, so the last
        // statement lies depth levels down.
        std::string ifs;
        for (int i = 0; i < depth; ++i)
            ifs += "if true then Write(1); else ";
        ifs += "Write(2);";
        EXPECT_EQ(!Compile("void", ifs).block.empty(), depth < 250) << depth;
    }
}

TEST_F(CompilerTest, LoopsNestEightDeep)
{
    // Each "while i do " has the next loop as its body, so eight copies and a statement make eight
    // nested loops. The ninth meets a limit of its own, far below the one on general nesting.
    std::string eight, nine;
    for (int i = 0; i < 8; ++i)
        eight += "while i do ";
    nine = eight + "while i do ";
    EXPECT_FALSE(Compile("void, int i", eight + "i = 0;").block.empty());
    const Result r = Compile("void, int i", nine + "i = 0;");
    EXPECT_TRUE(r.block.empty());
    EXPECT_NE(r.log.find("Too much nested loops"), std::string::npos);
}

// One variable record of a debug table.
struct DebugVar {
    // Empty in the record of the script's result, which has no name in the source.
    std::string name;
    u16 type;
    // Counted from the start of the frame, where the result's address comes first if there is a
    // result, then the parameters, then the locals.
    u32 offset;
    u16 depth;
};

// A debug table as stored: the head (zero but for the record count at 128),
// then per record the name in 32 bytes, type, frame offset and block depth.
std::vector<u8> DebugTable(const std::vector<DebugVar>& vars)
{
    // 140 bytes of head and 40 for each record, which is 32 + 2 + 4 + 2. One variable makes 180
    // bytes, and 22 make 1,020.
    std::vector<u8> t(140 + 40 * vars.size(), 0);
    WriteU16LE(t.data() + 128, static_cast<u16>(vars.size()));
    for (size_t i = 0; i < vars.size(); ++i) {
        u8* r = t.data() + 140 + 40 * i;
        // Copies no terminator and checks no length: the zeros come from the vector, so a name may
        // have at most 31 characters to keep its closing zero, and one over 32 would run into the
        // type field.
        std::memcpy(r, vars[i].name.data(), vars[i].name.size());
        WriteU16LE(r + 32, vars[i].type);
        WriteU32LE(r + 34, vars[i].offset);
        WriteU16LE(r + 38, vars[i].depth);
    }
    return t;
}

// How a block ran on one machine, int arguments n and the result's receiver
// given: the instructions run, the error, where pc (from the code's start)
// and sp stopped, the whole stack (the locals' last values lie above sp)
// and the result.
struct Ran {
    u32 count = 0;
    ERR err = ERR_NOERR;
    i64 pc = 0, sp = 0;
    std::vector<u8> stack;
    i32 result = 0;
    // Compares every member, the whole stack included, so two runs are equal only if even the
    // leftovers above sp agree.
    bool operator==(const Ran&) const = default;
};

// Runs the block to its end on the chosen machine with n for every parameter. If the context
// refuses the block, only err is filled in and the result stays 0.
Ran RunOn(const std::vector<u8>& block, BOOL decoded, i32 n)
{
    const SRef result = ScriptArena()->Alloc(4, AK_VARS);
    // Cleared first, so a script without a result reports 0 and not what the cell held before.
    WriteU32LE(ScriptPtr(result, 4), 0);
    Ran r;
    {
        // A global switch, so it is set before the context exists and turned back on below,
        // whichever way the run went.
        g_bScriptDecoding = decoded;
        CScriptContext ctx(block.data(), static_cast<u32>(block.size()), g_ScriptRuntime.Natives());
        r.err = ctx.m_err;
        if (ctx.m_err == ERR_NOERR) {
            // The result's address goes first and the arguments after it, which puts them at frame
            // offsets 0, 4 and so on. A void script gets no address, and its first parameter is at
            // 0.
            if (ctx.m_header.wResultType)
                ScriptPushAddr(&ctx.m_pSp, result);
            for (u32 i = 0; i < ctx.m_header.wParamCount; ++i)
                ScriptPushInt(&ctx.m_pSp, n);
            r.count = ctx.Run(0xFFFFFFFF);
            r.err = ctx.m_err;
            // Taken relative to the start of the code, and sp relative to the stack's base, so
            // that runs can be compared across contexts and between blocks with and without a
            // debug table.
            r.pc = ctx.m_pPc - ctx.m_pCodeStart;
            r.sp = ctx.m_pSp - ctx.m_pStackBase;
            r.stack.assign(ctx.m_pStackBase, ctx.m_pStackBase + ctx.m_dwStackSize);
        }
        g_bScriptDecoding = TRUE;
    }
    r.result = ReadI32LE(ScriptPtr(result, 4));
    // Freed for the sake of the comparison too: the cell's address lies on the recorded stack, so
    // the next run must be given the same cell for its stack to be equal.
    ScriptArena()->Free(result);
    return r;
}

TEST_F(CompilerTest, DebugTableRecordsEachDeclaredVariable)
{
    // Declarations of int locals v1 .. vn, each the one before plus 1 (v1
    // from the argument), the last returned.
    auto chain = [](int n) {
        // For n = 2 this gives "int v1, v2; v1 = a + 1; v2 = v1 + 1; return v2;", which returns 7
        // for the argument 5. In general the result is 5 + n, hence 25 and 26 in the table.
        std::string decl = "int v1", body = "v1 = a + 1; ";
        for (int i = 2; i <= n; ++i) {
            decl += ", v" + std::to_string(i);
            body += "v" + std::to_string(i) + " = v" + std::to_string(i - 1) + " + 1; ";
        }
        return decl + "; " + body + "return v" + std::to_string(n) + ";";
    };
    auto chainVars = [](int n) {
        std::vector<DebugVar> v = {{"", STYPE_INT | STYPE_ADDR, 0, 0}, {"a", STYPE_INT, 4, 0}};
        // v1 is at offset 8, v2 at 12, up to v20 at 84. With the result and the parameter in
        // front, the cap of 22 records leaves out v21.
        for (int i = 1; i <= n && v.size() < 22; ++i)
            v.push_back({"v" + std::to_string(i), STYPE_INT, 4 + 4 * static_cast<u32>(i), 0});
        return v;
    };
    // In the nested row a starts as 5, so b is 5 and c is 6; the inner b and d become 12 and a is
    // set to 12. The loop then raises the outer b from 5 to 8, and 12 + 8 gives 20. The inner b
    // does not touch the outer one, and e is given offset 12, which c had until its block ended.
    const struct {
        const char* name;
        const char* signature;
        std::string source;
        std::vector<DebugVar> vars;
        i32 result;  // with the argument 5
    } cases[] = {
        {"no declaration", "void", "Write(1);", {}, 0},
        {"one", "void", "int i; i = 7;", {{"i", STYPE_INT, 0, 0}}, 0},
        {"result and parameter", "bool, int x", "x > 5", {{"", 0x107, 0, 0}, {"x", STYPE_INT, 4, 0}}, 0},
        // The result, the parameter and 20 locals fill the table to 1,020 bytes.
        {"22", "int, int a", chain(20), chainVars(20), 25},
        // A 23rd record would not fit into 1,024 bytes: it is left out.
        {"23", "int, int a", chain(21), chainVars(21), 26},
        // Nested blocks, a while body (a block inside its own level), a
        // name shadowed further in; a block's locals give their frame
        // places back when it ends.
        {"nested blocks", "int, int a",
         "int b; b = a; { int c; c = b + 1; { int b, d; b = c * 2; d = b; a = d; } } "
         "while b < 8 do { float e; b = b + 1; } return a + b;",
         {{"", STYPE_INT | STYPE_ADDR, 0, 0},
          {"a", STYPE_INT, 4, 0},
          {"b", STYPE_INT, 8, 0},
          {"c", STYPE_INT, 12, 1},
          {"b", STYPE_INT, 16, 2},
          {"d", STYPE_INT, 20, 2},
          {"e", STYPE_FLOAT, 12, 2}},
         20},
        {"a braced body", "void", "{ int i, a_name_of_exactly_31_characters; i = 2; }",
         {{"i", STYPE_INT, 0, 0}, {"a_name_of_exactly_31_characters", STYPE_INT, 4, 0}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_bDebugTables = FALSE;
        const Result plain = Compile(c.signature, c.source);
        m_bDebugTables = TRUE;
        const Result traced = Compile(c.signature, c.source);
        m_bDebugTables = FALSE;
        // The comparisons below step past the header of both blocks, which would be out of range
        // on an empty one.
        ASSERT_FALSE(plain.block.empty()) << plain.log;
        ASSERT_FALSE(traced.block.empty()) << traced.log;
        EXPECT_EQ(traced.log, plain.log);
        // The flag, the table, then the same code: header otherwise alike.
        const std::vector<u8> table = DebugTable(c.vars);
        std::vector<u8> want(plain.block.begin(), plain.block.begin() + SCRIPT_HEADER_SIZE);
        // Apart from this flag the header must be unchanged, so its code size does not count the
        // table. Code that looks for the first instruction has to go through ScriptCodeOffset.
        want[1] = 1;
        want.insert(want.end(), table.begin(), table.end());
        want.insert(want.end(), plain.block.begin() + SCRIPT_HEADER_SIZE, plain.block.end());
        EXPECT_EQ(traced.block, want);
        EXPECT_EQ(plain.block[1], 0);
        EXPECT_EQ(ScriptCodeOffset(traced.block.data()), SCRIPT_HEADER_SIZE + table.size());
        // Both machines run both blocks alike.
        const Ran ran = RunOn(plain.block, FALSE, 5);
        EXPECT_EQ(ran.err, ERR_NOERR);
        EXPECT_EQ(ran.result, c.result);
        EXPECT_EQ(RunOn(plain.block, TRUE, 5), ran);
        EXPECT_EQ(RunOn(traced.block, FALSE, 5), ran);
        EXPECT_EQ(RunOn(traced.block, TRUE, 5), ran);
    }
    // The record's fields at their places, as bytes.
    m_bDebugTables = TRUE;
    const Result one = Compile("void, int* count", "count = 1;");
    // Written out by hand, so that it does not lean on DebugTable above. The type is 0x0101, int
    // with the address bit, and the offset is 0 because a void script has no result in front of
    // its parameter.
    const u8 want[40] = {'c', 'o', 'u', 'n', 't', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         0,   0,   0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0x01, 0x01, 0, 0, 0, 0, 0, 0};
    // 50 bytes of header, 140 of table head and 40 for the one record end at 230, and code must
    // follow. This also keeps the reads below inside the block.
    ASSERT_GT(one.block.size(), 230u) << one.log;
    EXPECT_EQ(ReadU16LE(one.block.data() + 50 + 128), 1u);
    EXPECT_EQ(std::vector<u8>(one.block.begin() + 190, one.block.begin() + 230), std::vector<u8>(want, want + 40));
}

}  // namespace
