// The crash report: the record's blocks, the exit record, and whole crashes
// in child processes (Abort leaves the loop, Retry and a second crash go to
// the system, Ignore goes on, no record without CrashLog).
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

#include "game/crash.h"
#include "game/gamesound.h"
#include "game/log.h"
#include "game/mainloop.h"
#include "game/openhook.h"
#include "game/runstate.h"
#include "platform/automation.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "script/compiler.h"
#include "script/runtime.h"
#include "sound/mixtest.h"
#include "srclib/core/random.h"
#include "srclib/win/desktop.h"
#include "support/filelayer.h"
#include "support/memterm.h"
#include "support/testsupport.h"

namespace fs = std::filesystem;

namespace {

// A context as the machine leaves it while a native runs: a 20-byte stack
// with the pointer at byte 5, at script line 12, having called GoToView.
struct RunningDoorScript {
    RunningDoorScript()
    {
        // The one native does nothing and returns the stack pointer it was given; it is registered
        // so that the compiler has the name GoToView to find.
        static const ScriptRegistrar reg[] = {[](CScriptRuntime* rt) -> u32 {
            rt->RegisterNativeBySignature([](u8* sp, ScriptArg) { return sp; }, "GoToView", "void, pstr view");
            return 1;
        }};
        g_ScriptRuntime.Start(reg, 1);
        // A context holds a native by index, and that index is settled at registration, so it is
        // looked up by name and not written in as a number. Indices without a native answer null
        // and are passed over.
        for (u16 i = 0; i < SCRIPT_NATIVES; ++i)
            if (const ScriptFuncInfo* f = g_ScriptRuntime.m_pCompiler->FindFunction(i))
                if (std::string(f->szName) == "GoToView")
                    ctx.m_wNative = i;
        // Each byte tells its place in the dump. Up to i = 15 the two digits are equal (15 * 0x11
        // = 0xFF), then the cast drops the high bits: 16 gives 0x110, kept as 0x10, and 19 gives
        // 0x43.
        for (u8 i = 0; i < 20; ++i)
            stack[i] = static_cast<u8>(i * 0x11);
        ctx.m_pStackBase = stack;
        ctx.m_pSp = stack + 5;
        ctx.m_dwStackSize = 20;
        ctx.m_dwLine = 12;
        g_pScriptContext = &ctx;
        g_pfnObjectName = [](const CVObject*) { return "door"; };
        // The name hook ignores its argument, so the address of ctx can pose as an object.
        g_pCurObject = reinterpret_cast<CVObject*>(&ctx);
        g_pszCurHandler = "OnClick";
    }
    // The globals point into this object or were set for it, so they are taken back before it
    // goes; a later test would otherwise find a context that is no longer there.
    ~RunningDoorScript()
    {
        g_pScriptContext = nullptr;
        g_pCurObject = nullptr;
        g_pszCurHandler = nullptr;
        g_pfnObjectName = nullptr;
        // The stack is an array inside this object and not a heap block, so ctx gives up its
        // pointers to it before its own destructor runs, right after this body.
        ctx.m_pStackBase = ctx.m_pSp = nullptr;
        g_ScriptRuntime.Stop();
    }
    u8 stack[20];
    CScriptContext ctx;
};

// The mark > takes the place of the blank before the byte the pointer stands at, here byte 5. A
// row has sixteen bytes with a wider gap after the eighth, so twenty bytes end in a row of four.
constexpr char kStackDump[] =
    "\nInterpreter Stack (5 / 20):\n"
    " 00 11 22 33 44>55 66 77  88 99 AA BB CC DD EE FF\n"
    " 10 21 32 43\n\n";

// The date line as the record has it, month first without padding and the day in two digits: the
// fifth of March gives 3/05. The year is fetched but not printed.
std::string Today()
{
    u16 y = 0, m = 0, d = 0;
    GetToday(&y, &m, &d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "| PC QT GMC6 %d/%02d\n", m, d);
    return buf;
}

const std::string kHead = " __________________\n";
const std::string kFoot = "'^^^^^^^^^^^^^^^^^^\n";

// Calls the crash functions inside the test process. They work on globals, so SetUp brings each
// one to a known state and TearDown puts the flags back for the tests that follow.
class CrashRecord : public testsupport::FileLayerTest {
protected:
    void SetUp() override
    {
        FileLayerTest::SetUp();
        FSSetProgramFolder("C:\\Game");
        FSInitVolumes();
        std::filesystem::create_directories(sb.Host("Game"));
        g_bGameMode = 1;
        g_bCrashLog = 1;
        g_bCrashReported = 0;
        g_bInMixerStep = 0;
        // Lines logged earlier would turn up in the record, which ExitRecordOnlyWithCrashLog
        // compares word for word.
        FreeLogBuffer();
        g_dwMixerTrailCount = 0;
    }
    void TearDown() override
    {
        FreeLogBuffer();
        g_bCrashLog = 0;
        g_bGameMode = 0;
        g_bCrashReported = 0;
        FSSetProgramFolder(nullptr);
        FileLayerTest::TearDown();
    }
    // What a dump wrote into a file.
    template <class F>
    std::string Dump(F write)
    {
        // Truncating lets a test dump repeatedly and see just the last text. A dump that writes
        // nothing still leaves a file, which reads back as the empty string.
        CFile* f = g_pfnFileOpen("C:\\dump.txt", FM_WRITE | FM_CREATE | FM_TRUNCATE, nullptr);
        write(f);
        delete f;
        return testsupport::SandboxDrives::Get(sb.Host("dump.txt"));
    }
    std::string CrashLog() const { return testsupport::SandboxDrives::Get(sb.Host("Game/crash.log")); }
    testsupport::SandboxDrives sb;
};

TEST_F(CrashRecord, LineTwoNamesObjectHandlerLineAndNative)
{
    char line[256];
    FormatCrashLine(line, sizeof line);
    EXPECT_STREQ(line, "| Crash\n");
    g_bInMixerStep = 1;
    FormatCrashLine(line, sizeof line);
    EXPECT_STREQ(line, "| Crash (in sound)\n");
    g_bInMixerStep = 0;
    RunningDoorScript door;
    FormatCrashLine(line, sizeof line);
    EXPECT_STREQ(line, "| Crash in door::OnClick(12): GoToView\n");
}

TEST_F(CrashRecord, StackDumpOfTwentyBytes)
{
    EXPECT_EQ(Dump(DumpScriptStack), "");  // no script runs
    RunningDoorScript door;
    EXPECT_EQ(Dump(DumpScriptStack), kStackDump);
}

TEST_F(CrashRecord, MixerStatesChannelsAndTraceback)
{
    EXPECT_EQ(Dump(DumpMixerState), "");  // no mixer
    CWaveOutDevice mixer;
    ASSERT_EQ(mixer.Init(0x562202, 16, 200), ERR_NOERR);
    g_pMixer = &mixer;
    std::unique_ptr<soundtest::CMemSound> a(soundtest::CMemSound::Mono16(std::vector<i16>(100, 1)));
    std::unique_ptr<soundtest::CMemSound> b(soundtest::CMemSound::Mono16(std::vector<i16>(50, 1)));
    std::unique_ptr<soundtest::CMemSound> c(soundtest::CMemSound::Mono16(std::vector<i16>(70, 1)));
    // Channels without a source are left out of the dump, so three of the sixteen appear. Channel
    // 3 gets a sound but is not started, which the dump calls finished.
    mixer.SetChannelSource(0, a.get(), 0);
    mixer.SetChannelSource(3, b.get(), 0);
    mixer.SetChannelSource(15, c.get(), 0);
    mixer.PlayChannel(0);
    mixer.SetChannelLoop(0, 1);
    mixer.SetChannelTarget(0, MSGKIND_OBJECT, 0x1234, 0);
    mixer.m_pChannels[0].dwPos = 40;
    mixer.PlayChannel(15);
    // The same target value as on channel 0, but of the window kind: the hook below would name it
    // well, yet the dump must show no target here.
    mixer.SetChannelTarget(15, MSGKIND_WINDOW, 0x1234, 0);
    g_pfnTargetName = [](uintptr_t t) { return t == 0x1234 ? "well" : "?"; };
    g_dwMixerTrailCount = 0;
    SoundCheckpoint(7);
    // The trail prints in decimal and newest first, so this mark comes out as 1128809300 above the
    // 7.
    SoundCheckpoint(0x43484354);
    const std::string channels =
        "  Ch 0: pos 40 / 100, playing, looped, target: well\n"
        "  Ch 3: pos 0 / 50, finished\n"
        "  Ch 15: pos 0 / 70, playing\n\n"
        "\nMixer traceback:\n  1128809300\n  7\n----------\n";
    // The flags are nested and the innermost one set decides the text. Each row clears one more
    // than the row before, which proves the order of the checks: with all four set the answer is
    // MixBuffer.
    struct Case {
        u32 mixBuffer, sndProcess, inStep, irq;
        const char* state;
    } cases[] = {
        {1, 1, 1, 1, "\nMixer is in MixBuffer, channel 3 / 2 active / 16 total\n"},
        {0, 1, 1, 1, "\nMixer is in SndProcess, channel 3 / 16\n"},
        {0, 0, 1, 1, "\nMixer is somewhere in Process!!!\n"},
        {0, 0, 0, 1, "\nMixer is in IRQ!\n"},
        {0, 0, 0, 0, "\nMixer is not in Process\n"},
    };
    for (const Case& k : cases) {
        g_bInMixBuffer = k.mixBuffer;
        g_bInSndProcess = k.sndProcess;
        g_bInMixerStep = static_cast<i32>(k.inStep);
        g_bInIrq = k.irq;
        g_wMixChannel = 3;
        g_wMixActive = 2;
        EXPECT_EQ(Dump(DumpMixerState), k.state + channels) << k.state;
    }
    g_bInMixBuffer = g_bInSndProcess = g_bInIrq = 0;
    g_bInMixerStep = 0;
    g_wMixChannel = 0xFFFF;
    g_pfnTargetName = nullptr;
    g_pMixer = nullptr;
    // The sounds were declared after the mixer and are destroyed before it, so the channels must
    // let go of them first.
    for (u16 ch : {0, 3, 15})
        mixer.SetChannelSource(ch, nullptr, 0);
}

TEST_F(CrashRecord, ChannelCountCheckLeavesItsMarkOnlyForOtherCounts)
{
    CWaveOutDevice mixer;
    g_pMixer = &mixer;
    // The count 8 has to come last, because its mark is read from the trail after the loop.
    for (u16 count : {16, 8}) {
        ASSERT_EQ(mixer.Init(0x562202, count, 200), ERR_NOERR);
        g_dwMixerTrailCount = 0;
        CheckMixerChannels();
        EXPECT_EQ(g_dwMixerTrailCount, count == 16 ? 0u : 1u) << count;
    }
    EXPECT_EQ(g_adwMixerTrail[0], CHCT_CHECKPOINT);
    g_pMixer = nullptr;
    g_dwMixerTrailCount = 0;
    CheckMixerChannels();
    EXPECT_EQ(g_dwMixerTrailCount, 0u);
}

TEST_F(CrashRecord, ExitRecordOnlyWithCrashLog)
{
    sb.Put("Game/crash.log", "before\n");
    LogPrintf(LOG_ENGINE, "a line\n");
    g_bCrashReported = 1;
    RunningDoorScript door;  // what runs does not matter to an exit record
    EXPECT_EQ(CrashFilter(), 0);
    const std::string record = kHead + Today() + kFoot + "a line\n\n******** TOTAL MEMORY USAGE: **************\n";
    const std::string log = CrashLog();
    // The 7 is the length of "before\n": the record is appended and the old text stays.
    EXPECT_EQ(log.substr(0, 7 + record.size()), "before\n" + record);
    EXPECT_NE(log.find("Max memory used for ptrs: "), std::string::npos);
    // The memory figures vary from run to run, so only the end is compared: 43 stars and three
    // newlines make 46.
    EXPECT_EQ(log.substr(log.size() - 46), std::string(43, '*') + "\n\n\n");

    g_bCrashLog = 0;
    fs::remove(sb.Host("Game/crash.log"));
    EXPECT_EQ(CrashFilter(), 0);
    EXPECT_FALSE(fs::exists(sb.Host("Game/crash.log")));
}

// ---- Whole crashes, each in a child process of its own

// A display whose pump faults as the role says.
class FaultingTerminal : public testsupport::CMemTerminal {
public:
    FaultingTerminal(CMsgHeap* q, const std::string& how) : CMemTerminal(q), m_how(how) {}
    // Abort and retry meet their first fault on pass 3. Ignore has one on pass 2 and, having gone
    // on, its second on pass 3. From pass 6 the answer is 0, so a count of 3 in the output shows
    // that the fault ended the loop.
    int Pump() override
    {
        ++m_nPasses;
        if (m_how == "ignore" && m_nPasses == 2) {
            // A raised signal lets the code continue once the handler returns, while a faulting
            // store would be run again and fault again.
            std::raise(SIGSEGV);  // goes on after this call when ignored
            std::printf("resumed\n");
            // The next pass kills the process by a signal, and text still in the stdio buffer
            // would be lost with it.
            std::fflush(stdout);
        } else if (m_nPasses == 3) {
            // A store to a page that may not be written.
            void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            *static_cast<volatile int*>(page) = 1;
        }
        return m_nPasses < 6 ? 1 : 0;
    }
    std::string m_how;
    int m_nPasses = 0;
};

// Arg: "<answer> <crashlog>", the answer being the box's (abort, retry,
// ignore). Prints "left" when the loop returns.
CHILD_ROLE(game_crash)
{
    // For "abort 1" the blank is at 5, so the answer is "abort" and the rest from 6 is "1".
    const std::string answer = arg.substr(0, arg.find(' '));
    const bool crashLog = arg.substr(arg.find(' ') + 1) == "1";
    FSInit(50);
    WinFSInit();
    FSSetProgramFolder("C:\\Game");
    FSInitVolumes();
    g_bGameMode = 1;
    g_bCrashLog = crashLog ? 1 : 0;
    // The tests check that the lock is gone afterwards, which means something only if it was made.
    // The code 90 differs from the exit codes they expect.
    if (!CreateLockFile())
        return 90;
    LogPrintf(LOG_ENGINE, "before the crash\n");
    AutoBoxAnswer(answer == "abort" ? IDABORT : answer == "retry" ? IDRETRY : IDIGNORE);
    RunningDoorScript* door = answer == "ignore" ? nullptr : new RunningDoorScript;
    CDesktopQueue queue(100, 10);
    FaultingTerminal term(&queue, answer);
    g_pTerminal = &term;
    RunMainLoop();
    std::printf("left %d\n", term.m_nPasses);
    std::fflush(stdout);
    for (const AutoBoxShown& b : AutoBoxesShown())
        std::printf("box %s|%s|%u\n", b.caption.c_str(), b.text.c_str(), b.style);
    std::fflush(stdout);
    // The process ends here: the record and the lock are what is looked at.
    PlatExitProcess(0);
    (void)door;
    return 0;
}

struct ChildRun {
    int code = -1;
    std::vector<std::string> lines;
};

class Crash : public ::testing::Test {
protected:
    Crash()
    {
        fs::create_directories(sb.Host("Game"));
        fs::create_directories(sb.Host("Windows"));
    }
    // Reads to the end of the output before waiting, so a child with much to print cannot block on
    // a full pipe.
    ChildRun Run(const std::string& arg)
    {
        ChildRun r;
        testsupport::ChildProcess child("game_crash", arg);
        std::string line;
        while (child.ReadLine(&line))
            r.lines.push_back(line);
        r.code = child.Wait();
        return r;
    }
    std::string CrashLog() const { return testsupport::SandboxDrives::Get(sb.Host("Game/crash.log")); }
    bool LockLeft() const { return fs::exists(sb.Host("Windows/Marbleby.mtx")); }
    testsupport::SandboxDrives sb;
};

TEST_F(Crash, AbortLeavesTheLoopAfterAFullRecord)
{
    const ChildRun r = Run("abort 1");
    EXPECT_EQ(r.code, 0);
    ASSERT_EQ(r.lines.size(), 2u) << ::testing::PrintToString(r.lines);
    EXPECT_EQ(r.lines[0], "left 3");
    // Abort, Retry and Ignore, task-modal.
    EXPECT_EQ(r.lines[1], "box Error|Crash in door::OnClick(12): GoToView|8194");
    const std::string log = CrashLog();
    const std::string head = kHead + "| Crash in door::OnClick(12): GoToView\n" + Today() + kFoot + kStackDump;
    EXPECT_EQ(log.substr(0, head.size()), head);
    EXPECT_NE(log.find("before the crash\n\n******** TOTAL MEMORY USAGE"), std::string::npos);
    EXPECT_FALSE(LockLeft());
}

TEST_F(Crash, RetryPassesTheFaultOnAfterTheRecord)
{
    const ChildRun r = Run("retry 1");
    // A process killed by a signal is reported as 128 plus the signal's number, 139 for SIGSEGV on
    // Linux.
    EXPECT_EQ(r.code, 128 + SIGSEGV);
    EXPECT_TRUE(r.lines.empty());
    EXPECT_EQ(CrashLog().substr(0, kHead.size() + 39), kHead + "| Crash in door::OnClick(12): GoToView\n");
    EXPECT_FALSE(LockLeft());
}

TEST_F(Crash, IgnoreGoesOnAndASecondCrashWritesAShortRecord)
{
    const ChildRun r = Run("ignore 1");
    EXPECT_EQ(r.code, 128 + SIGSEGV);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0], "resumed");
    const std::string log = CrashLog();
    // The first record: line 2 is the word Crash alone, no script ran.
    const std::string first = kHead + "| Crash\n" + Today() + kFoot;
    ASSERT_EQ(log.substr(0, first.size()), first);
    // The second has neither line 2 nor the dumps.
    const size_t second = log.find(kHead, first.size());
    ASSERT_NE(second, std::string::npos);
    // The 17 is the length of the logged line with its newline. It follows the foot at once, where
    // a full record would have the dumps.
    EXPECT_EQ(log.substr(second, kHead.size() + Today().size() + kFoot.size() + 17),
              kHead + Today() + kFoot + "before the crash\n");
    EXPECT_FALSE(LockLeft());
}

// The answer is abort on purpose: had a box been shown and answered, the loop would have been left
// with code 0.
TEST_F(Crash, WithoutCrashLogNoBoxNoRecordStraightToTheSystem)
{
    const ChildRun r = Run("abort 0");
    EXPECT_EQ(r.code, 128 + SIGSEGV);
    EXPECT_TRUE(r.lines.empty());
    EXPECT_FALSE(fs::exists(sb.Host("Game/crash.log")));
    EXPECT_FALSE(LockLeft());
}

}  // namespace
