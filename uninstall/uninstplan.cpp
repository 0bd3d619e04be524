#include "uninstall/uninstplan.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "install/playersdir.h"
#include "install/tokens.h"
#include "install/uninstentry.h"
#include "platform/hostfile.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/remover.h"
#include "platform/shell.h"
#include "uninstall/uninstall.h"
#include "uninstall/uninsttokens.h"

namespace {

// A name the file service would read as another: "." and "..", and names of
// dots and blanks only (it drops trailing dots and blanks, so "..." or ". ."
// would become an empty name or a step up).
bool NameKept(const std::string& name)
{
    if (name.find_first_not_of(". ") == std::string::npos)
        return false;
    if (name.back() == '.' || name.back() == ' ')
        return false;  // "Prod." names Prod: the names would not compare as the files do
    return name.find_first_of(":*?\"<>|") == std::string::npos;
}

void AddFolder(std::vector<TUninstParts>* out, const std::string& host)
{
    if (host.empty())
        return;
    TUninstParts parts;
    if (UninstSplitPath(PlatHostToWin(host).c_str(), &parts))
        out->push_back(parts);
}

// [DESTINATION] PLAYERS when it names a folder inside TARGET (a players'
// folder elsewhere is none the uninstaller keeps back for).
std::string ListedPlayers(CIniText* pIni, const TUninstParts& target)
{
    std::string players;
    TUninstParts parts;
    if (ReadIniValue(pIni, "DESTINATION", "PLAYERS", &players, 1023) != ERR_NOERR ||
        !UninstSplitPath(players.c_str(), &parts) || !UninstInside(parts, target, false))
        return std::string();
    return players;
}

// Where the installation's own Tool.ini puts the players' folder, when it
// lies inside TARGET.
std::string ToolIniPlayers(const std::string& target)
{
    std::string folder = target;
    UninstAddBackslash(&folder);
    CIniText tool;
    std::unique_ptr<CFile> f(g_pfnFileOpen((folder + "Tool.ini").c_str(), FM_READ | FM_SHAREREAD, nullptr));
    if (!f || tool.Load(f.get()) != ERR_NOERR)
        return std::string();
    const std::string players = PlayersFolder(&tool, folder);
    TUninstParts parts, targetParts;
    if (!UninstSplitPath(players.c_str(), &parts) || !UninstSplitPath(folder.c_str(), &targetParts) ||
        !UninstInside(parts, targetParts, false))
        return std::string();
    return players;
}

}  // namespace

bool UninstSplitPath(const char* pPath, TUninstParts* pParts)
{
    pParts->clear();
    if (!pPath)
        return false;
    TPlatNames n = PlatSplitNames(pPath);
    if (!n.drive || !n.rooted || !PlatIsSep(pPath[2]))
        return false;
    pParts->push_back(std::string(1, n.drive) + ":");
    for (auto& name : n.names) {
        if (!NameKept(name))
            return false;
        pParts->push_back(std::move(name));
    }
    return true;
}

bool UninstInside(const TUninstParts& inner, const TUninstParts& outer, bool orSame)
{
    if (inner.size() < outer.size() || (inner.size() == outer.size() && !orSame))
        return false;
    for (size_t i = 0; i < outer.size(); ++i)
        if (PlatFold(inner[i]) != PlatFold(outer[i]))
            return false;
    return true;
}

std::string UninstJoin(const TUninstParts& parts, size_t count)
{
    std::string s;
    for (size_t i = 0; i < count && i < parts.size(); ++i)
        s += parts[i] + "\\";
    if (count > 1 && !s.empty())
        s.pop_back();  // "C:\" for a root, "C:\a\b" below it
    return s;
}

TUninstFolders UninstMachineFolders()
{
    TUninstFolders f;
    // Where the folders are, made or not: a remover makes nothing.
    std::string windows = PlatWindowsFolder(nullptr, false);
    std::string system = PlatGetShellFolder(PlatShellFolder::System, false);
    AddFolder(&f.allowed, windows);
    AddFolder(&f.allowed, system);
    f.guarded = f.allowed;
    AddFolder(&f.guarded, PlatGetShellFolder(PlatShellFolder::Programs, false));
    AddFolder(&f.guarded, PlatGetShellFolder(PlatShellFolder::Desktop, false));
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        AddFolder(&f.guarded, home);
    std::string store = PlatRegistryStore();
    if (size_t slash = store.find_last_of('/'); slash != std::string::npos && slash > 0)
        AddFolder(&f.guarded, store.substr(0, slash));
    return f;
}

bool UninstGuarded(const TUninstParts& folder, const TUninstFolders& f)
{
    if (folder.size() <= 1)
        return true;  // a drive's root
    for (const auto& g : f.guarded)
        if (UninstInside(g, folder, true))
            return true;
    return false;
}

bool UninstIsLink(const std::string& path)
{
    // The name is taken as every removal takes it (the resolver's rule): the
    // exact spelling first, so "lnk" beside a folder "LNK" is the link.
    const size_t at = PlatLastNameAt(path.c_str(), path.size());
    CPlatHeldFolder folder;
    uint32_t err = folder.Hold(path.substr(0, at).c_str());
    if (err == PLATERR_ACCESS_DENIED)
        return true;  // a link above it
    return err == PLATERR_NONE && at < path.size() && folder.Look(path.substr(at)) == PlatEntry::Link;
}

