#include "install/choice.h"

#include <cstring>
#include <functional>

#include "install/component.h"
#include "install/comptree.h"
#include "install/ctlfactory.h"
#include "install/cursors.h"
#include "install/filemgr.h"
#include "install/setupapp.h"
#include "install/setupgfx.h"
#include "install/setupmsg.h"
#include "install/setuputil.h"
#include "install/shortcut.h"
#include "install/tokens.h"
#include "platform/hostpath.h"
#include "srclib/files/winfile.h"
#include "srclib/ui/uimsg.h"
#include "srclib/win/oswnd.h"

namespace {

// A rectangle of install.ini, relative to the screen, on the desktop.
TRect OnScreen(const TRect& rc, const CWindow* screen)
{
    TRect r = rc;
    OffsetRect(&r, screen->Rect().left, screen->Rect().top);
    return r;
}

u8 DestVolume() { return g_pMain ? g_pMain->m_btDestVolume : 0; }

// The root of the destination drive and the folder.
std::string VolumePath(const std::string& folder)
{
    std::string path;
    if (!ComposeVolumePath(DestVolume(), folder.c_str(), &path))
        path = folder;
    return path;
}

// A path over the lines of the rectangle, shortened only where they do not
// hold it whole.
void DrawPath(CDC* dc, CFont* font, u32 colour, const std::string& path, const TRect& rc)
{
    if (!font || colour == SETUP_NOCOLOUR)
        return;
    const std::string fitted = FitPathToRect(path.c_str(), rc, font);
    DrawWrappedText(dc, font, colour, fitted.c_str(), rc);
}

// The edit line's buffer holds the text and a NUL.
void FillBuffer(std::vector<char>* buf, const std::string& text)
{
    std::fill(buf->begin(), buf->end(), '\0');
    const size_t n = std::min(text.size(), buf->size() - 1);
    std::memcpy(buf->data(), text.data(), n);
}

// The first fixed drive's record, or the destination's when there is none.
u8 FirstFixedVolume()
{
    for (u8 i = 0; i < g_btVNum; ++i)
        if (g_Volumes[i].wFlags & VF_FIXED)
            return i;
    return DestVolume();
}

// LISTBOX with SCROLLBAR coupled to it; null when either fails (reported).
CInstallTypeList* LoadListWithBar(CIniText* ini, const char* section, CWindow* screen)
{
    CInstallTypeList* list = LoadListBox(ini, section, "LISTBOX", screen, WS_VISIBLE, CHOICE_LISTBOX, 0);
    if (!list ||
        !LoadScrollBar(ini, section, "SCROLLBAR", screen, false, WS_VISIBLE, CHOICE_SCROLLBAR, CHOICE_LISTBOX))
        return nullptr;
    list->SetScrollBarId(CHOICE_SCROLLBAR);
    return list;
}

// Whether folders can be made of the names of a path below a folder;
// otherwise a message has said why.
bool FolderNamesUsable(const std::string& path)
{
    std::string what, why;
    switch (PlatCheckNewNames(path.c_str(), &what)) {
    case PlatNameFault::None: return true;
    case PlatNameFault::Character:
        if (static_cast<unsigned char>(what[0]) < 0x20)
            why = "a folder's name holds no control character.";
        else
            why = std::string("a folder's name holds none of the characters < > : \" | ? *, and this one holds \"") +
                  what + "\".";
        break;
    case PlatNameFault::DotName: why = "\"" + what + "\" names a folder that is there already, not a new one."; break;
    }
    ShowSetupMessage(ERR_FOLDERNAME, {path, why});
    return false;
}

CWindow* ManagerParent(CWindow* screen)
{
    if (g_pMain)
        return g_pMain;
    return screen->GetParent() ? screen->GetParent() : screen;
}

}  // namespace

// ---- SelectDir ------------------------------------------------------------------

CSelectDirScreen::CSelectDirScreen(CWindow* parent, CIniText* pIni)
    : CSetupScreen(parent, pIni, "SelectDir", SCR_BACK | SCR_NEXT | SCR_QUIT | SCR_DESKTOP)
{
}

CSelectDirScreen::~CSelectDirScreen()
{
    if (m_pBrowse)
        delete m_pBrowse->Get();
}

