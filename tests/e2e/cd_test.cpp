// The sample game's installation CD as the content build makes it beside the
// installation (content/make_cd.py, through scripts/play.sh's assemble
// step): setup installs it on a machine that holds things of its own
// (MachineRun), the game starts from the launcher setup made, a new player
// signs in and leaves the garden through the house's door, and the
// uninstaller leaves the machine as it was. A parent who keeps the players'
// files at the removal finds the players and their games again after
// installing anew. The installer's screens are photographed under a real X
// server (Xvfb) and stay in the build folder (artefacts/cd_*.png) for people
// to look at.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/registry.h"
#include "setuprun.h"
#include "support/runprog.h"
#include "support/sandbox.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::SandboxDrives;

// The CD's places on the 640 x 480 display (content/make_cd.py).
constexpr e2e::TPoint2 kNext{540, 445}, kBack{400, 445}, kQuit{90, 445}, kBrowse{520, 275};
constexpr e2e::TPoint2 kPlayNo{200, 310};
constexpr e2e::TPoint2 kGoOn = kNext, kPause = kQuit, kCancel = kBack;
// Where setup draws the folder, and the licence's text field.
struct TArea {
    int left, top, right, bottom;
};
constexpr TArea kDestination{46, 266, 436, 284}, kLicence{44, 156, 574, 368};
// The house's door in the garden (content/make_sample.py's GARDEN_DOOR).
constexpr e2e::TPoint2 kHouseDoor{505, 290};

constexpr char kTarget[] = "C:\\Games\\Marbleby\\";
constexpr char kTargetRel[] = "Games/Marbleby";

std::string Artefact(const std::string& name)
{
    const std::string dir = std::string(TEST_BINARY_DIR) + "/artefacts";
    fs::create_directories(dir);
    return dir + "/" + name;
}

