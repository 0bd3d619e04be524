// The command lines of the host tools (packwrite, lzsspage) as a person
// making a CD meets them: a source that is missing or cannot be read is
// named and refused with the old output left as it was, --help is an
// answer, not an error, the arguments are host paths whatever drive map the
// environment holds, and an output is never found half written under its
// name, also when a signal ends the tool.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/runprog.h"
#include "support/sandbox.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::SandboxDrives;

std::string Packwrite() { return testsupport::BuiltProgram("hosttools/packwrite"); }
std::string Lzsspage() { return testsupport::BuiltProgram("hosttools/lzsspage"); }

void Write(const std::string& path, const std::string& data)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

std::string Noise(size_t n, unsigned seed)
{
    std::string out(n, '\0');
    for (char& c : out) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return out;
}

struct Outcome {
    int code = -1;
    std::string text;  // what it printed (stdout, and stderr where asked)
};

class ToolCommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(Packwrite()) && fs::exists(Lzsspage())) << "the tools were not built";
        Write(P("src/a.txt"), "alpha");
        Write(P("src/Sub/b.bin"), Noise(5000, 3));
        Write(P("plain.txt"), "[MAIN]\r\nCAPTION = Setup\r\n");
        fs::create_directories(P("pipes"));
        ASSERT_EQ(mkfifo(P("pipes/pipe").c_str(), 0644), 0);
        Write(P("locked/x.txt"), "secret");
        Write(P("locked.txt"), "secret");
        Write(P("lockedsub/Inner/y.txt"), "secret");
        chmod(P("locked/x.txt").c_str(), 0);
        chmod(P("locked.txt").c_str(), 0);
        chmod(P("lockedsub/Inner").c_str(), 0);
        ASSERT_EQ(Run({Lzsspage(), "pack", P("packed.ini"), P("plain.txt")}).code, 0);
    }
    void TearDown() override { chmod(P("lockedsub/Inner").c_str(), 0755); }

    std::string P(const std::string& rel) const { return tmp.path + "/" + rel; }

    // Runs argv; with `locked`, as a user whom permissions bind (root
    // without its power to pass them), so files of mode 0 cannot be read.
    Outcome Run(std::vector<std::string> argv, const std::vector<std::string>& env = {}, bool stderrToo = true,
                bool locked = false)
    {
        if (locked && geteuid() == 0) {
            EXPECT_TRUE(testsupport::OnPath("setpriv")) << "setpriv (util-linux) is needed to drop root's powers";
            argv.insert(argv.begin(), {"setpriv", "--inh-caps=-dac_override,-dac_read_search",
                                       "--bounding-set=-dac_override,-dac_read_search", "--"});
        }
        const std::string log = P("log" + std::to_string(++runs_) + ".txt");
        Outcome o;
        o.code = testsupport::RunProgram(argv, env, 120000, log, stderrToo);
        o.text = SandboxDrives::Get(log);
        return o;
    }

    testsupport::TempDir tmp{"mbtools"};
    int runs_ = 0;
};

