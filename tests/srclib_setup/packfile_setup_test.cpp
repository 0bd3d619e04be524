#include <gtest/gtest.h>

#include <string>

#include "srclib/packfile.h"
#include "srclib/winfile.h"
#include "support/filelayer.h"

namespace {

const std::string kPak = std::string(TEST_DATA_DIR) + "/pack/game.pak";

class SetupPacks : public testsupport::FileLayerTest {
protected:
    SetupPacks() : FileLayerTest(5) {}
};

TEST_F(SetupPacks, NamesGetTheirBackslash)
{
    ASSERT_EQ(PackMount(OpenHost(kPak), "pak1:"), 0u);
    ERR err = 1;
    CFile* f = g_pfnFileOpen("pak1:\\anim\\x.ani", FM_READ, &err);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(err, 0u);
    char buf[10];
    EXPECT_EQ(f->Read(buf, 10, nullptr), 0u);
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    delete f;
    EXPECT_EQ(g_wCount, 2);
    PackUnmount("PAK1:");
    EXPECT_EQ(g_wCount, 1);
}

TEST_F(SetupPacks, FailuresAreTheInstallersNumbers)
{
    ASSERT_EQ(PackMount(OpenHost(kPak), "pak1:\\"), 0u);
    ERR err = 0;
    EXPECT_EQ(g_pfnFileOpen("pak1:\\a.bmp", FM_READ | FM_SHAREREAD, &err), nullptr);
    EXPECT_EQ(err, 8001u);
    EXPECT_EQ(g_pfnFileOpen("pak1:\\a.bm", FM_READ, &err), nullptr);
    EXPECT_EQ(err, 0x30000008u);

    sb.Put("short.pak", "ZEPSYS");
    sb.Put("other.pak", std::string(60, 'x'));
    sb.Put("empty.pak", std::string("ZEPSYS PackFile\n\x1A", 17) + std::string(23, '\0'));
    struct Case {
        const char* file;
        ERR err;
    } cases[] = {{"C:\\short.pak", 8004}, {"C:\\other.pak", 8005}, {"C:\\empty.pak", 8005}, {"C:\\none.pak", 8005}};
    for (const Case& c : cases)
        EXPECT_EQ(PackMount(Open(c.file), "pak2:"), c.err) << c.file;
    EXPECT_EQ(g_wCount, 2);
}

}  // namespace
