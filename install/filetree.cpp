#include "install/filetree.h"

#include "platform/hostfile.h"
#include "platform/remover.h"
#include "srclib/files/replacefile.h"
#include "srclib/core/primitives.h"
#include "srclib/files/winfile.h"

#include <string>
#include <vector>

namespace {

// A path taken apart: what names the start ("C:\", "\", "C:" or nothing for
// the current folder) and the names below it.
struct TSplitPath {
    std::string head;
    std::vector<std::string> names;

    // The path of the first n names.
    std::string Join(size_t n) const
    {
        std::string s = head;
        for (size_t i = 0; i < n; ++i) {
            if (i > 0)
                s += '\\';
            s += names[i];
        }
        return s;
    }
};

// False for "." and ".." names: they could turn a folder into its parent or
// the drive root behind the caller's back, so the removers take none. With
// absolute, false too for a path without drive and root ("C:\...").
bool SplitPath(const char* pPath, TSplitPath* out, bool absolute = false)
{
    TPlatNames n = PlatSplitNames(pPath);
    if (absolute && !(n.drive && n.rooted))
        return false;
    if (n.drive)
        out->head.assign({n.drive, ':'});
    if (n.rooted)
        out->head += '\\';
    for (const auto& name : n.names)
        if (name == "." || name == "..")
            return false;
    out->names = std::move(n.names);
    return true;
}

ERR FromPlat(uint32_t err) { return FSMapSysError(err, ACCESSDENIED); }

// Holds the folder of an absolute path's last name, which *pName gets.
ERR HoldParent(const char* pPath, CPlatHeldFolder* pParent, std::string* pName)
{
    TSplitPath sp;
    if (!pPath || !SplitPath(pPath, &sp, true) || sp.names.empty())
        return BADPARAMS;
    *pName = sp.names.back();
    return FromPlat(pParent->Hold(sp.Join(sp.names.size() - 1).c_str()));
}

}  // namespace

ERR MakePath(const char* pPath, std::vector<std::string>* pMade)
{
    if (!pPath)
        return BADPARAMS;
    TSplitPath sp;
    if (!SplitPath(pPath, &sp))
        return BADPARAMS;
    for (size_t i = 0; i < sp.names.size(); ++i) {
        ERR err = g_pfnMakeDir(sp.Join(i).c_str(), sp.names[i].c_str());
        if (err == ERR_NOERR && pMade)
            pMade->push_back(sp.Join(i + 1));
        else if (err != ERR_NOERR && err != ALREADYEXISTS && err != FILEEXIST)
            return err;
    }
    return ERR_NOERR;
}

namespace {

// A folder of that path is there.
bool FolderThere(const std::string& path)
{
    TPlatFindData data;
    PLATFIND find = PlatFindFirst(path.c_str(), &data);
    if (!find)
        return false;
    PlatFindClose(find);
    return (data.attrib & PLAT_ATTR_DIRECTORY) != 0;
}

std::string Child(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

// The number of leading names of the path that are folders there.
size_t FoldersThere(const TSplitPath& sp)
{
    size_t n = 0;
    while (n < sp.names.size() && FolderThere(sp.Join(n + 1)))
        ++n;
    return n;
}

}  // namespace

std::vector<std::string> MissingFolders(const char* pPath)
{
    std::vector<std::string> missing;
    TSplitPath sp;
    if (!pPath || !SplitPath(pPath, &sp))
        return missing;
    for (size_t n = FoldersThere(sp); n < sp.names.size(); ++n)
        missing.push_back(sp.Join(n + 1));
    return missing;
}

ERR MakePathWithFile(const char* pPath, const char* pName, const std::function<ERR(const std::string&)>& write)
{
    TSplitPath sp;
    if (!pPath || !pName || !SplitPath(pPath, &sp))
        return BADPARAMS;
    const size_t there = FoldersThere(sp);
    if (there == sp.names.size())
        return write(Child(sp.Join(there), pName));
    const std::string parent = sp.Join(there);
    const std::string partName = sp.names[there] + FS_TEMP_SUFFIX;
    const std::string part = Child(parent, partName);
    DeleteTree(part.c_str());
    ERR err = g_pfnMakeDir(parent.c_str(), partName.c_str());
    std::string inner = part;
    for (size_t n = there + 1; err == ERR_NOERR && n < sp.names.size(); ++n) {
        err = g_pfnMakeDir(inner.c_str(), sp.names[n].c_str());
        inner = Child(inner, sp.names[n]);
    }
    if (err == ERR_NOERR)
        err = write(Child(inner, pName));
    if (err == ERR_NOERR)
        err = g_pfnFileRename(part.c_str(), sp.Join(there + 1).c_str());
    if (err != ERR_NOERR)
        DeleteTree(part.c_str());
    return err;
}

std::string PartFolderFile(const char* pPath, const char* pName)
{
    TSplitPath sp;
    if (!pPath || !pName || !SplitPath(pPath, &sp))
        return std::string();
    const size_t there = FoldersThere(sp);
    if (there == sp.names.size())
        return std::string();
    std::string inner = Child(sp.Join(there), sp.names[there] + FS_TEMP_SUFFIX);
    for (size_t n = there + 1; n < sp.names.size(); ++n)
        inner = Child(inner, sp.names[n]);
    return Child(inner, pName);
}

ERR DeleteTree(const char* pFolder)
{
    CPlatHeldFolder parent;
    std::string name;
    if (ERR err = HoldParent(pFolder, &parent, &name))
        return err;
    uint32_t err = parent.RemoveTree(name);
    return err == PLATERR_FILE_NOT_FOUND ? PATHNOTFOUND : FromPlat(err);
}

ERR DeleteHeldFile(const char* pPath)
{
    CPlatHeldFolder parent;
    std::string name;
    if (ERR err = HoldParent(pPath, &parent, &name))
        return err;
    return FromPlat(parent.RemoveFile(name));
}

ERR RemoveEmptyFolder(const char* pFolder)
{
    TSplitPath sp;
    if (!pFolder || !SplitPath(pFolder, &sp, true) || sp.names.empty())
        return BADPARAMS;
    CPlatHeldFolder folder;
    if (uint32_t err = folder.Hold(pFolder))
        return FromPlat(err);
    // Every folder above it stays.
    return FromPlat(folder.RemoveEmptyUp(folder.Depth() - 1));
}

ERR RemoveEmptyParents(const char* pPath, const char* pStop)
{
    if (!pPath)
        return BADPARAMS;
    TSplitPath sp;
    if (!SplitPath(pPath, &sp, true))
        return BADPARAMS;
    size_t kept = 0;  // names of the folders that stay
    if (pStop) {
        TSplitPath stop;
        if (!SplitPath(pStop, &stop) || StrCmpI(stop.head.c_str(), sp.head.c_str()) != 0 ||
            stop.names.size() >= sp.names.size())
            return BADPARAMS;
        for (size_t i = 0; i < stop.names.size(); ++i)
            if (StrCmpI(stop.names[i].c_str(), sp.names[i].c_str()) != 0)
                return BADPARAMS;
        kept = stop.names.size();
    }
    if (sp.names.size() < 2)
        return ERR_NOERR;  // held by the drive's root (or the current folder)
    // The folders that are missing already count as removed: the walk starts
    // at the deepest one there.
    CPlatHeldFolder folder;
    if (uint32_t err = folder.Hold(sp.Join(sp.names.size() - 1).c_str(), true))
        return FromPlat(err);
    return FromPlat(folder.RemoveEmptyUp(kept));
}
