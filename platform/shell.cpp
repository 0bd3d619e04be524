#include "platform/shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "platform/automation.h"
#include "platform/beneath.h"
#include "platform/hostfile.h"
#include "platform/process.h"
#include "platform/remover.h"
#include "platform/spawn.h"

namespace {

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v && v[0] == '/' ? std::string(v) : std::string();
}

std::string Trimmed(std::string dir)
{
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::string Home() { return Env("HOME"); }

// XDG_DESKTOP_DIR as user-dirs.dirs gives it: "$HOME/x" or an absolute path.
std::string DesktopFromUserDirs()
{
    std::string config = Env("XDG_CONFIG_HOME");
    if (config.empty() && !Home().empty())
        config = Home() + "/.config";
    if (config.empty())
        return std::string();
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DESKTOP_DIR=\"";
        if (line.compare(0, key.size(), key) != 0 || line.size() < key.size() + 1 || line.back() != '"')
            continue;
        std::string v = line.substr(key.size(), line.size() - key.size() - 1);
        if (v.compare(0, 6, "$HOME/") == 0 && !Home().empty())
            return Home() + v.substr(5);
        return v.size() > 1 && v[0] == '/' ? v : std::string();
    }
    return std::string();
}

std::string FolderPath(PlatShellFolder which, bool make, std::string* why)
{
    switch (which) {
    case PlatShellFolder::System: {
        if (std::string v = Env("PLAT_SYSDIR"); !v.empty())
            return Trimmed(v);
        std::string win = PlatWindowsFolder(why, make);
        return win.empty() ? win : win + "/SYSTEM";
    }
    case PlatShellFolder::Programs: {
        if (std::string v = Env("PLAT_PROGRAMS"); !v.empty())
            return Trimmed(v);
        if (std::string v = Env("XDG_DATA_HOME"); !v.empty())
            return Trimmed(v) + "/applications";
        if (!Home().empty())
            return Home() + "/.local/share/applications";
        break;
    }
    case PlatShellFolder::Desktop: {
        if (std::string v = Env("PLAT_DESKTOP"); !v.empty())
            return Trimmed(v);
        if (std::string v = DesktopFromUserDirs(); !v.empty())
            return Trimmed(v);
        if (!Home().empty())
            return Home() + "/Desktop";
        break;
    }
    }
    if (why)
        *why = "HOME is not set (or not absolute) and no variable names the folder";
    return std::string();
}

// A value of the string and localestring types: the escapes of the Desktop
// Entry rules, so no byte of the text changes the file's lines.
std::string EscapeValue(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case ' ': out += out.empty() ? "\\s" : " "; break;  // leading blanks would be dropped
        default: out += c;
        }
    }
    return out;
}

// One argument of the Exec line, always quoted: inside quotes '"', '`', '$'
// and '\' are escaped, and '%' is doubled so that no field code is seen.
std::string ExecArg(const std::string& arg)
{
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        if (c == '%')
            out += '%';
        out += c;
    }
    return out + "\"";
}

std::string FileUrl(const std::string& host) { return "file://" + PlatPercentEncode(host, "/-_.~"); }

// The host path of a Windows path; a missing last name is allowed.
bool HostOf(const std::string& win, std::string* host, bool* exists)
{
    TResolved r;
    if (PlatResolve(win.c_str(), PlatFind::NewLeaf, &r) != PLATERR_NONE)
        return false;
    *host = r.host.empty() ? std::string("/") : r.host;
    if (exists)
        *exists = r.exists;
    return true;
}

// The variables that make up the drive map a started program must see.
constexpr const char* kMapVariables[] = {"PLAT_DRIVES", "PLAT_WINDIR", "PLAT_SYSDIR", "PLAT_REGISTRY",
                                         "PLAT_PROGRAMS", "PLAT_DESKTOP"};

}  // namespace

