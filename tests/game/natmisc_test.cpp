// The remaining natives, run by compiled handlers in a room: texts and file
// names at their limits, pixels read and drawn into a sprite, pictures and
// snapshots saved (a failed save keeping the old file), text objects, the
// palette, the path search in the background, the pointer, the stopwatch,
// stopping the view's activity, simulated clicks, master volume, muting,
// the mixer step, and a voice recording that the main loop ends after ten
// seconds, read back with sox.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>


#include "game/animobj.h"
#include "game/gamesound.h"
#include "game/mainloop.h"
#include "game/signin.h"
#include "game/sprite.h"
#include "game/textobj.h"
#include "game/timerobj.h"
#include "platform/automation.h"
#include "platform/remover.h"
#include "srclib/core/debug.h"
#include "srclib/core/memalloc.h"
#include "srclib/ui/uilist.h"
#include "natfixture.h"
#include "support/runprog.h"
#include "support/testsupport.h"
#include "tests/sound/mixtest.h"
#include "tests/sound/soundtest.h"

namespace {

using Notes = std::vector<std::string>;
using nattest::NativeStack;

constexpr u8 kCanvas = 50, kInk = 60, kClear = 3, kGround = 10;

std::string Fixture(const std::string& rel)
{
    return testsupport::SandboxDrives::Get(std::string(TEST_DATA_DIR) + "/" + rel);
}

// The background's path columns: column 5 dark (3) at rows 10 and 40,
// column 6 without any dark pixel, column 7 darker at row 10 than at 30,
// column 600 dark at row 200; 255 elsewhere in them.
u8 PathPixel(int x, int y)
{
    switch (x) {
    case 5: return y == 10 || y == 40 ? 3 : 255;
    case 6: return 255;
    case 7: return y == 10 ? 2 : y == 30 ? 3 : 255;
    case 600: return y == 200 ? 7 : 255;
    default: return kGround;
    }
}

class MiscNatives : public nattest::ProbedRoom {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProbedRoom::SetUp());
        g_dwTimeRef = 0;
        g_bActivityDisabled = 0;
        Picture("bg.bmp", 640, 480, PathPixel);
        Solid("canvas.bmp", 20, 20, kCanvas);
        Picture("stamp.bmp", 4, 4, [](int x, int) { return x < 2 ? kInk : kClear; });
        Sprite("Canvas", TRect{100, 100, 119, 119}, "canvas.bmp");
        Sprite("Stamp", TRect{300, 100, 303, 103}, "stamp.bmp");
        Object("Spot", "HotSpot", TRect{400, 300, 419, 319});
        Handler("Room/Spot", "OnLButtonDown", "NoteInt(x); NoteInt(y);");
        SetString("/World/Room/Spot/", "OnLButtonDown Descr", "void, int x, int y");
        Handler("Room", "OnClick", "Note(name); NoteInt(x); NoteInt(y);");
        SetString("/World/Room/", "OnClick Descr", "void, int x, int y, str name");
    }
    void TearDown() override
    {
        g_bActivityDisabled = 0;
        StopRecording();
        StopGameSound();
        g_dwSoundFormat = 0;
        ProbedRoom::TearDown();
    }

    void Sprite(const char* name, TRect rc, const char* file)
    {
        Object(name, "Sprite", rc);
        SetString(std::string("/World/Room/") + name + "/", "ImageName", (std::string("C:\\Pics\\") + file).c_str());
    }
    void Animation(const char* name, TRect rc, i32 safe)
    {
        Object(name, "Animation", rc);
        const std::string path = std::string("/World/Room/") + name + "/";
        SetString(path, "ImageName", "C:\\Pics\\clip.rlm");
        SetLong(path, "Safe", safe);
    }
    void Timer(const char* name, i32 safe)
    {
        AddNode("/World/Room/", name, "Timer");
        const std::string path = std::string("/World/Room/") + name + "/";
        SetLong(path, "Active", 1);
        SetLong(path, "OutPoint", 100000);
        SetLong(path, "Safe", safe);
    }
    static std::string Text(SRef s) { return s ? ScriptStrText(s) : "<null>"; }
    // A str result called directly: its text, or "<null>", released.
    static std::string TakeStr(NativeStack& st, ScriptNative pfn)
    {
        const SRef s = ReadU32LE(st.Call(pfn, 4));
        const std::string text = Text(s);
        ScriptStrRelease(s);
        return text;
    }
};

