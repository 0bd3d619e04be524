// The game's log: when lines are kept, the buffer's 61,440-byte rule, long
// lines, the palette hook and the log file.
#include <gtest/gtest.h>

#include <string>

#include "game/log.h"
#include "game/runstate.h"
#include "support/filelayer.h"

namespace {

class Log : public testsupport::FileLayerTest {
protected:
    void SetUp() override
    {
        FileLayerTest::SetUp();
        g_bGameMode = 0;
        g_bCrashLog = 0;
        FreeLogBuffer();
    }
    void TearDown() override
    {
        CloseLogFile();
        FreeLogBuffer();
        g_pfnLogToPalette = nullptr;
        g_bGameMode = 0;
        g_bCrashLog = 0;
        FileLayerTest::TearDown();
    }
    static std::string Text() { return g_pszLogBuffer ? g_pszLogBuffer : "<none>"; }
    testsupport::SandboxDrives sb;
};

TEST_F(Log, KeptByModeAndCrashLog)
{
    struct Case {
        i32 gameMode, crashLog;
        bool kept;
    } cases[] = {{1, 0, false}, {1, 1, true}, {0, 0, true}, {0, 1, true}};
    for (const Case& c : cases) {
        FreeLogBuffer();
        g_bGameMode = c.gameMode;
        g_bCrashLog = c.crashLog;
        LogPrintf(LOG_SCRIPTS, "line %d\n", 7);
        EXPECT_EQ(Text(), c.kept ? "line 7\n" : "<none>") << c.gameMode << c.crashLog;
    }
}

TEST_F(Log, GameModeWithoutCrashLogWritesNotEvenTheFile)
{
    sb.Put("log.txt", "old\n");
    ASSERT_EQ(OpenLogFile("C:\\log.txt"), ERR_NOERR);
    g_bGameMode = 1;
    LogPrintf(LOG_ENGINE, "dropped\n");
    g_bGameMode = 0;
    LogPrintf(LOG_ENGINE, "kept %s\n", "too");
    CloseLogFile();
    // The file takes every line at its end, without terminators.
    EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host("log.txt")), "old\nkept too\n");
    EXPECT_NE(OpenLogFile("C:\\missing\\log.txt"), ERR_NOERR);
    EXPECT_EQ(g_pLogFile, nullptr);
}

TEST_F(Log, BufferStaysBelowTheLimitButTakesShorterLaterLines)
{
    const std::string line(200, 'a');
    while (LogBufferLength() + line.size() + 1 < LOG_BUFFER_LIMIT)
        LogPrintf(LOG_ENGINE, "%s\n", line.c_str());
    const u32 before = LogBufferLength();
    // One that would bring the text to the limit or past it is dropped...
    LogPrintf(LOG_ENGINE, "%s\n", line.c_str());
    EXPECT_EQ(LogBufferLength(), before);
    // ...and one exactly reaching the limit is dropped too...
    const u32 room = LOG_BUFFER_LIMIT - before;
    LogPrintf(LOG_ENGINE, "%s", std::string(room, 'b').c_str());
    EXPECT_EQ(LogBufferLength(), before);
    // ...while a shorter line is still appended.
    LogPrintf(LOG_ENGINE, "%s", std::string(room - 1, 'c').c_str());
    EXPECT_EQ(LogBufferLength(), LOG_BUFFER_LIMIT - 1);
    EXPECT_EQ(std::string(g_pszLogBuffer).size(), LOG_BUFFER_LIMIT - 1);
}

TEST_F(Log, LongLinesAreCutTo255)
{
    LogPrintf(LOG_SCRIPTS, "%s|%s\n", std::string(250, 'x').c_str(), std::string(800, 'y').c_str());
    EXPECT_EQ(Text(), std::string(250, 'x') + "|" + std::string(4, 'y'));
    EXPECT_EQ(LogBufferLength(), LOG_LINE_MAX);
    LogPrintf(LOG_SCRIPTS, "next\n");
    EXPECT_EQ(Text().substr(LOG_LINE_MAX), "next\n");
}

TEST_F(Log, PaletteTakesLinesWhileOpenAndTheBufferCarriesTheText)
{
    static std::string shown;
    shown.clear();
    g_pfnLogToPalette = [](u32 category, const char* line) {
        shown += std::to_string(category) + ":" + line;
        return true;
    };
    LogPrintf(LOG_WARNING, "to the palette\n");
    EXPECT_EQ(shown, "16:to the palette\n");
    EXPECT_EQ(g_pszLogBuffer, nullptr);
    // A palette that cannot take it leaves the line to the buffer.
    g_pfnLogToPalette = [](u32, const char*) { return false; };
    LogPrintf(LOG_TOOL, "buffered\n");
    EXPECT_EQ(Text(), "buffered\n");
    // The palette takes the text over and gives it back when it closes.
    char* taken = TakeLogBuffer();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(LogBufferLength(), 0u);
    ASSERT_TRUE(SetLogBuffer(taken));
    g_pPtrPool->Free(taken);
    LogPrintf(LOG_TOOL, "more\n");
    EXPECT_EQ(Text(), "buffered\nmore\n");
    EXPECT_EQ(LogBufferLength(), 14u);
}

}  // namespace
