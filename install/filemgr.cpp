#include "install/filemgr.h"

#include <cstdio>

#include "install/component.h"
#include "install/filetree.h"
#include "install/progress.h"
#include "install/runjournal.h"
#include "install/screens.h"
#include "install/setupstate.h"
#include "install/setupfiles.h"
#include "install/setuputil.h"
#include "install/setupwhy.h"
#include "install/tokens.h"
#include "platform/hostfile.h"
#include "srclib/core/primitives.h"
#include "srclib/files/replacefile.h"

namespace {

// The section that holds a CD file key's entry, for messages.
std::string EntrySection(CIniText* pIni, const char* pKey, u32 nCD)
{
    char section[64];
    std::snprintf(section, sizeof section, "CD%u.Common", nCD);
    std::string value;
    if (ReadIniValue(pIni, section, pKey, &value) == ERR_NOERR)
        return section;
    std::snprintf(section, sizeof section, "CD%u.%s", nCD, GetPlatform());
    return section;
}

// The progress window as the copy's display. The window is a child of the
// application, which may go first: it is reached through a weak reference.
class CWindowProgress : public IFileProgress {
public:
    explicit CWindowProgress(CProgressWnd* pWnd) : m_ref(pWnd->GetDesktop(), pWnd) {}
    ~CWindowProgress() override { delete Wnd(); }
    void ShowFile(const char* pDest, const char* pSource) override
    {
        if (CProgressWnd* w = Wnd()) {
            w->SetLine1(pDest, 0, nullptr, true);
            w->SetLine2(pSource, nullptr, true);
        }
    }
    void ShowFilePercent(u32 nPercent) override
    {
        if (CProgressWnd* w = Wnd())
            w->SetLine1(nullptr, nPercent, nullptr, true);
    }
    void ShowTotal(u32 nPercent) override
    {
        if (CProgressWnd* w = Wnd())
            w->SetTotal(nPercent, nullptr, true);
    }

private:
    CProgressWnd* Wnd() const { return static_cast<CProgressWnd*>(m_ref.Get()); }
    CWindowRef m_ref;
};

// The Exit screen asks whether to go on: its result, or SCREEN_FAILED when
// it cannot be shown.
u32 RunExitScreen(CWindow* pParent, CIniText* pIni)
{
    if (!pParent)
        return SCREEN_FAILED;
    auto* screen = new CExitScreen(pParent, pIni);
    CWindowRef ref(pParent->GetDesktop(), screen);
    if (screen->Init() != 0) {
        delete ref.Get();
        return SCREEN_FAILED;
    }
    const u32 answer = screen->Run();
    delete ref.Get();
    return answer;
}

}  // namespace

u32 CopyPercent(u64 qwPart, u64 qwWhole)
{
    if (qwWhole == 0 || qwPart >= qwWhole)
        return 100;
    // part < whole, so part * 100 overflows only for wholes past 2^57 bytes;
    // dividing the whole first keeps the figure exact enough there.
    if (qwPart <= ~u64{0} / 100)
        return static_cast<u32>(qwPart * 100 / qwWhole);
    return static_cast<u32>(qwPart / (qwWhole / 100));
}

bool CFileMenager::KeyLess::operator()(const std::string& a, const std::string& b) const
{
    return StrCmp(a.c_str(), b.c_str()) < 0;
}

CFileMenager::CFileMenager(CWindow* pParent, CIniText* pIni)
    : m_pParent(pParent), m_pIni(pIni), m_pfnPause(RunExitScreen)
{
}

CFileMenager::~CFileMenager()
{
    if (m_bStepper)
        SetSetupStepper(nullptr);
    CloseFiles();
}

u32 CFileMenager::ClustersOf(u32 dwSize)
{
    // Without a known cluster size (no destination drive yet) nothing is
    // counted; the space checks run once the drive is chosen.
    if (g_dwClusterBytes == 0)
        return 0;
    return static_cast<u32>((u64{dwSize} + g_dwClusterBytes - 1) / g_dwClusterBytes);
}

