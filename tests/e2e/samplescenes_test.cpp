// The sample game's play rooms played headless, as a child plays them: the
// installation that scripts/play.sh assembles from this build, started
// under an automation script (SDL's dummy video and audio, a virtual
// clock), signed in as a new player and walked from the garden's tent into
// the play room. The frames the runs saved are checked at known pixels of
// the rooms' layout (content/make_scenes.py), the sound in the samples the
// program gave its sound output, and what a first run kept in the player's
// folder in a second run of the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "setuprun.h"
#include "support/runprog.h"
#include "support/sandbox.h"
#include "support/testsupport.h"

namespace fs = std::filesystem;

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;

std::string Repo() { return fs::canonical(fs::path(TEST_DATA_DIR) / ".." / "..").string(); }
std::string Read(const std::string& path) { return testsupport::SandboxDrives::Get(path); }

u32 Le(const std::string& s, size_t at, int bytes)
{
    u32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | static_cast<u8>(s[at + static_cast<size_t>(i)]);
    return v;
}

// The w x h block of a picture at (x, y).
e2e::TPixels Cut(const e2e::TPixels& p, int x, int y, int w, int h)
{
    e2e::TPixels out{w, h, {}};
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            out.px.push_back(p.At(x + i, y + j));
    return out;
}

// 16-bit samples: of a WAV's data chunk, or of the raw file the disk driver
// wrote.
std::vector<int> Samples(const std::string& bytes)
{
    std::vector<int> out;
    for (size_t at = 0; at + 1 < bytes.size(); at += 2)
        out.push_back(static_cast<int16_t>(Le(bytes, at, 2)));
    return out;
}
std::vector<int> WavSamples(const std::string& path)
{
    const std::string f = Read(path);
    for (size_t at = 12; at + 8 <= f.size(); at += 8 + Le(f, at + 4, 4))
        if (f.compare(at, 4, "data") == 0)
            return Samples(f.substr(at + 8, Le(f, at + 4, 4)));
    return {};
}

// The rows of a table's tab-separated source text.
std::vector<std::vector<std::string>> TableRows(const std::string& path)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(Read(path));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> cells;
        std::istringstream cellsIn(line);
        std::string cell;
        while (std::getline(cellsIn, cell, '\t'))
            cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// Where the stretch of 120 samples of a sound from start first lies in the
// output from the sample from on, each sample to within the 12 bits the
// mixer keeps; npos when it is not there.
constexpr size_t kStretch = 120;
size_t Find(const std::vector<int>& sound, size_t start, const std::vector<int>& out, size_t from,
            size_t length = kStretch)
{
    for (size_t at = from; at + length <= out.size(); ++at) {
        size_t i = 0;
        while (i < length && std::abs(out[at + i] - sound[start + i]) <= 16)
            ++i;
        if (i == length)
            return at;
    }
    return std::string::npos;
}

// Where a sound began in the output from the sample from on, each time:
// where its first loud 100 ms lie (less for a shorter sound). Fewer would
// not tell the sample's voices apart: one synthesiser speaks them all, and
// every word that begins with a k ("car", "cat", "kite", the words room's
// "Click a card!") begins with the same 55 ms. A sound cut off by its own
// start again 200 ms later is still heard beginning twice.
std::vector<size_t> Starts(const std::vector<int>& sound, const std::vector<int>& out, size_t from = 0)
{
    size_t start = 0;
    while (start < sound.size() && std::abs(sound[start]) < 1000)
        ++start;
    const size_t length = std::min<size_t>(22050 / 10, sound.size() - start);
    std::vector<size_t> at;
    if (length < kStretch)
        return at;
    for (size_t found = Find(sound, start, out, from, length); found != std::string::npos;
         found = Find(sound, start, out, found + length, length))
        at.push_back(found);
    return at;
}

// How many of n stretches, spread evenly over the loud part of a sound, are
// in the output from the sample from on, and where the last of them found
// lies there. Each stretch begins on a loud sample: silence would be found
// in any silence written.
struct THeard {
    int stretches = 0;
    size_t last = 0;
};
THeard Heard(const std::vector<int>& sound, const std::vector<int>& out, int n, size_t from = 0)
{
    auto loud = [&](size_t i) { return std::abs(sound[i]) >= 1000; };
    size_t first = 0, last = sound.size();
    while (first < sound.size() && !loud(first))
        ++first;
    while (last > first && !loud(last - 1))
        --last;
    THeard heard;
    if (last < first + kStretch * static_cast<size_t>(n))
        return heard;
    const size_t step = (last - kStretch - first) / static_cast<size_t>(n);
    for (int k = 0; k < n; ++k) {
        size_t start = first + static_cast<size_t>(k) * step;
        while (!loud(start))
            ++start;
        if (start + kStretch > sound.size())
            continue;
        const size_t at = Find(sound, start, out, from);
        if (at == std::string::npos)
            continue;
        ++heard.stretches;
        heard.last = std::max(heard.last, at);
    }
    return heard;
}

