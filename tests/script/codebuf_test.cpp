/*
 * Checks the growable buffer that script code is written into. Append calls add encoded
 * instructions at the end, and Insert calls open a gap and shift the registered fix-up offsets,
 * which live in the caller's own array. PatchJump and MakeAddress then rewrite instructions in
 * place without changing the buffer's size. Results are compared byte by byte or decoded again
 * with ScriptInstrLength and ScriptDecode, so encoder and decoder have to agree. Create comes
 * first in each test, and capacity grows in steps of 1024 bytes.
 */
#include "script/codebuf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "srclib/core/memalloc.h"

namespace {

using Bytes = std::vector<u8>;

Bytes Content(const ScriptCodeBuffer& b) { return Bytes(b.GetData(), b.GetData() + b.GetSize()); }

// Lets no further pointer-pool memory be taken while it lives.
struct NoMorePtrMemory {
    // This initializer runs before the constructor body, so it saves the limit before the body
    // lowers it to the amount already in use.
    u32 old = g_dwPtrMemLimit;
    NoMorePtrMemory() { g_dwPtrMemLimit = g_dwPtrMemUsed; }
    ~NoMorePtrMemory() { g_dwPtrMemLimit = old; }
};

TEST(ScriptCodeBuffer, AppendsWriteEachInstructionsBytes)
{
    ScriptCodeBuffer b;
    ASSERT_TRUE(b.Create());
    EXPECT_EQ(b.GetCapacity(), 1024u);
    const struct {
        // Lambdas without captures convert to plain function pointers, so the table can hold one
        // append call per row.
        BOOL (*append)(ScriptCodeBuffer&);
        Bytes bytes;
    } cases[] = {
        {[](ScriptCodeBuffer& c) { return c.AppendCall(0x1234); }, {0x0A, 0x34, 0x12}},
        {[](ScriptCodeBuffer& c) { return c.AppendDbgCall(1, -8); }, {0x0B, 1, 0, 0xF8, 0xFF, 0xFF, 0xFF}},
        {[](ScriptCodeBuffer& c) { return c.AppendPushA(0x01020304); }, {0x0C, 4, 3, 2, 1}},
        {[](ScriptCodeBuffer& c) { return c.AppendPushE(300); }, {0x0D, 0x2C, 1}},
        {[](ScriptCodeBuffer& c) { return c.AppendConsV(2); }, {0x0E, 2, 0}},
        {[](ScriptCodeBuffer& c) { return c.AppendConsI(3, -2); }, {0x0F, 3, 0, 0xFE, 0xFF, 0xFF, 0xFF}},
        {[](ScriptCodeBuffer& c) { return c.AppendConsF(4, -2.0); }, {0x10, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0}},
        {[](ScriptCodeBuffer& c) { return c.AppendConsS(5, "ab"); }, {0x11, 5, 0, 'a', 'b', 0}},
        {[](ScriptCodeBuffer& c) { return c.AppendConsS(5, ""); }, {0x11, 5, 0, 0}},
        {[](ScriptCodeBuffer& c) { return c.AppendConsA(6, 12); }, {0x12, 6, 0, 12, 0, 0, 0}},
        {[](ScriptCodeBuffer& c) { return c.AppendConsE(7, 8); }, {0x13, 7, 0, 8, 0}},
        {[](ScriptCodeBuffer& c) { return c.AppendJump(-40); }, {0x14, 0xD8, 0xFF, 0xFF, 0xFF}},
        {[](ScriptCodeBuffer& c) { return c.AppendJFalse(9, 20); }, {0x15, 9, 0, 20, 0, 0, 0}},
        {[](ScriptCodeBuffer& c) { return c.AppendJTrue(9, 20); }, {0x16, 9, 0, 20, 0, 0, 0}},
        {[](ScriptCodeBuffer& c) { return c.AppendEnd(); }, {0x17}},
        {[](ScriptCodeBuffer& c) { return c.AppendSrcLine(77); }, {0x18, 77, 0, 0, 0}},
        {[](ScriptCodeBuffer& c) { return c.AppendConsB(1, 1); }, {0x19, 1, 0, 1}},
        {[](ScriptCodeBuffer& c) { return c.AppendDropCall(3); }, {0x1A, 3, 0}},
        {[](ScriptCodeBuffer& c) { return c.AppendNull(); }, {0x1B}},
    };
    Bytes all;
    for (const auto& c : cases) {
        // Emptying the buffer first means its content afterwards is exactly the one instruction
        // under test.
        b.Reset();
        ASSERT_TRUE(c.append(b));
        EXPECT_EQ(Content(b), c.bytes);
        // The decoder must find the same length that the encoder wrote, or code walking the buffer
        // would lose its place.
        EXPECT_EQ(ScriptInstrLength(c.bytes.data(), static_cast<u32>(c.bytes.size())), c.bytes.size());
    }
}

TEST(ScriptCodeBuffer, StringConstantsAreCutAt252Characters)
{
    ScriptCodeBuffer b;
    ASSERT_TRUE(b.Create());
    const std::string text(300, 'q');
    ASSERT_TRUE(b.AppendConsS(1, text.c_str()));
    // One opcode byte, two index bytes, 252 characters and the terminator make 256. The string
    // comparison below reads up to that terminator, so it also depends on it being there.
    ASSERT_EQ(b.GetSize(), 256u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.GetData()) + 3), text.substr(0, 252));
    EXPECT_EQ(ScriptInstrLength(b.GetData(), b.GetSize()), 256u);
}

