// Whole-program runs of the game: the real `game` program, copied into the
// program folder of a sandbox's drive C: beside its tool.ini, started under
// an automation script with the SDL dummy drivers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/hostpath.h"
#include "setuprun.h"
#include "support/loadclock.h"
#include "support/runprog.h"
#include "support/sandbox.h"
#include "support/testsupport.h"

namespace fs = std::filesystem;

namespace {

constexpr char kInstalledIni[] =
    "[main]\r\nCrashLog=1\r\n"
    "[Messages]\r\nError=Marbleby\r\nAlreadyRunning=Marbleby is running already.\r\n"
    "CDNotFound=Please insert the Marbleby CD.\r\n";

class GameRun : public ::testing::Test {
protected:
    GameRun()
    {
        const std::string built = testsupport::BuiltProgram("apps/game");
        fs::create_directories(sb.Host("Game"));
        fs::create_directories(sb.Host("Windows"));
        // The program folder is the folder of the running program.
        std::error_code ec;
        fs::create_hard_link(built, sb.Host("Game/game"), ec);
        if (ec)
            fs::copy_file(built, sb.Host("Game/game"), ec);
        if (ec)
            ADD_FAILURE() << "cannot place the game: " << ec.message();
        // The single-instance mutex lives in the runtime folder: a run of its
        // own, so games of other tests running meanwhile are not "another
        // instance".
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    }

    // Runs C:\Game\game with the arguments and the script lines after the
    // report line.
    e2e::TRunResult Run(const std::vector<std::string>& args, const std::vector<std::string>& script,
                        std::vector<std::string> env = {})
    {
        std::vector<std::string> argv = {sb.Host("Game/game")};
        argv.insert(argv.end(), args.begin(), args.end());
        env.push_back(RuntimeEnv());
        return e2e::RunUnderScript(argv, script, work.path, ++runs_, env);
    }
    std::string RuntimeEnv() const { return "XDG_RUNTIME_DIR=" + runtime_; }
    std::string Picture(const std::string& name) const { return work.path + "/" + name; }
    bool LockLeft() const { return fs::exists(sb.Host("Windows/Marbleby.mtx")); }

    testsupport::TempDir work{"mbgamework"};
    const std::string runtime_ = work.path + "/run";
    testsupport::SandboxDrives sb;
    int runs_ = 0;
};

TEST_F(GameRun, StartsShowsItsWindowAndEndsOnClose)
{
    sb.Put("Game/tool.ini", "[main]\r\nAnimReadLimit=32768\r\n" + std::string(kInstalledIni).substr(8));
    const e2e::TRunResult r = Run({}, {"wait 3", "picture " + Picture("game.png"), "close"});
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
    EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
    EXPECT_NE(e2e::PngSize(Picture("game.png")).first, 0);
    EXPECT_FALSE(LockLeft());
    // The exit record of a normal end, CrashLog being on.
    const std::string log = testsupport::SandboxDrives::Get(sb.Host("Game/crash.log"));
    EXPECT_EQ(log.rfind(" __________________\n| PC QT GMC6 ", 0), 0u) << log;
    EXPECT_NE(log.find("Max memory used: "), std::string::npos);
    EXPECT_NE(log.find("Anim Read Limit: 32768\n"), std::string::npos);
}

// A present NoSound, whatever its value, plays on without sound instead of
// ending with SoundUnavailable. SDL's disk driver writes what a game plays
// into a file: a game with NoSound never opens it.
TEST_F(GameRun, NoSoundPlaysOnWithoutSound)
{
    const std::string played = work.path + "/played.raw";
    const std::vector<std::string> disk = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + played};
    struct Case {
        const char* main;
        bool played;
    } cases[] = {{"", true}, {"NoSound=\r\n", false}, {"NoSound=0\r\n", false}};
    for (const Case& c : cases) {
        fs::remove(played);
        sb.Put("Game/tool.ini", "[main]\r\n" + std::string(c.main) + std::string(kInstalledIni).substr(8));
        const e2e::TRunResult r = Run({}, {"wait 3", "close"}, disk);
        SCOPED_TRACE(c.main);
        EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
        EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
        EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
        EXPECT_EQ(fs::exists(played), c.played);
        EXPECT_FALSE(LockLeft());
    }
}