constexpr u32 Rgb(u32 r, u32 g, u32 b) { return r << 16 | g << 8 | b; }
// Colours of the sample's palette.
constexpr u32 kRed = Rgb(220, 40, 40), kYellow = Rgb(250, 230, 60), kBlue = Rgb(50, 90, 200),
              kGreen = Rgb(80, 180, 60), kWhite = Rgb(255, 255, 255), kGold = Rgb(230, 180, 30);

// Places of the rooms (content/make_scenes.py).
constexpr const char* kTent = "click 290 250";
constexpr const char* kWordsDoor = "click 545 150";
constexpr const char* kPaintDoor = "click 545 300";
constexpr const char* kBack = "click 90 430";
constexpr int kCardX0 = 20, kCardStep = 124, kCardY = 140, kCardW = 100, kCardH = 120;
constexpr int kBigWordX = 170, kBigWordY = 52, kBigWordW = 300, kBigWordH = 72;
// Where the pointer waits while a frame is taken: an empty spot of the
// wall (the pointer's picture would cover what the frame shows).
const std::string kWordsAside = e2e::Move(100, 300), kPlayAside = e2e::Move(250, 70),
                  kPaintAside = e2e::Move(600, 200);
// The paint pots down the colouring room's left side.
std::string Pot(int n) { return e2e::Click(62, 92 + 52 * n); }
constexpr int kPotRed = 0, kPotYellow = 1, kPotBlue = 2, kPotGreen = 3;

class SampleScenes : public ::testing::Test {
protected:
    // One installation for the suite, assembled as the README's command
    // does; each test starts with an empty players' folder.
    static void SetUpTestSuite()
    {
        suiteDir_ = new testsupport::TempDir("mbscenes");
        const std::string log = suiteDir_->path + "/assemble.txt";
        assembled_ = testsupport::RunProgram({"bash", Repo() + "/scripts/play.sh", "assemble", TEST_BINARY_DIR,
                                              Install()},
                                             {"XDG_DATA_HOME=" + suiteDir_->path + "/data", "HOME=" + suiteDir_->path},
                                             600000, log, true) == 0;
        assembleLog_ = Read(log);
    }
    static void TearDownTestSuite()
    {
        delete suiteDir_;
        suiteDir_ = nullptr;
    }
    static std::string Install() { return suiteDir_->path + "/Marbleby"; }

    void SetUp() override
    {
        ASSERT_TRUE(assembled_) << assembleLog_;
        fs::remove_all(Install() + "/out");
        fs::create_directories(Install() + "/out");
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    }

    // A run of the game under the script after the clock's line, the
    // samples it gave its sound output kept in Audio(). The sound follows
    // the virtual clock, which runs far ahead of the real one: a device
    // that played by the wall clock (SDL's disk driver too) would still
    // hold the last second's sounds unplayed when the run closes, the more
    // so the busier the machine, and drop them with its queue.
    e2e::TRunResult Start(const std::vector<std::string>& script)
    {
        ++runs_;
        std::vector<std::string> lines = {"clock 1000 step 20", "audio " + Audio()};
        lines.insert(lines.end(), script.begin(), script.end());
        const std::vector<std::string> env = {"XDG_DATA_HOME=" + work.path + "/data", "XDG_RUNTIME_DIR=" + runtime_,
                                              "HOME=" + work.path, "SDL_AUDIODRIVER=dummy"};
        return e2e::RunUnderScript({"bash", Repo() + "/scripts/play.sh", "start", Install()}, lines, work.path, runs_,
                                   env);
    }
    std::string Audio() const { return work.path + "/audio" + std::to_string(runs_) + ".raw"; }
    std::vector<int> Played() const { return Samples(Read(Audio())); }
    std::string Frame(const std::string& name) const { return work.path + "/" + name + ".png"; }
    std::string Shot(const std::string& name) const { return "picture " + Frame(name); }
    e2e::TPixels Saved(const std::string& name) const
    {
        e2e::TPixels p = e2e::ReadPng(Frame(name));
        EXPECT_EQ(p.width, 640) << name;
        EXPECT_EQ(p.height, 480) << name;
        if (p.width != 640 || p.height != 480)
            return e2e::TPixels{640, 480, std::vector<u32>(640 * 480, 0xFF000000)};
        return p;
    }

