// File dialogs and the warning beep.
//
// The platform draws no open or save dialog: the tool draws its own from the
// library's controls. What the platform holds is the request as the tool
// mode asks it (title, initial name, filters and the common dialog's flag
// bits), so that automation can record every dialog and answer it in place
// of the user, and the system's warning beep.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Flag bits of a file dialog request.
inline constexpr uint32_t OFN_OVERWRITEPROMPT = 0x2;   // a save asks before replacing a file
inline constexpr uint32_t OFN_HIDEREADONLY = 0x4;
inline constexpr uint32_t OFN_NOCHANGEDIR = 0x8;       // the process's current folder stays as it was
inline constexpr uint32_t OFN_ALLOWMULTISELECT = 0x200;
inline constexpr uint32_t OFN_PATHMUSTEXIST = 0x800;   // the chosen file's folder must exist
inline constexpr uint32_t OFN_FILEMUSTEXIST = 0x1000;  // the chosen file must exist
inline constexpr uint32_t OFN_EXPLORER = 0x80000;

struct PlatFileDialogRequest {
    std::string title;
    std::string fileName;  // the name the dialog starts with
    // Description and wildcard pattern of each filter, in order.
    std::vector<std::pair<std::string, std::string>> filters;
    uint32_t flags = 0;
    bool save = false;
};

// Asked by a dialog each time it waits for the user: true when automation
// has an answer for it. *cancel: the user cancels; otherwise *name is typed
// into the dialog's name field and confirmed, so the dialog's own rules
// apply to it.
bool PlatFileDialogScripted(std::string* name, bool* cancel);
// Whether automation has an answer waiting (a dialog then need not wait
// for input).
bool PlatFileDialogAnswerWaiting();
// A dialog has ended: ok with the chosen path (for several files, the
// folder and the names as the request's result holds them, separated by
// blanks here), else cancelled. Recorded for automation.
void PlatFileDialogEnded(const PlatFileDialogRequest& request, bool ok, const std::string& result);

// The system's default warning beep: a bell on the terminal the program
// writes to, when it writes to one. Automation counts every beep.
void PlatBeep();
