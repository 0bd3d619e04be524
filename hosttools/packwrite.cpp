// Makes pack files and compressed files for tests and the sample game.
//
//   packwrite pack OUT FOLDER [-z lzss:MODE | -z lzis:LEVEL] [-b BLOCK]
//       Packs every file below FOLDER; its path below FOLDER, in upper case
//       with '\' between the parts, is its name in the pack. The header and
//       the directory come first, then the files' bytes in directory order.
//       With -z the pack is stored as a compressed file (the open hook reads
//       it back as the pack).
//   packwrite compress OUT IN -z lzss:MODE|lzis:LEVEL [-b BLOCK]
//       Stores the file IN as a compressed file OUT.
//
// MODE is an LZSS mode byte (for example 0xC4), LEVEL 1 to 3, BLOCK the
// plain bytes per block (4096 when not given). Paths are host paths, whatever
// PLAT_DRIVES says. OUT is written as OUT.new~ beside it, read back through
// the library and compared, and only then put in OUT's place.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hosttools/hosttool.h"
#include "srclib/core/primitives.h"
#include "srclib/files/file.h"
#include "srclib/files/lzssfile.h"
#include "srclib/files/packfile.h"
#include "srclib/files/winfile.h"

namespace {

using hosttool::Fail;

constexpr char kUsage[] =
    "usage: packwrite pack OUT FOLDER [-z lzss:MODE|lzis:LEVEL] [-b BLOCK]\n"
    "       packwrite compress OUT IN -z lzss:MODE|lzis:LEVEL [-b BLOCK]\n"
    "Packs every file below FOLDER into the pack file OUT (names in upper case,\n"
    "'\\' between folders), or stores the file IN as the compressed file OUT.\n"
    "MODE is an LZSS mode byte (0xC4), LEVEL 1 to 3, BLOCK the plain bytes per\n"
    "block (4096). Paths are host paths.\n";

constexpr u8 kSignature[18] = {'Z', 'E', 'P', 'S', 'Y', 'S', ' ', 'P', 'a', 'c',
                               'k', 'F', 'i', 'l', 'e', '\n', 0x1A, 0x00};

using Bytes = std::vector<u8>;

struct Options {
    std::string codec;   // "", "lzss" or "lzis"
    u8 param = 0;
    u32 block = 4096;
};

// A file or folder named both ways: as the file layer reaches it and as the
// user knows it (the host path, for messages).
struct Source {
    std::string win, shown;
    Source Child(const std::string& name) const
    {
        return {win + "\\" + name, shown + (shown.ends_with('/') ? "" : "/") + name};
    }
};

struct Entry {
    std::string word;  // name in the pack
    Source from;
    Bytes data;
};

std::string Why(ERR err) { return ErrText(err); }

bool ReadWhole(const std::string& path, const std::string& shown, Bytes* out, std::string* why)
{
    ERR err = ERR_FILE;
    std::unique_ptr<CFile> f(g_pfnFileOpen(path.c_str(), FM_READ | FM_SHAREREAD, &err));
    if (!f) {
        *why = "cannot open " + shown + ": " + Why(err);
        return false;
    }
    out->assign(f->GetSize(), 0);
    if (!out->empty() && (err = f->Read(out->data(), static_cast<u32>(out->size()), nullptr)) != ERR_NOERR) {
        *why = "cannot read " + shown + ": " + Why(err);
        return false;
    }
    return true;
}

// Every file below the folder `dir`, with `prefix` (the pack path of that
// folder) before its name. A folder that cannot be listed is an error, as
// a pack quietly missing its files would be.
bool Collect(const Source& dir, const std::string& prefix, std::vector<Entry>* out, std::string* why)
{
    TFileFind find{};
    ERR err = g_pfnFindFirst(&find, dir.win.c_str());
    if (err == NOMOREFILES)
        return true;  // an empty folder
    if (err != ERR_NOERR) {
        *why = "cannot read the folder " + dir.shown + ": " + Why(err);
        return false;
    }
    std::vector<std::pair<std::string, bool>> names;
    do {
        names.emplace_back(find.pName, (find.dwAttrib & FA_DIRECTORY) != 0);
    } while ((err = g_pfnFindNext(&find)) == ERR_NOERR);
    g_pfnFindClose(&find);
    if (err != NOMOREFILES) {
        *why = "cannot read the folder " + dir.shown + ": " + Why(err);
        return false;
    }
    for (const auto& [name, isDir] : names) {
        std::string word = prefix + name;
        StrUpr(word.data());
        if (!isDir)
            out->push_back({word, dir.Child(name), {}});
        else if (!Collect(dir.Child(name), word + "\\", out, why))
            return false;
    }
    return true;
}

// The front-coded directory, offsets filled in.
Bytes Directory(const std::vector<Entry>& entries, u32 dataStart)
{
    Bytes out;
    std::string prev;
    u32 offset = dataStart;
    for (const Entry& e : entries) {
        size_t shared = 0;
        while (shared < e.word.size() && shared < prev.size() && e.word[shared] == prev[shared])
            ++shared;
        out.push_back(static_cast<u8>(e.word.size()));
        out.push_back(static_cast<u8>(shared));
        out.insert(out.end(), e.word.begin() + static_cast<std::ptrdiff_t>(shared), e.word.end());
        u8 user[8];
        WriteU32LE(user, offset);
        WriteU32LE(user + 4, static_cast<u32>(e.data.size()));
        out.insert(out.end(), user, user + 8);
        offset += static_cast<u32>(e.data.size());
        prev = e.word;
    }
    return out;
}

bool CheckNames(const std::vector<Entry>& entries, std::string* why)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& w = entries[i].word;
        if (w.size() > DICT_MAXWORD) {
            *why = "name longer than 255 characters: " + w;
            return false;
        }
        if (w.find('\0') != std::string::npos) {
            *why = "name holds a 0 byte: " + w;
            return false;
        }
        size_t part = 0;
        for (char c : w) {
            if (c != '\\') {
                ++part;
            } else {
                if (part > PACK_MAXFOLDERNAME) {
                    *why = "folder name longer than 63 characters in " + w;
                    return false;
                }
                part = 0;
            }
        }
        if (i > 0 && entries[i - 1].word == w) {
            *why = "two files are named " + w + " once in upper case";
            return false;
        }
    }
    return true;
}

