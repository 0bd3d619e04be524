#include <gtest/gtest.h>

#include "srclib/core/primitives.h"

namespace {

// The setup's library variant orders texts by signed bytes: 0x80 and up come
// before the ASCII range. Everything else stays unsigned.
TEST(SetupVariant, StrCmpComparesSignedBytes)
{
    struct Case {
        const char* a;
        const char* b;
        int want;
    } cases[] = {
        {"\x80", "z", -1},
        {"z", "\x80", 1},
        {"a", "a\x80", 1},  // the high byte is below the terminator
        {"\xff", "\x80", 1},
        {"abc", "abd", -1},
        {"same", "same", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrCmp(c.a, c.b), c.want) << c.a << " vs " << c.b;
    EXPECT_EQ(StrCmpI("\x80", "z"), 1);
    EXPECT_EQ(MemCmp("\x80", "z", 1), 1);
}

}  // namespace
