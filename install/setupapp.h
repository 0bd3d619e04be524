// The installer's application object: the full-screen background window of
// setup with its background pictures and effects, and the installation
// itself. It is the state of the run (setupstate.h) that the parts below it
// read, and installs itself there; code above them reaches it as g_pMain.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "install/initext.h"
#include "install/setupmsg.h"
#include "install/setupstate.h"
#include "srclib/win/desktop.h"

class CEffectWnd;
class CFileMenager;
class CRunJournal;
class CBitmap;
struct TShortcut;
struct TComponentNode;

// Where an installation lies, as its uninstall list names it: the
// installation folder, how many folders of its path (counted from its end)
// setup made, and the players' folder (empty: none known).
struct TListPlaces {
    std::string target;
    u32 madeLevels = 0;
    std::string players;
};

// The uninstall entry an installation registers once zuninst.ini is written.
struct TUninstEntry {
    std::string key, command, displayName;
};

// One entry of the effect ring: the EFFECTS section's key and its numbers.
struct TEffectEntry {
    std::string name;
    i32 nEffect = 0;
    i32 p1 = 0, p2 = 0, p3 = 0;
};

class CSetupApp : public CWindow, public CSetupState {
public:
    // A visible child of the desktop over its whole area; reads the Windows
    // and system folders and the current display mode, and sets the
    // platform name.
    CSetupApp(CDesktop* desktop, const char* pIniName);
    ~CSetupApp() override;

    // Palette entry 0 everywhere; the shown picture (when no effect runs)
    // whole at the picture position.
    void Draw(CDC* dc, const TRect* clip) override;
    // MSG_EFFECTDONE: the next picture becomes the shown one.
    uintptr_t HandleMessage(TMessage* msg) override;

    // ---- What the parts below ask of the application
    CDesktop* SetupDesktop() override { return GetDesktop(); }
    void RedrawBackground(bool bNow) override;
    // The message window of msgwnd.h, on this desktop.
    u32 ShowMessageWindow(const char* pValue, const TMsgArg* pArgs, u32 nArgs, const char* pKey) override;

    // ---- Background pictures and effects
    // The picture of a CD<n>.BACKGROUNDS entry, its colours placed; *pRect
    // gets its rectangle. 0 or a message id (0xFF26, 28, 23, 24).
    u32 LoadBackgroundEntry(const char* pName, std::unique_ptr<CBitmap>* pPicture, TRect* pRect);
    // Token lists of names (or "0"); 0 or SETUP_CANCEL (reported).
    u32 SetBackgroundLists(const char* pList);
    u32 SetEffectList(const char* pList);
    // Moves to the next background through the next effect; 0 or SETUP_CANCEL.
    u32 ChangeBackground() override;
    // Token 4 of EFFECTS (or a screen's DESKTOP picture): "0" removes the
    // shown picture; otherwise a background of CD 1 becomes it.
    u32 SetFirstBackground(const char* pName, const char* pSection);
    // Puts the picture's colours into the palette beside those of the last
    // placed picture and re-points its pixels.
    void PlacePictureColours(CBitmap* pPicture) override;
    // Replaces the shown picture (none: removed) and redraws.
    void SetShownPicture(std::unique_ptr<CBitmap> pPicture, i16 x, i16 y) override;
    // Makes the palette of 256 entries with the base colours of pBase.
    ERR SetBasePalette(CBitmap* pBase);
    // Gives the palette to the OS window.
    void ApplyPalette();

    CBitmap* ShownPicture() const { return m_pShown.get(); }
    CBitmap* NextPicture() const { return m_pNext.get(); }
    CEffectWnd* EffectWindow() const { return m_pEffectWnd; }
    // The effect entry the last change used.
    const TEffectEntry* LastEffect() const { return m_pLastEffect; }
    void SetEffectRandom(bool bRandom) { m_bRandom = bRandom; }