CBrowseScreen* CSelectDirScreen::GetBrowse() const
{
    return m_pBrowse ? static_cast<CBrowseScreen*>(m_pBrowse->Get()) : nullptr;
}

u32 CSelectDirScreen::Init()
{
    if (u32 r = CSetupScreen::Init())
        return r;
    const char* s = m_section.c_str();
    const ERR err = ReadIniValue(m_pIni, s, "DEFPATHPC", &m_folder, CHOICE_MAX_FOLDER);
    if (err == BUFFERTOOSMALL) {
        ShowSetupMessage(ERR_INVALIDFORMAT, {"DEFPATHPC"});
        return ERR_INVALIDFORMAT;
    }
    if (err != ERR_NOERR) {
        ShowSetupMessage(ERR_MISSSEC, {s, "DEFPATHPC"});
        return ERR_MISSSEC;
    }
    std::string root;
    if (FindFirstFixedDrive(&root) != 0)
        return SCREEN_EXIT;
    if (!LoadButton(m_pIni, s, "BROWSEBTN", this, WS_VISIBLE, CHOICE_BROWSEBTN, 0))
        return SCREEN_FAILED;
    if (u32 r = LoadIniRect(m_pIni, s, "DESTRECT", &m_rcDest))
        return r;
    return 0;
}

std::string CSelectDirScreen::DestinationText() const
{
    // The same way whether the folder came from install.ini, from Browse or
    // back from Next (which ends it with a separator).
    std::string folder = m_folder;
    while (!folder.empty() && PlatIsSep(folder.back()))
        folder.pop_back();
    return VolumePath(folder);
}

void CSelectDirScreen::DrawOver(CDC* dc, const TRect* clip)
{
    CSetupScreen::DrawOver(dc, clip);
    DrawPath(dc, m_pFont, m_dwTextColour, DestinationText(), OnScreen(m_rcDest, this));
}

uintptr_t CSelectDirScreen::HandleMessage(TMessage* msg)
{
    if (msg->dwCode == MSG_BUTTONCLICK && msg->dwParam1 == CHOICE_BROWSEBTN) {
        OnBrowse();
        return 0;
    }
    if (msg->dwCode == MSG_BUTTONCLICK && msg->dwParam1 == BTN_NEXT) {
        // A folder that cannot be made is refused here, not at the copy.
        if (!FolderNamesUsable(m_folder))
            return 0;
        AddBackslash(&m_folder);
    }
    return CSetupScreen::HandleMessage(msg);
}

void CSelectDirScreen::OnBrowse()
{
    CDesktop* desktop = GetDesktop();
    if (!desktop)
        return;
    CBrowseScreen* browse = GetBrowse();
    if (!browse) {
        browse = new CBrowseScreen(desktop, m_pIni, m_folder.c_str());
        m_pBrowse = std::make_unique<CWindowRef>(desktop, browse);
        if (browse->Init() != 0) {
            delete m_pBrowse->Get();
            m_pBrowse.reset();
            m_dwResult = SCREEN_QUIT;
            return;
        }
    }
    CWindowRef self(desktop, this);
    // Browse shows each picked node's drive as the destination; a Cancel
    // leaves the destination as it was.
    const u8 volume = DestVolume();
    Close();
    desktop->SetModalWindow(browse);
    desktop->SetFocus(browse);
    const u32 result = browse->Run();
    if (!self.Get())
        return;
    browse = GetBrowse();
    if (result != SCREEN_OK && g_pMain)
        g_pMain->m_btDestVolume = volume;
    if (browse && result == SCREEN_OK) {
        // Shown as the folder screen shows its folder before Browse: without
        // a separator at the end (Next adds the one the destination keeps).
        std::string folder = browse->GetFolder() + browse->GetEditText();
        while (!folder.empty() && PlatIsSep(folder.back()))
            folder.pop_back();
        // The folder table holds so much with that separator; a longer pick
        // keeps the old folder.
        if (folder.size() + 1 > CHOICE_MAX_FOLDER)
            ShowSetupMessage(ERR_INVALIDFORMAT, {folder});
        else
            m_folder = std::move(folder);
    }
    if (browse)
        browse->Close();
    if (desktop->GetModalWindow() == browse)
        desktop->SetModalWindow(nullptr);
    if (result == PUMP_QUIT) {
        m_dwResult = SCREEN_QUIT;
        return;
    }
    Show();
    desktop->SetFocus(this);
}

