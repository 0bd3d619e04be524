// What every fuzz target needs beside its own checks: a failed property
// traps (so libFuzzer and the corpus replay both stop on it with a stack),
// outside bytes are handed to the library as a memory file, the way a pack
// or a compressed file reaches it from the CD, or as a real file on a drive
// of the target's own.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/hostpath.h"
#include "srclib/files/memfile.h"

namespace fuzz {

// A property the target promises: trapping instead of an abort keeps the
// frame of the failed check on top for both drivers.
inline void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// A new movable block holding a copy of the input (one byte at least, as
// an empty block cannot be had); 0 when it cannot be allocated.
inline HMEM BlockOf(const void* data, size_t size)
{
    HMEM h = HAlloc(size ? static_cast<u32>(size) : 1);
    if (h && size) {
        std::memcpy(HLock(h), data, size);
        HUnlock(h);
    }
    return h;
}

// A memory file holding a copy of the input, growing by dwStep up to
// dwMaxSize when written (give the size itself for a read-only use). The
// caller owns the file; nullptr only when the block cannot be had.
inline CMemFile* MemFileOf(const void* data, size_t size, u32 dwMaxSize = 0xFFFFFFFF, u32 dwStep = 256)
{
    HMEM h = BlockOf(data, size);
    if (!h)
        return nullptr;
    return new CMemFile(h, static_cast<u32>(size), dwMaxSize, dwStep, TRUE);
}

// A pool file's bytes handed to open(file), which answers whether it took
// the file: a copy that may grow 64 KB past the input, so that a damaged
// block count cannot make it grow to gigabytes; deleted when refused. False
// for an input over 256 KB and for a refused one.
template <class Open>
bool OpenPoolInput(const void* data, size_t size, Open open)
{
    if (size > 0x40000)
        return false;
    CMemFile* f = MemFileOf(data, size, static_cast<u32>(size) + 0x10000);
    if (!f)
        return false;
    if (open(f))
        return true;
    delete f;
    return false;
}

// The whole content of a memory file, read without moving its position.
inline std::string MemFileContent(CMemFile& f)
{
    std::string out(f.GetSize(), '\0');
    if (!out.empty())
        Check(f.ReadAt(out.data(), 0, static_cast<u32>(out.size()), nullptr) == ERR_NOERR);
    return out;
}

// A temporary folder that stands in as drive C: (and only that: no Z:, so
// nothing else of the host can be named) for the life of the process, the
// current folder at its root. Targets that read through the host's file
// service make one on first use.
class SandboxDrive {
public:
    explicit SandboxDrive(const char* tag, const std::string& moreDrives = std::string())
    {
        std::string tmpl = std::string("/tmp/") + tag + "-XXXXXX";
        if (!mkdtemp(tmpl.data()))
            __builtin_trap();
        top = tmpl;
        c = top + "/c";
        std::filesystem::create_directories(c);
        table = "C=" + c + (moreDrives.empty() ? "" : ";" + moreDrives);
        Use();
        if (chdir(c.c_str()) != 0)
            __builtin_trap();
    }
    ~SandboxDrive() { std::filesystem::remove_all(top); }
    SandboxDrive(const SandboxDrive&) = delete;
    SandboxDrive& operator=(const SandboxDrive&) = delete;

    // Puts this drive table in force again (after a target tried another).
    void Use() const
    {
        setenv("PLAT_DRIVES", table.c_str(), 1);
        PlatReloadDrives();
    }

    std::string top;    // the temporary folder, with C: inside it
    std::string c;      // host folder of C:
    std::string table;  // PLAT_DRIVES
};

}  // namespace fuzz
