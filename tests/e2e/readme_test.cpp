// The README's minimal installation CD, typed in as it stands: the fenced
// blocks of its "A minimal CD" section run in a shell with a home folder of
// the test's own, then the drive-map example that the section points to runs
// in the CD's folder, with one click on the folder screen's Next button.
// What counts is what the reader would see: the CD's files installed where
// install.ini says, removed again, and both programs ending with code 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "setuprun.h"
#include "support/runprog.h"
#include "support/sandbox.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::SandboxDrives;

// ---- The README as markdown

struct TSection {
    std::string text;                 // the section's lines
    std::vector<std::string> fenced;  // its fenced code blocks
    std::vector<std::string> code;    // every code block: fenced and indented
};

int HeadingLevel(const std::string& line)
{
    size_t n = 0;
    while (n < line.size() && line[n] == '#')
        ++n;
    return n > 0 && n < line.size() && line[n] == ' ' ? static_cast<int>(n) : 0;
}

// The anchor a heading gets: lower case, punctuation dropped, blanks as '-'.
std::string Slug(const std::string& heading)
{
    std::string out;
    for (char c : heading.substr(heading.find(' ') + 1)) {
        if (c >= 'A' && c <= 'Z')
            out += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            out += c;
        else if (c == ' ')
            out += '-';
    }
    return out;
}

// The section under the heading for which `match` answers true, up to the
// next heading of its level or above; false when there is none.
template <class Match>
bool FindSection(const std::vector<std::string>& lines, Match match, TSection* out)
{
    size_t i = 0;
    while (i < lines.size() && !(HeadingLevel(lines[i]) && match(lines[i])))
        ++i;
    if (i == lines.size())
        return false;
    const int level = HeadingLevel(lines[i]);
    std::string block;
    bool inFence = false, inIndent = false;
    auto endIndent = [&] {
        if (inIndent)
            out->code.push_back(block);
        inIndent = false;
    };
    for (++i; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (!inFence && HeadingLevel(line) && HeadingLevel(line) <= level)
            break;
        out->text += line + "\n";
        if (line.rfind("```", 0) == 0) {
            endIndent();
            if (inFence) {
                out->fenced.push_back(block);
                out->code.push_back(block);
            }
            inFence = !inFence;
            block.clear();
        } else if (inFence) {
            block += line + "\n";
        } else if (line.rfind("    ", 0) == 0) {
            if (!inIndent)
                block.clear();
            inIndent = true;
            block += line.substr(4) + "\n";
        } else if (!line.empty()) {
            endIndent();
        }
    }
    endIndent();
    return true;
}

// ---- The CD as the README made it

// A token line: blanks separate, double quotes group.
std::vector<std::string> Tokens(const std::string& value)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < value.size();) {
        if (value[i] == ' ') {
            ++i;
        } else if (value[i] == '"') {
            const size_t close = value.find('"', i + 1);
            out.push_back(value.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1));
            i = close == std::string::npos ? value.size() : close + 1;
        } else {
            const size_t end = value.find(' ', i);
            out.push_back(value.substr(i, end == std::string::npos ? std::string::npos : end - i));
            i = end == std::string::npos ? value.size() : end;
        }
    }
    return out;
}

class Ini {
public:
    explicit Ini(const std::string& host) : sections_(e2e::SetupRun::ReadIni(host)) {}
    std::string Get(const std::string& section, const std::string& key) const
    {
        for (const auto& [name, entries] : sections_)
            if (name == section)
                for (const auto& [k, v] : entries)
                    if (k == key)
                        return v;
        return std::string();
    }
    std::vector<std::string> Keys(const std::string& section) const
    {
        std::vector<std::string> out;
        for (const auto& [name, entries] : sections_)
            if (name == section)
                for (const auto& e : entries)
                    out.push_back(e.first);
        return out;
    }

private:
    e2e::SetupRun::TIniSections sections_;
};

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

uint32_t U32(const std::string& b, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(b.at(at + static_cast<size_t>(i)));
    return v;
}

// A file of a pack file by its name in the pack; empty when it is not there.
std::string FromPack(const std::string& pack, const std::string& word)
{
    if (pack.size() < 40 || pack.compare(0, 15, "ZEPSYS PackFile") != 0)
        return std::string();
    const uint32_t count = U32(pack, 32);
    size_t at = 40;
    std::string prev;
    for (uint32_t i = 0; i < count && at + 2 <= pack.size(); ++i) {
        const size_t length = static_cast<unsigned char>(pack[at]), shared = static_cast<unsigned char>(pack[at + 1]);
        const std::string name = prev.substr(0, shared) + pack.substr(at + 2, length - shared);
        at += 2 + length - shared;
        const uint32_t offset = U32(pack, at), size = U32(pack, at + 4);
        at += 8;
        if (name == word)
            return pack.substr(offset, size);
        prev = name;
    }
    return std::string();
}

struct TSize {
    int w = 0, h = 0;
};

