// Animation objects in a plane view on a virtual clock: loading and placing
// the RLM file, playing to the end and the events around it, looping with
// its interrupt once per start, frames set from the end, a script's image
// change, the beep of a missing file, waiting for a sound object, the edit
// mode's hold, hiding and showing, and the frames the view shows (saved as
// PNG files beside the build).
#include "game/animobj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/animstream.h"
#include "game/gamesound.h"
#include "game/log.h"
#include "game/planeview.h"
#include "game/runstate.h"
#include "game/soundobj.h"
#include "game/world.h"
#include "platform/automation.h"
#include "platform/clock.h"
#include "platform/pngfile.h"
#include "sound/mixer.h"
#include "srclib/gfx/bmp.h"
#include "support/memterm.h"
#include "worldfixture.h"

namespace {

// A handler's number and the animation's position then.
struct Ev {
    i32 code;
    u32 position;
    bool operator==(const Ev&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Ev& e) { return os << "{" << e.code << " @" << e.position << "}"; }
using Evs = std::vector<Ev>;
Evs s_events;

u8* NativeNote(u8* sp, ScriptArg)
{
    i32 v;
    std::memcpy(&v, sp - 4, 4);
    CAnim* a = KindCast<CAnim>(static_cast<CObject*>(g_pCurObject));
    s_events.push_back({v, a ? a->GetPosition() : ~0u});
    return sp - 4;
}
u32 Registrar(CScriptRuntime* rt)
{
    worldtest::RegisterGameTypes(rt);
    const u16 i = STYPE_INT;
    rt->RegisterNative(NativeNote, "Note", STYPE_VOID, 1, &i);
    return 0;
}
const ScriptRegistrar kRegistrars[] = {Registrar};

constexpr i32 kPreStart = 10, kStart = 11, kPreStop = 12, kStop = 13, kInt = 14, kInterrupt = 15, kMix = 16;
constexpr u8 kSky = 7;
constexpr u32 kW = 48, kH = 32, kFrames = 12, kStep = 100;

std::string Fixture(const std::string& rel)
{
    std::ifstream f(std::string(TEST_DATA_DIR) + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class AnimObjTest : public worldtest::GameWorldTest {
protected:
    AnimObjTest() : GameWorldTest(kRegistrars, 1, "a.qpj") {}
    void SetUp() override
    {
        g_bEditMode = 0;
        ASSERT_NO_FATAL_FAILURE(GameWorldTest::SetUp());
        g_pTerminal = &md.terminal;
        g_pMainWindow = md.window;
        s_events.clear();
        g_bScriptSetsImage = 0;
        sb.Put("Anim/clip.rlm", Fixture("anim/clip.rlm"));
        sb.Put("Snd/tone.wav", Fixture("sound/obj_22k.wav"));
        const std::string raw = Fixture("anim/clip_frames.raw");
        ASSERT_EQ(raw.size(), kW * kH * kFrames);
        for (u32 i = 0; i < kFrames; ++i)
            frames.emplace_back(raw.begin() + i * kW * kH, raw.begin() + (i + 1) * kW * kH);
        // The background has the clip's palette, as content draws its
        // animations in the colours of their view.
        const std::string clip = Fixture("anim/clip.rlm");
        CBitmap sky;
        auto* pal = new CPalette;
        pal->SetSize(256);
        for (u32 i = 0; i < 256; ++i) {
            const u8* e = reinterpret_cast<const u8*>(clip.data()) + ANIM_HEADER_SIZE + 4 * i;
            const TColorRec c{e[0], e[1], e[2], 0};
            pal->SetEntry(i, &c);
        }
        ASSERT_EQ(sky.Create(640, 480, PF_8, pal), ERR_NOERR);
        for (i16 y = 0; y < 480; ++y)
            for (i16 x = 0; x < 640; ++x)
                sky.SetPixel(x, y, kSky);
        sb.Put("Pics/.keep", "");
        ASSERT_EQ(BMPSave("C:\\Pics\\sky.bmp", &sky, BL_BACKWARD), ERR_NOERR);
        AddNode("/World/", "Room", "PlaneView");
        SetString("/World/Room/", "ImageName", "C:\\Pics\\sky.bmp");
    }
    void TearDown() override
    {
        EndGame();
        StopGameSound();
        g_dwSoundFormat = 0;
        g_bEditMode = 0;
        g_bScriptSetsImage = 0;
        GameWorldTest::TearDown();
        g_pTerminal = nullptr;
        g_pMainWindow = nullptr;
    }

    // An animation of the room at (x, y) with the noting handlers.
    void Anim(const char* name, i16 x, i16 y, const char* file, std::vector<std::pair<const char*, i32>> keys = {})
    {
        const std::string path = std::string("/World/Room/") + name + "/";
        AddNode("/World/Room/", name, "Animation");
        Set(path, "Pos", TVBRecordBuf::Rect(x, y, x, y));
        Set(path, "Visible", TVBRecordBuf::Long(1));
        Set(path, "Active", TVBRecordBuf::Long(1));
        if (file)
            SetString(path, "ImageName", file);
        for (const auto& [k, v] : keys)
            SetLong(path, k, v);
        const std::pair<const char*, i32> notes[] = {{"OnPreStart", kPreStart}, {"OnStart", kStart},
                                                     {"OnPreStop", kPreStop},   {"OnStop", kStop},
                                                     {"OnInterrupt", kInt},     {"Interrupt", kInterrupt}};
        for (const auto& [h, n] : notes)
            PutScript(path, h, "Note(" + std::to_string(n) + ");");
    }
    void Enter()
    {
        MakeWorld();
        ASSERT_EQ(g_pWorld->GoToView("Room", nullptr, FALSE), ERR_NOERR);
        view = KindCast<CVPlaneViewWindow>(g_pWorld->GetCurrentView());
        ASSERT_TRUE(view);
    }
    template <class T = CAnim>
    static T* Find(const char* name)
    {
        for (CVObject* o = g_pWorld->GetFirstObject(); o; o = o->GetNext())
            if (std::strcmp(o->GetName(), name) == 0)
                return KindCast<T>(static_cast<CObject*>(o));
        return nullptr;
    }
    // The clock moves on; the view's update steps its animations.
    void Step(u32 ms)
    {
        AutoClockAdvance(u64{ms} * 1000);
        if (g_pMixer)
            g_pMixer->Process();
        md.queue.RunDue(PlatTickCount(), 100);
        view->Update();
    }
    // Which of the clip's frames the animation shows; -1 none or another.
    int Shown(CAnim* a)
    {
        CBitmap* b = a->GetImage();
        if (!b)
            return -1;
        std::vector<u8> px;
        for (i16 y = 0; y < static_cast<i16>(kH); ++y)
            for (i16 x = 0; x < static_cast<i16>(kW); ++x)
                px.push_back(static_cast<u8>(b->GetPixel(x, y)));
        for (u32 i = 0; i < kFrames; ++i)
            if (px == frames[i])
                return static_cast<int>(i);
        return -2;
    }
    static Evs Take()
    {
        Evs e;
        e.swap(s_events);
        return e;
    }
    // The presented window as colours, saved beside the build.
    std::vector<u32> Frame(const char* png)
    {
        md.Pump();
        md.terminal.CaptureFrames(true);
        md.window->Repaint();
        md.terminal.CaptureFrames(false);
        std::vector<u32> rgb;
        const std::vector<testsupport::MemFrame>& fs = md.terminal.Frames();
        if (fs.empty())
            return rgb;
        const testsupport::MemFrame& f = fs.back();
        for (size_t i = 0; i < f.pixels.size(); ++i) {
            const TColorRec& c = f.palette[f.pixels[i]];
            rgb.push_back((static_cast<u32>(c.red) << 16) | (static_cast<u32>(c.green) << 8) | c.blue);
        }
        PlatWritePng(std::string(TEST_BINARY_DIR) + "/" + png, f.width, f.height, rgb);
        return rgb;
    }
    // A part of a presented frame, four times as large, saved beside it.
    static void SaveZoom(const std::vector<u32>& rgb, i32 left, i32 top, i32 w, i32 h, const char* png)
    {
        std::vector<u32> out;
        for (i32 y = 0; y < 4 * h; ++y)
            for (i32 x = 0; x < 4 * w; ++x)
                out.push_back(rgb[static_cast<size_t>((top + y / 4) * 640 + left + x / 4)]);
        PlatWritePng(std::string(TEST_BINARY_DIR) + "/" + png, 4 * w, 4 * h, out);
    }

    std::vector<std::vector<u8>> frames;
    CVPlaneViewWindow* view = nullptr;
};

TEST_F(AnimObjTest, LoadingPlacesTheFirstFrameAndPlayingRunsToTheEnd)
{
    Anim("Clip", 100, 60, "C:\\Anim\\clip.rlm");
    Anim("Gone", 300, 60, "C:\\Anim\\clip.rlm", {{"Visible", 0}});
    Enter();
    CAnim* a = Find("Clip");
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->GetStream());
    EXPECT_STREQ(a->GetImageName(), "C:\\Anim\\clip.rlm");
    const TRect& rc = a->GetObjRect();
    EXPECT_EQ((std::vector<i16>{rc.left, rc.top, rc.right, rc.bottom}), (std::vector<i16>{100, 60, 147, 91}));
    EXPECT_EQ(Shown(a), 0);
    EXPECT_TRUE(a->IsStopped());
    EXPECT_TRUE(a->IsHitActive());
    EXPECT_EQ(a->GetTransparent(), NO_TRANSPARENT);
    // Invisible and stopped: no frame held.
    CAnim* gone = Find("Gone");
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->IsHidden());
    EXPECT_EQ(gone->GetImage(), nullptr);

    Step(1000);
    EXPECT_EQ(Shown(a), 0);  // loading does not start it
    a->Play(true);
    gone->Play(true);
    EXPECT_EQ(Take(), (Evs{{kPreStart, 0}, {kStart, 0}, {kPreStart, 0}, {kStart, 0}}));
    for (u32 i = 0; i < kFrames; ++i) {
        if (i)
            Step(kStep);
        EXPECT_EQ(Shown(a), static_cast<int>(i)) << i;
        EXPECT_EQ(Shown(gone), static_cast<int>(i)) << i;
        // What the window shows is the frame, over the sky around it.
        const std::string png = "anim_frame" + std::to_string(i) + ".png";
        const std::vector<u32> rgb = Frame(png.c_str());
        ASSERT_EQ(rgb.size(), 640u * 480u);
        SaveZoom(rgb, 90, 50, 68, 52, ("anim_zoom" + std::to_string(i) + ".png").c_str());
        CPalette* pal = a->GetImage()->GetPalette();
        u32 wrong = 0;
        for (u32 y = 0; y < kH; ++y)
            for (u32 x = 0; x < kW; ++x) {
                TColorRec c{};
                pal->GetEntry(frames[i][y * kW + x], &c);
                const u32 want = (static_cast<u32>(c.red) << 16) | (static_cast<u32>(c.green) << 8) | c.blue;
                // The view's palette has white and black at its ends.
                const u8 v = frames[i][y * kW + x];
                if (v != 0 && v != 255 && rgb[(60 + y) * 640 + 100 + x] != want)
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0u) << i;
        EXPECT_EQ(rgb[(60 + kH) * 640 + 100], rgb[10 * 640 + 10]) << i;  // the sky just below
        EXPECT_EQ(rgb[60 * 640 + 300], rgb[10 * 640 + 10]) << i;         // the invisible one
    }
    EXPECT_TRUE(Take().empty());
    Step(kStep);
    // Both end: Visible 1 keeps its last frame, Visible 0 disappears.
    EXPECT_EQ(Take(), (Evs{{kPreStop, 1200}, {kStop, 1200}, {kPreStop, 1200}, {kStop, 1200}}));
    EXPECT_TRUE(a->IsStopped());
    EXPECT_TRUE(a->IsEnded());
    EXPECT_EQ(Shown(a), 11);
    EXPECT_TRUE(gone->IsHidden());
    EXPECT_EQ(gone->GetImage(), nullptr);
    Step(1000);
    EXPECT_TRUE(Take().empty());
    EXPECT_GT(g_dwAnimInvalCount, 0u);
    EXPECT_LE(g_dwAnimInvalMax, kW * kH);
}

TEST_F(AnimObjTest, FramesFromTheEndScaleAndEditMode)
{
    Anim("Clip", 0, 0, "C:\\Anim\\clip.rlm");
    Enter();
    CAnim* a = Find("Clip");
    ASSERT_TRUE(a && a->GetStream());
    struct Case {
        i32 t;
        int frame;
    };
    for (const Case& c : {Case{-1, 11}, Case{-1200, 0}, Case{-150, 10}, Case{350, 3}, Case{0, 0}}) {
        a->SetFrame(c.t);
        EXPECT_EQ(Shown(a), c.frame) << c.t;
    }
    EXPECT_TRUE(a->IsStopped());
    // An empty stream: nothing (no division by its length).
    const u32 length = a->GetStream()->m_dwLength;
    a->GetStream()->m_dwLength = 0;
    a->SetFrame(-1);
    EXPECT_EQ(Shown(a), 0);
    a->GetStream()->m_dwLength = length;

    // Half speed.
    a->SetScale(1, 2);
    a->Play(true);
    Step(400);
    EXPECT_EQ(Shown(a), 2);
    // Edit mode holds the frame; back in play the animation stands still
    // until its start time comes, and 5 s after the last edit-mode update
    // it is where it stood.
    g_bEditMode = 1;
    Step(3000);
    EXPECT_EQ(Shown(a), 2);
    EXPECT_EQ(a->GetStartTime(), g_dwAnimClock - 400 + ANIM_EDIT_RESUME_MS);
    g_bEditMode = 0;
    Step(4599);
    EXPECT_EQ(Shown(a), 2);
    EXPECT_EQ(a->GetPosition(), 400u);
    Step(401);
    EXPECT_EQ(a->GetPosition(), 400u);
    Step(200);
    EXPECT_EQ(Shown(a), 3);
}

TEST_F(AnimObjTest, InterruptsComeOncePerStartAndAScriptsImageChangeStopsFirst)
{
    Anim("Loop", 0, 0, "C:\\Anim\\clip.rlm", {{"Looping", 1}});
    Enter();
    CAnim* a = Find("Loop");
    ASSERT_TRUE(a && a->GetStream());
    a->SetInterruptTime(500);
    a->Play(true);
    Take();
    for (int i = 0; i < 40; ++i)
        Step(100);
    EXPECT_EQ(Take(), (Evs{{kInt, 400}}));
    EXPECT_FALSE(a->IsStopped());
    EXPECT_EQ(Shown(a), 4000 % 1200 / 100);

    // A script sets another file on the playing animation: "Interrupt",
    // then the stop, then the new file from its start.
    g_bScriptSetsImage = 1;
    EXPECT_EQ(a->SetImage("C:\\Anim\\clip.rlm"), ERR_NOERR);
    g_bScriptSetsImage = 0;
    EXPECT_EQ(Take(), (Evs{{kInterrupt, 4000}, {kPreStop, 4000}, {kStop, 4000}}));
    EXPECT_TRUE(a->IsStopped());
    ASSERT_TRUE(a->GetStream());

    // Names that do not fit are refused, and the log says so.
    const std::string longName(300, 'x');
    EXPECT_EQ(a->SetImage(longName.c_str()), BADPARAMS);
    EXPECT_STREQ(a->GetImageName(), "C:\\Anim\\clip.rlm");
    EXPECT_NE(Log().find("Animation name too long (300 characters)"), std::string::npos) << Log();
}

TEST_F(AnimObjTest, AMissingFileBeepsAndStops)
{
    g_dwSoundFormat = SOUND_FORMAT_NOSOUND;
    ASSERT_EQ(StartGameSound(), ERR_NOERR);
    Anim("Lost", 0, 0, "C:\\Anim\\none.rlm");
    Enter();
    CAnim* a = Find("Lost");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetStream(), nullptr);
    EXPECT_NE(Log().find("Anim file not found: C:\\Anim\\none.rlm\n"), std::string::npos) << Log();
    FreeLogBuffer();
    a->Play(true);
    EXPECT_EQ(Take(), (Evs{{kPreStart, 0}, {kStart, 0}, {kPreStop, 0}, {kStop, 0}}));
    EXPECT_TRUE(a->IsStopped());
    EXPECT_TRUE(a->IsEnded());
    // The beep was asked for (the file is the program's; none here).
    EXPECT_NE(Log().find("beep.wav"), std::string::npos) << Log();
}

TEST_F(AnimObjTest, AnAnimationWaitsForItsSound)
{
    g_dwSoundFormat = SOUND_FORMAT_NOSOUND;
    ASSERT_EQ(StartGameSound(), ERR_NOERR);
    auto sound = [&](const char* name, const char* file) {
        const std::string path = std::string("/World/Room/") + name + "/";
        AddNode("/World/Room/", name, "Sound");
        SetString(path, "FileName", file);
        SetLong(path, "OutPoint", 1000);
        PutScript(path, "OnMix", "Note(16);");
    };
    sound("Snd", "C:\\Snd\\tone.wav");
    sound("Mute", "C:\\Snd\\none.wav");
    Anim("Synced", 0, 0, "C:\\Anim\\clip.rlm");
    SetString("/World/Room/Synced/", "SndObj", "Snd");
    Anim("Silent", 100, 0, "C:\\Anim\\clip.rlm");
    SetString("/World/Room/Silent/", "SndObj", "Mute");
    Anim("Late", 200, 0, "C:\\Anim\\clip.rlm");
    SetString("/World/Room/Late/", "SndObj", "Nobody");
    Anim("Waiting", 300, 0, "C:\\Anim\\clip.rlm");
    SetString("/World/Room/Waiting/", "SndObj", "Snd");
    sound("Never", "C:\\Snd\\tone.wav");
    Anim("Patient", 400, 0, "C:\\Anim\\clip.rlm");
    SetString("/World/Room/Patient/", "SndObj", "Never");
    Enter();
    CAnim* synced = Find("Synced");
    CAnim* silent = Find("Silent");
    CAnim* waiting = Find("Waiting");
    CVSound* snd = Find<CVSound>("Snd");
    CVSound* mute = Find<CVSound>("Mute");
    ASSERT_TRUE(synced && silent && waiting && snd && mute);
    EXPECT_EQ(synced->LinkedSound(), snd);
    EXPECT_EQ(Find("Late")->LinkedSound(), nullptr);

    // Started before its sound: it waits (AutoDelay 5000 by default).
    synced->Play(true);
    EXPECT_EQ(synced->GetStartTime(), g_dwAnimClock + ANIM_DEFAULT_AUTODELAY);
    EXPECT_EQ(snd->GetLinkedAnim(), synced);
    Step(1000);
    EXPECT_EQ(Shown(synced), 0);
    // The sound starts; its start report (after the first mixed buffer)
    // starts the frames.
    snd->SetActive(1);
    u32 waited = 0;
    while (snd->GetLinkedAnim() && waited < 1000) {
        Step(10);
        waited += 10;
    }
    EXPECT_EQ(snd->GetLinkedAnim(), nullptr);
    EXPECT_LT(waited, 1000u);
    const u32 started = synced->GetStartTime();
    EXPECT_LE(started, g_dwAnimClock);
    Step(300);
    EXPECT_EQ(Shown(synced), static_cast<int>((g_dwAnimClock - started) / 100));

    // A sound that cannot play reports at once: the frames begin at once.
    silent->Play(true);
    mute->SetActive(1);
    EXPECT_EQ(silent->GetStartTime(), g_dwAnimClock);
    Step(200);
    EXPECT_EQ(Shown(silent), 2);

    // The report never comes: the frames start AutoDelay (5000 ms) later.
    CAnim* patient = Find("Patient");
    ASSERT_TRUE(patient);
    patient->Play(true);
    Step(4999);
    EXPECT_EQ(Shown(patient), 0);
    EXPECT_EQ(patient->GetPosition(), 0u);
    Step(101);
    EXPECT_EQ(patient->GetPosition(), 100u);
    EXPECT_EQ(Shown(patient), 1);

    // An animation that goes takes its registration along.
    snd->SetActive(0);
    waiting->Play(true);
    EXPECT_EQ(snd->GetLinkedAnim(), waiting);
    view->SetObjectVisible(waiting, false);
    CGameWorld::ReleaseObject(waiting);
    EXPECT_EQ(snd->GetLinkedAnim(), nullptr);
}

TEST_F(AnimObjTest, TransparentColourFromTheKeyTheViewOrAPixel)
{
    SetLong("/World/Room/", "TColor", 33);
    Anim("ViewColour", 0, 0, "C:\\Anim\\clip.rlm");
    Anim("Own", 0, 0, "C:\\Anim\\clip.rlm", {{"TColor", 5}});
    Anim("Pixel", 0, 0, "C:\\Anim\\clip.rlm", {{"TColor", 1000000 + 3 * 1000 + 2}});
    Anim("Outside", 0, 0, "C:\\Anim\\clip.rlm", {{"TColor", 1000000 + 48 * 1000 + 2}});
    Anim("None", 0, 0, "C:\\Anim\\clip.rlm", {{"TColor", -1}});
    Enter();
    EXPECT_EQ(Find("ViewColour")->GetTransparent(), 33u);
    EXPECT_EQ(Find("Own")->GetTransparent(), 5u);
    EXPECT_EQ(Find("Pixel")->GetTransparent(), frames[0][2 * kW + 3]);
    EXPECT_EQ(Find("Outside")->GetTransparent(), NO_TRANSPARENT);
    EXPECT_EQ(Find("None")->GetTransparent(), NO_TRANSPARENT);
}

}  // namespace
