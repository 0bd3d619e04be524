// The installation flow: the screens in which the user chooses what to
// install and where, then the copy, and what finishes an installation (the
// shortcuts, the readme, the programs to start, the uninstall record with
// its entry in the system's list of installed programs, the speed test and
// the engine configuration).
#include <algorithm>
#include <memory>
#include <string>

#include "install/choice.h"
#include "install/component.h"
#include "install/filemgr.h"
#include "install/filetree.h"
#include "install/playersdir.h"
#include "install/runjournal.h"
#include "install/setupfiles.h"
#include "install/screens.h"
#include "install/setupapp.h"
#include "install/setupdlg.h"
#include "install/setupmsg.h"
#include "install/setuputil.h"
#include "install/setupwhy.h"
#include "install/tokens.h"
#include "install/uninstentry.h"
#include "platform/endsignal.h"
#include "platform/hostpath.h"
#include "platform/process.h"
#include "srclib/core/primitives.h"
#include "srclib/files/replacefile.h"

u64 g_qwTotalBytes = 0;

namespace {

// A copy takes at least this many bytes per millisecond on a machine that
// is not slow.
constexpr u32 kLeastCDSpeed = 600;
// The least processor clock in MHz when install.ini names none.
constexpr i32 kDefaultPCCPU = 200;

enum : int {
    STEP_WELCOME = 1,
    STEP_LICENSE,
    STEP_SELECTDIR,
    STEP_SELECTWINDOW,
    STEP_COMPONENTS,
    STEP_SELECTGROUP,
    STEP_INSTALL,
};

// What a visit of a screen came to.
enum class Visit { Next, Back, Skip, End };

// One screen of the sequence: built on its first visit, initialised once,
// and kept (hidden between visits) while the user moves back and forth.
struct TSlot {
    std::unique_ptr<CWindowRef> ref;  // the screen, a child of the application
    u32 dwInit = 0;                   // its Init's result
    bool bBuilt = false;

    CSetupScreen* Screen() const { return ref ? static_cast<CSetupScreen*>(ref->Get()) : nullptr; }
    void Delete()
    {
        delete Screen();
        ref.reset();
        bBuilt = false;
        dwInit = 0;
    }
};

// The screens of one run. Whatever ends the run deletes them, and with the
// SelectWindow screen the file managers of the types not taken.
class CScreenFlow {
public:
    explicit CScreenFlow(CSetupApp* app) : m_app(app) {}
    ~CScreenFlow() { DeleteScreens(); }
    CScreenFlow(const CScreenFlow&) = delete;
    CScreenFlow& operator=(const CScreenFlow&) = delete;

    // Runs the screens until the user has made every choice: 0, or
    // SETUP_CANCEL when the run ends (the user quit, or a screen failed).
    u32 Choose();
    // The file manager of the chosen type and components (null: none).
    std::unique_ptr<CFileMenager> TakeFileManager();
    void DeleteScreens();

private:
    // Builds the screen on its first visit; its Init's result.
    u32 Build(TSlot* slot, CSetupScreen* (*make)(CSetupApp*));
    // Runs a built screen; hidden again afterwards.
    static Visit RunScreen(CSetupScreen* screen);
    // Builds the screen and runs it: passed over when its Init answered
    // dwSkipped, the end when it answered anything else but 0.
    Visit BuildAndRun(TSlot* slot, CSetupScreen* (*make)(CSetupApp*), u32 dwSkipped);

    Visit Welcome();
    Visit License();
    Visit SelectDir();
    Visit SelectWindow();
    Visit Components();
    Visit SelectGroup();

    CSelectWindowScreen* SelectWindowScreen() const
    {
        return static_cast<CSelectWindowScreen*>(m_selectWindow.Screen());
    }
    CComponentScreen* ComponentScreen() const { return static_cast<CComponentScreen*>(m_components.Screen()); }

