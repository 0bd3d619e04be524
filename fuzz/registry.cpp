// Reads any bytes as the registry's store file. A store either reads as a
// registry or is damaged, never taken as something in between: when it reads,
// every key listed can be opened, and a change written over it reads back with
// what was there kept; when it is damaged, a change is refused and the bytes on
// disk stay as they were.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "platform/registry.h"

using fuzz::Check;

namespace {

std::string StorePath()
{
    static const std::string path = [] {
        char dir[] = "/tmp/regfuzzXXXXXX";
        Check(mkdtemp(dir) != nullptr);
        const std::string store = std::string(dir) + "/registry";
        setenv("PLAT_REGISTRY", store.c_str(), 1);
        return store;
    }();
    return path;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    const std::string store = StorePath();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(store, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static const char* const kKey = "HKEY_LOCAL_MACHINE\\Software";
    std::vector<std::string> before;
    const uint32_t listed = PlatRegListSubkeys(kKey, &before);
    const uint32_t changed = PlatRegSetValues(kKey, {{"Fuzz", "value"}});
    if (listed == PLATERR_BADDB) {
        Check(changed == PLATERR_BADDB);
        Check(ReadAll(store) == bytes);
        return 0;
    }
    Check(changed == PLATERR_NONE);
    std::string value;
    Check(PlatRegGetValue(kKey, "fuzz", &value) == PLATERR_NONE && value == "value");
    std::vector<std::string> after;
    Check(PlatRegListSubkeys(kKey, &after) == PLATERR_NONE && after == before);
    for (const std::string& name : after) {
        TPlatRegValues values;
        Check(PlatRegListValues((std::string(kKey) + "\\" + name).c_str(), &values) == PLATERR_NONE);
    }
    return 0;
}
