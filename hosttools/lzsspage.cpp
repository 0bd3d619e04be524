// Packs files into paged LZSS files and unpacks them, for fixtures (a packed
// install.ini or zuninst.ini) and for looking into what the installer wrote.
//
//   lzsspage pack OUT IN      stores the file IN as the paged LZSS file OUT
//   lzsspage unpack OUT IN    writes the contents of the paged LZSS file IN
//
// Paths are host paths, whatever PLAT_DRIVES says. Packing uses the
// parameters every user of the format in this system uses (32,768-byte pages,
// a table of 128 entries, codec 0xC4). OUT is written as OUT.new~ beside it,
// read back (when packed) and only then put in OUT's place.
#include <memory>
#include <string>
#include <vector>

#include "hosttools/hosttool.h"
#include "install/pagedlzss.h"
#include "srclib/files/file.h"
#include "srclib/files/winfile.h"

namespace {

using Bytes = std::vector<u8>;
using hosttool::Fail;

constexpr char kUsage[] =
    "usage: lzsspage pack OUT IN | lzsspage unpack OUT IN\n"
    "pack stores the file IN as the paged LZSS file OUT (as a packed install.ini\n"
    "or zuninst.ini is stored); unpack writes the contents of the paged LZSS file\n"
    "IN as OUT. Paths are host paths.\n";

// A file as the file layer reaches it and as the user named it.
struct Named {
    std::string win, shown;
};

// The whole file through the file layer; with bPaged it must be a paged file.
bool ReadAll(const Named& file, BOOL bPaged, Bytes* out, std::string* why)
{
    const std::string path = bPaged ? std::string(LZSS_PREFIX) + file.win : file.win;
    ERR err = ERR_FILE;
    std::unique_ptr<CFile> f(g_pfnFileOpen(path.c_str(), FM_READ | FM_SHAREREAD, &err));
    if (!f) {
        *why = "cannot open " + file.shown + ": " + ErrText(err);
        return false;
    }
    if (bPaged && !KindCast<CPagedLzssFile>(f.get())) {
        *why = file.shown + " is not a paged LZSS file";
        return false;
    }
    out->assign(f->GetSize(), 0);
    if (!out->empty() && (err = f->Read(out->data(), static_cast<u32>(out->size()), nullptr)) != ERR_NOERR) {
        *why = "cannot read " + file.shown + ": " + ErrText(err);
        return false;
    }
    return true;
}

bool WriteAll(const Named& file, BOOL bPaged, const Bytes& data, std::string* why)
{
    const std::string path = bPaged ? std::string(LZSS_PREFIX) + file.win : file.win;
    ERR err = ERR_FILE;
    std::unique_ptr<CFile> f(g_pfnFileOpen(path.c_str(), FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, &err));
    if (!f) {
        *why = "cannot create " + file.shown + ": " + ErrText(err);
        return false;
    }
    if (!data.empty() && (err = f->Write(data.data(), static_cast<u32>(data.size()), nullptr)) != ERR_NOERR) {
        *why = "cannot write " + file.shown + ": " + ErrText(err);
        return false;
    }
    if ((err = f->Flush()) != ERR_NOERR) {
        *why = "cannot finish " + file.shown + ": " + ErrText(err);
        return false;
    }
    return true;
}

int Run(bool pack, const std::string& out, const Named& in)
{
    std::string why;
    Bytes data, back;
    if (!ReadAll(in, pack ? FALSE : TRUE, &data, &why))
        return Fail(why);
    hosttool::CNewFile file(out);
    const Named temp{file.Temp(), out};
    if (!WriteAll(temp, pack ? TRUE : FALSE, data, &why))
        return Fail(why);
    if (pack) {
        if (!ReadAll(temp, TRUE, &back, &why))
            return Fail(why);
        if (back != data)
            return Fail(out + " does not read back as " + in.shown);
    }
    const ERR err = file.Place();
    if (err != ERR_NOERR)
        return Fail("cannot put the new file in the place of " + out + ": " + ErrText(err));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    hosttool::Start("lzsspage", argc, argv);
    if (hosttool::AsksHelp(argc, argv))
        return hosttool::Usage(kUsage, true);
    if (argc != 4)
        return hosttool::Usage(kUsage, false);
    const std::string cmd = argv[1];
    if (cmd != "pack" && cmd != "unpack")
        return Fail("unknown command " + cmd);
    FSInit(50);
    WinFSInit();
    MountLzss();
    const int rc = Run(cmd == "pack", argv[2], Named{hosttool::WinPath(argv[3]), argv[3]});
    UnmountLzss();
    WinFSDone();
    FSDone();
    return rc;
}
