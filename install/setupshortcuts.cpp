// The shortcuts an installation makes (install.ini's Shortcuts.<platform>)
// and their lines in zuninst.ini's [SHORTCUTS], which the uninstaller reads
// back to remove them; the programs it starts at its end
// (LaunchApplications.<platform>).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "install/msgwnd.h"
#include "install/runjournal.h"
#include "install/runprog.h"
#include "install/setupapp.h"
#include "install/setuputil.h"
#include "install/setupwhy.h"
#include "install/shortcut.h"
#include "install/tokens.h"
#include "install/uninstentry.h"
#include "platform/endsignal.h"
#include "platform/hostpath.h"
#include "platform/registry.h"
#include "srclib/core/primitives.h"
#include "srclib/files/winfile.h"

namespace {

// A text of at most 255 characters into a record's field.
bool Put(char (&field)[256], const std::string& text)
{
    if (text.size() > 255)
        return false;
    std::memcpy(field, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

bool CSetupApp::FormatShortcutLine(const TShortcut& sct, std::string* pLine)
{
    const char* texts[] = {sct.chArgs, sct.chDescr, sct.chIcon, sct.chPath, sct.chWorkDir, sct.chGroup, sct.chSpare};
    // Each field is one quoted token: a quote inside would split it.
    for (const char* t : texts)
        if (StrChr(t, '"'))
            return false;
    auto text = [](const char* t) { return std::string("\"") + (*t ? t : "0") + "\""; };
    auto num = [](i64 n) { return "\"" + std::to_string(n) + "\""; };
    *pLine = text(sct.chArgs) + " " + text(sct.chDescr) + " " + text(sct.chIcon) + " " + num(sct.wIconIndex) + " " +
             text(sct.chPath) + " " + text(sct.chWorkDir) + " " + text(sct.chGroup) + " " + text(sct.chSpare) + " " +
             num(static_cast<i32>(sct.dwSpare)) + " " + num(static_cast<i32>(sct.dwDesktop));
    return true;
}

u32 CSetupApp::CreateShortcuts()
{
    const std::string section = std::string("Shortcuts.") + GetPlatform();
    std::unique_ptr<char[]> keys;
    if (GetSectionKeys(m_pIni.get(), section.c_str(), &keys) != ERR_NOERR || !keys)
        return 0;
    // Every group is measured before the first link makes a folder of it.
    PlannedShortcutLines();
    u32 n = 0;
    for (const char* key = keys.get(); *key; key += StrLen(key) + 1) {
        if (StrCmp(key, "DEFGROUP") == 0)
            continue;
        // A line that makes no link has said why, and costs the user only
        // that link: the installation goes on with the others.
        if (CreateShortcut(section.c_str(), key, n++) == SETUP_CANCEL || PlatEndSignal())
            return SETUP_CANCEL;
    }
    return 0;
}

bool CSetupApp::PlanShortcut(const char* pSection, const char* pKey, TShortcut* pSct, u32* pdwError, bool bMaking)
{
    auto refuse = [pdwError, bMaking](u32 id, TMsgArgs args) {
        if (bMaking)
            ShowSetupMessage(id, args);
        *pdwError = id;
        return false;
    };
    *pdwError = 0;
    std::string value;
    if (ReadIniValue(m_pIni.get(), pSection, pKey, &value, 255) != ERR_NOERR)
        return refuse(ERR_MISSSEC, {pSection, pKey});
    std::string entry;
    u32 cd = 0;
    if (u32 r = FindCDFileEntry(m_pIni.get(), pKey, &entry, &cd, bMaking)) {
        *pdwError = r;
        return false;
    }
    CTokens file(entry.c_str());
    std::string target;
    if (file.Count() < 2 || !ResolveDestPath(file[1], &target))
        return false;
    if (!target.empty() && target.back() == '\\')
        target += SplitPathName(file[0], false);
    if (bMaking) {
        // Only installed files get a shortcut; the line of one that is not
        // installed (a component not chosen) is not read.
        std::unique_ptr<CFile> f(g_pfnFileOpen(target.c_str(), FM_READ | FM_SHAREREAD, nullptr));
        if (!f)
            return false;
    }
    CTokens t(value.c_str());
    std::string workDir;
    std::string group = m_chGroup;
    bool ok = t.Count() >= 4 && (!*t[1] || StrCmp(t[1], "0") == 0 || ResolveDestPath(t[1], &workDir));
    if (ok && StrCmp(t[2], "0") != 0)
        group += std::string("\\") + t[2];
    std::memset(pSct, 0, sizeof *pSct);
    ok = ok && Put(pSct->chDescr, t[0]) && Put(pSct->chPath, target) && Put(pSct->chWorkDir, workDir) &&
         Put(pSct->chGroup, group) && Put(pSct->chArgs, StrCmp(t[3], "0") != 0 ? t[3] : "");
    if (!ok)
        return refuse(ERR_INVALIDFORMAT, {value, pSection, pKey});
    pSct->dwDesktop = StrCmp(t[4], "1") == 0 ? 1 : 0;
    pSct->dwSpare = GroupFoldersBefore(pSct->chGroup);
    return true;
}

u32 CSetupApp::GroupFoldersBefore(const char* pGroup)
{
    const std::string key = PlatFold(pGroup);
    auto it = m_GroupsBefore.find(key);
    if (it != m_GroupsBefore.end())
        return it->second;
    // Asked first before any link is made (the planned list), so a folder
    // this run makes is never counted as the parent's.
    u32 before = ShortcutGroupFoldersThere(pGroup);
    // Folders an earlier installation made are no more the parent's for
    // being there now: its line says how many were there before it.
    if (m_pPreviousList)
        ForEachIniValue(m_pPreviousList.get(), "SHORTCUTS", [&](const char*, const std::string& line) {
            CTokens t(line.c_str());
            u32 earlier = 0;
            if (t.Count() >= 9 && PlatFold(t[6]) == key && ParseU32(t[8], &earlier))
                before = std::min(before, earlier);
        });
    m_GroupsBefore[key] = before;
    return before;
}

std::vector<std::string> CSetupApp::PlannedShortcutLines()
{
    std::vector<std::string> lines;
    const std::string section = std::string("Shortcuts.") + GetPlatform();
    std::unique_ptr<char[]> keys;
    if (m_chGroup.empty() || GetSectionKeys(m_pIni.get(), section.c_str(), &keys) != ERR_NOERR || !keys)
        return lines;
    for (const char* key = keys.get(); *key; key += StrLen(key) + 1) {
        TShortcut sct;
        u32 error = 0;
        std::string line;
        // A shortcut install.ini describes wrongly is reported when it is made.
        if (StrCmp(key, "DEFGROUP") != 0 && PlanShortcut(section.c_str(), key, &sct, &error, false) && error == 0 &&
            FormatShortcutLine(sct, &line))
            lines.push_back(line);
    }
    return lines;
}

u32 CSetupApp::CreateShortcut(const char* pSection, const char* pKey, u32 n)
{
    TShortcut sct;
    u32 error = 0;
    if (!PlanShortcut(pSection, pKey, &sct, &error))
        return error;
    std::string line;
    if (!m_pUninstIni || !FormatShortcutLine(sct, &line)) {
        ShowSetupMessage(ERR_INVALIDFORMAT, {sct.chDescr, pSection, pKey});
        return ERR_INVALIDFORMAT;
    }
    // A link that was there before (an earlier installation lists it) stays
    // when this run is undone.
    bool before = false;
    if (m_pPreviousList)
        ForEachIniValue(m_pPreviousList.get(), "SHORTCUTS",
                        [&](const char*, const std::string& value) { before = before || value == line; });
    bool made = false;
    bool madeGroup = false;
    for (bool desktop : {true, false}) {
        if (desktop && !sct.dwDesktop)
            continue;
        TShortcut one = sct;
        one.dwDesktop = desktop ? 1 : 0;
        bool written = false;
        while (!written) {
            // The group's folders (an existing one is fine) hold the link.
            if (!desktop)
                madeGroup = ShortcutMakeGroup(one.chGroup) == 0 || madeGroup;
            PlatSetLastError(PLATERR_NONE);
            written = ShortcutCreate(&one) == 0;
            if (written)
                break;
            const u32 answer = ShowSetupMessage(ERR_CANNOTWRITE, {ShortcutLinkPath(&one)},
                                                SetupFileWhy(FSMapSysError(PlatGetLastError(), WRITEFAIL), true));
            if (PlatEndSignal() || (answer != MSG_RETRY && answer != MSG_IGNORE))
                return SETUP_CANCEL;
            if (answer == MSG_IGNORE)
                break;  // the installation goes on without this link
        }
        if (!written)
            continue;
        made = true;
        if (!before)
            m_pJournal->MadeShortcut(one, !desktop && madeGroup, sct.dwSpare);
    }
    if (made && m_pUninstIni->WriteString("SHORTCUTS", std::to_string(n).c_str(), line.c_str()) != ERR_NOERR)
        return ERR_CANNOTWRITE;
    return 0;
}

u32 CSetupApp::LaunchApplications()
{
    const std::string section = std::string("LaunchApplications.") + GetPlatform();
    std::unique_ptr<char[]> keys;
    if (GetSectionKeys(m_pIni.get(), section.c_str(), &keys) != ERR_NOERR || !keys)
        return 0;
    for (const char* key = keys.get(); *key; key += StrLen(key) + 1) {
        std::string value;
        ReadIniValue(m_pIni.get(), section.c_str(), key, &value);
        CTokens t(value.c_str());
        std::string program;
        if (t.Count() < 3 || !ResolveDestPath(t[1], &program)) {
            ShowSetupMessage(ERR_INVALIDFORMAT, {value, section, key});
            return SETUP_CANCEL;
        }
        // Without a CD number no CD is asked for, and a CD file comes from CD 1.
        const u32 cd = t.Count() > 3 ? static_cast<u32>(TextToNum(t[3])) : 0;
        std::string argument;
        if (StrCmp(t[2], "0") != 0 && !GetCDSourcePath(t[2], &argument, cd ? cd : 1)) {
            ShowSetupMessage(ERR_INVALIDFORMAT, {value, section, key});
            return SETUP_CANCEL;
        }
        if (StrCmp(t[0], "0") != 0) {
            std::string question;
            if (ReadIniValue(m_pIni.get(), "Messages", t[0], &question) != ERR_NOERR) {
                ShowSetupMessage(ERR_MISSSEC, {"Messages", t[0]});
                continue;
            }
            const u32 answer = ShowCustomMessage(question.c_str(), nullptr, 0, t[0]);
            if (answer == SETUP_CANCEL)
                return SETUP_CANCEL;
            if (answer != MSG_OK && answer != MSG_YES)
                continue;
            if (cd && !EnsureCD(cd))
                return SETUP_CANCEL;
            // Started once setup has ended and its lock is gone, without
            // arguments.
            g_chRunAtExit = program;
            continue;
        }
        if (cd && !EnsureCD(cd))
            return SETUP_CANCEL;
        if (!RunProgram(program.c_str(), argument.c_str())) {
            ShowSetupMessage(ERR_LAUNCHAPP, {program});
            return SETUP_CANCEL;
        }
    }
    return 0;
}

bool CSetupApp::PrepareUninstallEntry(TUninstEntry* pEntry, std::string* pchFileKey)
{
    CIniText* ini = m_pIni.get();
    std::string uninstaller, folder, list, key, entry;
    u32 cd = 0;
    if (ReadIniValue(ini, "RegisterUninstaller", "UNINSTALLER", &uninstaller) != ERR_NOERR ||
        ReadIniValue(ini, "RegisterUninstaller", "FOLDER", &folder) != ERR_NOERR ||
        ReadIniValue(ini, "RegisterUninstaller", "LIST", &list) != ERR_NOERR ||
        ReadIniValue(ini, "RegisterUninstaller", "KEYNAME", &key) != ERR_NOERR)
        return false;
    CTokens u(uninstaller.c_str());
    if (u.Count() < 1 || FindCDFileEntry(ini, u[0], &entry, &cd) != 0)
        return false;
    CTokens file(entry.c_str());
    std::string program, target;
    if (file.Count() < 3 || !ResolveDestPath((std::string(file[1]) + file[0]).c_str(), &program))
        return false;
    CTokens f(folder.c_str()), l(list.c_str()), k(key.c_str());
    if (f.Count() < 1 || !ResolveDestPath(f[0], &target) || l.Count() < 1 || !*l[0] || k.Count() < 1 ||
        !UninstallKeyValid(k[0]))
        return false;
    // The system splits the command at blanks: a program path holding one
    // is quoted.
    const bool blank = StrChr(program.c_str(), ' ') != nullptr;
    pEntry->key = k[0];
    pEntry->command = (blank ? "\"" + program + "\"" : program) + " " + target;
    pEntry->displayName = l[0];
    if (pchFileKey)
        *pchFileKey = u[0];
    return true;
}

u32 CSetupApp::WriteUninstallEntry(const TUninstEntry& entry)
{
    m_pJournal->KeepEntry(entry.key);
    for (;;) {
        const u32 err = RegisterUninstall(entry.key.c_str(), entry.command.c_str(), entry.displayName.c_str());
        if (err == 0)
            return 0;
        // Without the entry nothing in the system's list removes the
        // installation.
        std::string store = PlatRegistryStore();
        const u32 answer = ShowSetupMessage(ERR_CANNOTWRITE, {std::string(UNINSTALL_KEY) + "\\" + entry.key +
                                                              (store.empty() ? "" : " (" + store + ")")},
                                            err == PLATERR_BADDB ? "The registry store is damaged: mend or move it, "
                                                                   "then click Retry."
                                                                 : SetupFileWhy(FSMapSysError(err, WRITEFAIL), true));
        if (answer == MSG_IGNORE && !PlatEndSignal())
            return 0;
        if (answer != MSG_RETRY || PlatEndSignal())
            return SETUP_CANCEL;
    }
}
