// The sample game as a child meets it, under a real X server (Xvfb) with a
// window manager (openbox), played through the automation script: a
// pointer is drawn where the pointer is on the sign-in, its questions and
// every room, a second form over what answers a click, no copy of the
// sign-in's star is left behind on a question, and each click a child
// makes answers in the frame or the sound. A second test kills the game
// right after the key was taken: the next start has the key in the bag.
// The frames stay in the build folder (artefacts/pointer_*.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "setuprun.h"
#include "support/runprog.h"
#include "support/sandbox.h"
#include "support/testsupport.h"

namespace fs = std::filesystem;

namespace {

std::string Repo() { return fs::canonical(fs::path(TEST_DATA_DIR) / ".." / "..").string(); }
std::string PlayScript() { return Repo() + "/scripts/play.sh"; }
std::string Read(const std::string& path) { return testsupport::SandboxDrives::Get(path); }

// The pointers' colours (content/make_signin.py, content/make_sample.py).
constexpr uint32_t kStar = 0xFADC3C, kArrow = 0xFFFFFF, kHand = 0xFFFFFF, kEdge = 0x000000;
// The sign-in list's rows: the font's height and the gap between rows.
constexpr int kRowStep = 18 + 3;

// Where the first quarter second of a WAV file's sound begins in what was
// played (16-bit samples), npos when it is not there; the mixer keeps the top
// 12 bits of a sound that plays alone.
size_t FindSound(const std::string& raw, const std::string& wavFile)
{
    auto samples = [](const std::string& b) {
        std::vector<int16_t> out(b.size() / 2);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<int16_t>(static_cast<unsigned char>(b[2 * i]) |
                                          static_cast<unsigned char>(b[2 * i + 1]) << 8);
        return out;
    };
    const std::string wav = Read(wavFile);
    const size_t data = wav.find("data");
    if (data == std::string::npos)
        return std::string::npos;
    std::vector<int16_t> sound = samples(wav.substr(data + 8)), played = samples(raw);
    sound.resize(std::min<size_t>(sound.size(), 22050 / 4));
    for (int16_t& v : sound)
        v = static_cast<int16_t>(v & ~15);
    const auto at = std::search(played.begin(), played.end(), sound.begin(), sound.end());
    return sound.empty() || at == played.end() ? std::string::npos : static_cast<size_t>(at - played.begin());
}

struct Spot {
    int x, y;
};
std::string Move(Spot s) { return e2e::Move(s.x, s.y); }
std::string Click(Spot s) { return e2e::Click(s.x, s.y); }

// The middle of a row of the sign-in's list (content/make_signin.py: the
// list's top at 204, rows of the 14-point font's height and 3 pixels apart).
int RowY(const std::string& which)
{
    const int row = which == "first" ? 0 : which == "second" ? 1 : 2;
    return 204 + 1 + kRowStep * row + kRowStep / 2;
}

// Past the intro, Mia signed in and the garden's key taken into the bag.
std::vector<std::string> WithTheKeyTaken()
{
    std::vector<std::string> script = {"clock 1000 step 10"};
    const std::vector<std::string> intro = e2e::ThroughTheIntro();
    script.insert(script.end(), intro.begin(), intro.end());
    script.insert(script.end(), {"wait 50", "text Mia", "key Return", "wait 200", Click({230, 395}), "wait 400"});
    return script;
}

// The arrow's tip and the hand's finger tip are at the pointer: the arrow is
// white below its tip inside a black edge, the hand's finger white where the
// arrow has that edge.
bool ArrowAt(const e2e::TPixels& f, Spot p) { return f.At(p.x + 4, p.y + 19) == kArrow && f.At(p.x + 1, p.y + 10) == kEdge; }
bool HandAt(const e2e::TPixels& f, Spot p) { return f.At(p.x + 1, p.y + 10) == kHand; }
// The hand at the spot of the frame when hand, else the arrow.
void ExpectPointer(const e2e::TPixels& f, const char* name, Spot at, bool hand)
{
    ASSERT_EQ(f.width, 640) << name;
    EXPECT_EQ(HandAt(f, at), hand) << name << ": " << (hand ? "no hand" : "a hand") << " at " << at.x << ", " << at.y;
    EXPECT_EQ(ArrowAt(f, at), !hand) << name << ": " << (hand ? "an arrow" : "no arrow") << " at " << at.x << ", "
                                     << at.y;
}
// What a frame of a run shows at a spot: the hand, or the arrow.
struct Look {
    const char* frame;
    Spot at;
    bool hand;
};

class SamplePointer : public ::testing::Test {
protected:
    SamplePointer()
    {
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    }
    ~SamplePointer() override
    {
        const std::string keep = std::string(TEST_BINARY_DIR) + "/artefacts";
        std::error_code ec;
        fs::create_directories(keep, ec);
        for (const auto& e : fs::directory_iterator(work.path, ec))
            if (e.path().extension() == ".png")
                fs::copy_file(e.path(), keep + "/pointer_" + e.path().filename().string(),
                              fs::copy_options::overwrite_existing, ec);
    }
    std::vector<std::string> Env(bool x) const
    {
        std::vector<std::string> env = {"XDG_DATA_HOME=" + work.path + "/data", "XDG_RUNTIME_DIR=" + runtime_,
                                        "HOME=" + work.path, "PLAT_PRINTDIR=" + work.path + "/print"};
        if (x) {
            // SDL's X11 video opens the session bus, and libdbus keeps a
            // buffer to the end.
            const std::string suppressions = work.path + "/lsan.txt";
            std::ofstream(suppressions) << "leak:libdbus-1.so\n";
            env.insert(env.end(),
                       {"SDL_VIDEODRIVER=x11", "PLAT_WINDOWED=1", "LSAN_OPTIONS=suppressions=" + suppressions});
        }
        return env;
    }
    void Assemble()
    {
        const std::string log = work.path + "/assemble.txt";
        ASSERT_EQ(testsupport::RunProgram({"bash", PlayScript(), "assemble", TEST_BINARY_DIR, inst}, Env(false),
                                          600000, log, true),
                  0)
            << Read(log);
    }
    // The game on a new X server with openbox as its window manager.
    e2e::TRunResult StartOnX(const std::vector<std::string>& script)
    {
        const std::vector<std::string> game = {"bash", PlayScript(), "start", inst};
        return e2e::RunUnderScript(testsupport::UnderWindowManager("1024x768x24", game), script, work.path, ++runs_,
                                   Env(true));
    }
    e2e::TRunResult Start(const std::vector<std::string>& script)
    {
        return e2e::RunUnderScript({"bash", PlayScript(), "start", inst}, script, work.path, ++runs_, Env(false));
    }
    std::string Pic(const std::string& name) const { return "picture " + work.path + "/" + name + ".png"; }
    e2e::TPixels Frame(const std::string& name) const { return e2e::ReadPng(work.path + "/" + name + ".png"); }
    // A headless run of the script, whose frames then show each look.
    void RunAndExpect(const std::vector<std::string>& script, std::initializer_list<Look> looks)
    {
        const e2e::TRunResult r = Start(script);
        ASSERT_EQ(r.exitCode, 0) << e2e::Describe(r);
        EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
        for (const Look& l : looks)
            ExpectPointer(Frame(l.frame), l.frame, l.at, l.hand);
    }