// ---- texts and file names -------------------------------------------------

TEST_F(MiscNatives, StrLeftStrRightAndMakeFNAtTheirLimits)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    struct Case {
        ScriptNative pfn;
        const char* text;
        i32 n;
        const char* expect;  // "<null>" for the null string
    } cases[] = {
        {N349_StrLeft, "garden", 0, ""},
        {N349_StrLeft, "garden", 3, "gar"},
        {N349_StrLeft, "garden", 6, "garden"},
        {N349_StrLeft, "garden", 7, "garden"},  // the argument itself
        {N349_StrLeft, "garden", -2, ""},       // a negative count takes nothing
        {N349_StrLeft, nullptr, 2, "<null>"},
        {N350_StrRight, "garden", 0, "garden"},
        {N350_StrRight, "garden", 4, "en"},
        {N350_StrRight, "garden", 6, ""},
        {N350_StrRight, "garden", 7, "<null>"},
        {N350_StrRight, "garden", -3, "garden"},
        {N350_StrRight, nullptr, 0, "<null>"},
    };
    const u32 blocks = ScriptArena()->GetHeapBlocks();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pfn == N349_StrLeft ? "StrLeft " : "StrRight ") + (c.text ? c.text : "null") + " " +
                     std::to_string(c.n));
        NativeStack st;
        st.Str(c.text).Int(c.n);
        EXPECT_EQ(TakeStr(st, c.pfn), c.expect);
        EXPECT_EQ(ScriptArena()->GetHeapBlocks(), blocks) << "strings left behind";
    }
    // Beyond the length the argument itself comes back, one reference the
    // richer for the script's variable.
    const SRef garden = ScriptStrCreate("garden");
    ScriptStrAddRef(garden);
    NativeStack st;
    st.Ref(garden).Int(9);
    EXPECT_EQ(ReadU32LE(st.Call(N349_StrLeft, 4)), garden);
    EXPECT_EQ(ScriptStrCount(garden), 2);
    ScriptStrRelease(garden);
    ScriptStrRelease(garden);

    const std::string longPart(300, 'x');
    struct Join {
        const char *a, *b, *c;
        std::string expect;
    } joins[] = {
        {"C:\\Voices\\", nullptr, "hello.wav", "C:\\Voices\\hello.wav"},
        {nullptr, nullptr, nullptr, ""},
        {"a", "b", "c", "abc"},
        // Whole, however long.
        {longPart.c_str(), "/", longPart.c_str(), longPart + "/" + longPart},
    };
    for (const Join& j : joins) {
        NativeStack s;
        s.Str(j.a).Str(j.b).Str(j.c);
        EXPECT_EQ(TakeStr(s, N416_MakeFN), j.expect);
    }
    EXPECT_EQ(ScriptArena()->GetHeapBlocks(), blocks);

    // And as a script calls them.
    EXPECT_EQ(RunText("Room", "str none; Note(StrLeft(\"garden\", 3)); Note(StrRight(\"garden\", 3)); "
                              "Note(MakeFN(\"C:/Voices/\", none, \"hi.wav\")); Note(GetExeVer()); Note(Platform());"),
              (Notes{"gar", "den", "C:/Voices/hi.wav", "QT GMC6", "PC"}));
}

// ---- pictures ---------------------------------------------------------------

