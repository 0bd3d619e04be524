/*
 * Runs a modal file chooser made of the library's own controls and hands the answer back in the
 * caller's buffer. The public openers set flags and go through RunDialog, which builds a
 * CFileDialog, pumps the terminal until the dialog is done or gone, and copies the result out
 * before closing it. Inside the dialog, HandleMessage turns clicks and Enter into calls: picking
 * files just rewrites the name field, while a confirmed name goes through Confirm, the checks and
 * then Finish, where a result is stored. m_folder and m_patterns together decide what the file
 * list shows, so a change to either has to be followed by FillFiles.
 */
#include "tool/filedlg.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/runstate.h"
#include "game/mainloop.h"
#include "platform/filedlg.h"
#include "platform/hostfile.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "sound/mixer.h"
#include "srclib/gfx/font.h"
#include "srclib/gfx/resload.h"
#include "srclib/core/sysmain.h"
#include "srclib/core/primitives.h"
#include "srclib/ui/uiinidlg.h"
#include "srclib/ui/uilist.h"
#include "srclib/ui/uiscroll.h"
#include "srclib/ui/uitext.h"
#include "srclib/ui/uitreebox.h"
#include "tool/toolwnd.h"

namespace {

constexpr char kTemplate[] = "/Tool Interface/FileDlg/FileDlg.ini";
constexpr char kFont[] = "/Tool Interface/Shared/arial10.fnt";
constexpr char kNodeIcon[] = "/Tool Interface/Shared/nodeicon.bmp";

// These numbers have to agree with the template's controls. Build fails without the file list, the
// type list or the name field; a missing folder text or tree placeholder is passed over.
constexpr u32 ID_FOLDERS = 0x3001;
constexpr u32 ID_FOLDERBAR = 0x3002;
constexpr u32 ID_FILES = 0x4001;
constexpr u32 ID_TYPES = 0x4003;
constexpr u32 ID_NAME = 0x5001;
constexpr u32 ID_FOLDER = 0x5002;
constexpr u32 ID_OK = 0x6001;
constexpr u32 ID_CANCEL = 0x6002;
constexpr u32 ID_CLOSE = 0x6003;

// Passes the dialog shows itself before it takes an answer of automation,
// so that a picture taken meanwhile shows it whole.
constexpr int kPassesBeforeAnswer = 2;
// The longest wait of the dialog's loop for input, in milliseconds.
constexpr u32 kMaxWaitMs = 50;

// One dialog at a time: the queue hook carries the tool's shortcuts into
// the dialog's loop too, and a second dialog over the first would leave the
// first's caller waiting under it.
bool g_bDialogRunning = false;

// One description and its pattern list, which may hold several patterns separated by ';'.
struct TFilter {
    std::string description;
    std::string patterns;
};

// Walks the pairs until an empty description: "Ini\0*.ini\0\0" gives one filter, "Ini" with
// "*.ini".
std::vector<TFilter> ParseFilters(const char* filter)
{
    std::vector<TFilter> out;
    if (!filter) {
        out.push_back({"All files(*.*)", "*.*"});
        return out;
    }
    for (const char* p = filter; *p;) {
        TFilter f;
        f.description = p;
        p += f.description.size() + 1;
        f.patterns = p;
        // *p is still the first character of the pattern here. An empty pattern adds nothing, so p
        // stays on the list's closing zero instead of stepping past it, and the test below ends
        // the walk.
        p += f.patterns.size() + (*p ? 1 : 0);
        out.push_back(f);
        if (f.patterns.empty())
            break;
    }
    return out;
}

// The pattern is the range up to end, not a zero-terminated text, because FileNameMatches passes
// pieces from the middle of a list. For "a.b.ini" against "*.ini" the first '.' matches but 'b' is
// not 'i'; the star then takes one character more, twice over, until ".ini" fits the rest.
bool MatchOne(const char* name, const char* pattern, const char* end)
{
    // Iterative: the last '*' is the only one ever retried, so the match
    // costs at most the product of the lengths.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (pattern < end && *pattern == '*') {
            star = ++pattern;
            // The star first stands for nothing; resume remembers where its run would have to
            // grow.
            resume = name;
        } else if (pattern < end && (*pattern == '?' || AsciiToUpper(static_cast<u8>(*pattern)) ==
                                                             AsciiToUpper(static_cast<u8>(*name)))) {
            ++pattern;
            ++name;
        } else if (star) {
            // A mismatch after a star lengthens the star's run by one character and tries the rest
            // of the pattern again from there.
            pattern = star;
            name = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern can match only if it is all stars.
    while (pattern < end && *pattern == '*')
        ++pattern;
    return pattern == end;
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Folder texts are joined to names by plain concatenation, so they need the separator: "C:\Data"
// becomes "C:\Data\", and a text that already ends in one is unchanged.
std::string WithSeparator(std::string folder)
{
    if (folder.empty() || !IsSeparator(folder.back()))
        folder += '\\';
    return folder;
}

// Strips blanks only, not tabs. A text of nothing but blanks comes back empty, which Confirm
// ignores.
std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return std::string();
    return s.substr(b, s.find_last_not_of(' ') + 1 - b);
}

// What the folder holds under that name: 0 nothing, 1 a file, 2 a folder.
int EntryKind(const std::string& folder, const std::string& name)
{
    TFileFind find;
    // A folder that cannot be listed gives 0, the same as a name that is not in it; CheckFile
    // therefore asks FolderExists first to tell the two apart.
    if (name.empty() || FSFindFirst(&find, folder.c_str()) != ERR_NOERR)
        return 0;
    int kind = 0;
    do {
        if (find.pName && StrCmpI(find.pName, name.c_str()) == 0) {
            kind = (find.dwAttrib & FA_DIRECTORY) ? 2 : 1;
            break;
        }
    } while (FSFindNext(&find) == ERR_NOERR);
    // Reached after a match as well as after the last entry, so the search is closed once however
    // the loop ended.
    FSFindClose(&find);
    return kind;
}

// Whether the folder exists: a drive root always lists, any other folder
// is an entry of its parent.
bool FolderExists(const std::string& folder)
{
    // Trailing separators go so that the last part can be looked up by name: "C:\Data\" becomes
    // "C:\Data", then "Data" is sought in "C:\". The limit of 3 keeps "C:\" whole.
    std::string f = folder;
    while (f.size() > 3 && IsSeparator(f.back()))
        f.pop_back();
    const size_t cut = f.find_last_of("\\/");
    // No separator, or one at the very end, leaves no name to look up in a parent, so the folder
    // itself is listed.
    if (cut == std::string::npos || cut + 1 == f.size()) {
        TFileFind find;
        if (FSFindFirst(&find, WithSeparator(f).c_str()) != ERR_NOERR)
            return false;
        FSFindClose(&find);
        return true;
    }
    return EntryKind(f.substr(0, cut + 1), f.substr(cut + 1)) == 2;
}

// The window and its state for one request. RunDialog reads the result through the accessors and
// must do so before it closes the dialog.
class CFileDialog : public CUIIniDialog {
public:
    // Starts with the default "*.*" filter, so m_filters[0] exists even if SetFilters is not
    // called.
    CFileDialog(const PlatFileDialogRequest& request, i16 bufferSize)
        : CUIIniDialog(g_pRootView), m_request(request), m_filters(ParseFilters(nullptr)), m_nBufferSize(bufferSize)
    {
    }
    ~CFileDialog() override
    {
        // The tree goes with the dialog's children; what it drew with is the
        // cache's.
        if (g_pRLCache) {
            // Pointers still null are skipped, so a dialog whose Build stopped before
            // MakeFolderTree gives nothing back to the cache.
            if (m_pFont)
                g_pRLCache->Unload(RT_FONT, reinterpret_cast<void**>(&m_pFont));
            if (m_pNodeIcon)
                g_pRLCache->Unload(RT_BITMAP, reinterpret_cast<void**>(&m_pNodeIcon));
        }
    }

