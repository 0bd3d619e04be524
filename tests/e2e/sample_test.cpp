// The sample game as the README's second command makes and starts it:
// scripts/play.sh's assemble step fills an installation from this build
// (the test build), and its start step starts the game there, under the
// dummy drivers with an automation script, with nothing but the platform's
// default drives: no drive table, so the installation's Tool.ini must
// resolve by itself wherever the installation lies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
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

class SampleGame : public ::testing::Test {
protected:
    SampleGame()
    {
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    }

    // The platform's default drives for this test alone: C: and the
    // Windows folder below its own XDG_DATA_HOME, the mutex in its own
    // runtime folder, no PLAT_ variable.
    std::vector<std::string> Env() const
    {
        return {"XDG_DATA_HOME=" + data_, "XDG_RUNTIME_DIR=" + runtime_, "HOME=" + work.path};
    }
    std::string DefaultC() const { return data_ + "/Marbleby/drive_c"; }

    int Assemble(const std::string& install, std::string* out = nullptr)
    {
        const std::string log = work.path + "/assemble" + std::to_string(++runs_) + ".txt";
        const int code = testsupport::RunProgram({"bash", PlayScript(), "assemble", TEST_BINARY_DIR, install}, Env(),
                                                 600000, log, true);
        if (out)
            *out = Read(log);
        return code;
    }

    e2e::TRunResult Start(const std::string& install, const std::vector<std::string>& script,
                          const std::vector<std::string>& args = {})
    {
        std::vector<std::string> argv = {"bash", PlayScript(), "start", install};
        argv.insert(argv.end(), args.begin(), args.end());
        return e2e::RunUnderScript(argv, script, work.path, ++runs_, Env());
    }

    testsupport::TempDir work{"mbsample"};
    const std::string runtime_ = work.path + "/run";
    const std::string data_ = work.path + "/data";
    int runs_ = 0;
};

