#include "uninstall/uninstall.h"

#include <cstring>

#include "install/filetree.h"
#include "install/pagedlzss.h"
#include "install/shortcut.h"
#include "install/tokens.h"
#include "install/uninstentry.h"
#include "platform/hostfile.h"
#include "srclib/memfile.h"
#include "srclib/sysmain.h"
#include "srclib/winfile.h"
#include "uninstall/uninstplan.h"
#include "uninstall/uninsttokens.h"

namespace {

constexpr char kIniName[] = "zuninst.ini";

// The machine's folders, read once per run.
const TUninstFolders& Folders()
{
    static const TUninstFolders s_folders = UninstMachineFolders();
    return s_folders;
}

int ShowBox(const char* pCaption, const std::string& text, u32 style)
{
    return SysMessageBox(pCaption, text.c_str(), style);
}

void ShowError(const char* pFormatText)
{
    ShowBox("Error", UninstFillMessage(pFormatText, kIniName), MB_OK);
}

// Shows the message; 0 when it is missing.
int ShowMessage(CIniText* pIni, const char* pKey, const char* pArg, u32 style)
{
    char text[256], caption[256];
    if (!UninstGetMessage(pIni, pKey, text, caption))
        return 0;
    return ShowBox(caption, UninstFillMessage(text, pArg ? pArg : ""), style);
}

// True when the folder exists and holds anything.
bool HoldsEntries(const std::string& folder)
{
    std::string pattern = folder;
    UninstAddBackslash(&pattern);
    pattern += "*.*";
    TPlatFindData data;
    PLATFIND h = PlatFindFirst(pattern.c_str(), &data);
    if (!h)
        return false;
    bool any = false;
    do
        any = std::strcmp(data.name, ".") != 0 && std::strcmp(data.name, "..") != 0;
    while (!any && PlatFindNext(h, &data));
    PlatFindClose(h);
    return any;
}

// Reads the whole file (plain or packed) into the text; the box for a
// failure is shown here.
bool LoadList(const char* pPath, CIniText* pIni)
{
    ERR err = ERR_NOERR;
    CFile* pFile = g_pfnFileOpen(pPath, FM_READ | FM_SHAREREAD, &err);
    if (!pFile) {
        ShowError("Unable to load file:%s");
        return false;
    }
    char magic[4] = {};
    u32 got = 0;
    if (pFile->Read(magic, 4, &got) != ERR_NOERR && got != 0) {
        delete pFile;
        ShowError("Error reading file %s:");
        return false;
    }
    pFile->Seek(0, 0);
    if (got == 4 && std::memcmp(magic, "LZSS", 4) == 0) {
        auto* pPaged = new CPagedLzssFile(pFile, TRUE, FM_READ, &err, 0, LZP_PAGE_SIZE, LZP_CAPACITY, LZP_CODEC);
        if (err != ERR_NOERR) {
            delete pPaged;
            ShowError("File %s is corrupted.");
            return false;
        }
        pFile = pPaged;
    }
    const u32 size = pFile->GetSize();
    HMEM h = HAlloc(size ? size : 1);
    u8* p = h ? static_cast<u8*>(HLock(h)) : nullptr;
    if (!p) {
        if (h)
            HFree(h);
        delete pFile;
        return false;  // no memory: ends quietly
    }
    err = size ? pFile->Read(p, size, &got) : ERR_NOERR;
    delete pFile;
    HUnlock(h);
    if (err != ERR_NOERR || (size && got != size)) {
        HFree(h);
        ShowError("Error reading file %s:");
        return false;
    }
    CMemFile* pMem = CMemFile::CMemFile2(h, size, 0xFFFFFFFF, 1024, TRUE);
    bool ok = pMem && pIni->Load(pMem) == ERR_NOERR;
    delete pMem;
    if (!ok)
        ShowError("File %s is corrupted.");
    return ok;
}

// The folder of the full path of the file.
std::string FolderOf(const std::string& path)
{
    std::string full;
    if (PlatGetFullPath(path.c_str(), &full) != PLATERR_NONE)
        return std::string();
    size_t sep = full.find_last_of("\\/");
    return sep == std::string::npos ? std::string() : full.substr(0, sep + 1);
}

}  // namespace

