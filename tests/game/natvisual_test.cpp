// The natives of visual objects, called by handlers compiled from their
// text in a room built through the world's loaders: z values restacking
// what the screen shows, visibility, images changed by scripts (and marked
// as such for animations), frames of an animation, an object carried on
// the pointer, and a sound object given a new file with its reports.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "game/animobj.h"
#include "game/animstream.h"
#include "game/gamesound.h"
#include "game/hotspot.h"
#include "game/soundobj.h"
#include "game/sprite.h"
#include "natfixture.h"
#include "tests/sound/soundtest.h"

namespace {

using Notes = std::vector<std::string>;

// A hot spot that keeps every image asked of it and whether a script asked.
std::vector<std::pair<std::string, i32>>& ImagesAsked()
{
    // Built on first use and shared by the whole program, so the list keeps growing from test to
    // test unless it is cleared.
    static std::vector<std::pair<std::string, i32>> asked;
    return asked;
}
class CProbeSpot : public CVHotSpot {
public:
    using CVHotSpot::CVHotSpot;
    // The base is not called, so no picture is loaded and the tests can ask for names such as
    // "one" that have no file.
    ERR SetImage(const char* pszName) override
    {
        // The flag is read during the call because the natives lower it again before they return;
        // looking afterwards would show 0 each time.
        ImagesAsked().emplace_back(pszName ? pszName : "<null>", g_bScriptSetsImage);
        return ERR_NOERR;
    }
};
CVObject* CreateProbe(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr)
{
    *pErr = ERR_NOERR;
    return new (std::nothrow) CProbeSpot(pWorld, pNode, pTemplate);
}
// Stands in for the plane view's own table so that a template of type Probe makes a CProbeSpot.
// The pair of nulls ends the table, so new kinds go before it.
const TObjectKind kKinds[] = {
    {"HotSpot", CreateHotSpot}, {"Sprite", CVSprite::Create}, {"Animation", CAnim::Create},
    {"Sound", CVSound::Create}, {"Probe", CreateProbe},       {nullptr, nullptr},
};

std::string Fixture(const std::string& rel)
{
    // Binary mode keeps the bytes as they are; these are animation and sound files. A file that
    // cannot be opened gives an empty string and no error.
    std::ifstream f(std::string(TEST_DATA_DIR) + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Three different greys, so that one pixel is enough to tell which picture lies on top.
constexpr u8 kBall = 200, kBox = 150, kGreen = 40;

class VisualNatives : public nattest::ProbedRoom {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProbedRoom::SetUp());
        // Has to be set before the room is entered, since that is when the objects are made from
        // the table.
        g_pPlaneViewKinds = kKinds;
        g_bScriptSetsImage = 0;
        ImagesAsked().clear();
        Solid("ball.bmp", 40, 40, kBall);
        Solid("box.bmp", 40, 40, kBox);
        Solid("green.bmp", 40, 40, kGreen);
        // Ball covers 100 to 139 and Box 120 to 159 both ways. So 130,130 lies in both and shows
        // the stacking, 105,105 lies in the ball alone and 150,150 in the box alone.
        Sprite("Ball", 100, 100, "ball.bmp", 5);
        Sprite("Box", 120, 120, "box.bmp", 6);
        AddNode("/Templates/", "Probe", "");
        SetString("/Templates/Probe/", "Type", "Probe");
        // Named apart from its template: a view's own containers are templates too.
        Object("Gizmo", "Probe", {500, 20, 519, 39});
        Object("Lamp", "HotSpot", {400, 20, 419, 39});
    }
    void TearDown() override
    {
        ProbedRoom::TearDown();
        // The table and the flag are globals; left changed, they would reach tests of other
        // fixtures in the same program.
        g_pPlaneViewKinds = g_aPlaneViewKinds;
        g_bScriptSetsImage = 0;
    }
    // The rectangle is a bare corner, x and y given twice, because the sprite takes its size from
    // the picture.
    void Sprite(const char* name, i16 x, i16 y, const char* file, i32 z)
    {
        Object(name, "Sprite", {x, y, x, y});
        const std::string path = std::string("/World/Room/") + name + "/";
        SetString(path, "ImageName", ("C:\\Pics\\" + std::string(file)).c_str());
        SetLong(path, "ZOrder", z);
    }
    // Nothing checks the range, so a frame's size is to be asserted before its pixels are read.
    // The cast comes before the multiplication to keep it in size_t.
    static u32 At(const std::vector<u32>& frame, int x, int y) { return frame[static_cast<size_t>(y) * 640 + x]; }
};

TEST_F(VisualNatives, ZValuesRestackTheObjectsOnTheScreenAndNoObjectReads100)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    std::vector<u32> frame = Frame("natvisual_z_before.png");
    ASSERT_EQ(frame.size(), 640u * 480u);
    EXPECT_EQ(At(frame, 130, 130), roomtest::Rgb(kBox)) << "the box lies over the ball";

