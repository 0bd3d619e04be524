/*
 * Starts the global script runtime and checks the tables it fills: native slots, functions, types,
 * casts, operators and variables. Registrations go through the runtime, which gives natives their
 * slot indexes and passes names and types on to its compiler, where the tests look them up. Start
 * and Stop bracket this state; the compiler and the log exist only between them, so each test
 * starts the runtime itself and the fixtures stop it. One test compares the built-ins with a fixed
 * table, and others push the registries to their limits or check when the log is saved.
 */
#include "script/runtime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/filelayer.h"

namespace {

// Short names that keep the tables below readable. A is added to a type to mark its address, so
// INT + A stands for the address of an int.
constexpr u16 INT = STYPE_INT, FLT = STYPE_FLOAT, PT = STYPE_TPOINT, BOOLT = STYPE_BOOL, RC = STYPE_TRECT,
              PSTR = STYPE_PSTR, STR = STYPE_STR, A = STYPE_ADDR;

// Starts the runtime for one test and stops it after.
class RuntimeTest : public ::testing::Test {
protected:
    // The runtime is global, so whatever a test leaves registered would show up in the next one.
    // This also runs after a failed Start or a Stop made by the test itself.
    void TearDown() override { g_ScriptRuntime.Stop(); }
    CScriptRuntime& rt = g_ScriptRuntime;
};

// Serves only as a target for registrations. It returns the stack pointer unchanged, whatever
// arguments and result it was registered with.
u8* Stub(u8* sp, ScriptArg) { return sp; }

// Two game-like registrars at their index bases; their stamps make the
// system's total with the built-ins.
u32 Second(CScriptRuntime* r)
{
    // Must precede the registration: the next native takes this index, and the slots skipped stay
    // free.
    r->SetFirstNativeIndex(200);
    const u16 args[] = {INT};
    r->RegisterNative(Stub, "GameTwo", 0, 1, args);
    // The stamps add up in Start: 1440 for the built-ins, 1443 here and 1413 from First make 4296.
    return 1443;
}
u32 First(CScriptRuntime* r)
{
    r->SetFirstNativeIndex(300);
    r->RegisterOperator("&", 1, OPK_INFIX, OPA_LEFT);
    r->RegisterNative(Stub, "GameOne", INT, 0, nullptr);
    return 1413;
}
// Ignores the refused registration, registers a valid native after it and returns normally. Start
// must fail all the same, so the refusal has to be remembered by the runtime.
u32 Refusing(CScriptRuntime* r)
{
    r->RegisterNative(Stub, "Bad", 2, 0, nullptr);  // no type 2
    r->RegisterNative(Stub, "Good", 0, 0, nullptr);
    return 1;
}

// Runs one runtime through two full cycles. The first shows what the built-ins take up and that
// Stop clears it; the second adds registrars and must not be affected by the first.
TEST_F(RuntimeTest, BuiltinsAloneAndWithGameRegistrars)
{
    ASSERT_EQ(rt.Start(nullptr, 0), ERR_NOERR);
    EXPECT_EQ(rt.m_dwStamp, 1440u);
    EXPECT_EQ(rt.NativeCount(), 93);
    for (u32 i = 0; i < 93; ++i)
        EXPECT_NE(rt.Slot(i)->btKind, NATIVE_FREE) << i;
    for (u32 i = 93; i < SCRIPT_NATIVES; ++i)
        ASSERT_EQ(rt.Slot(i)->btKind, NATIVE_FREE) << i;
    ASSERT_NE(g_pScriptLog, nullptr);
    EXPECT_EQ(rt.m_pCompiler->m_btHighestPriority, 10);
    rt.Stop();
    EXPECT_EQ(rt.m_pCompiler, nullptr);
    EXPECT_EQ(g_pScriptLog, nullptr);
    // An index the built-ins had filled, so a free slot here shows that Stop empties the table.
    EXPECT_EQ(rt.Slot(5)->btKind, NATIVE_FREE);

    // Called in array order. Second moves the index to 200 and First on to 300, so the index only
    // goes up.
    const ScriptRegistrar regs[] = {Second, First};
    ASSERT_EQ(rt.Start(regs, 2), ERR_NOERR);
    EXPECT_EQ(rt.m_dwStamp, 4296u);
    for (u32 i = 93; i < 200; ++i)
        ASSERT_EQ(rt.Slot(i)->btKind, NATIVE_FREE) << i;
    EXPECT_EQ(rt.m_pCompiler->FindFunction(200)->szName, std::string("GameTwo"));
    EXPECT_EQ(rt.m_pCompiler->FindFunction(300)->szName, std::string("GameOne"));
    // One past the highest index used, not the number of natives registered: the free slots in the
    // gaps count too.
    EXPECT_EQ(rt.NativeCount(), 301);
    // Sizes in bytes: GameTwo takes one int argument, GameOne returns an int.
    EXPECT_EQ(rt.Slot(200)->wPopped, 4);
    EXPECT_EQ(rt.Slot(300)->wPushed, 4);
}

TEST_F(RuntimeTest, RefusedRegistrationOrMissingAssignmentFailsStart)
{
    const ScriptRegistrar bad[] = {Refusing};
    // The start as a whole fails and the compiler is taken down again, rather than leaving a
    // runtime with some natives missing.
    EXPECT_EQ(rt.Start(bad, 1), BADPARAMS);
    EXPECT_EQ(rt.m_pCompiler, nullptr);
    // A second start after the failure works.
    ASSERT_EQ(rt.Start(nullptr, 0), ERR_NOERR);

    // The token table needs an "=".
    CScriptCompiler bare;
    // Filled by hand and separate from the runtime's compiler, since the built-ins would bring
    // their own "=".
    bare.m_dwTypeLimit = 0;
    bare.m_ops[0] = {"+", 2, OPK_INFIX, OPA_LEFT};
    bare.m_wOpCount = 1;
    bare.BuildTokenTable();
    EXPECT_EQ(bare.m_err, BADKEYVAL);
}

// The golden table: every named native with its index, result and
// arguments, in registration order.
struct GoldenFunc {
    // One expected entry of the compiler's function table. A result of 0 means the native returns
    // nothing.
    u16 index;
    const char* name;
    u16 result;
    std::vector<u16> args;
};
// The gaps in the indexes belong to natives without a name: constructors, destructors, truth tests
// and casts, which use slots but have no entry in the function table. 24 to 26 are those of float,
// for example. A built-in added in the middle shifts the indexes after it, here and in the type
// table below.
const std::vector<GoldenFunc>& Golden()
{
    static const std::vector<GoldenFunc> g = {
        {11, "+", INT, {INT, INT}},       {12, "-", INT, {INT, INT}},      {13, "-", INT, {INT}},
        {14, "=", 0, {INT + A, INT}},     {15, "*", INT, {INT, INT}},      {16, "/", INT, {INT, INT}},
        {17, "==", BOOLT, {INT, INT}},    {18, "<>", BOOLT, {INT, INT}},   {19, "<", BOOLT, {INT, INT}},
        {20, ">", BOOLT, {INT, INT}},     {21, "rand", INT, {}},           {22, "Write", 0, {INT}},
        {23, "[", INT, {INT, INT}},       {27, "+", FLT, {FLT, FLT}},      {28, "-", FLT, {FLT, FLT}},
        {29, "-", FLT, {FLT}},            {30, "=", 0, {FLT + A, FLT}},    {31, "*", FLT, {FLT, FLT}},
        {32, "/", FLT, {FLT, FLT}},       {33, "==", BOOLT, {FLT, FLT}},   {34, "<>", BOOLT, {FLT, FLT}},
        {35, "<", BOOLT, {FLT, FLT}},     {36, ">", BOOLT, {FLT, FLT}},    {37, "Write", 0, {FLT}},
        {44, "=", 0, {BOOLT + A, BOOLT}}, {45, "NOT", BOOLT, {BOOLT}},     {46, "&&", BOOLT, {BOOLT, BOOLT}},
        {47, "||", BOOLT, {BOOLT, BOOLT}}, {48, "XOR", BOOLT, {BOOLT, BOOLT}}, {56, "Write", 0, {PSTR}},
        {57, "=", 0, {PSTR + A, PSTR}},   {58, "Write", 0, {STR}},         {59, "=", 0, {STR + A, STR}},
        {60, "StrCmp", INT, {STR, STR}},  {61, "StrICmp", INT, {STR, STR}}, {62, "==", BOOLT, {STR, STR}},
        {63, "<>", BOOLT, {STR, STR}},    {64, "+", STR, {STR, STR}},      {65, "StrCat", 0, {STR + A, STR}},
        {66, "FindChrPos", INT, {STR, INT}}, {67, "GetChr", INT, {STR, INT}}, {68, "IsNull", BOOLT, {STR}},
        {69, "ToUpper", 0, {STR + A}},    {70, "ToLower", 0, {STR + A}},   {77, "ptGetX", INT, {PT}},
        {78, "ptGetY", INT, {PT}},        {79, "ptSet", 0, {PT + A, INT, INT}}, {80, "ptInRect", BOOLT, {PT, RC}},
        {81, "rcLeft", INT, {RC}},        {82, "rcTop", INT, {RC}},        {83, "rcRight", INT, {RC}},
        {84, "rcBottom", INT, {RC}},      {85, "rcSet", 0, {RC + A, INT, INT, INT, INT}},
        {86, "rcIntersect", RC, {RC, RC}}, {87, "rcAdd", RC, {RC, RC}},    {88, "rcGetCenter", PT, {RC}},
        {89, "=", 0, {PT + A, PT}},       {90, "=", 0, {RC + A, RC}},      {91, "DumpStack", 0, {}},
        {92, "DumpCode", 0, {INT}},
    };
    return g;
}

// Expected data of one type: its id, name and size in bytes, the slot indexes of its constructors,
// destructor and truth test, and its casts as target type, native and weight. isTrue is 0 for
// types without a truth test.
struct GoldenType {
    u16 id;
    const char* name;
    u16 size, voidC, addrC, destr, isTrue;
    std::vector<ScriptCast> casts;
};

TEST_F(RuntimeTest, RegisteredTablesEqualTheGoldenTable)
{
    ASSERT_EQ(rt.Start(nullptr, 0), ERR_NOERR);
    CScriptCompiler* c = rt.m_pCompiler;
    // Fatal, because the loop below uses the same index for both tables.
    ASSERT_EQ(c->m_dwFuncCount, Golden().size());
    for (u32 i = 0; i < Golden().size(); ++i) {
        const GoldenFunc& g = Golden()[i];
        const ScriptFuncInfo& f = c->m_pFuncs[i];
        EXPECT_EQ(f.wNative, g.index) << i;
        EXPECT_STREQ(f.szName, g.name) << g.index;
        EXPECT_EQ(f.wResultType, g.result) << g.index;
        ASSERT_EQ(f.wArgCount, g.args.size()) << g.index;
        for (u32 a = 0; a < g.args.size(); ++a)
            EXPECT_EQ(f.wArgTypes[a], g.args[a]) << g.index;
    }
    // The int row reads: 4 bytes, unnamed natives in slots 6 to 9, and a cast to float by native
    // 10 with weight 30.
    const GoldenType types[] = {
        {INT, "int", 4, 7, 8, 9, 6, {{FLT, 10, 30}}},
        {FLT, "float", 8, 24, 25, 26, 0, {}},
        {PT, "TPoint", 4, 71, 72, 73, 0, {}},
        {BOOLT, "bool", 1, 38, 39, 40, 41, {{PSTR, 42, 50}, {INT, 43, 15}}},
        {RC, "TRect", 8, 74, 75, 76, 0, {}},
        {PSTR, "pstr", 256, 49, 50, 51, 0, {{STR, 55, 15}}},
        {STR, "str", 4, 52, 53, 54, 0, {}},
    };
    EXPECT_EQ(c->CountNamedTypes(), 7u);
    for (const GoldenType& g : types) {
        const ScriptTypeInfo& t = c->m_pTypes[g.id];
        EXPECT_STREQ(t.szName, g.name);
        EXPECT_EQ(t.wSize, g.size) << g.name;
        EXPECT_EQ(t.wVoidConstr, g.voidC) << g.name;
        EXPECT_EQ(t.wAddrConstr, g.addrC) << g.name;
        EXPECT_EQ(t.wDestr, g.destr) << g.name;
        EXPECT_EQ(t.wIsTrue, g.isTrue) << g.name;
        ASSERT_EQ(t.wCastCount, g.casts.size()) << g.name;
        for (u32 k = 0; k < g.casts.size(); ++k) {
            EXPECT_EQ(t.casts[k].wTarget, g.casts[k].wTarget) << g.name;
            EXPECT_EQ(t.casts[k].wNative, g.casts[k].wNative) << g.name;
            EXPECT_EQ(t.casts[k].wWeight, g.casts[k].wWeight) << g.name;
        }
    }
    EXPECT_EQ(c->m_wLoadNative, 0);
    EXPECT_EQ(c->m_wDropNative, 1);
    // Natives that put a literal on the stack, paired with the type they produce, in the order
    // int, float, str and bool.
    const u16 lit[4][2] = {{2, INT}, {3, FLT}, {4, STR}, {5, BOOLT}};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(c->m_constConstr[i].wNative, lit[i][0]);
        EXPECT_EQ(c->m_constConstr[i].wType, lit[i][1]);
    }
    // Operators sorted by symbol, equal symbols in registration order.
    const char* sorted[] = {"&&", "*", "+", "+", "-", "-", "/", "<", "<>", "=", "==", ">", "NOT", "XOR", "[", "||"};
    // The order is by character code, which is why "[" comes after the words NOT and XOR and
    // before "||".
    ASSERT_EQ(c->m_wOpCount, 16);
    for (u32 i = 0; i < 16; ++i)
        EXPECT_STREQ(c->m_ops[i].szSymbol, sorted[i]) << i;
    EXPECT_EQ(c->m_ops[2].btKind, OPK_PREFIX);  // the prefix "+" was registered first
    EXPECT_EQ(c->m_ops[3].btKind, OPK_INFIX);
    // The closing bracket is stored behind the terminator of "[", so comparisons see a
    // one-character symbol while the partner can still be reached at offset 2.
    EXPECT_STREQ(c->m_ops[14].szSymbol + 2, "]");
    // The stack effect of each slot follows its registration.
    const struct {
        // Bytes taken from and put on the stack, summed from the argument and result sizes. For
        // index 57, assigning a pstr, an address of 4 and a value of 256 make 260. For ptInRect,
        // index 80, a TPoint of 4 and a TRect of 8 make 12, and the bool pushed takes 1.
        u16 index, popped, pushed;
    } effects[] = {{0, 0, 4},  {1, 4, 0},   {2, 0, 4},    {3, 0, 8},  {4, 0, 4},   {5, 0, 1},   {6, 4, 0},
                   {8, 0, 4},  {10, 4, 8},  {14, 8, 0},   {17, 8, 1}, {42, 1, 256}, {43, 1, 4}, {49, 0, 256},
                   {55, 256, 4}, {57, 260, 0}, {80, 12, 1}, {85, 20, 0}, {86, 16, 8}, {88, 8, 4}};
    for (const auto& e : effects) {
        EXPECT_EQ(rt.Slot(e.index)->wPopped, e.popped) << e.index;
        EXPECT_EQ(rt.Slot(e.index)->wPushed, e.pushed) << e.index;
    }
    // Truth tests of int and bool have a slot kind of their own. The one of int pops its 4 bytes
    // and pushes nothing.
    EXPECT_EQ(rt.Slot(6)->btKind, NATIVE_ISTRUE);
    EXPECT_EQ(rt.Slot(41)->btKind, NATIVE_ISTRUE);
}

