// The drive table and path resolution on a real sandbox. Input: a selector
// byte, then text up to the first NUL.
// - Selector bit 7: the text is a PLAT_DRIVES value. It is read whole or
//   refused whole with an error naming the entry; every drive it gives has
//   one letter and a normalised absolute folder.
// - Otherwise the text is a path, resolved (bit 0: as a new name) on a
//   sandbox whose C: holds folders, files and links into and out of it, and
//   whose D: is a folder inside C:. Whatever resolves lies inside a drive's
//   folder and, links followed, inside the sandbox's drives; the path and its
//   full Windows form resolve alike; and what opens is a regular file inside.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/support.h"
#include "platform/hostfile.h"

using fuzz::Check;

namespace {

struct Box {
    fuzz::SandboxDrive drive{"mbfuzzdrive"};
    std::string realC;

    Box()
    {
        const std::string& c = drive.c;
        std::filesystem::create_directories(c + "/Game/Data");
        std::ofstream(c + "/Game/Data/File.txt") << "in";
        std::ofstream(c + "/UPPER.TXT") << "up";
        std::ofstream(drive.top + "/secret.txt") << "out";
        std::filesystem::create_symlink("../../secret.txt", c + "/Game/out");
        std::filesystem::create_symlink(drive.top + "/secret.txt", c + "/Game/abs");
        std::filesystem::create_symlink("Data", c + "/Game/in");
        std::filesystem::create_symlink("..", c + "/Game/up");
        mkfifo((c + "/Game/pipe").c_str(), 0600);
        drive.table += ";D=" + c + "/Game:cdrom";
        drive.Use();
        char buf[PATH_MAX];
        Check(realpath(c.c_str(), buf) != nullptr);
        realC = buf;
        Check(chdir((c + "/Game").c_str()) == 0);
    }
};

Box& TheBox()
{
    static Box box;
    return box;
}

bool Under(const std::string& path, std::string_view root)
{
    return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

bool Normalised(const std::string& root)
{
    if (root.empty())
        return true;  // the host's root
    if (root[0] != '/' || root.back() == '/')
        return false;
    std::string s = root + "/";
    return s.find("//") == std::string::npos && s.find("/./") == std::string::npos &&
           s.find("/../") == std::string::npos;
}

void CheckTable(const std::string& text)
{
    setenv("PLAT_DRIVES", text.c_str(), 1);
    PlatReloadDrives();
    std::vector<TPlatDrive> drives = PlatGetDrives();
    std::string err = PlatDriveTableError();
    if (!text.empty()) {
        if (!err.empty()) {
            Check(drives.empty());
            Check(err.rfind("PLAT_DRIVES entry \"", 0) == 0);
        }
        bool seen[26] = {};
        for (const auto& d : drives) {
            Check(d.letter >= 'A' && d.letter <= 'Z' && !seen[d.letter - 'A']);
            seen[d.letter - 'A'] = true;
            Check(Normalised(d.root));
        }
    }
    TheBox().drive.Use();
}

void CheckPath(const std::string& text, PlatFind how, bool open)
{
    const Box& box = TheBox();
    TResolved r;
    uint32_t err = PlatResolve(text.c_str(), how, &r);
    if (err == PLATERR_NONE) {
        Check(Under(r.host, box.drive.c));
        Check(!r.root.host.empty() && Under(r.host, r.root.host));
        char real[PATH_MAX];
        if (r.exists && realpath(r.host.c_str(), real))
            Check(Under(real, box.realC));
    }
    std::string full;
    if (PlatGetFullPath(text.c_str(), &full) == PLATERR_NONE) {
        TResolved again;
        Check(PlatResolve(full.c_str(), how, &again) == err);
        if (err == PLATERR_NONE)
            Check(again.host == r.host && again.exists == r.exists);
    }
    if (open && err == PLATERR_NONE && r.exists) {
        PLATFILE f = PlatCreateFile(text.c_str(), PLAT_ACCESS_READ, PLAT_SHARE_READ, PLAT_OPEN_EXISTING, PLAT_HINT_NONE);
        if (f != PLATFILE_INVALID) {
            struct stat st;
            Check(fstat(f, &st) == 0 && S_ISREG(st.st_mode));
            char buf[4];
            uint32_t got = 0;
            Check(PlatReadFile(f, buf, sizeof(buf), &got));
            Check(std::string(buf, got) != "out");  // never the file outside
            PlatCloseFile(f);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 8192)
        return 0;
    TheBox();
    const uint8_t sel = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text = text.c_str();  // up to the first NUL, as a C caller would pass it
    if (sel & 0x80)
        CheckTable(text);
    else
        CheckPath(text, (sel & 1) ? PlatFind::NewLeaf : PlatFind::Existing, (sel & 2) != 0);
    return 0;
}