// Pixels of the picture in the area that are dark (ink) rather than the
// white field setup draws on.
int Ink(const e2e::TPixels& pic, const TArea& a)
{
    int n = 0;
    for (int y = a.top; y <= a.bottom && y < pic.height; ++y)
        for (int x = a.left; x <= a.right && x < pic.width; ++x) {
            const uint32_t c = pic.At(x, y);
            n += ((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) < 300;
        }
    return n;
}

// The share of the frame's pixels (in percent) that equal the picture's.
int Same(const e2e::TPixels& frame, const e2e::TPixels& picture)
{
    if (frame.width != picture.width || frame.height != picture.height || frame.px.empty())
        return 0;
    size_t same = 0;
    for (size_t i = 0; i < frame.px.size(); ++i)
        same += frame.px[i] == picture.px[i];
    return static_cast<int>(same * 100 / frame.px.size());
}

class SampleCd : public e2e::MachineRun {
protected:
    // One assembly (the installation and its CD) for the whole suite.
    static void SetUpTestSuite()
    {
        s_work = std::make_unique<testsupport::TempDir>("mbsamplecd");
        const std::string play = fs::canonical(fs::path(TEST_DATA_DIR) / ".." / ".." / "scripts" / "play.sh");
        s_log = s_work->path + "/assemble.txt";
        s_assembled = testsupport::RunProgram({"bash", play, "assemble", TEST_BINARY_DIR, Install()},
                                              {"HOME=" + s_work->path, "XDG_DATA_HOME=" + s_work->path + "/data"},
                                              600000, s_log, true);
    }
    static void TearDownTestSuite() { s_work.reset(); }
    static std::string Install() { return s_work->path + "/Marbleby"; }

    // The CD made for the suite in place of the setup fixture's, as links
    // to its files (nothing writes on a CD drive).
    void SetUp() override
    {
        ASSERT_EQ(s_assembled, 0) << SandboxDrives::Get(s_log);
        MachineRun::SetUp();
        for (const auto& e : fs::directory_iterator(cd.path))
            fs::remove_all(e.path());
        fs::copy(Install() + "-cd", cd.path, fs::copy_options::recursive | fs::copy_options::create_hard_links);
    }

    // The game's own runtime folder, so that its single-instance check
    // meets no other test's game.
    std::vector<std::string> GameEnv() const
    {
        const std::string run = work.path + "/run";
        fs::create_directories(run);
        fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
        return {"XDG_RUNTIME_DIR=" + run};
    }

    static std::unique_ptr<testsupport::TempDir> s_work;
    static std::string s_log;
    static int s_assembled;
};

std::unique_ptr<testsupport::TempDir> SampleCd::s_work;
std::string SampleCd::s_log;
int SampleCd::s_assembled = -1;

TEST_F(SampleCd, InstallsPlaysOneRoomAndUninstallsLeavingTheMachineAsItWas)
{
    const e2e::TSnapshot before = Snapshot();

    // Next through Welcome, License, SelectDir and SelectGroup (the one
    // install type passes SelectWindow); after the copy, No to playing now.
    const std::string next = e2e::Click(kNext.x, kNext.y);
    e2e::TRunResult r = RunSetup({next, next, next, next, e2e::Click(kPlayNo.x, kPlayNo.y)});
    ASSERT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.boxes.empty() && r.unused.empty()) << e2e::Describe(r);
    const std::string installed = sb.Host(kTargetRel);
    for (const char* file : {"Marbleby.exe", "uninst.exe", "sample.qpj", "silence.wav", "zuninst.ini",
                             "SignIn/SignIn.ini", "curs/sign/maincurs.bmp", "Game Interface/Examine/Examine.ini"})
        EXPECT_TRUE(fs::is_regular_file(installed + "/" + file)) << file;
    // The players' folder is the players' own: the first sign-in makes it.
    EXPECT_FALSE(fs::exists(installed + "/out"));
    const auto productPath = ReadIni(sb.Host("Windows/Marbleby.ini"));
    ASSERT_EQ(productPath.size(), 1u);
    EXPECT_EQ(productPath[0].second,
              (std::vector<std::pair<std::string, std::string>>{{"Path", std::string(kTarget) + "Marbleby.exe"}}));
    // The rooms stay on the CD; the configuration reaches them through
    // /CD/, and the installation through /HDD/.
    EXPECT_FALSE(fs::exists(installed + "/pics"));
    const std::string toolIni = SandboxDrives::Get(installed + "/Tool.ini");
    EXPECT_NE(toolIni.find("/CD/ = Trans, D:\\Packs/"), std::string::npos) << toolIni;
    EXPECT_NE(toolIni.find("/HDD/ = Trans, .\\\r\n"), std::string::npos) << toolIni;

    // The game as the menu starts it: the launcher's Exec line in its Path
    // folder. Past the intro a new player signs in and clicks the house's door.
    const std::string link = sb.Host("Users/Start Menu/Programs/Marbleby/Marbleby.desktop");
    ASSERT_TRUE(fs::exists(link));
    EXPECT_TRUE(fs::exists(sb.Host("Users/Desktop/Marbleby.desktop")));
    const std::vector<std::string> exec = e2e::ExecArgs(e2e::EntryValue(link, "Exec"));
    ASSERT_FALSE(exec.empty());
    EXPECT_EQ(e2e::EntryValue(link, "Path"), installed);
    const std::string garden = work.path + "/garden.png", hall = work.path + "/hall.png";
    std::vector<std::string> script = e2e::ThroughTheIntro();  // the intro plays from the CD
    script.insert(script.end(), {"wait 5", "text Anna", "key Return", "wait 10", "picture " + garden,
                                 e2e::Click(kHouseDoor.x, kHouseDoor.y), "wait 10", "picture " + hall, "close"});
    r = e2e::RunUnderScript(exec, script, work.path, 100, GameEnv(), installed);
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.boxes.empty() && r.unused.empty()) << e2e::Describe(r);
    const e2e::TPixels gardenBmp = e2e::ReadBmp8(Install() + "/pics/garden.bmp");
    const e2e::TPixels hallBmp = e2e::ReadBmp8(Install() + "/pics/hall.bmp");
    ASSERT_EQ(gardenBmp.width, 640);
    ASSERT_EQ(hallBmp.width, 640);
    // The rooms as the pak on the CD holds them, but for the sprites (the
    // hall's red door is one) and the pointer over them.
    const e2e::TPixels first = e2e::ReadPng(garden), second = e2e::ReadPng(hall);
    EXPECT_GE(Same(first, gardenBmp), 90);
    EXPECT_GE(Same(second, hallBmp), 80);
    EXPECT_LT(Same(second, gardenBmp), 50);
    EXPECT_EQ(SandboxDrives::Get(installed + "/out/Users.ini"), "[Users]\r\n0=Anna\r\n\r\n");
    EXPECT_TRUE(fs::exists(installed + "/out/0/save.qsv"));
    const std::string log = SandboxDrives::Get(installed + "/crash.log");
    EXPECT_NE(log.find("----> Hall"), std::string::npos) << log;
    EXPECT_EQ(log.find("File Not Found"), std::string::npos) << log;

    // "Remove Marbleby": yes, the folder with the players' files too.
    r = RunEntry({"box OK", "box YES", "box OK"});
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    ASSERT_EQ(r.boxes.size(), 3u) << e2e::Describe(r);
    EXPECT_NE(r.boxes[1].text.find(kTarget), std::string::npos) << r.boxes[1].text;
    EXPECT_EQ(r.boxes[2].text, "Marbleby has been removed.");
    EXPECT_EQ(Left(before), (std::set<std::string>{}));
}

