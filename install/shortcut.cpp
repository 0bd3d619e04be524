#include "install/shortcut.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/hostfile.h"
#include "platform/shell.h"

namespace {

char g_chProgram[SCT_PATH_MAX];
u32 g_dwProgramLen = 0;
char g_chDesktop[SCT_PATH_MAX];
u32 g_dwDesktopLen = 0;
BOOL g_bInit = FALSE;
// The folder of the last ShortcutMakeGroup, with a closing backslash.
std::string g_group;

bool IsSep(char c) { return c == '\\' || c == '/'; }

const char* SkipLeadingSeps(const char* p)
{
    while (IsSep(*p))
        ++p;
    return p;
}

// The shell folder in Windows form with a closing backslash; false when it
// lies outside every drive or does not fit.
bool WinFolder(PlatShellFolder which, char* out, u32* len)
{
    std::string host = PlatGetShellFolder(which, false);
    if (host.empty())
        return false;
    std::string win = PlatHostToWin(host);
    if (win.size() < 3 || win[1] != ':')
        return false;
    if (win.back() != '\\')
        win += '\\';
    if (win.size() >= SCT_PATH_MAX)
        return false;
    std::memcpy(out, win.c_str(), win.size() + 1);
    *len = static_cast<u32>(win.size());
    return true;
}

// The group as a path below Programs ending with '\', or false.
bool GroupPath(const char* pGroup, std::string* out)
{
    if (!pGroup || !ShortcutGroupValid(pGroup))
        return false;
    std::string g = SkipLeadingSeps(pGroup);
    if (g.empty())
        return false;
    if (!IsSep(g.back()))
        g += '\\';
    *out = std::string(g_chProgram) + g;
    return out->size() < SCT_PATH_MAX;
}

bool Fits(const std::string& path) { return path.size() < SCT_PATH_MAX; }

}  // namespace

BOOL ShortcutNameValid(const char* pName)
{
    if (!pName || !*pName || !std::strcmp(pName, ".") || !std::strcmp(pName, ".."))
        return FALSE;
    return std::strpbrk(pName, "\\/:") == nullptr;
}

BOOL ShortcutGroupValid(const char* pGroup)
{
    if (!pGroup || std::strchr(pGroup, ':'))
        return FALSE;
    const char* p = SkipLeadingSeps(pGroup);
    while (*p) {
        const char* end = p;
        while (*end && !IsSep(*end))
            ++end;
        if (end - p == 2 && p[0] == '.' && p[1] == '.')
            return FALSE;
        p = *end ? end + 1 : end;
    }
    return TRUE;
}

u32 ShortcutInit()
{
    g_bInit = WinFolder(PlatShellFolder::Programs, g_chProgram, &g_dwProgramLen) &&
              WinFolder(PlatShellFolder::Desktop, g_chDesktop, &g_dwDesktopLen);
    g_group = g_bInit ? g_chProgram : "";
    return g_bInit ? 0 : SCT_FAILED;
}

u32 ShortcutDone()
{
    if (!g_bInit)
        return SCT_FAILED;
    g_bInit = FALSE;
    for (int n = 1; n < 100000; ++n) {
        char dir[SCT_PATH_MAX + 16];
        std::snprintf(dir, sizeof(dir), "%sd%d", g_chProgram, n);
        if (PlatCreateDir(dir)) {
            PlatRemoveDir(dir);
            break;
        }
        if (PlatGetLastError() != PLATERR_ALREADY_EXISTS && PlatGetLastError() != PLATERR_FILE_EXISTS)
            break;  // no Programs folder yet: nothing to look at again
    }
    return 0;
}

u32 ShortcutMakeGroup(const char* pGroup)
{
    g_group = g_chProgram;
    if (!g_bInit || !pGroup || !*SkipLeadingSeps(pGroup))
        return SCT_FAILED;
    std::string full;
    if (!GroupPath(pGroup, &full) || PlatGetShellFolder(PlatShellFolder::Programs, true).empty())
        return SCT_FAILED;
    bool made = false;
    for (size_t i = g_dwProgramLen; i < full.size(); ++i)
        if (IsSep(full[i]) && !IsSep(full[i - 1]))
            made = PlatCreateDir(full.substr(0, i).c_str());
    g_group = full;
    return made ? 0 : SCT_FAILED;
}

