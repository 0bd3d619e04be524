// Reads any bytes as an ini text, writes it, and checks that the written
// text reads back to itself (as long as no written line passes the line
// limit, which would split it), and that lookups find what was read.
#include <cstdint>
#include <memory>
#include <string>

#include "srclib/data/hashini.h"
#include "fuzz/support.h"
#include "srclib/core/primitives.h"

namespace {

std::string WriteOut(CHashIni& ini)
{
    CMemFile f(0, 0, 0xFFFFFFFF, 0x400, TRUE);
    fuzz::Check(ini.Write(&f) == ERR_NOERR);
    return fuzz::MemFileContent(f);
}

void ReadIn(CHashIni& ini, const void* data, size_t size)
{
    std::unique_ptr<CMemFile> f(fuzz::MemFileOf(data, size, 0xFFFFFFFF, 0x400));
    fuzz::Check(f && ini.Read(f.get()) == ERR_NOERR);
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
            fuzz::Check(found && StrCmpI(ini.GetEntryName(found), key) == 0);
            i32 v;
            ini.GetInt(name, key, &v);
            u16 rect[4];
            ini.GetRect(name, key, rect);
            char buf[16];
            fuzz::Check(ini.GetStringCopy(name, key, buf, sizeof buf) == ERR_NOERR && !buf[sizeof buf - 1]);
        }
    }

    std::string first = WriteOut(ini);
    CHashIni again(3, 5);
    ReadIn(again, first.data(), first.size());
    std::string second = WriteOut(again);
    fuzz::Check(!LinesFit(first) || first == second);
    return 0;
}