// The size of a BMP that install.ini names inside the dialog pak.
TSize PictureSize(const Ini& ini, const std::string& cd, const std::string& picture)
{
    std::string mount = ini.Get("DIALOGS", "VIRTUAL_DIALOG_NAME");
    if (mount.empty())
        mount = "pak:\\";
    const std::string pak = ini.Get("DIALOGS", "STANDART");
    if (pak.empty() || Upper(picture).rfind(Upper(mount), 0) != 0) {
        ADD_FAILURE() << "the test finds pictures in a [DIALOGS] STANDART pak only: " << picture;
        return {};
    }
    const std::string bmp = FromPack(SandboxDrives::Get(cd + "/" + pak), Upper(picture.substr(mount.size())));
    if (bmp.size() < 26 || bmp.compare(0, 2, "BM") != 0) {
        ADD_FAILURE() << picture << " is no BMP in " << pak;
        return {};
    }
    const int h = static_cast<int>(U32(bmp, 22));
    return {static_cast<int>(U32(bmp, 18)), h < 0 ? -h : h};
}

// Where the folder screen's Next button is on a 640 x 480 display.
bool NextButton(const Ini& ini, const std::string& cd, int* x, int* y)
{
    const std::vector<std::string> back = Tokens(ini.Get("SelectDir", "BACKGROUND"));
    const std::vector<std::string> next = Tokens(ini.Get("SelectDir", "NEXTBTN"));
    if (back.size() != 2 || next.size() != 3)
        return false;
    const TSize screen = PictureSize(ini, cd, back[0]);
    int left = 0, top = 0;
    if (back[1] == "CENTERED") {
        left = (640 - screen.w) / 2;
        top = (480 - screen.h) / 2;
    } else if (std::istringstream(back[1]) >> left >> top) {
    } else {
        ADD_FAILURE() << "the test places a screen CENTERED or at x y: " << back[1];
        return false;
    }
    int bx = 0, by = 0;
    if (!(std::istringstream(next[1]) >> bx >> by))
        return false;
    int columns = 1;
    for (char c : next[2])
        columns = std::max(columns, c >= '1' && c <= '9' ? c - '0' : c >= 'A' && c <= 'Z' ? c - 'A' + 1 : 1);
    const TSize button = PictureSize(ini, cd, next[0]);
    *x = left + bx + button.w / columns / 2;
    *y = top + by + button.h / 2;
    return button.w > 0;
}

// ---- The run

class ReadmeCd : public ::testing::Test {
protected:
    std::string W(const std::string& rel) const { return work.path + "/" + rel; }

    // Runs the script with bash in the reader's surroundings: the test's
    // home folder, the tools and (through wrappers) the programs on PATH.
    int Shell(const std::string& name, const std::string& script)
    {
        std::ofstream(W(name + ".sh")) << script;
        const int code = testsupport::RunProgram(
            {"/bin/bash", W(name + ".sh")},
            {"HOME=" + home.path, "PATH=" + W("bin") + ":" + testsupport::BuiltProgram("hosttools") + ":/usr/bin:/bin",
             "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"},
            300000, W(name + ".log"), true);
        log += SandboxDrives::Get(W(name + ".log"));
        return code;
    }

    // setup with its script, its exit code and the machine as it left it;
    // the uninstaller with its exit code.
    void MakeWrappers(int clickX, int clickY)
    {
        fs::create_directories(W("bin"));
        std::ofstream(W("setup-script.txt")) << "mode 640 480 32\nclock 1000000 step 600\ncpu 300\n"
                                                "disk C 1000000000 4096\nclick "
                                             << clickX << " " << clickY << "\nreport " << W("setup-report.txt")
                                             << "\n";
        std::ofstream(W("bin/setup")) << "#!/bin/sh\n"
                                         "printf '%s\\n' \"$PLAT_DRIVES\" > '"
                                      << W("drives.txt") << "'\nPLAT_SCRIPT='" << W("setup-script.txt") << "' '"
                                      << testsupport::BuiltProgram("apps/setup")
                                      << "' \"$@\"\ncode=$?\necho $code > '" << W("setup.code") << "'\ncp -a \"$HOME\" '"
                                      << W("after-setup") << "'\nexit $code\n";
        std::ofstream(W("bin/uninstaller")) << "#!/bin/sh\n'" << testsupport::BuiltProgram("apps/uninstaller")
                                            << "' \"$@\"\ncode=$?\necho $code > '" << W("uninstaller.code")
                                            << "'\nexit $code\n";
        fs::permissions(W("bin/setup"), fs::perms::owner_all);
        fs::permissions(W("bin/uninstaller"), fs::perms::owner_all);
    }

    testsupport::TempDir home{"mbreadmehome"};
    testsupport::TempDir work{"mbreadmework"};
    std::string log;  // what the shells printed
};

