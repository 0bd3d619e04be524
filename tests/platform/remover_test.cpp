// Removal through held folders: the name rule of the resolver, links never
// walked through, and folders swapped for links after they were held.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/automation.h"
#include "platform/hostfile.h"
#include "platform/remover.h"
#include "support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using testsupport::SandboxDrives;

class Remover : public ::testing::Test {
protected:
    bool Exists(const std::string& rel) const { return fs::exists(fs::symlink_status(sb.Host(rel))); }
    SandboxDrives sb;
};

// "LNK" (a real folder) beside "lnk" (a link out of the product): the exact
// spelling is the link and the walk refuses it; a spelling that matches
// neither exactly takes the smallest name equal without regard to case, as
// the resolver does, and that is the real folder.
TEST_F(Remover, TakesNamesByTheResolversRule)
{
    sb.Put("Other/keep.txt", "canary");
    sb.Put("Prod/LNK/keep.txt", "ours");
    fs::create_directory_symlink("../Other", sb.Host("Prod/lnk"));
    CPlatHeldFolder prod;
    ASSERT_EQ(prod.Hold("C:\\Prod"), PLATERR_NONE);

    CPlatHeldFolder below;
    EXPECT_EQ(below.HoldBelow(prod, {"lnk"}), PLATERR_ACCESS_DENIED);
    EXPECT_EQ(below.Hold("C:\\Prod\\lnk"), PLATERR_ACCESS_DENIED);
    ASSERT_EQ(below.HoldBelow(prod, {"Lnk"}), PLATERR_NONE);
    EXPECT_EQ(below.Names().back(), "LNK");
    EXPECT_EQ(below.RemoveFile("KEEP.TXT"), PLATERR_NONE);
    EXPECT_FALSE(Exists("Prod/LNK/keep.txt"));
    EXPECT_EQ(SandboxDrives::Get(sb.Host("Other/keep.txt")), "canary");

    // A listed link goes as the link.
    EXPECT_EQ(prod.RemoveTree("lnk"), PLATERR_NONE);
    EXPECT_FALSE(Exists("Prod/lnk"));
    EXPECT_TRUE(Exists("Prod/LNK"));
    EXPECT_EQ(SandboxDrives::Get(sb.Host("Other/keep.txt")), "canary");
}

// Once held, a folder stays the folder that was checked: swapping it (or
// one above it) for a link makes no removal reach what the link leads to.
TEST_F(Remover, AFolderSwappedForALinkAfterTheHoldIsNotFollowed)
{
    sb.Put("Other/Data/keep.txt", "canary");
    sb.Put("Prod/Data/keep.txt", "ours");
    sb.Put("Prod/Data/Sub/more.txt", "ours");
    CPlatHeldFolder data;
    ASSERT_EQ(data.Hold("C:\\Prod\\Data"), PLATERR_NONE);
    CPlatHeldFolder prod;
    ASSERT_EQ(prod.Hold("C:\\Prod"), PLATERR_NONE);

    fs::rename(sb.Host("Prod"), sb.Host("Moved"));
    fs::create_directory_symlink("Other", sb.Host("Prod"));
    EXPECT_EQ(data.RemoveFile("keep.txt"), PLATERR_NONE);
    EXPECT_EQ(data.RemoveTree("Sub"), PLATERR_NONE);
    EXPECT_EQ(SandboxDrives::Get(sb.Host("Other/Data/keep.txt")), "canary");
    EXPECT_FALSE(Exists("Moved/Data/keep.txt"));
    EXPECT_FALSE(Exists("Moved/Data/Sub"));

    // Going up removes the folders held, never the link now in the place
    // of one: Data goes, its moved parent stays (its old name is the link).
    EXPECT_EQ(data.RemoveEmptyUp(0), PLATERR_NONE);
    EXPECT_TRUE(fs::is_symlink(sb.Host("Prod")));
    EXPECT_FALSE(Exists("Moved/Data"));
    EXPECT_TRUE(Exists("Moved"));
    EXPECT_EQ(SandboxDrives::Get(sb.Host("Other/Data/keep.txt")), "canary");

    // A link inside a tree is removed as the link.
    sb.Put("Moved/Tree/x.txt", "ours");
    fs::create_directory_symlink("../../Other", sb.Host("Moved/Tree/other"));
    EXPECT_EQ(prod.RemoveContents(), PLATERR_NONE);
    EXPECT_TRUE(fs::is_empty(sb.Host("Moved")));
    EXPECT_EQ(SandboxDrives::Get(sb.Host("Other/Data/keep.txt")), "canary");
}