    // Has to come before Build, which fills the type list and takes the first patterns from these
    // filters.
    void SetFilters(std::vector<TFilter> filters) { m_filters = std::move(filters); }

    // Loads the template and puts the controls in place; false when the
    // dialog cannot be shown.
    bool Build()
    {
        if (Load(kTemplate) != ERR_NOERR)
            return false;
        m_pFiles = GetChild<CUISList>(ID_FILES);
        m_pTypes = GetChild<CUISList>(ID_TYPES);
        m_pName = GetChild<CUIText>(ID_NAME);
        // These pointers and the cache are used without further checks from here on, so Build
        // gives up if one is missing.
        if (!m_pFiles || !m_pTypes || !m_pName || !g_pRLCache)
            return false;
        if (CUIText* caption = GetChild<CUIText>(IDD_CAPTION))
            caption->SetText(m_request.title.c_str(), false);
        m_pName->SetText(m_request.fileName.c_str(), false);
        // The list's texts are made with UIStrDup, so the matching release function is set before
        // the first item goes in.
        m_pFiles->SetFreeItem(UIStrFree);
        if (m_request.flags & OFN_ALLOWMULTISELECT)
            m_pFiles->ModifyStyle(LS_MULTISEL, 0, false);
        m_pTypes->SetFreeItem(UIStrFree);
        for (const TFilter& f : m_filters)
            m_pTypes->InsertItem(UIStrDup(f.description.c_str()), nullptr, 0, 0, LIST_NONE, false);
        m_pTypes->Layout(m_pTypes->GetCount(), false);
        // The first filter is the one shown, which agrees with m_wFilterIndex starting at 1.
        m_pTypes->Select(0, true, false, false);
        // The tree has to exist before ShowFolder below can open it down to the current folder.
        MakeFolderTree();
        SetupToolWindow(this);
        InitControls();
        m_folder = WithSeparator(PlatGetCurrentDir());
        // The initial name may itself be a filter ("*.qpj"): the list opens
        // with the files of that kind.
        m_patterns = HasWildcard(m_request.fileName) ? m_request.fileName : m_filters[0].patterns;
        ShowFolder(m_folder, true);
        return true;
    }