    testsupport::TempDir work{"mbpointer"};
    const std::string runtime_ = work.path + "/run";
    const std::string inst = work.path + "/inst";
    int runs_ = 0;
};

TEST_F(SamplePointer, APointerEverywhereAndAnAnswerToEveryClick)
{
    for (const char* tool : {"xvfb-run", "openbox", "convert"})
        ASSERT_TRUE(testsupport::OnPath(tool)) << tool << " is needed (Debian packages xvfb, openbox, imagemagick)";
    Assemble();
    fs::create_directories(work.path + "/print");
    const std::string audio = work.path + "/audio.raw";
    // Places on the screen (content/make_signin.py, make_sample.py, make_scenes.py).
    const Spot quit{597, 458}, no{400, 284}, sky{600, 100}, key{230, 395}, tent{290, 250}, tree{135, 170},
        heart{382, 290}, wordsDoor{545, 150}, card{70, 200}, back{90, 430}, paintDoor{545, 300}, print{470, 437},
        playWall{250, 70}, words{100, 300}, colouring{600, 200}, gardenDoor{74, 250}, houseDoor{505, 290},
        hallWall{300, 80};
    const Spot questionSpots[] = {{60, 60}, {600, 130}, {80, 420}, {300, 440}};
    std::vector<std::string> script = {"clock 1000 step 10", "audio " + audio};
    const std::vector<std::string> intro = e2e::ThroughTheIntro();
    script.insert(script.end(), intro.begin(), intro.end());
    script.insert(script.end(), {"wait 50", Move({100, 100}), "wait 5", Pic("signin"), Click(quit), "wait 20"});
    for (Spot s : questionSpots)
        script.insert(script.end(), {Move(s), "wait 5"});
    script.insert(script.end(), {Pic("question"), Click(no), "wait 20", "text Mia", "key Return", "wait 200",
                                 Move(sky), "wait 5", Pic("garden"), Move(key), "wait 5", Pic("garden_key"),
                                 Click(tree), "wait 30", Pic("tree"), "wait 320", Click(tent), "wait 100", Move(playWall), "wait 5",
                                 Pic("playroom"), Click(heart), "wait 10", Pic("sticker"), Click(wordsDoor),
                                 "wait 100", Move(words), "wait 5", Pic("words"), Click(card), "wait 100",
                                 Pic("card"), Click(back), "wait 100", Click(paintDoor), "wait 100", Move(colouring),
                                 "wait 5", Pic("colouring"), Click(print), "wait 30", Pic("printed"), Click(back),
                                 "wait 100", Click(gardenDoor), "wait 100", Click(houseDoor), "wait 100",
                                 Move(hallWall), "wait 5", Pic("hall"), "close"});
    const e2e::TRunResult r = StartOnX(script);
    ASSERT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
    EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);

