// Timer and sound objects on a virtual clock: the events of each setup as a
// table (which handler, at which millisecond, at which timer time), the
// points as construction leaves them, switching off and on, the edit mode's
// pause, stale messages, and the sound's channels, silent starts and the
// mixer's notifications through the discarding output device.
#include "game/timerobj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/gamesound.h"
#include "game/log.h"
#include "game/planeview.h"
#include "game/runstate.h"
#include "game/soundobj.h"
#include "game/world.h"
#include "platform/automation.h"
#include "platform/clock.h"
#include "sound/mixer.h"
#include "sound/sound.h"
#include "worldfixture.h"

namespace {

// What a handler reported: its number, the milliseconds since the test's
// start and the timer's time then.
struct Ev {
    i32 code;
    u32 at;
    u32 time;
    bool operator==(const Ev&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Ev& e)
{
    return os << "{" << e.code << " at " << e.at << " t " << e.time << "}";
}
using Evs = std::vector<Ev>;

Evs s_events;
u32 s_start = 0;

i32 IntArg(u8* sp)
{
    i32 v;
    std::memcpy(&v, sp - 4, 4);
    return v;
}
CVTimerObj* Running() { return KindCast<CVTimerObj>(static_cast<CObject*>(g_pCurObject)); }

u8* NativeNote(u8* sp, ScriptArg)
{
    CVTimerObj* t = Running();
    s_events.push_back({IntArg(sp), PlatTickCount() - s_start, t ? t->GetTime() : ~0u});
    return sp - 4;
}
// The native SetIntTime as the game API will call it.
u8* NativeSetInt(u8* sp, ScriptArg)
{
    if (CVTimerObj* t = Running())
        t->SetIntTime(static_cast<u32>(IntArg(sp)));
    return sp - 4;
}
u32 Registrar(CScriptRuntime* rt)
{
    worldtest::RegisterGameTypes(rt);
    const u16 i = STYPE_INT;
    rt->RegisterNative(NativeNote, "Note", STYPE_VOID, 1, &i);
    rt->RegisterNative(NativeSetInt, "SetInt", STYPE_VOID, 1, &i);
    return 0;
}
const ScriptRegistrar kRegistrars[] = {Registrar};

// Handler numbers: the timer's events, and the sound's "OnMix".
constexpr i32 kInt = 0, kLoop = 1, kStop = 2, kStart = 3, kMix = 5;

using Keys = std::vector<std::pair<const char*, i32>>;
using Scripts = std::vector<std::pair<const char*, std::string>>;

const Scripts kNoting = {
    {"OnStart", "Note(3);"}, {"OnLoop", "Note(1);"}, {"OnStop", "Note(2);"}, {"OnInterrupt", "Note(0);"}, {"OnMix", "Note(5);"},
};

class TimerObjTest : public worldtest::GameWorldTest {
protected:
    TimerObjTest() : GameWorldTest(kRegistrars, 1, "t.qpj") {}
    void SetUp() override
    {
        g_bEditMode = 0;
        ASSERT_NO_FATAL_FAILURE(GameWorldTest::SetUp());
        MakeWorld();
        AddNode("/", "Things", "ViewSet");
        s_events.clear();
        s_start = PlatTickCount();
    }
    void TearDown() override
    {
        EndGame();
        StopGameSound();
        g_dwSoundFormat = 0;
        g_bEditMode = 0;
        GameWorldTest::TearDown();
    }

    // An object of the kind under /Things/ with those values and the noting
    // handlers (a script of the same name replaces its noting one).
    template <class T = CVTimerObj>
    T* Make(const char* name, const char* kind, const Keys& keys, const Scripts& scripts = {},
           const char* file = nullptr)
    {
        const std::string path = std::string("/Things/") + name + "/";
        AddNode("/Things/", name, kind);
        if (file)
            SetString(path, "FileName", file);
        for (const auto& [k, v] : keys)
            SetLong(path, k, v);
        for (const auto& [n, text] : kNoting)
            PutScript(path, n, text);
        for (const auto& [n, text] : scripts)
            PutScript(path, n, text);
        ERR err = ERR_UNKNOWN;
        CVObject* o = g_pWorld->CreateObject(name, At(path), g_aPlaneViewKinds, &err);
        EXPECT_EQ(err, ERR_NOERR);
        return KindCast<T>(static_cast<CObject*>(o));
    }

