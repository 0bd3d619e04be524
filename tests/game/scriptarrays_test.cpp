// Script arrays: the registry's refusals and its order, element access and
// its error line, searches, the ini form written and read (savegame sections,
// damaged and hostile entries), and both shuffles over many seeds with the
// ranges they must refuse. Every test leaves the registry empty and the
// arena's string blocks as it found them.
#include "game/scriptarrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/log.h"
#include "script/scriptstr.h"
#include "support/vecfile.h"

namespace {

// Builds arrays in the script arena and compares what the registry, the searches, the ini
// functions and the shuffles leave there with tables of expected results. SetUp notes the arena's
// block count and sends log lines to s_log; a test then defines arrays, acts on them and reads
// them back through the fixture's helpers. TearDown frees the arrays before it compares the block
// count, so a string reference that a test keeps for itself must be released by that test. s_log
// stands at file scope because the log hook is a lambda without captures, which cannot reach the
// fixture.
std::vector<std::string> s_log;

class ScriptArraysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(ScriptArena(), nullptr);
        // The baseline for TearDown, taken before the test defines anything. A string or array
        // block that is not given back makes the test fail there, even when its own checks passed.
        blocks = ScriptArena()->GetHeapBlocks();
        s_log.clear();
        g_pfnLogToPalette = [](u32, const char* line) {
            // Stores a copy of the text, so a line can be checked after the logging call has
            // returned.
            s_log.emplace_back(line);
            return true;
        };
    }
    void TearDown() override
    {
        FreeAllArrays();
        g_pfnLogToPalette = nullptr;
        EXPECT_EQ(ScriptArena()->GetHeapBlocks(), blocks) << "every block the arrays held is back";
    }

    // Follows m_pNext from the head, so the names come out in registry order and a test can check
    // order and membership in one comparison.
    static std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        for (const TScriptArray* a = FirstArray(); a; a = a->m_pNext)
            out.emplace_back(a->GetName());
        return out;
    }
    // Reads four bytes per element without looking at the type, so it suits int arrays only; of a
    // TRect element it would see just the first half.
    static std::vector<i32> Ints(const TScriptArray* a)
    {
        std::vector<i32> out;
        for (u32 i = 0; i < a->m_wCount; ++i)
            out.push_back(ReadI32LE(a->Element(i)));
        return out;
    }
    // Gives null when DefineArray refuses, as it does for an empty list, whose count is 0. The
    // test of a in the loop condition keeps a refused array from being written through.
    static TScriptArray* IntArray(const char* name, std::vector<i32> values)
    {
        TScriptArray* a = DefineArray(name, "int", static_cast<i32>(values.size()));
        for (u32 i = 0; a && i < values.size(); ++i)
            WriteU32LE(a->Element(i), static_cast<u32>(values[i]));
        return a;
    }
    // Hands the new string's one reference to the element. Nothing is released here, because the
    // array lets it go when the element is replaced or the array is freed.
    static void SetStr(TScriptArray* a, u32 i, const char* text) { a->PutStr(i, ScriptStrCreate(text)); }
    // Gives "<null>" for an element without a string, so that an unset element and an empty string
    // stay apart in the checks.
    static std::string Str(const TScriptArray* a, u32 i)
    {
        const SRef s = a->GetStr(i);
        return s ? ScriptStrText(s) : "<null>";
    }
    static std::string Text(CHashIni& ini)
    {
        testsupport::CVecFile f;
        EXPECT_EQ(ini.Write(&f), ERR_NOERR);
        return std::string(f.data.begin(), f.data.end());
    }
    // Returns void because ASSERT_EQ needs that. A failed read leaves only this helper, and the
    // calling test goes on.
    static void Read(CHashIni& ini, const std::string& text)
    {
        testsupport::CVecFile f(std::vector<u8>(text.begin(), text.end()));
        ASSERT_EQ(ini.Read(&f), ERR_NOERR);
    }
    // Counts the lines that contain the text anywhere, so whatever the log puts before or after it
    // does not matter.
    static int Reported(const std::string& text)
    {
        return static_cast<int>(std::count_if(s_log.begin(), s_log.end(),
                                              [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }

    u32 blocks = 0;
};

TEST_F(ScriptArraysTest, DefiningRefusesBadRequestsAndKeepsTheNewestFirst)
{
    TScriptArray* a = DefineArray("A", "int", 3);
    ASSERT_NE(a, nullptr);
    // A mark in the last element: if the refused second "A" below replaced or cleared the array,
    // the 7 would be gone.
    WriteU32LE(a->Element(2), 7);
    // One fault a row: a name already taken, a count outside 1 to 65535, a type in the wrong case,
    // unknown or null, and a null name. The large counts also catch a check made after cutting to
    // 16 bits, where 70000 would pass as 4464.
    const struct {
        const char* name;
        const char* type;
        i32 count;
    } refused[] = {
        {"A", "str", 2},   {"B", "int", 0},     {"B", "int", 70000}, {"B", "int", -1},
        {"B", "Int", 2},   {"B", "point", 2},   {"B", nullptr, 2},   {nullptr, "int", 2},
        {"B", "int", 65536},
    };
    for (const auto& r : refused)
        EXPECT_EQ(DefineArray(r.name, r.type, r.count), nullptr) << (r.name ? r.name : "null") << " " << r.count;
    EXPECT_EQ(Names(), std::vector<std::string>{"A"});
    EXPECT_EQ(Ints(a), (std::vector<i32>{0, 0, 7})) << "the old array stays";

    // Each type zeroed, the largest count taken, the newest at the head;
    // names are exact, so "a" is another array.
    for (auto [name, type, count, size] : {std::tuple{"s", "str", 2, 4u}, {"p", "TPoint", 3, 4u},
                                          {"r", "TRect", 65535, 8u}, {"a", "int", 1, 4u}}) {
        TScriptArray* n = DefineArray(name, type, count);
        ASSERT_NE(n, nullptr) << name;
        EXPECT_EQ(n->ElementSize(), size);
        EXPECT_EQ(n->m_wCount, count);
        EXPECT_EQ(ScriptArena()->GetKind(n->m_refData), AK_ARRAY);
        // Covers the spare bytes after the last element as well as the elements. For "r" that is
        // 65535 * 8 = 524280 bytes and the spare ones.
        const std::vector<u8> zero(count * size + ARRAY_SPARE_BYTES, 0);
        EXPECT_TRUE(std::equal(zero.begin(), zero.end(), n->m_pData)) << name;
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "r", "p", "s", "A"}));

    // Found with the record before it, freed from the middle and the head.
    TScriptArray* prev = nullptr;
    // The order is a, r, p, s, A, so "p" is two links after the head. FindArray also gives the
    // record before it, which FreeArray takes to close the gap in the list.
    ASSERT_EQ(FindArray("p", &prev), FirstArray()->m_pNext->m_pNext);
    EXPECT_STREQ(prev->GetName(), "r");
    FreeArray(FindArray("p"), prev);
    EXPECT_EQ(FindArray("A", &prev), a);
    // With "p" gone the record before "A" is still "s", so the link across the gap holds.
    EXPECT_STREQ(prev->GetName(), "s");
    EXPECT_EQ(FindArray("p"), nullptr);
    EXPECT_EQ(FindArray(nullptr), nullptr);
    ASSERT_EQ(FindArray("a", &prev), FirstArray());
    // prev still pointed at "s" from the search above, so null here shows that finding the head
    // sets it and does not just leave it alone.
    EXPECT_EQ(prev, nullptr);
    FreeArray(FirstArray(), nullptr);
    EXPECT_EQ(Names(), (std::vector<std::string>{"r", "s", "A"}));
}

