// The sample game's own content as a child meets it: the installation that
// scripts/play.sh assembles from this build, played headless under an
// automation script as the other sample runs are. No door lies where the
// door into its room lay, the chest can be seen in the attic, a double
// click on the bag leaves it open, the words room and the sign-in speak,
// the chosen paint pot is ringed and stays chosen in the next game, what
// PRINT says stands clear of the way back, and a burst of clicks on PRINT
// prints one page. The frames stay in the build folder
// (artefacts/content_*.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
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

std::string Repo() { return fs::canonical(fs::path(TEST_DATA_DIR) / ".." / "..").string(); }
std::string Read(const std::string& path) { return testsupport::SandboxDrives::Get(path); }

struct Spot {
    int x, y;
};
std::string Click(Spot s) { return e2e::Click(s.x, s.y); }
std::string Move(Spot s) { return e2e::Move(s.x, s.y); }

// Places of the rooms (content/make_sample.py, content/make_scenes.py).
constexpr Spot kTent{290, 250}, kWordsDoor{545, 150}, kWordsBack{90, 430}, kPaintDoor{545, 300}, kBag{596, 440},
    kPrint{470, 437}, kSky{180, 90}, kGoOn{400, 284}, kAside{600, 200}, kGardenAside{320, 120};
constexpr int kChestLeft = 300, kChestTop = 280;
// The paint pots down the colouring room's left side, 52 pixels apart, and
// the left edge of the ring round the chosen one.
Spot Pot(int n) { return {62, 92 + 52 * n}; }
Spot PotRing(int n) { return {37, 92 + 52 * n}; }
constexpr int kRed = 0, kBlue = 2;
constexpr uint32_t kNavy = 0x1E2864, kBluePaint = 0x325AC8;
// The colour of the colouring room's "BACK" sign, and the examine line.
constexpr uint32_t kBackSign = 0x965AC8;
constexpr int kLineTop = 444, kLineBottom = 466;