u32 CFileMenager::AddFile(const char* pKey)
{
    if (!pKey)
        return ERR_INVALIDFORMAT;
    auto it = m_Files.find(pKey);
    if (it != m_Files.end()) {
        TEntry& e = it->second;
        if (e.btRef == 0) {
            m_qwTotalBytes += e.dwSize;
            m_qwTotalClusters += e.dwClusters;
        }
        if (e.btRef < 0xFF)
            ++e.btRef;
        return 0;
    }
    std::string value;
    u32 cd = 0;
    if (u32 r = FindCDFileEntry(m_pIni, pKey, &value, &cd)) {
        // A key of the install types or components that no file list
        // holds: install.ini lost a line (or names a file it never had).
        if (r == 4 && GetCDNumber(pKey, &cd, false) == 0)
            ShowSetupMessage(ERR_CORRUPTEDINI, {InstallIniShownPath()},
                             DamagedInstallIniWhy(std::string("names the file ") + pKey +
                                                  " to install, but its lists of the CD's files (CD" +
                                                  std::to_string(cd) + ".Common, CD" + std::to_string(cd) + "." +
                                                  GetPlatform() + ") have no line for it"));
        return r;
    }
    CTokens t(value.c_str());
    if (t.Count() < 2) {
        ShowSetupMessage(ERR_INVALIDFORMAT, {value, EntrySection(m_pIni, pKey, cd), pKey});
        return ERR_INVALIDFORMAT;
    }
    TEntry e;
    if (t.Count() < 3 || !ParseU32(t[2], &e.dwSize)) {
        ShowSetupMessage(ERR_FILENOTDESCRIBED, {pKey});
        return ERR_FILENOTFOUND;
    }
    u32 folder = 0;
    while (folder < m_Folders.size() && StrCmp(m_Folders[folder].c_str(), t[1]) != 0)
        ++folder;
    if (folder == m_Folders.size()) {
        // The table's index is part of every entry; one more text than it
        // holds is a list this installer cannot describe.
        if (m_Folders.size() >= MAX_DEST_FOLDERS) {
            ShowSetupMessage(ERR_INVALIDFORMAT, {value, EntrySection(m_pIni, pKey, cd), pKey});
            return ERR_INVALIDFORMAT;
        }
        m_Folders.emplace_back(t[1]);
    }
    e.source = t[0];
    e.dwClusters = ClustersOf(e.dwSize);
    e.btRef = 1;
    e.btCD = static_cast<u8>(cd);
    e.wFolder = static_cast<u16>(folder);
    m_qwTotalBytes += e.dwSize;
    m_qwTotalClusters += e.dwClusters;
    m_Files.emplace(pKey, std::move(e));
    return 0;
}

void CFileMenager::RemoveFile(const char* pKey)
{
    auto it = pKey ? m_Files.find(pKey) : m_Files.end();
    if (it == m_Files.end() || it->second.btRef == 0)
        return;
    TEntry& e = it->second;
    if (--e.btRef == 0) {
        m_qwTotalBytes -= e.dwSize;
        m_qwTotalClusters -= e.dwClusters;
    }
}

u32 CFileMenager::AddFiles(const char* pKeys)
{
    CTokens keys(pKeys);
    for (u32 i = 0; i < keys.Count() && i < CTokens::MAX; ++i)
        if (u32 r = AddFile(keys[i]))
            return r;
    return 0;
}

u32 CFileMenager::AddTree(const TComponentNode* pNode)
{
    return ForEachComponentFile(m_pIni, pNode, [this](const char* key) { return AddFile(key); });
}

void CFileMenager::RemoveTree(const TComponentNode* pNode)
{
    ForEachComponentFile(m_pIni, pNode, [this](const char* key) {
        RemoveFile(key);
        return 0u;
    });
}

u32 CFileMenager::SetChangePoints(const char* pList)
{
    m_ChangePoints.clear();
    CTokens t(pList);
    if (t.Count() == 1 && StrCmp(t[0], "0") == 0)
        return 0;
    bool used[101] = {};
    for (u32 i = 0; i < t.Count() && i < CTokens::MAX; ++i) {
        u32 p = 0;
        if (!ParseU32(t[i], &p) || p > 100) {
            ShowSetupMessage(ERR_INVALIDTIMING, {t[i]});
            m_ChangePoints.clear();
            return ERR_INVALIDTIMING;
        }
        used[p] = true;
    }
    for (u32 p = 0; p <= 100; ++p)
        if (used[p])
            m_ChangePoints.push_back(static_cast<u8>(p));
    return 0;
}

