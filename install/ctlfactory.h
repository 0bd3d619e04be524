// Controls built from install.ini values: scroll bars, the install-type list
// and edit lines. Each factory reports its failure and returns null.
// Control rectangles are four numbers relative to the parent's top-left
// corner.
#pragma once

#include "install/initext.h"
#include "install/lboxctl.h"
#include "install/textctl.h"
#include "srclib/ui/uiscroll.h"
#include "srclib/ui/uitreebox.h"

// Button ids of a vertical bar's back and forward buttons; a horizontal
// bar's are the next two.
inline constexpr u32 SB_VBACK = 4100, SB_VFORWARD = 4101, SB_HBACK = 4102, SB_HFORWARD = 4103;

// Back, forward and thumb bitmaps, the control rectangle, the button and
// thumb state strings (at most 8 characters used): exactly 6 tokens. The
// buttons take the rectangle's ends, the bar what lies between.
CUIScroll* MakeScrollBar(CWindow* pParent, const char* pValue, bool bHorizontal, u32 dwStyle, u32 dwId,
                         u32 dwTarget);
CUIScroll* LoadScrollBar(CIniText* pIni, const char* pSection, const char* pKey, CWindow* pParent,
                         bool bHorizontal, u32 dwStyle, u32 dwId, u32 dwTarget);
// Control rectangle, font or "0", selected and other item colours, one more
// token: exactly 5 tokens.
CInstallTypeList* MakeListBox(CWindow* pParent, const char* pValue, u32 dwStyle, u32 dwId, u32 dwTarget);
CInstallTypeList* LoadListBox(CIniText* pIni, const char* pSection, const char* pKey, CWindow* pParent,
                              u32 dwStyle, u32 dwId, u32 dwTarget);
// Control rectangle, font or "0", text colour, selection colour, optional
// text width: at least 4 tokens. The edit works on the caller's buffer.
// Without a width a single line scrolls to take whatever the buffer holds,
// and a multi-line text wraps at the control's width.
CEditCtl* MakeEditLine(CWindow* pParent, const char* pValue, char* pBuffer, u32 dwCapacity, u32 dwStyle, u32 dwId,
                       u32 dwTarget);
CEditCtl* LoadEditLine(CIniText* pIni, const char* pSection, const char* pKey, CWindow* pParent, char* pBuffer,
                       u32 dwCapacity, u32 dwStyle, u32 dwId, u32 dwTarget);

// Id of a tree view's vertical bar (the section's SCROLLBARVER).
inline constexpr u32 TREEVIEW_VSCROLL = 268;

// The section's TREEVIEW: control rectangle, node icons ("bitmap columns"),
// three colours (text, selection, the icons' transparent colour), font, row
// height and indent (each modulo 256); the component tree adds the check
// marks' bitmap and columns. With bComponents a CComponentTree over pRoot,
// else a folder tree (CDirTreeBox) with the section's VT_FIXED, VT_REMOTE
// and VT_DIRECTORY pictures ("0" or missing: none). Both get SCROLLBARVER.
// A failure is reported, then ERR_LOAD names the section; null.
CCommonTreeBox* LoadTreeView(CIniText* pIni, const char* pSection, CWindow* pParent, bool bComponents,
                             TTreeNode* pRoot, u32 dwStyle, u32 dwId, u32 dwTarget);
