// The word games over word tables of any content: the input's first four
// bytes choose the seed, the columns, the kind and level and the flags; the
// rest, split at its first 0 byte, is the tab-separated text of the words
// table and of the weights and groups table. Whatever the cells hold
// (numbers of any size and sign, partner numbers that are no row, empty
// words), every answer names rows of the table, five different entries for
// TSChooseWords, pairs of different rows for ParChooseWords and two rows
// apart from the first one's partner for ThChooseWords.
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "game/tableset.h"
#include "game/wordgame.h"
#include "srclib/data/tabletext.h"

namespace {

std::unique_ptr<CTable> TableOf(const char* text, u32 length)
{
    CMemFile* data = new CMemFile(0, 0, 1u << 22, 0x400, TRUE);
    CMemFile* index = new CMemFile(0, 0, 1u << 22, 0x400, TRUE);
    std::unique_ptr<CTable> t(CTable::Create(data, index, TDT_WSTR, TDT_WSTR, TRUE, 0, nullptr));
    fuzz::Check(t && t->IsIndexRead());
    TableImportText(text, length, t.get(), '\t', FALSE, nullptr);
    return t;
}

std::vector<u32> Numbers(const std::string& text)
{
    std::vector<u32> out;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        fuzz::Check(!item.empty() && item.find_first_not_of("0123456789") == std::string::npos);
        out.push_back(static_cast<u32>(std::stoul(item)));
        at = comma + 1;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 14))
        return 0;
    static bool lang = (LangInit(), true);
    (void)lang;
    const char* text = reinterpret_cast<const char*>(data + 4);
    const u32 length = static_cast<u32>(size - 4);
    const void* zero = std::memchr(text, 0, length);
    const u32 first = zero ? static_cast<u32>(static_cast<const char*>(zero) - text) : length;
    auto words = TableOf(text, first);
    auto other = first < length ? TableOf(text + first + 1, length - first - 1) : TableOf("", 0);
    const u32 rows = words->GetRowCount();

    CRandCRT rnd;
    rnd.Seed(data[0]);
    std::string out;
    if (TSChooseWords(words.get(), other.get(), data[1], rnd, &out)) {
        const std::vector<u32> n = Numbers(out);
        fuzz::Check(n.size() == 5);
        for (u32 r : n)
            fuzz::Check(r < rows);
    }

    const i32 kind = data[2] % 7, level = data[2] / 7 % 9;
    if (ParChooseWords(words.get(), kind, level, rnd, &out)) {
        fuzz::Check(kind >= 1 && kind <= 5 && level >= 1 && level <= 7);
        const std::vector<u32> n = Numbers(out);
        std::set<u32> distinct;
        for (size_t k = 0; k < n.size(); k += kind == 1 ? 2 : 1) {
            fuzz::Check(n[k] < rows && (kind != 1 || (k + 1 < n.size() && n[k + 1] == n[k])));
            distinct.insert(n[k]);
        }
        fuzz::Check(distinct.size() == (kind == 1 ? n.size() / 2 : n.size()));
        fuzz::Check(distinct.size() <= (level <= 4 ? 8u : 10u) / (kind == 1 ? 2 : 1));
    }

    // The include text is the words table's first cell, the exclude text
    // its second, so that some words take part.
    const std::string include = TableCellText(words.get(), 0, 0, 255), exclude = TableCellText(words.get(), 0, 1, 255);
    if (ThChooseWords(other.get(), words.get(), include.c_str(), data[3] & 4 ? exclude.c_str() : nullptr, data[3] & 1,
                      data[3] & 2, rnd, &out)) {
        const std::vector<u32> n = Numbers(out);
        fuzz::Check(n.size() == 2 && n[0] != n[1] && n[0] < rows && n[1] < rows && n[0] < 52 && n[1] < 52);
        fuzz::Check(static_cast<i32>(n[1]) != other->GetNumber(n[0], 3));
    }
    return 0;
}