TEST_F(MiscNatives, PixelsAreReadAndDrawnIntoTheSprite)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    RunCases({
        {"Room", "NoteInt(GetPixel(\"Canvas\", 0, 0)); NoteInt(GetPixel(\"Canvas\", 19, 19));", {"50", "50"}},
        {"Room", "NoteInt(GetPixel(\"Canvas\", 20, 0)); NoteInt(GetPixel(\"Canvas\", 0, -1));", {"-1", "-1"}},
        {"Room", "str n; NoteInt(GetPixel(\"Nobody\", 0, 0)); NoteInt(GetPixel(n, 0, 0)); NoteInt(GetPixel(\"Room\", 0, 0));",
         {"-1", "-1", "-1"}},
        // Hot spots have no picture.
        {"Room", "NoteInt(GetPixel(\"Spot\", 0, 0));", {"-1"}},
    });
    // From the stamp's column 1 on, its clear pixels left out: one column
    // of ink lands at x 2 of the canvas, rows 3 to 6.
    RunText("Room", "DrawSprite(\"Canvas\", \"Stamp\", 2, 3, 1, 0, 3); DrawSprite(\"Spot\", \"Stamp\", 0, 0, 0, 0, -1); "
                    "DrawSprite(\"Canvas\", \"Nobody\", 0, 0, 0, 0, -1);");
    CBitmap* canvas = Find<CVSprite>("Canvas")->GetImage();
    struct Pixel {
        i16 x, y;
        u32 value;
    } pixels[] = {{2, 3, kInk}, {2, 6, kInk}, {2, 7, kCanvas}, {1, 3, kCanvas}, {3, 3, kCanvas}, {4, 4, kCanvas}, {0, 0, kCanvas}};
    for (const Pixel& p : pixels)
        EXPECT_EQ(canvas->GetPixel(p.x, p.y), p.value) << p.x << "," << p.y;
    // Opaque, from the start: the whole stamp.
    RunText("Room", "DrawSprite(\"Canvas\", \"Stamp\", 10, 10, 0, 0, -1);");
    EXPECT_EQ(canvas->GetPixel(10, 10), kInk);
    EXPECT_EQ(canvas->GetPixel(13, 13), kClear);
    EXPECT_EQ(canvas->GetPixel(14, 13), kCanvas);
}

TEST_F(MiscNatives, PicturesAndSnapshotsAreSavedAsBmpFiles)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    RunText("Room", "str none; SaveBmp(\"Stamp\", \"C:/Pics/saved.bmp\"); SaveBmp(\"Nobody\", \"C:/Pics/nobody.bmp\"); "
                    "SaveBmp(\"Spot\", \"C:/Pics/spot.bmp\"); SaveBmp(\"Stamp\", none); Snapshot(\"C:/Pics/shot.bmp\");");
    EXPECT_EQ(sb.Get(sb.Host("Pics/saved.bmp")), sb.Get(sb.Host("Pics/stamp.bmp"))) << "the stamp as it was read";
    EXPECT_EQ(sb.Get(sb.Host("Pics/nobody.bmp")), "<missing>");
    EXPECT_EQ(sb.Get(sb.Host("Pics/spot.bmp")), "<missing>");

    // The snapshot is what the screen shows, in the background's palette.
    ERR err = ERR_NOERR;
    CBitmap* shot = BMPLoad("C:\\Pics\\shot.bmp", &err, FALSE);
    ASSERT_NE(shot, nullptr) << err;
    ASSERT_EQ(shot->GetWidth(), 640);
    ASSERT_EQ(shot->GetHeight(), 480);
    EXPECT_EQ(shot->GetPixel(105, 105), kCanvas);
    EXPECT_EQ(shot->GetPixel(301, 101), kInk);
    EXPECT_EQ(shot->GetPixel(5, 40), 3u);
    const std::vector<u32> frame = Frame("natmisc_frame.png");
    ASSERT_EQ(frame.size(), 640u * 480u);
    std::vector<u32> rgb(frame.size());
    for (i16 y = 0; y < 480; ++y) {
        for (i16 x = 0; x < 640; ++x) {
            TColorRec c{};
            shot->GetPalette()->GetEntry(shot->GetPixel(x, y), &c);
            rgb[y * 640 + x] = (static_cast<u32>(c.red) << 16) | (static_cast<u32>(c.green) << 8) | c.blue;
        }
    }
    PlatWritePng(std::string(TEST_BINARY_DIR) + "/natmisc_snapshot.png", 640, 480, rgb);
    EXPECT_TRUE(rgb == frame) << "the snapshot differs from the presented frame";
    delete shot;
}