    // A new player signs in and the game begins in the garden. A player
    // with a savegame is asked whether to go on: the buttons answer once the
    // question's voice has ended, and the answer's own voice ends the
    // screen when it ends, or at once when the button is pressed again
    // meanwhile (those voices play in real time, so the second press makes
    // the run's steps independent of the machine's speed; in the play room,
    // where the game goes on, it lands on a sticker). The second press comes
    // after the double-click time: within it, it would be the rest of the
    // click that started the voice, and do nothing.
    static std::vector<std::string> SignIn(bool goOn)
    {
        std::vector<std::string> s = e2e::ThroughTheIntro();
        s.insert(s.end(), {"wait 5", "text Anna", "wait 2", "key Return", "wait 20"});
        if (goOn)
            s.insert(s.end(), {"wait 100", "click 400 284", "wait 30", "click 400 284", "wait 60"});
        return s;
    }
    static void Expect(const e2e::TRunResult& r)
    {
        EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
        EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
        EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
    }

    testsupport::TempDir work{"mbscenesrun"};
    const std::string runtime_ = work.path + "/run";
    int runs_ = 0;

    static testsupport::TempDir* suiteDir_;
    static bool assembled_;
    static std::string assembleLog_;
};

testsupport::TempDir* SampleScenes::suiteDir_ = nullptr;
bool SampleScenes::assembled_ = false;
std::string SampleScenes::assembleLog_;

// The word game's table as an installation has it: each row's word, weight
// and card, the word's big letters and its voice.
struct TWordTable {
    explicit TWordTable(const std::string& install) : install(install) {}
    void Load()
    {
        words = TableRows(install + "/words/words.txt");
        weights = TableRows(install + "/words/weights.txt");
        ASSERT_EQ(words.size(), weights.size());
        ASSERT_GE(words.size(), 6u);
        for (const auto& row : words) {
            ASSERT_EQ(row.size(), 3u);
            cards.push_back(e2e::ReadBmp8(install + row[2]));
            ASSERT_EQ(cards.back().width, kCardW) << row[2];
            bigs.push_back(e2e::ReadBmp8(install + "/pics/play/word_" + row[0] + ".bmp"));
            ASSERT_EQ(bigs.back().width, kBigWordW) << row[0];
            ASSERT_EQ(bigs.back().height, kBigWordH) << row[0];
        }
    }

    // The row each card of a frame shows: five different rows, none of
    // weight 0 (words.size() for a card that shows no row's picture).
    std::vector<size_t> Dealt(const e2e::TPixels& frame, const std::string& name) const
    {
        SCOPED_TRACE(name);
        std::vector<size_t> rows;
        for (int i = 0; i < 5; ++i) {
            const e2e::TPixels shown = Cut(frame, kCardX0 + i * kCardStep, kCardY, kCardW, kCardH);
            size_t found = words.size();
            for (size_t r = 0; r < words.size(); ++r)
                if (cards[r] == shown)
                    found = r;
            EXPECT_LT(found, words.size()) << "card " << i << " shows no row's picture";
            rows.push_back(found);
        }
        EXPECT_EQ(std::set<size_t>(rows.begin(), rows.end()).size(), 5u) << "five different rows";
        for (size_t r : rows) {
            if (r < words.size()) {
                EXPECT_NE(std::atoi(weights[r][0].c_str()) & 0xFF, 0) << words[r][0] << " weighs nothing";
            }
        }
        return rows;
    }
    // The word a frame shows large above the cards; "" for none.
    std::string BigWord(const e2e::TPixels& frame) const
    {
        const e2e::TPixels shown = Cut(frame, kBigWordX, kBigWordY, kBigWordW, kBigWordH);
        for (size_t r = 0; r < words.size(); ++r)
            if (bigs[r] == shown)
                return words[r][0];
        return "";
    }
    std::vector<int> Voice(const std::string& word) const
    {
        const std::vector<int> voice = WavSamples(install + "/sfx/words/" + word + ".wav");
        EXPECT_GT(voice.size(), 8000u) << word;
        return voice;
    }

    const std::string install;
    std::vector<std::vector<std::string>> words, weights;
    std::vector<e2e::TPixels> cards, bigs;
};