void CFileMenager::SetProgress(std::unique_ptr<IFileProgress> pProgress) { m_pProgress = std::move(pProgress); }

u32 CFileMenager::ShowProgress()
{
    m_pProgress.reset();
    auto* wnd = new CProgressWnd(m_pParent, m_pIni, "Progress");  // a child of the parent
    if (wnd->Init() != 0) {
        delete wnd;
        return 4;
    }
    wnd->SetPauseFlag(&m_bPause);
    m_pProgress = std::make_unique<CWindowProgress>(wnd);
    return 0;
}

void CFileMenager::NextChangePoint()
{
    if (m_nNextPoint >= m_ChangePoints.size()) {
        m_bHaveThreshold = false;
        return;
    }
    const u8 p = m_ChangePoints[m_nNextPoint++];
    // Exact in 64 bits for any total the u32 sizes can sum to.
    m_qwThreshold = m_qwTotalBytes / 100 * p + m_qwTotalBytes % 100 * p / 100;
    m_bHaveThreshold = true;
}

u32 CFileMenager::Start()
{
    m_dwBlocksCopied = 0;
    m_nNextPoint = 0;
    NextChangePoint();
    m_qwBytesDone = 0;
    if (!m_pBuffer) {
        m_pBuffer.reset(new (std::nothrow) u8[COPY_STEP]);
        if (!m_pBuffer) {
            ShowSetupMessage(ERR_NOTENOUGHMEMORY);
            return ERR_NOTENOUGHMEMORY;
        }
    }
    m_bCopying = true;
    SetSetupStepper(this);
    m_bStepper = true;
    return 0;
}

void CFileMenager::CloseFiles()
{
    m_pSource.reset();
    m_pDest.reset();
    if (!m_chPartPath.empty())
        DeleteHeldFile(m_chPartPath.c_str());
    m_chPartPath.clear();
}

void CFileMenager::DropCurrent()
{
    m_Files.erase(m_chCurrentKey);
    m_chCurrentKey.clear();
}

CFileMenager::TList::iterator CFileMenager::NextEntry()
{
    auto first = m_chFirstKey.empty() ? m_Files.end() : m_Files.find(m_chFirstKey);
    if (first != m_Files.end() && first->second.btRef > 0)
        return first;
    while (!m_Files.empty() && m_Files.begin()->second.btRef == 0)
        m_Files.erase(m_Files.begin());
    return m_Files.begin();
}

bool CFileMenager::DestOf(const TEntry& e, std::string* pDest) const
{
    std::string folder = e.wFolder < m_Folders.size() ? m_Folders[e.wFolder] : std::string();
    if (!folder.empty() && folder.back() == '\\')
        folder += SplitPathName(e.source.c_str(), false);
    pDest->clear();
    return ResolveDestPath(folder.c_str(), pDest);
}

std::vector<std::string> CFileMenager::PlannedDestinations() const
{
    std::vector<std::string> out;
    std::string dest;
    auto first = m_chFirstKey.empty() ? m_Files.end() : m_Files.find(m_chFirstKey);
    if (first != m_Files.end() && first->second.btRef > 0 && DestOf(first->second, &dest))
        out.push_back(dest);
    for (auto it = m_Files.begin(); it != m_Files.end(); ++it)
        if (it != first && it->second.btRef > 0 && DestOf(it->second, &dest))
            out.push_back(dest);
    return out;
}

void CFileMenager::ShowTotal()
{
    if (m_pProgress)
        m_pProgress->ShowTotal(CopyPercent(m_qwBytesDone, m_qwTotalBytes));
}

u32 CFileMenager::ChangeBackgroundAtPoint()
{
    if (m_fnChange) {
        if (m_fnChange() != 0)
            return SETUP_CANCEL;
    } else if (SetupState()) {
        if (SetupState()->ChangeBackground() != 0)
            return SETUP_CANCEL;
    }
    if (COSTerminal* display = SetupDisplay())
        display->Pump();
    NextChangePoint();
    return 0;
}