TEST_F(ScriptArraysTest, StringElementsAreHeldAndLetGo)
{
    TScriptArray* a = DefineArray("S", "str", 3);
    ASSERT_NE(a, nullptr);
    const SRef kept = ScriptStrCreate("kept");
    // The second reference belongs to the test and keeps the string alive after the array is
    // freed, so that its count can still be read.
    ScriptStrAddRef(kept);
    a->PutStr(0, kept);
    SetStr(a, 1, "one");
    SetStr(a, 1, "two");  // the first is released
    // Two references, the test's and the element's: PutStr took over the one it was given and
    // added none.
    EXPECT_EQ(ScriptStrCount(kept), 2);
    EXPECT_EQ(Str(a, 1), "two");
    EXPECT_EQ(a->GetStr(2), 0u);
    // A forged element (scripts write the arena) is no string.
    WriteU32LE(a->Element(2), a->m_refData);
    // The element now holds the reference of the array's own data block, which exists in the arena
    // but is of the kind AK_ARRAY, so it must read as no string.
    EXPECT_EQ(a->GetStr(2), 0u);
    // Zeroed again, so that freeing the array meets only string references the array owns.
    WriteU32LE(a->Element(2), 0);
    FreeAllArrays();
    EXPECT_EQ(ScriptStrCount(kept), 1);
    // Gives back the test's own reference. Without this the block count in TearDown would be too
    // high.
    EXPECT_EQ(ScriptStrRelease(kept), 0);
}