TEST_F(ToolCommandLine, RefusesWhatItCannotUse)
{
    // {program, command, source below tmp, extra arguments, locked, text the refusal names}
    struct Case {
        const char* what;
        std::string tool;
        std::string command, source;
        std::vector<std::string> more;
        bool locked;
        std::string names;
    };
    const std::vector<std::string> z = {"-z", "lzss:0xC4"};
    const Case cases[] = {
        {"missing folder", Packwrite(), "pack", "nosuch", {}, false, "nosuch"},
        {"a file for the folder", Packwrite(), "pack", "plain.txt", {}, false, "plain.txt"},
        {"missing file", Packwrite(), "compress", "nosuch.txt", z, false, "nosuch.txt"},
        {"missing file", Lzsspage(), "pack", "nosuch.txt", {}, false, "nosuch.txt"},
        {"missing packed file", Lzsspage(), "unpack", "nosuch.ini", {}, false, "nosuch.ini"},
        {"no paged file", Lzsspage(), "unpack", "plain.txt", {}, false, "plain.txt is not a paged LZSS file"},
        {"a pipe in the folder", Packwrite(), "pack", "pipes", {}, false, "pipes/pipe"},
        {"a pipe", Packwrite(), "compress", "pipes/pipe", z, false, "pipes/pipe"},
        {"a pipe", Lzsspage(), "pack", "pipes/pipe", {}, false, "pipes/pipe"},
        {"unreadable file in the folder", Packwrite(), "pack", "locked", {}, true, "locked/x.txt"},
        {"unreadable folder in the folder", Packwrite(), "pack", "lockedsub", {}, true, "lockedsub/Inner"},
        {"unreadable file", Packwrite(), "compress", "locked.txt", z, true, "locked.txt"},
        {"unreadable file", Lzsspage(), "pack", "locked.txt", {}, true, "locked.txt"},
    };
    for (const Case& c : cases) {
        const std::string label = fs::path(c.tool).filename().string() + " " + c.command + ": " + c.what;
        const std::string out = P("out.bin");
        Write(out, "the old output");
        std::vector<std::string> argv = {c.tool, c.command, out, P(c.source)};
        argv.insert(argv.end(), c.more.begin(), c.more.end());
        const Outcome o = Run(argv, {}, true, c.locked);
        EXPECT_EQ(o.code, 1) << label << "\n" << o.text;
        EXPECT_NE(o.text.find(P(c.names)), std::string::npos) << label << "\n" << o.text;
        // A text, not a raw code.
        std::string said = o.text;
        for (size_t at; (at = said.find(tmp.path)) != std::string::npos;)
            said.erase(at, tmp.path.size());
        EXPECT_EQ(said.find("0x"), std::string::npos) << label << "\n" << o.text;
        EXPECT_EQ(SandboxDrives::Get(out), "the old output") << label;
        EXPECT_FALSE(fs::exists(out + ".new~")) << label;
    }
}

TEST_F(ToolCommandLine, HelpIsAnAnswerAndAWrongLineIsNot)
{
    for (const std::string& tool : {Packwrite(), Lzsspage()}) {
        const std::string name = fs::path(tool).filename().string();
        for (const char* help : {"--help", "-h"}) {
            const Outcome o = Run({tool, help}, {}, false);
            EXPECT_EQ(o.code, 0) << name << " " << help;
            EXPECT_EQ(o.text.rfind("usage: " + name, 0), 0u) << name << " " << help << ": " << o.text;
        }
        for (const std::vector<std::string>& wrong :
             {std::vector<std::string>{tool}, {tool, "pack", P("x")}, {tool, "--help", P("x")}}) {
            const Outcome o = Run(wrong);
            EXPECT_EQ(o.code, 1) << name << " with " << wrong.size() - 1 << " arguments";
            EXPECT_NE(o.text.find("usage: " + name), std::string::npos) << o.text;
        }
        const Outcome o = Run({tool, "squash", P("x"), P("src")});
        EXPECT_EQ(o.code, 1) << o.text;
        EXPECT_NE(o.text.find("unknown command"), std::string::npos) << o.text;
        EXPECT_FALSE(fs::exists(P("x")));
    }
}