    // The sign-in's star under the pointer.
    const e2e::TPixels signin = Frame("signin");
    ASSERT_EQ(signin.width, 640);
    EXPECT_EQ(signin.At(100, 100), kStar);
    // On the question, after the pointer stopped at four places, the star
    // is under the pointer and nowhere else (the sun and the question's
    // face are of its colour).
    const e2e::TPixels question = Frame("question");
    ASSERT_EQ(question.width, 640);
    const Spot last = questionSpots[3];
    EXPECT_EQ(question.At(last.x, last.y), kStar);
    int left = 0;
    for (int y = 0; y < question.height; ++y)
        for (int x = 0; x < question.width; ++x) {
            const bool underPointer = std::abs(x - last.x) <= 24 && std::abs(y - last.y) <= 24;
            const bool sun = x >= 256 && x < 384 && y >= 28 && y < 116;
            const bool face = x >= 280 && x < 360 && y >= 150 && y < 210;
            left += !underPointer && !sun && !face && question.At(x, y) == kStar;
        }
    EXPECT_EQ(left, 0) << "pixels of the star are left where the pointer was";

    // The arrow in every room, the hand over what answers a click.
    const struct {
        const char* frame;
        Spot at;
    } arrows[] = {{"garden", sky}, {"playroom", playWall}, {"words", words}, {"colouring", colouring}, {"hall", hallWall}};
    for (const auto& a : arrows)
        ExpectPointer(Frame(a.frame), a.frame, a.at, false);
    const e2e::TPixels overKey = Frame("garden_key");
    EXPECT_TRUE(HandAt(overKey, key)) << "no hand over the key";
    EXPECT_FALSE(ArrowAt(overKey, key));