    // Messages handled here return 0; the rest go on to the base class. Buttons are told apart by
    // their number in dwParam1, the other controls by their window pointer in dwSender.
    uintptr_t HandleMessage(TMessage* msg) override
    {
        const uintptr_t sender = msg->dwSender;
        switch (msg->dwCode) {
        case MSG_BUTTONCLICK:
            if (msg->dwParam1 == ID_OK)
                Confirm(NameText());
            else if (msg->dwParam1 == ID_CANCEL || msg->dwParam1 == ID_CLOSE)
                m_bDone = true;
            return 0;
        case MSG_TEXTENTER:
            if (sender == Id(m_pName)) {
                Confirm(NameText());
                return 0;
            }
            break;
        case MSG_TREESELECT:
            if (m_pTree && sender == Id(m_pTree) && msg->dwParam1) {
                char path[MAX_PATH_TEXT];
                // The node in dwParam1 gives the folder. The tree is where the choice was made, so
                // ShowFolder is told not to open and select in it again.
                if (m_pTree->GetNodePath(reinterpret_cast<TTreeNode*>(msg->dwParam1), path, sizeof path) == ERR_NOERR)
                    ShowFolder(path, false);
                return 0;
            }
            break;
        case MSG_LISTCLICK:
        case MSG_LISTSELECT:
            if (sender == Id(m_pFiles)) {
                TakeFileSelection();
                return 0;
            }
            // The index is checked against m_filters before it is used, and a MSG_LISTSELECT from
            // the type list goes on to the base class.
            if (sender == Id(m_pTypes) && msg->dwCode == MSG_LISTCLICK && msg->dwParam1 < m_filters.size()) {
                // Stored counting from 1: a click on the second filter has dwParam1 1 and stores
                // 2.
                m_wFilterIndex = static_cast<u16>(msg->dwParam1 + 1);
                m_patterns = m_filters[msg->dwParam1].patterns;
                FillFiles();
                return 0;
            }
            break;
        case MSG_LISTDBLCLICK:
            if (sender == Id(m_pFiles)) {
                // The name field is brought up to date first, because Confirm works from its text
                // and not from the list.
                TakeFileSelection();
                Confirm(NameText());
                return 0;
            }
            break;
        default: break;
        }
        return CUIIniDialog::HandleMessage(msg);
    }

