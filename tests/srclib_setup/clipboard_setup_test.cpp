// The installer's variant has the text clipboard only.
#include <gtest/gtest.h>

#include "srclib/win/clipboard.h"

TEST(SetupClipboard, TextRoundTrips)
{
    ASSERT_TRUE(ClipboardPutText("10, 20, 30, 40 (21 x 21)"));
    // Eight bytes hold seven characters and the terminator, so the longer text is cut after "10,
    // 20,".
    char buf[8];
    ASSERT_TRUE(ClipboardGetText(buf, sizeof buf));
    EXPECT_STREQ(buf, "10, 20,");
}

#include "srclib/win/debugwnd.h"
#include "support/memterm.h"

TEST(SetupClipboard, TheCoordinateWindowCopiesInTheSetupsOwnFormat)
{
    testsupport::MemDesktop d(640, 480);
    d.Move(300, 300);
    auto* xy = new CXYWindow(d.desktop, nullptr);
    xy->m_pszCopyFormat = "%d %d %d %d / %d %d";
    // Both corners count towards the size: 12 - 10 + 1 = 3 across and 25 - 20 + 1 = 6 down. The
    // format must take six integers in this order.
    d.Input(testsupport::MemInputKind::LeftDown, 10, 20);
    d.Input(testsupport::MemInputKind::LeftUp, 12, 25);
    d.Input(testsupport::MemInputKind::Char, 0, 0, 'c');
    char buf[64];
    ASSERT_TRUE(ClipboardGetText(buf, sizeof buf));
    EXPECT_STREQ(buf, "10 20 12 25 / 3 6");
}
