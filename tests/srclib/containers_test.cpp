// Intrusive lists, the array record and the chained hash table.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "srclib/core/primitives.h"
#include "srclib/data/containers.h"

namespace {

// The links sit in the middle of the item on purpose: offsets of 0 would hide
// a list that ignores them.
struct Item {
    i32 value;
    Item* next;
    u32 tag;
    Item* prev;
};

// Records the order in which a list gives up its items. It outlives a test, so a test clears it
// before counting.
std::vector<i32> g_freed;
// The list passes its m_dwArg as arg, so item 6 with an argument of 100 is recorded as 106.
// Nothing is released: the items are the tests' own.
void FreeItem(void* item, uintptr_t arg)
{
    g_freed.push_back(static_cast<Item*>(item)->value + static_cast<i32>(arg));
}

CList MakeList(TFreeFunc f = nullptr) { return CList(f, offsetof(Item, next)); }

// Walks the chain and checks count, last and (for doubly linked lists) every
// back link; answers the values in order.
std::vector<i32> Values(CList& list)
{
    std::vector<i32> out;
    Item* prev = nullptr;
    // Null for a singly linked list, where the back links are not kept; GetPrev must still give
    // the right answer there.
    auto* dl = dynamic_cast<CDList*>(&list);
    for (Item* p = static_cast<Item*>(list.m_pFirst); p; p = p->next) {
        if (dl) {
            EXPECT_EQ(p->prev, prev) << "back link of " << p->value;
        }
        EXPECT_EQ(list.GetPrev(p), prev) << "GetPrev of " << p->value;
        out.push_back(p->value);
        prev = p;
        // Stops the walk after 1001 items, so that a chain closed into a ring cannot hang the
        // test.
        if (out.size() > 1000)
            break;
    }
    // prev is now the last item walked, or null for an empty list, which must have no last item
    // either.
    EXPECT_EQ(list.m_pLast, prev);
    EXPECT_EQ(list.m_dwCount, out.size());
    return out;
}

// The same operations on either kind of list give the same order.
void RunInsertScenario(CList& list, Item* items)
{
    for (int i = 0; i < 8; ++i)
        items[i] = {i, nullptr, 0, nullptr};
    EXPECT_EQ(list.InsertAfter(&items[1], nullptr), ERR_NOERR);  // 1
    EXPECT_EQ(list.InsertAfter(&items[2], nullptr), ERR_NOERR);  // 1 2
    EXPECT_EQ(list.InsertBefore(&items[0], nullptr), ERR_NOERR);  // 0 1 2
    EXPECT_EQ(list.InsertAfter(&items[3], &items[2]), ERR_NOERR);  // 0 1 2 3 (new last)
    EXPECT_EQ(list.InsertBefore(&items[4], &items[2]), ERR_NOERR);  // 0 1 4 2 3
    EXPECT_EQ(list.InsertAfter(&items[5], &items[0]), ERR_NOERR);  // 0 5 1 4 2 3
    EXPECT_EQ(list.InsertBefore(&items[6], &items[0]), ERR_NOERR);  // 6 0 5 1 4 2 3
    EXPECT_EQ(Values(list), (std::vector<i32>{6, 0, 5, 1, 4, 2, 3}));
    EXPECT_EQ(list.GetNext(&items[4]), &items[2]);
    EXPECT_EQ(list.GetNext(&items[3]), nullptr);

    g_freed.clear();
    list.m_dwArg = 100;
    EXPECT_EQ(list.RemoveAfter(nullptr), ERR_NOERR);  // drops 6
    EXPECT_EQ(list.RemoveAfter(&items[2]), ERR_NOERR);  // drops 3, the last
    EXPECT_EQ(list.RemoveAfter(&items[5]), ERR_NOERR);  // drops 1
    EXPECT_EQ(list.RemoveAfter(&items[2]), BADPARAMS);  // nothing behind the last
    EXPECT_EQ(g_freed, (std::vector<i32>{106, 103, 101}));
    EXPECT_EQ(Values(list), (std::vector<i32>{0, 5, 4, 2}));
    // Appending behind the new last item must not lose anything.
    EXPECT_EQ(list.InsertAfter(&items[7], nullptr), ERR_NOERR);
    EXPECT_EQ(Values(list), (std::vector<i32>{0, 5, 4, 2, 7}));

    g_freed.clear();
    list.RemoveAll();
    EXPECT_EQ(g_freed, (std::vector<i32>{100, 105, 104, 102, 107}));
    EXPECT_EQ(Values(list), std::vector<i32>{});
}

TEST(Lists, InsertAndRemoveKeepTheChainWhole)
{
    Item items[8];
    CList single(FreeItem, offsetof(Item, next));
    // The scenario ends with RemoveAll, so single is empty when dbl relinks the same items, and
    // its destructor has nothing left to hand over.
    RunInsertScenario(single, items);
    CDList dbl(FreeItem, offsetof(Item, next), offsetof(Item, prev));
    RunInsertScenario(dbl, items);
}

TEST(Lists, InsertBeforeAPositionNotInTheListChangesNothing)
{
    Item a{1, nullptr, 0, nullptr}, b{2, nullptr, 0, nullptr}, stranger{3, nullptr, 0, nullptr}, x{4, nullptr, 0, nullptr};
    CList list = MakeList();
    list.InsertAfter(&a, nullptr);
    list.InsertAfter(&b, nullptr);
    // A singly linked list has to walk the chain to find what precedes the position; reaching the
    // end without meeting it must leave x out.
    EXPECT_EQ(list.InsertBefore(&x, &stranger), BADPARAMS);
    EXPECT_EQ(Values(list), (std::vector<i32>{1, 2}));
}

TEST(Lists, DestructorHandsEveryItemToTheFreeCallback)
{
    Item items[3] = {{1, nullptr, 0, nullptr}, {2, nullptr, 0, nullptr}, {3, nullptr, 0, nullptr}};
    g_freed.clear();
    {
        CDList list(FreeItem, offsetof(Item, next), offsetof(Item, prev));
        for (Item& it : items)
            list.InsertAfter(&it, nullptr);
    }
    EXPECT_EQ(g_freed, (std::vector<i32>{1, 2, 3}));
}

TEST(Lists, DoublyLinkedRemoveAndRemoveAfterKeepBackLinks)
{
    Item items[5];
    CDList list(FreeItem, offsetof(Item, next), offsetof(Item, prev));
    for (int i = 0; i < 5; ++i) {
        items[i] = {i, nullptr, 0, nullptr};
        list.InsertAfter(&items[i], nullptr);
    }
    g_freed.clear();
    EXPECT_EQ(list.Remove(&items[0]), ERR_NOERR);
    EXPECT_EQ(list.Remove(&items[4]), ERR_NOERR);
    EXPECT_EQ(Values(list), (std::vector<i32>{1, 2, 3}));
    // Removing behind a position through the base operation must fix the
    // back link of the item that follows.
    EXPECT_EQ(list.RemoveAfter(&items[1]), ERR_NOERR);
    EXPECT_EQ(items[3].prev, &items[1]);
    EXPECT_EQ(Values(list), (std::vector<i32>{1, 3}));
    EXPECT_EQ(g_freed, (std::vector<i32>{0, 4, 2}));
}

TEST(Lists, SwapExchangesAnyTwoItems)
{
    // Neighbours in either order, the two ends, items apart and an item with itself. With
    // neighbours one item's link points at the other, so a plain exchange of links would make an
    // item point to itself.
    struct Case {
        int a, b;
        std::vector<i32> want;
    } cases[] = {
        {0, 1, {1, 0, 2, 3, 4}}, {1, 0, {1, 0, 2, 3, 4}}, {3, 4, {0, 1, 2, 4, 3}}, {0, 4, {4, 1, 2, 3, 0}},
        {4, 0, {4, 1, 2, 3, 0}}, {1, 3, {0, 3, 2, 1, 4}}, {2, 2, {0, 1, 2, 3, 4}}, {2, 1, {0, 2, 1, 3, 4}},
    };
    for (const Case& c : cases) {
        Item items[5];
        CDList list(nullptr, offsetof(Item, next), offsetof(Item, prev));
        for (int i = 0; i < 5; ++i) {
            items[i] = {i, nullptr, 0, nullptr};
            list.InsertAfter(&items[i], nullptr);
        }
        list.Swap(&items[c.a], &items[c.b]);
        EXPECT_EQ(Values(list), c.want) << c.a << "<->" << c.b;
    }
}

i16 CmpItems(const void* a, const void* b) { return CmpLong(&static_cast<const Item*>(a)->value, &static_cast<const Item*>(b)->value); }

TEST(Lists, SortOrdersItemsAndRebuildsLinks)
{
    std::mt19937 rng(7);
    for (int kind = 0; kind < 2; ++kind)
        for (u32 n : {0u, 1u, 2u, 7u, 8u, 50u, 300u}) {
            std::vector<Item> items(n);
            CList single(nullptr, offsetof(Item, next));
            CDList dbl(nullptr, offsetof(Item, next), offsetof(Item, prev));
            CList& list = kind ? static_cast<CList&>(dbl) : single;
            std::vector<i32> want;
            for (Item& it : items) {
                // At most 20 different values, so the longer lists hold many equal ones. want
                // takes them in order while InsertBefore with null puts each at the front, so the
                // chain starts out reversed.
                it = {static_cast<i32>(rng() % 20), nullptr, 0, nullptr};
                want.push_back(it.value);
                list.InsertBefore(&it, nullptr);
            }
            std::sort(want.begin(), want.end());
            EXPECT_EQ(list.Sort(CmpItems), ERR_NOERR);
            EXPECT_EQ(Values(list), want) << "kind " << kind << " n " << n;
        }
}

TEST(Lists, SortRefusesACountThatDisagreesWithTheChain)
{
    Item a{2, nullptr, 0, nullptr}, b{1, nullptr, 0, nullptr};
    CList list = MakeList();
    list.InsertAfter(&a, nullptr);
    list.InsertAfter(&b, nullptr);
    // The chain holds two items. A sort that trusted the count would run past the end at 3 or lose
    // an item at 1.
    list.m_dwCount = 3;
    EXPECT_EQ(list.Sort(CmpItems), OUTOFRANGE);
    list.m_dwCount = 1;
    EXPECT_EQ(list.Sort(CmpItems), OUTOFRANGE);
    list.m_dwCount = 2;
    // a holds 2 and b holds 1, so a sort that had run would have put b first.
    EXPECT_EQ(list.m_pFirst, &a);  // untouched by the refused sorts
}

TEST(Lists, RelocateFollowsItemsMovedAsOneBlock)
{
    for (int kind = 0; kind < 2; ++kind) {
        std::vector<Item> from(6), to(6);
        CList single(nullptr, offsetof(Item, next));
        CDList dbl(nullptr, offsetof(Item, next), offsetof(Item, prev));
        CList& list = kind ? static_cast<CList&>(dbl) : single;
        // The items are linked in an order that differs from their order in memory, so a result in
        // array order would give itself away.
        for (int i : {3, 0, 5, 1, 4, 2}) {
            from[i] = {i * 10, nullptr, 0, nullptr};
            list.InsertAfter(&from[i], nullptr);
        }
        std::memcpy(to.data(), from.data(), sizeof(Item) * 6);
        // After the memcpy the links in to still hold addresses within from. Overwriting from
        // makes a link that Relocate missed lead to garbage rather than to the old, still readable
        // item.
        std::memset(from.data(), 0xEE, sizeof(Item) * 6);
        list.Relocate(reinterpret_cast<u8*>(to.data()) - reinterpret_cast<u8*>(from.data()));
        EXPECT_EQ(Values(list), (std::vector<i32>{30, 0, 50, 10, 40, 20})) << kind;
        EXPECT_EQ(list.m_pFirst, &to[3]);
    }
}

// ---------------------------------------------------------------- CArray

struct Cell {
    u32 a;
    u16 b;
};

std::vector<u32> g_freedCells;
void FreeCell(void* cell, uintptr_t arg) { g_freedCells.push_back(static_cast<Cell*>(cell)->a + static_cast<u32>(arg)); }

TEST(Array, CreateGrowAndFree)
{
    CArray arr;
    arr.Init();
    // Before Create the array has no item size, so there is nothing to grow by.
    EXPECT_EQ(arr.Grow(1), ERR_UNKNOWN);
    ASSERT_EQ(arr.Create(3, sizeof(Cell), FreeCell), ERR_NOERR);
    for (u32 i = 0; i < 3; ++i) {
        Cell* c = static_cast<Cell*>(arr.GetAt(i));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->a, 0u);
        EXPECT_EQ(c->b, 0u);
        c->a = 10 + i;
        c->b = 0xBEEF;
    }
    EXPECT_EQ(arr.GetAt(3), nullptr);
    // Shrinking to zero is refused as well as shrinking below it, and the count stays 3. Emptying
    // the array is left to Free.
    EXPECT_EQ(arr.Grow(-3), BADPARAMS);
    EXPECT_EQ(arr.Grow(-4), BADPARAMS);
    EXPECT_EQ(arr.m_dwCount, 3u);
    ASSERT_EQ(arr.Grow(4), ERR_NOERR);
    EXPECT_EQ(arr.m_dwCount, 7u);
    EXPECT_EQ(static_cast<Cell*>(arr.GetAt(2))->a, 12u);  // kept
    for (u32 i = 3; i < 7; ++i)
        EXPECT_EQ(static_cast<Cell*>(arr.GetAt(i))->b, 0u) << i;  // zeroed
    ASSERT_EQ(arr.Grow(-5), ERR_NOERR);
    EXPECT_EQ(arr.m_dwCount, 2u);