TEST_F(ScriptArraysTest, ElementAccessReportsWrongTypesAndIndexes)
{
    ASSERT_NE(IntArray("Nums", {4, 5, 6}), nullptr);
    ASSERT_NE(DefineArray("Rects", "TRect", 2), nullptr);
    EXPECT_EQ(AccessArray("Nums", ARRTYPE_INT, 2), FindArray("Nums"));
    EXPECT_EQ(AccessArray("Nums", ARRTYPE_INT, 0), FindArray("Nums"));
    EXPECT_EQ(AccessArray("Rects", ARRTYPE_TRECT, 1), FindArray("Rects"));
    EXPECT_TRUE(s_log.empty());

    // The type in the line is the array's own, not the one asked for: asking for a string in Nums
    // reports type 1. A wrong type is refused even when the index is in range.
    const struct {
        const char* name;
        u32 type;
        i32 index;
        const char* line;
    } bad[] = {
        {"Nums", ARRTYPE_INT, 3, "Arr Nums, type 1, size 3, idx 3"},
        {"Nums", ARRTYPE_INT, -1, "Arr Nums, type 1, size 3, idx -1"},
        {"Nums", ARRTYPE_STR, 0, "Arr Nums, type 1, size 3, idx 0"},
        {"Rects", ARRTYPE_TPOINT, 1, "Arr Rects, type 8, size 2, idx 1"},
        {"Nums", ARRTYPE_INT, INT32_MIN, "Arr Nums, type 1, size 3, idx -2147483648"},
    };
    for (const auto& b : bad) {
        // Emptied for each row, so the size check below proves that one bad access logs one line
        // and no more.
        s_log.clear();
        EXPECT_EQ(AccessArray(b.name, b.type, b.index), nullptr);
        EXPECT_EQ(Reported(b.line), 1) << b.line;
        EXPECT_EQ(s_log.size(), 1u);
    }
    s_log.clear();
    // Names are exact, so "nums" is a missing array and not a wrong access to Nums.
    EXPECT_EQ(AccessArray("nums", ARRTYPE_INT, 0), nullptr);
    EXPECT_EQ(AccessArray(nullptr, ARRTYPE_INT, 5), nullptr);
    EXPECT_TRUE(s_log.empty()) << "a missing array is no error";
}

TEST_F(ScriptArraysTest, SearchesStartAtTheIndexGiven)
{
    TScriptArray* n = IntArray("N", {9, 5, 7, 5, 5});
    TScriptArray* s = DefineArray("S", "str", 4);
    SetStr(s, 0, "cat");
    SetStr(s, 2, "Cat");
    SetStr(s, 3, "cat");
    // The index goes in as the start and comes out as the place found, or unchanged on failure. In
    // 9, 5, 7, 5, 5 a search for 5 from 2 gives 3, and from 5, the end, fails and leaves 5. A
    // start of 65536 must fail too; cut to 16 bits it would be 0 and find the 5 at 1. Searching
    // for "" does not match the unset element 1.
    const struct {
        const TScriptArray* a;
        i32 intValue;
        const char* text;
        i32 from;
        bool found;
        i32 at;
    } cases[] = {
        {n, 5, nullptr, 0, true, 1},      {n, 5, nullptr, 2, true, 3},  {n, 5, nullptr, 4, true, 4},
        {n, 9, nullptr, 1, false, 1},     {n, 5, nullptr, 5, false, 5}, {n, 5, nullptr, -1, false, -1},
        {n, 5, nullptr, 65536, false, 65536},
        {s, 0, "cat", 0, true, 0},        {s, 0, "cat", 1, true, 3},    {s, 0, "Cat", 0, true, 2},
        {s, 0, "", 0, false, 0},          {s, 0, "dog", 0, false, 0},
    };
    for (const auto& c : cases) {
        i32 index = c.from;
        // A row with a text is a string search; the others look for intValue.
        const bool found = c.text ? c.a->FindStr(c.text, &index) : c.a->FindInt(c.intValue, &index);
        EXPECT_EQ(found, c.found) << c.a->GetName() << " from " << c.from;
        EXPECT_EQ(index, c.at) << c.a->GetName() << " from " << c.from;
    }
    i32 index = 0;
    EXPECT_FALSE(n->FindStr("9", &index)) << "the type must match";
    EXPECT_FALSE(s->FindInt(0, &index));
}