// ---- Browse ----------------------------------------------------------------------

CBrowseScreen::CBrowseScreen(CWindow* parent, CIniText* pIni, const char* pEditText)
    : CSetupScreen(parent, pIni, "Browse", SCR_OK | SCR_CANCEL), m_edit(CHOICE_MAX_FOLDER + 1, '\0')
{
    FillBuffer(&m_edit, pEditText ? pEditText : "");
}

CBrowseScreen::~CBrowseScreen() = default;

u32 CBrowseScreen::Init()
{
    if (u32 r = CSetupScreen::Init())
        return r;
    const char* s = m_section.c_str();
    CCommonTreeBox* tree = LoadTreeView(m_pIni, s, this, false, nullptr, WS_VISIBLE, CHOICE_DIRTREE, 0);
    if (!tree)
        return SCREEN_FAILED;
    m_pTree = static_cast<CDirTreeBox*>(tree);
    const u8 first = FirstFixedVolume();
    for (TTreeNode* n = m_pTree->GetFirst(); n; n = n->pNext)
        if ((n->dwUserData & 0xFF) == first) {
            m_pTree->Select(n);
            break;
        }
    if (u32 r = LoadIniRect(m_pIni, s, "RESULTDIRRECT", &m_rcResult))
        return r;
    m_pEdit = LoadEditLine(m_pIni, s, "EDIT", this, m_edit.data(), static_cast<u32>(m_edit.size()), WS_VISIBLE,
                           CHOICE_EDIT, 0);
    if (!m_pEdit)
        return SCREEN_FAILED;
    m_pEdit->Select(0, m_pEdit->GetLength());
    return 0;
}

u32 CBrowseScreen::Run()
{
    const std::string name = m_edit.data();
    const std::string folder = m_folder;
    const TPick pick = CurrentPick();
    CWindowRef self(GetDesktop(), this);
    // Each opening takes keys in the name field with its text selected, as
    // the first one does when its pick selects the drive: opened again, the
    // screen would otherwise keep the focus itself and drop what is typed.
    if (m_pEdit && GetDesktop()) {
        GetDesktop()->SetFocus(m_pEdit);
        m_pEdit->Select(0, m_pEdit->GetLength());
    }
    const u32 result = CSetupScreen::Run();
    if (result == SCREEN_OK || !self.Get())
        return result;
    m_folder = folder;
    Repick(pick);
    if (m_pEdit) {
        m_pEdit->SetText(name.c_str());
        m_pEdit->Select(0, m_pEdit->GetLength());
    }
    return result;
}

CBrowseScreen::TPick CBrowseScreen::CurrentPick() const
{
    TPick pick;
    TTreeNode* node = m_pTree ? m_pTree->GetSelected() : nullptr;
    if (!node)
        return pick;
    for (TTreeNode* n = node; n->pParent; n = n->pParent)
        pick.names.insert(pick.names.begin(), CDirTreeBox::RealName(n) ? CDirTreeBox::RealName(n) : "");
    while (node->pParent)
        node = node->pParent;
    pick.volume = static_cast<u8>(node->dwUserData & 0xFF);
    return pick;
}

void CBrowseScreen::Repick(const TPick& pick)
{
    if (!m_pTree)
        return;
    TTreeNode* node = m_pTree->GetFirst();
    while (node && (node->dwUserData & 0xFF) != pick.volume)
        node = node->pNext;
    // The folders may have been closed (and their nodes freed) meanwhile,
    // or gone from the disk: the pick is found again by name, as deep as
    // it still goes.
    for (const std::string& want : pick.names) {
        if (!node)
            break;
        m_pTree->Expand(node, false, false);
        TTreeNode* child = node->pFirstChild;
        while (child && want != CDirTreeBox::RealName(child))
            child = child->pNext;
        if (!child)
            break;
        node = child;
    }
    if (node)
        m_pTree->Select(node);
}

std::string CBrowseScreen::ResultText() const { return VolumePath(m_folder + m_edit.data()); }

void CBrowseScreen::DrawOver(CDC* dc, const TRect* clip)
{
    CSetupScreen::DrawOver(dc, clip);
    DrawPath(dc, m_pFont, m_dwTextColour, ResultText(), OnScreen(m_rcResult, this));
}

