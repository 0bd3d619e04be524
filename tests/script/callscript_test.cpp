#include "script/callscript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "script/scriptstr.h"
#include "srclib/core/memalloc.h"

namespace {

// The runtime with the built-ins; every call must leave the arena's stack
// region and heap as it found them.
class CallScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(g_ScriptRuntime.Start(nullptr, 0), ERR_NOERR);
        m_dwMark = ScriptArena()->GetMark();
        m_dwBlocks = ScriptArena()->GetHeapBlocks();
        m_dwUsed = ScriptArena()->GetHeapUsed();
    }
    void TearDown() override
    {
        g_bRecordingVoice = FALSE;
        g_pfnScriptMarshal = nullptr;
        g_pfnScriptMarshalScratch = nullptr;
        ExpectArenaAsBefore();
        g_ScriptRuntime.Stop();
    }
    void ExpectArenaAsBefore()
    {
        EXPECT_EQ(ScriptArena()->GetMark(), m_dwMark);
        EXPECT_EQ(ScriptArena()->GetHeapBlocks(), m_dwBlocks);
        EXPECT_EQ(ScriptArena()->GetHeapUsed(), m_dwUsed);
    }

    // A compiled block, kept for the test.
    std::vector<u8> Compile(const char* text, const char* sig)
    {
        u32 size = 0;
        u8* b = CompileScriptText(text, sig, &size);
        EXPECT_NE(b, nullptr) << text << LogText();
        if (!b)
            return {};
        std::vector<u8> v(b, b + size);
        g_pPtrPool->Free(b);
        return v;
    }
    static std::string LogText()
    {
        std::string s(g_pScriptLog->GetSize(), '\0');
        if (!s.empty())
            g_pScriptLog->ReadAt(s.data(), 0, static_cast<u32>(s.size()), nullptr);
        return s;
    }
    static ERR Call(const std::vector<u8>& b, std::initializer_list<ScriptCallArg> args)
    {
        return CallScript(b.data(), static_cast<u32>(b.size()), args.begin(), static_cast<u32>(args.size()));
    }

    u32 m_dwMark = 0, m_dwBlocks = 0, m_dwUsed = 0;
};

TEST_F(CallScriptTest, WorkedExampleAnswersWhetherXIsAboveFive)
{
    const std::vector<u8> b = Compile("x > 5", "bool, int x");
    ASSERT_EQ(b.size(), 95u);
    for (const auto& [x, want] : {std::pair{7, 1u}, {5, 0u}, {3, 0u}}) {
        u32 result = 0xAA;
        EXPECT_EQ(Call(b, {ScriptCallArg::BoolPtr(&result), ScriptCallArg::Int(x)}), ERR_NOERR);
        EXPECT_EQ(result, want) << x;
    }
}