TEST_F(GameRun, OnlyTheExactToolCommandLineStartsTheToolMode)
{
    sb.Put("Game/tool.ini", kInstalledIni);
    // Game mode covers the screen it switched to; the tool keeps the
    // desktop's mode and has a 640 x 480 window with its menu strip.
    const std::pair<int, int> gameSize = [&] {
        const e2e::TRunResult r = Run({}, {"wait 2", "picture " + Picture("g.png"), "close"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_FALSE(r.displays.empty()) << e2e::Describe(r);
        return e2e::PngSize(Picture("g.png"));
    }();
    EXPECT_EQ(gameSize, std::make_pair(640, 480));
    struct Case {
        std::vector<std::string> args;
        bool tool;
    } cases[] = {{{"-tool"}, true}, {{"-Tool"}, false}, {{"-tool", ""}, false}, {{"-TOOL"}, false}};
    for (const Case& c : cases) {
        const std::string pic = Picture("mode" + std::to_string(runs_) + ".png");
        const e2e::TRunResult r = Run(c.args, {"wait 2", "picture " + pic, "close"});
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " (with a trailing blank)" : ""));
        EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
        const std::pair<int, int> size = e2e::PngSize(pic);
        EXPECT_EQ(r.displays.empty(), c.tool);
        if (c.tool) {
            EXPECT_EQ(size.first, 640);
            EXPECT_GE(size.second, 480);
            // The tool saves the configuration back where it read it from,
            // not into the current folder.
            const std::string saved = testsupport::SandboxDrives::Get(sb.Host("Game/tool.ini"));
            EXPECT_NE(saved, kInstalledIni);
            EXPECT_NE(saved.find("\r\n\r\n[Messages]\r\n"), std::string::npos) << saved;
            EXPECT_FALSE(fs::exists(sb.Host("Tool.ini")));
        } else {
            EXPECT_EQ(size, gameSize);
        }
    }
}

// Game mode switches the display to 640 x 480 x 8 at the desktop's refresh
// rate and back at the end, itself (a quiet restore is the exit path's
// safety net); NoModeSwitch keeps the desktop's mode, and the game then
// covers the whole desktop.
TEST_F(GameRun, GameModeSwitchesTheDisplayAndRestoresIt)
{
    struct Case {
        const char* main;
        std::vector<std::string> displays;
        std::pair<int, int> size;
    } cases[] = {
        {"", {"640 480 8 75", "1024 768 32 75"}, {640, 480}},
        {"NoModeSwitch=0\r\n", {}, {1024, 768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main);
        sb.Put("Game/tool.ini", "[main]\r\n" + std::string(c.main) + std::string(kInstalledIni).substr(8));
        const std::string pic = Picture("switch" + std::to_string(runs_) + ".png");
        const e2e::TRunResult r =
            Run({}, {"mode 1024 768 32 75", "mode 800 600 16 75", "wait 2", "picture " + pic, "close"});
        EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
        EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
        EXPECT_EQ(r.displays, c.displays) << e2e::Describe(r);
        EXPECT_EQ(e2e::PngSize(pic), c.size);
    }
}

TEST_F(GameRun, MissingToolIniAsksForAReinstall)
{
    const e2e::TRunResult r = Run({}, {"box ok"});
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.boxes.size(), 1u) << e2e::Describe(r);
    EXPECT_EQ(r.boxes[0].caption, "Error");
    EXPECT_EQ(r.boxes[0].text, "Installation is incorrect. Please reinstall.");
    EXPECT_FALSE(LockLeft());
}

TEST_F(GameRun, ASecondStartOrTheInstallerRunningKeepsTheLock)
{
    sb.Put("Game/tool.ini", kInstalledIni);
    testsupport::ChildProcess probe(testsupport::ChildProcess::Talk{},
                                    {testsupport::BuiltProgram("tests/lockprobe"), "hold"});
    std::string line;
    ASSERT_TRUE(probe.ReadLine(&line));
    ASSERT_EQ(line, "held");
    const e2e::TRunResult r = Run({}, {"box ok"});
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.boxes.size(), 1u) << e2e::Describe(r);
    EXPECT_EQ(r.boxes[0].caption, "Marbleby");
    EXPECT_EQ(r.boxes[0].text, "Marbleby is running already.\n");
    EXPECT_TRUE(LockLeft());
    probe.WriteLine("");
    EXPECT_EQ(probe.Wait(), 0);

    // A game that runs keeps a second one out the same way.
    testsupport::ChildProcess first({sb.Host("Game/game")}, {RuntimeEnv()}, work.path + "/first.txt", true);
    for (testsupport::LoadDeadline deadline(10000); !deadline.Passed() && !LockLeft();)
        usleep(50 * 1000);
    ASSERT_TRUE(LockLeft());
    const e2e::TRunResult second = Run({}, {"box ok"});
    ASSERT_EQ(second.boxes.size(), 1u) << e2e::Describe(second);
    EXPECT_EQ(second.boxes[0].text, "Marbleby is running already.\n");
    EXPECT_TRUE(LockLeft());
    first.Kill();
}

