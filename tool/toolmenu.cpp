/*
 * Keeps the menu and the shortcuts as two constant tables that meet in the command ids, so a key
 * and a menu item can stand for the same command. The menu table is handed to the platform once,
 * while the shortcut table is searched for each key asked about.
 */
#include "tool/toolmenu.h"

#include "platform/menu.h"
#include "platform/winmsg.h"
#include "srclib/win/oswnd.h"

// The leading number is the depth: 0 starts a pop-up and 1 puts an item into the pop-up above it,
// so the order of rows matters. The null text is the separator.
const PlatMenuItemDef g_aToolMenu[] = {
    {0, "&File", 0, 0},
    {1, "&Open Project", CMD_OPEN_PROJECT, 0},
    {1, "&Save Project", CMD_SAVE_PROJECT, 0},
    {1, "Save Project &as ...", CMD_SAVE_PROJECT_AS, 0},
    {1, "Close Project", CMD_CLOSE_PROJECT, 0},
    {1, "&Exit", CMD_EXIT, 0},
    {0, "&Edit", 0, 0},
    {1, "Cu&t", CMD_CUT, 0},
    {1, "&Copy", CMD_COPY, 0},
    {1, "&Paste", CMD_PASTE, 0},
    {1, nullptr, 0, 0},
    {1, "&Import", CMD_IMPORT, 0},
    {1, "&Export", CMD_EXPORT, 0},
    {1, "&Find", CMD_FIND, 0},
    {1, "Find &next", CMD_FIND_NEXT, 0},
    {0, "&Game", 0, 0},
    {1, "&New", CMD_NEW_GAME, 0},
    {1, "&Load", CMD_LOAD_GAME, 0},
    {1, "&Save", CMD_SAVE_GAME, 0},
    {1, "&Edit/Play Mode", CMD_EDIT_PLAY, 0},
    {1, "Find next incorrect script", CMD_NEXT_BAD_SCRIPT, 0},
    {1, "Find next unused field", CMD_NEXT_UNUSED_FIELD, 0},
    {0, "&Window", 0, 0},
    {1, "Data &Tree Palette", CMD_DATA_TREE, 0},
    {1, "&Info Palette", CMD_INFO_PALETTE, 0},
    {1, "&Log Palette", CMD_LOG_PALETTE, 0},
    {1, "Game &Status Palette", CMD_STATE_PALETTE, 0},
    {1, "Show Z", CMD_SHOW_Z, 0},
};
const size_t g_nToolMenuItems = sizeof g_aToolMenu / sizeof g_aToolMenu[0];

bool RegisterToolMenu() { return PlatRegisterMenu(TOOL_MENU_NAME, g_aToolMenu, g_nToolMenuItems); }

// Function key codes are consecutive, so VK_F1 + 11 is F12 and VK_F1 + 7 is F8. CMD_CTRL_R and
// CMD_MEMORY have no menu item and are reached from here.
const TToolAccel g_aToolAccels[TOOL_ACCEL_COUNT] = {
    {KEYMOD_CTRL, 'O', CMD_OPEN_PROJECT},
    {KEYMOD_CTRL, 'S', CMD_SAVE_PROJECT},
    {KEYMOD_CTRL, 'Q', CMD_EXIT},
    {KEYMOD_CTRL, 'X', CMD_CUT},
    {KEYMOD_CTRL, 'C', CMD_COPY},
    {KEYMOD_CTRL, 'V', CMD_PASTE},
    // Find next opens the find dialog itself when no search runs.
    {KEYMOD_CTRL, 'F', CMD_FIND_NEXT},
    {KEYMOD_CTRL, 'L', CMD_LOG_PALETTE},
    {KEYMOD_CTRL, 'Y', CMD_CTRL_R},
    {KEYMOD_CTRL, 'M', CMD_MEMORY},
    {0, VK_F1 + 11, CMD_EDIT_PLAY},
    {0, VK_F1 + 10, CMD_DATA_TREE},
    {0, VK_F1 + 9, CMD_INFO_PALETTE},
    {0, VK_F1 + 8, CMD_STATE_PALETTE},
    {0, VK_F1 + 7, CMD_SHOW_Z},
};

// Ctrl+F gives CMD_FIND_NEXT, F alone gives 0, which is free to mean no shortcut because the
// command ids start at 40001.
u32 FindToolAccel(u32 dwModifiers, u16 wKey)
{
    for (const TToolAccel& a : g_aToolAccels)
        if (a.dwModifiers == dwModifiers && a.wKey == wKey)
            return a.dwCommand;
    return 0;
}