u32 CFileMenager::CopyBytes(u32 dwBytes)
{
    if (dwBytes == 0)
        return 0;
    u32 got = 0;
    m_errLast = m_pSource->Read(m_pBuffer.get(), dwBytes, &got);
    if (m_errLast != ERR_NOERR || got != dwBytes) {
        if (m_errLast == ERR_NOERR)
            m_errLast = ERR_EOF;  // the file is shorter than it was measured
        return COPY_READERROR;
    }
    u32 put = 0;
    m_errLast = m_pDest->Write(m_pBuffer.get(), dwBytes, &put);
    if (m_errLast != ERR_NOERR || put != dwBytes) {
        if (m_errLast == ERR_NOERR)
            m_errLast = WRITEFAIL;
        return COPY_WRITEERROR;
    }
    return 0;
}

u32 CFileMenager::EndFile()
{
    // A program on the CD stays one once installed.
    u32 hSource = 0, hDest = 0;
    if (m_pSource->GetInfo(FILEINFO_HANDLE, &hSource, 0) == ERR_NOERR &&
        m_pDest->GetInfo(FILEINFO_HANDLE, &hDest, 0) == ERR_NOERR)
        PlatCopyExecBits(static_cast<PLATFILE>(hSource), static_cast<PLATFILE>(hDest));
    m_pSource.reset();
    m_pDest.reset();
    // A file of an earlier installation stays whole beside the new one until
    // the run is (the journal puts it back when the run is undone).
    if (m_bDestExisted && m_pJournal && g_pfnFileExists(m_chDestPath.c_str()))
        if ((m_errLast = m_pJournal->KeepAside(m_chDestPath)) != ERR_NOERR)
            return OnError(COPY_WRITEERROR, m_chSourcePath.c_str(), m_chDestPath.c_str());
    // The whole file takes its place in one step (the replace brings it to
    // the disk first).
    m_errLast = FSReplace(m_chPartPath.c_str(), m_chDestPath.c_str());
    if (m_errLast != ERR_NOERR)
        return OnError(COPY_WRITEERROR, m_chSourcePath.c_str(), m_chDestPath.c_str());
    m_chPartPath.clear();
    if (m_pJournal && !m_bDestExisted)
        m_pJournal->MadeFile(m_chDestPath);
    const std::string key = m_chCurrentKey;
    DropCurrent();
    if (m_pProgress)
        m_pProgress->ShowFilePercent(100);
    ShowTotal();
    if (m_fnDone && m_fnDone(key) != 0) {
        m_bCopying = false;
        return SETUP_CANCEL;
    }
    return 0;
}

u32 CFileMenager::Pause()
{
    g_dwCopyTime += SetupClock() - g_dwCopyStart;
    m_bCopying = false;
    const u32 result = m_pfnPause ? m_pfnPause(m_pParent, m_pIni) : SCREEN_FAILED;
    if (result == SETUP_CANCEL || result == SCREEN_EXIT || result == SCREEN_FAILED || result == PUMP_QUIT)
        return SETUP_CANCEL;
    m_bPause = false;
    m_bCopying = true;
    g_dwCopyStart = SetupClock();
    return 0;
}

u32 CFileMenager::Step()
{
    if (!m_bCopying)
        return SETUP_CANCEL;
    // Questions inside the step (a CD, a failure, the pause) run message
    // loops of their own: those must wait for input instead of stepping a
    // copy that is on hold.
    SetSetupStepper(nullptr);
    const u32 r = StepOnce();
    m_bStepper = m_bStepper && m_bCopying;
    SetSetupStepper(m_bStepper ? this : nullptr);
    return r;
}