TEST(ScriptCodeBuffer, GrowsAStepAtATimeAndAFailedGrowthChangesNothing)
{
    ScriptCodeBuffer b;
    ASSERT_TRUE(b.Create());
    // CONS_F takes 11 bytes, so 93 of them fill 1023 of the 1024 bytes. The single byte left
    // forces the next append or insert to grow the buffer.
    while (b.GetSize() + 11 <= 1024)
        ASSERT_TRUE(b.AppendConsF(1, 0.5));
    const Bytes before = Content(b);
    u32 fix[] = {0, 500, 1000};
    b.SetFixups(fix, 3);
    {
        // Growth needs pool memory, so both calls must fail while this object lives. Content,
        // capacity and fix-ups have to stay as they were, which means nothing may be shifted
        // before the memory is secured.
        NoMorePtrMemory full;
        EXPECT_FALSE(b.AppendConsF(1, 0.5));
        EXPECT_FALSE(b.InsertConsA(0, 2, 4));
    }
    EXPECT_EQ(Content(b), before);
    EXPECT_EQ(b.GetCapacity(), 1024u);
    EXPECT_EQ(fix[1], 500u);
    // The limit is restored here, so the same insert now succeeds. Its 7 bytes go in at offset 0,
    // and a fix-up equal to the insert position moves too: 0 becomes 7 and 1000 becomes 1007.
    EXPECT_TRUE(b.InsertConsA(0, 2, 4));
    EXPECT_EQ(b.GetCapacity(), 2048u);
    EXPECT_EQ(fix[0], 7u);
    EXPECT_EQ(fix[2], 1007u);
    EXPECT_EQ(Bytes(b.GetData() + 7, b.GetData() + b.GetSize()), before);
    b.Free();
    EXPECT_EQ(b.GetSize(), 0u);
    EXPECT_EQ(b.GetCapacity(), 0u);
    // A freed buffer starts again with its first step.
    EXPECT_TRUE(b.AppendEnd());
    EXPECT_EQ(b.GetCapacity(), 1024u);
}

TEST(ScriptCodeBuffer, InsertMovesTheFixupsAtOrAfterIt)
{
    ScriptCodeBuffer b;
    ASSERT_TRUE(b.Create());
    for (int i = 0; i < 20; ++i)
        b.AppendNull();
    u32 fix[] = {10, 17, 5};
    b.SetFixups(fix, 3);
    // The call takes 3 bytes at offset 10, so 10 becomes 13 and 17 becomes 20, while 5 lies before
    // it and stays.
    ASSERT_TRUE(b.InsertCall(10, 0x0102));
    EXPECT_EQ(fix[0], 13u);
    EXPECT_EQ(fix[1], 20u);
    EXPECT_EQ(fix[2], 5u);
    EXPECT_EQ(b.GetSize(), 23u);
    EXPECT_EQ(Bytes(b.GetData() + 9, b.GetData() + 14), Bytes({0x1B, 0x0A, 0x02, 0x01, 0x1B}));
    // At or past the end it appends, and no fix-up moves.
    ASSERT_TRUE(b.InsertDropCall(500, 3));
    EXPECT_EQ(b.GetSize(), 26u);
    EXPECT_EQ(b.GetData()[23], 0x1A);
    EXPECT_EQ(fix[1], 20u);
    // Once cleared, the array is no longer written to: an insert at 0 would otherwise have moved
    // 13 on to 20.
    b.ClearFixups();
    ASSERT_TRUE(b.InsertConsA(0, 1, 2));
    EXPECT_EQ(fix[0], 13u);
}

