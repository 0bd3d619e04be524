// Saves that fail, in the sample's installation, as a teacher's account or
// a school's shared folder makes them fail. A file-size limit (ulimit -f,
// here prlimit --fsize) stands for a full disk: a write past it is a failed
// write, never the end of the program. The tool's Ctrl+S says so in its
// box, keeps the project file whole with no part file beside it, and the
// tool closes normally afterwards. The game's own saves (on a room's entry,
// on the key's taking) keep the old savegame as it was, byte for byte,
// also where the player's folder takes no new files and the savegame is
// written in its place; and every save that fails, whatever its cause (a
// full disk, a folder that may not be written, a folder where the savegame
// should be), shows the adult the box that says why and what to do, and
// the game plays on until the player ends it.
#include <gtest/gtest.h>

#include <algorithm>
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

std::string Read(const std::string& path) { return testsupport::SandboxDrives::Get(path); }

// The names in a folder that end in the file layer's temporary ending.
std::vector<std::string> PartFiles(const std::string& folder)
{
    std::vector<std::string> parts;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".new~") == 0)
            parts.push_back(e.path().string());
    }
    return parts;
}

class FailedSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::OnPath("prlimit")) << "prlimit is needed (util-linux)";
        ASSERT_TRUE(testsupport::OnPath("setpriv")) << "setpriv is needed (util-linux)";
        env = e2e::AssembleSample(work.path, install);
        ASSERT_FALSE(env.empty());
    }
    // Runs the installation's game with the arguments under the file-size
    // limit and, with bModesHold, without root's power to write where a
    // file's mode says no (so a folder without write bits takes no new
    // files, as for every other user). The limit holds for every file the
    // program writes, the automation's own report and pictures too: the
    // report goes to stderr (the script names no report file), which
    // reaches the test through a pipe, where no limit applies.
    e2e::TRunResult Run(const std::vector<std::string>& args, unsigned long long limit,
                        const std::vector<std::string>& script, bool bModesHold = false)
    {
        const std::string name = work.path + "/run" + std::to_string(++runs);
        {
            std::ofstream file(name + ".txt");
            for (const std::string& line : script)
                file << line << "\n";
        }
        std::vector<std::string> argv = {"sh", "-c", "cd \"$1\" && shift && exec \"$@\" 2>&1", "sh", install,
                                         "env", "PLAT_SCRIPT=" + name + ".txt"};
        argv.insert(argv.end(), env.begin(), env.end());
        if (bModesHold)
            argv.insert(argv.end(), {"setpriv", "--inh-caps=-dac_override", "--bounding-set=-dac_override", "--"});
        for (const std::string& word : {std::string("prlimit"), "--fsize=" + std::to_string(limit), std::string("--"),
                                        std::string("./game")})
            argv.push_back(word);
        argv.insert(argv.end(), args.begin(), args.end());
        testsupport::ChildProcess run(testsupport::ChildProcess::Talk{}, argv);
        std::string out;
        for (std::string line; run.ReadLine(&line, 240000);)
            out += line + "\n";
        const int code = run.Wait(240000);
        std::ofstream(name + ".report") << out;
        e2e::TRunResult r = e2e::ReadRunReport(name + ".report");
        r.exitCode = code;
        r.output = out;
        return r;
    }

    // The script that signs Mia in, after the intro.
    static std::vector<std::string> SignIn()
    {
        std::vector<std::string> script = {"clock 1000 step 10"};
        const std::vector<std::string> intro = e2e::ThroughTheIntro();
        script.insert(script.end(), intro.begin(), intro.end());
        script.insert(script.end(), {"wait 50", "text Mia", "key Return"});
        return script;
    }
    // Mia's first game, ended in the garden where it starts: the savegame
    // it leaves.
    std::string FirstGame()
    {
        std::vector<std::string> first = SignIn();
        first.insert(first.end(), {"wait 200", "close"});
        const e2e::TRunResult r = Run({}, 1ull << 30, first);
        EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
        const std::string saved = Read(save);
        EXPECT_NE(saved.find("KeyTaken=0"), std::string::npos) << saved;
        return saved;
    }
    // Mia goes on with her game into the garden and takes the key
    // (content/make_sample.py places both): two saves, the garden's entry
    // and the key's taking, each answered by one box when it fails.
    static std::vector<std::string> GoOnAndTakeTheKey()
    {
        std::vector<std::string> script = SignIn();
        script.insert(script.begin() + 1, {"box OK", "box OK"});
        const e2e::TPoint2 goOn{400, 284}, key{230, 395};
        script.insert(script.end(), {"wait 100", e2e::Click(goOn.x, goOn.y), "wait 200", e2e::Click(key.x, key.y),
                                     "wait 400", "close"});
        return script;
    }
    // The run's boxes are the failed saves' boxes, one for each of the two
    // saves, naming the player's savegame, why and what to do.
    static void ExpectSaveBoxes(const e2e::TRunResult& r, const std::string& why, const std::string& remedy)
    {
        ASSERT_EQ(r.boxes.size(), 2u) << e2e::Describe(r);
        for (const e2e::TBox& box : r.boxes) {
            EXPECT_EQ(box.caption, "Cannot save the game");
            EXPECT_NE(box.text.find("\\out\\0\\save.qsv: " + why), std::string::npos) << box.text;
            EXPECT_NE(box.text.find("\nThe game plays on, and is saved again at its next save. Before that, " +
                                    remedy + "."),
                      std::string::npos)
                << box.text;
        }
    }

    testsupport::TempDir work{"mbfsize"};
    const std::string install = work.path + "/Sample Game";
    const std::string folder = install + "/out/0", save = folder + "/save.qsv";
    std::vector<std::string> env;
    int runs = 0;
};