class SampleContent : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        suite_ = new testsupport::TempDir("mbcontent");
        env_ = e2e::AssembleSample(suite_->path, Install());
    }
    static void TearDownTestSuite()
    {
        delete suite_;
        suite_ = nullptr;
    }
    static std::string Install() { return suite_->path + "/Marbleby"; }

    void SetUp() override
    {
        ASSERT_FALSE(env_.empty());
        fs::remove_all(Install() + "/out");
        fs::create_directories(Install() + "/out");
    }
    ~SampleContent() override
    {
        const std::string keep = std::string(TEST_BINARY_DIR) + "/artefacts";
        std::error_code ec;
        fs::create_directories(keep, ec);
        for (const auto& e : fs::directory_iterator(work.path, ec))
            if (e.path().extension() == ".png")
                fs::copy_file(e.path(), keep + "/content_" + e.path().filename().string(),
                              fs::copy_options::overwrite_existing, ec);
    }

    // A run from the intro on: the player signs in (a new one starts in the
    // garden, one who played before goes on with the saved game), then the
    // lines. The printer writes into `printer`, which is no printer when it
    // is not a folder.
    e2e::TRunResult Play(bool goOn, const std::vector<std::string>& lines, const std::string& printer)
    {
        std::vector<std::string> script = {"clock 1000 step 10", "audio " + Audio()};
        const std::vector<std::string> intro = e2e::ThroughTheIntro();
        script.insert(script.end(), intro.begin(), intro.end());
        script.insert(script.end(), {"wait 50", "text Anna", "key Return", "wait 200"});
        if (goOn)
            script.insert(script.end(), {Click(kGoOn), "wait 300"});
        script.insert(script.end(), lines.begin(), lines.end());
        script.push_back("close");
        std::vector<std::string> env = env_;
        env.push_back("PLAT_PRINTDIR=" + printer);
        ++runs_;
        e2e::TRunResult r = e2e::RunUnderScript({"bash", Repo() + "/scripts/play.sh", "start", Install()}, script,
                                                work.path, runs_, env);
        EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
        EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
        EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
        return r;
    }
    std::string Audio() const { return work.path + "/audio" + std::to_string(runs_ + 1) + ".raw"; }
    std::string Played() const { return Read(work.path + "/audio" + std::to_string(runs_) + ".raw"); }
    std::string Shot(const std::string& name) const { return "picture " + work.path + "/" + name + ".png"; }
    e2e::TPixels Frame(const std::string& name) const
    {
        e2e::TPixels p = e2e::ReadPng(work.path + "/" + name + ".png");
        EXPECT_EQ(p.width, 640) << name;
        if (p.width != 640 || p.height != 480)
            return e2e::TPixels{640, 480, std::vector<uint32_t>(640 * 480, 0)};
        return p;
    }
    e2e::TPixels Picture(const std::string& rel) const
    {
        e2e::TPixels p = e2e::ReadBmp8(Install() + rel);
        EXPECT_GT(p.width, 0) << rel;
        return p;
    }
    // Pixels of the frame that are not the room picture's on the "BACK"
    // sign: where the picture has the sign's colour, and its frame around.
    static int OnTheBackSign(const e2e::TPixels& frame, const e2e::TPixels& room)
    {
        int left = 640, top = 480, right = -1, bottom = -1;
        for (int y = 0; y < room.height; ++y)
            for (int x = 0; x < room.width; ++x)
                if (room.At(x, y) == kBackSign) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        EXPECT_GE(right, left) << "no sign";
        constexpr int kFrame = 5;
        return Changed(frame, room, std::max(0, left - kFrame), std::max(0, top - kFrame),
                       std::min(640, right + kFrame + 1), std::min(480, bottom + kFrame + 1));
    }
    // Pixels of the frame in [x0, x1) x [y0, y1) that are not the room
    // picture's.
    static int Changed(const e2e::TPixels& frame, const e2e::TPixels& room, int x0, int y0, int x1, int y1)
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += room.width == 640 && frame.At(x, y) != room.At(x, y);
        return n;
    }

    testsupport::TempDir work{"mbcontentrun"};
    int runs_ = 0;
    static testsupport::TempDir* suite_;
    static std::vector<std::string> env_;
};

testsupport::TempDir* SampleContent::suite_ = nullptr;
std::vector<std::string> SampleContent::env_;

// The closed chest stands out from the attic's wall behind it: hardly a
// pixel of it has the wall's colour there.
TEST_F(SampleContent, TheClosedChestStandsOutFromTheWall)
{
    const e2e::TPixels chest = Picture("/pics/chest_shut.bmp"), attic = Picture("/pics/attic.bmp");
    ASSERT_GT(chest.width, 0);
    ASSERT_EQ(attic.width, 640);
    const uint32_t key = chest.At(0, 0);  // the transparent corner
    int drawn = 0, likeTheWall = 0;
    for (int y = 0; y < chest.height; ++y)
        for (int x = 0; x < chest.width; ++x)
            if (chest.At(x, y) != key) {
                ++drawn;
                likeTheWall += chest.At(x, y) == attic.At(kChestLeft + x, kChestTop + y);
            }
    EXPECT_GT(drawn, 5000);
    EXPECT_LT(likeTheWall, drawn / 20) << "of " << drawn << " pixels of the chest";
}

// A way out of a room: a click on its rectangle takes the child to its
// room.
struct TWay {
    std::string room, name;
    int left, top, right, bottom;
    std::string to;
};