ERR UninstBuildPlan(CIniText* pIni, const char* pIniFolder, const TUninstFolders& folders, TUninstLinkProbe probe,
                    TUninstPlan* pPlan)
{
    TUninstPlan& plan = *pPlan;
    plan = TUninstPlan();
    char value[1024];

    // TARGET: absolute, and the folder the list was read from.
    ERR err = pIni->GetString("DESTINATION", "TARGET", value, sizeof(value));
    TUninstParts iniFolder;
    if (err == ERR_NOERR) {
        plan.targetPath = value;
        bool same = UninstSplitPath(value, &plan.targetParts) && UninstSplitPath(pIniFolder, &iniFolder) &&
                    UninstInside(plan.targetParts, iniFolder, true) && plan.targetParts.size() == iniFolder.size();
        plan.target = same ? TUninstPlan::TARGET_OK : TUninstPlan::TARGET_BAD;
    } else {
        plan.target = err == BUFFERTOOSMALL ? TUninstPlan::TARGET_BAD : TUninstPlan::TARGET_MISSING;
    }
    const bool targetOk = plan.target == TUninstPlan::TARGET_OK;
    plan.treeAllowed = targetOk && !UninstGuarded(plan.targetParts, folders);

    std::vector<TUninstParts> allowed = folders.allowed;
    if (plan.treeAllowed)
        allowed.push_back(plan.targetParts);
    if (targetOk) {
        i32 made = 1;
        if (pIni->GetNumber("DESTINATION", "MADE", &made) != ERR_NOERR || made < 0)
            made = 1;
        // A list without the count is of an installation folder setup made.
        // One the parent had before (0) stays, and so does what the parent
        // keeps in it.
        plan.madeLevels = std::clamp<size_t>(static_cast<size_t>(made), 0, plan.targetParts.size() - 1);
        plan.players = ListedPlayers(pIni, plan.targetParts);
        plan.playersFromList = !plan.players.empty();
        if (!plan.playersFromList)
            plan.players = ToolIniPlayers(plan.targetPath);
    }

    std::unique_ptr<char[]> keys;
    if ((err = UninstGetEntryList(pIni, "FILES", &keys)) != ERR_NOERR)
        return err;
    for (const char* k = keys.get(); *k; k += std::strlen(k) + 1) {
        if (pIni->GetString("FILES", k, value, sizeof(value)) != ERR_NOERR || !*value)
            continue;
        TUninstParts parts;
        bool ok = std::strlen(value) < SCT_PATH_MAX && UninstSplitPath(value, &parts);
        bool folder = false;
        for (const auto& a : allowed)
            folder = folder || (ok && parts.size() == a.size() && UninstInside(parts, a, true));
        if (folder) {
            plan.folders.push_back(value);
            continue;
        }
        const TUninstParts* root = nullptr;
        for (const auto& a : allowed)
            if (ok && UninstInside(parts, a, false) && (!root || a.size() > root->size()))
                root = &a;
        ok = ok && root;
        // No folder between the allowed one and the file may be a link.
        for (size_t n = root ? root->size() + 1 : 0; ok && n < parts.size(); ++n)
            ok = !probe(UninstJoin(parts, n));
        if (ok && PathInFolder(value, plan.players)) {
            plan.playerFiles.push_back(value);
            continue;
        }
        (ok ? plan.files : plan.skipped).push_back(value);
        if (ok)
            plan.fileKeys.push_back(k);
    }
    ForEachIniValue(pIni, "FOLDERS", [&plan](const char*, const std::string& folder) {
        if (!folder.empty())
            plan.madeFolders.push_back(folder);
    });

    if (pIni->GetString("REGISTER", "KEYNAME", value, sizeof(value)) == ERR_NOERR && UninstallKeyValid(value)) {
        plan.hasKey = true;
        plan.keyName = value;
    }

    if ((err = UninstGetEntryList(pIni, "SHORTCUTS", &keys)) != ERR_NOERR)
        return err;
    for (const char* k = keys.get(); *k; k += std::strlen(k) + 1) {
        // A value of any length: a line is never cut.
        u32 size = 1024;
        std::unique_ptr<char[]> line;
        do {
            size *= 2;
            line.reset(new char[size]());
            err = pIni->GetString("SHORTCUTS", k, line.get(), size);
        } while (err == BUFFERTOOSMALL && size < (1u << 24));
        if (err != ERR_NOERR) {
            // Unread (or cut at the limit): no tokens of an earlier line may
            // name it, and only a cut text is there to show.
            UninstFreeTokens();
            if (err != BUFFERTOOSMALL)
                line[0] = 0;
        }
        TUninstShortcut s{};
        s.bValid = err == ERR_NOERR && UninstParseShortcut(line.get(), &s.sct) == 0 &&
                   ShortcutNameValid(s.sct.chDescr) && ShortcutGroupValid(s.sct.chGroup);
        if (!s.bValid)
            s.shownName = UninstTokenCount() >= 2 ? UninstToken(1) : line.get();
        plan.shortcuts.push_back(s);
    }
    UninstFreeTokens();
    return ERR_NOERR;
}