    // The clock moves on millisecond by millisecond; the mixer (when there
    // is one) and the due messages run at each.
    void Run(u32 ms)
    {
        for (u32 i = 0; i < ms; ++i) {
            AutoClockAdvance(1000);
            if (g_pMixer)
                g_pMixer->Process();
            md.queue.RunDue(PlatTickCount(), 100);
        }
    }
    // Timer messages queued for the object.
    u32 Queued(CVTimerObj* t)
    {
        u32 n = 0;
        for (u32 i = 1; i <= md.queue.GetCount(); ++i)
            n += md.queue.GetAt(i)->dwTarget == t->MessageWord();
        return n;
    }
    static Evs Take()
    {
        Evs e;
        e.swap(s_events);
        return e;
    }
    u32 Now() const { return PlatTickCount() - s_start; }

    // The sound fixtures, copied into the sandbox's C:\Snd.
    void PutSounds()
    {
        for (const char* f : {"obj_22k.wav", "obj_11k.wav"})
            sb.Put(std::string("Snd/") + f, testsupport::SandboxDrives::Get(std::string(TEST_DATA_DIR) + "/sound/" + f));
    }
    // The mixer on the discarding device: sounds start, end and notify as
    // on a real one.
    void StartSound()
    {
        g_dwSoundFormat = SOUND_FORMAT_NOSOUND;
        ASSERT_EQ(StartGameSound(), ERR_NOERR);
        PutSounds();
    }
};

// ---- timers -----------------------------------------------------------------------

TEST_F(TimerObjTest, EventsOfATimerFromItsEntry)
{
    struct Case {
        const char* what;
        Keys keys;
        Scripts scripts;
        u32 run;
        Evs events;
        bool activeAfter;
    };
    const Keys base = {{"InPoint", 0}, {"OutPoint", 5000}, {"InterruptTime", 2000}, {"Active", 1}};
    auto with = [&](Keys more) {
        Keys k = base;
        k.insert(k.end(), more.begin(), more.end());
        return k;
    };
    const Case cases[] = {
        {"once", base, {}, 12000, {{kStart, 0, 0}, {kInt, 2000, 2000}, {kStop, 5000, 0}}, false},
        {"looping: the interrupt again in every pass",
         with({{"Loop", 1}}),
         {},
         12500,
         {{kStart, 0, 0}, {kInt, 2000, 2000}, {kLoop, 5000, 0}, {kInt, 7000, 2000}, {kLoop, 10000, 0}, {kInt, 12000, 2000}},
         true},
        {"the handler asks for a second interrupt",
         base,
         {{"OnInterrupt", "Note(0); if itime == 2000 then itime = 3000;"}},
         6000,
         {{kStart, 0, 0}, {kInt, 2000, 2000}, {kInt, 3000, 3000}, {kStop, 5000, 0}},
         false},
        {"the handler writes 0: no interrupt in the next passes",
         with({{"Loop", 1}}),
         {{"OnInterrupt", "Note(0); itime = 0;"}},
         10500,
         {{kStart, 0, 0}, {kInt, 2000, 2000}, {kLoop, 5000, 0}, {kLoop, 10000, 0}},
         true},
        {"the handler writes a time past the out point: the same",
         with({{"Loop", 1}}),
         {{"OnInterrupt", "Note(0); itime = 9000;"}},
         10500,
         {{kStart, 0, 0}, {kInt, 2000, 2000}, {kLoop, 5000, 0}, {kLoop, 10000, 0}},
         true},
        // The interrupt lies outside the points: ignored, the out point
        // still comes.
        {"an interrupt of 7000 set in OnStart", base, {{"OnStart", "Note(3); SetInt(7000);"}}, 8000,
         {{kStart, 0, 0}, {kStop, 5000, 0}}, false},
        {"inside the points", base, {{"OnStart", "Note(3); SetInt(4000);"}}, 6000,
         {{kStart, 0, 0}, {kInt, 4000, 4000}, {kStop, 5000, 0}}, false},
        // (Due now, it runs at the next pass, a millisecond on.)
        {"no out point: it is reached at once", {{"Active", 1}}, {}, 1000, {{kStart, 0, 0}, {kStop, 1, 0}}, false},
        {"looping without an out point does not spin", {{"Active", 1}, {"Loop", 1}}, {}, 3000, {{kStart, 0, 0}}, true},
        {"starting from Time", with({{"Time", 2500}}), {}, 3000, {{kStart, 0, 2500}, {kStop, 2500, 0}}, false},
        {"a Time past the out point starts at the in point", with({{"Time", 5000}, {"InPoint", 1000}}), {}, 5000,
         {{kStart, 0, 1000}, {kInt, 1000, 2000}, {kStop, 4000, 1000}}, false},
        {"inactive: nothing", {{"OutPoint", 5000}}, {}, 6000, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        static int n = 0;
        const std::string name = "T" + std::to_string(n++);
        CVTimerObj* t = Make(name.c_str(), "Timer", c.keys, c.scripts);
        ASSERT_TRUE(t);
        s_events.clear();
        s_start = PlatTickCount();
        ASSERT_EQ(t->Enter(), ERR_NOERR);
        Run(c.run);
        EXPECT_EQ(Take(), c.events) << Log();
        EXPECT_EQ(t->IsActive() != 0, c.activeAfter);
        if (!c.activeAfter) {
            EXPECT_EQ(t->GetTime(), t->GetInPoint());
            EXPECT_EQ(Queued(t), 0u);
        }
        if (std::string(c.what).starts_with("looping without")) {
            EXPECT_EQ(Queued(t), 0u);
        }
        t->Exit();
        Take();
    }
}

TEST_F(TimerObjTest, ConstructionKeepsThePointsInOrder)
{
    struct Case {
        Keys keys;
        u32 in, out, interrupt, time;
    };
    const Case cases[] = {
        {{{"InPoint", 6000}, {"OutPoint", 5000}}, 0, 5000, 0, 0},
        {{{"InPoint", 5000}, {"OutPoint", 5000}, {"Time", 7}}, 0, 5000, 0, 7},
        {{{"InPoint", 1000}, {"OutPoint", 5000}, {"InterruptTime", 1000}}, 1000, 5000, 0, 0},
        {{{"InPoint", 1000}, {"OutPoint", 5000}, {"InterruptTime", 5000}}, 1000, 5000, 0, 0},
        {{{"InPoint", 1000}, {"OutPoint", 5000}, {"InterruptTime", 4999}}, 1000, 5000, 4999, 0},
        {{{"InterruptTime", 10}}, 0, 0, 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        CVTimerObj* t = Make(("C" + std::to_string(n++)).c_str(), "Timer", c.keys);
        ASSERT_TRUE(t);
        EXPECT_EQ((std::vector<u32>{t->GetInPoint(), t->GetOutPoint(), t->GetInterruptTime(), t->GetTime()}),
                  (std::vector<u32>{c.in, c.out, c.interrupt, c.time}));
        EXPECT_EQ(t->GetGeneration(), 1u);
        EXPECT_EQ(Queued(t), 0u);
    }
    EXPECT_TRUE(Make("Safe", "Timer", {{"Safe", 3}})->IsSafe());
    EXPECT_EQ(Make("Plain", "Timer", {})->GetBaseSize(), sizeof(CVObject));
}

TEST_F(TimerObjTest, NativesSetTheTimeAndThePoints)
{
    CVTimerObj* t = Make("T", "Timer", {{"OutPoint", 5000}, {"Active", 1}});
    ASSERT_EQ(t->Enter(), ERR_NOERR);
    Run(500);
    // The interrupt time 0 is below the new in point: nothing changes.
    t->SetInOut(1000, 4000);
    EXPECT_EQ((std::pair{t->GetInPoint(), t->GetOutPoint()}), (std::pair{0u, 5000u}));
    t->SetInOut(3000, 3000);
    EXPECT_EQ(t->GetOutPoint(), 5000u);
    // With the interrupt inside, the points change and the time is clamped.
    t->SetIntTime(2000);
    t->SetInOut(1000, 4000);
    EXPECT_EQ((std::pair{t->GetInPoint(), t->GetOutPoint()}), (std::pair{1000u, 4000u}));
    EXPECT_EQ(t->GetTime(), 1000u);
    EXPECT_EQ(Queued(t), 1u);
    // SetIntTime does not bring the time up to date: the interrupt is due
    // 1000 ms after the points changed.
    Run(3500);
    EXPECT_EQ(Take(), (Evs{{kStart, 0, 0}, {kInt, 1500, 2000}, {kStop, 3500, 1000}}));

    // SetTime clamps into the points; past the interrupt only the out point
    // is left.
    t->SetActive(1);
    Take();
    s_start = PlatTickCount();
    t->SetTime(3000);
    EXPECT_EQ(t->GetTime(), 3000u);
    Run(1500);
    EXPECT_EQ(Take(), (Evs{{kStop, 1000, 1000}}));
    t->SetActive(1);
    Take();
    s_start = PlatTickCount();
    t->SetTime(90000);
    EXPECT_EQ(t->GetTime(), 4000u);
    Run(1);
    EXPECT_EQ(Take(), (Evs{{kStop, 1, 1000}}));
    t->SetTime(100);
    EXPECT_EQ(t->GetTime(), 1000u);
    EXPECT_EQ(Queued(t), 0u);  // inactive: nothing scheduled
}

TEST_F(TimerObjTest, SwitchedOffTheTimeHoldsAndGoesOnWhenSwitchedOn)
{
    CVTimerObj* t = Make("T", "Timer", {{"OutPoint", 5000}, {"InterruptTime", 2000}, {"Active", 1}});
    ASSERT_EQ(t->Enter(), ERR_NOERR);
    Run(1500);
    TMessage stale{};
    for (u32 i = 1; i <= md.queue.GetCount(); ++i)
        if (md.queue.GetAt(i)->dwTarget == t->MessageWord())
            stale = *md.queue.GetAt(i);
    ASSERT_EQ(stale.dwCode, TIMER_MSG_INTERRUPT);
    t->SetActive(0);
    EXPECT_EQ(t->GetTime(), 1500u);
    EXPECT_EQ(t->GetGeneration(), 2u);
    EXPECT_EQ(Queued(t), 0u);
    t->SetActive(0);  // no change: no event
    Run(2500);
    t->SetActive(1);
    // A message posted before the switch and delivered now is stale.
    TMessage copy = stale;
    md.queue.Process(&copy);
    Run(5000);
    EXPECT_EQ(Take(), (Evs{{kStart, 0, 0}, {kStop, 1500, 1500}, {kStart, 4000, 1500}, {kInt, 4500, 2000}, {kStop, 7500, 0}}));
}

TEST_F(TimerObjTest, ATimePastTheOutPointReachesItAtOnce)
{
    // Switched off after its out point fell due, before the message ran.
    CVTimerObj* t = Make("T", "Timer", {{"OutPoint", 1000}, {"Active", 1}});
    ASSERT_EQ(t->Enter(), ERR_NOERR);
    Run(999);
    AutoClockAdvance(5000);
    t->SetActive(0);
    EXPECT_EQ(t->GetTime(), 1004u);
    t->SetActive(1);
    md.queue.RunDue(PlatTickCount(), 100);
    EXPECT_EQ(Take(), (Evs{{kStart, 0, 0}, {kStop, 1004, 1004}, {kStart, 1004, 1004}, {kStop, 1004, 0}}));
    EXPECT_FALSE(t->IsActive());
}

TEST_F(TimerObjTest, EditModeHoldsTheClockOfRunningTimers)
{
    CVTimerObj* t = Make("T", "Timer", {{"OutPoint", 5000}, {"InterruptTime", 2000}, {"Active", 1}});
    CVTimerObj* idle = Make("Idle", "Timer", {{"OutPoint", 5000}, {"Time", 700}});
    ASSERT_EQ(t->Enter(), ERR_NOERR);
    ASSERT_EQ(idle->Enter(), ERR_NOERR);
    Run(1500);
    g_bEditMode = 1;
    PauseOrResumeTimers();
    EXPECT_EQ(t->GetTime(), 1500u);
    EXPECT_EQ(Queued(t), 0u);
    // In edit mode switching does nothing, and messages are ignored.
    t->SetActive(0);
    EXPECT_TRUE(t->IsActive());
    Run(10000);
    g_bEditMode = 0;
    PauseOrResumeTimers();
    Run(4000);
    EXPECT_EQ(Take(), (Evs{{kStart, 0, 0}, {kInt, 12000, 2000}, {kStop, 15000, 0}}));
    // A timer that was not running kept its time through both switches.
    EXPECT_EQ(idle->GetTime(), 700u);
    idle->SetActive(1);
    EXPECT_EQ(Take(), (Evs{{kStart, Now(), 700}}));
}

TEST_F(TimerObjTest, LeavingStopsAndLoopingFollowsIsLooping)
{
    CVTimerObj* t = Make("T", "Timer", {{"OutPoint", 1000}, {"Active", 1}, {"AutoUpdate", 100}},
                         {{"IsLooping", "return true;"}});
    ASSERT_EQ(t->Enter(), ERR_NOERR);
    EXPECT_FALSE(t->IsLoop());
    Run(100);
    EXPECT_TRUE(t->IsLoop());
    // The time set from a script keeps the updates coming.
    t->SetTime(0);
    t->SetLoop(0);
    Run(100);
    EXPECT_TRUE(t->IsLoop());
    Run(900);
    ASSERT_EQ(t->Exit(), ERR_NOERR);
    EXPECT_FALSE(t->IsActive());
    Run(3000);
    EXPECT_EQ(Take(), (Evs{{kStart, 0, 0}, {kLoop, 1100, 0}, {kStop, 1100, 0}}));
    // Inactive, leaving says nothing.
    ASSERT_EQ(t->Exit(), ERR_NOERR);
    EXPECT_TRUE(Take().empty());

    // A timer deleted with its messages queued takes them along.
    CVTimerObj* gone = Make("Gone", "Timer", {{"OutPoint", 1000}, {"Active", 1}});
    ASSERT_EQ(gone->Enter(), ERR_NOERR);
    ASSERT_EQ(Queued(gone), 1u);
    const uintptr_t word = gone->MessageWord();
    CGameWorld::ReleaseObject(gone);
    for (u32 i = 1; i <= md.queue.GetCount(); ++i)
        EXPECT_NE(md.queue.GetAt(i)->dwTarget, word);
    Run(2000);
}

// ---- sounds -----------------------------------------------------------------------

TEST_F(TimerObjTest, SoundPointsAreClampedToTheSoundsLength)
{
    PutSounds();
    struct Case {
        const char* what;
        Keys keys;
        u32 in, out, interrupt, time;
    };
    // obj_22k.wav lasts 1600 ms.
    const Case cases[] = {
        {"out point past the end", {{"OutPoint", 10000}}, 0, 1600, 0, 0},
        {"no out point stays 0", {}, 0, 0, 0, 0},
        {"in point past the end", {{"InPoint", 2000}, {"OutPoint", 3000}, {"Time", 2500}}, 0, 1600, 0, 0},
        {"time outside", {{"InPoint", 100}, {"OutPoint", 1500}, {"Time", 1550}}, 100, 1500, 0, 100},
        {"interrupt past the cut end", {{"OutPoint", 5000}, {"InterruptTime", 1700}}, 0, 1600, 0, 0},
        {"interrupt inside", {{"OutPoint", 5000}, {"InterruptTime", 1500}, {"Time", 30}}, 0, 1600, 1500, 30},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "S" + std::to_string(n++);
        CVSound* s = Make<CVSound>(name.c_str(), "Sound", c.keys, {}, "C:\\Snd\\obj_22k.wav");
        ASSERT_TRUE(s);
        ASSERT_TRUE(s->GetSound());
        EXPECT_EQ(s->LengthMs(), 1600u);
        EXPECT_EQ((std::vector<u32>{s->GetInPoint(), s->GetOutPoint(), s->GetInterruptTime(), s->GetTime()}),
                  (std::vector<u32>{c.in, c.out, c.interrupt, c.time}));
    }

    // Volume and pan as given, the buffer and the read step applied.
    CVSound* s = Make<CVSound>("Keys", "Sound", {{"Volume", 300}, {"Pan", -40}, {"BufSize", 2}, {"ReadStep", 512}}, {}, "C:\\Snd\\obj_11k.wav");
    ASSERT_TRUE(s && s->GetSound());
    EXPECT_EQ(s->LengthMs(), 500u);
    EXPECT_EQ((std::pair{s->GetVolume(), s->GetPan()}), (std::pair<i16, i16>{300, -40}));
    EXPECT_GE(s->GetSound()->m_dwRingSize, 2048u);
    EXPECT_LT(s->GetSound()->m_dwRingSize, 4096u);
    EXPECT_EQ(s->GetSound()->m_dwReadStep, 512u);

    // Frames at the sound's rate, in 64 bits.
    CVSound* l = Make<CVSound>("Long", "Sound", {}, {}, "C:\\Snd\\obj_22k.wav");
    EXPECT_EQ(l->FrameOf(1500), 33075u);
    EXPECT_EQ(l->FrameOf(200000), 4410000u);
    EXPECT_EQ(l->FrameOf(0xFFFFFFFF), static_cast<u32>(u64{22050} * 0xFFFFFFFF / 1000));
    EXPECT_EQ(s->FrameOf(1000), 11025u);
}

TEST_F(TimerObjTest, AMissingSoundRunsAsASilentTimer)
{
    StartSound();
    CVSound* s = Make<CVSound>("S", "Sound", {{"OutPoint", 1000}, {"Active", 1}}, {}, "C:\\Snd\\none.wav");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetSound(), nullptr);
    EXPECT_NE(Log().find("Sound not loaded:C:\\Snd\\none.wav\n"), std::string::npos) << Log();
    ASSERT_EQ(s->Enter(), ERR_NOERR);
    // "OnMix" runs inside Play, so before "OnStart".
    EXPECT_EQ(Take(), (Evs{{kMix, 0, 0}, {kStart, 0, 0}}));
    EXPECT_TRUE(s->IsSilent());
    EXPECT_EQ(s->GetChannel(), NO_CHANNEL);
    Run(1500);
    EXPECT_EQ(Take(), (Evs{{kStop, 1000, 0}}));
    EXPECT_FALSE(s->IsActive());
    // An empty name is no missing file.
    FreeLogBuffer();
    Make<CVSound>("E", "Sound", {}, {}, "");
    EXPECT_EQ(Log().find("Sound not loaded"), std::string::npos);
}

TEST_F(TimerObjTest, SoundsPlayOnUpperChannelsUntilTheMixerReportsTheirEnd)
{
    StartSound();
    CVSound* a = Make<CVSound>("A", "Sound", {{"Active", 1}}, {}, "C:\\Snd\\obj_22k.wav");
    CVSound* b = Make<CVSound>("B", "Sound", {{"Active", 1}, {"OutPoint", 300}}, {}, "C:\\Snd\\obj_11k.wav");
    ASSERT_EQ(a->Enter(), ERR_NOERR);
    ASSERT_EQ(b->Enter(), ERR_NOERR);
    EXPECT_EQ(a->GetChannel(), 9u);
    EXPECT_EQ(b->GetChannel(), 10u);
    EXPECT_FALSE(a->IsSilent());
    EXPECT_EQ(g_pMixer->m_pChannels[9].pSource, a->GetSound());
    EXPECT_NE(Log().find("A started in channel 9\n"), std::string::npos);
    // A's out point (0) came at once and was ignored; B's at 300 too, as
    // the real sound runs on. Both end when the mixer says so.
    Run(3000);
    Evs events = Take();
    ASSERT_EQ(events.size(), 6u) << ::testing::PrintToString(events);
    EXPECT_EQ((std::vector<i32>{events[0].code, events[1].code, events[2].code, events[3].code}),
              (std::vector<i32>{kStart, kStart, kMix, kMix}));
    EXPECT_EQ(events[4].code, kStop);
    EXPECT_EQ(events[5].code, kStop);
    // B (500 ms) ends before A (1600 ms), each after its length.
    EXPECT_GE(events[4].at, 500u);
    EXPECT_GE(events[5].at, 1600u);
    EXPECT_LT(events[5].at, 2300u);
    EXPECT_EQ(a->GetChannel(), NO_CHANNEL);
    EXPECT_EQ(g_pMixer->m_pChannels[9].pSource, nullptr);
    EXPECT_FALSE(a->IsActive());
    EXPECT_NE(Log().find("A stopped (channel 9)\n"), std::string::npos);
}

TEST_F(TimerObjTest, LoopingSoundsLoopInTheMixer)
{
    StartSound();
    CVSound* l = Make<CVSound>("L", "Sound", {{"Active", 1}, {"Loop", 1}, {"OutPoint", 400}}, {}, "C:\\Snd\\obj_11k.wav");
    ASSERT_EQ(l->Enter(), ERR_NOERR);
    EXPECT_TRUE(g_pMixer->m_pChannels[9].dwFlags & SCF_LOOP);
    Run(1300);
    Evs e = Take();
    Evs loops;
    for (const Ev& v : e)
        if (v.code == kLoop)
            loops.push_back(v);
    EXPECT_EQ(loops, (Evs{{kLoop, 400, 0}, {kLoop, 800, 0}, {kLoop, 1200, 0}}));
    EXPECT_EQ(l->GetChannel(), 9u);
    l->SetActive(0);
    EXPECT_EQ(l->GetChannel(), NO_CHANNEL);
    Take();

    // Looping over an empty range posts nothing: the mixer loops alone.
    CVSound* empty = Make<CVSound>("E", "Sound", {{"Active", 1}, {"Loop", 1}}, {}, "C:\\Snd\\obj_11k.wav");
    ASSERT_EQ(empty->Enter(), ERR_NOERR);
    EXPECT_EQ(Queued(empty), 0u);
    Run(2000);
    EXPECT_EQ(empty->GetChannel(), 9u);
    for (const Ev& v : Take())
        EXPECT_NE(v.code, kLoop);

    // The loop switched on after the start: the end is logged and taken as
    // a loop, and the sound plays on, looping now.
    CVSound* late = Make<CVSound>("Late", "Sound", {{"Active", 1}, {"OutPoint", 400}}, {}, "C:\\Snd\\obj_11k.wav");
    ASSERT_EQ(late->Enter(), ERR_NOERR);
    const u16 channel = late->GetChannel();
    late->SetLoop(1);
    Run(1000);
    EXPECT_NE(Log().find("\n!!!! m_bLoop && SNDN_SINISHED!\n"), std::string::npos);
    EXPECT_TRUE(late->IsActive());
    EXPECT_EQ(late->GetChannel(), channel);
    EXPECT_TRUE(g_pMixer->m_pChannels[channel].dwFlags & SCF_LOOP);
}

TEST_F(TimerObjTest, ResumingPlaysFromTheFrameOfTheTime)
{
    StartSound();
    CVSound* a = Make<CVSound>("A", "Sound", {{"Active", 1}, {"OutPoint", 1600}}, {}, "C:\\Snd\\obj_22k.wav");
    CVSound* b = Make<CVSound>("B", "Sound", {{"Active", 1}, {"OutPoint", 500}}, {}, "C:\\Snd\\obj_11k.wav");
    ASSERT_EQ(a->Enter(), ERR_NOERR);
    ASSERT_EQ(b->Enter(), ERR_NOERR);
    AutoClockAdvance(300 * 1000);
    g_bEditMode = 1;
    PauseOrResumeTimers();
    EXPECT_EQ(b->GetChannel(), NO_CHANNEL);
    EXPECT_EQ(Queued(b), 0u);
    AutoClockAdvance(1200 * 1000);
    g_bEditMode = 0;
    // The 11,025 Hz sound at 300 ms: its frame 3307 is the mixer's 6614.
    PauseOrResumeTimers();
    EXPECT_EQ(g_pMixer->m_pChannels[b->GetChannel()].dwPos, 6614u);
    EXPECT_EQ(g_pMixer->m_pChannels[a->GetChannel()].dwPos, 6615u);
    b->SetActive(0);
    AutoClockAdvance(1200 * 1000);
    g_bEditMode = 1;
    PauseOrResumeTimers();
    AutoClockAdvance(5000 * 1000);
    g_bEditMode = 0;
    PauseOrResumeTimers();
    // 1500 ms into the 22,050 Hz sound.
    EXPECT_EQ(a->GetTime(), 1500u);
    ASSERT_NE(a->GetChannel(), NO_CHANNEL);
    EXPECT_EQ(g_pMixer->m_pChannels[a->GetChannel()].dwPos, 33075u);
    EXPECT_EQ(b->GetChannel(), NO_CHANNEL);
}

TEST_F(TimerObjTest, WithoutAFreeChannelTheStartIsSilent)
{
    StartSound();
    CVSound* a = Make<CVSound>("A", "Sound", {{"OutPoint", 700}, {"AutoUpdate", 50}}, {{"CalcVolume", "return 70;"}, {"CalcPan", "return -20;"}}, "C:\\Snd\\obj_22k.wav");
    // Every upper channel taken.
    for (u16 i = LAST_FIXED_CHANNEL + 1; i < g_pMixer->m_nChannels; ++i)
        ASSERT_EQ(g_pMixer->SetChannelSource(i, a->GetSound(), 0), ERR_NOERR);
    ASSERT_EQ(a->Enter(), ERR_NOERR);
    s_start = PlatTickCount();
    EXPECT_EQ(a->Play(0), ERR_UNKNOWN);
    EXPECT_EQ(Take(), (Evs{{kMix, 0, 0}}));
    EXPECT_TRUE(a->IsSilent());
    EXPECT_EQ(a->GetChannel(), NO_CHANNEL);
    a->Stop();
    a->SetActive(1);
    EXPECT_EQ(Take(), (Evs{{kMix, 0, 0}, {kStart, 0, 0}}));
    Run(1000);
    EXPECT_EQ(Take(), (Evs{{kStop, 700, 0}}));
    // The updates' volume and pan are kept, not sent to the mixer.
    EXPECT_EQ((std::pair{a->GetVolume(), a->GetPan()}), (std::pair<i16, i16>{70, -20}));
    for (u16 i = LAST_FIXED_CHANNEL + 1; i < g_pMixer->m_nChannels; ++i) {
        EXPECT_EQ(g_pMixer->m_pChannels[i].wLeft, 4096u);
        g_pMixer->SetChannelSource(i, nullptr, 0);
    }
}

}  // namespace