u32 CFileMenager::StepOnce()
{
    if (!m_pSource || !m_pDest)
        return OpenNext();

    if (m_dwBlocksCopied > m_dwBlocks)
        return EndFile();
    if (m_bPause) {
        if (Pause() != 0) {
            m_bCopying = false;
            return SETUP_CANCEL;
        }
    }
    if (m_dwBlocksCopied == m_dwBlocks)
        m_dwStepBytes = m_dwFileSize - m_dwBlocks * COPY_STEP;

    u64 pos = m_qwBytesDone;
    const u64 end = pos + m_dwStepBytes;
    u32 left = m_dwStepBytes;
    while (m_bHaveThreshold && m_qwThreshold < end) {
        const u32 part = m_qwThreshold > pos ? static_cast<u32>(m_qwThreshold - pos) : 0;
        if (u32 err = CopyBytes(part))
            return OnError(err, m_chSourcePath.c_str(), m_chDestPath.c_str());
        pos += part;
        left -= part;
        if (ChangeBackgroundAtPoint() != 0) {
            m_bCopying = false;
            return SETUP_CANCEL;
        }
    }
    if (u32 err = CopyBytes(left))
        return OnError(err, m_chSourcePath.c_str(), m_chDestPath.c_str());

    ++m_dwBlocksCopied;
    if (m_pProgress) {
        const u64 copied = u64{m_dwBlocksCopied} * COPY_STEP;
        m_pProgress->ShowFilePercent(m_dwBlocksCopied > m_dwBlocks ? 100 : CopyPercent(copied, m_dwFileSize));
    }
    m_qwBytesDone += m_dwStepBytes;
    ShowTotal();
    m_dwStepBytes = COPY_STEP;
    return 0;
}

u32 CFileMenager::OpenNext()
{
    auto it = NextEntry();
    if (it == m_Files.end()) {
        if (m_pProgress)
            m_pProgress->ShowTotal(100);
        m_bCopying = false;
        SetSetupStepper(nullptr);
        m_bStepper = false;
        UnmountArtPak();
        return 0;
    }
    m_chCurrentKey = it->first;
    const TEntry& e = it->second;
    m_chSourcePath.clear();
    const bool destOk = DestOf(e, &m_chDestPath);
    GetCDSourcePath(e.source.c_str(), &m_chSourcePath, e.btCD);

    CSetupState* run = SetupState();
    if (run && e.btCD != run->m_nCurrentCD) {
        UnmountArtPak();
        if (ShowSetupMessage(ERR_INSERTCD, {u32{e.btCD}}) != MSG_OK) {
            m_bCopying = false;
            return SETUP_CANCEL;
        }
        run->m_nCurrentCD = e.btCD;
        if (SelectArtPak(e.btCD, run->m_nScreenWidth, run->m_nScreenHeight) != 0) {
            m_bCopying = false;
            return SETUP_CANCEL;
        }
    }

    m_dwFileSize = e.dwSize;
    m_dwBlocks = e.dwSize / COPY_STEP;
    m_dwBlocksCopied = 0;
    m_dwStepBytes = COPY_STEP;
    m_qwFileStart = m_qwBytesDone;
    if (!destOk) {
        // No place the installer may write to: the entry does not describe
        // its file.
        m_bCopying = false;
        ShowSetupMessage(ERR_FILENOTDESCRIBED, {m_chCurrentKey});
        return SETUP_CANCEL;
    }
    ERR err = ERR_NOERR;
    if (!m_chSourcePath.empty())
        m_pSource.reset(g_pfnFileOpen(m_chSourcePath.c_str(), FM_READ | FM_SHAREREAD | FM_SEQUENTIAL, &err));
    if (!m_pSource && !CDIsThere(e.btCD))
        return AskForCD(e.btCD);
    if (!m_pSource) {
        // The CD no longer has the file it was measured with.
        m_bCopying = false;
        ShowSetupMessage(ERR_FILENOTFOUND, {m_chSourcePath.empty() ? e.source : m_chSourcePath});
        return SETUP_CANCEL;
    }
    const std::string folder = SplitPathName(m_chDestPath.c_str(), true);
    if (!m_FoldersThere.count(folder) && MakePathNoted(folder.c_str(), m_pJournal) == ERR_NOERR)
        m_FoldersThere.insert(folder);
    m_bDestExisted = g_pfnFileExists(m_chDestPath.c_str()) != FALSE;
    // A part file that a killed run left here is taken over and emptied.
    m_chPartPath = FSTempPath(m_chDestPath.c_str());
    m_pDest.reset(g_pfnFileOpen(m_chPartPath.c_str(), FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, &err));
    if (!m_pDest) {
        m_errLast = err ? err : ERR_FILE;
        m_chPartPath.clear();
        return OnError(COPY_WRITEERROR, m_chSourcePath.c_str(), m_chDestPath.c_str());
    }
    CIniText* uninst = run ? run->m_pUninstIni.get() : nullptr;
    if (uninst) {
        const std::string key = std::to_string(m_dwCounter);
        if (uninst->WriteString("FILES", key.c_str(), m_chDestPath.c_str()) != ERR_NOERR) {
            // A path the list cannot hold would be left behind by the
            // uninstaller: better not to install it.
            ShowSetupMessage(ERR_CANNOTWRITE, {m_chDestPath});
            CloseFiles();
            m_bCopying = false;
            return SETUP_CANCEL;
        }
    }
    ++m_dwCounter;
    if (m_pProgress)
        m_pProgress->ShowFile(m_chDestPath.c_str(), m_chSourcePath.c_str());
    return 0;
}

