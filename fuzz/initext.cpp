// Reads any bytes as the installer's ini text, asks every reader about every
// section and key found, then writes one entry and checks that it reads back,
// that no other value changed and that Save and Load keep the bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/support.h"
#include "install/initext.h"

namespace {

std::vector<std::string> Names(const char* buf)
{
    std::vector<std::string> names;
    for (const char* p = buf; *p; p += std::strlen(p) + 1)
        names.emplace_back(p);
    return names;
}

using TPairs = std::vector<std::pair<std::string, std::string>>;

// Every reader over one entry; the value as GetString reads it.
std::string AskAll(CIniText& ini, const char* s, const char* k)
{
    static const TIniFlag kFlags[] = {{"A", 1}, {"BOLD", 2}, {"", 4}, {nullptr, 0}};
    char buf[300], small[3];
    i32 n;
    i16 x, y;
    u8 rgb[4];
    TRect r;
    u32 flags;
    ini.GetString(s, k, small, sizeof small);
    ini.GetString(s, k, small, 0);
    ini.GetNumber(s, k, &n);
    ini.GetColour(s, k, rgb);
    ini.GetPoint(s, k, &x, &y);
    ini.GetRect(s, k, &r);
    ini.GetRectSize(s, k, &r);
    for (u32 i = 0; i < 3; ++i) {
        ini.GetListItem(s, k, i, small, sizeof small);
        ini.GetListNumber(s, k, i, &n);
    }
    ini.GetId(s, k, &n);
    ini.GetFlags(s, k, kFlags, &flags);
    ini.GetNamedFlags(s, k, small, sizeof small, &x, kFlags, &flags);
    buf[0] = 0;  // a lookup that fails leaves the buffer as it was
    const ERR err = ini.GetString(s, k, buf, sizeof buf);
    return std::to_string(err) + ":" + buf;
}

// Listing and lookup agree: a name that a whole (uncut) list shows is found.
TPairs ReadAll(CIniText& ini, std::vector<std::pair<std::string, std::string>>* keys)
{
    TPairs values;
    static char sections[4096], entries[4096];
    const bool allSections = ini.GetSectionNames(sections, sizeof sections) == ERR_NOERR;
    ini.GetSectionNames(entries, 2);
    for (const std::string& s : Names(sections)) {
        ini.GetEntryNames(s.c_str(), entries, 5);
        const ERR listed = ini.GetEntryNames(s.c_str(), entries, sizeof entries);
        fuzz::Check(!allSections || listed != NOTFOUND);
        const bool allEntries = listed == ERR_NOERR;
        char key[8];
        if (ini.GetEntryByIndex(s.c_str(), 1, key, sizeof key) == ERR_NOERR) {
            char value[2];
            fuzz::Check(ini.GetString(s.c_str(), key, value, sizeof value) != NOTFOUND);
        }
        for (const std::string& k : Names(entries)) {
            if (values.size() >= 64)
                return values;
            if (keys)
                keys->emplace_back(s, k);
            values.emplace_back(s + "\x01" + k, AskAll(ini, s.c_str(), k.c_str()));
            fuzz::Check(!allEntries || values.back().second.rfind(std::to_string(NOTFOUND) + ":", 0) != 0);
        }
    }
    return values;
}

std::string Saved(CIniText& ini)
{
    CMemFile f(0, 0, 0xFFFFFFFF, 0x400, TRUE);
    fuzz::Check(ini.Save(&f) == ERR_NOERR);
    return fuzz::MemFileContent(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    CMemFile* f = fuzz::MemFileOf(data, size);
    if (!f)
        return 0;
    CIniText ini;
    fuzz::Check(ini.Load(f) == ERR_NOERR);
    delete f;
    fuzz::Check(ini.GetDataSize() == size);
    if (size)
        fuzz::Check(Saved(ini) == std::string(reinterpret_cast<const char*>(data), size));

    std::vector<std::pair<std::string, std::string>> keys;
    TPairs before = ReadAll(ini, &keys);

    // Replace an entry that exists (or add one), then add a new section.
    const std::string s = keys.empty() ? std::string("Fuzz") : keys[size % keys.size()].first;
    const std::string k = keys.empty() ? std::string("key") : keys[size % keys.size()].second;
    // A name cut by a full list may be refused; then nothing changed.
    const std::string unchanged = Saved(ini);
    const ERR err = ini.WriteString(s.c_str(), k.c_str(), "written");
    if (err == INVALIDFORMAT) {
        fuzz::Check(Saved(ini) == unchanged);
        return 0;
    }
    fuzz::Check(err == ERR_NOERR);
    char buf[16];
    fuzz::Check(ini.GetString(s.c_str(), k.c_str(), buf, sizeof buf) == ERR_NOERR);
    fuzz::Check(std::strcmp(buf, "written") == 0);
    fuzz::Check(ini.WriteString("Fuzz new", "k", "v\r\nx") == INVALIDFORMAT);
    fuzz::Check(ini.WriteNumber("Fuzz new", "n", -77) == ERR_NOERR);
    i32 n = 0;
    fuzz::Check(ini.GetNumber("Fuzz new", "n", &n) == ERR_NOERR && n == -77);

    // Every other value reads as it did.
    TPairs after = ReadAll(ini, nullptr);
    for (const auto& [name, value] : before) {
        if (name == s + "\x01" + k || name.rfind("Fuzz new\x01", 0) == 0)
            continue;
        for (const auto& [name2, value2] : after)
            if (name2 == name) {
                fuzz::Check(value2 == value);
                break;
            }
    }

    // Saved and loaded again: the same text.
    const std::string text = Saved(ini);
    CMemFile* g = fuzz::MemFileOf(text.data(), text.size());
    if (!g)
        return 0;
    CIniText again;
    fuzz::Check(again.Load(g) == ERR_NOERR);
    delete g;
    fuzz::Check(Saved(again) == text);
    return 0;
}