    // The rows change the stacking step by step: Ball goes from 5 to 9 and Box from 6 to 2. The
    // view, an unknown name and a null name all read 100, and setting a z on them does nothing.
    RunCases({
        {"Room", "NoteInt(GetZ()); NoteInt(GetZ(\"Ball\")); NoteInt(GetZ(\"Box\"));", {"100", "5", "6"}},
        {"Lamp", "str n; NoteInt(GetZ(\"Nobody\")); NoteInt(GetZ(n)); SetObjZ(n, 3); SetObjZ(\"Nobody\", 3);",
         {"100", "100"}},
        {"Ball", "SetZ(9); NoteInt(GetZ());", {"9"}},
        {"Lamp", "SetObjZ(\"Box\", 2); NoteInt(GetZ(\"Box\"));", {"2"}},
        // The view has no z of its own to set.
        {"Room", "SetZ(7); NoteInt(GetZ());", {"100"}},
    });

    frame = Frame("natvisual_z_after.png");
    // Ball now has 9 against 2 for Box, so the shared pixel changes hands, while 150,150 stays
    // with the box, which is alone there.
    EXPECT_EQ(At(frame, 130, 130), roomtest::Rgb(kBall)) << "the ball lies over the box now";
    EXPECT_EQ(At(frame, 150, 150), roomtest::Rgb(kBox));
}

TEST_F(VisualNatives, VisibilityIsShownAndHiddenThroughTheView)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    // The changes last beyond their row: Ball stays hidden for the frame taken below, and Box is
    // hidden and shown again. The view itself, unknown names and null names read as not visible.
    RunCases({
        {"Ball", "NoteBool(IsVisible()); SetVisible(false); NoteBool(IsVisible()); NoteBool(IsObjVisible(\"Ball\"));",
         {"true", "false", "false"}},
        {"Lamp", "SetObjVisible(\"Box\", false); NoteBool(IsObjVisible(\"Box\")); SetObjVisible(\"Box\", true);"
                 "NoteBool(IsObjVisible(\"Box\"));",
         {"false", "true"}},
        {"Room", "str n; NoteBool(IsVisible()); NoteBool(IsObjVisible(\"Nobody\")); NoteBool(IsObjVisible(n));"
                 "SetObjVisible(n, false);",
         {"false", "false", "false"}},
    });
    const std::vector<u32> frame = Frame("natvisual_hidden.png");
    ASSERT_EQ(frame.size(), 640u * 480u);
    EXPECT_EQ(At(frame, 105, 105), roomtest::Rgb(kBackground)) << "the hidden ball is not drawn";
    EXPECT_EQ(At(frame, 130, 130), roomtest::Rgb(kBox));
    EXPECT_EQ(RunText("Lamp", "SetObjVisible(\"Ball\", true); NoteBool(IsObjVisible(\"Ball\"));"), Notes{"true"});
    EXPECT_EQ(At(Frame("natvisual_shown.png"), 105, 105), roomtest::Rgb(kBall));
}

TEST_F(VisualNatives, ImagesSetByScriptsAreMarkedAsTheirsAndThePictureChanges)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    // Entering the room may already have asked for images, and the list is compared as a whole
    // further down.
    ImagesAsked().clear();
    // Only "one" may reach the object: a null image name or a null object name ends in the native.
    // The noted name shows that Lamp is current again after the calls.
    EXPECT_EQ(RunText("Lamp", "str n; SetObjImage(\"Gizmo\", \"one\"); SetObjImage(\"Gizmo\", n); SetObjImage(n, \"x\");"
                          "Note(GetID());"),
              Notes{"Lamp"});
    EXPECT_EQ(RunText("Gizmo", "SetImage(\"two\"); Note(GetID());"), Notes{"Gizmo"});
    EXPECT_EQ(g_bScriptSetsImage, 0);
    // The same method called directly, without a script, must be recorded with 0; this is the
    // difference the flag exists for.
    KindCast<CVVisualObject>(worldtest::LiveObject("Gizmo"))->SetImage("engine");
    EXPECT_EQ(ImagesAsked(), (std::vector<std::pair<std::string, i32>>{{"one", 1}, {"two", 1}, {"engine", 0}}));

    // Ball is a real sprite, so here the file is loaded and drawn. The backslashes are doubled
    // twice, once for C++ and once for the script's own string.
    EXPECT_EQ(RunText("Lamp", "SetObjImage(\"Ball\", \"C:\\\\Pics\\\\green.bmp\");"), Notes{});
    const std::vector<u32> frame = Frame("natvisual_image.png");
    ASSERT_EQ(frame.size(), 640u * 480u);
    EXPECT_EQ(At(frame, 105, 105), roomtest::Rgb(kGreen)) << "the ball shows its new picture";
}