TEST_F(ScriptArraysTest, TheIniFormWritesEveryTypeAndReadsItBack)
{
    TScriptArray* i = IntArray("I", {-5, 2147483647, 0});
    TScriptArray* s = DefineArray("S", "str", 3);
    SetStr(s, 0, "hello world");
    SetStr(s, 2, "");
    TScriptArray* p = DefineArray("P", "TPoint", 2);
    // A point is two 16-bit numbers at offsets 0 and 2, a rectangle four at 0, 2, 4 and 6. The
    // lowest 16-bit value checks that the sign survives the text.
    WriteI16LE(p->Element(0), -32768);
    WriteI16LE(p->Element(0) + 2, 7);
    TScriptArray* r = DefineArray("R", "TRect", 1);
    for (int k = 0; k < 4; ++k)
        WriteI16LE(r->Element(0) + 2 * k, static_cast<i16>(k * 100 - 1));

    CHashIni ini(10, 20);
    for (const TScriptArray* a : {i, s, p, r})
        ASSERT_EQ(ArrayToIni(a, &ini, a->GetName()), ERR_NOERR);
    // In S the unset element 1 gets no entry, while the empty string at 2 is written as "2=". That
    // difference is what lets the load below tell them apart.
    EXPECT_EQ(Text(ini), "[I]\r\nCount=3\r\nType=int\r\n0=-5\r\n1=2147483647\r\n2=0\r\n\r\n"
                         "[S]\r\nCount=3\r\nType=str\r\n0=hello world\r\n2=\r\n\r\n"
                         "[P]\r\nCount=2\r\nType=TPoint\r\n0=-32768, 7\r\n1=0, 0\r\n\r\n"
                         "[R]\r\nCount=1\r\nType=TRect\r\n0=-1, 99, 199, 299\r\n\r\n");
    // ArrayFromIni refuses a name that exists, so the originals must go first. The pointers i, s,
    // p and r are dead from here until looked up again.
    FreeAllArrays();

    // Read into new arrays named after the sections: the unset string stays
    // unset, the empty one is an empty string.
    for (const char* name : {"R", "P", "S", "I"})
        ASSERT_NE(ArrayFromIni(&ini, name), nullptr) << name;
    EXPECT_EQ(Ints(FindArray("I")), (std::vector<i32>{-5, 2147483647, 0}));
    s = FindArray("S");
    EXPECT_EQ(Str(s, 0), "hello world");
    EXPECT_EQ(Str(s, 1), "<null>");
    EXPECT_EQ(Str(s, 2), "");
    p = FindArray("P");
    EXPECT_EQ(ReadI16LE(p->Element(0)), -32768);
    EXPECT_EQ(ReadI16LE(p->Element(0) + 2), 7);
    r = FindArray("R");
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(ReadI16LE(r->Element(0) + 2 * k), k * 100 - 1);
    EXPECT_TRUE(s_log.empty());

    // A section that names an array that exists, an unknown type or no
    // usable count defines nothing.
    Read(ini, "[I]\nCount=2\nType=int\n[X]\nCount=2\nType=float\n[Y]\nType=int\n[Z]\nCount=65536\nType=int\n"
              "[W]\nCount=4294967297\nType=int\n[V]\nCount=-1\nType=str\n");
    FreeAllArrays();
    // Only "I" exists now, so it is refused for its name and the rest for their sections. The
    // count 4294967297 is 2^32 + 1 and would pass as 1 if it were cut to 32 bits.
    ASSERT_NE(IntArray("I", {1}), nullptr);
    for (const char* name : {"I", "X", "Y", "Z", "W", "V", "missing"})
        EXPECT_EQ(ArrayFromIni(&ini, name), nullptr) << name;
}

