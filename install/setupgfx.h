// Fonts, bitmaps and text drawing of the installer: the font cache, the
// default font, pictures named by install.ini, word-wrapped text and paths
// shortened to fit a width.
#pragma once

#include <memory>
#include <string>

#include "install/initext.h"
#include "srclib/gfx/rect.h"

class CBMPFont;
class CFont;
class CBitmap;
class CDC;

// The cached font of that file name (exact name), loaded and cached on first
// use; null when it cannot be loaded. The cache owns its fonts.
CBMPFont* GetFont(const char* pFile);
// Frees every cached font (and forgets the default font).
void FreeFontCache();
// The font of [MAIN] DEFAULTFONT once Init has loaded it.
void SetDefaultFont(CFont* pFont);
CFont* GetDefaultFont();

// The entry's font; a missing entry gives the default font; one that fails
// to load shows ERR_LOADFONT and gives the default font (null when the user
// cancelled the message, or there is no default font).
CFont* LoadIniFont(CIniText* pIni, const char* pSection, const char* pKey);

// A BMP file through the mounted paks and folders; null when it fails.
CBitmap* LoadBitmapFile(const char* pName);
void DeleteBitmap(CBitmap* pBitmap);
// The picture the entry names ("0": none, *ppOut null and 0). A missing
// entry: 28 (ERR_MISSSEC shown when bReportMissing); a failed load:
// ERR_LOADBMP shown, 4.
u32 LoadIniBitmap(std::unique_ptr<CBitmap>* ppOut, CIniText* pIni, const char* pSection, const char* pKey,
                  bool bReportMissing);

// Draws the text word-wrapped into the rectangle (breaking at blanks and
// line feeds; a word wider than the line is cut where it stops fitting),
// each line one font height plus 1 below the last, stopping at the bottom.
void DrawWrappedText(CDC* pDC, CFont* pFont, u32 dwPixel, const char* pText, const TRect& rc);

// The path as it fits the rectangle's width in the font: whole when it does;
// without a backslash, cut where it reaches the width; otherwise its first
// component, "..." and as many of its last components as fit ("%s...%s"),
// or the first component and "..." when none does.
std::string FitPathToWidth(const char* pPath, const TRect& rc, CFont* pFont);

// The path as it fits the rectangle in lines of DrawWrappedText: whole,
// broken after backslashes (inside a name, at a blank where it has one,
// only when the name alone is wider than the line), where the lines it holds
// take it; otherwise the first
// component, "..." and as many of the last components as they take. Lines
// are joined by line feeds.
std::string FitPathToRect(const char* pPath, const TRect& rc, CFont* pFont);
