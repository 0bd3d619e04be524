// The tool mode's open and save dialogs.
//
// The tool draws them itself from the library's controls, from the template
// "/Tool Interface/FileDlg/FileDlg.ini": a folder tree of the drives, the
// files of the chosen folder that match the chosen filter (wildcards matched
// without regard to case), the name field, the filter list and OK and
// Cancel. Each dialog runs modal, in a loop of its own that pumps the
// display until it ends, on a window of its own owned by the main window;
// the game's other windows ignore the mouse meanwhile.
//
// The dialog starts in the process's current folder and never changes it.
// A name typed with a wildcard filters the list instead of choosing; a
// folder's name opens that folder; a relative name is taken in the shown
// folder. The chosen file's folder must exist; an open dialog with
// mustExist refuses a file that does not; a save dialog asks before it
// replaces a file. A refused name keeps the dialog open.
//
// Filters are pairs of zero-terminated texts, a description and a pattern
// (several patterns separated by ';'), ended by an empty text; null is "All
// files(*.*)" with "*.*".
#pragma once

#include "srclib/core/types.h"

// Non-zero when the user chose a file: fileBuffer then holds its full path.
// On entry it holds the name the dialog starts with.
int OpenFileDialog(const char* title, char* fileBuffer, i16 bufferSize, bool mustExist, const char* filter);
// The same with several files chosen at once. With one file the buffer
// holds its path; with more, the folder and then each name, each text
// zero-terminated and an empty text after the last.
int OpenFilesDialog(const char* title, char* fileBuffer, i16 bufferSize, bool mustExist, const char* filter);
// Non-zero when the user chose a file; the number of the filter shown then
// (1 for the first) goes to *filterIndex.
int SaveFileDialog(const char* title, char* fileBuffer, i16 bufferSize, const char* filter, u16* filterIndex);

// Whether a file name matches a pattern list ("*.qpj;*.ini"): '*' any run,
// '?' any one character, without regard to ASCII case.
bool FileNameMatches(const char* name, const char* patterns);
