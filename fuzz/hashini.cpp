// Reads any bytes as an ini text, writes it, and checks that the written
// text reads back to itself (as long as no written line passes the line
// limit, which would split it), and that lookups find what was read.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "srclib/hashini.h"
#include "srclib/memfile.h"
#include "srclib/primitives.h"

namespace {

std::string WriteOut(CHashIni& ini)
{
    CMemFile f(0, 0, 0xFFFFFFFF, 0x400, TRUE);
    if (ini.Write(&f))
        std::abort();
    std::string out(f.GetSize(), '\0');
    if (!out.empty() && f.ReadAt(out.data(), 0, f.GetSize(), nullptr))
        std::abort();
    return out;
}

void ReadIn(CHashIni& ini, const void* data, size_t size)
{
    CMemFile f(0, 0, 0xFFFFFFFF, 0x400, TRUE);
    if (size && f.Write(data, static_cast<u32>(size), nullptr))
        std::abort();
    f.Seek(0, 0);
    if (ini.Read(&f))
        std::abort();
}

bool LinesFit(const std::string& text)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        if (end - start > HASHINI_LINE_MAX)
            return false;
        start = end + 2;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    CHashIni ini(7, 31);
    ReadIn(ini, data, size);

    // Every keyed entry of the last section of each name is found by name.
    for (THashIniSection* s = ini.GetFirstSection(); s; s = ini.GetNextSection(s)) {
        const char* name = ini.GetSectionName(s);
        if (ini.FindSection(name) != s)
            continue;
        for (THashIniEntry* e = ini.GetFirstEntry(s); e; e = ini.GetNextEntry(e)) {
            const char* key = ini.GetEntryName(e);
            if (!*key)
                continue;
            THashIniEntry* found = ini.FindEntry(name, key);
            if (!found || StrCmpI(ini.GetEntryName(found), key) != 0)
                std::abort();
            i32 v;
            ini.GetInt(name, key, &v);
            u16 rect[4];
            ini.GetRect(name, key, rect);
            char buf[16];
            if (ini.GetStringCopy(name, key, buf, sizeof buf) || buf[sizeof buf - 1])
                std::abort();
        }
    }

    std::string first = WriteOut(ini);
    CHashIni again(3, 5);
    ReadIn(again, first.data(), first.size());
    std::string second = WriteOut(again);
    if (LinesFit(first) && first != second)
        std::abort();
    return 0;
}
