#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/automation.h"
#include "platform/process.h"
#include "platform/remover.h"

namespace {

constexpr char kHeader[] = "MBREG 1\n";
constexpr const char* kRoots[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT", "HKEY_USERS"};

struct TKey {
    std::string path;  // as first spelled
    TPlatRegValues values;
};
using TStore = std::vector<TKey>;

bool SameName(const std::string& a, const std::string& b) { return a.size() == b.size() && PlatFold(a) == PlatFold(b); }

// Splits a key path into its names; the first must be a root (spelled as the
// root is), no name may be empty or too long.
bool SplitKey(const std::string& key, std::vector<std::string>* names)
{
    names->clear();
    size_t start = 0;
    for (;;) {
        size_t sep = key.find('\\', start);
        std::string name = key.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
        if (name.empty() || name.size() > PLAT_REG_KEYNAME_MAX || name.find('\0') != std::string::npos)
            return false;
        names->push_back(name);
        if (sep == std::string::npos)
            break;
        start = sep + 1;
    }
    for (const char* root : kRoots)
        if (SameName((*names)[0], root)) {
            (*names)[0] = root;
            return true;
        }
    return false;
}

std::string JoinKey(const std::vector<std::string>& names, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += (i ? "\\" : "") + names[i];
    return out;
}

TKey* FindKey(TStore& store, const std::string& path)
{
    for (auto& k : store)
        if (SameName(k.path, path))
            return &k;
    return nullptr;
}

// A decimal count ended by ':' or '\n' (the terminator is consumed).
bool ReadCount(const std::string& s, size_t* pos, char end, size_t* out)
{
    size_t v = 0, p = *pos, digits = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
        if (v > s.size())
            return false;  // longer than anything the store can hold
        v = v * 10 + static_cast<size_t>(s[p++] - '0');
        ++digits;
    }
    if (digits == 0 || p >= s.size() || s[p] != end)
        return false;
    *pos = p + 1;
    *out = v;
    return true;
}

bool ReadCounted(const std::string& s, size_t* pos, std::string* out)
{
    size_t len = 0;
    if (!ReadCount(s, pos, ':', &len) || len > s.size() - *pos)
        return false;
    *out = s.substr(*pos, len);
    *pos += len;
    return out->find('\0') == std::string::npos;
}

bool Parse(const std::string& s, TStore* store)
{
    store->clear();
    size_t pos = sizeof(kHeader) - 1;
    if (s.compare(0, pos, kHeader) != 0)
        return false;
    size_t records = 0;
    std::vector<std::string> names;
    for (;;) {
        if (pos >= s.size())
            return false;  // cut short before the end record
        char kind = s[pos++];
        if (kind == 'E') {
            size_t count = 0;
            return ReadCount(s, &pos, '\n', &count) && count == records && pos == s.size();
        }
        if (kind == 'K') {
            TKey k;
            if (!ReadCounted(s, &pos, &k.path) || !SplitKey(k.path, &names) || JoinKey(names, names.size()) != k.path)
                return false;
            if (FindKey(*store, k.path) || (names.size() > 1 && !FindKey(*store, JoinKey(names, names.size() - 1))))
                return false;
            store->push_back(std::move(k));
        } else if (kind == 'V') {
            std::string name, text;
            if (store->empty() || !ReadCounted(s, &pos, &name) || !ReadCounted(s, &pos, &text))
                return false;
            if (name.size() > PLAT_REG_VALUENAME_MAX)
                return false;
            for (const auto& v : store->back().values)
                if (SameName(v.first, name))
                    return false;
            store->back().values.emplace_back(std::move(name), std::move(text));
        } else {
            return false;
        }
        if (pos >= s.size() || s[pos++] != '\n')
            return false;
        ++records;
    }
}

std::string Format(const TStore& store)
{
    std::string out = kHeader;
    size_t records = 0;
    auto counted = [&out](const std::string& t) { out += std::to_string(t.size()) + ":" + t; };
    for (const auto& k : store) {
        out += "K";
        counted(k.path);
        out += "\n";
        ++records;
        for (const auto& v : k.values) {
            out += "V";
            counted(v.first);
            counted(v.second);
            out += "\n";
            ++records;
        }
    }
    return out + "E" + std::to_string(records) + "\n";
}

// The store under its lock for the life of the object.
class TLocked {
public:
    explicit TLocked(bool exclusive) : exclusive_(exclusive)
    {
        std::string why;
        path_ = PlatRegistryStore(&why);
        if (path_.empty()) {
            err_ = PLATERR_PATH_NOT_FOUND;
            return;
        }
        // A registry without a store is empty: reading it makes nothing (no
        // folder, no lock file), so a removal that took the last key stays
        // without trace. A writer's new store meanwhile came after this read.
        struct stat st;
        if (!exclusive && lstat(path_.c_str(), &st) != 0 && errno == ENOENT)
            return;
        if (!PlatMakeFolders(PlatHostFolderOf(path_))) {
            err_ = PlatErrorFromErrno(errno);
            return;
        }
        // A writer that empties the store removes the lock file while it
        // holds it; a lock taken on that file meanwhile guards nothing, so
        // the lock counts only on the file that still bears the name.
        for (;;) {
            lock_ = open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (lock_ < 0) {
                err_ = PlatErrorFromErrno(errno);
                return;
            }
            while (flock(lock_, exclusive ? LOCK_EX : LOCK_SH) != 0)
                if (errno != EINTR) {
                    err_ = PlatErrorFromErrno(errno);
                    return;
                }
            struct stat held, named;
            if (fstat(lock_, &held) == 0 && stat(LockPath().c_str(), &named) == 0 && held.st_dev == named.st_dev &&
                held.st_ino == named.st_ino)
                break;
            close(lock_);
        }
        err_ = Load();
    }
    ~TLocked()
    {
        if (lock_ < 0)
            return;
        // A writer that finds no store and leaves none (a removal of what a
        // killed run removed already) leaves no lock either: the file and
        // its folder go as a Save that empties the store takes them.
        struct stat st;
        if (exclusive_ && lstat(path_.c_str(), &st) != 0 && errno == ENOENT)
            RemoveLockAndFolder();
        close(lock_);  // drops the lock
    }
    TLocked(const TLocked&) = delete;
    TLocked& operator=(const TLocked&) = delete;

