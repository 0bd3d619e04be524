// Script sources and the files they include are typed by authors: the
// preprocessor must take any main source and any included files without
// fault, end every run (the main source's end or errors), never write past
// the token buffer and never let one of its internal results out. The input
// is split at NUL bytes: the first byte chooses the token buffer's size, the
// first part is the main source, the others are the files "1", "2", ... of
// an include folder "inc" held in memory.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "script/preproc.h"
#include "tests/script/tokentable.h"

namespace {

std::vector<std::string> g_files;

// Serves "<n>" and "inc\<n>" (either separator) from memory.
CFile* OpenInMemory(const char* pPath, u16, ERR* pErr)
{
    std::string path(pPath);
    if (path.rfind("inc\\", 0) == 0 || path.rfind("inc/", 0) == 0)
        path = path.substr(4);
    for (size_t i = 0; i < g_files.size(); ++i)
        if (path == std::to_string(i + 1)) {
            const std::string& f = g_files[i];
            CMemFile* m = fuzz::MemFileOf(f.data(), f.size(), static_cast<u32>(f.size()));
            if (m)
                return m;
        }
    if (pErr)
        *pErr = FILENOTFOUND;
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0x20000)
        return 0;
    const u32 bufSize = data[0] < 0xC0 ? 300 : data[0] - 0xC0;
    const std::string all(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t end = all.find('\0', start);
        parts.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    g_files.assign(parts.begin() + 1, parts.end());
    const PFNFILEOPEN oldOpen = g_pfnFileOpen;
    g_pfnFileOpen = OpenInMemory;

    CMemFile* main = fuzz::MemFileOf(parts[0].data(), parts[0].size(), static_cast<u32>(parts[0].size()));
    if (main) {
        auto* pp = new CScriptPreprocessor(scripttest::PreprocTokenTable().data(), main, TRUE, "inc");
        fuzz::Check(pp->IsReady());
        std::vector<u8> buf(bufSize + 1);
        BOOL ended = FALSE;
        for (size_t i = 0; i < 8 * size + 64 && !ended; ++i) {
            buf[bufSize] = 0xCC;
            const LexResult r = pp->NextToken(buf.data(), bufSize);
            fuzz::Check(buf[bufSize] == 0xCC);
            fuzz::Check(r != 1 && r != 0x8A00015 && (r < 0x8A00101 || r > 0x8A00103));
            fuzz::Check(pp->GetSourceCount() >= 1 && pp->GetSourceCount() <= CScriptPreprocessor::MAX_SOURCES);
            ended = r == LexErr(ERR_EOF);
        }
        delete pp;
    }
    g_pfnFileOpen = oldOpen;
    g_files.clear();
    return 0;
}
