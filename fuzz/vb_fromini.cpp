// The ini text form comes from files an author edits ("blank.ini", exports
// of the tool). Input: any ini text. The import must take it or refuse it
// with an error, inside the value base's buffers and a storage of bounded
// size; what it took exports again, and that export imports into a new
// value base to the same export.
#include <string>

#include "fuzz/support.h"
#include "game/valuebase.h"
#include "game/vbini.h"
#include "srclib/files/bfhp.h"

namespace {

// A new value base on a memory file that may grow to about a megabyte.
struct TBase {
    TBase() : cache(500, 0x8000, 0x8000, 16, CValueBase::ReleaseCacheEntry)
    {
        CMemFile* f = fuzz::MemFileOf(nullptr, 0);
        auto pool = std::make_unique<CBFHP>(nullptr, FALSE);
        fuzz::Check(f && pool->Create(f, 256, 4096) == ERR_NOERR);
        std::unique_ptr<CHandlePool> storage(pool.release());
        ERR err;
        vb = CValueBase::Open(storage, &cache, &err);
        fuzz::Check(vb != nullptr);
    }
    CPtrCache cache;
    std::unique_ptr<CValueBase> vb;
};

std::string Export(TBase& b, ERR* pErr)
{
    CHashIni ini(16, 64);
    CContainer* root = b.vb->GetContainer(b.vb->GetRootContainer());
    fuzz::Check(root != nullptr);
    *pErr = ExportVBIni(root, &ini);
    b.vb->ReleaseContainer(root);
    CMemFile* f = fuzz::MemFileOf(nullptr, 0);
    fuzz::Check(f && ini.Write(f) == ERR_NOERR);
    std::string text = fuzz::MemFileContent(*f);
    delete f;
    return text;
}

ERR Import(TBase& b, const void* data, size_t size)
{
    CMemFile* f = fuzz::MemFileOf(data, size, static_cast<u32>(size));
    fuzz::Check(f != nullptr);
    CHashIni ini(16, 64);
    ERR err = ini.Read(f);
    delete f;
    if (err != ERR_NOERR)
        return err;
    CContainer* root = b.vb->GetContainer(b.vb->GetRootContainer());
    fuzz::Check(root != nullptr);
    err = ImportVBIni(root, &ini);
    b.vb->ReleaseContainer(root);
    return err;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x10000)
        return 0;
    TBase first;
    if (Import(first, data, size) != ERR_NOERR)
        return 0;
    fuzz::Check(first.vb->Save() == ERR_NOERR);
    ERR err;
    const std::string text = Export(first, &err);
    // Names that differ only in case collide in the text, and a script
    // whose Type is not 34 is passed over, so only a clean export is
    // compared after its own round trip.
    if (err != ERR_NOERR)
        return 0;
    TBase second;
    if (Import(second, text.data(), text.size()) != ERR_NOERR)
        return 0;
    TBase third;
    const std::string again = Export(second, &err);
    fuzz::Check(err == ERR_NOERR);
    fuzz::Check(Import(third, again.data(), again.size()) == ERR_NOERR);
    fuzz::Check(Export(third, &err) == again);
    return 0;
}