// Every way of the sample's rooms as its value base text holds it: an
// object of a room with a rectangle and a "Target", or whose click's
// scripts go to a view.
std::vector<TWay> Ways(const std::string& ini)
{
    std::map<std::string, std::vector<std::string>> sections;
    std::vector<std::string> order;
    std::istringstream in(ini);
    std::string line, current;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[' && line.back() == ']') {
            current = line.substr(1, line.size() - 2);
            order.push_back(current);
        } else if (!current.empty()) {
            sections[current].push_back(line);
        }
    }
    std::vector<TWay> ways;
    constexpr char kWorld[] = "/World/", kGoTo[] = "GoToView(\"";
    for (const std::string& name : order) {
        // "/World/<room>/<object>/"
        if (name.rfind(kWorld, 0) != 0 || name.back() != '/')
            continue;
        const std::string rest = name.substr(sizeof kWorld - 1, name.size() - sizeof kWorld);
        const size_t slash = rest.find('/');
        if (slash == std::string::npos || rest.find('/', slash + 1) != std::string::npos)
            continue;
        TWay way{rest.substr(0, slash), rest.substr(slash + 1), 0, 0, 0, 0, ""};
        bool placed = false;
        for (const std::string& l : sections[name]) {
            placed = placed || std::sscanf(l.c_str(), "Pos=rect:%d, %d, %d, %d", &way.left, &way.top, &way.right,
                                           &way.bottom) == 4;
            if (l.rfind("Target=str:", 0) == 0)
                way.to = l.substr(11);
        }
        for (const char* handler : {"OnLButtonDown", "OnCombine"})
            for (const std::string& l : sections[name + handler]) {
                const size_t at = l.find(kGoTo);
                if (at != std::string::npos) {
                    const size_t from = at + sizeof kGoTo - 1;
                    way.to = l.substr(from, l.find('"', from) - from);
                }
            }
        if (placed && !way.to.empty())
            ways.push_back(way);
    }
    return ways;
}

// A child clicks a door again and again while the next room comes, and
// that room takes the clicks where the pointer stands: no way out of a
// room lies where the way into it lay in the room before, or the clicks
// meant for one door carry the child through the next as well (the
// house's door and the hall's attic door were one spot).
TEST_F(SampleContent, NoWayOutOfARoomLiesWhereTheWayInLay)
{
    const std::vector<TWay> ways = Ways(Read(Install() + "/sample.ini"));
    std::set<std::string> found;
    for (const TWay& w : ways)
        found.insert(w.room + "/" + w.name + " -> " + w.to);
    // Every door of the sample is seen, the red door's script among them.
    for (const char* w : {"Garden/HouseDoor -> Hall", "Garden/Tent -> PlayRoom", "Hall/GardenDoor -> Garden",
                          "Hall/RedDoor -> Attic", "Attic/Ladder -> Hall", "PlayRoom/GardenDoor -> Garden",
                          "PlayRoom/WordsDoor -> Words", "PlayRoom/PaintDoor -> Colouring", "Words/Back -> PlayRoom",
                          "Colouring/Back -> PlayRoom"})
        EXPECT_EQ(found.count(w), 1u) << w;
    for (const TWay& in : ways)
        for (const TWay& out : ways)
            if (out.room == in.to) {
                const bool overlap = out.left <= in.right && in.left <= out.right && out.top <= in.bottom &&
                                     in.top <= out.bottom;
                EXPECT_FALSE(overlap) << in.room << "/" << in.name << " leads to " << in.to << ", where "
                                      << out.name << " lies on the same spot and leads on to " << out.to;
            }
}

