// Savegames: the state of a running game that the project does not hold,
// as a hashed ini text ("<base>.qsv"):
//
//   [Common]        CurrentView (when a view is current), GameTime,
//                   SelectedInvItem (when an item is the cursor)
//   [Vars]          one key per global variable: an item's flags word in
//                   decimal (its id is the project's), every other variable
//                   as its text without the name
//   [VisitedViews]  one key per visited view, its count; newest first
//   [Arrays]        the script arrays, each with a section of its own
//
// SelectedInvItem is written after [Vars] but goes to [Common], after
// GameTime. Strings go through inistr.h, which keeps their blanks and ';'
// in a form every reader of the file still reads; one that would not come
// back as one line is stored cut, with a warning, instead of spilling into
// keys of its own.
//
// Where trust ends: a savegame is a file the player's folder holds, and it
// is read as text only: names pick variables and views, numbers become
// values, and nothing in it names a file or a handle that is opened. Its
// text has no length of its own, but every line it is written with ends
// with a line end: an empty file, or one whose last line has none, was cut
// while it was written, and is refused whole. (A cut right after a line end
// looks like a whole file; nothing in the text tells them apart.)
#include "game/savegame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "game/inistr.h"
#include "game/project.h"
#include "game/log.h"
#include "game/scriptarrays.h"
#include "game/valuebase.h"
#include "game/vartext.h"
#include "game/viewset.h"
#include "game/viewwnd.h"
#include "game/world.h"
#include "script/values.h"
#include "srclib/core/primitives.h"
#include "srclib/data/hashini.h"
#include "srclib/files/replacefile.h"
#include "srclib/files/transfs.h"
#include "srclib/gfx/bmp.h"
#include "srclib/gfx/resload.h"

namespace {

constexpr char kCommon[] = "Common";
constexpr char kVars[] = "Vars";
constexpr char kVisited[] = "VisitedViews";

// The path without its last extension: a dot in a folder's name is no
// extension, so "dir.d/save" stays whole.
std::string BaseName(const char* pszPath)
{
    const std::string path = pszPath ? pszPath : "";
    const size_t dot = path.rfind('.');
    const size_t sep = path.find_last_of("/\\");
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep))
        return path;
    return path.substr(0, dot);
}

// The item's "Image" locked in the resource cache, or null.
CBitmap* LockItemImage(CValueBase* pVB, u32 dwItemId)
{
    CContainer* item = pVB && g_pRLCache ? pVB->GetContainer(dwItemId) : nullptr;
    if (!item)
        return nullptr;
    void* image = nullptr;
    const char* name = item->GetString("Image");
    if (!name || g_pRLCache->Load(RT_BITMAP, name, &image, -1) != ERR_NOERR)
        image = nullptr;
    pVB->ReleaseContainer(item);
    return static_cast<CBitmap*>(image);
}

// The savegame and its thumbnail (when there is one) take their places
// together: a thumbnail that cannot be written fails the save as a whole,
// and the old pair stays. The savegame goes last, as the file that says
// a save is there.
ERR WriteSavegame(const std::string& file, CHashIni* pIni, const std::string& picture, CBitmap* pThumbnail)
{
    const TFSNewFile savegame = {file.c_str(), FM_WRITE | FM_CREATE | FM_TRUNCATE | FM_SEQUENTIAL,
                                 [](CFile* pFile, void* pArg) { return static_cast<CHashIni*>(pArg)->Write(pFile); },
                                 pIni};
    if (!pThumbnail)
        return FSWriteReplacingSet(&savegame, 1);
    const TFSNewFile pair[] = {
        {picture.c_str(), FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE,
         [](CFile* pFile, void* pArg) { return BMPWrite(pFile, static_cast<CBitmap*>(pArg), 0); }, pThumbnail},
        savegame,
    };
    return FSWriteReplacingSet(pair, 2);
}

// Where the adult finds a file: a path in a translated folder ("/out/" is
// the player's own) named as the folder it shows, in the one separator of
// the drive's paths.
std::string ShownPath(const char* pszPath)
{
    const char* rest = pszPath;
    CFileService* service = pszPath ? FSFindService(&rest, nullptr, nullptr) : nullptr;
    const CTransFS* trans = service ? KindCast<CTransFS>(service) : nullptr;
    char path[TRANS_PATH_MAX];
    if (!trans || !trans->MakePath(path, rest, sizeof path))
        return pszPath ? pszPath : "";
    std::string shown = path;
    std::replace(shown.begin(), shown.end(), '/', '\\');
    return shown;
}

// What the adult can do about a failed save before the game's next one.
const char* SaveRemedy(ERR err)
{
    static const struct {
        ERR err;
        const char* remedy;
    } kRemedies[] = {
        {DISKFULL, "free some room on the disk"},
        {ACCESSDENIED, "let the player's folder and the savegame in it be written"},
        {WRITEPROTECTED, "let the player's folder and the savegame in it be written"},
        {SHARING, "close the program that holds the savegame"},
    };
    for (const auto& r : kRemedies)
        if (r.err == err)
            return r.remedy;
    return "make sure that the savegame's name in the player's folder is free for a file that may be written";
}

}  // namespace

std::string SavegameSaveError(const char* pszPath, ERR err)
{
    return ProjectSaveError(ShownPath(pszPath).c_str(), err) +
           "\nThe game plays on, and is saved again at its next save. Before that, " + SaveRemedy(err) + ".";
}

std::string SavegameLoadError(const char* pszPath, ERR err)
{
    std::string text = "Cannot load " + ShownPath(pszPath) + ": ";
    text += err == SAVEGAME_CUT ? "it ends early, cut while it was written" : "the file cannot be read";
    return text + " (" + ErrText(err) + ").";
}

