#include "game/project.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "game/log.h"
#include "game/openhook.h"
#include "game/runstate.h"
#include "game/vbcompile.h"
#include "game/vbini.h"
#include "script/runtime.h"
#include "script/scriptstr.h"
#include "srclib/core/debug.h"
#include "srclib/core/primitives.h"
#include "srclib/data/hashini.h"
#include "srclib/files/bfhp.h"
#include "srclib/files/memfile.h"
#include "srclib/files/replacefile.h"
#include "srclib/files/shadowfile.h"

CProject* g_pProject = nullptr;
CContainer* (*g_pfnTemplateNearView)(const char* pszName) = nullptr;

namespace {

constexpr u16 kGameOpen = FM_READ | FM_SHAREREAD;
constexpr u16 kToolOpen = FM_READ | FM_WRITE;
constexpr u16 kCreate = FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE;
constexpr u32 kShadowBuffer = 512;
constexpr u32 kCopyPiece = 0x10000;
constexpr u32 kVarNameMax = 31;
constexpr auto& kTemplates = TEMPLATES_FOLDER;
constexpr char kVersionName[] = "ScriptVersion";

// Copies the whole of the file as it shows (for a shadow: its changes laid
// over the base) into pDest; the source's position is kept.
ERR CopyWhole(CFile* pDest, CFile* pSrc)
{
    const u32 dwSize = pSrc->GetSize();
    std::vector<u8> buf(kCopyPiece);
    for (u32 pos = 0; pos < dwSize;) {
        const u32 n = std::min(kCopyPiece, dwSize - pos);
        u32 got = 0, put = 0;
        ERR err = pSrc->ReadAt(buf.data(), pos, n, &got);
        if (!err && got != n)
            err = READFAIL;
        if (!err)
            err = pDest->Write(buf.data(), n, &put);
        if (!err && put != n)
            err = WRITEFAIL;
        if (err)
            return err;
        pos += n;
    }
    return ERR_NOERR;
}

ERR WriteCopy(CFile* pFile, void* pArg) { return CopyWhole(pFile, static_cast<CFile*>(pArg)); }

// A script variable's value by its value-base record: its script type and
// the bytes it takes in the value area; 0 bytes for a value that is none.
struct TVarKind {
    u16 wType;
    u32 dwBytes;
};
TVarKind GlobalKind(u16 wVBType)
{
    switch (wVBType) {
    case VBT_LONG: return {STYPE_INT, 4};
    case VBT_STRING: return {STYPE_STR, 4};
    case VBT_POINT: return {STYPE_TPOINT, 4};
    case VBT_RECT: return {STYPE_TRECT, 8};
    default: return {0, 0};
    }
}

// The version check's walk: it goes on after a script that stops the
// script check, which keeps no code (code compiled for another natives
// table would call the wrong natives), and logs it.
class CVersionCompiler : public CVBScriptCompiler {
public:
    using CVBScriptCompiler::CVBScriptCompiler;
    int Visit(CContainer* pContainer, const char* pszName, const TVBRecord* pRec) override
    {
        if (!CVBScriptCompiler::Visit(pContainer, pszName, pRec))
            return 0;
        DropScriptCode(m_pVB, pContainer, const_cast<TVBRecord*>(pRec));
        LogPrintf(LOG_SCRIPTS, "%s - script does not compile, its code is dropped.\n", GetPath());
        ++m_dwFailed;
        return 0;
    }
    u32 m_dwFailed = 0;
};

}  // namespace

// ---------------------------------------------------------------- open

CProject::CProject() = default;

