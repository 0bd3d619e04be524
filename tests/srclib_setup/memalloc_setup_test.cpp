/*
 * Exercises the debug memory layer: the pointer pool, the handle table and the counted new, with
 * their counters, limits, guard bytes and leak report. The fixture notes the global counters
 * before each test and demands the same values afterwards, so a test must free whatever it
 * allocates. The report tests leave blocks alive on purpose, capture the trace text, compare it
 * with the expected entries and then clean up. Several tests also depend on an empty handle table
 * at the start, because handle numbers come from positions in it.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/msgbox.h"
#include "srclib/core/debug.h"
#include "support/tracecapture.h"
#include "srclib/core/memalloc.h"

namespace {

using testsupport::TTraceCapture;

class CLeaky : public virtual CObject {
    DECLARE_CLASS(CLeaky, 0x7F01)
public:
    virtual ~CLeaky() = default;
    u32 a = 0x44434241;  // "ABCD"
};
IMPLEMENT_CLASS(CLeaky, CObject)

struct TCounted : TCountedNew {
    u32 a = 0x64636261;  // "abcd"
    // Stored low byte first as 31 0A FF 00, which the report's text column shows as "1...".
    u32 b = 0x00FF0A31;
};

struct TCounters {
    u32 mem, ptr, handle, newMem, locked;
    static TCounters Now()
    {
        // Filled by position, so the order here must follow the order of the fields.
        return {g_dwMemUsed, g_dwPtrMemUsed, g_dwHandleMemUsed, g_dwNewMemUsed, g_dwHLockedMem};
    }
    bool operator==(const TCounters&) const = default;
};

// The limits and counters are globals that outlive a test. TearDown lifts the limits first, so
// that a test which stopped early does not starve the next one, and then compares the counters.
class SetupMem : public ::testing::Test {
protected:
    void SetUp() override { start = TCounters::Now(); }
    void TearDown() override
    {
        g_dwMemLimit = g_dwPtrMemLimit = g_dwHandleMemLimit = 0xFFFFFFFF;
        g_dwNewMemLimit = g_dwHLockedMemLimit = 0xFFFFFFFF;
        EXPECT_TRUE(TCounters::Now() == start) << "counters did not come back";
        AutoReset();
    }
    TCounters start{};
};

TEST_F(SetupMem, HandleTableGrowsByHundredsAndReusesTheFirstFree)
{
    // The numbers below hold only from an empty table: the handle is the record's index plus one,
    // so the hundredth allocation returns 100.
    ASSERT_EQ(g_dwHandleInfoCount, 0u);
    std::vector<HMEM> hs;
    for (int i = 0; i < 100; i++)
        hs.push_back(HAlloc(4));
    EXPECT_EQ(hs.back(), 100u);
    EXPECT_EQ(g_dwHandleInfoCount, 100u);
    // The table is full at 100 records, so this allocation adds another hundred.
    hs.push_back(HAlloc(4));
    EXPECT_EQ(hs.back(), 101u);
    EXPECT_EQ(g_dwHandleInfoCount, 200u);

    // Freed in the order 7, 3 so that the two possible policies differ: reusing the last freed
    // would also give 3 first, but the message's rule is the lowest free record, then 7, then the
    // untouched 102.
    HFree(hs[6]);  // handle 7
    HFree(hs[2]);  // handle 3
    EXPECT_EQ(HAlloc(4), 3u) << "the first free record, not the last freed";
    EXPECT_EQ(HAlloc(4), 7u);
    EXPECT_EQ(HAlloc(4), 102u);
    EXPECT_EQ(HLock(150), nullptr) << "a record never handed out";
    // Handle 102 was not stored in hs and has to go by itself. Handles 3 and 7 are in use again
    // under their old numbers, so the loop below frees them.
    HFree(102);
    for (HMEM h : hs)
        HFree(h);
    EXPECT_EQ(g_dwHandleInfoCount, 0u);
    EXPECT_EQ(g_hHandleInfo, nullptr) << "the table goes with the last handle";
}

TEST_F(SetupMem, BlocksAreFilledAndGuarded)
{
    // A block is laid out as four guard bytes 0xFD, the caller's bytes filled with 0xCD, and four
    // more guard bytes. The returned pointer is to the caller's part.
    auto* p = static_cast<u8*>(g_pPtrPool->Alloc(8));
    ASSERT_NE(p, nullptr);
    const u8 guard[4] = {0xFD, 0xFD, 0xFD, 0xFD};
    const u8 fresh[8] = {0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD};
    EXPECT_EQ(std::memcmp(p - 4, guard, 4), 0);
    EXPECT_EQ(std::memcmp(p, fresh, 8), 0);
    EXPECT_EQ(std::memcmp(p + 8, guard, 4), 0);
    std::memcpy(p, "12345678", 8);
    // The block may move, so the result replaces p. Bytes 8 to 11 must come out as 0xCD even where
    // the old rear guard stood, and a new guard follows at 12.
    p = static_cast<u8*>(g_pPtrPool->Realloc(p, 12));
    EXPECT_EQ(std::memcmp(p, "12345678", 8), 0);
    EXPECT_EQ(std::memcmp(p + 8, fresh, 4), 0) << "grown bytes are new bytes";
    EXPECT_EQ(std::memcmp(p + 12, guard, 4), 0);
    EXPECT_EQ(g_pPtrPool->GetSize(p), 12u);
    g_pPtrPool->Free(p);

    HMEM h = HAlloc(6);
    auto* q = static_cast<u8*>(HLock(h));
    EXPECT_EQ(std::memcmp(q, fresh, 6), 0);
    EXPECT_EQ(std::memcmp(q + 6, guard, 4), 0);
    HUnlock(h);
    HFree(h);
}

TEST_F(SetupMem, EachClassHasItsCounterAndLimit)
{
    struct Case {
        const char* what;
        u32* used;
        u32* limit;
        u32 size;
        std::function<void*()> make;
        std::function<void(void*)> drop;
    };
    // Declared before the table because the handle row's functions keep a reference to it. A
    // handle is a number, so that row returns &h as its non-null sign of success.
    HMEM h = 0;
    const Case cases[] = {
        {"pointer", &g_dwPtrMemUsed, &g_dwPtrMemLimit, 40, [] { return g_pPtrPool->Alloc(40); },
         [](void* p) { g_pPtrPool->Free(p); }},
        {"handle", &g_dwHandleMemUsed, &g_dwHandleMemLimit, 40,
         [&h]() -> void* {
             h = HAlloc(40);
             return h ? &h : nullptr;
         },
         [&h](void*) { HFree(h); }},
        {"object", &g_dwNewMemUsed, &g_dwNewMemLimit, u32(sizeof(CLeaky)), [] { return static_cast<void*>(new CLeaky); },
         [](void* p) { delete static_cast<CLeaky*>(p); }},
        {"object, nothrow", &g_dwNewMemUsed, &g_dwNewMemLimit, u32(sizeof(CLeaky)),
         [] { return static_cast<void*>(new (std::nothrow) CLeaky); }, [](void* p) { delete static_cast<CLeaky*>(p); }},
        {"counted new", &g_dwNewMemUsed, &g_dwNewMemLimit, u32(sizeof(TCounted)),
         [] { return static_cast<void*>(new TCounted); }, [](void* p) { delete static_cast<TCounted*>(p); }},
        {"total", &g_dwMemUsed, &g_dwMemLimit, 40, [] { return g_pPtrPool->Alloc(40); },
         [](void* p) { g_pPtrPool->Free(p); }},
    };
    // Each row allocates once freely, once with the limit one byte short and once with the limit
    // exactly reached, then lifts the limit for the next row. With size 40 the limits are before +
    // 39 and before + 40.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        u32 before = *c.used;
        void* p = c.make();
        ASSERT_NE(p, nullptr);
        // Just the requested size is charged; the guard bytes do not show up in the counter.
        EXPECT_EQ(*c.used, before + c.size);
        c.drop(p);
        EXPECT_EQ(*c.used, before);
        *c.limit = before + c.size - 1;
        // This covers plain new as well, so the class's operator new has to report a refusal by
        // returning null and not by throwing.
        EXPECT_EQ(c.make(), nullptr) << "one byte over the limit";
        EXPECT_EQ(*c.used, before);
        *c.limit = before + c.size;
        p = c.make();
        EXPECT_NE(p, nullptr) << "exactly at the limit";
        c.drop(p);
        *c.limit = 0xFFFFFFFF;
    }
}

TEST_F(SetupMem, LockedMemoryIsCountedOncePerHandle)
{
    HMEM a = HAlloc(100), b = HAlloc(50);
    u32 base = g_dwHLockedMem;
    // The peak is a global that earlier tests may have raised, so it is brought down to the
    // present level to make the check at the end exact.
    g_dwMaxHLockedMem = base;
    struct Step {
        HMEM h;
        bool lock;
        bool ok;
        u32 locked;  // above the base afterwards
        u8 count;
    };
    // With the limit at base + 120, a's 100 bytes fit but b would bring the total to 150 and is
    // refused, leaving its count at 0. Once both locks on a are gone, b's 50 bytes fit.
    const Step steps[] = {
        {a, true, true, 100, 1}, {a, true, true, 100, 2},  // a nested lock adds nothing
        {b, true, false, 100, 0},                          // the limit (set below) refuses b
        {a, false, true, 100, 1}, {a, false, true, 0, 0},
        {b, true, true, 50, 1}, {b, false, true, 0, 0},
    };
    g_dwHLockedMemLimit = base + 120;
    for (const Step& s : steps) {
        if (s.lock) {
            EXPECT_EQ(HLock(s.h) != nullptr, s.ok);
        } else {
            HUnlock(s.h);
        }
        EXPECT_EQ(g_dwHLockedMem, base + s.locked);
        EXPECT_EQ(HGetLockCount(s.h), s.count);
    }
    // Neither the nested lock nor the refused one may raise the peak.
    EXPECT_EQ(g_dwMaxHLockedMem, base + 100);
    HLock(b);
    HFree(b);  // freeing a locked handle gives its locked bytes back
    EXPECT_EQ(g_dwHLockedMem, base);
    HFree(a);
}

TEST_F(SetupMem, CountersReturnExactlyAfterARandomMix)
{
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 rng(7001);
    std::vector<void*> ptrs;
    std::vector<HMEM> handles;
    std::vector<CLeaky*> objects;
    for (int step = 0; step < 2000; step++) {
        // Runs from 1 to 500, so no request is for zero bytes. It is drawn on each step, used or
        // not.
        u32 n = rng() % 500 + 1;
        switch (rng() % 8) {
        case 0: ptrs.push_back(g_pPtrPool->Alloc(n)); break;
        case 1:
            if (!ptrs.empty()) {
                // Taken by reference so that the reallocated pointer replaces the old one in the
                // list; a stale entry would be freed again later.
                void*& p = ptrs[rng() % ptrs.size()];
                p = g_pPtrPool->Realloc(p, n);
            }
            break;
        case 2:
            if (!ptrs.empty()) {
                size_t i = rng() % ptrs.size();
                g_pPtrPool->Free(ptrs[i]);
                ptrs.erase(ptrs.begin() + long(i));
            }
            break;
        case 3: handles.push_back(HAlloc(n)); break;
        case 4:
            if (!handles.empty())
                HRealloc(handles[rng() % handles.size()], n);
            break;
        case 5:
            if (!handles.empty()) {
                HMEM h = handles[rng() % handles.size()];
                // Unlocks only a handle that is locked, so counts never go below zero. Locks still
                // held when a handle is freed are covered too, since HFree gives their bytes back.
                if (HGetLockCount(h) && rng() % 2)
                    HUnlock(h);
                else
                    HLock(h);
            }
            break;
        case 6:
            if (!handles.empty()) {
                size_t i = rng() % handles.size();
                HFree(handles[i]);
                handles.erase(handles.begin() + long(i));
            }
            break;
        default:
            if (objects.empty() || rng() % 2)
                objects.push_back(new CLeaky);
            else {
                delete objects.back();
                objects.pop_back();
            }
            break;
        }
    }
    // Shows that the mix really used memory. The exact comparison comes in TearDown, after the
    // loops below have freed what is left.
    EXPECT_GT(g_dwMaxMemUsed, start.mem);
    for (void* p : ptrs)
        g_pPtrPool->Free(p);
    for (HMEM h : handles)
        HFree(h);
    for (CLeaky* o : objects)
        delete o;
    EXPECT_EQ(g_dwHandleInfoCount, 0u);
}

// --- the end report --------------------------------------------------------

TEST_F(SetupMem, NothingLeftMeansNoReport)
{
    void* p = g_pPtrPool->Alloc(10);
    HMEM h = HAlloc(10);
    delete new CLeaky;
    g_pPtrPool->Free(p);
    HFree(h);
    TTraceCapture trace;
    // The two results point opposite ways: MemDumpLeaks returns true when something was left,
    // MemCheckAll returns true when nothing is damaged.
    EXPECT_FALSE(MemDumpLeaks());
    EXPECT_EQ(trace.Text(), "");
    EXPECT_TRUE(MemCheckAll());
}

TEST_F(SetupMem, LeakReportListsEveryBlockOldestFirst)
{
    const std::string file = __FILE__;
    // The report prints the line of the allocating call, so the call and __LINE__ must stay on one
    // source line, here and in the lines like it below.
    auto* p = static_cast<u8*>(g_pPtrPool->Alloc(5)); const int linePtr = __LINE__;
    std::memcpy(p, "AB\x01\xffZ", 5);
    HMEM h = HAlloc(20); const int lineAlloc = __LINE__;
    ASSERT_TRUE(HRealloc(h, 18)); const int lineRealloc = __LINE__;
    u8* q = static_cast<u8*>(HLock(h)); const int lineLock = __LINE__;
    // A second lock raises the count to 2, but the report goes on naming the place of the first.
    HLock(h);
    // The text has 17 characters and a terminator, 18 bytes in all. The dump stops after 16, so it
    // ends with "18 ".
    std::memcpy(q, "Handle data, 18 b", 18);
    CLeaky* obj = new CLeaky;
    TCounted* counted = new TCounted;
    auto* big = static_cast<u8*>(g_pPtrPool->Alloc(40)); const int lineBig = __LINE__;
    std::memset(big, 0x7F, 40);

    std::string report;
    {
        TTraceCapture trace;
        EXPECT_TRUE(MemDumpLeaks());
        report = trace.Text();
    }
    auto at = [&](int line) { return file + "(" + std::to_string(line) + ")"; };
    // Entries come in order of allocation; the handle keeps its place although it was reallocated
    // later. Blocks made with new carry no source position. Control bytes and 0xFF print as dots,
    // while 0x7F prints as it is.
    const std::string expected[] = {
        "Detected memory leaks! Dumping objects:\n",
        "-> Pointer, Size: 5, Allocated: " + at(linePtr) + "\n41 42 01 FF 5A AB..Z\n",
        "-> Handle, Size: 18, Allocated: " + at(lineAlloc) + ", Reallocated: " + at(lineRealloc) +
            ", Locked: " + at(lineLock) + ", Lock count: 2\n" +
            "48 61 6E 64 6C 65 20 64 61 74 61 2C 20 31 38 20 Handle data, 18 \n",
        "-> CObject, Size: " + std::to_string(sizeof(CLeaky)) + "[CLeaky]\n",
        "-> Pointer allocated with new, Size: 8\n61 62 63 64 31 0A FF 00 abcd1...\n",
        "-> Pointer, Size: 40, Allocated: " + at(lineBig) + "\n" +
            "7F 7F 7F 7F 7F 7F 7F 7F 7F 7F 7F 7F 7F 7F 7F 7F \x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\n",
    };
    size_t pos = 0;
    for (const std::string& e : expected) {
        // Searching from the end of the previous match enforces the order. A missing entry leaves
        // pos alone, so the later ones are still looked for.
        size_t found = report.find(e, pos);
        EXPECT_NE(found, std::string::npos) << "missing or out of order:\n" << e << "\nin:\n" << report;
        if (found != std::string::npos)
            pos = found + e.size();
    }
    EXPECT_EQ(report.find("DAMAGED"), std::string::npos);
    EXPECT_EQ(report.find("memory damage"), std::string::npos);
    // The object's first bytes are its own business; they come as 16 pairs.
    size_t dump = report.find("[CLeaky]\n");
    ASSERT_NE(dump, std::string::npos);
    // Skips the 9 characters of "[CLeaky]\n" and takes 16 groups of two digits and a space, 16
    // text characters and the line end: 65 characters.
    std::string bytes = report.substr(dump + 9, 16 * 3 + 16 + 1);
    for (int i = 0; i < 16; i++)
        EXPECT_TRUE(std::isxdigit(u8(bytes[i * 3])) && std::isxdigit(u8(bytes[i * 3 + 1])) && bytes[i * 3 + 2] == ' ')
            << bytes;
    EXPECT_EQ(bytes.back(), '\n');

    HUnlock(h);
    HUnlock(h);
    HFree(h);
    g_pPtrPool->Free(p);
    g_pPtrPool->Free(big);
    delete obj;
    delete counted;
}

TEST_F(SetupMem, DamagedGuardsAreReported)
{
    struct Case {
        const char* what;
        int offset;  // relative to the block's start; the block is 6 bytes
    };
    // For a 6-byte block the front guard lies at offsets -4 to -1 and the rear guard at 6 to 9, so
    // the rows touch both ends of each.
    const Case cases[] = {{"just behind", 6}, {"last guard byte", 9}, {"just in front", -1}, {"first guard byte", -4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* p = static_cast<u8*>(g_pPtrPool->Alloc(6)); const int line = __LINE__;
        std::memcpy(p, "abcdef", 6);
        // A healthy neighbour: the exact comparison below fails if the check lists it as well.
        auto* intact = static_cast<u8*>(g_pPtrPool->Alloc(3));
        p[c.offset] = 0;

        TTraceCapture trace;
        EXPECT_FALSE(MemCheckAll());
        std::string entry = "-> DAMAGED Pointer, Size: 6, Allocated: " + std::string(__FILE__) + "(" +
                            std::to_string(line) + ")\n61 62 63 64 65 66 abcdef\n";
        EXPECT_EQ(trace.Text(), "Detected memory damage! Dumping objects:\n" + entry);

        // Empties the capture so that the next checks see only what the next call prints.
        trace.s_text.clear();
        EXPECT_TRUE(MemDumpLeaks());
        EXPECT_NE(trace.Text().find("Detected memory leaks! Dumping objects:\n"
                                    "Detected memory damage! Dumping objects:\n"),
                  std::string::npos);
        EXPECT_NE(trace.Text().find(entry), std::string::npos);
        EXPECT_NE(trace.Text().find("-> Pointer, Size: 3"), std::string::npos) << "the intact block is listed plainly";

        // Freeing it reports the damage through an assertion and still frees.
        trace.s_text.clear();
        // The answer has to be waiting before Free raises its assertion box. None left afterwards
        // proves that the box was asked for.
        AutoBoxAnswer(IDIGNORE);
        g_pPtrPool->Free(p);
        EXPECT_EQ(AutoBoxAnswersLeft(), 0u) << "the assertion asked";
        EXPECT_NE(trace.Text().find(entry), std::string::npos);
        EXPECT_NE(trace.Text().find("Assert failed"), std::string::npos);
        g_pPtrPool->Free(intact);
        // Passes only if the damaged block has left the pool's records, which also gives the next
        // row a clean start.
        EXPECT_TRUE(MemCheckAll());
    }
}

}  // namespace