TEST_F(ScriptArraysTest, LoadingSkipsWhatDoesNotReadAndReportsIndexesOutside)
{
    // Count, Type and keys that are not plain numbers are passed over silently, while a number
    // outside the array is reported. Number text is read as far as it goes ("-8x" is -8) and held
    // at the type's limits. A later entry for the same element wins: 0=1, 00=2, -0=3 leave 3.
    // Index 4294967296 is reported as 2147483647 and must not wrap round to element 0.
    const struct {
        const char* type;
        const char* entries;
        std::vector<std::string> values;  // element texts after the load ("-" untouched)
        bool stored;
        std::vector<std::string> reports;
    } cases[] = {
        // The "-1" entry of a three-element array is reported and stores nothing.
        {"int", "-1=5\n", {"-", "-", "-"}, false, {"idx -1"}},
        {"int", "Count=9\nType=str\n 1=4\n2=-8x\n", {"-", "4", "-8"}, true, {}},
        {"int", "3=1\n0=x\n1=\n2=99999999999\n", {"-", "-", "2147483647"}, true, {"idx 3"}},
        {"int", "0=1\n00=2\n-0=3\n", {"3", "-", "-"}, true, {}},
        {"int", "4294967296=1\nkey=2\n+1=3\n", {"-", "-", "-"}, false, {"idx 2147483647"}},
        // A point needs its comma; a rectangle its four numbers.
        {"TPoint", "0=1, 2\n1=3 4\n2=5,-6 trailing\n", {"1,2", "-", "5,-6"}, true, {}},
        {"TPoint", "0=40000, -40000\n1=1,\n", {"32767,-32768", "-", "-"}, true, {}},
        {"TRect", "0=1, 2, 3, 4\n1=1, 2, 3\n2=1,2x,3,4\n", {"1,2,3,4", "-", "1,2,3,4"}, true, {}},
        {"TRect", "9=1, 2, 3, 4\n0=1 2 3 4\n", {"-", "-", "-"}, false, {"type 8, size 3, idx 9"}},
        {"str", "0=a\n1=b ; comment\n0=c\n5=d\n", {"c", "b", "-"}, true, {"type 11, size 3, idx 5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + ": " + c.entries);
        s_log.clear();
        CHashIni ini(10, 20);
        Read(ini, std::string("[T]\n") + c.entries);
        TScriptArray* a = DefineArray("T", c.type, 3);
        ASSERT_NE(a, nullptr);
        const std::vector<u8> zero(3 * a->ElementSize(), 0);
        // True as soon as one element was stored, even if other entries were skipped or reported;
        // false when nothing was.
        EXPECT_EQ(LoadArrayFromIni(a, &ini, "T"), c.stored);
        for (u32 k = 0; k < 3; ++k) {
            std::string got;
            const u8* e = a->Element(k);
            // "-" is given only where the row expects it and the bytes are all zero. Anything else
            // is decoded by type, so a value stored by mistake shows in the failure message.
            if (std::all_of(e, e + a->ElementSize(), [](u8 b) { return b == 0; }) && c.values[k] == "-")
                got = "-";
            else if (a->m_nType == ARRTYPE_STR)
                got = Str(a, k);
            else if (a->m_nType == ARRTYPE_INT)
                got = std::to_string(ReadI32LE(e));
            else
                for (u32 h = 0; h < a->ElementSize() / 2; ++h)
                    got += (h ? "," : "") + std::to_string(ReadI16LE(e + 2 * h));
            EXPECT_EQ(got, c.values[k]) << "element " << k;
        }
        // An ASSERT, because the loop below indexes s_log by the number of expected reports.
        ASSERT_EQ(s_log.size(), c.reports.size());
        for (size_t k = 0; k < c.reports.size(); ++k) {
            EXPECT_NE(s_log[k].find("Arr T, type "), std::string::npos) << s_log[k];
            EXPECT_NE(s_log[k].find(c.reports[k]), std::string::npos) << s_log[k];
        }
        // The next row defines "T" again, which would be refused while this one exists.
        FreeAllArrays();
    }
}

TEST_F(ScriptArraysTest, ASavegameListsTheNewestArrayFirstWithCountAndTypeFirst)
{
    ASSERT_NE(IntArray("A", {1, 2}), nullptr);
    TScriptArray* b = DefineArray("B", "str", 2);
    SetStr(b, 1, "x");
    CHashIni ini(10, 20);
    ASSERT_EQ(SaveArrays(&ini), ERR_NOERR);
    // The [Arrays] section holds the names as keys without values, in registry order; each array's
    // own section follows in the same order.
    EXPECT_EQ(Text(ini), "[Arrays]\r\nB=\r\nA=\r\n\r\n"
                         "[B]\r\nCount=2\r\nType=str\r\n1=x\r\n\r\n"
                         "[A]\r\nCount=2\r\nType=int\r\n0=1\r\n1=2\r\n\r\n");

    // A load frees what there was first; the arrays come back in the file's
    // order, each defined at the head, so the order turns round.
    ASSERT_NE(IntArray("Old", {3}), nullptr);
    LoadArrays(&ini);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Ints(FindArray("A")), (std::vector<i32>{1, 2}));
    EXPECT_EQ(Str(FindArray("B"), 0), "<null>");
    EXPECT_EQ(Str(FindArray("B"), 1), "x");

    // No arrays write no section; a file without one loads none.
    FreeAllArrays();
    CHashIni none(10, 20);
    ASSERT_EQ(SaveArrays(&none), ERR_NOERR);
    EXPECT_EQ(Text(none), "");
    // An array left from before must go even though the file has nothing to put in its place.
    ASSERT_NE(IntArray("Old", {3}), nullptr);
    LoadArrays(&none);
    EXPECT_EQ(FirstArray(), nullptr);
}

TEST_F(ScriptArraysTest, AStringThatWouldBreakItsLineIsSavedCut)
{
    // Twelve elements make 5 and 11 valid indexes: a "5=injected" line would really land in
    // element 5 if the line break got into the file.
    TScriptArray* s = DefineArray("S", "str", 12);
    SetStr(s, 0, "first\n5=injected");
    SetStr(s, 1, "cr\rlf");
    SetStr(s, 11, std::string(2000, 'z').c_str());
    CHashIni ini(10, 20);
    ASSERT_EQ(SaveArrays(&ini), ERR_NOERR);
    FreeAllArrays();
    CHashIni back(10, 20);
    // Goes through the written text into a second ini, since only reading the lines back shows
    // whether a string broke out of its own.
    Read(back, Text(ini));
    LoadArrays(&back);
    s = FindArray("S");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Str(s, 0), "first");
    EXPECT_EQ(Str(s, 1), "cr");
    EXPECT_EQ(Str(s, 5), "<null>") << "no element comes from another's text";
    // The key and sign "11=" use three characters of the line, which leaves 1020 of a longest line
    // of 1023.
    EXPECT_EQ(Str(s, 11), std::string(HASHINI_LINE_MAX - 3, 'z'));
    EXPECT_EQ(Reported("Array S element 0 cut to 5 characters."), 1);
    EXPECT_EQ(Reported("Array S element 11 cut to 1020 characters."), 1);
}