    CSetupApp* m_app;
    bool m_bForward = true;
    TSlot m_welcome, m_license, m_selectDir, m_selectWindow, m_components, m_selectGroup;
    std::string m_componentSection;  // the type the component screen was built for
};

// A screen every installation shows whose section is not there at all:
// install.ini was cut (other failures of a screen say their own cause).
void SayMissingScreen(u32 dwInit, const char* pSection)
{
    if (dwInit == SCREEN_NOSECTION)
        ShowSetupMessage(ERR_CORRUPTEDINI, {InstallIniShownPath()},
                         DamagedInstallIniWhy(std::string("has no section [") + pSection + "]"));
}

u32 CScreenFlow::Build(TSlot* slot, CSetupScreen* (*make)(CSetupApp*))
{
    if (!slot->bBuilt) {
        CSetupScreen* screen = make(m_app);
        slot->ref = std::make_unique<CWindowRef>(m_app->GetDesktop(), screen);
        slot->bBuilt = true;
        slot->dwInit = screen->Init();
    }
    return slot->dwInit;
}

Visit CScreenFlow::RunScreen(CSetupScreen* screen)
{
    if (!screen)
        return Visit::End;
    CWindowRef ref(screen->GetDesktop(), screen);
    const u32 r = screen->Run();
    if (ref.Get())
        screen->Close();
    // Anything but next and back (a quit, a window closed, a picture that
    // failed) ends the run: going on would install what nobody chose.
    return r == SCREEN_NEXT ? Visit::Next : r == SCREEN_BACK ? Visit::Back : Visit::End;
}

Visit CScreenFlow::BuildAndRun(TSlot* slot, CSetupScreen* (*make)(CSetupApp*), u32 dwSkipped)
{
    const u32 r = Build(slot, make);
    if (r == dwSkipped)
        return Visit::Skip;
    return r != 0 ? Visit::End : RunScreen(slot->Screen());
}

Visit CScreenFlow::Welcome()
{
    return BuildAndRun(
        &m_welcome, [](CSetupApp* a) -> CSetupScreen* { return new CWelcomeScreen(a, a->m_pIni.get()); },
        SCREEN_NOSECTION);
}

Visit CScreenFlow::License()
{
    return BuildAndRun(
        &m_license, [](CSetupApp* a) -> CSetupScreen* { return new CLicenseScreen(a, a->m_pIni.get()); },
        SCREEN_NOSECTION);
}

Visit CScreenFlow::SelectDir()
{
    if (const u32 r = Build(&m_selectDir,
                            [](CSetupApp* a) -> CSetupScreen* { return new CSelectDirScreen(a, a->m_pIni.get()); })) {
        SayMissingScreen(r, "SelectDir");
        return Visit::End;
    }
    const Visit v = RunScreen(m_selectDir.Screen());
    if (v == Visit::Next) {
        m_app->m_chDestination = static_cast<CSelectDirScreen*>(m_selectDir.Screen())->GetFolder();
        AddBackslash(&m_app->m_chDestination);
    }
    return v;
}

Visit CScreenFlow::SelectWindow()
{
    if (const u32 r = Build(&m_selectWindow,
                            [](CSetupApp* a) -> CSetupScreen* { return new CSelectWindowScreen(a, a->m_pIni.get()); })) {
        SayMissingScreen(r, "SelectWindow");
        return Visit::End;
    }
    CSelectWindowScreen* screen = SelectWindowScreen();
    Visit v;
    // A single type is never shown; going forward its run only checks the
    // space its files need (too little: back to the folder).
    if (screen->IsSingleType() && !m_bForward)
        v = Visit::Skip;
    else
        v = RunScreen(screen);
    if (v == Visit::Next) {
        m_app->m_chInstallType = screen->GetTypeName();
        m_app->m_chInstallSection = screen->GetTypeSection();
    }
    return v;
}

Visit CScreenFlow::Components()
{
    // Another type chosen since the screen was built: its components are
    // another tree, and the old screen, tree and file manager go.
    if (m_components.bBuilt && m_componentSection != m_app->m_chInstallSection) {
        m_components.Delete();
        FreeComponentTree(std::move(m_app->m_pComponentTree));
    }
    m_componentSection = m_app->m_chInstallSection;
    const Visit v = BuildAndRun(
        &m_components,
        [](CSetupApp* a) -> CSetupScreen* {
            return new CComponentScreen(a, a->m_pIni.get(), a->m_chInstallSection.c_str(), &a->m_pComponentTree);
        },
        SCREEN_SKIP);
    if (v == Visit::Next && !ComponentScreen()->GetFileManager())
        return Visit::End;
    return v;
}

Visit CScreenFlow::SelectGroup()
{
    // Skipped without shortcuts: the group stays empty.
    const Visit v = BuildAndRun(
        &m_selectGroup, [](CSetupApp* a) -> CSetupScreen* { return new CSelectGroupScreen(a, a->m_pIni.get()); },
        SCREEN_SKIP);
    if (v == Visit::Next)
        m_app->m_chGroup = static_cast<CSelectGroupScreen*>(m_selectGroup.Screen())->GetGroup();
    return v;
}

u32 CScreenFlow::Choose()
{
    int step = STEP_WELCOME;
    m_bForward = true;
    while (step < STEP_INSTALL) {
        Visit v = Visit::End;
        switch (step) {
        case STEP_WELCOME: v = Welcome(); break;
        case STEP_LICENSE: v = License(); break;
        case STEP_SELECTDIR: v = SelectDir(); break;
        case STEP_SELECTWINDOW: v = SelectWindow(); break;
        case STEP_COMPONENTS: v = Components(); break;
        default: v = SelectGroup(); break;
        }
        switch (v) {
        case Visit::Next:
            m_bForward = true;
            ++step;
            break;
        case Visit::Back:
            m_bForward = false;
            --step;
            break;
        case Visit::Skip:
            step += m_bForward ? 1 : -1;
            break;
        case Visit::End:
            return SETUP_CANCEL;
        }
        // Nothing lies before the first screen: going back past it turns
        // forward again.
        if (step < STEP_WELCOME) {
            step = STEP_WELCOME;
            m_bForward = true;
        }
    }
    return 0;
}

std::unique_ptr<CFileMenager> CScreenFlow::TakeFileManager()
{
    CComponentScreen* components = ComponentScreen();
    if (components && m_components.dwInit == 0 && m_componentSection == m_app->m_chInstallSection)
        return components->TakeFileManager();
    CSelectWindowScreen* types = SelectWindowScreen();
    return types ? types->TakeFileManager() : nullptr;
}

void CScreenFlow::DeleteScreens()
{
    // The component screen shows the application's tree: it goes first.
    for (TSlot* slot : {&m_components, &m_selectGroup, &m_selectWindow, &m_selectDir, &m_license, &m_welcome})
        slot->Delete();
}

// What ends every zuninst.ini, the one written before the copy and the
// one written at the end alike: install.ini's [Uninstall] messages, the
// installation folder with its players' folder and the number of the
// folders of its path this installation made, the folders of the
// platform's own places that setup made (the Windows folder, the private
// C: drive's folder), and, for a registered installation, its entry's key.
// False when the list cannot hold one of them.
bool AddListSettings(CIniText* pInstallIni, CIniText* pList, const TListPlaces& places, bool bRegistered,
                     const std::string& keyName)
{
    bool ok = true;
    ForEachIniValue(pInstallIni, "Uninstall", [&](const char* key, const std::string& value) {
        ok = ok && pList->WriteString("Uninstall", key, value.c_str()) == ERR_NOERR;
    });
    ok = ok && pList->WriteString("DESTINATION", "TARGET", places.target.c_str()) == ERR_NOERR;
    ok = ok && pList->WriteNumber("DESTINATION", "MADE", static_cast<i32>(places.madeLevels)) == ERR_NOERR;
    if (!places.players.empty())
        ok = ok && pList->WriteString("DESTINATION", "PLAYERS", places.players.c_str()) == ERR_NOERR;
    for (const std::string& host : PlatFoldersMade()) {
        if (!PlatIsOwnFolder(host))
            continue;  // the links' folders keep their own note
        // The folder as a path of a drive; the private C: drive's own folder
        // is a drive's root there, so it is named through the host's root.
        std::string win = PlatHostToWin(host);
        if (PlatSplitNames(win.c_str()).names.empty())
            win = PlatHostToZ(host);
        ok = ok && AddListedFolder(pList, win);
    }
    return ok && (!bRegistered || pList->WriteString("REGISTER", "KEYNAME", keyName.c_str()) == ERR_NOERR);
}

}  // namespace