    uint32_t Error() const { return err_; }
    TStore& Store() { return store_; }

    uint32_t Save()
    {
        autoimpl::Change("registry", path_);
        // The roots are always there: a store of roots without values is empty.
        if (!std::all_of(store_.begin(), store_.end(), [](const TKey& k) {
                return k.values.empty() && k.path.find('\\') == std::string::npos;
            }))
            return PlatReplaceHostFile(path_, Format(store_), 0600);
        // An empty registry is no store: the file, its lock and the
        // product's own folder the default place made for them go, so a
        // removal that took the last key leaves the disk as it was.
        if (unlink(path_.c_str()) != 0 && errno != ENOENT)
            return PlatErrorFromErrno(errno);
        RemoveLockAndFolder();
        return PLATERR_NONE;
    }

private:
    void RemoveLockAndFolder()
    {
        // Only the lock file this writer holds: one another writer made
        // after it was removed is that writer's.
        struct stat held, named;
        if (fstat(lock_, &held) != 0 || stat(LockPath().c_str(), &named) != 0 || held.st_dev != named.st_dev ||
            held.st_ino != named.st_ino)
            return;
        unlink(LockPath().c_str());
        if (!std::getenv("PLAT_REGISTRY"))
            rmdir(PlatHostFolderOf(path_).c_str());  // only while empty
    }

    std::string LockPath() const { return path_ + ".lock"; }

    uint32_t Load()
    {
        int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return errno == ENOENT ? PLATERR_NONE : (errno == ELOOP ? Damaged() : PlatErrorFromErrno(errno));
        struct stat st;
        std::string text;
        bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        char buf[65536];
        while (ok) {
            ssize_t n = read(fd, buf, sizeof(buf));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                ok = false;
            if (n <= 0)
                break;
            text.append(buf, static_cast<size_t>(n));
        }
        int e = errno;
        close(fd);
        if (!ok)
            return S_ISREG(st.st_mode) ? PlatErrorFromErrno(e) : Damaged();
        return Parse(text, &store_) ? PLATERR_NONE : Damaged();
    }

    // Said where the user sees it: every change of the store fails until a
    // person mends or moves the file, and the callers' messages cannot name
    // the file.
    uint32_t Damaged() const
    {
        std::fprintf(stderr, "The registry store %s is damaged: it is left as it is and nothing is written to it.\n",
                     path_.c_str());
        return PLATERR_BADDB;
    }

    std::string path_;
    bool exclusive_ = false;
    int lock_ = -1;
    uint32_t err_ = PLATERR_NONE;
    TStore store_;
};

uint32_t CheckKey(const char* key, std::vector<std::string>* names)
{
    return key && SplitKey(key, names) ? PLATERR_NONE : PLATERR_INVALID_NAME;
}

// Runs fn (store, the key's names) on the store under the shared lock.
template <class Fn>
uint32_t Reading(const char* key, Fn fn)
{
    std::vector<std::string> names;
    if (uint32_t err = CheckKey(key, &names))
        return err;
    TLocked reg(false);
    if (reg.Error())
        return reg.Error();
    return fn(reg.Store(), names);
}

}  // namespace

std::string PlatRegistryStore(std::string* why)
{
    if (const char* v = std::getenv("PLAT_REGISTRY"); v && v[0] == '/')
        return v;
    std::string base;
    if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && c[0] == '/')
        base = c;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        base = std::string(home) + "/.config";
    if (base.empty()) {
        if (why)
            *why = "neither PLAT_REGISTRY, XDG_CONFIG_HOME nor HOME names an absolute folder for the registry";
        return base;
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/" + PLAT_PRODUCT + "/registry";
}

