/*
 * Turns the texts of install.ini into what the rest of the installer works with: full paths, CD
 * numbers, mounted pak files, drives, rectangles and colours. The running installation is reached
 * through SetupState(), so SetSetupState has to come first; without it ResolveDestPath and
 * GetCDSourcePath fail and the pak selectors return ERR_NOINI. Both selectors let ChoosePak pick a
 * file for the screen size, resolve its path and then mount it. Results go out through pointers,
 * while failures come back as false or as an error id, often with the message already shown.
 */
#include "install/setuputil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "install/setupmsg.h"
#include "install/setupstate.h"
#include "install/tokens.h"
#include "platform/cpu.h"
#include "srclib/core/primitives.h"
#include "srclib/files/memfile.h"
#include "srclib/files/packfile.h"
#include "srclib/files/winfile.h"
#include "srclib/gfx/graphics.h"

namespace {

std::string g_platform = "WIN95";

// The paks this run mounted.
struct TPaks {
    // These are mount names, not file paths. An empty one means that no pak of that kind is
    // mounted, and the unmounting code relies on it.
    std::string art, dialog;
};

TPaks& Paks()
{
    static TPaks paks;
    return paks;
}


// A decimal number, optional sign; *pp moves past it. False when there is
// no digit or it does not fit 32 bits.
bool ReadNumber(const char** pp, i64 lo, i64 hi, i32* pOut)
{
    const char* p = *pp;
    bool neg = false;
    if (*p == '-' || *p == '+')
        neg = *p++ == '-';
    if (!AsciiIsDigit(static_cast<u8>(*p)))
        return false;
    i64 v = 0;
    while (AsciiIsDigit(static_cast<u8>(*p))) {
        v = v * 10 + (*p++ - '0');
        // Testing after each digit keeps v below 2^35, so even a very long run of digits cannot
        // overflow the i64.
        if (v > 0x7FFFFFFF)
            return false;
    }
    if (neg)
        v = -v;
    // Until this test has passed, neither *pp nor *pOut is written. ParseRect depends on it: a
    // failed read leaves its position and its count of numbers as they were.
    if (v < lo || v > hi)
        return false;
    *pOut = static_cast<i32>(v);
    *pp = p;
    return true;
}

bool Fits(const std::string& s) { return s.size() <= SETUP_MAX_PATH; }

i16 Clamp16(i32 v) { return static_cast<i16>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

// Only the outer side of each edge is tested. That covers all four edges as long as left <= right
// and top <= bottom, so callers check the order themselves.
bool SetRect(TRect* out, i32 l, i32 t, i32 r, i32 b)
{
    if (l < -32768 || t < -32768 || r > 32767 || b > 32767)
        return false;
    *out = TRect{Clamp16(l), Clamp16(t), Clamp16(r), Clamp16(b)};
    return true;
}

// The pak file for the screen among a section's keys: STANDART first, else
// the width x height key nearest the screen (see SelectArtPak). *pStandart
// tells which was taken. NOTFOUND when no key suits.
ERR ChoosePak(CIniText* ini, const char* section, i32 w, i32 h, std::string* value, bool* pStandart)
{
    std::unique_ptr<char[]> keys;
    if (GetSectionKeys(ini, section, &keys) != ERR_NOERR || !keys)
        return NOTFOUND;
    const char* best = nullptr;
    i64 bestDist = 0;
    bool bestNonNeg = false;
    for (const char* k = keys.get(); *k; k += StrLen(k) + 1) {
        if (StrCmp(k, "STANDART") == 0) {
            *pStandart = true;
            // STANDART wins wherever it stands in the section, because the loop ends here even if
            // a size key was already noted.
            return ReadIniValue(ini, section, k, value, 255);
        }
        i32 kw, kh;
        // Keys that are not sizes, such as VIRTUAL_ART_NAME, share the section and are passed
        // over.
        if (!ParseSizeKey(k, &kw, &kh))
            continue;
        // A key that fits on the screen beats one that does not, and the nearest wins within each
        // kind. On 800x600, 640x480 scores 160 + 120 = 280 and beats 1024x768, which is too large
        // and scores -392. On 640x480, with only 800x600 (-280) and 1024x768 (-672) to choose
        // from, the higher score takes 800x600.
        i64 dist = std::abs(static_cast<i64>(w) - kw) + std::abs(static_cast<i64>(h) - kh);
        const bool nonNeg = w >= kw && h >= kh;
        if (!nonNeg)
            dist = -dist;
        bool better;
        if (!best)
            better = true;
        else if (nonNeg != bestNonNeg)
            better = nonNeg;
        else
            better = nonNeg ? dist < bestDist : dist > bestDist;
        if (better) {
            best = k;
            bestDist = dist;
            bestNonNeg = nonNeg;
        }
    }
    if (!best)
        return NOTFOUND;
    *pStandart = false;
    return ReadIniValue(ini, section, best, value, 255);
}

// Opens and mounts a pak; the file belongs to the pack file system.
u32 MountPak(const std::string& path, const std::string& name)
{
    ERR err = ERR_NOERR;
    CFile* file = g_pfnFileOpen(path.c_str(), FM_READ | FM_SHAREREAD, &err);
    if (!file || PackMount(file, name.c_str()) != ERR_NOERR) {
        ShowSetupMessage(ERR_PAKFILE, {path});
        return ERR_PAKFILE;
    }
    return 0;
}

// Reads the pak whole into memory and mounts that, so it stays readable
// while CDs are changed. A copy on a hard disk would outlive a killed run,
// before any uninstall list could name it.
u32 MountPakInMemory(const std::string& path, const std::string& name)
{
    ERR err = ERR_NOERR;
    std::unique_ptr<CFile> file(g_pfnFileOpen(path.c_str(), FM_READ | FM_SHAREREAD, &err));
    // A file that did not open gets the same size mark as a failed GetSize, so one test below
    // covers both.
    const u32 size = file ? file->GetSize() : 0xFFFFFFFF;
    // An empty pak still asks for one byte, so a null handle can only mean that there was no
    // memory.
    HMEM h = size != 0xFFFFFFFF ? HAlloc(size ? size : 1) : 0;
    void* p = h ? HLock(h) : nullptr;
    const bool read = p && (size == 0 || FSReadAll(file.get(), p, size) == ERR_NOERR);
    if (p)
        HUnlock(h);
    // The file on the CD is closed before mounting; from here on only the memory block is used.
    file.reset();
    CMemFile* mem = read ? CMemFile::CMemFile2(h, size, size, 1024, TRUE) : nullptr;
    // After a good read the handle has gone to CMemFile2, so it is freed here only when no memory
    // file was asked for.
    if (!read && h)
        HFree(h);
    if (!mem || PackMount(mem, name.c_str()) != ERR_NOERR) {
        ShowSetupMessage(ERR_PAKFILE, {path});
        return ERR_PAKFILE;
    }
    return 0;
}

// A missing, empty or overlong name in the ini gives the fallback, so the mount name is never
// empty as long as the fallback is not.
std::string MountName(CIniText* ini, const char* section, const char* key, const char* fallback)
{
    std::string name;
    if (ReadIniValue(ini, section, key, &name, 255) != ERR_NOERR || name.empty())
        name = fallback;
    return name;
}

}  // namespace

void SetPlatform(const char* pName) { g_platform = pName ? pName : ""; }
// The pointer belongs to g_platform and must not be kept across a call of SetPlatform.
const char* GetPlatform() { return g_platform.c_str(); }

// No separator is added after a colon or to an empty folder: "D:\CD" and "A" give "D:\CD\A", "D:"
// and "A" give "D:A", and "" and "A" give "A". A null name gives the folder with its separator.
std::string JoinSetupPath(const std::string& folder, const char* pName)
{
    std::string s = folder;
    if (!s.empty() && !PlatIsSep(s.back()) && s.back() != ':')
        s += '\\';
    return s + (pName ? pName : "");
}

// Unlike JoinSetupPath this also adds the backslash after a colon, so "C:" becomes "C:\".
// ComposeVolumePath needs that to get a root.
void AddBackslash(std::string* pPath)
{
    if (!pPath->empty() && pPath->back() != '\\')
        *pPath += '\\';
}

// The first name of the entry, in any letter case, selects a base folder and the rest is joined to
// it. With m_chWindowsDir "C:\WINDOWS\", "WINDOWS\FONTS\A.TTF" gives "C:\WINDOWS\FONTS\A.TTF". An
// entry with none of the three prefixes fails. *pOut is emptied before pEntry is read, so pEntry
// must not point into it.
bool ResolveDestPath(const char* pEntry, std::string* pOut)
{
    CSetupState* run = SetupState();
    pOut->clear();
    if (!pEntry || !run)
        return false;
    struct Prefix {
        const char* text;
        int kind;
    };
    static const Prefix prefixes[] = {{"USERDEFINED\\", 0}, {"WINDOWS\\", 1}, {"SYSTEM\\", 2}};
    for (const Prefix& pr : prefixes) {
        const u32 len = StrLen(pr.text);
        if (StrNCmpI(pEntry, pr.text, len) != 0)
            continue;
        const char* rest = pEntry + len;
        // The rest comes from install.ini: it stays below its folder.
        if (PlatIsSep(rest[0]) || StrChr(rest, ':'))
            return false;
        // Only a whole name ".." is refused; a name that merely holds two dots passes.
        for (const auto& name : PlatSplitNames(rest).names)
            if (name == "..")
                return false;
        std::string base;
        if (pr.kind == 0) {
            if (run->m_btDestVolume >= g_btVNum)
                return false;
            // m_chDestination lacks the drive, so the path of the destination's volume record goes
            // before it.
            base = JoinSetupPath(g_Volumes[run->m_btDestVolume].chPath, run->m_chDestination.c_str());
        } else {
            base = pr.kind == 1 ? run->m_chWindowsDir : run->m_chSystemDir;
        }
        std::string out = JoinSetupPath(base, rest);
        if (!Fits(out))
            return false;
        *pOut = std::move(out);
        return true;
    }
    return false;
}

// CD numbers start at 1, and 0 or a number above m_nCDs fails. As in ResolveDestPath, the output
// is emptied first and must not be the string pName points into.
bool GetCDSourcePath(const char* pName, std::string* pOut, u32 nCD)
{
    CSetupState* run = SetupState();
    pOut->clear();
    if (!pName || !run || nCD < 1 || nCD > run->m_nCDs)
        return false;
    // The emulation list may be shorter than m_nCDs. CD 2 looks at element 1, and a CD with no
    // element or an empty one is read from m_chSourceDir.
    const std::string& emu = nCD <= run->m_CDEmulation.size() ? run->m_CDEmulation[nCD - 1] : std::string();
    std::string out = JoinSetupPath(emu.empty() ? run->m_chSourceDir : emu, pName);
    if (!Fits(out))
        return false;
    *pOut = std::move(out);
    return true;
}

// Looks for the CD's folder itself. It asks the user nothing and leaves m_nCurrentCD alone, so it
// can be called just to test.
bool CDIsThere(u32 nCD)
{
    CSetupState* run = SetupState();
    if (!run || nCD < 1 || nCD > run->m_nCDs)
        return false;
    const std::string& emu = nCD <= run->m_CDEmulation.size() ? run->m_CDEmulation[nCD - 1] : std::string();
    TFileFind find{};
    if (g_pfnFindFirst(&find, (emu.empty() ? run->m_chSourceDir : emu).c_str()) != ERR_NOERR)
        return false;
    g_pfnFindClose(&find);
    return true;
}

bool ComposeVolumePath(u8 btVolume, const char* pFolder, std::string* pOut)
{
    pOut->clear();
    if (btVolume >= g_btVNum)
        return false;
    std::string root = g_Volumes[btVolume].chPath;
    AddBackslash(&root);
    std::string out = root + (pFolder ? pFolder : "");
    if (!Fits(out))
        return false;
    *pOut = std::move(out);
    return true;
}

// Both halves are cut at the same index, so the folder part followed by the name part gives the
// path back unchanged.
std::string SplitPathName(const char* pPath, bool bFolder)
{
    if (!pPath)
        return std::string();
    const size_t at = PlatLastNameAt(pPath, std::strlen(pPath));
    return bFolder ? std::string(pPath, at) : std::string(pPath + at);
}

// The number is what stands before the first dot: "2.SETUP.EXE" is on CD 2. *pCD is written only
// on success.
u32 GetCDNumber(const char* pKey, u32* pCD, bool bReport)
{
    auto refuse = [bReport](u32 id, TMsgArgs args) {
        if (bReport)
            ShowSetupMessage(id, args);
        return id;
    };
    const char* dot = pKey ? StrChr(pKey, '.') : nullptr;
    if (!dot)
        return refuse(ERR_CDTYPE, {pKey});
    const std::string digits(pKey, static_cast<size_t>(dot - pKey));
    const char* p = digits.c_str();
    i32 n = 0;
    // ReadNumber would accept a sign, so it is refused here; the test of *p refuses a number with
    // letters behind it, such as "2A.".
    if (!ReadNumber(&p, 0, 0x7FFFFFFF, &n) || *p || digits[0] == '+' || digits[0] == '-')
        return refuse(ERR_CDTYPE, {pKey});
    // With no running installation the count is 0, and every number is refused.
    const u32 count = SetupState() ? SetupState()->m_nCDs : 0;
    if (n < 1 || static_cast<u32>(n) > count)
        return refuse(ERR_CDNOTEMULATED, {digits, pKey});
    *pCD = static_cast<u32>(n);
    return 0;
}

// The key "2.A" is looked up in [CD2.Common] and then in CD 2's section for the platform, so a
// common entry hides a platform one. An entry in neither returns 4 without a message from here,
// whatever bReport says; callers have to treat it as an error of their own.
u32 FindCDFileEntry(CIniText* pIni, const char* pKey, std::string* pValue, u32* pCD, bool bReport)
{
    u32 cd = 0;
    if (u32 r = GetCDNumber(pKey, &cd, bReport))
        return r;
    char section[64];
    std::snprintf(section, sizeof section, "CD%u.Common", cd);
    if (ReadIniValue(pIni, section, pKey, pValue) != ERR_NOERR) {
        std::snprintf(section, sizeof section, "CD%u.%s", cd, GetPlatform());
        if (ReadIniValue(pIni, section, pKey, pValue) != ERR_NOERR)
            return 4;
    }
    *pCD = cd;
    return 0;
}

bool EnsureCD(u32 nCD)
{
    CSetupState* run = SetupState();
    if (!run)
        return false;
    if (nCD == run->m_nCurrentCD)
        return true;
    if (ShowSetupMessage(ERR_INSERTCD, {nCD}) != MSG_OK)
        return false;
    // The new number is stored only after the OK button, so a refused change is asked for again at
    // the next call.
    run->m_nCurrentCD = nCD;
    return true;
}

bool ParseSizeKey(const char* pKey, i32* pWidth, i32* pHeight)
{
    if (!pKey)
        return false;
    const char* p = pKey;
    i32 w, h;
    // The digit test keeps out the sign that ReadNumber allows. Nothing may follow the height:
    // "640x480" passes and "640x480a" does not.
    if (!AsciiIsDigit(static_cast<u8>(*p)) || !ReadNumber(&p, 0, 0xFFFF, &w))
        return false;
    if (*p != 'x' && *p != 'X')
        return false;
    ++p;
    if (!AsciiIsDigit(static_cast<u8>(*p)) || !ReadNumber(&p, 0, 0xFFFF, &h) || *p)
        return false;
    *pWidth = w;
    *pHeight = h;
    return true;
}

u32 SelectArtPak(u32 nCD, i32 nWidth, i32 nHeight)
{
    CSetupState* run = SetupState();
    if (!run || !run->m_pIni)
        return ERR_NOINI;
    CIniText* ini = run->m_pIni.get();
    char section[64];
    std::snprintf(section, sizeof section, "CD%u.BACKGROUNDS.TYPES", nCD);
    std::unique_ptr<char[]> keys;
    // A CD without a list of backgrounds is no error; the art pak mounted before stays in place.
    if (GetSectionKeys(ini, section, &keys) != ERR_NOERR || !keys || !*keys.get())
        return 0;
    std::string value;
    bool standart = false;
    ERR err = ChoosePak(ini, section, nWidth, nHeight, &value, &standart);
    if (err == BUFFERTOOSMALL) {
        ShowSetupMessage(ERR_INVALIDFORMAT, {"", section, standart ? "STANDART" : "<WidthxHeight>"});
        return ERR_INVALIDFORMAT;
    }
    if (err != ERR_NOERR) {
        ShowSetupMessage(ERR_MISSSEC, {section, "[<WidthxHeight>] [STANDART]"});
        return ERR_MISSSEC;
    }
    // The STANDART value is used as a path just as it stands, while the value of a size key is a
    // name on the CD.
    std::string path = value;
    if (!standart && !GetCDSourcePath(value.c_str(), &path, nCD)) {
        ShowSetupMessage(ERR_PAKFILE, {value});
        return ERR_PAKFILE;
    }
    TPaks& paks = Paks();
    // The old pak goes first, since the new one may take the same mount name. The name is cleared
    // at once, so if the mount below fails, no pak is recorded that is no longer there.
    if (!paks.art.empty()) {
        PackUnmount(paks.art.c_str());
        paks.art.clear();
    }
    const std::string name = MountName(ini, section, "VIRTUAL_ART_NAME", "pak1:\\");
    if (u32 r = MountPak(path, name))
        return r;
    paks.art = name;
    return 0;
}

u32 SelectDialogPak(i32 nWidth, i32 nHeight)
{
    CSetupState* run = SetupState();
    if (!run || !run->m_pIni)
        return ERR_NOINI;
    CIniText* ini = run->m_pIni.get();
    std::string value;
    bool standart = false;
    ERR err = ChoosePak(ini, "DIALOGS", nWidth, nHeight, &value, &standart);
    if (err != ERR_NOERR) {
        ShowSetupMessage(ERR_MISSSEC, {"DIALOGS", "[<WidthxHeight>] [STANDART]"});
        return ERR_MISSSEC;
    }
    std::string source;
    if (!GetCDSourcePath(value.c_str(), &source, 1)) {
        ShowSetupMessage(ERR_PAKFILE, {value});
        return ERR_PAKFILE;
    }
    TPaks& paks = Paks();
    const std::string mountName = MountName(ini, "DIALOGS", "VIRTUAL_DIALOG_NAME", "pak:\\");
    // With several CDs the dialogs must work while CD 1 is out of the drive, so the pak is held in
    // memory; with one CD it is read in place.
    if (u32 r = run->m_nCDs > 1 ? MountPakInMemory(source, mountName) : MountPak(source, mountName))
        return r;
    paks.dialog = mountName;
    return 0;
}

void ReleasePaks()
{
    TPaks& paks = Paks();
    if (!paks.art.empty())
        PackUnmount(paks.art.c_str());
    if (!paks.dialog.empty())
        PackUnmount(paks.dialog.c_str());
    // Clearing the names makes a second call do nothing.
    paks.art.clear();
    paks.dialog.clear();
}

// The dialog pak stays mounted, so dialogs can still be drawn from it.
void UnmountArtPak()
{
    TPaks& paks = Paks();
    if (!paks.art.empty())
        PackUnmount(paks.art.c_str());
    paks.art.clear();
}

const std::string& MountedArtPak() { return Paks().art; }
const std::string& MountedDialogPak() { return Paks().dialog; }

u32 FindFirstFixedDrive(std::string* pRoot)
{
    for (u8 i = 0; i < g_btVNum; ++i) {
        if (!(g_Volumes[i].wFlags & VF_FIXED))
            continue;
        // The destination is set before the space is measured, and it stays set when that fails.
        // No later drive is tried then.
        if (SetupState())
            SetupState()->m_btDestVolume = i;
        *pRoot = g_Volumes[i].chPath;
        u32 cluster = 0;
        if (FSGetDiskFree(i, nullptr, nullptr, &cluster, nullptr) != ERR_NOERR) {
            ShowSetupMessage(ERR_FREESPACE);
            return SETUP_CANCEL;
        }
        g_dwClusterBytes = cluster;
        return 0;
    }
    ShowSetupMessage(ERR_NOTFIXEDDRIVE);
    return ERR_NOTFIXEDDRIVE;
}

u32 FindRoomiestDrive(u8* pVolume)
{
    bool found = false;
    u32 bestFree = 0;
    for (u8 i = 0; i < g_btVNum; ++i) {
        if (!(g_Volumes[i].wFlags & VF_FIXED))
            continue;
        u32 freeKB = 0;
        if (FSGetDiskFree(i, nullptr, &freeKB, nullptr, nullptr) != ERR_NOERR)
            continue;
        // The found flag lets a full drive with 0 KB free be taken when there is no better one. On
        // equal space the lower record number stays.
        if (!found || freeKB > bestFree) {
            found = true;
            bestFree = freeKB;
            *pVolume = i;
        }
    }
    if (found)
        return 0;
    ShowSetupMessage(ERR_NOTFIXEDDRIVE);
    return ERR_NOTFIXEDDRIVE;
}

u32 CopySetupFile(const char* pSource, const char* pTarget)
{
    // The source is opened first, so a missing one does not cost an existing target its contents
    // through FM_TRUNCATE.
    std::unique_ptr<CFile> src(g_pfnFileOpen(pSource, FM_READ | FM_SHAREREAD, nullptr));
    if (!src) {
        ShowSetupMessage(ERR_FILENOTFOUND, {pSource});
        return ERR_FILENOTFOUND;
    }
    std::unique_ptr<CFile> dst(g_pfnFileOpen(pTarget, FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, nullptr));
    if (!dst) {
        ShowSetupMessage(ERR_FILENOTFOUND, {pTarget});
        return ERR_FILENOTFOUND;
    }
    std::unique_ptr<u8[]> buf(new (std::nothrow) u8[32768]);
    if (!buf) {
        ShowSetupMessage(ERR_NOTENOUGHMEMORY);
        return ERR_NOTENOUGHMEMORY;
    }
    u32 left = src->GetSize();
    while (left > 0) {
        // A file of 70000 bytes goes in steps of 32768, 32768 and 4464. An empty one skips the
        // loop and leaves an empty target.
        const u32 step = left < 32768 ? left : 32768;
        u32 got = 0;
        if (src->Read(buf.get(), step, &got) != ERR_NOERR || got != step) {
            ShowSetupMessage(ERR_CANNOTREAD, {pSource});
            return ERR_CANNOTREAD;
        }
        u32 put = 0;
        if (dst->Write(buf.get(), step, &put) != ERR_NOERR || put != step) {
            ShowSetupMessage(ERR_CANNOTWRITE, {pTarget});
            return ERR_CANNOTWRITE;
        }
        left -= step;
    }
    return 0;
}

// On success the caller owns *ppFile; on failure it is null and the message has been shown.
u32 OpenIniFile(CIniText* pIni, const char* pSection, const char* pKey, u16 wMode, CFile** ppFile)
{
    *ppFile = nullptr;
    std::string path;
    if (ReadIniValue(pIni, pSection, pKey, &path, 255) != ERR_NOERR) {
        ShowSetupMessage(ERR_MISSSEC, {pSection, pKey});
        return ERR_MISSSEC;
    }
    *ppFile = g_pfnFileOpen(path.c_str(), wMode, nullptr);
    if (!*ppFile) {
        ShowSetupMessage(ERR_FILENOTFOUND, {path});
        return ERR_FILENOTFOUND;
    }
    return 0;
}

bool ParseRect(const char* pText, TRect* pOut, i32 w, i32 h, const TRect* pParent, bool bReport)
{
    CSetupState* run = SetupState();
    if (!pText || !pOut)
        return false;
    const i32 screenW = run ? run->m_nScreenWidth : 0;
    const i32 screenH = run ? run->m_nScreenHeight : 0;
    const i32 pl = pParent ? pParent->left : 0, pt = pParent ? pParent->top : 0;
    // The parent's right and bottom are its last pixels, hence the + 1: a parent from 100 to 299
    // is 200 wide.
    const i32 pw = pParent ? pParent->right - pParent->left + 1 : screenW;
    const i32 ph = pParent ? pParent->bottom - pParent->top + 1 : screenH;
    auto coordError = [&]() {
        if (bReport)
            ShowSetupMessage(ERR_COORD, {pText});
        return false;
    };
    // The words CENTERED, BEGIN and END need both sizes. With a size of 0 the text goes on to the
    // number reader, which finds none there and reports it.
    const bool sized = w != 0 && h != 0;
    if (sized && StrCmp(pText, "CENTERED") == 0) {
        // On a screen 640 wide without a parent, w = 200 gives l = 220 and r = 420.
        i32 l = pl + (pw - w) / 2, t = pt + (ph - h) / 2;
        i32 r = pl + (pw + w) / 2, b = pt + (ph + h) / 2;
        // A box 800 wide on that screen would start at -80; it is cut to 0 and 640.
        if (l < 0) {
            l = 0;
            r = pw;
        }
        if (t < 0) {
            t = 0;
            b = ph;
        }
        if (r < l || b < t || !SetRect(pOut, l, t, r, b))
            return coordError();
        return true;
    }
    if (sized && StrCmp(pText, "BEGIN") == 0) {
        if (!pParent)
            return SetRect(pOut, 0, 0, w, h) || coordError();
        // With a parent from 100 to 299 and w = 300, r would be 400 and is cut back to 299.
        i32 r = pl + w, b = pt + h;
        if (r > pParent->right)
            r = pParent->right;
        if (b > pParent->bottom)
            b = pParent->bottom;
        return SetRect(pOut, pl, pt, r, b) || coordError();
    }
    if (sized && StrCmp(pText, "END") == 0) {
        const i32 R = pParent ? pParent->right : screenW, B = pParent ? pParent->bottom : screenH;
        i32 l = R - w, t = B - h;
        return SetRect(pOut, l < 0 ? 0 : l, t < 0 ? 0 : t, R < 0 ? 0 : R, B < 0 ? 0 : B) || coordError();
    }
    i32 v[4];
    int n = 0;
    const char* p = pText;
    while (n < 4) {
        while (*p == ' ')
            ++p;
        // A failed read ends the loop with n as the count, and n alone decides the form below.
        // Text after a fourth number is ignored.
        if (!ReadNumber(&p, -32768, 32767, &v[n]))
            break;
        ++n;
    }
    i32 l, t, r, b;
    if (n == 4) {
        // With four numbers w and h are not sizes but a shift: "10 20 109 69" with w = 5 and h = 0
        // gives 15, 20, 114, 69.
        l = v[0] + w;
        t = v[1] + h;
        r = v[2] + w;
        b = v[3] + h;
    } else if (n == 3) {
        return false;
    } else if (n == 2 && pParent) {
        // Two numbers are an offset from the parent's corner. "10 20" in a parent at 100, 50 with
        // w = 200 and h = 30 gives 110, 70, 309, 99, the last two being the last pixels inside.
        l = pl + v[0];
        t = pt + v[1];
        r = l + w - 1;
        b = t + h - 1;
    } else if (n == 2 && sized) {
        l = v[0];
        t = v[1];
        r = l + w - 1;
        b = t + h - 1;
    } else {
        return coordError();
    }
    // With a parent the sizes were not tested, so a w of 0 makes r = l - 1 and fails here, without
    // a message.
    return r >= l && b >= t && SetRect(pOut, l, t, r, b);
}

// The edges are not put in order or compared, and text after the fourth number is ignored. *pOut
// is written only once all four have been read.
bool ParseFourNumbers(const char* pText, TRect* pOut)
{
    i32 v[4];
    const char* p = pText;
    for (i32& n : v) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!ReadNumber(&p, -32768, 32767, &n))
            return false;
    }
    *pOut = TRect{static_cast<i16>(v[0]), static_cast<i16>(v[1]), static_cast<i16>(v[2]), static_cast<i16>(v[3])};
    return true;
}

