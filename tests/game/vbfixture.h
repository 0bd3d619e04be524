// A value base on a new handle-block file in memory, with the project's
// object cache, that a test can save, reopen from the saved bytes and look
// into.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/valuebase.h"
#include "srclib/files/bfhp.h"
#include "support/runprog.h"
#include "support/vecfile.h"

namespace vbtest {

// A container of the value base, released when the holder goes.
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

    using Held = vbtest::Held;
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

namespace detail {
inline std::string Hex(const u8* p, u32 n)
{
    std::string hex;
    for (u32 i = 0; i < n; ++i) {
        char x[3];
        std::snprintf(x, sizeof x, "%02x", p[i]);
        hex += x;
    }
    return hex;
}
inline std::string HexText(const char* s) { return s ? Hex(reinterpret_cast<const u8*>(s), std::strlen(s)) : ""; }
}  // namespace detail

// The value base as tests/data/valuebase/vbdump.py dumps a project file:
// "names <count> next <id>", then depth first from the root, each
// container's records in order and then each child's "refs" line and its
// own records.
inline std::string DumpTree(CValueBase* vb)
{
    std::string out =
        "names " + std::to_string(vb->GetNames()->GetCount()) + " next " + std::to_string(vb->GetNextId()) + "\n";
    std::function<void(u32, const std::string&)> dumpTree = [&](u32 h, const std::string& path) {
        CContainer* c = vb->GetContainer(h);
        if (!c) {
            out += path + "/\t<no container>\n";
            return;
        }
        TVBRecord* r = nullptr;
        u32 id;
        std::vector<std::pair<std::string, u32>> children;
        while (c->Next(&r, &id) == ERR_NOERR) {
            char name[64] = "";
            GetValueName(vb, id, name, sizeof name);
            const std::string p = path + "/" + name;
            const u8* d = r->Payload();
            char line[512];
            switch (r->Type()) {
            case VBT_CONTAINER:
                std::snprintf(line, sizeof line, "container");
                children.push_back({p, r->Handle()});
                break;
            case VBT_LONG: std::snprintf(line, sizeof line, "long %d", ReadI32LE(d)); break;
            case VBT_STRING:
                std::snprintf(line, sizeof line, "str %s", detail::HexText(reinterpret_cast<const char*>(d)).c_str());
                break;
            case VBT_POINT: std::snprintf(line, sizeof line, "point %d %d", ReadI16LE(d), ReadI16LE(d + 2)); break;
            case VBT_RECT:
                std::snprintf(line, sizeof line, "rect %d %d %d %d", ReadI16LE(d), ReadI16LE(d + 2), ReadI16LE(d + 4),
                              ReadI16LE(d + 6));
                break;
            case VBT_SCRIPT: {
                const char* text = static_cast<const char*>(vb->LockBlock(r->Handle()));
                std::snprintf(line, sizeof line, "script %s code=%u", detail::HexText(text).c_str(),
                              ReadU32LE(d + 4));
                vb->ReleaseBlock(text);
                break;
            }
            default:
                std::snprintf(line, sizeof line, "other %u %s", r->Type(), detail::Hex(d, r->PayloadSize()).c_str());
            }
            out += p + "\t" + line + "\n";
        }
        vb->ReleaseContainer(c);
        for (auto& [p, child] : children) {
            CContainer* cc = vb->GetContainer(child);
            out += p + "/\trefs " + std::to_string(cc ? cc->GetRefCount() : 0) + "\n";
            if (cc)
                vb->ReleaseContainer(cc);
            dumpTree(child, p);
        }
    };
    dumpTree(vb->GetRootContainer(), "");
    return out;
}

// What the python reader dumps of the project file (host path), written
// through the file dumpPath.
inline std::string PythonDump(const std::string& project, const std::string& dumpPath)
{
    const std::string script = std::string(TEST_DATA_DIR) + "/valuebase/vbdump.py";
    EXPECT_EQ(testsupport::RunProgram({"python3", script, project}, {}, 60000, dumpPath), 0)
        << "python3 is needed (scripts/test.sh installs it): " << script;
    std::ifstream in(dumpPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace vbtest
