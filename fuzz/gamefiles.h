// What the targets over the game's files need: a drive of their own that
// the host's file service reaches, and the script runtime with the game's
// own variable types, started once for the process.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz/support.h"
#include "script/runtime.h"
#include "srclib/winfile.h"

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

}  // namespace fuzz