    // What the user typed or automation answered, confirmed.
    void Confirm(const std::string& typed)
    {
        const std::string text = Trim(typed);
        // Once the dialog is decided, a late Enter or click must not change the result.
        if (text.empty() || m_bDone)
            return;
        std::vector<std::string> names;
        if ((m_request.flags & OFN_ALLOWMULTISELECT) && text.find('"') != std::string::npos) {
            // Takes the text between each pair of quotes: "a.ini" "b.ini" gives two names. Text
            // outside the quotes is dropped, and a quote without a partner ends the scan.
            for (size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at)) {
                const size_t end = text.find('"', at + 1);
                if (end == std::string::npos)
                    break;
                if (end > at + 1)
                    names.push_back(text.substr(at + 1, end - at - 1));
                at = end + 1;
            }
            if (names.empty())
                return;
        } else {
            names.push_back(text);
        }
        // A single name may carry a path, a wildcard or a folder, which ConfirmOne sorts out;
        // several names may not.
        if (names.size() == 1) {
            ConfirmOne(names[0]);
            return;
        }
        // Several names are names in the shown folder.
        for (const std::string& n : names) {
            // One refused name refuses the whole choice, so nothing is stored until each name has
            // passed.
            if (n.find_first_of("\\/*?:") != std::string::npos || !CheckFile(m_folder, n))
                return;
        }
        std::string result = m_folder;
        // The zero goes before each name and ends the text in front of it. Folder "C:\Data\" with
        // a.ini and b.ini becomes "C:\Data\", "a.ini" and "b.ini", each closed by a zero; Finish
        // adds the last empty text.
        for (const std::string& n : names)
            result += '\0' + n;
        result += '\0';
        Finish(result, names);
    }

    bool Done() const { return m_bDone; }
    bool Chosen() const { return m_bChosen; }
    const std::string& Result() const { return m_result; }
    const std::string& Shown() const { return m_shown; }
    u16 FilterIndex() const { return m_wFilterIndex; }
    // Also used by RunDialog, to show a scripted answer in the field before it is confirmed.
    void SetName(const std::string& name)
    {
        m_pName->SetText(name.c_str(), true);
    }

private:
    static uintptr_t Id(CWindow* w) { return reinterpret_cast<uintptr_t>(w); }
    static constexpr u32 MAX_PATH_TEXT = 1024;

    std::string NameText() const
    {
        const char* t = m_pName->GetBuffer();
        return t ? t : "";
    }

    // Replaces the template's placeholder with a directory tree that has the same number,
    // rectangle and alignment. Without the placeholder or the resources the dialog still works,
    // with m_pTree left null.
    void MakeFolderTree()
    {
        CWindow* place = FindChild(ID_FOLDERS);
        if (!place)
            return;
        // Rectangle and alignment are copied out now because the placeholder is deleted before the
        // tree is made.
        const TRect rc = place->Rect();
        i16 h[3] = {0, 0, 1}, v[3] = {0, 0, 1};
        if (auto* c = static_cast<CUIControl*>(GetChildOfClass(ID_FOLDERS, CUIControl::s_ClassId))) {
            std::copy(c->GetHAlign(), c->GetHAlign() + 3, h);
            std::copy(c->GetVAlign(), c->GetVAlign() + 3, v);
        }
        delete place;
        void* font = nullptr;
        void* icon = nullptr;
        if (g_pRLCache->Load(RT_FONT, kFont, &font, -1) != ERR_NOERR ||
            g_pRLCache->Load(RT_BITMAP, kNodeIcon, &icon, -1) != ERR_NOERR) {
            // The font may have loaded although the icon did not; keeping it here lets the
            // destructor give it back.
            m_pFont = static_cast<CFont*>(font);
            return;
        }
        m_pFont = static_cast<CFont*>(font);
        m_pNodeIcon = static_cast<CBitmap*>(icon);
        m_pTree = new CDirTreeBox(this, &rc, WS_VISIBLE | CTL_TABSTOP | TS_DRAWSELECTION | TS_DRAWLINE, ID_FOLDERS, 0);
        m_pTree->SetHAlign(h[0], h[1], h[2]);
        m_pTree->SetVAlign(v[0], v[1], v[2]);
        m_pTree->SetSelColor(TColorRec{240, 210, 200, 0});  // blue, green, red
        m_pTree->SetLineColor(TColorRec{128, 128, 128, 0});
        // Drives of every kind, and only folders below them.
        m_bitmaps = TDirTreeBitmaps{};
        // The attribute mask goes in the upper 16 bits and the kinds of drive in the lower ones.
        m_bitmaps.dwMasks = (u32{FA_DIRECTORY} << 16) | VF_REMOVABLE | VF_FIXED | VF_REMOTE | VF_CDROM | VF_RAMDISK | 0x40;
        const i16 row = static_cast<i16>(m_pFont->GetHeight() + 2);
        m_pTree->Setup(&m_bitmaps, m_pFont, m_pNodeIcon, m_pNodeIcon->GetPixel(1, 1), row, 12, 2, 0,
                       GetChild<CUIScroll>(ID_FOLDERBAR), nullptr, 0);
    }

