// The [FS] section of the engine configuration as the game reads it, with
// relative folders counted from the program's folder. Input: a selector
// byte, then the configuration's text.
// - The selector's low two bits pick the program folder: none, C:\Game\,
//   C:\ or C:\Game\Deep\ (a drive of the target's own, whose C:\Game\ holds a
//   link that leads out of the drive to a file "out").
// - Every entry's argument names what FSMountPath says: a relative one is
//   the program folder's, taken apart as if that were the current folder;
//   any other stays as written. Whatever it resolves to lies inside the
//   drive's folder, links followed.
// - The section is mounted as the game mounts it; nothing reached through
//   the mounts is the file outside; unmounting it takes down nothing that
//   was mounted before, and the file layer ends with nothing left over.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/support.h"
#include "platform/hostpath.h"
#include "srclib/data/hashini.h"
#include "srclib/files/lzssfile.h"
#include "srclib/files/mount.h"
#include "srclib/files/winfile.h"

using fuzz::Check;

namespace {

struct Box {
    fuzz::SandboxDrive drive{"mbfuzzmount"};
    std::string realC;

    Box()
    {
        const std::string& c = drive.c;
        std::filesystem::create_directories(c + "/Game/Data");
        std::filesystem::create_directories(c + "/Game/Deep");
        std::ofstream(c + "/Game/Data/File.txt") << "in";
        std::ofstream(c + "/UPPER.TXT") << "up";
        std::ofstream(drive.top + "/secret.txt") << "out";
        std::filesystem::create_symlink("../../secret.txt", c + "/Game/out");
        std::filesystem::create_symlink("..", c + "/Game/up");
        char buf[PATH_MAX];
        Check(realpath(c.c_str(), buf) != nullptr);
        realC = buf;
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

// The program folder as the game has it: a drive record's path, ending in
// a backslash, and the same folder as a current folder.
struct Base {
    const char* text;
    TPathContext ctx;
};

Base PickBase(uint8_t sel)
{
    static const char* const texts[] = {nullptr, "C:\\Game\\", "C:\\", "C:\\Game\\Deep\\"};
    Base b{texts[sel & 3], {}};
    if (b.text) {
        b.ctx.cwd.drive = 'C';
        b.ctx.cwd.parts = PlatSplitNames(b.text).names;
    }
    return b;
}

void CheckArgument(const Base& base, const char* pArg)
{
    const std::string path = FSMountPath(base.text, pArg);
    const TPlatNames names = PlatSplitNames(pArg);
    const bool relative = base.text && !names.drive && !names.rooted;
    Check(path == (relative ? std::string(base.text) + pArg : std::string(pArg)));
    if (relative && *pArg) {
        // Counted from the program folder exactly as from a current folder
        // there, ".." stopping at the drive's root as it does anywhere.
        TPlatPath joined, fromBase;
        const uint32_t err = PlatSplitPath(path.c_str(), TPathContext{}, false, &joined);
        Check(PlatSplitPath(pArg, base.ctx, false, &fromBase) == err);
        if (err == PLATERR_NONE)
            Check(joined.drive == fromBase.drive && joined.parts == fromBase.parts);
    }
    TResolved r;
    if (PlatResolve(path.c_str(), PlatFind::Existing, &r) == PLATERR_NONE) {
        const Box& box = TheBox();
        Check(Under(r.host, box.drive.c));
        char real[PATH_MAX];
        if (realpath(r.host.c_str(), real))
            Check(Under(real, box.realC));
    }
}

// What a name reached through a mount reads: at most three bytes.
void CheckNotOutside(const std::string& path)
{
    std::unique_ptr<CFile> f(g_pfnFileOpen(path.c_str(), FM_READ | FM_SHAREREAD, nullptr));
    if (!f)
        return;
    char buf[3];
    u32 got = 0;
    f->Read(buf, sizeof buf, &got);
    Check(std::string(buf, got) != "out");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 16384)
        return 0;
    TheBox().drive.Use();
    const Base base = PickBase(data[0]);

    CHashIni ini(7, 31);
    {
        std::unique_ptr<CMemFile> f(fuzz::MemFileOf(data + 1, size - 1, static_cast<u32>(size - 1)));
        if (!f || ini.Read(f.get()) != ERR_NOERR)
            return 0;
    }
    std::vector<std::string> names;
    for (THashIniEntry* e = ini.GetFirstEntryOf("FS"); e; e = ini.GetNextEntry(e)) {
        const char* name = ini.GetEntryName(e);
        const char* value = ini.GetEntryValue(e);
        if (name && *name)
            names.push_back(name);
        const char* arg;
        for (const char* keyword : {"Pack", "HPFS", "Trans"})
            if (MatchKeyword(value ? value : "", keyword, &arg)) {
                CheckArgument(base, arg);
                break;
            }
    }

    // A small table, so that a long section also meets a full one.
    Check(FSInit(12) == ERR_NOERR && WinFSInit() == ERR_NOERR);
    std::vector<std::pair<const char*, CFileService*>> before;
    for (u16 i = 0; i < g_wCount; ++i)
        before.emplace_back(g_pFS[i].pPrefix, g_pFS[i].pService);
    LzssHookInstall();
    FSMountIni(&ini, "FS", base.text);
    LzssHookRemove();
    for (const std::string& name : names)
        for (const char* probe : {"secret.txt", "out\\secret.txt", "..\\secret.txt", "up\\..\\..\\secret.txt"})
            CheckNotOutside(name + probe);
    FSUnmountIni(&ini, "FS");
    for (const auto& [prefix, service] : before) {
        bool kept = false;
        for (u16 i = 0; i < g_wCount; ++i)
            kept = kept || (g_pFS[i].pPrefix == prefix && g_pFS[i].pService == service);
        Check(kept);
    }
    // Whatever the unmount did not take down goes with the table, as at the
    // game's end.
    WinFSDone();
    FSDone();
    return 0;
}
