#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/wordgame.h"
#include "srclib/core/debug.h"
#include "wordtables.h"

namespace {

TEST(WordTests, ContainsWordFoldsAsciiOnlyAfterTheFirstLetter)
{
    struct Case {
        const char* word;
        const char* text;
        BOOL want;
    } cases[] = {
        {"", "", TRUE},
        {"", "anything", TRUE},
        {nullptr, "anything", TRUE},
        {"cat", "a cAT sat", TRUE},
        {"cat", "the Cat", FALSE},  // the first letter compares exactly
        {"Cat", "cat", FALSE},
        {"cat", "ca", FALSE},  // the text ends inside the word
        {"ab", "aab", TRUE},   // a failed start does not hide a later one
        {"cat", "", FALSE},
        {"cat", nullptr, FALSE},
        {"a\xe9", "a\xc9", FALSE},  // only A to Z fold
        {"a\xe9", "a\xe9", TRUE},
        {"x", "box", TRUE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContainsWord(c.word, c.text), c.want)
            << (c.word ? c.word : "(null)") << " in " << (c.text ? c.text : "(null)");
}

TEST(WordTests, RelationsOfTwoWords)
{
    struct Case {
        TWordTest test;
        const char* name;
        const char* a;
        const char* b;
        BOOL want;
    } cases[] = {
        {AnyTest, "any", "", "", TRUE},
        {RhymeTest, "rhyme", "cat", "hAT", TRUE},  // first letter and case of the rest differ
        {RhymeTest, "rhyme", "cat", "cats", FALSE},
        {RhymeTest, "rhyme", "tree", "bee", FALSE},
        {RhymeTest, "rhyme", "a", "b", TRUE},
        {RhymeTest, "rhyme", "", "cat", FALSE},
        {RhymeTest, "rhyme", "cat", "", FALSE},
        {FirstLetterTest, "first", "cat", "cow", TRUE},
        {FirstLetterTest, "first", "cat", "Cow", FALSE},
        {LastLetterTest, "last", "cat", "bit", TRUE},
        {LastLetterTest, "last", "caT", "bit", FALSE},
        {LastLetterTest, "last", "", "t", FALSE},
        {LastLetterTest, "last", "t", "", FALSE},
        {LastLetterTest, "last", "", "", FALSE},
        {SecondLetterTest, "second", "cat", "bat", TRUE},
        {SecondLetterTest, "second", "cat", "cut", FALSE},
        {SecondLetterTest, "second", "a", "b", TRUE},  // neither has a second letter
        {SecondLetterTest, "second", "a", "be", FALSE},
        {SecondLetterTest, "second", "", "x", FALSE},
        {SecondLetterTest, "second", "x", "", FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.test(c.a, c.b), c.want) << c.name << " " << c.a << " " << c.b;

    // The game's trace formats into the shared buffer and goes nowhere else.
    g_chDebugBuf[0] = 0;
    RhymeTest("", "cat");
    EXPECT_STREQ(g_chDebugBuf, "Danagerous condition in Rhyme!\n");
}

TEST(WordTests, ChoosePartnerExcludesByTextsAndKeepsOnlyAnyTestsCandidates)
{
    const std::vector<std::string> words = {"cat", "hat", "bat", "dog", "mat", "log"};
    const std::vector<std::string> texts = {"hat", "", "dog", "", "", ""};
    CRandCRT rnd;
    for (u32 seed = 0; seed < 50; ++seed) {
        rnd.Seed(seed);
        // cat: hat is in its text, so bat or mat; the other rhyme goes too,
        // and bat's text takes dog with it.
        std::vector<u8> flags(words.size(), WORD_AVAILABLE);
        const i32 p = ChoosePartner(flags, words, texts, 0, RhymeTest, rnd);
        ASSERT_TRUE(p == 2 || p == 4) << p;
        const std::vector<u8> want = {WORD_TAKEN,
                                      WORD_TAKEN,
                                      WORD_TAKEN,
                                      p == 2 ? WORD_TAKEN : WORD_AVAILABLE,
                                      WORD_TAKEN,
                                      WORD_AVAILABLE};
        EXPECT_EQ(flags, want) << seed;

        // Any word may pair with cat but hat; the rest stay to be drawn.
        std::fill(flags.begin(), flags.end(), WORD_AVAILABLE);
        const i32 q = ChoosePartner(flags, words, texts, 0, AnyTest, rnd);
        ASSERT_TRUE(q >= 2) << q;
        EXPECT_EQ(flags[0], WORD_TAKEN);
        EXPECT_EQ(flags[1], WORD_TAKEN);
        EXPECT_EQ(flags[q], WORD_TAKEN);
        EXPECT_EQ(std::count(flags.begin(), flags.end(), WORD_AVAILABLE), q == 2 ? 2 : 3) << q;
    }
    std::vector<u8> flags(words.size(), WORD_AVAILABLE);
    EXPECT_EQ(ChoosePartner(flags, words, texts, 3, FirstLetterTest, rnd), -1);  // no other d
    EXPECT_EQ(flags, (std::vector<u8>{0, 0, 0, WORD_TAKEN, 0, 0}));
}

using WordGames = WordTablesTest;

TEST_F(WordGames, TSChooseWordsNeedsFiveEntriesOfPositiveWeight)
{
    CTable* words = Open("TSWords");
    CTable* weights = Open("TSWeights");
    ASSERT_NE(words, nullptr);
    ASSERT_NE(weights, nullptr);
    CRandCRT rnd;
    std::string out = "unchanged";
    // Column 2: four marked rows; column 4: five, one of them weighing 0
    // (256 in its cell); no column at all.
    for (u32 columns : {2u, 8u, 0u, 1u << 20}) {
        rnd.Seed(7);
        EXPECT_FALSE(TSChooseWords(words, weights, columns, rnd, &out)) << columns;
    }
    EXPECT_EQ(out, "unchanged");

    // Column 1: five rows of positive weight and two of weight 0, which
    // are never chosen; the five come in a random order.
    std::set<std::string> orders;
    for (u32 seed = 1; seed <= 200; ++seed) {
        rnd.Seed(seed);
        ASSERT_TRUE(TSChooseWords(words, weights, 1, rnd, &out));
        std::vector<u32> rows = WordGameRows(out);
        orders.insert(out);
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, (std::vector<u32>{0, 1, 2, 3, 4})) << out;
    }
    EXPECT_GT(orders.size(), 20u);
}

TEST_F(WordGames, TSChooseWordsFollowsTheWeights)
{
    CTable* words = Open("TSWords");
    CTable* weights = Open("TSWeights");
    ASSERT_NE(words, nullptr);
    ASSERT_NE(weights, nullptr);
    // Column 3: rows 1 to 10 and 12; weights 1, 2, 3 (259), 4, 5, 6, 7, 8
    // and 0 twice (row 11 and 256 in row 12).
    const std::map<u32, int> weight = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {7, 5}, {8, 6}, {9, 7}, {10, 8}};
    const int total = 36, draws = 6000;
    std::map<u32, int> first, anywhere;
    CRandCRT rnd;
    rnd.Seed(4242);
    std::string out;
    for (int d = 0; d < draws; ++d) {
        ASSERT_TRUE(TSChooseWords(words, weights, 4, rnd, &out));
        const std::vector<u32> rows = WordGameRows(out);
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_EQ(std::set<u32>(rows.begin(), rows.end()).size(), 5u) << out;
        ++first[rows[0]];
        for (u32 r : rows) {
            ASSERT_TRUE(weight.count(r)) << out;
            ++anywhere[r];
        }
    }
    // The first choice follows the weights alone; the later ones leave the
    // chosen weight out, so heavier rows come in more answers.
    for (auto [row, w] : weight) {
        const double want = static_cast<double>(w) / total, got = static_cast<double>(first[row]) / draws;
        EXPECT_NEAR(got, want, 0.015 + want * 0.1) << "row " << row;
    }
    for (auto [row, w] : weight) {
        if (row == 10)
            continue;
        EXPECT_LT(anywhere[row], anywhere[10]) << row;
    }
    EXPECT_LT(anywhere[1], anywhere[2]);
}

TEST_F(WordGames, ParChooseWordsRefusesKindsAndLevelsOutOfRange)
{
    CTable* t = Open("Pairs");
    ASSERT_NE(t, nullptr);
    CRandCRT rnd;
    std::string out = "unchanged";
    for (auto [kind, level] : {std::pair{0, 1}, {6, 1}, {-1, 1}, {1, 0}, {1, 8}, {2, -3}})
        EXPECT_FALSE(ParChooseWords(t, kind, level, rnd, &out)) << kind << " " << level;
    EXPECT_EQ(out, "unchanged");
}

TEST_F(WordGames, ParChooseWordsPairsRelatedWordsEachOnce)
{
    CTable* t = Open("Pairs");
    ASSERT_NE(t, nullptr);
    std::vector<std::string> words;
    for (u32 r = 0; r < t->GetRowCount(); ++r)
        words.push_back(TableCellText(t, r, 0, 255));
    const TWordTest tests[] = {AnyTest, RhymeTest, FirstLetterTest, LastLetterTest, SecondLetterTest};
    CRandCRT rnd;
    std::string out;
    for (i32 kind = 2; kind <= 5; ++kind)
        for (i32 level : {1, 5}) {
            const size_t want = level <= 4 ? 8 : 10;
            for (u32 seed = 0; seed < 100; ++seed) {
                rnd.Seed(seed * 31 + kind);
                g_chDebugBuf[0] = 0;
                ASSERT_TRUE(ParChooseWords(t, kind, level, rnd, &out)) << kind;
                EXPECT_STREQ(g_chDebugBuf, "\n");  // the last trace line
                const std::vector<u32> rows = WordGameRows(out);
                EXPECT_LE(rows.size(), want);
                EXPECT_EQ(rows.size() % 2, 0u) << out;
                EXPECT_EQ(std::set<u32>(rows.begin(), rows.end()).size(), rows.size()) << out;
                for (size_t k = 0; k + 1 < rows.size(); k += 2) {
                    const std::string& partner = words[rows[k]];
                    const std::string& word = words[rows[k + 1]];
                    EXPECT_TRUE(tests[kind - 1](partner.c_str(), word.c_str())) << kind << ": " << out;
                    // hat's rhyme text and wish's hold cat and dish.
                    if (kind == 2) {
                        EXPECT_FALSE((word == "hat" && partner == "cat") || (word == "wish" && partner == "dish"))
                            << out;
                    }
                }
            }
        }
}

TEST_F(WordGames, ParChooseWordsOfAnyKindGivesEachNumberTwice)
{
    CTable* t = Open("Pairs");
    ASSERT_NE(t, nullptr);
    CRandCRT rnd;
    std::string out;
    for (auto [level, numbers] : {std::pair{4, 4u}, {5, 5u}})
        for (u32 seed = 0; seed < 50; ++seed) {
            rnd.Seed(seed);
            ASSERT_TRUE(ParChooseWords(t, 1, level, rnd, &out));
            const std::vector<u32> rows = WordGameRows(out);
            ASSERT_EQ(rows.size(), 2 * numbers) << out;
            std::set<u32> distinct;
            for (size_t k = 0; k < rows.size(); k += 2) {
                EXPECT_EQ(rows[k], rows[k + 1]) << out;
                distinct.insert(rows[k]);
            }
            EXPECT_EQ(distinct.size(), numbers) << out;
        }
}

TEST_F(WordGames, ParChooseWordsThatStopsEarlyListsWhatItStored)
{
    // ThWords by first letter: c (cat, cheese, cow), m (mouse, milk) and b
    // (bone, bee) make at most three pairs; the rest has no partner.
    CTable* t = Open("ThWords");
    ASSERT_NE(t, nullptr);
    CRandCRT rnd;
    std::string out;
    for (u32 seed = 0; seed < 50; ++seed) {
        rnd.Seed(seed);
        ASSERT_TRUE(ParChooseWords(t, 3, 1, rnd, &out));
        const std::vector<u32> rows = WordGameRows(out);
        EXPECT_EQ(rows.size(), 6u) << out;
        for (size_t k = 0; k + 1 < rows.size(); k += 2)
            EXPECT_TRUE(FirstLetterTest(TableCellText(t, rows[k], 0, 255).c_str(),
                                        TableCellText(t, rows[k + 1], 0, 255).c_str()))
                << out;
    }
    out = "unchanged";
    EXPECT_FALSE(ParChooseWords(Open("Long"), 2, 1, rnd, &out));  // one row: no pair at all
    EXPECT_EQ(out, "unchanged");
}

TEST_F(WordGames, ThChooseWordsNeverGivesARowTwiceOrTheFirstWordsPartner)
{
    CTable* groups = Open("ThGroups");
    CTable* words = Open("ThWords");
    ASSERT_NE(groups, nullptr);
    ASSERT_NE(words, nullptr);
    const char* all = "cat mouse dog bone cheese milk cow ant bee hive";
    const std::vector<u32> partner = {1, 0, 3, 2, 99, 6, 5, 0, 9, 8};
    const std::vector<u32> group = {1, 1, 1, 2, 2, 2, 1, 1, 3, 3};
    const std::vector<std::string> related = {"mouse", "cat cheese", "bone", "dog", "mouse", "", "milk", "", "", "bee"};
    const std::vector<std::string> word = {"cat", "mouse", "dog", "bone", "cheese", "milk", "cow", "ant", "bee", "hive"};
    CRandCRT rnd;
    rnd.Seed(99);
    std::string out;
    std::map<u32, int> first;
    const int draws = 4000;
    for (int d = 0; d < draws; ++d) {
        const BOOL same = d % 2, drop = d / 2 % 2;
        if (!ThChooseWords(groups, words, all, "", same, drop, rnd, &out)) {
            // Only a lone group member: bee's group is bee and its partner.
            ASSERT_TRUE(same) << d;
            continue;
        }
        const std::vector<u32> rows = WordGameRows(out);
        ASSERT_EQ(rows.size(), 2u);
        const u32 f = rows[0], s = rows[1];
        EXPECT_NE(f, s);
        EXPECT_NE(s, partner[f]);
        EXPECT_NE(f, 7u);  // ant weighs 0
        EXPECT_NE(s, 7u);
        if (same) {
            EXPECT_EQ(group[s], group[f]) << out;
        }
        if (drop) {
            EXPECT_FALSE(ContainsWord(word[s].c_str(), related[f].c_str())) << out;
        }
        if (!same)
            ++first[f];
    }
    // Weights 1 to 9 without ant: the first word follows them.
    const int weight[] = {1, 2, 3, 4, 5, 6, 7, 0, 8, 9};
    int counted = 0;
    for (auto [row, n] : first)
        counted += n;
    for (u32 r = 0; r < 10; ++r)
        EXPECT_NEAR(static_cast<double>(first[r]) / counted, weight[r] / 45.0, 0.02 + weight[r] / 450.0) << r;
}

TEST_F(WordGames, ThChooseWordsWithNoRowLeftAnswersNothing)
{
    CTable* groups = Open("ThGroups");
    CTable* words = Open("ThWords");
    ASSERT_NE(groups, nullptr);
    ASSERT_NE(words, nullptr);
    CRandCRT rnd;
    std::string out = "unchanged";
    struct Case {
        const char* include;
        const char* exclude;
    } cases[] = {
        {"", ""},                  // no word occurs in it
        {nullptr, nullptr},        //
        {"cat mouse", ""},         // each the other's partner
        {"ant cat", ""},           // ant weighs 0
        {"cat dog", "dog"},        // excluded
        {"cat dog", "a dog!"},
    };
    for (const Case& c : cases)
        for (u32 seed = 0; seed < 20; ++seed) {
            rnd.Seed(seed);
            EXPECT_FALSE(ThChooseWords(groups, words, c.include, c.exclude, FALSE, FALSE, rnd, &out))
                << (c.include ? c.include : "(null)");
        }
    EXPECT_EQ(out, "unchanged");
    // cheese's partner (99) is no row and is passed over.
    for (u32 seed = 0; seed < 20; ++seed) {
        rnd.Seed(seed);
        ASSERT_TRUE(ThChooseWords(groups, words, "cheese milk", "", FALSE, FALSE, rnd, &out));
        EXPECT_TRUE(out == "4,5" || out == "5,4") << out;
    }
}

}  // namespace
