#include "install/filetree.h"

#include "srclib/primitives.h"

#include <string>
#include <vector>

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

bool IsDotName(const char* name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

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
// the drive root behind the caller's back, so the removers take none.
bool SplitPath(const char* pPath, TSplitPath* out)
{
    const char* p = pPath;
    if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':') {
        out->head.assign(p, 2);
        p += 2;
    }
    if (IsSep(*p)) {
        out->head += '\\';
        while (IsSep(*p))
            ++p;
    }
    while (*p) {
        const char* start = p;
        while (*p && !IsSep(*p))
            ++p;
        std::string name(start, static_cast<size_t>(p - start));
        if (name == "." || name == "..")
            return false;
        out->names.push_back(std::move(name));
        while (IsSep(*p))
            ++p;
    }
    return true;
}

// The attributes of the entry called name in folder, as an enumeration shows
// them (the exact spelling first, as the file service resolves names, else
// the first that differs only in case); false when there is none.
bool EntryAttrib(const std::string& folder, const std::string& name, u32* pAttrib)
{
    TFileFind find{};
    if (g_pfnFindFirst(&find, folder.c_str()) != ERR_NOERR)
        return false;
    bool found = false;
    do {
        if (StrCmp(find.pName, name.c_str()) == 0) {
            *pAttrib = find.dwAttrib;
            found = true;
            break;
        }
        if (!found && StrCmpI(find.pName, name.c_str()) == 0) {
            *pAttrib = find.dwAttrib;
            found = true;
        }
    } while (g_pfnFindNext(&find) == ERR_NOERR);
    g_pfnFindClose(&find);
    return found;
}

// The index of the first of the first n names that is a link, or n.
size_t FirstLink(const TSplitPath& sp, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        u32 attrib = 0;
        if (EntryAttrib(sp.Join(i), sp.names[i], &attrib) && (attrib & FA_REPARSE))
            return i;
    }
    return n;
}

std::string JoinName(const std::string& folder, const char* name)
{
    std::string s = folder;
    if (!s.empty() && !IsSep(s.back()) && s.back() != ':')
        s += '\\';
    return s + name;
}

// The contents of a folder that is known to be reached without a link.
ERR DeleteContents(const std::string& folder)
{
    TFileFind find{};
    ERR last = g_pfnFindFirst(&find, folder.c_str());
    if (last != ERR_NOERR)
        return last == NOMOREFILES || last == FILENOTFOUND ? ERR_NOERR : last;
    // The file service lists a snapshot, so removing entries while walking
    // it skips none.
    do {
        if (IsDotName(find.pName))
            continue;
        const std::string path = JoinName(folder, find.pName);
        ERR err = ERR_NOERR;
        if (find.dwAttrib & FA_REPARSE) {
            err = g_pfnFileDelete(path.c_str());  // the link, never what it leads to
        } else if (find.dwAttrib & FA_DIRECTORY) {
            err = DeleteContents(path);
            ERR errDir = g_pfnRemoveDir(folder.c_str(), find.pName);
            if (errDir != ERR_NOERR)
                err = errDir;
        } else if (find.dwAttrib & (FA_ARCHIVE | FA_NORMAL)) {
            err = g_pfnFileDelete(path.c_str());
        }
        if (err != ERR_NOERR)
            last = err;
    } while (g_pfnFindNext(&find) == ERR_NOERR);
    g_pfnFindClose(&find);
    return last;
}

}  // namespace

ERR MakePath(const char* pPath)
{
    if (!pPath)
        return BADPARAMS;
    TSplitPath sp;
    if (!SplitPath(pPath, &sp))
        return BADPARAMS;
    for (size_t i = 0; i < sp.names.size(); ++i) {
        ERR err = g_pfnMakeDir(sp.Join(i).c_str(), sp.names[i].c_str());
        if (err != ERR_NOERR && err != ALREADYEXISTS && err != FILEEXIST)
            return err;
    }
    return ERR_NOERR;
}

ERR DeleteTree(const char* pFolder)
{
    if (!pFolder)
        return BADPARAMS;
    TSplitPath sp;
    if (!SplitPath(pFolder, &sp) || sp.names.empty())
        return BADPARAMS;
    const size_t last = sp.names.size() - 1;
    if (FirstLink(sp, last) != last)
        return ACCESSDENIED;
    const std::string parent = sp.Join(last);
    u32 attrib = 0;
    if (!EntryAttrib(parent, sp.names[last], &attrib))
        return PATHNOTFOUND;
    const std::string folder = sp.Join(sp.names.size());
    if (attrib & FA_REPARSE)
        return g_pfnFileDelete(folder.c_str());
    if (!(attrib & FA_DIRECTORY))
        return PATHNOTFOUND;
    ERR err = DeleteContents(folder);
    ERR errDir = g_pfnRemoveDir(parent.c_str(), sp.names[last].c_str());
    return errDir != ERR_NOERR ? errDir : err;
}

ERR RemoveEmptyParents(const char* pPath, const char* pStop)
{
    if (!pPath)
        return BADPARAMS;
    TSplitPath sp;
    if (!SplitPath(pPath, &sp))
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
    const size_t folders = sp.names.size() - 1;
    if (FirstLink(sp, folders) != folders)
        return ACCESSDENIED;
    ERR last = ERR_NOERR;
    for (size_t n = folders; n > kept; --n) {
        ERR err = g_pfnRemoveDir(sp.Join(n - 1).c_str(), sp.names[n - 1].c_str());
        if (err != ERR_NOERR)
            last = err;
    }
    return last;
}