TEST(ScriptCodeBuffer, PatchJumpFindsTheDisplacement)
{
    ScriptCodeBuffer b;
    ASSERT_TRUE(b.Create());
    b.AppendJump(0);     // 0
    b.AppendJFalse(4, 0);  // 5
    b.AppendJTrue(4, 0);   // 12
    b.AppendCall(1);       // 19
    // The displacement follows the opcode directly in JUMP, but comes after a two-byte index in
    // JFALSE and JTRUE. PatchJump must pick the place by opcode.
    EXPECT_TRUE(b.PatchJump(0, 100));
    EXPECT_TRUE(b.PatchJump(5, -5));
    EXPECT_TRUE(b.PatchJump(12, 7));
    // Refused are an offset holding a call, the offset just at the end (22) and one far past it.
    EXPECT_FALSE(b.PatchJump(19, 1));
    EXPECT_FALSE(b.PatchJump(22, 1));
    EXPECT_FALSE(b.PatchJump(1000, 1));
    ScriptInstr in;
    ScriptDecode(b.GetData(), b.GetSize(), &in);
    EXPECT_EQ(in.dwOperand, 100u);
    ScriptDecode(b.GetData() + 5, b.GetSize() - 5, &in);
    EXPECT_EQ(static_cast<i32>(in.dwOperand), -5);
    // Patching the displacement must leave the index in front of it untouched.
    EXPECT_EQ(in.wNative, 4);
    ScriptDecode(b.GetData() + 12, b.GetSize() - 12, &in);
    EXPECT_EQ(in.dwOperand, 7u);
}

TEST(ScriptCodeBuffer, MakeAddressTurnsOneCopyIntoAPush)
{
    const struct {
        // Dropping the two-byte index turns CONS_A into PUSH_A (7 to 5 bytes) and CONS_E into
        // PUSH_E (5 to 3). Two NULL_INSTR bytes fill the rest, so the size and later offsets stay
        // the same. The range must cover exactly one such instruction; otherwise the call fails.
        const char* name;
        void (*fill)(ScriptCodeBuffer&);
        u32 start, end;
        bool ok;
        Bytes after;  // the whole buffer
    } cases[] = {
        {"CONS_A", [](ScriptCodeBuffer& c) { c.AppendConsA(9, 12); }, 0, 7, true, {0x0C, 12, 0, 0, 0, 0x1B, 0x1B}},
        {"CONS_E", [](ScriptCodeBuffer& c) { c.AppendConsE(9, 0x0304); }, 0, 5, true, {0x0D, 4, 3, 0x1B, 0x1B}},
        {"after a call", [](ScriptCodeBuffer& c) { c.AppendCall(1); c.AppendConsA(9, 4); }, 3, 10, true,
         {0x0A, 1, 0, 0x0C, 4, 0, 0, 0, 0x1B, 0x1B}},
        {"CONS_A and more", [](ScriptCodeBuffer& c) { c.AppendConsA(9, 12); c.AppendCall(1); }, 0, 10, false,
         {0x12, 9, 0, 12, 0, 0, 0, 0x0A, 1, 0}},
        {"CONS_I", [](ScriptCodeBuffer& c) { c.AppendConsI(9, 12); }, 0, 7, false, {0x0F, 9, 0, 12, 0, 0, 0}},
        {"range past the end", [](ScriptCodeBuffer& c) { c.AppendConsE(9, 1); }, 0, 7, false, {0x13, 9, 0, 1, 0}},
        {"empty range", [](ScriptCodeBuffer& c) { c.AppendConsE(9, 1); }, 2, 2, false, {0x13, 9, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        ScriptCodeBuffer b;
        ASSERT_TRUE(b.Create());
        c.fill(b);
        EXPECT_EQ(b.MakeAddress(c.start, c.end), c.ok) << c.name;
        // Compared after refusals as well: a failed call must leave the bytes as they were.
        EXPECT_EQ(Content(b), c.after) << c.name;
    }
}

}  // namespace
