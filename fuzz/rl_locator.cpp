// Locators come from dialog templates and game scripts on the CD. Input: a
// byte choosing the resource type, then the locator text (cut at its first
// zero). The pieces the parser finds must lie inside the text, in order and
// apart; and the cache, over a chain that makes a new object per load, must
// hand the same object to the same locator (whatever the case of its
// letters), refuse what it cannot keep whole, and free every object exactly
// once.
#include <cstring>
#include <string>

#include "fuzz/support.h"
#include "srclib/core/primitives.h"
#include "srclib/gfx/resload.h"

using fuzz::Check;

namespace {

struct Chain : CRL {
    int live = 0;
    ERR Load(u32, const char*, void** r, i32) override
    {
        *r = new int(++live);
        return ERR_NOERR;
    }
    ERR Unload(u32, void** r) override
    {
        if (!r || !*r)
            return ERR_NOERR;
        delete static_cast<int*>(*r);
        *r = nullptr;
        --live;
        return ERR_NOERR;
    }
};

void CheckPieces(const std::string& text)
{
    const char* s = text.c_str();
    TRLLocator l = CRL::ParseLocator(s);
    const TRLPiece* pieces[] = {&l.scheme, &l.host, &l.dir, &l.name, &l.part};
    const char* at = s;
    for (const TRLPiece* p : pieces) {
        if (!p->pText) {
            Check(p->dwLength == 0);
            continue;
        }
        Check(p->pText >= at && p->pText + p->dwLength <= s + text.size());
        at = p->pText + p->dwLength;
    }
    Check(l.name.pText != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const u32 type = data[0] % 12;
    std::string loc(reinterpret_cast<const char*>(data + 1), size - 1);
    loc = loc.c_str();
    CheckPieces(loc);

    Chain chain;
    {
        CRLCache cache(&chain, 7, 1000, [](u32 t, void*, u32* size, u16* flags) -> BOOL {
            *size = 300 + t;
            *flags = t == 8 ? 8 : t == 1 ? 1 : 0;
            return t != 7;
        });
        std::string upper = loc;
        StrUpr(upper.data());
        void* a = nullptr;
        void* b = nullptr;
        ERR ea = cache.Load(type, loc.c_str(), &a, -1);
        ERR eb = cache.Load(type, upper.c_str(), &b, -1);
        Check(ea == eb);
        if (loc.size() > RL_MAXLOCATOR) {
            Check(ea == BUFFERTOOSMALL && !a && !b);
        } else {
            Check(ea == ERR_NOERR && a && b);
            Check((a == b) == (type != 7 && type != 8));
        }
        cache.Unload(type, &a);
        cache.Unload(type, &b);
        cache.Discard(type, loc.c_str());
        cache.Purge(0);
    }
    Check(chain.live == 0);
    return 0;
}