// The node's folder below its drive's root, whole: a folder longer than the
// folder table takes is refused where it is handed over, with its name.
bool CBrowseScreen::NodeFolder(TTreeNode* node, std::string* out) const
{
    char folder[4096];
    if (m_pTree->GetFolderPath(node, folder, sizeof folder) != ERR_NOERR)
        return false;
    *out = folder;
    return true;
}

void CBrowseScreen::Accept()
{
    // A name no folder can have is refused at once, and the field keeps it
    // to be mended.
    if (!FolderNamesUsable(m_edit.data())) {
        if (m_pEdit) {
            if (CDesktop* desktop = GetDesktop())
                desktop->SetFocus(m_pEdit);
            m_pEdit->Select(0, m_pEdit->GetLength());
        }
        return;
    }
    TTreeNode* node = m_pTree ? m_pTree->GetSelected() : nullptr;
    if (!node) {
        m_dwResult = SCREEN_CANCEL;
        return;
    }
    const u8 volume = static_cast<u8>(node->dwUserData & 0xFF);
    if (g_pMain)
        g_pMain->m_btDestVolume = volume;
    u32 cluster = 0;
    if (FSGetDiskFree(volume, nullptr, nullptr, &cluster, nullptr) != ERR_NOERR) {
        ShowSetupMessage(ERR_FREESPACE);
        m_dwResult = SCREEN_CANCEL;
        return;
    }
    g_dwClusterBytes = cluster;
    // A folder too deep even for this buffer cannot be the destination:
    // taking the drive's root in its place would install where nobody chose.
    std::string folder;
    if (!NodeFolder(node, &folder)) {
        ShowSetupMessage(ERR_INVALIDFORMAT, {node->pText ? node->pText : ""});
        return;
    }
    m_folder = std::move(folder);
    m_dwResult = SCREEN_OK;
}

uintptr_t CBrowseScreen::HandleMessage(TMessage* msg)
{
    switch (msg->dwCode) {
    case MSG_EDITCHANGED:
        Invalidate(nullptr, false);
        return 0;
    case MSG_EDITENTER:
        // Enter in the name field is OK, as in every dialog with a name to
        // type; one posted as the screen closed is nobody's.
        if (IsVisible() && msg->dwParam1 == CHOICE_EDIT)
            Accept();
        return 0;
    case MSG_TREESELECT: {
        // The message was posted: the node it names may have gone since, so
        // the tree's own selection is taken. One that comes after the
        // screen closed (the pick put back on Cancel) is nobody's choice:
        // the destination and the focus stay.
        TTreeNode* node = m_pTree ? m_pTree->GetSelected() : nullptr;
        if (!node || !IsVisible())
            return 0;
        if (!NodeFolder(node, &m_folder))
            m_folder.clear();
        if (g_pMain)
            g_pMain->m_btDestVolume = static_cast<u8>(node->dwUserData & 0xFF);
        if (m_pEdit) {
            if (CDesktop* desktop = GetDesktop())
                desktop->SetFocus(m_pEdit);
            m_pEdit->Select(0, m_pEdit->GetLength());
        }
        Invalidate(nullptr, false);
        return 0;
    }
    case MSG_TREEDBLCLK:
        Accept();
        return 0;
    case MSG_TREEEXPANDING:
    case MSG_TREECOLLAPSED:
        if (COSWindow* os = GetDesktop() ? GetDesktop()->GetOSWindow() : nullptr; os && g_pCurBusy)
            os->SetCursor(g_pCurBusy);
        return CSetupScreen::HandleMessage(msg);
    case MSG_BUTTONCLICK:
        if (msg->dwParam1 == BTN_CANCEL) {
            m_dwResult = SCREEN_CANCEL;
            return 0;
        }
        if (msg->dwParam1 == BTN_OK) {
            Accept();
            return 0;
        }
        return CSetupScreen::HandleMessage(msg);
    default: return CSetupScreen::HandleMessage(msg);
    }
}

// ---- Screens with space figures ----------------------------------------------------

CSpaceScreen::CSpaceScreen(CWindow* parent, CIniText* pIni, const char* pSection)
    : CSetupScreen(parent, pIni, pSection, SCR_BACK | SCR_NEXT | SCR_QUIT | SCR_DESKTOP)
{
}

u64 CSpaceScreen::RequiredKB() const
{
    const CFileMenager* manager = GetFileManager();
    return manager ? ClustersToKB(manager->TotalClusters(), g_dwClusterBytes) : 0;
}

