// The players' folder of an installation, found through the game's
// configuration, and what setup carries from an earlier uninstall list: the
// players' files are theirs, never the installation's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/playersdir.h"
#include "install/setupfiles.h"
#include "install/tokens.h"
#include "srclib/files/memfile.h"

namespace {

void LoadText(CIniText& ini, const std::string& text)
{
    CMemFile f(0, 0, 0xFFFFFFFF, 0x400, TRUE);
    ASSERT_EQ(f.Write(text.data(), static_cast<u32>(text.size()), nullptr), ERR_NOERR);
    ASSERT_EQ(ini.Load(&f), ERR_NOERR);
}

std::vector<std::string> Values(CIniText& ini, const char* section)
{
    std::vector<std::string> out;
    ForEachIniValue(&ini, section, [&out](const char*, const std::string& v) { out.push_back(v); });
    return out;
}

constexpr char kInstall[] = "C:\\Games\\Marbleby\\";

TEST(PlayersFolder, FollowsTheGamesMountsFromTheInstallation)
{
    const struct {
        const char* fs;  // Tool.ini's [FS] lines
        const char* players;
    } cases[] = {
        // The sample's: /out/ through /HDD/, which setup writes relative.
        {"/HDD/=Trans, .\\\n/out/=Trans, /HDD/out/", "C:\\Games\\Marbleby\\out\\"},
        // An installation from before /HDD/ was relative.
        {"/HDD/=Trans, C:\\Games\\Marbleby\\\n/out/=Trans, /HDD/out/", "C:\\Games\\Marbleby\\out\\"},
        // Prefixes found without regard to case, separators of either kind.
        {"/hdd/=trans,  .\\\n/out/=Trans, /HDD/Saves\\Kids", "C:\\Games\\Marbleby\\Saves\\Kids\\"},
        // The longest mount wins.
        {"/HDD/=Trans, .\\\n/HDD/x/=Trans, D:\\Other\\\n/out/=Trans, /HDD/x/out/", "D:\\Other\\out\\"},
        {"/out/=Trans, E:\\Players", "E:\\Players\\"},
        {"/out/=Trans, out/", "C:\\Games\\Marbleby\\out\\"},
        // Nothing to follow, or nowhere safe to lead.
        {"/HDD/=Trans, .\\", ""},
        {"/out/=Pack, out.pak", ""},
        {"/out/=Trans, ..\\Saves\\", ""},
        {"/out/=Trans, /nowhere/out/", ""},
        {"/out/=Trans, C:\\", ""},
        {"/a/=Trans, /b/x/\n/b/=Trans, /a/y/\n/out/=Trans, /a/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fs);
        CIniText tool;
        LoadText(tool, std::string("[main]\nautoload=sample.qpj\n[FS]\n") + c.fs + "\n");
        EXPECT_EQ(PlayersFolder(&tool, kInstall), c.players);
    }
    CIniText none;
    LoadText(none, "[main]\nautoload=sample.qpj\n");
    EXPECT_EQ(PlayersFolder(&none, kInstall), "");
}

TEST(PlayersFolder, PathsInTheFolder)
{
    const struct {
        const char* path;
        bool in;
    } cases[] = {
        {"C:\\Games\\Marbleby\\out\\Users.ini", true},
        {"c:/games/MARBLEBY/OUT/0/save.qsv", true},
        {"C:\\Games\\Marbleby\\out", true},
        {"C:\\Games\\Marbleby\\out\\\\1\\user.ini", true},
        {"C:\\Games\\Marbleby\\outside.txt", false},
        {"C:\\Games\\Marbleby\\outer\\Users.ini", false},
        {"C:\\Games\\Marbleby\\Users.ini", false},
        {"D:\\Games\\Marbleby\\out\\Users.ini", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathInFolder(c.path, "C:\\Games\\Marbleby\\out\\"), c.in) << c.path;
    EXPECT_FALSE(PathInFolder("C:\\Games\\Marbleby\\out\\Users.ini", ""));
}

// An installation from an earlier CD listed the players' list; installing
// again carries everything else of that list, and nothing in the players'
// folder.
TEST(EarlierList, CarriesWhatEarlierRunsMadeButNoPlayersFile)
{
    const std::string earlierText =
        "[FILES]\n0 = C:\\Games\\Marbleby\\Marbleby.exe\n1 = C:\\Games\\Marbleby\\out\\Users.ini\n"
        "2 = C:\\Games\\Marbleby\\OUT\\0\\save.qsv\n3 = C:\\Games\\Marbleby\\outside.txt\n"
        "4 = C:\\Games\\Marbleby\\outer\\x.dat\n5 = C:\\Games\\Marbleby\\old.dll\n"
        "[SHORTCUTS]\n0 = \"0\" \"Old\" \"0\" \"0\" \"C:\\Games\\Marbleby\\out\\x\" \"0\" \"G\" \"0\" \"0\" \"0\"\n"
        "[FOLDERS]\n0 = Z:\\home\\ann\\.local\\share\\Marbleby\\windows\n";
    const struct {
        const char* players;
        std::vector<std::string> files;
    } cases[] = {
        {"C:\\Games\\Marbleby\\out\\",
         {"C:\\Games\\Marbleby\\Marbleby.exe", "C:\\Games\\Marbleby\\outside.txt", "C:\\Games\\Marbleby\\outer\\x.dat",
          "C:\\Games\\Marbleby\\old.dll"}},
        // No players' folder known: everything is carried, as before.
        {"",
         {"C:\\Games\\Marbleby\\Marbleby.exe", "C:\\Games\\Marbleby\\out\\Users.ini",
          "C:\\Games\\Marbleby\\OUT\\0\\save.qsv", "C:\\Games\\Marbleby\\outside.txt",
          "C:\\Games\\Marbleby\\outer\\x.dat", "C:\\Games\\Marbleby\\old.dll"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.players);
        CIniText list, earlier;
        LoadText(list, "[FILES]\n0 = C:\\Games\\Marbleby\\marbleby.exe\n");
        LoadText(earlier, earlierText);
        AddEarlierList(&list, &earlier, c.players);
        std::vector<std::string> files = c.files;
        files[0] = "C:\\Games\\Marbleby\\marbleby.exe";  // the new list's own spelling stays
        EXPECT_EQ(Values(list, "FILES"), files);
        // A link's line is no file of the players: it is carried.
        EXPECT_EQ(Values(list, "SHORTCUTS").size(), 1u);
        EXPECT_EQ(Values(list, "FOLDERS"), (std::vector<std::string>{"Z:\\home\\ann\\.local\\share\\Marbleby\\windows"}));
    }
}

}  // namespace