u32 CFileMenager::AskForCD(u32 nCD)
{
    // The whole CD went (taken out, its folder renamed): asked for as a CD
    // of another number is, until it is back; then the file is opened again
    // by the next step, and the art pak that was on the CD is taken anew.
    m_bCopying = false;
    do {
        if (ShowSetupMessage(ERR_INSERTCD, {nCD}) != MSG_OK)
            return SETUP_CANCEL;
    } while (!CDIsThere(nCD));
    CSetupState* run = SetupState();
    if (run && SelectArtPak(nCD, run->m_nScreenWidth, run->m_nScreenHeight) != 0)
        return SETUP_CANCEL;
    m_bCopying = true;
    return 0;
}

u32 CFileMenager::OnError(u32 dwError, const char* pSource, const char* pDest)
{
    const std::string source = pSource ? pSource : "", dest = pDest ? pDest : "";
    m_bCopying = false;
    // A folder may have gone with the failure: the next file makes its own
    // again.
    m_FoldersThere.clear();
    const bool reading = dwError == COPY_READERROR;
    const u32 answer = ShowSetupMessage(reading ? ERR_CANNOTREAD : ERR_CANNOTWRITE, {reading ? source : dest},
                                        SetupFileWhy(m_errLast, !reading));
    m_errLast = ERR_NOERR;
    m_bCopying = true;
    if (answer == MSG_IGNORE) {
        // The file stays as it was before (none, or the old one); only the
        // part file goes.
        CloseFiles();
        auto it = m_Files.find(m_chCurrentKey);
        const u64 size = it == m_Files.end() ? 0 : it->second.dwSize;
        DropCurrent();
        m_qwBytesDone = m_qwFileStart + size;
        while (m_bHaveThreshold && m_qwThreshold < m_qwBytesDone)
            if (ChangeBackgroundAtPoint() != 0) {
                m_bCopying = false;
                return SETUP_CANCEL;
            }
        ShowTotal();
        return 0;
    }
    if (answer == MSG_RETRY) {
        CloseFiles();
        m_qwBytesDone = m_qwFileStart;
        ShowTotal();
        return 0;
    }
    CloseFiles();
    m_bCopying = false;
    return SETUP_CANCEL;
}

void CFileMenager::RecountClusters()
{
    m_qwTotalClusters = 0;
    for (auto& [key, e] : m_Files) {
        if (e.btRef == 0)
            continue;
        e.dwClusters = ClustersOf(e.dwSize);
        m_qwTotalClusters += e.dwClusters;
    }
}

std::vector<std::string> CFileMenager::ListedKeys() const
{
    std::vector<std::string> keys;
    for (const auto& [key, e] : m_Files)
        keys.push_back(key);
    return keys;
}

u32 CFileMenager::RefCount(const char* pKey) const
{
    auto it = pKey ? m_Files.find(pKey) : m_Files.end();
    return it == m_Files.end() ? 0 : it->second.btRef;
}
