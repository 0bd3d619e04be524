#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "install/filetree.h"
#include "support/filelayer.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FileLayerTest;
using testsupport::SandboxDrives;

class FileTree : public FileLayerTest {
protected:
    bool Exists(const std::string& rel) const { return fs::exists(fs::symlink_status(sb.Host(rel))); }
    void Link(const std::string& target, const std::string& rel) const
    {
        fs::create_directories(fs::path(sb.Host(rel)).parent_path());
        fs::create_symlink(target, sb.Host(rel));
    }
};

// Links are marked in enumerations, and only links.
TEST_F(FileTree, FindRecordsMarkLinks)
{
    sb.Put("d/file.txt", "x");
    sb.Put("d/sub/inner.txt", "y");
    Link("file.txt", "d/tofile");
    Link("sub", "d/todir");
    Link("nowhere", "d/dangling");
    TFileFind find{};
    ASSERT_EQ(g_pfnFindFirst(&find, "C:\\d"), ERR_NOERR);
    std::vector<std::pair<std::string, u32>> seen;
    do
        seen.emplace_back(find.pName, find.dwAttrib & (FA_REPARSE | FA_DIRECTORY));
    while (g_pfnFindNext(&find) == ERR_NOERR);
    g_pfnFindClose(&find);
    const std::vector<std::pair<std::string, u32>> want = {
        {".", FA_DIRECTORY},      {"..", FA_DIRECTORY},         {"dangling", FA_REPARSE}, {"file.txt", 0},
        {"sub", FA_DIRECTORY},    {"todir", FA_REPARSE | FA_DIRECTORY}, {"tofile", FA_REPARSE},
    };
    EXPECT_EQ(seen, want);
}

TEST_F(FileTree, DeleteTreeRemovesEverythingBelow)
{
    sb.Put("Games/Product/a.txt", "a");
    sb.Put("Games/Product/Data/b.dat", "b");
    sb.Put("Games/Product/Data/Deep/c.dat", "c");
    fs::create_directories(sb.Host("Games/Product/Empty"));
    sb.Put("Games/Product/ro.txt", "r");
    fs::permissions(sb.Host("Games/Product/ro.txt"), fs::perms::owner_read);
    sb.Put("Games/keep.txt", "k");
    EXPECT_EQ(DeleteTree("C:\\Games\\Product\\"), ERR_NOERR);
    EXPECT_FALSE(Exists("Games/Product"));
    EXPECT_EQ(SandboxDrives::Get(sb.Host("Games/keep.txt")), "k");
}

// A tree holding links loses the links, never what they lead to; a tree
// that is a link loses the link alone; a tree reached through a link, the
// drive root and "."/".." names are refused with nothing removed.
TEST_F(FileTree, DeleteTreeNeverFollowsLinksNorTakesARoot)
{
    sb.Put("Saves/save1.qsv", "s");
    sb.Put("Real/Sub/kept.txt", "kept");
    sb.Put("root.txt", "r");
    Link("../../Saves", "Games/Product/saves");
    Link("../../Saves/save1.qsv", "Games/Product/onefile");
    Link("gone", "Games/Product/dangling");
    sb.Put("Games/Product/own.txt", "o");
    Link("Real", "Games/Alias");

    struct Case {
        const char* path;
        ERR err;
    };
    const Case refused[] = {
        {"C:\\", BADPARAMS},          {"C:", BADPARAMS},
        {"\\", BADPARAMS},            {"C:\\Games\\..", BADPARAMS},
        {"C:\\Games\\.", BADPARAMS},  {"C:\\Games\\Alias\\Sub", ACCESSDENIED},
        {"C:/Games/Alias/Sub/", ACCESSDENIED},
    };
    for (const Case& c : refused)
        EXPECT_EQ(DeleteTree(c.path), c.err) << c.path;
    EXPECT_EQ(SandboxDrives::Get(sb.Host("root.txt")), "r");
    EXPECT_EQ(SandboxDrives::Get(sb.Host("Real/Sub/kept.txt")), "kept");

    EXPECT_EQ(DeleteTree("C:\\Games\\Product"), ERR_NOERR);
    EXPECT_FALSE(Exists("Games/Product"));
    EXPECT_EQ(SandboxDrives::Get(sb.Host("Saves/save1.qsv")), "s");

    EXPECT_EQ(DeleteTree("C:\\Games\\Alias"), ERR_NOERR);
    EXPECT_FALSE(Exists("Games/Alias"));
    EXPECT_EQ(SandboxDrives::Get(sb.Host("Real/Sub/kept.txt")), "kept");
    EXPECT_NE(DeleteTree("C:\\Games\\Missing"), ERR_NOERR);
}

