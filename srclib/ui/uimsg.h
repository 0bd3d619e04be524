// The window messages that pass between controls, dialogs and their owners.
//
// Every code a control or dialog sends, posts or answers is listed here, so
// two controls never pick the same number. All are window messages of the
// desktop queue (kind 16) with the sending window as sender. Parameters and
// answers that carry pointers are pointer-sized (uintptr_t in TMessage).
//
// A notification from a control to its target goes through
// CUIControl::Notify with delay 0 and is therefore posted: it arrives at the
// next run of the queue, after the control's own handling has finished.
// Messages marked "sent" are handled at once.
//
// The installer's library (uivariant.h) numbers the dialog messages
// differently and has one message where this library has DLGCREATED and
// DLGSAVELAYOUT; everything else is shared.
#pragma once

#include "srclib/core/types.h"
#include "srclib/ui/uivariant.h"

// ---- Dialog and control base ---------------------------------------------------
// Dialog to each child, sent: param1 the new dialog rectangle, param2 the
// dialog's layout rectangle (both TRect*). A control answers 1 after
// re-aligning itself; a plain window answers 0 and is moved by the dialog.
inline constexpr u32 MSG_DLGMOVED = kUI.msgDlgMoved;
// Dialog to each child, sent; controls pass it on to their own children and
// bind their scroll bars by id on it. 0, 0.
inline constexpr u32 MSG_DLGCREATED = kUI.msgDlgCreated;
// Dialog to each child, sent, passed on like MSG_DLGCREATED: take the
// current rectangle as the layout. 0, 0.
inline constexpr u32 MSG_DLGSAVELAYOUT = kUI.msgDlgSaveLayout;
// Dialog to its parent, sent: param1 the result. A non-zero answer stops the
// close.
inline constexpr u32 MSG_DLGCLOSED = kUI.msgDlgClosed;
// Anyone to a control, sent: the control answers with a pointer to itself.
inline constexpr u32 MSG_GETCONTROL = kUI.msgGetControl;
// MSG_DESKTOPRESIZED (0x2897123, desktop.h): a dialog with its own OS window
// fits itself to the new drawing area.

// ---- Buttons ----------------------------------------------------------------------
// Button to its target, and a dialog's Esc and Enter keys: button id, row.
inline constexpr u32 MSG_BUTTONCLICK = 0x12345604;
// Button to itself, posted: the press number, 0.
inline constexpr u32 MSG_BUTTONREPEAT = 0x12345605;
// Button to its target: new state, old state.
inline constexpr u32 MSG_BUTTONSTATE = 0x12345606;
// Button to its target in place of MSG_BUTTONCLICK after a double click: id, row.
inline constexpr u32 MSG_BUTTONDBLCLICK = 0x12345607;

// ---- Frames (anyone to a frame control; 0, 0) -----------------------------------------
inline constexpr u32 MSG_FRAMESHOW = 0x8008000;
inline constexpr u32 MSG_FRAMEHIDE = 0x8008001;
inline constexpr u32 MSG_FRAMETOFRONT = 0x8008002;

// ---- Lists (list to its target) ------------------------------------------------------
inline constexpr u32 MSG_LISTSCROLLED = 11;
inline constexpr u32 MSG_LISTROLLOVER = 12;
inline constexpr u32 MSG_LISTFOCUS = 13;
inline constexpr u32 MSG_LISTSELECT = 14;
inline constexpr u32 MSG_LISTCLICK = 15;
inline constexpr u32 MSG_LISTDBLCLICK = 16;

// ---- Menu (menu to its target window, sent at once, not through Notify) ---------------
// param1 0, or the point of a click outside the items packed into one u32.
inline constexpr u32 MSG_MENUCANCEL = 0x13004001;
// param1 the command of the current item.
inline constexpr u32 MSG_MENUCHOSEN = 0x13004002;

// ---- Scroll bar (to its target: new position, old position) -----------------------------
inline constexpr u32 MSG_SCROLLPAGE = 0x23432301;
inline constexpr u32 MSG_SCROLLSTEP = 0x23432302;
inline constexpr u32 MSG_SCROLLTRACK = 0x23432303;
inline constexpr u32 MSG_SCROLLTHUMBUP = 0x23432304;
// Scroll bar to itself, posted: the repeat number, 0.
inline constexpr u32 MSG_SCROLLREPEAT = 0x23432315;

// ---- Text control (to its target; 0, 0 unless said) -------------------------------------
inline constexpr u32 MSG_TEXTCHANGED = 0x2BABDE1;
inline constexpr u32 MSG_TEXTSELECTION = 0x2BABDE2;
inline constexpr u32 MSG_TEXTCARET = 0x2BABDE3;
// A dialog presses its Enter button on it.
inline constexpr u32 MSG_TEXTENTER = 0x2BABDE4;
inline constexpr u32 MSG_TEXTESCAPE = 0x2BABDE5;
inline constexpr u32 MSG_TEXTFOCUS = 0x2BABDE6;
inline constexpr u32 MSG_TEXTBLUR = 0x2BABDE7;
inline constexpr u32 MSG_TEXTFULL = 0x2BABDE8;
// param1 the refused character.
inline constexpr u32 MSG_TEXTREFUSED = 0x2BABDE9;
inline constexpr u32 MSG_TEXTUP = 0x2BABDEA;
inline constexpr u32 MSG_TEXTDOWN = 0x2BABDEB;
// Text control to itself, posted: the blink number, 0.
inline constexpr u32 MSG_TEXTBLINK = 0x2BABDFE;
// Text control to itself, posted: the drag number, 0.
inline constexpr u32 MSG_TEXTDRAGSCROLL = 0x2006C2D;

// ---- Tree control (tree to its target) ----------------------------------------------------
inline constexpr u32 MSG_TREECURRENT = 0xC100001;         // posted: the hovered node changed
inline constexpr u32 MSG_TREESELCHANGE = 0xC100002;       // posted: another node is being selected
inline constexpr u32 MSG_TREESELECT = 0xC100003;          // posted: a node was selected
inline constexpr u32 MSG_TREEDBLCLK = 0xC100004;          // posted
inline constexpr u32 MSG_TREEEXPANDING = 0xC100005;       // sent: the target may add children now
inline constexpr u32 MSG_TREEEXPANDSTART = 0xC100006;     // posted
inline constexpr u32 MSG_TREECOLLAPSED = 0xC100007;       // sent: the target may remove children now
inline constexpr u32 MSG_TREECOLLAPSESTART = 0xC100008;   // posted
// The control to itself for each animation frame; the option tree box sends
// it to its target when an option changed (param2 the node's flags).
inline constexpr u32 MSG_TREEANIMSTEP = 0xC100009;
inline constexpr u32 MSG_TREEOPTIONCHANGING = 0xC10000A;  // sent: param2 the flags before