    // ---- The installation (setuprun.cpp)
    // The screens in which the user chooses, then the copy and what finishes
    // an installation: shortcuts, readme, programs to start, Tool.ini,
    // zuninst.ini and the uninstall entry. 0 when the installation is
    // complete, else SETUP_CANCEL (the user quit, or a step failed and
    // showed its message).
    u32 Run();
    // One copy step of the file manager while it copies; 0 otherwise.
    u32 Step();

    // ---- Start of a run (setupinit.cpp)
    // Reads install.ini from the current folder (plain or packed), the CDs,
    // pack files, default font, palette and cursors, and measures the CD
    // file lists (in memory: install.ini is only read). 0, the id of the
    // message shown, or SETUP_CANCEL.
    virtual u32 Init();

    // ---- The CD file lists (setupfiles.cpp)
    // Measures CD1's lists, and with an emulated CD 1 those of every
    // emulated CD: each entry becomes "source" "destination" "size" in
    // m_pIni, the file's size as it is now, whatever size the entry named.
    // Lists of other CDs keep the sizes they carry. 0, or the id of the
    // message shown.
    u32 LoadCDFileLists();
    // One section of CD n's list; a missing section is no error.
    u32 MeasureCDFileList(const char* pSection, u32 nCD);

    // ---- Shortcuts (setupshortcuts.cpp)
    // One per key of Shortcuts.<platform> but DEFGROUP, numbered from 0 in
    // zuninst.ini's [SHORTCUTS]. A line that makes no link (each failure is
    // shown) does not stop the others: 0, or SETUP_CANCEL when the user
    // aborted at a link that could not be written, or a signal came.
    u32 CreateShortcuts();
    // The shortcut of a CD file key to its installed file (none when the
    // file is not there): 0, the id of the message shown, 4 for a key
    // without a file entry (nothing is shown), or SETUP_CANCEL (a link that
    // could not be written and the user aborted). A line is listed only for
    // a shortcut that has a link.
    u32 CreateShortcut(const char* pSection, const char* pKey, u32 n);
    // The record of a shortcut as install.ini describes it; false, with
    // *pdwError the message's id (0: the file has no destination, no
    // shortcut), when there is none. With bMaking the link is made now: a
    // file that is not installed has none (false, 0) and a wrong line is
    // said; without, the list is planned before the copy, every file
    // counts and nothing is said, so a wrong line is said once.
    bool PlanShortcut(const char* pSection, const char* pKey, TShortcut* pSct, u32* pdwError, bool bMaking = true);
    // How many folders of the group (from the first below Programs) were
    // there before this installation: the parent's, which no undo or
    // removal takes. Kept in the shortcut's line as its spare number, whose
    // 0 in older lists means setup made them all (as they were read).
    u32 GroupFoldersBefore(const char* pGroup);
    // The [SHORTCUTS] lines every shortcut of the installation will have.
    std::vector<std::string> PlannedShortcutLines();
    // The ten quoted fields of a [SHORTCUTS] line; false for a text that
    // holds a quote.
    static bool FormatShortcutLine(const TShortcut& sct, std::string* pLine);

    // Starts the programs of LaunchApplications.<platform>, or after a
    // question records one in g_chRunAtExit. 0, or SETUP_CANCEL (a bad
    // entry, a failed start, or the user cancelled).
    u32 LaunchApplications();

    // The uninstall entry of [RegisterUninstaller]: the installed
    // uninstaller's path (quoted when it holds a blank), a blank and the
    // resolved FOLDER; LIST; KEYNAME. *pchFileKey gets the CD file key of
    // the uninstaller. False when a piece is missing or the key is one the
    // uninstaller would refuse.
    bool PrepareUninstallEntry(TUninstEntry* pEntry, std::string* pchFileKey = nullptr);
    // Writes the entry (what it held before is kept for an undo); a failure
    // is asked with Abort, Retry, Ignore. 0, or SETUP_CANCEL.
    u32 WriteUninstallEntry(const TUninstEntry& entry);

    // What this run made, for an undo when it ends early.
    CRunJournal* Journal() const { return m_pJournal.get(); }
    // After a run that did not complete: an installation of the product
    // was there before it (in the chosen folder, or one the product-path
    // ini names), and is as it was.
    bool EarlierInstallationKept();
    // The last undo put back everything; when not, it has said what not
    // (ERR_NOTUNDONE, which says the run did not complete too).
    bool UndoneWhole() const { return m_bUndoneWhole; }