u32 CSpaceScreen::LoadSpaceFigures()
{
    const char* s = m_section.c_str();
    if (u32 r = LoadIniRect(m_pIni, s, "FREESPACERECT", &m_rcFree))
        return r;
    if (u32 r = LoadIniRect(m_pIni, s, "REQUIREDSPACERECT", &m_rcRequired))
        return r;
    return ReadFreeSpace();
}

u32 CSpaceScreen::ReadFreeSpace() { return GetFreeSpaceKB(DestVolume(), &m_qwFreeKB); }

void CSpaceScreen::DrawOver(CDC* dc, const TRect* clip)
{
    CSetupScreen::DrawOver(dc, clip);
    if (!m_pFont || m_dwTextColour == SETUP_NOCOLOUR)
        return;
    DrawWrappedText(dc, m_pFont, m_dwTextColour, m_text.c_str(), OnScreen(m_rcText, this));
    for (const auto& [kb, rc] : {std::pair{RequiredKB(), m_rcRequired}, std::pair{m_qwFreeKB, m_rcFree}}) {
        const std::string text = std::to_string(kb) + "K";
        DrawWrappedText(dc, m_pFont, m_dwTextColour, text.c_str(), OnScreen(rc, this));
    }
}

uintptr_t CSpaceScreen::HandleMessage(TMessage* msg)
{
    if (msg->dwCode != MSG_BUTTONCLICK || msg->dwParam1 != BTN_NEXT)
        return CSetupScreen::HandleMessage(msg);
    if (CFileMenager* manager = GetFileManager()) {
        const u32 r = CheckFreeSpace(DestVolume(), manager->TotalClusters());
        if (r == ERR_NOTENOUGSPACE)
            return 0;  // the screen stays
        if (r != 0) {
            m_dwResult = SCREEN_QUIT;
            return 0;
        }
    }
    m_dwResult = SCREEN_NEXT;
    return 0;
}

// ---- SelectWindow ----------------------------------------------------------------

namespace {
constexpr char kTypes[] = "SelectWindow.InstallTypes";
std::string TypeSection(const std::string& type) { return std::string(kTypes) + "." + type; }
}  // namespace

CSelectWindowScreen::CSelectWindowScreen(CWindow* parent, CIniText* pIni)
    : CSpaceScreen(parent, pIni, "SelectWindow")
{
}

CSelectWindowScreen::~CSelectWindowScreen() = default;

const std::string& CSelectWindowScreen::GetTypeName() const
{
    static const std::string none;
    return m_nChosen < m_types.size() ? m_types[m_nChosen].name : none;
}

std::string CSelectWindowScreen::GetTypeSection() const { return TypeSection(GetTypeName()); }

bool CSelectWindowScreen::HasComponents() const
{
    return m_nChosen < m_types.size() && m_types[m_nChosen].bComponents;
}

CFileMenager* CSelectWindowScreen::GetFileManager() const
{
    return m_nChosen < m_types.size() ? m_types[m_nChosen].pManager.get() : nullptr;
}

std::unique_ptr<CFileMenager> CSelectWindowScreen::TakeFileManager()
{
    return m_nChosen < m_types.size() ? std::move(m_types[m_nChosen].pManager) : nullptr;
}

u32 CSelectWindowScreen::Init()
{
    std::unique_ptr<char[]> keys;
    if (GetSectionKeys(m_pIni, kTypes, &keys) != ERR_NOERR || !keys || !*keys.get()) {
        ShowSetupMessage(ERR_MISSSEC, {kTypes, " "});
        return ERR_MISSSEC;
    }
    for (const char* k = keys.get(); *k; k += std::strlen(k) + 1) {
        TType type;
        type.name = k;
        m_types.push_back(std::move(type));
    }
    const char* s = m_section.c_str();
    if (m_types.size() > 1) {
        if (u32 r = CSetupScreen::Init())
            return r;
        m_pList = LoadListWithBar(m_pIni, s, this);
        if (!m_pList)
            return SCREEN_FAILED;
    } else {
        // A single type is passed over: the screen need not be drawable.
        CSetupScreen::Init();
    }
    for (size_t i = 0; i < m_types.size(); ++i) {
        TType& type = m_types[i];
        const std::string section = TypeSection(type.name);
        std::string value;
        if (ReadIniValue(m_pIni, section.c_str(), "ROOT", &value) == ERR_NOERR) {
            type.bComponents = true;
        } else {
            if (ReadIniValue(m_pIni, section.c_str(), "FILES", &value) != ERR_NOERR) {
                ShowSetupMessage(ERR_PROCESSINSTALLATIONTYPE, {type.name});
                return ERR_PROCESSINSTALLATIONTYPE;
            }
            type.pManager = std::make_unique<CFileMenager>(ManagerParent(this), m_pIni);
            if (u32 r = type.pManager->AddFiles(value.c_str()))
                return r;
        }
        if (m_pList)
            m_pList->AddItem(type.name.c_str(), nullptr, i == 0 ? LBF_SELECTED : 0, i, i + 1 == m_types.size());
    }
    m_nChosen = 0;
    if (IsSingleType())
        return 0;
    if (u32 r = ReadDescription())
        return r;
    return LoadSpaceFigures();
}

