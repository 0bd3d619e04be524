// The machine over decoded code against the byte-code machine: every program
// below runs under both with every limit from 1 to past its end, then on to
// its end, and one instruction per Run; counts, errors, pc, the whole stack
// (above sp too: variables without a constructor read what lies there), the
// line and the last native must agree at every stop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "script/callscript.h"
#include "script/decode.h"
#include "srclib/core/memalloc.h"

namespace {

// Built-in native indexes the hand-built blocks call.
enum : u16 {
    N_INT_LIT = 2,
    N_INT_ISTRUE = 6,
    N_INT_LOAD = 8,
    N_INT_ADD = 11,
    N_INT_SUB = 12,
    N_INT_MUL = 15,
    N_INT_DIV = 16,
    N_INT_LT = 19,
    N_INT_GT = 20,
    N_INT_ASSIGN = 14,
    N_BOOL_ISTRUE = 41,
    N_UNUSED = 150,
};

struct Stop {
    u32 count = 0;
    ERR err = ERR_NOERR;
    u32 pc = 0;
    i64 sp = 0;
    u32 line = 0;
    u16 native = 0;
    std::vector<u8> stack;  // all of it
    i32 result = 0;

    bool operator==(const Stop&) const = default;
};

std::string Show(const Stop& s)
{
    return "count " + std::to_string(s.count) + " err " + (s.err ? static_cast<const char*>(s.err) : "-") + " pc " +
           std::to_string(s.pc) + " sp " + std::to_string(s.sp) + " line " + std::to_string(s.line) + " native " +
           std::to_string(s.native) + " result " + std::to_string(s.result);
}

class DecodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(g_ScriptRuntime.Start(nullptr, 0), ERR_NOERR);
        m_result = ScriptArena()->Alloc(4, AK_VARS);
        ASSERT_NE(m_result, 0u);
        m_dwMark = ScriptArena()->GetMark();
    }
    void TearDown() override
    {
        g_bScriptDecoding = TRUE;
        EXPECT_EQ(ScriptArena()->GetMark(), m_dwMark);
        EXPECT_EQ(g_pScriptContext, nullptr);
        ScriptArena()->Free(m_result);
        g_ScriptRuntime.Stop();
    }

    std::vector<u8> Compile(const char* text)
    {
        u32 size = 0;
        u8* b = CompileScriptText(text, "int, int n", &size);
        EXPECT_NE(b, nullptr) << text;
        if (!b)
            return {};
        std::vector<u8> v(b, b + size);
        g_pPtrPool->Free(b);
        return v;
    }

    static Stop Look(const CScriptContext& ctx, u32 count, SRef result)
    {
        Stop s;
        s.count = count;
        s.err = ctx.m_err;
        s.pc = static_cast<u32>(ctx.m_pPc - ctx.m_pCodeStart);
        s.sp = ctx.m_pSp - ctx.m_pStackBase;
        s.line = ctx.m_dwLine;
        s.native = ctx.m_wNative;
        s.stack.assign(ctx.m_pStackBase, ctx.m_pStackBase + ctx.m_dwStackSize);
        s.result = ReadI32LE(static_cast<u8*>(ScriptPtr(result, 4)));
        return s;
    }

    // Runs the block under one machine: Run(limits[0]), Run(limits[1]), ...
    // (until it ends or fails); the stop after each.
    std::vector<Stop> Runs(const std::vector<u8>& block, bool decoded, const std::vector<u32>& limits, bool params)
    {
        g_bScriptDecoding = decoded;
        if (m_bFreshHeap) {
            // The result's block is the first one again.
            ScriptArena()->ResetHeap();
            m_result = ScriptArena()->Alloc(4, AK_VARS);
        }
        WriteU32LE(static_cast<u8*>(ScriptPtr(m_result, 4)), 0);
        std::vector<Stop> stops;
        CScriptContext ctx(block.data(), static_cast<u32>(block.size()), g_ScriptRuntime.Natives());
        EXPECT_EQ(ctx.m_err, ERR_NOERR);
        if (ctx.m_err != ERR_NOERR)
            return stops;
        if (params) {
            ScriptPushAddr(&ctx.m_pSp, m_result);
            ScriptPushInt(&ctx.m_pSp, m_n);
        }
        for (u32 limit : limits) {
            const u32 n = ctx.Run(limit);
            stops.push_back(Look(ctx, n, m_result));
            if (ctx.m_err != ERR_NOERR || ctx.m_pPc - ctx.m_pCodeStart >= static_cast<i64>(ctx.m_header.dwCodeSize))
                break;
        }
        g_bScriptDecoding = TRUE;
        return stops;
    }

    // Both machines, every way of cutting the run.
    void ExpectSame(const std::vector<u8>& block, bool params = true)
    {
        const std::vector<Stop> whole = Runs(block, false, {0xFFFFFFFF}, params);
        ASSERT_FALSE(whole.empty());
        EXPECT_EQ(Runs(block, true, {0xFFFFFFFF}, params), whole);
        const u32 total = whole[0].count;
        for (u32 limit = 1; limit <= total + 1; ++limit) {
            SCOPED_TRACE("limit " + std::to_string(limit));
            const std::vector<Stop> a = Runs(block, false, {limit, 0xFFFFFFFF}, params);
            const std::vector<Stop> b = Runs(block, true, {limit, 0xFFFFFFFF}, params);
            ASSERT_EQ(a.size(), b.size());
            for (size_t i = 0; i < a.size(); ++i)
                EXPECT_EQ(a[i], b[i]) << i << ": " << Show(a[i]) << " / " << Show(b[i]);
        }
        const std::vector<u32> steps(total + 2, 1);
        const std::vector<Stop> a = Runs(block, false, steps, params);
        const std::vector<Stop> b = Runs(block, true, steps, params);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(a[i], b[i]) << "step " << i << ": " << Show(a[i]) << " / " << Show(b[i]);
    }

    // A compiled block's result for n on the decoded machine, then both
    // machines alike.
    void ExpectResultAndSame(const std::vector<u8>& block, i32 n, i32 result)
    {
        m_n = n;
        const std::vector<Stop> whole = Runs(block, true, {0xFFFFFFFF}, true);
        ASSERT_EQ(whole.size(), 1u);
        EXPECT_EQ(whole[0].err, ERR_NOERR);
        EXPECT_EQ(whole[0].result, result);
        ExpectSame(block);
    }

    std::vector<u8> Built(ScriptCodeBuffer& code, u32 stack, const std::vector<u8>& raw = {})
    {
        ScriptCodeHeader h;
        h.dwStackSize = stack;
        std::vector<u8> bytes(code.GetData(), code.GetData() + code.GetSize());
        bytes.insert(bytes.end(), raw.begin(), raw.end());
        u32 size = 0;
        u8* b = ScriptMakeBlock(h, bytes.data(), static_cast<u32>(bytes.size()), &size);
        std::vector<u8> v(b, b + size);
        g_pPtrPool->Free(b);
        return v;
    }

    SRef m_result = 0;
    i32 m_n = 5;
    // Each run from a new heap: where a run frees blocks in another order
    // than it made them, the next run would find them in another order.
    bool m_bFreshHeap = false;
    u32 m_dwMark = 0;
};