    g_freedCells.clear();
    arr.m_dwArg = 1000;
    arr.Free();
    EXPECT_EQ(g_freedCells, (std::vector<u32>{1010, 1011}));
    EXPECT_EQ(arr.m_pData, nullptr);
    EXPECT_EQ(arr.m_dwCount, 0u);
    EXPECT_EQ(arr.m_pfnFree, nullptr);

    // Create over existing data releases the old items first.
    ASSERT_EQ(arr.Create(2, sizeof(Cell), FreeCell), ERR_NOERR);
    static_cast<Cell*>(arr.GetAt(1))->a = 5;
    g_freedCells.clear();
    ASSERT_EQ(arr.Create(0, sizeof(u32), nullptr), ERR_NOERR);
    // No 1000 is added this time, so m_dwArg did not survive from the first round. Cell 0 was
    // never written and counts as 0.
    EXPECT_EQ(g_freedCells, (std::vector<u32>{0, 5}));
    EXPECT_EQ(arr.GetAt(0), nullptr);
    ASSERT_EQ(arr.Grow(2), ERR_NOERR);  // an empty array can grow
    EXPECT_EQ(*static_cast<u32*>(arr.GetAt(1)), 0u);
    arr.Free();
}

TEST(Array, IndexOfSortFindAndSearch)
{
    CArray arr;
    arr.Init();
    ASSERT_EQ(arr.Create(6, sizeof(i32), nullptr), ERR_NOERR);
    i32 vals[] = {40, -5, 17, 40, 3, 0};
    std::memcpy(arr.m_pData, vals, sizeof vals);
    u8* base = static_cast<u8*>(arr.m_pData);
    EXPECT_EQ(arr.IndexOf(base), 0u);
    EXPECT_EQ(arr.IndexOf(base + 4 * 5), 5u);
    // Any byte inside an item belongs to it: byte 23 is the last of item 5. One byte further is
    // past the end and gives 0xFFFFFFFF.
    EXPECT_EQ(arr.IndexOf(base + 4 * 5 + 3), 5u);
    EXPECT_EQ(arr.IndexOf(base + 4 * 6), 0xFFFFFFFFu);
    EXPECT_EQ(arr.IndexOf(base - 1), 0xFFFFFFFFu);

    i32 key = 40;
    // FindIf gives the first match, here 0 and not 3, and needs no sorted order; a key that is
    // absent gives the count, 6.
    EXPECT_EQ(arr.FindIf(&key, CmpLong), 0u);
    key = 3;
    EXPECT_EQ(arr.FindIf(&key, CmpLong), 4u);
    key = 99;
    EXPECT_EQ(arr.FindIf(&key, CmpLong), 6u);

    EXPECT_EQ(arr.Sort(CmpLong), ERR_NOERR);
    const i32 sorted[] = {-5, 0, 3, 17, 40, 40};
    EXPECT_EQ(std::memcmp(arr.m_pData, sorted, sizeof sorted), 0);
    key = 17;
    EXPECT_EQ(arr.Search(&key, CmpLong), 3u);
    key = 1;
    // An absent key gives the index where it would be inserted: 1 belongs behind -5 and 0, so 2.
    EXPECT_EQ(arr.Search(&key, CmpLong), 2u);
    arr.Free();
}

