// Removing files and folders through descriptors held from the check to the
// last removal, so nothing swapped in meanwhile is ever followed.
//
// The paths a remover is given come from outside (an uninstall list anyone
// may edit, a tree others write into), and between the check of a path and
// its removal minutes may pass while a question waits for the user. A
// removal that resolves its path again at the end would follow a folder
// swapped for a link in that time. So the folder a removal works in is
// held: every folder from the drive's folder down is entered with
// openat(O_DIRECTORY | O_NOFOLLOW) under the name the resolver picks
// (PlatFindNameAt: the exact spelling, else the smallest equal without
// regard to ASCII case) and kept open. Below it the walk goes on the same
// way, and an entry is removed with unlinkat relative to the folder held at
// that moment. A link is removed as the link; no walk ever passes through
// one, even one that leads inside the drive. Removing never creates a folder.
//
// The installer, the uninstaller and the platform's own removers (links and
// program groups) all remove through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What an entry of a folder is, its last name not followed.
enum class PlatEntry { None, File, Folder, Link, Other };

class CPlatHeldFolder {
public:
    CPlatHeldFolder() = default;
    CPlatHeldFolder(const CPlatHeldFolder&) = delete;
    CPlatHeldFolder& operator=(const CPlatHeldFolder&) = delete;
    CPlatHeldFolder(CPlatHeldFolder&& other) noexcept;
    CPlatHeldFolder& operator=(CPlatHeldFolder&& other) noexcept;
    ~CPlatHeldFolder() { Release(); }

    // Holds the folder a Windows-form path names. Every name below the
    // drive's folder must be a real folder: a link anywhere on the way is
    // PLATERR_ACCESS_DENIED, a file PLATERR_PATH_NOT_FOUND, a missing folder
    // PLATERR_PATH_NOT_FOUND (with deepest, the deepest folder of the path
    // that exists is held instead and the call succeeds; Depth tells how far
    // it came). A drive of type cdrom is PLATERR_WRITE_PROTECT: nothing on a
    // disc is removed. Lexical errors are those of PlatSplitPath; "." and
    // ".." are applied as the file service applies them.
    uint32_t Hold(const char* path, bool deepest = false);
    // Holds a host folder outside the drive map (the shell's Programs and
    // Desktop folders): the folder is opened as the configuration names it,
    // its last name not through a link. It counts as depth 0: nothing above
    // it is ever removed.
    uint32_t HoldHost(const std::string& hostFolder);
    // Holds base's folder and the folders names below it, entered as Hold
    // enters them (a copy: base stays held as it was). With deepest, as
    // for Hold.
    uint32_t HoldBelow(const CPlatHeldFolder& base, const std::vector<std::string>& names, bool deepest = false);
    void Release();

    bool IsHeld() const { return !m_fds.empty(); }
    // The held folder's descriptor (O_PATH: for the *at calls).
    int Fd() const { return m_fds.empty() ? -1 : m_fds.back(); }
    // Names held below the drive's folder (or below the host folder).
    size_t Depth() const { return m_names.size(); }
    // Those names as they are spelled on disk.
    const std::vector<std::string>& Names() const { return m_names; }
    // The Windows form of the held folder ("C:\Games\Prod"), or its host path.
    std::string Path() const;

    // What the entry called name (by the resolver's rule) is; *real gets its
    // name on disk. None when there is no such entry or nothing is held.
    PlatEntry Look(const std::string& name, std::string* real = nullptr) const;
    // The names of the entries in the held folder ("." and ".." left out),
    // in the order the folder gives them.
    uint32_t List(std::vector<std::string>* names) const;

    // Makes the folder called name in the held folder (PLATERR_ALREADY_EXISTS
    // when an entry of that name, by the resolver's rule, is there). For
    // the makers of links and groups; the removers never make a folder.
    uint32_t MakeFolder(const std::string& name);

    // Removes the file or link called name in the held folder, together
    // with the part file that a killed write of it left beside it (name and
    // PLAT_TEMP_SUFFIX; one open anywhere is another writer's, at work, and
    // stays). Errors are the file's: PLATERR_FILE_NOT_FOUND when there is
    // none, PLATERR_ACCESS_DENIED for a folder (or what the system refuses),
    // PLATERR_SHARING_VIOLATION when the file is open anywhere.
    uint32_t RemoveFile(const std::string& name);
    // Removes the entry called name whatever it is: a file or link as
    // RemoveFile does, a folder with everything in it (regular files and
    // links; what is neither stays, and so does its folder). Goes on past
    // what cannot be removed; the result is the last failure.
    uint32_t RemoveTree(const std::string& name);
    // Everything in the held folder, as RemoveTree removes each entry; the
    // folder itself stays.
    uint32_t RemoveContents();
    // Writes data as the file called name (spelled as given) in the held
    // folder, as PlatReplaceFileAt writes it.
    uint32_t ReplaceFile(const std::string& name, const std::string& data, unsigned mode);

    // From the held folder upward, removes each folder that is empty,
    // keeping the first keep names (at least the drive's folder, or the
    // host folder, always stays). Stops at the first folder that is not
    // empty (PLATERR_DIR_NOT_EMPTY). Afterwards the deepest folder that
    // stays is held.
    uint32_t RemoveEmptyUp(size_t keep);

private:
    // The name as on disk of the entry called name, by the resolver's rule.
    uint32_t Find(const std::string& name, std::string* real) const;
    // RemoveTree (tree) or RemoveFile.
    uint32_t Remove(const std::string& name, bool tree);
    uint32_t Enter(const std::string& name, bool deepest, bool* stopped);
    // Enters each name in turn (with deepest, up to the first missing one);
    // on failure nothing stays held.
    uint32_t EnterAll(const std::vector<std::string>& names, bool deepest);

    std::vector<int> m_fds;  // the drive's (or host) folder first, then one per name
    std::vector<std::string> m_names;
    std::string m_base;  // "C:" or the host folder
    bool m_host = false;
};

// The ending of the one name a file is written under before it takes the
// place of the file: the platform's own writers and the library's savers and
// copies (FSTempPath) use it alike, so a part file that a kill left behind
// is known by its name alone, and RemoveFile removes it with the file.
inline constexpr char PLAT_TEMP_SUFFIX[] = ".new~";

// Writes data as the file called name in the folder dirFd by one atomic
// replace, so that at any moment the old file or the new one is there whole:
// a temporary "<name>.new~" is made beside it exclusively (O_CREAT |
// O_EXCL | O_NOFOLLOW, after a stale one that a kill left or a link planted
// there was removed as itself), written, synced and renamed over name, and
// removed when any step fails. mode: the new file's permission bits. A folder at
// name is PLATERR_ACCESS_DENIED. The platform's own stores and the shell's
// links are written this way.
uint32_t PlatReplaceFileAt(int dirFd, const std::string& name, const std::string& data, unsigned mode);
// Writes data as a new file called name in dirFd the same way, but never
// over another file: the part file takes the name only while none is there
// (one rename that does not replace), so PLATERR_FILE_EXISTS, with nothing
// written, where something has the name, before or meanwhile. A kill leaves
// at most the part file, which the next write of that name takes over.
uint32_t PlatWriteNewFileAt(int dirFd, const std::string& name, const std::string& data, unsigned mode);
// The same as PlatReplaceFileAt for a host path: its folder (reached as the
// host reaches it) is opened for the write.
uint32_t PlatReplaceHostFile(const std::string& hostPath, const std::string& data, unsigned mode);