TEST_F(ScriptArraysTest, ScrambleMovesWholeGroupsInsideItsRange)
{
    CRandCRT rnd;
    std::vector<i32> values(40);
    for (i32 k = 0; k < 40; ++k)
        values[k] = k;
    TScriptArray* a = IntArray("A", values);
    for (u32 seed = 0; seed < 200; ++seed) {
        rnd.Seed(seed);
        // Nine groups of four from index 3 cover 3 to 38, so 0, 1, 2 and 39 lie outside.
        ASSERT_TRUE(ArrScramble(a, 3, 9, 4, rnd));
        std::vector<i32> got = Ints(a);
        // Outside the block nothing moved; inside, groups of four stayed whole.
        for (i32 k : {0, 1, 2, 39})
            EXPECT_EQ(got[k], values[k]);
        std::vector<i32> firsts;
        for (i32 g = 0; g < 9; ++g) {
            const i32 first = got[3 + 4 * g];
            // Each value is its old index, so a group's first value must be one of 3, 7, 11 and so
            // on up to 35, where groups began.
            EXPECT_EQ((first - 3) % 4, 0);
            for (i32 k = 1; k < 4; ++k)
                EXPECT_EQ(got[3 + 4 * g + k], first + k);
            firsts.push_back(first);
        }
        // Sorted, the nine first values must be exactly the old group starts. A group lost or
        // copied twice would show here.
        std::sort(firsts.begin(), firsts.end());
        for (i32 g = 0; g < 9; ++g)
            EXPECT_EQ(firsts[g], 3 + 4 * g);
        // Puts the known order back, so each seed is judged alone and not on top of the last
        // shuffle.
        for (i32 k = 0; k < 40; ++k)
            WriteU32LE(a->Element(k), static_cast<u32>(values[k]));
    }

    // One group, or none, moves nothing and is fine; the range may end at
    // the array's end.
    EXPECT_TRUE(ArrScramble(a, 0, 1, 40, rnd));
    // Start 40 is one past the last element, which is allowed because no group follows it.
    EXPECT_TRUE(ArrScramble(a, 40, 0, 5, rnd));
    EXPECT_TRUE(ArrScramble(a, 5, 7, 0, rnd));
    EXPECT_EQ(Ints(a), values);
}