// Setup and the uninstaller hold the lock while they change the game's
// files: the box says which of them runs (the configuration's words, else
// the game's own) and Retry looks again; another game, or a holder that
// names itself not, is the game running already, with OK alone.
TEST_F(GameRun, TheBoxSaysWhichProgramRuns)
{
    const struct {
        const char* holder;  // as lockprobe holds the lock: nullptr names none
        const char* messages;
        std::vector<std::string> texts;
    } cases[] = {
        {"setup", "",
         {"The game is being installed. Wait until the installation has finished, then click Retry.\n",
          "The game is being installed. Wait until the installation has finished, then click Retry.\n"}},
        {"uninstaller", "UninstallerRunning=Marbleby is being removed.\r\n",
         {"Marbleby is being removed.\n", "Marbleby is being removed.\n"}},
        {nullptr, "", {"Marbleby is running already.\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holder ? c.holder : "unnamed");
        sb.Put("Game/tool.ini", std::string(kInstalledIni) + c.messages);
        std::vector<std::string> argv = {testsupport::BuiltProgram("tests/lockprobe"), "hold"};
        if (c.holder)
            argv.push_back(c.holder);
        testsupport::ChildProcess probe(testsupport::ChildProcess::Talk{}, argv);
        std::string line;
        ASSERT_TRUE(probe.ReadLine(&line));
        ASSERT_EQ(line, "held");
        const e2e::TRunResult r = Run({}, {"box retry", "box cancel"});
        EXPECT_EQ(r.exitCode, 0);
        std::vector<std::string> texts;
        for (const auto& b : r.boxes)
            texts.push_back(b.text);
        EXPECT_EQ(texts, c.texts) << e2e::Describe(r);
        EXPECT_TRUE(LockLeft());
        probe.WriteLine("");
        EXPECT_EQ(probe.Wait(), 0);
    }
}

TEST_F(GameRun, MissingCDOrFailedMountGivesCDNotFound)
{
    struct Case {
        const char* fs;
        const char* why;
    } cases[] = {
        {"/CD/=Trans,C:\\cd\\\r\n", "no Pack2.pak on the CD"},
        {"/CD/Pack1/=Pack,C:\\cd\\Pack1.pak\r\n", "a pack that is not there"},
    };
    fs::create_directories(sb.Host("cd"));
    for (const Case& c : cases) {
        sb.Put("Game/tool.ini", std::string(kInstalledIni) + "[FS]\r\n" + c.fs);
        // Retry looks again (the CD is still not there), Cancel ends.
        const e2e::TRunResult r = Run({}, {"box retry", "box cancel"});
        SCOPED_TRACE(c.why);
        EXPECT_EQ(r.exitCode, 0);
        ASSERT_EQ(r.boxes.size(), 2u) << e2e::Describe(r);
        for (const auto& b : r.boxes) {
            EXPECT_EQ(b.caption, "Marbleby");
            EXPECT_EQ(b.text, "Please insert the Marbleby CD.\n");
        }
        EXPECT_FALSE(LockLeft());
    }
}

// The project that [main] autoload names: tool mode makes a missing one
// from blank.ini and commits it at the end; game mode opens it, and a
// missing one gives BadInstall and ends the game.
TEST_F(GameRun, AutoloadOpensTheProjectOrGivesBadInstall)
{
    sb.Put("Game/blank.ini",
           testsupport::SandboxDrives::Get(std::string(TEST_DATA_DIR) + "/../../content/blank.ini"));
    const std::string ini = "[main]\r\nautoload=story.qpj\r\n" + std::string(kInstalledIni).substr(8) +
                            "BadInstall=Please install Marbleby again.\r\n";
    sb.Put("Game/tool.ini", ini);

    e2e::TRunResult r = Run({}, {"box ok"});
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.boxes.size(), 1u) << e2e::Describe(r);
    EXPECT_EQ(r.boxes[0].text, "Please install Marbleby again.\n");
    EXPECT_FALSE(fs::exists(sb.Host("Game/story.qpj")));
    EXPECT_FALSE(LockLeft());

    r = Run({"-tool"}, {"wait 2", "close"});
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
    EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host("Game/story.qpj")).substr(0, 4), "HPFS");
    EXPECT_FALSE(fs::exists(sb.Host("Game/shadow.tmp")));

    sb.Put("Game/tool.ini", ini);
    r = Run({}, {"wait 2", "close"});
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
}