// The word game deals five cards from the word tables: each card shows
// the picture of a row (its word under it), five different rows, none of
// weight 0. A click on a card shows its word large above the cards and
// says it; "NEW" deals again from the same rows and takes the word away.
TEST_F(SampleScenes, TheWordGameShowsWordsOfTheTablesRows)
{
    TWordTable table(Install());
    ASSERT_NO_FATAL_FAILURE(table.Load());
    std::vector<std::string> script = SignIn(false);
    script.insert(script.end(), {kTent, "wait 20", kWordsDoor, "wait 20", kWordsAside, "wait 2", Shot("words"),
                                 e2e::Click(70 + 2 * kCardStep, 200), "wait 100", kWordsAside, "wait 2", Shot("said"),
                                 "click 320 330", "wait 20", kWordsAside, "wait 2", Shot("dealt"), "close"});
    Expect(Start(script));

    const e2e::TPixels wordsFrame = Saved("words"), saidFrame = Saved("said"), dealtFrame = Saved("dealt");
    const std::vector<size_t> rows = table.Dealt(wordsFrame, "words");
    table.Dealt(dealtFrame, "dealt");

    // The third card's word, large, only after its click.
    ASSERT_LT(rows[2], table.words.size());
    const std::string word = table.words[rows[2]][0];
    EXPECT_EQ(table.BigWord(wordsFrame), "") << "a word before a click";
    EXPECT_EQ(table.BigWord(saidFrame), word);
    EXPECT_EQ(table.BigWord(dealtFrame), "") << "a word stays after NEW";
    // And said: its voice is in the audio.
    EXPECT_EQ(Heard(table.Voice(word), Played(), 4).stretches, 4) << "of 4 stretches of " << word << "'s voice";
}

// The deal is kept with the player: back in the room after the play room
// the same five cards lie there, and after "NEW", the program's close and
// start and the player's going on (in the room, where the game was saved
// last), the new five; a click on each card shows and says the word of its
// own picture, one after the other.
TEST_F(SampleScenes, EachCardSaysTheWordOfItsPictureAfterAReturnAndARestart)
{
    TWordTable table(Install());
    ASSERT_NO_FATAL_FAILURE(table.Load());
    auto clickEach = [&](const std::string& name, std::vector<std::string>* script) {
        script->insert(script->end(), {kWordsAside, "wait 2", Shot(name)});
        for (int i = 0; i < 5; ++i)
            script->insert(script->end(), {e2e::Click(kCardX0 + kCardW / 2 + i * kCardStep, 200), "wait 80",
                                           kWordsAside, "wait 2", Shot(name + std::to_string(i))});
    };
    std::vector<std::string> script = SignIn(false);
    script.insert(script.end(), {kTent, "wait 20", kWordsDoor, "wait 20", kWordsAside, "wait 2", Shot("first"),
                                 kBack, "wait 20", kWordsDoor, "wait 20"});
    clickEach("back", &script);
    script.insert(script.end(), {"click 320 330", "wait 20", kWordsAside, "wait 2", Shot("new"), "close"});
    Expect(Start(script));
    const std::vector<int> backAudio = Played();
    script = SignIn(true);
    clickEach("again", &script);
    script.push_back("close");
    Expect(Start(script));
    const std::vector<int> againAudio = Played();

    const struct {
        std::string name;
        std::vector<size_t> deal;
        std::vector<int> audio;
    } runs[] = {{"back", table.Dealt(Saved("first"), "first"), backAudio},
                {"again", table.Dealt(Saved("new"), "new"), againAudio}};
    for (const auto& [name, deal, audio] : runs) {
        SCOPED_TRACE(name);
        const std::vector<size_t> rows = table.Dealt(Saved(name), name);
        EXPECT_EQ(rows, deal) << "the deal did not come back whole";
        size_t voiceAt = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i] >= table.words.size())
                continue;
            const std::string word = table.words[rows[i]][0];
            SCOPED_TRACE("card " + std::to_string(i) + ", " + word);
            const e2e::TPixels said = Saved(name + std::to_string(i));
            EXPECT_EQ(table.BigWord(said), word) << "the card's click shows another word";
            EXPECT_EQ(table.Dealt(said, name + std::to_string(i)), rows) << "the cards changed on a click";
            // Said after the card before it: the voices come in the order of
            // the clicks, each whole.
            const THeard heard = Heard(table.Voice(word), audio, 4, voiceAt);
            EXPECT_EQ(heard.stretches, 4) << "of 4 stretches of the voice after the card before it";
            voiceAt = std::max(voiceAt, heard.last);
        }
    }
}