TEST_F(Remover, ReportsWhatItCannotRemoveAndGoesOn)
{
    sb.Put("Prod/a.txt", "a");
    sb.Put("Prod/busy.txt", "b");
    sb.Put("Prod/Sub/c.txt", "c");
    PLATFILE busy = PlatCreateFile("C:\\Prod\\busy.txt", PLAT_ACCESS_READ, 0, PLAT_OPEN_EXISTING, 0);
    ASSERT_NE(busy, PLATFILE_INVALID);
    CPlatHeldFolder root;
    ASSERT_EQ(root.Hold("C:\\"), PLATERR_NONE);
    EXPECT_EQ(root.Depth(), 0u);

    struct Case {
        const char* name;
        uint32_t err;
    } cases[] = {
        {"Prod", PLATERR_ACCESS_DENIED},  // a folder is no file
        {"missing.txt", PLATERR_FILE_NOT_FOUND},
        {"..", PLATERR_INVALID_NAME},
        {"Prod/a.txt", PLATERR_INVALID_NAME},
    };
    for (const auto& c : cases)
        EXPECT_EQ(root.RemoveFile(c.name), c.err) << c.name;

    CPlatHeldFolder prod;
    ASSERT_EQ(prod.HoldBelow(root, {"prod"}), PLATERR_NONE);
    EXPECT_EQ(prod.RemoveFile("busy.txt"), PLATERR_SHARING_VIOLATION);
    EXPECT_EQ(root.RemoveTree("Prod"), PLATERR_DIR_NOT_EMPTY);
    EXPECT_TRUE(Exists("Prod/busy.txt"));
    EXPECT_FALSE(Exists("Prod/a.txt"));
    EXPECT_FALSE(Exists("Prod/Sub"));
    EXPECT_EQ(prod.RemoveEmptyUp(0), PLATERR_DIR_NOT_EMPTY);
    PlatCloseFile(busy);
    EXPECT_EQ(prod.RemoveFile("busy.txt"), PLATERR_NONE);
    EXPECT_EQ(prod.RemoveEmptyUp(0), PLATERR_NONE);
    EXPECT_FALSE(Exists("Prod"));
    EXPECT_TRUE(fs::is_directory(sb.c));
}

// The part file a killed write left beside a file goes with the file, even
// where the file itself never took its place; one that is open belongs to a
// writer at work and stays.
TEST_F(Remover, RemovesAFilesPartFileWithIt)
{
    const std::string part = PLAT_TEMP_SUFFIX;
    sb.Put("Prod/a.txt", "a");
    sb.Put("Prod/a.txt" + part, "cut short");
    sb.Put("Prod/b.txt" + part, "cut short, never in place");
    sb.Put("Prod/c.txt", "c");
    sb.Put("Prod/c.txt" + part, "being written");
    PLATFILE writing = PlatCreateFile(("C:\\Prod\\c.txt" + part).c_str(), PLAT_ACCESS_READ, 0, PLAT_OPEN_EXISTING, 0);
    ASSERT_NE(writing, PLATFILE_INVALID);
    CPlatHeldFolder prod;
    ASSERT_EQ(prod.Hold("C:\\Prod"), PLATERR_NONE);
    EXPECT_EQ(prod.RemoveFile("a.txt"), PLATERR_NONE);
    EXPECT_EQ(prod.RemoveFile("b.txt"), PLATERR_FILE_NOT_FOUND);
    EXPECT_EQ(prod.RemoveFile("c.txt"), PLATERR_NONE);
    for (const char* gone : {"a.txt", "b.txt", "c.txt"}) {
        EXPECT_FALSE(Exists(std::string("Prod/") + gone)) << gone;
        EXPECT_EQ(Exists(std::string("Prod/") + gone + part), gone[0] == 'c') << gone;
    }
    PlatCloseFile(writing);
}

