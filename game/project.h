// The open project: the game's content as a value base (views, objects,
// templates, scripts, global variables and inventory items) in a
// handle-block file with the extension qpj. There is at most one,
// g_pProject.
//
// Game mode opens the file read-only. Tool mode lays a working copy,
// "shadow.tmp" (opened where plain names open: in the program folder), over
// it: every change goes there, and the project file changes only by a
// commit, which writes the whole file as it shows into a copy beside it and
// puts the copy in its place in one step, so a kill at any moment leaves the
// old project or the new one. A missing file in tool mode becomes a new
// project of 256-byte blocks made from "blank.ini".
//
// The project turns "/Globals" (longs, strings, points, rectangles) and
// "/Inventory" (containers) into the script runtime's variables: their
// values live in one block of the script arena, and each variable is
// registered with its address there. The stamp of the runtime's natives is
// stored with the compiled scripts as the root's "ScriptVersion".
//
// The file comes from outside: the handle-block file and the value base
// check what they read; a file they refuse leaves the project without a
// value base (the caller reports it).
#pragma once

#include <memory>
#include <string>

#include "game/valuebase.h"
#include "srclib/data/hashini.h"
#include "script/arena.h"

class CShadowFile;

// A game variable: its name, script type code and address in the arena.
struct GameVarRecord {
    char szName[32];
    u16 wType;
    SRef address;
};

inline constexpr u32 PROJECT_BLOCK_SIZE = 256;  // of a new project
inline constexpr char PROJECT_SHADOW_NAME[] = "shadow.tmp";
inline constexpr char PROJECT_BLANK_NAME[] = "blank.ini";

class CProject {
public:
    // Opens the project (a missing file in tool mode makes a new one);
    // GetValueBase is null when it did not open.
    explicit CProject(const char* pszPath);
    // A new project in a storage the caller made (the project builder
    // makes one in memory), its value base imported from the ini text as a
    // new tool project's is from "blank.ini". It has no file: Save writes
    // the value base into the storage and commits nothing, and the caller
    // takes the storage's bytes. GetValueBase is null when the storage
    // holds no value base or the import fails; *pErr (may be null) says
    // which.
    CProject(std::unique_ptr<CHandlePool> storage, CHashIni* pIni, ERR* pErr);
    // Nothing opened.
    CProject();
    // Closes what is still open.
    ~CProject();
    CProject(const CProject&) = delete;
    CProject& operator=(const CProject&) = delete;

    // Tool mode stores "ScriptVersion" and commits when that leaves
    // something to save (HasUnsavedChanges), so an unchanged project file
    // is not written again; then the variables are freed, everything
    // released and "shadow.tmp" deleted. A tool project
    // whose commit fails stays open as it was, its working copy on disk, and
    // the error is answered. With bCommit false the changes since the last
    // commit are let go. A second call does nothing.
    ERR Close(BOOL bCommit = TRUE);
    // Tool mode: true when the project file lacks something the working
    // copy holds (changed containers are written into it first), or a new
    // project was never committed.
    bool HasUnsavedChanges();
    // Writes the value base into its storage; with bCommit the working copy
    // becomes the project file. The first error of the value base, the
    // storage or the commit; WRITEPROTECTED in game mode, whose file is
    // read-only.
    ERR Save(BOOL bCommit);
    // Writes the project as it stands (changes not yet saved included) into
    // the file pszPath, put in place of an older one in one step, and goes
    // on with that file and an empty working copy. On failure the project
    // goes on as before. A project without a working copy (game mode, or
    // made in memory) is copied and goes on where it is.
    ERR SaveAs(const char* pszPath);

    // The root's "ScriptVersion" becomes the runtime's stamp, as the tool
    // stores it when it closes a project.
    void StoreScriptVersion();

    ERR RegisterGlobals();
    void FreeGlobals();

