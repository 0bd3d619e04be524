/*
 * Checks the script compiler's tables: which names and types are accepted, which overload a call
 * resolves to and at what cost, and how operators and tokens are numbered. The fixture starts the
 * global runtime before a test and stops it after, and the tests work on the compiler that this
 * runtime owns. For the loader, the live tables are written out as ini text and read back into a
 * second compiler, which must end up with equal records and an equal dump. The same text, damaged
 * in one place at a time, then has to give the matching error code and message.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/runtime.h"
#include "srclib/core/debug.h"
#include "srclib/data/hashini.h"
#include "support/vecfile.h"

namespace {

// A is a flag and not a type of its own: INT + A is the type int*. Adding works only while the
// flag is not yet set in the type.
constexpr u16 INT = STYPE_INT, FLT = STYPE_FLOAT, BOOLT = STYPE_BOOL, PSTR = STYPE_PSTR, STR = STYPE_STR,
              A = STYPE_ADDR;

// Gives RegisterNative something to point at. The tests only resolve calls to it, so handing back
// the stack pointer unchanged is enough.
u8* Stub(u8* sp, ScriptArg) { return sp; }

// The runtime is one global object, so natives that a test registers must not reach the next test;
// a Start and Stop around each one takes care of that. The compiler pointer is borrowed from the
// runtime and is valid only until TearDown.
class TablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failure here ends SetUp and skips the test body, so no test runs with a null compiler.
        // TearDown still runs.
        ASSERT_EQ(g_ScriptRuntime.Start(nullptr, 0), ERR_NOERR);
        c = g_ScriptRuntime.m_pCompiler;
        c->SetLog(nullptr);
    }
    void TearDown() override { g_ScriptRuntime.Stop(); }

    // Describes a call in the same record type that the function table uses, so that the two can
    // be matched. A result of 0 means that no result type is given. Neither the name nor the
    // argument count is checked against the size of its array, so callers keep both small.
    ScriptFuncInfo Call(const char* name, std::vector<u16> args, u16 result = 0)
    {
        ScriptFuncInfo f;
        // Fields that are not set below would otherwise hold whatever was on the stack.
        std::memset(&f, 0, sizeof(f));
        std::strcpy(f.szName, name);
        f.wArgCount = static_cast<u16>(args.size());
        for (u32 i = 0; i < args.size(); ++i)
            f.wArgTypes[i] = args[i];
        f.wResultType = result;
        return f;
    }
    CScriptCompiler* c = nullptr;
};

// Blanks are allowed after a name but not inside it, and the longest valid name has 31 characters.
TEST_F(TablesTest, NamesAndTypes)
{
    const struct {
        std::string text;
        bool valid;
    } names[] = {{"a", true},  {"_x1", true}, {"x  ", true}, {"1x", false}, {"x y", false}, {"", false},
                 {"x-", false}, {std::string(31, 'n'), true}};
    for (const auto& n : names)
        EXPECT_EQ(IsValidScriptName(n.text.c_str()) != 0, n.valid) << n.text;
    EXPECT_FALSE(IsValidScriptName(std::string(32, 'n').c_str()));

    // Starts as TRUE so that the FALSE expected for "int" proves the lookup writes the flag.
    BOOL addr = TRUE;
    ASSERT_NE(c->FindType("int", &addr), nullptr);
    EXPECT_FALSE(addr);
    ASSERT_NE(c->FindType("int*", &addr), nullptr);
    EXPECT_TRUE(addr);
    // One star is the limit, and the name must match whole and in its exact case.
    EXPECT_EQ(c->FindType("int**", &addr), nullptr);
    EXPECT_EQ(c->FindType("in", &addr), nullptr);
    EXPECT_EQ(c->FindType("Int", &addr), nullptr);
}

TEST_F(TablesTest, OverloadResolution)
{
    // One entry for each argument and one more for the result, which comes directly after the last
    // argument in use.
    u32 conv[SCRIPT_MAX_PARAMS + 1];
    // int + float: the float "+" with the int cast (cost 30).
    ScriptFuncInfo call = Call("+", {INT, FLT});
    const ScriptFuncInfo* f = c->ResolveFunction(&call, FALSE, conv);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->wNative, 27);
    // The entry is the number of the native that does the cast: 10 turns int into float. The
    // second argument already fits, so the total cost is 30 + 0.
    EXPECT_EQ(conv[0], 10u);
    EXPECT_EQ(conv[1], CONV_NONE);
    EXPECT_EQ(c->MatchCost(&call, f, FALSE, conv), 30);
    // float = int has no candidate: no cast from float to int.
    call = Call("=", {INT + A, FLT});
    EXPECT_EQ(c->ResolveFunction(&call, FALSE, conv), nullptr);
    // An address where a value is wanted: take the value, 10.
    call = Call("+", {INT + A, INT});
    f = c->ResolveFunction(&call, FALSE, conv);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->wNative, 11);
    EXPECT_EQ(conv[0], CONV_TAKEVALUE);
    // The conversions are optional: with a null array only the cost is worked out.
    EXPECT_EQ(c->MatchCost(&call, f, FALSE, nullptr), 10);
    // A value where an address is wanted: make an address, 10.
    call = Call("=", {INT, INT});
    f = c->ResolveFunction(&call, FALSE, conv);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->wNative, 14);
    EXPECT_EQ(conv[0], CONV_MAKEADDR);
    // Wanted results: a cast of the result, or none possible.
    call = Call("+", {INT, INT}, FLT);
    f = c->ResolveFunction(&call, TRUE, conv);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(c->MatchCost(&call, f, TRUE, conv), 30);
    // The call has two arguments, at 0 and 1, so index 2 is the cast of the result from int to
    // float.
    EXPECT_EQ(conv[2], 10u);
    call = Call("Write", {INT}, INT);
    // Write returns nothing, and there is no cast from nothing to int. The same call without a
    // wanted result would not fail for this reason.
    EXPECT_EQ(c->ResolveFunction(&call, TRUE, conv), nullptr);
    // An argument without a value never matches; casts never chain.
    call = Call("Write", {0});
    EXPECT_EQ(c->ResolveFunction(&call, FALSE, conv), nullptr);
    call = Call("StrCmp", {BOOLT, STR});  // bool -> pstr -> str would need two casts
    EXPECT_EQ(c->ResolveFunction(&call, FALSE, conv), nullptr);

    EXPECT_EQ(c->CallStackDelta(c->FindFunction(14)), -8);
    EXPECT_EQ(c->CallStackDelta(c->FindFunction(17)), -7);
    EXPECT_EQ(c->CallStackDelta(c->FindFunction(21)), 4);
    // Lookup goes by native number and not by table position: 7 is the int constructor and has no
    // function record, while 92 is found although the table holds just 60 functions.
    EXPECT_EQ(c->FindFunction(7), nullptr);
    EXPECT_STREQ(c->FindFunction(92)->szName, "DumpCode");
    call = Call("-", {FLT});
    // One argument picks the prefix "-" for float. An exact search allows no casts, so once the
    // result counts too, asking for int finds nothing.
    EXPECT_EQ(c->FindExactFunction(&call, FALSE)->wNative, 29);
    call = Call("-", {FLT}, INT);
    EXPECT_EQ(c->FindExactFunction(&call, TRUE), nullptr);
}

// A tie at the lowest cost makes the call fail with a message, but a candidate registered later
// with a lower cost settles it.
TEST_F(TablesTest, AmbiguousCallsAreReportedUnlessACheaperOneFollows)
{
    testsupport::CVecFile log;
    c->SetLog(&log);
    CScriptRuntime& rt = g_ScriptRuntime;
    const u16 pstrArg[] = {PSTR};
    const u16 intArg[] = {INT};
    ASSERT_EQ(rt.RegisterNative(Stub, "Amb", 0, 1, pstrArg), ERR_NOERR);
    ASSERT_EQ(rt.RegisterNative(Stub, "Amb", 0, 1, intArg), ERR_NOERR);
    // bool -> pstr costs 50, bool -> int 15: no tie.
    ScriptFuncInfo call = Call("Amb", {BOOLT});
    EXPECT_NE(c->ResolveFunction(&call, FALSE, nullptr), nullptr);
    // Registering the same name and argument twice is accepted; the clash shows up only when a
    // call is resolved. Both candidates cost 15 for a bool, so neither wins.
    ASSERT_EQ(rt.RegisterNative(Stub, "Tie", 0, 1, intArg), ERR_NOERR);
    ASSERT_EQ(rt.RegisterNative(Stub, "Tie", 0, 1, intArg), ERR_NOERR);
    call = Call("Tie", {BOOLT});
    EXPECT_EQ(c->ResolveFunction(&call, FALSE, nullptr), nullptr);
    // Comparing the whole log also shows that resolving "Amb" wrote nothing.
    EXPECT_EQ(std::string(log.data.begin(), log.data.end()), "(0, 0): Can not resolve function call for Tie\r\n");
    const u16 boolArg[] = {BOOLT};
    // This one takes the bool as it is, at cost 0, which beats the two that tie at 15.
    ASSERT_EQ(rt.RegisterNative(Stub, "Tie", 0, 1, boolArg), ERR_NOERR);
    const ScriptFuncInfo* f = c->ResolveFunction(&call, FALSE, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->wArgTypes[0], BOOLT);
    // The log is a local of this test while the compiler lives until TearDown, so it must be
    // detached before it goes out of scope.
    c->SetLog(nullptr);
}

TEST_F(TablesTest, OperatorVariantsAndTokenTable)
{
    // The token of "-" names the first "-" record: the prefix one.
    i32 minus = -1;
    // The table ends at an entry with a null text. An operator's token is TOK_OPERATOR plus its
    // index in m_ops, so "-" with 0x40004 gives index 4, and its infix record follows at 5.
    for (const ScriptTokenEntry* e = c->m_pTokenTable; e->pszText; ++e)
        if (std::strcmp(e->pszText, "-") == 0)
            minus = static_cast<i32>(e->dwId - TOK_OPERATOR);
    ASSERT_GE(minus, 0);
    EXPECT_EQ(c->m_ops[minus].btKind, OPK_PREFIX);
    const i32 infix = c->FindOperatorVariant(minus, OPK_INFIX, 2);
    ASSERT_EQ(infix, minus + 1);
    EXPECT_EQ(c->m_ops[infix].btPriority, 2);
    // The priority has to fit as well as the symbol and the kind: infix "-" has 2, so asking for 3
    // finds nothing.
    EXPECT_EQ(c->FindOperatorVariant(minus, OPK_INFIX, 3), -1);
    EXPECT_EQ(c->FindOperatorVariant(minus, OPK_PREFIX, 1), minus);

    // Fixed entries, type names by id, distinct symbols, "]" after "[".
    std::vector<std::pair<std::string, u32>> table;
    for (const ScriptTokenEntry* e = c->m_pTokenTable; e->pszText; ++e)
        table.emplace_back(e->pszText, e->dwId);
    // 17 fixed words, 7 type names, 14 distinct operator symbols and the closing "]". There are 16
    // operator records, but a symbol with several records gets a single token, that of its first
    // record.
    ASSERT_EQ(table.size(), 17u + 7u + 14u + 1u);
    EXPECT_EQ(table[0], std::make_pair(std::string("."), 0x20001u));
    EXPECT_EQ(table[16], std::make_pair(std::string("continue"), 0x20015u));
    EXPECT_EQ(table[17], std::make_pair(std::string("int"), 0x80001u));
    EXPECT_EQ(table[23], std::make_pair(std::string("str"), 0x8000Bu));
    EXPECT_EQ(table[24], std::make_pair(std::string("&&"), 0x40000u));
    EXPECT_EQ(table[26], std::make_pair(std::string("+"), 0x40002u));
    EXPECT_EQ(table[27], std::make_pair(std::string("-"), 0x40004u));
    EXPECT_EQ(table[36], std::make_pair(std::string("["), 0x4000Eu));
    // "]" carries the index of "[", 0x0E, under a different class, which ties the closing token to
    // its operator.
    EXPECT_EQ(table[37], std::make_pair(std::string("]"), 0x10000Eu));
    EXPECT_EQ(table[38], std::make_pair(std::string("||"), 0x4000Fu));
    EXPECT_EQ(c->m_dwAssignToken, 0x40009u);
}

// Writes the registered tables in the definition's ini form.
std::string IniOf(CScriptCompiler* c)
{
    std::string s = "[BaseTypes]\nMaxUserTypes = " + std::to_string(c->m_dwTypeLimit) + "\n";
    // The order must follow the indexes of m_constConstr.
    const char* keys[4] = {"IntConst", "FloatConst", "StrConst", "BoolConst"};
    for (u32 i = 0; i < 4; ++i)
        s += std::string(keys[i]) + " = " + std::to_string(c->m_constConstr[i].wNative) + ", " +
             c->TypeOf(c->m_constConstr[i].wType)->szName + "\n";
    auto typeName = [&](u16 t) {
        return std::string(c->TypeOf(t)->szName) + ((t & STYPE_ADDR) ? "*" : "");
    };
    // Type and function sections are collected here while their list sections are still being
    // written, and are appended at the end.
    std::string sections;
    s += "[DataTypes]\n";
    // Id 0 stands for no type, so ids run from 1 to one below the limit. A slot with an empty name
    // is unused.
    for (u32 id = 1; id < c->m_dwTypeLimit; ++id) {
        const ScriptTypeInfo& t = c->m_pTypes[id];
        if (!t.szName[0])
            continue;
        s += std::string(t.szName) + " = 1\n";
        sections += "[" + std::string(t.szName) + "]\nTypeID = " + std::to_string(id) + "\nSize = " +
                    std::to_string(t.wSize) + "\nVoidConstr = " + std::to_string(t.wVoidConstr) +
                    "\nAddrConstr = " + std::to_string(t.wAddrConstr) + "\nDestr = " + std::to_string(t.wDestr) + "\n";
        // Left out when zero, as this key is optional. The constructor and destructor keys are
        // always written, because the loader refuses a type without them.
        if (t.wIsTrue)
            sections += "IsTrue = " + std::to_string(t.wIsTrue) + "\n";
        // Keys count from 1 and hold target, native and weight, as in "Cast1 = float, 10, 30".
        for (u32 k = 0; k < t.wCastCount; ++k)
            sections += "Cast" + std::to_string(k + 1) + " = " + typeName(t.casts[k].wTarget) + ", " +
                        std::to_string(t.casts[k].wNative) + ", " + std::to_string(t.casts[k].wWeight) + "\n";
    }
    s += "[Operators]\n";
    for (u32 i = 0; i < c->m_wOpCount; ++i) {
        const ScriptOperatorInfo& op = c->m_ops[i];
        if (op.btKind == OPK_INDEX)
            continue;  // the ini form has no index operators
        // The key is made of kind and priority, so infix "-" is written as 2 = "-", and a key may
        // occur more than once. Records are written in table order, which the loaded table has to
        // repeat.
        s += std::string(op.btKind == OPK_PREFIX ? "pref" : op.btKind == OPK_POSTFIX ? "postf" : "") +
             std::to_string(op.btPriority) + " = \"" + op.szSymbol + "\"\n";
        // Only right associativity is written; a priority without such a line is read as left.
        if (op.btAssoc == OPA_RIGHT)
            s += "assoc" + std::to_string(op.btPriority) + " = right\n";
    }
    // Fixed text, not taken from the compiler: it gives the loader one plain and one address type
    // to read.
    s += "[GlobalVars]\nCounter = 200, int\nName = 201, str*\n";
    s += "[Functions]\n";
    for (u32 i = 0; i < c->m_dwFuncCount; ++i) {
        const ScriptFuncInfo& f = c->m_pFuncs[i];
        // Overloads share a name, so sections are called F0, F1 and so on, and the real name goes
        // into the Name key.
        const std::string sec = "F" + std::to_string(i);
        s += sec + " = 1\n";
        sections += "[" + sec + "]\nIndex = " + std::to_string(f.wNative) + "\nName = " + f.szName +
                    "\nResult = " + (f.wResultType ? typeName(f.wResultType) : std::string("void")) + "\n";
        for (u32 a = 0; a < f.wArgCount; ++a)
            sections += "Arg" + std::to_string(a + 1) + " = " + typeName(f.wArgTypes[a]) + "\n";
    }
    return s + sections;
}

// Builds a compiler from ini text and hands it to the caller, also when loading failed, so that
// its tables can be looked at. The ini and the file are gone on return, so the compiler may be
// used only for what it has taken from them.
ERR LoadText(const std::string& text, std::unique_ptr<CScriptCompiler>* out)
{
    CHashIni ini(16, 64);
    testsupport::CVecFile file(std::vector<u8>(text.begin(), text.end()));
    // EXPECT and not ASSERT, since ASSERT needs a function that returns void.
    EXPECT_EQ(ini.Read(&file), ERR_NOERR);
    *out = std::make_unique<CScriptCompiler>(&ini);
    return (*out)->m_err;
}

TEST_F(TablesTest, DefinitionIniLoadsToTheSameTables)
{
    const std::string text = IniOf(c);
    std::unique_ptr<CScriptCompiler> d;
    ASSERT_EQ(LoadText(text, &d), ERR_NOERR) << g_chDebugBuf;
    ASSERT_EQ(d->m_dwTypeLimit, c->m_dwTypeLimit);
    // Whole records are compared byte by byte, so unused array entries and the bytes behind a
    // name's end must match too.
    for (u32 id = 1; id < c->m_dwTypeLimit; ++id)
        EXPECT_EQ(std::memcmp(&d->m_pTypes[id], &c->m_pTypes[id], sizeof(ScriptTypeInfo)), 0) << id;
    ASSERT_EQ(d->m_dwFuncCount, c->m_dwFuncCount);
    for (u32 i = 0; i < c->m_dwFuncCount; ++i)
        EXPECT_EQ(std::memcmp(&d->m_pFuncs[i], &c->m_pFuncs[i], sizeof(ScriptFuncInfo)), 0) << i;
    // One less, because the index operator has no ini form; j below therefore moves on only for
    // records that were compared.
    ASSERT_EQ(d->m_wOpCount, c->m_wOpCount - 1);
    for (u32 i = 0, j = 0; i < c->m_wOpCount; ++i) {
        if (c->m_ops[i].btKind == OPK_INDEX)
            continue;
        EXPECT_EQ(std::memcmp(&d->m_ops[j++], &c->m_ops[i], sizeof(ScriptOperatorInfo)), 0) << i;
    }
    EXPECT_EQ(std::memcmp(d->m_constConstr, c->m_constConstr, sizeof(c->m_constConstr)), 0);
    EXPECT_EQ(d->m_btHighestPriority, 10);
    const ScriptGlobalInfo* g = d->FindGlobal("Name", FALSE);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->wSlot, 201);
    EXPECT_EQ(g->wType, STR + A);

    // The dump of both is the same text.
    testsupport::CVecFile a, b;
    c->DumpTables(&a);
    d->DumpTables(&b);
    const std::string dump(a.data.begin(), a.data.end());
    std::string other(b.data.begin(), b.data.end());
    const size_t ops = other.find("Operators count = 15\r\n");  // without the index operator
    ASSERT_NE(ops, std::string::npos);
    // Replaces the 20 characters of the count text and leaves the line end alone, so that the rest
    // of the two dumps can be compared as it is.
    other.replace(ops, 20, "Operators count = 16");
    EXPECT_EQ(dump, other);
    // Fixed text catches a mistake that both dumps would share and the comparison could not show.
    EXPECT_NE(dump.find("Types max count = 20\r\nName:int ID:1 Size:4\r\nConstr: void=7 addr=8 Destr=9 IsTrue=6\r\n"
                        "Cast1: type=3 func=10 weight=30\r\n"),
              std::string::npos);
    EXPECT_NE(dump.find("Operators count = 16\r\nFunctions count = 60\r\n"), std::string::npos);
    EXPECT_NE(dump.find("Name:DumpCode Idx:92 RetTypeID:0 ParCount:1\r\n"), std::string::npos);
}

TEST_F(TablesTest, BrokenDefinitionsGiveTheirErrors)
{
    const std::string good = IniOf(c);
    // Changes the first match only. Search texts that end in a newline take out a whole line, or
    // keep a number from matching the start of a longer one.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    // Each text has a single fault, so the first error met is the one expected. The limit is 20,
    // so TypeID 20 is just out of range, while TypeID 1 is in range but already belongs to int.
    const struct {
        std::string text;
        ERR err;
        const char* message;
    } cases[] = {
        {"", NOSECTION, "Required section BaseTypes not available.\n"},
        {replace("MaxUserTypes = 20", "X = 1"), NOKEY, "MaxUserTypes key in BaseTypes section is required.\n"},
        {replace("MaxUserTypes = 20", "MaxUserTypes = many"), BADKEYVAL, "MaxUserTypes key have invalid value.\n"},
        {replace("[DataTypes]", "[Other]"), NOSECTION, "Required section DataTypes not available.\n"},
        {replace("[DataTypes]\n", "[DataTypes]\n9bad = 1\n"), BADKEYVAL, "Invalid type name.\n"},
        {replace("[DataTypes]\n", "[DataTypes]\nnone = 1\n"), NOSECTION, "Type section not available.\n"},
        {replace("TypeID = 3\n", ""), NOKEY, "Missing TypeID key.\n"},
        {replace("TypeID = 3\n", "TypeID = 20\n"), BADKEYVAL, "Invalid type ID.\n"},
        {replace("TypeID = 3\n", "TypeID = 1\n"), BADKEYVAL, "Type ID duplicates.\n"},
        {replace("Size = 8\n", ""), NOKEY, "Required key Size in type section not available.\n"},
        {replace("Size = 8\n", "Size = 0\n"), BADKEYVAL, "Value of Size key incorrect.\n"},
        {replace("VoidConstr = 24\n", ""), NOKEY, "VoidConstr key is required for all types.\n"},
        {replace("AddrConstr = 25\n", ""), NOKEY, "AddrConstr key is required for all types.\n"},
        {replace("Destr = 26\n", ""), NOKEY, "Destr key is required for all types.\n"},
        {replace("Cast1 = float, 10", "Cast1 = double, 10"), BADKEYVAL, "Incorrect cast target type.\n"},
        {replace("Cast1 = float, 10, 30", "Cast1 = float"), BADKEYVAL, "Incorrect cast info: no function index.\n"},
        {replace("Cast1 = float, 10", "Cast1 = float, x10"), BADKEYVAL, "Incorrect cast info: bad function index.\n"},
        {replace("StrConst = 4, str\n", ""), NOKEY, "Required key StrConst in BaseTypes section not available.\n"},
        {replace("BoolConst = 5, bool", "BoolConst = 5, boolean"), BADKEYVAL,
         "Incorrect key BoolConst in BaseTypes section.\n"},
        {replace("[Operators]", "[Ops]"), NOSECTION, "Operators section is required.\n"},
        {replace("[Operators]\n", "[Operators]\nprefx = \"~\"\n"), BADKEYVAL, "Invalid operators key.\n"},
        {replace("[Operators]\n", "[Operators]\n1 = ~\n"), BADKEYVAL, "Operator symbol must be quoted.\n"},
        {replace("[Operators]\n", "[Operators]\n1 = \"ABCDEFGH\"\n"), BADKEYVAL, "Too long operator symbol.\n"},
        {replace("[Operators]\n", "[Operators]\n1 = \"~\" x\n"), BADKEYVAL, "Invalid symbol after quoted op symbol.\n"},
        {replace("Counter = 200, int", "9Counter = 200, int"), BADKEYVAL, "Invalid name for global variable.\n"},
        {replace("Counter = 200, int", "Counter = 200, long"), BADKEYVAL, "Invalid type name for global variable.\n"},
        {replace("Counter = 200, int", "Counter = int"), NOKEY, "Global variable index missing.\n"},
        {replace("Counter = 200, int", "Counter = 5000, int"), BADKEYVAL, "Global variable index incorrect.\n"},
        {replace("[Functions]", "[Funcs]"), NOSECTION, "Required section Functions not available.\n"},
        {replace("[Functions]\n", "[Functions]\nNoSuch = 1\n"), NOSECTION,
         "Function definition section not available.\n"},
        {replace("Name = rand\nResult = int", "Name = rand\nResult = long"), BADKEYVAL, "Invalid return type name.\n"},
        {replace("Name = rand\nResult = int\n", "Name = rand\n"), NOKEY, "Result key is required for functions.\n"},
        {replace("Index = 21\n", ""), NOKEY, "Index key is required for functions.\n"},
        {replace("Name = Write\nResult = void\nArg1 = int", "Name = Write\nResult = void\nArg1 = long"), BADKEYVAL,
         "Invalid argument type name.\n"},
    };
    for (const auto& k : cases) {
        std::unique_ptr<CScriptCompiler> d;
        // Cleared so that a message left by the case before cannot pass for this one's.
        g_chDebugBuf[0] = 0;
        EXPECT_EQ(LoadText(k.text, &d), k.err) << k.message;
        // Many faults share an error code, so only the message shows that the intended check was
        // the one that failed.
        EXPECT_STREQ(g_chDebugBuf, k.message);
    }
    // A definition without "=" cannot make its token table.
    std::unique_ptr<CScriptCompiler> d;
    // The associativity line goes together with its operator, so that the missing "=" is the only
    // fault.
    EXPECT_EQ(LoadText(replace("10 = \"=\"\nassoc10 = right\n", ""), &d), BADKEYVAL);
}

}  // namespace