CProject::CProject(const char* pszPath)
{
    m_bGameMode = g_bGameMode ? TRUE : FALSE;
    if (!pszPath || !*pszPath)
        return;
    m_path = OpenedPath(pszPath);
    CFile* store = nullptr;
    CFile* file = nullptr;
    if (m_bGameMode) {
        file = g_pfnFileOpen(m_path.c_str(), kGameOpen, nullptr);
        if (!file)
            return;
    } else {
        m_shadowPath = OpenedPath(PROJECT_SHADOW_NAME);
        store = g_pfnFileOpen(m_shadowPath.c_str(), kCreate, nullptr);
        if (!store) {
            // A program folder that takes no files: the working copy is
            // kept in memory, and commits still replace the project whole.
            m_shadowPath.clear();
            store = CMemFile::CMemFile2(0, 0x10000, 0xFFFFFFFF, 0x10000, TRUE);
        }
        file = g_pfnFileOpen(m_path.c_str(), kToolOpen, nullptr);
        // Only a file that is not there is made anew: one that exists but
        // does not open (held by another program, not writeable) must not
        // be cut.
        if (!file && !g_pfnFileExists(m_path.c_str())) {
            file = g_pfnFileOpen(m_path.c_str(), kCreate, nullptr);
            m_bNew = TRUE;
        }
        if (!file) {
            delete store;
            return;
        }
        // An empty file (made, and the program ended before the first
        // commit) holds no project yet.
        if (file->GetSize() == 0)
            m_bNew = TRUE;
        m_pShadow = new CShadowFile(store, file, kShadowBuffer, TRUE);
        if (!m_pShadow->m_bOpen) {
            delete m_pShadow;
            m_pShadow = nullptr;
            return;
        }
    }

    m_bNeverCommitted = m_pShadow && m_bNew;
    CFile* base = m_pShadow ? static_cast<CFile*>(m_pShadow) : file;
    auto pool = std::make_unique<CBFHP>(nullptr, FALSE);
    const ERR err = m_bNew ? pool->Create(base, PROJECT_BLOCK_SIZE, 0xFFFFFFFF) : pool->Open(base);
    if (err != ERR_NOERR) {
        delete base;
        m_pShadow = nullptr;
        return;
    }
    std::unique_ptr<CHandlePool> storage(pool.release());
    ERR openErr = ERR_NOERR;
    m_pVB = CValueBase::Open(storage, &m_cache, &openErr);
    if (!m_pVB) {
        storage.reset();
        m_pShadow = nullptr;
        return;
    }

    if (m_bNew) {
        CHashIni ini(100, 1000);
        ERR e = ini.Load(PROJECT_BLANK_NAME);
        if (e == ERR_NOERR)
            e = ImportIni(&ini);
        if (e != ERR_NOERR)
            LogPrintf(LOG_TOOL, "Error: Cannot import blank.ini\n");
        // The new file holds a project from the start, so that only what
        // the author does after is a change to ask about. One that cannot
        // be written stays never committed, and is asked about.
        if (m_pShadow)
            Save(TRUE);
    }
    m_hTemplates = m_pVB->FindPath(kTemplates, sizeof kTemplates - 1, 0);
    RegisterGlobals();
}

CProject::CProject(std::unique_ptr<CHandlePool> storage, CHashIni* pIni, ERR* pErr)
{
    m_bGameMode = g_bGameMode ? TRUE : FALSE;
    m_bNew = TRUE;
    m_bInMemory = TRUE;
    ERR err = ERR_NOERR;
    m_pVB = CValueBase::Open(storage, &m_cache, &err);
    if (m_pVB && (err = ImportIni(pIni)) != ERR_NOERR) {
        m_cache.Purge(0);
        m_pVB.reset();
    }
    if (pErr)
        *pErr = m_pVB ? ERR_NOERR : err ? err : ERR_UNKNOWN;
    if (!m_pVB)
        return;
    m_hTemplates = m_pVB->FindPath(kTemplates, sizeof kTemplates - 1, 0);
    RegisterGlobals();
}

ERR CProject::ImportIni(CHashIni* pIni)
{
    CContainer* root = m_pVB->GetContainer(m_pVB->GetRootContainer());
    const ERR err = root && pIni ? ImportVBIni(root, pIni) : ERR_UNKNOWN;
    if (root)
        m_pVB->ReleaseContainer(root);
    return err;
}

CProject::~CProject()
{
    // A commit that fails here has no one to tell: the working copy stays
    // on disk.
    if (Close() != ERR_NOERR)
        Release(FALSE);
}

// ---------------------------------------------------------------- close and save

ERR CProject::Close(BOOL bCommit)
{
    if (m_pVB && bCommit) {
        if (!m_bGameMode)
            StoreScriptVersion();
        // A project that holds nothing new is not written again: the
        // close must neither touch the file nor fail where it cannot be
        // written (a full disk, a file-size limit).
        const ERR err = m_pShadow && !HasUnsavedChanges() ? ERR_NOERR : Save(TRUE);
        // The working copy is the only place of every change since the last
        // commit: a tool project that cannot be written stays open with it.
        if (err != ERR_NOERR && !m_bGameMode && m_pShadow) {
            LogPrintf(LOG_WARNING, "Error: Cannot save %s (%s)\n", m_path.c_str(), ErrText(err));
            return err;
        }
    }
    Release(TRUE);
    return ERR_NOERR;
}