std::string UninstFillMessage(const char* pText, const char* pArg)
{
    int count = 0;
    for (const char* p = pText; *p; ++p)
        if (p[0] == '%' && p[1] == 's')
            ++count;
    if (count != 1)
        return pText;
    std::string out;
    bool filled = false;
    for (const char* p = pText; *p; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (p[0] == '%' && p[1] == 's' && !filled) {
            out += pArg;
            filled = true;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

BOOL UninstGetMessage(CIniText* pIni, const char* pKey, char* pText, char* pCaption)
{
    char value[256];
    ERR err = pIni->GetString("Uninstall", pKey, value, sizeof(value));
    if (err != ERR_NOERR && err != BUFFERTOOSMALL)
        return FALSE;
    UninstSplitTokens(value);
    BOOL ok = UninstTokenCount() >= 2;
    if (ok) {
        // The value holds at most 255 characters, and so does each token.
        std::strcpy(pText, UninstToken(0));
        std::strcpy(pCaption, UninstToken(1));
    }
    UninstFreeTokens();
    return ok;
}

void UninstShowMissing(CIniText* pIni, const char* pName)
{
    if (!ShowMessage(pIni, "ERRORNOTSECTION", pName, MB_OK))
        ShowBox("Error", std::string("Error loading section:") + "ERRORNOTSECTION", MB_OK);
}

ERR UninstGetEntryList(CIniText* pIni, const char* pSection, std::unique_ptr<char[]>* pList)
{
    ERR err = GetSectionKeys(pIni, pSection, pList);
    if (err == NOTFOUND || (err == ERR_NOERR && !*pList)) {
        pList->reset(new char[2]{0, 0});
        return ERR_NOERR;
    }
    return err;
}

void UninstDeleteTree(const char* pFolder) { DeleteTree(pFolder); }

void UninstRemoveEmptyParents(const char* pPath)
{
    // The removal stops at the deepest folder of the path that is guarded
    // (always at least the drive's root).
    // A folder path ("C:\Games\Prod\") is held by that folder itself: a
    // name behind it (never touched) makes it one of the folders tried.
    std::string path = pPath;
    if (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        path += kIniName;
    TUninstParts parts;
    if (!UninstSplitPath(path.c_str(), &parts))
        return;
    size_t keep = 1;
    for (size_t n = 2; n < parts.size(); ++n)
        if (UninstGuarded(TUninstParts(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(n)), Folders()))
            keep = n;
    RemoveEmptyParents(path.c_str(), UninstJoin(parts, keep).c_str());
}

void UninstAddBackslash(std::string* pPath)
{
    if (pPath->empty() || (pPath->back() != '\\' && pPath->back() != '/'))
        *pPath += '\\';
}

void UninstRun(CIniText* pIni, const char* pIniPath)
{
    TUninstPlan plan;
    if (UninstBuildPlan(pIni, FolderOf(pIniPath).c_str(), Folders(), UninstIsLink, &plan) != ERR_NOERR)
        return;  // a key list that cannot be read
    if (plan.target != TUninstPlan::TARGET_OK) {
        UninstShowMissing(pIni, "DESTINATION");
        return;
    }
    char text[256], caption[256];
    if (!UninstGetMessage(pIni, "ASKFORUNINSTALL", text, caption)) {
        UninstShowMissing(pIni, "ASKFORUNINSTALL");
        return;
    }
    if (ShowBox(caption, UninstFillMessage(text, ""), MB_OKCANCEL) != IDOK) {
        ShowMessage(pIni, "UNINSTALLNOTCOMPLEATED", nullptr, MB_OK);
        return;
    }

    for (const auto& file : plan.files) {
        FSDelete(file.c_str());
        UninstRemoveEmptyParents(file.c_str());
    }
    if (plan.hasKey)
        UnregisterUninstall(plan.keyName.c_str());
    FSDelete(pIniPath);

    std::string target = plan.targetPath;
    UninstAddBackslash(&target);
    UninstRemoveEmptyParents(target.c_str());
    if (plan.treeAllowed && HoldsEntries(target)) {
        // Without its message the folder is kept, as on No; the shortcuts
        // still go.
        int answer = ShowMessage(pIni, "REMOVEDIRECTORY", target.c_str(), MB_YESNO);
        if (answer == 0) {
            UninstShowMissing(pIni, "REMOVEDIRECTORY");
        } else if (answer == IDYES) {
            UninstDeleteTree(target.c_str());
            UninstRemoveEmptyParents(target.c_str());
        }
    }

    for (const auto& s : plan.shortcuts) {
        if (!s.bValid) {
            ShowMessage(pIni, "CANNOTREMOVESHORTCUT", s.shownName.c_str(), MB_OK);
            continue;
        }
        ShortcutDelete(&s.sct);
        ShortcutRemoveGroup(s.sct.chGroup, TRUE);
    }
    if (!ShowMessage(pIni, "UNINSTALLCOMPLEATED", nullptr, MB_OK))
        UninstShowMissing(pIni, "UNINSTALLCOMPLEATED");
}

i16 UninstMain()
{
    if (FSInit(5) != ERR_NOERR)
        return 0;
    WinFSInit();
    ShortcutInit();
    {
        CIniText ini;
        std::string path;
        if (g_lpCmdLine && *g_lpCmdLine) {
            // The command line is the installation folder; a missing closing
            // backslash would glue the file's name to the folder's.
            path = g_lpCmdLine;
            UninstAddBackslash(&path);
        }
        path += kIniName;
        if (LoadList(path.c_str(), &ini))
            UninstRun(&ini, path.c_str());
        UninstFreeTokens();
    }
    ShortcutDone();
    WinFSDone();
    FSDone();
    return 0;
}
