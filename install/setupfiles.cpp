#include "install/setupfiles.h"

#include <memory>
#include <string>
#include <unordered_set>

#include "install/filetree.h"
#include "install/playersdir.h"
#include "install/pagedlzss.h"
#include "install/runjournal.h"
#include "install/setupapp.h"
#include "install/setupmsg.h"
#include "install/setuputil.h"
#include "install/setupwhy.h"
#include "install/tokens.h"
#include "platform/hostfile.h"
#include "platform/hostpath.h"
#include "srclib/core/primitives.h"
#include "srclib/files/replacefile.h"

namespace {

inline constexpr u16 kWriteMode = FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE;

struct TSaveArgs {
    CIniText* pIni;
    bool bPacked;
};

ERR SaveWriter(CFile* pFile, void* pArg)
{
    const TSaveArgs* a = static_cast<const TSaveArgs*>(pArg);
    if (!a->bPacked)
        return a->pIni->Save(pFile);
    ERR err = ERR_NOERR;
    CPagedLzssFile packed(pFile, FALSE, kWriteMode, &err, 0, LZP_PAGE_SIZE, LZP_CAPACITY, LZP_CODEC);
    if (err != ERR_NOERR)
        return err;
    err = a->pIni->Save(&packed);
    if (err == ERR_NOERR)
        err = packed.Flush();
    return err;
}

// A whole ini file read through the file layer; false when it cannot be
// opened or loaded.
bool LoadIni(const std::string& path, CIniText* pIni)
{
    std::unique_ptr<CFile> f(g_pfnFileOpen(path.c_str(), FM_READ | FM_SHAREREAD, nullptr));
    return f && pIni->Load(f.get()) == ERR_NOERR;
}

}  // namespace

ERR SaveSetupIni(CIniText* pIni, const char* pPath, bool bPacked)
{
    if (!pIni || !pPath)
        return BADPARAMS;
    TSaveArgs args{pIni, bPacked};
    return FSWriteReplacing(pPath, kWriteMode, SaveWriter, &args);
}

u32 LoadInstallIni(const char* pName, CIniText* pIni, bool* pbPacked, bool bReport)
{
    // Messages name the file wherever it lies.
    std::string path;
    if (PlatGetFullPath(pName, &path) != PLATERR_NONE)
        path = pName;
    auto report = [bReport, &path](u32 id) {
        if (bReport)
            ShowSetupMessage(id, {path});
        return id;
    };
    if (pbPacked)
        *pbPacked = false;
    // Only read: the folder setup installs from is never written, even
    // where it may be (a copy of the CD).
    ERR err = ERR_NOERR;
    std::unique_ptr<CFile> file(g_pfnFileOpen(pName, FM_READ | FM_SHAREREAD, &err));
    if (!file) {
        // A file that is there but cannot be read is no missing file.
        if (bReport)
            ShowSetupMessage(g_pfnFileExists(pName) ? ERR_CANNOTREAD : ERR_FILENOTFOUND, {path});
        return ERR_NOINI;
    }
    char sig[4] = {};
    u32 got = 0;
    // A file shorter than the mark is a (short) plain text: what it lacks
    // is said where it is looked for.
    const ERR readErr = file->Read(sig, 4, &got);
    if ((readErr != ERR_NOERR && readErr != ERR_EOF) || file->Seek(0, 0) != ERR_NOERR)
        return report(ERR_CANNOTREAD);
    std::unique_ptr<CFile> packed;
    err = ERR_NOERR;
    if (got == 4 && MemCmp(sig, "LZSS", 4) == 0) {
        if (pbPacked)
            *pbPacked = true;
        packed = std::make_unique<CPagedLzssFile>(file.get(), FALSE, FM_READ, &err, 0, LZP_PAGE_SIZE, LZP_CAPACITY,
                                                  LZP_CODEC);
    }
    if (err != ERR_NOERR || pIni->Load(packed ? packed.get() : file.get()) != ERR_NOERR)
        return report(ERR_CORRUPTEDINI);
    return 0;
}

std::string InstallIniShownPath()
{
    std::string path;
    if (PlatGetFullPath("install.ini", &path) != PLATERR_NONE)
        path = "install.ini";
    return path;
}

std::string DamagedInstallIniWhy(const std::string& what)
{
    return InstallIniShownPath() + " " + what +
           ": the file was cut or damaged. Copy the CD anew, or ask its maker for a whole one.";
}