// ---------------------------------------------------------------- CHashTable

struct Entry {
    Entry* link;
    char name[16];
    i32 id;
};

std::vector<i32> g_freedEntries;
void FreeEntry(void* e, uintptr_t arg) { g_freedEntries.push_back(static_cast<Entry*>(e)->id + static_cast<i32>(arg)); }
// The table calls this with the sought key and the address of the name inside the item, not with
// the item itself.
i16 CmpName(const void* key, const void* itemKey) { return StrCmp(static_cast<const char*>(key), static_cast<const char*>(itemKey)); }

CHashTable MakeTable(u32 buckets)
{
    return CHashTable(buckets, HashSum, CmpName, FreeEntry, offsetof(Entry, link), offsetof(Entry, name));
}

TEST(HashTable, NewestOfEqualKeysIsFoundFirst)
{
    Entry older{nullptr, "door", 1}, newer{nullptr, "door", 2}, other{nullptr, "key", 3};
    g_freedEntries.clear();
    {
        CHashTable t(7, HashSum, CmpName, FreeEntry, offsetof(Entry, link), offsetof(Entry, name));
        ASSERT_EQ(t.Insert(&older), ERR_NOERR);
        ASSERT_EQ(t.Insert(&other), ERR_NOERR);
        ASSERT_EQ(t.Insert(&newer), ERR_NOERR);
        EXPECT_EQ(t.m_dwCount, 3u);
        EXPECT_EQ(t.Find("door"), &newer);
        EXPECT_EQ(t.Remove("door"), ERR_NOERR);
        EXPECT_EQ(g_freedEntries, std::vector<i32>{2});
        EXPECT_EQ(t.Find("door"), &older);
        EXPECT_EQ(t.Find("dooR"), nullptr);
        void* got = nullptr;
        // Detach hands the entry back to the caller, so older is missing from the final list of
        // freed ids.
        EXPECT_EQ(t.Detach("door", &got), ERR_NOERR);
        EXPECT_EQ(got, &older);
        EXPECT_EQ(g_freedEntries.size(), 1u);  // detach frees nothing
        EXPECT_EQ(t.Detach("door", &got), NOTFOUND);
        EXPECT_EQ(t.Remove("door"), NOTFOUND);
        EXPECT_EQ(t.m_dwCount, 1u);
        EXPECT_EQ(t.Insert(nullptr), ERR_UNKNOWN);
        // Set only now, so the entry removed above was recorded as plain 2 and the one left for
        // the destructor becomes 3 + 50 = 53.
        t.m_dwArg = 50;
    }
    // The destructor hands over what is left.
    EXPECT_EQ(g_freedEntries, (std::vector<i32>{2, 53}));
}