// A view rectangle that does not start at the screen's corner: the
// snapshot still starts at the view's corner and holds the whole
// background, rows the screen shows 30 lower.
TEST_F(MiscNatives, ASnapshotStartsAtTheViewsCorner)
{
    Set("/World/", "ViewRect", TVBRecordBuf::Rect(0, 30, 639, 479));
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_EQ(Room()->Rect().top, 30);
    RunText("Room", "Snapshot(\"C:/Pics/shot.bmp\");");
    ERR err = ERR_NOERR;
    CBitmap* shot = BMPLoad("C:\\Pics\\shot.bmp", &err, FALSE);
    ASSERT_NE(shot, nullptr) << err;
    ASSERT_EQ(shot->GetHeight(), 480);
    struct Pixel {
        i16 x, y;
        u32 value;
    } pixels[] = {{105, 105, kCanvas}, {105, 99, kGround}, {5, 0, 255}, {5, 10, 3}, {5, 40, 3}, {5, 479, 255}, {600, 200, 7}};
    for (const Pixel& p : pixels)
        EXPECT_EQ(shot->GetPixel(p.x, p.y), p.value) << p.x << "," << p.y;
    const std::vector<u32> frame = Frame("natmisc_viewrect.png");
    ASSERT_EQ(frame.size(), 640u * 480u);
    EXPECT_EQ(frame[(105 + 30) * 640 + 105], roomtest::Rgb(kCanvas));
    delete shot;
}

TEST_F(MiscNatives, ASaveBmpThatFailsKeepsTheOldFile)
{
    Solid("big.bmp", 60, 60, kCanvas);
    Sprite("Big", TRect{200, 200, 259, 259}, "big.bmp");
    ASSERT_NO_FATAL_FAILURE(Enter());
    sb.Put("Pics/old.bmp", "the old picture");
    {
        // The new file passes the limit; the old one is far below it.
        testsupport::ScopedFileSizeLimit full(2000);
        ASSERT_TRUE(full.ok);
        // The native itself: a script would be stored in the project's file.
        NativeStack().Str("Big").Str("C:/Pics/old.bmp").CallVoid(N411_SaveBmp);
    }
    EXPECT_EQ(sb.Get(sb.Host("Pics/old.bmp")), "the old picture") << "the old file is whole";
    EXPECT_EQ(sb.Get(sb.Host("Pics/old.bmp") + PLAT_TEMP_SUFFIX), "<missing>") << "no part file is left";
    // Without the limit it is replaced.
    NativeStack().Str("Big").Str("C:/Pics/old.bmp").CallVoid(N411_SaveBmp);
    EXPECT_EQ(sb.Get(sb.Host("Pics/old.bmp")), sb.Get(sb.Host("Pics/big.bmp")));
}

TEST_F(MiscNatives, AnimationImagesAndThePointersObject)
{
    sb.Put("Pics/clip.rlm", Fixture("anim/clip.rlm"));
    Animation("Clip", TRect{500, 10, 547, 41}, 0);
    ASSERT_NO_FATAL_FAILURE(Enter());
    RunCases({
        {"Room", "Note(GetImage(\"Clip\")); Note(GetImage(\"Canvas\")); Note(GetImage(\"Nobody\"));",
         {"C:\\Pics\\clip.rlm", "", ""}},
        {"Room", "Note(GetMouseOver());", {""}},
    });
    Room()->SetRolloverObject(Find<CVVisualObject>("Spot"));
    EXPECT_EQ(RunText("Room", "Note(GetMouseOver());"), Notes{"Spot"});
    Room()->SetRolloverObject(nullptr);
}

