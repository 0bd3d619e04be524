// The teachers' guide (TEACHERS.md), done as it stands: its files are
// written where it says to save them and its shell blocks run in order in a
// folder that stands for the repository (scripts/ and content/ linked in,
// build/play standing for this build), the command that plays the game
// under an automation script that signs a player in, clicks the sun and
// leaves by the door, and the one that opens the tool under a script that
// does the guide's steps in it. Each route to the project is taken in a run
// of its own: projbuild, or the tool. What counts is what a teacher would
// see: a game that starts, shows its room with the game's pointer where the
// mouse is, answers its click and lets the player out, and a CD that carries
// that game and its pointer under its own name. Beside it,
// the sample's assembly: a project the tool changed is played, kept when
// the sources change, and never put on the CD unless asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <set>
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

// The guide's steps in order: a file to write (its path and text) or shell
// commands to run, under the heading they stand under.
struct TStep {
    std::string file;  // empty for commands
    std::string text;
    std::string heading;
};

// Fenced blocks: "sh" ones are commands; any other that follows a line
// saying "Save this as `PATH`" is that file.
std::vector<TStep> GuideSteps(const std::string& guide)
{
    std::vector<TStep> steps;
    std::istringstream in(guide);
    std::string line, saveAs, info, block, heading;
    bool inFence = false;
    while (std::getline(in, line)) {
        if (line.rfind("```", 0) == 0) {
            if (!inFence) {
                info = line.substr(3);
                block.clear();
            } else if (info == "sh") {
                steps.push_back({"", block, heading});
            } else if (!saveAs.empty()) {
                steps.push_back({saveAs, block, heading});
                saveAs.clear();
            }
            inFence = !inFence;
            continue;
        }
        if (inFence) {
            block += line + "\n";
            continue;
        }
        if (line.rfind("#", 0) == 0)
            heading = line;
        const size_t at = line.find("Save this as `");
        if (at != std::string::npos) {
            const size_t from = at + 14, to = line.find('`', from);
            saveAs = line.substr(from, to - from);
        }
    }
    return steps;
}

// The game's own pointer at a point of a frame (the system's is hidden
// while a game plays): the arrow white below its tip inside a black edge, the
// hand's finger white where the arrow has that edge.
bool ArrowAt(const e2e::TPixels& f, int x, int y) { return f.At(x + 4, y + 19) == 0xFFFFFFu && f.At(x + 1, y + 10) == 0u; }
bool HandAt(const e2e::TPixels& f, int x, int y) { return f.At(x + 4, y + 19) == 0xFFFFFFu && f.At(x + 1, y + 10) == 0xFFFFFFu; }

class TeacherGuide : public ::testing::Test {
protected:
    void SetUp() override
    {
        runtime_ = work.path + "/run";
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
        repo_ = work.path + "/repo";
        fs::create_directories(repo_ + "/build");
        fs::create_directory_symlink(Repo() + "/scripts", repo_ + "/scripts");
        fs::create_directory_symlink(Repo() + "/content", repo_ + "/content");
        fs::create_directory_symlink(TEST_BINARY_DIR, repo_ + "/build/play");
    }
    std::vector<std::string> Env() const
    {
        return {"XDG_DATA_HOME=" + work.path + "/data", "XDG_RUNTIME_DIR=" + runtime_, "HOME=" + work.path};
    }
    // Runs the commands in the repository's stand-in; the exit code.
    int Shell(const std::string& commands, std::string* out)
    {
        const std::string log = work.path + "/shell" + std::to_string(++runs_) + ".txt";
        const int code = testsupport::RunProgram({"bash", "-ec", "cd \"$0\"\n" + commands, repo_}, Env(), 900000,
                                                 log, true);
        *out = Read(log);
        return code;
    }

    testsupport::TempDir work{"mbteach"};
    std::string runtime_, repo_;
    int runs_ = 0;
};