    // Every click answers: the chosen sticker gets its ring, the card's word
    // shows large, PRINT and the tree speak with a line of text.
    const e2e::TPixels sticker = Frame("sticker"), playroom = Frame("playroom");
    EXPECT_EQ(sticker.At(heart.x - 24 + 1, 268), 0xDC2828u) << "the heart's ring";
    EXPECT_NE(playroom.At(heart.x - 24 + 1, 268), 0xDC2828u);
    const e2e::TPixels cardFrame = Frame("card"), wordsFrame = Frame("words");
    EXPECT_EQ(cardFrame.At(172, 90), 0x1E2864u) << "the big word's frame";
    EXPECT_NE(wordsFrame.At(172, 90), 0x1E2864u);
    auto textPixels = [](const e2e::TPixels& f) {
        int n = 0;
        for (int y = 444; y < 466; ++y)
            for (int x = 10; x < 540; ++x)
                n += f.At(x, y) == 0xFFFFFF;
        return n;
    };
    EXPECT_GT(textPixels(Frame("printed")), textPixels(Frame("colouring")) + 50) << "PRINT shows no text";
    EXPECT_GT(textPixels(Frame("tree")), textPixels(Frame("garden")) + 50) << "the tree shows no text";
    // (The garden's birds sing over the tree's voice: only the rooms
    // without them are heard alone.)
    const std::string played = Read(audio);
    EXPECT_NE(FindSound(played, inst + "/sfx/printed.wav"), std::string::npos) << "PRINT says nothing";
    bool said = false;
    for (const char* word : {"CAT", "SUN", "TREE", "FISH", "BALL", "STAR", "CAR", "DUCK", "BOAT"})
        said = said || FindSound(played, inst + "/sfx/words/" + word + ".wav") != std::string::npos;
    EXPECT_TRUE(said) << "the card's word is not said";
    EXPECT_FALSE(fs::is_empty(work.path + "/print")) << "nothing was printed";
}

// Killed right after the key was taken (its save written, before anything
// else is changed), the next start goes on with the key in the bag.
TEST_F(SamplePointer, KilledRightAfterTakingTheKeyTheNextStartHasItInTheBag)
{
    Assemble();
    const Spot key{230, 395}, bag{596, 450}, goOn{400, 284}, aside{300, 100};
    std::vector<std::string> take = {"clock 1000 step 10"};
    const std::vector<std::string> intro = e2e::ThroughTheIntro();
    take.insert(take.end(), intro.begin(), intro.end());
    take.insert(take.end(), {"wait 50", "text Mia", "key Return", "wait 200", Click(key), "wait 400", "close"});
    // A first run notes its changes: the key's save is the second
    // replacement of save.qsv (the garden saved on its entry first).
    e2e::TRunResult r = Start(take);
    ASSERT_EQ(r.exitCode, 0) << e2e::Describe(r);
    size_t saves = 0, killAt = 0;
    for (size_t i = 0; i < r.changes.size() && !killAt; ++i)
        if (r.changes[i].first == "replace" && r.changes[i].second.find("save.qsv") != std::string::npos &&
            ++saves == 2)
            killAt = i + 2;  // changes count from 1: the one after the save
    ASSERT_GT(killAt, 0u) << e2e::Describe(r);
    fs::remove_all(inst + "/out");
    fs::create_directories(inst + "/out");
    std::vector<std::string> killed = take;
    killed.insert(killed.begin(), "kill " + std::to_string(killAt));
    r = Start(killed);
    EXPECT_EQ(r.exitCode, 128 + 9) << e2e::Describe(r);
    EXPECT_NE(Read(inst + "/out/0/save.qsv").find("KeyTaken=1"), std::string::npos);

    std::vector<std::string> again = {"clock 1000 step 10"};
    again.insert(again.end(), intro.begin(), intro.end());
    again.insert(again.end(), {"wait 50", "text Mia", "key Return", "wait 100", Click(goOn), "wait 200", Click(bag),
                               "wait 50", Move(aside), "wait 5", Pic("bag"), "close"});
    r = Start(again);
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    // The key's picture in the bag's first place (content/make_sample.py:
    // its golden ring at 14, 24 of the 50 x 50 picture at 110, 405).
    const e2e::TPixels bagFrame = Frame("bag");
    ASSERT_EQ(bagFrame.width, 640);
    EXPECT_EQ(bagFrame.At(110 + 14 + 5, 405 + 24), 0xE6B41Eu) << "the key is not in the bag";
    // The bag's window takes the mouse from the room; the arrow follows it
    // there too.
    EXPECT_TRUE(ArrowAt(bagFrame, aside)) << "no arrow while the bag is open";
}