bool IsPlainFileName(const char* pName)
{
    if (!pName || !*pName || StrCmp(pName, ".") == 0 || StrCmp(pName, "..") == 0)
        return false;
    for (const char* p = pName; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            return false;
    return true;
}

u32 CSetupApp::WriteUninstallIni(CIniText* pList)
{
    if (!pList)
        pList = m_pUninstIni.get();
    std::string path;
    std::string folder = m_chDestination;
    AddBackslash(&folder);
    const bool composed = ComposeVolumePath(m_btDestVolume, (folder + "zuninst.ini").c_str(), &path);
    std::string compress;
    const bool packed = ReadIniValue(m_pIni.get(), "MAIN", "COMPRESSINI", &compress) == ERR_NOERR &&
                        StrCmp(compress.c_str(), "TRUE") == 0;
    if (composed)
        m_pJournal->KeepFile(path);
    // Folders still missing (the first list of a run) appear with the list
    // in them, so a kill never leaves an installation folder without one.
    auto save = [pList, packed](const std::string& at) { return SaveSetupIni(pList, at.c_str(), packed); };
    const ERR err = composed && pList ? MakePathWithFile(SplitPathName(path.c_str(), true).c_str(), "zuninst.ini", save)
                                      : PATHNOTFOUND;
    if (err != ERR_NOERR) {
        ShowSetupMessage(ERR_CANNOTWRITE, {composed ? path : folder + "zuninst.ini"}, SetupFileWhy(err, true));
        return ERR_CANNOTWRITE;
    }
    return 0;
}

std::string CSetupApp::ProductIniPath(std::string* pchExe)
{
    CIniText autorun;
    if (!LoadIni("autorun.ini", &autorun))
        return std::string();
    std::string file, exe;
    if (ReadIniValue(&autorun, "Config", "File", &file, 255) != ERR_NOERR ||
        ReadIniValue(&autorun, "Config", "EXE", &exe, 255) != ERR_NOERR)
        return std::string();
    // The name comes from the CD and is written into the Windows folder:
    // one that would land elsewhere is no product-path ini.
    if (!IsPlainFileName(file.c_str()) || m_chWindowsDir.empty())
        return std::string();
    if (pchExe)
        *pchExe = exe;
    return JoinSetupPath(m_chWindowsDir, file.c_str());
}

void CSetupApp::WriteProductPath(const char* pInstallDir)
{
    std::string exe;
    const std::string path = ProductIniPath(&exe);
    if (path.empty())
        return;
    CIniText text;
    const std::string value = std::string(pInstallDir ? pInstallDir : "") + exe + ".exe";
    if (text.WriteString("Marbleby", "Path", value.c_str()) != ERR_NOERR)
        return;
    m_pJournal->KeepFile(path);
    SaveSetupIni(&text, path.c_str(), false);
}

u32 CSetupApp::WriteToolIni(const char* pInstallDir, const char* pSourceDir)
{
    const std::string install = pInstallDir ? pInstallDir : "";
    const std::string source = pSourceDir ? pSourceDir : "";
    WriteProductPath(install.c_str());
    CIniText tool;
    if (!LoadIni(JoinSetupPath(source, "Tool.ini"), &tool))
        return SETUP_CANCEL;
    const std::string cd = "Trans, " + source + "Packs/";
    // The installation by its place relative to the game's own folder (the
    // game mounts relative places from there), so a copy of the
    // installation plays and saves in the copy. The CD stays where it is.
    const std::string hdd = "Trans, .\\";
    bool ok = tool.WriteString("FS", "/CD/", cd.c_str()) == ERR_NOERR &&
              tool.WriteString("FS", "/HDD/", hdd.c_str()) == ERR_NOERR &&
              tool.WriteNumber("main", "Slow", g_bSlow ? 1 : 0) == ERR_NOERR;
    if (ok && g_bSlow)
        ok = tool.WriteNumber("main", "AnimReadLimit", 32768) == ERR_NOERR;
    // The speeds are unsigned figures: written as such, not as signed numbers.
    ok = ok && tool.WriteString("main", "CDSpeed", std::to_string(g_dwCDSpeed).c_str()) == ERR_NOERR &&
         tool.WriteString("main", "CPUSpeed", std::to_string(g_dwCPUSpeed).c_str()) == ERR_NOERR;
    const std::string path = JoinSetupPath(install, "Tool.ini");
    m_pJournal->KeepFile(path);
    const ERR err = ok ? SaveSetupIni(&tool, path.c_str(), false) : NOTENOUGHMEM;
    if (err != ERR_NOERR) {
        ShowSetupMessage(ERR_CANNOTWRITE, {path}, SetupFileWhy(err, true));
        return SETUP_CANCEL;
    }
    return 0;
}

u32 CSetupApp::MeasureCDFileList(const char* pSection, u32 nCD)
{
    std::unique_ptr<char[]> keys;
    if (GetSectionKeys(m_pIni.get(), pSection, &keys) != ERR_NOERR || !keys)
        return 0;  // no such section: nothing to measure
    for (const char* key = keys.get(); *key; key += StrLen(key) + 1) {
        std::string value;
        if (ReadIniValue(m_pIni.get(), pSection, key, &value) != ERR_NOERR)
            continue;
        CTokens t(value.c_str());
        // The entry is written back with each part quoted: a part that holds
        // a quote itself would read back as other parts.
        if (t.Count() < 2 || StrChr(t[0], '"') || StrChr(t[1], '"')) {
            ShowSetupMessage(ERR_INVALIDFORMAT, {value, pSection, key});
            return ERR_INVALIDFORMAT;
        }
        std::string path;
        std::unique_ptr<CFile> f;
        if (GetCDSourcePath(t[0], &path, nCD))
            f.reset(g_pfnFileOpen(path.c_str(), FM_READ | FM_SHAREREAD, nullptr));
        if (!f) {
            ShowSetupMessage(ERR_FILENOTFOUND, {path.empty() ? std::string(t[0]) : path});
            return ERR_FILENOTFOUND;
        }
        const u32 size = f->GetSize();
        if (size == 0xFFFFFFFF) {
            // 4 GB or more is a file the list cannot describe; else the
            // size could not be read.
            const bool tooLarge = PlatGetLastError() == PLATERR_FILE_TOO_LARGE;
            ShowSetupMessage(tooLarge ? ERR_FILENOTDESCRIBED : ERR_CANNOTREAD, {path});
            return tooLarge ? ERR_FILENOTDESCRIBED : ERR_CANNOTREAD;
        }
        const std::string entry = std::string("\"") + t[0] + "\" \"" + t[1] + "\" \"" + std::to_string(size) + "\"";
        if (m_pIni->WriteString(pSection, key, entry.c_str()) != ERR_NOERR) {
            ShowSetupMessage(ERR_INVALIDFORMAT, {value, pSection, key});
            return ERR_INVALIDFORMAT;
        }
    }
    return 0;
}

u32 CSetupApp::LoadCDFileLists()
{
    const bool emulated = !m_CDEmulation.empty() && !m_CDEmulation[0].empty();
    for (u32 n = 1; n <= m_nCDs; ++n) {
        if (n > 1 && (!emulated || n > m_CDEmulation.size() || m_CDEmulation[n - 1].empty()))
            continue;
        for (const char* kind : {"Common", GetPlatform()}) {
            const std::string section = "CD" + std::to_string(n) + "." + kind;
            if (u32 r = MeasureCDFileList(section.c_str(), n))
                return r;
        }
        if (!emulated)
            break;
    }
    return 0;
}

namespace {

// The number past every key of the list's section; pHave gets its values,
// folded, so that a list of any length is merged in one pass.
u32 ListEnd(CIniText* pList, const char* pSection, std::unordered_set<std::string>* pHave)
{
    u32 n = 0;
    ForEachIniValue(pList, pSection, [&](const char* key, const std::string& value) {
        u32 number = 0;
        if (ParseU32(key, &number) && number >= n)
            n = number + 1;
        pHave->insert(PlatFold(value));
    });
    return n;
}

}  // namespace

namespace {

bool AddListed(CIniText* pList, const char* pSection, const std::string& path)
{
    if (!pList)
        return false;
    std::unordered_set<std::string> have;
    const u32 n = ListEnd(pList, pSection, &have);
    return have.count(PlatFold(path)) ||
           pList->WriteString(pSection, std::to_string(n).c_str(), path.c_str()) == ERR_NOERR;
}

}  // namespace

bool AddListedFile(CIniText* pList, const std::string& path) { return AddListed(pList, "FILES", path); }

bool AddListedFolder(CIniText* pList, const std::string& path) { return AddListed(pList, "FOLDERS", path); }

void AddEarlierList(CIniText* pList, CIniText* pEarlier, const std::string& players)
{
    if (!pList || !pEarlier)
        return;
    for (const char* section : {"FILES", "SHORTCUTS", "FOLDERS"}) {
        std::unordered_set<std::string> have;
        u32 n = ListEnd(pList, section, &have);
        ForEachIniValue(pEarlier, section, [&](const char*, const std::string& value) {
            if (value.empty() || (StrCmp(section, "FILES") == 0 && PathInFolder(value, players)))
                return;
            if (have.insert(PlatFold(value)).second)
                pList->WriteString(section, std::to_string(n++).c_str(), value.c_str());
        });
    }
}
