/*
 * Runs small hand-assembled script programs through CScriptContext and checks the error, the
 * instruction count, the stack bytes and the position each run leaves behind. Programs are built
 * with ScriptCodeBuffer or as raw bytes, wrapped in a block by ScriptMakeBlock and executed
 * against the native table of a started runtime. The main fixture registers two natives and one
 * variable of its own, and its TearDown compares the arena with figures taken in SetUp, so a test
 * that leaves arena memory behind fails. File-scope globals carry data between the tests and the
 * registered natives, so they must be set before the runtime starts or the script runs. Separate
 * tests cover the marking of fast kinds and the constructor that loads a block from a file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "script/callscript.h"
#include "script/scriptstr.h"
#include "srclib/core/debug.h"
#include "srclib/core/memalloc.h"
#include "support/filelayer.h"

namespace {

// Built-in native indexes the programs below call.
enum : u16 {
    // Some tests write these values straight into byte arrays as the low byte of a 16-bit index,
    // followed by a literal 0 for the high byte. Values used that way must stay below 256.
    N_LOAD = 0,
    N_DROP = 1,
    N_INT_LIT = 2,
    N_FLOAT_LIT = 3,
    N_STR_LIT = 4,
    N_BOOL_LIT = 5,
    N_INT_ISTRUE = 6,
    N_INT_VOID = 7,
    N_INT_ADDR = 8,
    N_INT_DESTR = 9,
    N_INT_ADD = 11,
    N_INT_ASSIGN = 14,
    N_STR_EQ = 62,
};
// The test's own natives and variable, registered from index 100.
enum : u16 { N_BAD_SP = 100, N_NESTED = 101, V_GLOBAL = 102, N_UNUSED = 150 };

// Arena reference of the registered variable. SetUp allocates it before starting the runtime,
// because TestRegistrar passes its value on during Start.
SRef g_varBlock = 0;
// Input for Nested: the block it runs and its size. The test that calls Nested sets both and keeps
// the block alive until the outer run has ended.
const u8* g_innerBlock = nullptr;
u32 g_innerSize = 0;
// The value of g_pScriptContext as Nested saw it before and after the inner run; both should be
// the outer context.
CScriptContext* g_seenInside = nullptr;
CScriptContext* g_seenAfter = nullptr;

// Claims to push nothing and moves sp far past the stack.
u8* BadSp(u8* sp, ScriptArg) { return sp + 100000; }
// Runs another script from inside a native and pushes what it returned.
u8* Nested(u8* sp, ScriptArg)
{
    // Read before CallScript, so this is the context that called the native, not the one the inner
    // script gets.
    g_seenInside = g_pScriptContext;
    // A start value the inner script does not return. If no result were written through the
    // pointer, the outer sum would be 1 + -1 = 0 instead of 12.
    i32 r = -1;
    CallScript(g_innerBlock, g_innerSize, {ScriptCallArg::IntPtr(&r)});
    g_seenAfter = g_pScriptContext;
    // The result goes where sp points and sp moves up by four, matching the int result and zero
    // parameters this native is registered with.
    WriteU32LE(sp, static_cast<u32>(r));
    return sp + 4;
}

u32 TestRegistrar(CScriptRuntime* rt)
{
    // Registrations take consecutive indexes from here, so the order of the three calls below has
    // to match N_BAD_SP, N_NESTED and V_GLOBAL. SetUp checks the last one, which also catches a
    // shifted order.
    rt->SetFirstNativeIndex(100);
    rt->RegisterNative(BadSp, "BadSp", 0, 0, nullptr);
    rt->RegisterNative(Nested, "Nested", STYPE_INT, 0, nullptr);
    rt->RegisterVariable("g", g_varBlock, STYPE_INT);
    return 0;
}

// Appends the low 16 bits, low byte first; higher bits are dropped, which lets Put32 pass the
// whole value for its lower half.
void Put16(std::vector<u8>& v, u32 x)
{
    v.push_back(static_cast<u8>(x));
    v.push_back(static_cast<u8>(x >> 8));
}
void Put32(std::vector<u8>& v, u32 x)
{
    // Low half first, so the four bytes come out little-endian: 0x12345678 is appended as 78 56 34
    // 12.
    Put16(v, x);
    Put16(v, x >> 16);
}

// Wraps raw code in a script block and returns it as a vector. The code is not checked here, so
// the error tests can pass empty or cut instructions.
std::vector<u8> Block(const u8* code, u32 codeSize, u32 stack, u32 paramBytes = 0)
{
    ScriptCodeHeader h;
    h.dwStackSize = stack;
    h.dwParamBytes = paramBytes;
    u32 size = 0;
    u8* b = ScriptMakeBlock(h, code, codeSize, &size);
    // The block from ScriptMakeBlock has to go back to g_pPtrPool, so its bytes are copied out
    // before the Free.
    std::vector<u8> v(b, b + size);
    g_pPtrPool->Free(b);
    return v;
}

// The same code with every opcode that has an alias given the 0x80 bit.
std::vector<u8> Aliased(std::vector<u8> block)
{
    // Steps from instruction to instruction by length, so that only opcode bytes get the bit and
    // an operand byte is never changed. The parameter is a copy, which leaves the caller's block
    // as it was.
    const u32 start = ScriptCodeOffset(block.data());
    for (u32 pos = start; pos < block.size();) {
        const u32 len = ScriptInstrLength(&block[pos], static_cast<u32>(block.size() - pos));
        // A length of 0 means no whole instruction could be read here; going on would add 0 to pos
        // and loop forever.
        if (!len)
            break;
        // These two have no alias: with the bit set they are 0x97 and 0x9B, which RunTimeErrors
        // expects to fail with INVALID_COP.
        if (block[pos] != OP_END && block[pos] != OP_NULL_INSTR)
            block[pos] |= 0x80;
        pos += len;
    }
    return block;
}

// Starts the global runtime with the test registrar for each test and checks afterwards that the
// arena is back where it was. Contexts created by a test must therefore be destroyed before the
// test body ends.
class MachineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before Start: the registrar hands this reference to RegisterVariable, and
        // the zero reference would be registered otherwise.
        g_varBlock = ScriptArena()->Alloc(16, AK_VARS);
        ASSERT_NE(g_varBlock, 0u);
        std::memset(ScriptPtr(g_varBlock, 16), 0, 16);
        const ScriptRegistrar regs[] = {TestRegistrar};
        ASSERT_EQ(g_ScriptRuntime.Start(regs, 1), ERR_NOERR);
        // Guards the enum against the registration order. If the variable were not at index 102,
        // later tests would address the wrong slot.
        ASSERT_EQ(g_ScriptRuntime.Slot(V_GLOBAL)->btKind, NATIVE_VARIABLE);
        // Taken after the variable block is allocated and the runtime started, so that their
        // memory counts as part of the baseline and only what a test itself leaves shows up as a
        // difference.
        m_dwMark = ScriptArena()->GetMark();
        m_dwBlocks = ScriptArena()->GetHeapBlocks();
        m_dwUsed = ScriptArena()->GetHeapUsed();
        code.Create();
    }
    void TearDown() override
    {
        // No context may still be current, which shows that Run put the pointer back on every path
        // the test took, including the failing ones.
        EXPECT_EQ(g_pScriptContext, nullptr);
        // Compared before Stop and before the variable block is freed, because the baseline was
        // taken with both in place.
        EXPECT_EQ(ScriptArena()->GetMark(), m_dwMark);
        EXPECT_EQ(ScriptArena()->GetHeapBlocks(), m_dwBlocks);
        EXPECT_EQ(ScriptArena()->GetHeapUsed(), m_dwUsed);
        g_ScriptRuntime.Stop();
        ScriptArena()->Free(g_varBlock);
    }

    std::vector<u8> Built(u32 stack) { return Block(code.GetData(), code.GetSize(), stack); }
    // Reads the variable's int directly from the arena, without going through a script.
    static i32 Var() { return ReadI32LE(static_cast<u8*>(ScriptPtr(g_varBlock, 4))); }

    // One run of a block: what it left behind.
    struct Ran {
        // A copy of the context's state, needed because the context and its stack are gone once
        // Run returns.
        ERR err = ERR_NOERR;
        u32 count = 0;
        std::vector<u8> stack;  // from the base up to sp
        u32 pc = 0;             // offset in the code
        u32 line = 0;
        u16 native = 0;
        SRef stackRef = 0;
    };
    static Ran Run(const std::vector<u8>& block, u32 max = 0xFFFFFFFF)
    {
        Ran r;
        CScriptContext ctx(block.data(), static_cast<u32>(block.size()), g_ScriptRuntime.Natives());
        // Run is for blocks that construct without error; blocks the constructor should refuse are
        // tested with a context of their own. The error stored further down is the one from
        // execution.
        EXPECT_EQ(ctx.m_err, ERR_NOERR);
        r.count = ctx.Run(max);
        r.err = ctx.m_err;
        // The bytes between base and sp are the live stack. Anything a program wrote above sp is
        // not part of the comparison.
        r.stack.assign(ctx.m_pStackBase, ctx.m_pSp);
        r.pc = static_cast<u32>(ctx.m_pPc - ctx.m_pCodeStart);
        r.line = ctx.m_dwLine;
        r.native = ctx.m_wNative;
        r.stackRef = ctx.StackRef(0);
        return r;
    }
    static std::vector<u8> Ints(std::initializer_list<i32> v)
    {
        std::vector<u8> out;
        for (i32 x : v)
            Put32(out, static_cast<u32>(x));
        return out;
    }

    ScriptCodeBuffer code;
    u32 m_dwMark = 0, m_dwBlocks = 0, m_dwUsed = 0;
};

TEST_F(MachineTest, EveryInstructionAndItsAlias)
{
    struct Case {
        const char* name;
        std::function<void(ScriptCodeBuffer&)> emit;
        // Instructions executed, not emitted: a skipped instruction does not count, and one in a
        // loop counts each time round.
        u32 count;
        // Called after the run with its result, so a case can check more than the stack, as
        // SRC_LINE does with the line number.
        std::function<std::vector<u8>(const Ran&)> want;
    };
    // The CONS_E case copies the registered variable onto the stack and expects this value, so it
    // has to be set before the cases run.
    WriteU32LE(static_cast<u8*>(ScriptPtr(g_varBlock, 4)), 77);
    // Displacements in the jump cases are in bytes. A CONS_I takes 7 (opcode, 2-byte index, 4-byte
    // value), so a jump of 7 counted from the end of the jump instruction skips exactly one. In
    // "JUMP", offset 5 + 7 = 12 is the second CONS_I, which leaves just the 2.
    const Case cases[] = {
        {"CALL", [](ScriptCodeBuffer& b) { b.AppendConsI(N_INT_LIT, 5); b.AppendConsI(N_INT_LIT, 7); b.AppendCall(N_INT_ADD); },
         3, [](const Ran&) { return Ints({12}); }},
        {"DBG_CALL", [](ScriptCodeBuffer& b) { b.AppendConsI(N_INT_LIT, 5); b.AppendConsI(N_INT_LIT, 7); b.AppendDbgCall(N_INT_ADD, -4); },
         3, [](const Ran&) { return Ints({12}); }},
        // The address of offset 8, then "=" stores through it (above sp).
        {"PUSH_A", [](ScriptCodeBuffer& b) { b.AppendPushA(8); b.AppendConsI(N_INT_LIT, 42); b.AppendCall(N_INT_ASSIGN); b.AppendConsA(N_INT_ADDR, 8); },
         4, [](const Ran&) { return Ints({42}); }},
        {"PUSH_E", [](ScriptCodeBuffer& b) { b.AppendPushE(V_GLOBAL); },
         1, [](const Ran&) { return Ints({static_cast<i32>(g_varBlock)}); }},
        {"CONS_V", [](ScriptCodeBuffer& b) { b.AppendConsV(N_INT_VOID); },
         1, [](const Ran&) { return Ints({0}); }},  // the stack starts cleared
        {"CONS_I", [](ScriptCodeBuffer& b) { b.AppendConsI(N_INT_LIT, -9); },
         1, [](const Ran&) { return Ints({-9}); }},
        {"CONS_F", [](ScriptCodeBuffer& b) { b.AppendConsF(N_FLOAT_LIT, 2.5); },
         1, [](const Ran&) { std::vector<u8> v(8); u8* p = v.data(); ScriptPushFloat(&p, 2.5); return v; }},
        {"CONS_S", [](ScriptCodeBuffer& b) { b.AppendConsS(N_STR_LIT, "abc"); b.AppendConsS(N_STR_LIT, "abc"); b.AppendCall(N_STR_EQ); },
         3, [](const Ran&) { return std::vector<u8>{1}; }},
        {"CONS_A", [](ScriptCodeBuffer& b) { b.AppendConsI(N_INT_LIT, 9); b.AppendConsA(N_INT_ADDR, 0); },
         2, [](const Ran&) { return Ints({9, 9}); }},
        {"CONS_E", [](ScriptCodeBuffer& b) { b.AppendConsE(N_INT_ADDR, V_GLOBAL); },
         1, [](const Ran&) { return Ints({77}); }},
        {"JUMP", [](ScriptCodeBuffer& b) { b.AppendJump(7); b.AppendConsI(N_INT_LIT, 1); b.AppendConsI(N_INT_LIT, 2); },
         2, [](const Ran&) { return Ints({2}); }},
        {"JFALSE taken", [](ScriptCodeBuffer& b) { b.AppendConsI(N_INT_LIT, 0); b.AppendJFalse(N_INT_ISTRUE, 7); b.AppendConsI(N_INT_LIT, 1); b.AppendConsI(N_INT_LIT, 2); },
         3, [](const Ran&) { return Ints({2}); }},
        {"JFALSE not taken", [](ScriptCodeBuffer& b) { b.AppendConsI(N_INT_LIT, 3); b.AppendJFalse(N_INT_ISTRUE, 7); b.AppendConsI(N_INT_LIT, 1); b.AppendConsI(N_INT_LIT, 2); },
         4, [](const Ran&) { return Ints({1, 2}); }},
        {"JTRUE", [](ScriptCodeBuffer& b) { b.AppendConsI(N_INT_LIT, 3); b.AppendJTrue(N_INT_ISTRUE, 7); b.AppendConsI(N_INT_LIT, 1); b.AppendConsI(N_INT_LIT, 2); },
         3, [](const Ran&) { return Ints({2}); }},
        // A backward jump: the loop counts its int down to 0 (a JFALSE
        // out, the body, a JUMP back to the test).
        {"JUMP back", [](ScriptCodeBuffer& b) {
             // The int at stack offset 0 is the loop counter. One round is eight instructions,
             // CONS_A to JUMP, and the last test adds two more, so the count is 1 + 3 * 8 + 2 =
             // 27.
             b.AppendConsI(N_INT_LIT, 3);                                      // 0
             // CONS_A pushes a copy of the counter and the IsTrue native pops it again, so the
             // counter itself survives the test. The forward jump is counted from the end of
             // JFALSE: 14 + 7 + 30 = 51, the end of the code.
             b.AppendConsA(N_INT_ADDR, 0); b.AppendJFalse(N_INT_ISTRUE, 30);   // 7, 14 -> 51
             // Pushes the counter's address for "=" first, then a copy of the counter and -1 for
             // "+".
             b.AppendPushA(0); b.AppendConsA(N_INT_ADDR, 0); b.AppendConsI(N_INT_LIT, -1);  // 21, 26, 33
             // The sum replaces the two ints, then "=" stores it through the address and pops
             // both, so sp is back at 4 for the next round.
             b.AppendCall(N_INT_ADD); b.AppendCall(N_INT_ASSIGN);              // 40, 43
             // A negative displacement is counted from the start of the JUMP and not from its end:
             // 46 - 39 = 7.
             b.AppendJump(-39); },                                            // 46 -> 7
         1 + 3 * 8 + 2, [](const Ran&) { return Ints({0}); }},
        {"END", [](ScriptCodeBuffer& b) { b.AppendConsI(N_INT_LIT, 1); b.AppendEnd(); b.AppendConsI(N_INT_LIT, 2); },
         2, [](const Ran&) { return Ints({1}); }},
        {"SRC_LINE", [](ScriptCodeBuffer& b) { b.AppendSrcLine(42); },
         1, [](const Ran& r) { EXPECT_EQ(r.line, 42u); return std::vector<u8>(); }},
        {"CONS_B", [](ScriptCodeBuffer& b) { b.AppendConsB(N_BOOL_LIT, 1); },
         1, [](const Ran&) { return std::vector<u8>{1}; }},
        {"DROP_CALL", [](ScriptCodeBuffer& b) { b.AppendConsI(N_INT_LIT, 55); b.AppendPushA(0); b.AppendDropCall(N_INT_ADDR); },
         3, [](const Ran&) { return Ints({55, 55}); }},
        {"NULL_INSTR", [](ScriptCodeBuffer& b) { b.AppendNull(); b.AppendConsI(N_INT_LIT, 3); },
         2, [](const Ran&) { return Ints({3}); }},
    };
    for (const Case& c : cases) {
        code.Reset();
        c.emit(code);
        // 64 bytes are enough for the deepest case, so none of them meets the stack limit.
        const std::vector<u8> block = Built(64);
        for (const std::vector<u8>& b : {block, Aliased(block)}) {
            SCOPED_TRACE(std::string(c.name) + (&b == &block ? "" : " (alias)"));
            const Ran r = Run(b);
            EXPECT_EQ(r.err, ERR_NOERR);
            EXPECT_EQ(r.count, c.count);
            EXPECT_EQ(r.stack, c.want(r));
        }
        // The alias table really changed the opcodes.
        if (block[SCRIPT_HEADER_SIZE] != OP_END && block[SCRIPT_HEADER_SIZE] != OP_NULL_INSTR) {
            EXPECT_NE(Aliased(block)[SCRIPT_HEADER_SIZE], block[SCRIPT_HEADER_SIZE]) << c.name;
        }
    }
}

// The machine carries some built-ins out itself: each must leave exactly
// the bytes its native leaves, for the values where arithmetic wraps,
// divides by zero or compares signed.
TEST_F(MachineTest, BuiltinsCarriedOutByTheMachineMatchTheirNatives)
{
    // The pairs include sums and products that overflow, a divisor of 0, the smallest int divided
    // by -1, and operands of opposite sign for the comparisons.
    const i32 values[] = {0, 1, -1, 7, -7, 2, 0x7FFFFFFF, static_cast<i32>(0x80000000u), 123456789};
    u32 checked = 0;
    for (u16 idx = 0; idx < SCRIPT_NATIVES; ++idx) {
        const ScriptNativeSlot& s = g_ScriptRuntime.Natives()[idx];
        // The int kinds this machine carries out (the real ones are the
        // decoded machine's, held against the natives by the decode tests).
        if (s.btKind != NATIVE_CALL || s.btFast < FAST_INT_ADD || s.btFast > FAST_POP4 || s.btFast == FAST_ASSIGN4)
            continue;
        ++checked;
        for (i32 a : values)
            for (i32 b : values) {
                code.Reset();
                code.AppendConsI(N_INT_LIT, a);
                code.AppendConsI(N_INT_LIT, b);
                code.AppendCall(idx);
                const Ran r = Run(Built(16));
                // Calls the native directly on a buffer laid out like the script stack, a at 0 and
                // b at 4, with sp at 8. The returned sp marks the end of what it leaves: 4 bytes
                // for "+", 1 for a comparison, and the 4 bytes of a for a native that pops one
                // int.
                u8 buf[16] = {};
                WriteU32LE(buf, static_cast<u32>(a));
                WriteU32LE(buf + 4, static_cast<u32>(b));
                const u8* end = s.pfn(buf + 8, ScriptArg{});
                const u8* start = buf;
                EXPECT_EQ(r.stack, std::vector<u8>(start, end)) << idx << ": " << a << ", " << b;
            }
    }
    // Eight operators and three that pop four bytes. Without this count the test would also pass
    // if no slot were marked and the loop compared nothing.
    EXPECT_EQ(checked, 11u);  // + - * / == <> < >, Drop and the int and TPoint destructors
    // "=" into a registered variable, which is not on the stack.
    code.Reset();
    code.AppendPushE(V_GLOBAL);
    code.AppendConsI(N_INT_LIT, -5);
    code.AppendCall(N_INT_ASSIGN);
    EXPECT_EQ(Run(Built(16)).err, ERR_NOERR);
    EXPECT_EQ(Var(), -5);
    // ... and through an address that names nothing: nothing is written.
    code.Reset();
    code.AppendConsI(N_INT_LIT, 0x7FFFFFF0);
    code.AppendConsI(N_INT_LIT, 1);
    code.AppendCall(N_INT_ASSIGN);
    EXPECT_EQ(Run(Built(16)).err, ERR_NOERR);
}

// The machine checks a carried-out operator or destructor only for the bytes
// the kind pops, so a slot whose own figures differ is never marked.
struct FastCase {
    // One registration to try: the fast kind asked for, the bytes the slot pops and pushes, and
    // whether the mark should be accepted. Figures must match exactly; FAST_INT_ADD is refused
    // with 4 bytes popped as well as with 12.
    u8 kind;
    u16 popped, pushed;
    bool marked;
};
// The position in this table decides the native index: case i is registered at kFastFirst + i, and
// the test reads it back from there.
const FastCase kFastCases[] = {
    {FAST_INT_ADD, 8, 4, true},   {FAST_INT_ADD, 4, 4, false}, {FAST_INT_ADD, 12, 4, false},
    {FAST_INT_LT, 8, 1, true},    {FAST_INT_LT, 8, 9, false},  {FAST_ASSIGN4, 8, 0, true},
    {FAST_ASSIGN4, 4, 0, false},  {FAST_POP4, 4, 0, true},     {FAST_POP4, 8, 0, false},
    {FAST_LOAD4, 0, 4, true},     {FAST_INT_LIT, 0, 4, true},
    // The str kinds are run as one sequence by the slots' own figures.
    {FAST_STR_JOIN, 8, 4, true},  {FAST_STR_JOIN, 8, 1, false}, {FAST_STR_ASSIGN, 8, 0, true},
    {FAST_STR_ASSIGN, 4, 0, false}, {FAST_STR_COPY, 0, 4, true}, {FAST_STR_COPY, 4, 4, false},
};
constexpr u16 kFastFirst = 400;
// Gives the slots a function to point to; the test reads the slots and runs no script.
u8* Stub(u8* sp, ScriptArg) { return sp; }
// One native per case, registered with the case's stack figures (ints
// popped, a result of the bytes pushed) and marked at once.
u32 FastRegistrar(CScriptRuntime* rt)
{
    // Provides a result size that fits none of the kinds, for the FAST_INT_LT case that pushes 9
    // bytes.
    constexpr u16 kNine = 15;  // a game type of 9 bytes
    rt->RegisterType("Nine", kNine, 9);
    rt->SetFirstNativeIndex(kFastFirst);
    // Three entries cover the largest case, 12 popped bytes or three ints.
    const u16 ints[] = {STYPE_INT, STYPE_INT, STYPE_INT};
    for (const FastCase& c : kFastCases) {
        const u16 result = c.pushed == 0   ? u16{0}
                           : c.pushed == 1 ? u16{STYPE_BOOL}
                           : c.pushed == 4 ? u16{STYPE_INT}
                                           : kNine;
        // Popped bytes become a number of int parameters, 8 / 4 = 2, from which the runtime works
        // out the slot's figures. A popped value in the table must therefore be a multiple of 4
        // and at most 12.
        rt->RegisterNative(Stub, "Case", result, c.popped / 4, ints);
        // Takes no index, so it has to follow its own RegisterNative directly; the mark is meant
        // for the slot just registered.
        rt->MarkFast(c.kind);
    }
    return 0;
}

TEST(MachineFastKinds, MarkedOnlyWhereTheSlotPopsWhatTheKindPops)
{
    // A runtime of its own, so the extra natives and the 9-byte type stay out of g_ScriptRuntime.
    auto rt = std::make_unique<CScriptRuntime>();
    const ScriptRegistrar regs[] = {FastRegistrar};
    ASSERT_EQ(rt->Start(regs, 1), ERR_NOERR);
    for (u16 i = 0; i < std::size(kFastCases); ++i) {
        const FastCase& c = kFastCases[i];
        const ScriptNativeSlot& s = *rt->Slot(kFastFirst + i);
        // Confirms that the registration gave the intended figures before the mark is judged; a
        // wrong size would otherwise look like a marking error.
        ASSERT_EQ(s.wPopped, c.popped);
        ASSERT_EQ(s.wPushed, c.pushed);
        EXPECT_EQ(s.btFast, c.marked ? c.kind : u8{FAST_NONE}) << int(c.kind) << " " << c.popped << "/" << c.pushed;
    }
    rt->Stop();
}

TEST_F(MachineTest, RunTimeErrors)
{
    // A valid seven-byte instruction that pushes 5. Cases use it to fill the stack or to show that
    // the instructions before the failing one are counted.
    std::vector<u8> consI5 = {OP_CONS_I};
    Put16(consI5, N_INT_LIT);
    Put32(consI5, 5);
    auto cat = [](std::initializer_list<std::vector<u8>> parts) {
        std::vector<u8> v;
        for (const auto& p : parts)
            v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    // Builds one instruction from its opcode, all 16-bit operands and then all 32-bit ones,
    // without checking that the opcode takes them.
    auto ins = [](u8 op, std::initializer_list<u32> ops16, std::initializer_list<u32> ops32 = {}) {
        std::vector<u8> v = {op};
        for (u32 x : ops16)
            Put16(v, x);
        for (u32 x : ops32)
            Put32(v, x);
        return v;
    };
    struct Case {
        const char* name;
        std::vector<u8> code;
        u32 stack;
        ERR err;
        // A jump out of the code counts as 1 because the jump itself was carried out, while a cut
        // instruction counts as 0. Three pushes of an int onto an 8-byte stack give 2, since the
        // third is refused before its native is called.
        u32 count;  // instructions counted, the failing one only when found after it ran
    };
    // Limits are tried on both sides where that matters. PUSH_A of 16 on a 16-byte stack is
    // accepted, as the address just past the end, and 17 is refused. DBG_CALL carries the expected
    // stack change: "+" pops 8 and pushes 4, so -4 is right and the -8 written here gives
    // INVALID_INDEX.
    const Case cases[] = {
        // Instructions that do not fit in the code: nothing of them is read.
        {"empty code", {}, 16, CODE_LIMITS, 0},
        {"CALL cut", {OP_CALL, 0x0B}, 16, CODE_LIMITS, 0},
        {"CONS_I cut after one", cat({consI5, {OP_CONS_I, 2, 0, 1, 0}}), 16, CODE_LIMITS, 1},
        {"CONS_S without its NUL", {OP_CONS_S, N_STR_LIT, 0, 'a', 'b'}, 16, CODE_LIMITS, 0},
        {"JUMP past the end", ins(OP_JUMP, {}, {1}), 16, CODE_LIMITS, 1},
        {"JUMP before the start", ins(OP_JUMP, {}, {0xFFFFFFFFu}), 16, CODE_LIMITS, 1},
        // Opcodes.
        {"opcode 0", {0}, 16, INVALID_COP, 0},
        {"opcode 9", {9}, 16, INVALID_COP, 0},
        {"opcode 28", {28}, 16, INVALID_COP, 0},
        {"END with 0x80", {0x97}, 16, INVALID_COP, 0},
        {"NULL_INSTR with 0x80", {0x9B}, 16, INVALID_COP, 0},
        {"opcode 0xFF after one", cat({consI5, {0xFF}}), 16, INVALID_COP, 1},
        // Indexes.
        {"CALL of an unused slot", ins(OP_CALL, {N_UNUSED}), 16, INVALID_INDEX, 0},
        {"CALL of index 1024", ins(OP_CALL, {1024}), 16, INVALID_INDEX, 0},
        {"CALL of index 0xFFFF", ins(OP_CALL, {0xFFFF}), 16, INVALID_INDEX, 0},
        {"CALL of a variable", ins(OP_CALL, {V_GLOBAL}), 16, INVALID_INDEX, 0},
        // Only CONS_S hands the string literal constructor a text.
        {"CONS_I calling the string literal", ins(OP_CONS_I, {N_STR_LIT}, {0x50A00}), 16, INVALID_INDEX, 0},
        {"CALL of the string literal", ins(OP_CALL, {N_STR_LIT}), 16, INVALID_INDEX, 0},
        {"CALL of an IsTrue native", cat({consI5, ins(OP_CALL, {N_INT_ISTRUE})}), 16, INVALID_INDEX, 1},
        {"PUSH_E of a native", ins(OP_PUSH_E, {N_INT_ADD}), 16, INVALID_INDEX, 0},
        {"PUSH_E of index 1024", ins(OP_PUSH_E, {1024}), 16, INVALID_INDEX, 0},
        {"CONS_E of a native", ins(OP_CONS_E, {N_INT_ADDR, N_INT_ADD}), 16, INVALID_INDEX, 0},
        {"CONS_E calling a variable", ins(OP_CONS_E, {V_GLOBAL, V_GLOBAL}), 16, INVALID_INDEX, 0},
        {"JFALSE through a plain native", cat({consI5, ins(OP_JFALSE, {N_INT_DESTR}, {0})}), 16, INVALID_INDEX, 1},
        {"JTRUE through an unused slot", cat({consI5, ins(OP_JTRUE, {N_UNUSED}, {0})}), 16, INVALID_INDEX, 1},
        {"DBG_CALL with another change", cat({consI5, consI5, {OP_DBG_CALL, N_INT_ADD, 0, 0xF8, 0xFF, 0xFF, 0xFF}}), 16,
         INVALID_INDEX, 2},
        // Frame offsets.
        {"PUSH_A at the stack's end", ins(OP_PUSH_A, {}, {16}), 16, ERR_NOERR, 1},
        {"PUSH_A past it", ins(OP_PUSH_A, {}, {17}), 16, INVALID_STOFF, 0},
        {"PUSH_A negative", ins(OP_PUSH_A, {}, {0x80000000u}), 16, INVALID_STOFF, 0},
        {"CONS_A past the stack", ins(OP_CONS_A, {N_INT_ADDR}, {17}), 16, INVALID_STOFF, 0},
        // The stack, checked before a call.
        {"native popping an empty stack", ins(OP_CALL, {N_INT_ADD}), 16, STACK_LIMITS, 0},
        {"native popping more than there is", cat({consI5, ins(OP_CALL, {N_INT_ADD})}), 16, STACK_LIMITS, 1},
        {"native pushing past the end", cat({consI5, consI5, consI5}), 8, STACK_LIMITS, 2},
        {"PUSH_A onto a full stack", cat({consI5, ins(OP_PUSH_A, {}, {0})}), 4, STACK_LIMITS, 1},
        {"PUSH_E onto a full stack", cat({consI5, ins(OP_PUSH_E, {V_GLOBAL})}), 4, STACK_LIMITS, 1},
        {"DROP_CALL on an empty stack", ins(OP_DROP_CALL, {N_INT_ADDR}), 16, STACK_LIMITS, 0},
        {"DROP_CALL without room", cat({consI5, ins(OP_DROP_CALL, {N_FLOAT_LIT + 22})}), 4, STACK_LIMITS, 1},
        {"IsTrue on an empty stack", ins(OP_JFALSE, {N_INT_ISTRUE}, {0}), 16, STACK_LIMITS, 0},
        // ... and after it: a native that left the stack counts.
        {"native leaving the stack", cat({consI5, ins(OP_CALL, {N_BAD_SP})}), 16, STACK_LIMITS, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran r = Run(Block(c.code.data(), static_cast<u32>(c.code.size()), c.stack));
        EXPECT_EQ(r.err, c.err) << ErrText(r.err);
        EXPECT_EQ(r.count, c.count);
        // sp stays in the stack: a native that left it is not believed.
        EXPECT_LE(r.stack.size(), c.stack);
        if (std::strcmp(c.name, "native leaving the stack") == 0) {
            // The four bytes are the 5 pushed before the call: sp is back where it was before the
            // native moved it by 100000.
            EXPECT_EQ(r.stack.size(), 4u);
        }
    }
}

TEST_F(MachineTest, NativeIndexIsKeptForReports)
{
    // The CONS_I fills offsets 0 to 6, so the CALL of the empty slot starts at 7. The index is
    // written low byte first.
    std::vector<u8> c = {OP_CONS_I, N_INT_LIT, 0, 5, 0, 0, 0, OP_CALL, N_UNUSED, 0};
    const Ran r = Run(Block(c.data(), static_cast<u32>(c.size()), 16));
    EXPECT_EQ(r.err, INVALID_INDEX);
    EXPECT_EQ(r.native, N_UNUSED);  // set before the entry is fetched
    EXPECT_EQ(r.pc, 7u);            // the failed instruction is next
}

TEST_F(MachineTest, LimitsZeroAndOneContinue)
{
    code.AppendConsI(N_INT_LIT, 1);
    code.AppendConsI(N_INT_LIT, 2);
    code.AppendCall(N_INT_ADD);
    const std::vector<u8> block = Built(16);
    CScriptContext ctx(block.data(), static_cast<u32>(block.size()), g_ScriptRuntime.Natives());
    ASSERT_EQ(ctx.m_err, ERR_NOERR);
    // A limit of 0 executes nothing and is not an error; the context can be run again afterwards.
    EXPECT_EQ(ctx.Run(0), 0u);
    EXPECT_EQ(ctx.m_pPc, ctx.m_pCodeStart);
    EXPECT_EQ(ctx.m_pSp, ctx.m_pStackBase);
    EXPECT_EQ(ctx.Run(1), 1u);
    // Each call continues where the last one stopped. The first CONS_I ends at offset 7, and the
    // second brings the stack to two ints, 8 bytes.
    EXPECT_EQ(ctx.m_pPc - ctx.m_pCodeStart, 7);
    EXPECT_EQ(ctx.Run(1), 1u);
    EXPECT_EQ(ctx.m_pSp - ctx.m_pStackBase, 8);
    EXPECT_EQ(ctx.Run(5), 1u);  // the last one, then the code's end
    EXPECT_EQ(ctx.m_err, ERR_NOERR);
    EXPECT_EQ(ReadI32LE(ctx.m_pStackBase), 3);
    // Reset rewinds for another run over the same stack.
    ctx.m_dwLine = 9;
    // The program has no SRC_LINE, so only Reset can bring the line back to 0. It also moves sp
    // back to the base: the second run ends with 4 bytes, where it would have 8 if the first
    // result were still counted.
    ctx.Reset();
    EXPECT_EQ(ctx.m_pPc, ctx.m_pCodeStart);
    EXPECT_EQ(ctx.m_dwLine, 0u);
    EXPECT_EQ(ctx.Run(0xFFFFFFFF), 3u);
    EXPECT_EQ(ctx.m_pSp - ctx.m_pStackBase, 4);
}

TEST_F(MachineTest, LimitsFallOnTheFillersAfterAnAddress)
{
    // A copy made an address in place: PUSH_A, NULL_INSTR, NULL_INSTR.
    code.AppendConsA(N_INT_ADDR, 0);
    // The seven bytes of CONS_A become a five-byte PUSH_A and two one-byte fillers, so the CONS_I
    // behind them keeps its offset. That makes four instructions in all.
    ASSERT_TRUE(code.MakeAddress(0, 7));
    code.AppendConsI(N_INT_LIT, 1);
    const std::vector<u8> block = Built(16);
    for (u32 limit = 1; limit <= 4; ++limit) {
        SCOPED_TRACE(limit);
        CScriptContext ctx(block.data(), static_cast<u32>(block.size()), g_ScriptRuntime.Natives());
        u32 runs = 0, total = 0;
        // Stops as soon as the code's end is reached, so there is no extra run that returns 0. The
        // bound of 10 ends the test if a run makes no progress.
        for (; runs < 10 && ctx.m_pPc != ctx.m_pCodeStart + code.GetSize(); ++runs) {
            const u32 n = ctx.Run(limit);
            // Fillers count towards the limit like other instructions. With a limit of 3 the runs
            // return 3 and then 1.
            EXPECT_EQ(n, std::min(limit, 4 - total));
            total += n;
        }
        EXPECT_EQ(total, 4u);
        // Four divided by the limit, rounded up: 4, 2, 2 and 1 runs for limits 1 to 4.
        EXPECT_EQ(runs, (4 + limit - 1) / limit);
        // The address and the int, four bytes each; the fillers push nothing.
        EXPECT_EQ(ctx.m_pSp - ctx.m_pStackBase, 8);
    }
}

TEST_F(MachineTest, StepLinesStopsAfterEachSourceLine)
{
    code.AppendSrcLine(1);
    code.AppendConsI(N_INT_LIT, 1);
    code.AppendSrcLine(2);
    code.AppendConsI(N_INT_LIT, 2);
    code.AppendSrcLine(3);
    const std::vector<u8> block = Built(16);
    CScriptContext ctx(block.data(), static_cast<u32>(block.size()), g_ScriptRuntime.Natives());
    EXPECT_EQ(ctx.m_bStepLines, 0u);
    ctx.m_bStepLines = 1;
    // The stop comes after the SRC_LINE has been executed and counted. The first run is that one
    // instruction; the next two each run a CONS_I and the SRC_LINE behind it.
    const u32 counts[] = {1, 2, 2};
    for (u32 line = 1; line <= 3; ++line) {
        EXPECT_EQ(ctx.Run(0xFFFFFFFF), counts[line - 1]);
        EXPECT_EQ(ctx.m_dwLine, line);
    }
    EXPECT_EQ(ctx.m_pPc - ctx.m_pCodeStart, static_cast<i64>(code.GetSize()));
    EXPECT_EQ(ctx.m_err, ERR_NOERR);
}

TEST_F(MachineTest, NativeRunsAnotherScript)
{
    u32 size = 0;
    // The compiled block belongs to the caller and is freed through g_pPtrPool at the end, after
    // the outer run that uses it through g_innerBlock.
    u8* inner = CompileScriptText("return 5 + 6;", "int", &size);
    ASSERT_NE(inner, nullptr);
    g_innerBlock = inner;
    g_innerSize = size;
    code.AppendConsI(N_INT_LIT, 1);
    code.AppendCall(N_NESTED);
    code.AppendCall(N_INT_ADD);
    const std::vector<u8> block = Built(16);
    CScriptContext ctx(block.data(), static_cast<u32>(block.size()), g_ScriptRuntime.Natives());
    // Counts the outer program alone; the instructions of the inner script are not added.
    EXPECT_EQ(ctx.Run(0xFFFFFFFF), 3u);
    EXPECT_EQ(ctx.m_err, ERR_NOERR);
    // 1 from the outer script plus the 11 the inner one returned.
    EXPECT_EQ(ReadI32LE(ctx.m_pStackBase), 12);
    EXPECT_EQ(g_seenInside, &ctx);
    EXPECT_EQ(g_seenAfter, &ctx);  // restored by the inner Run
    // The inner run executed natives of its own, yet the outer context still names the last one it
    // called itself.
    EXPECT_EQ(ctx.m_wNative, N_INT_ADD);
    g_pPtrPool->Free(inner);
}

TEST_F(MachineTest, ConstructionChecksTheBlock)
{
    code.AppendConsI(N_INT_LIT, 1);
    std::vector<u8> good = Built(16);
    // Each case changes a fresh copy of a valid block by writing into its 50-byte header:
    // parameter bytes at 2, stack size at 6, code size at 10 and parameter count at 48. The values
    // sit just past a limit, such as a code size of 8 for 7 bytes of code or 17 parameter bytes
    // for a stack of 16.
    struct Case {
        const char* name;
        std::function<void(std::vector<u8>&)> spoil;
        ERR err;
    } cases[] = {
        {"as made", [](std::vector<u8>&) {}, ERR_NOERR},
        {"shorter than a header", [](std::vector<u8>& b) { b.resize(49); }, INVALIDFORMAT},
        {"code size past the block", [](std::vector<u8>& b) { WriteU32LE(&b[10], 8); }, INVALIDFORMAT},
        {"debug table past the block", [](std::vector<u8>& b) { b[1] = 1; }, INVALIDFORMAT},
        {"parameter area above the stack", [](std::vector<u8>& b) { WriteU32LE(&b[2], 17); }, INVALIDFORMAT},
        {"17 parameters", [](std::vector<u8>& b) { WriteU16LE(&b[48], 17); }, INVALIDFORMAT},
        {"a stack of 1 MiB", [](std::vector<u8>& b) { WriteU32LE(&b[6], SCRIPT_MAX_STACK); }, ERR_NOERR},
        {"one byte more", [](std::vector<u8>& b) { WriteU32LE(&b[6], SCRIPT_MAX_STACK + 1); }, ALLOCFAIL},
        {"a stack of 4 GiB", [](std::vector<u8>& b) { WriteU32LE(&b[6], 0xFFFFFFFF); }, ALLOCFAIL},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> b = good;
        c.spoil(b);
        CScriptContext ctx(b.data(), static_cast<u32>(b.size()), g_ScriptRuntime.Natives());
        EXPECT_EQ(ctx.m_err, c.err);
        if (c.err == ERR_NOERR) {
            // A cleared stack of the header's size in the arena.
            EXPECT_EQ(ctx.m_pSp, ctx.m_pStackBase);
            // Resolves the reference for the whole stack size, which shows that the full range
            // lies in the arena and not just its first byte.
            EXPECT_EQ(ScriptPtr(ctx.StackRef(0), ctx.m_dwStackSize), ctx.m_pStackBase);
            const std::vector<u8> zero(ctx.m_dwStackSize, 0);
            EXPECT_EQ(std::memcmp(ctx.m_pStackBase, zero.data(), zero.size()), 0);
        } else {
            // A context that failed to construct can still be run; it executes nothing.
            EXPECT_EQ(ctx.Run(0xFFFFFFFF), 0u);
        }
    }
}

TEST_F(MachineTest, DumpStackAndDumpCodeSeeTheRunningContext)
{
    // The instructions start at 0, 7, 10, 17 and 20. DumpStack runs with this one int on the stack
    // and prints it in hex.
    code.AppendConsI(N_INT_LIT, 0x1234);
    code.AppendCall(91);  // DumpStack
    code.AppendConsI(N_INT_LIT, 2);
    code.AppendCall(92);  // DumpCode of two instructions from itself
    code.AppendEnd();
    const std::vector<u8> block = Built(16);
    // Capture has to begin before the run and is ended by GetCapturedStdout. The expected text is
    // DumpStack's alone; DumpCode is checked through g_chDebugBuf.
    testing::internal::CaptureStdout();
    const Ran r = Run(block);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Stack content:\n1234  \n");
    EXPECT_EQ(r.err, ERR_NOERR);
    EXPECT_EQ(r.count, 5u);
    // The last trace line of DumpCode: the dump ran from its own CALL at 17 to the END.
    EXPECT_STREQ(g_chDebugBuf, "Instructions dumped: 2.\n");
}

// Adds the runtime to the file layer fixture: started after the base SetUp and stopped before the
// base TearDown. No registrars are passed, so the scripts here can use just the built-in natives.
class MachineFileTest : public testsupport::FileLayerTest {
protected:
    void SetUp() override
    {
        FileLayerTest::SetUp();
        ASSERT_EQ(g_ScriptRuntime.Start(nullptr, 0), ERR_NOERR);
    }
    void TearDown() override
    {
        g_ScriptRuntime.Stop();
        FileLayerTest::TearDown();
    }
};

// The arguments become the start of the script's stack, so the code reads x at offset 0 and y at
// offset 4. Two copies on top of the 8 argument bytes fill the 16-byte stack exactly before "+"
// reduces them to one int.
TEST_F(MachineFileTest, FileConstructorLoadsTheBlockAndTheArguments)
{
    // int x, int y -> x + y left on the stack.
    std::vector<u8> c = {OP_CONS_A, N_INT_ADDR, 0, 0, 0, 0, 0, OP_CONS_A, N_INT_ADDR, 0, 4, 0, 0, 0, OP_CALL, N_INT_ADD, 0};
    // The 8 is the size of the parameter area in the header, which the argument size given to the
    // constructor has to equal.
    const std::vector<u8> block = Block(c.data(), static_cast<u32>(c.size()), 16, 8);
    sb.Put("add.bin", std::string(block.begin(), block.end()));
    // One byte less than a header. The file constructor reports this as BADPARAMS, while the
    // constructor taking a block in memory gives INVALIDFORMAT.
    sb.Put("short.bin", std::string(block.begin(), block.begin() + 49));
    std::vector<u8> args;
    Put32(args, 40);
    Put32(args, 2);
    {
        CScriptContext ctx("C:\\add.bin", args.data(), 8, g_ScriptRuntime.Natives());
        ASSERT_EQ(ctx.m_err, ERR_NOERR);
        // The context loaded the block itself, so it is marked as the owner.
        EXPECT_EQ(ctx.m_bOwnsBlock, 1u);
        // Before anything has run, sp already stands above the two arguments.
        EXPECT_EQ(ctx.m_pSp - ctx.m_pStackBase, 8);
        EXPECT_EQ(ctx.Run(0xFFFFFFFF), 3u);
        // The result is read below sp because x and y are still at the base: 40 + 2 lies at offset
        // 8.
        EXPECT_EQ(ReadI32LE(ctx.m_pSp - 4), 42);
    }
    EXPECT_EQ(CScriptContext("C:\\add.bin", args.data(), 4, g_ScriptRuntime.Natives()).m_err, BADPARAMS);
    EXPECT_EQ(CScriptContext("C:\\short.bin", args.data(), 8, g_ScriptRuntime.Natives()).m_err, BADPARAMS);
    // Only the fact that it fails is fixed here, not which error a missing file gives.
    EXPECT_NE(CScriptContext("C:\\none.bin", args.data(), 8, g_ScriptRuntime.Natives()).m_err, ERR_NOERR);
}

}  // namespace