// One runtime is carried through all the steps, so their order matters: the cast and operator
// limits count the built-ins, and the last step uses up the slot table.
TEST_F(RuntimeTest, RegistryEdgeCases)
{
    ASSERT_EQ(rt.Start(nullptr, 0), ERR_NOERR);
    CScriptCompiler* c = rt.m_pCompiler;
    // Refused because the built-ins already reach past 50; the index may move forward only. 1024
    // is refused as well, being one past the last slot.
    EXPECT_EQ(rt.SetFirstNativeIndex(50), BADPARAMS);
    EXPECT_EQ(rt.NativeCount(), 93);
    EXPECT_EQ(rt.SetFirstNativeIndex(1024), BADPARAMS);
    EXPECT_EQ(rt.SetFirstNativeIndex(100), ERR_NOERR);

    // Registering types: bad ids, bad names, repeated names.
    EXPECT_EQ(rt.RegisterType("thing", 0, 4), BADPARAMS);
    // Ids 0 and 20 are out of range while 19 is accepted below. The names fail for a leading
    // digit, for being taken by a built-in, and for a length of 32 characters.
    EXPECT_EQ(rt.RegisterType("thing", 20, 4), BADPARAMS);
    EXPECT_EQ(rt.RegisterType("9thing", 12, 4), BADPARAMS);
    EXPECT_EQ(rt.RegisterType("int", 12, 4), BADPARAMS);
    EXPECT_EQ(rt.RegisterType(std::string(32, 'a').c_str(), 12, 4), BADPARAMS);
    EXPECT_EQ(rt.RegisterType("thing", 19, 4), ERR_NOERR);

    // 16 casts per type, the 17th refused.
    for (u32 i = 0; i < 15; ++i)
        ASSERT_EQ(rt.RegisterCast(INT, STR, Stub, 5), ERR_NOERR) << i;
    // int already has its built-in cast to float, so the 15 added above fill the 16 places.
    // Repeating a target type is allowed.
    EXPECT_EQ(rt.RegisterCast(INT, STR, Stub, 5), ERR_UNKNOWN);
    EXPECT_EQ(rt.RegisterCast(2, STR, Stub, 5), BADPARAMS);

    // 20 operators, the 21st refused; symbols up to 7 characters.
    EXPECT_EQ(rt.RegisterOperator("ABCDEFGH", 1, OPK_INFIX, OPA_LEFT), BADPARAMS);
    // The built-ins bring 16 operators, so four more reach the limit. The same symbol may be
    // registered again.
    for (u32 i = 0; i < 4; ++i)
        ASSERT_EQ(rt.RegisterOperator("ABCDEFG", 1, OPK_INFIX, OPA_LEFT), ERR_NOERR);
    EXPECT_EQ(rt.RegisterOperator("~", 1, OPK_PREFIX, OPA_LEFT), ERR_UNKNOWN);

    // Natives: result type 2 refused; argument types not checked; overloads kept.
    EXPECT_EQ(rt.RegisterNative(Stub, "F", 2, 0, nullptr), BADPARAMS);
    const u16 args17[17] = {};
    EXPECT_EQ(rt.RegisterNative(Stub, "F", 0, 17, args17), BADPARAMS);
    EXPECT_EQ(rt.RegisterNative(Stub, std::string(32, 'f').c_str(), 0, 0, nullptr), BADPARAMS);
    const u16 two[] = {2};
    EXPECT_EQ(rt.RegisterNative(Stub, "F", 0, 1, two), ERR_NOERR);
    const u16 one[] = {INT};
    // Counted beforehand so that the check covers only the overloads added here: they are
    // appended, and the table keeps its contents while it grows.
    const u32 before = c->m_dwFuncCount;
    for (u32 i = 0; i < 25; ++i)  // several table growths
        ASSERT_EQ(rt.RegisterNative(Stub, "Over", 0, 1, one), ERR_NOERR);
    EXPECT_EQ(c->m_dwFuncCount, before + 25);
    EXPECT_STREQ(c->m_pFuncs[before + 24].szName, "Over");

    // Variables: checked names, no repeats; cleared slots go back to free,
    // and their indexes with them when nothing was registered among them.
    const u16 firstVariable = rt.NativeCount();
    EXPECT_EQ(rt.RegisterVariable("1x", 0x1000, INT), BADPARAMS);
    EXPECT_EQ(rt.RegisterVariable("v", 0x1000, 2), BADPARAMS);
    ASSERT_EQ(rt.RegisterVariable("v", 0x1000, INT), ERR_NOERR);
    // A name can be used once, whatever the type, and variables and globals share that rule.
    EXPECT_EQ(rt.RegisterVariable("v", 0x1000, STR), BADPARAMS);
    EXPECT_EQ(rt.RegisterGlobal("v", 0x1000, STR), BADPARAMS);
    ASSERT_EQ(rt.RegisterVariable("w", 0x2000, STR + A), ERR_NOERR);
    // The second argument must suit the way the name was registered: a variable is found with TRUE
    // and not with FALSE.
    const ScriptGlobalInfo* w = c->FindGlobal("w", TRUE);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(c->FindGlobal("w", FALSE), nullptr);
    // Copied now, because clearing the variables removes the entry w points to.
    const u16 slot = w->wSlot;
    EXPECT_EQ(rt.Slot(slot)->btKind, NATIVE_VARIABLE);
    EXPECT_EQ(rt.Slot(slot)->variable, 0x2000u);
    // Frees the slots of v and w and, as they were the last ones taken, moves the index back, so
    // the next variable gets the same slot as v had.
    rt.ClearVariables();
    EXPECT_EQ(rt.Slot(slot)->btKind, NATIVE_FREE);
    EXPECT_EQ(c->FindGlobal("v", TRUE), nullptr);
    EXPECT_EQ(rt.NativeCount(), firstVariable);
    EXPECT_EQ(rt.RegisterVariable("v", 0x1000, INT), ERR_NOERR);
    EXPECT_EQ(c->FindGlobal("v", TRUE)->wSlot, firstVariable);
    // A native among them keeps its index: nothing goes back.
    ASSERT_EQ(rt.RegisterNative(Stub, "Among", 0, 0, nullptr), ERR_NOERR);
    ASSERT_EQ(rt.RegisterVariable("w", 0x2000, INT), ERR_NOERR);
    const u16 after = rt.NativeCount();
    rt.ClearVariables();
    EXPECT_EQ(rt.NativeCount(), after);
    // Clearing frees only the slots of the variables, so the native between them stays callable at
    // its index.
    EXPECT_EQ(rt.Slot(firstVariable + 1)->btKind, NATIVE_CALL);
    EXPECT_EQ(rt.Slot(firstVariable)->btKind, NATIVE_FREE);
    EXPECT_EQ(rt.RegisterVariable("v", 0x1000, INT), ERR_NOERR);

    // By signature: the parsed result and parameters.
    EXPECT_EQ(rt.RegisterNativeBySignature(Stub, "Sig", "int, str* s, TRect r"), ERR_NOERR);
    const ScriptFuncInfo& f = c->m_pFuncs[c->m_dwFuncCount - 1];
    // The result type parsed from "int" is stored with A added. Among the parameters, "str*"
    // becomes STR + A and "TRect" stays a plain RC.
    EXPECT_EQ(f.wResultType, INT + A);
    ASSERT_EQ(f.wArgCount, 2);
    EXPECT_EQ(f.wArgTypes[0], STR + A);
    EXPECT_EQ(f.wArgTypes[1], RC);
    // Here the parameter has a type but no name, and the registration is refused.
    EXPECT_EQ(rt.RegisterNativeBySignature(Stub, "Sig", "int, str"), BADPARAMS);

    // Up to the end of the table.
    ASSERT_EQ(rt.SetFirstNativeIndex(1023), ERR_NOERR);
    EXPECT_EQ(rt.RegisterNative(Stub, "Last", 0, 0, nullptr), ERR_NOERR);
    EXPECT_EQ(rt.RegisterNative(Stub, "Past", 0, 0, nullptr), ERR_UNKNOWN);
    // Destructors and default natives take slots too, so with the table full they fail like any
    // other native.
    EXPECT_EQ(rt.SetDestructor(INT, Stub), ERR_UNKNOWN);
    EXPECT_EQ(rt.SetDefaultNatives(Stub, Stub), ERR_UNKNOWN);
}

