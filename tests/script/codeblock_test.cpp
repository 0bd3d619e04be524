/*
 * Checks the stored form of a script code block and the decoding of its instructions. A header
 * struct goes through ScriptWriteHeader to bytes and back through ScriptReadHeader, and the Block
 * helper extends such bytes with a debug table and code so that ScriptCheckBlock can be tried on
 * good and damaged input. Further tests feed single instructions to ScriptInstrLength and
 * ScriptDumpInstr, which disagree on a few opcodes, and jump distances to ScriptJumpTarget. The
 * cases mostly sit in tables, and numbers in the stored bytes are little-endian.
 */
#include "script/codeblock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "srclib/core/memalloc.h"

namespace {

using Bytes = std::vector<u8>;

// Values above 255, such as 300 stored as 0x2C 1, make a wrong byte order show up. The parameter
// area of 13 bytes stays below the stack size of 300, which ScriptCheckBlock requires.
ScriptCodeHeader SampleHeader()
{
    ScriptCodeHeader h;
    h.dwParamBytes = 13;
    h.dwStackSize = 300;
    h.dwCodeSize = 9;
    h.wResultType = 0x107;
    h.wParamCount = 3;
    h.wParamTypes[0] = 1;
    h.wParamTypes[1] = 0x10B;
    h.wParamTypes[2] = 7;
    h.wParamTypes[3] = 0x5555;  // past the count: not stored
    return h;
}

TEST(ScriptCodeBlock, HeaderIsWrittenFieldByField)
{
    u8 out[SCRIPT_HEADER_SIZE + 1];
    // A guard byte just past the header: it must still be 0xEE afterwards, or the writer ran over
    // its 50 bytes.
    out[SCRIPT_HEADER_SIZE] = 0xEE;
    ScriptWriteHeader(SampleHeader(), out);
    // Marker 0xFF and debug flag, then three 32-bit sizes from offset 2, the result type at 14,
    // sixteen 16-bit parameter slots from 16 and the count at 48. Slots past the count are written
    // as zero, so 0x5555 must not appear.
    const Bytes expect = {0xFF, 0,   13, 0, 0, 0, 0x2C, 1, 0, 0, 9, 0, 0, 0, 0x07, 0x01, 1, 0, 0x0B, 0x01, 7, 0,
                          0,    0,   0,  0, 0, 0, 0,    0, 0, 0, 0, 0, 0, 0, 0,    0,    0, 0, 0,    0,    0, 0,
                          0,    0,   0,  0, 3, 0};
    EXPECT_EQ(Bytes(out, out + SCRIPT_HEADER_SIZE), expect);
    EXPECT_EQ(out[SCRIPT_HEADER_SIZE], 0xEE);
}

TEST(ScriptCodeBlock, HeadersRoundTrip)
{
    ScriptCodeHeader full;
    full.btDebug = 1;
    full.dwParamBytes = 0xFFFFFFFF;
    full.dwStackSize = 0x80000000;
    full.dwCodeSize = 0x12345678;
    full.wResultType = 0xFFFF;
    full.wParamCount = 16;
    // The cast wraps the last slot: 0x100 + 15 * 0x1111 is 0x100FF, kept as 0x00FF. Sixteen
    // differing nonzero values reveal a swapped or dropped slot.
    for (u16 i = 0; i < 16; ++i)
        full.wParamTypes[i] = static_cast<u16>(0x100 + i * 0x1111);
    for (const ScriptCodeHeader& h : {ScriptCodeHeader(), SampleHeader(), full}) {
        u8 bytes[SCRIPT_HEADER_SIZE];
        ScriptWriteHeader(h, bytes);
        ScriptCodeHeader back;
        ScriptReadHeader(bytes, &back);
        EXPECT_EQ(back.btDebug, h.btDebug);
        EXPECT_EQ(back.dwParamBytes, h.dwParamBytes);
        EXPECT_EQ(back.dwStackSize, h.dwStackSize);
        EXPECT_EQ(back.dwCodeSize, h.dwCodeSize);
        EXPECT_EQ(back.wResultType, h.wResultType);
        EXPECT_EQ(back.wParamCount, h.wParamCount);
        // Slots from the count on must read back as zero, so the sample's fourth type comes back
        // as 0 and not as 0x5555.
        for (u32 i = 0; i < 16; ++i)
            EXPECT_EQ(back.wParamTypes[i], i < h.wParamCount ? h.wParamTypes[i] : 0) << i;
    }
}

// A stored block: header, optional debug table with count records, code, and
// extra bytes of storage after it.
Bytes Block(ScriptCodeHeader h, int debugCount = -1, u32 extra = 0)
{
    Bytes b(SCRIPT_HEADER_SIZE);
    // A count of 0 still gives a debug table, with a head and no records; a negative count leaves
    // the table out.
    if (debugCount >= 0)
        h.btDebug = 1;
    ScriptWriteHeader(h, b.data());
    if (debugCount >= 0) {
        b.resize(b.size() + SCRIPT_DEBUG_HEAD + SCRIPT_DEBUG_RECORD * debugCount, 0x41);
        // The record count sits 128 bytes into the debug head. It is written after the resize
        // because growing the vector may move its storage.
        WriteU16LE(b.data() + SCRIPT_HEADER_SIZE + 128, static_cast<u16>(debugCount));
    }
    b.resize(b.size() + h.dwCodeSize + extra, OP_NULL_INSTR);
    return b;
}

TEST(ScriptCodeBlock, CheckRefusesBrokenBlocks)
{
    const ScriptCodeHeader h = SampleHeader();
    // Changes the header before the block is built, so the code bytes match the changed size. The
    // poke helper below instead damages finished bytes, which leaves the rest of the block
    // inconsistent with them.
    auto with = [&](auto change) {
        ScriptCodeHeader c = h;
        change(c);
        return Block(c);
    };
    auto poke = [](Bytes b, size_t at, u8 v) {
        b[at] = v;
        return b;
    };
    const Bytes good = Block(h);
    const struct {
        const char* name;
        Bytes block;
        u32 cut;  // bytes taken off the size given
        bool ok;
    } cases[] = {
        {"plain", good, 0, true},
        {"rounded-up storage", Block(h, -1, 7), 0, true},
        {"with a debug table", Block(h, 2), 0, true},
        {"no code at all", with([](auto& c) { c.dwCodeSize = 0; }), 0, true},
        {"16 parameters", with([](auto& c) { c.wParamCount = 16; }), 0, true},
        {"parameter area = stack", with([](auto& c) { c.dwParamBytes = c.dwStackSize; }), 0, true},
        {"49 bytes", Bytes(good.begin(), good.begin() + 49), 0, false},
        {"empty", Bytes(), 0, false},
        {"no 0xFF", poke(good, 0, 0xFE), 0, false},
        {"debug flag 2", poke(good, 1, 2), 0, false},
        {"code cut short", good, 1, false},
        {"code size past 4 GiB", with([](auto& c) { c.dwCodeSize = 0xFFFFFFFF; }), 0, false},
        {"debug records cut short", Block(h, 2), 1, false},
        {"debug flag without its head", poke(with([](auto& c) { c.dwCodeSize = 0; }), 1, 1), 0, false},
        {"debug count past the block", [&] {
             // The table has a head and no records, but its count now claims 65535 of them, far
             // more than the block holds.
             Bytes b = Block(h, 0);
             WriteU16LE(b.data() + SCRIPT_HEADER_SIZE + 128, 0xFFFF);
             return b;
         }(), 0, false},
        {"17 parameters", poke(good, 48, 17), 0, false},
        {"parameter area past the stack", with([](auto& c) { c.dwParamBytes = c.dwStackSize + 1; }), 0, false},
    };
    for (const auto& c : cases) {
        // The vector keeps its full length and just the size passed on shrinks. For the plain
        // block of 50 + 9 bytes, a cut of 1 passes 58, so the last code byte falls outside.
        const u32 size = static_cast<u32>(c.block.size()) - c.cut;
        EXPECT_EQ(ScriptCheckBlock(c.block.data(), size) == ERR_NOERR, c.ok) << c.name;
    }
    EXPECT_EQ(ScriptCheckBlock(nullptr, 100), INVALIDFORMAT);
    const Bytes dbg = Block(h, 3);
    // The code starts after the header, the debug head and three records; without the debug flag
    // it starts right after the header.
    EXPECT_EQ(ScriptCodeOffset(dbg.data()), SCRIPT_HEADER_SIZE + SCRIPT_DEBUG_HEAD + 3 * SCRIPT_DEBUG_RECORD);
    EXPECT_EQ(ScriptCodeOffset(good.data()), SCRIPT_HEADER_SIZE);
}

TEST(ScriptCodeBlock, MadeBlocksPassTheCheck)
{
    const u8 code[] = {OP_CALL, 5, 0, OP_END};
    u32 size = 0;
    // The sample header says 9 code bytes but 4 are passed. The length argument wins: offset 10 of
    // the block must hold 4, and the total is 54.
    u8* block = ScriptMakeBlock(SampleHeader(), code, sizeof code, &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, SCRIPT_HEADER_SIZE + sizeof code);
    EXPECT_EQ(ScriptCheckBlock(block, size), ERR_NOERR);
    EXPECT_EQ(ReadU32LE(block + 10), sizeof code);
    EXPECT_EQ(Bytes(block + SCRIPT_HEADER_SIZE, block + size), Bytes(code, code + sizeof code));
    // The caller owns the block and gives it back to the pointer pool.
    g_pPtrPool->Free(block);
}

TEST(ScriptCodeBlock, EveryOpcodeHasItsLength)
{
    // Operands are all 0x01 bytes except a CONS_S text of two characters.
    u8 code[16];
    for (int op = 0; op < 256; ++op) {
        std::memset(code, 1, sizeof code);
        code[0] = static_cast<u8>(op);
        // With the opcode, a two-byte index and two characters before it, this zero at offset 5
        // makes CONS_S 6 bytes long.
        code[5] = 0;  // ends a CONS_S after "\1\1"
        const int base = op & 0x7F;
        u32 expect = 0;
        const u32 lengths[] = {3, 7, 5, 3, 3, 7, 11, 6, 7, 5, 5, 7, 7, 1, 5, 4, 3, 1};
        // Opcodes 10 to 27 are valid, and so are their aliases with bit 0x80 set, except 0x97 and
        // 0x9B. Everything else must give length 0. For example, 0x8A has base 10 and takes the
        // first entry, 3.
        if (base >= 10 && base <= 27 && op != 0x97 && op != 0x9B)
            expect = lengths[base - 10];
        EXPECT_EQ(ScriptInstrLength(code, sizeof code), expect) << op;
        // Cut by one byte, no instruction fits.
        if (expect) {
            EXPECT_EQ(ScriptInstrLength(code, expect - 1), 0u) << op;
        }
    }
    EXPECT_EQ(ScriptInstrLength(code, 0), 0u);
    // The text runs to the end of the input without a zero byte, so there is no complete
    // instruction and the length is 0.
    const u8 unterminated[] = {OP_CONS_S, 0, 0, 'a', 'b'};
    EXPECT_EQ(ScriptInstrLength(unterminated, sizeof unterminated), 0u);
}

TEST(ScriptCodeBlock, DumpTexts)
{
    const struct {
        Bytes code;
        const char* text;
        u32 length;
    } cases[] = {
        {{0x0A, 0x2A, 0}, "CALL\t\tf:42\n", 3},
        {{0x8A, 0x2A, 0}, "CALL\t\tf:42\n", 3},
        {{0x0B, 1, 0, 0xFC, 0xFF, 0xFF, 0xFF}, "DBG_CALL\t\tf:1, st:-4\n", 7},
        {{0x0C, 12, 0, 0, 0}, "PUSH_A\t\tst:12\n", 5},
        {{0x0D, 0x34, 0x12}, "PUSH_E\t\tidx:4660\n", 3},
        {{0x0E, 7, 0}, "CONS_V\t\tf:7\n", 3},
        {{0x0F, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF}, "CONS_I\t\tf:2, -1\n", 7},
        {{0x10, 3, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, "CONS_F\t\tf:3, 1.500000\n", 11},
        {{0x11, 4, 0, 'h', 'i', 0}, "CONS_S\t\tf:4, \"hi\"\n", 6},
        {{0x12, 5, 0, 8, 0, 0, 0}, "CONS_A\t\tf:5, st:8\n", 7},
        {{0x13, 6, 0, 9, 0}, "CONS_E\t\tf:6, idx:9\n", 5},
        {{0x14, 0xD8, 0xFF, 0xFF, 0xFF}, "JUMP\t\tcodeoff:-40\n", 5},
        {{0x15, 1, 0, 20, 0, 0, 0}, "JFALSE\t\tf:1, codeoff:20\n", 7},
        {{0x16, 1, 0, 20, 0, 0, 0}, "JTRUE\t\tf:1, codeoff:20\n", 7},
        {{0x17}, "END\n", 1},
        {{0x18, 0x10, 0, 0, 0}, "\n\tSRC_LINE - 16\n", 5},
        {{0x19, 2, 0, 1}, "CONS_B\t\tf:2, true\n", 4},
        {{0x19, 2, 0, 0}, "CONS_B\t\tf:2, false\n", 4},
        {{0x1B}, "NULL_INSTR\n", 1},
        // No dump text: DROP_CALL, invalid codes, operands cut short.
        {{0x1A, 1, 0}, "", 0},
        {{0x9A, 1, 0}, "", 0},
        {{0x09}, "", 0},
        {{0x1C}, "", 0},
        {{0x0F, 2, 0, 0xFF}, "", 0},
        // The dump masks the alias bit off every code, also where the
        // machine finds no instruction.
        {{0x97}, "END\n", 1},
        {{0x9B}, "NULL_INSTR\n", 1},
    };
    for (const auto& c : cases) {
        char text[64];
        // Filling with X proves that a refused instruction still gets an empty, terminated string
        // written.
        std::memset(text, 'X', sizeof text);
        EXPECT_EQ(ScriptDumpInstr(c.code.data(), static_cast<u32>(c.code.size()), text, sizeof text), c.length);
        EXPECT_STREQ(text, c.text);
    }
    // A text that does not fit is cut and terminated.
    const u8 call[] = {0x0A, 0x2A, 0};
    // Five characters of the text and the terminator fit. The return value is still the
    // instruction's full length of 3, not the length of the text, so a caller can step on to the
    // next instruction.
    char small[6];
    EXPECT_EQ(ScriptDumpInstr(call, 3, small, sizeof small), 3u);
    EXPECT_STREQ(small, "CALL\t");
    // The machine has no 0x97 and no 0x9B; DROP_CALL is 3 bytes for it.
    const u8 end80[] = {0x97}, null80[] = {0x9B}, drop[] = {0x1A, 1, 0};
    EXPECT_EQ(ScriptInstrLength(end80, 1), 0u);
    EXPECT_EQ(ScriptInstrLength(null80, 1), 0u);
    EXPECT_EQ(ScriptInstrLength(drop, 3), 3u);
}

TEST(ScriptCodeBlock, JumpsCountForwardFromTheirEndAndBackFromTheirStart)
{
    const struct {
        u32 pos;
        i32 d;
        u32 length;
        u32 next;
    } cases[] = {{100, 20, 5, 125}, {100, -40, 5, 60}, {100, 0, 7, 107}, {100, -1, 7, 99}, {0, -1, 5, 0xFFFFFFFF}};
    for (const auto& c : cases)
        EXPECT_EQ(ScriptJumpTarget(c.pos, c.d, c.length), c.next) << c.pos << " " << c.d;
}

}  // namespace
