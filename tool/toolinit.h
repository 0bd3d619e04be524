// Joins the tool mode to the game. The game never names a tool class: the
// program calls this before the game starts, and the game reaches the tool
// only through the hooks set here (the queue hook's tool cases, the log
// palette, the palettes deleted at shut-down) and the menu resource its main
// window loads by name.
#pragma once

// Registers the menu resource and installs the hooks; false when the menu
// cannot be registered (the tool then has no menu, the hooks are installed
// all the same).
bool InstallToolHooks();
