// The application's Init: install.ini read (plain or packed), the CDs and
// their emulation folders, the pack files, the default font, the palette,
// the cursors, and the CD file lists measured.
#include <memory>
#include <string>

#include "install/cursors.h"
#include "install/setupapp.h"
#include "install/setupfiles.h"
#include "install/setupgfx.h"
#include "install/setuputil.h"
#include "install/tokens.h"
#include "srclib/gfx/font.h"
#include "srclib/gfx/graphics.h"

u32 CSetupApp::Init()
{
    m_chSourceDir = g_pPrgVol ? g_pPrgVol->chPath : "";
    auto ini = std::make_unique<CIniText>();
    if (u32 r = LoadInstallIni(m_chIniName.c_str(), ini.get()))
        return r;
    m_pIni = std::move(ini);
    CIniText* pIni = m_pIni.get();

    std::string caption;
    if (ReadIniValue(pIni, "MAIN", "CAPTION", &caption) != ERR_NOERR)
        caption = "Setup";
    if (CDesktop* desktop = GetDesktop())
        if (COSWindow* os = desktop->GetOSWindow())
            os->SetTitle(caption.c_str());

    std::string cdnum;
    if (ReadIniValue(pIni, "CDS", "CDNUM", &cdnum) != ERR_NOERR) {
        ShowSetupMessage(ERR_MISSSEC, {"CDS", "CDNUM"}, DamagedInstallIniWhy("has no entry CDNUM in [CDS]"));
        return ERR_MISSSEC;
    }
    // The installation has at most 255 CDs (their numbers are kept in a byte).
    i32 cds = 0;
    if (pIni->GetNumber("CDS", "CDNUM", &cds) != ERR_NOERR || cds < 1 || cds > 255) {
        ShowSetupMessage(ERR_INVALIDFORMAT, {cdnum, "CDS", "CDNUM"});
        return ERR_INVALIDFORMAT;
    }
    m_nCDs = static_cast<u32>(cds);
    m_CDEmulation.assign(m_nCDs, std::string());
    for (u32 n = 1; n <= m_nCDs; ++n) {
        std::string folder;
        const std::string key = "CDEmulation" + std::to_string(n);
        if (ReadIniValue(pIni, "CDS", key.c_str(), &folder, 255) != ERR_NOERR || folder.empty())
            continue;
        AddBackslash(&folder);
        m_CDEmulation[n - 1] = folder;
    }
    bool emulated = false;
    for (const std::string& f : m_CDEmulation)
        emulated = emulated || !f.empty();
    if (!m_CDEmulation[0].empty())
        m_chSourceDir = m_CDEmulation[0];

    m_nCurrentCD = 1;
    if (SelectArtPak(1, m_nScreenWidth, m_nScreenHeight) != 0)
        return SETUP_CANCEL;
    if (SelectDialogPak(m_nScreenWidth, m_nScreenHeight) != 0 && !emulated)
        return SETUP_CANCEL;

    std::string fontFile;
    if (ReadIniValue(pIni, "MAIN", "DEFAULTFONT", &fontFile) != ERR_NOERR) {
        ShowSetupMessage(ERR_MISSSEC, {"MAIN", "DEFAULTFONT"}, DamagedInstallIniWhy("has no entry DEFAULTFONT in [MAIN]"));
        return ERR_MISSSEC;
    }
    CFont* font = GetFont(fontFile.c_str());
    if (!font) {
        ShowSetupMessage(ERR_LOADFONT, {fontFile});
        return ERR_LOADFONT;
    }
    SetDefaultFont(font);

    std::string palFile;
    if (ReadIniValue(pIni, "MAIN", "Palfile", &palFile) != ERR_NOERR) {
        ShowSetupMessage(ERR_MISSSEC, {"MAIN", "PalFile"}, DamagedInstallIniWhy("has no entry Palfile in [MAIN]"));
        return ERR_MISSSEC;
    }
    std::unique_ptr<CBitmap> base(LoadBitmapFile(palFile.c_str()));
    if (!base) {
        ShowSetupMessage(ERR_LOADBMP, {palFile});
        return ERR_LOADBMP;
    }
    if (SetBasePalette(base.get()) != ERR_NOERR) {
        ShowSetupMessage(ERR_CREATEPALETTE);
        return ERR_CREATEPALETTE;
    }
    base.reset();

    LoadSetupCursors(pIni);
    ModifyStyle(WS_SETCURSOR, 0, false);
    SetWindowCursor(g_pCurArrow);

    // The sizes live in memory only: the folder setup installs from is
    // never written, so a run that quits changes nothing on the CD.
    if (LoadCDFileLists() != 0)
        return SETUP_CANCEL;
    m_pUninstIni = std::make_unique<CIniText>();
    return 0;
}