// A click on the jack-in-the-box starts its animation (PlayAnimation): the
// lid opens and the jack stands out of the box, and its tune, the sound
// object it waits for, is in the audio the run wrote. (Its frames begin
// when the mixer reports the tune's start, at the latest a second after the
// click: the frame is taken when the 1.2 seconds of frames have passed
// either way.)
TEST_F(SampleScenes, TheJackInTheBoxPlaysWithItsTune)
{
    std::vector<std::string> script = SignIn(false);
    script.insert(script.end(), {kTent, "wait 20", kPlayAside, "wait 2", Shot("still"), "click 210 350", "wait 150",
                                 kPlayAside, "wait 2", Shot("popped"),
                                 kWordsDoor, "wait 20", kBack, "wait 20", "close"});
    Expect(Start(script));

    const e2e::TPixels still = Saved("still"), popped = Saved("popped");
    // The jack's red nose, the lid's middle and the box's star.
    struct Probe {
        const char* what;
        int x, y;
        bool stillIs, poppedIs;
        u32 colour;
    } probes[] = {
        {"nose", 210, 272, false, true, kRed},
        {"closed lid", 240, 308, true, false, Rgb(140, 20, 20)},
        {"star", 210, 349, true, true, kYellow},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(still.At(p.x, p.y) == p.colour, p.stillIs);
        EXPECT_EQ(popped.At(p.x, p.y) == p.colour, p.poppedIs);
    }
    // Nothing else of the room changed.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (x < 150 || x > 269 || y < 214 || y > 383) {
                ASSERT_EQ(still.At(x, y), popped.At(x, y)) << x << "," << y;
            }

    // Stretches of the tune's notes as the mixer wrote them (it keeps 12
    // bits of each sample).
    const std::vector<int> tune = WavSamples(Install() + "/sfx/jack.wav");
    ASSERT_GT(tune.size(), 16000u);
    const int heard = Heard(std::vector<int>(tune.begin(), tune.begin() + 16000), Played(), 8).stretches;
    EXPECT_EQ(heard, 8) << "of 8 stretches of the tune";
}

// Space while the jack's tune plays (the world's "OnNIS", which runs the
// play room's "Skip"): the jack stands up at once, where its frames would
// have taken a second, and stays so. Space before the click does nothing.
// (How much of the tune the device took before the skip depends on the
// real time the run took, so the sound is not measured here.)
TEST_F(SampleScenes, SpaceSkipsTheJackInTheBoxToItsEnd)
{
    std::vector<std::string> script = SignIn(false);
    script.insert(script.end(), {kTent, "wait 20", "key Space", "wait 5", Shot("still"), "click 210 350", "wait 3",
                                 "key Space", "wait 2", Shot("skipped"), "wait 100", Shot("after"), "close"});
    Expect(Start(script));

    const e2e::TPixels still = Saved("still"), skipped = Saved("skipped");
    const u32 kLid = Rgb(140, 20, 20);
    EXPECT_NE(still.At(210, 272), kRed) << "the jack's nose before the click";
    EXPECT_EQ(still.At(240, 308), kLid) << "the closed lid before the click";
    EXPECT_EQ(skipped.At(210, 272), kRed) << "the jack's nose at once after Space";
    EXPECT_NE(skipped.At(240, 308), kLid) << "the lid open at once after Space";
    EXPECT_TRUE(skipped == Saved("after")) << "the jack stays where Space put it";
}

// Children double-click everything. A double click on a door's sign goes
// through the door and no further: its second press, a few passes later,
// does not pick the card that lies under the word WORDS, nor colour the
// page under the word PAINT.
TEST_F(SampleScenes, ADoubleClickOnADoorActsInTheRoomItWasAimedAt)
{
    const std::string words = e2e::Click(545, 142), paint = e2e::Click(545, 292);
    std::vector<std::string> script = SignIn(false);
    script.insert(script.end(), {kTent, "wait 20", words, "wait 5", words, "wait 20", kWordsAside, "wait 2",
                                 Shot("words"), kBack, "wait 20", paint, "wait 5", paint, "wait 20", kPaintAside,
                                 "wait 2", Shot("page"), "close"});
    Expect(Start(script));

    TWordTable table(Install());
    ASSERT_NO_FATAL_FAILURE(table.Load());
    EXPECT_EQ(table.BigWord(Saved("words")), "") << "a card was picked";
    const e2e::TPixels page = Saved("page");
    for (const e2e::TPoint2 at : {e2e::TPoint2{200, 100}, {500, 370}, {490, 130}, {340, 150}, {545, 292}})
        EXPECT_EQ(page.At(at.x, at.y), kWhite) << "the page coloured at " << at.x << ", " << at.y;
    EXPECT_FALSE(fs::exists(Install() + "/out/0/page.bmp")) << "a coloured page was kept";
}