u32 CSetupApp::Run()
{
    u32 result = SETUP_CANCEL;
    {
        CScreenFlow flow(this);
        if (flow.Choose() == 0) {
            std::unique_ptr<CFileMenager> manager = flow.TakeFileManager();
            if (manager)
                result = Install(std::move(manager), [&flow] { flow.DeleteScreens(); });
        }
    }
    // A signal that came while the last step ended is an end all the same.
    if (result == 0 && PlatEndSignal())
        result = SETUP_CANCEL;
    if (result == 0) {
        m_pFileMenager.reset();
        m_pJournal->Forget();
        return 0;
    }
    UndoRun();
    // A program chosen to start after setup needs the whole installation
    // (its Tool.ini above all): an installation that did not complete
    // starts nothing.
    g_chRunAtExit.clear();
    return SETUP_CANCEL;
}

bool CSetupApp::EarlierInstallationKept()
{
    // Said only when true: an undo that left something changed keeps
    // nothing "as it was".
    if (!m_bUndoneWhole)
        return false;
    // A list that names no file is what a removal left with the players'
    // files (the folders setup made): no installation.
    bool files = false;
    if (m_pPreviousList)
        ForEachIniValue(m_pPreviousList.get(), "FILES",
                        [&files](const char*, const std::string& value) { files = files || !value.empty(); });
    if (files)
        return true;
    const std::string productIni = ProductIniPath();
    return !productIni.empty() && g_pfnFileExists(productIni.c_str());
}

