/*
 * Checks the numbers that the installer's file functions give back on failure, the entries and
 * order of a directory listing, and the table of error texts. The functions are called through the
 * g_pfn pointers, on files that the tests put in place first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "srclib/files/winfile.h"
#include "support/filelayer.h"

namespace {

class SetupFiles : public testsupport::FileLayerTest {
protected:
    SetupFiles() : FileLayerTest(5) {}
};

TEST_F(SetupFiles, FailuresAreFileLayerNumbers)
{
    ERR err = 0;
    EXPECT_EQ(g_pfnFileOpen("C:\\none.txt", FM_READ, &err), nullptr);
    EXPECT_EQ(err, 0x30000008u);
    EXPECT_EQ(g_pfnFileOpen("C:\\nowhere\\x", FM_READ, &err), nullptr);
    EXPECT_EQ(err, 0x3000000Du);
    EXPECT_EQ(g_pfnFileOpen("C:\\a*", FM_READ, &err), nullptr);
    EXPECT_EQ(err, 0x3000000Au);  // open's own number
    // The file is stored as held and found as HELD. While it is open it cannot be deleted, and
    // opening it again further down shows that the refused delete left it there.
    sb.Put("held", "");
    CFile* f = g_pfnFileOpen("C:\\HELD", 0x0F, &err);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(g_pfnFileDelete("C:\\held"), 0x30000018u);
    delete f;
    EXPECT_EQ(g_pfnMakeDir("C:\\", "a\\b"), 0xFF23u);
    EXPECT_EQ(g_pfnRemoveDir("C:\\", "x"), 0x30000008u);
    // 1234 has no mapping of its own, so the base passed in comes back.
    EXPECT_EQ(FSMapSysError(1234, 0x30000000), 0x30000000u);
    f = g_pfnFileOpen("C:\\held", FM_READ, &err);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetInfo(7, nullptr, 0), 0x3000001Au);
    delete f;
}

TEST_F(SetupFiles, EnumerationListsTheDotEntriesToo)
{
    sb.Put("dir/B.txt", "");
    sb.Put("dir/a.txt", "");
    TFileFind find{};
    std::vector<std::string> names;
    ERR err = g_pfnFindFirst(&find, "C:\\DIR");
    while (err == 0) {
        names.push_back(find.pName);
        err = g_pfnFindNext(&find);
    }
    EXPECT_EQ(err, 0x30000010u);
    g_pfnFindClose(&find);
    // B.txt was stored first and sorts before a.txt by character code, so the expected order
    // ignores case.
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.txt", "B.txt"}));
}

TEST(SetupFileTexts, InNumberOrderWithinTheFileModule)
{
    ASSERT_EQ(g_nFileErrTexts, 25u);
    for (u32 i = 0; i < g_nFileErrTexts; ++i) {
        EXPECT_EQ(g_FileErrTexts[i].dwErr >> 16, FILE_ERR_MODULE);
        if (i > 0) {
            EXPECT_GT(g_FileErrTexts[i].dwErr, g_FileErrTexts[i - 1].dwErr);
        }
        EXPECT_EQ(g_FileErrTexts[i].pText == nullptr, g_FileErrTexts[i].dwErr == ALREADYEXISTS);
    }
}

}  // namespace