u32 LoadIniRect(CIniText* pIni, const char* pSection, const char* pKey, TRect* pOut)
{
    std::string value;
    if (ReadIniValue(pIni, pSection, pKey, &value, 255) != ERR_NOERR) {
        ShowSetupMessage(ERR_MISSSEC, {pSection, pKey});
        return ERR_MISSSEC;
    }
    if (!ParseFourNumbers(value.c_str(), pOut)) {
        ShowSetupMessage(ERR_COORD, {value, pSection, pKey});
        return ERR_COORD;
    }
    return 0;
}

u32 ParseRGB(const char* pText, u8 pOut[4], bool bReport)
{
    i32 v[3];
    const char* p = pText ? pText : "";
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
        if (i > 0) {
            ok = *p == ',';
            // At the end of the text this steps past the terminator, but ok is then false and p is
            // not read again.
            ++p;
        }
        while (ok && (*p == ' ' || *p == '\t'))
            ++p;
        ok = ok && ReadNumber(&p, 0, 255, &v[i]);
    }
    if (!ok) {
        if (bReport)
            ShowSetupMessage(ERR_INVALIDFORMAT, {pText ? pText : ""});
        return ERR_INVALIDFORMAT;
    }
    // The text gives red, green, blue and the bytes are stored the other way round: "255, 128, 0"
    // becomes 0, 128, 255, 0.
    pOut[2] = static_cast<u8>(v[0]);
    pOut[1] = static_cast<u8>(v[1]);
    pOut[0] = static_cast<u8>(v[2]);
    pOut[3] = 0;
    return 0;
}