// The parents' round. A player signs in and takes the key from the grass,
// which the game saves at once; the parent removes the game but keeps the
// players' files; installed again, the player is in the list and goes on
// with her game (the key is not back in the grass), and no new player's
// folder is made. Removed with Yes, nothing of hers stays.
TEST_F(SampleCd, KeptPlayersGoOnWithTheirGamesAfterInstallingAgain)
{
    const e2e::TSnapshot before = Snapshot();
    const std::string next = e2e::Click(kNext.x, kNext.y);
    const std::vector<std::string> install = {next, next, next, next, e2e::Click(kPlayNo.x, kPlayNo.y)};
    e2e::TRunResult r = RunSetup(install);
    ASSERT_EQ(r.exitCode, 0) << e2e::Describe(r);
    const std::string installed = sb.Host(kTargetRel);
    int run = 200;
    // The game as the menu's launcher starts it (or, from, as setup starts
    // it after the question, in the CD's folder), on a clock that steps, so
    // the voices end in the run's own time.
    auto play = [&](const std::vector<std::string>& lines, const std::string& from) {
        const std::string link = sb.Host("Users/Start Menu/Programs/Marbleby/Marbleby.desktop");
        const std::vector<std::string> exec = e2e::ExecArgs(e2e::EntryValue(link, "Exec"));
        std::vector<std::string> script = {"clock 1000 step 10"};
        const std::vector<std::string> intro = e2e::ThroughTheIntro();
        script.insert(script.end(), intro.begin(), intro.end());
        script.insert(script.end(), lines.begin(), lines.end());
        script.push_back("close");
        return e2e::RunUnderScript(exec, script, work.path, ++run, GameEnv(), from);
    };
    auto pic = [&](const std::string& name) { return work.path + "/" + name + ".png"; };
    const e2e::TPixels garden = e2e::ReadBmp8(Install() + "/pics/garden.bmp"), key = e2e::ReadBmp8(Install() + "/pics/key.bmp");
    ASSERT_EQ(garden.width, 640);
    ASSERT_GT(key.width, 6);
    // A pixel of the key where it lies in the grass (content/make_sample.py's
    // KEY_POS), which differs from the grass beneath it.
    constexpr int kx = 206, ky = 395;
    ASSERT_NE(key.At(kx - 200, ky - 380), garden.At(kx, ky));

    r = play({"wait 50", "text Mia", "key Return", "wait 200", "picture " + pic("first"), e2e::Click(230, 395),
              "wait 200"},
             cd.path);
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.boxes.empty() && r.unused.empty()) << e2e::Describe(r);
    EXPECT_EQ(e2e::ReadPng(pic("first")).At(kx, ky), key.At(kx - 200, ky - 380));
    const std::string users = "[Users]\r\n0=Mia\r\n\r\n";
    EXPECT_EQ(SandboxDrives::Get(installed + "/out/Users.ini"), users);
    const std::string saved = SandboxDrives::Get(installed + "/out/0/save.qsv");
    EXPECT_NE(saved.find("KeyTaken=1"), std::string::npos) << saved;

    // Removed, the players' files kept: nothing but them stays, and nothing
    // says any longer that the game is installed.
    r = RunEntry({"box OK", "box NO", "box OK"});
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    ASSERT_EQ(r.boxes.size(), 3u) << e2e::Describe(r);
    EXPECT_NE(r.boxes[1].text.find("players' saved games"), std::string::npos) << r.boxes[1].text;
    // (and the list that says setup made their folder, for the next removal)
    for (const std::string& left : Left(before))
        EXPECT_TRUE(left == "+ C/Games/Marbleby" || left == "+ C/Games/Marbleby/crash.log" ||
                    left == "+ C/Games/Marbleby/zuninst.ini" || left.rfind("+ C/Games/Marbleby/out", 0) == 0)
            << left;
    EXPECT_FALSE(fs::exists(sb.Host("Windows/Marbleby.ini")));
    EXPECT_FALSE(fs::exists(installed + "/Marbleby.exe"));
    EXPECT_EQ(SandboxDrives::Get(installed + "/out/Users.ini"), users);
    EXPECT_EQ(SandboxDrives::Get(installed + "/out/0/save.qsv"), saved);

    // Installed again over what was kept: the list stays the players'.
    r = RunSetup(install);
    ASSERT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.boxes.empty() && r.unused.empty()) << e2e::Describe(r);
    EXPECT_EQ(SandboxDrives::Get(installed + "/out/Users.ini"), users);
    const std::string games = SandboxDrives::Get(installed + "/out/0/user.ini");

    // Mia is listed (typing her name selects her), has a saved game and
    // goes on with it: the key stays taken.
    r = play({"wait 50", "text Mia", "key Return", "wait 100", e2e::Click(400, 284), "wait 200",
              "picture " + pic("again")},
             installed);
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.boxes.empty() && r.unused.empty()) << e2e::Describe(r);
    EXPECT_EQ(e2e::ReadPng(pic("again")).At(kx, ky), garden.At(kx, ky));
    EXPECT_EQ(SandboxDrives::Get(installed + "/out/Users.ini"), users);
    EXPECT_FALSE(fs::exists(installed + "/out/1"));
    EXPECT_EQ(SandboxDrives::Get(installed + "/out/0/user.ini"), games);  // no new game
    EXPECT_NE(SandboxDrives::Get(installed + "/out/0/save.qsv").find("KeyTaken=1"), std::string::npos);

    // Removed with the players' files: nothing of hers stays.
    r = RunEntry({"box OK", "box YES", "box OK"});
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_EQ(Left(before), (std::set<std::string>{}));
}