void CProject::Release(BOOL bDeleteWorkingCopy)
{
    if (m_pVB) {
        FreeGlobals();
        m_cache.Purge(0);
        m_pVB.reset();
        m_pShadow = nullptr;
    }
    if (!m_shadowPath.empty()) {
        if (bDeleteWorkingCopy)
            g_pfnFileDelete(m_shadowPath.c_str());
        m_shadowPath.clear();
    }
}

bool CProject::HasUnsavedChanges()
{
    if (!m_pVB || !m_pShadow)
        return false;
    // Never committed: the file holds no project yet.
    if (m_bNeverCommitted)
        return true;
    // The changed containers go into the working copy, which is then held
    // against the file. Not the whole value base: its root block is written
    // anew each time and would differ every time. A container loaded empty
    // counts as changed until written, though it writes the same bytes.
    bool failed = false;
    m_cache.ForEach(
        [](TCacheEntry* e, uintptr_t arg) {
            if (e->dwType != VB_CACHE_CONTAINER)
                return;
            auto* c = reinterpret_cast<CVBContainer*>(e->data);
            if (c->IsModified() && c->Flush() != ERR_NOERR)
                *reinterpret_cast<bool*>(arg) = true;
        },
        reinterpret_cast<uintptr_t>(&failed));
    return failed || m_pShadow->DiffersFromBase();
}

void CProject::StoreScriptVersion()
{
    CContainer* root = m_pVB ? m_pVB->GetContainer(m_pVB->GetRootContainer()) : nullptr;
    if (!root)
        return;
    // Written only when it differs, so that closing an unchanged project
    // leaves nothing to save.
    const i32 stamp = static_cast<i32>(g_ScriptRuntime.m_dwStamp);
    const TVBRecord* rec = root->FindByName(kVersionName, VBT_LONG);
    if (!rec || root->GetLong(kVersionName) != stamp)
        root->SetByName(kVersionName, TVBRecordBuf::Long(stamp));
    m_pVB->ReleaseContainer(root);
}

ERR CProject::Save(BOOL bCommit)
{
    if (!m_pVB)
        return ERR_UNKNOWN;
    if (m_bInMemory)
        return m_pVB->Save();
    if (!m_pShadow)
        return WRITEPROTECTED;
    if (ERR err = m_pVB->Save())
        return err;
    return bCommit ? Commit() : ERR_NOERR;
}

ERR CProject::WriteShown(CFile* pFile, void* pArg)
{
    return CopyWhole(pFile, static_cast<CProject*>(pArg)->m_pShadow);
}

void CProject::LetGo(void* pArg) { static_cast<CProject*>(pArg)->m_pShadow->CloseBase(); }

ERR CProject::Commit()
{
    // The project file is read while its copy is written, and let go just
    // before the copy takes its place.
    BOOL bLetGo = FALSE;
    const ERR err = FSWriteReplacingHeld(m_path.c_str(), kCreate, WriteShown, LetGo, this, &bLetGo);
    if (!bLetGo)
        return err;
    ERR openErr = ERR_FILE;
    CFile* file = g_pfnFileOpen(m_path.c_str(), kToolOpen, &openErr);
    if (!file) {
        // Another program took the file in the moment it was let go: what
        // is not saved stays in the working copy, which cannot read it.
        return err ? err : openErr ? openErr : ERR_FILE;
    }
    // Saved: the new file holds everything. Not saved: the old file, as it
    // was, is the base of the changes again.
    const ERR e = err ? m_pShadow->SetBase(file, TRUE) : m_pShadow->TakeCopy(file, TRUE);
    if (e != ERR_NOERR)
        delete file;
    if (!err && !e)
        m_bNeverCommitted = FALSE;
    return err ? err : e;
}

