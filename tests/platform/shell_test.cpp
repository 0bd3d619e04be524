/*
 * Checks shell folders, desktop launchers, argument splitting and program starts against a
 * temporary drive tree. Launcher text is not compared as a whole: it goes through the external
 * validator and is then parsed back by a small independent reader, so the tests pin what a
 * launcher would run and not how the line is quoted. Started programs are copies of a probe, which
 * reports through an output file named in the environment. Each test builds its own SandboxDrives
 * first, since the paths and variables used later come from it.
 */
#include "platform/shell.h"
#include "platform/spawn.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "platform/hostpath.h"
#include "support/runprog.h"
#include "support/sandbox.h"
#include "support/testsupport.h"

using testsupport::SandboxDrives;
using testsupport::ScopedEnv;

namespace {

// The entries of a launcher's group.
std::map<std::string, std::string> Entries(const std::string& text)
{
    // Each line splits at its first '=' only, so a value such as "env PLAT_DRIVES=x" stays whole.
    // Lines without '=', the group header among them, are dropped, and a repeated key keeps its
    // last value.
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (size_t eq = line.find('='); eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    return out;
}

// The Exec line read back as a launcher reads it: string escapes, then the
// quoting rules, then "%%".
std::vector<std::string> ExecArgv(const std::string& exec)
{
    // The string escapes must be undone over the whole text before any quote is looked at, because
    // the writer applies them last. Four backslashes in the file become two here, and the quoting
    // pass below turns those two into one.
    std::string s;
    for (size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] == '\\' && i + 1 < exec.size()) {
            char c = exec[++i];
            s += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        } else {
            s += exec[i];
        }
    }
    std::vector<std::string> argv;
    std::string cur;
    // The flag "any" remembers that a quote was seen, so that "" yields an empty argument while a
    // run of blanks yields none.
    bool quoted = false, any = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // A backslash takes the next character literally only inside quotes, so an escaped quote
        // does not end the argument. Outside quotes it is an ordinary character.
        if (quoted && c == '\\' && i + 1 < s.size()) {
            cur += s[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any || !cur.empty())
                argv.push_back(cur);
            cur.clear();
            any = false;
        } else if (c == '%' && i + 1 < s.size() && s[i + 1] == '%') {
            // A doubled percent sign gives one, so "100%%" reads as "100%". A single one falls
            // through to the last branch and is kept.
            cur += '%';
            ++i;
        } else {
            cur += c;
        }
    }
    // The last argument has no blank after it to push it, so it is stored here.
    if (any || !cur.empty())
        argv.push_back(cur);
    return argv;
}

// The ASSERT leaves only this function, so a caller goes on after a missing validator, with the
// test already marked as failed. Both the exit code and the text are checked: an "error" in the
// output fails even if the program returns 0.
void Validate(const std::string& file)
{
    ASSERT_TRUE(testsupport::OnPath("desktop-file-validate"))
        << "desktop-file-validate is missing: install desktop-file-utils (scripts/test.sh does)";
    std::string out = file + ".validate";
    EXPECT_EQ(testsupport::RunProgram({"desktop-file-validate", file}, {}, 60000, out, true), 0)
        << SandboxDrives::Get(out) << SandboxDrives::Get(file);
    EXPECT_EQ(SandboxDrives::Get(out).find("error"), std::string::npos) << SandboxDrives::Get(out);
}

std::string ProbeCopy(const SandboxDrives& sb, const std::string& rel)
{
    // copy_file does not create missing directories, so the parents are made first. The returned
    // host path is what the tests expect as the resolved program.
    std::string host = sb.Host(rel);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::filesystem::copy_file(testsupport::BuiltProgram("tests/argprobe"), host,
                               std::filesystem::copy_options::overwrite_existing);
    return host;
}

