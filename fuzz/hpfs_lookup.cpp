// A pool file mounted from the engine configuration is a folder tree whose
// entries come from the file. Input: an "HPFS" or "POOL" file. Once the pool
// takes it, the whole tree is listed (to a depth), every listed name is
// looked up and every listed file read, and a few names that cannot be in
// it are refused; nothing reads outside a folder's entries.
#include <memory>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "srclib/files/bfhp.h"
#include "srclib/files/filepool.h"
#include "srclib/files/hpfs.h"

namespace {

void Walk(CHPFS& fs, const std::string& folder, int depth, int& budget)
{
    if (depth > 8 || budget <= 0)
        return;
    TFileFind find{};
    ERR err = fs.FindFirst(&find, folder.c_str());
    std::vector<std::string> folders;
    while (err == ERR_NOERR && --budget > 0) {
        const std::string path = folder + "/" + find.pName;
        if (find.dwAttrib & FA_DIRECTORY) {
            folders.push_back(path);
        } else if (fs.Exists(path.c_str())) {
            ERR openErr;
            std::unique_ptr<CFile> f(fs.Open(path.c_str(), FM_READ | FM_SHAREREAD, &openErr));
            if (f) {
                std::string bytes(f->GetSize() < 0x10000 ? f->GetSize() : 0x10000, '\0');
                u32 got = 0;
                f->Read(bytes.data(), static_cast<u32>(bytes.size()), &got);
                fuzz::Check(got <= bytes.size());
            }
        }
        err = fs.FindNext(&find);
    }
    fs.FindClose(&find);
    for (const std::string& sub : folders)
        Walk(fs, sub, depth + 1, budget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    CHandlePool* pool = nullptr;
    const bool opened = fuzz::OpenPoolInput(data, size, [&](CMemFile* f) {
        if (std::memcmp(data, "HPFS", 4) == 0) {
            auto* p = new CBFHP(nullptr, FALSE);
            if (p->Open(f) == ERR_NOERR)
                pool = p;
            else
                delete p;
        } else {
            auto* p = new CFileHandlePool;
            if (p->Load(f, nullptr, nullptr, FALSE) == ERR_NOERR)
                pool = new CCacheHandlePool(p);
            else
                delete p;
        }
        return pool != nullptr;
    });
    if (!opened)
        return 0;
    CHPFS fs(pool);
    int budget = 2000;
    Walk(fs, "", 0, budget);
    const std::string tooLong(300, 'n');
    fuzz::Check(!fs.Exists(tooLong.c_str()));
    fuzz::Check(fs.MakeDir("", tooLong.c_str()) != ERR_NOERR);
    for (const char* path : {"docs/long.txt", "A.TXT", "/docs/", "docs/missing/x", "\\"})
        fs.Exists(path);
    ERR err;
    delete fs.Open("docs/new.txt", FM_WRITE | FM_CREATE, &err);
    fs.Rename("docs", "moved");
    return 0;
}