// Children double-click everything, and where the first click changed what
// lies under the pointer the second does nothing: a double click in the
// garden shows "Let's play!" (the second click does not end the intro at
// once), one on the board puts one sticker on (not one on and off again),
// one on the bag's close button, which lies over a room's way back, leaves
// the child in the room, and one on BYE shows the credits (the second click
// does not skip them). A click after the double-click time steps on as
// ever: the intro's next click ends it.
TEST_F(SampleScenes, ADoubleClickWhereTheFirstClickChangedThePictureIsOneClick)
{
    const std::string garden = "click 320 240", board = "click 380 170", bag = "click 596 435",
                      closeWords = "click 30 440", closePaint = "click 30 425", bye = "click 596 30";
    // Each idle pass moves the clock 20 ms on: "wait 2" between two clicks
    // makes them a double click, "wait 50" is a second.
    const std::vector<std::string> script = {
        "wait 50", garden,                       // the maker's sign ends at once
        "wait 250", garden, "wait 2", garden,    // 5 s into the garden: on to "Let's play!"
        "wait 25", Shot("letsplay"),
        "wait 30", garden,                       // a click later ends the intro
        "wait 5", "text Anna", "wait 2", "key Return", "wait 20",
        kTent, "wait 20", kPlayAside, "wait 2", Shot("board_empty"),
        board, "wait 2", board, "wait 5", kPlayAside, "wait 2", Shot("board"),
        kWordsDoor, "wait 20", kWordsAside, "wait 2", Shot("words"),
        bag, "wait 20", closeWords, "wait 2", closeWords, "wait 20", kWordsAside, "wait 2", Shot("words_after"),
        kBack, "wait 20", kPaintDoor, "wait 20", kPaintAside, "wait 2", Shot("paint"),
        bag, "wait 20", closePaint, "wait 2", closePaint, "wait 20", kPaintAside, "wait 2", Shot("paint_after"),
        bye, "wait 2", bye, "wait 30", Shot("credits"),
    };
    const e2e::TRunResult r = Start(script);
    Expect(r);  // the credits play on to their end, which ends the program

    EXPECT_EQ(Saved("letsplay").At(240, 450), Rgb(50, 90, 200)) << "\"Let's play!\" is not shown";
    auto gold = [](const e2e::TPixels& f) {
        int n = 0;
        for (int j = 150; j < 190; ++j)
            for (int i = 360; i < 400; ++i)
                n += f.At(i, j) == kGold;
        return n;
    };
    EXPECT_EQ(gold(Saved("board_empty")), 0);
    EXPECT_GT(gold(Saved("board")), 200) << "the star is not on the board";
    // Still in the room: its cards, its page.
    const e2e::TPixels words = Saved("words"), paint = Saved("paint");
    EXPECT_EQ(Cut(Saved("words_after"), kCardX0, kCardY, 5 * kCardStep, kCardH), Cut(words, kCardX0, kCardY, 5 * kCardStep, kCardH))
        << "the words room's cards are gone";
    EXPECT_EQ(Cut(Saved("paint_after"), 120, 60, 400, 340), Cut(paint, 120, 60, 400, 340)) << "the page is gone";
    EXPECT_NE(Cut(paint, 120, 60, 400, 340), Cut(Saved("board"), 120, 60, 400, 340));
    EXPECT_EQ(Saved("credits").At(5, 15), Rgb(40, 50, 110)) << "the credits are not shown";
}

// A child's burst of clicks is one act where its first click changed what
// lies under the pointer, the presses each a few passes after the one
// before: a triple click on the WORDS door enters the words room and picks
// no card there, nor does a right double click (a right press is a left one
// in the game); a triple click on the bag's close button, which lies over
// the room's way back, leaves the child in the words room.
TEST_F(SampleScenes, ABurstOfClicksIsOneAct)
{
    const std::string words = e2e::Click(545, 142), wordsRight = "click 545 142 right", bag = "click 596 435",
                      closeWords = "click 30 440";
    std::vector<std::string> script = SignIn(false);
    script.insert(script.end(),
                  {kTent, "wait 20", words, "wait 5", words, "wait 5", words, "wait 20", kWordsAside, "wait 2",
                   Shot("words_triple"),
                   bag, "wait 20", closeWords, "wait 5", closeWords, "wait 5", closeWords, "wait 20", kWordsAside,
                   "wait 2", Shot("words_bag"),
                   kBack, "wait 20", kPlayAside, "wait 2", Shot("play"),
                   wordsRight, "wait 5", wordsRight, "wait 20", kWordsAside, "wait 2", Shot("words_right"), "close"});
    Expect(Start(script));

    const e2e::TPixels triple = Saved("words_triple"), right = Saved("words_right");
    TWordTable table(Install());
    ASSERT_NO_FATAL_FAILURE(table.Load());
    EXPECT_EQ(table.BigWord(triple), "") << "a card was picked after the triple click";
    EXPECT_EQ(table.BigWord(right), "") << "a card was picked after the right double click";
    const e2e::TPixels play = Saved("play");
    EXPECT_NE(Cut(triple, kCardX0, kCardY, 5 * kCardStep, kCardH), Cut(play, kCardX0, kCardY, 5 * kCardStep, kCardH))
        << "the WORDS door did not lead to the words room";
    EXPECT_NE(Cut(right, kCardX0, kCardY, 5 * kCardStep, kCardH), Cut(play, kCardX0, kCardY, 5 * kCardStep, kCardH))
        << "the right double click did not lead to the words room";
    EXPECT_EQ(Cut(Saved("words_bag"), kCardX0, kCardY, 5 * kCardStep, kCardH),
              Cut(triple, kCardX0, kCardY, 5 * kCardStep, kCardH))
        << "the bag's triple-clicked close button led out of the words room";
}

