/*
 * Checks two global linked lists, one of loaded ini files and one of table sets, and the reading
 * of cells from the tables a set has open. A set has to be defined before a table can be opened
 * through it, and an open table is then found by the set's name and its own. Closing a table
 * unlinks it alone, while freeing a set takes its open tables along. The last test needs none of
 * this and filters plain text.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/tableset.h"
#include "wordtables.h"

namespace {

using TableSets = WordTablesTest;

TEST_F(TableSets, IniTablesLoadOnceAndFindKeysByTheirExactCase)
{
    EXPECT_FALSE(LoadIniTable(nullptr));
    EXPECT_FALSE(LoadIniTable("C:\\words\\missing.ini"));
    EXPECT_EQ(g_pIniTables, nullptr);  // nothing left behind
    ASSERT_TRUE(LoadIniTable(kIni));
    TIniTable* first = FindIniTable(kIni, nullptr);
    ASSERT_NE(first, nullptr);
    // False also means "loaded already", so a caller can't take it for a missing file; the first
    // table stays in place.
    EXPECT_FALSE(LoadIniTable(kIni));
    EXPECT_EQ(FindIniTable(kIni, nullptr), first);
    EXPECT_EQ(FindIniTable("c:\\words\\game.ini", nullptr), nullptr);  // names compare exactly

    struct Case {
        const char* section;
        const char* key;
        const char* want;
    } cases[] = {
        {"Level", "Name", "Forest"},
        {"Level", "name", "lower"},  // the ini's own lookup would find "Name" first
        {"Level", "NAME", nullptr},
        {"Level", "Speed", "3"},
        {"level", "Speed", "3"},  // sections are the ini's to find
        {"Level", "Missing", nullptr},
        {"Level", "", ""},  // a comment line is an entry with an empty key
        {"Empty", "Name", nullptr},
        {"Nowhere", "Name", nullptr},
        {nullptr, "Name", nullptr},
        {"Level", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const char* got = GetIniTableValue(kIni, c.section, c.key);
        // EXPECT_STREQ tells a null pointer from "", which keeps a missing key apart from an entry
        // whose value is empty.
        EXPECT_STREQ(got, c.want) << (c.section ? c.section : "(null)") << " " << (c.key ? c.key : "(null)");
    }
    EXPECT_EQ(GetIniTableValue("other.ini", "Level", "Name"), nullptr);

    FreeIniTable(kIni);
    EXPECT_EQ(FindIniTable(kIni, nullptr), nullptr);
    // The refusal of a second load hangs on the list entry, so once that is freed the same name
    // loads again.
    EXPECT_TRUE(LoadIniTable(kIni));
}

TEST_F(TableSets, RegistriesAreNewestFirstAndUnlinkFromAnyPlace)
{
    const char* names[] = {"C:\\words\\game.ini", "C:\\words\\words.ini", "C:\\words\\pairs.txt"};
    for (const char* n : names)
        ASSERT_TRUE(LoadIniTable(n));
    // The search reports the node ahead of the one found, which is what unlinking needs; null
    // means the node is the head.
    TIniTable* prev = nullptr;
    EXPECT_EQ(FindIniTable(names[2], &prev), g_pIniTables);
    EXPECT_EQ(prev, nullptr);
    EXPECT_EQ(FindIniTable(names[0], &prev)->m_pszName, names[0]);
    EXPECT_EQ(prev->m_pszName, names[1]);
    // The list runs pairs, words, game, so the head must now link straight to game.
    FreeIniTable(names[1]);  // the middle one
    EXPECT_EQ(g_pIniTables->m_pszName, names[2]);
    EXPECT_EQ(g_pIniTables->m_pNext->m_pszName, names[0]);
    EXPECT_EQ(g_pIniTables->m_pNext->m_pNext, nullptr);

    ASSERT_EQ(DefineTableSet(kSet), ERR_NOERR);
    ASSERT_EQ(DefineTableSet("C:\\words\\other.ini"), ERR_NOERR);  // a missing file still makes a set
    TTableSet* set = FindTableSet(kSet, nullptr);
    ASSERT_NE(set, nullptr);
    // Unlike a second LoadIniTable, a second definition succeeds. It adds no node either:
    // other.ini, defined later, is still the head below.
    EXPECT_EQ(DefineTableSet(kSet), ERR_NOERR);  // defined already: the same set
    EXPECT_EQ(FindTableSet(kSet, nullptr), set);
    EXPECT_EQ(g_pTableSets->m_pszName, "C:\\words\\other.ini");
    EXPECT_EQ(DefineTableSet(nullptr), BADPARAMS);

    for (const char* t : {"Pairs", "ThWords", "ThGroups"})
        ASSERT_EQ(OpenTableRef(kSet, t, 0), ERR_NOERR) << t;
    TTableSet* found = nullptr;
    TTableRef* before = nullptr;
    TTableRef* ref = FindTable(kSet, "ThWords", &found, &before);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(found, set);
    // Opened as Pairs, ThWords, ThGroups, the tables are linked in reverse, so ThGroups stands
    // ahead of ThWords.
    EXPECT_EQ(before->m_pszName, "ThGroups");
    CloseTableRef(kSet, "ThWords");
    EXPECT_EQ(FindOpenTable(kSet, "ThWords"), nullptr);
    EXPECT_NE(FindOpenTable(kSet, "Pairs"), nullptr);
    EXPECT_NE(FindOpenTable(kSet, "ThGroups"), nullptr);

    EXPECT_EQ(OpenTableRef("C:\\words\\other.ini", "Pairs", 0), NOTFOUND);  // not defined there
    // Pairs and ThGroups are still open here and go with the set. Opening through the freed name
    // then gives NOTFOUND, the same result as a table the set does not define.
    FreeTableSet(kSet);
    EXPECT_EQ(FindTableSet(kSet, nullptr), nullptr);
    EXPECT_EQ(FindOpenTable(kSet, "Pairs"), nullptr);
    EXPECT_EQ(OpenTableRef(kSet, "Pairs", 0), NOTFOUND);
    EXPECT_EQ(g_pTableSets->m_pszName, "C:\\words\\other.ini");
}

TEST_F(TableSets, OpeningATableTwiceIsRefusedUntilItIsClosed)
{
    ASSERT_NE(Open("Pairs"), nullptr);
    EXPECT_EQ(OpenTableRef(kSet, "Pairs", 0), BADPARAMS);
    CloseTableRef(kSet, "Pairs");
    EXPECT_EQ(OpenTableRef(kSet, "Pairs", 0), ERR_NOERR);
    // Pairs is open again at this point, so these lookups fail because of their names: both set
    // and table names compare with exact case.
    struct Case {
        const char* set;
        const char* table;
    } nulls[] = {{nullptr, "Pairs"}, {kSet, nullptr}, {kSet, "pairs"}, {"C:\\words\\WORDS.INI", "Pairs"}};
    for (const Case& c : nulls)
        EXPECT_EQ(FindOpenTable(c.set, c.table), nullptr) << (c.table ? c.table : "(null)");
}

TEST_F(TableSets, FlagTextsChooseWritingAndImport)
{
    // A flag text counts only as a whole: two words together, a stray blank or lower case give 0,
    // which means read only with import allowed.
    struct Case {
        const char* text;
        u32 want;
    } cases[] = {
        {"NOIMPORT", DBOPEN_NOIMPORT}, {"WRITEABLE", DBOPEN_WRITE}, {"noimport", 0},
        {"NOIMPORT WRITEABLE", 0},     {"WRITEABLE ", 0},           {" NOIMPORT", 0},
        {"", 0},                       {nullptr, 0},                {"WRITABLE", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TableOpenFlags(c.text), c.want) << (c.text ? c.text : "(null)");

    // A table whose files are missing is made from its source text unless
    // the script says not to import.
    ASSERT_EQ(DefineTableSet(kSet), ERR_NOERR);
    // This has to come before the plain open below, which creates the files; after that NOIMPORT
    // succeeds as well.
    EXPECT_EQ(OpenTableRef(kSet, "ThWords", DBOPEN_NOIMPORT), FILENOTFOUND);
    EXPECT_EQ(FindOpenTable(kSet, "ThWords"), nullptr);
    ASSERT_EQ(OpenTableRef(kSet, "ThWords", 0), ERR_NOERR);
    EXPECT_EQ(FindOpenTable(kSet, "ThWords")->GetRowCount(), 10u);

    // Opened again, the files exist: read only unless writeable.
    CloseTableRef(kSet, "ThWords");
    ASSERT_EQ(OpenTableRef(kSet, "ThWords", DBOPEN_NOIMPORT), ERR_NOERR);
    // SetText returns 0 when the table is read only and, below, the 4 characters of "lion" when it
    // is writeable.
    EXPECT_EQ(FindOpenTable(kSet, "ThWords")->SetText(0, 0, "lion", 0xFFFFFFFF), 0);
    CloseTableRef(kSet, "ThWords");
    ASSERT_EQ(OpenTableRef(kSet, "ThWords", DBOPEN_WRITE), ERR_NOERR);
    EXPECT_EQ(FindOpenTable(kSet, "ThWords")->SetText(0, 0, "lion", 0xFFFFFFFF), 4);
    // Freeing the set first makes the last check read a newly opened table, so the change must
    // have outlived the old one.
    FreeTableSet(kSet);
    EXPECT_EQ(TableCellText(Open("ThWords"), 0, 0, 255), "lion");
}

TEST_F(TableSets, CellTextsAreCutToTheReadersRoom)
{
    CTable* t = Open("Long");
    ASSERT_NE(t, nullptr);
    // The limit counts characters without a terminator: 1 gives "w", and 3 cuts 1234567 to its
    // leading digits 123. The text cell holds 400 characters, so 0xFFFF returns it whole.
    struct Case {
        u32 col, max;
        std::string want;
    } cases[] = {
        {0, 255, std::string(255, 'w')},
        {0, 0xFFFF, std::string(400, 'w')},
        {0, 1, "w"},
        {0, 0, ""},
        {1, 255, "1234567"},  // an integer cell as decimal text
        {1, 3, "123"},
        {2, 255, ""},  // no such cell
    };
    for (const Case& c : cases)
        EXPECT_EQ(TableCellText(t, 0, c.col, c.max), c.want) << c.col << " " << c.max;
    // A missing row and a null table both read as an empty text, like a missing column.
    EXPECT_EQ(TableCellText(t, 7, 0, 255), "");
    EXPECT_EQ(TableCellText(nullptr, 0, 0, 255), "");
}

TEST(TableFilter, KeepsAsciiLettersDigitsAndTheFiltersCharacters)
{
    // Dropped characters leave no gap: with " -" the apostrophe, comma and exclamation mark vanish
    // and the blanks and hyphen stay. A null filter works like an empty one, and a filter byte
    // such as \xe9 keeps itself but not \xc4.
    struct Case {
        const char* text;
        const char* filter;
        std::string want;
    } cases[] = {
        {"it's a dog-cat, 42!", "'", "it'sadogcat42"},
        {"it's a dog-cat, 42!", nullptr, "itsadogcat42"},
        {"it's a dog-cat, 42!", "", "itsadogcat42"},
        {"it's a dog-cat, 42!", " -", "its a dog-cat 42"},
        {"caf\xe9 \xc4pfel", nullptr, "cafpfel"},  // bytes of 0x80 up are no letters
        {"caf\xe9 \xc4pfel", "\xe9", "caf\xe9pfel"},
        {"", "'", ""},
        {nullptr, "'", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterText(c.text, c.filter), c.want) << (c.text ? c.text : "(null)");
}

}  // namespace
