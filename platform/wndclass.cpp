// Window classes: a name, a class style, a procedure and the number of
// extra words each window of the class keeps.
#include "platform/wndclass.h"

#include <SDL.h>

#include <vector>

#include "platform/window.h"

namespace winimpl {
namespace {

std::vector<WinClass*>& Classes()
{
    static auto* v = new std::vector<WinClass*>;
    return *v;
}

}  // namespace

const WinClass* FindClass(const char* name)
{
    if (!name)
        return nullptr;
    for (const WinClass* c : Classes())
        if (SDL_strcasecmp(c->name.c_str(), name) == 0)
            return c;
    return nullptr;
}

}  // namespace winimpl

using namespace winimpl;

bool PlatRegisterClass(const char* name, uint32_t classStyle, PlatWndProc proc, int extraWords)
{
    if (!name || !*name || !proc || extraWords < 0 || extraWords > 64 || FindClass(name))
        return false;
    WinClass* c = new WinClass;
    c->name = name;
    c->style = classStyle;
    c->proc = proc;
    c->extraWords = extraWords;
    Classes().push_back(c);
    return true;
}