// The pointer a child sees around the bag, the mouse held still after each
// click: the arrow as the bag's window opens under it (no button lies
// there), the hand once the key carried in hand is put back into its
// place, and the arrow in the room after.
TEST_F(SamplePointer, ThePointerShowsInTheBagAndAfterTheKeyIsPutBack)
{
    Assemble();
    const Spot bag{597, 440}, keyPlace{135, 432}, close{28, 435}, aside{300, 100};
    std::vector<std::string> script = WithTheKeyTaken();
    script.insert(script.end(),
                  {Move(bag), "wait 5", Click(bag), "wait 20", Pic("bag_open"), Click(keyPlace), "wait 20", "key F2", "wait 20",
                   Click(bag), "wait 20", Move(keyPlace), "wait 5", Click(keyPlace), "wait 20", Pic("bag_put_back"),
                   Click(close), "wait 20", Move(aside), "wait 5", Pic("room_after"), "close"});
    RunAndExpect(script, {{"bag_open", bag, false}, {"bag_put_back", keyPlace, true}, {"room_after", aside, false}});
}

// The bag as a child uses it, the mouse held still after each move: the
// hand over the key's place and over the close button; the key picked,
// the pointer moved off the places: the key's picture under the pointer and
// nothing but the place's outline where the key was (no arrow left there);
// the hand again over the close button with the key picked.
TEST_F(SamplePointer, InTheBagTheHandShowsAndAPickedKeyLeavesItsPlaceClean)
{
    Assemble();
    const Spot bag{597, 440}, keyPlace{135, 432}, close{28, 435}, panel{420, 470};
    std::vector<std::string> script = WithTheKeyTaken();
    script.insert(script.end(),
                  {Click(bag), "wait 20",
                   Move(keyPlace), "wait 5", Pic("bag_over_key"), Move(close), "wait 5", Pic("bag_over_close"),
                   Move(keyPlace), "wait 5", Click(keyPlace), "wait 20", Move(panel), "wait 5", Pic("bag_key_picked"),
                   Move(close), "wait 5", Pic("bag_key_over_close"), "close"});
    const e2e::TRunResult r = Start(script);
    ASSERT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
    const struct {
        const char* frame;
        Spot at;
    } hands[] = {{"bag_over_key", keyPlace}, {"bag_over_close", close}, {"bag_key_over_close", close}};
    for (const auto& h : hands)
        ExpectPointer(Frame(h.frame), h.frame, h.at, true);
    const e2e::TPixels picked = Frame("bag_key_picked");
    ASSERT_EQ(picked.width, 640);
    // The key's golden ring under the pointer (its picture's middle there).
    int gold = 0;
    for (int y = panel.y - 25; y < std::min(panel.y + 25, 480); ++y)
        for (int x = panel.x - 25; x < panel.x + 25; ++x)
            gold += picked.At(x, y) == 0xE6B41Eu;
    EXPECT_GT(gold, 10) << "the key does not follow the pointer";
    // Inside the key's place's outline, the bag's face alone: as plain as
    // the face between the places.
    const uint32_t face = picked.At(112 + 60 * 6 + 55, 420);
    int other = 0;
    for (int y = 405 + 2; y < 405 + 48; ++y)
        for (int x = 110 + 2; x < 110 + 48; ++x)
            other += picked.At(x, y) != face;
    EXPECT_EQ(other, 0) << "something is left drawn in the key's place";
}