ERR CProject::SaveAs(const char* pszPath)
{
    if (!m_pVB || !pszPath || !*pszPath)
        return ERR_UNKNOWN;
    const std::string target = OpenedPath(pszPath);
    if (!m_pShadow) {
        // Game mode, or a project made in memory: a copy of the file as it
        // is read (the value base written into it first where it can be).
        if (m_bInMemory)
            if (ERR err = m_pVB->Save())
                return err;
        CFile* file = static_cast<CBFHP*>(m_pVB->GetStorage())->GetFile();
        return file ? FSWriteReplacing(target.c_str(), kCreate, WriteCopy, file) : ERR_UNKNOWN;
    }
    if (StrCmpI(target.c_str(), m_path.c_str()) == 0)
        return Save(TRUE);
    if (ERR err = m_pVB->Save())
        return err;
    if (ERR err = FSWriteReplacing(target.c_str(), kCreate, WriteShown, this))
        return err;
    ERR openErr = ERR_FILE;
    CFile* file = g_pfnFileOpen(target.c_str(), kToolOpen, &openErr);
    if (!file)
        return openErr ? openErr : ERR_FILE;
    if (ERR err = m_pShadow->TakeCopy(file, TRUE)) {
        delete file;
        return err;
    }
    m_path = target;
    m_bNew = FALSE;
    m_bNeverCommitted = FALSE;
    return ERR_NOERR;
}

// ---------------------------------------------------------------- variables

ERR CProject::RegisterGlobals()
{
    if (!m_pVB)
        return ERR_UNKNOWN;
    CContainer* globals = m_pVB->GetContainerByPath("/Globals", 0);
    CContainer* inventory = m_pVB->GetContainerByPath("/Inventory", 0);
    FreeGlobals();
    auto done = [&](ERR err) {
        if (globals)
            m_pVB->ReleaseContainer(globals);
        if (inventory)
            m_pVB->ReleaseContainer(inventory);
        return err;
    };

    u32 count = 0, size = 0;
    TVBRecord* r = nullptr;
    u32 id;
    if (globals) {
        while (globals->Next(&r, &id) == ERR_NOERR)
            if (const TVarKind k = GlobalKind(r->Type()); k.dwBytes) {
                ++count;
                size += k.dwBytes;
            }
    } else {
        LogPrintf(LOG_WARNING, "Globals section in VB is not found.\n");
    }
    if (inventory)
        for (r = nullptr; inventory->Next(&r, &id) == ERR_NOERR;)
            if (r->Type() == VBT_CONTAINER) {
                ++count;
                size += 8;
            }
    if (!count) {
        LogPrintf(LOG_ENGINE, "No variables found in Globals section!\n");
        return done(ERR_NOERR);
    }

    CScriptArena* arena = ScriptArena();
    u8* area = nullptr;
    m_pVars = static_cast<GameVarRecord*>(g_pPtrPool->Alloc(count * sizeof(GameVarRecord)));
    m_values = arena && m_pVars ? arena->AllocBytes(size, AK_VARS, &area) : 0;
    if (!m_pVars || !m_values) {
        ReleaseValues();
        return done(ALLOCFAIL);
    }
    std::memset(area, 0, size);

    u32 filled = 0;
    u8* cursor = area;
    // The name of the value, checked; false (and logged) when it is not
    // fit for a variable.
    auto takeName = [&](u32 dwId, const char* pszInvalid, const char* pszDuplicate, char (&name)[64]) {
        name[0] = 0;
        const ERR e = GetValueName(m_pVB.get(), dwId, name, sizeof name);
        if (e != ERR_NOERR || !name[0] || std::strlen(name) > kVarNameMax) {
            LogPrintf(LOG_ENGINE, pszInvalid, name);
            return false;
        }
        for (u32 i = 0; i < filled; ++i)
            if (ScriptSameName(m_pVars[i].szName, name)) {
                LogPrintf(LOG_ENGINE, pszDuplicate, name);
                return false;
            }
        return true;
    };
    auto addRecord = [&](const char* name, u16 wType) {
        GameVarRecord& v = m_pVars[filled++];
        std::memset(&v, 0, sizeof v);
        std::strcpy(v.szName, name);
        v.wType = wType;
        v.address = m_values + static_cast<u32>(cursor - area);
    };

    if (globals)
        for (r = nullptr; globals->Next(&r, &id) == ERR_NOERR;) {
            const TVarKind k = GlobalKind(r->Type());
            char name[64];
            if (!k.dwBytes || !takeName(id, "%s - invalid name for global variable.\n",
                                        "%s - global variable name duplicate.\n", name))
                continue;
            addRecord(name, k.wType);
            if (r->Type() == VBT_STRING)
                WriteU32LE(cursor, ScriptStrCreate(reinterpret_cast<const char*>(r->Payload())));
            else
                std::memcpy(cursor, r->Payload(), k.dwBytes);
            cursor += k.dwBytes;
        }
    if (inventory)
        for (r = nullptr; inventory->Next(&r, &id) == ERR_NOERR;) {
            char name[64];
            if (r->Type() != VBT_CONTAINER ||
                !takeName(id, "%s - invalid inventory item name.\n", "%s - inventory item name duplicate.\n", name))
                continue;
            addRecord(name, STYPE_TINVITEM);
            PushInvItem(&cursor, r->Handle());
        }

    // The runtime refuses what no script could name: such a value is let go
    // as the checks above would have, so every record left is registered.
    u32 kept = 0;
    for (u32 i = 0; i < filled; ++i) {
        GameVarRecord& v = m_pVars[i];
        if (g_ScriptRuntime.RegisterVariable(v.szName, v.address, v.wType) != ERR_NOERR) {
            LogPrintf(LOG_ENGINE,
                      v.wType == STYPE_TINVITEM ? "%s - invalid inventory item name.\n"
                                                : "%s - invalid name for global variable.\n",
                      v.szName);
            if (v.wType == STYPE_STR)
                ScriptStrRelease(ReadU32LE(static_cast<u8*>(arena->Ptr(v.address, 4))));
            continue;
        }
        m_pVars[kept++] = v;
    }
    m_dwVarCount = kept;
    return done(ERR_NOERR);
}

