/*
 * Exercises a cache of pointers that counts locks on each entry and keeps unlocked ones in a list,
 * oldest first, until the byte limits push them out. Entries are inserted and found by type, id
 * and name, but unlocked by type and data value. The release callback writes to one global log,
 * which the tests compare with what they expect to have left the cache. Small tests fix single
 * rules; the last one drives random operations through the cache and a simple model side by side.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "srclib/core/ptrcache.h"
#include "srclib/files/file.h"

namespace {

// Global because the callback receives only type and data, with no place for a context pointer.
// Each test has to clear it first, since a cache being destroyed releases its kept entries into it
// too.
std::vector<std::pair<u32, uintptr_t>> g_released;
void Released(u32 type, uintptr_t data) { g_released.push_back({type, data}); }

// Lists the data of the unlocked entries from the next one to be pushed out to the one kept last.
// Locked entries do not appear.
std::vector<uintptr_t> Kept(const CPtrCache& c)
{
    std::vector<uintptr_t> out;
    for (TCacheEntry* e = c.GetFirstKept(); e; e = e->pNext)
        out.push_back(e->data);
    return out;
}

// The game's cache: 500 buckets, 0x20000 bytes in all and per kept entry,
// empty names.
struct GameCache : ::testing::Test {
    void SetUp() override { g_released.clear(); }
    // The arguments are bucket count, total byte limit, limit for a kept entry, name buffer size
    // and release callback. A name size of 1 leaves room for the terminator only.
    CPtrCache c{500, 0x20000, 0x20000, 1, Released};
};

TEST_F(GameCache, AnEntryAtTheKeepLimitGoesAtItsLastUnlock)
{
    // The last argument is the number of locks the entry starts with. Together the two entries
    // exceed the total limit, and Insert still accepts them because they are locked.
    ASSERT_EQ(c.Insert(1, 7, "", 0x1000, 0x20000, 0, 1), ERR_NOERR);
    ASSERT_EQ(c.Insert(1, 8, "", 0x2000, 0x1FFFF, 0, 1), ERR_NOERR);
    uintptr_t d = 0;
    // This adds a second lock to the one from Insert, so two unlocks are needed before the entry
    // can go.
    ASSERT_EQ(c.FindLock(1, 7, "", &d), ERR_NOERR);
    EXPECT_EQ(d, 0x1000u);
    EXPECT_EQ(c.Unlock(1, 0x1000), ERR_NOERR);
    EXPECT_TRUE(g_released.empty());  // one lock left
    EXPECT_EQ(c.Unlock(1, 0x1000), ERR_NOERR);
    EXPECT_EQ(g_released, (std::vector<std::pair<u32, uintptr_t>>{{1, 0x1000}}));
    EXPECT_EQ(c.FindLock(1, 7, "", &d), NOTFOUND);
    // One byte less is kept (the total is then below the limit).
    EXPECT_EQ(c.Unlock(1, 0x2000), ERR_NOERR);
    EXPECT_EQ(Kept(c), std::vector<uintptr_t>{0x2000});
    EXPECT_EQ(c.GetTotalBytes(), 0x1FFFFu);
    EXPECT_EQ(c.Unlock(1, 0x2000), NOTFOUND);  // a kept entry holds no lock
    EXPECT_EQ(c.Unlock(2, 0x2000), NOTFOUND);  // another type
    EXPECT_EQ(c.Unlock(1, 0x9999), NOTFOUND);
}

TEST_F(GameCache, PurgeZeroKeepsTheLockedEntries)
{
    for (uintptr_t d = 1; d <= 4; ++d)
        ASSERT_EQ(c.Insert(5, static_cast<u32>(d), "", d * 16, 100, 0, 1), ERR_NOERR);
    ASSERT_EQ(c.Unlock(5, 16), ERR_NOERR);
    ASSERT_EQ(c.Unlock(5, 48), ERR_NOERR);
    EXPECT_EQ(Kept(c), (std::vector<uintptr_t>{16, 48}));
    // Purge reports success even when it cannot reach its target: the two locked entries of 100
    // bytes keep the total at 200.
    EXPECT_EQ(c.Purge(0), ERR_NOERR);
    EXPECT_EQ(g_released, (std::vector<std::pair<u32, uintptr_t>>{{5, 16}, {5, 48}}));
    EXPECT_TRUE(Kept(c).empty());
    EXPECT_EQ(c.GetTotalBytes(), 200u);
    EXPECT_EQ(c.GetUnlockedBytes(), 0u);
    uintptr_t d = 0;
    EXPECT_EQ(c.FindLock(5, 2, "", &d), ERR_NOERR);
    EXPECT_EQ(d, 32u);
}

TEST_F(GameCache, ALockedKeptEntryReturnsToTheEndOfTheList)
{
    for (uintptr_t d = 1; d <= 3; ++d) {
        ASSERT_EQ(c.Insert(0, static_cast<u32>(d), "", d, 10, 0, 1), ERR_NOERR);
        ASSERT_EQ(c.Unlock(0, d), ERR_NOERR);
    }
    EXPECT_EQ(Kept(c), (std::vector<uintptr_t>{1, 2, 3}));
    uintptr_t d = 0;
    // Locking takes the entry off the kept list, so its bytes no longer count as unlocked and no
    // purge can release it.
    ASSERT_EQ(c.FindLock(0, 1, "", &d), ERR_NOERR);
    EXPECT_EQ(Kept(c), (std::vector<uintptr_t>{2, 3}));
    EXPECT_EQ(c.GetUnlockedBytes(), 20u);
    ASSERT_EQ(c.Unlock(0, 1), ERR_NOERR);
    EXPECT_EQ(Kept(c), (std::vector<uintptr_t>{2, 3, 1}));
}

TEST_F(GameCache, KeepingAnEntryPushesOutTheOldestBeyondTheBudget)
{
    // The sizes add up to 0x28000. Releasing entry 1 leaves 0x18000, which is below the limit, so
    // entry 2 is kept. Entry 3 is already part of that total when it is unlocked, and the purge
    // target of 0x14000 forces entry 2 out.
    ASSERT_EQ(c.Insert(0, 1, "", 1, 0x10000, 0, 1), ERR_NOERR);
    ASSERT_EQ(c.Insert(0, 2, "", 2, 0xC000, 0, 1), ERR_NOERR);
    ASSERT_EQ(c.Insert(0, 3, "", 3, 0xC000, 0, 1), ERR_NOERR);
    ASSERT_EQ(c.Unlock(0, 1), ERR_NOERR);  // total 0x28000: over the limit, released
    EXPECT_EQ(g_released.size(), 1u);
    ASSERT_EQ(c.Unlock(0, 2), ERR_NOERR);  // kept
    // Keeping 3 first purges down to 0x20000 - 0xC000: entry 2 goes.
    ASSERT_EQ(c.Unlock(0, 3), ERR_NOERR);
    EXPECT_EQ(Kept(c), std::vector<uintptr_t>{3});
    EXPECT_EQ(g_released.back().second, 2u);
}

TEST_F(GameCache, FindRemoveOfALockedEntryReleasesItAtItsLastUnlock)
{
    ASSERT_EQ(c.Insert(3, 1, "", 0x40, 10, 0, 2), ERR_NOERR);
    // The entry loses its key at once but stays reachable by its data, because the holders of its
    // two locks still have to unlock it.
    EXPECT_EQ(c.FindRemove(3, 1, ""), ERR_NOERR);
    uintptr_t d = 0;
    EXPECT_EQ(c.FindLock(3, 1, "", &d), NOTFOUND);
    EXPECT_EQ(c.Unlock(3, 0x40), ERR_NOERR);
    EXPECT_TRUE(g_released.empty());
    EXPECT_EQ(c.Unlock(3, 0x40), ERR_NOERR);
    EXPECT_EQ(g_released.size(), 1u);
    EXPECT_EQ(c.GetEntryCount(), 0u);
    EXPECT_EQ(c.FindRemove(3, 1, ""), NOTFOUND);
    // A kept entry goes at once.
    ASSERT_EQ(c.Insert(3, 2, "", 0x50, 10, 0, 1), ERR_NOERR);
    ASSERT_EQ(c.Unlock(3, 0x50), ERR_NOERR);
    EXPECT_EQ(c.FindRemove(3, 2, ""), ERR_NOERR);
    EXPECT_EQ(g_released.size(), 2u);
}

TEST(PtrCache, NamesAreCutAndCompareWithoutCase)
{
    g_released.clear();
    // A name size of 4 stores three characters and the terminator. Searched names are cut the same
    // way, so "wolf" matches "Wol", while "wo" is really shorter and does not.
    CPtrCache c(7, 1000, 1000, 4, Released);
    ASSERT_EQ(c.Insert(1, 1, "Wolfgang", 10, 1, 0, 1), ERR_NOERR);
    TCacheEntry* e = c.FindByKey(1, 1, "WOL");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->szName, "Wol");
    EXPECT_EQ(e->dwType, 1u);
    EXPECT_EQ(c.FindByKey(1, 1, "wolf"), e);  // cut as the name was
    EXPECT_EQ(c.FindByKey(1, 1, "wo"), nullptr);
    EXPECT_EQ(c.FindByKey(1, 2, "Wol"), nullptr);
    EXPECT_EQ(c.FindByData(1, 10), e);
}

TEST(PtrCache, DestructionReleasesOnlyTheKeptEntries)
{
    g_released.clear();
    {
        // The inner scope makes the destructor run before the log is checked. Entry 1 is still
        // locked then, and no callback comes for it.
        CPtrCache c(11, 1000, 1000, 1, Released);
        ASSERT_EQ(c.Insert(0, 1, "", 1, 5, 0, 1), ERR_NOERR);
        ASSERT_EQ(c.Insert(0, 2, "", 2, 5, 0, 1), ERR_NOERR);
        ASSERT_EQ(c.Unlock(0, 2), ERR_NOERR);
        std::vector<uintptr_t> seen;
        // Anything that counts or sums through ForEach must allow for a kept entry being visited
        // more than once. The order of visits is not relied on, hence the sort.
        c.ForEach([](TCacheEntry* e, uintptr_t a) { reinterpret_cast<std::vector<uintptr_t>*>(a)->push_back(e->data); },
                  reinterpret_cast<uintptr_t>(&seen));
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, (std::vector<uintptr_t>{1, 2, 2}));  // the kept one twice
    }
    EXPECT_EQ(g_released, (std::vector<std::pair<u32, uintptr_t>>{{0, 2}}));
}

// Random operations against a plain model of the rules: entries with their
// locks, the kept ones in LRU order, and the byte counts.
TEST(PtrCache, HoldsAgainstAPlainModel)
{
    // Sizes run from 1 to 3500, so about one entry in seven is too large to be kept, and a few
    // together pass the total limit.
    const u32 limit = 5000, keep = 3000;
    // A fixed seed makes a failure repeat at the same step number.
    std::mt19937 rng(77);
    g_released.clear();
    CPtrCache c(13, limit, keep, 8, Released);
    struct M {
        u32 type, id, size;
        u16 locks;
        // FindRemove on a locked entry clears named, which hides it from key lookup, and sets
        // doomed, which makes its last unlock release it.
        bool named = true, doomed = false;
    };
    std::map<uintptr_t, M> live;
    std::vector<uintptr_t> lru;
    std::vector<std::pair<u32, uintptr_t>> released;
    u32 total = 0;
    uintptr_t next = 0x100;
    // The size and type must be used before the erase, which ends the life of m. The parameter is
    // a copy, so passing lru.front() stays valid while the list shrinks.
    auto release = [&](uintptr_t d) {
        M& m = live[d];
        total -= m.size;
        released.push_back({m.type, d});
        lru.erase(std::remove(lru.begin(), lru.end(), d), lru.end());
        live.erase(d);
    };
    auto purge = [&](u32 lim) {
        // Locked bytes count in the total but cannot be freed, so the loop also has to end when
        // the list is empty.
        while (total > lim && !lru.empty())
            release(lru.front());
    };
    auto byKey = [&](u32 type, u32 id) -> uintptr_t {
        for (auto& [d, m] : live)
            if (m.named && m.type == type && m.id == id)
                return d;
        // Zero can mean "not found" because data values start at 0x110 and grow by 16.
        return 0;
    };
    for (int step = 0; step < 20000; ++step) {
        u32 type = rng() % 3, id = rng() % 12;
        char name[12];
        // Id 11 gives "N11abcdef", stored as "N11abcd". The full name is passed to each lookup, so
        // the cache has to cut it there too.
        snprintf(name, sizeof name, "N%uabcdef", id);  // cut to 7 characters
        switch (rng() % 5) {
        case 0:
            // Only named entries block an insert, so a doomed entry may live beside a new one with
            // the same type and id.
            if (!byKey(type, id)) {
                u32 size = 1 + rng() % 3500;
                u16 locks = static_cast<u16>(rng() % 3);  // 0: arrives unlocked
                uintptr_t d = next += 16;
                ASSERT_EQ(c.Insert(type, id, name, d, size, 0, locks), ERR_NOERR);
                live[d] = {type, id, size, locks};
                total += size;
                if (locks == 0) {
                    lru.push_back(d);
                    u32 unlocked = 0;
                    for (uintptr_t k : lru)
                        unlocked += live[k].size;
                    // An entry arriving unlocked joins the list before the purge and can be its
                    // victim. With 2000 bytes kept, none locked and 1500 arriving, room is 5000,
                    // the target is capped at 3000, and the older entry goes. The cast turns the
                    // wrapped difference negative when locked bytes alone exceed the limit.
                    i32 room = static_cast<i32>(limit - total + unlocked);
                    purge(room > 0 ? std::min<u32>(room, keep) : 0);
                }
            }
            break;
        case 1: {
            uintptr_t d = byKey(type, id), got = 0;
            ASSERT_EQ(c.FindLock(type, id, name, &got), d ? ERR_NOERR : NOTFOUND) << step;
            if (d) {
                ASSERT_EQ(got, d);
                if (live[d].locks++ == 0)
                    lru.erase(std::remove(lru.begin(), lru.end(), d), lru.end());
            }
            break;
        }
        case 2: {
            std::vector<uintptr_t> locked;
            for (auto& [d, m] : live)
                if (m.locks)
                    locked.push_back(d);
            // The value 1 is never handed out as data, so it stands for an unknown entry when
            // nothing is locked. The type is then not read from live, where indexing would create
            // an entry.
            uintptr_t d = locked.empty() ? 1 : locked[rng() % locked.size()];
            ASSERT_EQ(c.Unlock(locked.empty() ? 0 : live[d].type, d), locked.empty() ? NOTFOUND : ERR_NOERR);
            if (locked.empty() || --live[d].locks)
                break;
            M& m = live[d];
            if (limit > total && keep > m.size && !m.doomed) {
                // The purge comes before the entry joins the list, so it cannot push itself out.
                // For a size of 1000 the target is 2000, with the entry's own bytes still in the
                // total.
                purge(keep - m.size);
                lru.push_back(d);
            } else {
                release(d);
            }
            break;
        }
        case 3:
            if (rng() % 10 == 0) {
                u32 lim = rng() % limit;
                c.Purge(lim);
                purge(lim);
            }
            break;
        case 4: {
            uintptr_t d = byKey(type, id);
            ASSERT_EQ(c.FindRemove(type, id, name), d ? ERR_NOERR : NOTFOUND);
            if (d && live[d].locks)
                live[d].named = false, live[d].doomed = true;
            else if (d)
                release(d);
            break;
        }
        }
        // Comparing the full logs after each step checks the order of releases as well as their
        // number. The entry count includes doomed entries that are still locked.
        ASSERT_EQ(g_released, released) << step;
        ASSERT_EQ(Kept(c), lru) << step;
        ASSERT_EQ(c.GetTotalBytes(), total) << step;
        ASSERT_EQ(c.GetEntryCount(), live.size()) << step;
    }
}

}  // namespace