// The tool's steps of the guide: Open Project with the new name in the
// folder the dialog shows, the data tree, Import of the game's text into
// Root (the box asks before it replaces everything), the scripts compiled
// by the search for incorrect ones (the box says there are none), Ctrl+S
// and Exit.
std::vector<std::string> ToolRouteScript()
{
    return {"clock 1000 step 20", "box OK", "box OK", "wait 20", "key Left Ctrl+O", "wait 5", "file mygame.qpj",
            "wait 10", "key F11", "wait 10", "click 45 9", "wait 3", "click 60 89", "wait 3",
            "file ..\\mygame\\mygame.ini", "wait 10", "click 90 9", "wait 3", "click 100 98", "wait 10",
            "key Left Ctrl+S", "wait 5", "key Left Ctrl+Q"};
}

class TeacherRoute : public TeacherGuide, public ::testing::WithParamInterface<const char*> {};

TEST_P(TeacherRoute, ItsStepsMakeAGameThatShowsItsRoomAnswersItsClickAndLetsThePlayerOut)
{
    ASSERT_TRUE(testsupport::OnPath("convert")) << "ImageMagick's convert is needed (apt-get install imagemagick)";
    const std::string route = GetParam();
    const std::vector<TStep> steps = GuideSteps(Read(Repo() + "/TEACHERS.md"));
    ASSERT_GE(steps.size(), 8u);
    const std::string shots = std::string(TEST_BINARY_DIR) + "/artefacts";
    fs::create_directories(shots);
    const std::string room = shots + "/teacher_" + route + "_room.png";
    const std::string moved = shots + "/teacher_" + route + "_moved.png";
    const std::string clicked = shots + "/teacher_" + route + "_clicked.png";
    const std::string credits = shots + "/teacher_" + route + "_credits.png";
    for (const std::string& shot : {room, moved, clicked, credits})
        fs::remove(shot);
    int played = 0, routeSteps = 0;
    for (const TStep& step : steps) {
        // The other route's steps are not this run's.
        const bool projbuild = step.heading.find("with projbuild") != std::string::npos;
        const bool tool = step.heading.find("in the tool") != std::string::npos;
        if ((projbuild && route != "projbuild") || (tool && route != "tool"))
            continue;
        routeSteps += projbuild || tool;
        if (!step.file.empty()) {
            fs::create_directories(fs::path(repo_ + "/" + step.file).parent_path());
            std::ofstream(repo_ + "/" + step.file, std::ios::binary) << step.text;
            continue;
        }
        SCOPED_TRACE(step.text);
        if (step.text.find("scripts/play.sh start") == std::string::npos) {
            std::string out;
            ASSERT_EQ(Shell(step.text, &out), 0) << out;
            continue;
        }
        std::vector<std::string> env = Env();
        env.push_back("PLAT_WINDOWED=1");
        if (step.text.find("-tool") != std::string::npos) {
            ASSERT_FALSE(fs::exists(repo_ + "/mygame-play/mygame.qpj"));
            const e2e::TRunResult r =
                e2e::RunUnderScript({"bash", "-c", step.text}, ToolRouteScript(), work.path, ++runs_, env, repo_);
            EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
            EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
            ASSERT_EQ(r.boxes.size(), 2u) << e2e::Describe(r);
            EXPECT_EQ(r.boxes[0].text, "Replace section?");
            EXPECT_EQ(r.boxes[1].text, "There are no more incorrect scripts.");
            EXPECT_TRUE(fs::exists(repo_ + "/mygame-play/mygame.qpj")) << "the project, in the folder shown";
            continue;
        }
        // The game as the teacher plays it: a name typed, Enter, the room,
        // the mouse moved over the meadow, a click on the sun; then the
        // door, which ends the game (nothing else would: the script ends
        // there) with the credits.
        ++played;
        const std::vector<std::string> script = {
            "clock 1000 step 10", "wait 50",          "text Mia",           "key Return",        "wait 200",
            "picture " + room,    e2e::Move(300, 300), "wait 5",            "picture " + moved, e2e::Click(480, 120),
            "wait 30",            "picture " + clicked, e2e::Click(85, 300), "wait 30",           "picture " + credits,
        };
        const e2e::TRunResult r =
            e2e::RunUnderScript({"bash", "-c", step.text}, script, work.path, ++runs_, env, repo_);
        EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
        EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
        EXPECT_TRUE(r.unused.empty()) << "the door ends the game: " << e2e::Describe(r);
    }
    EXPECT_EQ(routeSteps, 1) << "one step of the route";
    EXPECT_EQ(played, 1);

    // The room shows its picture; after the click something more stands on
    // it (the line of text), and the picture is otherwise the same.
    const e2e::TPixels picture = e2e::ReadBmp8(repo_ + "/mygame/meadow.bmp");
    const e2e::TPixels before = e2e::ReadPng(room), after = e2e::ReadPng(clicked);
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(before.width, 640) << room;
    ASSERT_EQ(after.width, 640) << clicked;
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{100, 400}, {480, 120}, {20, 200}, {600, 300}, {85, 300}})
        EXPECT_EQ(before.At(x, y), picture.At(x, y)) << x << ", " << y;
    int changed = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            changed += before.At(x, y) != after.At(x, y);
    EXPECT_GT(changed, 50) << "the click shows its line";
    EXPECT_LT(changed, 640 * 480 / 4);

    // The pointer is drawn where the mouse went: the arrow over the meadow,
    // the hand over the sun, neither of which the picture has there.
    const e2e::TPixels overMeadow = e2e::ReadPng(moved);
    ASSERT_EQ(overMeadow.width, 640) << moved;
    EXPECT_TRUE(ArrowAt(overMeadow, 300, 300)) << "no arrow where the mouse is: " << moved;
    EXPECT_FALSE(ArrowAt(before, 300, 300)) << room;
    EXPECT_TRUE(HandAt(after, 480, 120)) << "no hand over the sun: " << clicked;
    EXPECT_FALSE(HandAt(overMeadow, 480, 120)) << moved;

    // The credits after the door are the teacher's game's, not the
    // sample's five lines ("MARBLEBY", "A SAMPLE GAME", ...): one line of
    // words that fit any game ("THANK YOU FOR PLAYING!"), as the
    // installation knows no name of the game, in the page's middle.
    const e2e::TPixels end = e2e::ReadPng(credits);
    ASSERT_EQ(end.width, 640) << credits;
    std::vector<std::pair<int, int>> lines;  // the first and last row of each
    for (int y = 80; y < 480; ++y) {
        bool ink = false;
        for (int x = 0; x < 640 && !ink; ++x)
            ink = end.At(x, y) != end.At(5, 15);
        if (ink && (lines.empty() || lines.back().second != y - 1))
            lines.push_back({y, y});
        else if (ink)
            lines.back().second = y;
    }
    ASSERT_EQ(lines.size(), 1u) << credits;
    EXPECT_GT(lines[0].first, 180) << credits;
    EXPECT_LT(lines[0].second, 300) << credits;

    // The CD carries the teacher's game, started as the installation starts,
    // under its own name: it installs beside the sample, not over it.
    EXPECT_EQ(Read(repo_ + "/mygame-cd/mygame.qpj"), Read(repo_ + "/mygame-play/mygame.qpj"));
    const std::string tool = Read(repo_ + "/mygame-cd/Tool.ini");
    EXPECT_NE(tool.find("autoload=mygame.qpj\r\n"), std::string::npos) << tool;
    EXPECT_NE(tool.find("autorun=SignIn\r\n"), std::string::npos) << tool;
    const std::string install = Read(repo_ + "/mygame-cd/install.ini");
    EXPECT_NE(install.find("mygame.qpj"), std::string::npos);
    for (const char* line : {"DEFPATHPC = Games\\Meadow\r\n", "DEFGROUP = Meadow\r\n", "KEYNAME = Meadow\r\n",
                             "GAME = LAUNCHGAME USERDEFINED\\Meadow.exe 0 1\r\n"})
        EXPECT_NE(install.find(line), std::string::npos) << line;
    EXPECT_EQ(install.find("Marbleby"), std::string::npos) << "nothing of the sample's name";
    EXPECT_TRUE(fs::exists(repo_ + "/mygame-cd/Meadow.exe"));
    for (const char* pointer : {"arrow", "hand"}) {
        const std::string onCD = Read(repo_ + "/mygame-cd/Game Interface/Cursors/" + pointer + ".bmp");
        EXPECT_FALSE(onCD.empty()) << pointer;
        EXPECT_EQ(onCD, Read(repo_ + "/mygame-play/Game Interface/Cursors/" + pointer + ".bmp")) << pointer;
    }
    EXPECT_FALSE(fs::exists(repo_ + "/mygame-cd/Marbleby.exe"));
    EXPECT_FALSE(fs::exists(repo_ + "/mygame-cd/sample.qpj"));

    // The assemble step again, as the credits' paragraph asks once Tool.ini
    // plays the teacher's project: it keeps that Tool.ini, and no CD folder
    // installs the teacher's game under the sample's name. The one the first
    // run made beside the installation still installs the sample.
    std::string out;
    ASSERT_EQ(Shell("scripts/play.sh assemble build/play mygame-play", &out), 0) << out;
    EXPECT_NE(out.find("no CD is made"), std::string::npos) << out;
    EXPECT_NE(Read(repo_ + "/mygame-play/Tool.ini").find("autoload=mygame.qpj"), std::string::npos);
    int cds = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(repo_)) {
        const std::string cd = e.path().string();
        if (!fs::exists(cd + "/install.ini"))
            continue;
        ++cds;
        SCOPED_TRACE(cd);
        const std::string cdTool = Read(cd + "/Tool.ini"), cdInstall = Read(cd + "/install.ini");
        const bool teachers = cdTool.find("autoload=mygame.qpj") != std::string::npos ||
                              cdInstall.find("mygame.qpj") != std::string::npos;
        const bool samplesName = cdInstall.find("DEFPATHPC = Games\\Marbleby\r\n") != std::string::npos ||
                                 cdInstall.find("KEYNAME = Marbleby\r\n") != std::string::npos;
        EXPECT_FALSE(teachers && samplesName) << cdTool << cdInstall;
    }
    EXPECT_EQ(cds, 2) << "mygame-play-cd and mygame-cd";
    const std::string sampleTool = Read(repo_ + "/mygame-play-cd/Tool.ini");
    EXPECT_NE(sampleTool.find("autoload=sample.qpj\r\n"), std::string::npos) << sampleTool;
    EXPECT_NE(sampleTool.find("autorun=Intro\r\n"), std::string::npos) << sampleTool;
    EXPECT_EQ(Read(repo_ + "/mygame-play-cd/sample.qpj"), Read(repo_ + "/mygame-play/.built/sample.qpj"));
    EXPECT_NE(Read(repo_ + "/mygame-play-cd/install.ini").find("KEYNAME = Marbleby\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Routes, TeacherRoute, ::testing::Values("projbuild", "tool"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The ini text's TextSize: a larger one does no harm, a smaller one cuts the
// script, and projbuild names it and writes nothing, as the guide says.
TEST_F(TeacherGuide, ProjbuildNamesAScriptCutByItsTextSize)
{
    const std::vector<TStep> steps = GuideSteps(Read(Repo() + "/TEACHERS.md"));
    std::string world;
    for (const TStep& s : steps)
        if (s.file == "mygame/world.ini")
            world = s.text;
    ASSERT_FALSE(world.empty());
    fs::create_directories(repo_ + "/mygame");
    std::string out;
    for (const auto& [size, builds] : std::vector<std::pair<std::string, bool>>{{"72", true}, {"90", true}, {"60", false}}) {
        SCOPED_TRACE(size);
        std::string text = world;
        const size_t at = text.find("TextSize=72");
        ASSERT_NE(at, std::string::npos);
        text.replace(at + 9, 2, size);
        std::ofstream(repo_ + "/mygame/world.ini", std::ios::binary) << text;
        fs::remove(repo_ + "/mygame/mygame.qpj");
        const int code = Shell("sed '/^\\[\\/World\\/\\]/,/^$/d' content/blank.ini | cat - mygame/world.ini > "
                               "mygame/mygame.ini\nbuild/play/hosttools/projbuild mygame/mygame.qpj mygame/mygame.ini",
                               &out);
        EXPECT_EQ(code == 0, builds) << out;
        EXPECT_EQ(fs::exists(repo_ + "/mygame/mygame.qpj"), builds) << out;
        if (!builds) {
            EXPECT_NE(out.find("/World/Meadow/Sun/OnLButtonDown"), std::string::npos) << out;
        }
    }
}

// make_cd.py on an installation that plays another project than the
// sample's wants the game's own name: without --name, or with the sample's
// name in any case, it makes nothing and says which option to give; the
// sample's installation needs none and may take its own name. (The
// installations here hold only Tool.ini, so a run that passes the name's
// check stops at the missing project.)
TEST_F(TeacherGuide, MakeCdWantsANameForATeachersGame)
{
    struct Case {
        const char* autoload;
        const char* options;
        bool refused;
    };
    const Case cases[] = {
        {"mygame.qpj", "", true},
        {"MyGame.qpj", "--project mygame/mygame.qpj", true},
        {"mygame.qpj", "--name Meadow", false},
        {"mygame.qpj", "--name Marbleby", true},
        {"mygame.qpj", "--name marbleBY", true},
        {"mygame.qpj", "--name Marbleby2", false},
        {"sample.qpj", "", false},
        {"sample.qpj", "--name Marbleby", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.autoload) + " " + c.options);
        fs::remove_all(repo_ + "/inst");
        fs::remove_all(repo_ + "/inst-cd");
        fs::create_directories(repo_ + "/inst");
        std::ofstream(repo_ + "/inst/Tool.ini", std::ios::binary) << "[main]\r\nautoload=" << c.autoload << "\r\n";
        std::string out;
        EXPECT_NE(Shell(std::string("python3 content/make_cd.py build/play inst inst-cd ") + c.options, &out), 0);
        EXPECT_EQ(out.find("--name NAME") != std::string::npos, c.refused) << out;
        if (c.refused) {
            EXPECT_NE(out.find(c.autoload), std::string::npos) << out;
            EXPECT_FALSE(fs::exists(repo_ + "/inst-cd")) << "nothing is made";
        } else {
            EXPECT_NE(out.find("is missing"), std::string::npos) << out;
        }
    }
}

// The files of a folder and below it, relative to it.
std::set<std::string> FilesBelow(const std::string& folder)
{
    std::set<std::string> out;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            out.insert(fs::relative(e.path(), folder).string());
    return out;
}

// The files a CD's install.ini lists for setup to copy, as host paths
// relative to the CD.
std::set<std::string> Listed(const std::string& installIni)
{
    std::set<std::string> out;
    std::istringstream in(Read(installIni));
    bool inList = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '[') {
            inList = line.rfind("[CD1.Common]", 0) == 0;
        } else if (inList && line.find('"') != std::string::npos) {
            const size_t from = line.find('"') + 1;
            std::string rel = line.substr(from, line.find('"', from) - from);
            std::replace(rel.begin(), rel.end(), '\\', '/');
            out.insert(rel);
        }
    }
    return out;
}