// A value added in the data tree, Ctrl+S: the box says the disk is full
// and that the project stays open; the tool goes on, and Ctrl+Q, with the
// changes let go, ends it normally. The project file is the one from
// before, with nothing beside it. The same steps without a limit save.
TEST_F(FailedSave, TheToolsSaveFailsWithItsBoxAndTheToolLivesOn)
{
    const std::string project = install + "/sample.qpj";
    const std::string before = Read(project);
    ASSERT_GT(before.size(), 20000u);
    const std::vector<std::string> script = {
        "clock 1000 step 10", "box OK", "box NO", "wait 50",
        "key F11", "wait 20",
        "click #2 48 72", "wait 10",                    // World
        "click #2 212 26", "wait 10",                   // Text: a new string value
        "text #2 Limit", "key #2 Return", "wait 10",    // named; Enter goes on to its value
        "text #2 past it", "key #2 Return", "wait 10",
        "key Left Ctrl+S", "wait 20",
        "key Left Ctrl+Q",
    };
    e2e::TRunResult r = Run({"-tool"}, before.size() / 2, script);
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
    ASSERT_EQ(r.boxes.size(), 2u) << e2e::Describe(r);
    EXPECT_EQ(r.boxes[0].caption, "Cannot save project");
    EXPECT_NE(r.boxes[0].text.find("sample.qpj: the disk is full (DISKFULL).\nThe project stays open with all its "
                                   "changes: free some room on the disk, or save it elsewhere with Save Project as."),
              std::string::npos)
        << r.boxes[0].text;
    EXPECT_EQ(r.boxes[1].caption, "Save project?");
    EXPECT_TRUE(Read(project) == before) << "the project file is the old one";
    EXPECT_EQ(PartFiles(install), std::vector<std::string>{});

    r = Run({"-tool"}, 1ull << 30, script);
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
    EXPECT_NE(Read(project).find("past it"), std::string::npos) << "saved where there is room";
}