TEST(HashTable, CountsLookupsAndProbesAndReportsTheLink)
{
    // One bucket: every item is in the same chain, newest first: c b a.
    Entry a{nullptr, "a", 1}, b{nullptr, "b", 2}, c{nullptr, "c", 3};
    CHashTable t(1, HashSum, CmpName, nullptr, offsetof(Entry, link), offsetof(Entry, name));
    t.Insert(&a);
    t.Insert(&b);
    t.Insert(&c);
    // An insert counts as a lookup but adds no probes.
    EXPECT_EQ(t.m_dwLookups, 3u);
    EXPECT_EQ(t.m_dwProbes, 0u);
    struct Case {
        const char* key;
        Entry* want;
        // The step that meets the end of the chain counts too, so a miss among three entries costs
        // 4.
        u32 probes;
        // The address of the pointer that leads to the entry: the bucket itself for the first, the
        // link of the entry before for the others, null on a miss.
        void** link;
    } cases[] = {
        {"c", &c, 1, &t.m_ppBuckets[0]},
        {"b", &b, 2, reinterpret_cast<void**>(&c.link)},
        {"a", &a, 3, reinterpret_cast<void**>(&b.link)},
        {"z", nullptr, 4, nullptr},
    };
    for (const Case& k : cases) {
        u32 lookups = t.m_dwLookups, probes = t.m_dwProbes;
        void** link = nullptr;
        EXPECT_EQ(t.Find(k.key, &link), k.want) << k.key;
        EXPECT_EQ(link, k.link) << k.key;
        EXPECT_EQ(t.m_dwLookups - lookups, 1u) << k.key;
        EXPECT_EQ(t.m_dwProbes - probes, k.probes) << k.key;
    }
    EXPECT_EQ(t.FindInBucket("a", 0), &a);
}

