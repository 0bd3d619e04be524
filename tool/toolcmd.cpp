#include "tool/toolcmd.h"

#include <new>

#include "game/intro.h"
#include "game/runstate.h"
#include "game/savegame.h"
#include "game/vbini.h"
#include "game/project.h"
#include "game/timerobj.h"
#include "game/viewset.h"
#include "game/viewwnd.h"
#include "game/world.h"
#include "game/zorderwin.h"
#include "sound/mixer.h"
#include "srclib/win/clipboard.h"
#include "srclib/win/debugwnd.h"
#include "srclib/data/hashini.h"
#include "srclib/win/desktop.h"
#include "srclib/gfx/resload.h"
#include "srclib/core/sysmain.h"
#include "srclib/ui/uitext.h"
#include "tool/filedlg.h"
#include "tool/infodlg.h"
#include "tool/msgwnd.h"
#include "tool/statedlg.h"
#include "tool/toolmenu.h"
#include "tool/toolstate.h"
#include "tool/toolwnd.h"
#include "tool/vbedit.h"
#include "tool/vbfind.h"

// The type lists name the files as the teachers' guide does.
const char g_szProjectFilter[] = "Projects (*.qpj)\0*.qpj\0";
const char g_szSavegameFilter[] = "Saved games (*.qsv)\0*.QSV\0";
const char g_szIniFilter[] = "INI files\0*.ini\0";

namespace {

constexpr i16 kPathSize = 256;
// The text handed to "CtrlR", its terminator included.
constexpr i32 kCtrlRTextSize = 1020;
constexpr char kMemFontPath[] = "/tool interface/shared/arial10.fnt";

void OpenProject()
{
    if (!CloseProjectAsking())
        return;
    char path[kPathSize] = "*.qpj";
    if (!OpenFileDialog("Open Project", path, kPathSize, false, g_szProjectFilter))
        return;
    g_pProject = new (std::nothrow) CProject(path);
    if (!g_pProject)
        return;
    if (g_pProject->GetValueBase()) {
        g_pProject->CheckScriptVersion();
        return;
    }
    CloseStartProject();
    SysMessageBox("Error", "Invalid project file", MB_OK);
}

void SaveProject()
{
    if (!g_pProject)
        return;
    if (const ERR err = g_pProject->Save(TRUE))
        ShowProjectSaveError(nullptr, err);
}

void SaveProjectAs()
{
    if (!g_pProject || !g_pProject->GetValueBase())
        return;
    char path[kPathSize] = "*.qpj";
    u16 filter = 0;
    if (!SaveFileDialog("Save project as", path, kPathSize, g_szProjectFilter, &filter) || !g_pProject)
        return;
    if (const ERR err = g_pProject->SaveAs(path))
        ShowProjectSaveError(path, err);
}

void NewGame()
{
    if (!g_pProject)
        return;
    EndStartScreens();
    // The status palette shows the old world's variables.
    DestroyPalette(g_pStateDialog);
    g_pStateDialog = nullptr;
    delete g_pWorld;
    g_pWorld = new (std::nothrow) CGameWorld(g_pProject, g_pRootView);
    if (g_pWorld && g_pWorld->GetTopViewSet())
        CVObject::CallHandler(g_pWorld->GetTopViewSet(), "OnNew", "void", {});
}

void LoadGame()
{
    if (!g_pWorld)
        return;
    char path[kPathSize] = "*.QSV";
    if (OpenFileDialog("Load game", path, kPathSize, true, g_szSavegameFilter) && g_pWorld)
        if (const ERR err = g_pWorld->LoadGame(path))
            ShowErrorBox(SavegameLoadError(path, err).c_str(), err);
}

void SaveGame()
{
    if (!g_pWorld)
        return;
    char path[kPathSize] = "*.QSV";
    u16 filter = 0;
    if (!SaveFileDialog("Save game", path, kPathSize, g_szSavegameFilter, &filter) || !g_pWorld)
        return;
    if (const ERR err = g_pWorld->SaveGame(path, nullptr))
        ShowErrorBox("Cannot save game", err);
}

void CutOrCopy(bool cut)
{
    CUIText* text = FocusedText();
    if (!text)
        return;
    if (cut)
        text->CutSelection(g_szClipText, TOOL_CLIP_SIZE);
    else
        text->CopySelection(g_szClipText, TOOL_CLIP_SIZE);
}

void Paste()
{
    if (CUIText* text = FocusedText())
        text->InsertText(g_szClipText);
}

// A palette that exists closes through its own close, which may keep its
// place; a missing one is made, when it can be, and told where its global
// is.
template <class Make>
void TogglePalette(CUIDialog** ppPalette, bool bCanOpen, Make make)
{
    if (*ppPalette) {
        (*ppPalette)->Close(0);
        return;
    }
    if (!bCanOpen || !g_pRootView)
        return;
    *ppPalette = make();
    if (*ppPalette)
        (*ppPalette)->m_ppSelf = ppPalette;
}

void ToggleLogPalette()
{
    TogglePalette(&g_pLogWindow, true, [] { return new (std::nothrow) CMessageWindow(g_pRootView); });
}

void ToggleInfoPalette()
{
    TogglePalette(&g_pInfoDialog, g_pWorld != nullptr, [] { return new (std::nothrow) CInfoDialog(g_pRootView); });
}

void ToggleStatePalette()
{
    TogglePalette(&g_pStateDialog, g_pWorld != nullptr,
                  [] { return new (std::nothrow) CStateDialog(g_pRootView, g_pWorld); });
}

void ToggleDataTree()
{
    CValueBase* vb = g_pProject ? g_pProject->GetValueBase() : nullptr;
    TogglePalette(&g_pVBEditor, vb != nullptr, [vb] { return new (std::nothrow) CValueBaseWindow(g_pRootView, vb); });
}

CValueBaseWindow* DataTree() { return KindCast<CValueBaseWindow>(g_pVBEditor); }

}  // namespace

