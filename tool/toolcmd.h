// The tool mode's menu commands. Each checks its own condition and does
// nothing when it fails: the menu's grey items only guard the menu, while
// shortcuts and posted commands arrive whatever it shows.
#pragma once

#include "srclib/core/types.h"

class CValueBaseWindow;

// Runs the command (CMD_*); ids without a command do nothing.
void RunToolCommand(u32 dwCommand);

// The data tree palette (made over the game world's value base when it is
// not open) shows the value at the path: the edit mode's double click on
// an object opens "/World/<view>/<object>" this way.
void EditValuePath(const char* pszPath);

// Exit, and the main window's close button: the project is closed as Close
// Project closes it (CloseProjectAsking), then the main loop is told to
// end. False, the program going on, when the project stays open.
bool ExitTool();

// The data tree palette, made on the project's value base when it is not
// open; null without a project.
CValueBaseWindow* OpenDataTree();

// The file dialogs' filters: a description and a pattern, each
// zero-terminated, ended by an empty text.
extern const char g_szProjectFilter[];
extern const char g_szSavegameFilter[];
extern const char g_szIniFilter[];
