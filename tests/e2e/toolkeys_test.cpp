// Typing in the authoring tool while the sample's sign-in is alive: the
// installation that scripts/play.sh assembles, started with "-tool" and the
// sign-in as its first screen, under an automation script that types as a
// teacher does. Every printable character reaches the script editor and a
// data tree field, and comes back out of the saved project (read by the
// value base's own reader, tests/data/valuebase/vbdump.py); the sign-in's
// name field still takes only what a name may hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "setuprun.h"
#include "support/runprog.h"
#include "support/sandbox.h"
#include "support/testsupport.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const std::string& path) { return testsupport::SandboxDrives::Get(path); }

// The text of a dump line's hex value ("<path>\t<kind> <hex>...").
std::string DumpedText(const std::string& dump, const std::string& path, const std::string& kind)
{
    const size_t at = dump.find(path + "\t" + kind + " ");
    if (at == std::string::npos)
        return "<none>";
    std::string hex = dump.substr(at + path.size() + kind.size() + 2);
    hex = hex.substr(0, hex.find_first_of(" \n"));
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// "text" lines for window N: a host's text event carries at most 31 bytes.
// Their characters are taken in later passes: a wait after them lets them
// in before the next key.
std::vector<std::string> TextLines(int window, const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size(); at += 30)
        lines.push_back("text #" + std::to_string(window) + " " + text.substr(at, 30));
    return lines;
}

TEST(ToolKeys, EveryPrintableCharacterReachesTheEditorAndAFieldWhileTheSignInLives)
{
    testsupport::TempDir work{"mbtoolkeys"};
    const std::string install = work.path + "/Sample Game";
    const std::vector<std::string> env = e2e::AssembleSample(work.path, install);
    ASSERT_FALSE(env.empty());
    const std::string repo = fs::canonical(fs::path(TEST_DATA_DIR) / ".." / "..").string();
    // The tool opens the sample with its sign-in alive.
    std::string ini = Read(install + "/Tool.ini");
    const size_t autorun = ini.find("autorun=");
    ASSERT_NE(autorun, std::string::npos) << ini;
    ini.replace(autorun, ini.find('\r', autorun) - autorun, "autorun=SignIn");
    std::ofstream(install + "/Tool.ini", std::ios::binary) << ini;

    std::string ascii;
    for (char c = ' '; c <= '~'; ++c)
        ascii += c;
    // A string field keeps its blanks, but one in front would be a blank
    // of the script line; it goes inside.
    const std::string field = "A" + ascii + "Z";
    const std::string shots = std::string(TEST_BINARY_DIR) + "/artefacts";
    fs::create_directories(shots);
    // Windows by number: the main window (the sign-in), the data tree, the
    // script editor. Places are the palettes' own (their templates).
    std::vector<std::string> script = {
        "clock 1000 step 10", "wait 50", "text A#b;c", "wait 5",  // the sign-in's name field
        "key F11", "wait 20",
        "click #2 48 72", "wait 10",                  // World
        "click #2 408 26", "wait 10",                 // Script: a new script value, its name in edit
        "text #2 Typed", "key #2 Return", "wait 20",  // named; Enter goes on into the editor
    };
    auto add = [&script](const std::vector<std::string>& lines) { script.insert(script.end(), lines.begin(), lines.end()); };
    add(TextLines(3, ascii));
    add({"wait 5", "picture #3 " + shots + "/toolkeys_editor.png",
         "click #3 79 25", "wait 20",                 // Store
         "click #2 212 26", "wait 10",                // Text: a new string value
         "text #2 Field", "key #2 Return", "wait 10"}); // named; Enter goes on to its value
    add(TextLines(2, field));
    add({"wait 5", "key #2 Return", "wait 10", "picture #2 " + shots + "/toolkeys_tree.png",
         "key Left Ctrl+S", "wait 10", "picture " + shots + "/toolkeys_signin.png",
         "click 528 186", "wait 100",                 // the sign-in's OK
         "key Left Ctrl+Q"});
    const e2e::TRunResult r = e2e::RunUnderScript({install + "/game", "-tool"}, script, work.path, 1, env, install);
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
    ASSERT_TRUE(r.unused.empty()) << e2e::Describe(r);

    const std::string dumpPath = work.path + "/dump.txt";
    ASSERT_EQ(testsupport::RunProgram({"python3", repo + "/tests/data/valuebase/vbdump.py", install + "/sample.qpj"},
                                      {}, 60000, dumpPath),
              0);
    const std::string dump = Read(dumpPath);
    EXPECT_EQ(DumpedText(dump, "/World/Typed", "script"), ascii) << "stored as typed";
    EXPECT_EQ(DumpedText(dump, "/World/Field", "str"), field);
    // The name: '#' refused, ';' kept (written as the byte 1 in the list).
    EXPECT_NE(Read(install + "/out/Users.ini").find("=Ab\x01" "c\r\n"), std::string::npos)
        << Read(install + "/out/Users.ini");
}

}  // namespace