void CSetupApp::UndoRun()
{
    // The file being copied goes with its manager, then the rest, newest
    // first.
    m_pFileMenager.reset();
    const std::vector<CRunJournal::TNotUndone> failed = m_pJournal->Undo();
    m_bUndoneWhole = failed.empty();
    if (failed.empty())
        return;
    std::string list;
    for (const CRunJournal::TNotUndone& f : failed) {
        const bool path = f.path.size() > 2 && f.path[1] == ':';
        list += "\n" + (path ? PlatShownPath(f.path) : f.path) + " (" + SetupFileWhyShort(f.err) + ")";
    }
    ShowSetupMessage(ERR_NOTUNDONE, {list});
}

u32 CSetupApp::Step() { return m_pFileMenager && m_pFileMenager->IsCopying() ? m_pFileMenager->Step() : 0; }

u32 CSetupApp::SetupEffects()
{
    std::string value;
    if (ReadIniValue(m_pIni.get(), m_chInstallSection.c_str(), "EFFECTS", &value) != ERR_NOERR)
        return 0;
    CTokens t(value.c_str());
    if (t.Count() < 3)
        return 0;
    if (SetEffectList(t[0]) != 0 || SetBackgroundLists(t[1]) != 0 || m_pFileMenager->SetChangePoints(t[2]) != 0)
        return SETUP_CANCEL;
    SetEffectRandom(StrCmp(t[3], "RANDOM") == 0);
    if (t.Count() > 4 && SetFirstBackground(t[4], m_chInstallSection.c_str()) != 0)
        return SETUP_CANCEL;
    return 0;
}

u32 CSetupApp::CopyFiles()
{
    g_dwCopyTime = 0;
    g_dwCopyStart = SetupClock();
    if (m_pFileMenager->Start() != 0)
        return SETUP_CANCEL;
    g_qwTotalBytes = m_pFileMenager->TotalBytes();
    while (m_pFileMenager->IsCopying())
        if (u32 r = PumpSetupMessage())
            return r;
    m_pFileMenager.reset();
    g_dwCopyTime += SetupClock() - g_dwCopyStart;
    return 0;
}

void CSetupApp::MeasureSpeed()
{
    g_bSlow = false;
    g_dwCPUSpeed = MeasureCPUClock();
    i32 least = kDefaultPCCPU;
    if (m_pIni->GetNumber("SpeedLimits", "PCCPU", &least) != ERR_NOERR)
        least = kDefaultPCCPU;
    if (static_cast<i64>(g_dwCPUSpeed) < least)
        g_bSlow = true;
    // A copy quicker than the clock counts as one millisecond; copying
    // nothing tells nothing of the CD.
    if (g_qwTotalBytes == 0) {
        g_dwCDSpeed = 0;
        return;
    }
    const u64 speed = g_qwTotalBytes / (g_dwCopyTime ? g_dwCopyTime : 1);
    g_dwCDSpeed = speed > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(speed);
    if (g_dwCDSpeed < kLeastCDSpeed)
        g_bSlow = true;
}