// A new file at path, raw or compressed as the options say; `shown` names
// it in messages.
CFile* Create(const std::string& path, const std::string& shown, const Options& opt, std::string* why)
{
    ERR err = ERR_FILE;
    CFile* f = g_pfnFileOpen(path.c_str(), FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, &err);
    if (!f) {
        *why = "cannot create " + shown + ": " + Why(err);
        return nullptr;
    }
    if (opt.codec.empty())
        return f;
    CFile* c = opt.codec == "lzss" ? static_cast<CFile*>(new CLzssFile(f, opt.block, 0, opt.param, TRUE))
                                   : static_cast<CFile*>(new CLzisFile(f, opt.block, 0, opt.param, TRUE));
    if (!c->m_bOpen) {
        delete c;
        *why = "cannot make a compressed file with these parameters";
        return nullptr;
    }
    return c;
}

bool WriteOut(const std::string& path, const std::string& shown, const Options& opt,
              const std::vector<const Bytes*>& parts, std::string* why)
{
    std::unique_ptr<CFile> f(Create(path, shown, opt, why));
    if (!f)
        return false;
    for (const Bytes* p : parts) {
        if (p->empty())
            continue;
        ERR err = f->Write(p->data(), static_cast<u32>(p->size()), nullptr);
        if (err != ERR_NOERR) {
            *why = "cannot write " + shown + ": " + Why(err);
            return false;
        }
    }
    ERR err = f->Flush();
    if (err != ERR_NOERR) {
        *why = "cannot write " + shown + ": " + Why(err);
        return false;
    }
    return true;
}

// Opens path as it will be read: through the open hook.
CFile* OpenHooked(const std::string& path)
{
    LzssHookInstall();
    ERR err = ERR_NOERR;
    CFile* f = g_pfnFileOpen(path.c_str(), FM_READ | FM_SHAREREAD, &err);
    LzssHookRemove();
    return f;
}

bool VerifyPack(const std::string& path, const std::vector<Entry>& entries, std::string* why)
{
    static const char kMount[] = "/PACKWRITE.CHECK/";
    ERR err = PackMount(OpenHooked(path), kMount);
    if (err != ERR_NOERR) {
        *why = "the pack written does not mount: " + Why(err);
        return false;
    }
    bool ok = true;
    for (const Entry& e : entries) {
        Bytes back;
        if (!ReadWhole(kMount + e.word, e.word, &back, why) || back != e.data) {
            *why = "the pack written reads " + e.word + " back wrong";
            ok = false;
            break;
        }
    }
    PackUnmount(kMount);
    return ok;
}

