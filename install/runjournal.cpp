#include "install/runjournal.h"

#include "install/filetree.h"
#include "install/uninstentry.h"
#include "srclib/files/file.h"
#include "srclib/files/replacefile.h"

namespace {

enum : int { STEP_FOLDER, STEP_FILE, STEP_SHORTCUT, STEP_KEPTFILE, STEP_KEPTENTRY };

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

    void Undo()
    {
        switch (kind) {
        // Only while empty: what others put there meanwhile keeps it.
        case STEP_FOLDER: RemoveEmptyFolder(path.c_str()); break;
        case STEP_FILE: DeleteHeldFile(path.c_str()); break;
        case STEP_SHORTCUT:
            ShortcutDelete(&sct);
            if (bMadeGroup)
                ShortcutRemoveGroup(sct.chGroup, TRUE);
            break;
        case STEP_KEPTFILE:
            if (!bExisted)
                DeleteHeldFile(path.c_str());
            else if (bReadable)
                FSWriteReplacing(path.c_str(), FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, WriteBytes, &contents);
            break;
        default: RestoreUninstall(path.c_str(), entry); break;
        }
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

void CRunJournal::MadeShortcut(const TShortcut& sct, bool bMadeGroup)
{
    TStep& step = Add(STEP_SHORTCUT);
    step.sct = sct;
    step.bMadeGroup = bMadeGroup;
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

void CRunJournal::Undo()
{
    for (auto it = m_Steps.rbegin(); it != m_Steps.rend(); ++it)
        (*it)->Undo();
    m_Steps.clear();
}

void CRunJournal::Forget() { m_Steps.clear(); }

ERR MakePathNoted(const char* pPath, CRunJournal* pJournal)
{
    std::vector<std::string> made;
    const ERR err = MakePath(pPath, &made);
    if (pJournal)
        for (const std::string& folder : made)
            pJournal->MadeFolder(folder);
    return err;
}
