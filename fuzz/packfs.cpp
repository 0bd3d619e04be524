// A pack file comes from the CD and its directory is trusted by everything
// that looks files up in it. Input: the pack file's bytes. A pack must be
// refused or taken whole; one that is taken answers consistently: every
// entry an enumeration reports exists, every file it reports opens and reads
// exactly its size, those bytes are the pack's own at the entry's
// GetFileOffset, and every folder it reports can be enumerated in turn. The
// pack is read from memory and from a real file (positioned reads on the
// system handle); both give the same answers.
#include <fstream>
#include <string>

#include "fuzz/support.h"
#include "srclib/core/primitives.h"
#include "srclib/files/packfile.h"
#include "srclib/files/winfile.h"

using fuzz::Check;

namespace {

// A word that lookups can reach: they upper-case a path and turn '/' into
// '\\', so a pack's lower-case names are listed but never found.
bool Reachable(const std::string& path)
{
    for (char c : path)
        if ((c >= 'a' && c <= 'z') || c == '/')
            return false;
    return true;
}

void Walk(CPackFS& fs, const std::string& pack, const std::string& folder, int depth)
{
    Check(depth <= 256);  // every level adds a character to a word of at most 255
    TFileFind find{};
    ERR err = fs.FindFirst(&find, folder.c_str());
    if (err != ERR_NOERR) {
        Check(find.pData == nullptr);
        return;
    }
    std::string folders[8];
    int nFolders = 0;
    do {
        const std::string name = find.pName;
        const std::string path = folder + name;
        Check(name.find('\\') == std::string::npos);
        if (find.dwAttrib & FA_DIRECTORY) {
            Check(name.size() <= PACK_MAXFOLDERNAME);
            Check(!Reachable(path) || fs.Exists(path.c_str()));
            if (nFolders < 8)
                folders[nFolders++] = path + "\\";
            continue;
        }
        Check(find.dwAttrib == FA_READONLY);
        if (!Reachable(path))
            continue;
        Check(fs.Exists(path.c_str()));
        ERR openErr = ERR_UNKNOWN;
        CFile* f = fs.Open(path.c_str(), FM_READ, &openErr);
        Check(f && openErr == ERR_NOERR);
        std::string bytes(f->GetSize(), '\0');
        u32 got = 0;
        Check(f->Read(bytes.data(), static_cast<u32>(bytes.size()), &got) == (bytes.empty() ? ERR_EOF : ERR_NOERR));
        Check(got == bytes.size());
        ERR offErr = ERR_UNKNOWN;
        const u32 offset = fs.GetFileOffset(path.c_str(), &offErr);
        Check(offErr == ERR_NOERR);
        Check(static_cast<u64>(offset) + bytes.size() <= pack.size());
        Check(pack.compare(offset, bytes.size(), bytes) == 0);
        delete f;
    } while (fs.FindNext(&find) == ERR_NOERR);
    Check(fs.FindClose(&find) == ERR_NOERR);
    for (int i = 0; i < nFolders; ++i)
        Walk(fs, pack, folders[i], depth + 1);
}

// The host's file service on a drive of the target's own, set up once.
struct HostFiles {
    fuzz::SandboxDrive drive{"mbfuzzpack"};
    HostFiles()
    {
        FSInit(8);
        Check(WinFSInit() == ERR_NOERR);
    }
};

void CheckPack(CFile* file, const std::string& pack, ERR* attached)
{
    CPackFS fs;
    *attached = fs.Attach(file);
    if (*attached != ERR_NOERR)
        return;
    Walk(fs, pack, "", 0);
    // Names that cannot be in any pack.
    std::string tooLong(400, 'A');
    Check(!fs.Exists(tooLong.c_str()));
    ERR err = ERR_NOERR;
    Check(fs.Open(tooLong.c_str(), FM_READ, &err) == nullptr && err == FILENOTFOUND);
    TFileFind find{};
    Check(fs.FindFirst(&find, tooLong.c_str()) == NOTFOUND);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x40000)
        return 0;
    static HostFiles host;
    const std::string pack(reinterpret_cast<const char*>(data), size);
    CFile* mem = fuzz::MemFileOf(data, size, static_cast<u32>(size), 1);
    if (!mem)
        return 0;
    ERR fromMemory = ERR_NOERR, fromFile = ERR_NOERR;
    CheckPack(mem, pack, &fromMemory);

    std::ofstream(host.drive.c + "/pack.bin", std::ios::binary | std::ios::trunc) << pack;
    ERR err = ERR_NOERR;
    CFile* real = g_pfnFileOpen("C:\\pack.bin", FM_READ | FM_SHAREREAD, &err);
    Check(real != nullptr);
    CheckPack(real, pack, &fromFile);
    Check(fromFile == fromMemory);
    return 0;
}