// The sign-in screen as the program starts it: the project and autorun
// SignIn, the screen's folders mounted as an installation mounts them. A
// typed name and Enter sign a new player in: the list and the player's
// folder are written, the world's OnNew runs and the screen is gone.
TEST_F(GameRun, AutorunSignInSignsANewPlayerIn)
{
    const std::string content = std::string(TEST_DATA_DIR) + "/../../content";
    std::string blank = testsupport::SandboxDrives::Get(content + "/blank.ini");
    const size_t world = blank.find("[/World/]");
    ASSERT_NE(world, std::string::npos);
    blank.insert(blank.find('\n', world) + 1, "OnNew=script\r\n");
    sb.Put("Game/blank.ini", blank + "\r\n[/World/OnNew]\r\nSize=12\r\nType=34\r\nTextSize=20\r\n"
                                     "1=.Write(\"OnNew ran\")\\s\r\n");
    sb.Put("Out/0/old.txt", "from before");
    std::string ini = "[main]\r\nautoload=story.qpj\r\nautorun=SignIn\r\n" + std::string(kInstalledIni).substr(8) +
                      "[FS]\r\n/out/=Trans,C:\\Out\\\r\n";
    for (const char* folder : {"SignIn", "curs", "sfx"})
        ini += std::string("/") + folder + "/=Trans," + PlatHostToZ(content + "/" + folder) + "\\\r\n";
    sb.Put("Game/tool.ini", ini);

    const std::string screen = Picture("signin.png");
    const e2e::TRunResult r =
        Run({"-tool"}, {"wait 5", "picture " + screen, "text Anna", "wait 2", "key Return", "wait 5", "close"});
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
    EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
    EXPECT_NE(e2e::PngSize(screen).first, 0);
    // Folder 0 holds files no list names: the new player takes number 1.
    EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host("Out/Users.ini")), "[Users]\r\n1=Anna\r\n\r\n");
    EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host("Out/1/user.ini")), "[User]\r\nNewGames=1\r\n\r\n");
    EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host("Out/0/old.txt")), "from before");
    const std::string log = testsupport::SandboxDrives::Get(sb.Host("Game/crash.log"));
    EXPECT_NE(log.find("OnNew ran"), std::string::npos) << log;
    EXPECT_EQ(log.find("File Not Found: /out/"), std::string::npos) << "a first sign-in lacks no file" << log;
}

// A handler that runs itself without end: past the nesting the game allows,
// the call is refused with a script error naming the handler, every level
// goes on after its call, and the game plays on: the Game menu's New runs
// the handler again, and the program ends as usual.
TEST_F(GameRun, AHandlerThatRunsItselfIsStoppedAndTheGameGoesOn)
{
    const std::string content = std::string(TEST_DATA_DIR) + "/../../content";
    const std::string text =
        "Depth = Depth + 1; Exec(\"OnNew\"); Depth = Depth - 1; if Depth == 0 then Write(\"OnNew came back\");";
    std::string escaped;
    for (char c : text)
        escaped += c == ';' ? std::string("\\s") : std::string(1, c);
    std::string blank = testsupport::SandboxDrives::Get(content + "/blank.ini");
    const size_t world = blank.find("[/World/]");
    ASSERT_NE(world, std::string::npos);
    blank.insert(blank.find('\n', world) + 1, "OnNew=script\r\n");
    const size_t globals = blank.find("[/Globals/]");
    ASSERT_NE(globals, std::string::npos);
    blank.insert(blank.find('\n', globals) + 1, "Depth=long:0\r\n");
    sb.Put("Game/blank.ini", blank + "\r\n[/World/OnNew]\r\nSize=12\r\nType=34\r\nTextSize=" +
                                 std::to_string(text.size() + 1) + "\r\n1=." + escaped + "\r\n");
    sb.Put("Game/tool.ini", "[main]\r\nautoload=story.qpj\r\nautorun=New\r\n" + std::string(kInstalledIni).substr(8));

    const std::string screen = Picture("after_self_call.png");
    const e2e::TRunResult r =
        Run({"-tool"}, {"wait 5", "click 90 9", "wait 2", "click 100 30", "wait 5", "picture " + screen, "close"});
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
    EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
    EXPECT_NE(e2e::PngSize(screen).first, 0);
    const std::string log = testsupport::SandboxDrives::Get(sb.Host("Game/crash.log"));
    auto count = [&](const std::string& what) {
        int n = 0;
        for (size_t at = 0; (at = log.find(what, at)) != std::string::npos; ++at)
            ++n;
        return n;
    };
    EXPECT_EQ(count("::OnNew(1): Exec: Handler "), 2) << log;
    EXPECT_EQ(count("::OnNew not run: handlers nested 200 deep"), 2) << log;
    EXPECT_EQ(count("OnNew came back"), 2) << log;
}