namespace {

// The result has two meanings: with a palette and base colours it is the index of the nearest base
// colour, else the packed value, such as 0xFF8000 for the bytes 0, 128, 255. SetupColourPixel
// undoes this under the same condition, so the two must be changed together.
u32 ColourFromBytes(const u8 bgr[4])
{
    CSetupState* run = SetupState();
    if (run && run->m_pPalette && run->m_nBaseColours > 0) {
        TColorRec c{bgr[0], bgr[1], bgr[2], 0};
        u32 index = 0;
        i16 dist = 0x7FFF;
        if (run->m_pPalette->FindNearestInRange(&c, 0, run->m_nBaseColours - 1, &index, &dist) ==
            ERR_NOERR)
            return index;
    }
    return static_cast<u32>(bgr[0]) | (static_cast<u32>(bgr[1]) << 8) | (static_cast<u32>(bgr[2]) << 16);
}

}  // namespace

u32 ColourFromText(const char* pText, u32* pColour, bool bReport)
{
    u8 bgr[4];
    if (u32 r = ParseRGB(pText, bgr, bReport))
        return r;
    *pColour = ColourFromBytes(bgr);
    return 0;
}

ERR LoadIniColour(CIniText* pIni, const char* pSection, const char* pKey, u32* pColour)
{
    u8 bgr[4];
    ERR err = pIni->GetColour(pSection, pKey, bgr);
    // Only a missing key is handed back as an error, with *pColour untouched, so a caller can keep
    // its default there.
    if (err == NOTFOUND)
        return NOTFOUND;
    if (err == ERR_NOERR) {
        *pColour = ColourFromBytes(bgr);
        return ERR_NOERR;
    }
    i32 n = 0;
    *pColour = pIni->GetNumber(pSection, pKey, &n) == ERR_NOERR ? static_cast<u32>(n) : 0;
    return ERR_NOERR;
}

