#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "ramdisk.h"
#include "srclib/core/random.h"
#include "srclib/data/dbman.h"
#include "support/vecfile.h"

using ramdisk::CRamDisk;
using testsupport::CVecFile;

namespace {

TEST(TableTypes, TypeTextsAsRowAndColumnTypes)
{
    LangInit();
    struct Case {
        const char* text;
        BOOL row;
        TDT want;
    } cases[] = {
        {"fixed(12)", FALSE, 0xC02},     {"fixed(12)", TRUE, 0xC02},    {"FIXEDCOLS 3", TRUE, 0x304},
        {"FIXEDCOLS 3", FALSE, 0},       {"BYTE", TRUE, 0},             {"BYTE", FALSE, TDT_BYTE},
        {"FIXEDCOLSX 3", TRUE, 0},       {"bstr", TRUE, TDT_BSTR},      {"Dword", FALSE, TDT_DWORD},
        {"dwstr", TRUE, TDT_DWSTR},      {"WORD", TRUE, 0},             {"FIXED", FALSE, 0},
        {"FIXED 0", FALSE, 0},           {"FIXEDx 3", FALSE, 0},        {"FIXED-7-", TRUE, 0x702},
        {"FIXED 99999999", FALSE, 0},    {"BSTR ", TRUE, 0},            {"FIXEDC", TRUE, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TableTypeOf(c.text, c.row), c.want) << c.text << (c.row ? " as row" : " as column");
}

// A table set on an in-memory disk.
class Tables : public ::testing::Test {
protected:
    void SetUp() override
    {
        LangInit();
        FSInit(4);
        ASSERT_EQ(FSMount("", disk, 0), ERR_NOERR);
    }
    void TearDown() override { FSDone(); }

    // A set whose sections are given as {section, key, value}.
    CDBMan* Set(const std::vector<std::tuple<std::string, std::string, std::string>>& entries)
    {
        auto* ini = new CHashIni(10, 100);
        for (auto& [s, k, v] : entries)
            EXPECT_EQ(ini->SetEntry(s.c_str(), k.c_str(), v.c_str(), nullptr, nullptr), ERR_NOERR);
        return new CDBMan(ini);
    }
    static std::vector<std::tuple<std::string, std::string, std::string>> Def(
        const std::string& name, const std::string& rowType, const std::string& defType,
        std::vector<std::pair<std::string, std::string>> more = {})
    {
        std::vector<std::tuple<std::string, std::string, std::string>> out = {
            {name, "Media", name + ".dat"}, {name, "Descr", name + ".idx"}, {name, "RowTDT", rowType},
            {name, "DefColTDT", defType}};
        for (auto& [k, v] : more)
            out.emplace_back(name, k, v);
        return out;
    }
    std::vector<u8> Bytes(const std::string& path) { return disk->files.count(path) ? *disk->files[path] : std::vector<u8>{}; }
    std::string Cell(CTable* t, u32 r, u32 c)
    {
        char buf[300];
        i32 n = t->GetText(r, c, buf, sizeof buf);
        return std::string(buf, n > 0 ? n : 0);
    }

    CRamDisk* disk = new CRamDisk;
};

TEST_F(Tables, DefinitionErrors)
{
    std::vector<std::pair<std::string, std::string>> keys33;
    for (int i = 0; i < 33; ++i)
        keys33.emplace_back(std::to_string(i), "BYTE");
    std::vector<std::pair<std::string, std::string>> keys32(keys33.begin(), keys33.end() - 1);
    struct Case {
        std::vector<std::tuple<std::string, std::string, std::string>> def;
        ERR want;
    } cases[] = {
        {Def("T", "FIXEDCOLS 3", "BYTE", {{"3", "WORD"}}), INVALIDFORMAT},
        {Def("T", "FIXEDCOLS 3", "BYTE", {{"2", "WORD"}}), ERR_NOERR},
        {Def("T", "BSTR", "BYTE", keys33), BUFFERTOOSMALL},
        {Def("T", "BSTR", "BYTE", keys32), ERR_NOERR},
        {Def("T", "BYTE", "BYTE"), INVALIDFORMAT},
        {Def("T", "BSTR", "FIXEDCOLS 2"), INVALIDFORMAT},
        {Def("T", "BSTR", "BSTR", {{"1", "nonsense"}}), INVALIDFORMAT},
        {{{"T", "Media", "a"}, {"T", "Descr", "b"}, {"T", "RowTDT", "BSTR"}}, NOTFOUND},
        {{{"T", "Media", "a"}, {"T", "RowTDT", "BSTR"}, {"T", "DefColTDT", "BSTR"}}, NOTFOUND},
    };
    for (auto& c : cases) {
        CDBMan* set = Set(c.def);
        ERR err = WHATAMESS;
        CTable* t = set->CreateTable("T", &err);
        EXPECT_EQ(err, c.want) << c.def.size();
        EXPECT_EQ(t != nullptr, c.want == ERR_NOERR);
        set->ReleaseTable(t);
        delete set;
    }
}

TEST_F(Tables, AnEmptyCreatedTableHasItsIndexAtOnce)
{
    CDBMan* set = Set(Def("T", "WSTR", "BSTR", {{"1", "WORD"}, {"4", "fixed 3"}, {"1", "BYTE"}}));
    CTable* t = set->CreateTable("T", nullptr);
    ASSERT_NE(t, nullptr);
    // Written before the table goes: 28 bytes and 8 per descriptor, flags 7.
    std::vector<u8> idx = Bytes("T.idx");
    ASSERT_EQ(idx.size(), 28u + 3 * 8);
    EXPECT_EQ(ReadU32LE(&idx[0]), 0x1A544A43u);
    EXPECT_EQ(ReadU32LE(&idx[8]), 7u);
    EXPECT_EQ(ReadU32LE(&idx[20]), TDT_WSTR);
    EXPECT_EQ(ReadU32LE(&idx[48]), TDT_BYTE);  // the keys' order, the repeat included
    EXPECT_EQ(t->GetColumnType(1), TDT_WORD);  // the first of a column number wins
    EXPECT_EQ(t->GetLastColumn(), 1u);
    set->ReleaseTable(t);
    EXPECT_EQ(Bytes("T.idx"), idx);
    delete set;
}

struct Recorder : CTableSearch {
    using CTableSearch::CTableSearch;
    u32 OnRowAdded(u32 r) override
    {
        log.push_back("add " + std::to_string(r));
        return CTableSearch::OnRowAdded(r);
    }
    u32 OnRowDeleted(u32 r) override
    {
        log.push_back("del " + std::to_string(r));
        return CTableSearch::OnRowDeleted(r);
    }
    u32 OnRowChanged(u32 r) override
    {
        log.push_back("chg " + std::to_string(r));
        return CTableSearch::OnRowChanged(r);
    }
    std::vector<std::string> log;
};

TEST_F(Tables, CellOperations)
{
    CDBMan* set = Set(Def("T", "WSTR", "BSTR", {{"1", "WORD"}, {"2", "DWORD"}, {"3", "FIXED 4"}}));
    CTable* t = set->CreateTable("T", nullptr);
    ASSERT_NE(t, nullptr);
    auto* rec = new Recorder(t);

    // Two rows beyond the end: three rows appear, each announced.
    EXPECT_EQ(t->SetText(2, 0, "x", 0xFFFFFFFF), 1);
    EXPECT_EQ(t->GetRowCount(), 3u);
    EXPECT_EQ(rec->log, (std::vector<std::string>{"add 0", "add 1", "add 2"}));
    EXPECT_EQ(t->GetCellCount(0), 0u);
    EXPECT_EQ(t->GetCellCount(2), 1u);

    // 300 characters into a BSTR cell keep 255.
    std::string long300(300, 'q');
    EXPECT_EQ(t->SetText(0, 0, long300.c_str(), 300), 255);
    EXPECT_EQ(Cell(t, 0, 0), std::string(255, 'q'));
    EXPECT_EQ(t->GetCellSize(0, 0), 255u);

    // A WORD of 65535, read with room for two digits and with -1.
    ASSERT_TRUE(t->SetNumber(1, 1, 65535));
    char buf[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
    EXPECT_EQ(t->GetText(1, 1, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 4), std::string("65\0#", 4));
    EXPECT_EQ(t->GetText(1, 1, buf, -1), 6);
    EXPECT_STREQ(buf, "65535");
    EXPECT_EQ(t->GetNumber(1, 1), 65535);
    EXPECT_EQ(t->GetCellCount(1), 2u);  // the empty cell 0 came with it
    EXPECT_EQ(t->GetCellSize(1, 0), 0u);

    // 42 into a text cell: the digits and a 0 byte.
    ASSERT_TRUE(t->SetNumber(1, 0, 42));
    EXPECT_EQ(t->GetCellSize(1, 0), 3u);
    EXPECT_EQ(Cell(t, 1, 0), std::string("42\0", 3));
    EXPECT_EQ(t->GetNumber(1, 0), 42);
    EXPECT_EQ(t->GetNumber(1, 1), 65535);  // moved along with the row

    // Integers from text, signed DWORDs, a FIXED cell written whole.
    EXPECT_EQ(t->SetText(2, 2, "-17xyz", 0xFFFFFFFF), 6);
    EXPECT_EQ(t->GetNumber(2, 2), -17);
    EXPECT_EQ(Cell(t, 2, 2), std::string("-17\0", 4));
    EXPECT_EQ(t->SetText(2, 3, "abcdef", 6), 4);
    EXPECT_EQ(Cell(t, 2, 3), "abcd");
    EXPECT_EQ(t->SetText(2, 3, "z", 1), 1);
    EXPECT_EQ(Cell(t, 2, 3), std::string("z\0\0\0", 4));
    EXPECT_EQ(t->SetText(2, 1, "", 0), 0);  // nothing to write into an existing WORD: 0
    EXPECT_EQ(t->GetNumber(2, 1), 0);

    rec->log.clear();
    EXPECT_TRUE(t->DeleteRow(0));
    EXPECT_FALSE(t->DeleteRow(5));
    EXPECT_EQ(rec->log, std::vector<std::string>{"del 0"});
    EXPECT_EQ(t->GetNumber(0, 1), 65535);
    EXPECT_TRUE(t->InsertRow(1));
    EXPECT_FALSE(t->InsertRow(9));
    EXPECT_EQ(t->GetRowCount(), 3u);
    EXPECT_EQ(t->GetCellCount(1), 0u);
    EXPECT_EQ(Cell(t, 2, 0), "x");
    set->ReleaseTable(t);  // the search goes with it
    delete set;
}

TEST_F(Tables, SpaceIsReusedAndTheTailCut)
{
    CDBMan* set = Set(Def("T", "BSTR", "BSTR"));
    CTable* t = set->CreateTable("T", nullptr);
    ASSERT_NE(t, nullptr);
    for (u32 r = 0; r < 3; ++r)
        ASSERT_EQ(t->SetText(r, 0, "abcd", 4), 4);  // rows of 6 bytes at 0, 6, 12
    auto pos = [&](u32 r) { return ReadU32LE(&Bytes("T.idx")[28 + 4 * r]); };
    auto freeList = [&] {
        std::vector<u8> idx = Bytes("T.idx");
        std::vector<std::pair<u32, u32>> out;
        u32 rows = ReadU32LE(&idx[4]), n = ReadU32LE(&idx[12]);
        for (u32 i = 0; i < n; ++i)
            out.emplace_back(ReadU32LE(&idx[28 + 4 * rows + 8 * i]), ReadU32LE(&idx[32 + 4 * rows + 8 * i]));
        return out;
    };
    // Row 0 grows with row 1 right behind it: it moves to the end, and its
    // old place becomes free.
    ASSERT_EQ(t->SetText(0, 0, "abcdefgh", 8), 8);
    EXPECT_EQ(pos(0), 18u);
    EXPECT_EQ(freeList(), (std::vector<std::pair<u32, u32>>{{0, 6}}));
    // Row 2 grows into a free extent large enough: the first one.
    ASSERT_TRUE(t->DeleteRow(1));  // frees 6..12, merged with 0..6
    EXPECT_EQ(freeList(), (std::vector<std::pair<u32, u32>>{{0, 12}}));
    ASSERT_EQ(t->SetText(1, 0, "abcdefghij", 10), 10);  // row 2 is now row 1, at 12
    EXPECT_EQ(pos(1), 0u);
    EXPECT_EQ(freeList(), (std::vector<std::pair<u32, u32>>{{12, 6}}));
    // Deleting the last row of the file cuts the file where free space
    // then begins.
    ASSERT_TRUE(t->DeleteRow(0));  // at 18..28, the end
    EXPECT_EQ(Bytes("T.dat").size(), 12u);
    EXPECT_TRUE(freeList().empty());
    EXPECT_EQ(Cell(t, 0, 0), "abcdefghij");
    // A BSTR row holds at most 255 bytes of cells: a write past that is
    // refused rather than wrapping the row's size.
    std::string big(254, 'b');
    EXPECT_EQ(t->SetText(0, 0, big.c_str(), 254), 254);
    EXPECT_EQ(t->SetText(0, 1, "x", 1), 0);
    EXPECT_EQ(t->GetCellCount(0), 1u);
    set->ReleaseTable(t);
    delete set;
}

TEST_F(Tables, ImportCases)
{
    struct Case {
        std::string text;
        BOOL merge;
        std::vector<std::string> want;  // "row col text"
    } cases[] = {
        {"a\tb\r\nc", FALSE, {"0 0 a", "0 1 b", "1 0 c"}},
        {"a\t\tb", FALSE, {"0 0 a", "0 2 b"}},
        {"a\t\tb", TRUE, {"0 0 a", "0 1 b"}},
        {"a\n\rb", FALSE, {"0 0 a", "1 0 b"}},
        {"a\r\rb", FALSE, {"0 0 a", "2 0 b"}},
        {"a\r\n\r\nb\n", FALSE, {"0 0 a", "2 0 b"}},
        {"\t\tx\r", TRUE, {"0 1 x"}},
        {"", FALSE, {}},
    };
    static std::vector<std::string> got;
    for (const Case& c : cases) {
        got.clear();
        auto proc = [](CTable*, u32 r, u32 col, const char* p, u32 n) -> BOOL {
            got.push_back(std::to_string(r) + " " + std::to_string(col) + " " + std::string(p, n));
            return TRUE;
        };
        EXPECT_TRUE(TableImportText(c.text.data(), static_cast<u32>(c.text.size()), nullptr, '\t', c.merge, proc));
        EXPECT_EQ(got, c.want) << c.text;
    }
    // A refused cell ends the import; what came before stays.
    got.clear();
    auto refuseB = [](CTable*, u32, u32, const char* p, u32) -> BOOL { return got.push_back(p), *p != 'b'; };
    EXPECT_FALSE(TableImportText("a,b,c", 5, nullptr, ',', FALSE, refuseB));
    EXPECT_EQ(got.size(), 2u);
}

TEST_F(Tables, OpeningImportsAMissingTableUnlessToldNot)
{
    disk->Put("src.txt", "one\t1\r\ntwo\t2\r\n");
    auto def = Def("T", "BSTR", "BSTR", {{"1", "BYTE"}, {"Source", "src.txt"}});
    CDBMan* set = Set(def);
    ERR err = WHATAMESS;
    EXPECT_EQ(set->OpenTable("T", DBOPEN_NOIMPORT, &err), nullptr);
    EXPECT_EQ(err, FILENOTFOUND);
    CTable* t = set->OpenTable("T", 0, &err);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(err, ERR_NOERR);
    EXPECT_EQ(t->GetRowCount(), 2u);
    EXPECT_EQ(Cell(t, 1, 0), "two");
    EXPECT_EQ(t->GetNumber(1, 1), 2);
    set->ReleaseTable(t);
    // Now it exists: opened, not imported again.
    disk->Put("src.txt", "changed");
    t = set->OpenTable("T", DBOPEN_WRITE, &err);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Cell(t, 0, 0), "one");
    set->ReleaseTable(t);
    EXPECT_EQ(set->OpenTable("nothing", 0, &err), nullptr);
    EXPECT_EQ(err, NOTFOUND);
    delete set;
}

std::vector<std::string> g_hooks;

TEST_F(Tables, HooksAndAFailedImport)
{
    // FIXEDCOLS 2 rows cannot take a third cell: the import fails whole.
    disk->Put("bad.txt", "1\t2\t3\r\n");
    CDBMan* set = Set(Def("T", "FIXEDCOLS 2", "BYTE", {{"Source", "bad.txt"}}));
    set->m_pfnBeforeCreate = [](const char* name) { g_hooks.push_back(std::string("create ") + name); };
    set->m_pfnAfterOpen = [](const char* name, CTable* t) {
        g_hooks.push_back(std::string("opened ") + name + (t ? "" : " null"));
    };
    set->m_pfnRelease = [](CTable* t) {
        g_hooks.push_back("release");
        delete t;
    };
    ERR err = ERR_NOERR;
    EXPECT_EQ(set->ImportTable("T", &err), nullptr);
    EXPECT_EQ(err, ERR_UNKNOWN);
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"create T", "opened T"}));
    // The files stay as far as they were written.
    EXPECT_EQ(Bytes("T.dat"), (std::vector<u8>{1, 2}));

    g_hooks.clear();
    static CTable* ours = set->OpenTable("T", 0, nullptr);
    ASSERT_NE(ours, nullptr);
    set->m_pfnBeforeOpen = [](const char* name) { return std::string(name) == "T" ? ours : nullptr; };
    EXPECT_EQ(set->OpenTable("T", 0, &err), ours);
    set->ReleaseTable(ours);
    set->ReleaseTable(nullptr);
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"opened T", "release"}));
    delete set;
}

