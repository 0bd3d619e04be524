// A file-size limit (ulimit -f, here prlimit --fsize) over the sample's
// installation, as a teacher's account may have one: a write past it is a
// failed write, as on a full disk, never the end of the program. The tool's
// Ctrl+S says so in its box, keeps the project file whole with no part file
// beside it, and the tool closes normally afterwards; the game's own save
// (on a room's entry) keeps the old savegame whole, and the game plays on
// and ends as the player ends it.
#include <gtest/gtest.h>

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

class FileSizeLimit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::OnPath("prlimit")) << "prlimit is needed (util-linux)";
        env = e2e::AssembleSample(work.path, install);
        ASSERT_FALSE(env.empty());
    }
    // Runs the installation's game with the arguments under the limit. The
    // limit holds for every file the program writes, the automation's own
    // report and pictures too: the report goes to stderr (the script names
    // no report file), which reaches the test through a pipe, where no
    // limit applies.
    e2e::TRunResult Run(const std::vector<std::string>& args, unsigned long long limit,
                        const std::vector<std::string>& script)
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

    testsupport::TempDir work{"mbfsize"};
    const std::string install = work.path + "/Sample Game";
    std::vector<std::string> env;
    int runs = 0;
};

// A value added in the data tree, Ctrl+S: the box says the disk is full
// and that the project stays open; the tool goes on, and Ctrl+Q, with the
// changes let go, ends it normally. The project file is the one from
// before, with nothing beside it. The same steps without a limit save.
TEST_F(FileSizeLimit, TheToolsSaveFailsWithItsBoxAndTheToolLivesOn)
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
// Under a limit the savegame does not fit into, those saves fail, the
// savegame from before stays whole with nothing beside it, and the game
// plays on until the player closes it.
TEST_F(FileSizeLimit, TheGamesSaveFailsAndTheGamePlaysOn)
{
    std::vector<std::string> script = {"clock 1000 step 10"};
    const std::vector<std::string> intro = e2e::ThroughTheIntro();
    script.insert(script.end(), intro.begin(), intro.end());
    script.insert(script.end(), {"wait 50", "text Mia", "key Return"});
    std::vector<std::string> first = script;
    first.insert(first.end(), {"wait 200", "close"});
    e2e::TRunResult r = Run({}, 1ull << 30, first);
    ASSERT_EQ(r.exitCode, 0) << e2e::Describe(r);
    const std::string save = install + "/out/0/save.qsv";
    const std::string saved = Read(save);
    ASSERT_NE(saved.find("KeyTaken=0"), std::string::npos) << saved;

    // Mia goes on with her game into the garden and takes the key
    // (content/make_sample.py places both).
    const e2e::TPoint2 goOn{400, 284}, key{230, 395};
    script.insert(script.end(), {"wait 100", e2e::Click(goOn.x, goOn.y), "wait 200", e2e::Click(key.x, key.y),
                                 "wait 400", "close"});
    r = Run({}, saved.size() - 1, script);
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
    EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
    int tried = 0;
    for (const auto& [what, path] : r.changes)
        tried += what == "create" && path.find("save.qsv.new~") != std::string::npos;
    EXPECT_GE(tried, 2) << e2e::Describe(r);
    EXPECT_EQ(Read(save), saved);
    EXPECT_EQ(PartFiles(install), std::vector<std::string>{});
}

}  // namespace
