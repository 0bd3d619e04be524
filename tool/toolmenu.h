// The tool mode's menu and keyboard shortcuts: the command ids, the menu
// resource "VorlaneToolMenu" that the main window loads by name, and the
// table of shortcuts that the queue hook turns into the same commands.
//
// Shortcut texts are not shown in the menu: the keys are matched by the
// queue hook, not by the menu.
#pragma once

#include <cstddef>

#include "srclib/core/types.h"

struct PlatMenuItemDef;

enum : u32 {
    CMD_OPEN_PROJECT = 40001,
    CMD_SAVE_PROJECT = 40002,
    CMD_SAVE_PROJECT_AS = 40003,
    CMD_CLOSE_PROJECT = 40004,
    CMD_EXIT = 40005,
    CMD_IMPORT = 40006,
    CMD_EXPORT = 40007,
    CMD_FIND = 40008,
    CMD_FIND_NEXT = 40009,
    CMD_CUT = 40010,
    CMD_COPY = 40011,
    CMD_PASTE = 40012,
    CMD_NEW_GAME = 40013,
    CMD_LOAD_GAME = 40014,
    CMD_SAVE_GAME = 40015,
    CMD_EDIT_PLAY = 40016,
    CMD_NEXT_BAD_SCRIPT = 40017,
    CMD_NEXT_UNUSED_FIELD = 40018,
    CMD_DATA_TREE = 40019,
    CMD_LOG_PALETTE = 40020,
    CMD_INFO_PALETTE = 40021,
    CMD_STATE_PALETTE = 40022,
    CMD_SHOW_Z = 40023,
    // 40024 to 40029 are not used.
    CMD_CTRL_R = 40030,
    CMD_MEMORY = 40031,
};
inline constexpr u32 CMD_TOOL_FIRST = CMD_OPEN_PROJECT;
inline constexpr u32 CMD_TOOL_LAST = CMD_MEMORY;

inline constexpr char TOOL_MENU_NAME[] = "VorlaneToolMenu";

// The menu resource: four pop-ups of 25 items with one separator.
extern const PlatMenuItemDef g_aToolMenu[];
extern const size_t g_nToolMenuItems;
// Registers the resource under TOOL_MENU_NAME; false when the platform
// refuses the table.
bool RegisterToolMenu();

// One shortcut: the key event's modifier mask (KEYMOD_*) exactly, its
// virtual key and the command it stands for.
struct TToolAccel {
    u32 dwModifiers;
    u16 wKey;
    u32 dwCommand;
};
inline constexpr size_t TOOL_ACCEL_COUNT = 15;
extern const TToolAccel g_aToolAccels[TOOL_ACCEL_COUNT];

// The command of the first shortcut whose modifiers equal the mask and whose
// key is the key, or 0. Ctrl+Shift+O is no shortcut: the mask must match
// exactly, not merely contain the table's bits.
u32 FindToolAccel(u32 dwModifiers, u16 wKey);
