// A seeded replay of random table operations, checked after every operation
// by a python model and a decoder of both files written from the format
// (tests/data/tables/table_model.py), and a round trip of delimited text
// with python's csv module.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/hostpath.h"
#include "srclib/core/random.h"
#include "srclib/data/dbman.h"
#include "srclib/files/winfile.h"
#include "support/filelayer.h"
#include "support/runprog.h"
#include "support/testsupport.h"

namespace {

// Turns a cell's bytes into one word of a line to the model: "7" and a 0 byte become "3700". Empty
// input gives "-", since an empty word would vanish between the spaces.
std::string Hex(const char* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    if (!n)
        return "-";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        // Where char is signed, a byte from 0x80 up would be negative and index before the digits
        // without the cast.
        out += digits[static_cast<u8>(p[i]) >> 4];
        out += digits[static_cast<u8>(p[i]) & 15];
    }
    return out;
}

// Keeps the tables in a real folder so that python can open the same files. Host names a file for
// python and the C++ streams, Path names the same file for the file layer under test.
class TableFiles : public testsupport::FileLayerTest {
protected:
    TableFiles() : FileLayerTest(8) {}
    void SetUp() override
    {
        // With an empty path, Host would name files in the root folder, such as "/T1.dat".
        ASSERT_FALSE(dir.path.empty());
        LangInit();
        FileLayerTest::SetUp();
    }
    std::string Host(const std::string& name) const { return dir.path + "/" + name; }
    std::string Path(const std::string& name) const { return PlatHostToZ(Host(name)); }
    // A set with the given tables: {name, RowTDT, DefColTDT, "col=type;..."}.
    CDBMan* Set(const std::vector<std::vector<std::string>>& defs)
    {
        // The CHashIni is handed to the CDBMan and not deleted here. The caller deletes the set,
        // after releasing its tables.
        auto* ini = new CHashIni(10, 100);
        for (auto& d : defs) {
            ini->SetString(d[0].c_str(), "Media", Path(d[0] + ".dat").c_str());
            ini->SetString(d[0].c_str(), "Descr", Path(d[0] + ".idx").c_str());
            ini->SetString(d[0].c_str(), "RowTDT", d[1].c_str());
            ini->SetString(d[0].c_str(), "DefColTDT", d[2].c_str());
            for (size_t i = 3; i + 1 < d.size(); i += 2)
                ini->SetEntry(d[0].c_str(), d[i].c_str(), d[i + 1].c_str(), nullptr, nullptr);
        }
        return new CDBMan(ini);
    }
    // The table's cells as its own operations show them.
    static std::string View(const std::string& name, CTable* t)
    {
        // The line holds the row count, then each row's cell count followed by its cells in hex.
        // One row with the text "ab" and the WORD 7 gives "view T1 1 2 6162 3700".
        std::string out = "view " + name + " " + std::to_string(t->GetRowCount());
        for (u32 r = 0; r < t->GetRowCount(); ++r) {
            u32 cells = t->GetCellCount(r);
            out += " " + std::to_string(cells);
            for (u32 c = 0; c < cells; ++c) {
                u32 size = t->GetCellSize(r, c);
                // The text of an integer cell is longer than the cell: a DWORD takes 4 bytes, but
                // -2147483648 with its terminator takes 12. Hence at least 20.
                std::vector<char> buf((size > 20 ? size : 20) + 1);
                i32 n = size ? t->GetText(r, c, buf.data(), static_cast<i32>(buf.size() - 1)) : 0;
                out += " " + Hex(buf.data(), n > 0 ? n : 0);
            }
        }
        return out;
    }

    testsupport::TempDir dir{"tables"};
};

