// The natives of ini tables, table sets and word games as the content's
// scripts call them: compiled handlers run against the game API on the
// word tables of a sandbox. Every test ends with the arena's blocks as it
// began, so no popped or answered string is kept.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/natives.h"
#include "script/arena.h"
#include "script/callscript.h"
#include "wordtables.h"

namespace {

const ScriptRegistrar kGameApi[] = {RegisterNativesModule2, RegisterNativesModule1};

class TableNatives : public WordTablesTest {
protected:
    void SetUp() override
    {
        WordTablesTest::SetUp();
        ASSERT_EQ(g_ScriptRuntime.Start(kGameApi, 2), ERR_NOERR);
        m_dwBlocks = ScriptArena()->GetHeapBlocks();
    }
    void TearDown() override
    {
        // The registries first: nothing of theirs lives in the arena.
        FreeTableRegistries();
        EXPECT_EQ(ScriptArena()->GetHeapBlocks(), m_dwBlocks);
        g_ScriptRuntime.Stop();
        g_pfnScriptMarshal = nullptr;
        WordTablesTest::TearDown();
    }

    // Runs the text with str out-arguments s0, s1, ... and int ones n0, ...
    // (each starting as given), answering them as texts in that order.
    std::vector<std::string> Run(const std::string& text, std::vector<std::string> strs, u32 ints = 0)
    {
        std::string sig = "void";
        std::vector<ScriptCallArg> args;
        std::vector<std::vector<char>> bufs;
        for (size_t i = 0; i < strs.size(); ++i) {
            sig += ", str* s" + std::to_string(i);
            bufs.emplace_back(70000, 0);
            std::memcpy(bufs.back().data(), strs[i].c_str(), strs[i].size() + 1);
        }
        std::vector<i32> nums(ints, -99);
        for (u32 i = 0; i < ints; ++i)
            sig += ", int* n" + std::to_string(i);
        for (auto& b : bufs)
            args.push_back(ScriptCallArg::StrBuf(b.data(), static_cast<u32>(b.size())));
        for (i32& n : nums)
            args.push_back(ScriptCallArg::IntPtr(&n));
        // Declarations come first in a handler; none is the null string.
        const std::string set = "str set = \"C:/words/words.ini\"; str ini = \"C:/words/game.ini\"; str none;\n";
        const ERR err = CallScriptText((set + text).c_str(), sig.c_str(), args.data(), static_cast<u32>(args.size()));
        EXPECT_EQ(err, ERR_NOERR) << ErrText(err) << ": " << CompileLog() << text;
        std::vector<std::string> out;
        for (auto& b : bufs)
            out.emplace_back(b.data());
        for (i32 n : nums)
            out.push_back(std::to_string(n));
        return out;
    }

    static std::string CompileLog()
    {
        std::string s(g_pScriptLog ? g_pScriptLog->GetSize() : 0, '\0');
        if (!s.empty())
            g_pScriptLog->ReadAt(s.data(), 0, static_cast<u32>(s.size()), nullptr);
        return s;
    }

    u32 m_dwBlocks = 0;
};

TEST_F(TableNatives, IniTablesByScript)
{
    const std::vector<std::string> got = Run(R"(
        n0 = IniDef(ini);
        n1 = IniDef(ini);
        GetIni(ini, "Level", "name", s0);
        n2 = GetIni(ini, "Level", "NAME", s1);
        n3 = GetIni(ini, "Level", "Speed", s2);
        IniUndef(ini);
        n4 = GetIni(ini, "Level", "Name", s3);
        n5 = IniDef(none);
        n6 = GetIni(ini, none, "Name", s3);
    )",
                                             {"", "kept", "", "kept"}, 7);
    const std::vector<std::string> want = {"lower", "kept", "3", "kept", "1", "0", "0", "1", "0", "0", "0"};
    EXPECT_EQ(got, want);
}