    // Shows the folder's files; with inTree the tree opens down to it too.
    void ShowFolder(const std::string& folder, bool inTree)
    {
        m_folder = WithSeparator(folder);
        if (CUIText* t = GetChild<CUIText>(ID_FOLDER))
            t->SetText(m_folder.c_str(), true);
        if (inTree)
            OpenTreeTo(m_folder);
        FillFiles();
    }

    // Finds the top node whose path begins the folder, then goes down one name at a time. With a
    // top node "C:\" and the folder "C:\Data\Logs\", it looks for "Data" and then for "Logs" below
    // it.
    void OpenTreeTo(const std::string& folder)
    {
        if (!m_pTree)
            return;
        char path[MAX_PATH_TEXT];
        TTreeNode* node = nullptr;
        for (TTreeNode* n = m_pTree->GetFirst(); n; n = n->pNext) {
            if (m_pTree->GetNodePath(n, path, sizeof path) == ERR_NOERR &&
                StrNCmpI(path, folder.c_str(), static_cast<u32>(std::strlen(path))) == 0) {
                node = n;
                break;
            }
        }
        if (!node)
            return;
        // path still holds the matching top node's text, since the loop stopped there; its length
        // is where the remaining names begin.
        size_t at = std::strlen(path);
        while (at < folder.size()) {
            const size_t end = folder.find_first_of("\\/", at);
            const std::string part = folder.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? folder.size() : end + 1;
            // Empty parts come from doubled separators, or from a top node's path that lacks its
            // closing one.
            if (part.empty())
                continue;
            // Expanded before its children are read, as the next line depends on the child list.
            m_pTree->Expand(node, false, false);
            TTreeNode* child = node->pFirstChild;
            while (child && StrCmpI(CDirTreeBox::RealName(child) ? CDirTreeBox::RealName(child) : "", part.c_str()))
                child = child->pNext;
            // A part with no node ends the descent, and the deepest node found so far is selected
            // instead.
            if (!child)
                break;
            node = child;
        }
        m_pTree->Select(node);
        m_pTree->ScrollToNode(node, 2, true);
        m_pTree->Invalidate(nullptr, false);
    }

    // The files of the folder that the patterns match, in the list's order.
    static std::vector<std::string> MatchingFiles(const std::string& folder, const std::string& patterns)
    {
        std::vector<std::string> names;
        TFileFind find;
        if (FSFindFirst(&find, folder.c_str()) == ERR_NOERR) {
            do {
                if (find.pName && !(find.dwAttrib & (FA_DIRECTORY | FA_HIDDEN)) &&
                    FileNameMatches(find.pName, patterns.c_str()))
                    names.push_back(find.pName);
            } while (FSFindNext(&find) == ERR_NOERR);
            FSFindClose(&find);
        }
        std::sort(names.begin(), names.end(),
                  [](const std::string& a, const std::string& b) { return StrCmpI(a.c_str(), b.c_str()) < 0; });
        return names;
    }

    // Rebuilds the list from m_folder and m_patterns. Each item gets its own copy of the name,
    // because the vector is gone after the loop.
    void FillFiles()
    {
        m_pFiles->RemoveItems(0, m_pFiles->GetCount(), false);
        for (const std::string& n : MatchingFiles(m_folder, m_patterns))
            m_pFiles->InsertItem(UIStrDup(n.c_str()), nullptr, 0, 0, LIST_NONE, false);
        m_pFiles->Layout(m_pFiles->GetCount(), false);
        m_pFiles->ScrollTo(0, false, true, true);
        m_pFiles->Invalidate(nullptr, false);
    }

    // Writes the selection into the name field in the form Confirm reads back: one file as a.ini,
    // two as "a.ini" "b.ini" with the quotes.
    void TakeFileSelection()
    {
        std::vector<std::string> chosen;
        for (u32 i = 0; i < m_pFiles->GetCount(); ++i)
            if (m_pFiles->IsSelected(i) && m_pFiles->GetItem(i)->pszText)
                chosen.push_back(m_pFiles->GetItem(i)->pszText);
        // With nothing selected, the text already in the field stays.
        if (chosen.empty())
            return;
        std::string text;
        if (chosen.size() == 1) {
            text = chosen[0];
        } else {
            for (const std::string& c : chosen)
                text += (text.empty() ? "\"" : " \"") + c + "\"";
        }
        SetName(text);
    }

