/*
 * Checks the debug output, assertion reports and growing trace text against exact strings, lengths
 * and box contents. The fixture puts a hook and a system sink of its own in place, so whatever the
 * debug functions send lands in two global lists that the tests compare. Message boxes are
 * answered from a queue filled beforehand, which means an answer has to be queued before the
 * assertion that shows the box. The hook, sink, assertion context, box switch and memory limit are
 * process-wide, so a test that changes one must see it put back. Aborting assertions run in child
 * processes, and the trace buffer tests need no fixture because each makes its own buffer.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/debugout.h"
#include "platform/msgbox.h"
#include "srclib/core/debug.h"
#include "srclib/core/memalloc.h"

namespace {

// The hook and sink are plain function pointers and cannot carry a test object, so what they
// receive is copied into globals.
std::vector<std::string> g_hooked;
std::vector<std::string> g_sunk;
void Hook(const char* text) { g_hooked.emplace_back(text); }
void Sink(const char* text) { g_sunk.emplace_back(text); }

struct DebugTest : ::testing::Test {
    void SetUp() override
    {
        AutoReset();
        g_hooked.clear();
        g_sunk.clear();
        g_pfnDebugHook = Hook;
        oldSink = PlatSetDebugSink(Sink);
        g_pAssertContext = nullptr;
        g_bAssertBox = TRUE;
        // The filler shows whether a call wrote to the buffer. It also leaves no terminator, so an
        // untouched buffer must be read with an explicit length, never as a C string.
        std::memset(g_chDebugBuf, '#', sizeof(g_chDebugBuf));
    }
    void TearDown() override
    {
        g_pfnDebugHook = nullptr;
        // The sink that was installed before the test comes back, whereas the hook is simply
        // cleared.
        PlatSetDebugSink(oldSink);
        g_pAssertContext = nullptr;
        g_bAssertBox = TRUE;
        AutoReset();
    }
    PlatDebugSink oldSink = nullptr;
};

TEST_F(DebugTest, TracePrintfFormatsIntoTheBufferAndSendsNothing)
{
    EXPECT_EQ(TracePrintf("%s=%d%c", "slot", -12, '!'), 9);
    EXPECT_STREQ(g_chDebugBuf, "slot=-12!");
    EXPECT_TRUE(g_hooked.empty());
    EXPECT_TRUE(g_sunk.empty());
}

TEST_F(DebugTest, TextsLongerThanTheBufferAreCut)
{
    std::string big(DEBUGBUF_SIZE + 100, 'x');
    EXPECT_EQ(TracePrintf("%s", big.c_str()), static_cast<i32>(DEBUGBUF_SIZE - 1));
    EXPECT_EQ(std::strlen(g_chDebugBuf), DEBUGBUF_SIZE - 1);
    // The returned count is what was stored, not the length the full text would have had; one byte
    // stays for the terminator.
    EXPECT_EQ(AssertFailedQuiet(TRUE, big.c_str(), "f.cpp", 1), static_cast<i32>(DEBUGBUF_SIZE - 1));
    AutoBoxAnswer(IDIGNORE);
    Trace(big.c_str(), "f.cpp", 2);
    ASSERT_EQ(g_sunk.size(), 1u);
    // The file and line prefix counts towards the limit, so the text itself loses that many more
    // characters.
    EXPECT_EQ(g_sunk[0].size(), DEBUGBUF_SIZE - 1);
}

TEST_F(DebugTest, TraceAndDebugOutputReachHookThenSystem)
{
    Trace("went wrong", "src/x.cpp", 42);
    DebugOutput("plain\n");
    const std::vector<std::string> expected = {"Trace src/x.cpp(42): went wrong", "plain\n"};
    EXPECT_EQ(g_hooked, expected);
    EXPECT_EQ(g_sunk, expected);

    // Without a hook the system still gets it.
    g_pfnDebugHook = nullptr;
    DebugOutput("alone");
    EXPECT_EQ(g_sunk.back(), "alone");
    EXPECT_EQ(g_hooked.size(), 2u);
}

TEST_F(DebugTest, AssertReportAndBox)
{
    const char* context = "while loading view 7";
    struct Case {
        BOOL failed;
        // Two levels of pointer give three states: no context, a context whose text is null, and a
        // real text. The first two both leave the second line empty.
        const char** ctx;
        BOOL box;
        const char* text;  // null: nothing formatted
        bool boxShown;
    };
    const char* nullText = nullptr;
    const Case cases[] = {
        {FALSE, nullptr, TRUE, nullptr, false},
        {TRUE, nullptr, TRUE, "Assert failed f.cpp(7): x > 0\n\n", true},
        {TRUE, &context, TRUE, "Assert failed f.cpp(7): x > 0\nwhile loading view 7\n", true},
        {TRUE, &nullText, TRUE, "Assert failed f.cpp(7): x > 0\n\n", true},
        {TRUE, &context, FALSE, "Assert failed f.cpp(7): x > 0\nwhile loading view 7\n", false},
    };
    for (const Case& c : cases) {
        AutoReset();
        std::memset(g_chDebugBuf, '#', 8);
        g_pAssertContext = c.ctx;
        g_bAssertBox = c.box;
        // Ignore lets AssertFailed return; Abort would end the test program.
        AutoBoxAnswer(IDIGNORE);
        AssertFailed(c.failed, "x > 0", "f.cpp", 7);
        if (c.text)
            EXPECT_STREQ(g_chDebugBuf, c.text);
        else
            EXPECT_EQ(std::string(g_chDebugBuf, 8), "########");
        std::vector<AutoBoxShown> shown = AutoBoxesShown();
        // A fatal check, because shown[0] below must not be read from an empty list.
        ASSERT_EQ(shown.size(), c.boxShown ? 1u : 0u);
        if (c.boxShown) {
            EXPECT_EQ(shown[0].caption, "Error");
            EXPECT_EQ(shown[0].text, c.text);
            EXPECT_EQ(shown[0].style, MB_ABORTRETRYIGNORE | MB_ICONSTOP | MB_SYSTEMMODAL);
            EXPECT_FALSE(shown[0].owned);
        }
    }
    // The game's library reports assertions only in the box.
    EXPECT_TRUE(g_sunk.empty());
}

TEST_F(DebugTest, RetryAndIgnoreReturn)
{
    // Answers are used in the order queued: Retry for "a", Ignore for "b". The second box appears
    // only if Retry returned to the caller.
    AutoBoxAnswer(IDRETRY);
    AutoBoxAnswer(IDIGNORE);
    AssertFailed(TRUE, "a", "f.cpp", 1);
    AssertFailed(TRUE, "b", "f.cpp", 2);
    EXPECT_EQ(AutoBoxesShown().size(), 2u);
}

TEST_F(DebugTest, QuietReportFormatsWithoutBox)
{
    EXPECT_EQ(AssertFailedQuiet(FALSE, "x", "f.cpp", 3), 0);
    EXPECT_EQ(std::string(g_chDebugBuf, 4), "####");
    const char* context = "ctx";
    g_pAssertContext = &context;
    // "Assert failed f.cpp(3): x" is 25 characters, its newline makes 26, and "ctx" with a newline
    // brings it to 30.
    EXPECT_EQ(AssertFailedQuiet(TRUE, "x", "f.cpp", 3), 30);
    EXPECT_STREQ(g_chDebugBuf, "Assert failed f.cpp(3): x\nctx\n");
    EXPECT_TRUE(AutoBoxesShown().empty());
}

TEST(DebugDeathTest, AbortEndsTheProgramWithAFailureCode)
{
    // In this style the child process runs the test binary afresh, so it does not inherit threads
    // or locks in an unknown state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            AutoBoxAnswer(IDABORT);
            AssertFailed(TRUE, "p != 0", "f.cpp", 9);
            std::_Exit(0);  // only reached when Abort did not end the program
        },
        ::testing::ExitedWithCode(ASSERT_ABORT_EXITCODE), "");
    // The macro ends the program the same way, and passes a true condition.
    EXPECT_EXIT(
        {
            AutoBoxAnswer(IDABORT);
            int n = 1;
            ASSERT(n == 1);
            ASSERT(n == 2);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(ASSERT_ABORT_EXITCODE), "");
}

}  // namespace

namespace {

TEST(TraceBuffer, StartsWithItsNameAndGrowsByDoublingUntilAPieceFits)
{
    CTraceBuffer buf(16);
    EXPECT_STREQ(buf.GetText(), "ZepMain ");
    EXPECT_EQ(buf.GetLength(), 8u);
    EXPECT_EQ(buf.GetCapacity(), 16u);

    struct Step {
        std::string piece;
        u32 capacity;  // after appending
    };
    // Capacity must hold the text plus its terminator. After the first two pieces 16 characters
    // are stored; 100 more need 117 bytes, so 32 doubles to 64 and then to 128.
    const Step steps[] = {
        {"1234567", 16},            // 8 + 7 + 1 fits exactly
        {"x", 32},                  // one more doubles
        {std::string(100, 'y'), 128},  // one doubling is not enough
        {"", 128},
    };
    std::string expected = "ZepMain ";
    for (const Step& s : steps) {
        EXPECT_EQ(buf.Append(s.piece.c_str()), s.piece.size());
        expected += s.piece;
        EXPECT_EQ(buf.GetText(), expected);
        EXPECT_EQ(buf.GetLength(), expected.size());
        EXPECT_EQ(buf.GetCapacity(), s.capacity) << s.piece.size();
    }
}

TEST(TraceBuffer, PrintfAppendsFormattedPiecesCutToTheScratch)
{
    CTraceBuffer buf(0);  // even an empty start grows
    EXPECT_STREQ(buf.GetText(), "ZepMain ");
    EXPECT_EQ(buf.Printf("%s=%u;", "frames", 42u), 10u);
    EXPECT_STREQ(buf.GetText(), "ZepMain frames=42;");
    std::string big(3000, 'z');
    // Printf formats through a fixed scratch, so it returns the length after the cut. The 18 below
    // is the 8-character name plus the 10 characters of "frames=42;".
    EXPECT_EQ(buf.Printf("%s", big.c_str()), CTraceBuffer::SCRATCH_SIZE - 1);
    EXPECT_EQ(buf.GetLength(), 18u + CTraceBuffer::SCRATCH_SIZE - 1);
    // A long text appended whole is not cut.
    EXPECT_EQ(buf.Append(big.c_str()), 3000u);
    EXPECT_EQ(buf.GetLength(), 18u + CTraceBuffer::SCRATCH_SIZE - 1 + 3000u);
}

TEST(TraceBuffer, NothingIsAppendedWhenTheTextCannotGrow)
{
    CTraceBuffer buf(32);
    EXPECT_EQ(buf.Append("kept"), 4u);
    u32 oldLimit = g_dwPtrMemLimit;
    // The text holds 12 characters in 32 bytes; 40 more need 53, hence a doubling to 64 that this
    // limit refuses.
    g_dwPtrMemLimit = g_dwPtrMemUsed + 16;  // no room for a doubled text
    EXPECT_EQ(buf.Append(std::string(40, 'q').c_str()), 0u);
    EXPECT_EQ(buf.Printf("%s", std::string(40, 'q').c_str()), 0u);
    // 12 + 4 + 1 is 17 bytes, within the existing 32, so no allocation is needed. It also shows
    // that the refused appends left the old text usable.
    EXPECT_EQ(buf.Append("fits"), 4u);  // what still fits goes in
    // The limit is global, so it must be restored before the test ends or later allocations would
    // fail.
    g_dwPtrMemLimit = oldLimit;
    EXPECT_STREQ(buf.GetText(), "ZepMain keptfits");
    EXPECT_EQ(buf.GetCapacity(), 32u);
}

}  // namespace
