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

#include "game/log.h"
#include "game/natives/natives.h"
#include "script/arena.h"
#include "script/callscript.h"
#include "support/testsupport.h"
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

TEST_F(TableNatives, RowsOutsideTheTableAreRefusedWithAScriptError)
{
    // An empty table beside ThWords (ten rows), both opened for writing.
    sb.Put("words/empty.txt", "");
    sb.Put("words/words.ini", sb.Get(sb.Host("words/words.ini")) +
                                  "[Empty]\r\nMedia = C:\\words\\empty.dat\r\nDescr = C:\\words\\empty.idx\r\n"
                                  "Source = C:\\words\\empty.txt\r\nRowTDT = BSTR\r\nDefColTDT = BSTR\r\n1 = DWORD\r\n");
    struct Case {
        const char* table;
        const char* row;  // a script expression; n is the row count
        bool fits;
    };
    const Case cases[] = {
        {"Empty", "-1", false},        {"Empty", "n - 1", false}, {"Empty", "n", true},
        {"Empty", "n + 1", false},     {"Empty", "2147483647", false}, {"ThWords", "-1", false},
        {"ThWords", "n - 1", true},    {"ThWords", "n", true},    {"ThWords", "n + 1", false},
        {"ThWords", "2147483647", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " row " + c.row);
        auto script = [&](const std::string& text) { return "str T = \"" + std::string(c.table) + "\";" + text; };
        const u32 count = std::stoul(Run(script("DBDef(set); TblDef(set, T, \"WRITEABLE\"); n0 = TblGetNumRows(set, T);"),
                                         {}, 1)[0]);
        const std::string base = std::string("words/") + (c.table[0] == 'E' ? "empty" : "thwords");
        const std::string data = sb.Get(sb.Host(base + ".dat")), index = sb.Get(sb.Host(base + ".idx"));
        FreeLogBuffer();
        std::vector<std::string> got;
        {
            // A table that grows all the same stops at this limit, not at
            // the disk's.
            testsupport::ScopedFileSizeLimit limit(1 << 20);
            got = Run(script("int n; int r; n = " + std::to_string(count) + "; r = " + c.row + R"(;
                n0 = TblSetNum(set, T, r, 1, 5) + TblSetText(set, T, r, 0, "x") * 10;
                n1 = TblGetNum(set, T, r, 1);
                s0 = TblGetText(set, T, r, 0);
                n2 = TblGetNumCols(set, T, r);
                n3 = TblGetNumRows(set, T);
                DBUndef(set);
            )"),
                      {"kept"}, 4);
        }
        const std::string log = g_pszLogBuffer ? g_pszLogBuffer : "";
        FreeLogBuffer();
        if (c.fits) {
            const u32 rows = count + (std::string(c.row) == "n");
            EXPECT_EQ(got, (std::vector<std::string>{"x", "11", "5", "2", std::to_string(rows)}));
            EXPECT_EQ(log, "");
        } else {
            EXPECT_EQ(got, (std::vector<std::string>{"", "0", "0", "0", std::to_string(count)}));
            EXPECT_EQ(sb.Get(sb.Host(base + ".dat")), data);
            EXPECT_EQ(sb.Get(sb.Host(base + ".idx")), index);
            // One line for each of the five calls that named the row.
            const std::string line = ": Tbl " + std::string(c.table) + ", rows " + std::to_string(count) + ", row ";
            size_t lines = 0;
            for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
                ++lines;
            EXPECT_EQ(lines, 5u) << log;
        }
        FreeTableRegistries();
        // The next case starts from the fixture's files again.
        std::filesystem::remove(sb.Host(base + ".dat"));
        std::filesystem::remove(sb.Host(base + ".idx"));
    }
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