    void Complain(const std::string& text)
    {
        SysMessageBox(m_request.title.c_str(), text.c_str(), MB_OK | MB_ICONEXCLAMATION);
    }

    void ComplainNoPath(const std::string& path)
    {
        Complain(path + "\nPath does not exist.\nCheck the path and try again.");
    }

    // The rules every chosen file meets; a refusal says why.
    bool CheckFile(const std::string& folder, const std::string& name)
    {
        if (!FolderExists(folder)) {
            ComplainNoPath(folder + name);
            return false;
        }
        const int kind = EntryKind(folder, name);
        // Refused without a message. ConfirmOne opens a folder before it gets here, so this
        // concerns a folder among several names.
        if (kind == 2)
            return false;
        // Without the flag a name that does not exist is accepted, which is how a new file can be
        // named.
        if (kind == 0 && (m_request.flags & OFN_FILEMUSTEXIST)) {
            Complain(name + "\nFile not found.\nCheck the file name and try again.");
            return false;
        }
        // Any answer but Yes leaves the dialog open with nothing stored.
        if (kind == 1 && (m_request.flags & OFN_OVERWRITEPROMPT) &&
            SysMessageBox(m_request.title.c_str(), (name + " already exists.\nDo you want to replace it?").c_str(),
                          MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return false;
        return true;
    }

    // Decides whether one name filters the list, opens a folder or chooses a file, in that order.
    // The name must not be empty, as typed[0] is read; Confirm sees to that.
    void ConfirmOne(const std::string& typed)
    {
        // A rooted name starts at the shown folder's drive; a name with a
        // drive stands alone; anything else is taken in the shown folder.
        std::string full;
        // With "C:\Data\" shown, "\x.ini" becomes "C:\x.ini" and "sub\x.ini" becomes
        // "C:\Data\sub\x.ini", while "D:\x.ini" stays as it is.
        if (typed.size() >= 2 && typed[1] == ':')
            full = typed;
        else if (IsSeparator(typed[0]))
            full = m_folder.substr(0, 2) + typed;
        else
            full = m_folder + typed;
        // Without a separator cut is npos and cut + 1 wraps to 0, so the folder comes out empty
        // and the name is the whole text.
        const size_t cut = full.find_last_of("\\/");
        std::string folder = full.substr(0, cut + 1);
        std::string name = full.substr(cut + 1);
        // A drive with no separator is taken at that drive's root: "D:x.ini" splits into "D:\" and
        // "x.ini".
        if (folder.empty() && full.size() >= 2 && full[1] == ':') {
            folder = full.substr(0, 2) + "\\";
            name = full.substr(2);
        }
        if (HasWildcard(folder))
            return;
        if (HasWildcard(name)) {
            // A wildcard filters the list, in its folder when it names one.
            // One that matches nothing would only empty the list, and a
            // name typed after the "*.qpj" already in the field looks like
            // that: the user is told, and the list stays.
            if (!FolderExists(folder)) {
                ComplainNoPath(folder);
                return;
            }
            if (MatchingFiles(folder, name).empty()) {
                Complain(name + "\nNo file in " + folder +
                         " matches this name (* and ? stand for any letters).\nType the file's name without them.");
                return;
            }
            // Set before ShowFolder, which fills the list from it. The text may be a list such as
            // "*.qpj;*.ini", as FileNameMatches splits it. The filter number stays that of the
            // last filter clicked.
            m_patterns = name;
            ShowFolder(folder, true);
            return;
        }
        // A text ending in a separator leaves an empty name and opens that folder, as "." does.
        if (name.empty() || name == "." || name == "..") {
            std::string target = folder;
            if (name == "..") {
                std::string f = folder;
                // For ".." in "C:\Data\Logs\" the closing separator goes first, then the last
                // name, leaving "C:\Data\". At "C:\" the limit of 3 keeps the text whole and the
                // target is the root again.
                while (f.size() > 3 && IsSeparator(f.back()))
                    f.pop_back();
                const size_t up = f.find_last_of("\\/");
                target = up == std::string::npos ? folder : f.substr(0, up + 1);
            }
            if (FolderExists(target)) {
                ShowFolder(target, true);
                // The field goes back to the active patterns, so the folder's name is not left
                // there to be confirmed again.
                SetName(m_patterns);
            }
            return;
        }
        // Checked before CheckFile, which would refuse a folder without opening it.
        if (EntryKind(folder, name) == 2) {
            ShowFolder(folder + name, true);
            SetName(m_patterns);
            return;
        }
        if (!CheckFile(folder, name))
            return;
        Finish(folder + name + '\0', {name});
    }

    // result: the buffer's text, its terminators included.
    void Finish(const std::string& result, const std::vector<std::string>& names)
    {
        // The multiple form ends in an empty text: one more terminator.
        const std::string stored = (m_request.flags & OFN_ALLOWMULTISELECT) ? result + '\0' : result;
        // The size counts the terminators: "C:\a.ini" needs 9 bytes, or 10 when several files are
        // allowed. RunDialog copies the result without a check of its own and relies on this one.
        if (m_nBufferSize <= 0 || stored.size() > static_cast<size_t>(m_nBufferSize)) {
            Complain(names.empty() ? std::string("The file name is too long.")
                                   : names[0] + "\nThe file name is too long.");
            return;
        }
        m_result = stored;
        m_shown.clear();
        for (char c : result)
            m_shown += c ? c : ' ';
        while (!m_shown.empty() && m_shown.back() == ' ')
            m_shown.pop_back();
        m_bChosen = true;
        m_bDone = true;
    }

    PlatFileDialogRequest m_request;
    std::vector<TFilter> m_filters;
    i16 m_nBufferSize;
    // The controls belong to the dialog as its children and are not deleted here. m_pTree may stay
    // null; the other three are set once Build has succeeded.
    CUISList* m_pFiles = nullptr;
    CUISList* m_pTypes = nullptr;
    CUIText* m_pName = nullptr;
    CDirTreeBox* m_pTree = nullptr;
    TDirTreeBitmaps m_bitmaps{};
    CFont* m_pFont = nullptr;
    CBitmap* m_pNodeIcon = nullptr;
    // Ends in a separator once Build has set it.
    std::string m_folder;
    std::string m_patterns;
    std::string m_result;
    std::string m_shown;
    u16 m_wFilterIndex = 1;
    // Done ends RunDialog's loop; Chosen tells a result from a cancel, which sets Done alone.
    bool m_bDone = false;
    bool m_bChosen = false;
};

// Builds the request, runs the dialog modal until it ends and fills the
// caller's buffer. Non-zero when a file was chosen.
int RunDialog(const char* title, char* fileBuffer, i16 bufferSize, const char* filter, u32 flags, bool save,
              u16* filterIndex)
{
    // A refused call leaves the buffer alone and does not report to PlatFileDialogEnded.
    if (!fileBuffer || bufferSize <= 0 || g_bDialogRunning || !g_pTerminal || !g_pRootView)
        return 0;
    PlatFileDialogRequest request;
    request.title = title ? title : "";
    // The length is bounded by the buffer's size, so a buffer without a terminator is not read
    // past its end.
    request.fileName.assign(fileBuffer, strnlen(fileBuffer, static_cast<size_t>(bufferSize)));
    std::vector<TFilter> filters = ParseFilters(filter);
    for (const TFilter& f : filters)
        request.filters.emplace_back(f.description, f.patterns);
    request.flags = flags;
    request.save = save;

    g_bDialogRunning = true;
    auto* dialog = new CFileDialog(request, bufferSize);
    dialog->SetFilters(filters);
    if (!dialog->Build()) {
        // A dialog that has the DLG_OSWINDOW style is ended through Close, any other is deleted
        // directly. Either way the running flag has to be cleared, or no later dialog could open.
        if (dialog->HasStyle(DLG_OSWINDOW))
            dialog->Close(0);
        else
            delete dialog;
        g_bDialogRunning = false;
        PlatFileDialogEnded(request, false, std::string());
        return 0;
    }
    CDesktop* desktop = dialog->GetDesktop();
    // Pumping can destroy the dialog, so the pointer is used after a pump only once watch.Get()
    // has shown that it still exists.
    CWindowRef watch(desktop, dialog);
    COSWindow* own = desktop ? desktop->GetOSWindow() : nullptr;
    // The game's other windows ignore the mouse while the dialog runs.
    COSWindow* modalBefore = g_pTerminal->m_pModalWindow;
    g_pTerminal->SetModalWindow(own);
    bool quit = false;
    for (int pass = 0; watch.Get() && !dialog->Done(); ++pass) {
        if (!g_pTerminal->Pump()) {
            quit = true;
            break;
        }
        // The pump may have closed or decided the dialog; asking for an answer or sleeping would
        // then be wrong.
        if (!watch.Get() || dialog->Done())
            break;
        std::string name;
        bool cancel = false;
        // Passes 0 and 1 only pump and wait; from pass 2 on automation is asked. A cancel leaves
        // the loop with Chosen still false.
        if (pass >= kPassesBeforeAnswer && PlatFileDialogScripted(&name, &cancel)) {
            if (cancel) {
                break;
            }
            dialog->SetName(name);
            dialog->Confirm(name);
            // If the answer was accepted the loop's condition ends it; if it was refused the
            // dialog stays and the next pass may take another answer.
            continue;
        }
        // With an answer on its way the loop goes round at once instead of sleeping.
        if (PlatFileDialogAnswerWaiting())
            continue;
        u32 wait = MainLoopIdleWait(g_pTerminal->GetTime());
        // An idle wait of 200 is cut to 50 and one of 10 stays, so automation is asked again soon
        // even when no input comes.
        if (wait > kMaxWaitMs)
            wait = kMaxWaitMs;
        if (wait)
            PlatWaitMessage(wait);
    }
    g_pTerminal->SetModalWindow(modalBefore);
    int chosen = 0;
    std::string shown;
    // If the dialog was destroyed meanwhile there is nothing to read, and the call counts as not
    // chosen.
    if (watch.Get()) {
        chosen = dialog->Chosen() ? 1 : 0;
        if (chosen) {
            // The result holds its own terminators, and Finish has made sure that it fits. It is
            // copied before Close, as the text belongs to the dialog.
            std::memcpy(fileBuffer, dialog->Result().data(), dialog->Result().size());
            shown = dialog->Shown();
            if (filterIndex)
                *filterIndex = dialog->FilterIndex();
        }
        dialog->Close(0);
    }
    g_bDialogRunning = false;
    PlatFileDialogEnded(request, chosen != 0, shown);
    // The quit belongs to the main loop: ask again for it to see.
    if (quit)
        g_pTerminal->Quit();
    return chosen;
}

}  // namespace

// Tries the pieces between the ';' one by one, without the blanks around them: "*.qpj; *.ini"
// matches "a.ini" at the second piece.
bool FileNameMatches(const char* name, const char* patterns)
{
    if (!name || !patterns)
        return false;
    for (const char* p = patterns;;) {
        while (*p == ' ')
            ++p;
        const char* end = p;
        while (*end && *end != ';')
            ++end;
        const char* last = end;
        while (last > p && last[-1] == ' ')
            --last;
        // An empty piece is skipped, so an empty pattern list matches no name.
        if (last > p && MatchOne(name, p, last))
            return true;
        if (!*end)
            return false;
        p = end + 1;
    }
}

int OpenFileDialog(const char* title, char* fileBuffer, i16 bufferSize, bool mustExist, const char* filter)
{
    // mustExist alone decides whether CheckFile refuses a missing file. The folder has to exist in
    // either case, as CheckFile asks for it whatever the flags.
    const u32 flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | (mustExist ? OFN_FILEMUSTEXIST : 0);
    return RunDialog(title, fileBuffer, bufferSize, filter, flags, false, nullptr);
}

int OpenFilesDialog(const char* title, char* fileBuffer, i16 bufferSize, bool mustExist, const char* filter)
{
    // OFN_ALLOWMULTISELECT turns on the list's multiple selection, the reading of quoted names and
    // the extra terminator, which is there even for one file.
    const u32 flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_EXPLORER |
                      (mustExist ? OFN_FILEMUSTEXIST : 0);
    return RunDialog(title, fileBuffer, bufferSize, filter, flags, false, nullptr);
}

// filterIndex may be null, and it is written only when a file was chosen.
int SaveFileDialog(const char* title, char* fileBuffer, i16 bufferSize, const char* filter, u16* filterIndex)
{
    const u32 flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
    return RunDialog(title, fileBuffer, bufferSize, filter, flags, true, filterIndex);
}
