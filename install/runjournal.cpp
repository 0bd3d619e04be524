#include "install/runjournal.h"

#include "install/filetree.h"
#include "install/uninstentry.h"
#include "srclib/files/file.h"
#include "platform/hostfile.h"
#include "platform/hostpath.h"
#include "srclib/files/replacefile.h"
#include "srclib/files/winfile.h"

namespace {

enum : int { STEP_FOLDER, STEP_FILE, STEP_SHORTCUT, STEP_KEPTFILE, STEP_KEPTENTRY, STEP_ASIDE };

constexpr char kAsideSuffix[] = ".kept~";

// A copy of the file under the second name, where no link can be made.
ERR CopyAside(const std::string& from, const std::string& to)
{
    ERR err = ERR_NOERR;
    std::unique_ptr<CFile> src(g_pfnFileOpen(from.c_str(), FM_READ | FM_SHAREREAD, &err));
    if (!src)
        return err ? err : ERR_FILE;
    std::unique_ptr<CFile> dst(g_pfnFileOpen(to.c_str(), FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, &err));
    if (!dst)
        return err ? err : ERR_FILE;
    std::vector<u8> buf(65536);
    for (;;) {
        u32 got = 0;
        if ((err = src->Read(buf.data(), static_cast<u32>(buf.size()), &got)) != ERR_NOERR && got == 0 &&
            err != ERR_EOF)
            break;
        err = got ? FSWriteAll(dst.get(), buf.data(), got) : ERR_NOERR;
        if (err != ERR_NOERR || got < buf.size())
            break;
    }
    if (err == ERR_EOF)
        err = ERR_NOERR;
    if (err == ERR_NOERR)
        err = dst->Flush();
    dst.reset();
    if (err != ERR_NOERR)
        DeleteHeldFile(to.c_str());
    return err;
}

// The file layer's number for the platform's last error.
ERR LastPlatError() { return FSMapSysError(PlatGetLastError(), ERR_FILE); }

ERR WriteBytes(CFile* pFile, void* pArg)
{
    const std::string* bytes = static_cast<const std::string*>(pArg);
    return FSWriteAll(pFile, bytes->data(), static_cast<u32>(bytes->size()));
}

// The whole file; false when it cannot be read (*pbExisted tells whether it
// is there at all).
bool ReadWhole(const std::string& path, std::string* out, bool* pbExisted)
{
    *pbExisted = g_pfnFileExists(path.c_str()) != FALSE;
    if (!*pbExisted)
        return true;
    ERR err = ERR_NOERR;
    CFile* f = g_pfnFileOpen(path.c_str(), FM_READ | FM_SHAREREAD, &err);
    if (!f)
        return false;
    const u32 size = f->GetSize();
    bool ok = size != 0xFFFFFFFF;
    if (ok) {
        out->assign(size, '\0');
        ok = size == 0 || FSReadAll(f, out->data(), size) == ERR_NOERR;
    }
    delete f;
    return ok;
}

// The file is there and holds exactly these bytes.
bool StillHolds(const std::string& path, const std::string& contents)
{
    std::string now;
    bool existed = false;
    return ReadWhole(path, &now, &existed) && existed && now == contents;
}

}  // namespace

struct CRunJournal::TStep {
    int kind = STEP_FILE;
    std::string path;      // folder, file, or the entry's key
    bool bExisted = false; // STEP_KEPTFILE: the file was there
    bool bReadable = true; // STEP_KEPTFILE: and its contents are known
    std::string contents;  // STEP_KEPTFILE
    TUninstSaved entry;    // STEP_KEPTENTRY
    TShortcut sct{};       // STEP_SHORTCUT
    bool bMadeGroup = false;
    u32 nGroupKept = 0;    // STEP_SHORTCUT: the group's folders that were there before