// Runs the runtime on top of the file layer, because stopping it may write a file.
class RuntimeLogTest : public testsupport::FileLayerTest {
protected:
    void TearDown() override
    {
        // Before the base class takes the file layer away, since Stop may still save the log
        // through it.
        g_ScriptRuntime.Stop();
        FileLayerTest::TearDown();
    }
    // Gives the test the host path of a file the runtime wrote, so the result can be read from
    // outside the file layer.
    testsupport::SandboxDrives sandbox;
    CScriptRuntime& rt = g_ScriptRuntime;
};

// Stop saves the log as comp_err.txt, but only when something was written to it; a run without
// messages leaves no file behind.
TEST_F(RuntimeLogTest, CompileLogIsSavedOnlyWithText)
{
    ASSERT_EQ(rt.Start(nullptr, 0), ERR_NOERR);
    rt.Stop();
    EXPECT_EQ(testsupport::SandboxDrives::Get(sandbox.Host("comp_err.txt")), "<missing>");
    ASSERT_EQ(rt.Start(nullptr, 0), ERR_NOERR);
    // 11 is the byte length of the text, line end included. The log has to be fetched after Start,
    // since each Stop resets the global pointer to null.
    g_pScriptLog->Write("(1, 1): x\r\n", 11, nullptr);
    // The file is written at this point, so it can be read only after the stop.
    rt.Stop();
    EXPECT_EQ(testsupport::SandboxDrives::Get(sandbox.Host("comp_err.txt")), "(1, 1): x\r\n");
}

}  // namespace