// ---- text objects ---------------------------------------------------------

TEST_F(MiscNatives, TextsAndTheirHighlight)
{
    sb.Put("Fonts/gen.fnt", Fixture("fonts/gen.fnt"));
    Object("Label", "Text", TRect{100, 300, 100, 300});
    SetString("/World/Room/Label/", "FontName", "C:\\Fonts\\gen.fnt");
    SetString("/World/Room/Label/", "Text", "ABC");
    SetLong("/World/Room/Label/", "HLColor", 9);
    ASSERT_NO_FATAL_FAILURE(Enter());
    CText* label = Find<CText>("Label");
    ASSERT_NE(label, nullptr);
    ASSERT_NE(label->GetFont(), nullptr);

    RunText("Room", "str none; TextOut(\"Label\", \"CAB\"); TextOut(\"Label\", none); TextOut(\"Nobody\", \"X\");");
    EXPECT_STREQ(label->GetText(), "CAB");
    EXPECT_EQ(label->GetImage()->GetWidth(), label->GetFont()->GetTextWidth("CAB", -1));
    struct Case {
        const char* script;
        u32 letter, colour;
    } cases[] = {
        {"SetTextHLChar(\"Label\", 2, 77);", 2, 77},
        {"SetTextHLChar(\"Label\", 3, -1);", 3, 77},  // a negative colour keeps the old one
        {"SetTextHLChar(\"Label\", 0, 0);", 0, 0},
    };
    for (const Case& c : cases) {
        RunText("Room", c.script);
        EXPECT_EQ(label->GetLetterHL(), c.letter) << c.script;
        EXPECT_EQ(label->GetHLColor(), c.colour) << c.script;
    }
    // The picture is drawn again with the highlight: only the second letter
    // takes colour 77.
    RunText("Room", "SetTextHLChar(\"Label\", 2, 77);");
    CFont* font = label->GetFont();
    const i16 first = font->GetTextWidth("C", -1), second = font->GetTextWidth("CA", -1);
    std::vector<i16> marked;
    for (i16 y = 0; y < label->GetImage()->GetHeight(); ++y)
        for (i16 x = 0; x < label->GetImage()->GetWidth(); ++x)
            if (label->GetImage()->GetPixel(x, y) == 77)
                marked.push_back(x);
    ASSERT_FALSE(marked.empty());
    EXPECT_GE(*std::min_element(marked.begin(), marked.end()), first);
    EXPECT_LT(*std::max_element(marked.begin(), marked.end()), second);

    g_chDebugBuf[0] = 0;
    RunText("Room", "SetTextHLChar(\"Nobody\", 1, 1);");
    EXPECT_STREQ(g_chDebugBuf, "C++ : SetTextChar: can't find Nobody\n");
}

// ---- the palette, the path search and the pointer -----------------------------

TEST_F(MiscNatives, FixColorChangesTheScreenAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    RunText("Room", "FixColor(10, 1, 2, 3); FixColor(300, 9, 9, 9); FixColor(-1, 9, 9, 9);");
    const std::vector<u32> frame = Frame("natmisc_fixcolor.png");
    ASSERT_EQ(frame.size(), 640u * 480u);
    EXPECT_EQ(frame[300 * 640 + 300], 0x010203u) << "the background's colour";
    EXPECT_EQ(frame[105 * 640 + 105], roomtest::Rgb(kCanvas)) << "the others stay";
}

