// Menus: the strip of a captioned window and its pop-ups, drawn and run by
// the platform. Clicking a strip item (or Alt with its mnemonic) opens its
// pop-up; the window procedure hears WM_INITMENU, WM_MENUSELECT for every
// item that becomes highlighted (before the pop-up is drawn), WM_INITMENUPOPUP,
// and at the end WM_MENUSELECT with 0xFFFF in the high word and a null menu;
// choosing an enabled item posts WM_COMMAND with its command id. Grey items
// and separators cannot be chosen.
//
// A program supplies its menus as resources: a table of items registered
// under a name before the menu is loaded. Menu names are found without regard
// to ASCII case.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/winmsg.h"

struct PlatModule;

// One item of a menu table. depth 0 items make the strip; an item is a
// pop-up when the items after it are one level deeper. A null text is a
// separator. In texts '&' marks the mnemonic ("&&" is an ampersand) and a
// tab separates the shortcut shown on the right.
struct PlatMenuItemDef {
    int depth;
    const char* text;
    uint32_t id;
    uint32_t flags;  // MF_GRAYED, MF_CHECKED
};
// Registers (or replaces) a menu resource; false for a table that is not
// well formed (a first item deeper than 0, a jump of more than one level, a
// pop-up that holds nothing).
bool PlatRegisterMenu(const char* name, const PlatMenuItemDef* items, size_t count);

// A new menu made from the resource; null when there is none.
PlatMenu* PlatLoadMenu(PlatModule* module, const char* name);
bool PlatDestroyMenu(PlatMenu* menu);
// Puts the menu strip on the window (null removes it). The window keeps its
// rectangle; when a strip comes or goes the client area changes and the
// window hears WM_SIZE. The old menu is not destroyed; the one set belongs to
// the window and is destroyed with it.
bool PlatSetMenu(PlatWindow* window, PlatMenu* menu);
PlatMenu* PlatGetMenu(PlatWindow* window);
bool PlatDrawMenuBar(PlatWindow* window);

// Items by command id, searched through the pop-ups. The first two answer
// the previous state (MF_CHECKED or MF_GRAYED bits), -1 when there is no such
// item.
int PlatCheckMenuItem(PlatMenu* menu, uint32_t id, bool checked);
int PlatEnableMenuItem(PlatMenu* menu, uint32_t id, bool enabled);
bool PlatSetMenuItemText(PlatMenu* menu, uint32_t id, const char* text);
// Count and state of a menu's items (the strip's, for the window's menu).
int PlatGetMenuItemCount(PlatMenu* menu);
PlatMenu* PlatGetSubMenu(PlatMenu* menu, int position);
uint32_t PlatGetMenuItemId(PlatMenu* menu, int position);
uint32_t PlatGetMenuState(PlatMenu* menu, uint32_t id);