TEST(HashTable, ForEachRemoveAllAndRelocate)
{
    std::vector<Entry> from(40), to(40);
    // 40 entries in 5 buckets force chains, so Relocate has to mend both the buckets and the links
    // inside the entries.
    CHashTable t = MakeTable(5);
    for (int i = 0; i < 40; ++i) {
        from[i] = {nullptr, "", i};
        std::snprintf(from[i].name, sizeof from[i].name, "n%d", i);
        ASSERT_EQ(t.Insert(&from[i]), ERR_NOERR);
    }
    std::memcpy(to.data(), from.data(), sizeof(Entry) * 40);
    std::memset(from.data(), 0xEE, sizeof(Entry) * 40);
    t.Relocate(reinterpret_cast<u8*>(to.data()) - reinterpret_cast<u8*>(from.data()));
    for (int i = 0; i < 40; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "n%d", i);
        EXPECT_EQ(t.Find(name), &to[i]) << name;
    }
    std::vector<int> seen(40, 0);
    // Without captures the lambda converts to a plain function pointer; the vector's address
    // travels as the integer argument. Counting by id shows an entry visited twice as well as one
    // left out.
    t.ForEach([](void* e, uintptr_t arg) { (*reinterpret_cast<std::vector<int>*>(arg))[static_cast<Entry*>(e)->id]++; },
              reinterpret_cast<uintptr_t>(&seen));
    EXPECT_EQ(seen, std::vector<int>(40, 1));
    g_freedEntries.clear();
    t.RemoveAll();
    EXPECT_EQ(t.m_dwCount, 0u);
    EXPECT_EQ(g_freedEntries.size(), 40u);
    // The buckets must be cleared as well as the count, or this would still find the old entry.
    EXPECT_EQ(t.Find("n1"), nullptr);
}

}  // namespace
