#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "install/tokens.h"
#include "srclib/files/memfile.h"

namespace {

std::vector<std::string> Split(const char* line)
{
    CTokens t(line);
    std::vector<std::string> out;
    for (u32 i = 0; i < t.Count(); ++i)
        out.push_back(t[i]);
    return out;
}

TEST(Tokens, SplitsLinesOfInstallIni)
{
    struct Case {
        const char* line;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"a \"b c\" \"\" d", {"a", "b c", "", "d"}},
        {"a\tb c", {"a\tb", "c"}},                 // a tab belongs to the token
        {"   lead  trail   ", {"lead", "trail"}},
        {"", {}},
        {"     ", {}},
        {"\"open to the end", {"open to the end"}},
        {"x\"y z\"", {"x\"y", "z\""}},             // a quote inside a token is just a character
        {"\"a\"\"b\"", {"a", "b"}},                // a token ends at its closing quote
        {"\"pic.bmp\" \"CENTERED\"", {"pic.bmp", "CENTERED"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Split(c.line), c.want) << "[" << c.line << "]";
}

// A line of more tokens than the array takes: one more than the maximum is
// split (so callers see there were too many), and none is written past it.
TEST(Tokens, StopsOneBeyondTheMaximum)
{
    std::string line;
    for (int i = 0; i < 300; ++i)
        line += std::to_string(i) + " ";
    CTokens t(line.c_str());
    EXPECT_EQ(t.Count(), CTokens::MAX + 1);
    EXPECT_STREQ(t[255], "255");
    EXPECT_STREQ(t[256], "");

    char* own[4] = {};
    u32 n = 0;
    EXPECT_EQ(SplitTokens("a b c d e f", own, &n, 3), ERR_NOERR);
    EXPECT_EQ(n, 4u);
    EXPECT_STREQ(own[3], "d");
    FreeTokens(own, &n);
    EXPECT_EQ(n, 0u);

    // Splitting again frees the old tokens (the leak check sees to it).
    EXPECT_EQ(SplitLineTokens("one two"), ERR_NOERR);
    EXPECT_EQ(SplitLineTokens("three"), ERR_NOERR);
    EXPECT_EQ(LineTokens().Count(), 1u);
    FreeLineTokens();
    EXPECT_EQ(LineTokens().Count(), 0u);
}

TEST(Tokens, NulSeparatedLists)
{
    const char empty[] = "\0";
    EXPECT_EQ(CountList(empty), 0u);
    EXPECT_EQ(ListLength(empty), 2u);
    char list[] = "pear\0Apple\0banana\0apple\0";
    EXPECT_EQ(CountList(list), 4u);
    EXPECT_EQ(ListLength(list), sizeof list);
    SortList(list);
    EXPECT_EQ(std::string(list, sizeof list), std::string("Apple\0apple\0banana\0pear\0\0", sizeof list));
}

TEST(Tokens, SectionKeysGrowTheirBuffer)
{
    std::string text = "[S]\r\n";
    for (int i = 0; i < 100; ++i)
        text += "Key" + std::to_string(i) + " = v\r\n";
    text += "[Empty]\r\n";
    CMemFile file(0, 0, 0xFFFFFFFF, 0x1000, TRUE);
    file.Write(text.data(), static_cast<u32>(text.size()), nullptr);
    file.Seek(0, 0);
    CIniText ini;
    ASSERT_EQ(ini.Load(&file), ERR_NOERR);
    std::unique_ptr<char[]> keys;
    ASSERT_EQ(GetSectionKeys(&ini, "S", &keys), ERR_NOERR);
    ASSERT_TRUE(keys);
    EXPECT_EQ(CountList(keys.get()), 100u);
    EXPECT_STREQ(keys.get() + ListLength(keys.get()) - 7, "Key99");
    EXPECT_EQ(GetSectionKeys(&ini, "Empty", &keys), ERR_NOERR);
    EXPECT_EQ(CountList(keys.get()), 0u);
    EXPECT_EQ(GetSectionKeys(&ini, "Missing", &keys), NOTFOUND);
    EXPECT_FALSE(keys);
}

}  // namespace
