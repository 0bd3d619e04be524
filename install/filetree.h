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

#include <functional>
#include <string>
#include <vector>

#include "srclib/files/file.h"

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

// The folders of the path (all names count as folders) that are not there,
// outermost first.
std::vector<std::string> MissingFolders(const char* pPath);

// Makes the missing folders of the path together with the file pName in
// the deepest, so that they never stand without it: the first missing
// folder is made under its name with the part-file ending (one that a
// killed run left is removed first), the folders below it and the file,
// written by write (given the file's path), go in, and one rename that
// replaces nothing gives it its name. A kill leaves that part folder at
// most, which the next call takes over. With every folder there, write is
// given the file's final path. On failure nothing new stays.
ERR MakePathWithFile(const char* pPath, const char* pName, const std::function<ERR(const std::string&)>& write);
// Where MakePathWithFile puts the file inside the part folder while folders
// of the path are missing (what a killed call left there); empty when every
// folder is there.
std::string PartFolderFile(const char* pPath, const char* pName);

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