// The start step on an installation outside every drive but Z:, and on one
// inside the default C: folder: each starts, shows its 640 x 480 screen,
// mounts everything its Tool.ini names (relative to the installation) and
// ends when its window closes.
TEST_F(SampleGame, TheStartStepRunsTheAssembledGameWhereverItLies)
{
    const struct {
        const char* what;
        std::string install;
    } cases[] = {
        {"beside the build", work.path + "/Sample Game"},
        {"in the default C: folder", DefaultC() + "/Games/Marbleby"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string said;
        ASSERT_EQ(Assemble(c.install, &said), 0) << said;
        const std::string ini = Read(c.install + "/Tool.ini");
        EXPECT_NE(ini.find("/pics/=Trans, pics\\"), std::string::npos) << ini;
        EXPECT_NE(ini.find("autoload=sample.qpj"), std::string::npos) << ini;
        EXPECT_NE(ini.find("autorun=Intro"), std::string::npos) << ini;
        for (const char* file : {"game", "sample.qpj", "sample.ini", "blank.ini", "pics/garden.bmp", "sfx/click.wav",
                                 "Game Interface/Examine/Examine.ini", "Game Interface/Inventory/Inventory.ini",
                                 "Tool Interface/FileDlg/FileDlg.ini"})
            EXPECT_TRUE(fs::exists(c.install + "/" + file)) << file;
        EXPECT_TRUE(fs::is_directory(c.install + "/out"));

        const std::string pic = work.path + "/start" + std::to_string(runs_) + ".png";
        const e2e::TRunResult r = Start(c.install, {"wait 5", "picture " + pic, "close"});
        EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
        // A mount that fails, a project that does not open or sound that
        // cannot start would each be a box.
        EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
        EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
        EXPECT_EQ(e2e::PngSize(pic), std::make_pair(640, 480));
        const std::string log = Read(c.install + "/crash.log");
        EXPECT_EQ(log.rfind(" __________________\n| PC QT GMC6 ", 0), 0u) << log;
        EXPECT_EQ(log.find("File Not Found"), std::string::npos) << log;
        EXPECT_FALSE(fs::exists(c.install + "/shadow.tmp"));
    }
}

// A second assemble with nothing changed does nothing, nor does one after
// the installation moved. A copy of the installation, started from another
// folder, signs its player in and saves in its own folders, and the
// original's stay as they were.
TEST_F(SampleGame, AssemblingAgainIsQuickAndACopyPlaysInItsOwnFolders)
{
    const std::string first = work.path + "/first", moved = work.path + "/moved", copy = work.path + "/copy";
    std::string said;
    ASSERT_EQ(Assemble(first, &said), 0) << said;
    const auto stamp = fs::last_write_time(first + "/sample.qpj");
    ASSERT_EQ(Assemble(first, &said), 0) << said;
    EXPECT_NE(said.find("up to date"), std::string::npos) << said;
    EXPECT_EQ(fs::last_write_time(first + "/sample.qpj"), stamp);
    fs::rename(first, moved);
    ASSERT_EQ(Assemble(moved, &said), 0) << said;
    EXPECT_NE(said.find("up to date"), std::string::npos) << said;

    fs::copy(moved, copy, fs::copy_options::recursive);
    std::vector<std::string> script = {"clock 1000 step 10"};
    const std::vector<std::string> intro = e2e::ThroughTheIntro();
    script.insert(script.end(), intro.begin(), intro.end());
    script.insert(script.end(), {"wait 50", "text Zoe", "key Return", "wait 200", "close"});
    const e2e::TRunResult r =
        e2e::RunUnderScript({"bash", "-c", "cd / && exec \"$0\"", copy + "/game"}, script, work.path, ++runs_, Env());
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
    EXPECT_NE(Read(copy + "/out/Users.ini").find("Zoe"), std::string::npos);
    EXPECT_TRUE(fs::exists(copy + "/out/0/save.qsv"));
    EXPECT_TRUE(fs::is_empty(moved + "/out")) << "the original's players were touched";
}

// Where things are on the screen (content/make_sample.py draws the rooms,
// content/make_signin.py places the sign-in's buttons).
struct Spot {
    int x, y;
};
constexpr Spot kHouseDoor{505, 300}, kGardenDoor{95, 300}, kRedDoor{240, 250}, kLadder{493, 420}, kKey{230, 395},
    kBag{596, 450}, kFirstItem{135, 430}, kChest{360, 340}, kGoOn{400, 284};
// The red door's top left corner, where its pictures are drawn.
constexpr Spot kRedDoorCorner{185, 130};

// A child plays the sample game headless. The first run: a new player signs
// in (Users.ini names the player, whose folder /out/ now is), the garden,
// the hall (its red door locked, which the examine line and a voice say),
// back to the garden for the key, which
// goes into the inventory, the bag opened, the key taken out (F2) and put
// on the red door, which opens, and up into the attic, where the chest
// opens, and a second click on it is answered in words; each room's frame
// shows its picture where nothing stands on it and the sprites (and the key
// in hand) where they stand; the birds, the locked door, the door, the
// chest's tune and the open chest's voice reach the sound output in that
// order;
// closing the window ends the game with the exit record. The second run
// signs the same player in, goes on with the saved game and is back in the
// attic with the chest open and the key in hand.
TEST_F(SampleGame, ANewPlayerPlaysThroughAndTheSecondRunGoesOn)
{
    ASSERT_TRUE(testsupport::OnPath("convert")) << "ImageMagick is needed";
    const std::string inst = work.path + "/inst";
    std::string said;
    ASSERT_EQ(Assemble(inst, &said), 0) << said;
    auto pic = [&](const std::string& name) { return "picture " + work.path + "/" + name + ".png"; };
    // The frames stay in the build folder for people to look at, also when
    // the run fails.
    struct KeepFrames {
        std::string from;
        ~KeepFrames()
        {
            const std::string keep = std::string(TEST_BINARY_DIR) + "/artefacts";
            std::error_code ec;
            fs::create_directories(keep, ec);
            for (const auto& e : fs::directory_iterator(from, ec))
                if (e.path().extension() == ".png")
                    fs::copy_file(e.path(), keep + "/sample_" + e.path().filename().string(),
                                  fs::copy_options::overwrite_existing, ec);
        }
    } keepFrames{work.path};
    const std::string audio = work.path + "/audio.raw";

    std::vector<std::string> first = {"clock 1000 step 10", "audio " + audio};
    const std::vector<std::string> intro = e2e::ThroughTheIntro();
    first.insert(first.end(), intro.begin(), intro.end());
    first.insert(first.end(), {
        "wait 50", pic("signin"), "text Mia", "key Return", "wait 200", pic("garden"),
        e2e::Click(kHouseDoor.x, kHouseDoor.y), "wait 100", pic("hall"),
        e2e::Click(kRedDoor.x, kRedDoor.y), "wait 50", pic("locked"), "wait 250", pic("locked_later"),
        e2e::Click(kGardenDoor.x, kGardenDoor.y), "wait 100",
        e2e::Click(kKey.x, kKey.y), "wait 400", pic("garden_taken"),
        e2e::Click(kHouseDoor.x, kHouseDoor.y), "wait 100",
        e2e::Click(kBag.x, kBag.y), "wait 50", pic("inventory"),
        e2e::Click(kFirstItem.x, kFirstItem.y), "wait 20", "key F2", "wait 20",
        e2e::Click(kRedDoor.x, kRedDoor.y), "wait 50", pic("door_open"),
        e2e::Click(kRedDoor.x, kRedDoor.y), "wait 100", pic("attic"),
        e2e::Click(kChest.x, kChest.y), "wait 50", pic("chest"),
        e2e::Click(kChest.x, kChest.y), "wait 50", pic("treasure"),
        // The open chest's words are heard before the close cuts them off.
        "wait 50", "close"});
    e2e::TRunResult r = e2e::RunUnderScript({"bash", PlayScript(), "start", inst}, first, work.path, ++runs_, Env());
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
    EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);

    // The new player, number 0, and the player's folder with its first game.
    const std::string kUsers = "[Users]\r\n0=Mia\r\n\r\n", kUser = "[User]\r\nNewGames=1\r\n\r\n";
    EXPECT_EQ(Read(inst + "/out/Users.ini"), kUsers);
    const std::string folder = inst + "/out/0";
    EXPECT_EQ(Read(folder + "/user.ini"), kUser);

    // A room's frame shows its picture where nothing stands, and its sprites.
    // Each frame and each picture is read once, however many of its pixels
    // are compared.
    std::map<std::string, e2e::TPixels> pictures;
    auto picture = [&](const std::string& path, e2e::TPixels (*read)(const std::string&)) -> const e2e::TPixels& {
        auto it = pictures.find(path);
        if (it == pictures.end())
            it = pictures.emplace(path, read(path)).first;
        return it->second;
    };
    auto holds = [](const e2e::TPixels& p, int x, int y) { return x >= 0 && y >= 0 && x < p.width && y < p.height; };
    auto same = [&](const std::string& frame, const std::string& name, Spot s, Spot in = {0, 0}) {
        const e2e::TPixels& want = picture(inst + "/pics/" + name + ".bmp", e2e::ReadBmp8);
        const e2e::TPixels& got = picture(work.path + "/" + frame + ".png", e2e::ReadPng);
        const int wx = s.x - in.x, wy = s.y - in.y;
        EXPECT_TRUE(holds(want, wx, wy)) << name << " was not read or has no pixel " << wx << ", " << wy;
        if (!holds(want, wx, wy))
            return;
        EXPECT_TRUE(holds(got, s.x, s.y)) << frame << " was not read or has no pixel " << s.x << ", " << s.y;
        if (holds(got, s.x, s.y)) {
            EXPECT_EQ(got.At(s.x, s.y), want.At(wx, wy))
                << frame << " at " << s.x << ", " << s.y << " is not " << name << "'s pixel";
        }
    };
    for (Spot s : {Spot{320, 120}, Spot{80, 70}, Spot{480, 250}})  // sky, sun, the house's door
        same("garden", "garden", s);
    same("garden", "key", {206, 395}, {200, 380});
    for (Spot s : {Spot{520, 170}, Spot{320, 430}, kGardenDoor})  // the picture, the rug, the garden's door
        same("hall", "hall", s);
    same("hall", "door_shut", kRedDoor, kRedDoorCorner);
    // The locked door's words show on the examine line over the floor, and
    // once they are said the floor shows there again.
    auto wordsOnTheLine = [&](const std::string& frame, const char* room = "hall") {
        const e2e::TPixels& floor = picture(inst + "/pics/" + room + ".bmp", e2e::ReadBmp8);
        const e2e::TPixels& got = picture(work.path + "/" + frame + ".png", e2e::ReadPng);
        int n = 0;
        for (int y = 444; y < 466; ++y)
            for (int x = 10; x < 300; ++x)
                n += holds(got, x, y) && holds(floor, x, y) && got.At(x, y) != floor.At(x, y);
        return n;
    };
    EXPECT_GT(wordsOnTheLine("locked"), 100);
    EXPECT_EQ(wordsOnTheLine("locked_later"), 0);
    same("garden_taken", "garden", {206, 395});  // the key has gone from the grass
    same("inventory", "key_item", {140, 429}, {110, 405});  // and lies in the bag's first place
    // The key in hand is drawn centred on the pointer, where it last clicked.
    same("door_open", "door_open", {205, 330}, kRedDoorCorner);
    for (Spot s : {Spot{480, 160}, Spot{100, 400}, kLadder})  // the window, the teddy, the ladder
        same("attic", "attic", s);
    same("attic", "chest_shut", {320, 360}, {300, 280});
    same("chest", "chest_open", {320, 316}, {300, 280});
    same("chest", "key_item", {kChest.x - 1, kChest.y - 1}, {kChest.x - 25, kChest.y - 25});
    // The open chest still answers a click: with words on the line.
    EXPECT_EQ(wordsOnTheLine("chest", "attic"), 0);
    EXPECT_GT(wordsOnTheLine("treasure", "attic"), 100);

    // Saved on entering the attic: the room, the open door, the key in hand.
    const std::string save = Read(folder + "/save.qsv");
    EXPECT_NE(save.find("CurrentView=Attic"), std::string::npos) << save;
    EXPECT_NE(save.find("DoorOpen=1"), std::string::npos) << save;
    EXPECT_NE(save.find("SelectedInvItem=Key"), std::string::npos) << save;
    EXPECT_NE(save.find("ChestOpen=1"), std::string::npos) << save;  // saved again when it opened
    // What came out, in the run's time (the sound follows its clock): each
    // sound from its start, in the order the child made it play: the birds
    // of the garden, the locked door (its rattle, then the voice that says
    // so), the door opening, the chest's tune, and what the open chest
    // says.
    const std::string played = Read(audio);
    size_t at = 0;
    const struct {
        const char* sound;
        double second;  // of the sound, a quarter second from there
    } heard[] = {{"birds", 0}, {"locked", 0}, {"locked", 1}, {"door", 0}, {"tada", 0}, {"treasure", 0.1}};
    for (const auto& h : heard) {
        const size_t found = e2e::FindSound(played, inst + "/sfx/" + h.sound + ".wav", at, h.second);
        EXPECT_NE(found, std::string::npos)
            << h.sound << " from second " << h.second << " is not in the sound output after sample " << at;
        if (found != std::string::npos)
            at = found;
    }
    // The window's close ended the game with its exit record.
    auto records = [&] {
        const std::string log = Read(inst + "/crash.log");
        size_t n = 0;
        for (size_t at = log.find(" __________________\n| PC QT GMC6 "); at != std::string::npos;
             at = log.find(" __________________\n| PC QT GMC6 ", at + 1))
            n += log.find("Max memory used: ", at) != std::string::npos;
        return n;
    };
    EXPECT_EQ(records(), 1u) << Read(inst + "/crash.log");

    // The second run: the same player, "go on", back in the attic.
    std::vector<std::string> second = {"clock 1000 step 10"};
    second.insert(second.end(), intro.begin(), intro.end());
    second.insert(second.end(), {"wait 50", "text Mia", "key Return", "wait 100", e2e::Click(kGoOn.x, kGoOn.y),
                                 "wait 200", pic("again"), "close"});
    r = e2e::RunUnderScript({"bash", PlayScript(), "start", inst}, second, work.path, ++runs_, Env());
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
    EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
    for (Spot s : {Spot{480, 160}, kLadder})
        same("again", "attic", s);
    same("again", "chest_open", {320, 316}, {300, 280});
    // The key in hand, under the pointer where it clicked "go on" (not
    // centred, as the game was loaded before the attic was entered).
    same("again", "key_item", {kGoOn.x - 1, kGoOn.y - 1}, {kGoOn.x - 25, kGoOn.y - 25});
    same("again", "attic", {320, 240});
    const std::string again = Read(folder + "/save.qsv");
    EXPECT_NE(again.find("CurrentView=Attic"), std::string::npos) << again;
    EXPECT_NE(again.find("ChestOpen=1"), std::string::npos) << again;
    EXPECT_NE(again.find("SelectedInvItem=Key"), std::string::npos) << again;
    // No new game: the list and the player's count stay, and the second
    // exit record follows the first.
    EXPECT_EQ(Read(inst + "/out/Users.ini"), kUsers);
    EXPECT_EQ(Read(folder + "/user.ini"), kUser);
    EXPECT_EQ(records(), 2u) << Read(inst + "/crash.log");
}

}  // namespace