// The pointer's look follows what is under it at once, the mouse held
// still after each move: from a card of the words room straight into the
// bag's window, the arrow over an empty place and over the forward button
// (nothing to scroll with one item: it does not light up either), the hand
// over the key's place; the bag closed with its X, which lies over the
// room's BACK: the hand over BACK without a move.
TEST_F(SamplePointer, AroundTheBagThePointerFollowsWhatIsUnderItAtOnce)
{
    Assemble();
    const Spot tent{290, 250}, wordsDoor{545, 150}, bag{597, 440}, card{70, 200}, emptyPlace{375, 432},
        forward{560, 435}, keyPlace{135, 432}, close{28, 435};
    std::vector<std::string> script = WithTheKeyTaken();
    script.insert(script.end(), {Click(tent), "wait 100", Click(wordsDoor), "wait 100", Click(bag), "wait 20",
                                 Move(card), "wait 5", Pic("bag_card"), Move(emptyPlace), "wait 5",
                                 Pic("bag_empty_place"), Move(forward), "wait 5", Pic("bag_forward"), Move(keyPlace),
                                 "wait 5", Pic("bag_key_place"), Move(close), "wait 5", Click(close), "wait 20",
                                 Pic("bag_closed_over_back"), "close"});
    ASSERT_NO_FATAL_FAILURE(RunAndExpect(script, {{"bag_card", card, true},
                                                  {"bag_empty_place", emptyPlace, false},
                                                  {"bag_forward", forward, false},
                                                  {"bag_key_place", keyPlace, true},
                                                  {"bag_closed_over_back", close, true}}));
    // The forward button's face beside its arrow under the pointer: as it
    // is with the pointer elsewhere, not lit (its colours are the room's:
    // the bag's pictures are drawn through the room's palette).
    const e2e::TPixels over = Frame("bag_forward"), away = Frame("bag_empty_place");
    ASSERT_EQ(over.width, 640);
    ASSERT_EQ(away.width, 640);
    EXPECT_EQ(over.At(540 + 6, 390 + 25 + 20), away.At(540 + 6, 390 + 25 + 20)) << "the forward button lights up";
}

// The apple under the garden's tree carried on the pointer takes the hand's
// place, the mouse held still after each step: the hand over the apple, then
// the apple under the pointer with no hand drawn over it, also over the tree,
// which answers a click; put down in the grass it lies there, and the hand
// is back over it.
TEST_F(SamplePointer, ACarriedAppleTakesTheHandsPlace)
{
    Assemble();
    // content/make_sample.py: the apple (168, 338)-(191, 361), red; the grass
    // that takes it from (0, 320) to (440, 440).
    constexpr uint32_t kApple = 0xDC2828;
    const Spot apple{180, 350}, tree{135, 170}, grass{90, 390};
    std::vector<std::string> script = {"clock 1000 step 10"};
    const std::vector<std::string> intro = e2e::ThroughTheIntro();
    script.insert(script.end(), intro.begin(), intro.end());
    script.insert(script.end(), {"wait 50", "text Mia", "key Return", "wait 200", Move(apple), "wait 5",
                                 Pic("apple_before"), Click(apple), "wait 20", Move(tree), "wait 5",
                                 Pic("apple_over_tree"), Move(grass), "wait 5", Pic("apple_carried"), Click(grass),
                                 "wait 20", Pic("apple_put_down"), "close"});
    const e2e::TRunResult r = Start(script);
    ASSERT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
    ExpectPointer(Frame("apple_before"), "apple_before", apple, true);
    // Carried with its middle under the pointer: its red where the hand's
    // finger would be, and no arrow.
    for (const auto& [frame, at] : {std::pair{"apple_over_tree", tree}, std::pair{"apple_carried", grass}}) {
        const e2e::TPixels f = Frame(frame);
        ASSERT_EQ(f.width, 640) << frame;
        EXPECT_FALSE(HandAt(f, at)) << frame << ": the hand is drawn over the apple";
        EXPECT_FALSE(ArrowAt(f, at)) << frame;
        EXPECT_EQ(f.At(at.x + 1, at.y + 10), kApple) << frame << ": no apple under the pointer";
        EXPECT_EQ(f.At(at.x, at.y), kApple) << frame;
    }
    const e2e::TPixels down = Frame("apple_put_down"), before = Frame("apple_before");
    ExpectPointer(down, "apple_put_down", grass, true);
    EXPECT_EQ(down.At(grass.x - 8, grass.y), kApple) << "the apple does not lie where it was put";
    EXPECT_NE(down.At(apple.x, apple.y), kApple) << "the apple is still under the tree";
    EXPECT_EQ(before.At(apple.x - 8, apple.y), kApple) << "no apple under the tree";
}

