// A value base on a new handle-block file in memory, with the project's
// object cache, that a test can save, reopen from the saved bytes and look
// into.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/valuebase.h"
#include "srclib/bfhp.h"
#include "support/vecfile.h"

namespace vbtest {

class VBTest : public ::testing::Test {
protected:
    void SetUp() override { New(); }
    void TearDown() override
    {
        vb.reset();
        cache.reset();
    }

    static std::unique_ptr<CPtrCache> NewCache(u32 limit = 0x20000)
    {
        return std::make_unique<CPtrCache>(500, limit, limit, 16, CValueBase::ReleaseCacheEntry);
    }

    void New()
    {
        vb.reset();
        file = new testsupport::CVecFile;
        auto pool = std::make_unique<CBFHP>(nullptr, FALSE);
        ASSERT_EQ(pool->Create(file, 256, 0xFFFFFFFF), ERR_NOERR);
        std::unique_ptr<CHandlePool> storage(pool.release());
        ERR err;
        vb = CValueBase::Open(storage, cache.get(), &err);
        ASSERT_TRUE(vb) << ErrText(err);
    }

    // The file's bytes after a save.
    std::vector<u8> Saved()
    {
        EXPECT_EQ(vb->Save(), ERR_NOERR);
        return file->data;
    }

    // A value base on a file of these bytes; the reason when it is refused.
    ERR OpenBytes(std::vector<u8> bytes)
    {
        vb.reset();
        file = new testsupport::CVecFile(std::move(bytes));
        auto pool = std::make_unique<CBFHP>(nullptr, FALSE);
        ERR err = pool->Open(file);
        if (err != ERR_NOERR) {
            delete file;
            file = nullptr;
            return err;
        }
        std::unique_ptr<CHandlePool> storage(pool.release());
        vb = CValueBase::Open(storage, cache.get(), &err);
        if (!vb)
            file = nullptr;  // went with the refused storage
        return err;
    }

    // Saved, let go and opened again from the bytes.
    void Reopen() { ASSERT_EQ(OpenBytes(Saved()), ERR_NOERR); }

    CBFHP* Pool() const { return static_cast<CBFHP*>(vb->GetStorage()); }

    // A container under the path, released when the holder goes.
    struct Held {
        CValueBase* vb;
        CContainer* c;
        ~Held()
        {
            if (c)
                vb->ReleaseContainer(c);
        }
        CContainer* operator->() const { return c; }
        CVBContainer* vbc() const { return KindCast<CVBContainer>(c); }
    };
    Held At(const char* path) { return {vb.get(), vb->GetContainerByPath(path, 0)}; }

    // A new child container under the name in the container at the path.
    u32 AddContainer(const char* parentPath, const char* name)
    {
        const u32 h = vb->NewContainer();
        EXPECT_NE(h, 0u);
        EXPECT_EQ(vb->AddChild(h, vb->FindPath(parentPath, static_cast<u32>(std::strlen(parentPath)), 0), name),
                  ERR_NOERR);
        return h;
    }

    std::unique_ptr<CPtrCache> cache = NewCache();
    std::unique_ptr<CValueBase> vb;
    testsupport::CVecFile* file = nullptr;  // owned by the storage
};

// The buffer of a container as (name or "" for a free record, size) pairs.
inline std::vector<std::pair<std::string, u32>> Layout(CValueBase* vb, CVBContainer* c)
{
    std::vector<std::pair<std::string, u32>> out;
    const u8* b = c->GetBuffer();
    for (u32 off = 0; off < c->GetBufferSize(); off += 4 + ReadU16LE(b + off + 4)) {
        const u32 id = ReadU32LE(b + off);
        char name[64] = "";
        if (id)
            GetValueName(vb, id, name, sizeof name);
        out.push_back({name, ReadU16LE(b + off + 4)});
    }
    return out;
}

}  // namespace vbtest
