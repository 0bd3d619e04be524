// The journal of a run puts back what the run changed, and says what it
// could not put back: a file kept aside that is gone, a file whose old
// bytes no longer fit. A file the run meant to write but left as it was
// (its write failed) needs nothing put back, and is no failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "install/runjournal.h"
#include "support/filelayer.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FileLayerTest;

class RunJournal : public FileLayerTest {
protected:
    // The copy's way: a new file put in the place of the old one.
    void Replace(const std::string& rel, const std::string& text)
    {
        sb.Put(rel + ".part", text);
        fs::rename(sb.Host(rel + ".part"), sb.Host(rel));
    }
};

TEST_F(RunJournal, WhatCannotBePutBackIsSaidAndOnlyThat)
{
    const std::string old(100, 'o');
    const struct {
        const char* what;
        bool written;    // the run wrote the file after keeping it
        bool loseAside;  // the copy kept aside is gone before the undo
        size_t failures;
    } cases[] = {
        {"unchanged: nothing to put back", false, false, 0},
        {"written over: its old bytes do not fit", true, false, 1},
        {"kept aside and lost", false, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sb.Put("list.ini", old);
        sb.Put("prog.exe", "old program");
        CRunJournal journal;
        journal.KeepFile("C:\\list.ini");
        ASSERT_EQ(journal.KeepAside("C:\\prog.exe"), ERR_NOERR);
        EXPECT_EQ(sb.Get(sb.Host("prog.exe.kept~")), "old program");
        Replace("prog.exe", "new program");
        if (c.written)
            sb.Put("list.ini", "new");
        if (c.loseAside)
            fs::remove(sb.Host("prog.exe.kept~"));
        std::vector<CRunJournal::TNotUndone> failed;
        {
            testsupport::ScopedFileSizeLimit full(10);
            ASSERT_TRUE(full.ok);
            failed = journal.Undo();
        }
        EXPECT_EQ(failed.size(), c.failures);
        EXPECT_EQ(sb.Get(sb.Host("prog.exe")), c.loseAside ? "new program" : "old program");
        if (!c.written) {
            EXPECT_EQ(sb.Get(sb.Host("list.ini")), old);
        }
        EXPECT_FALSE(fs::exists(sb.Host("prog.exe.kept~")));
    }
}

// A run that completes removes what it kept aside.
TEST_F(RunJournal, AWholeRunRemovesWhatItKeptAside)
{
    sb.Put("prog.exe", "old program");
    CRunJournal journal;
    ASSERT_EQ(journal.KeepAside("C:\\prog.exe"), ERR_NOERR);
    EXPECT_EQ(journal.KeptAside(), std::vector<std::string>{"C:\\prog.exe"});
    Replace("prog.exe", "new program");
    journal.Forget();
    EXPECT_FALSE(fs::exists(sb.Host("prog.exe.kept~")));
    EXPECT_EQ(sb.Get(sb.Host("prog.exe")), "new program");
}

}  // namespace
