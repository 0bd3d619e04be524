// Packs files into paged LZSS files and unpacks them, for fixtures (a packed
// install.ini or zuninst.ini) and for looking into what the installer wrote.
//
//   lzsspage pack OUT IN      stores the file IN as the paged LZSS file OUT
//   lzsspage unpack OUT IN    writes the contents of the paged LZSS file IN
//
// Paths are host paths. Packing uses the parameters every user of the format
// in this system uses (32,768-byte pages, a table of 128 entries, codec 0xC4)
// and reads the result back before it reports success.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "install/pagedlzss.h"
#include "platform/hostpath.h"
#include "platform/process.h"
#include "srclib/file.h"
#include "srclib/winfile.h"

namespace {

using Bytes = std::vector<u8>;

int Fail(const std::string& what)
{
    std::fprintf(stderr, "lzsspage: %s\n", what.c_str());
    return 1;
}

std::string Hex(ERR err)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", err);
    return buf;
}

// The whole file through the file layer; with bPaged it must be a paged file.
bool ReadAll(const std::string& path, BOOL bPaged, Bytes* out, std::string* why)
{
    ERR err = ERR_FILE;
    std::unique_ptr<CFile> f(g_pfnFileOpen(path.c_str(), FM_READ | FM_SHAREREAD, &err));
    if (!f) {
        *why = "cannot open " + path + ": " + Hex(err);
        return false;
    }
    if (bPaged && !KindCast<CPagedLzssFile>(f.get())) {
        *why = path + " is not a paged LZSS file";
        return false;
    }
    out->assign(f->GetSize(), 0);
    if (!out->empty() && (err = f->Read(out->data(), static_cast<u32>(out->size()), nullptr)) != ERR_NOERR) {
        *why = "cannot read " + path + ": " + Hex(err);
        return false;
    }
    return true;
}

bool WriteAll(const std::string& path, const Bytes& data, std::string* why)
{
    ERR err = ERR_FILE;
    std::unique_ptr<CFile> f(g_pfnFileOpen(path.c_str(), FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, &err));
    if (!f) {
        *why = "cannot create " + path + ": " + Hex(err);
        return false;
    }
    if (!data.empty() && (err = f->Write(data.data(), static_cast<u32>(data.size()), nullptr)) != ERR_NOERR) {
        *why = "cannot write " + path + ": " + Hex(err);
        return false;
    }
    if ((err = f->Flush()) != ERR_NOERR) {
        *why = "cannot finish " + path + ": " + Hex(err);
        return false;
    }
    return true;
}

int Run(const std::string& cmd, const std::string& out, const std::string& in)
{
    std::string why;
    Bytes data, back;
    const std::string packed = std::string(LZSS_PREFIX) + out;
    if (cmd == "pack") {
        if (!ReadAll(in, FALSE, &data, &why) || !WriteAll(packed, data, &why))
            return Fail(why);
        if (!ReadAll(packed, TRUE, &back, &why))
            return Fail(why);
        if (back != data)
            return Fail(out + " does not read back as " + in);
        return 0;
    }
    if (cmd == "unpack") {
        if (!ReadAll(std::string(LZSS_PREFIX) + in, TRUE, &data, &why) || !WriteAll(out, data, &why))
            return Fail(why);
        return 0;
    }
    return Fail("unknown command " + cmd);
}

std::string HostPath(const char* p)
{
    return PlatHostToZ(std::filesystem::absolute(p).lexically_normal().string());
}

}  // namespace

int main(int argc, char** argv)
{
    PlatStart(argc, argv);
    if (argc != 4)
        return Fail("usage: lzsspage pack OUT IN | lzsspage unpack OUT IN");
    const std::string out = HostPath(argv[2]), in = HostPath(argv[3]);
    FSInit(50);
    WinFSInit();
    MountLzss();
    const int rc = Run(argv[1], out, in);
    UnmountLzss();
    WinFSDone();
    FSDone();
    return rc;
}
