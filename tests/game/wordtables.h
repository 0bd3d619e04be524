// The word tables that tests/data/wordgame/make_wordtables.py wrote into
// tests/data/wordgame/tables, copied to C:\words of a sandbox and reached
// through the file layer as the game reaches them: the table set
// "C:\words\words.ini" (its tables imported from their source text when
// first opened) and the ini file "C:\words\game.ini". Both registries are
// emptied after each test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "game/tableset.h"
#include "srclib/core/random.h"
#include "support/filelayer.h"

class WordTablesTest : public testsupport::FileLayerTest {
protected:
    static constexpr const char* kSet = "C:\\words\\words.ini";
    static constexpr const char* kIni = "C:\\words\\game.ini";

    void SetUp() override
    {
        LangInit();
        FileLayerTest::SetUp();
        std::filesystem::copy(std::string(TEST_DATA_DIR) + "/wordgame/tables", sb.Host("words"));
    }
    void TearDown() override
    {
        FreeTableRegistries();
        FileLayerTest::TearDown();
    }

    // The set defined and the table open in it.
    CTable* Open(const char* pszTable, u32 dwFlags = 0)
    {
        EXPECT_EQ(DefineTableSet(kSet), ERR_NOERR);
        ERR err = OpenTableRef(kSet, pszTable, dwFlags);
        EXPECT_EQ(err, ERR_NOERR) << pszTable << ": " << ErrText(err);
        return FindOpenTable(kSet, pszTable);
    }
};

// The row numbers of a word game's answer ("3,0,7").
inline std::vector<u32> WordGameRows(const std::string& text)
{
    std::vector<u32> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        out.push_back(static_cast<u32>(std::stoul(item)));
    return out;
}
