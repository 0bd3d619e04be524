// The state of one installation, as every part of the installer reads it:
// the install.ini text, the CDs, the chosen destination, the screen and the
// palette, and the few things those parts ask of the application (its
// desktop, its background picture, a message window drawn from install.ini).
//
// The application object (setupapp.h) is that installation: it derives from
// CSetupState and installs itself here while it lives. So the messages, the
// helpers, the dialogs and the file manager reach the run through this
// header and never include the window that stands above them all.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "install/initext.h"

class CBitmap;
class CDesktop;
class CPalette;
class TMsgArg;

class CSetupState {
public:
    CSetupState();
    virtual ~CSetupState();
    CSetupState(const CSetupState&) = delete;
    CSetupState& operator=(const CSetupState&) = delete;

    // ---- What the application does for the parts below it
    // The desktop the installer's windows open on; null without one.
    virtual CDesktop* SetupDesktop() = 0;
    // Marks the background window for a redraw; bNow redraws the desktop at
    // once (before a box covers it).
    virtual void RedrawBackground(bool bNow) = 0;
    // The picture window of a [Messages] value (msgwnd.h): its button, or
    // 0xFFFE when it could not be built.
    virtual u32 ShowMessageWindow(const char* pValue, const TMsgArg* pArgs, u32 nArgs, const char* pKey) = 0;
    // The background pictures: a picture's colours placed in the palette,
    // the shown picture replaced (none: removed), and the move to the next
    // background (0 or SETUP_CANCEL).
    virtual void PlacePictureColours(CBitmap* pPicture) = 0;
    virtual void SetShownPicture(std::unique_ptr<CBitmap> pPicture, i16 x, i16 y) = 0;
    virtual u32 ChangeBackground() = 0;

    // ---- State read by the helpers
    std::unique_ptr<CIniText> m_pIni;
    std::unique_ptr<CIniText> m_pUninstIni;
    std::string m_chIniName;
    std::string m_chDestination;  // below the drive root, ends with '\'
    std::string m_chGroup;
    std::string m_chInstallType, m_chInstallSection;
    std::string m_chSourceDir;    // the folder that holds the CD files
    std::string m_chWindowsDir, m_chSystemDir;  // each with a trailing '\'
    u32 m_nCDs = 0;
    u32 m_nCurrentCD = 1;
    std::vector<std::string> m_CDEmulation;  // [n - 1]: folder of CD n with '\', or empty
    i16 m_nScreenWidth = 0, m_nScreenHeight = 0, m_nPixelFormat = 0;
    u8 m_btDestVolume = 0;  // drive record of the destination

    std::unique_ptr<CPalette> m_pPalette;
    u32 m_nBaseColours = 0;
    u32 m_nPalStart = 255, m_nPalEnd = 255;  // entries of the last placed picture
};

// The installation that runs: the application while it lives, else null.
CSetupState* SetupState();
void SetSetupState(CSetupState* pState);

// Cluster size of the destination drive, in bytes.
extern u32 g_dwClusterBytes;
// Milliseconds spent copying (pauses excluded), and the display clock at the
// start of the current copy stretch.
extern u32 g_dwCopyTime;
extern u32 g_dwCopyStart;