u32 CSetupApp::WriteEarlyList(const std::string& target, bool bRegistered, const std::string& keyName)
{
    // The folders come with the list (WriteUninstallIni); noted first, so an
    // undo removes the list before them. The uninstaller removes those of
    // the path, and no folder above them that was there before.
    const std::vector<std::string> missing = MissingFolders(target.c_str());
    for (const std::string& folder : missing)
        m_pJournal->MadeFolder(folder);
    m_Places.target = target;
    m_Places.madeLevels = static_cast<u32>(missing.size());
    const std::string listPath = JoinSetupPath(target, "zuninst.ini");
    m_pPreviousList = std::make_unique<CIniText>();
    if (!g_pfnFileExists(listPath.c_str()) || LoadInstallIni(listPath.c_str(), m_pPreviousList.get(), nullptr, false) != 0)
        m_pPreviousList.reset();
    AdoptKilledRunsFolders(target);
    std::string earlierTarget;
    if (m_pPreviousList &&
        ReadIniValue(m_pPreviousList.get(), "DESTINATION", "TARGET", &earlierTarget) == ERR_NOERR &&
        PathInFolder(earlierTarget, target) && PathInFolder(target, earlierTarget)) {
        // An earlier run made the folders that this one finds: a list from
        // before the count was kept counts the installation folder. The
        // count is of that list's folder: a list in a folder the parent
        // moved here counts none of the folders above it.
        i32 earlier = 1;
        if (m_pPreviousList->GetNumber("DESTINATION", "MADE", &earlier) != ERR_NOERR || earlier < 0)
            earlier = 1;
        m_Places.madeLevels = std::max(m_Places.madeLevels, static_cast<u32>(earlier));
    }
    // The players' folder, where the CD's configuration puts it.
    std::string source = m_chSourceDir;
    AddBackslash(&source);
    CIniText cdTool;
    std::unique_ptr<CFile> toolFile(g_pfnFileOpen(JoinSetupPath(source, "Tool.ini").c_str(), FM_READ | FM_SHAREREAD, nullptr));
    m_Places.players =
        toolFile && cdTool.Load(toolFile.get()) == ERR_NOERR ? PlayersFolder(&cdTool, target) : std::string();

    CIniText list;
    u32 n = 0;
    auto add = [&list, &n](const char* section, const std::string& value) {
        return list.WriteString(section, std::to_string(n++).c_str(), value.c_str()) == ERR_NOERR;
    };
    bool ok = true;
    std::vector<std::string> files = m_pFileMenager->PlannedDestinations();
    const std::string tool = JoinSetupPath(target, "Tool.ini");
    bool toolListed = false;
    // A file the copy replaces is kept aside under a second name until the
    // run is whole: a kill leaves that name to the uninstaller.
    for (size_t i = 0, planned = files.size(); i < planned; ++i) {
        toolListed = toolListed || StrCmpI(files[i].c_str(), tool.c_str()) == 0;
        if (g_pfnFileExists(files[i].c_str()))
            files.push_back(CRunJournal::AsidePath(files[i]));
    }
    if (!toolListed)
        files.push_back(tool);
    // The product-path ini is written at the end through its part file; a
    // kill leaves that to the uninstaller. The ini itself names the game's
    // program, so it goes with the program: after a removal nothing says the
    // product is installed.
    const std::string productIni = ProductIniPath();
    if (!productIni.empty()) {
        files.push_back(FSTempPath(productIni.c_str()));
        files.push_back(productIni);
    }
    for (const std::string& f : files)
        ok = ok && add("FILES", f);
    n = 0;
    for (const std::string& line : PlannedShortcutLines())
        ok = ok && add("SHORTCUTS", line);
    ok = ok && AddListSettings(m_pIni.get(), &list, m_Places, bRegistered, keyName);
    AddEarlierList(&list, m_pPreviousList.get(), m_Places.players);
    if (!ok) {
        ShowSetupMessage(ERR_CANNOTWRITE, {listPath});
        return SETUP_CANCEL;
    }
    return WriteUninstallIni(&list) == 0 ? 0 : SETUP_CANCEL;
}

void CSetupApp::AdoptKilledRunsFolders(const std::string& target)
{
    // A run killed before its folders took their places left its list in
    // the part folder, which this run's list replaces: the folders of the
    // platform's places that it made (the Windows folder of its lock) are
    // this run's now, listed and removed with its own.
    const std::string partList = PartFolderFile(target.c_str(), "zuninst.ini");
    CIniText killed;
    if (partList.empty() || !g_pfnFileExists(partList.c_str()) ||
        LoadInstallIni(partList.c_str(), &killed, nullptr, false) != 0)
        return;
    ForEachIniValue(&killed, "FOLDERS", [](const char*, const std::string& folder) {
        TResolved r;
        if (!folder.empty() && PlatResolve(folder.c_str(), PlatFind::Existing, &r) == PLATERR_NONE &&
            PlatIsOwnFolder(r.host))
            PlatAdoptFolderMade(r.host);
    });
}

u32 CSetupApp::ListProductIni()
{
    // The product-path ini names the game's program: listed, it goes with
    // the program, and after a removal nothing says the product is there.
    const std::string productIni = ProductIniPath();
    if (productIni.empty() || !g_pfnFileExists(productIni.c_str()))
        return 0;
    if (!AddListedFile(m_pUninstIni.get(), productIni)) {
        ShowSetupMessage(ERR_CANNOTWRITE, {productIni});
        return SETUP_CANCEL;
    }
    return 0;
}