    // ---- Files written at the end of an installation (setupfiles.cpp)
    // zuninst.ini in the installation folder, packed when install.ini's
    // [MAIN] COMPRESSINI is "TRUE"; the folders still missing are made with
    // it (MakePathWithFile). 0, or ERR_CANNOTWRITE (shown). pList: the text
    // to write (m_pUninstIni when null).
    u32 WriteUninstallIni(CIniText* pList = nullptr);
    // The product-path ini, then Tool.ini in the installation folder from
    // the template in the source folder; 0 or SETUP_CANCEL.
    u32 WriteToolIni(const char* pInstallDir, const char* pSourceDir);
    // The Windows folder's ini that autorun.ini names, holding the game's
    // path; failures write nothing and are not reported.
    void WriteProductPath(const char* pInstallDir);
    // Its path (and the game's name in *pchExe); empty when autorun.ini names
    // none.
    std::string ProductIniPath(std::string* pchExe = nullptr);

    // The file manager of the chosen installation while it copies.
    std::unique_ptr<CFileMenager> m_pFileMenager;
    // The component tree, built by the first component screen and kept for
    // the whole run (a screen that shows it goes first).
    std::unique_ptr<TComponentNode> m_pComponentTree;

private:
    void DeleteEffectWindow();
    // The install phase with the chosen file manager; the screens are
    // deleted through fnDeleteScreens once the copy is set up.
    u32 Install(std::unique_ptr<CFileMenager> pManager, const std::function<void()>& fnDeleteScreens);
    // The EFFECTS entry of the install type: background rings, effects,
    // change points and the first picture. 0 or SETUP_CANCEL.
    u32 SetupEffects();
    // Copies until the file manager is done; 0, or the failing result.
    u32 CopyFiles();
    // Processor and copy speed, and whether the machine counts as slow.
    void MeasureSpeed();
    // Before the copy: the installation folder and a zuninst.ini that
    // names everything the run will make, so that a kill at any later
    // moment leaves an installation the uninstaller removes whole. 0 or
    // SETUP_CANCEL.
    u32 WriteEarlyList(const std::string& target, bool bRegistered, const std::string& keyName);
    // Takes over the folders of the platform's places that a run killed
    // before its folders were in place listed in its part folder.
    void AdoptKilledRunsFolders(const std::string& target);
    // Adds the product-path ini, once written, to the uninstall list. 0 or
    // SETUP_CANCEL.
    u32 ListProductIni();
    // The end of a run that did not complete: everything it made goes.
    void UndoRun();

    std::unique_ptr<CRunJournal> m_pJournal;
    std::unique_ptr<CIniText> m_pPreviousList;  // zuninst.ini found in the folder
    std::map<std::string, u32> m_GroupsBefore;  // GroupFoldersBefore by folded group
    bool m_bUndoneWhole = true;  // the last undo put back everything
    TListPlaces m_Places;

    std::unique_ptr<CBitmap> m_pShown, m_pNext;
    TPoint m_ptPicture{0, 0}, m_ptNext{0, 0};
    CEffectWnd* m_pEffectWnd = nullptr;  // a child, deleted by us
    std::vector<std::vector<std::string>> m_Rings;  // [n - 1]: backgrounds of CD n
    std::vector<size_t> m_RingPos;
    std::vector<TEffectEntry> m_Effects;
    size_t m_nEffectPos = 0;
    bool m_bRandom = false;
    const TEffectEntry* m_pLastEffect = nullptr;
};

extern CSetupApp* g_pMain;
// Bytes the installation copies.
extern u64 g_qwTotalBytes;
// The speed test's results: processor clock in MHz, copy speed in bytes per
// millisecond, and whether the machine counts as slow.
extern u32 g_dwCPUSpeed;
extern u32 g_dwCDSpeed;
extern bool g_bSlow;
// A program to start once setup has ended (empty: none).
extern std::string g_chRunAtExit;
