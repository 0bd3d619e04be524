// Dialog templates come from the virtual file system: any text must load
// into a window tree without fault and in bounded time (parameters that name
// themselves or each other, templates that name themselves). The replay
// test runs under a time limit; libFuzzer's own -timeout does the same.
#include <vector>

#include "fuzz/support.h"
#include "srclib/core/primitives.h"
#include "srclib/data/hashini.h"
#include "srclib/files/memfile.h"
#include "srclib/ui/uitmpl.h"

namespace {

// The root of a window tree without a desktop.
struct Root : CWindow {
    Root() : CWindow() {}
};

const TTmplKind* const kKinds = g_aTmplKinds;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemFile* f = fuzz::MemFileOf(data, size, static_cast<u32>(size));
    if (!f)
        return 0;
    CHashIni ini(100, 1000);
    ini.Read(f);
    delete f;

    Root root;
    auto* dialog = new CWindow(&root, nullptr, WS_VISIBLE);
    TTmplContext ctx;
    TmplOpen(&ctx, &ini, "D Params", "D");
    TmplLoadObjects(dialog, &ctx, nullptr, kKinds);
    TmplClose(&ctx);

    char buf[TMPL_VALUE_SIZE];
    if (TmplGetValue(&ctx, "Rect", buf, sizeof buf) == ERR_NOERR)
        fuzz::Check(StrLen(buf) < sizeof buf);
    return 0;
}