namespace {

// Programs and Desktop are the user's folders, made here only when a link
// needs them. A removal leaves the machine as it was only when it removes
// what was made for it too, and nothing else: so the folder made keeps a
// note of how many folders of its path were made with it, and goes with
// them when the note is all it holds.
constexpr char kMadeNote[] = ".made-for-links";

bool NoteMade(PlatShellFolder which) { return which != PlatShellFolder::System; }

// How many folders of the path, counted from its end, are missing.
size_t MissingLevels(std::string dir)
{
    size_t n = 0;
    struct stat st;
    while (dir.size() > 1 && lstat(dir.c_str(), &st) != 0 && errno == ENOENT) {
        ++n;
        dir = PlatHostFolderOf(dir);
    }
    return n;
}

// The folder's entries; false when it cannot be listed.
bool Entries(const std::string& dir, std::vector<std::string>* names)
{
    CPlatHeldFolder held;
    return held.HoldHost(dir) == PLATERR_NONE && held.List(names) == PLATERR_NONE;
}

size_t ReadNote(const std::string& dir)
{
    size_t levels = 0;
    std::ifstream note(dir + "/" + kMadeNote);
    note >> levels;
    return levels;
}

// Removes the folder when its note is all it holds, and the folders made
// with it as they are left empty. One that still holds something gets the
// note of how many are left to go (Programs and Desktop may have been made
// with a folder they share, which goes with the last of them).
void RemoveMadeFolder(PlatShellFolder which)
{
    std::string dir = FolderPath(which, false, nullptr);
    size_t carry = 0;
    std::vector<std::string> names;
    while (dir.size() > 1 && Entries(dir, &names)) {
        size_t levels = carry;
        if (names == std::vector<std::string>{kMadeNote}) {
            levels = std::max(levels, ReadNote(dir));
            unlink((dir + "/" + kMadeNote).c_str());
        } else if (!names.empty() || carry == 0) {
            if (carry)
                PlatReplaceHostFile(dir + "/" + kMadeNote, std::to_string(carry) + "\n", 0644);
            return;
        }
        autoimpl::Change("rmdir", dir);
        if (levels == 0 || rmdir(dir.c_str()) != 0)
            return;
        carry = levels - 1;
        dir = PlatHostFolderOf(dir);
    }
}

}  // namespace

std::string PlatGetShellFolder(PlatShellFolder which, bool make, std::string* why)
{
    std::string dir = FolderPath(which, make, why);
    if (dir.empty() || !make)
        return dir;
    const size_t missing = NoteMade(which) ? MissingLevels(dir) : 0;
    if (!PlatMakeFolders(dir)) {
        if (why)
            *why = "cannot make the folder " + dir;
        return std::string();
    }
    // A kill before the note leaves a folder like the user's own, which the
    // desktop's own tools make as well.
    if (missing)
        PlatReplaceHostFile(dir + "/" + kMadeNote, std::to_string(missing) + "\n", 0644);
    return dir;
}

uint32_t PlatLinkText(const TPlatLink& link, std::string* text)
{
    std::string target;
    bool exists = false;
    if (link.name.empty())
        return PLATERR_INVALID_NAME;
    if (!HostOf(link.target, &target, &exists))
        return PLATERR_PATH_NOT_FOUND;
    struct stat st;
    bool program = exists && stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111);

    std::string out = "[Desktop Entry]\n";
    out += program ? "Type=Application\n" : "Type=Link\n";
    out += "Name=" + EscapeValue(link.name) + "\n";
    if (!link.comment.empty())
        out += "Comment=" + EscapeValue(link.comment) + "\n";
    if (program) {
        std::string exec;
        if (std::getenv("PLAT_DRIVES")) {
            // env takes every leading NAME=value as a variable, the program's
            // path included: such a path cannot follow the map.
            if (target.find('=') != std::string::npos)
                return PLATERR_INVALID_NAME;
            exec = "env";
            for (const char* name : kMapVariables)
                if (const char* v = std::getenv(name))
                    exec += " " + ExecArg(std::string(name) + "=" + v);
            exec += " ";
        }
        exec += ExecArg(target);
        for (const std::string& arg : PlatSplitArguments(link.arguments))
            exec += " " + ExecArg(arg);
        out += "Exec=" + EscapeValue(exec) + "\n";
        // Without a working folder a program starts in its own: a launcher
        // is started from anyone's folder, and the programs of an
        // installation look for their files beside them.
        std::string dir = target.substr(0, target.rfind('/'));
        if (dir.empty())
            dir = "/";
        if (!link.workDir.empty() && !HostOf(link.workDir, &dir, nullptr))
            return PLATERR_PATH_NOT_FOUND;
        out += "Path=" + EscapeValue(dir) + "\n";
    } else {
        out += "URL=" + FileUrl(target) + "\n";
    }
    if (!link.icon.empty()) {
        std::string icon;
        if (!HostOf(link.icon, &icon, nullptr))
            return PLATERR_PATH_NOT_FOUND;
        out += "Icon=" + EscapeValue(icon) + "\n";
    }
    *text = out;
    return PLATERR_NONE;
}