u32 CSelectWindowScreen::ReadDescription()
{
    std::string value;
    ReadIniValue(m_pIni, kTypes, GetTypeName().c_str(), &value);
    CTokens t(value.c_str());
    if (t.Count() < 2) {
        ShowSetupMessage(ERR_INVALIDFORMAT, {value});
        return ERR_INVALIDFORMAT;
    }
    TRect rc{};
    if (!ParseFourNumbers(t[1], &rc)) {
        ShowSetupMessage(ERR_COORD, {t[1]});
        return ERR_COORD;
    }
    m_text = t[0];
    m_rcText = rc;
    return 0;
}

void CSelectWindowScreen::Choose(size_t index)
{
    if (index >= m_types.size())
        return;
    m_nChosen = index;
    if (ReadDescription() != 0) {
        m_dwResult = SCREEN_FAILED;
        return;
    }
    Invalidate(nullptr, false);
}

u32 CSelectWindowScreen::Run()
{
    // The destination may lie on another drive since the figures were made.
    for (TType& t : m_types)
        if (t.pManager)
            t.pManager->RecountClusters();
    if (IsSingleType()) {
        // Nothing to choose: the screen is not shown; only the space check
        // of its NEXTBTN remains. Too little space goes back to the folder.
        CFileMenager* manager = GetFileManager();
        if (!manager)
            return SCREEN_NEXT;
        switch (CheckFreeSpace(DestVolume(), manager->TotalClusters())) {
        case 0: return SCREEN_NEXT;
        case ERR_NOTENOUGSPACE: return SCREEN_BACK;
        default: return SCREEN_QUIT;
        }
    }
    if (ReadFreeSpace() != 0)
        return SCREEN_QUIT;
    return CSetupScreen::Run();
}

uintptr_t CSelectWindowScreen::HandleMessage(TMessage* msg)
{
    if (msg->dwCode == MSG_LBOXSELCHANGE && m_pList) {
        const i32 item = static_cast<i32>(msg->dwParam2);
        if (item >= 0 && item < m_pList->GetCount())
            Choose(static_cast<size_t>(m_pList->GetItem(item).data));
        return 0;
    }
    return CSpaceScreen::HandleMessage(msg);
}

// ---- Component screen ----------------------------------------------------------

CComponentScreen::CComponentScreen(CWindow* parent, CIniText* pIni, const char* pTypeSection,
                                   std::unique_ptr<TComponentNode>* ppTree)
    : CSpaceScreen(parent, pIni, pTypeSection), m_ppTree(ppTree)
{
}

CComponentScreen::~CComponentScreen()
{
    // The tree control goes before the nodes it shows.
    delete m_pTree;
    m_pTree = nullptr;
}

std::unique_ptr<CFileMenager> CComponentScreen::TakeFileManager() { return std::move(m_pManager); }

namespace {

// Tree node bits from a component's: the option states are the same bits;
// the expand states are swapped.
u32 TreeFlags(u32 component)
{
    u32 f = component & TIF_STATES;
    if (component & TIF_EXPANDED)
        f |= TN_EXPANDED;
    else if (component & TIF_COLLAPSED)
        f |= TN_COLLAPSED;
    return f;
}

// Every ticked leaf's files.
u32 AddTicked(CFileMenager* manager, const TComponentNode* node)
{
    if (node->bLeaf)
        return (node->dwFlags & TIF_CHECK) ? manager->AddTree(node) : 0;
    for (const TComponentNode* c = node->pFirstChild.get(); c; c = c->pNext.get())
        if (u32 r = AddTicked(manager, c))
            return r;
    return 0;
}

}  // namespace