// An installation from an earlier CD listed the players' list among its
// files. Installing again does not carry that entry into the new list, and
// a removal that keeps the players' files keeps every file of their folder,
// also one a list names.
TEST_F(SampleCd, AnEarlierListOfThePlayersFilesIsNeitherCarriedNorRemoved)
{
    const e2e::TSnapshot before = Snapshot();
    const std::string next = e2e::Click(kNext.x, kNext.y);
    const std::vector<std::string> install = {next, next, next, next, e2e::Click(kPlayNo.x, kPlayNo.y)};
    ASSERT_EQ(RunSetup(install).exitCode, 0);
    const std::string installed = sb.Host(kTargetRel);
    const std::string users = "[Users]\r\n0=Mia\r\n\r\n";
    sb.Put(std::string(kTargetRel) + "/out/Users.ini", users);
    sb.Put(std::string(kTargetRel) + "/out/0/save.qsv", "Mia's game");
    auto listPlayers = [&] {
        std::string list = SandboxDrives::Get(installed + "/zuninst.ini");
        const size_t at = list.find("[FILES]\r\n");
        ASSERT_NE(at, std::string::npos) << list;
        list.insert(at + 9, "90 = C:\\Games\\Marbleby\\out\\Users.ini\r\n91 = C:\\Games\\Marbleby\\out\\0\\save.qsv\r\n");
        sb.Put(std::string(kTargetRel) + "/zuninst.ini", list);
    };
    listPlayers();

    e2e::TRunResult r = RunSetup(install);
    ASSERT_EQ(r.exitCode, 0) << e2e::Describe(r);
    const std::string list = SandboxDrives::Get(installed + "/zuninst.ini");
    // The players' folder is named once, as such, and no file in it is listed.
    const std::string players = "PLAYERS = C:\\Games\\Marbleby";
    const size_t at = list.find(players + "\\out\\\r\n");
    ASSERT_NE(at, std::string::npos) << list;
    EXPECT_EQ(list.find("\\out\\"), at + players.size()) << list;

    // A list that names them all the same (one merged before setup knew).
    listPlayers();
    r = RunEntry({"box OK", "box NO", "box OK"});
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_EQ(SandboxDrives::Get(installed + "/out/Users.ini"), users);
    EXPECT_EQ(SandboxDrives::Get(installed + "/out/0/save.qsv"), "Mia's game");
    for (const std::string& left : Left(before))
        EXPECT_TRUE(left == "+ C/Games/Marbleby" || left == "+ C/Games/Marbleby/zuninst.ini" ||
                    left.rfind("+ C/Games/Marbleby/out", 0) == 0)
            << left;
}