// A teacher's CD made again into its folder under another name, from a
// game that lost a file meanwhile: the folder holds the new CD alone (not
// the earlier program, nor the file that went), every file it lists whole;
// what no CD made there (a note of the teacher's, a file outside the folder
// that a hand-edited list named) is left as it was.
TEST_F(TeacherGuide, ACdMadeAgainIntoItsFolderTakesTheEarlierOnesPlace)
{
    std::string out;
    ASSERT_EQ(Shell("scripts/play.sh assemble build/play mygame-play && cp mygame-play/sample.qpj mygame-play/mygame.qpj"
                    " && sed -i -e 's/^autoload=.*/autoload=mygame.qpj/' mygame-play/Tool.ini",
                    &out),
              0)
        << out;
    const std::string cd = repo_ + "/mygame-cd";
    ASSERT_EQ(Shell("python3 content/make_cd.py build/play mygame-play mygame-cd --name Meadow", &out), 0) << out;
    ASSERT_TRUE(fs::exists(cd + "/Meadow.exe"));
    ASSERT_TRUE(fs::exists(cd + "/words/words.txt"));
    std::ofstream(cd + "/notes.txt") << "the teacher's own";
    std::ofstream(repo_ + "/outside.txt") << "not the CD's";
    {
        std::ofstream(cd + "/install.ini", std::ios::app | std::ios::binary)
            << "[CD1.Common]\r\n1.zz = \"..\\outside.txt\" \"USERDEFINED\\\" \"12\"\r\n";
    }
    fs::remove(repo_ + "/mygame-play/words/words.txt");

    ASSERT_EQ(Shell("python3 content/make_cd.py build/play mygame-play mygame-cd --name Pond", &out), 0) << out;
    std::set<std::string> cdFiles = Listed(cd + "/install.ini");
    EXPECT_EQ(cdFiles.count("Pond.exe"), 1u);
    EXPECT_EQ(cdFiles.count("mygame.qpj"), 1u);
    for (const char* every : {"setup", "install.ini", "autorun.ini", "license.txt", "dlg.pak", "Packs/Pack2.pak"})
        cdFiles.insert(every);
    cdFiles.insert("notes.txt");
    EXPECT_EQ(FilesBelow(cd), cdFiles);
    EXPECT_FALSE(fs::exists(cd + "/Meadow.exe"));
    EXPECT_FALSE(fs::exists(cd + "/words/words.txt"));
    EXPECT_EQ(Read(cd + "/notes.txt"), "the teacher's own");
    EXPECT_EQ(Read(repo_ + "/outside.txt"), "not the CD's");
    EXPECT_EQ(Read(cd + "/mygame.qpj"), Read(repo_ + "/mygame-play/mygame.qpj"));
    EXPECT_EQ(Read(cd + "/SignIn/SignIn.ini"), Read(repo_ + "/mygame-play/SignIn/SignIn.ini"));
    EXPECT_NE(Read(cd + "/autorun.ini").find("EXE = Pond\r\n"), std::string::npos);
}