u32 ShortcutRemoveGroup(const char* pGroup, BOOL bParents)
{
    std::string full;
    if (!g_bInit || !GroupPath(pGroup, &full))
        return SCT_FAILED;
    // Drop the closing backslash (and doubled ones), then walk up to Programs.
    while (full.size() > g_dwProgramLen && IsSep(full.back()))
        full.pop_back();
    bool removed = PlatRemoveDir(full.c_str());
    bool first = true;
    while (bParents) {
        if (!first && !PlatRemoveDir(full.c_str()))
            break;
        first = false;
        size_t sep = full.find_last_of("\\/");
        if (sep == std::string::npos || sep < g_dwProgramLen)
            break;
        full.resize(sep);
        while (full.size() > g_dwProgramLen && IsSep(full.back()))
            full.pop_back();
        if (full.size() <= g_dwProgramLen)
            break;
    }
    return removed ? TRUE : FALSE;
}

u32 ShortcutCreate(const TShortcut* pSct)
{
    if (!g_bInit || !ShortcutNameValid(pSct->chDescr))
        return SCT_FAILED;
    std::string folder = g_group;
    if (pSct->dwDesktop) {
        if (PlatGetShellFolder(PlatShellFolder::Desktop, true).empty())
            return SCT_FAILED;
        folder = g_chDesktop;
    }
    std::string file = folder + pSct->chDescr + SCT_LINK_EXT;
    if (!Fits(file))
        return SCT_FAILED;
    TPlatLink link;
    // The link name is also its description; a launcher's Name already shows
    // it, and a Comment equal to the Name is flagged by launcher checkers.
    link.name = pSct->chDescr;
    link.target = pSct->chPath;
    link.arguments = pSct->chArgs;
    link.workDir = pSct->chWorkDir;
    link.icon = pSct->chIcon;
    return PlatCreateLink(file.c_str(), link, pSct->dwDesktop != 0) == PLATERR_NONE ? 0 : SCT_FAILED;
}

BOOL ShortcutDelete(const TShortcut* pSct)
{
    if (!g_bInit || !ShortcutNameValid(pSct->chDescr))
        return FALSE;
    std::string name = std::string(pSct->chDescr) + SCT_LINK_EXT;
    if (pSct->dwDesktop)
        PlatDeleteFile((g_chDesktop + name).c_str());
    std::string group;
    if (*SkipLeadingSeps(pSct->chGroup)) {
        if (!GroupPath(pSct->chGroup, &group))
            return FALSE;
    } else {
        group = g_chProgram;
    }
    std::string file = group + name;
    return Fits(file) && PlatDeleteFile(file.c_str());
}

u32 ShortcutListGroups(char* pBuf, u32 dwSize)
{
    if (!g_bInit || dwSize == 0)
        return SCT_FAILED;
    u32 used = 0;
    TPlatFindData fd;
    std::string pattern = std::string(g_chProgram) + "*.*";
    PLATFIND h = PlatFindFirst(pattern.c_str(), &fd);
    if (!h && PlatGetLastError() != PLATERR_PATH_NOT_FOUND && PlatGetLastError() != PLATERR_FILE_NOT_FOUND)
        return SCT_FAILED;
    u32 result = 0;
    for (bool more = h != nullptr; more; more = PlatFindNext(h, &fd)) {
        if (fd.attrib != PLAT_ATTR_DIRECTORY || fd.name[0] == '.')
            continue;
        u32 len = static_cast<u32>(std::strlen(fd.name)) + 1;
        if (used + len + 1 > dwSize) {
            result = SCT_NOROOM;
            break;
        }
        std::memcpy(pBuf + used, fd.name, len);
        used += len;
    }
    if (h)
        PlatFindClose(h);
    pBuf[used] = 0;
    return result;
}
