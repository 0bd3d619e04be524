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
// A kill leaves no chance to undo anything; for that the installer lists
// everything it will make in zuninst.ini before it makes it.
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
    // removes them), and whether the run made the folder of its group.
    void MadeShortcut(const TShortcut& sct, bool bMadeGroup);
    // Before the run first writes over a file: its contents now (or that
    // there is none), to be put back. A file that cannot be read is left as
    // the run leaves it.
    void KeepFile(const std::string& path);
    // Before the run first writes the uninstall entry: the entry now.
    void KeepEntry(const std::string& key);

    // Undoes everything noted, newest first, and forgets it. What cannot be
    // undone is passed over (a folder that is not empty stays).
    void Undo();
    // The run completed: what it made stays.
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