// Setup killed while "Ready! Shall we play?" waits for an answer: every
// file the game needs to start was written before the question, so the
// installation left plays from its launcher, and the uninstaller removes it
// all.
TEST_F(SampleCd, KilledAtTheQuestionAfterTheCopyTheGamePlays)
{
    const e2e::TSnapshot before = Snapshot();
    const std::string next = e2e::Click(kNext.x, kNext.y);
    const std::string ready = work.path + "/ready.png";
    e2e::SetupRun::TStarted run = StartSetup({next, next, next, next, "picture " + ready});
    ASSERT_TRUE(e2e::AwaitFile(ready));
    run.child->Kill();
    const std::string installed = sb.Host(kTargetRel);
    const std::string toolIni = SandboxDrives::Get(installed + "/Tool.ini");
    EXPECT_NE(toolIni.find("/CD/ = Trans, D:\\Packs/"), std::string::npos) << toolIni;
    EXPECT_EQ(ReadIni(sb.Host("Windows/Marbleby.ini")).size(), 1u);

    // The menu's launcher starts the game, which goes through its intro to
    // the sign-in without a box.
    const std::string link = sb.Host("Users/Start Menu/Programs/Marbleby/Marbleby.desktop");
    ASSERT_TRUE(fs::exists(link));
    std::vector<std::string> script = e2e::ThroughTheIntro();
    const std::string signIn = work.path + "/signin.png";
    script.insert(script.end(), {"wait 5", "picture " + signIn, "close"});
    e2e::TRunResult r = e2e::RunUnderScript(e2e::ExecArgs(e2e::EntryValue(link, "Exec")), script, work.path, 300,
                                            GameEnv(), installed);
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
    EXPECT_TRUE(fs::exists(signIn));

    r = RunEntry({"box OK", "box YES", "box OK"});
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_EQ(Left(before), (std::set<std::string>{}));
}

// A new user's machine: no launchers' folders, no desktop folder, no
// registry store. After the CD is installed and removed the drives, the
// registry's folder and the places of the launchers hold what they held
// before.
TEST_F(SampleCd, ANewUserInstallsAndRemovesItLeavingNothing)
{
    fs::remove_all(sb.Host("Users"));
    ASSERT_EQ(PlatRegDeleteKey("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other",
                               true),
              PLATERR_NONE);
    const std::string registryDir = fs::path(PlatRegistryStore()).parent_path();
    auto inRegistryDir = [&registryDir] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(registryDir))
            names.push_back(e.path().filename().string() + " " + SandboxDrives::Get(e.path().string()));
        return names;
    };
    ASSERT_EQ(inRegistryDir(), std::vector<std::string>{});
    const e2e::TSnapshot before = Snapshot();

    const std::string next = e2e::Click(kNext.x, kNext.y);
    e2e::TRunResult r = RunSetup({next, next, next, next, e2e::Click(kPlayNo.x, kPlayNo.y)});
    ASSERT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(fs::exists(sb.Host("Users/Start Menu/Programs/Marbleby/Marbleby.desktop")));
    EXPECT_TRUE(fs::exists(sb.Host("Users/Desktop/Marbleby.desktop")));
    EXPECT_FALSE(fs::is_empty(registryDir));

    r = RunEntry({"box OK", "box YES", "box OK"});
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_EQ(r.boxes.back().text, "Marbleby has been removed.") << e2e::Describe(r);
    EXPECT_EQ(Left(before), (std::set<std::string>{}));
    EXPECT_FALSE(fs::exists(sb.Host("Users")));
    EXPECT_EQ(inRegistryDir(), std::vector<std::string>{});
}

// Every file and folder below a host folder: a file's bytes, and for each
// its inode and time of change, so that a file written anew with the same
// bytes counts as written.
std::map<std::string, std::string> FolderBytes(const std::string& folder)
{
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        EXPECT_EQ(lstat(e.path().c_str(), &st), 0) << e.path();
        out[fs::relative(e.path(), folder).string()] =
            (e.is_regular_file() ? SandboxDrives::Get(e.path().string()) : std::string("<folder>")) + " inode " +
            std::to_string(st.st_ino) + " changed " + std::to_string(st.st_ctim.tv_sec) + "." +
            std::to_string(st.st_ctim.tv_nsec);
    }
    return out;
}

