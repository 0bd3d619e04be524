/*
 * Checks run-time class numbers on a small two-level hierarchy, and the number and text of each
 * listed error code.
 */
#include <gtest/gtest.h>

#include "srclib/core/object.h"

namespace {

class CA : public virtual CObject {
    DECLARE_CLASS(CA, 0x101)
public:
    virtual ~CA() = default;
};
class CB : public CA {
    DECLARE_CLASS(CB, 0x102)
};
IMPLEMENT_CLASS(CA, CObject)
IMPLEMENT_CLASS(CB, CA)

TEST(SetupVariant, ClassesAreNumbered)
{
    CB b;
    EXPECT_EQ(b.GetClassId(), 0x102u);
    EXPECT_STREQ(b.GetClassName(), "CB");
    // IsKindOf returns the pointer converted to the class asked for, which with a virtual base may
    // differ from &b. Number 0 asks for CObject, and an unknown number gives null.
    EXPECT_EQ(b.IsKindOf(0x101), static_cast<CA*>(&b));
    EXPECT_EQ(b.IsKindOf(0), static_cast<CObject*>(&b));
    EXPECT_EQ(b.IsKindOf(0x103), nullptr);
}

TEST(SetupVariant, ErrorsAreNumbers)
{
    struct Case {
        ERR err;
        u32 number;
        const char* text;
    };
    // The quotation marks in the last texts are part of what ErrText returns.
    const Case cases[] = {
        {ALLOCFAIL, 0xFF01, "ALLOCFAIL"},   {NOTLOCKED, 0xFF04, "NOTLOCKED"},
        {INDEXOUTOFRANGE, 0xFF21, "INDEXOUTOFRANGE"}, {NOTFOUND, 0xFF25, "NOTFOUND"},
        {WHATAMESS, 0xFF27, "WHATAMESS"},   {ERR_UNKNOWN, 0xFFFE, "\"Unknown error\""},
        {ERR_NOTIMPLEMENTED, 0xFFFF, "\"Not implemented yet\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.err, c.number);
        EXPECT_STREQ(ErrText(c.err), c.text);
    }
}

}  // namespace
