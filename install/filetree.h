// Folder helpers of the installer and the uninstaller: creating the folders
// of a path, removing a whole folder tree, one file or one empty folder, and
// removing the folders that a deleted file leaves empty.
//
// Paths are Windows-form ("C:\Games\Product\"), either separator; MakePath
// goes through the file layer (g_pfn...), the removers through the
// platform's held folders (platform/remover.h) and take absolute paths
// only. The removers are the dangerous ones:
// their paths come from zuninst.ini, which anyone may have edited, and the
// folders may hold links that other programs made. So they
//   - never remove a drive's root (nor a path that names it with "." or
//     ".."; such names are refused whole),
//   - never walk into a symbolic link or through one: a link met inside a
//     tree is removed itself, a path whose folders pass through a link is
//     left alone, and a tree that is itself a link loses only the link;
//   - hold each folder open from the moment it is checked until the removal
//     below it, so a folder swapped for a link meanwhile is not followed.
#pragma once

#include <string>
#include <vector>

#include "srclib/file.h"

// Removes the file (or link) the path names. A folder there stays
// (ACCESSDENIED), and so does everything when a folder of the path is a
// link.
ERR DeleteHeldFile(const char* pPath);

// Removes the folder while it is empty (else it stays: an error). A drive
// root, or a path through a link, removes nothing.
ERR RemoveEmptyFolder(const char* pFolder);

// Creates every folder of the path below its drive (all names count as
// folders, so pass a folder), ignoring those that exist. The first failure
// of another kind is returned. pMade (may be null) gets each folder this
// call made, outermost first.
ERR MakePath(const char* pPath, std::vector<std::string>* pMade = nullptr);

// Deletes every file of the folder (those with the archive or normal
// attribute), every sub-folder likewise, then the folder itself. What cannot
// be deleted is skipped and the rest goes on; the result is the last
// failure, or ERR_NOERR when all went. A drive root, "." or ".." names, or a
// path through a link: BADPARAMS / ACCESSDENIED and nothing removed.
ERR DeleteTree(const char* pFolder);

// From the folder that holds pPath upward, removes each folder that is empty;
// the first one that is not stays with every folder above it, and folders
// already missing count as removed. Stops below the drive root, and removes
// nothing when a folder of the path is a link. With pStop (a folder that holds the path), that folder and every
// folder above it stay; a pStop that does not hold the path removes nothing
// (BADPARAMS).
ERR RemoveEmptyParents(const char* pPath, const char* pStop = nullptr);