TEST_F(FileTree, RemoveEmptyParentsStopsAtFullFoldersLinksAndTheRoot)
{
    fs::create_directories(sb.Host("Games/Product/Data/Deep"));
    sb.Put("Games/other.txt", "o");
    EXPECT_NE(RemoveEmptyParents("C:\\Games\\Product\\Data\\Deep\\gone.dat"), ERR_NOERR);  // Games is not empty
    EXPECT_FALSE(Exists("Games/Product"));
    EXPECT_TRUE(Exists("Games/other.txt"));

    // A folder already missing does not stop the walk above it.
    fs::create_directories(sb.Host("Top/Mid"));
    RemoveEmptyParents("C:\\Top\\Mid\\Gone\\x.dat");
    EXPECT_FALSE(Exists("Top"));

    // Every folder of a path on a drive of its own goes, the root stays.
    fs::create_directories(sb.Host("Only/One"));
    EXPECT_EQ(RemoveEmptyParents("C:\\Only\\One\\f.txt"), ERR_NOERR);
    EXPECT_FALSE(Exists("Only"));
    EXPECT_TRUE(fs::is_directory(sb.c));

    // Through a link: the empty folder behind it stays.
    fs::create_directories(sb.Host("Real/Empty"));
    Link("Real", "Alias");
    EXPECT_EQ(RemoveEmptyParents("C:\\Alias\\Empty\\f.txt"), ACCESSDENIED);
    EXPECT_TRUE(Exists("Real/Empty"));
    EXPECT_TRUE(Exists("Alias"));
    EXPECT_EQ(RemoveEmptyParents("C:\\Games\\..\\x\\f.txt"), BADPARAMS);
}

TEST_F(FileTree, RemoveEmptyParentsKeepsItsStopFolderAndThoseAbove)
{
    fs::create_directories(sb.Host("Windows/SYSTEM/Sub/Deep"));
    EXPECT_EQ(RemoveEmptyParents("C:\\Windows\\SYSTEM\\Sub\\Deep\\x.dll", "c:\\windows\\system"), ERR_NOERR);
    EXPECT_FALSE(Exists("Windows/SYSTEM/Sub"));
    EXPECT_TRUE(fs::is_directory(sb.Host("Windows/SYSTEM")));
    // A stop that does not hold the path removes nothing.
    fs::create_directories(sb.Host("Games/Prod/Data"));
    for (const char* stop : {"C:\\Other", "C:\\Games\\Prod\\Data\\f.txt", "D:\\Games", "C:\\Games\\..\\Games"})
        EXPECT_EQ(RemoveEmptyParents("C:\\Games\\Prod\\Data\\f.txt", stop), BADPARAMS) << stop;
    EXPECT_TRUE(Exists("Games/Prod/Data"));
}

TEST_F(FileTree, MakePathCreatesMissingFolders)
{
    sb.Put("Games/file", "f");
    std::vector<std::string> made;
    EXPECT_EQ(MakePath("C:\\Games\\Product\\Data\\", &made), ERR_NOERR);
    EXPECT_TRUE(fs::is_directory(sb.Host("Games/Product/Data")));
    // Games was there: only what this call made is named.
    EXPECT_EQ(made, (std::vector<std::string>{"C:\\Games\\Product", "C:\\Games\\Product\\Data"}));
    made.clear();
    EXPECT_EQ(MakePath("C:/Games/Product/Data", &made), ERR_NOERR);  // all there already
    EXPECT_TRUE(made.empty());
    EXPECT_NE(MakePath("C:\\Games\\file\\sub\\"), ERR_NOERR);
    EXPECT_EQ(MakePath("C:\\Games\\..\\x\\"), BADPARAMS);
}

// The missing folders appear only with the file in them: while it is
// written they stand under the part name of the first of them, which a
// killed run's part folder gives way to; a failed write leaves nothing new.
// With every folder there the file is written where it goes.
TEST_F(FileTree, MakePathWithFileMakesTheFoldersAndTheFileAppearTogether)
{
    sb.Put("Games/keep.txt", "the user's");
    sb.Put("Games/Product.new~/stale/zuninst.ini", "a killed run's");
    EXPECT_EQ(MissingFolders("C:\\Games\\Product\\Data\\"),
              (std::vector<std::string>{"C:\\Games\\Product", "C:\\Games\\Product\\Data"}));
    std::vector<std::string> seen;
    auto write = [&](const std::string& at) {
        seen.push_back(at);
        EXPECT_FALSE(Exists("Games/Product"));
        EXPECT_FALSE(Exists("Games/Product.new~/stale"));
        ERR err = ERR_NOERR;
        std::unique_ptr<CFile> f(g_pfnFileOpen(at.c_str(), FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, &err));
        return f ? f->Write("list", 4, nullptr) : err;
    };
    EXPECT_EQ(MakePathWithFile("C:\\Games\\Product\\Data\\", "zuninst.ini", write), ERR_NOERR);
    EXPECT_EQ(seen, std::vector<std::string>{"C:\\Games\\Product.new~\\Data\\zuninst.ini"});
    EXPECT_EQ(SandboxDrives::Get(sb.Host("Games/Product/Data/zuninst.ini")), "list");
    EXPECT_FALSE(Exists("Games/Product.new~"));
    EXPECT_TRUE(MissingFolders("C:\\Games\\Product\\Data").empty());

    seen.clear();
    EXPECT_EQ(MakePathWithFile("C:\\Games\\Product\\", "again.ini", [&](const std::string& at) {
        seen.push_back(at);
        return ERR_NOERR;
    }), ERR_NOERR);
    EXPECT_EQ(seen, std::vector<std::string>{"C:\\Games\\Product\\again.ini"});

    EXPECT_EQ(MakePathWithFile("C:\\Games\\Other\\Sub", "zuninst.ini", [](const std::string&) { return ERR_FILE; }),
              ERR_FILE);
    EXPECT_FALSE(Exists("Games/Other"));
    EXPECT_FALSE(Exists("Games/Other.new~"));
    EXPECT_EQ(SandboxDrives::Get(sb.Host("Games/keep.txt")), "the user's");
}

}  // namespace
