// The tool's small system services: the warning beep, the program's own
// folder mounted as "/EXE/", and a document named on the command line
// handed to the desktop. The last two are start-up routines that nothing in
// this build calls.
#pragma once

#include "srclib/core/object.h"

// The event that carries the document's path (param1) to the display's
// queue. Nothing acts on it.
inline constexpr u32 EV_OPENDOCUMENT = 0x2A8234D;

// The system's default warning beep.
void Beep();

// Mounts the program's folder at "/EXE/" through a translated folder on the
// file service mounted at the empty prefix. NOTENOUGHMEM when the folder
// text cannot be copied; the mount's error otherwise.
ERR MountExeFolder();
// Removes the "/EXE/" mount and destroys its file service; 0.
ERR UnmountExeFolder();

// Posts EV_OPENDOCUMENT for the command line's argument: when it names an
// existing file, its path with the last component spelled as the file
// system stores it, else the argument as given. Nothing without an argument.
void OpenCommandLineDocument();
