// The installer as a user meets it: the real setup program on the fixture CD.
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "platform/hostpath.h"
#include "platform/registry.h"
#include "setuprun.h"
#include "support/runprog.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using e2e::SetupRun;
using testsupport::SandboxDrives;

unsigned Mode(const std::string& host)
{
    struct stat st {};
    return stat(host.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string Click(e2e::TPoint2 p) { return "click " + std::to_string(p.x) + " " + std::to_string(p.y); }

std::set<std::string> DiffSet(const e2e::TSnapshot& a, const e2e::TSnapshot& b)
{
    const auto d = e2e::Diff(a, b);
    return {d.begin(), d.end()};
}

// The machine has its Windows folder with the system folder in it.
class Setup : public SetupRun {
protected:
    void SetUp() override { fs::create_directories(sb.Host("Windows/SYSTEM")); }
};

TEST_F(Setup, InstallsTheCd)
{
    const e2e::TSnapshot before = Snapshot();
    const e2e::TRunResult r = RunSetup(InstallClicks(e2e::kYes));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // No box, and every click went where it was meant to.
    EXPECT_TRUE(r.boxes.empty() && r.unused.empty()) << e2e::Describe(r);

    // Every file as it is on the CD, execute bits included.
    const std::pair<const char*, const char*> files[] = {
        {"Marbleby.exe", "Marbleby.exe"}, {"uninst.exe", "uninst.exe"},         {"notes.txt", "notes.txt"},
        {"data/empty.dat", "Data/empty.dat"}, {"data/big.dat", "Data/big.dat"}, {"data/even.dat", "Data/even.dat"},
    };
    for (const auto& [cdRel, installRel] : files) {
        SCOPED_TRACE(installRel);
        const std::string installed = InstallHost(installRel);
        ASSERT_TRUE(fs::is_regular_file(installed));
        EXPECT_EQ(fs::file_size(installed), fs::file_size(CdHost(cdRel)));
        EXPECT_TRUE(SandboxDrives::Get(installed) == SandboxDrives::Get(CdHost(cdRel)));
        EXPECT_EQ(Mode(installed) & 0111, Mode(CdHost(cdRel)) & 0111);
        EXPECT_EQ(Mode(installed) & 0600, 0600u);
    }

    // The uninstaller's list, in copy order (the uninstaller first, so that
    // the entry naming it can be made early; then the keys' order) and the
    // product-path ini written after the copy, then the shortcuts, the
    // messages, the folder with the number of its folders setup made
    // (C:\Games too) and the registry key.
    const std::string dir = e2e::kInstallDir;
    const std::string zuninst =
        "[FILES]\r\n0 = " + dir + "uninst.exe\r\n1 = " + dir + "Data\\big.dat\r\n2 = " + dir +
        "Data\\even.dat\r\n3 = " + dir + "Marbleby.exe\r\n4 = " + dir + "notes.txt\r\n5 = " + dir +
        "Tool.ini\r\n6 = " + dir + "Data\\empty.dat\r\n7 = C:\\Windows\\Marbleby.ini\r\n"
        "\r\n[SHORTCUTS]\r\n"
        "0 = \"0\" \"Marbleby\" \"0\" \"0\" \"" + dir + "Marbleby.exe\" \"" + dir + "\" \"Marbleby\" \"0\" \"0\" \"1\"\r\n"
        "1 = \"0\" \"Remove Marbleby\" \"0\" \"0\" \"" + dir + "uninst.exe\" \"0\" \"Marbleby\" \"0\" \"0\" \"0\"\r\n"
        "\r\n[Uninstall]\r\n"
        "ASKFORUNINSTALL = \"Remove Marbleby and all of its parts?\" \"Marbleby Uninstall\"\r\n"
        "UNINSTALLNOTCOMPLEATED = \"Marbleby was not removed.\" \"Marbleby Uninstall\"\r\n"
        "REMOVEDIRECTORY = \"The folder %s still holds files. Remove them too?\" \"Marbleby Uninstall\"\r\n"
        "CANNOTREMOVESHORTCUT = \"Cannot remove the shortcut %s.\" \"Marbleby Uninstall\"\r\n"
        "UNINSTALLCOMPLEATED = \"Marbleby has been removed.\" \"Marbleby Uninstall\"\r\n"
        "ERRORNOTSECTION = \"Missing in zuninst.ini: %s\" \"Marbleby Uninstall\"\r\n"
        "\r\n[DESTINATION]\r\nTARGET = " + dir + "\r\nMADE = 2\r\n"
        "\r\n[REGISTER]\r\nKEYNAME = Marbleby\r\n";
    EXPECT_EQ(SandboxDrives::Get(InstallHost("zuninst.ini")), zuninst);

    // The engine configuration: the template with the CD, the installation
    // and the speed test's figures set; its comment and other keys kept.
    const std::string tool = SandboxDrives::Get(InstallHost("Tool.ini"));
    EXPECT_NE(tool.find("; Marbleby's engine configuration"), std::string::npos) << tool;
    std::map<std::string, std::string> entries;
    for (const auto& [section, keys] : ReadIni(InstallHost("Tool.ini")))
        for (const auto& [k, v] : keys)
            entries[section + "." + k] = v;
    EXPECT_EQ(entries["FS./CD/"], "Trans, D:\\Packs/") << tool;
    // The installation by its place relative to the game's own folder.
    EXPECT_EQ(entries["FS./HDD/"], "Trans, .\\") << tool;
    EXPECT_EQ(entries["main.autorun"], "SignIn") << tool;
    EXPECT_EQ(entries["main.Slow"], "0") << tool;
    EXPECT_EQ(entries.count("main.AnimReadLimit"), 0u) << tool;
    for (const char* key : {"main.CDSpeed", "main.CPUSpeed"}) {
        EXPECT_FALSE(entries[key].empty()) << key << "\n" << tool;
        EXPECT_EQ(entries[key].find_first_not_of("0123456789"), std::string::npos) << key << "\n" << tool;
    }

    // The product-path ini that autorun.ini names.
    const SetupRun::TIniSections productPath = {{"Marbleby", {{"Path", dir + "Marbleby.exe"}}}};
    EXPECT_EQ(ReadIni(sb.Host("Windows/Marbleby.ini")), productPath);

    // The uninstall entry: the program's path quoted, as it holds a blank.
    std::string value;
    EXPECT_EQ(PlatRegGetValue(e2e::kUninstallKey, "DisplayName", &value), PLATERR_NONE);
    EXPECT_EQ(value, "Marbleby");
    EXPECT_EQ(PlatRegGetValue(e2e::kUninstallKey, "UninstallString", &value), PLATERR_NONE);
    EXPECT_EQ(value, "\"" + dir + "uninst.exe\" " + dir);

    // Links in the group, one of them on the desktop too.
    for (const char* link : {"Users/Start Menu/Programs/Marbleby/Marbleby.desktop",
                             "Users/Start Menu/Programs/Marbleby/Remove Marbleby.desktop",
                             "Users/Desktop/Marbleby.desktop"}) {
        const std::string text = SandboxDrives::Get(sb.Host(link));
        EXPECT_NE(text.find("\nName="), std::string::npos) << link << "\n" << text;
        EXPECT_NE(text.find(std::string(link).find("Remove") == std::string::npos ? "Marbleby.exe" : "uninst.exe"),
                  std::string::npos)
            << link << "\n" << text;
    }

    // The game the question started after setup had ended took the lock.
    EXPECT_EQ(ProbeReport(), "cmdline \nlock taken\n");

    // Nothing else changed anywhere, and the CD least of all.
    const std::set<std::string> expected = {
        "+ C/Games",
        "+ C/Games/Marble Game",
        "+ C/Games/Marble Game/Data",
        "+ C/Games/Marble Game/Data/big.dat",
        "+ C/Games/Marble Game/Data/empty.dat",
        "+ C/Games/Marble Game/Data/even.dat",
        "+ C/Games/Marble Game/Marbleby.exe",
        "+ C/Games/Marble Game/Tool.ini",
        "+ C/Games/Marble Game/notes.txt",
        "+ C/Games/Marble Game/uninst.exe",
        "+ C/Games/Marble Game/zuninst.ini",
        "+ C/Users/Desktop/Marbleby.desktop",
        "+ C/Users/Start Menu/Programs/Marbleby",
        "+ C/Users/Start Menu/Programs/Marbleby/Marbleby.desktop",
        "+ C/Users/Start Menu/Programs/Marbleby/Remove Marbleby.desktop",
        "+ C/Windows/Marbleby.ini",
        "+ REG HKEY_LOCAL_MACHINE\\Software",
        "+ REG HKEY_LOCAL_MACHINE\\Software\\Microsoft",
        "+ REG HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows",
        "+ REG HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion",
        "+ REG HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
        "+ REG " + std::string(e2e::kUninstallKey),
        "+ REG " + std::string(e2e::kUninstallKey) + "|DisplayName",
        "+ REG " + std::string(e2e::kUninstallKey) + "|UninstallString",
    };
    EXPECT_EQ(DiffSet(before, Snapshot()), expected);
}

TEST_F(Setup, QuittingOnWelcomeLeavesTheMachineAsItWas)
{
    const e2e::TSnapshot before = Snapshot();
    // Quit, then Exit on the screen that asks.
    const e2e::TRunResult r = RunSetup({Click(e2e::kQuit), Click(e2e::kExit), "box OK"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    ASSERT_EQ(r.boxes.size(), 1u) << e2e::Describe(r);
    EXPECT_EQ(r.boxes[0].answer, "OK");
    EXPECT_EQ(r.boxes[0].caption, "Setup");
    EXPECT_EQ(r.boxes[0].text, "Install is not completed.");
    EXPECT_TRUE(r.unused.empty());
    EXPECT_EQ(e2e::Diff(before, Snapshot()), std::vector<std::string>{});
}

// Quit on Welcome leaves no folder behind, also none that setup's own start
// made: the Windows folder of its lock under a map that names a missing one,
// and, without a map, the private data folder with its C: and Windows
// folders. Folders that were there before stay.
TEST_F(Setup, QuittingOnWelcomeLeavesNoFolderItMade)
{
    const std::vector<std::string> quit = {"mode 640 480 32", "clock 1000000 step 600", Click(e2e::kQuit),
                                           Click(e2e::kExit), "box OK"};
    // A map whose Windows folder is not there yet, in a folder that is.
    fs::remove_all(sb.Host("Windows"));
    fs::create_directories(sb.Host("Mine"));
    const e2e::TSnapshot before = Snapshot();
    environment = {"PLAT_WINDIR=" + sb.Host("Mine/Windows")};
    e2e::TRunResult r = RunSetup({Click(e2e::kQuit), Click(e2e::kExit), "box OK"});
    EXPECT_EQ(r.exitCode, 1) << e2e::Describe(r);
    EXPECT_EQ(e2e::Diff(before, Snapshot()), std::vector<std::string>{});

    // No map: the CD through the host's root.
    const std::string data = work.path + "/data";
    fs::create_directories(data);
    r = e2e::RunUnderScript({testsupport::BuiltProgram("apps/setup"), PlatHostToZ(cd.path) + "\\"}, quit, work.path,
                            900, {"PLAT_DRIVES=", "PLAT_WINDIR=", "XDG_DATA_HOME=" + data}, cd.path);
    EXPECT_EQ(r.exitCode, 1) << e2e::Describe(r);
    EXPECT_EQ(r.boxes.size(), 1u) << e2e::Describe(r);
    EXPECT_TRUE(fs::is_empty(data)) << fs::directory_iterator(data)->path();
}

// Without a map an installation and its removal leave no folder: the
// private data folder with its C: and Windows folders, which setup made for
// the installation, go with the rest. So they do when a first removal kept
// the players' files, and with them those folders, and a second
// installation into the same folder found them there.
TEST_F(Setup, WithoutAMapARemovalLeavesNoFolderSetupMade)
{
    const std::string data = work.path + "/data";
    fs::create_directories(data);
    const std::vector<std::string> env = {"PLAT_DRIVES=", "PLAT_WINDIR=", "XDG_DATA_HOME=" + data};
    std::vector<std::string> script = {"mode 640 480 32", "clock 1000000 step 600", "cpu 300",
                                       "disk C 1000000000 4096"};
    for (const std::string& line : InstallClicks(e2e::kNo))
        script.push_back(line);
    const std::string drive = data + "/Marbleby/drive_c";
    const std::string installed = drive + "/Games/Marble Game";
    int run = 900;
    auto install = [&] {
        const e2e::TRunResult r = e2e::RunUnderScript(
            {testsupport::BuiltProgram("apps/setup"), PlatHostToZ(cd.path) + "\\"}, script, work.path, ++run, env, cd.path);
        EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
        EXPECT_TRUE(fs::exists(installed + "/zuninst.ini"));
        EXPECT_TRUE(fs::exists(data + "/Marbleby/windows/Marbleby.ini"));
    };
    auto remove = [&](const char* answer) {
        const e2e::TRunResult r =
            e2e::RunUnderScript({testsupport::BuiltProgram("apps/uninstaller"), e2e::kInstallDir},
                                {"box OK", answer, "box OK"}, work.path, ++run, env, work.path);
        EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    };
    for (const bool keptFirst : {false, true}) {
        SCOPED_TRACE(keptFirst ? "kept, installed again, removed" : "removed");
        install();
        if (keptFirst) {
            fs::create_directories(installed + "/out");
            std::ofstream(installed + "/out/Users.ini", std::ios::binary) << "the players'";
            remove("box NO");
            // The folders setup made for the installation and the list that
            // says so stay with the players' files.
            const SetupRun::TIniSections list = ReadIni(installed + "/zuninst.ini");
            const SetupRun::TIniSections::value_type folders = {
                "FOLDERS", {{"0", PlatHostToZ(data + "/Marbleby")}, {"1", PlatHostToZ(drive)}}};
            ASSERT_EQ(list.size(), 3u) << SandboxDrives::Get(installed + "/zuninst.ini");
            EXPECT_EQ(list[2], folders);
            EXPECT_FALSE(fs::exists(data + "/Marbleby/windows"));
            install();
            EXPECT_EQ(SandboxDrives::Get(installed + "/out/Users.ini"), "the players'");
        }
        remove("box YES");
        EXPECT_TRUE(fs::is_empty(data)) << fs::directory_iterator(data)->path();
    }
}

// Removed with the players' files kept, installed again into their folder
// and removed with everything: the folders the first setup made (here
// C:\Games) go as well, and a folder the parent made before, empty as it is,
// stays. Between the two, the kept folder holds the players' files and, where
// setup made folders above it, the list that names them; a setup stopped
// over it says that nothing was installed and leaves it so.
TEST_F(Setup, AReinstallOverKeptPlayersTakesOverTheFoldersSetupMade)
{
    const std::string installed = std::string("C/") + e2e::kInstallRel;
    const std::string players = std::string(e2e::kInstallRel) + "/out/Users.ini";
    auto remove = [this](const char* answer) {
        std::string command;
        EXPECT_EQ(PlatRegGetValue(e2e::kUninstallKey, "UninstallString", &command), PLATERR_NONE);
        const e2e::TRunResult r = RunCommandLine(command, {"box OK", answer, "box OK"});
        EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
        EXPECT_EQ(r.boxes.size(), 3u) << e2e::Describe(r);
    };
    for (const bool parents : {false, true}) {
        SCOPED_TRACE(parents ? "C:\\Games made by the parent" : "C:\\Games made by setup");
        if (parents)
            fs::create_directories(sb.Host("Games"));
        const e2e::TSnapshot before = Snapshot();
        e2e::TRunResult r = RunSetup(InstallClicks(e2e::kNo));
        ASSERT_EQ(r.exitCode, 0) << e2e::Describe(r);
        sb.Put(players, "the players'");
        remove("box NO");
        // Setup made the installation folder in both cases (and C:\Games
        // too where the parent had none): the list says how many.
        std::set<std::string> kept = {"+ " + installed, "+ " + installed + "/out", "+ " + installed + "/out/Users.ini",
                                      "+ " + installed + "/zuninst.ini"};
        if (!parents)
            kept.insert("+ C/Games");
        const SetupRun::TIniSections list = ReadIni(InstallHost("zuninst.ini"));
        ASSERT_EQ(list.size(), 2u) << SandboxDrives::Get(InstallHost("zuninst.ini"));
        EXPECT_EQ(list[0].first, "Uninstall");
        const SetupRun::TIniSections::value_type destination = {
            "DESTINATION", {{"TARGET", e2e::kInstallDir}, {"MADE", parents ? "1" : "2"}}};
        EXPECT_EQ(list[1], destination);
        EXPECT_EQ(DiffSet(before, Snapshot()), kept);

        const e2e::TSnapshot keptFolder = Snapshot();
        if (!parents) {
            r = RunSetup(StopClicks());
            EXPECT_EQ(r.exitCode, 1) << e2e::Describe(r);
            ASSERT_EQ(r.boxes.size(), 1u) << e2e::Describe(r);
            EXPECT_EQ(r.boxes[0].text, "Install is not completed.");
            EXPECT_EQ(e2e::Diff(keptFolder, Snapshot()), std::vector<std::string>{}) << e2e::Describe(r);
        }
        r = RunSetup(InstallClicks(e2e::kNo));
        ASSERT_EQ(r.exitCode, 0) << e2e::Describe(r);
        EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
        EXPECT_EQ(SandboxDrives::Get(sb.Host(players)), "the players'");
        remove("box YES");
        EXPECT_EQ(e2e::Diff(before, Snapshot()), std::vector<std::string>{});
    }
}

// Without a map and without the folders of the user's data and settings
// (a new user's home): the folders setup made there for the installation
// (~/.local/share and its folders, ~/.config and the registry's folder) go
// with the removal, and with a run stopped during the copy; the home folder
// holds what it held before, and nothing more.
TEST_F(Setup, WithoutAMapNoEmptyFolderIsLeftInTheHome)
{
    const std::string home = work.path + "/home";
    const std::vector<std::string> env = {"PLAT_DRIVES=", "PLAT_WINDIR=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=",
                                          "PLAT_REGISTRY=", "PLAT_PROGRAMS=", "PLAT_DESKTOP=", "HOME=" + home};
    std::vector<std::string> head = {"mode 640 480 32", "clock 1000000 step 600", "cpu 300", "disk C 1000000000 4096"};
    const struct {
        const char* what;
        bool stop;
    } cases[] = {{"installed and removed", false}, {"stopped during the copy", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(home);
        fs::create_directories(home + "/Documents");
        std::vector<std::string> script = head;
        for (const std::string& line : c.stop ? StopClicks() : InstallClicks(e2e::kNo))
            script.push_back(line);
        e2e::TRunResult r = e2e::RunUnderScript(
            {testsupport::BuiltProgram("apps/setup"), PlatHostToZ(cd.path) + "\\"}, script, work.path, 903, env, cd.path);
        ASSERT_EQ(r.exitCode, c.stop ? 1 : 0) << e2e::Describe(r);
        if (!c.stop) {
            ASSERT_TRUE(fs::exists(home + "/.local/share/Marbleby/drive_c/Games/Marble Game/zuninst.ini"));
            r = e2e::RunUnderScript({testsupport::BuiltProgram("apps/uninstaller"), e2e::kInstallDir},
                                    {"box OK", "box YES", "box OK"}, work.path, 904, env, work.path);
            EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
        }
        std::vector<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(home))
            left.push_back(e.path().string().substr(home.size()));
        EXPECT_EQ(left, std::vector<std::string>{"/Documents"});
    }
}

// A second setup started while the first waits on its Welcome screen says
// so in the CD's words (the fixture gives only AlreadyRunning, its text for
// whatever runs), and asks again on Retry until it is given up.
TEST_F(Setup, ASecondSetupSaysSoInTheCdsWords)
{
    e2e::SetupRun::TStarted first = StartSetup({});
    ASSERT_TRUE(e2e::AwaitFile(sb.Host("Windows/Marbleby.mtx")));
    const e2e::TRunResult r = RunSetup({"box RETRY", "box CANCEL"});
    EXPECT_EQ(r.exitCode, 1) << e2e::Describe(r);
    ASSERT_EQ(r.boxes.size(), 2u) << e2e::Describe(r);
    for (const auto& b : r.boxes)
        EXPECT_EQ(b.text, "Marbleby is running. Close it before you install it again.");
    kill(first.child->Pid(), SIGTERM);
    Finish(&first);
}

// The trace (on stderr with PLAT_DEBUG) ends the run with the memory report
// in five lines.
TEST_F(Setup, TheTraceReportsMemoryInFiveLines)
{
    environment = {"PLAT_DEBUG=1"};
    const e2e::TRunResult r = RunSetup({Click(e2e::kQuit), Click(e2e::kExit), "box OK"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    const char* const lines[] = {"Max memory used: ", "Max memory used for handles: ", "Max memory used for ptrs: ",
                                 "Max memory used for new: ", "Bytes swapped in bitmaps: "};
    size_t at = r.output.find(lines[0]);
    ASSERT_NE(at, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(lines[0], at + 1), std::string::npos) << "reported once";
    // Each line in its place, one number and the line's end.
    unsigned long n[5] = {};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(lines[i]);
        ASSERT_EQ(r.output.compare(at, std::strlen(lines[i]), lines[i]), 0) << r.output.substr(at, 80);
        at += std::strlen(lines[i]);
        const size_t end = r.output.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string digits = r.output.substr(at, end - at);
        ASSERT_TRUE(!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) << digits;
        n[i] = std::stoul(digits);
        at = end + 1;
    }
    // The setup's own counters cannot stay 0, and the peak of all memory
    // holds each kind's; no bitmap is ever swapped out.
    EXPECT_GT(n[1], 0u);
    EXPECT_GT(n[2], 0u);
    EXPECT_GT(n[3], 0u);
    EXPECT_GE(n[0], n[1]);
    EXPECT_GE(n[0], n[2]);
    EXPECT_EQ(n[4], 0u);
}

// A drive map whose fixed drive has no folder names the wrong place: said
// with the folder, and nothing happens.
TEST_F(Setup, AMissingDriveFolderIsSaid)
{
    const e2e::TSnapshot before = Snapshot();
    environment = {"PLAT_DRIVES=" + std::string(std::getenv("PLAT_DRIVES")) + ";E=" + work.path + "/none:fixed"};
    const e2e::TRunResult r = RunSetup({"box OK"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    ASSERT_EQ(r.boxes.size(), 1u) << e2e::Describe(r);
    EXPECT_EQ(r.boxes[0].text, "File not found:E:\\ = " + work.path + "/none");
    EXPECT_EQ(e2e::Diff(before, Snapshot()), std::vector<std::string>{});
}

// With the game running, setup says so (in install.ini's words when it finds
// the file in its current folder, else in its own) and changes nothing.
TEST_F(Setup, ASecondProgramIsKeptOut)
{
    struct Case {
        bool fromCd;
        const char* caption;
        const char* text;
    };
    const Case cases[] = {
        {true, "Marbleby Setup", "Marbleby is running. Close it before you install it again."},
        {false, "Setup", "Please close other applications of this product before running this program."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testsupport::ChildProcess game(testsupport::ChildProcess::Talk{},
                                       {testsupport::BuiltProgram("tests/lockprobe"), "hold"});
        std::string line;
        ASSERT_TRUE(game.ReadLine(&line));
        ASSERT_EQ(line, "held");
        const e2e::TSnapshot before = Snapshot();
        const e2e::TRunResult r = RunSetup({"box CANCEL"}, c.fromCd ? std::string() : sb.c);
        EXPECT_EQ(r.exitCode, 1) << r.output;
        ASSERT_EQ(r.boxes.size(), 1u) << e2e::Describe(r);
        EXPECT_EQ(r.boxes[0].caption, c.caption);
        EXPECT_EQ(r.boxes[0].text, c.text);
        EXPECT_EQ(e2e::Diff(before, Snapshot()), std::vector<std::string>{});
        EXPECT_TRUE(game.WriteLine("done"));
        EXPECT_EQ(game.Wait(), 0);
    }
}


// The installer's library names each broken promise it reports in the words
// the setup's reports always used; the program carries every one of them.
TEST(SetupProgram, CarriesTheTextsOfItsAssertionReports)
{
    std::ifstream in(testsupport::BuiltProgram("apps/setup"), std::ios::binary);
    ASSERT_TRUE(in);
    const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* text : {
             "!pModalWindow || &pModalWindow->m_Desktop == this",
             "StrLen(g_chXYWindowBuf) < sizeof(g_chXYWindowBuf)",
             "nBitsLayout == BL_FORWARD || nBitsLayout == BL_BACKWARD",
             "dwColors",
             "pList",
             "pCMap && pSrc && pDest && pSrc->m_hColors && pDest->m_hColors",
             "pText && m_pFontImage",
             "pText",
             "pText && m_pImageData",
             "!(lCount<0 && p->m_dwItems<(DWORD) -lCount)",
             "m_pNodeIcon",
             "m_pNodeIcon && m_nNodeIconColumns",
             "nPos>=0",
             "pTHIS",
             "pch",
             "m_pBmps",
         })
        EXPECT_NE(program.find(std::string(text) + '\0'), std::string::npos) << text;
}

}  // namespace