// A copy of the CD on a disk that may be written (D: a fixed drive): its
// install.ini names every file with its size, and setup writes nothing on
// it, neither when it quits at Welcome ("Click Quit to stop; then nothing is
// changed.") nor in a whole installation, which copies every file whole.
TEST_F(SampleCd, AWritableCopyOfTheCdIsNeverWritten)
{
    for (const auto& e : fs::directory_iterator(cd.path))
        fs::remove_all(e.path());
    fs::copy(Install() + "-cd", cd.path, fs::copy_options::recursive);
    std::string drives = std::getenv("PLAT_DRIVES");
    const size_t at = drives.find(":cdrom");
    ASSERT_NE(at, std::string::npos) << drives;
    drives.replace(at, 6, ":fixed");
    environment = {"PLAT_DRIVES=" + drives};

    std::vector<std::pair<std::string, std::string>> listed;  // source, destination
    std::istringstream ini(SandboxDrives::Get(cd.path + "/install.ini"));
    bool inList = false;
    for (std::string line; std::getline(ini, line);) {
        if (!line.empty() && line[0] == '[') {
            inList = line == "[CD1.Common]\r";
            continue;
        }
        if (!inList)
            continue;
        // 1.f00 = "sample.qpj" "USERDEFINED\" "123456": the quoted parts.
        std::vector<std::string> parts;
        for (size_t open = line.find('"'); open != std::string::npos; open = line.find('"', open + 1)) {
            const size_t close = line.find('"', open + 1);
            ASSERT_NE(close, std::string::npos) << line;
            parts.push_back(line.substr(open + 1, close - open - 1));
            open = close;
        }
        ASSERT_EQ(parts.size(), 3u) << "an entry without its size: " << line;
        std::string host = parts[0];
        std::replace(host.begin(), host.end(), '\\', '/');
        EXPECT_EQ(std::to_string(fs::file_size(cd.path + "/" + host)), parts[2]) << line;
        listed.emplace_back(host, parts[1]);
    }
    EXPECT_GT(listed.size(), 20u);

    const std::map<std::string, std::string> cdBefore = FolderBytes(cd.path);
    const e2e::TSnapshot before = Snapshot();
    e2e::TRunResult r = RunSetup({e2e::Click(kQuit.x, kQuit.y), e2e::Click(kQuit.x, kQuit.y)});
    EXPECT_EQ(r.exitCode, 1) << e2e::Describe(r);
    EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
    EXPECT_TRUE(FolderBytes(cd.path) == cdBefore) << "setup wrote on the CD when it quit";
    EXPECT_EQ(Left(before), std::set<std::string>{});

    const std::string next = e2e::Click(kNext.x, kNext.y);
    r = RunSetup({next, next, next, next, e2e::Click(kPlayNo.x, kPlayNo.y)});
    ASSERT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(FolderBytes(cd.path) == cdBefore) << "setup wrote on the CD as it installed";
    // Each file as the CD holds it (the configuration is setup's own).
    const std::string installed = sb.Host(kTargetRel);
    for (const auto& [source, destination] : listed) {
        if (source == "Tool.ini")
            continue;
        const std::string name = source.substr(source.find_last_of('/') + 1);
        std::string folder = destination.substr(std::string("USERDEFINED\\").size());
        std::replace(folder.begin(), folder.end(), '\\', '/');
        EXPECT_EQ(SandboxDrives::Get(installed + "/" + folder + name), SandboxDrives::Get(cd.path + "/" + source))
            << source;
    }
}

// The share (in percent) of the pixels in the area that two pictures have
// alike.
int SameIn(const e2e::TPixels& a, const e2e::TPixels& b, const TArea& r)
{
    if (a.width != 640 || b.width != 640)
        return 0;
    int same = 0, all = 0;
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x) {
            same += a.At(x, y) == b.At(x, y);
            ++all;
        }
    return same * 100 / all;
}

