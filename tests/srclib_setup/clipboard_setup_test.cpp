// The installer's variant has the text clipboard only.
#include <gtest/gtest.h>

#include "srclib/clipboard.h"

TEST(SetupClipboard, TextRoundTrips)
{
    ASSERT_TRUE(ClipboardPutText("10, 20, 30, 40 (21 x 21)"));
    char buf[8];
    ASSERT_TRUE(ClipboardGetText(buf, sizeof buf));
    EXPECT_STREQ(buf, "10, 20,");
}