// The tool run as an author works: Ctrl+O and a name in the open dialog make
// a new project from blank.ini, the Game menu's New (the strip's third item,
// then its first) runs the world's OnNew,
// Ctrl+L shows what was logged so far in the log palette, closing it keeps
// its place in the configuration, Ctrl+S saves and Ctrl+Q ends the run. The
// next run opens the palette where the configuration says.
TEST_F(GameRun, TheToolMakesAProjectPlaysItAndKeepsTheLogPalettesPlace)
{
    const std::string content = std::string(TEST_DATA_DIR) + "/../../content";
    // The world says it was started anew in the log.
    sb.Put("Game/blank.ini", testsupport::SandboxDrives::Get(content + "/blank.ini") +
                                 "\r\n[/World/OnNew]\r\nSize=12\r\nType=34\r\nTextSize=20\r\n"
                                 "1=.Write(\"OnNew ran\")\\s\r\n");
    for (const auto& e : fs::recursive_directory_iterator(content + "/Tool Interface"))
        if (e.is_regular_file())
            sb.Put("Game/Tool Interface/" + fs::relative(e.path(), content + "/Tool Interface").string(),
                   testsupport::SandboxDrives::Get(e.path().string()));
    const std::string ini = std::string(kInstalledIni) + "[FS]\r\n/Tool Interface/=Trans,C:\\Game\\Tool Interface\\\r\n";
    sb.Put("Game/tool.ini", ini);
    // blank.ini's [/World/] gets the handler's key from the section above.
    {
        std::string blank = testsupport::SandboxDrives::Get(sb.Host("Game/blank.ini"));
        const size_t world = blank.find("[/World/]");
        ASSERT_NE(world, std::string::npos);
        blank.insert(blank.find('\n', world) + 1, "OnNew=script\r\n");
        sb.Put("Game/blank.ini", blank);
    }

    // Windows are numbered as made: the main window, the file dialog's, the
    // palette's.
    const std::string palette = Picture("log_palette.png");
    e2e::TRunResult r = Run({"-tool"}, {"wait 3", "key Left Ctrl+O", "wait 3", "file C:\\Game\\story.qpj", "wait 3",
                                        "click 90 9", "wait 2", "click 100 30", "wait 2", "key Left Ctrl+L", "wait 3",
                                        "picture #3 " + palette, "key Left Ctrl+L", "wait 2", "key Left Ctrl+S",
                                        "wait 2", "key Left Ctrl+Q"});
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
    EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
    EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host("Game/story.qpj")).substr(0, 4), "HPFS");
    EXPECT_NE(e2e::PngSize(palette).first, 0) << "the palette had a window of its own";
    // What the palette held went back to the log, which the exit record copies.
    const std::string log = testsupport::SandboxDrives::Get(sb.Host("Game/crash.log"));
    EXPECT_NE(log.find("OnNew ran"), std::string::npos) << log;
    std::string saved = testsupport::SandboxDrives::Get(sb.Host("Game/tool.ini"));
    const size_t key = saved.find("\r\n[DialogRects]\r\nLogPalette=");
    ASSERT_NE(key, std::string::npos) << saved;

    // Placed elsewhere (as a user would drag it), the next run opens it
    // there and keeps that place.
    const size_t value = key + std::strlen("\r\n[DialogRects]\r\nLogPalette=");
    saved.replace(value, saved.find("\r\n", value) - value, "300, 200, 539, 399");
    sb.Put("Game/tool.ini", saved);
    r = Run({"-tool"}, {"wait 3", "key Left Ctrl+L", "wait 3", "key Left Ctrl+L", "wait 2", "key Left Ctrl+Q"});
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
    EXPECT_NE(testsupport::SandboxDrives::Get(sb.Host("Game/tool.ini")).find("LogPalette=300, 200, 539, 399\r\n"),
              std::string::npos);
}

// The data tree palette is window #3 (the main window is #1, the open
// dialog of Ctrl+O #2). Pixels of its picture (its template, VBEdit.ini):
// the list's left edge and the middle of its rows.
constexpr int kListLeft = 170;
constexpr int kRowY0 = 40 + 7;
constexpr int kRowPitch = 15;
std::string Row(int row, int dx) { return std::to_string(kListLeft + dx) + " " + std::to_string(kRowY0 + row * kRowPitch); }