namespace {

// The shell folder held (made first when make), and the group's folders
// below it held after it.
uint32_t HoldShellFolder(PlatShellFolder which, bool make, const std::string& group, CPlatHeldFolder* out)
{
    std::string host = PlatGetShellFolder(which, make);
    if (host.empty())
        return PLATERR_PATH_NOT_FOUND;
    CPlatHeldFolder top;
    if (uint32_t err = top.HoldHost(host))
        return err;
    const std::vector<std::string> names = PlatSplitNames(group.c_str()).names;
    if (names.empty()) {
        *out = std::move(top);
        return PLATERR_NONE;
    }
    return out->HoldBelow(top, names);
}

}  // namespace

uint32_t PlatMakeShellGroup(const std::string& group)
{
    CPlatHeldFolder cur;
    if (uint32_t err = HoldShellFolder(PlatShellFolder::Programs, true, std::string(), &cur))
        return err;
    uint32_t last = PLATERR_ALREADY_EXISTS;
    for (const auto& name : PlatSplitNames(group.c_str()).names) {
        last = cur.MakeFolder(name);
        if (last != PLATERR_NONE && last != PLATERR_ALREADY_EXISTS)
            return last;
        CPlatHeldFolder next;
        if (uint32_t err = next.HoldBelow(cur, {name}))
            return err;
        cur = std::move(next);
    }
    return last;
}

size_t PlatShellGroupFoldersThere(const std::string& group)
{
    const std::vector<std::string> names = PlatSplitNames(group.c_str()).names;
    std::string host = PlatGetShellFolder(PlatShellFolder::Programs, false);
    CPlatHeldFolder top, folder;
    if (names.empty() || host.empty() || top.HoldHost(host) != PLATERR_NONE ||
        folder.HoldBelow(top, names, true) != PLATERR_NONE)
        return 0;
    return folder.Depth();
}

bool PlatRemoveShellGroup(const std::string& group, bool parents, size_t keep)
{
    CPlatHeldFolder folder;
    if (PlatSplitNames(group.c_str()).names.empty() ||
        HoldShellFolder(PlatShellFolder::Programs, false, group, &folder) != PLATERR_NONE)
        return false;
    const size_t depth = folder.Depth();
    folder.RemoveEmptyUp(parents ? std::min(keep, depth) : depth - 1);
    const bool removed = folder.Depth() < depth;
    folder.Release();
    if (parents)
        RemoveMadeFolder(PlatShellFolder::Programs);
    return removed;
}

uint32_t PlatCreateShellLink(PlatShellFolder where, const std::string& group, const std::string& file,
                             const TPlatLink& link, bool executable)
{
    std::string text;
    if (uint32_t err = PlatLinkText(link, &text))
        return err;
    const bool desktop = where == PlatShellFolder::Desktop;
    CPlatHeldFolder folder;
    if (uint32_t err = HoldShellFolder(where, desktop, desktop ? std::string() : group, &folder))
        return err;
    autoimpl::Change("link", folder.Path() + "/" + file);
    return folder.ReplaceFile(file, text, executable ? 0755 : 0644);
}

uint32_t PlatDeleteShellLink(PlatShellFolder where, const std::string& group, const std::string& file)
{
    CPlatHeldFolder folder;
    const bool desktop = where == PlatShellFolder::Desktop;
    if (uint32_t err = HoldShellFolder(where, false, desktop ? std::string() : group, &folder))
        return err;
    // A link a kill cut short, under its temporary name, goes with it.
    const uint32_t err = folder.RemoveFile(file);
    folder.Release();
    if (desktop)
        RemoveMadeFolder(PlatShellFolder::Desktop);
    return err;
}

uint32_t PlatListShellGroups(std::vector<std::string>* names)
{
    names->clear();
    CPlatHeldFolder programs;
    uint32_t err = HoldShellFolder(PlatShellFolder::Programs, false, std::string(), &programs);
    if (err != PLATERR_NONE)
        return err == PLATERR_PATH_NOT_FOUND || err == PLATERR_FILE_NOT_FOUND ? PLATERR_NONE : err;
    std::vector<std::string> all;
    if ((err = programs.List(&all)) != PLATERR_NONE)
        return err;
    for (auto& n : all) {
        struct stat st;
        if (n[0] != '.' && fstatat(programs.Fd(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
            (st.st_mode & 0222))
            names->push_back(std::move(n));
    }
    return PLATERR_NONE;
}

void PlatTouchPrograms()
{
    CPlatHeldFolder programs;
    if (HoldShellFolder(PlatShellFolder::Programs, false, std::string(), &programs) != PLATERR_NONE)
        return;
    for (int n = 1; n < 100000; ++n) {
        const std::string name = "d" + std::to_string(n);
        uint32_t err = programs.MakeFolder(name);
        if (err == PLATERR_NONE) {
            programs.RemoveTree(name);
            return;
        }
        if (err != PLATERR_ALREADY_EXISTS)
            return;
    }
}