TEST_F(TableFiles, SeededReplayAgreesWithThePythonModelCellByCell)
{
    ASSERT_TRUE(testsupport::OnPath("python3")) << "python3 is needed (scripts/test.sh installs it)";
    std::signal(SIGPIPE, SIG_IGN);  // a model that died shows as a failed write
    // Text rows with every column kind, fixed-column rows with a text
    // column among them (walked cell by cell), narrow BSTR rows that run
    // into their 255-byte limit, and wide rows that pass the size the table
    // keeps the current row in memory up to.
    const std::vector<std::vector<std::string>> defs = {
        {"T1", "WSTR", "BSTR", "1", "WORD", "2", "DWORD", "3", "FIXED 3", "5", "BYTE"},
        {"T2", "FIXEDCOLS 4", "WORD", "1", "BSTR", "3", "FIXED 2"},
        {"T3", "BSTR", "BSTR"},
        {"T4", "DWSTR", "DWSTR", "2", "DWORD"},
    };
    CDBMan* set = Set(defs);
    testsupport::ChildProcess model(testsupport::ChildProcess::Talk{},
                                    {"python3", std::string(TEST_DATA_DIR) + "/tables/table_model.py"});
    ASSERT_TRUE(model.Started());
    // Each line gets exactly one answer. ASSERT needs a function that returns void, so failures
    // here are only recorded; the answer then stays empty and the caller's comparison with "ok"
    // ends the test.
    auto ask = [&](const std::string& line) {
        std::string answer;
        EXPECT_TRUE(model.WriteLine(line)) << line;
        EXPECT_TRUE(model.ReadLine(&answer)) << line;
        return answer;
    };
    std::vector<CTable*> tables;
    for (auto& d : defs) {
        ERR err = WHATAMESS;
        CTable* t = set->CreateTable(d[0].c_str(), &err);
        ASSERT_NE(t, nullptr) << d[0] << " " << ErrText(err);
        tables.push_back(t);
        // The model gets type codes, not type texts: "FIXED 3" in column 3 is sent as "3=770",
        // which is 0x302. A table with only its default type, like T3, sends "-".
        std::string cols;
        for (size_t i = 3; i + 1 < d.size(); i += 2)
            cols += (cols.empty() ? "" : ",") + d[i] + "=" + std::to_string(TableTypeOf(d[i + 1].c_str(), FALSE));
        ASSERT_EQ(ask("table " + d[0] + " " + Host(d[0] + ".dat") + " " + Host(d[0] + ".idx") + " " +
                      std::to_string(TableTypeOf(d[1].c_str(), TRUE)) + " " +
                      std::to_string(TableTypeOf(d[2].c_str(), FALSE)) + " " + (cols.empty() ? "-" : cols)),
                  "ok");
    }

    // The seed is fixed and the generator's sequence is set by the standard, so a step number from
    // a failure leads to the same operation on the next run. An added or removed draw changes all
    // steps after it.
    std::mt19937 rng(2026);
    // n must not be 0, as the remainder would be undefined; callers with an empty table test rows
    // first or add to it.
    auto pick = [&](u32 n) { return static_cast<u32>(rng() % n); };
    for (int step = 0; step < 10000; ++step) {
        const u32 which = pick(static_cast<u32>(defs.size()));
        CTable* t = tables[which];
        const std::string name = defs[which][0];
        const u32 rows = t->GetRowCount();
        // Mostly rows that exist; now and then the end or beyond it.
        const u32 r = rows && pick(8) ? pick(rows) : rows + pick(3);
        // Columns 0 to 6 go past the four that T2's rows can hold, so refused writes are replayed
        // as well.
        const u32 c = pick(7);
        std::string line = "op " + name + " ";
        // Of 20 draws, 9 set text, 4 set a number, 4 delete and 3 insert. Above 40 rows the insert
        // draws delete instead, which keeps the tables small.
        const u32 kind = pick(20);
        if (kind < 9) {
            std::string text;
            // The shift by 0 to 30 bits spreads the numbers over all sizes, from the full 32 bits
            // down to -2..1.
            if (pick(3) == 0)
                text = std::to_string(static_cast<i32>(rng()) >> pick(31));  // numbers for integer cells
            else
                for (u32 n = which == 3 && pick(6) == 0 ? 1500 + pick(3000) : pick(4) == 0 ? pick(120) : pick(12); n;
                     --n)
                    text += static_cast<char>('a' + pick(26));
            i32 got = t->SetText(r, c, text.c_str(), static_cast<u32>(text.size()));
            line += "settext " + std::to_string(r) + " " + std::to_string(c) + " " + Hex(text.data(), text.size()) +
                    " " + std::to_string(got);
        } else if (kind < 13) {
            i32 v = static_cast<i32>(rng()) >> pick(31);
            BOOL got = t->SetNumber(r, c, v);
            line += "setnum " + std::to_string(r) + " " + std::to_string(c) + " " + std::to_string(v) + " " +
                    std::to_string(got);
        } else if (kind < 17 || rows > 40) {
            // May equal rows, one past the last row, so that a refused delete is covered too.
            u32 dr = rows ? pick(rows + 1) : 0;
            BOOL got = t->DeleteRow(dr);
            line += "delete " + std::to_string(dr) + " " + std::to_string(got);
        } else {
            u32 ir = pick(rows + 2);
            BOOL got = t->InsertRow(ir);
            line += "insert " + std::to_string(ir) + " " + std::to_string(got);
        }
        // The operation has already run, and its result is part of the line. The model reads the
        // files while the table is still open, so a change must be in them when the call returns
        // and cannot wait for ReleaseTable.
        ASSERT_EQ(ask(line), "ok") << "step " << step << ": " << line;
        // Only the table just used is viewed, 200 times in all; the loop after the replay views
        // all four.
        if (step % 50 == 0) {
            ASSERT_EQ(ask(View(name, t)), "ok") << "step " << step;
        }
    }
    for (size_t i = 0; i < tables.size(); ++i)
        ASSERT_EQ(ask(View(defs[i][0], tables[i])), "ok");
    // The tables came from the set, so they go back through it while it still exists.
    for (CTable* t : tables)
        set->ReleaseTable(t);
    delete set;
}