// The files of a folder and below it with their bytes.
std::map<std::string, std::string> Contents(const std::string& folder)
{
    std::map<std::string, std::string> out;
    for (const std::string& rel : FilesBelow(folder))
        out[rel] = Read(folder + "/" + rel);
    return out;
}

// The names of the files that two folders' contents do not hold alike.
std::set<std::string> Differing(const std::map<std::string, std::string>& a,
                                const std::map<std::string, std::string>& b)
{
    std::set<std::string> out;
    for (const auto& [rel, bytes] : a)
        if (!b.contains(rel) || b.at(rel) != bytes)
            out.insert(rel);
    for (const auto& [rel, bytes] : b)
        if (!a.contains(rel))
            out.insert(rel);
    return out;
}

// An installation shows the sample's intro and credits only while it plays
// the sample: pointed at a teacher's project, the assemble step draws its
// sign, title and credits anew in words that fit any game (the voices stay,
// as the frames' times do); pointed back, it draws the sample's again, byte
// for byte, and the sample's CD beside it is the one it was. A CD of the
// sample from an installation that still holds another game's words is
// refused and nothing made.
TEST_F(TeacherGuide, AnInstallationShowsTheSamplesIntroAndCreditsOnlyWhileItPlaysTheSample)
{
    const std::string install = repo_ + "/mygame-play";
    std::string out;
    ASSERT_EQ(Shell("scripts/play.sh assemble build/play mygame-play", &out), 0) << out;
    const std::map<std::string, std::string> sampleAnim = Contents(install + "/anim"),
                                             sampleCd = Contents(install + "-cd");
    ASSERT_EQ(sampleAnim.size(), 10u);
    ASSERT_FALSE(sampleCd.empty());
    auto play = [&](const char* project) {
        return Shell(std::string("sed -i -e 's/^autoload=.*/autoload=") + project +
                         "/' mygame-play/Tool.ini && scripts/play.sh assemble build/play mygame-play",
                     &out);
    };

    ASSERT_EQ(play("mygame.qpj"), 0) << out;
    EXPECT_NE(out.find("words that fit any game"), std::string::npos) << out;
    const std::map<std::string, std::string> gameAnim = Contents(install + "/anim");
    ASSERT_EQ(gameAnim.size(), sampleAnim.size());
    for (const auto& [rel, bytes] : sampleAnim) {
        SCOPED_TRACE(rel);
        const bool voice = rel.ends_with(".wav");
        EXPECT_EQ(gameAnim.at(rel) == bytes, voice) << (voice ? "the same voice" : "the sample's words");
    }
    EXPECT_EQ(Differing(Contents(install + "-cd"), sampleCd), std::set<std::string>{})
        << "no CD made beside a teacher's game";

    // Back to the sample, a CD straight from the installation: refused, as
    // its intro and credits are still the other game's.
    ASSERT_EQ(Shell("sed -i -e 's/^autoload=.*/autoload=sample.qpj/' mygame-play/Tool.ini", &out), 0) << out;
    EXPECT_NE(Shell("python3 content/make_cd.py build/play mygame-play other-cd", &out), 0) << out;
    EXPECT_NE(out.find("scripts/play.sh assemble"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(repo_ + "/other-cd"));

    ASSERT_EQ(play("sample.qpj"), 0) << out;
    EXPECT_EQ(Differing(Contents(install + "/anim"), sampleAnim), std::set<std::string>{});
    EXPECT_EQ(Differing(Contents(install + "-cd"), sampleCd), std::set<std::string>{})
        << "the sample's CD, byte for byte";
    ASSERT_EQ(Shell("python3 content/make_cd.py build/play mygame-play other-cd", &out), 0) << out;
    EXPECT_TRUE(Read(repo_ + "/other-cd/Packs/Pack2.pak") == sampleCd.at("Packs/Pack2.pak"));
}

// The sample's assembly keeps what the tool changed: played as it is, kept
// as sample-edited.qpj when the sources change, and put on the CD only with
// PLAY_SHIP_EDITED=1.
TEST_F(TeacherGuide, TheSamplesAssemblyNeverShipsAProjectTheToolChangedUnlessAsked)
{
    const std::string install = repo_ + "/Marbleby";
    std::string out;
    ASSERT_EQ(Shell("scripts/play.sh assemble build/play Marbleby", &out), 0) << out;
    const std::string built = Read(install + "/.built/sample.qpj");
    ASSERT_FALSE(built.empty());
    EXPECT_EQ(Read(install + "/sample.qpj"), built);
    EXPECT_EQ(Read(install + "-cd/sample.qpj"), built);

    // The tool saved the project: a changed file of the same name.
    std::string edited = built;
    edited[edited.size() - 1] ^= 0x5A;
    std::ofstream(install + "/sample.qpj", std::ios::binary) << edited;
    ASSERT_EQ(Shell("scripts/play.sh assemble build/play Marbleby", &out), 0) << out;
    EXPECT_NE(out.find("changes made in the tool"), std::string::npos) << out;
    EXPECT_EQ(Read(install + "/sample.qpj"), edited) << "played as the tool left it";
    EXPECT_EQ(Read(install + "-cd/sample.qpj"), built) << "not shipped";
    ASSERT_EQ(Shell("PLAY_SHIP_EDITED=1 scripts/play.sh assemble build/play Marbleby", &out), 0) << out;
    EXPECT_EQ(Read(install + "-cd/sample.qpj"), edited) << "shipped when asked";

    // The sources changed (their text is newer): the project is made anew,
    // the changed one kept beside it.
    fs::last_write_time(install + "/sample.ini", fs::file_time_type::clock::now() + std::chrono::seconds(5));
    ASSERT_EQ(Shell("scripts/play.sh assemble build/play Marbleby", &out), 0) << out;
    EXPECT_NE(out.find("project"), std::string::npos) << out;
    EXPECT_EQ(Read(install + "/sample-edited.qpj"), edited);
    EXPECT_EQ(Read(install + "/sample.qpj"), Read(install + "/.built/sample.qpj"));
    EXPECT_EQ(Read(install + "-cd/sample.qpj"), Read(install + "/.built/sample.qpj"));
}

}  // namespace