uint32_t PlatRegSetValues(const char* key, const TPlatRegValues& values)
{
    std::vector<std::string> names;
    if (uint32_t err = CheckKey(key, &names))
        return err;
    for (const auto& v : values)
        if (v.first.size() > PLAT_REG_VALUENAME_MAX || v.first.find('\0') != std::string::npos ||
            v.second.find('\0') != std::string::npos)
            return PLATERR_INVALID_NAME;
    TLocked reg(true);
    if (reg.Error())
        return reg.Error();
    TStore& store = reg.Store();
    TKey* k = nullptr;
    for (size_t n = 1; n <= names.size(); ++n) {
        std::string path = JoinKey(names, n);
        k = FindKey(store, path);
        if (!k) {
            // Below its parent's last subkey, so a key and its subkeys stay together.
            size_t at = store.size();
            if (n > 1) {
                std::string parent = PlatFold(JoinKey(names, n - 1)) + "\\";
                for (size_t i = 0; i < store.size(); ++i)
                    if (PlatFold(store[i].path) == parent.substr(0, parent.size() - 1) ||
                        PlatFold(store[i].path).compare(0, parent.size(), parent) == 0)
                        at = i + 1;
            }
            store.insert(store.begin() + static_cast<std::ptrdiff_t>(at), TKey{path, {}});
            k = &store[at];
        }
    }
    for (const auto& v : values) {
        bool replaced = false;
        for (auto& old : k->values)
            if (SameName(old.first, v.first)) {
                old.second = v.second;
                replaced = true;
            }
        if (!replaced)
            k->values.push_back(v);
    }
    return reg.Save();
}

uint32_t PlatRegCreateKey(const char* key) { return PlatRegSetValues(key, {}); }

uint32_t PlatRegGetValue(const char* key, const char* name, std::string* out)
{
    TPlatRegValues values;
    if (uint32_t err = PlatRegListValues(key, &values))
        return err;
    for (const auto& v : values)
        if (SameName(v.first, name ? name : "")) {
            *out = v.second;
            return PLATERR_NONE;
        }
    return PLATERR_FILE_NOT_FOUND;
}

uint32_t PlatRegListValues(const char* key, TPlatRegValues* out)
{
    return Reading(key, [out](TStore& store, const std::vector<std::string>& names) {
        TKey* k = FindKey(store, JoinKey(names, names.size()));
        if (!k)
            return uint32_t{PLATERR_FILE_NOT_FOUND};
        *out = k->values;
        return uint32_t{PLATERR_NONE};
    });
}

uint32_t PlatRegListSubkeys(const char* key, std::vector<std::string>* out)
{
    return Reading(key, [out](TStore& store, const std::vector<std::string>& names) {
        std::string path = JoinKey(names, names.size());
        out->clear();
        bool found = names.size() == 1;  // a root is always there
        std::vector<std::string> sub;
        for (const auto& k : store) {
            if (SameName(k.path, path))
                found = true;
            else if (SplitKey(k.path, &sub) && sub.size() == names.size() + 1 &&
                     SameName(JoinKey(sub, names.size()), path))
                out->push_back(sub.back());
        }
        return uint32_t{found ? PLATERR_NONE : PLATERR_FILE_NOT_FOUND};
    });
}

uint32_t PlatRegDeleteKey(const char* key, bool emptyParents)
{
    std::vector<std::string> names;
    if (uint32_t err = CheckKey(key, &names))
        return err;
    if (names.size() == 1)
        return PLATERR_ACCESS_DENIED;
    TLocked reg(true);
    if (reg.Error())
        return reg.Error();
    std::string folded = PlatFold(JoinKey(names, names.size()));
    TStore& store = reg.Store();
    size_t before = store.size();
    std::erase_if(store, [&](const TKey& k) {
        std::string f = PlatFold(k.path);
        return f == folded || f.compare(0, folded.size() + 1, folded + "\\") == 0;
    });
    if (store.size() == before)
        return PLATERR_FILE_NOT_FOUND;
    // Each key above that holds nothing now goes too, the root's children
    // included (a root is always there).
    for (size_t n = names.size() - 1; emptyParents && n > 1; --n) {
        const std::string parent = PlatFold(JoinKey(names, n));
        bool empty = true;
        for (const auto& k : store) {
            const std::string f = PlatFold(k.path);
            if ((f == parent && !k.values.empty()) || f.compare(0, parent.size() + 1, parent + "\\") == 0)
                empty = false;
        }
        if (!empty)
            break;
        std::erase_if(store, [&](const TKey& k) { return PlatFold(k.path) == parent; });
    }
    return reg.Save();
}
