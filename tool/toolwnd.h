// What every palette of the tool mode shares: an OS window of its own owned
// by the main window, so that it can stand beside the 640 x 480 game area;
// its place kept across runs in the engine configuration; the error box of
// the tool commands; and two readers of comma-separated lists.
//
// Saved places live in section [DialogRects] of the engine configuration
// ("tool.ini", written back as "Tool.ini" when a tool run ends), one key
// per palette, as "left, top, right, bottom" of the palette's drawing area
// in screen coordinates, right and bottom inclusive. The file is the user's
// to edit, so a value is used only when all four numbers read and make a
// rectangle; anything else leaves the palette where its template puts it.
#pragma once

#include <vector>

#include "srclib/ui/uicontrol.h"

// Keys of [DialogRects].
inline constexpr char DLGRECT_SECTION[] = "DialogRects";
inline constexpr char DLGRECT_VBEDIT[] = "VBEdit";
inline constexpr char DLGRECT_FIND[] = "FindDialog";
inline constexpr char DLGRECT_SCRIPTEDIT[] = "ScriptEdit";
inline constexpr char DLGRECT_LOG[] = "LogPalette";
inline constexpr char DLGRECT_STATE[] = "StateDlg";

// Gives a freshly loaded palette its own OS window: owned by the main
// window, borderless, at the palette's place on the screen, with a 16-bit
// 5-5-5 back buffer whatever the game area's format. The place is made to
// fit the screen, kept off the game's caption and text line, then off the
// tool's other windows and the game's window where there is room, where
// need be at a smaller size down to the palette's least size (its MinSize)
// (PlaceToolRect). The palette keeps its place in the desktop it was made
// in when no window can be made.
void SetupToolWindow(CUIDialog* dialog);

// The same place-finding for a tool window that the game makes itself (the
// z-order usage window): its drawing area on the screen in rect, moved
// where the rule puts the window with the caption and border that the
// window manager draws around it (as much as around the game's window).
// Installed as the game's hook; rect stays as it is without a screen.
void PlaceToolOSWindow(COSWindow* window, TRect* rect);

// Places the palette's own OS window at the rectangle saved under the key,
// pulled back inside the screen (a place saved on a larger screen, or by
// hand). A place that then lies over the game's caption, menu strip or
// text line is not taken: the window is placed anew at the saved size, as
// SetupToolWindow places it. Silent and without effect when there is no engine configuration,
// no key, no dialog, no OS window of its own, or no valid saved value.
void RestoreDialogRect(CUIDialog* dialog, const char* key);

// What a tool window is placed among on the screen (inclusive rectangles).
struct TToolPlaces {
    TRect screen{0, 0, -1, -1};
    bool hasGame = false;
    TRect game{0, 0, -1, -1};     // the game's window with the frame around it
    TRect caption{0, 0, -1, -1};  // its caption and menu strip, which stay in sight
    TRect text{0, 0, -1, -1};     // the line the game's texts show on, empty when none
    std::vector<TRect> others;    // the tool's windows already open, with their frames
};
// Where a tool window of the wanted rectangle goes: no larger than the
// screen and wholly inside it, at the wanted place when that covers
// nothing, else at the place beside the game's window, its text line and
// the other tool windows that covers least of the game's caption, then of
// the game's text line, then of the other tool windows, then of the game's
// window. Beside the game a window may be made smaller, down to the least
// size, to leave the game free; then the larger one, and the one nearest
// the wanted place among equals.
TRect PlaceToolRect(const TRect& want, TPoint least, const TToolPlaces& around);
// Brings the palette's own OS window to the front and gives it the
// keyboard, as before a question about what it shows: the author sees what
// is asked about. Nothing for a palette without a window of its own.
void BringToolWindowToFront(CUIDialog* dialog);

// Stores the palette's own OS window's drawing area, in screen coordinates,
// under the key (an existing entry keeps its place and comment). The same
// guards. A palette calls it from its Close; one destroyed without closing
// keeps the place saved before.
void SaveDialogRect(CUIDialog* dialog, const char* key);

// A task-modal box with the text, OK, and the caption "Error (NAME)" with
// the error's name ("Error (NOERR)" for none, "Error (Unknown error)").
void ShowErrorBox(const char* text, ERR error);

// One item of a comma-separated list: blanks (character 32 only) around it
// are skipped, the item runs to the next comma or the end. An empty item, or
// one that does not fit outSize with its terminator, answers ERR_UNKNOWN and
// leaves the cursor at the item. Otherwise the item is copied, the cursor
// moves past it, the blanks after it and one comma, and ERR_NOERR.
ERR ReadTextToken(const char** cursor, char* out, u32 outSize);
// Skips one number item ("0x" and hexadecimal digits, or decimal digits) and
// the blanks and one comma after it; its value is not delivered. ERR_UNKNOWN
// when the item does not begin with a digit or when the text ends after it
// (the cursor then stays where it was).
ERR ReadIntToken(const char** cursor);
