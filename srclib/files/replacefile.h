// Saving a file that takes the place of an older one.
//
// A save that truncates its target first loses the old file when it fails
// half-way (a full disk, a kill). Savers write the new file beside the old
// one and put it in its place in one step, so that at any moment one of the
// two is there whole.
#pragma once

#include <string>

#include "platform/remover.h"
#include "srclib/files/file.h"

// The one name a file is written under before it takes its place: the final
// name with this ending, the platform's own (its registry store and links
// are written so too). Savers and the installer's copies use it, so a part
// file that a kill left behind is known by its name alone: the next write of
// that file reuses (and so removes) it, and whoever removes the file removes
// it too.
inline constexpr const auto& FS_TEMP_SUFFIX = PLAT_TEMP_SUFFIX;
std::string FSTempPath(const char* pPath);

// Puts the whole file pNew (flushed and closed) in the place of pPath, as
// FSWriteReplacing does once it has written it. ERR_NOTIMPLEMENTED when the
// file system can neither replace nor rename; pNew stays on any failure.
ERR FSPutInPlace(const char* pNew, const char* pPath);

// Writes the whole new file into pFile; the file is flushed and closed by
// the caller.
using PFNFILEWRITER = ERR (*)(CFile* pFile, void* pArg);

// Opens FSTempPath(pPath) with wMode (which must create and truncate), lets
// pfnWrite fill it, flushes it and puts it in the place of pPath through the
// file system's atomic replace; file systems without one get renames that
// bring the old file back when the new one cannot take its place. A folder
// that takes no new files (ACCESSDENIED), or a file system that cannot
// rename, gets the file written in place: the new content is made whole in
// memory first, the file keeps its old bytes until the write is whole, and
// a write that fails part way (a full disk, a size limit) puts them back,
// so a failed save leaves the old file as it was there too. The new file is
// removed on failure. The error of the first step that failed; never
// ERR_NOERR for a file that could not be opened.
ERR FSWriteReplacing(const char* pPath, u16 wMode, PFNFILEWRITER pfnWrite, void* pArg);

// One file of a set that is saved together.
struct TFSNewFile {
    const char* pPath;
    u16 wMode;  // as for FSWriteReplacing
    PFNFILEWRITER pfnWrite;
    void* pArg;
};

// Saves files that belong together (a savegame and its picture): each is
// written beside its old file under FSTempPath's name, and only once every
// one of them is whole do they take their places, one after the other in
// the order given (the file whose presence says the set is there goes
// last). A write that fails removes every new file and leaves every old
// one, so no set is ever half new through a failed write; a kill between
// two of the renames leaves the files placed so far new and the others
// old. A file that cannot take its place ends the set there: the new files
// not yet placed are removed, and those placed before it take their old
// bytes back (each file that has others after it keeps them in memory
// before it is placed, and gets them back by the same write beside and
// replace; one that was not there goes again). As FSWriteReplacing, a file
// whose folder takes no new files, or whose file system cannot rename, is
// written in place, in its turn, once every file written beside its old
// one is whole; a failure anywhere in the set puts back the old bytes of
// every file written in place or renamed into place (and removes such a
// file that was not there before). The error of the first step that
// failed.
ERR FSWriteReplacingSet(const TFSNewFile* pFiles, u32 dwCount);

// Closes every open of the file about to be replaced.
using PFNLETGO = void (*)(void* pArg);

// The same for a file that the writer reads while it writes the new one (a
// working copy laid over it): a file held open cannot be replaced, so
// pfnLetGo closes it once the new file is whole, just before the new file
// takes its place. Such a file is never written in place, which would cut
// what the writer reads: where the file system can neither replace nor
// rename (or the folder takes no new files) the answer is that error and
// the old file stays. *pbLetGo tells whether pfnLetGo ran; when it did,
// pPath holds the new file on success and the old one, whole, on failure.
ERR FSWriteReplacingHeld(const char* pPath, u16 wMode, PFNFILEWRITER pfnWrite, PFNLETGO pfnLetGo, void* pArg,
                         BOOL* pbLetGo);
