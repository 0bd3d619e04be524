// A project file comes from the CD or the author's disk: its root block,
// name table and every container block are read from it. Input: the
// file's bytes. The pool and the value base must refuse the file or open
// it; once open, a walk over the whole tree, paths, the typed readers, the
// ini export, changes and a save must stay inside the file's buffers and
// end.
#include <cstring>

#include "fuzz/support.h"
#include "game/valuebase.h"
#include "game/vbini.h"
#include "srclib/data/hashini.h"
#include "srclib/files/bfhp.h"

namespace {

class CountingWalker : public CVBWalker {
public:
    using CVBWalker::CVBWalker;
    int Visit(CContainer* c, const char* name, const TVBRecord* r) override
    {
        fuzz::Check(std::strlen(name) < 64 && r->Size() >= 4);
        c->GetString(name);
        return 1;
    }
    int Report(const TVBRecord*) override
    {
        fuzz::Check(std::strlen(GetPath()) < VB_PATH_MAX);
        return 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto pool = std::make_unique<CBFHP>(nullptr, FALSE);
    if (!fuzz::OpenPoolInput(data, size, [&](CMemFile* f) { return pool->Open(f) == ERR_NOERR; }))
        return 0;
    std::unique_ptr<CHandlePool> storage(pool.release());
    CPtrCache cache(500, 0x4000, 0x4000, 16, CValueBase::ReleaseCacheEntry);
    ERR err;
    std::unique_ptr<CValueBase> vb = CValueBase::Open(storage, &cache, &err);
    if (!vb)
        return 0;

    // A tree that shares sub-trees can hold more paths than any file has
    // bytes, so the walk is bounded by steps; each step must end.
    CountingWalker w(vb.get());
    w.SetPath("/", 1);
    for (int steps = 0; steps < 2000 && w.Walk() == ERR_NOERR; ++steps) {
    }
    for (const char* path : {"/World/", "/World/Hall", "/Templates/", "/a/b/c"})
        vb->FindPath(path, static_cast<u32>(std::strlen(path)), 0);

    if (CContainer* root = vb->GetContainer(vb->GetRootContainer())) {
        CHashIni ini(16, 64);
        ExportVBIni(root, &ini);
        root->GetLong("Count");
        root->SetByName("Count", TVBRecordBuf::Long(5));
        root->SetTypedByName("Count", VBT_STRING, "a text");
        root->RenameByName("World", "Old");
        root->RemoveByName("Old");
        vb->ReleaseContainer(root);
    }
    vb->Save();
    return 0;
}