TEST_F(TableNatives, TableSetsAndCellsByScript)
{
    // A call's parameters are few: results are put together by tens.
    const std::vector<std::string> got = Run(R"(
        n0 = DBDef(set) + DBDef(set) * 10;
        n1 = TblDef(set, "ThWords", "NOIMPORT") + TblDef(set, "ThWords", "noimport") * 10
            + TblDef(set, "ThWords", "") * 100;
        n2 = TblGetNumRows(set, "ThWords");
        n3 = TblGetNumCols(set, "ThWords", 0) * 100 + TblGetNumCols(set, "ThWords", 70);
        n4 = TblGetNum(set, "ThWords", 3, 1);
        s0 = TblGetText(set, "ThWords", 1, 0);
        s1 = TblGetText(set, "ThWords", 1, 1);
        n5 = TblSetText(set, "ThWords", 0, 0, "lion");
        n6 = TblSetNum(set, "ThWords", 0, 1, 77);
        s2 = TblGetText(set, "ThWords", 0, 0);
        n7 = TblGetNum(set, "ThWords", 0, 1);
        TblDelRow(set, "ThWords", 9);
        n8 = TblGetNumRows(set, "ThWords");
        TblUndef(set, "ThWords");
        n9 = TblGetNumRows(set, "ThWords");
        n10 = TblDef(set, "ThWords", "WRITEABLE") + TblGetNumRows(set, "ThWords") * 10;
        DBUndef(set);
        n11 = TblDef(set, "ThWords", "");
        s3 = TblGetText(set, "ThWords", 0, 0);
    )",
                                             {"", "", "", "kept"}, 12);
    // NOIMPORT of missing files fails; any other text imports them; the
    // third definition finds the table open.
    const std::vector<std::string> want = {"mouse", "2", "lion", "", "11", "10", "10", "200",
                                           "4",     "1", "1",   "77", "9", "0",  "91", "0"};
    EXPECT_EQ(got, want);
}

TEST_F(TableNatives, LongCellsAreCutToAStringAndFiltered)
{
    const std::vector<std::string> got = Run(R"(
        DBDef(set);
        TblDef(set, "Long", "WRITEABLE");
        s0 = TblGetText(set, "Long", 0, 0);
        TblSetText(set, "Long", 1, 0, "it's a dog-cat, 42!");
        s1 = TblGetFilterText(set, "Long", 1, 0, "'");
        s2 = TblGetFilterText(set, "Long", 1, 0, none);
        s3 = TblGetFilterText(set, "Long", 0, 1, "");
        n0 = TblSetText(set, "Long", 2, 0, "");
    )",
                                             {"", "", "", ""}, 1);
    const std::vector<std::string> want = {std::string(400, 'w'), "it'sadogcat42", "itsadogcat42", "1234567", "0"};
    EXPECT_EQ(got, want);

    // A cell longer than a script's string is cut to the longest one.
    CTable* t = FindOpenTable("C:/words/words.ini", "Long");
    ASSERT_NE(t, nullptr);
    const std::string huge(70000, 'h');
    ASSERT_EQ(t->SetText(3, 0, huge.c_str(), static_cast<u32>(huge.size())), 70000);
    const std::vector<std::string> cut = Run("s0 = TblGetText(set, \"Long\", 3, 0);", {""});
    EXPECT_EQ(cut[0], std::string(SCRIPTSTR_MAXLEN, 'h'));
}

TEST_F(TableNatives, WordGamesByScript)
{
    const std::string open = R"(
        DBDef(set);
        TblDef(set, "TSWords", ""); TblDef(set, "TSWeights", ""); TblDef(set, "Pairs", "");
        TblDef(set, "ThWords", ""); TblDef(set, "ThGroups", "");
    )";
    for (int round = 0; round < 20; ++round) {
        const std::vector<std::string> got = Run(open + R"(
            s0 = TSChooseWords(set, "TSWords", "TSWeights", 1);
            s1 = ParChooseWords(set, "Pairs", 2, 1);
            s2 = ThChooseWords(set, "ThGroups", "ThWords", "cheese milk", "", false, false);
            s3 = ThChooseWords(set, "ThGroups", "ThWords", "cat dog cow", "dog", true, true);
        )",
                                                 {"", "", "", ""});
        std::vector<u32> ts = WordGameRows(got[0]);
        std::sort(ts.begin(), ts.end());
        EXPECT_EQ(ts, (std::vector<u32>{0, 1, 2, 3, 4})) << got[0];
        const std::vector<u32> pairs = WordGameRows(got[1]);
        EXPECT_EQ(pairs.size() % 2, 0u);
        EXPECT_GE(pairs.size(), 2u);
        EXPECT_EQ(std::set<u32>(pairs.begin(), pairs.end()).size(), pairs.size()) << got[1];
        EXPECT_TRUE(got[2] == "4,5" || got[2] == "5,4") << got[2];
        // cat and cow share group 1; cow's partner is milk, cat's mouse.
        EXPECT_TRUE(got[3] == "0,6" || got[3] == "6,0") << got[3];
        FreeTableRegistries();
    }
    // Names that are null or not open answer nothing: the variables get the
    // null string, which reads back empty.
    const std::vector<std::string> none = Run(open + R"(
        s0 = TSChooseWords(set, "TSWords", "Pairs", 2);
        s1 = ParChooseWords(set, "Pairs", 6, 1);
        s2 = ThChooseWords(set, "ThGroups", "Missing", "cat", "", false, false);
        s3 = ParChooseWords(none, "Pairs", 2, 1);
    )",
                                              {"x", "x", "x", "x"});
    EXPECT_EQ(none, (std::vector<std::string>{"", "", "", ""}));
}

}  // namespace