// Three players in the list, the latest first: each shows in a row of its
// own, and a click on a row signs that player in (with Enter), who then
// heads the list.
TEST_F(SamplePointer, EveryPlayerShowsAndIsAClickAway)
{
    Assemble();
    fs::create_directories(inst + "/out");
    std::ofstream(inst + "/out/Users.ini", std::ios::binary) << "[Users]\r\n0=Mia\r\n1=Leo\r\n2=Zoe\r\n";
    std::vector<std::string> script = {"clock 1000 step 10"};
    const std::vector<std::string> intro = e2e::ThroughTheIntro();
    script.insert(script.end(), intro.begin(), intro.end());
    script.insert(script.end(), {"wait 50", Move({600, 120}), "wait 5", Pic("signin_three")});
    // The rows (content/make_signin.py: the list's top at 204, its font's
    // rows 3 pixels apart), each clicked in turn; the last click signs in.
    for (const char* who : {"first", "second", "third"})
        script.insert(script.end(), {Click({240, RowY(who)}), "wait 20", Pic(std::string("signin_click_") + who)});
    script.insert(script.end(), {Click({240, RowY("second")}), "wait 20", "key Return", "wait 200", "close"});
    const e2e::TRunResult r = StartOnX(script);
    ASSERT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
    const e2e::TPixels three = Frame("signin_three");
    ASSERT_EQ(three.width, 640);
    // Each row holds dark letters on the list's white.
    for (const char* who : {"first", "second", "third"}) {
        int dark = 0;
        for (int y = RowY(who) - 7; y <= RowY(who) + 7; ++y)
            for (int x = 170; x < 260; ++x)
                dark += three.At(x, y) == 0x000000;
        EXPECT_GT(dark, 20) << "no name in the " << who << " row";
    }
    // A clicked row is the selected one (its name on navy), the others not.
    for (const char* who : {"first", "second", "third"}) {
        const e2e::TPixels f = Frame(std::string("signin_click_") + who);
        ASSERT_EQ(f.width, 640) << who;
        for (const char* row : {"first", "second", "third"}) {
            int navy = 0;
            for (int x = 166; x < 200; ++x)
                navy += f.At(x, RowY(row)) == 0x1E3C8Cu;
            EXPECT_EQ(navy > 10, std::string(row) == who) << who << " clicked, row " << row;
        }
    }
    const std::string users = Read(inst + "/out/Users.ini");
    EXPECT_EQ(users.find("[Users]\r\n1=Leo"), 0u) << users;
    EXPECT_TRUE(fs::exists(inst + "/out/1"));
}

