// Dialog templates: dialogs and their controls described in ini files.
//
// A template names one object section per window, a list of the objects of a
// dialog ("<name> Objects"), parameters ("<name> Params", inserted into any
// value as %key%) and template sections holding defaults for the sections
// that name them. The functions below read such a file through a context:
// value lookup with fallback to the template section, parameter expansion,
// typed parsers, and one reader per object kind.
//
// The template text comes from outside (the virtual file system), so every
// value is bounded: a value that does not fit its buffer, or whose expansion
// would not, is refused with BUFFERTOOSMALL and counts as missing; expansion
// stops after a fixed number of substitutions, so values that refer to
// themselves or to each other end in BUFFERTOOSMALL instead of looping.
// Numbers are read as the C library's scanf reads them ("0x" then hex, else
// decimal; leading blanks and a sign accepted, trailing text ignored) into
// 32- or 16-bit values, keeping the low bits of a longer number.
//
// Only the game's library reads templates (uitmpl_game.cpp, uitmplkinds_game.cpp).
#pragma once

#include "srclib/data/hashini.h"
#include "srclib/win/desktop.h"

class CUIControl;

// The buffer size of one value, terminator included.
inline constexpr u32 TMPL_VALUE_SIZE = 256;
// Substitutions allowed in one expansion.
inline constexpr u32 TMPL_MAX_SUBST = 1024;

// A style name and its bits. Tables end with a null name.
struct TTmplStyle {
    const char* pName;
    u32 dwMask;
};

struct TTmplContext;

// A kind's reader makes the object when *ppObject is null (as a child of
// pParent) and fills it from the context's object section.
using PFNTMPLREAD = ERR (*)(CWindow** ppObject, CWindow* pParent, TTmplContext* ctx);
// A kind's releaser gives back what its reader locked or allocated; it is the
// control's destroy callback.
using PFNTMPLRELEASE = void (*)(CUIControl* pControl);

// One object kind. Kind tables end with a null name.
struct TTmplKind {
    const char* pName;  // compared without regard to case
    PFNTMPLREAD pfnRead;
    PFNTMPLRELEASE pfnRelease;
    const TTmplStyle* pStyles;
};

// Called for every object created by TmplCreateChildren: the object (or null
// when the reader made none), the context and the reader's error.
using PFNTMPLCALLBACK = void (*)(CWindow* pObject, TTmplContext* ctx, ERR err);

// The state of one load. Section names point into the ini that holds them.
struct TTmplContext {
    CHashIni* ini = nullptr;
    const char* pObject = nullptr;             // object section being read
    CHashIni* pObjTmplIni = nullptr;           // the object template's own file, held from the cache
    const char* pObjTmplSection = nullptr;     // the object's template section
    const char* pParams = nullptr;             // the Params section
    CHashIni* pParamsTmplIni = nullptr;        // the Params template's own file
    const char* pParamsTmplSection = nullptr;  // the Params template section
    const TTmplKind* pKind = nullptr;          // the kind of the object being read
};

// ---- Context -------------------------------------------------------------------

// Sets the ini, clears the rest and selects both sections; their errors are
// not reported.
void TmplOpen(TTmplContext* ctx, CHashIni* ini, const char* pParams, const char* pObject);
// Gives both template inis back to the resource cache.
void TmplClose(TTmplContext* ctx);
// A null or empty name selects no parameters. NOTFOUND for a missing section
// (or template section); ERR_UNKNOWN without an ini.
ERR TmplSelectParams(TTmplContext* ctx, const char* pName);
// NOTFOUND (context unchanged) for a missing section; ERR_UNKNOWN without an
// ini or name. A missing template section is NOTFOUND with the object section
// selected.
ERR TmplSelectObject(TTmplContext* ctx, const char* pName);

// The key's value in the object section, else in its template section,
// expanded into pBuf (dwSize bytes, at least 1). NOTFOUND (empty buffer);
// BUFFERTOOSMALL when the value or its expansion does not fit (empty
// buffer); ERR_UNKNOWN with no ini or object section.
ERR TmplGetValue(TTmplContext* ctx, const char* pKey, char* pBuf, u32 dwSize);
// Replaces every %key% by the parameter's value (empty when unknown), also
// inside inserted values; "%%" stays as it is. BUFFERTOOSMALL, with the text
// as it was before the step that failed, when the text would no longer fit
// or after TMPL_MAX_SUBST substitutions.
ERR TmplExpand(TTmplContext* ctx, char* pBuf, u32 dwSize);

// Cuts the next token of a comma or semicolon list: blanks and tabs before it
// are skipped, blanks inside and after it kept; the separator and the blanks
// after it are stepped over and *ppRest points at what follows. A null text
// gives an empty token and a null rest. False when the token was cut to fit
// dwSize (at least 1).
bool TmplNextToken(const char* pText, char* pToken, u32 dwSize, const char** ppRest);

// ---- Parsers -----------------------------------------------------------------------
// Each succeeds only when a number was converted, and only then stores.
bool TmplParseU32(const char* pText, u32* pValue);
bool TmplParseI32(const char* pText, i32* pValue);
bool TmplParseI16(const char* pText, i16* pValue);
// Only values 0 to 255.
bool TmplParseU8(const char* pText, u8* pValue);
// x, y. A point or rectangle is complete only when all its numbers read; the
// numbers before a failure are already stored.
bool TmplParsePoint(const char* pText, TPoint* pPoint);
// left, top, right, bottom.
bool TmplParseRect(const char* pText, TRect* pRect);
// red, green, blue into the colour record.
bool TmplParseColor(const char* pText, TColorRec* pColor);
// Comma list of names of the table ("!" clears) or numbers. Unknown names are
// traced ("Unknown style: %s\n") and skipped. False only for a null text.
bool TmplParseStyle(const char* pText, u32* pStyle, const TTmplStyle* pTable);