bool VerifyCompressed(const std::string& path, const Bytes& data, u32* stored, std::string* why)
{
    std::unique_ptr<CFile> back(OpenHooked(path));
    Bytes got(data.size());
    if (!back || back->GetSize() != data.size() ||
        (!data.empty() && back->Read(got.data(), static_cast<u32>(got.size()), nullptr) != ERR_NOERR) ||
        got != data) {
        *why = "the compressed file written reads back wrong";
        return false;
    }
    *stored = back->m_pMedia->GetSize();
    return true;
}

// The checked file takes OUT's place.
bool Place(hosttool::CNewFile* file, const std::string& shown, std::string* why)
{
    const ERR err = file->Place();
    if (err != ERR_NOERR)
        *why = "cannot put the new file in the place of " + shown + ": " + Why(err);
    return err == ERR_NOERR;
}

int Pack(const std::string& out, const Source& folder, const Options& opt)
{
    std::string why;
    std::vector<Entry> entries;
    if (!Collect(folder, "", &entries, &why))
        return Fail(why);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.word < b.word; });
    if (!CheckNames(entries, &why))
        return Fail(why);
    u64 total = 0;
    for (Entry& e : entries) {
        if (!ReadWhole(e.from.win, e.from.shown, &e.data, &why))
            return Fail(why);
        total += e.data.size();
    }
    const u32 dirSize = static_cast<u32>(Directory(entries, 0).size());
    if (40 + dirSize + total > 0xFFFFFFFFull)
        return Fail("the pack would pass 4 GB");
    const Bytes dir = Directory(entries, 40 + dirSize);
    Bytes header(40, 0);
    std::memcpy(header.data(), kSignature, sizeof(kSignature));
    WriteU32LE(header.data() + 32, static_cast<u32>(entries.size()));
    WriteU32LE(header.data() + 36, dirSize);
    std::vector<const Bytes*> parts{&header, &dir};
    for (const Entry& e : entries)
        parts.push_back(&e.data);
    hosttool::CNewFile file(out);
    if (!WriteOut(file.Temp(), out, opt, parts, &why) || !VerifyPack(file.Temp(), entries, &why) ||
        !Place(&file, out, &why))
        return Fail(why);
    std::printf("%s: %zu files\n", out.c_str(), entries.size());
    return 0;
}

int Compress(const std::string& out, const Source& in, const Options& opt)
{
    std::string why;
    Bytes data;
    if (!ReadWhole(in.win, in.shown, &data, &why))
        return Fail(why);
    hosttool::CNewFile file(out);
    u32 stored = 0;
    if (!WriteOut(file.Temp(), out, opt, {&data}, &why) || !VerifyCompressed(file.Temp(), data, &stored, &why) ||
        !Place(&file, out, &why))
        return Fail(why);
    std::printf("%s: %zu bytes stored in %u\n", out.c_str(), data.size(), stored);
    return 0;
}

bool ParseOptions(int argc, char** argv, int first, Options* opt, std::string* why)
{
    for (int i = first; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) {
            *why = "option " + a + " needs a value";
            return false;
        }
        std::string v = argv[++i];
        if (a == "-b") {
            opt->block = static_cast<u32>(std::strtoul(v.c_str(), nullptr, 0));
        } else if (a == "-z") {
            const size_t colon = v.find(':');
            opt->codec = v.substr(0, colon);
            if ((opt->codec != "lzss" && opt->codec != "lzis") || colon == std::string::npos) {
                *why = "-z takes lzss:MODE or lzis:LEVEL";
                return false;
            }
            opt->param = static_cast<u8>(std::strtoul(v.c_str() + colon + 1, nullptr, 0));
        } else {
            *why = "unknown option " + a;
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    hosttool::Start("packwrite", argc, argv);
    if (hosttool::AsksHelp(argc, argv))
        return hosttool::Usage(kUsage, true);
    if (argc < 4)
        return hosttool::Usage(kUsage, false);
    Options opt;
    std::string why;
    if (!ParseOptions(argc, argv, 4, &opt, &why))
        return Fail(why);
    const std::string cmd = argv[1];
    if (cmd != "pack" && (cmd != "compress" || opt.codec.empty()))
        return Fail("unknown command, or compress without -z");
    const std::string out = argv[2];
    const Source in{hosttool::WinPath(argv[3]), argv[3]};
    FSInit(50);
    WinFSInit();
    const int rc = cmd == "pack" ? Pack(out, in, opt) : Compress(out, in, opt);
    WinFSDone();
    FSDone();
    return rc;
}
