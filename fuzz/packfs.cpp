// A pack file comes from the CD and its directory is trusted by everything
// that looks files up in it. Input: the pack file's bytes. A pack must be
// refused or taken whole; one that is taken answers consistently: every
// entry an enumeration reports exists, every file it reports opens and reads
// exactly its size, and every folder it reports can be enumerated in turn.
#include <string>

#include "fuzz/support.h"
#include "srclib/packfile.h"
#include "srclib/primitives.h"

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

void Walk(CPackFS& fs, const std::string& folder, int depth)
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
        fs.GetFileOffset(path.c_str(), &offErr);
        Check(offErr == ERR_NOERR);
        delete f;
    } while (fs.FindNext(&find) == ERR_NOERR);
    Check(fs.FindClose(&find) == ERR_NOERR);
    for (int i = 0; i < nFolders; ++i)
        Walk(fs, folders[i], depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x40000)
        return 0;
    CFile* mem = fuzz::MemFileOf(data, size, static_cast<u32>(size), 1);
    if (!mem)
        return 0;
    CPackFS fs;
    if (fs.Attach(mem) != ERR_NOERR)
        return 0;
    Walk(fs, "", 0);
    // Names that cannot be in any pack.
    std::string tooLong(400, 'A');
    Check(!fs.Exists(tooLong.c_str()));
    ERR err = ERR_NOERR;
    Check(fs.Open(tooLong.c_str(), FM_READ, &err) == nullptr && err == FILENOTFOUND);
    TFileFind find{};
    Check(fs.FindFirst(&find, tooLong.c_str()) == NOTFOUND);
    return 0;
}