// An author's session: F11 opens the palette; fields of every kind and a
// section are made by keys, renamed by a click left of the value column and
// by F2, valued right of it and by Enter (a value that does not read is
// refused); Delete twice on the second of three fields; a section from a
// template; Export, and Import of that file after a change, whose export is
// the first again.
TEST_F(GameRun, TheDataTreeMakesFieldsAndSectionsAndExportsAndImportsThem)
{
    const std::string content = std::string(TEST_DATA_DIR) + "/../../content";
    for (const auto& e : fs::recursive_directory_iterator(content + "/Tool Interface"))
        if (e.is_regular_file())
            sb.Put("Game/Tool Interface/" + fs::relative(e.path(), content + "/Tool Interface").string(),
                   testsupport::SandboxDrives::Get(e.path().string()));
    sb.Put("Game/tool.ini", std::string(kInstalledIni) + "[FS]\r\n/Tool Interface/=Trans,C:\\Game\\Tool Interface\\\r\n");
    // A template whose sections copy two of its fields.
    std::string blank = testsupport::SandboxDrives::Get(content + "/blank.ini");
    blank.insert(blank.find('\n', blank.find("[/Templates/ViewSet/]")) + 1, "Copy Fields=str:Type, OnNew Descr\r\n");
    sb.Put("Game/blank.ini", blank);
    const std::string shot = Picture("data_tree.png");
    const std::vector<std::string> script = {
        "wait 3", "key Left Ctrl+O", "wait 3", "file C:\\Game\\story.qpj", "wait 3",
        // F11 opens the palette on the root; the tree's keys go to Globals.
        "key F11", "wait 3", "click #3 20 46", "wait 3", "key #3 Down", "key #3 Down", "key #3 Down", "wait 3",
        // A long by its key: named, then a value refused and a value taken.
        "key #3 I", "wait 5", "text #3 Count", "key #3 Return", "wait 3", "text #3 2 3", "key #3 Return", "wait 3",
        "key #3 BackSpace", "key #3 BackSpace", "key #3 BackSpace", "text #3 42", "key #3 Return", "wait 3",
        // A string, a point through the kind menu, a rect, a script, a section.
        "key #3 T", "wait 5", "text #3 Name", "key #3 Return", "wait 3", "text #3 Anna", "key #3 Return", "wait 3",
        "click #3 120 26", "wait 3", "key #3 Down", "key #3 Down", "key #3 Return", "wait 5", "text #3 At",
        "key #3 Return", "wait 3", "text #3 5, 6", "key #3 Return", "wait 3",
        "key #3 R", "wait 5", "text #3 Box", "key #3 Return", "wait 3", "text #3 1, 2, 3", "key #3 Return", "wait 3",
        "text #3 , 4", "key #3 Return", "wait 3",
        "key #3 C", "wait 5", "text #3 Go", "key #3 Return", "wait 3",
        // The script opened in the editor; a click on Globals in the tree
        // and the keys go on in the palette.
        "click #3 50 85", "wait 3", "key #3 S", "wait 5", "text #3 Room", "key #3 Return", "wait 3",
        // Count renamed by a second click left of 100 pixels, valued by one
        // right of it; then F2 and Enter on it.
        "click #3 " + Row(0, 10), "wait 3", "click #3 " + Row(0, 60), "wait 3", "text #3 Total", "key #3 Return",
        "wait 3", "click #3 " + Row(0, 150), "wait 3", "text #3 7", "key #3 Return", "wait 3",
        "key #3 F2", "wait 3", "text #3 Sum", "key #3 Return", "wait 3", "key #3 Return", "wait 3", "text #3 8",
        "key #3 Return", "wait 3", "picture #3 " + shot,
        // Exported: the Edit menu's Export.
        "click 45 9", "wait 2", "click 60 106", "wait 3", "file C:\\Game\\globals.ini", "wait 3",
        // Into Room: three longs, Delete twice on the second.
        "click #3 " + Row(5, 10), "wait 3", "key #3 Return", "wait 3",
        "key #3 I", "wait 5", "key #3 Escape", "wait 3", "key #3 I", "wait 5", "key #3 Escape", "wait 3",
        "key #3 I", "wait 5", "key #3 Escape", "wait 3",
        "click #3 " + Row(1, 10), "wait 3", "key #3 Delete", "wait 3", "key #3 Delete", "wait 3",
        // A section from the first template, which copies its fields.
        "click #3 70 26", "wait 3", "key #3 Return", "wait 5", "key #3 Escape", "wait 3",
        "click 45 9", "wait 2", "click 60 106", "wait 3", "file C:\\Game\\room.ini", "wait 3",
        // The long goes, the import brings it back, and the export again is the same.
        "click #3 " + Row(0, 10), "wait 3", "key #3 Delete", "wait 3",
        "click 45 9", "wait 2", "click 60 89", "wait 3", "file C:\\Game\\room.ini", "wait 5",
        "click 45 9", "wait 2", "click 60 106", "wait 3", "file C:\\Game\\room2.ini", "wait 3",
        "key Left Ctrl+Q"};
    // The clock moves 20 ms a pass, so a wait of 5 passes lets the palette's
    // 50 ms delays come due however fast the machine is.
    // The fourth box: leaving the tool asks about the unsaved project, and
    // the answer saves it.
    std::vector<std::string> lines = {"clock 1000 step 20", "box OK", "box OK", "box OK", "box YES"};
    lines.insert(lines.end(), script.begin(), script.end());
    e2e::TRunResult r = Run({"-tool"}, lines);
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
    ASSERT_EQ(r.boxes.size(), 4u) << e2e::Describe(r);
    EXPECT_EQ(r.boxes[0].text,
              "Invalid value.\nAn Int is one whole number from -2147483648 to 2147483647, for example 42.");
    EXPECT_EQ(r.boxes[1].text,
              "Invalid value.\nA Rect is four whole numbers: left, top, right, bottom, each from -32768 to 32767, for "
              "example 430, 70, 530, 170.");
    EXPECT_EQ(r.boxes[2].text, "Replace section?");
    EXPECT_EQ(r.boxes[3].caption, "Save project?");

    const std::string globals = testsupport::SandboxDrives::Get(sb.Host("Game/globals.ini"));
    for (const char* line : {"Sum=long:8\r\n", "Name=str:Anna\r\n", "At=point:5, 6\r\n", "Box=rect:1, 2, 3, 4\r\n",
                             "Go=script\r\n", "Room=container\r\n"})
        EXPECT_NE(globals.find(line), std::string::npos) << line << " in\n" << globals;
    const std::string golden =
        testsupport::SandboxDrives::Get(std::string(TEST_DATA_DIR) + "/datatree/room.ini");
    EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host("Game/room.ini")), golden);
    EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host("Game/room2.ini")), golden);
}

}  // namespace