TEST_F(VisualNatives, TheCurrentObjectsNameAndFramesOfAnAnimation)
{
    sb.Put("Anim/clip.rlm", Fixture("anim/clip.rlm"));
    Object("Clip", "Animation", {300, 300, 300, 300});
    SetString("/World/Room/Clip/", "ImageName", "C:\\Anim\\clip.rlm");
    ASSERT_NO_FATAL_FAILURE(Enter());
    auto* clip = KindCast<CAnim>(worldtest::LiveObject("Clip"));
    ASSERT_TRUE(clip && clip->GetStream());
    const u32 length = clip->GetStream()->m_dwLength;
    // Makes sure that 350 is a frame of the clip and is not its last one, so the two positions
    // checked below cannot be confused.
    ASSERT_GT(length, 400u);

    EXPECT_EQ(RunText("Room", "Note(GetID());"), Notes{"Room"});
    // Ball is no animation and n is null; both calls must pass without a note and without touching
    // the clip.
    EXPECT_EQ(RunText("Lamp", "str n; SetObjFrame(\"Clip\", 350); SetObjFrame(\"Ball\", 100); SetObjFrame(n, 7);"),
              Notes{});
    EXPECT_EQ(clip->GetPosition(), 350u);
    EXPECT_EQ(RunText("Clip", "SetFrame(-1);"), Notes{});
    // A frame of -1 stands for the last one, which is length - 1 because frames count from 0.
    EXPECT_EQ(clip->GetPosition(), length - 1);
    EXPECT_EQ(RunText("Ball", "SetFrame(5);"), Notes{}) << "no animation: nothing";

    // A script's new image stops a playing animation first.
    clip->Play(true);
    // Without this, finding the clip stopped later would prove nothing.
    ASSERT_FALSE(clip->IsStopped());
    RunText("Lamp", "SetObjImage(\"Clip\", \"C:\\\\Anim\\\\clip.rlm\");");
    EXPECT_TRUE(clip->IsStopped());
    EXPECT_EQ(g_bScriptSetsImage, 0);
}

TEST_F(VisualNatives, AnObjectIsCarriedOnThePointerOfItsViewAndPutDown)
{
    // Returning false from OnAttach refuses the carrying. Both handlers note their own name, which
    // shows that they run with their object as the current one.
    Handler("Room/Box", "OnAttach", "Note(\"attach \" + GetID()); return false;");
    Handler("Room/Ball", "OnDetach", "Note(\"detach \" + GetID());");
    ASSERT_NO_FATAL_FAILURE(Enter());
    // The rows follow one another: Ball, picked up in the first, is still carried after Box
    // refuses and is put down in the last. IsAttached without a name asks whether anything is
    // carried, so Lamp gets true although it is not on the pointer itself. The second
    // DetachFromCursor finds nothing and notes nothing.
    RunCases({
        {"Lamp", "str n; NoteBool(IsAttached()); NoteBool(AttachToCursor(\"Ball\", 5, 6)); NoteBool(IsAttached());"
         "NoteBool(IsAttached(\"Ball\")); NoteBool(IsAttached(\"Box\")); NoteBool(IsAttached(n));",
         {"false", "true", "true", "true", "false", "false"}},
        // Refused by its own handler; the current object is the caller's again.
        {"Lamp", "NoteBool(AttachToCursor(\"Box\", 0, 0)); Note(GetID()); NoteBool(IsAttached(\"Ball\"));",
         {"attach Box", "false", "Lamp", "true"}},
        {"Lamp", "str n; NoteBool(AttachToCursor(\"Nobody\", 0, 0)); NoteBool(AttachToCursor(n, 0, 0));", {"false", "false"}},
        {"Lamp", "DetachFromCursor(); Note(GetID()); NoteBool(IsAttached()); DetachFromCursor();",
         {"detach Ball", "Lamp", "false"}},
    });
    EXPECT_EQ(Room()->GetAttachedObject(), nullptr);
}