TEST_F(CallScriptTest, CompiledScriptsGiveTheirResults)
{
    char buf[64];
    double f = 0;
    i32 n = 0;
    TPoint pt{0, 0};
    struct Case {
        const char* sig;
        const char* text;
        std::function<ERR(const std::vector<u8>&)> call;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"int, int n",
         "int i = 0, s = 0; while i < n do { i = i + 1; if i == 3 then continue; if i > 6 then break; s = s + i; } "
         "return s;",
         [&](const auto& b) { return Call(b, {ScriptCallArg::IntPtr(&n), ScriptCallArg::Int(10)}); },
         [&] { EXPECT_EQ(n, 1 + 2 + 4 + 5 + 6); }},
        {"int", "int a = 1; { int b = 2; { int c = 3; a = a + b + c; } a = a * 10; } return a;",
         [&](const auto& b) { return Call(b, {ScriptCallArg::IntPtr(&n)}); }, [&] { EXPECT_EQ(n, 60); }},
        // Nested loops: the inner break leaves only the inner loop.
        {"int",
         "int i = 0, s = 0; while i < 3 do { int j = 0; i = i + 1; while 1 do { j = j + 1; if j > i then break; "
         "s = s + 1; } } return s;",
         [&](const auto& b) { return Call(b, {ScriptCallArg::IntPtr(&n)}); }, [&] { EXPECT_EQ(n, 1 + 2 + 3); }},
        {"int, int x", "if x > 0 then return 1; return 2;",
         [&](const auto& b) { return Call(b, {ScriptCallArg::IntPtr(&n), ScriptCallArg::Int(-4)}); },
         [&] { EXPECT_EQ(n, 2); }},
        {"int, int x", "if x > 0 then { str s; s = \"unused\"; return 1; } return 2;",
         [&](const auto& b) { return Call(b, {ScriptCallArg::IntPtr(&n), ScriptCallArg::Int(4)}); },
         [&] { EXPECT_EQ(n, 1); }},
        {"str, str a, str b", "return a + \"-\" + b;",
         [&](const auto& b) {
             return Call(b, {ScriptCallArg::StrBuf(buf, sizeof buf), ScriptCallArg::Str("ab"), ScriptCallArg::Str("cd")});
         },
         [&] { EXPECT_STREQ(buf, "ab-cd"); }},
        {"str, str a", "str t; t = a; StrCat(t, \"!\"); ToUpper(t); return t;",
         [&](const auto& b) { return Call(b, {ScriptCallArg::StrBuf(buf, sizeof buf), ScriptCallArg::Str("hey")}); },
         [&] { EXPECT_STREQ(buf, "HEY!"); }},
        {"int, str a", "if a == \"x\" then return 1; if a <> \"\" then return StrCmp(a, \"b\"); return 9;",
         [&](const auto& b) { return Call(b, {ScriptCallArg::IntPtr(&n), ScriptCallArg::Str("a")}); },
         [&] { EXPECT_EQ(n, -1); }},
        // A bool on the left of an int sum with a call on the right: the
        // cast of the bool is inserted before the call's code.
        {"int, str a", "return (1 < 2) + StrCmp(a, \"b\") * 10;",
         [&](const auto& b) { return Call(b, {ScriptCallArg::IntPtr(&n), ScriptCallArg::Str("abc")}); },
         [&] { EXPECT_EQ(n, -9); }},
        {"int, str a", "int k = 2; return (k > 1) + StrCmp(a, \"b\") + k;",
         [&](const auto& b) { return Call(b, {ScriptCallArg::IntPtr(&n), ScriptCallArg::Str("abc")}); },
         [&] { EXPECT_EQ(n, 2); }},
        // The cast deepens the stack under all of a longer right operand:
        // the block's stack size must hold it.
        {"int, str a", "return (1 < 2) + (5 * 2);",
         [&](const auto& b) { return Call(b, {ScriptCallArg::IntPtr(&n), ScriptCallArg::Str("abc")}); },
         [&] { EXPECT_EQ(n, 11); }},
        {"int, str a", "float g = 0.5; int i = 1; return i + g * (g * 2.0) > 1.0;",
         [&](const auto& b) { return Call(b, {ScriptCallArg::IntPtr(&n), ScriptCallArg::Str("abc")}); },
         [&] { EXPECT_EQ(n, 1); }},
        // Likewise a cast argument under the arguments after it.
        {"int, str a", "TPoint p; ptSet(p, (1 < 2), 5 * (2 + StrCmp(a, a))); return ptGetX(p) * 100 + ptGetY(p);",
         [&](const auto& b) { return Call(b, {ScriptCallArg::IntPtr(&n), ScriptCallArg::Str("abc")}); },
         [&] { EXPECT_EQ(n, 110); }},
        {"float, float x", "return x * 2.5 + 1.0;",
         [&](const auto& b) { return Call(b, {ScriptCallArg::FloatPtr(&f), ScriptCallArg::Float(2.0)}); },
         [&] { EXPECT_EQ(f, 6.0); }},
        {"float, int n", "float g = 0.5; return g + n;",
         [&](const auto& b) { return Call(b, {ScriptCallArg::FloatPtr(&f), ScriptCallArg::Int(3)}); },
         [&] { EXPECT_EQ(f, 3.5); }},
        {"int, TRect r, TPoint* p", "ptSet(p, rcLeft(r), rcBottom(r)); return rcRight(r);",
         [&](const auto& b) {
             return Call(b, {ScriptCallArg::IntPtr(&n), ScriptCallArg::Rect({-3, 4, 5, 6}), ScriptCallArg::PointPtr(&pt)});
         },
         [&] {
             EXPECT_EQ(n, 5);
             EXPECT_EQ(pt.x, -3);
             EXPECT_EQ(pt.y, 6);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<u8> b = Compile(c.text, c.sig);
        if (b.empty())
            continue;
        std::memset(buf, 0, sizeof buf);
        EXPECT_EQ(c.call(b), ERR_NOERR);
        c.check();
        ExpectArenaAsBefore();
    }
}

TEST_F(CallScriptTest, ByAddressArgumentsComeBack)
{
    // The script sees 5 and 7 and stores through its second parameter.
    const std::vector<u8> add = Compile("b = a * 10 + b;", "void, int a, int* b");
    i32 seven = 7;
    EXPECT_EQ(Call(add, {ScriptCallArg::Int(5), ScriptCallArg::IntPtr(&seven)}), ERR_NOERR);
    EXPECT_EQ(seven, 57);

    // The whole 32-bit word is tested; afterwards it holds 0 or 1.
    const std::vector<u8> neg = Compile("b = NOT b;", "void, bool* b");
    u32 word = 0x100;
    EXPECT_EQ(Call(neg, {ScriptCallArg::BoolPtr(&word)}), ERR_NOERR);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(Call(neg, {ScriptCallArg::BoolPtr(&word)}), ERR_NOERR);
    EXPECT_EQ(word, 1u);

    // A str* buffer of 10 bytes gets at most 9 characters; one of size 0
    // gets nothing at all.
    const std::vector<u8> twice = Compile("s = s + s;", "void, str* s");
    char ten[10] = "abcdef";
    EXPECT_EQ(Call(twice, {ScriptCallArg::StrBuf(ten, sizeof ten)}), ERR_NOERR);
    EXPECT_STREQ(ten, "abcdefabc");
    char none[4] = "xyz";
    EXPECT_EQ(Call(twice, {ScriptCallArg::StrBuf(none, 0)}), ERR_NOERR);
    EXPECT_STREQ(none, "xyz");

    // A pstr* buffer: the script's own text comes back, cut to the buffer.
    const std::vector<u8> keep = Compile("Write(p);", "void, pstr* p");
    char unterminated[3] = {'a', 'b', 'c'};
    EXPECT_EQ(Call(keep, {ScriptCallArg::PstrBuf(unterminated, sizeof unterminated)}), ERR_NOERR);
    EXPECT_EQ(std::string(unterminated, 3), std::string("ab\0", 3));
    char untouched[4] = "xyz";
    EXPECT_EQ(Call(keep, {ScriptCallArg::PstrBuf(untouched, 0)}), ERR_NOERR);
    EXPECT_STREQ(untouched, "xyz");
}

TEST_F(CallScriptTest, RecordingRunsNothing)
{
    const std::vector<u8> b = Compile("b = 1;", "void, int* b");
    i32 v = 5;
    g_bRecordingVoice = TRUE;
    EXPECT_EQ(Call(b, {ScriptCallArg::IntPtr(&v)}), ERR_NOERR);
    EXPECT_EQ(v, 5);
    g_bRecordingVoice = FALSE;
    EXPECT_EQ(Call(b, {ScriptCallArg::IntPtr(&v)}), ERR_NOERR);
    EXPECT_EQ(v, 1);
}

TEST_F(CallScriptTest, ArgumentsThatDoNotFitTheHeaderAreRefused)
{
    const std::vector<u8> b = Compile("b = a;", "void, int a, int* b");
    i32 v = 3;
    // A block whose header claims 8 bytes of stack but a pstr parameter.
    std::vector<u8> small = b;
    WriteU16LE(&small[16], STYPE_PSTR);
    WriteU32LE(&small[2], 8);
    WriteU32LE(&small[6], 8);
    // Nine pstr* copies need 2,304 bytes of scratch.
    std::string sig = "void";
    for (int i = 0; i < 9; ++i)
        sig += ", pstr* p" + std::to_string(i);
    const std::vector<u8> nine = Compile("Write(p0);", sig.c_str());
    std::vector<std::vector<char>> bufs(9, std::vector<char>(8, 0));
    std::vector<ScriptCallArg> nineArgs;
    for (auto& x : bufs)
        nineArgs.push_back(ScriptCallArg::PstrBuf(x.data(), 8));
    struct Case {
        const char* name;
        std::function<ERR()> call;
    } cases[] = {
        {"one too few", [&] { return Call(b, {ScriptCallArg::Int(1)}); }},
        {"one too many", [&] { return Call(b, {ScriptCallArg::Int(1), ScriptCallArg::IntPtr(&v), ScriptCallArg::Int(1)}); }},
        {"another type", [&] { return Call(b, {ScriptCallArg::Float(1), ScriptCallArg::IntPtr(&v)}); }},
        {"a value for an address", [&] { return Call(b, {ScriptCallArg::Int(1), ScriptCallArg::Int(2)}); }},
        {"a null pointer", [&] { return Call(b, {ScriptCallArg::Int(1), ScriptCallArg::IntPtr(nullptr)}); }},
        {"pushes beyond the stack", [&] { return Call(small, {ScriptCallArg::Pstr("x"), ScriptCallArg::IntPtr(&v)}); }},
        {"copies beyond the scratch",
         [&] { return CallScript(nine.data(), static_cast<u32>(nine.size()), nineArgs.data(), 9); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), BADPARAMS);
        EXPECT_EQ(v, 3);
    }
    // Eight fit.
    const std::string sig8 = sig.substr(0, sig.rfind(','));
    const std::vector<u8> eight = Compile("Write(p0);", sig8.c_str());
    EXPECT_EQ(CallScript(eight.data(), static_cast<u32>(eight.size()), nineArgs.data(), 8), ERR_NOERR);
}

TEST_F(CallScriptTest, ContextErrorsAreReturned)
{
    std::vector<u8> b = Compile("b = 1;", "void, int* b");
    i32 v = 0;
    std::vector<u8> bad = b;
    bad[0] = 0;
    EXPECT_EQ(Call(bad, {ScriptCallArg::IntPtr(&v)}), INVALIDFORMAT);
    std::vector<u8> huge = b;
    WriteU32LE(&huge[6], SCRIPT_MAX_STACK + 1);
    EXPECT_EQ(Call(huge, {ScriptCallArg::IntPtr(&v)}), ALLOCFAIL);
    EXPECT_EQ(v, 0);
    // A machine error ends the script silently: 0, and what it did stays.
    std::vector<u8> broken = b;
    broken.push_back(0xFF);
    WriteU32LE(&broken[10], ReadU32LE(&broken[10]) + 1);
    broken[broken.size() - 2] = OP_NULL_INSTR;  // the END makes way for the bad opcode
    EXPECT_EQ(Call(broken, {ScriptCallArg::IntPtr(&v)}), ERR_NOERR);
    EXPECT_EQ(v, 1);
}

// Calls keep what they learnt of a block (its check, header and decoded
// code) for the next call of the same address; a block changed in place
// between calls must be taken as it is now.
TEST_F(CallScriptTest, BlockChangedInPlaceIsTakenAsItIsNow)
{
    std::vector<u8> b = Compile("return a + 1;", "int, int a");
    const u32 codeStart = SCRIPT_HEADER_SIZE;
    // Where the literal 1 is (the CONS_I of the int literal native), the
    // CALL of the assignment after the addition after it, and the END: the
    // block is cut after the END, so that the assignment lies in its last
    // bytes.
    u32 lit = 0, assign = 0, calls = 0;
    for (u32 pos = codeStart; pos < b.size();) {
        const u32 len = ScriptInstrLength(&b[pos], static_cast<u32>(b.size() - pos));
        ASSERT_NE(len, 0u);
        const u8 op = b[pos] & 0x7F;
        if (op == OP_CONS_I && ReadU32LE(&b[pos + 3]) == 1)
            lit = pos + 3;
        if (op == OP_CALL && lit && ++calls == 2)
            assign = pos + 1;
        pos += len;
        if (op == OP_END) {
            b.resize(pos);
            WriteU32LE(&b[10], pos - codeStart);
            break;
        }
    }
    ASSERT_NE(lit, 0u);
    ASSERT_NE(assign, 0u);
    const u16 pop = ReadU16LE(&b[assign + 3]);  // the CALL after the assignment drops a word
    const std::vector<u8> orig = b;
    i32 r = 0;
    const auto call = [&](u32 size, std::initializer_list<ScriptCallArg> args) {
        return CallScript(b.data(), size, args.begin(), static_cast<u32>(args.size()));
    };
    const u32 size = static_cast<u32>(b.size());
    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<void()> expect;
    } cases[] = {
        {"the first byte", [&] { b[0] = 0; },
         [&] { EXPECT_EQ(call(size, {ScriptCallArg::IntPtr(&r), ScriptCallArg::Int(1)}), INVALIDFORMAT); }},
        {"the parameter area beyond the stack", [&] { WriteU32LE(&b[2], ReadU32LE(&b[6]) + 1); },
         [&] { EXPECT_EQ(call(size, {ScriptCallArg::IntPtr(&r), ScriptCallArg::Int(1)}), INVALIDFORMAT); }},
        {"a parameter's type", [&] { WriteU16LE(&b[16], STYPE_FLOAT); },
         [&] {
             EXPECT_EQ(call(size, {ScriptCallArg::IntPtr(&r), ScriptCallArg::Int(1)}), BADPARAMS);
             EXPECT_EQ(r, 0);
         }},
        {"the stack size", [&] { WriteU32LE(&b[6], SCRIPT_MAX_STACK + 1); },
         [&] { EXPECT_EQ(call(size, {ScriptCallArg::IntPtr(&r), ScriptCallArg::Int(1)}), ALLOCFAIL); }},
        {"a literal in the code", [&] { WriteU32LE(&b[lit], 40); },
         [&] {
             EXPECT_EQ(call(size, {ScriptCallArg::IntPtr(&r), ScriptCallArg::Int(2)}), ERR_NOERR);
             EXPECT_EQ(r, 42);
         }},
        {"a native near the end", [&] { WriteU16LE(&b[assign], pop); },
         [&] {
             EXPECT_EQ(call(size, {ScriptCallArg::IntPtr(&r), ScriptCallArg::Int(2)}), ERR_NOERR);
             EXPECT_EQ(r, 0);  // nothing assigned
         }},
        {"an opcode", [&] { b[codeStart] = 0xFF; },
         [&] {
             EXPECT_EQ(call(size, {ScriptCallArg::IntPtr(&r), ScriptCallArg::Int(2)}), ERR_NOERR);
             EXPECT_EQ(r, 0);  // the machine stops at once
         }},
        {"nothing, but a size too small for the code", [] {},
         [&] { EXPECT_EQ(call(size - 1, {ScriptCallArg::IntPtr(&r), ScriptCallArg::Int(1)}), INVALIDFORMAT); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Called as it was first (twice: the second call goes by what the
        // first learnt), then changed in place and called again.
        for (int i = 0; i < 2; ++i) {
            r = 0;
            ASSERT_EQ(call(size, {ScriptCallArg::IntPtr(&r), ScriptCallArg::Int(2)}), ERR_NOERR);
            EXPECT_EQ(r, 3);
        }
        c.change();
        r = 0;
        c.expect();
        std::memcpy(b.data(), orig.data(), b.size());
    }
    ExpectArenaAsBefore();
}

// A block with an int* result and one parameter of the game's item type
// (5), which only the hook knows: the script stores 99 as its result.
std::vector<u8> ItemBlock()
{
    ScriptCodeHeader h;
    h.wResultType = STYPE_INT | STYPE_ADDR;
    h.wParamCount = 1;
    h.wParamTypes[0] = STYPE_ITEM;
    h.dwParamBytes = 8;
    h.dwStackSize = 16;
    const u8 code[] = {OP_CONS_A, 0, 0, 0, 0, 0, 0, OP_CONS_I, 2, 0, 99, 0, 0, 0, OP_CALL, 14, 0};
    u32 size = 0;
    u8* b = ScriptMakeBlock(h, code, sizeof code, &size);
    std::vector<u8> v(b, b + size);
    g_pPtrPool->Free(b);
    return v;
}

int g_pushes = 0, g_copies = 0;
int ItemHook(u16 wType, u8** psp, u8**, const ScriptCallArg* pArg)
{
    if (wType != STYPE_ITEM)
        return 0;
    if (psp) {
        ++g_pushes;
        ScriptPushAddr(psp, pArg->word);
    } else {
        ++g_copies;
    }
    return 1;
}

TEST_F(CallScriptTest, TypesOfTheGameGoThroughTheHook)
{
    const std::vector<u8> b = ItemBlock();
    i32 r = 0;
    // No hook: nothing runs.
    EXPECT_EQ(Call(b, {ScriptCallArg::IntPtr(&r), ScriptCallArg::Word(STYPE_ITEM, 0x1234)}), ERR_NOERR);
    EXPECT_EQ(r, 0);
    g_pfnScriptMarshal = ItemHook;
    EXPECT_EQ(Call(b, {ScriptCallArg::IntPtr(&r), ScriptCallArg::Word(STYPE_ITEM, 0x1234)}), ERR_NOERR);
    EXPECT_EQ(r, 99);
    EXPECT_EQ(g_pushes, 1);
    EXPECT_EQ(g_copies, 1);
    // A hook that does not handle the type stops the pushing: no run; the
    // string already pushed is given back.
    std::vector<u8> withStr = b;
    WriteU16LE(&withStr[48], 2);
    WriteU16LE(&withStr[16], STYPE_STR);
    WriteU16LE(&withStr[18], 9);
    WriteU32LE(&withStr[2], 12);
    r = 0;
    EXPECT_EQ(Call(withStr, {ScriptCallArg::IntPtr(&r), ScriptCallArg::Str("kept?"), ScriptCallArg::Word(9, 1)}),
              ERR_NOERR);
    EXPECT_EQ(r, 0);
}

// A by-address game value (a 16-byte record given by address) that only
// the hook knows: it copies the caller's value into the scratch area, pushes
// that copy's address, and copies it back afterwards. Beyond a 4-byte known
// copy, 16 bytes reach past the area's alignment into the stack.
constexpr u16 kItemAddr = STYPE_ITEM | STYPE_ADDR;
constexpr u32 kItemBytes = 16;
u32 g_itemRoom = kItemBytes;    // what the hook states for its type
u32 g_itemWrites = kItemBytes;  // what it copies there
u32 ItemAddrScratch(u16 wType) { return wType == kItemAddr ? g_itemRoom : 0; }
int ItemAddrHook(u16 wType, u8** psp, u8** pScratch, const ScriptCallArg* pArg)
{
    if (wType != kItemAddr)
        return 0;
    u8* item = static_cast<u8*>(pArg->p);
    if (!psp) {
        std::memcpy(item, *pScratch, g_itemWrites);
        *pScratch += g_itemWrites;
        return 1;
    }
    const SRef at = ScriptArena()->RefOf(*pScratch);
    ScriptPushAddr(psp, at);
    std::memcpy(*pScratch, item, g_itemWrites);
    *pScratch += g_itemWrites;
    return 1;
}

// The script stores a word into the item's first 4 bytes and, with a
// result, 99 as its result.
std::vector<u8> ItemAddrBlock(bool result)
{
    ScriptCodeHeader h;
    const u32 item = result ? 4 : 0;
    if (result)
        h.wResultType = STYPE_INT | STYPE_ADDR;
    h.wParamCount = 1;
    h.wParamTypes[0] = kItemAddr;
    h.dwParamBytes = item + 4;
    h.dwStackSize = 32;
    std::vector<u8> code = {OP_CONS_A, 0, 0, static_cast<u8>(item), 0, 0, 0,  // the item's address
                            OP_CONS_I, 2, 0, 0x78, 0x56, 0x34, 0x12,          // a word
                            OP_CALL,   14, 0};                                // stored there
    if (result) {
        const u8 store[] = {OP_CONS_A, 0, 0, 0, 0, 0, 0, OP_CONS_I, 2, 0, 99, 0, 0, 0, OP_CALL, 14, 0};
        code.insert(code.end(), std::begin(store), std::end(store));
    }
    u32 size = 0;
    u8* b = ScriptMakeBlock(h, code.data(), static_cast<u32>(code.size()), &size);
    std::vector<u8> v(b, b + size);
    g_pPtrPool->Free(b);
    return v;
}

TEST_F(CallScriptTest, HookCopiesGetTheScratchRoomTheHookStates)
{
    g_pfnScriptMarshal = ItemAddrHook;
    g_pfnScriptMarshalScratch = ItemAddrScratch;
    struct Case {
        const char* name;
        bool result;    // an int* result before the item (a known copy)
        u32 room, writes;
        ERR err;
        bool ran;
    } cases[] = {
        {"after a known copy", true, kItemBytes, kItemBytes, ERR_NOERR, true},
        {"the only copy", false, kItemBytes, kItemBytes, ERR_NOERR, true},
        {"past its room", true, 8, kItemBytes, ERR_NOERR, false},
        {"more than the area", false, SCRIPT_CALL_SCRATCH + 1, kItemBytes, BADPARAMS, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_itemRoom = c.room;
        g_itemWrites = c.writes;
        const std::vector<u8> b = ItemAddrBlock(c.result);
        for (int call = 0; call < 2; ++call) {  // planned, then by the kept plan
            u8 item[kItemBytes];
            for (u32 k = 0; k < kItemBytes; ++k)
                item[k] = static_cast<u8>(k ? 0xA0 + k : 1);
            u8 want[kItemBytes];
            std::memcpy(want, item, kItemBytes);
            if (c.ran)
                WriteU32LE(want, 0x12345678);
            ScriptCallArg itemArg = ScriptCallArg::Of(kItemAddr);
            itemArg.p = item;
            i32 r = 0;
            const ERR err = c.result ? Call(b, {ScriptCallArg::IntPtr(&r), itemArg}) : Call(b, {itemArg});
            EXPECT_EQ(err, c.err);
            EXPECT_EQ(std::memcmp(item, want, kItemBytes), 0) << int(item[0]);
            if (c.result) {
                EXPECT_EQ(r, c.ran ? 99 : 0);
            }
        }
    }
    g_pfnScriptMarshalScratch = nullptr;
}

TEST_F(CallScriptTest, CompileFunctions)
{
    EXPECT_TRUE(CheckScriptText("return x + 1;", "int, int x"));
    EXPECT_FALSE(CheckScriptText("return x + ;", "int, int x"));
    EXPECT_FALSE(CheckScriptText("return 1;", "int, intx x"));
    EXPECT_NE(LogText().find("Invalid operand after infix operator +"), std::string::npos) << LogText();

    i32 r = 0;
    EXPECT_EQ(CallScriptText("return x * 3;", "int, int x", {ScriptCallArg::IntPtr(&r), ScriptCallArg::Int(4)}),
              ERR_NOERR);
    EXPECT_EQ(r, 12);
    const ScriptCallArg list[] = {ScriptCallArg::IntPtr(&r), ScriptCallArg::Int(5)};
    EXPECT_EQ(CallScriptText("return x * 3;", "int, int x", list, 2), ERR_NOERR);
    EXPECT_EQ(r, 15);
    EXPECT_EQ(CallScriptText("return x;", "int, nosuch x", {}), BAD_PARAM_STRING);
    EXPECT_EQ(CallScriptText("return x +;", "int, int x", list, 2), SYNTAX);

    ScriptSignature sig;
    ASSERT_TRUE(g_ScriptRuntime.m_pCompiler->ParseSignature(&sig, "int, int x"));
    EXPECT_EQ(CallScriptTyped("return x - 1;", &sig, {ScriptCallArg::IntPtr(&r), ScriptCallArg::Int(5)}), ERR_NOERR);
    EXPECT_EQ(r, 4);
    EXPECT_EQ(CompileAndCall("return;", &sig, list, 2), SYNTAX);
    // The arguments are still checked after compiling.
    EXPECT_EQ(CompileAndCall("return x;", &sig, list, 1), BADPARAMS);
}

}  // namespace