namespace {

// The game status palette in a whole tool run: the project that autoload
// names gets globals, autorun starts a game, F9 opens the palette, its
// "User script" button opens a script window in which a script is typed,
// compiled and run; within a second (of the run's clock) the palette shows
// the changed value exactly as a run whose variable held that value from the
// start shows it.
TEST_F(GameRun, AUserScriptFromTheStatusPaletteChangesAVariableThePaletteShows)
{
    const std::string content = std::string(TEST_DATA_DIR) + "/../../content";
    for (const auto& e : fs::recursive_directory_iterator(content + "/Tool Interface"))
        if (e.is_regular_file())
            sb.Put("Game/Tool Interface/" + fs::relative(e.path(), content + "/Tool Interface").string(),
                   testsupport::SandboxDrives::Get(e.path().string()));
    const std::string blank = testsupport::SandboxDrives::Get(content + "/blank.ini");
    // blank.ini's [/Globals/] section, with the globals added below its name.
    auto withGlobals = [&](const std::string& score) {
        std::string text = blank;
        const size_t at = text.find("[/Globals/]");
        if (at == std::string::npos)
            return text + "\r\n[/Globals/]\r\nScore=long:" + score + "\r\nHero=str:Mia\r\n";
        text.insert(text.find('\n', at) + 1, "Score=long:" + score + "\r\nHero=str:Mia\r\n");
        return text;
    };
    auto run = [&](const std::string& project, const std::string& score, bool runScript, const std::string& tag) {
        sb.Put("Game/blank.ini", withGlobals(score));
        sb.Put("Game/tool.ini", "[main]\r\nautoload=" + project + "\r\nautorun=New\r\n" +
                                    std::string(kInstalledIni).substr(8) +
                                    "[FS]\r\n/Tool Interface/=Trans,C:\\Game\\Tool Interface\\\r\n");
        // Windows by number: the main window, the palette, the script window.
        // The palette's "User script" button, the script window's Compile
        // and Run buttons, by the templates' places.
        std::vector<std::string> script = {"clock 1000 step 10", "wait 5", "key F9", "wait 10",
                                           "picture #2 " + Picture(tag + "_before.png"), "click #2 39 26",
                                           "wait 10", "text #3 Score = 77;"};
        if (runScript)
            script.insert(script.end(), {"click #3 31 26", "wait 2", "click #3 143 26"});
        script.insert(script.end(), {"wait 100", "picture #2 " + Picture(tag + "_after.png"), "key Left Ctrl+Q"});
        const e2e::TRunResult r = Run({"-tool"}, script);
        EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
        EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
        EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
    };
    run("changed.qpj", "5", true, "changed");
    run("from_start.qpj", "77", false, "from_start");
    const std::string before = testsupport::SandboxDrives::Get(Picture("changed_before.png"));
    const std::string after = testsupport::SandboxDrives::Get(Picture("changed_after.png"));
    const std::string want = testsupport::SandboxDrives::Get(Picture("from_start_after.png"));
    ASSERT_NE(e2e::PngSize(Picture("changed_after.png")).first, 0);
    EXPECT_NE(before, after) << "the palette still shows the old value";
    EXPECT_EQ(after, want) << "the palette does not show the value a run that began with it shows";
}

// The search and the script check as an author uses them, on a project
// made from a blank.ini with three values named "door" and a broken "OnNew":
// F11 opens the data tree; Ctrl+F (no search running) opens the find dialog,
// the text and Enter start the search, and each Ctrl+F shows the next hit
// (Export writes the section the palette shows, so each hit's section is
// seen in a file) until "No more hits.". "Find next incorrect script" (the
// Game menu's fifth item) goes on from the last hit to "OnNew", which opens
// in the script editor; the author mends it, stores it, and New runs it.
TEST_F(GameRun, TheToolFindsHitsInOrderAndMendsTheIncorrectScript)
{
    const std::string content = std::string(TEST_DATA_DIR) + "/../../content";
    std::string blank = testsupport::SandboxDrives::Get(content + "/blank.ini");
    const size_t world = blank.find("[/World/]");
    ASSERT_NE(world, std::string::npos);
    blank.insert(blank.find('\n', world) + 1,
                 "Door=container\r\nHall=container\r\nCellar=container\r\nOnNew=script\r\n");
    blank += "\r\n[/World/Door/]\r\nKnob=long:1\r\n"
             "[/World/Hall/]\r\nSign=str:Doorway\r\nNote=str:door\r\n"
             "[/World/Cellar/]\r\nDOOR=long:1\r\n"
             // An unknown native: it does not compile until the x goes.
             "[/World/OnNew]\r\nSize=12\r\nType=34\r\nTextSize=21\r\n1=.xWrite(\"OnNew ran\")\\s\r\n";
    sb.Put("Game/blank.ini", blank);
    for (const auto& e : fs::recursive_directory_iterator(content + "/Tool Interface"))
        if (e.is_regular_file())
            sb.Put("Game/Tool Interface/" + fs::relative(e.path(), content + "/Tool Interface").string(),
                   testsupport::SandboxDrives::Get(e.path().string()));
    sb.Put("Game/tool.ini",
           std::string(kInstalledIni) + "[FS]\r\n/Tool Interface/=Trans,C:\\Game\\Tool Interface\\\r\n");

    // Windows are numbered as made: the main window (#1), the open dialog
    // (#2), the data tree (#3), the find dialog (#4), the three export
    // dialogs (#5 to #7) and the script editor (#8). The Edit menu's Export
    // is its sixth line (after a separator), the Game menu's check its fifth.
    std::vector<std::string> script = {"wait 3", "key Left Ctrl+O", "wait 3", "file C:\\Game\\story.qpj", "wait 3",
                                       "key F11", "wait 3", "key Left Ctrl+F", "wait 3", "text #4 door",
                                       "key #4 Return", "wait 3"};
    for (int hit = 1; hit <= 3; ++hit) {
        if (hit > 1)
            script.insert(script.end(), {"key Left Ctrl+F", "wait 3"});
        script.insert(script.end(), {"picture #3 " + Picture("hit" + std::to_string(hit) + ".png"), "click 47 9",
                                     "wait 2", "click 60 106", "wait 3",
                                     "file C:\\Game\\hit" + std::to_string(hit) + ".ini", "wait 3"});
    }
    script.insert(script.end(), {"box OK", "key Left Ctrl+F", "wait 3", "click 90 9", "wait 2", "click 100 98",
                                 "wait 3", "picture #8 " + Picture("editor.png"), "key #8 Home", "wait 2",
                                 "key #8 Delete", "wait 2",
                                 "click #8 87 26", "wait 3", "click 90 9", "wait 2", "click 100 30", "wait 3",
                                 "box YES", "key Left Ctrl+Q"});
    const e2e::TRunResult r = Run({"-tool"}, script);
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
    // The mended script is unsaved: leaving asks, and the answer saves.
    ASSERT_EQ(r.boxes.size(), 2u) << e2e::Describe(r);
    EXPECT_EQ(r.boxes[0].caption, "Search result");
    EXPECT_EQ(r.boxes[0].text, "No more hits.");
    EXPECT_EQ(r.boxes[1].caption, "Save project?");

    // Each hit's section: the world's (the section Door), the hall's (its
    // note) and the cellar's (its DOOR).
    const std::string hit1 = testsupport::SandboxDrives::Get(sb.Host("Game/hit1.ini"));
    const std::string hit2 = testsupport::SandboxDrives::Get(sb.Host("Game/hit2.ini"));
    const std::string hit3 = testsupport::SandboxDrives::Get(sb.Host("Game/hit3.ini"));
    EXPECT_NE(hit1.find("Door=container"), std::string::npos) << hit1;
    EXPECT_NE(hit2.find("Note=str:door"), std::string::npos) << hit2;
    EXPECT_EQ(hit2.find("Door=container"), std::string::npos) << hit2;
    EXPECT_NE(hit3.find("DOOR=long:1"), std::string::npos) << hit3;
    EXPECT_NE(e2e::PngSize(Picture("editor.png")).first, 0) << "the script opened in the editor";
    // The pictures stay in the build folder for people to look at.
    const std::string keep = std::string(TEST_BINARY_DIR) + "/artefacts";
    fs::create_directories(keep);
    for (const char* name : {"hit1.png", "hit2.png", "hit3.png", "editor.png"})
        fs::copy_file(Picture(name), keep + "/find_" + name, fs::copy_options::overwrite_existing);
    // The editor opened with why the script is incorrect, the caret at its
    // place (so Home went back to the "x"); the mended handler ran when New
    // started the game.
    const std::string log = testsupport::SandboxDrives::Get(sb.Host("Game/crash.log"));
    EXPECT_NE(log.find("OnNew ran"), std::string::npos) << log;
}

}  // namespace