TEST_F(DecodeTest, CompiledProgramsRunAlikeAtEveryLimit)
{
    const struct {
        const char* text;
        i32 n;
        i32 result;
    } cases[] = {
        {"int i = 0, x = 0; while i < n do { x = x + i * 3 - x / 2; i = i + 1; } return x;", 6, 25},
        {"int i = 0, s = 0; while i < n do { i = i + 1; if i == 3 then continue; if i > 6 then break; s = s + i; } "
         "return s;",
         10, 18},
        // Division by 0, the one quotient that wraps, and every operator
        // fused with a literal and with a frame value.
        {"int a, b, c, d; a = n / 0; b = 0 - 2147483647; b = b - 1; b = b / (0 - 1); c = n * 7 - 3; d = c - n; "
         "d = d * n; d = d / n; d = d + 1; if c <> 32 then return 1; return a + (b - b) + c + d;",
         5, 60},
        {"int s = 0; if n < 3 then s = s + 1; if n > 3 then s = s + 2; if n == 5 then s = s + 4; if n <> 5 then "
         "s = s + 8; if 3 < n then s = s + 16; if n == n then s = s + 32; if s <> 54 then return s; s = n; s = 7; "
         "return s;",
         5, 7},
        {"str t; int k = 0; t = \"ab\"; while k < n do { t = t + \"c\"; k = k + 1; } return StrCmp(t, \"abccc\");",
         3, 0},
        {"float g = 0.5; int i = 0; while i < n do { g = g * 2.0; i = i + 1; } if g > 10.0 then return 1; return 0;",
         6, 1},
        // A variable without a constructor holds what the stack held: here
        // the value of the block before.
        {"int i = 0, t = 0; while i < n do { { int k; k = i * 5; } { int u; t = t + u; } i = i + 1; } return t;", 4,
         30},
        {"bool b; int s = 0; b = n > 2; while b do { s = s + 1; b = s < n; } return s;", 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<u8> b = Compile(c.text);
        if (b.empty())
            continue;
        ExpectResultAndSame(b, c.n, c.result);
    }
}

TEST_F(DecodeTest, BrokenAndUnusualCodeRunsAlike)
{
    // The load, operate, store sequence the decoder fuses: x = y + 1 in the
    // frame at 0 and 4.
    auto store = [](ScriptCodeBuffer& c, u16 op) {
        const u32 at = c.GetSize();
        c.AppendConsA(N_INT_LOAD, 0);
        c.MakeAddress(at, at + 7);
        c.AppendConsA(N_INT_LOAD, 4);
        c.AppendConsI(N_INT_LIT, 1);
        c.AppendCall(op);
        c.AppendCall(N_INT_ASSIGN);
    };
    const struct {
        const char* name;
        std::function<void(ScriptCodeBuffer&)> emit;
        u32 stack;
        std::vector<u8> raw = {};
    } cases[] = {
        {"store", [&](ScriptCodeBuffer& c) { store(c, N_INT_ADD); }, 16},
        {"store on a stack too small for the whole sequence", [&](ScriptCodeBuffer& c) { store(c, N_INT_MUL); }, 8},
        {"store on a stack of the sequence's size", [&](ScriptCodeBuffer& c) { store(c, N_INT_DIV); }, 12},
        // Back into the middle of the sequence: each round leaves 4 bytes
        // less, until the assignment finds too little.
        {"jump into a fused sequence",
         [&](ScriptCodeBuffer& c) {
             c.AppendConsI(N_INT_LIT, 9);
             c.AppendConsI(N_INT_LIT, 9);
             store(c, N_INT_SUB);
             c.AppendJump(-20);  // to the CONS_A after the address
         },
         24},
        {"unknown native inside a sequence",
         [&](ScriptCodeBuffer& c) {
             c.AppendConsA(N_INT_LOAD, 0);
             c.AppendConsI(N_INT_LIT, 1);
             c.AppendCall(N_UNUSED);
         },
         16},
        {"frame offset past the stack inside a sequence",
         [&](ScriptCodeBuffer& c) {
             c.AppendConsI(N_INT_LIT, 1);
             c.AppendConsA(N_INT_LOAD, 17);
             c.AppendCall(N_INT_ADD);
         },
         16},
        {"compare and jump to the code's end",
         [&](ScriptCodeBuffer& c) {
             c.AppendConsA(N_INT_LOAD, 0);
             c.AppendConsI(N_INT_LIT, 1);
             c.AppendCall(N_INT_LT);
             c.AppendJFalse(N_BOOL_ISTRUE, 7);
             c.AppendConsI(N_INT_LIT, 5);
         },
         16},
        {"compare and jump into the middle of an instruction",
         [&](ScriptCodeBuffer& c) {
             c.AppendConsA(N_INT_LOAD, 0);
             c.AppendConsA(N_INT_LOAD, 4);
             c.AppendCall(N_INT_GT);
             c.AppendJTrue(N_BOOL_ISTRUE, 2);
             c.AppendConsI(N_INT_LIT, 5);
             c.AppendConsI(N_INT_LIT, 6);
         },
         16},
        {"compare and jump past the end",
         [&](ScriptCodeBuffer& c) {
             c.AppendConsA(N_INT_LOAD, 0);
             c.AppendConsA(N_INT_LOAD, 4);
             c.AppendCall(N_INT_GT);
             c.AppendJFalse(N_BOOL_ISTRUE, 100);
         },
         16},
        // The byte-code machine calls the real literal's native and the
        // decoded one does it in line; the failed jump names its own place
        // on both.
        {"a real built-in, then a jump before the start",
         [&](ScriptCodeBuffer& c) {
             c.AppendConsI(N_INT_LIT, 1);
             c.AppendConsF(3, 0.5);
             c.AppendJump(-100);
         },
         24},
        {"a truth test of an int after a comparison",
         [&](ScriptCodeBuffer& c) {
             c.AppendConsA(N_INT_LOAD, 0);
             c.AppendConsI(N_INT_LIT, 0);
             c.AppendCall(N_INT_GT);
             c.AppendJFalse(N_INT_ISTRUE, 0);
         },
         16},
        // Bytes the code buffer would not write follow the emitted code.
        {"an instruction cut by the code's end", [&](ScriptCodeBuffer& c) { c.AppendConsI(N_INT_LIT, 1); }, 16,
         {OP_CONS_I, N_INT_LIT, 0, 1}},
        {"a jump over an invalid opcode",
         [&](ScriptCodeBuffer& c) {
             c.AppendConsI(N_INT_LIT, 1);
             c.AppendJump(2);
         },
         16, {0x97, OP_END, OP_CALL, N_INT_ADD, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptCodeBuffer code;
        ASSERT_TRUE(code.Create());
        c.emit(code);
        const std::vector<u8> block = Built(code, c.stack, c.raw);
        ExpectSame(block, false);
    }
}

// The real built-ins the decoded machine carries out in line against their
// natives (which the byte-code machine calls), for the values where real
// arithmetic and the comparisons are easy to get wrong, and on stacks with
// just the room they need and less.
TEST_F(DecodeTest, RealBuiltinsRunAlike)
{
    enum : u16 {
        N_FLOAT_LIT = 3,
        N_INT_TO_FLOAT = 10,
        N_FLOAT_LOAD = 25,
        N_FLOAT_DESTR = 26,
        N_FLOAT_ADD = 27,
        N_FLOAT_NEG = 29,
        N_FLOAT_ASSIGN = 30,
        N_FLOAT_GT = 36,
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {0.0, -0.0, 1.5, -2.25, 1e308, inf, -inf, std::nan(""), 5e-324};
    const u16 binary[] = {N_FLOAT_ADD, 28, 31, 32, 33, 34, 35, N_FLOAT_GT};
    for (double a : values)
        for (double b : values)
            for (u16 op : binary) {
                SCOPED_TRACE(std::to_string(a) + " op " + std::to_string(op) + " " + std::to_string(b));
                ScriptCodeBuffer code;
                ASSERT_TRUE(code.Create());
                code.AppendConsF(N_FLOAT_LIT, a);
                code.AppendConsF(N_FLOAT_LIT, b);
                code.AppendCall(op);
                ExpectSame(Built(code, 16), false);
            }
    const struct {
        const char* name;
        std::function<void(ScriptCodeBuffer&)> emit;
        u32 stack;
    } cases[] = {
        {"negation", [](ScriptCodeBuffer& c) { c.AppendConsF(N_FLOAT_LIT, -0.0); c.AppendCall(N_FLOAT_NEG); }, 8},
        {"cast", [](ScriptCodeBuffer& c) { c.AppendConsI(N_INT_LIT, -7); c.AppendCall(N_INT_TO_FLOAT); }, 8},
        {"cast without room", [](ScriptCodeBuffer& c) { c.AppendConsI(N_INT_LIT, 7); c.AppendCall(N_INT_TO_FLOAT); },
         7},
        {"literal without room", [](ScriptCodeBuffer& c) { c.AppendConsF(N_FLOAT_LIT, 1.0); }, 7},
        {"load, store and destroy",
         [](ScriptCodeBuffer& c) {
             c.AppendConsF(N_FLOAT_LIT, 2.5);
             c.AppendConsA(N_FLOAT_LOAD, 0);
             c.AppendPushA(0);
             c.AppendConsF(N_FLOAT_LIT, -1.0);
             c.AppendCall(N_FLOAT_ASSIGN);
             c.AppendCall(N_FLOAT_DESTR);
             c.AppendConsA(N_FLOAT_LOAD, 0);
         },
         24},
        {"load overlapping sp", [](ScriptCodeBuffer& c) { c.AppendConsI(N_INT_LIT, 1); c.AppendConsA(N_FLOAT_LOAD, 2); },
         16},
        {"load at the stack's end", [](ScriptCodeBuffer& c) { c.AppendConsA(N_FLOAT_LOAD, 16); }, 16},
        {"store through an address that names nothing",
         [](ScriptCodeBuffer& c) {
             c.AppendConsI(N_INT_LIT, 0x7FFFFFF0);
             c.AppendConsF(N_FLOAT_LIT, 1.0);
             c.AppendCall(N_FLOAT_ASSIGN);
         },
         16},
        {"destroy with too little", [](ScriptCodeBuffer& c) { c.AppendConsI(N_INT_LIT, 1); c.AppendCall(N_FLOAT_DESTR); },
         16},
        {"a loop of real arithmetic", [](ScriptCodeBuffer& c) {
             c.AppendConsF(N_FLOAT_LIT, 0.0);  // x at 0
             c.AppendPushA(0);
             c.AppendNull();
             c.AppendNull();
             c.AppendConsA(N_FLOAT_LOAD, 0);
             c.AppendConsF(N_FLOAT_LIT, 0.5);
             c.AppendCall(31);
             c.AppendConsI(N_INT_LIT, 3);
             c.AppendCall(N_INT_TO_FLOAT);
             c.AppendCall(N_FLOAT_ADD);
             c.AppendCall(N_FLOAT_ASSIGN);
             c.AppendConsA(N_FLOAT_LOAD, 0);
             c.AppendConsF(N_FLOAT_LIT, 5.9);
             c.AppendCall(N_FLOAT_GT);
             c.AppendJFalse(N_BOOL_ISTRUE, -65);  // back to the PUSH_A
         },
         40},
        // Sequences the decoded machine fuses: two reals loaded and added,
        // an int loaded and cast, a compare of a loaded real with a
        // literal and a jump, a compare of two loaded reals and a jump.
        {"fused real sequences", [](ScriptCodeBuffer& c) {
             c.AppendConsF(N_FLOAT_LIT, 1.5);  // x at 0
             c.AppendConsF(N_FLOAT_LIT, 2.0);  // y at 8
             c.AppendConsI(N_INT_LIT, 3);      // i at 16
             c.AppendPushA(0);
             c.AppendNull();
             c.AppendNull();
             c.AppendConsA(N_FLOAT_LOAD, 0);
             c.AppendConsA(N_FLOAT_LOAD, 8);
             c.AppendCall(N_FLOAT_ADD);
             c.AppendConsA(N_INT_LOAD, 16);
             c.AppendCall(N_INT_TO_FLOAT);
             c.AppendCall(31);
             c.AppendCall(N_FLOAT_ASSIGN);
             c.AppendConsA(N_FLOAT_LOAD, 0);
             c.AppendConsF(N_FLOAT_LIT, 100.0);
             c.AppendCall(35);
             c.AppendJTrue(N_BOOL_ISTRUE, -61);  // back to the PUSH_A
             c.AppendConsA(N_FLOAT_LOAD, 0);
             c.AppendConsA(N_FLOAT_LOAD, 8);
             c.AppendCall(N_FLOAT_GT);
             c.AppendJFalse(N_BOOL_ISTRUE, 0);
         },
         40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptCodeBuffer code;
        ASSERT_TRUE(code.Create());
        c.emit(code);
        ExpectSame(Built(code, c.stack), false);
    }
}

// A real statement (x = x * 0.5 + i and its kin) runs as two records on the
// decoded machine, which keeps the values in registers between the steps:
// every operator in every form, jumps into the middle of either record,
// frame values that overlap what the statement pushes, too little stack
// and an address that names nothing.
TEST_F(DecodeTest, RealStatementsRunAlike)
{
    enum : u16 {
        N_FLOAT_LIT = 3,
        N_INT_TO_FLOAT = 10,
        N_FLOAT_LOAD = 25,
        N_FLOAT_ASSIGN = 30,
    };
    const u16 ops[] = {27, 28, 31, 32};  // + - * /
    auto pushA = [](ScriptCodeBuffer& c, u32 at) {
        c.AppendPushA(at);
        c.AppendNull();
        c.AppendNull();
    };
    // x at 0, y at 8, i at 16; sp at 20.
    auto frame = [](ScriptCodeBuffer& c) {
        c.AppendConsF(N_FLOAT_LIT, 1.5);
        c.AppendConsF(N_FLOAT_LIT, -2.25);
        c.AppendConsI(N_INT_LIT, 3);
    };
    for (u16 op : ops) {
        const struct {
            const char* name;
            std::function<void(ScriptCodeBuffer&)> emit;
        } forms[] = {
            {"x = x op 0.5 op i",
             [&](ScriptCodeBuffer& c) {
                 pushA(c, 0);
                 c.AppendConsA(N_FLOAT_LOAD, 0);
                 c.AppendConsF(N_FLOAT_LIT, 0.5);
                 c.AppendCall(op);
                 c.AppendConsA(N_INT_LOAD, 16);
                 c.AppendCall(N_INT_TO_FLOAT);
                 c.AppendCall(op);
                 c.AppendCall(N_FLOAT_ASSIGN);
             }},
            {"y = x op y op x",
             [&](ScriptCodeBuffer& c) {
                 pushA(c, 8);
                 c.AppendConsA(N_FLOAT_LOAD, 0);
                 c.AppendConsA(N_FLOAT_LOAD, 8);
                 c.AppendCall(op);
                 c.AppendConsA(N_FLOAT_LOAD, 0);
                 c.AppendCall(op);
                 c.AppendCall(N_FLOAT_ASSIGN);
             }},
            {"x = y op 3 op 0.25",
             [&](ScriptCodeBuffer& c) {
                 pushA(c, 0);
                 c.AppendConsA(N_FLOAT_LOAD, 8);
                 c.AppendConsF(N_FLOAT_LIT, 3.0);
                 c.AppendCall(op);
                 c.AppendConsF(N_FLOAT_LIT, 0.25);
                 c.AppendCall(op);
                 c.AppendCall(N_FLOAT_ASSIGN);
             }},
            {"x = x op y op (y op 2)",
             [&](ScriptCodeBuffer& c) {
                 pushA(c, 0);
                 c.AppendConsA(N_FLOAT_LOAD, 0);
                 c.AppendConsA(N_FLOAT_LOAD, 8);
                 c.AppendCall(op);
                 c.AppendConsA(N_FLOAT_LOAD, 8);
                 c.AppendConsF(N_FLOAT_LIT, 2.0);
                 c.AppendCall(op);
                 c.AppendCall(op);
                 c.AppendCall(N_FLOAT_ASSIGN);
             }},
            // The address pushed at 20 is read as part of the first real,
            // the real just pushed as the int.
            {"frame values overlapping the statement's own",
             [&](ScriptCodeBuffer& c) {
                 pushA(c, 16);
                 c.AppendConsA(N_FLOAT_LOAD, 20);
                 c.AppendConsA(N_FLOAT_LOAD, 24);
                 c.AppendCall(op);
                 c.AppendConsA(N_INT_LOAD, 28);
                 c.AppendCall(N_INT_TO_FLOAT);
                 c.AppendCall(op);
                 c.AppendCall(N_FLOAT_ASSIGN);
             }},
            {"an address that names nothing",
             [&](ScriptCodeBuffer& c) {
                 c.AppendConsI(N_INT_LIT, 0x7FFFFFF0);
                 c.AppendConsA(N_FLOAT_LOAD, 0);
                 c.AppendConsA(N_FLOAT_LOAD, 8);
                 c.AppendCall(op);
                 c.AppendCall(N_FLOAT_ASSIGN);
             }},
        };
        for (const auto& form : forms) {
            SCOPED_TRACE(std::string(form.name) + " op " + std::to_string(op));
            for (u32 stack : {64u, 40u, 28u}) {
                ScriptCodeBuffer code;
                ASSERT_TRUE(code.Create());
                frame(code);
                form.emit(code);
                ExpectSame(Built(code, stack), false);
            }
        }
    }
    // Each round jumps back into the middle of a fused record with what
    // the record would have pushed up to there: the int to cast, or the
    // first real.
    const struct {
        const char* name;
        bool intoStart;
    } jumps[] = {{"into the statement's end", false}, {"into the statement's start", true}};
    for (const auto& j : jumps) {
        SCOPED_TRACE(j.name);
        ScriptCodeBuffer code;
        ASSERT_TRUE(code.Create());
        code.AppendConsF(N_FLOAT_LIT, 1.0);  // x at 0
        code.AppendConsI(N_INT_LIT, 3);      // i at 8
        pushA(code, 0);
        code.AppendConsA(N_FLOAT_LOAD, 0);
        const u32 lit = code.GetSize();
        code.AppendConsF(N_FLOAT_LIT, 0.5);
        code.AppendCall(31);
        code.AppendConsA(N_INT_LOAD, 8);
        const u32 cast = code.GetSize();
        code.AppendCall(N_INT_TO_FLOAT);
        code.AppendCall(27);
        code.AppendCall(N_FLOAT_ASSIGN);
        // i = i - 1
        code.AppendPushA(8);
        code.AppendConsA(N_INT_LOAD, 8);
        code.AppendConsI(N_INT_LIT, 1);
        code.AppendCall(N_INT_SUB);
        code.AppendCall(N_INT_ASSIGN);
        pushA(code, 0);
        code.AppendConsA(N_FLOAT_LOAD, 0);
        if (!j.intoStart)
            code.AppendConsA(N_INT_LOAD, 8);
        code.AppendConsA(N_INT_LOAD, 8);  // the truth popped
        const u32 to = j.intoStart ? lit : cast;
        code.AppendJTrue(N_INT_ISTRUE, -static_cast<i32>(code.GetSize() - to));
        ExpectSame(Built(code, 64), false);
    }
}

// "s = x + literal" runs as one record on the decoded machine where the
// string's count allows it; the blocks it makes and frees, and so every
// address on the stack, must come out as the natives make them.
TEST_F(DecodeTest, JoiningALiteralToAStringRunsAlike)
{
    m_bFreshHeap = true;
    const std::string wide(250, 'x'), tail(250, 'y');
    const std::string doubling = "str s; int i = 0; s = \"" + wide +
                                 "\"; while i < 8 do { s = s + s; i = i + 1; } i = 0; while i < n do { s = s + \"" +
                                 tail + "\"; i = i + 1; } return FindChrPos(s, 121);";
    const struct {
        const char* name;
        std::string text;
        i32 n, result;
    } compiled[] = {
        // The other holder keeps its text.
        {"a shared string", "str s; str t; s = \"ab\"; t = s; s = s + \"cd\"; "
                            "return StrCmp(t, \"ab\") * 10 + StrCmp(s, \"abcd\") + FindChrPos(s, 100);", 0, 3},
        {"into another variable", "str s; str t; s = \"ab\"; t = s + \"cd\"; t = t + \"e\"; "
                                  "return StrCmp(s, \"ab\") * 10 + FindChrPos(t, 101);", 0, 4},
        {"a null string", "str s; s = s + \"ab\"; return FindChrPos(s, 98);", 0, 1},
        {"empty strings", "str s; s = \"\"; s = s + \"\"; s = s + \"ab\"; s = s + \"\"; "
                          "return FindChrPos(s, 98) + GetChr(s, 0);", 0, 98},
        // 64,000 characters, then 250 more each round: the seventh join
        // would pass the size field's limit and gives the null string.
        {"up to the longest string", doubling, 6, 64000},
        {"past the longest string", doubling, 7, -1},
    };
    for (const auto& c : compiled) {
        SCOPED_TRACE(c.name);
        const std::vector<u8> b = Compile(c.text.c_str());
        if (b.empty())
            continue;
        ExpectResultAndSame(b, c.n, c.result);
    }

    // Counts a script wrote into the block (through the 4 bytes at its
    // address + 2: the count and the first two characters, kept), and a
    // frame value that is no string. The frame: s at 0, the block s held
    // first at 4 (as an int); the new string, the old block's count and
    // characters, and the comparison of s with what it should hold are
    // left at 8, 12 and 16.
    enum : u16 {
        N_LOAD = 0,
        N_STR_LIT = 4,
        N_STR_VOID = 52,
        N_STR_COPY = 53,
        N_STR_DESTR = 54,
        N_STR_ASSIGN = 59,
        N_STR_CMP = 60,
        N_STR_JOIN = 64,
    };
    auto pushA = [](ScriptCodeBuffer& c, u32 at) {
        c.AppendPushA(at);
        c.AppendNull();
        c.AppendNull();
    };
    // The 4 bytes at the block whose address is at frame offset at, + 2.
    auto header = [](ScriptCodeBuffer& c, u32 at) {
        c.AppendConsA(N_INT_LOAD, at);
        c.AppendConsI(N_INT_LIT, 2);
        c.AppendCall(N_INT_ADD);
    };
    auto setCount = [&](ScriptCodeBuffer& c, u32 at, u16 count) {
        header(c, at);
        c.AppendConsI(N_INT_LIT, static_cast<i32>(count | ('a' << 16) | ('b' << 24)));
        c.AppendCall(N_INT_ASSIGN);
    };
    const struct {
        const char* name;
        bool string;  // s holds "abcd" (else the int 5)
        u16 count;
        u32 left;     // the old block's count and characters after the join
    } held[] = {
        {"count 0", true, 0, 0},  // freed by the copy's release
        {"count 1", true, 1, 0},
        {"count 2", true, 2, 1 | ('a' << 16) | ('b' << 24)},
        {"count one short of sticking", true, 0xFFFE, 0xFFFF | ('a' << 16) | ('b' << 24)},
        {"a count that sticks", true, 0xFFFF, 0xFFFF | ('a' << 16) | ('b' << 24)},
        {"an int", false, 0, 0},
    };
    for (const auto& h : held) {
        SCOPED_TRACE(h.name);
        ScriptCodeBuffer code;
        ASSERT_TRUE(code.Create());
        if (h.string) {
            code.AppendConsV(N_STR_VOID);
            pushA(code, 0);
            code.AppendConsS(N_STR_LIT, "abcd");
            code.AppendCall(N_STR_ASSIGN);
            code.AppendConsA(N_INT_LOAD, 0);
            setCount(code, 0, h.count);
        } else {
            code.AppendConsI(N_INT_LIT, 5);
            code.AppendConsI(N_INT_LIT, 0);
        }
        pushA(code, 0);
        code.AppendConsA(N_STR_COPY, 0);
        code.AppendConsS(N_STR_LIT, "ef");
        code.AppendCall(N_STR_JOIN);
        code.AppendCall(N_STR_ASSIGN);
        code.AppendConsA(N_INT_LOAD, 0);
        header(code, 4);
        code.AppendDropCall(N_LOAD);
        code.AppendConsA(N_STR_COPY, 0);
        code.AppendConsS(N_STR_LIT, h.string ? "abcdef" : "ef");
        code.AppendCall(N_STR_CMP);
        // Both blocks freed (the old one's count set back to 1 first), above
        // what is checked.
        if (h.string)
            setCount(code, 4, 1);
        code.AppendConsA(N_INT_LOAD, 4);
        code.AppendCall(N_STR_DESTR);
        code.AppendConsA(N_INT_LOAD, 0);
        code.AppendCall(N_STR_DESTR);
        const std::vector<u8> block = Built(code, 32);
        const u32 blocks = ScriptArena()->GetHeapBlocks();
        const std::vector<Stop> whole = Runs(block, true, {0xFFFFFFFF}, false);
        ASSERT_EQ(whole.size(), 1u);
        EXPECT_EQ(whole[0].err, ERR_NOERR);
        EXPECT_EQ(ReadU32LE(whole[0].stack.data() + 12), h.left);
        EXPECT_EQ(ReadI32LE(whole[0].stack.data() + 16), 0);  // the text
        EXPECT_EQ(ScriptArena()->GetHeapBlocks(), blocks);
        ExpectSame(block, false);
    }
}

// Decoded code is kept per block, never past a change of the block's bytes
// or of the natives table.
TEST_F(DecodeTest, ChangedCodeAndNativesAreNotRunFromAStaleForm)
{
    ScriptCodeBuffer code;
    ASSERT_TRUE(code.Create());
    code.AppendConsI(N_INT_LIT, 2);
    code.AppendConsI(N_INT_LIT, 3);
    code.AppendCall(N_INT_ADD);
    std::vector<u8> block = Built(code, 16);
    auto run = [&] {
        CScriptContext ctx(block.data(), static_cast<u32>(block.size()), g_ScriptRuntime.Natives());
        ctx.Run(0xFFFFFFFF);
        return std::make_pair(ctx.m_err, ReadI32LE(ctx.m_pStackBase));
    };
    EXPECT_EQ(run(), std::make_pair(ERR_NOERR, 5));
    // The same address, another operator.
    const u32 at = ScriptCodeOffset(block.data()) + 15;
    ASSERT_EQ(block[at], N_INT_ADD);
    block[at] = N_INT_MUL;
    EXPECT_EQ(run(), std::make_pair(ERR_NOERR, 6));
    // A variable's slot emptied by the runtime's own operation.
    ASSERT_EQ(g_ScriptRuntime.RegisterVariable("dropped", m_result, STYPE_INT), ERR_NOERR);
    const u16 slot = g_ScriptRuntime.m_pCompiler->FindGlobal("dropped", TRUE)->wSlot;
    ScriptCodeBuffer push;
    ASSERT_TRUE(push.Create());
    push.AppendPushE(slot);
    block = Built(push, 16);
    EXPECT_EQ(run(), std::make_pair(ERR_NOERR, static_cast<i32>(m_result)));
    g_ScriptRuntime.ClearVariables();
    EXPECT_EQ(run().first, INVALID_INDEX);
}

// A native may change the natives table while the machine runs (the game
// drops and registers its project variables from inside scripts): what the
// following instructions find is the table as it is then, on both machines.
u8* DropVariables(u8* sp, ScriptArg)
{
    g_ScriptRuntime.ClearVariables();
    return sp;
}
SRef g_addVariableAt = 0;
u8* AddVariable(u8* sp, ScriptArg)
{
    g_ScriptRuntime.RegisterVariable("late", g_addVariableAt, STYPE_INT);
    return sp;
}
u32 ChangingRegistrar(CScriptRuntime* rt)
{
    rt->SetFirstNativeIndex(200);
    rt->RegisterNative(DropVariables, "DropVariables", 0, 0, nullptr);  // 200
    rt->RegisterNative(AddVariable, "AddVariable", 0, 0, nullptr);      // 201
    return 0;
}

TEST_F(DecodeTest, NativesThatChangeTheTableMidRunAreSeenByBothMachines)
{
    g_ScriptRuntime.Stop();
    const ScriptRegistrar regs[] = {ChangingRegistrar};
    ASSERT_EQ(g_ScriptRuntime.Start(regs, 1), ERR_NOERR);
    g_addVariableAt = m_result;
    // The variable takes index 202 whenever it is registered.
    const u16 first = g_ScriptRuntime.NativeCount();
    ASSERT_EQ(first, 202);
    struct Case {
        const char* name;
        bool registered;  // before the run
        u16 native;       // called between two reads of the variable
        ERR err;
    } cases[] = {
        {"dropped", true, 200, INVALID_INDEX},
        {"registered", false, 201, ERR_NOERR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptCodeBuffer code;
        ASSERT_TRUE(code.Create());
        // The variable read (where it is there), the native called, the
        // variable read again.
        if (c.registered)
            code.AppendPushE(first);
        code.AppendCall(c.native);
        code.AppendPushE(first);
        const std::vector<u8> block = Built(code, 32);
        std::vector<Stop> runs[2];
        for (int decoded = 0; decoded < 2; ++decoded) {
            g_ScriptRuntime.ClearVariables();
            ASSERT_EQ(g_ScriptRuntime.NativeCount(), first);
            if (c.registered) {
                ASSERT_EQ(g_ScriptRuntime.RegisterVariable("late", m_result, STYPE_INT), ERR_NOERR);
            }
            runs[decoded] = Runs(block, decoded == 1, {0xFFFFFFFF}, false);
            ASSERT_EQ(runs[decoded].size(), 1u);
        }
        EXPECT_EQ(runs[0][0].err, c.err);
        EXPECT_EQ(runs[1][0], runs[0][0]) << Show(runs[0][0]) << " / " << Show(runs[1][0]);
    }
    g_ScriptRuntime.ClearVariables();
}

// Lines as natives, stops, errors and hand-overs see them: the decoded
// machine keeps a line in its records and writes it only there, so each of
// those must find the line the byte-code machine has written by then.
struct NoteSeen {
    u32 line;
    i64 pc;
    bool operator==(const NoteSeen&) const = default;
};
std::vector<NoteSeen> g_noted;
u8* Note(u8* sp, ScriptArg)
{
    g_noted.push_back({g_pScriptContext->m_dwLine, g_pScriptContext->m_pPc - g_pScriptContext->m_pCodeStart});
    return sp;
}
u8* Runaway(u8* sp, ScriptArg) { return sp + 100000; }
u8* StepLines(u8* sp, ScriptArg)
{
    g_pScriptContext->m_bStepLines = 1;
    return sp;
}
u32 LinesRegistrar(CScriptRuntime* rt)
{
    rt->SetFirstNativeIndex(200);
    rt->RegisterNative(Note, "Note", 0, 0, nullptr);            // 200
    rt->RegisterNative(Runaway, "Runaway", 0, 0, nullptr);      // 201
    rt->RegisterNative(StepLines, "StepLines", 0, 0, nullptr);  // 202
    return 0;
}

TEST_F(DecodeTest, LinesAreSeenWhereTheByteCodeMachineShowsThem)
{
    g_ScriptRuntime.Stop();
    const ScriptRegistrar regs[] = {LinesRegistrar};
    ASSERT_EQ(g_ScriptRuntime.Start(regs, 1), ERR_NOERR);
    enum : u16 { N_NOTE = 200, N_RUNAWAY = 201, N_STEP_LINES = 202, N_INT_POP = 9 };
    // Statements on lines of their own: branches that meet again with
    // different lines, a block's end after an if, continue and break.
    const struct {
        const char* text;
        i32 n, result;
    } compiled[] = {
        {"int i = 0, s = 0;\nwhile i < n do {\n  Note();\n  if i > 2 then\n    s = s + i;\n  else\n"
         "    s = s - 1;\n  i = i + 1;\n}\nNote();\nreturn s;",
         6, 9},
        {"int s = 0; int i = 0;\nwhile i < n do {\n  int k;\n  k = i * 2;\n  i = i + 1;\n  if k == 4 then\n"
         "    continue;\n  if k > 8 then\n    break;\n  Note();\n  s = s + k;\n}\nreturn s;",
         9, 16},
        {"float x = 0.0; int i = 0;\nwhile i < n do {\n  x = x * 0.5 + i;\n  if x > 3.0 then\n    Note();\n"
         "  i = i + 1;\n}\nreturn i;",
         7, 7},
    };
    for (const auto& c : compiled) {
        SCOPED_TRACE(c.text);
        const std::vector<u8> b = Compile(c.text);
        if (b.empty())
            continue;
        m_n = c.n;
        std::vector<NoteSeen> seen[2];
        for (int decoded = 0; decoded < 2; ++decoded) {
            g_noted.clear();
            const std::vector<Stop> whole = Runs(b, decoded == 1, {0xFFFFFFFF}, true);
            ASSERT_EQ(whole.size(), 1u);
            EXPECT_EQ(whole[0].result, c.result);
            seen[decoded] = g_noted;
        }
        EXPECT_FALSE(seen[0].empty());
        EXPECT_EQ(seen[1], seen[0]);
        ExpectSame(b);
    }

    // Hand-built: the counter at 0 counts down from 3.
    auto countDown = [](ScriptCodeBuffer& c) {
        c.AppendPushA(0);
        c.AppendConsA(N_INT_LOAD, 0);
        c.AppendConsI(N_INT_LIT, 1);
        c.AppendCall(N_INT_SUB);
        c.AppendCall(N_INT_ASSIGN);
    };
    const struct {
        const char* name;
        std::function<void(ScriptCodeBuffer&)> emit;
        u32 stack;
        std::vector<NoteSeen> noted;  // by the byte-code machine
    } cases[] = {
        // The line record before the native is jumped over from another
        // line: the native sees line 1 first, then line 3.
        {"a jump onto the record after a line",
         [&](ScriptCodeBuffer& c) {
             c.AppendConsI(N_INT_LIT, 3);
             c.AppendSrcLine(1);
             c.AppendCall(N_NOTE);  // at 12
             c.AppendSrcLine(2);
             countDown(c);
             c.AppendConsA(N_INT_LOAD, 0);
             c.AppendJFalse(N_INT_ISTRUE, 10);
             c.AppendSrcLine(3);
             c.AppendJump(-(c.GetSize() - 12));
             c.AppendSrcLine(4);
             c.AppendCall(N_NOTE);
         },
         16, {{1, 12}, {3, 12}, {3, 12}, {4, 74}}},
        {"a jump onto a line record",
         [&](ScriptCodeBuffer& c) {
             c.AppendConsI(N_INT_LIT, 2);
             c.AppendSrcLine(5);  // at 7
             c.AppendCall(N_NOTE);
             countDown(c);
             c.AppendSrcLine(6);
             c.AppendConsA(N_INT_LOAD, 0);
             c.AppendJTrue(N_INT_ISTRUE, -(c.GetSize() - 7));
             c.AppendCall(N_NOTE);
         },
         16, {{5, 12}, {5, 12}, {6, 59}}},
        {"a native that leaves the stack after a line",
         [&](ScriptCodeBuffer& c) {
             c.AppendSrcLine(7);
             c.AppendConsI(N_INT_LIT, 1);
             c.AppendSrcLine(8);
             c.AppendCall(N_RUNAWAY);
         },
         16, {}},
        {"too little on the stack after a line",
         [&](ScriptCodeBuffer& c) {
             c.AppendSrcLine(9);
             c.AppendConsI(N_INT_LIT, 1);
             c.AppendSrcLine(10);
             c.AppendCall(N_INT_POP);
             c.AppendSrcLine(11);
             c.AppendCall(N_INT_POP);
         },
         16, {}},
        {"a native that asks for steps by lines",
         [&](ScriptCodeBuffer& c) {
             c.AppendSrcLine(12);
             c.AppendCall(N_STEP_LINES);
             c.AppendConsI(N_INT_LIT, 1);
             c.AppendSrcLine(13);
             c.AppendCall(N_NOTE);
             c.AppendSrcLine(14);
             c.AppendCall(N_NOTE);
         },
         16, {{13, 20}, {14, 28}}},
        {"a line before the end",
         [&](ScriptCodeBuffer& c) {
             c.AppendSrcLine(15);
             c.AppendEnd();
             c.AppendSrcLine(16);
         },
         16, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptCodeBuffer code;
        ASSERT_TRUE(code.Create());
        c.emit(code);
        const std::vector<u8> block = Built(code, c.stack);
        std::vector<NoteSeen> seen[2];
        for (int decoded = 0; decoded < 2; ++decoded) {
            g_noted.clear();
            // On after a stop by lines, too.
            ASSERT_FALSE(Runs(block, decoded == 1, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, false).empty());
            seen[decoded] = g_noted;
        }
        EXPECT_EQ(seen[0], c.noted);
        EXPECT_EQ(seen[1], seen[0]);
        ExpectSame(block, false);
    }
}

}  // namespace