void CProject::FreeGlobals()
{
    if (!m_pVars && !m_values)
        return;
    if (m_dwVarCount)
        g_ScriptRuntime.ClearVariables();
    ReleaseValues();
}

void CProject::ReleaseValues()
{
    CScriptArena* arena = ScriptArena();
    for (u32 i = 0; arena && i < m_dwVarCount; ++i) {
        const GameVarRecord& v = m_pVars[i];
        if (v.wType != STYPE_STR)
            continue;  // int, TPoint, TRect and TInvItem hold nothing
        if (u8* p = static_cast<u8*>(arena->Ptr(v.address, 4)))
            ScriptStrRelease(ReadU32LE(p));
    }
    g_pPtrPool->Free(m_pVars);
    m_pVars = nullptr;
    if (arena)
        arena->Free(m_values);
    m_values = 0;
    m_dwVarCount = 0;
}

// ---------------------------------------------------------------- templates and scripts

CContainer* CProject::FindTemplate(CContainer* pCont)
{
    // A view and its sets may hold templates of their own, nearer than
    // "/Templates/".
    if (g_pfnTemplateNearView && pCont)
        if (CContainer* near = g_pfnTemplateNearView(pCont->GetString("Template")))
            return near;
    return FindTemplateIn(m_pVB.get(), pCont);
}

int CProject::IsAutoLoad(CContainer* pNode)
{
    return pNode && pNode->FindByName("NoAutoLoad", VBT_LONG) ? 0 : 1;
}

ERR CProject::CheckScriptVersion()
{
    if (!m_pVB)
        return ERR_UNKNOWN;
    u32 stored = 0;
    if (CContainer* root = m_pVB->GetContainer(m_pVB->GetRootContainer())) {
        if (const TVBRecord* r = root->FindByName(kVersionName, VBT_LONG))
            stored = ReadU32LE(r->Payload());
        m_pVB->ReleaseContainer(root);
    }
    const u32 stamp = g_ScriptRuntime.m_dwStamp;
    if (stored == stamp)
        return ERR_NOERR;
    if (m_bGameMode) {
        LogPrintf(LOG_WARNING, "Scripts were compiled for natives %u, the game has %u: the stored code runs.\n",
                  stored, stamp);
        return ERR_UNKNOWN;
    }
    TracePrintf("Scripts will be recompiled.\n");
    // The code the tool makes here is no work of the author's: a project
    // opened clean is saved with it, as closing would have saved it, and so
    // only the author's own changes are asked about later.
    const bool clean = !HasUnsavedChanges();
    CVersionCompiler walker(m_pVB.get());
    walker.SetPath("/", 0);
    if (clean) {
        StoreScriptVersion();
        Save(TRUE);
    }
    return ERR_NOERR;
}