TEST_F(ReadmeCd, TheMinimalCdInstallsAndUninstallsAsWritten)
{
    std::vector<std::string> lines;
    {
        std::ifstream in(TEST_DATA_DIR "/../../README.md");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    TSection cd;
    ASSERT_TRUE(FindSection(lines, [](const std::string& h) { return h == "### A minimal CD"; }, &cd))
        << "the README has no section \"A minimal CD\"";
    ASSERT_FALSE(cd.fenced.empty());
    const size_t link = cd.text.find("](#");
    ASSERT_NE(link, std::string::npos) << "the section points to no drive-map example";
    const std::string anchor = cd.text.substr(link + 3, cd.text.find(')', link) - link - 3);
    TSection map;
    ASSERT_TRUE(FindSection(lines, [&](const std::string& h) { return Slug(h) == anchor; }, &map))
        << "no heading of the README has the anchor #" << anchor;
    ASSERT_FALSE(map.code.empty()) << "the drive-map example holds no commands";

    // Typed in: the CD, from the section's blocks in order.
    std::string typing = "set -e\n";
    for (const std::string& block : cd.fenced)
        typing += block;
    ASSERT_EQ(Shell("typing", typing + "pwd > '" + W("cwd.txt") + "'\n"), 0) << log;
    std::string cdHost = SandboxDrives::Get(W("cwd.txt"));
    cdHost.erase(cdHost.find_last_not_of('\n') + 1);
    ASSERT_TRUE(fs::exists(cdHost + "/install.ini")) << "the section leaves its reader elsewhere than the CD: "
                                                      << cdHost;
    const Ini ini(cdHost + "/install.ini");
    int x = 0, y = 0;
    ASSERT_TRUE(NextButton(ini, cdHost, &x, &y)) << "the folder screen's Next button";

    // Installed and removed by the drive-map example's commands.
    MakeWrappers(x, y);
    std::string running = "set -e\ncd '" + cdHost + "'\n";
    for (const std::string& block : map.code)
        running += block;
    const int shell = Shell("running", running);
    ASSERT_TRUE(fs::exists(W("setup.code"))) << "the example runs no setup\n" << log;
    EXPECT_EQ(SandboxDrives::Get(W("setup.code")), "0\n") << SandboxDrives::Get(W("setup-report.txt")) << log;
    ASSERT_TRUE(fs::exists(W("uninstaller.code"))) << "the example runs no uninstaller\n" << log;
    EXPECT_EQ(SandboxDrives::Get(W("uninstaller.code")), "0\n") << log;
    EXPECT_EQ(shell, 0) << log;

    // Drive C: as setup saw it, in the machine after setup and now.
    std::string c;
    std::istringstream drives(SandboxDrives::Get(W("drives.txt")));
    for (std::string entry; std::getline(drives, entry, ';');)
        if (entry.size() > 2 && (entry[0] == 'C' || entry[0] == 'c') && entry[1] == '=') {
            const size_t type = entry.find(':', 2);
            c = entry.substr(2, type == std::string::npos ? std::string::npos : type - 2);
        }
    c.erase(c.find_last_not_of("\n") + 1);
    ASSERT_EQ(c.rfind(home.path + "/", 0), 0u) << "drive C: lies outside the home folder: " << c;
    std::string folder = ini.Get("SelectDir", "DEFPATHPC");
    std::replace(folder.begin(), folder.end(), '\\', '/');
    const std::string installed = W("after-setup") + c.substr(home.path.size()) + "/" + folder;
    const std::string now = c + "/" + folder;

    const std::vector<std::string> types = ini.Keys("SelectWindow.InstallTypes");
    ASSERT_EQ(types.size(), 1u) << "the minimal CD has one install type";
    const std::vector<std::string> keys = Tokens(ini.Get("SelectWindow.InstallTypes." + types[0], "FILES"));
    ASSERT_FALSE(keys.empty());
    for (const std::string& key : keys) {
        std::string entry = ini.Get("CD1.Common", key);
        if (entry.empty())
            entry = ini.Get("CD1.WIN95", key);
        const std::vector<std::string> t = Tokens(entry);
        ASSERT_GE(t.size(), 2u) << key;
        ASSERT_EQ(t[1].rfind("USERDEFINED\\", 0), 0u) << key << ": the test follows files into the chosen folder";
        std::string source = t[0], target = t[1].substr(12);
        std::replace(source.begin(), source.end(), '\\', '/');
        std::replace(target.begin(), target.end(), '\\', '/');
        if (target.empty() || target.back() == '/')
            target += fs::path(source).filename().string();
        const std::string got = SandboxDrives::Get(installed + "/" + target);
        if (Upper(fs::path(target).filename().string()) == "TOOL.INI")
            // The template that setup fills in: the installation's folder added.
            EXPECT_NE(got.find("/HDD/"), std::string::npos) << got;
        else
            EXPECT_EQ(got, SandboxDrives::Get(cdHost + "/" + source)) << key << " installed as " << target;
        EXPECT_FALSE(fs::exists(now + "/" + target)) << key << " is left after the uninstaller";
    }
    EXPECT_TRUE(fs::exists(installed + "/zuninst.ini"));
    EXPECT_FALSE(fs::exists(now)) << "the installation folder is left after the uninstaller";
}

}  // namespace