// A child who walks to the tent with the key in hand gets in, the key back
// in the bag, and the play room's toys answer clicks again: the board takes
// a sticker and keeps it.
TEST_F(SamplePointer, TheKeyCarriedToTheTentGoesIntoTheBagAndThePlayRoomAnswers)
{
    Assemble();
    const Spot key{230, 395}, bag{597, 440}, keyPlace{135, 432}, tent{290, 250}, heart{382, 290}, board{380, 170},
        aside{250, 70};
    std::vector<std::string> script = {"clock 1000 step 10"};
    const std::vector<std::string> intro = e2e::ThroughTheIntro();
    script.insert(script.end(), intro.begin(), intro.end());
    script.insert(script.end(), {"wait 50", "text Mia", "key Return", "wait 200", Click(key), "wait 400", Click(bag),
                                 "wait 20", Click(keyPlace), "wait 20", "key F2", "wait 20", Click(tent), "wait 100",
                                 Click(heart), "wait 10", Click(board), "wait 10", Click(bag), "wait 30",
                                 Move(aside), "wait 5", Pic("tent_bag"), "close"});
    const e2e::TRunResult r = Start(script);
    ASSERT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
    const std::string save = Read(inst + "/out/0/save.qsv");
    EXPECT_NE(save.find("CurrentView=PlayRoom"), std::string::npos) << save;
    EXPECT_EQ(save.find("SelectedInvItem"), std::string::npos) << "the key is still in hand\n" << save;
    EXPECT_TRUE(fs::exists(inst + "/out/0/stickers.dcr")) << "the board took no sticker";
    // The key's picture in its place in the bag, not picked (a picked one
    // is an outline there).
    const e2e::TPixels f = Frame("tent_bag");
    ASSERT_EQ(f.width, 640);
    EXPECT_EQ(f.At(110 + 14 + 5, 405 + 24), 0xE6B41Eu) << "the key is not back in the bag";
}

// The mouse held still after a click through a door: the pointer shows at
// once what it lands on. Through the house's door it lands on the hall's
// bare wall, where no door lies (so clicks meant for the house's door go no
// further): the arrow. Back through the hall's garden door it lands on the
// garden's tree, which answers a click: the hand.
TEST_F(SamplePointer, ThroughADoorThePointerShowsWhatItLandsOnWithoutAMove)
{
    Assemble();
    const Spot houseDoor{505, 290}, gardenDoor{95, 300};
    std::vector<std::string> script = {"clock 1000 step 10"};
    const std::vector<std::string> intro = e2e::ThroughTheIntro();
    script.insert(script.end(), intro.begin(), intro.end());
    script.insert(script.end(), {"wait 50", "text Mia", "key Return", "wait 200", Click(houseDoor), "wait 100",
                                 Pic("hall_entered"), Click(gardenDoor), "wait 100", Pic("garden_entered"), "close"});
    const e2e::TRunResult r = Start(script);
    ASSERT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
    ExpectPointer(Frame("hall_entered"), "hall_entered", houseDoor, false);
    ExpectPointer(Frame("garden_entered"), "garden_entered", gardenDoor, true);
}

// With no printer the colouring room's PRINT sign says so and prints
// nothing, instead of promising a page.
TEST_F(SamplePointer, WithoutAPrinterPrintSaysThereIsNone)
{
    Assemble();
    const Spot tent{290, 250}, paintDoor{545, 300}, print{470, 437};
    const std::string audio = work.path + "/audio.raw";
    std::vector<std::string> script = {"clock 1000 step 10", "audio " + audio};
    const std::vector<std::string> intro = e2e::ThroughTheIntro();
    script.insert(script.end(), intro.begin(), intro.end());
    script.insert(script.end(), {"wait 50", "text Mia", "key Return", "wait 200", Click(tent), "wait 100",
                                 Click(paintDoor), "wait 100", Click(print), "wait 150", "close"});
    // PLAT_PRINTDIR names a folder that is not there: no printer. The wait
    // after the click is long: the mixer's thread writes the voice by the
    // wall clock, which on a busy machine falls behind the game's.
    const e2e::TRunResult r = Start(script);
    ASSERT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
    const std::string played = Read(audio);
    EXPECT_NE(FindSound(played, inst + "/sfx/noprinter.wav"), std::string::npos) << "PRINT does not say so";
    EXPECT_EQ(FindSound(played, inst + "/sfx/printed.wav"), std::string::npos) << "PRINT says it printed";
    EXPECT_FALSE(fs::exists(work.path + "/print"));
}

}  // namespace