// One run, then the next game of the same player: a double click on the
// bag opens it and leaves it open (the second click lands where the bag's
// window stands now); the sign-in greets the child in words and the words
// room says "click a card"; the blue pot, chosen, is ringed, and PRINT,
// with no printer, says so on the line below the way back, not across it.
// The next game goes on in the colouring room with the blue pot still
// ringed and painting blue.
TEST_F(SampleContent, ABagDoubleClickedStaysOpenTheRoomsSpeakAndThePotStaysChosen)
{
    Play(false,
         {Click(kBag), "wait 2", Click(kBag), "wait 20", Move(kGardenAside), "wait 2", Shot("bag"), "key Escape",
          "wait 20", Click(kTent), "wait 100", Click(kWordsDoor), "wait 100", Click(kWordsBack), "wait 100",
          Click(kPaintDoor), "wait 100", Move(kAside), "wait 2", Shot("colouring"), Click(Pot(kBlue)), "wait 5",
          Move(kAside), "wait 2", Shot("blue"), Click(kPrint), "wait 30", Move(kAside), "wait 2", Shot("noprinter"),
          "wait 100"},
         work.path + "/no printer");

    const e2e::TPixels garden = Picture("/pics/garden.bmp"), bag = Frame("bag");
    // The bag's window over the grass, its close button at the left end.
    EXPECT_GT(Changed(bag, garden, 0, 400, 640, 480), 20000) << "the bag is not open";

    const std::string played = Played();
    EXPECT_NE(e2e::FindSound(played, Install() + "/SignIn/snd/siada001.wav", 0, 1), std::string::npos)
        << "the sign-in's welcome is not said";
    EXPECT_NE(e2e::FindSound(played, Install() + "/sfx/clickcard.wav", 0, 0.5), std::string::npos)
        << "the words room does not say what to do";

    const e2e::TPixels colouring = Frame("colouring"), blue = Frame("blue"), noprinter = Frame("noprinter");
    EXPECT_EQ(colouring.At(PotRing(kRed).x, PotRing(kRed).y), kNavy) << "the first pot is not chosen at first";
    EXPECT_NE(blue.At(PotRing(kRed).x, PotRing(kRed).y), kNavy);
    EXPECT_EQ(blue.At(PotRing(kBlue).x, PotRing(kBlue).y), kNavy) << "the blue pot is not ringed";
    const e2e::TPixels room = Picture("/pics/play/colouring.bmp");
    EXPECT_EQ(OnTheBackSign(noprinter, room), 0) << "words across the BACK sign";
    EXPECT_GT(Changed(noprinter, room, 10, kLineTop, 300, kLineBottom), 100) << "PRINT shows no words";
    EXPECT_NE(e2e::FindSound(played, Install() + "/sfx/noprinter.wav", 0, 0.5), std::string::npos);

    Play(true, {Move(kAside), "wait 2", Shot("again"), Click(kSky), "wait 5", Move(kAside), "wait 2", Shot("painted")},
         work.path + "/no printer");
    const e2e::TPixels again = Frame("again"), painted = Frame("painted");
    EXPECT_EQ(again.At(PotRing(kBlue).x, PotRing(kBlue).y), kNavy) << "the blue pot is not ringed after going on";
    EXPECT_NE(again.At(PotRing(kRed).x, PotRing(kRed).y), kNavy);
    EXPECT_EQ(painted.At(kSky.x, kSky.y), kBluePaint) << "the page is not painted blue after going on";
}

// Six quick clicks on PRINT print one page and say so once, clear of the
// way back; a click once the words are said prints the next page.
TEST_F(SampleContent, AFlurryOfClicksOnPrintPrintsOnePage)
{
    const std::string prints = work.path + "/prints";
    fs::create_directories(prints);
    std::vector<std::string> lines = {Click(kTent), "wait 100", Click(kPaintDoor), "wait 100"};
    for (int i = 0; i < 6; ++i)
        lines.insert(lines.end(), {Click(kPrint), "wait 3"});
    lines.insert(lines.end(), {"wait 20", Move(kAside), "wait 2", Shot("printed")});
    auto pages = [&] {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(prints))
            n += e.is_regular_file();
        return n;
    };
    lines.insert(lines.end(), {"wait 500", Click(kPrint), "wait 30"});
    Play(false, lines, prints);
    EXPECT_EQ(pages(), 2u) << "six clicks and one more, seconds later";

    const e2e::TPixels printed = Frame("printed"), room = Picture("/pics/play/colouring.bmp");
    EXPECT_EQ(OnTheBackSign(printed, room), 0) << "words across the BACK sign";
    EXPECT_GT(Changed(printed, room, 10, kLineTop, 300, kLineBottom), 100) << "PRINT shows no words";
}

}  // namespace
