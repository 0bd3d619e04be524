#include "install/shortcut.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/hostfile.h"
#include "platform/shell.h"

namespace {

// The shell folders as the module shows them: the Windows form with a
// closing backslash where a drive reaches the folder, else the host path
// with a closing '/' (links are host files, made wherever the folders lie).
char g_chProgram[SCT_PATH_MAX];
u32 g_dwProgramLen = 0;
char g_chDesktop[SCT_PATH_MAX];
u32 g_dwDesktopLen = 0;
BOOL g_bInit = FALSE;
// The group of the last ShortcutMakeGroup below Programs ("" for Programs).
std::string g_group;

const char* SkipLeadingSeps(const char* p)
{
    while (PlatIsSep(*p))
        ++p;
    return p;
}

// The shell folder with a closing separator; false when it has no place or
// does not fit.
bool ShownFolder(PlatShellFolder which, char* out, u32* len)
{
    std::string host = PlatGetShellFolder(which, false);
    if (host.empty())
        return false;
    std::string shown = PlatHostToWin(host);
    if (shown.size() >= 3 && shown[1] == ':') {
        if (shown.back() != '\\')
            shown += '\\';
    } else {
        shown = host + "/";
    }
    if (shown.size() >= SCT_PATH_MAX)
        return false;
    std::memcpy(out, shown.c_str(), shown.size() + 1);
    *len = static_cast<u32>(shown.size());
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
    if (!PlatIsSep(g.back()))
        g += '\\';
    *out = g;
    return g_dwProgramLen + g.size() < SCT_PATH_MAX;
}

bool Fits(const char* folder, const std::string& rest) { return std::strlen(folder) + rest.size() < SCT_PATH_MAX; }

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
    for (const auto& name : PlatSplitNames(pGroup).names)
        if (name == "..")
            return FALSE;
    return TRUE;
}

u32 ShortcutInit()
{
    g_bInit = ShownFolder(PlatShellFolder::Programs, g_chProgram, &g_dwProgramLen) &&
              ShownFolder(PlatShellFolder::Desktop, g_chDesktop, &g_dwDesktopLen);
    g_group.clear();
    return g_bInit ? 0 : SCT_FAILED;
}

u32 ShortcutDone()
{
    if (!g_bInit)
        return SCT_FAILED;
    g_bInit = FALSE;
    PlatTouchPrograms();
    return 0;
}

u32 ShortcutMakeGroup(const char* pGroup)
{
    g_group.clear();
    if (!g_bInit || !pGroup || !*SkipLeadingSeps(pGroup))
        return SCT_FAILED;
    std::string group;
    if (!GroupPath(pGroup, &group))
        return SCT_FAILED;
    uint32_t err = PlatMakeShellGroup(group);
    if (err != PLATERR_NONE && err != PLATERR_ALREADY_EXISTS)
        return SCT_FAILED;
    g_group = group;
    return err == PLATERR_NONE ? 0 : SCT_FAILED;
}

u32 ShortcutRemoveGroup(const char* pGroup, BOOL bParents)
{
    std::string group;
    if (!g_bInit || !GroupPath(pGroup, &group))
        return SCT_FAILED;
    return PlatRemoveShellGroup(group, bParents != FALSE) ? TRUE : FALSE;
}

u32 ShortcutRemoveGroupKeeping(const char* pGroup, u32 nKept)
{
    std::string group;
    if (!g_bInit || !GroupPath(pGroup, &group))
        return SCT_FAILED;
    return PlatRemoveShellGroup(group, true, nKept) ? TRUE : FALSE;
}

u32 ShortcutGroupFoldersThere(const char* pGroup)
{
    std::string group;
    if (!g_bInit || !GroupPath(pGroup, &group))
        return 0;
    return static_cast<u32>(PlatShellGroupFoldersThere(group));
}

u32 ShortcutCreate(const TShortcut* pSct)
{
    if (!g_bInit || !ShortcutNameValid(pSct->chDescr))
        return SCT_FAILED;
    const std::string file = std::string(pSct->chDescr) + SCT_LINK_EXT;
    const bool desktop = pSct->dwDesktop != 0;
    if (!Fits(desktop ? g_chDesktop : g_chProgram, (desktop ? std::string() : g_group) + file))
        return SCT_FAILED;
    TPlatLink link;
    // The link name is also its description; a launcher's Name already shows
    // it, and a Comment equal to the Name is flagged by launcher checkers.
    link.name = pSct->chDescr;
    link.target = pSct->chPath;
    link.arguments = pSct->chArgs;
    link.workDir = pSct->chWorkDir;
    link.icon = pSct->chIcon;
    uint32_t err = PlatCreateShellLink(desktop ? PlatShellFolder::Desktop : PlatShellFolder::Programs, g_group, file,
                                       link, desktop);
    // Why, for whoever says that the link was not made.
    if (err != PLATERR_NONE)
        PlatSetLastError(err);
    return err == PLATERR_NONE ? 0 : SCT_FAILED;
}

BOOL ShortcutDelete(const TShortcut* pSct)
{
    if (!g_bInit || !ShortcutNameValid(pSct->chDescr))
        return FALSE;
    const std::string file = std::string(pSct->chDescr) + SCT_LINK_EXT;
    if (pSct->dwDesktop)
        PlatDeleteShellLink(PlatShellFolder::Desktop, std::string(), file);
    std::string group;
    if (*SkipLeadingSeps(pSct->chGroup) && !GroupPath(pSct->chGroup, &group))
        return FALSE;
    return Fits(g_chProgram, group + file) &&
           PlatDeleteShellLink(PlatShellFolder::Programs, group, file) == PLATERR_NONE;
}

u32 ShortcutListGroups(char* pBuf, u32 dwSize)
{
    if (!g_bInit || dwSize == 0)
        return SCT_FAILED;
    std::vector<std::string> names;
    if (PlatListShellGroups(&names) != PLATERR_NONE) {
        pBuf[0] = 0;
        return SCT_FAILED;
    }
    std::sort(names.begin(), names.end(), PlatNameLess);
    u32 used = 0;
    u32 result = 0;
    for (const auto& n : names) {
        u32 len = static_cast<u32>(n.size()) + 1;
        if (used + len + 1 > dwSize) {
            result = SCT_NOROOM;
            break;
        }
        std::memcpy(pBuf + used, n.c_str(), len);
        used += len;
    }
    pBuf[used] = 0;
    return result;
}

std::string ShortcutLinkPath(const TShortcut* pSct)
{
    const std::string file = std::string(pSct->chDescr) + SCT_LINK_EXT;
    if (pSct->dwDesktop)
        return g_chDesktop + file;
    // The group below Programs, spelled as Programs is shown.
    std::string group = g_group;
    if (g_dwProgramLen > 0 && g_chProgram[g_dwProgramLen - 1] == '/')
        std::replace(group.begin(), group.end(), '\\', '/');
    return g_chProgram + group + file;
}