// ---- Getters: the key's value, parsed; false when missing or malformed ------------------
bool TmplGetU32(TTmplContext* ctx, const char* pKey, u32* pValue);
bool TmplGetI32(TTmplContext* ctx, const char* pKey, i32* pValue);
bool TmplGetI16(TTmplContext* ctx, const char* pKey, i16* pValue);
bool TmplGetU8(TTmplContext* ctx, const char* pKey, u8* pValue);
bool TmplGetPoint(TTmplContext* ctx, const char* pKey, TPoint* pPoint);
bool TmplGetRect(TTmplContext* ctx, const char* pKey, TRect* pRect);
bool TmplGetColor(TTmplContext* ctx, const char* pKey, TColorRec* pColor);
// With the style table of the context's kind.
bool TmplGetStyle(TTmplContext* ctx, const char* pKey, u32* pStyle);
// A number, or the name of an object section whose "Id" gives it.
bool TmplGetId(TTmplContext* ctx, const char* pKey, u32* pId);
// Locks the resource named by the value through g_pRLCache.
bool TmplGetFont(TTmplContext* ctx, const char* pKey, u32 dwType, void** ppResource);
// An image locator "name[,x,y]": the bitmap, and the point of its
// transparent pixel (left as it was without numbers).
bool TmplGetImage(TTmplContext* ctx, const char* pKey, CBitmap** ppBitmap, TPoint* pPoint);

// ---- Objects -------------------------------------------------------------------

// Reads the context's object section into *ppObject (made when null) with the
// reader of its "Type". NOTFOUND for a missing or unknown type.
ERR TmplCreateObject(CWindow** ppObject, CWindow* pParent, TTmplContext* ctx, const TTmplKind* pKinds);
// Creates every object listed in the section, in file order, each in front
// of the ones before. Missing sections are skipped; the last reader error is
// returned.
ERR TmplCreateChildren(CWindow* pParent, TTmplContext* ctx, const char* pSection, PFNTMPLCALLBACK pfnCallback,
                       const TTmplKind* pKinds);
// The object's own section, then its "<name> Objects".
ERR TmplLoadObjects(CWindow* pObject, TTmplContext* ctx, PFNTMPLCALLBACK pfnCallback, const TTmplKind* pKinds);

// ---- Kinds -------------------------------------------------------------------------

// Style tables of the kinds.
extern const TTmplStyle g_aTmplStylesWindow[];
extern const TTmplStyle g_aTmplStylesControl[];
extern const TTmplStyle g_aTmplStylesDialog[];
extern const TTmplStyle g_aTmplStylesButton[];
extern const TTmplStyle g_aTmplStylesScroll[];
extern const TTmplStyle g_aTmplStylesList[];
extern const TTmplStyle g_aTmplStylesText[];
extern const TTmplStyle g_aTmplStylesTree[];

// "Style" (with the visible bit read as HIDDEN), then "RectWH" or "Rect"
// relative to the parent's corner. Makes a visible CWindow.
ERR TmplReadWindow(CWindow** ppObject, CWindow* pParent, TTmplContext* ctx);

// The readers of the other kinds. Each makes its control when *ppObject is
// null and runs its base reader first; the controls get their kind's
// releaser as destroy callback, which gives back what the reader took from
// the resource cache or the pool (bitmaps as type 9, fonts as type 10).
ERR TmplReadControl(CWindow** ppObject, CWindow* pParent, TTmplContext* ctx);
ERR TmplReadDialog(CWindow** ppObject, CWindow* pParent, TTmplContext* ctx);
ERR TmplReadButton(CWindow** ppObject, CWindow* pParent, TTmplContext* ctx);
ERR TmplReadImageButton(CWindow** ppObject, CWindow* pParent, TTmplContext* ctx);
// A frame without "Image" gets no picture and draws nothing.
ERR TmplReadFrame(CWindow** ppObject, CWindow* pParent, TTmplContext* ctx);
ERR TmplReadBackground(CWindow** ppObject, CWindow* pParent, TTmplContext* ctx);
// NOTFOUND, and no thumb, without "ImageType".
ERR TmplReadScroll(CWindow** ppObject, CWindow* pParent, TTmplContext* ctx);
ERR TmplReadList(CWindow** ppObject, CWindow* pParent, TTmplContext* ctx);
// "Text" and "Edit" (which adds the EDIT bits). Without "Font" the control
// gets no text buffer and shows nothing.
ERR TmplReadText(CWindow** ppObject, CWindow* pParent, TTmplContext* ctx);
ERR TmplReadTree(CWindow** ppObject, CWindow* pParent, TTmplContext* ctx);
ERR TmplReadOptionList(CWindow** ppObject, CWindow* pParent, TTmplContext* ctx);

// A bitmap locked in the resource cache that the control's release callback
// (TmplReleaseButton, TmplReleaseFrame) gives back, for controls made by
// code rather than by a template.
void TmplHoldBitmap(CUIControl* pControl, CBitmap* pBitmap);
void TmplReleaseButton(CUIControl* pControl);
void TmplReleaseImageButton(CUIControl* pControl);
void TmplReleaseFrame(CUIControl* pControl);
void TmplReleaseScroll(CUIControl* pControl);
void TmplReleaseList(CUIControl* pControl);
void TmplReleaseText(CUIControl* pControl);
// The tree's font and button strip.
void TmplReleaseTree(CUIControl* pControl);

// The kinds of the library's dialogs.
extern const TTmplKind g_aTmplKinds[];