// Binary mode keeps \r\n and 0 bytes as they are. A file that does not open gives an empty string,
// which is why the round trip also checks sizes: two missing files would compare equal.
std::string Slurp(const std::string& host)
{
    std::ifstream in(host, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(TableFiles, TabSeparatedTextRoundTripsWithPythonsCsv)
{
    ASSERT_TRUE(testsupport::OnPath("python3")) << "python3 is needed (scripts/test.sh installs it)";
    const std::string peer = std::string(TEST_DATA_DIR) + "/tables/tsv_peer.py";
    ASSERT_EQ(testsupport::RunProgram({"python3", peer, "write", Host("src.tsv"), "11"}), 0);
    CDBMan* set = Set({{"T", "DWSTR", "DWSTR", "Source", Path("src.tsv")}});
    ERR err = WHATAMESS;
    CTable* t = set->OpenTable("T", DBOPEN_WRITE, &err);  // missing: made from its source
    ASSERT_NE(t, nullptr) << ErrText(err);
    CFile* out = g_pfnFileOpen(Path("out.tsv").c_str(), FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, &err);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(TableExportText(t, out, '\t'));
    // The file object must be gone before Slurp reads the file back.
    delete out;
    set->ReleaseTable(t);
    delete set;

    const std::string src = Slurp(Host("src.tsv")), back = Slurp(Host("out.tsv"));
    EXPECT_GT(src.size(), 1000u);
    EXPECT_EQ(back, src);
    // The reader's output for each file goes to a text file of its own, so the two can be compared
    // as python sees the cells, besides the comparison byte by byte above.
    ASSERT_EQ(testsupport::RunProgram({"python3", peer, "read", Host("src.tsv")}, {}, 60000, Host("a.txt")), 0);
    ASSERT_EQ(testsupport::RunProgram({"python3", peer, "read", Host("out.tsv")}, {}, 60000, Host("b.txt")), 0);
    EXPECT_EQ(Slurp(Host("b.txt")), Slurp(Host("a.txt")));
    EXPECT_GT(Slurp(Host("a.txt")).size(), 1000u);
}

TEST_F(TableFiles, IntegerCellsExportWithTheirTerminator)
{
    CDBMan* set = Set({{"N", "BSTR", "BSTR", "1", "WORD", "2", "DWORD"}});
    CTable* t = set->CreateTable("N", nullptr);
    ASSERT_NE(t, nullptr);
    // The second row starts with a tab, so its cell 0 is empty and 65535, the largest WORD, lands
    // in column 1. The length passed below leaves out the literal's own 0 byte.
    const char text[] = "x\t7\t-5\r\n\t65535\r\n";
    ASSERT_TRUE(TableImportText(text, sizeof text - 1, t, '\t', FALSE, nullptr));
    ERR err = ERR_NOERR;
    CFile* out = g_pfnFileOpen(Path("n.tsv").c_str(), FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, &err);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(TableExportText(t, out, '\t'));
    delete out;
    set->ReleaseTable(t);
    delete set;
    // The length is given because the text contains 0 bytes and would otherwise end at the first.
    // The 16 imported bytes grow by one for each of the three integer cells, which makes 19.
    EXPECT_EQ(Slurp(Host("n.tsv")), std::string("x\t7\0\t-5\0\r\n\t65535\0\r\n", 19));
}

}  // namespace
