#include "uninstall/uninstall.h"

#include <algorithm>
#include <cstring>

#include "install/pagedlzss.h"
#include "install/productlock.h"
#include "install/shortcut.h"
#include "install/tokens.h"
#include "install/uninstentry.h"
#include "platform/hostfile.h"
#include "platform/hostpath.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/remover.h"
#include "srclib/core/debug.h"
#include "srclib/core/random.h"
#include "srclib/core/sysmain.h"
#include "srclib/files/memfile.h"
#include "srclib/files/winfile.h"
#include "uninstall/uninstplan.h"
#include "uninstall/uninsttokens.h"

namespace {

constexpr char kIniName[] = "zuninst.ini";
// The list this run reads, as its Windows path (for what is said about it).
std::string g_listPath;
// Why the last file that stayed could not be removed.
uint32_t g_lastStayed = 0;
// The uninstaller's own texts, for what the list's messages do not cover:
// its UNINSTALLNOTCOMPLEATED is said after Cancel, when nothing was removed.
constexpr char kNotAllRemoved[] = "Not everything was removed: the boxes before named what is still there.";

// What runs in the way, named by the lock's holder.
const char* RunningText(EProductProgram holder)
{
    switch (holder) {
    case EProductProgram::Setup:
        return "The game's setup is running. Finish it or quit it, then click Retry.\n\nCancel removes nothing.";
    case EProductProgram::Uninstaller:
        return "The game is being removed by another uninstaller. Wait until it has finished, then click Retry."
               "\n\nCancel removes nothing.";
    default:
        return "The game is running. Close it, then click Retry.\n\nCancel removes nothing.";
    }
}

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

// The entries of the held folder but the list itself and the uninstaller's
// own file (ownName, folded; both go last).
std::vector<std::string> EntriesBesideList(const CPlatHeldFolder& folder, const std::string& ownName)
{
    std::vector<std::string> names, others;
    folder.List(&names);
    for (auto& n : names)
        if (PlatFold(n) != kIniName && PlatFold(n) != ownName)
            others.push_back(std::move(n));
    return others;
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
    const size_t at = PlatLastNameAt(full.c_str(), full.size());
    return at == 0 ? std::string() : full.substr(0, at);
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
    if (ShowMessage(pIni, "ERRORNOTSECTION", pName, MB_OK))
        return;
    // Without even that text the list lost its [Uninstall] section (cut, or
    // written over): said in words, with the way back to a whole list.
    std::string text = std::string("Error loading section:") + "ERRORNOTSECTION" + "\n\nThe list " +
                       (g_listPath.empty() ? std::string(kIniName) : PlatShownPath(g_listPath)) +
                       " is damaged: it lacks the uninstaller's texts (its section [Uninstall]) and " +
                       (pName ? pName : "") +
                       ". Install the game again into the same folder with its setup, which writes the list anew, "
                       "then remove it.";
    ShowBox("Error", text, MB_OK);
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

void UninstAddBackslash(std::string* pPath)
{
    if (pPath->empty() || (pPath->back() != '\\' && pPath->back() != '/'))
        *pPath += '\\';
}

namespace {

void (*g_beforeRemoval)() = nullptr;

// Why a held folder could not be had, for a box.
std::string HoldError(uint32_t err)
{
    switch (err) {
    case PLATERR_ACCESS_DENIED: return "a folder of its path is a link";
    case PLATERR_PATH_NOT_FOUND: return "it does not exist";
    case PLATERR_WRITE_PROTECT: return "it lies on a read-only disc";
    default: return "it cannot be opened (error " + std::to_string(err) + ")";
    }
}

// The number of names below the drive that stay when folders left empty by
// a removal at parts are removed: the deepest guarded folder of the path
// and everything above it.
size_t KeptNames(const TUninstParts& parts)
{
    size_t keep = 1;
    for (size_t n = 2; n < parts.size(); ++n)
        if (UninstGuarded(TUninstParts(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(n)), Folders()))
            keep = n;
    return keep - 1;
}

// The folders files may be removed from, each held from the first file in
// it to the end of the run.
class CRoots {
public:
    CRoots(const TUninstPlan& plan, CPlatHeldFolder* target) : m_target(target)
    {
        m_parts = Folders().allowed;
        if (plan.treeAllowed)
            m_parts.push_back(plan.targetParts);
        m_held.resize(m_parts.size());
        m_err.assign(m_parts.size(), PLATERR_NONE);
    }

    // The deepest root that holds the file, held; null with the reason.
    const CPlatHeldFolder* For(const TUninstParts& file, size_t* depth, uint32_t* err)
    {
        size_t best = m_parts.size();
        for (size_t i = 0; i < m_parts.size(); ++i)
            if (UninstInside(file, m_parts[i], false) && (best == m_parts.size() || m_parts[i].size() > m_parts[best].size()))
                best = i;
        *err = PLATERR_ACCESS_DENIED;
        if (best == m_parts.size())
            return nullptr;
        *depth = m_parts[best].size();
        const bool isTarget = best + 1 == m_parts.size() && m_parts.size() > Folders().allowed.size();
        if (isTarget)
            return m_target;
        CPlatHeldFolder& h = m_held[best];
        if (!h.IsHeld() && m_err[best] == PLATERR_NONE)
            m_err[best] = h.Hold(UninstJoin(m_parts[best], m_parts[best].size()).c_str());
        *err = m_err[best];
        return h.IsHeld() ? &h : nullptr;
    }

private:
    CPlatHeldFolder* m_target;
    std::vector<TUninstParts> m_parts;
    std::vector<CPlatHeldFolder> m_held;
    std::vector<uint32_t> m_err;
};

enum class Listed { Gone, Stayed, Folder };

// Removes one listed file through the held folder it lies in, and the
// folders it leaves empty below the installation folder (which goes, with
// the folders setup made above it, at the end of the run).
Listed RemoveListed(const std::string& file, CRoots* roots, const TUninstParts& target)
{
    TUninstParts parts;
    if (!UninstSplitPath(file.c_str(), &parts))
        return Listed::Stayed;
    size_t depth = 0;
    uint32_t err = PLATERR_NONE;
    const CPlatHeldFolder* root = roots->For(parts, &depth, &err);
    if (!root)  // a folder that is gone holds nothing of ours
        return err == PLATERR_PATH_NOT_FOUND ? Listed::Gone : Listed::Stayed;
    CPlatHeldFolder dir;
    TUninstParts folders(parts.begin() + static_cast<std::ptrdiff_t>(depth), parts.end() - 1);
    err = dir.HoldBelow(*root, folders);
    if (err == PLATERR_PATH_NOT_FOUND)
        return Listed::Gone;  // listed early, never made, or removed by an earlier run
    if (err != PLATERR_NONE)
        return Listed::Stayed;
    // A damaged or edited list may name a folder: it is no file of the
    // installation, and what it holds is the folder question's.
    if (dir.Look(parts.back()) == PlatEntry::Folder)
        return Listed::Folder;
    // The part file a killed write of it left goes with it.
    err = dir.RemoveFile(parts.back());
    if (err != PLATERR_NONE && err != PLATERR_FILE_NOT_FOUND) {
        g_lastStayed = err;
        return Listed::Stayed;
    }
    // Below the installation folder the folders the files leave empty go;
    // in the Windows and the system folder every folder stays (another
    // product's, "Windows\Fonts", is no installation's to take).
    if (UninstInside(parts, target, false))
        UninstRemoveEmptyParents(&dir, parts, target.size() - 1);
    return Listed::Gone;
}

void NoteFolderEntry(const std::string& entry)
{
    TracePrintf("zuninst.ini lists the folder %s among its files: no file, passed over\n", entry.c_str());
}

// Whether an entry the run may not remove still names something there that
// is no folder. An entry whose place cannot be looked at safely (a link on
// the way, a path the file service would read as another) counts as there.
bool StillThere(const std::string& entry)
{
    TUninstParts parts;
    if (!UninstSplitPath(entry.c_str(), &parts) || parts.size() < 2)
        return true;
    CPlatHeldFolder dir;
    const uint32_t err = dir.Hold(UninstJoin(parts, parts.size() - 1).c_str());
    if (err != PLATERR_NONE)
        return err != PLATERR_PATH_NOT_FOUND;
    const PlatEntry e = dir.Look(parts.back());
    return e != PlatEntry::None && e != PlatEntry::Folder;
}

// Puts the text in place of the list in the held folder, in one atomic
// replace (plain: setup and the uninstaller read either form).
bool SaveList(CIniText* pIni, CPlatHeldFolder* target)
{
    CMemFile mem(0, 0, 0xFFFFFFFF, 1024, TRUE);
    if (pIni->Save(&mem) != ERR_NOERR)
        return false;
    std::string text(mem.GetSize(), '\0');
    u32 got = 0;
    if (mem.Seek(0, 0) != ERR_NOERR || (!text.empty() && mem.Read(text.data(), static_cast<u32>(text.size()), &got) != ERR_NOERR))
        return false;
    std::string real;
    std::string name = target->Look(kIniName, &real) == PlatEntry::File ? real : std::string(kIniName);
    return target->ReplaceFile(name, text, 0644) == PLATERR_NONE;
}

// Writes the list back with only the files that stayed, in one atomic
// replace, so a second run removes what this one could not.
bool KeepOnly(CIniText* pIni, const std::vector<std::string>& removedKeys, const TUninstPlan& plan,
              CPlatHeldFolder* target)
{
    for (const auto& k : removedKeys)
        if (pIni->WriteString("FILES", k.c_str(), "") != ERR_NOERR)
            return false;
    // The Tool.ini that told where the players' folder is may be gone now:
    // the list says it for the next run.
    if (!plan.players.empty() && !plan.playersFromList &&
        pIni->WriteString("DESTINATION", "PLAYERS", plan.players.c_str()) != ERR_NOERR)
        return false;
    return SaveList(pIni, target);
}

// The product's lock, held from before the question to the end of the
// work: nothing is removed under a running game, nor anything it would save
// later lost, and no game starts while its files go.
using TLock = std::unique_ptr<CFile, void (*)(CFile*)>;

// Takes the lock, asking while another program of the product holds it or
// it cannot be made. Cancel is the default answer, so a run without a
// display ends instead of asking for ever. Empty after Cancel.
TLock TakeLockOrAsk(const char* pCaption)
{
    for (;;) {
        ERR err = ERR_NOERR;
        if (CFile* lock = TakeProductLock(&err, EProductProgram::Uninstaller))
            return TLock(lock, ReleaseProductLock);
        std::string text = RunningText(ProductLockHolder());
        if (err != SHARING) {
            std::string path;
            if (!ProductLockPath(&path))
                path = PRODUCT_LOCK_NAME;
            text = "The file " + path +
                   " cannot be made, so the uninstaller cannot tell whether the game is running. Make the folder "
                   "writable, then click Retry.\n\nCancel removes nothing.";
        }
        if (ShowBox(pCaption, text, MB_RETRYCANCEL | MB_DEFBUTTON2) != IDRETRY)
            return TLock(nullptr, ReleaseProductLock);
    }
}

// The folders of the platform's own places that setup made for the
// installation, deepest first, each when it is left empty; only those
// places count, whatever else the list names.
void RemoveMadeFolders(const TUninstPlan& plan)
{
    std::vector<std::string> hosts;
    for (const std::string& f : plan.madeFolders) {
        TResolved r;
        if (PlatResolve(f.c_str(), PlatFind::Existing, &r) == PLATERR_NONE && !r.host.empty())
            hosts.push_back(r.host);
    }
    std::sort(hosts.begin(), hosts.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& h : hosts)
        PlatRemoveOwnFolderIfEmpty(h);
}

// When the parent keeps the players' files, their folder keeps the
// installation folder, and that keeps the folders setup made above it and in
// the platform's places. An installation into the same folder later finds
// them all there and cannot tell that setup made them, so its removal would
// leave them behind: the list, cut down to what says so, stays in the kept
// folder, where that setup's merge of an earlier list takes it over. It
// names no file, link or entry, so nothing of the players' can ever go by
// it, and a run of the uninstaller over it asks again about the folder. With
// nothing to say (setup made no folder of the path, the installation folder
// being the parent's own, and none of the places stays) no list is left.
// False when no list was written.
bool LeaveMadeFolders(CIniText* pIni, const TUninstPlan& plan, CPlatHeldFolder* target)
{
    std::vector<std::string> stay;
    for (const std::string& f : plan.madeFolders) {
        TResolved r;
        if (PlatResolve(f.c_str(), PlatFind::Existing, &r) == PLATERR_NONE && PlatIsOwnFolder(r.host))
            stay.push_back(f);
    }
    if (!plan.TargetMade() && stay.empty())
        return false;
    CIniText kept;
    bool ok = true;
    ForEachIniValue(pIni, "Uninstall", [&](const char* key, const std::string& value) {
        ok = ok && kept.WriteString("Uninstall", key, value.c_str()) == ERR_NOERR;
    });
    ok = ok && kept.WriteString("DESTINATION", "TARGET", plan.targetPath.c_str()) == ERR_NOERR &&
         kept.WriteNumber("DESTINATION", "MADE", static_cast<i32>(plan.madeLevels)) == ERR_NOERR;
    for (size_t i = 0; ok && i < stay.size(); ++i)
        ok = kept.WriteString("FOLDERS", std::to_string(i).c_str(), stay[i].c_str()) == ERR_NOERR;
    return ok && SaveList(&kept, target);
}

}  // namespace

void UninstSetBeforeRemoval(void (*hook)()) { g_beforeRemoval = hook; }

std::vector<std::string> UninstDeleteTree(CPlatHeldFolder* pFolder, const std::string& ownName)
{
    for (const auto& name : EntriesBesideList(*pFolder, ownName))
        pFolder->RemoveTree(name);
    return EntriesBesideList(*pFolder, ownName);
}

void UninstRemoveEmptyParents(CPlatHeldFolder* pDir, const TUninstParts& path, size_t keep)
{
    pDir->RemoveEmptyUp(std::max(KeptNames(path), keep));
}

bool UninstRun(CIniText* pIni, const char* pIniPath)
{
    g_lastStayed = 0;
    if (PlatGetFullPath(pIniPath, &g_listPath) != PLATERR_NONE)
        g_listPath = pIniPath ? pIniPath : "";
    TUninstPlan plan;
    const std::string iniFolder = FolderOf(pIniPath);
    if (UninstBuildPlan(pIni, iniFolder.c_str(), Folders(), UninstIsLink, &plan) != ERR_NOERR)
        return false;  // a key list that cannot be read
    if (plan.target == TUninstPlan::TARGET_MISSING) {
        UninstShowMissing(pIni, "DESTINATION");
        return false;
    }
    if (plan.target == TUninstPlan::TARGET_BAD) {
        ShowBox("Error", "zuninst.ini names the installation folder " + plan.targetPath + ", but it was read from " +
                             iniFolder + ". Nothing was removed.", MB_OK);
        return false;
    }
    // The installation folder is held from here to the end: what is removed
    // in it is removed in the folder checked now, whatever is put in its
    // place while the question waits.
    CPlatHeldFolder target;
    if (uint32_t err = target.Hold(plan.targetPath.c_str())) {
        ShowBox("Error", "The installation folder " + plan.targetPath + " cannot be removed: " + HoldError(err) +
                             ". Nothing was removed.", MB_OK);
        return false;
    }
    char text[256], caption[256];
    if (!UninstGetMessage(pIni, "ASKFORUNINSTALL", text, caption)) {
        UninstShowMissing(pIni, "ASKFORUNINSTALL");
        return false;
    }
    TLock lock = TakeLockOrAsk(caption);
    if (!lock || ShowBox(caption, UninstFillMessage(text, ""), MB_OKCANCEL) != IDOK) {
        ShowMessage(pIni, "UNINSTALLNOTCOMPLEATED", nullptr, MB_OK);
        return false;
    }
    if (g_beforeRemoval)
        g_beforeRemoval();

    // Files first; those that stay keep the list, the entry and the links,
    // so the next run can finish.
    CRoots roots(plan, &target);
    std::vector<std::string> stayed, removedKeys;
    // The uninstaller's own file goes with the list, at the end: the entry's
    // command and the launcher start it, so a run that ends early must leave
    // it to run again.
    TUninstParts own, parts;
    UninstSplitPath(PlatGetModuleFileName().c_str(), &own);
    std::string ownListed;
    const bool ownInTarget = own.size() == plan.targetParts.size() + 1 && UninstInside(own, plan.targetParts, false);
    const std::string ownName = ownInTarget ? PlatFold(own.back()) : std::string();
    // The installation's own files first; the files of the Windows and the
    // system folder (the product-path ini among them, which tells the CD and
    // other programs that the product is there) only once those are all
    // gone, so a run that cannot remove them leaves the product whole enough
    // to be found and removed again, never half removed.
    for (const bool inTarget : {true, false}) {
        if (!inTarget && !stayed.empty())
            break;
        for (size_t i = 0; i < plan.files.size(); ++i) {
            const bool inside = UninstSplitPath(plan.files[i].c_str(), &parts) &&
                                UninstInside(parts, plan.targetParts, false);
            if (inside != inTarget)
                continue;
            if (!own.empty() && UninstInside(parts, own, true) && parts.size() == own.size()) {
                ownListed = plan.files[i];
                continue;
            }
            switch (RemoveListed(plan.files[i], &roots, plan.targetParts)) {
            case Listed::Folder: NoteFolderEntry(plan.files[i]); [[fallthrough]];
            case Listed::Gone: removedKeys.push_back(plan.fileKeys[i]); break;
            case Listed::Stayed: stayed.push_back(plan.files[i]); break;
            }
        }
    }
    for (const auto& f : plan.folders)
        NoteFolderEntry(f);
    // What the list names where nothing may be removed is said, and a run
    // that leaves any of it there does not say the product was removed.
    bool outsideLeft = false;
    if (!plan.skipped.empty()) {
        std::string list;
        for (const auto& f : plan.skipped) {
            list += "\n" + f;
            outsideLeft = StillThere(f) || outsideLeft;
        }
        ShowBox(caption,
                "These entries of zuninst.ini were passed over: they lie outside the installation, the Windows "
                "and the system folder, or are reached through a link." + list,
                MB_OK);
    }
    if (!stayed.empty()) {
        std::string list;
        for (const auto& f : stayed)
            list += "\n" + f;
        const bool kept = KeepOnly(pIni, removedKeys, plan, &target);
        // A read-only disk keeps them all (and the list): said as such.
        const bool readOnly = g_lastStayed == PLATERR_WRITE_PROTECT;
        ShowBox(caption, std::string("These files could not be removed:") + list +
                             (readOnly ? "\n\nThe disk they are on is read-only. Make it writable, then run the "
                                         "uninstaller again."
                              : kept   ? "\n\nClose the programs that use them and run the uninstaller again."
                                       : "\n\nzuninst.ini could not be written either."),
                MB_OK);
        return false;
    }
    bool whole = true;
    bool treeRemoved = false;
    bool folderKept = false;  // the parent kept what the installation folder still holds
    if (plan.hasKey && UnregisterUninstall(plan.keyName.c_str()) == PLATERR_BADDB) {
        // The list stays, so a run after the store is mended removes the entry.
        ShowBox(caption, "The uninstall entry " + plan.keyName + " could not be removed: the registry store " +
                             PlatRegistryStore() + " is damaged.", MB_OK);
        whole = false;
    }
    // In a folder setup did not make (the parent chose one of theirs) only
    // the players' folder is the question's: what else the folder holds is
    // the parent's, and stays whatever the answer.
    TUninstParts playersParts;
    const bool playersOnly = plan.treeAllowed && !plan.TargetMade();
    CPlatHeldFolder playersParent;
    std::string playersName;
    if (playersOnly && !plan.players.empty() && UninstSplitPath(plan.players.c_str(), &playersParts) &&
        UninstInside(playersParts, plan.targetParts, false) &&
        playersParent.HoldBelow(target, TUninstParts(playersParts.begin() + static_cast<std::ptrdiff_t>(
                                                                                plan.targetParts.size()),
                                                     playersParts.end() - 1)) == PLATERR_NONE &&
        playersParent.Look(playersParts.back(), &playersName) == PlatEntry::Folder) {
        std::string shown = plan.players;
        UninstAddBackslash(&shown);
        int answer = ShowMessage(pIni, "REMOVEDIRECTORY", PlatShownPath(shown).c_str(), MB_YESNO | MB_DEFBUTTON2);
        folderKept = answer != IDYES;
        if (answer == 0) {
            UninstShowMissing(pIni, "REMOVEDIRECTORY");
        } else if (answer == IDYES) {
            if (playersParent.RemoveTree(playersName) != PLATERR_NONE) {
                ShowBox(caption, "These could not be removed:\n" + shown, MB_OK);
                whole = false;
            } else {
                playersParent.RemoveEmptyUp(plan.targetParts.size() - 1);
            }
        }
    } else if (playersOnly) {
        folderKept = !EntriesBesideList(target, ownName).empty();
    } else if (plan.treeAllowed && !EntriesBesideList(target, ownName).empty()) {
        // Without its message the folder is kept, as on No; the shortcuts
        // still go.
        std::string shown = plan.targetPath;
        UninstAddBackslash(&shown);
        // The folder holds the children's saved games: a parent pressing
        // Enter through the boxes keeps them.
        shown = PlatShownPath(shown);
        int answer = ShowMessage(pIni, "REMOVEDIRECTORY", shown.c_str(), MB_YESNO | MB_DEFBUTTON2);
        folderKept = answer != IDYES;
        if (answer == 0) {
            UninstShowMissing(pIni, "REMOVEDIRECTORY");
        } else if (answer == IDYES) {
            treeRemoved = true;
            if (std::vector<std::string> left = UninstDeleteTree(&target, ownName); !left.empty()) {
                std::string list;
                for (const auto& n : left)
                    list += "\n" + target.Path() + "\\" + n;
                ShowBox(caption, "These could not be removed:" + list, MB_OK);
                whole = false;
            }
        }
    }

    for (const auto& s : plan.shortcuts) {
        if (!s.bValid) {
            ShowMessage(pIni, "CANNOTREMOVESHORTCUT", s.shownName.c_str(), MB_OK);
            continue;
        }
        ShortcutDelete(&s.sct);
        // The folders of the group that were there before setup (its line's
        // spare number; 0 in older lists, which setup made whole) stay.
        ShortcutRemoveGroupKeeping(s.sct.chGroup, s.sct.dwSpare);
    }

    // The list goes last: until here a kill leaves it to finish the work.
    if (whole) {
        // The game's files are gone: the lock guards nothing any more, and
        // a kill from here on leaves no lock file behind.
        lock.reset();
        if (!ownListed.empty())
            RemoveListed(ownListed, &roots, plan.targetParts);
        else if (ownInTarget && treeRemoved)
            target.RemoveFile(own.back());
        if (folderKept) {
            // The folder stays with the players' files, and so do the
            // folders that hold it.
            RemoveMadeFolders(plan);
            if (!LeaveMadeFolders(pIni, plan, &target))
                target.RemoveFile(kIniName);
        } else {
            target.RemoveFile(kIniName);
            // The installation folder and the folders setup made above it
            // go when empty; those that were there before setup stay (the
            // parent's own, "C:\My Games").
            TUninstParts parts = plan.targetParts;
            parts.push_back(kIniName);
            UninstRemoveEmptyParents(&target, parts, plan.targetParts.size() - 1 - plan.madeLevels);
            RemoveMadeFolders(plan);
        }
    }
    // A run that kept its list, or left a listed file where it may not
    // remove, did not remove everything, and says so.
    if (!whole || outsideLeft)
        ShowBox(caption, kNotAllRemoved, MB_OK);
    else if (!ShowMessage(pIni, "UNINSTALLCOMPLEATED", nullptr, MB_OK))
        UninstShowMissing(pIni, "UNINSTALLCOMPLEATED");
    return whole && !outsideLeft;
}

i16 UninstMain()
{
    LangInit();
    if (FSInit(5) != ERR_NOERR)
        return 1;
    WinFSInit();
    // The Windows folder, where the lock lies.
    FSInitVolumes();
    ShortcutInit();
    bool done = false;
    {
        CIniText ini;
        std::string path;
        if (g_lpCmdLine && *g_lpCmdLine) {
            // The command line is the installation folder; a missing closing
            // backslash would glue the file's name to the folder's.
            path = g_lpCmdLine;
            UninstAddBackslash(&path);
            path += kIniName;
        } else {
            // Started from a launcher, the current folder is anyone's: the
            // list then lies beside the uninstaller, which the installer
            // copied into the installation folder.
            path = kIniName;
            if (!PlatFileExists(path.c_str())) {
                std::string own = FolderOf(PlatGetModuleFileName());
                if (!own.empty() && PlatFileExists((own + kIniName).c_str()))
                    path = own + kIniName;
            }
        }
        if (LoadList(path.c_str(), &ini))
            done = UninstRun(&ini, path.c_str());
        UninstFreeTokens();
    }
    ShortcutDone();
    WinFSDone();
    FSDone();
    // What this run made for itself (the Windows folder of its lock) and
    // left empty goes with it.
    PlatRemoveEmptyFoldersMade();
    return done ? 0 : 1;
}
