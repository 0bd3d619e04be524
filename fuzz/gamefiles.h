// What the targets over the game's files need: a drive of their own that
// the host's file service reaches, and the script runtime with the game's
// own variable types, started once for the process.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz/support.h"
#include "game/valuebase.h"
#include "srclib/files/bfhp.h"
#include "script/runtime.h"
#include "srclib/files/winfile.h"

namespace fuzz {

// The game's script types that project variables take.
inline u32 GameTypes(CScriptRuntime* rt)
{
    rt->RegisterType("TInvItem", STYPE_TINVITEM, 8);
    rt->RegisterType("item", STYPE_ITEM, 4);
    return 1;
}

// The file layer over a sandbox drive C: (the current folder at its root)
// and the started script runtime.
class GameFiles {
public:
    explicit GameFiles(const char* tag) : drive(tag)
    {
        FSInit(5);
        WinFSInit();
        FSInitVolumes();
        static const ScriptRegistrar regs[] = {GameTypes};
        Check(g_ScriptRuntime.Start(regs, 1) == ERR_NOERR);
    }

    // The file at the root of C:, holding exactly these bytes.
    void Put(const char* name, const void* data, size_t size) const
    {
        std::ofstream(drive.c + "/" + name, std::ios::binary | std::ios::trunc)
            .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    SandboxDrive drive;
};

// A new, empty value base in memory (a pool file in a memory file) whose
// containers the cache keeps.
inline std::unique_ptr<CValueBase> MemoryValueBase(CPtrCache* cache)
{
    auto pool = std::make_unique<CBFHP>(nullptr, FALSE);
    CMemFile* file = CMemFile::CMemFile2(0, 0, 0x1000000, 4096, TRUE);
    Check(file && pool->Create(file, 256, 0xFFFFFFFF) == ERR_NOERR);
    std::unique_ptr<CHandlePool> storage(pool.release());
    ERR err;
    std::unique_ptr<CValueBase> vb = CValueBase::Open(storage, cache, &err);
    Check(vb != nullptr);
    return vb;
}

}  // namespace fuzz