bool SavegameEndsWhole(CFile* pFile)
{
    const u32 size = pFile ? pFile->GetSize() : 0;
    char last = 0;
    u32 got = 0;
    return size > 0 && pFile->ReadAt(&last, size - 1, 1, &got) == ERR_NOERR && got == 1 &&
           (last == '\r' || last == '\n');
}

ERR CGameWorld::SaveGame(const char* pszPath, CBitmap* pGiven)
{
    const std::string base = BaseName(pszPath);
    const std::string file = base + ".qsv";
    const std::string picture = base + ".bmp";

    if (!pGiven && m_pCurrentView)
        m_pCurrentView->GetThumbnail(&pGiven, nullptr);
    const std::unique_ptr<CBitmap> thumbnail(pGiven);

    if (m_pTopSet)
        CVObject::CallHandler(m_pTopSet, "OnSave", "void", {});

    CHashIni ini(10, 20);
    ERR err = ERR_NOERR;
    auto put = [&](const char* pszSection, const char* pszKey, const char* pszValue) {
        if (err == ERR_NOERR)
            err = ini.SetEntry(pszSection, pszKey, pszValue, nullptr, nullptr);
    };
    char num[16];

    if (m_pCurrentView)
        put(kCommon, "CurrentView", m_pCurrentView->GetName());
    std::snprintf(num, sizeof num, "%u", GetGameTime());
    put(kCommon, "GameTime", num);

    for (u32 i = 0; i < m_dwVarCount; ++i) {
        const GameVarRecord* v = &m_pVars[i];
        if (v->wType == STYPE_TINVITEM) {
            if (const u8* p = GameVarValue(v, 8)) {
                std::snprintf(num, sizeof num, "%u", ReadU32LE(p));
                put(kVars, v->szName, num);
            }
        } else if (const char* text = VarToText(v, 0)) {
            if (v->wType != STYPE_STR) {
                put(kVars, v->szName, text);
            } else if (err == ERR_NOERR) {
                u32 kept = 0;
                err = IniPutStr(&ini, kVars, v->szName, text, &kept);
                if (kept < std::strlen(text))
                    LogPrintf(LOG_WARNING, "Game variable %s cut to %u characters in save file %s.\n", v->szName,
                              static_cast<unsigned>(kept), file.c_str());
            }
        }
    }

    if (m_dwSelectedItem)
        if (const GameVarRecord* v = FindItemById(m_dwSelectedItem))
            put(kCommon, "SelectedInvItem", v->szName);

    for (const TVisitedView* v = m_pVisited; v; v = v->pNext) {
        std::snprintf(num, sizeof num, "%u", v->wCount);
        put(kVisited, v->szName, num);
    }

    if (err == ERR_NOERR)
        err = SaveArrays(&ini);
    if (err != ERR_NOERR)
        return err;
    return WriteSavegame(file, &ini, picture, thumbnail.get());
}

ERR CGameWorld::LoadGame(const char* pszPath)
{
    CHashIni ini(10, 20);
    {
        // The mode of CHashIni::Load, which reads the same way.
        ERR err = ERR_FILE;
        CFile* file = g_pfnFileOpen(pszPath, FM_READ | FM_SHAREREAD | FM_SHAREWRITE, &err);
        if (file && !SavegameEndsWhole(file)) {
            LogPrintf(LOG_ENGINE, "Savegame file %s ends early: it was cut while it was written.\n", pszPath);
            err = SAVEGAME_CUT;
        } else if (file && (err = file->Seek(0, 0)) == ERR_NOERR) {
            err = ini.Read(file);
        } else if (!file && !err) {
            err = ERR_FILE;
        }
        delete file;
        if (err) {
            LogPrintf(LOG_ENGINE, "Invalid savegame file: %s\n", pszPath);
            return err;
        }
    }

    for (u32 i = 0; i < m_dwVarCount; ++i) {
        GameVarRecord* v = &m_pVars[i];
        THashIniEntry* e = ini.FindEntry(kVars, v->szName);
        if (!e) {
            LogPrintf(LOG_WARNING, "Game variable %s not found in save file %s.\n", v->szName, pszPath);
            continue;
        }
        if (v->wType == STYPE_TINVITEM) {
            if (u8* p = GameVarValue(v, 8))
                WriteU32LE(p, static_cast<u32>(TextToNum(ini.GetEntryValue(e))));
        } else {
            TextToVar(IniGetStr(&ini, e).c_str(), v);
        }
    }

    const char* time = ini.GetString(kCommon, "GameTime");
    SetGameTime(time ? static_cast<u32>(TextToNum(time)) : 0);
    LoadArrays(&ini);

    if (const char* name = ini.GetString(kCommon, "SelectedInvItem")) {
        const GameVarRecord* v = FindItem(name);
        const u8* p = v ? GameVarValue(v, 8) : nullptr;
        if (p && (ReadU32LE(p) & INVITEM_IN_INVENTORY)) {
            m_dwSelectedItem = ReadU32LE(p + 4);
            if (CBitmap* image = LockItemImage(m_pValueBase, m_dwSelectedItem))
                SetCursorImage(image);
        } else {
            LogPrintf(LOG_WARNING, "%s can't be selected invitem in save file %s.\n", name, pszPath);
        }
    }

    FreeVisitedViews();
    for (THashIniEntry* e = ini.GetFirstEntryOf(kVisited); e; e = ini.GetNextEntry(e)) {
        const char* key = ini.GetEntryName(e);
        if (*key)
            AddVisitedView(key, static_cast<u16>(TextToNum(ini.GetEntryValue(e))));
    }

    if (m_pTopSet)
        CVObject::CallHandler(m_pTopSet, "OnLoad", "void", {});
    return ERR_NOERR;
}
