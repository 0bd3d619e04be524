// The helpers every part of the installer shares: destination and CD paths,
// CD numbers and prompts, drives, the pack files of pictures and dialogs,
// file copies, and the rectangle and colour syntax of install.ini. They read
// the installation's state from SetupState() (setupstate.h).
//
// Results: 0, or the id of the message that was shown (setupmsg.h), or
// SETUP_CANCEL. Everything here reads install.ini, which anyone may edit:
// a path that would leave its folder or not fit is refused, never cut.
#pragma once

#include <string>

#include "install/initext.h"
#include "srclib/files/file.h"
#include "srclib/gfx/rect.h"

// Paths the installer builds hold at most this many characters.
inline constexpr u32 SETUP_MAX_PATH = 259;
// A colour that is none (no fill, no text colour).
inline constexpr u32 SETUP_NOCOLOUR = 0xFFFFFFFF;

// ---- Platform name ("WIN95"), part of the per-platform section names.
void SetPlatform(const char* pName);
const char* GetPlatform();

// ---- Paths
// pFolder and pName joined by exactly one backslash (none for an empty
// folder or one that ends with a separator or a drive's colon).
std::string JoinSetupPath(const std::string& folder, const char* pName);
// Appends "\" unless the path is empty or ends with one.
void AddBackslash(std::string* pPath);
// The destination of a file entry's path: "USERDEFINED\rest" lies in the
// chosen destination folder of the destination drive, "WINDOWS\rest" and
// "SYSTEM\rest" in the Windows and system folders. Any other path, and a
// rest that could leave its folder (a ".." name, a ':' or a leading
// separator) or would not fit, gives an empty result (false).
bool ResolveDestPath(const char* pEntry, std::string* pOut);
// The file's path on CD n: in the CD's emulation folder, else in the
// source folder. False (empty) for a CD that does not exist or a path that
// does not fit.
bool GetCDSourcePath(const char* pName, std::string* pOut, u32 nCD);
// Whether CD n is in its place: its folder (the emulation folder, else the
// source folder) is there and holds something. A CD taken out, or its
// folder renamed, is not; a file missing on a CD that is there is another
// matter.
bool CDIsThere(u32 nCD);
// The drive record's root, a backslash, then the folder.
bool ComposeVolumePath(u8 btVolume, const char* pFolder, std::string* pOut);
// The part up to and including the last backslash (bFolder), or after it.
std::string SplitPathName(const char* pPath, bool bFolder);

// ---- CDs
// The decimal number before the key's first dot into *pCD. A key without a
// dot: ERR_CDTYPE; a number that is no CD of this installation (0, or above
// the count): ERR_CDNOTEMULATED. Answers that id (shown unless bReport is
// false), 0 on success.
u32 GetCDNumber(const char* pKey, u32* pCD, bool bReport = true);
// The key's entry in CD<n>.Common, else CD<n>.<platform>; 4 when neither
// has it, or GetCDNumber's result.
u32 FindCDFileEntry(CIniText* pIni, const char* pKey, std::string* pValue, u32* pCD, bool bReport = true);
// Asks for CD n unless it is the current one; true once it is.
bool EnsureCD(u32 nCD);

// A decimal number of at most 32 bits, nothing else (a file size in a list).
bool ParseU32(const char* p, u32* pOut);

// ---- Pack files of pictures and dialogs
// "<width>x<height>" (or X); false when the key is not one.
bool ParseSizeKey(const char* pKey, i32* pWidth, i32* pHeight);
// Mounts the art pak of CD n that suits the screen (replacing the one
// mounted before); 0, 28, 20 or 0xFF26.
u32 SelectArtPak(u32 nCD, i32 nWidth, i32 nHeight);
// Mounts the dialog pak that suits the screen; with several CDs a copy of it
// read whole into memory, so that it stays readable while CDs are changed.
u32 SelectDialogPak(i32 nWidth, i32 nHeight);
// Unmounts both paks.
void ReleasePaks();
// Unmounts the art pak alone (its CD is about to leave the drive).
void UnmountArtPak();
const std::string& MountedArtPak();
const std::string& MountedDialogPak();

// ---- Drives and files
// The first fixed drive becomes the destination; *pRoot its root. 0, 44 or
// SETUP_CANCEL (free space unreadable).
u32 FindFirstFixedDrive(std::string* pRoot);
// The fixed drive with the most free space; 0 or 44.
u32 FindRoomiestDrive(u8* pVolume);
// Copies in steps of 32,768 bytes; 0 or the id of the message shown
// (ERR_FILENOTFOUND, ERR_CANNOTREAD, ERR_CANNOTWRITE).
u32 CopySetupFile(const char* pSource, const char* pTarget);
// Opens the file named by the entry; 0, 28 or ERR_FILENOTFOUND.
u32 OpenIniFile(CIniText* pIni, const char* pSection, const char* pKey, u16 wMode, CFile** ppFile);

// ---- Rectangles and colours
// The rectangle syntax of pictures and buttons ("CENTERED", "BEGIN", "END",
// "x y" or "l t r b") for a w x h picture in the parent (or the screen).
// ERR_COORD is shown for a text that is no rectangle unless bReport is off.
bool ParseRect(const char* pText, TRect* pOut, i32 w, i32 h, const TRect* pParent, bool bReport = true);
// Four numbers (blanks and tabs before each) as left top right bottom, each
// within 16 bits; what follows them is not looked at.
bool ParseFourNumbers(const char* pText, TRect* pOut);
// Four numbers left top right bottom as they are; 0, 24 or 28.
u32 LoadIniRect(CIniText* pIni, const char* pSection, const char* pKey, TRect* pOut);
// "r,g,b" (blanks and tabs before each number): out[2] = r, out[1] = g,
// out[0] = b, out[3] = 0. Else ERR_INVALIDFORMAT answered (and shown
// unless the caller reports it its own way).
u32 ParseRGB(const char* pText, u8 pOut[4], bool bReport = true);
// A colour of install.ini: the nearest base colour of the palette when
// there is one, else 0x00RRGGBB.
u32 ColourFromText(const char* pText, u32* pColour, bool bReport = true);
// The entry as a colour, else as a number (0 when that fails too);
// NOTFOUND when missing.
ERR LoadIniColour(CIniText* pIni, const char* pSection, const char* pKey, u32* pColour);
// The surface pixel of a colour made by the two above.
class CDC;
u32 SetupColourPixel(CDC* pDC, u32 dwColour);

// ---- Speed
// The processor's clock in MHz.
u32 MeasureCPUClock();