void CComponentScreen::MirrorTree(TComponentNode* pNode, TTreeNode* pParent, TTreeNode** ppLink)
{
    for (TComponentNode* c = pNode; c; c = c->pNext.get()) {
        auto node = std::make_unique<TTreeNode>();
        *node = TTreeNode{};
        node->pParent = pParent;
        node->dwFlags = TreeFlags(c->dwFlags);
        node->dwUserData = reinterpret_cast<uintptr_t>(c);
        node->pText = c->text.data();
        node->pImage = c->pIcon.get();
        *ppLink = node.get();
        ppLink = &node->pNext;
        TTreeNode* self = node.get();
        m_nodes.push_back(std::move(node));
        if (c->pFirstChild)
            MirrorTree(c->pFirstChild.get(), self, &self->pFirstChild);
    }
}

TTreeNode* CComponentScreen::TreeNodeOf(const TComponentNode* pNode) const
{
    for (const auto& n : m_nodes)
        if (n->dwUserData == reinterpret_cast<uintptr_t>(pNode))
            return n.get();
    return nullptr;
}

u32 CComponentScreen::Init()
{
    const char* s = m_section.c_str();
    std::string root;
    if (ReadIniValue(m_pIni, s, "ROOT", &root) != ERR_NOERR)
        return SCREEN_SKIP;
    if (u32 r = CSetupScreen::Init())
        return r;
    CTokens t(root.c_str());
    if (t.Count() < 3)
        return SCREEN_FAILED;
    if (!m_ppTree)
        return SCREEN_FAILED;
    if (!*m_ppTree) {
        const std::string line = std::string("TIF_CHECK 0 \"") + t[1] + "\" \"" + t[2] + "\" TIF_OPEN";
        u32 error = 0;
        *m_ppTree = BuildComponentTree(m_pIni, t[0], line.c_str(), &error);
        if (!*m_ppTree)
            return error ? error : SCREEN_FAILED;
    }
    TComponentNode* top = m_ppTree->get();
    if (top->dwFlags & TIF_COLLAPSED)
        top->dwFlags = (top->dwFlags & ~static_cast<u32>(TIF_COLLAPSED)) | TIF_EXPANDED;
    SumComponentSizes(m_pIni, top, g_dwClusterBytes);
    m_pManager = std::make_unique<CFileMenager>(ManagerParent(this), m_pIni);
    if (u32 r = AddTicked(m_pManager.get(), top))
        return r;
    std::string files;
    if (ReadIniValue(m_pIni, s, "FILES", &files) == ERR_NOERR)
        if (u32 r = m_pManager->AddFiles(files.c_str()))
            return r;
    TTreeNode* first = nullptr;
    MirrorTree(top, nullptr, &first);
    CCommonTreeBox* tree = LoadTreeView(m_pIni, s, this, true, first, WS_VISIBLE, CHOICE_COMPTREE, 0);
    if (!tree)
        return SCREEN_FAILED;
    m_pTree = static_cast<CComponentTree*>(tree);
    if (u32 r = LoadIniRect(m_pIni, s, "HINT", &m_rcText))
        return r;
    return LoadSpaceFigures();
}

u32 CComponentScreen::Run()
{
    if (m_ppTree && *m_ppTree && m_pManager) {
        // Browse may have changed the cluster size: every figure follows.
        SumComponentSizes(m_pIni, m_ppTree->get(), g_dwClusterBytes);
        m_pManager->RecountClusters();
        if (m_pTree)
            m_pTree->Invalidate(nullptr, false);
    }
    if (ReadFreeSpace() != 0)
        return SCREEN_QUIT;
    return CSetupScreen::Run();
}

