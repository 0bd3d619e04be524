// The arrays of a savegame come from a file of the player's folder, so any
// ini text may reach LoadArrays. Input: the text. The load must end with
// every array sound (a known type, a count of 1 to 65535, its elements in
// an arena block of its own, every set string live) and must give back
// every block when the arrays are freed. Saved and loaded again, the arrays
// must come back the same (in reverse order), as long as their names stay
// apart in the ini form: sections and keys there ignore the case of A-Z,
// so names that differ only in it, or that name the list section itself,
// share one section.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "game/scriptarrays.h"
#include "script/scriptstr.h"
#include "srclib/core/primitives.h"

namespace {

struct Array {
    std::string name;
    u32 type;
    u16 count;
    std::vector<std::string> elements;
    bool operator==(const Array&) const = default;
};

// The arrays newest first, each checked on the way.
std::vector<Array> Arrays()
{
    std::vector<Array> out;
    for (const TScriptArray* a = FirstArray(); a; a = a->m_pNext) {
        fuzz::Check(a->GetName() && FindArray(a->GetName()) == a);
        fuzz::Check(a->m_nType == ARRTYPE_INT || a->m_nType == ARRTYPE_STR || a->m_nType == ARRTYPE_TPOINT ||
                    a->m_nType == ARRTYPE_TRECT);
        fuzz::Check(a->m_wCount >= 1);
        fuzz::Check(ScriptArena()->GetKind(a->m_refData) == AK_ARRAY);
        fuzz::Check(ScriptArena()->GetBlockSize(a->m_refData) >= a->m_wCount * a->ElementSize() + ARRAY_SPARE_BYTES);
        Array r{a->GetName(), a->m_nType, a->m_wCount, {}};
        for (u32 i = 0; i < a->m_wCount; ++i) {
            if (a->m_nType == ARRTYPE_STR) {
                const SRef s = a->GetStr(i);
                fuzz::Check(s == ReadU32LE(a->Element(i)) && (!s || ScriptStrCount(s) == 1));
                r.elements.push_back(s ? std::string("s") + ScriptStrText(s) : "-");
            } else {
                r.elements.emplace_back(reinterpret_cast<const char*>(a->Element(i)), a->ElementSize());
            }
        }
        out.push_back(std::move(r));
    }
    return out;
}

// Names that keep a section of their own in the ini form.
bool NamesApart(const std::vector<Array>& arrays)
{
    for (size_t i = 0; i < arrays.size(); ++i) {
        const char* name = arrays[i].name.c_str();
        if (StrCmpI(name, "Arrays") == 0 || std::strpbrk(name, "[]"))
            return false;
        for (size_t j = i + 1; j < arrays.size(); ++j)
            if (StrCmpI(name, arrays[j].name.c_str()) == 0)
                return false;
    }
    return true;
}

void ReadIn(CHashIni& ini, const void* data, size_t size)
{
    std::unique_ptr<CMemFile> f(fuzz::MemFileOf(data, size, 0xFFFFFFFF, 0x400));
    fuzz::Check(f && ini.Read(f.get()) == ERR_NOERR);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A few dozen arrays of the largest count already take tens of MB.
    if (size > 0x2000)
        return 0;
    const u32 blocks = ScriptArena()->GetHeapBlocks();
    {
        CHashIni ini(10, 20);
        ReadIn(ini, data, size);
        LoadArrays(&ini);
    }
    const std::vector<Array> first = Arrays();

    if (NamesApart(first)) {
        CHashIni saved(10, 20);
        fuzz::Check(SaveArrays(&saved) == ERR_NOERR);
        CMemFile text(0, 0, 0xFFFFFFFF, 0x1000, TRUE);
        fuzz::Check(saved.Write(&text) == ERR_NOERR);
        const std::string bytes = fuzz::MemFileContent(text);
        CHashIni back(10, 20);
        ReadIn(back, bytes.data(), bytes.size());
        LoadArrays(&back);
        const std::vector<Array> second = Arrays();
        fuzz::Check(std::equal(second.begin(), second.end(), first.rbegin(), first.rend()));
    }
    FreeAllArrays();
    fuzz::Check(ScriptArena()->GetHeapBlocks() == blocks);
    return 0;
}
