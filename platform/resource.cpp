/*
 * Keeps two tables that last for the whole program, one of binary blocks and one of icons, which
 * registration fills and lookups read. Both are searched by a string joined from type and name, so
 * storing and finding must build it through the same function. Icons share that scheme under the
 * fixed type "ICON" but have their own table, so a block registered with that type is not found as
 * an icon.
 */
#include "platform/resource.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/icondata.h"

namespace {

// The newline keeps "ab" with "c" apart from "a" with "bc". A null part counts as an empty string.
std::string Key(const char* type, const char* name)
{
    std::string k = type ? type : "";
    k += '\n';
    k += name ? name : "";
    for (char& c : k)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return k;
}

std::map<std::string, std::vector<unsigned char>>& Blocks()
{
    static auto* m = new std::map<std::string, std::vector<unsigned char>>;
    return *m;
}

std::map<std::string, PlatIcon*>& Icons()
{
    static auto* m = new std::map<std::string, PlatIcon*>;
    return *m;
}

}  // namespace

void PlatRegisterResource(const char* type, const char* name, const void* data, size_t size)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // A null pointer stores an empty block whatever the size says.
    Blocks()[Key(type, name)].assign(p, p ? p + size : p);
}

const void* PlatFindResource(PlatModule*, const char* type, const char* name, size_t* size)
{
    auto it = Blocks().find(Key(type, name));
    if (it == Blocks().end())
        return nullptr;
    if (size)
        *size = it->second.size();
    // An empty block still answers, with a size of 0.
    static const unsigned char kEmpty = 0;
    // data() of an empty vector may be null, which a caller would take for a missing block.
    return it->second.empty() ? &kEmpty : it->second.data();
}

void PlatRegisterIcon(const char* name, int width, int height, const uint32_t* pixels)
{
    // A rejected call leaves an icon already registered under the name as it was.
    if (width <= 0 || height <= 0 || width > 256 || height > 256 || !pixels)
        return;
    PlatIcon*& icon = Icons()[Key("ICON", name)];
    // An icon a window may still show is kept; its pixels are replaced.
    if (!icon)
        icon = new PlatIcon;
    icon->width = width;
    icon->height = height;
    icon->pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
}

PlatIcon* PlatLoadIcon(PlatModule*, const char* name)
{
    auto it = Icons().find(Key("ICON", name));
    return it == Icons().end() ? nullptr : it->second;
}

const char* PlatResourceNumber(uint32_t number, char buffer[16])
{
    // The longest result, "#4294967295", takes 12 bytes with its terminator.
    std::snprintf(buffer, 16, "#%u", number);
    return buffer;
}
