#include "srclib/files/productlock.h"

#include <cstring>
#include <memory>

namespace {

struct TProgramName {
    EProductProgram who;
    const char* name;
};
constexpr TProgramName kNames[] = {
    {EProductProgram::Game, "game"},
    {EProductProgram::Setup, "setup"},
    {EProductProgram::Uninstaller, "uninstaller"},
};

}  // namespace

CFile* OpenProductLock(const char* pPath, EProductProgram who, ERR* pErr)
{
    ERR err = ERR_NOERR;
    // Shared for reading only: a taker asks to write, so "exclusive" still
    // holds between takers, while a program kept out can read the name.
    CFile* lock = g_pfnFileOpen(pPath, FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE | FM_SHAREREAD, &err);
    if (pErr)
        *pErr = lock ? ERR_NOERR : (err ? err : ERR_FILE);
    if (!lock)
        return nullptr;
    for (const TProgramName& n : kNames)
        if (n.who == who) {
            u32 written = 0;
            // A name that cannot be written leaves the holder unknown; the
            // lock holds all the same.
            if (lock->Write(n.name, static_cast<u32>(std::strlen(n.name)), &written) == ERR_NOERR)
                lock->Flush();
        }
    return lock;
}

EProductProgram ProductLockHolder(const char* pPath)
{
    std::unique_ptr<CFile> f(g_pfnFileOpen(pPath, FM_READ | FM_SHAREREAD | FM_SHAREWRITE, nullptr));
    char text[16] = {};
    u32 got = 0;
    if (!f)
        return EProductProgram::Unknown;
    // A short file reads as far as it goes (the read then says it ended).
    f->Read(text, sizeof text - 1, &got);
    text[got < sizeof text ? got : 0] = 0;
    for (const TProgramName& n : kNames)
        if (std::strcmp(text, n.name) == 0)
            return n.who;
    return EProductProgram::Unknown;
}
