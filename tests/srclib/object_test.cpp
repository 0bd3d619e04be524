/*
 * Checks the run-time class records that macros attach to classes with virtual bases, and the
 * error constants with their texts. The small class tree is declared first, its records name their
 * direct bases, and the tests then ask objects for kinds through different base pointers. The
 * error tests compare values and texts separately, since equal text does not mean equal error.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "srclib/core/object.h"

namespace {

// A small tree: CA and CB both derive virtually from CObject; CAB from both;
// CPlain has no record of its own and reports CA's.
class CA : public virtual CObject {
    DECLARE_CLASS(CA, 0x101)
public:
    virtual ~CA() = default;
    int a = 1;
};
class CB : public virtual CObject {
    DECLARE_CLASS(CB, 0x102)
public:
    virtual ~CB() = default;
    int b = 2;
};
class CAB : public CA, public CB {
    DECLARE_CLASS(CAB, 0x103)
public:
    int ab = 3;
};
class CPlain : public CA {};
class CUnrelated : public virtual CObject {
    DECLARE_CLASS(CUnrelated, 0x104)
};

IMPLEMENT_CLASS(CA, CObject)
IMPLEMENT_CLASS(CB, CObject)
IMPLEMENT_CLASS(CAB, CA, CB)
IMPLEMENT_CLASS(CUnrelated, CObject)

TEST(ClassRecords, IsKindOfThroughSingleAndMultipleInheritance)
{
    CA a;
    CAB ab;
    CPlain plain;
    struct Case {
        CObject* obj;
        TClassId id;
        // The address of the requested part, not merely a yes: CA and CB are different parts of a
        // CAB, so the CB row expects the pointer a static_cast to CB gives. Null stands for "not
        // of that kind", and an empty id also answers null.
        void* expected;
    };
    const Case cases[] = {
        {&a, CA::s_ClassId, static_cast<CA*>(&a)},
        {&a, CObject::s_ClassId, static_cast<CObject*>(&a)},
        {&a, CB::s_ClassId, nullptr},
        {&a, CAB::s_ClassId, nullptr},
        {&a, CUnrelated::s_ClassId, nullptr},
        {&a, TClassId{}, nullptr},
        {static_cast<CA*>(&ab), CAB::s_ClassId, &ab},
        {static_cast<CA*>(&ab), CA::s_ClassId, static_cast<CA*>(&ab)},
        {static_cast<CA*>(&ab), CB::s_ClassId, static_cast<CB*>(&ab)},
        {static_cast<CB*>(&ab), CA::s_ClassId, static_cast<CA*>(&ab)},
        {static_cast<CA*>(&ab), CObject::s_ClassId, static_cast<CObject*>(&ab)},
        {static_cast<CB*>(&ab), CObject::s_ClassId, static_cast<CObject*>(&ab)},
        {static_cast<CA*>(&ab), CUnrelated::s_ClassId, nullptr},
        {&plain, CA::s_ClassId, static_cast<CA*>(&plain)},
        {&plain, CObject::s_ClassId, static_cast<CObject*>(&plain)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.obj->IsKindOf(c.id), c.expected) << c.obj->GetClassName();
}

TEST(ClassRecords, GetClassReportsNearestRecordedClass)
{
    CPlain plain;
    CAB ab;
    EXPECT_EQ(plain.GetClass(), CA::s_ClassId);
    // The object's own class decides, not the reference type it is reached through.
    EXPECT_EQ(static_cast<CObject&>(static_cast<CA&>(ab)).GetClass(), CAB::s_ClassId);
    EXPECT_STREQ(static_cast<CObject&>(plain).GetClassName(), "CA");
    EXPECT_EQ(KindCast<CB>(static_cast<CA*>(&ab)), static_cast<CB*>(&ab));
    EXPECT_EQ(KindCast<CB>(&plain), nullptr);
    // A null pointer is passed through as null, without asking for a class.
    EXPECT_EQ(KindCast<CA>(nullptr), nullptr);
}

TEST(ErrorValues, DistinctAndNamedByTheirText)
{
    const std::vector<std::pair<ERR, const char*>> errs = {
        {ERR_UNKNOWN, "\"Unknown error\""},
        {ERR_NOTIMPLEMENTED, "\"Not implemented yet\""},
        {ALLOCFAIL, "ALLOCFAIL"},
        {LOCKFAIL, "LOCKFAIL"},
        {REALLOCFAIL, "REALLOCFAIL"},
        {NOTLOCKED, "NOTLOCKED"},
        {INDEXOUTOFRANGE, "INDEXOUTOFRANGE"},
        {BUFFERTOOSMALL, "BUFFERTOOSMALL"},
        {BADPARAMS, "BADPARAMS"},
        {OUTOFRANGE, "OUTOFRANGE"},
        {NOTFOUND, "NOTFOUND"},
        {INVALIDFORMAT, "INVALIDFORMAT"},
        {WHATAMESS, "WHATAMESS"},
    };
    for (size_t i = 0; i < errs.size(); ++i) {
        EXPECT_NE(errs[i].first, ERR_NOERR);
        EXPECT_STREQ(ErrText(errs[i].first), errs[i].second);
        // Starting at i + 1 compares each pair once: 13 errors make 78 comparisons.
        for (size_t j = i + 1; j < errs.size(); ++j)
            EXPECT_NE(errs[i].first, errs[j].first) << errs[i].second << " " << errs[j].second;
    }
}

// Two constants with the same text are still two errors.
DECLARE_ERR(TWIN_ONE, "TWIN", 0x10001)
DECLARE_ERR(TWIN_TWO, "TWIN", 0x10002)

TEST(ErrorValues, IdenticalTextsKeepTheirIdentity)
{
    // volatile makes the program read both values at run time, so the comparison is not settled
    // from the constants during compilation.
    volatile ERR one = TWIN_ONE;
    volatile ERR two = TWIN_TWO;
    EXPECT_NE(one, two);
    EXPECT_STREQ(ErrText(one), ErrText(two));
}

}  // namespace