    // ERR_NOERR, or why it could not be undone.
    ERR Undo()
    {
        ERR err = ERR_NOERR;
        switch (kind) {
        // Only while empty: what others put there meanwhile keeps it.
        case STEP_FOLDER: RemoveEmptyFolder(path.c_str()); break;
        case STEP_FILE: err = DeleteHeldFile(path.c_str()); break;
        case STEP_SHORTCUT:
            ShortcutDelete(&sct);
            if (bMadeGroup)
                ShortcutRemoveGroupKeeping(sct.chGroup, nGroupKept);
            break;
        case STEP_KEPTFILE:
            // A file the run made goes; what stands there and is no file
            // (a folder in the way) was never the run's.
            if (!bExisted)
                err = g_pfnFileExists(path.c_str()) ? DeleteHeldFile(path.c_str()) : ERR_NOERR;
            else if (!bReadable)
                err = READFAIL;
            else if (!StillHolds(path, contents))  // a write that failed left it as it was
                err = FSWriteReplacing(path.c_str(), FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, WriteBytes,
                                       &contents);
            break;
        case STEP_ASIDE:
            err = PlatReplaceFile(AsidePath(path).c_str(), path.c_str()) ? ERR_NOERR : LastPlatError();
            break;
        default:
            if (RestoreUninstall(path.c_str(), entry) != 0)
                err = WRITEFAIL;
            break;
        }
        // What is gone already needs no undoing; a file kept aside that is
        // gone is an old file lost.
        if (kind != STEP_ASIDE && (err == FILENOTFOUND || err == PATHNOTFOUND))
            return ERR_NOERR;
        return err;
    }
};

CRunJournal::CRunJournal() = default;
CRunJournal::~CRunJournal() = default;

CRunJournal::TStep& CRunJournal::Add(int kind)
{
    m_Steps.push_back(std::make_unique<TStep>());
    m_Steps.back()->kind = kind;
    return *m_Steps.back();
}

bool CRunJournal::Kept(int kind, const std::string& path) const
{
    for (const auto& step : m_Steps)
        if (step->kind == kind && step->path == path)
            return true;
    return false;
}

void CRunJournal::MadeFolder(const std::string& path) { Add(STEP_FOLDER).path = path; }

void CRunJournal::MadeFile(const std::string& path) { Add(STEP_FILE).path = path; }

void CRunJournal::MadeShortcut(const TShortcut& sct, bool bMadeGroup, u32 nGroupKept)
{
    TStep& step = Add(STEP_SHORTCUT);
    step.sct = sct;
    step.bMadeGroup = bMadeGroup;
    step.nGroupKept = nGroupKept;
}

void CRunJournal::KeepFile(const std::string& path)
{
    // The first write's old contents are what the machine held.
    if (Kept(STEP_KEPTFILE, path))
        return;
    std::string contents;
    bool existed = false;
    const bool readable = ReadWhole(path, &contents, &existed);
    TStep& step = Add(STEP_KEPTFILE);
    step.path = path;
    step.bExisted = existed;
    step.bReadable = readable;
    step.contents = std::move(contents);
}

void CRunJournal::KeepEntry(const std::string& key)
{
    if (Kept(STEP_KEPTENTRY, key))
        return;
    TUninstSaved saved;
    if (SaveUninstall(key.c_str(), &saved) != 0)
        return;  // a store that cannot be read is not written back either
    TStep& step = Add(STEP_KEPTENTRY);
    step.path = key;
    step.entry = std::move(saved);
}

std::string CRunJournal::AsidePath(const std::string& path) { return path + kAsideSuffix; }

ERR CRunJournal::KeepAside(const std::string& path)
{
    if (Kept(STEP_ASIDE, path))
        return ERR_NOERR;
    const std::string aside = AsidePath(path);
    // One a killed run left is no file of the machine's: the file as it is
    // now is.
    DeleteHeldFile(aside.c_str());
    ERR err = ERR_NOERR;
    if (!PlatLinkFile(path.c_str(), aside.c_str()))
        err = CopyAside(path, aside);
    if (err == ERR_NOERR)
        Add(STEP_ASIDE).path = path;
    return err;
}

std::vector<std::string> CRunJournal::KeptAside() const
{
    std::vector<std::string> out;
    for (const auto& step : m_Steps)
        if (step->kind == STEP_ASIDE)
            out.push_back(step->path);
    return out;
}

std::vector<CRunJournal::TNotUndone> CRunJournal::Undo()
{
    std::vector<TNotUndone> failed;
    for (auto it = m_Steps.rbegin(); it != m_Steps.rend(); ++it)
        if (const ERR err = (*it)->Undo())
            failed.push_back({(*it)->path, err});
    m_Steps.clear();
    return failed;
}

void CRunJournal::Forget()
{
    for (const auto& step : m_Steps)
        if (step->kind == STEP_ASIDE)
            DeleteHeldFile(AsidePath(step->path).c_str());
    m_Steps.clear();
}

ERR MakePathNoted(const char* pPath, CRunJournal* pJournal)
{
    std::vector<std::string> made;
    const ERR err = MakePath(pPath, &made);
    if (pJournal)
        for (const std::string& folder : made)
            pJournal->MadeFolder(folder);
    return err;
}
