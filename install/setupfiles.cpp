#include "install/setupfiles.h"

#include <memory>
#include <string>

#include "install/pagedlzss.h"
#include "install/setupapp.h"
#include "install/setupmsg.h"
#include "install/setuputil.h"
#include "srclib/primitives.h"
#include "srclib/replacefile.h"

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

bool IsPlainFileName(const char* pName)
{
    if (!pName || !*pName || StrCmp(pName, ".") == 0 || StrCmp(pName, "..") == 0)
        return false;
    for (const char* p = pName; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            return false;
    return true;
}

u32 CSetupApp::WriteUninstallIni()
{
    std::string path;
    std::string folder = m_chDestination;
    AddBackslash(&folder);
    const bool composed = ComposeVolumePath(m_btDestVolume, (folder + "zuninst.ini").c_str(), &path);
    std::string compress;
    const bool packed = ReadIniValue(m_pIni.get(), "MAIN", "COMPRESSINI", &compress) == ERR_NOERR &&
                        StrCmp(compress.c_str(), "TRUE") == 0;
    if (!composed || !m_pUninstIni || SaveSetupIni(m_pUninstIni.get(), path.c_str(), packed) != ERR_NOERR) {
        ShowSetupMessage(ERR_CANNOTWRITE, {composed ? path : folder + "zuninst.ini"});
        return ERR_CANNOTWRITE;
    }
    return 0;
}

void CSetupApp::WriteProductPath(const char* pInstallDir)
{
    CIniText autorun;
    if (!LoadIni("autorun.ini", &autorun))
        return;
    std::string file, exe;
    if (ReadIniValue(&autorun, "Config", "File", &file, 255) != ERR_NOERR ||
        ReadIniValue(&autorun, "Config", "EXE", &exe, 255) != ERR_NOERR)
        return;
    // The name comes from the CD and is written into the Windows folder:
    // one that would land elsewhere is no product-path ini.
    if (!IsPlainFileName(file.c_str()) || m_chWindowsDir.empty())
        return;
    CIniText text;
    const std::string value = std::string(pInstallDir ? pInstallDir : "") + exe + ".exe";
    if (text.WriteString("Marbleby", "Path", value.c_str()) != ERR_NOERR)
        return;
    SaveSetupIni(&text, JoinSetupPath(m_chWindowsDir, file.c_str()).c_str(), false);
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
    const std::string hdd = "Trans, " + install;
    bool ok = tool.WriteString("FS", "/CD/", cd.c_str()) == ERR_NOERR &&
              tool.WriteString("FS", "/HDD/", hdd.c_str()) == ERR_NOERR &&
              tool.WriteNumber("main", "Slow", g_bSlow ? 1 : 0) == ERR_NOERR;
    if (ok && g_bSlow)
        ok = tool.WriteNumber("main", "AnimReadLimit", 32768) == ERR_NOERR;
    // The speeds are unsigned figures: written as such, not as signed numbers.
    ok = ok && tool.WriteString("main", "CDSpeed", std::to_string(g_dwCDSpeed).c_str()) == ERR_NOERR &&
         tool.WriteString("main", "CPUSpeed", std::to_string(g_dwCPUSpeed).c_str()) == ERR_NOERR;
    const std::string path = JoinSetupPath(install, "Tool.ini");
    if (!ok || SaveSetupIni(&tool, path.c_str(), false) != ERR_NOERR) {
        ShowSetupMessage(ERR_CANNOTWRITE, {path});
        return SETUP_CANCEL;
    }
    return 0;
}