TEST_F(ToolCommandLine, ArgumentsAreHostPathsUnderAnyDriveMap)
{
    // What each tool makes with the default table, for comparing.
    ASSERT_EQ(Run({Packwrite(), "pack", P("ref.pak"), P("src")}).code, 0);
    ASSERT_EQ(Run({Packwrite(), "compress", P("ref.lzs"), P("src/Sub/b.bin"), "-z", "lzss:0xC4"}).code, 0);

    fs::create_directories(P("c"));
    fs::create_directories(P("cd"));
    // The installer's kind of map (no drive for the host's root), a map
    // whose Z: is elsewhere, and one that cannot be read at all.
    const std::string maps[] = {"C=" + P("c") + ":fixed;D=" + P("cd") + ":cdrom", "Z=" + P("c"), "C=relative:nonsense"};
    for (const std::string& map : maps) {
        const std::vector<std::string> env = {"PLAT_DRIVES=" + map};
        Outcome o = Run({Packwrite(), "pack", P("map.pak"), P("src")}, env);
        ASSERT_EQ(o.code, 0) << map << "\n" << o.text;
        EXPECT_EQ(SandboxDrives::Get(P("map.pak")), SandboxDrives::Get(P("ref.pak"))) << map;
        o = Run({Packwrite(), "compress", P("map.lzs"), P("src/Sub/b.bin"), "-z", "lzss:0xC4"}, env);
        ASSERT_EQ(o.code, 0) << map << "\n" << o.text;
        EXPECT_EQ(SandboxDrives::Get(P("map.lzs")), SandboxDrives::Get(P("ref.lzs"))) << map;
        o = Run({Lzsspage(), "pack", P("map.ini"), P("plain.txt")}, env);
        ASSERT_EQ(o.code, 0) << map << "\n" << o.text;
        EXPECT_EQ(SandboxDrives::Get(P("map.ini")), SandboxDrives::Get(P("packed.ini"))) << map;
        o = Run({Lzsspage(), "unpack", P("back.txt"), P("map.ini")}, env);
        ASSERT_EQ(o.code, 0) << map << "\n" << o.text;
        EXPECT_EQ(SandboxDrives::Get(P("back.txt")), SandboxDrives::Get(P("plain.txt"))) << map;
        EXPECT_TRUE(fs::is_empty(P("c")) && fs::is_empty(P("cd"))) << map;
    }
}

// A signal while the pack is being written: the name holds the old pack or
// the whole new one, never a part; a signal that can be caught takes the
// part file with it, and after one that cannot, the next run still succeeds.
TEST_F(ToolCommandLine, AKillWhilePackingLeavesNoPartPack)
{
    for (int i = 0; i < 24; ++i)
        Write(P("big/f" + std::to_string(i) + ".dat"), Noise(1 << 20, static_cast<unsigned>(i)));
    const std::string out = P("big.pak"), part = out + ".new~";
    ASSERT_EQ(Run({Packwrite(), "pack", out, P("big")}).code, 0);
    const std::string whole = SandboxDrives::Get(out);
    ASSERT_GT(whole.size(), 24u << 20);

    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        for (const bool hadOld : {true, false}) {
            bool caught = false;  // a round in which the signal ended the tool
            for (int round = 0; round < 6 && !caught; ++round) {
                if (hadOld)
                    Write(out, "the old pack");
                else
                    fs::remove(out);
                fs::remove(part);
                testsupport::ChildProcess child({Packwrite(), "pack", out, P("big")}, {}, P("kill.txt"), true);
                ASSERT_TRUE(child.Started());
                // Once the part file is there the tool is writing; later
                // rounds wait a little longer into the write.
                for (int waited = 0; waited < 60000 && !fs::exists(part); ++waited)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::this_thread::sleep_for(std::chrono::milliseconds(5 * round));
                child.Signal(sig);
                const int code = child.Wait(60000);
                const std::string label = "signal " + std::to_string(sig) + (hadOld ? " over an old pack" : "") +
                                          ", exit " + std::to_string(code);
                if (code == 0) {
                    // It finished first: the whole new pack.
                    EXPECT_EQ(SandboxDrives::Get(out), whole) << label;
                    EXPECT_FALSE(fs::exists(part)) << label;
                    continue;
                }
                ASSERT_EQ(code, 128 + sig) << label << "\n" << SandboxDrives::Get(P("kill.txt"));
                caught = true;
                if (hadOld) {
                    EXPECT_EQ(SandboxDrives::Get(out), "the old pack") << label;
                } else {
                    EXPECT_FALSE(fs::exists(out)) << label;
                }
                if (sig != SIGKILL) {
                    EXPECT_FALSE(fs::exists(part)) << label;
                }
            }
            EXPECT_TRUE(caught) << "signal " << sig << ": the tool always finished before it";
        }
    }
    // Over what the last kill left, a whole run.
    ASSERT_EQ(Run({Packwrite(), "pack", out, P("big")}).code, 0);
    EXPECT_EQ(SandboxDrives::Get(out), whole);
    EXPECT_FALSE(fs::exists(part));
}

}  // namespace
