// Imports fuzzed delimited text into a table (the first byte chooses the
// delimiter and merging) and exports it; for tab-separated text it checks
// that the export imports again to the same cells.
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/support.h"
#include "srclib/core/random.h"
#include "srclib/data/tabletext.h"

namespace {

std::unique_ptr<CTable> NewTable()
{
    // Text rows of wide text cells, with a number and a fixed column among them.
    const TColumnDescr descr[] = {{2, TDT_DWORD}, {4, TdtFixed(3)}};
    CMemFile* data = new CMemFile(0, 0, 1u << 22, 0x400, TRUE);
    CMemFile* index = new CMemFile(0, 0, 1u << 22, 0x400, TRUE);
    return std::unique_ptr<CTable>(CTable::Create(data, index, TDT_DWSTR, TDT_WSTR, TRUE, 2, descr));
}

std::string Export(CTable& t)
{
    CMemFile out(0, 0, 0xFFFFFFFF, 0x400, TRUE);
    fuzz::Check(TableExportText(&t, &out, '\t'));
    return fuzz::MemFileContent(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 16))
        return 0;
    static bool lang = (LangInit(), true);
    (void)lang;
    const u8 mode = data[0];
    const u8 delimiter = (mode & 3) == 0 ? '\t' : (mode & 3) == 1 ? ',' : (mode & 3) == 2 ? ';' : '\r';
    const char* text = reinterpret_cast<const char*>(data + 1);
    const u32 length = static_cast<u32>(size - 1);

    auto table = NewTable();
    fuzz::Check(table && table->IsIndexRead());
    u32 ends = 0;
    for (u32 i = 0; i < length; ++i)
        ends += text[i] == '\r' || text[i] == '\n';
    if (!TableImportText(text, length, table.get(), delimiter, mode & 4, nullptr))
        return 0;
    fuzz::Check(table->GetRowCount() <= ends + 1);

    // What was exported imports again to the same text, unless a cell holds
    // the tab that the export separates with.
    if (delimiter != '\t')
        return 0;
    const std::string once = Export(*table);
    auto second = NewTable();
    fuzz::Check(TableImportText(once.data(), static_cast<u32>(once.size()), second.get(), '\t', FALSE, nullptr));
    fuzz::Check(Export(*second) == once);
    return 0;
}