TEST_F(MiscNatives, HPathFindSearchesAColumnOfTheBackground)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    struct Case {
        i32 column, top, bottom, reference, row;
    } cases[] = {
        {0, 0, 100, 30, -1},    // column 0 is refused
        {5, 30, 100, 30, -1},   // reference equal to top
        {5, 0, 100, 100, -1},   // reference equal to bottom
        {5, 0, 100, 30, 40},    // nearer to 30
        {5, 0, 100, 20, 10},    // 10 is found first and 40 is not nearer
        {5, 0, 100, 25, 10},    // equally near: the upper one stays
        {5, 0, 40, 30, 10},     // the bottom row is not searched
        {5, -50, 5000, 30, 40}, // cut to the picture
        {5, 11, 39, 25, -1},    // nothing darker than 255 between
        {6, 0, 100, 30, -1},
        {7, 0, 100, 29, 10},    // the darkest wins over the nearer
        {600, 0, 479, 100, 200},
        {639, 0, 479, 100, 100},  // all alike: the row nearest the reference
        {640, 0, 479, 100, -1},
    };
    for (const Case& c : cases) {
        const std::string call = "NoteInt(HPathFind(" + std::to_string(c.column) + ", " + std::to_string(c.top) + ", " +
                                 std::to_string(c.bottom) + ", " + std::to_string(c.reference) + "));";
        EXPECT_EQ(RunText("Room", call), Notes{std::to_string(c.row)}) << call;
    }
}

TEST_F(MiscNatives, SetMousePosTakesTheVerticalPositionFirst)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    TPoint expected{200, 100};
    md.window->ClientToScreen(&expected);
    RunText("Room", "SetMousePos(100, 200);");
    ASSERT_FALSE(AutoCursorWarps().empty());
    EXPECT_EQ(AutoCursorWarps().back().x, expected.x);
    EXPECT_EQ(AutoCursorWarps().back().y, expected.y);
}

// ---- the stopwatch, the date and the user ----------------------------------

TEST_F(MiscNatives, TheStopwatchAndTheDate)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    // Before any InitTime the clock's whole time.
    EXPECT_EQ(RunText("Room", "NoteInt(GetTime());"), Notes{std::to_string(GameClock())});
    RunText("Room", "InitTime();");
    AutoClockAdvance(250 * 1000);
    EXPECT_EQ(RunText("Room", "NoteInt(GetTime()); NoteInt(GetTime());"), (Notes{"250", "0"}));

    u16 y = 0, m = 0, d = 0;
    GetToday(&y, &m, &d);
    EXPECT_EQ(RunText("Room", "int y; int m; int d; GetDate(y, m, d); NoteInt(y); NoteInt(m); NoteInt(d);"),
              (Notes{std::to_string(y), std::to_string(m), std::to_string(d)}));
    EXPECT_GE(y, 126);

    const u32 blocks = ScriptArena()->GetHeapBlocks();
    char* const signedIn = g_szUserID;
    g_szUserID = nullptr;
    NativeStack nobody;
    EXPECT_EQ(TakeStr(nobody, N406_GetUserID), "<null>") << "nobody signed in";
    g_szUserID = UIStrDup("Robin");
    NativeStack robin;
    EXPECT_EQ(TakeStr(robin, N406_GetUserID), "Robin");
    g_pPtrPool->Free(g_szUserID);
    g_szUserID = signedIn;
    EXPECT_EQ(ScriptArena()->GetHeapBlocks(), blocks);
}

// ---- the view's activity ----------------------------------------------------

