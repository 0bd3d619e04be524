// The uninstaller's two removers of folders: the installation folder's tree
// on Yes, and the folders a removal leaves empty.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/hostpath.h"
#include "uninstall/uninstall.h"
#include "uninstfixture.h"

namespace fs = std::filesystem;
using namespace uninsttest;

namespace {

std::vector<std::string> Names(const std::string& host)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(host))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST_F(UninstTest, DeleteTreeTakesAllButTheListAndTheUninstallerAndFollowsNoLink)
{
    for (const char* f : {"Games/Prod/zuninst.ini", "Games/Prod/Uninst.exe", "Games/Prod/game",
                          "Games/Prod/Saves/Anna/game1.sav", "Games/Prod/Data/Sub/pic.bmp", "Games/Other/keep.txt"})
        sb.Put(f, f);
    // Links into another product's folder go as links.
    fs::create_directory_symlink(sb.Host("Games/Other"), sb.Host("Games/Prod/Other"));
    fs::create_symlink(sb.Host("Games/Other/keep.txt"), sb.Host("Games/Prod/keep.lnk"));
    // What is neither a file nor a folder nor a link stays, with its folder.
    ASSERT_EQ(mkfifo(sb.Host("Games/Prod/Saves/pipe").c_str(), 0600), 0);

    CPlatHeldFolder held;
    ASSERT_EQ(held.Hold("C:\\Games\\Prod"), PLATERR_NONE);
    EXPECT_EQ(UninstDeleteTree(&held, "uninst.exe"), std::vector<std::string>{"Saves"});
    EXPECT_EQ(Names(sb.Host("Games/Prod")), (std::vector<std::string>{"Saves", "Uninst.exe", "zuninst.ini"}));
    EXPECT_EQ(Names(sb.Host("Games/Prod/Saves")), std::vector<std::string>{"pipe"});
    EXPECT_EQ(Names(sb.Host("Games/Other")), std::vector<std::string>{"keep.txt"});

    // Without an uninstaller beside the list, only the list stays.
    fs::remove(sb.Host("Games/Prod/Saves/pipe"));
    EXPECT_EQ(UninstDeleteTree(&held, ""), std::vector<std::string>{});
    EXPECT_EQ(Names(sb.Host("Games/Prod")), std::vector<std::string>{"zuninst.ini"});
}

TEST_F(UninstTest, EmptyParentsGoUpToTheFirstFolderInUseOrAGuardedOne)
{
    struct Case {
        const char* removed;            // the path whose removal left its folders
        std::vector<const char*> kept;  // files that stand beside (host, relative to C:)
        std::vector<const char*> stay;  // folders that must stay
        std::vector<const char*> gone;  // folders that must go
        size_t heldDepth;               // names held afterwards below the drive
    };
    const Case cases[] = {
        {"C:\\Games\\Prod\\Data\\Sub\\pic.bmp", {"Games/Prod/game"}, {"Games/Prod"}, {"Games/Prod/Data"}, 2},
        {"C:\\Games\\Prod\\Data\\Sub\\pic.bmp", {}, {}, {"Games"}, 0},
        {"C:\\Windows\\SYSTEM\\prodsnd.dll", {}, {"Windows/SYSTEM"}, {}, 2},
        {"C:\\Windows\\SYSTEM\\Prod\\snd.dll", {}, {"Windows/SYSTEM"}, {"Windows/SYSTEM/Prod"}, 2},
        {"C:\\top.txt", {}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        fs::remove_all(sb.Host("Games"));
        TUninstParts parts;
        ASSERT_TRUE(UninstSplitPath(c.removed, &parts));
        std::string rel;
        for (size_t i = 1; i + 1 < parts.size(); ++i)
            rel += parts[i] + "/";
        fs::create_directories(sb.Host(rel));
        for (const char* k : c.kept)
            sb.Put(k, "in use");

        CPlatHeldFolder dir;
        ASSERT_EQ(dir.Hold(UninstJoin(parts, parts.size() - 1).c_str()), PLATERR_NONE);
        UninstRemoveEmptyParents(&dir, parts);
        for (const char* s : c.stay)
            EXPECT_TRUE(fs::is_directory(sb.Host(s))) << s;
        for (const char* g : c.gone)
            EXPECT_FALSE(fs::exists(sb.Host(g))) << g;
        EXPECT_EQ(dir.Depth(), c.heldDepth);
        EXPECT_TRUE(fs::is_directory(sb.Host(""))) << "the drive's folder";
    }
}