TEST_F(Tables, AnIndexThatDoesNotReadGivesNoTableAndIsNotWritten)
{
    CDBMan* set = Set(Def("T", "BSTR", "BSTR", {{"Writeable", "1"}}));
    set->ReleaseTable(set->CreateTable("T", nullptr));
    std::vector<u8> good = Bytes("T.idx");
    struct Case {
        u32 offset, value;
    } damage[] = {
        {4, 0x40000001},  // rows the file cannot hold (4 x count overflows 32 bits)
        {12, 0x20000000}, // free extents beyond the file
        {16, 0xFFFFFFFF}, // descriptors beyond the file
        {0, 0},           // no magic
        {20, 0x103},      // a row type that rows cannot have
    };
    for (const Case& c : damage) {
        std::vector<u8> bad = good;
        WriteU32LE(&bad[c.offset], c.value);
        *disk->files["T.idx"] = bad;
        ERR err = ERR_NOERR;
        EXPECT_EQ(set->OpenTable("T", 0, &err), nullptr) << c.offset;
        EXPECT_EQ(err, INVALIDFORMAT);
        EXPECT_EQ(Bytes("T.idx"), bad);
        // A table made on such files directly holds nothing and changes nothing.
        CTable direct(new CVecFile(Bytes("T.dat")), new CVecFile(bad));
        EXPECT_FALSE(direct.IsIndexRead());
        EXPECT_EQ(direct.GetRowCount(), 0u);
        EXPECT_EQ(direct.SetText(0, 0, "x", 1), 0);
    }
    delete set;
}