u32 CSetupApp::Install(std::unique_ptr<CFileMenager> pManager, const std::function<void()>& fnDeleteScreens)
{
    m_pFileMenager = std::move(pManager);
    m_pFileMenager->SetJournal(m_pJournal.get());
    if (m_pFileMenager->ShowProgress() != 0 || SetupEffects() != 0)
        return SETUP_CANCEL;
    fnDeleteScreens();

    std::string target;
    if (!ComposeVolumePath(m_btDestVolume, m_chDestination.c_str(), &target)) {
        ShowSetupMessage(ERR_CANNOTWRITE, {m_chDestination});
        return SETUP_CANCEL;
    }
    // The entry names the uninstaller: it is copied first and the entry
    // written once it is whole (a file is done once), so the entry never
    // points at nothing. Without that copy the entry comes before the copy.
    TUninstEntry entry;
    std::string uninstallerKey;
    const bool registered = PrepareUninstallEntry(&entry, &uninstallerKey);
    const bool copiesUninstaller = registered && m_pFileMenager->RefCount(uninstallerKey.c_str()) > 0;
    if (copiesUninstaller) {
        m_pFileMenager->SetFirstKey(uninstallerKey);
        m_pFileMenager->SetFileDone([this, &entry, uninstallerKey](const std::string& key) {
            return key == uninstallerKey ? WriteUninstallEntry(entry) : 0u;
        });
    }
    if (PlatEndSignal() || WriteEarlyList(target, registered, entry.key) != 0)
        return SETUP_CANCEL;
    if (registered && !copiesUninstaller && WriteUninstallEntry(entry) != 0)
        return SETUP_CANCEL;
    if (CopyFiles() != 0 || PlatEndSignal())
        return SETUP_CANCEL;

    if (!m_chGroup.empty() && CreateShortcuts() != 0)
        return SETUP_CANCEL;

    // Everything the game needs to start (its Tool.ini above all) and the
    // whole uninstall list are written before the first question after the
    // copy: a run killed while a question waits leaves a game that plays,
    // and a program started at once finds it whole. A run that ends here
    // all the same (a program that cannot start, Cancel) undoes it all.
    MakePathNoted(target.c_str(), m_pJournal.get());
    if (!AddListSettings(m_pIni.get(), m_pUninstIni.get(), m_Places, registered, entry.key))
        return SETUP_CANCEL;

    MeasureSpeed();

    // The emulation folder of CD 1, else the program folder, as Init took it.
    std::string source = m_chSourceDir;
    AddBackslash(&source);
    if (WriteToolIni(target.c_str(), source.c_str()) != 0 || ListProductIni() != 0)
        return SETUP_CANCEL;
    AddEarlierList(m_pUninstIni.get(), m_pPreviousList.get(), m_Places.players);
    // What the copy kept aside goes once the run is whole; until then the
    // list names it, so a kill leaves nothing the uninstaller does not know.
    for (const std::string& kept : m_pJournal->KeptAside())
        if (!AddListedFile(m_pUninstIni.get(), CRunJournal::AsidePath(kept))) {
            ShowSetupMessage(ERR_CANNOTWRITE, {CRunJournal::AsidePath(kept)});
            return SETUP_CANCEL;
        }
    if (WriteUninstallIni() != 0)
        return SETUP_CANCEL;
    // Written again as it stands now: another program may have changed it
    // since the copy.
    if (registered && WriteUninstallEntry(entry) != 0)
        return SETUP_CANCEL;
    if (PlatEndSignal())
        return SETUP_CANCEL;

    std::string value;
    if (ReadIniValue(m_pIni.get(), "Messages", "ERR_README", &value) == ERR_NOERR) {
        const u32 answer = ShowSetupMessage(ERR_README);
        if (answer == SETUP_CANCEL || PlatEndSignal())
            return SETUP_CANCEL;
        if (answer == MSG_OK || answer == MSG_YES) {
            auto* readme = new CReadmeScreen(this, m_pIni.get());
            CWindowRef ref(GetDesktop(), readme);
            const u32 r = readme->Init();
            if (r == 0)
                readme->Run();
            delete ref.Get();
            if ((r != 0 && r != SCREEN_NOSECTION) || PlatEndSignal())
                return SETUP_CANCEL;
        }
    }

    if (LaunchApplications() != 0 || PlatEndSignal())
        return SETUP_CANCEL;
    return 0;
}
