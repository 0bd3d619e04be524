// The shortcuts an installation makes (install.ini's Shortcuts.<platform>)
// and their lines in zuninst.ini's [SHORTCUTS], which the uninstaller reads
// back to remove them; the programs it starts at its end
// (LaunchApplications.<platform>).
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "install/runprog.h"
#include "install/setupapp.h"
#include "install/setuputil.h"
#include "install/shortcut.h"
#include "install/tokens.h"
#include "install/uninstentry.h"
#include "srclib/primitives.h"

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

void CSetupApp::CreateShortcuts()
{
    const std::string section = std::string("Shortcuts.") + GetPlatform();
    std::unique_ptr<char[]> keys;
    if (GetSectionKeys(m_pIni.get(), section.c_str(), &keys) != ERR_NOERR || !keys)
        return;
    u32 n = 0;
    for (const char* key = keys.get(); *key; key += StrLen(key) + 1)
        if (StrCmp(key, "DEFGROUP") != 0)
            CreateShortcut(section.c_str(), key, n++);
}

u32 CSetupApp::CreateShortcut(const char* pSection, const char* pKey, u32 n)
{
    std::string value;
    if (ReadIniValue(m_pIni.get(), pSection, pKey, &value, 255) != ERR_NOERR) {
        ShowSetupMessage(ERR_MISSSEC, {pSection, pKey});
        return ERR_MISSSEC;
    }
    std::string entry;
    u32 cd = 0;
    if (u32 r = FindCDFileEntry(m_pIni.get(), pKey, &entry, &cd))
        return r;
    CTokens file(entry.c_str());
    std::string target;
    if (file.Count() < 2 || !ResolveDestPath(file[1], &target))
        return 0;
    if (!target.empty() && target.back() == '\\')
        target += SplitPathName(file[0], false);
    {
        // Only installed files get a shortcut.
        std::unique_ptr<CFile> f(g_pfnFileOpen(target.c_str(), FM_READ | FM_SHAREREAD, nullptr));
        if (!f)
            return 0;
    }
    CTokens t(value.c_str());
    if (t.Count() < 4) {
        ShowSetupMessage(ERR_INVALIDFORMAT, {value, pSection, pKey});
        return ERR_INVALIDFORMAT;
    }
    TShortcut sct;
    std::memset(&sct, 0, sizeof sct);
    std::string workDir;
    if (*t[1] && StrCmp(t[1], "0") != 0 && !ResolveDestPath(t[1], &workDir)) {
        ShowSetupMessage(ERR_INVALIDFORMAT, {value, pSection, pKey});
        return ERR_INVALIDFORMAT;
    }
    std::string group = m_chGroup;
    if (StrCmp(t[2], "0") != 0)
        group += std::string("\\") + t[2];
    const bool ok = Put(sct.chDescr, t[0]) && Put(sct.chPath, target) && Put(sct.chWorkDir, workDir) &&
                    Put(sct.chGroup, group) && Put(sct.chArgs, StrCmp(t[3], "0") != 0 ? t[3] : "");
    if (!ok) {
        ShowSetupMessage(ERR_INVALIDFORMAT, {value, pSection, pKey});
        return ERR_INVALIDFORMAT;
    }
    sct.dwDesktop = StrCmp(t[4], "1") == 0 ? 1 : 0;
    std::string line;
    if (!m_pUninstIni || !FormatShortcutLine(sct, &line) ||
        m_pUninstIni->WriteString("SHORTCUTS", std::to_string(n).c_str(), line.c_str()) != ERR_NOERR)
        return ERR_CANNOTWRITE;
    if (sct.dwDesktop) {
        if (u32 r = ShortcutCreate(&sct))
            return r;
        sct.dwDesktop = 0;
    }
    // The group's folders (an existing one is fine) hold the link.
    ShortcutMakeGroup(sct.chGroup);
    return ShortcutCreate(&sct);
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

bool CSetupApp::PrepareUninstallEntry(TUninstEntry* pEntry)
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
    return m_pUninstIni && m_pUninstIni->WriteString("REGISTER", "KEYNAME", k[0]) == ERR_NOERR;
}