class SetSndNatives : public VisualNatives {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(VisualNatives::SetUp());
        // The format is a global that must be set before the sound is started, and TearDown sets
        // it back to 0.
        g_dwSoundFormat = SOUND_FORMAT_NOSOUND;
        ASSERT_EQ(StartGameSound(), ERR_NOERR);
        sb.Put("Snd/old.wav", Fixture("sound/obj_11k.wav"));
        // Five seconds of 11025 Hz, 8 bits.
        const soundtest::Bytes five = soundtest::Wav(1, 1, 11025, 8, soundtest::Bytes(11025 * 5, 0x80));
        // At one byte a sample, 11025 * 5 bytes last exactly 5000 ms. The value 0x80 is the middle
        // level of unsigned 8-bit samples, which is silence.
        sb.Put("Snd/five.wav", std::string(five.begin(), five.end()));
        AddNode("/World/Room/", "Voice", "Sound");
        SetString("/World/Room/Voice/", "FileName", "C:\\Snd\\old.wav");
        SetLong("/World/Room/Voice/", "Active", 1);
        // All three times lie beyond the 5000 ms of the other file, so each of them has to be
        // fitted when the files change.
        SetLong("/World/Room/Voice/", "InPoint", 6000);
        SetLong("/World/Room/Voice/", "OutPoint", 8000);
        SetLong("/World/Room/Voice/", "InterruptTime", 7000);
        Handler("Room/Voice", "OnStop", "Note(\"voice stops\");");
    }
    void TearDown() override
    {
        // The reverse of SetUp: the game with its sound objects goes first, then the sound they
        // play through.
        EndGame();
        StopGameSound();
        g_dwSoundFormat = 0;
        VisualNatives::TearDown();
    }
    u16 Locks(const char* file)
    {
        u16 locks = 0, flags = 0;
        // A file that is not in the cache counts as 0 locks, the same as one that is there but
        // held by nobody.
        return cache.Peek(RT_SOUNDSTREAM, file, &locks, &flags) ? locks : 0;
    }
};

TEST_F(SetSndNatives, SetSndGivesTheSoundObjectAnotherFileFittedToItsLengthAndReportsNullArguments)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    auto* voice = KindCast<CVSound>(worldtest::LiveObject("Voice"));
    ASSERT_NE(voice, nullptr);
    CFileSound* old = voice->GetSound();
    ASSERT_NE(old, nullptr);
    // The object must be running, or the stop expected from the first SetSnd could not happen.
    ASSERT_TRUE(voice->IsActive());

    // Both null: both reports, the file's first.
    FreeLogBuffer();
    EXPECT_EQ(RunText("Lamp", "str n; SetSnd(n, n);"), Notes{});
    const std::string log = Log();
    const size_t file = log.find("FileName is NULL"), name = log.find("SndObj is NULL");
    ASSERT_NE(file, std::string::npos) << log;
    ASSERT_NE(name, std::string::npos) << log;
    // Both positions are known to be valid here, so comparing them gives the order of the two
    // reports.
    EXPECT_LT(file, name) << log;
    EXPECT_EQ(voice->GetSound(), old);

    // A file that cannot be had: logged, and the old sound stays.
    FreeLogBuffer();
    // The one note comes from Voice, which is stopped even though its new file is missing. Ball is
    // no sound object, so the second call adds nothing.
    EXPECT_EQ(RunText("Lamp", "SetSnd(\"Voice\", \"C:\\\\Snd\\\\none.wav\"); SetSnd(\"Ball\", \"C:\\\\Snd\\\\five.wav\");"),
              Notes{"voice stops"});
    EXPECT_NE(Log().find("Sound not loaded:C:\\Snd\\none.wav\n"), std::string::npos) << Log();
    EXPECT_EQ(voice->GetSound(), old);
    // Being off already is also the reason why the next SetSnd is expected to leave no second
    // "voice stops".
    EXPECT_FALSE(voice->IsActive()) << "switched off before the load";

    // Five seconds: the out point 8000 becomes 5000, the in point 6000 is
    // not below it and becomes 0, the interrupt time 7000 leaves the range.
    EXPECT_EQ(RunText("Lamp", "SetSnd(\"Voice\", \"C:\\\\Snd\\\\five.wav\");"), Notes{});
    ASSERT_NE(voice->GetSound(), nullptr);
    // From here old serves only for comparing; its sound has been let go, so the pointer must not
    // be followed.
    EXPECT_NE(voice->GetSound(), old);
    EXPECT_EQ(voice->LengthMs(), 5000u);
    EXPECT_EQ(voice->GetOutPoint(), 5000u);
    EXPECT_EQ(voice->GetInPoint(), 0u);
    EXPECT_EQ(voice->GetInterruptTime(), 0u);
    EXPECT_EQ(voice->GetTime(), 0u);
    EXPECT_EQ(Locks("C:\\Snd\\old.wav"), 0u) << "the old sound is let go";
}

}  // namespace