// What a click started that the child hears is its doing as much as what
// it shows: a double click on a word card says the card's word once (the
// second press does not start the voice again), and a triple click on NEW
// deals once, with one click sound. The presses of each burst are 200 ms
// apart, within the double-click time. The output counted is what the
// sound device played.
TEST_F(SampleScenes, ABurstOnSomethingThatSpeaksSpeaksOnce)
{
    TWordTable table(Install());
    ASSERT_NO_FATAL_FAILURE(table.Load());
    const std::string card = e2e::Click(kCardX0 + kCardW / 2, 200), deal = "click 320 330";
    std::vector<std::string> script = SignIn(false);
    script.insert(script.end(), {kTent, "wait 20", kWordsDoor, "wait 20", kWordsAside, "wait 2", Shot("words"), card,
                                 "wait 10", card, "wait 150", deal, "wait 10", deal, "wait 10", deal, "wait 50",
                                 "close"});
    Expect(Start(script));

    const std::vector<size_t> rows = table.Dealt(Saved("words"), "words");
    ASSERT_LT(rows[0], table.words.size());
    const std::string word = table.words[rows[0]][0];
    const std::vector<int> out = Played();
    const std::vector<size_t> voice = Starts(table.Voice(word), out);
    ASSERT_FALSE(voice.empty()) << word << " is not said";
    EXPECT_EQ(voice.size(), 1u) << word << " is said again";
    const std::vector<size_t> click = Starts(WavSamples(Install() + "/sfx/click.wav"), out, voice[0]);
    EXPECT_EQ(click.size(), 1u) << "NEW's click sounds other than once";
}

// The same with the teddy in the attic (reached as the child does: the key
// from the garden opens the hall's red door): a double click on him says
// his words once.
TEST_F(SampleScenes, ADoubleClickOnTheTeddySaysHisWordsOnce)
{
    const std::string houseDoor = e2e::Click(505, 300), gardenDoor = e2e::Click(95, 300), redDoor = e2e::Click(240, 250),
                      teddy = e2e::Click(100, 370);
    std::vector<std::string> script = SignIn(false);
    script.insert(script.end(), {houseDoor, "wait 50", gardenDoor, "wait 50", e2e::Click(230, 395), "wait 200",
                                 houseDoor, "wait 50", e2e::Click(596, 450), "wait 25", e2e::Click(135, 430),
                                 "wait 10", "key F2", "wait 10", redDoor, "wait 25", redDoor, "wait 50",
                                 e2e::Move(200, 150), "wait 2", Shot("attic"), teddy, "wait 10", teddy, "wait 200",
                                 "close"});
    Expect(Start(script));

    EXPECT_EQ(Saved("attic").At(480, 160), e2e::ReadBmp8(Install() + "/pics/attic.bmp").At(480, 160))
        << "the run did not reach the attic";
    // His "Hello!" is the sign-in's too: he is listened for after the red
    // door opened.
    const std::vector<int> out = Played();
    const std::vector<size_t> door = Starts(WavSamples(Install() + "/sfx/door.wav"), out);
    ASSERT_FALSE(door.empty()) << "the red door does not sound";
    const std::vector<int> voice = WavSamples(Install() + "/sfx/teddy.wav");
    ASSERT_GT(voice.size(), 8000u);
    const std::vector<size_t> said = Starts(voice, out, door.back());
    ASSERT_FALSE(said.empty()) << "the teddy does not speak";
    EXPECT_EQ(said.size(), 1u) << "the teddy speaks again";
}

// In the game a right click is a left one, its release too: a right click
// on the colouring page fills it on the press and keeps it on the release,
// as a left click does.
TEST_F(SampleScenes, ARightClickOnThePageKeepsItsColour)
{
    std::vector<std::string> script = SignIn(false);
    script.insert(script.end(), {kTent, "wait 20", kPaintDoor, "wait 20", Pot(kPotBlue), "wait 3",
                                 "click 180 90 right", "wait 5", kPaintAside, "wait 2", Shot("painted"), kBack,
                                 "wait 20", "close"});
    Expect(Start(script));
    EXPECT_EQ(Saved("painted").At(200, 100), kBlue) << "the sky is not filled";
    EXPECT_TRUE(fs::exists(Install() + "/out/0/page.bmp")) << "the coloured page is not kept";
}

