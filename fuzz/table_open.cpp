// Opens a table on fuzzed index and data files (a u32 length of the index,
// the index, then the data), reads every cell it shows, changes it, and
// checks that when every change was made the files open again to the same
// rows.
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/support.h"
#include "srclib/core/random.h"
#include "srclib/data/table.h"

namespace {

constexpr u32 kMaxRows = 64;
constexpr u32 kMaxCells = 40;

void ReadAll(CTable& t, u32 dataSize)
{
    const u32 rows = t.GetRowCount() < kMaxRows ? t.GetRowCount() : kMaxRows;
    for (u32 r = 0; r < rows; ++r) {
        const u32 cells = t.GetCellCount(r);
        for (u32 c = 0; c < cells && c < kMaxCells; ++c) {
            const u32 size = t.GetCellSize(r, c);
            fuzz::Check(size <= dataSize);
            char buf[64];
            const i32 n = t.GetText(r, c, buf, sizeof buf);
            fuzz::Check(n >= 0 && n <= static_cast<i32>(sizeof buf));
            t.GetNumber(r, c);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 16))
        return 0;
    static bool lang = (LangInit(), true);
    (void)lang;
    u32 indexSize = ReadU32LE(data);
    if (indexSize > size - 4)
        indexSize = static_cast<u32>(size - 4);
    const uint8_t* index = data + 4;
    const uint8_t* rest = index + indexSize;
    const size_t dataSize = size - 4 - indexSize;

    CMemFile* dataFile = fuzz::MemFileOf(rest, dataSize, 1u << 22);
    CMemFile* indexFile = fuzz::MemFileOf(index, indexSize, 1u << 22);
    if (!dataFile || !indexFile) {
        delete dataFile;
        delete indexFile;
        return 0;
    }
    auto table = std::make_unique<CTable>(dataFile, indexFile);
    if (!table->IsIndexRead()) {
        fuzz::Check(table->GetRowCount() == 0);
        fuzz::Check(table->SetText(0, 0, "x", 1) == 0);
        // Nothing was written back.
        fuzz::Check(fuzz::MemFileContent(*indexFile) == std::string(reinterpret_cast<const char*>(index), indexSize));
        return 0;
    }
    // A row of more fixed columns than the input has bytes can only come
    // from the appends below, and walking it costs its size again for every
    // row before it: such tables are changed but not read through.
    const bool wide = TdtKind(table->GetRowType()) == TDT_FIXEDCOLS && TdtSize(table->GetRowType()) > (1u << 12);
    if (!wide)
        ReadAll(*table, dataFile->GetSize());

    // Each change answers whether it was made; when all were, the index
    // written after each of them must open again to the table's rows.
    bool all = true;
    auto rows = [&] { return table->GetRowCount(); };
    all &= table->SetText(0, 0, "fuzz", 4) == 4;
    all &= table->SetNumber(rows() / 2, 1, 12345) != 0;
    all &= table->SetText(rows() / 3, 2, "a longer text that makes its row move", 0xFFFFFFFF) == 37;
    if (rows())
        all &= table->DeleteRow(rows() / 4) != 0;
    all &= table->InsertRow(0) != 0;
    all &= table->SetText(rows() + 1, 3, "past the end", 0xFFFFFFFF) == 12;
    if (!wide)
        ReadAll(*table, dataFile->GetSize());

    // The index is written after every change: the files as they are now
    // open again to the same number of rows.
    const std::string d = fuzz::MemFileContent(*dataFile), i = fuzz::MemFileContent(*indexFile);
    const u32 after = table->GetRowCount();
    table.reset();
    if (all) {
        CTable again(fuzz::MemFileOf(d.data(), d.size(), 1u << 22), fuzz::MemFileOf(i.data(), i.size(), 1u << 22));
        fuzz::Check(again.IsIndexRead() && again.GetRowCount() == after);
    }
    return 0;
}