void EditValuePath(const char* pszPath)
{
    if (!g_pVBEditor) {
        CValueBase* vb = g_pWorld ? g_pWorld->GetValueBase() : nullptr;
        if (!vb || !g_pRootView)
            return;
        g_pVBEditor = new (std::nothrow) CValueBaseWindow(g_pRootView, vb);
        if (!g_pVBEditor)
            return;
        g_pVBEditor->m_ppSelf = &g_pVBEditor;
    }
    if (CValueBaseWindow* tree = DataTree())
        tree->SelectPath(pszPath);
}

namespace {

// The ini is read whole before anything of the section changes, and the
// section takes the imported values only when all of them read.
void ImportSubTree()
{
    if (!DataTree())
        return;
    char path[kPathSize] = "*.ini";
    // A question, asked as one: nothing has gone wrong yet.
    if (!OpenFileDialog("Import sub-tree", path, kPathSize, false, g_szIniFilter) ||
        SysMessageBox("Import sub-tree", "Replace section?", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    CValueBaseWindow* palette = DataTree();
    if (!palette || !palette->GetCurrentContainer())
        return;
    CHashIni ini(100, 1000);
    ERR err = ini.Load(path);
    if (err == ERR_NOERR)
        err = ImportVBIniReplacing(palette->GetCurrentContainer(), &ini);
    if (err != ERR_NOERR) {
        ShowErrorBox("Cannot import", err);
        return;
    }
    // Replacing Root takes the project's stamp of the natives its code was
    // compiled for, and the game would then call every play's code stale.
    // The imported scripts are text without code, and all other code is
    // this tool's: the stamp is this tool's.
    if (g_pProject)
        g_pProject->StoreScriptVersion();
    palette->SendMessage(palette, MSG_VB_REFRESH, 0, 0, 0);
}

void ExportSubTree()
{
    if (!DataTree())
        return;
    char path[kPathSize] = "*.ini";
    u16 filter = 0;
    if (!SaveFileDialog("Export sub-tree", path, kPathSize, g_szIniFilter, &filter))
        return;
    CValueBaseWindow* palette = DataTree();
    if (!palette || !palette->GetCurrentContainer())
        return;
    CHashIni ini(100, 1000);
    ERR err = ExportVBIni(palette->GetCurrentContainer(), &ini);
    if (err == ERR_NOERR)
        err = ini.Save(path);
    if (err != ERR_NOERR)
        ShowErrorBox("Cannot export!", err);
}

void CtrlR()
{
    CVViewWindow* view = g_pWorld ? g_pWorld->GetCurrentView() : nullptr;
    if (!view)
        return;
    char text[kCtrlRTextSize];
    ClipboardGetText(text, kCtrlRTextSize);
    CVObject::CallHandler(view, "CtrlR", "void, str", {ScriptCallArg::Str(text)});
}

void ToggleMemoryWindow()
{
    if (g_pMemStatWindow) {
        CloseMemoryWindow();
        return;
    }
    if (!g_pRLCache || !g_pRootView)
        return;
    void* font = nullptr;
    if (g_pRLCache->Load(RT_FONT, kMemFontPath, &font, -1) != ERR_NOERR || !font)
        return;
    g_pMemStatFont = static_cast<CFont*>(font);
    g_pMemStatWindow = new (std::nothrow) CMemWindow(g_pRootView, g_pMemStatFont);
    if (!g_pMemStatWindow)
        CloseMemoryWindow();
}

// Opens only over a running game; every other press closes what is open.
void ShowZ()
{
    if (g_pProject && g_pWorld && !g_pZOrderWindow)
        OpenZOrderWindow();
    else
        CloseZOrderWindow();
}

// Objects are made current again while play is on, so that the view's play
// cursor comes back; the timers then stop or go on with the mode.
void SwitchEditPlay()
{
    CVViewWindow* view = g_pWorld ? g_pWorld->GetCurrentView() : nullptr;
    if (!view)
        return;
    if (g_bEditMode) {
        g_bEditMode = 0;
        view->MakeCurrent(1);
    } else {
        view->MakeCurrent(0);
        g_bEditMode = 1;
        if (g_pMainWindow)
            g_pMainWindow->ShowCursor(0);
    }
    PauseOrResumeTimers();
    view->Update();
    view->Invalidate(nullptr, true);
}

}  // namespace

bool ExitTool()
{
    // The project goes first, asked about; the program ends only when
    // nothing of it would be lost.
    if (!CloseProjectAsking())
        return false;
    if (g_pTerminal)
        g_pTerminal->Quit();
    return true;
}

CValueBaseWindow* OpenDataTree()
{
    if (!g_pVBEditor)
        ToggleDataTree();
    return KindCast<CValueBaseWindow>(g_pVBEditor);
}

void RunToolCommand(u32 dwCommand)
{
    switch (dwCommand) {
    case CMD_OPEN_PROJECT: OpenProject(); break;
    case CMD_SAVE_PROJECT: SaveProject(); break;
    case CMD_SAVE_PROJECT_AS: SaveProjectAs(); break;
    case CMD_CLOSE_PROJECT: CloseProjectAsking(); break;
    case CMD_EXIT: ExitTool(); break;
    case CMD_FIND: FindCommand(); break;
    case CMD_FIND_NEXT: FindNextCommand(); break;
    case CMD_NEXT_BAD_SCRIPT: NextBadScriptCommand(); break;
    case CMD_CUT: CutOrCopy(true); break;
    case CMD_COPY: CutOrCopy(false); break;
    case CMD_PASTE: Paste(); break;
    case CMD_NEW_GAME: NewGame(); break;
    case CMD_LOAD_GAME: LoadGame(); break;
    case CMD_SAVE_GAME: SaveGame(); break;
    case CMD_EDIT_PLAY: SwitchEditPlay(); break;
    case CMD_LOG_PALETTE: ToggleLogPalette(); break;
    case CMD_DATA_TREE: ToggleDataTree(); break;
    case CMD_IMPORT: ImportSubTree(); break;
    case CMD_EXPORT: ExportSubTree(); break;
    case CMD_INFO_PALETTE: ToggleInfoPalette(); break;
    case CMD_STATE_PALETTE: ToggleStatePalette(); break;
    case CMD_CTRL_R: CtrlR(); break;
    case CMD_MEMORY: ToggleMemoryWindow(); break;
    case CMD_SHOW_Z: ShowZ(); break;
    // "Find next unused field" has never done anything.
    default: break;
    }
}