// ---------------------------------------------------------------- module routines

bool OpenStartProject(const char* pszPath)
{
    CloseStartProject();
    auto project = std::make_unique<CProject>(pszPath);
    if (!project->GetValueBase()) {
        project->Close();
        return false;
    }
    g_pProject = project.release();
    g_pProject->CheckScriptVersion();
    return true;
}

ERR CloseStartProject(BOOL bCommit)
{
    if (!g_pProject)
        return ERR_NOERR;
    if (const ERR err = g_pProject->Close(bCommit))
        return err;
    delete g_pProject;
    g_pProject = nullptr;
    return ERR_NOERR;
}

namespace {

// What stopped a save, in the file layer's own words, and what the teacher
// can do about it while the tool keeps the project open.
struct TSaveFailure {
    ERR err;
    const char* why;
    const char* remedy;
};

constexpr char kSaveElsewhere[] = "save it elsewhere with Save Project as";

const TSaveFailure* FindSaveFailure(ERR err)
{
    static const TSaveFailure kFailures[] = {
        {DISKFULL, "the disk is full", "free some room on the disk, or save it elsewhere with Save Project as"},
        {WRITEPROTECTED, "the file or its folder may not be written",
         "save it with Save Project as in a folder that may be written"},
        {ACCESSDENIED, "the file or its folder may not be written",
         "save it with Save Project as in a folder that may be written"},
        {SHARING, "another program holds the file", "close that program, or save it elsewhere with Save Project as"},
        {PATHNOTFOUND, "its folder is missing", kSaveElsewhere},
        {WRITEFAIL, "writing failed", kSaveElsewhere},
    };
    for (const TSaveFailure& f : kFailures)
        if (f.err == err)
            return &f;
    return nullptr;
}

}  // namespace

std::string ProjectSaveError(const char* pszPath, ERR err)
{
    // The error's name for what has no words of its own.
    const TSaveFailure* failure = FindSaveFailure(err);
    std::string text = "Cannot save ";
    text += pszPath ? pszPath : "the project";
    text += ": ";
    text += failure ? failure->why : "the file could not be written";
    text += " (";
    text += ErrText(err);
    text += ").";
    return text;
}

const char* ProjectSaveRemedy(ERR err)
{
    const TSaveFailure* failure = FindSaveFailure(err);
    return failure ? failure->remedy : kSaveElsewhere;
}

void PushInvItem(u8** ppCursor, u32 dwItemId)
{
    WriteU32LE(*ppCursor, 0);
    WriteU32LE(*ppCursor + 4, dwItemId);
    *ppCursor += 8;
}

void CopyValue8(void* pDest, const void* pSrc) { std::memcpy(pDest, pSrc, 8); }

void SkipValue8(u8** ppCursor) { *ppCursor += 8; }

namespace {

// The string record, or an empty vector for a text too long for one.
std::vector<u8> StringRecord(const char* pszText)
{
    const size_t n = std::strlen(pszText) + 1 + 4;
    if (n > 0xFFFF)
        return {};
    std::vector<u8> rec(n);
    WriteU16LE(rec.data(), static_cast<u16>(n));
    WriteU16LE(rec.data() + 2, VBT_STRING);
    std::memcpy(rec.data() + 4, pszText, n - 4);
    return rec;
}

}  // namespace

ERR SetStringIn(CContainer* pCont, const char* pszName, const char* pszText)
{
    if (!pCont || !pszName || !pszText)
        return BADPARAMS;
    const std::vector<u8> rec = StringRecord(pszText);
    return rec.empty() ? BADPARAMS : pCont->SetByName(pszName, reinterpret_cast<const TVBRecord*>(rec.data()));
}

ERR SetStringAt(CValueBase* pVB, const char* pszPath, const char* pszText)
{
    if (!pVB || !pszPath || !pszText)
        return BADPARAMS;
    const std::vector<u8> rec = StringRecord(pszText);
    return rec.empty() ? BADPARAMS : pVB->SetValueAtPath(pszPath, reinterpret_cast<const TVBRecord*>(rec.data()), 0);
}