TEST_F(Remover, HoldsOnlyRealFoldersAndTheDeepestThatExists)
{
    sb.Put("Real/Sub/file.txt", "x");
    fs::create_directory_symlink("Real", sb.Host("Alias"));
    struct Case {
        const char* path;
        bool deepest;
        uint32_t err;
        size_t depth;
    } cases[] = {
        {"C:\\Real\\Sub", false, PLATERR_NONE, 2},
        {"c:/real/sub/", false, PLATERR_NONE, 2},
        {"C:\\Real\\Gone\\Deeper", false, PLATERR_PATH_NOT_FOUND, 0},
        {"C:\\Real\\Gone\\Deeper", true, PLATERR_NONE, 1},
        {"C:\\Real\\Sub\\file.txt", false, PLATERR_PATH_NOT_FOUND, 0},
        {"C:\\Alias\\Sub", false, PLATERR_ACCESS_DENIED, 0},
        {"C:\\Alias\\Sub", true, PLATERR_ACCESS_DENIED, 0},
        {"Q:\\x", false, PLATERR_PATH_NOT_FOUND, 0},
    };
    for (const auto& c : cases) {
        CPlatHeldFolder h;
        EXPECT_EQ(h.Hold(c.path, c.deepest), c.err) << c.path;
        EXPECT_EQ(h.Depth(), c.depth) << c.path;
        EXPECT_EQ(h.IsHeld(), c.err == PLATERR_NONE) << c.path;
    }
    CPlatHeldFolder host;
    EXPECT_EQ(host.HoldHost(sb.Host("Alias")), PLATERR_ACCESS_DENIED);
    ASSERT_EQ(host.HoldHost(sb.Host("Real")), PLATERR_NONE);
    EXPECT_EQ(host.Path(), sb.Host("Real"));
    EXPECT_EQ(host.RemoveEmptyUp(0), PLATERR_NONE);  // the host folder itself always stays
    EXPECT_TRUE(Exists("Real/Sub/file.txt"));
}

// A replace makes its temporary exclusively beside the file: a link planted
// at the temporary's name is removed as the link, never written through.
TEST_F(Remover, ReplaceMakesItsTemporaryExclusively)
{
    sb.Put("Other/target.txt", "canary");
    sb.Put("Links/x.desktop", "old");
    fs::create_symlink("../Other/target.txt", sb.Host(std::string("Links/x.desktop") + PLAT_TEMP_SUFFIX));
    fs::create_directories(sb.Host("Links/folder"));
    CPlatHeldFolder links;
    ASSERT_EQ(links.Hold("C:\\Links"), PLATERR_NONE);
    EXPECT_EQ(links.ReplaceFile("x.desktop", "new", 0755), PLATERR_NONE);
    EXPECT_EQ(SandboxDrives::Get(sb.Host("Other/target.txt")), "canary");
    EXPECT_EQ(SandboxDrives::Get(sb.Host("Links/x.desktop")), "new");
    EXPECT_FALSE(Exists(std::string("Links/x.desktop") + PLAT_TEMP_SUFFIX));
    EXPECT_EQ(fs::status(sb.Host("Links/x.desktop")).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                  fs::perms::others_exec);
    EXPECT_EQ(links.ReplaceFile("folder", "x", 0644), PLATERR_ACCESS_DENIED);
    EXPECT_TRUE(fs::is_directory(sb.Host("Links/folder")));
}

// Folders made and entries removed through held folders are changes to the
// machine as the file service's are: each is counted (a scripted kill may
// fall between any two) and noted with its host path.
TEST_F(Remover, ChangesAreCountedAsTheFileServiceCountsThem)
{
    sb.Put("Prod/Sub/a.txt", "a");
    const std::string prod = fs::canonical(sb.Host("Prod")).string();
    AutoReset();
    AutoNoteChanges(true);
    CPlatHeldFolder held;
    ASSERT_EQ(held.Hold("C:\\Prod"), PLATERR_NONE);
    EXPECT_EQ(held.MakeFolder("New"), PLATERR_NONE);
    EXPECT_EQ(held.MakeFolder("new"), PLATERR_ALREADY_EXISTS);
    EXPECT_EQ(held.RemoveTree("Sub"), PLATERR_NONE);
    CPlatHeldFolder made;
    ASSERT_EQ(made.HoldBelow(held, {"New"}), PLATERR_NONE);
    EXPECT_EQ(made.RemoveEmptyUp(1), PLATERR_NONE);
    std::vector<std::pair<std::string, std::string>> noted;
    for (const AutoChange& c : AutoChangesNoted())
        noted.push_back({c.what, c.path});
    const uint64_t counted = AutoChangeCount();
    AutoReset();
    const std::vector<std::pair<std::string, std::string>> want = {
        {"mkdir", prod + "/New"},
        {"delete", prod + "/Sub/a.txt"},
        {"rmdir", prod + "/Sub"},
        {"rmdir", prod + "/New"},
    };
    EXPECT_EQ(noted, want);
    EXPECT_EQ(counted, want.size());
}

}  // namespace