// The ranges both shuffles refuse (false, the array as it was), the
// Scramble2 count past its table among them.
TEST_F(ScriptArraysTest, ShufflesRefuseRangesOutsideTheArray)
{
    CRandCRT rnd;
    rnd.Seed(1);
    std::vector<i32> values(100);
    for (i32 k = 0; k < 100; ++k)
        values[k] = k * 3;
    TScriptArray* a = IntArray("A", values);
    // Start, number of groups and group length. {95, 2, 3} runs one element past the end, to index
    // 100; {-10, 4, 5} ends inside but starts before the array. The large rows have products or
    // sums that overflow 32 bits, so a range check done in that width would let some through.
    const struct {
        i32 start, n, len;
    } groups[] = {
        {0, 11, 10}, {95, 2, 3}, {-1, 2, 2}, {-10, 4, 5}, {2, -2, 5}, {2, 4, -1},
        {0, 65536, 65536},  // 2^32, which is 0 in 32 bits
        {4, 2, INT32_MIN},  {INT32_MAX, 2, 1}, {0, INT32_MAX, INT32_MAX},
    };
    for (const auto& g : groups) {
        EXPECT_FALSE(ArrScramble(a, g.start, g.n, g.len, rnd)) << g.start << " " << g.n << " " << g.len;
        EXPECT_EQ(Ints(a), values);
    }
    // Start, count and stride. {0, 64, 1} fits the array and is refused for its count alone, as 63
    // is the most. {0, 63, 2} would reach index 124, and {-6, 4, 2} ends on 0, inside, but starts
    // outside.
    const struct {
        i32 start, count, stride;
    } singles[] = {
        {0, 64, 1},  {0, 63, 2}, {98, 3, 1}, {-1, 4, 1}, {0, -1, 1}, {0, 4, -2}, {-6, 4, 2},
        {0, 2, INT32_MAX}, {0, 8, 0x20000001},  // 8 * that wraps to 8 in 32 bits
        {INT32_MAX, 4, 1},
    };
    for (const auto& s : singles) {
        EXPECT_FALSE(ArrScramble2(a, s.start, s.count, s.stride, rnd)) << s.start << " " << s.count << " " << s.stride;
        // A refusal must come before the first move, so the whole array is compared and not just
        // the range.
        EXPECT_EQ(Ints(a), values);
    }
    EXPECT_FALSE(ArrScramble(nullptr, 0, 2, 1, rnd));
    EXPECT_FALSE(ArrScramble2(nullptr, 0, 3, 1, rnd));
}