u32 SetupColourPixel(CDC* pDC, u32 dwColour)
{
    CSetupState* run = SetupState();
    // SETUP_NOCOLOUR is a mark and not a colour, so it passes through unmapped.
    if (dwColour == SETUP_NOCOLOUR || !pDC)
        return dwColour;
    TColorRec c{};
    if (run && run->m_pPalette && run->m_nBaseColours > 0) {
        if (run->m_pPalette->GetEntry(dwColour, &c) != ERR_NOERR)
            return 0;
    } else {
        c = TColorRec{static_cast<u8>(dwColour), static_cast<u8>(dwColour >> 8), static_cast<u8>(dwColour >> 16), 0};
    }
    u32 pixel = 0;
    pDC->MapColor(&c, &pixel);
    return pixel;
}

u32 MeasureCPUClock() { return PlatCpuClockMHz(); }

// Unlike ReadNumber this takes the full unsigned range, no sign, and only digits up to the end of
// the text: "4294967295" passes, while "4294967296", "+1" and "" fail and leave *pOut as it was.
// The text must not be null.
bool ParseU32(const char* p, u32* pOut)
{
    if (!*p)
        return false;
    u64 v = 0;
    for (; *p; ++p) {
        if (!AsciiIsDigit(static_cast<u8>(*p)))
            return false;
        v = v * 10 + static_cast<u32>(*p - '0');
        if (v > 0xFFFFFFFFu)
            return false;
    }
    *pOut = static_cast<u32>(v);
    return true;
}