TEST_F(Tables, TheIndexIsWrittenAfterEveryChangeAndAFailedWriteFails)
{
    CDBMan* set = Set(Def("T", "BSTR", "BSTR"));
    set->ReleaseTable(set->CreateTable("T", nullptr));
    auto* index = new CVecFile(Bytes("T.idx"));
    auto* data = new CVecFile(Bytes("T.dat"));
    CTable t(data, index);
    ASSERT_TRUE(t.IsIndexRead());
    ASSERT_EQ(t.SetText(0, 0, "abc", 3), 3);
    ASSERT_EQ(t.SetText(1, 0, "de", 2), 2);
    // A second table on copies of the files sees both rows: nothing waited
    // for the destructor.
    {
        CTable copy(new CVecFile(data->data), new CVecFile(index->data));
        ASSERT_EQ(copy.GetRowCount(), 2u);
        char buf[8];
        EXPECT_EQ(copy.GetText(1, 0, buf, sizeof buf), 2);
    }
    index->failWritesAfter = index->writes;
    EXPECT_EQ(t.SetText(2, 0, "f", 1), 0);
    EXPECT_FALSE(t.DeleteRow(0));
    delete set;
}

}  // namespace

namespace {

// An index of the given header and descriptors, without lists.
std::vector<u8> IndexBytes(u32 rows, u32 flags, TDT rowType, TDT defType, std::vector<TColumnDescr> descr = {})
{
    std::vector<u8> out(28 + 8 * descr.size());
    std::memcpy(out.data(), TABLE_MAGIC, 4);
    const u32 head[6] = {rows, flags, 0, static_cast<u32>(descr.size()), rowType, defType};
    for (int i = 0; i < 6; ++i)
        WriteU32LE(&out[4 + 4 * i], head[i]);
    for (size_t i = 0; i < descr.size(); ++i) {
        WriteU32LE(&out[28 + 8 * i], descr[i].dwColumn);
        WriteU32LE(&out[32 + 8 * i], descr[i].type);
    }
    return out;
}

std::string Text(CTable& t, u32 r, u32 c)
{
    char buf[64];
    i32 n = t.GetText(r, c, buf, sizeof buf);
    return std::string(buf, n > 0 ? n : 0);
}

TEST(TableLayouts, ATableWithoutARowIndexIsWalkedAndIndexedWhenARowMoves)
{
    LangInit();
    // Three BSTR rows one after the other, as a table without an index keeps them.
    std::vector<u8> data = {4, 3, 'a', 'b', 'c', 2, 1, 'x', 1, 0};
    auto* index = new CVecFile(IndexBytes(3, 0, TDT_BSTR, TDT_BSTR));
    auto* file = new CVecFile(data);
    CTable t(file, index);
    ASSERT_TRUE(t.IsIndexRead());
    EXPECT_EQ(Text(t, 2, 0), "");
    EXPECT_EQ(t.GetCellCount(2), 1u);
    EXPECT_EQ(Text(t, 1, 0), "x");
    EXPECT_EQ(Text(t, 0, 0), "abc");
    EXPECT_EQ(t.GetFlags(), 0u);
    // Row 0 grows with rows behind it: it moves, and the index comes first.
    ASSERT_EQ(t.SetText(0, 0, "abcdef", 6), 6);
    EXPECT_EQ(t.GetFlags(), 3u);
    EXPECT_EQ(Text(t, 0, 0), "abcdef");
    EXPECT_EQ(Text(t, 1, 0), "x");
    EXPECT_EQ(file->data.size(), 18u);
    EXPECT_EQ(ReadU32LE(&index->data[8]), 3u);          // written back at once
    EXPECT_EQ(ReadU32LE(&index->data[12]), 1u);         // the old place is free
    EXPECT_EQ(ReadU32LE(&index->data[28 + 4 * 0]), 10u);
}

TEST(TableLayouts, FixedRowsKeepTheirSize)
{
    LangInit();
    // "FIXED" 6 rows of BYTE cells found by multiplying, no index.
    auto* index = new CVecFile(IndexBytes(2, 0, TdtFixed(6), TDT_BYTE));
    auto* file = new CVecFile({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    CTable t(file, index);
    ASSERT_TRUE(t.IsIndexRead());
    EXPECT_EQ(t.GetNumber(1, 2), 9);
    EXPECT_EQ(t.GetCellCount(1), 6u);
    EXPECT_TRUE(t.SetNumber(1, 5, 99));
    EXPECT_EQ(file->data[11], 99);
    // A cell past the row's n bytes is refused; an appended row takes n bytes.
    EXPECT_FALSE(t.SetNumber(0, 6, 1));
    EXPECT_TRUE(t.SetNumber(2, 1, 7));
    EXPECT_EQ(file->data.size(), 18u);
    EXPECT_EQ(t.GetNumber(2, 1), 7);
    EXPECT_EQ(t.GetNumber(2, 0), 0);
}

TEST(TableLayouts, ARowNoGapCouldReachIsRefusedBeforeAnythingIsWritten)
{
    LangInit();
    // Every empty row of a gap takes its size in the data file (a BSTR row
    // one byte, a FIXED 65536 row 65536) and, with a row index, 4 bytes
    // there; the row count is 32 bits.
    struct Case {
        TDT rowType;
        bool indexed;  // made by Create, with a row index
        u32 rows, row;
        bool written;
    };
    const Case cases[] = {
        {TDT_BSTR, false, 0, 0xFFFFFFFF, false},     {TDT_BSTR, false, 2, 0xFFFFFFFF, false},
        {TDT_BSTR, true, 0, 0xFFFFFFFF, false},      {TDT_BSTR, true, 0, 0x40000000, false},
        {TdtFixed(65536), false, 0, 0x10000, false}, {TdtFixed(65536), false, 1, 0xFFFF, false},
        {TdtFixed(65536), false, 1, 3, true},        {TDT_BSTR, true, 0, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.rowType << " row " << c.row);
        auto* data = new CVecFile(std::vector<u8>(static_cast<size_t>(c.rows) * (c.rowType == TDT_BSTR ? 1 : 65536)));
        CTable* t = c.indexed ? CTable::Create(data, new CVecFile, c.rowType, TDT_BYTE, TRUE, 0, nullptr)
                              : new CTable(data, new CVecFile(IndexBytes(c.rows, 0, c.rowType, TDT_BYTE)));
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(t->IsIndexRead());
        auto* rec = new Recorder(t);
        const size_t before = data->data.size();
        EXPECT_EQ(t->SetNumber(c.row, 0, 7), c.written);
        if (c.written) {
            EXPECT_EQ(t->GetRowCount(), c.row + 1);
            EXPECT_EQ(rec->log.size(), c.row + 1 - c.rows);
            EXPECT_EQ(t->GetNumber(c.row, 0), 7);
        } else {
            EXPECT_EQ(t->GetRowCount(), c.rows);
            EXPECT_EQ(data->data.size(), before);
            EXPECT_TRUE(rec->log.empty());
        }
        delete t;
    }
}

TEST(TableLayouts, AColumnNoRowCouldHoldIsRefusedBeforeAnythingIsWritten)
{
    LangInit();
    // BYTE cells, one byte each: a BSTR row holds 255 of them, a FIXED 4
    // row 4; a DWSTR row's cells and its size field stay below 4 GB.
    struct Case {
        TDT rowType;
        u32 column;
        bool written;
    };
    const Case cases[] = {
        {TDT_BSTR, 254, true},         {TDT_BSTR, 255, false},        {TdtFixed(4), 3, true},
        {TdtFixed(4), 4, false},       {TDT_DWSTR, 0xFFFFFFFF, false}, {TDT_DWSTR, 0xFFFFFFFB, false},
        {TDT_BSTR, 0xFFFFFFFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.rowType << " column " << c.column);
        CTable* t = CTable::Create(new CVecFile, new CVecFile, c.rowType, TDT_BYTE, TRUE, 0, nullptr);
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(t->SetNumber(0, 0, 1));
        // Into the row there, then into a new one.
        for (u32 row : {0u, 1u}) {
            EXPECT_EQ(t->SetNumber(row, c.column, 7), c.written) << "row " << row;
            EXPECT_EQ(t->GetNumber(row, c.column), c.written ? 7 : 0);
            EXPECT_EQ(t->GetRowCount(), c.written ? row + 1 : 1u);
        }
        delete t;
    }
}

TEST(TableLayouts, ADeletedSearchLeavesTheList)
{
    LangInit();
    CTable* t = CTable::Create(new CVecFile, new CVecFile, TDT_BSTR, TDT_BSTR, TRUE, 0, nullptr);
    ASSERT_NE(t, nullptr);
    auto* a = new CTableSearch(t);
    auto* b = new CTableSearch(t);
    delete a;
    EXPECT_EQ(t->SetText(0, 0, "q", 1), 1);  // tells b only
    EXPECT_TRUE(b->IsChanged());
    b->ClearChanged();
    EXPECT_EQ(b->OnReserved1(0), 0u);
    delete t;  // deletes b
}

}  // namespace