// The garden saves the game on its entry, the key's taking saves it again.
// Under a limit the savegame does not fit into, those saves fail, each
// with its box, the savegame from before stays whole with nothing beside
// it, and the game plays on until the player closes it; the same where the
// player's folder takes no new files and the savegame is written in its
// place.
TEST_F(FailedSave, ASaveThatDoesNotFitKeepsTheOldSavegameAndShowsTheBox)
{
    const std::string saved = FirstGame();
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "beside");
        if (inPlace)
            fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        e2e::TRunResult r = Run({}, saved.size() - 1, GoOnAndTakeTheKey(), inPlace);
        fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
        EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
        EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
        ExpectSaveBoxes(r, "the disk is full (DISKFULL)", "free some room on the disk");
        int tried = 0;
        for (const auto& [what, path] : r.changes)
            tried += what == "create" && path.find("save.qsv.new~") != std::string::npos;
        if (!inPlace) {
            EXPECT_GE(tried, 2) << e2e::Describe(r);
        }
        EXPECT_TRUE(Read(save) == saved) << "the savegame from before, byte for byte:\n" << Read(save);
        EXPECT_EQ(PartFiles(install), std::vector<std::string>{});
    }
}

// A save the player's folder cannot take for another reason than room: a
// folder where the savegame should be, or a folder that may not be written
// with a savegame that may not be written either (the teacher locked it).
// Each failed save shows the box all the same, and the game plays on: the
// key's taking after the first box is the second save.
TEST_F(FailedSave, ASaveThePlayersFolderCannotTakeShowsTheBox)
{
    const std::string saved = FirstGame();
    struct Case {
        const char* what;
        bool saveIsAFolder;  // else the folder and the savegame are locked
    } const cases[] = {{"a folder in the savegame's place", true}, {"a locked folder", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        fs::remove_all(save);
        if (c.saveIsAFolder) {
            fs::create_directories(save);
        } else {
            std::ofstream(save, std::ios::binary) << saved;
            fs::permissions(save, write, fs::perm_options::remove);
            fs::permissions(folder, write, fs::perm_options::remove);
        }
        std::vector<std::string> script = GoOnAndTakeTheKey();
        if (c.saveIsAFolder)  // no savegame to go on from: a new game in the garden
            script.erase(std::find(script.begin(), script.end(), e2e::Click(400, 284)));
        const e2e::TRunResult r = Run({}, 1ull << 30, script, !c.saveIsAFolder);
        fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
        EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
        EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
        ExpectSaveBoxes(r, "", "let the player's folder and the savegame in it be written");
        for (const e2e::TBox& box : r.boxes)
            EXPECT_NE(box.text.find("(ACCESSDENIED)"), std::string::npos) << box.text;
        if (c.saveIsAFolder) {
            EXPECT_TRUE(fs::is_directory(save));
        } else {
            fs::permissions(save, fs::perms::owner_write, fs::perm_options::add);
            EXPECT_TRUE(Read(save) == saved);
        }
        EXPECT_EQ(PartFiles(install), std::vector<std::string>{});
    }
}

// A savegame cut while it was written (by a program of old that wrote in
// place, or a disk that failed) is no game to go on from: "go on" says so
// in a box, names the file, and a new game starts in the garden, whose
// entry saves a whole savegame again.
TEST_F(FailedSave, ACutSavegameIsNotGoneOnFrom)
{
    const std::string saved = FirstGame();
    size_t cut = saved.size() / 2;
    while (saved[cut - 1] == '\r' || saved[cut - 1] == '\n')
        --cut;
    {
        std::ofstream(save, std::ios::binary | std::ios::trunc) << saved.substr(0, cut);
    }
    std::vector<std::string> script = SignIn();
    script.insert(script.begin() + 1, "box OK");
    script.insert(script.end(), {"wait 100", e2e::Click(400, 284), "wait 200", "close"});
    const e2e::TRunResult r = Run({}, 1ull << 30, script);
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
    ASSERT_EQ(r.boxes.size(), 1u) << e2e::Describe(r);
    EXPECT_EQ(r.boxes[0].caption, "Cannot go on with the game");
    EXPECT_NE(r.boxes[0].text.find("\\out\\0\\save.qsv: it ends early, cut while it was written (SAVEGAMECUT).\n"
                                   "A new game starts."),
              std::string::npos)
        << r.boxes[0].text;
    const std::string now = Read(save);
    EXPECT_NE(now.find("SavedRoom=Garden"), std::string::npos) << now;
    EXPECT_NE(now.find("KeyTaken=0"), std::string::npos) << now;
    EXPECT_TRUE(now.size() > 2 && now.compare(now.size() - 2, 2, "\r\n") == 0) << "whole";
}

}  // namespace