// CDs made with another game's name (content/make_cd.py --name) from the
// sample's installation name that game on every screen, in the licence, on
// the intro's sign and under its title, and in the credits the installed
// game plays as it ends, in words that fit any game. Two names' screens
// differ where the name stands and show the same words below it; the
// sample's words are not on them. The pictures stay in the build folder
// (artefacts/cdname_*.png).
TEST_F(SampleCd, ACdOfAnotherNameNamesItsGameOnEveryScreenItsLicenceAndItsCredits)
{
    const std::string repo = fs::canonical(fs::path(TEST_DATA_DIR) / ".." / "..").string();
    const char* screens[] = {"welcome", "selectdir", "selectgroup", "exit"};
    const std::string next = e2e::Click(kNext.x, kNext.y), quit = e2e::Click(kQuit.x, kQuit.y);
    // The CD of the name (the sample's own for ""), its screens photographed
    // by a setup run that goes through them and stops.
    auto photograph = [&](const std::string& name) {
        const std::string tag = name.empty() ? "Sample" : name;
        std::string from = Install() + "-cd";
        if (!name.empty()) {
            from = work.path + "/" + name + "-cd";
            const std::string log = work.path + "/make_" + name + ".txt";
            EXPECT_EQ(testsupport::RunProgram({"python3", repo + "/content/make_cd.py", TEST_BINARY_DIR, Install(),
                                               from, "--name", name},
                                              {}, 600000, log, true),
                      0)
                << SandboxDrives::Get(log);
        }
        for (const auto& e : fs::directory_iterator(cd.path))
            fs::remove_all(e.path());
        fs::copy(from, cd.path, fs::copy_options::recursive | fs::copy_options::create_hard_links);
        auto shot = [&](const char* screen) { return "picture " + Artefact("cdname_" + tag + "_" + screen + ".png"); };
        const e2e::TRunResult r = RunSetup({shot("welcome"), next, next, shot("selectdir"), next, shot("selectgroup"),
                                            quit, shot("exit"), quit});
        EXPECT_EQ(r.exitCode, 1) << e2e::Describe(r);
        EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
        std::map<std::string, e2e::TPixels> out;
        for (const char* screen : screens)
            out[screen] = e2e::ReadPng(Artefact("cdname_" + tag + "_" + screen + ".png"));
        return out;
    };
    auto sample = photograph(""), meadow = photograph("Meadow"), pond = photograph("Pond");
    // The game's name in the sky, what the game is below it, and the
    // screen's title (which holds the name on SelectDir).
    constexpr TArea kName{20, 10, 540, 62}, kAbout{20, 66, 540, 90}, kTitle{30, 110, 620, 145};
    for (const char* screen : screens) {
        SCOPED_TRACE(screen);
        EXPECT_LT(SameIn(meadow[screen], pond[screen], kName), 95) << "the name is not the CD's";
        EXPECT_LT(SameIn(meadow[screen], sample[screen], kName), 95) << "the sample's name";
        EXPECT_GE(SameIn(meadow[screen], pond[screen], kAbout), 98) << "words that fit any game";
        EXPECT_LT(SameIn(meadow[screen], sample[screen], kAbout), 95) << "the sample's words";
    }
    EXPECT_LT(SameIn(meadow["selectdir"], pond["selectdir"], kTitle), 98) << "\"Where shall Meadow go?\"";
    EXPECT_GE(SameIn(meadow["selectgroup"], pond["selectgroup"], kTitle), 98) << "\"Where in the menu?\"";

    const std::string licence = SandboxDrives::Get(work.path + "/Meadow-cd/license.txt");
    EXPECT_EQ(licence.rfind("Meadow\r\n", 0), 0u) << licence;
    for (const char* sampleWords : {"Marbleby", "sample", "little house"})
        EXPECT_EQ(licence.find(sampleWords), std::string::npos) << sampleWords << " in " << licence;
    EXPECT_EQ(SandboxDrives::Get(work.path + "/Meadow-cd/install.ini").find("Marbleby"), std::string::npos);

    // Installed from the CD on D: (Pond's, photographed last), the game
    // plays its intro and, as it ends, its credits from the CD: Pond's, not
    // the sample's, which the sample's CD installed beside it plays. The
    // intro's maker's sign and its garden are photographed at their first
    // frames, the credits at theirs.
    int run = 300;
    const char* shown[] = {"sign", "garden", "credits"};
    auto play = [&](const std::string& name) {
        const e2e::TRunResult installed = RunSetup({next, next, next, next, e2e::Click(kPlayNo.x, kPlayNo.y)});
        EXPECT_EQ(installed.exitCode, 0) << e2e::Describe(installed);
        const std::string link = sb.Host("Users/Start Menu/Programs/" + name + "/" + name + ".desktop");
        EXPECT_TRUE(fs::exists(link)) << link;
        auto picture = [&](const char* what) { return Artefact("cdname_" + name + "_" + what + ".png"); };
        // Escape ends the sign, jumps to the garden's "Let's play!" and ends
        // it; signed in, the "BYE" sign in the garden ends the game.
        const std::vector<std::string> script = {
            "clock 1000 step 20", "wait 5",     "picture " + picture("sign"), "key Escape", "wait 5",
            "picture " + picture("garden"), "key Escape", "wait 5", "key Escape", "wait 5", "wait 5", "text Anna",
            "key Return", "wait 20", e2e::Click(596, 30), "wait 30", "picture " + picture("credits")};
        const e2e::TRunResult played = e2e::RunUnderScript(e2e::ExecArgs(e2e::EntryValue(link, "Exec")), script,
                                                           work.path, ++run, GameEnv(), sb.Host("Games/" + name));
        EXPECT_EQ(played.exitCode, 0) << e2e::Describe(played);
        EXPECT_TRUE(played.boxes.empty() && played.unused.empty()) << e2e::Describe(played);
        std::map<std::string, e2e::TPixels> out;
        for (const char* what : shown) {
            out[what] = e2e::ReadPng(picture(what));
            EXPECT_EQ(out[what].width, 640) << picture(what);
        }
        return out;
    };
    auto pondPlayed = play("Pond");
    for (const auto& e : fs::directory_iterator(cd.path))
        fs::remove_all(e.path());
    fs::copy(Install() + "-cd", cd.path, fs::copy_options::recursive | fs::copy_options::create_hard_links);
    auto samplePlayed = play("Marbleby");
    // The sign: the same marble, the game's name and words that fit any
    // game below it in place of the sample's "MARBLEBY GAMES".
    const e2e::TPixels &pondSign = pondPlayed["sign"], &sampleSign = samplePlayed["sign"];
    EXPECT_GE(SameIn(pondSign, sampleSign, TArea{0, 0, 639, 280}), 98) << "the marble";
    EXPECT_LT(SameIn(pondSign, sampleSign, TArea{20, 290, 620, 360}), 90) << "the game's name";
    EXPECT_LT(SameIn(pondSign, sampleSign, TArea{20, 385, 620, 430}), 95) << "\"A GAME TO PLAY\"";
    // The garden: the same picture, the game's name as its title in place
    // of "THE LITTLE HOUSE".
    const e2e::TPixels &pondGarden = pondPlayed["garden"], &sampleGarden = samplePlayed["garden"];
    EXPECT_GE(SameIn(pondGarden, sampleGarden, TArea{0, 0, 639, 360}), 98) << "the garden";
    EXPECT_LT(SameIn(pondGarden, sampleGarden, TArea{20, 375, 620, 420}), 95) << "the title";
    // The credits: both are the credits' page; their lines differ.
    const e2e::TPixels &pondCredits = pondPlayed["credits"], &sampleCredits = samplePlayed["credits"];
    EXPECT_EQ(pondCredits.At(5, 15), sampleCredits.At(5, 15));
    EXPECT_GE(SameIn(pondCredits, sampleCredits, TArea{0, 420, 639, 479}), 98);
    EXPECT_LT(SameIn(pondCredits, sampleCredits, TArea{20, 85, 620, 145}), 90) << "the sample's name";
    EXPECT_LT(SameIn(pondCredits, sampleCredits, TArea{20, 190, 620, 250}), 90) << "the game's name";
}