std::vector<std::string> ProbeLines(const std::string& file)
{
    // The program may still be starting when this is called, so the file is polled for up to 500 x
    // 10 ms, about five seconds, before it is read.
    std::vector<std::string> lines;
    for (int i = 0; i < 500 && access(file.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::istringstream in(SandboxDrives::Get(file));
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

}  // namespace

TEST(ShellFolders, FollowTheirVariablesAndTheUsersDirectories)
{
    SandboxDrives sb;
    // The question with false has to come before the call with true, otherwise the check that
    // asking creates nothing would find the folder already made.
    std::string sys = PlatGetShellFolder(PlatShellFolder::System, false);
    EXPECT_EQ(sys, sb.Host("Windows/SYSTEM"));
    EXPECT_FALSE(std::filesystem::exists(sys)) << "a question made the folder";
    EXPECT_EQ(PlatGetShellFolder(PlatShellFolder::System, true), sys);
    EXPECT_TRUE(std::filesystem::is_directory(sys));
    std::string programs = PlatGetShellFolder(PlatShellFolder::Programs, false);
    EXPECT_EQ(programs, sb.Host("Users/Start Menu/Programs"));
    EXPECT_FALSE(std::filesystem::exists(programs)) << "made before a link needed it";
    EXPECT_EQ(PlatGetShellFolder(PlatShellFolder::Programs, true), programs);
    EXPECT_TRUE(std::filesystem::is_directory(programs));

    // With PLAT_DESKTOP out of the way the desktop comes from the user's home, which is pointed at
    // the sandbox so that the real one plays no part.
    ScopedEnv noDesk("PLAT_DESKTOP", nullptr), home("HOME", sb.c.c_str()), config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(PlatGetShellFolder(PlatShellFolder::Desktop, false), sb.c + "/Desktop");
    // The user's own setting wins over the default name. The comment line has to be skipped, the
    // quotes removed and $HOME replaced to arrive at the expected path.
    sb.Put(".config/user-dirs.dirs", "# made by hand\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    EXPECT_EQ(PlatGetShellFolder(PlatShellFolder::Desktop, false), sb.c + "/Schreibtisch");
    ScopedEnv sysdir("PLAT_SYSDIR", sb.Host("Sys32").c_str());
    EXPECT_EQ(PlatGetShellFolder(PlatShellFolder::System, false), sb.Host("Sys32"));
}

TEST(ShellLinks, LaunchersPassTheValidatorAndKeepArgumentsPlain)
{
    SandboxDrives sb;
    ProbeCopy(sb, "Games/My Product/game");
    sb.Put("Games/My Product/readme.txt", "text");
    sb.Put("Games/My Product/game.ico", "icon");
    std::string folder = PlatGetShellFolder(PlatShellFolder::Programs, true);
    // The argument strings follow the Windows rules: \"q\" arrives as "q" with its quotes, while
    // back\slash keeps its backslash because no quote follows it. The second path is written in
    // other letter case and must come back in the spelling on disk.
    const struct {
        const char* what;
        TPlatLink link;
        std::vector<std::string> argv;  // empty: a Type=Link
    } cases[] = {
        {"program with blanks in its path", {"Play", "Play the game", "C:\\Games\\My Product\\game", "", "C:\\Games\\My Product", "C:\\Games\\My Product\\game.ico"},
         {sb.Host("Games/My Product/game")}},
        {"arguments that are shell and field syntax",
         {"Tool; mode", "", "c:\\games\\MY PRODUCT\\GAME", "-tool a;b $HOME %f \\\"q\\\" `x` back\\slash 100%", "", ""},
         {sb.Host("Games/My Product/game"), "-tool", "a;b", "$HOME", "%f", "\"q\"", "`x`", "back\\slash", "100%"}},
        {"a text file", {"Readme", "Read me", "C:\\Games\\My Product\\readme.txt", "", "", ""}, {}},
        {"name with a leading blank and a backslash", {" Odd\\Name", "", "C:\\Games\\My Product\\readme.txt", "", "", ""}, {}},
        {"a path with a blank is one argument",
         {"Open", "", "C:\\Games\\My Product\\game", "\"D:\\My CD\\data.pak\" -x", "", ""},
         {sb.Host("Games/My Product/game"), "D:\\My CD\\data.pak", "-x"}},
    };
    // The number in the file name is the position of the case in the table. The checks after the
    // loop read link0 and link3, so reordering the cases means changing those names too.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = "link" + std::to_string(n++) + ".desktop";
        ASSERT_EQ(PlatCreateShellLink(PlatShellFolder::Programs, "", file, c.link, false), 0u);
        std::string host = folder + "/" + file;
        Validate(host);
        auto e = Entries(SandboxDrives::Get(host));
        if (c.argv.empty()) {
            EXPECT_EQ(e["Type"], "Link");
            EXPECT_EQ(e["URL"].rfind("file://", 0), 0u);
        } else {
            EXPECT_EQ(e["Type"], "Application");
            std::vector<std::string> argv = ExecArgv(e["Exec"]);
            // Under the sandbox's drive map the program goes through env with it.
            ASSERT_GE(argv.size(), 2u);
            EXPECT_EQ(argv[0], "env");
            EXPECT_EQ(argv[1], "PLAT_DRIVES=" + std::string(std::getenv("PLAT_DRIVES")));
            // Skips each NAME=value word that env takes before the program. The first word without
            // '=' is the program, so this works only while the sandbox path contains no '='.
            size_t first = 1;
            while (first < argv.size() && argv[first].find('=') != std::string::npos)
                ++first;
            EXPECT_EQ(std::vector<std::string>(argv.begin() + first, argv.end()), c.argv);
        }
        struct stat st;
        ASSERT_EQ(stat(host.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
    }
    EXPECT_EQ(Entries(SandboxDrives::Get(folder + "/link0.desktop"))["Path"], sb.Host("Games/My Product"));
    // Entries leaves escapes alone, so this is the raw file text: the leading blank is written as
    // \s and the backslash is doubled.
    EXPECT_EQ(Entries(SandboxDrives::Get(folder + "/link3.desktop"))["Name"], "\\sOdd\\\\Name");

    // A desktop launcher is marked trusted; without a drive map the program stands alone.
    std::string desk = PlatGetShellFolder(PlatShellFolder::Desktop, true);
    {
        TPlatLink link{"Play", "", "C:\\Games\\My Product\\game", "x", "", ""};
        std::string text;
        ASSERT_EQ(PlatCreateShellLink(PlatShellFolder::Desktop, "", "Play.desktop", link, true), 0u);
        // The map is removed only after the launcher has been written, and only for this block.
        // PlatLinkText returns the text directly, so the env prefix can be seen to vanish without
        // touching the file checked below.
        ScopedEnv noMap("PLAT_DRIVES", nullptr);
        ASSERT_EQ(PlatLinkText(link, &text), 0u);
        EXPECT_EQ(ExecArgv(Entries(text)["Exec"]), (std::vector<std::string>{sb.Host("Games/My Product/game"), "x"}));
    }
    struct stat st;
    ASSERT_EQ(stat((desk + "/Play.desktop").c_str(), &st), 0);
    // Passing true as the last argument gives the file its execute bits, 0755 against the 0644 of
    // the menu links above.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    Validate(desk + "/Play.desktop");
}

// Argument strings split as the Windows command line splits them.
// Programs and Desktop made for links (with the Users folder they share)
// go again with the last link; folders that were there before stay, empty.
TEST(ShellLinks, FoldersMadeForLinksGoWithTheLastOne)
{
    // Both runs do the same steps and differ only in whether the folders exist beforehand, so any
    // difference at the end comes from who made them.
    for (bool madeHere : {true, false}) {
        SCOPED_TRACE(madeHere ? "made for the links" : "there before");
        SandboxDrives sb;
        sb.Put("Games/readme.txt", "text");
        if (!madeHere) {
            std::filesystem::create_directories(sb.Host("Users/Start Menu/Programs"));
            std::filesystem::create_directories(sb.Host("Users/Desktop"));
        }
        const TPlatLink link{"Readme", "", "C:\\Games\\readme.txt", "", "", ""};
        ASSERT_EQ(PlatCreateShellLink(PlatShellFolder::Desktop, "", "Readme.desktop", link, true), 0u);
        ASSERT_EQ(PlatMakeShellGroup("Kids\\Prod"), 0u);
        ASSERT_EQ(PlatCreateShellLink(PlatShellFolder::Programs, "Kids\\Prod", "Readme.desktop", link, false), 0u);
        std::vector<std::string> groups;
        ASSERT_EQ(PlatListShellGroups(&groups), 0u);
        // Only the top level is listed: the nested group Kids\Prod shows up as "Kids".
        EXPECT_EQ(groups, std::vector<std::string>{"Kids"});

        ASSERT_EQ(PlatDeleteShellLink(PlatShellFolder::Desktop, "", "Readme.desktop"), 0u);
        // Removing the desktop link may take the Desktop folder with it, but must leave the
        // Programs branch, which still holds a link under the same Users folder.
        EXPECT_EQ(std::filesystem::exists(sb.Host("Users/Desktop")), !madeHere);
        EXPECT_TRUE(std::filesystem::exists(sb.Host("Users/Start Menu/Programs/Kids/Prod/Readme.desktop")));
        ASSERT_EQ(PlatDeleteShellLink(PlatShellFolder::Programs, "Kids\\Prod", "Readme.desktop"), 0u);
        EXPECT_TRUE(PlatRemoveShellGroup("Kids\\Prod", true));
        if (madeHere) {
            EXPECT_FALSE(std::filesystem::exists(sb.Host("Users")));
        } else {
            // is_empty throws for a path that does not exist, so this also proves that the folder
            // was kept.
            for (const char* kept : {"Users/Start Menu/Programs", "Users/Desktop"})
                EXPECT_TRUE(std::filesystem::is_empty(sb.Host(kept))) << kept;
        }
    }
}

TEST(ProgramStart, ArgumentsSplitByTheWindowsRules)
{
    const struct {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"  a \tb  ", {"a", "b"}},
        {"\"C:\\My CD\\x.pak\" -w", {"C:\\My CD\\x.pak", "-w"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"\"a\"\"b\"", {"a\"b"}},
        {"C:\\dir\\", {"C:\\dir\\"}},
        {"a\\\\\"b c\"", {"a\\b c"}},
        {"a\\\"b", {"a\"b"}},
        {"\"open", {"open"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlatSplitArguments(c.line), c.args) << c.line;
}

TEST(ProgramStart, ResolvesTheWindowsPathAndPassesOnlyTheArguments)
{
    SandboxDrives sb;
    std::string probe = ProbeCopy(sb, "Games/Prod/probe");
    std::string out = sb.Host("probe.out");
    ScopedEnv outVar("ARGPROBE_OUT", out.c_str()), code("ARGPROBE_EXIT", "7");
    // A descriptor that is not close-on-exec must still not reach the program.
    int leaky = open(sb.c.c_str(), O_RDONLY);
    // The descriptor has to stay open across the start below, or there would be nothing to
    // inherit. The later comparison covers every line after the first, so any additional line from
    // the probe fails it.
    ASSERT_GE(leaky, 0);
    int exitCode = -1;
    ASSERT_EQ(PlatStartProgram("c:\\GAMES\\prod\\PROBE", {"a b", "$x;y"}, true, &exitCode), 0u);
    close(leaky);
    EXPECT_EQ(exitCode, 7);
    auto lines = ProbeLines(out);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
              (std::vector<std::string>{"arg " + probe, "arg a b", "arg $x;y"}));

    // A missing file in an existing folder and a missing folder give different codes. A file
    // without execute permission and a directory both exist, so they answer with access denied.
    EXPECT_EQ(PlatStartProgram("C:\\Games\\Prod\\missing", {}, true, nullptr), PLATERR_FILE_NOT_FOUND);
    EXPECT_EQ(PlatStartProgram("C:\\Nowhere\\probe", {}, true, nullptr), PLATERR_PATH_NOT_FOUND);
    sb.Put("Games/Prod/data.txt", "not a program");
    EXPECT_EQ(PlatStartProgram("C:\\Games\\Prod\\data.txt", {}, true, nullptr), PLATERR_ACCESS_DENIED);
    EXPECT_EQ(PlatStartProgram("C:\\Games\\Prod", {}, true, nullptr), PLATERR_ACCESS_DENIED);
}

TEST(ProgramStart, AProgramNotWaitedForLeavesNoZombie)
{
    SandboxDrives sb;
    ProbeCopy(sb, "probe");
    std::string out = sb.Host("probe.out");
    ScopedEnv outVar("ARGPROBE_OUT", out.c_str());
    ASSERT_EQ(PlatStartProgram("C:\\probe", {}, false, nullptr), 0u);
    auto lines = ProbeLines(out);
    ASSERT_FALSE(lines.empty());
    // The first line is a four-character label followed by the process number, which names its
    // entry under /proc.
    std::string proc = "/proc/" + lines[0].substr(4);
    bool gone = false;
    // An ended child keeps its /proc entry until its parent collects it, so the entry disappears
    // only if the launcher side does that without being asked. The wait is bounded at about five
    // seconds.
    for (int i = 0; i < 500 && !gone; ++i) {
        gone = access(proc.c_str(), F_OK) != 0;
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << proc << " is still there (a zombie)";
}