    // The template of the object whose container this is (released by the
    // caller), or null: g_pfnTemplateNearView's first, then FindTemplateIn's.
    CContainer* FindTemplate(CContainer* pCont);
    // 1 when the object's own container has no long value "NoAutoLoad".
    static int IsAutoLoad(CContainer* pNode);
    // Compares the stored "ScriptVersion" with the runtime's stamp; in tool
    // mode a difference recompiles every script. ERR_UNKNOWN for a
    // difference in game mode, which plays the stored code.
    ERR CheckScriptVersion();

    CValueBase* GetValueBase() const { return m_pVB.get(); }
    u32 GetTemplates() const { return m_hTemplates; }
    u32 GetVarCount() const { return m_dwVarCount; }
    const GameVarRecord* GetVars() const { return m_pVars; }
    SRef GetValues() const { return m_values; }
    // Where the project file is, as opened.
    const std::string& GetPath() const { return m_path; }
    BOOL IsNew() const { return m_bNew; }

private:
    ERR Commit();
    // Frees the variables, lets go of the value base and its storage without
    // a commit, and deletes the working copy's file when told.
    void Release(BOOL bDeleteWorkingCopy);
    ERR ImportIni(CHashIni* pIni);
    static ERR WriteShown(CFile* pFile, void* pArg);
    static void LetGo(void* pArg);
    void ReleaseValues();

    CShadowFile* m_pShadow = nullptr;  // owned by the storage
    // The value base's object cache: 500 buckets, 0x20000 bytes in all and
    // per entry.
    CPtrCache m_cache{500, 0x20000, 0x20000, 16, CValueBase::ReleaseCacheEntry};
    std::unique_ptr<CValueBase> m_pVB;
    u32 m_hTemplates = 0;
    u32 m_dwVarCount = 0;
    SRef m_values = 0;
    GameVarRecord* m_pVars = nullptr;
    std::string m_path;
    std::string m_shadowPath;
    BOOL m_bNew = FALSE;
    BOOL m_bGameMode = FALSE;
    BOOL m_bInMemory = FALSE;  // made in a storage of the caller's
    BOOL m_bNeverCommitted = FALSE;
};

extern CProject* g_pProject;

// The template of that name beside the current view, nearer than
// "/Templates/" (a container the caller releases), or null. The world sets
// it when it is made, so that the project never reaches up to the world.
extern CContainer* (*g_pfnTemplateNearView)(const char* pszName);

// Start-up with [main] autoload: the project opened into g_pProject and its
// scripts checked against the runtime's stamp. False, with no project, when
// it does not open.
bool OpenStartProject(const char* pszPath);
// g_pProject closed (with its commit unless bCommit is false) and deleted.
// A tool project whose commit fails stays open in g_pProject, and the
// error is answered.
ERR CloseStartProject(BOOL bCommit = TRUE);
// The caption of every box about a project that could not be saved.
inline constexpr char PROJECT_SAVE_CAPTION[] = "Cannot save project";
// The first line of such a box: the file and why, in words a teacher can
// act on, with the error's name.
std::string ProjectSaveError(const char* pszPath, ERR err);
// What the teacher can do about it while the project stays open, for the
// reason: free room on a full disk, another folder for one that may not be
// written, ... always with Save Project as as a way out.
const char* ProjectSaveRemedy(ERR err);

// The small value routines: a TInvItem {flags 0, item id} written at the
// cursor, which moves on by 8; 8 bytes copied; the cursor moved on by 8.
void PushInvItem(u8** ppCursor, u32 dwItemId);
void CopyValue8(void* pDest, const void* pSrc);
void SkipValue8(u8** ppCursor);
// A string value stored under the name: in the container, or at the path
// of the value base (from the root). The record is text length + 1 + 4
// bytes of type 3.
ERR SetStringIn(CContainer* pCont, const char* pszName, const char* pszText);
ERR SetStringAt(CValueBase* pVB, const char* pszPath, const char* pszText);