// Over many seeds and every count from 3 to 63: no two elements that stood
// side by side end up on the places 2m and 2m + 1 of one m, every element
// lands once, and only the strided places move. Two elements stay as
// shuffled, which ends.
TEST_F(ScriptArraysTest, Scramble2PartsNeighboursForEveryCount)
{
    CRandCRT rnd;
    TScriptArray* a = DefineArray("A", "TRect", 200);
    ASSERT_NE(a, nullptr);
    // Element k gets the four numbers 4k to 4k + 3, all different over the array, so a checked
    // value tells both which element it came from and which part of it.
    auto fill = [&] {
        for (u32 k = 0; k < 200; ++k)
            for (u32 h = 0; h < 4; ++h)
                WriteI16LE(a->Element(k) + 2 * h, static_cast<i16>(k * 4 + h));
    };
    for (i32 count = 0; count < 64; ++count)
        for (i32 stride : {1, 3}) {
            // With stride 3 the start is 5, so there are places before, between and after the
            // strided ones. The largest count, 63, ends at 5 + 62 * 3 = 191, inside the 200.
            const i32 start = stride == 1 ? 0 : 5;
            for (u32 seed = 0; seed < (count >= 3 ? 60u : 5u); ++seed) {
                // Every count is below 7919, so each pair of seed and count gets its own number.
                rnd.Seed(seed * 7919 + static_cast<u32>(count));
                fill();
                ASSERT_TRUE(ArrScramble2(a, start, count, stride, rnd));
                std::vector<bool> landed(count, false);
                for (i32 k = 0; k < count; ++k) {
                    // After the call g_awScramble[k] holds the place, counted in strides from
                    // start, where the k-th element went. The checks rely on this table and then
                    // confirm it against the array.
                    const u16 to = g_awScramble[k];
                    // An ASSERT, because to is used as an index into landed next.
                    ASSERT_LT(to, count);
                    EXPECT_FALSE(landed[to]);
                    landed[to] = true;
                    const u8* e = a->Element(static_cast<u32>(start + to * stride));
                    EXPECT_EQ(ReadI16LE(e), (start + k * stride) * 4) << "count " << count << " k " << k;
                    // The last of the four numbers, at offset 6: together with the first it shows
                    // that both ends of the element moved as one.
                    EXPECT_EQ(ReadI16LE(e + 6), (start + k * stride) * 4 + 3);
                    if (k > 0 && count >= 3) {
                        // Places 2m and 2m + 1 differ only in their lowest bit, so their XOR is 1:
                        // 6 and 7 are a forbidden pair, while 7 and 8 give 15 and may stand side
                        // by side.
                        EXPECT_NE(g_awScramble[k - 1] ^ to, 1) << "count " << count << " seed " << seed;
                    }
                }
                // Places between the strided ones and outside stay.
                for (i32 k = 0; k < 200; ++k)
                    if (k < start || k >= start + count * stride || (k - start) % stride) {
                        // Reached for places outside the range and those between two strides, such
                        // as 6 and 7 when the start is 5 and the stride 3.
                        EXPECT_EQ(ReadI16LE(a->Element(static_cast<u32>(k))), k * 4);
                    }
            }
        }
}

TEST_F(ScriptArraysTest, ShufflesMoveStringReferencesWithoutCounting)
{
    CRandCRT rnd;
    rnd.Seed(42);
    TScriptArray* s = DefineArray("S", "str", 10);
    for (u32 k = 0; k < 10; ++k)
        SetStr(s, k, std::string(1, static_cast<char>('a' + k)).c_str());
    ASSERT_TRUE(ArrScramble(s, 0, 5, 2, rnd));
    ASSERT_TRUE(ArrScramble2(s, 0, 10, 1, rnd));
    std::string all;
    for (u32 k = 0; k < 10; ++k) {
        // Still one reference each: the shuffles move the references about, and the array goes on
        // owning each once. An extra count would also keep the block alive past TearDown.
        EXPECT_EQ(ScriptStrCount(s->GetStr(k)), 1);
        all += Str(s, k);
    }
    std::sort(all.begin(), all.end());
    // The order depends on the seed, so only the sorted letters are compared. A reference lost or
    // doubled would leave a letter missing or repeated.
    EXPECT_EQ(all, "abcdefghij");
}

}  // namespace