// Timers of the view's array and the z-buffer's objects stop, but for a
// Safe timer and a Safe animation; what their handlers start meanwhile
// does not start.
TEST_F(MiscNatives, DisableAllSparesWhatIsSafe)
{
    sb.Put("Pics/clip.rlm", Fixture("anim/clip.rlm"));
    Animation("Clip", TRect{500, 10, 547, 41}, 0);
    Animation("Keep", TRect{500, 60, 547, 91}, 1);
    Animation("Still", TRect{500, 110, 547, 141}, 1);
    Timer("Tick", 0);
    Timer("Guard", 1);
    for (const char* name : {"Clip", "Keep", "Guard"})
        Handler(std::string("Room/") + name, "OnStop", std::string("Note(\"") + name + " stops\");");
    Handler("Room/Tick", "OnStop", "Note(\"Tick stops\"); PlayAnimation(\"Still\", 1); Activate(\"Guard\", false);");
    ASSERT_NO_FATAL_FAILURE(Enter());
    RunText("Room", "PlayAnimation(\"Clip\", 1); PlayAnimation(\"Keep\", 1);");
    auto* clip = Find<CAnim>("Clip");
    auto* keep = Find<CAnim>("Keep");
    auto* still = Find<CAnim>("Still");
    auto* tick = Find<CVTimerObj>("Tick");
    auto* guard = Find<CVTimerObj>("Guard");
    auto* spot = Find<CVVisualObject>("Spot");
    ASSERT_TRUE(clip && keep && still && tick && guard && spot);
    ASSERT_FALSE(clip->IsStopped());
    ASSERT_TRUE(tick->IsActive() && guard->IsActive() && spot->IsActive());

    EXPECT_EQ(RunText("Room", "DisableAll();"), (Notes{"Tick stops", "Clip stops"}));
    EXPECT_FALSE(tick->IsActive());
    EXPECT_TRUE(guard->IsActive()) << "a Safe timer runs on";
    EXPECT_FALSE(spot->IsActive());
    EXPECT_TRUE(clip->IsStopped());
    EXPECT_FALSE(clip->IsActive());
    EXPECT_FALSE(keep->IsStopped()) << "a Safe animation plays on";
    EXPECT_TRUE(keep->IsActive());
    EXPECT_TRUE(still->IsStopped()) << "nothing started while the activity stopped";
    EXPECT_EQ(g_bActivityDisabled, 0);

    // Afterwards the activity starts again.
    RunText("Room", "Activate(\"Spot\", true); PlayAnimation(\"Still\", 1);");
    EXPECT_TRUE(spot->IsActive());
    EXPECT_FALSE(still->IsStopped());
}

// ---- simulated clicks -------------------------------------------------------

TEST_F(MiscNatives, SimClickRunsTheViewsOnClickThenTheObjects)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    RunCases({
        // At a point of the view: the object there, the point made its own.
        {"Room", "SimClick(\"\", 405, 310);", {"Spot", "5", "10", "5", "10"}},
        // On nothing: nothing.
        {"Room", "SimClick(\"\", 600, 450);", {}},
        {"Room", "str none; SimClick(none, 600, 450);", {}},
        // A named object takes the point as given.
        {"Room", "SimClick(\"Spot\", 7, 8);", {"Spot", "7", "8", "7", "8"}},
        {"Room", "SimClick(\"Canvas\", 1, 2);", {"Canvas", "1", "2"}},
        {"Room", "SimClick(\"Nobody\", 1, 2);", {}},
    });
}

// ---- sound ------------------------------------------------------------------