uintptr_t CComponentScreen::HandleMessage(TMessage* msg)
{
    switch (msg->dwCode) {
    case MSG_TREESELECT: {
        // Posted: the tree's own selection is the node that is still there.
        TTreeNode* node = m_pTree ? m_pTree->GetSelected() : nullptr;
        const auto* c = node ? reinterpret_cast<const TComponentNode*>(node->dwUserData) : nullptr;
        m_text = c ? c->hint : "";
        Invalidate(nullptr, false);
        return 0;
    }
    case MSG_TREEOPTIONCHANGING: {
        auto* node = reinterpret_cast<TTreeNode*>(msg->dwParam1);
        auto* c = node ? reinterpret_cast<TComponentNode*>(node->dwUserData) : nullptr;
        if (!c || !m_pManager)
            return 0;
        // The tree ticks only an unticked node; a ticked or grey one loses
        // its tick. The files follow what the tree will show.
        const bool add = (msg->dwParam2 & TN_OPTIONS) == TN_UNCHECKED;
        CFileMenager* manager = m_pManager.get();
        UpdateTreeSizes(c, add, [manager, add](const TComponentNode* leaf) {
            if (add)
                manager->AddTree(leaf);
            else
                manager->RemoveTree(leaf);
        });
        Invalidate(nullptr, false);
        return 0;
    }
    default: return CSpaceScreen::HandleMessage(msg);
    }
}

// ---- SelectGroup -----------------------------------------------------------------

CSelectGroupScreen::CSelectGroupScreen(CWindow* parent, CIniText* pIni)
    : CSetupScreen(parent, pIni, "SelectGroup", SCR_BACK | SCR_NEXT | SCR_QUIT | SCR_DESKTOP),
      m_edit(SCT_PATH_MAX, '\0')
{
}

CSelectGroupScreen::~CSelectGroupScreen() = default;

u32 CSelectGroupScreen::Init()
{
    const std::string shortcuts = std::string("Shortcuts.") + GetPlatform();
    std::unique_ptr<char[]> keys;
    if (GetSectionKeys(m_pIni, shortcuts.c_str(), &keys) != ERR_NOERR || !keys || !*keys.get())
        return SCREEN_SKIP;
    if (u32 r = CSetupScreen::Init())
        return r;
    const char* s = m_section.c_str();
    m_pList = LoadListWithBar(m_pIni, s, this);
    if (!m_pList)
        return SCREEN_FAILED;
    // The groups, in a buffer that grows until they fit.
    std::vector<char> buf(256);
    u32 r = 0;
    while ((r = ShortcutListGroups(buf.data(), static_cast<u32>(buf.size()))) == SCT_NOROOM)
        buf.resize(buf.size() + 256);
    if (r != 0)
        buf.assign(2, '\0');  // no groups: the empty list
    SortList(buf.data());
    for (const char* g = buf.data(); *g; g += std::strlen(g) + 1)
        m_groups.emplace_back(g);
    m_pEdit = LoadEditLine(m_pIni, s, "EDIT", this, m_edit.data(), static_cast<u32>(m_edit.size()), WS_VISIBLE,
                           CHOICE_EDIT, 0);
    if (!m_pEdit)
        return SCREEN_FAILED;
    bool haveDefault = ReadIniValue(m_pIni, shortcuts.c_str(), "DEFGROUP", &m_group, SCT_PATH_MAX - 1) == ERR_NOERR;
    if (!haveDefault)
        m_group = m_groups.empty() ? std::string() : m_groups.front();
    AddListItems(m_pList, buf.data(), haveDefault ? -1 : 0);
    m_pEdit->SetText(m_group.c_str());
    return 0;
}

u32 CSelectGroupScreen::Run()
{
    if (m_pEdit)
        m_pEdit->Select(0, m_pEdit->GetLength());
    const u32 r = CSetupScreen::Run();
    if (m_pEdit)
        m_pEdit->Select(0, m_pEdit->GetLength());
    return r;
}

uintptr_t CSelectGroupScreen::HandleMessage(TMessage* msg)
{
    if (msg->dwCode == MSG_LBOXSELCHANGE && m_pList) {
        const i32 item = static_cast<i32>(msg->dwParam2);
        if (item >= 0 && item < m_pList->GetCount()) {
            m_group = m_pList->GetItem(item).text;
            if (m_pEdit) {
                m_pEdit->SetText(m_group.c_str());
                m_pEdit->Select(0, m_pEdit->GetLength());
            }
        }
        return 0;
    }
    if (msg->dwCode == MSG_BUTTONCLICK && msg->dwParam1 == BTN_NEXT)
        m_group = m_edit.data();
    return CSetupScreen::HandleMessage(msg);
}