// Every screen of the CD under a real X server: Welcome, License, SelectDir,
// Browse (cancelled), SelectGroup, the Exit screen of a pause during the
// copy (then on again) and the question after it. The texts setup draws (the
// licence, the folder) are ink on their white fields; the pictures are kept.
TEST_F(SampleCd, ScreensUnderXvfb)
{
    const bool x = testsupport::OnPath("xvfb-run");
    if (x) {
        wrapper = {"xvfb-run", "-a", "-s", "-screen 0 640x480x24"};
        // SDL's X11 video opens the session bus, and libdbus keeps a buffer
        // to the end.
        const std::string suppressions = work.path + "/lsan.txt";
        std::ofstream(suppressions) << "leak:libdbus-1.so\n";
        environment = {"SDL_VIDEODRIVER=x11", "LSAN_OPTIONS=suppressions=" + suppressions};
    } else {
        std::printf("xvfb-run is missing (Debian package xvfb): the screens are taken headless\n");
    }
    const char* names[] = {"welcome", "license", "selectdir", "browse", "selectgroup", "exit", "ready"};
    for (const char* n : names)
        fs::remove(Artefact(std::string("cd_") + n + ".png"));
    auto shot = [](const char* name) { return "picture " + Artefact(std::string("cd_") + name + ".png"); };
    const e2e::TRunResult r =
        RunSetup({shot("welcome"), e2e::Click(kNext.x, kNext.y), shot("license"), e2e::Click(kNext.x, kNext.y),
                  shot("selectdir"), e2e::Click(kBrowse.x, kBrowse.y), shot("browse"), e2e::Click(kCancel.x, kCancel.y),
                  e2e::Click(kNext.x, kNext.y), shot("selectgroup"), e2e::Click(kNext.x, kNext.y), "busy 1",
                  e2e::Click(kPause.x, kPause.y), shot("exit"), e2e::Click(kGoOn.x, kGoOn.y), shot("ready"),
                  e2e::Click(kPlayNo.x, kPlayNo.y)});
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.boxes.empty() && r.unused.empty()) << e2e::Describe(r);
    for (const char* n : names)
        EXPECT_EQ(e2e::PngSize(Artefact(std::string("cd_") + n + ".png")), std::make_pair(640, 480)) << n;
    EXPECT_GT(Ink(e2e::ReadPng(Artefact("cd_license.png")), kLicence), 400);
    EXPECT_GT(Ink(e2e::ReadPng(Artefact("cd_selectdir.png")), kDestination), 100);
}

}  // namespace