TEST_F(MiscNatives, MasterVolumeMuteAndTheMixerStep)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    // Without a mixer nothing is answered.
    EXPECT_EQ(RunText("Room", "int l = 5; int r = 6; SetMasterVolume(1, 1); GetMasterVolume(l, r); NoteInt(l); NoteInt(r);"),
              (Notes{"5", "6"}));
    RunText("Room", "Mute(); NOP();");

    g_dwSoundFormat = SOUND_FORMAT_NOSOUND;
    ASSERT_EQ(StartGameSound(), ERR_NOERR);
    EXPECT_EQ(RunText("Room", "int l; int r; SetMasterVolume(1000, 60000); GetMasterVolume(l, r); NoteInt(l); NoteInt(r);"),
              (Notes{"1000", "60000"}));

    for (const char* name : {"a.wav", "b.wav"}) {
        const soundtest::Bytes wav = soundtest::Wav(1, 1, 22050, 16, soundtest::Bytes(4410, 1));
        sb.Put(name, std::string(wav.begin(), wav.end()));
    }
    ASSERT_EQ(PlaySoundFixed("C:\\a.wav", 0), ERR_NOERR);
    ASSERT_EQ(PlaySoundFixed("C:\\b.wav", 7), ERR_NOERR);
    ASSERT_EQ(PlaySoundFixed("C:\\a.wav", 8), ERR_NOERR);
    EXPECT_EQ(Locks(RT_SOUNDSTREAM, "C:\\a.wav"), 2);
    RunText("Room", "Mute();");
    for (u16 ch = 0; ch < 8; ++ch)
        EXPECT_EQ(g_pMixer->m_pChannels[ch].pSource, nullptr) << ch;
    EXPECT_NE(g_pMixer->m_pChannels[8].pSource, nullptr) << "channel 8 plays on";
    EXPECT_EQ(Locks(RT_SOUNDSTREAM, "C:\\a.wav"), 1);
    EXPECT_EQ(Locks(RT_SOUNDSTREAM, "C:\\b.wav"), 0);

    // One step of the mixer, and the animations' clock is now.
    soundtest::CMemSound sound(GAME_SOUND_FORMAT, soundtest::Bytes(64));
    g_pMixer->SetChannelSource(9, &sound, 0);
    AutoClockAdvance(30 * 1000);
    g_dwAnimClock = 0;
    RunText("Room", "NOP();");
    EXPECT_EQ(sound.m_nFills, 1);
    EXPECT_EQ(g_dwAnimClock, GameClock());
    EXPECT_EQ(g_bInMixerStep, 0);
    g_pMixer->SetChannelSource(9, nullptr, 0);
}

// A recording of injected capture samples: the main loop ends it after ten
// seconds and the view hears of it; sox reads the samples from the file.
TEST_F(MiscNatives, RecordWritesTheCapturedSamplesUntilTheLoopEndsIt)
{
    if (!testsupport::OnPath("sox"))
        FAIL() << "sox is missing (scripts/deps.sh installs it)";
    Handler("Room", "OnRecordStop", "Note(\"recorded\"); QuitGame();");
    ASSERT_NO_FATAL_FAILURE(Enter());
    g_dwSoundFormat = SOUND_FORMAT_NOSOUND;
    ASSERT_EQ(StartGameSound(), ERR_NOERR);
    soundtest::Bytes voice(6000);
    for (size_t i = 0; i < voice.size(); ++i)
        voice[i] = static_cast<u8>(i * 5 + i / 97);
    AutoCaptureSamples(voice);

    EXPECT_EQ(RunText("Room", "str none; Record(none); Record(\"C:/voice.wav\"); Record(\"C:/other.wav\");"), Notes{});
    ASSERT_NE(g_pRecorder, nullptr);
    EXPECT_EQ(sb.Get(sb.Host("other.wav")), "<missing>") << "one recording at a time";
    // Each pass of the loop begins a second later.
    static u32 passes;
    passes = 0;
    const TMsgHook tick = [](TMessage* m, uintptr_t*) -> u32 {
        if (m->dwCode == EV_IDLE) {
            ++passes;
            AutoClockAdvance(1000 * 1000);
        }
        return 1;
    };
    md.queue.AddHook(tick, 5);
    g_bQuitGame = 0;
    RunMainLoop();
    md.queue.RemoveHook(tick);
    g_bQuitGame = 0;
    EXPECT_EQ(worldtest::Notes(), Notes{"recorded"});
    EXPECT_EQ(g_pRecorder, nullptr);
    EXPECT_EQ(g_pMixer->m_bRunning, 1u) << "the output plays again";
    EXPECT_LE(passes, 12u);

    const std::string raw = std::string(TEST_BINARY_DIR) + "/natmisc_voice.raw";
    ASSERT_EQ(testsupport::RunProgram({"sox", sb.Host("voice.wav"), "-t", "raw", "-e", "unsigned", "-b", "8", raw}), 0);
    std::ifstream f(raw, std::ios::binary);
    const soundtest::Bytes read((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(read, voice);
}

}  // namespace
