// What one installation run has changed on the machine, in the order it was
// done, so that a run that ends early (the user quits, a step fails, a
// signal) can undo it newest first and leave the machine as it found it: the
// files, folders and links it made go, the files it wrote over whose old
// contents it kept (zuninst.ini, the product-path ini) get them back, and
// the uninstall entry gets its old values back or goes with the keys the run
// added above it. Only what this run made is noted, so what was there
// before stays. Files and folders go through the held folders of
// install/filetree.h, as the uninstaller's do.
//
// A file the copy replaces (the program files of an earlier installation
// in the same folder) is kept aside under a second name (AsidePath) until
// the run is whole, and takes its place again by one atomic replace when
// the run is undone; a run that completes removes what it kept aside.
// What cannot be put back is said by Undo's answer, never passed over: the
// run's last box then does not say the earlier installation is as it was.
//
// A kill leaves no chance to undo anything; for that the installer lists
// everything it will make in zuninst.ini before it makes it (the names
// files are kept aside under too).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "install/shortcut.h"
#include "srclib/core/object.h"
#include "srclib/core/types.h"

class CRunJournal {
public:
    CRunJournal();
    ~CRunJournal();
    CRunJournal(const CRunJournal&) = delete;
    CRunJournal& operator=(const CRunJournal&) = delete;

    // A folder or file (Windows paths) this run made where none was.
    void MadeFolder(const std::string& path);
    void MadeFile(const std::string& path);
    // The links of a shortcut this run made (removed as the uninstaller
    // removes them), whether the run made the folder of its group, and how
    // many of the group's folders (from the Programs folder down) were
    // there before it: those stay.
    void MadeShortcut(const TShortcut& sct, bool bMadeGroup, u32 nGroupKept = 0);
    // Before the run first writes over a file: its contents now (or that
    // there is none), to be put back. A file that cannot be read is left as
    // the run leaves it.
    void KeepFile(const std::string& path);
    // Before the run first writes the uninstall entry: the entry now.
    void KeepEntry(const std::string& key);
    // Before the copy puts a new file in the place of one that is there:
    // the old file is kept aside (a second name for it where the file
    // system has links, else a copy). ERR_NOERR, or why it could not be
    // kept (the file is then not replaced). A file kept before stays kept.
    ERR KeepAside(const std::string& path);
    // The name a file is kept aside under, beside it.
    static std::string AsidePath(const std::string& path);
    // The files kept aside so far, by their own names.
    std::vector<std::string> KeptAside() const;

    // Something this run changed that its undo could not put back.
    struct TNotUndone {
        std::string path;  // the file (Windows form), or the entry's key
        ERR err;           // why
    };
    // Undoes everything noted, newest first, and forgets it; what could not
    // be undone is answered (a folder that is not empty staying is no
    // failure: it holds what others put there).
    std::vector<TNotUndone> Undo();
    // The run completed: what it made stays, and what it kept aside goes.
    void Forget();
    bool Empty() const { return m_Steps.empty(); }

private:
    struct TStep;
    TStep& Add(int kind);
    bool Kept(int kind, const std::string& path) const;
    std::vector<std::unique_ptr<TStep>> m_Steps;
};

// Makes the folders of a path as MakePath does (install/filetree.h) and
// notes each one it made in the journal (none: not noted).
ERR MakePathNoted(const char* pPath, CRunJournal* pJournal);