// Stickers put on the board and a page coloured by clicks are kept in the
// player's folder: after the program is started again and the player goes
// on, the page shows its colours and the play room its stickers.
TEST_F(SampleScenes, StickersAndTheColouredPageComeBackAfterARestart)
{
    // The board's stickers: heart centred on (380, 170), star on (330, 130)
    // and on (420, 210), where a click then takes it off again.
    std::vector<std::string> script = SignIn(false);
    script.insert(script.end(), {kTent, "wait 20", "click 382 290", "wait 3", "click 380 170", "wait 3",
                                 "click 330 290", "wait 3", "click 330 130", "wait 3", "click 420 210", "wait 3",
                                 "click 425 215", "wait 5", kPlayAside, "wait 2", Shot("board"), kPaintDoor,
                                 "wait 20", kPaintAside, "wait 2", Shot("blank"), Pot(kPotBlue), "wait 3",
                                 "click 180 90", "wait 3", Pot(kPotGreen), "wait 3", "click 180 370", "wait 3",
                                 Pot(kPotYellow), "wait 3", "click 490 130", "wait 3", Pot(kPotRed), "wait 3",
                                 "click 340 150", "wait 5", kPaintAside, "wait 2", Shot("painted"), kBack, "wait 20",
                                 "close"});
    Expect(Start(script));
    // The game goes on in the play room, where it was saved last.
    script = SignIn(true);
    script.insert(script.end(), {kPlayAside, "wait 2", Shot("board_again"), kPaintDoor, "wait 20", kPaintAside,
                                 "wait 2", Shot("again"), "close"});
    Expect(Start(script));

    struct Probe {
        const char* what;
        int x, y;
        u32 blank, painted;
    } page[] = {
        {"sky", 200, 100, kWhite, kBlue},    {"grass", 500, 370, kWhite, kGreen}, {"sun", 490, 130, kWhite, kYellow},
        {"roof", 340, 150, kWhite, kRed},    {"wall", 270, 300, kWhite, kWhite},  {"door", 340, 300, kWhite, kWhite},
        {"outline", 160, 200, Rgb(0, 0, 0), Rgb(0, 0, 0)},
    };
    const e2e::TPixels blank = Saved("blank"), painted = Saved("painted"), again = Saved("again");
    for (const Probe& p : page) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(blank.At(p.x, p.y), p.blank);
        EXPECT_EQ(painted.At(p.x, p.y), p.painted);
        EXPECT_EQ(again.At(p.x, p.y), p.painted) << "after the restart";
    }

    const e2e::TPixels board = Saved("board"), boardAgain = Saved("board_again");
    EXPECT_EQ(board.At(380, 170), kRed) << "the heart";
    EXPECT_EQ(board.At(330, 130), kGold) << "the star";
    EXPECT_EQ(board.At(420, 210), Rgb(245, 248, 255)) << "the star taken off";
    EXPECT_EQ(Cut(board, 292, 82, 176, 176), Cut(boardAgain, 292, 82, 176, 176)) << "the board after the restart";
    for (const char* kept : {"stickers.dcr", "page.bmp", "save.qsv"})
        EXPECT_TRUE(fs::exists(Install() + "/out/0/" + kept)) << kept;
}

// A sticker put near an edge of the board lies wholly on it, as near to
// the click as it can: the star (chosen at the start) clicked into two
// corners shows as whole as the one clicked into the middle, and nothing of
// it lies on the frame around the board (content/make_scenes.py: the board
// from 300, 90 to 459, 249, the stickers 40 pixels square).
TEST_F(SampleScenes, AStickerPutNearTheEdgeLiesWhollyOnTheBoard)
{
    std::vector<std::string> script = SignIn(false);
    script.insert(script.end(), {kTent, "wait 20", "click 380 170", "wait 3", "click 302 92", "wait 3",
                                 "click 457 247", "wait 5", kPlayAside, "wait 2", Shot("edges"), "close"});
    Expect(Start(script));
    const e2e::TPixels f = Saved("edges");
    auto gold = [&](int x, int y, int w, int h) {
        int n = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                n += f.At(i, j) == kGold;
        return n;
    };
    const int whole = gold(360, 150, 40, 40);
    EXPECT_GT(whole, 200) << "the star in the middle";
    EXPECT_EQ(gold(300, 90, 40, 40), whole) << "the star at the top-left corner";
    EXPECT_EQ(gold(420, 210, 40, 40), whole) << "the star at the bottom-right corner";
    EXPECT_EQ(gold(292, 82, 176, 8) + gold(292, 250, 176, 8) + gold(292, 90, 8, 160) + gold(460, 90, 8, 160), 0)
        << "a star on the frame";
}

}  // namespace
